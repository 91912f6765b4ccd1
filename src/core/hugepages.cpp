/*
 * Passes the kernel two hints about a large buffer on Linux, and does nothing on other systems.
 */
#include "hugepages.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quorvel {

void adviseHugePages(void *data, qsizetype bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr quintptr kHugePage = quintptr(2) << 20;
    // Rounds inwards: a buffer from 3 MiB to 9 MiB gives the range 4 MiB to 8 MiB.
    const quintptr begin = (quintptr(data) + kHugePage - 1) & ~(kHugePage - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

void releasePages(void *data, qsizetype bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_DONTNEED)
    const quintptr page = quintptr(sysconf(_SC_PAGESIZE));
    // Also rounded inwards, since a page shared with neighbouring data would lose that data.
    const quintptr begin = (quintptr(data) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_DONTNEED);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace quorvel
