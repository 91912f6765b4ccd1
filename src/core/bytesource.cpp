#include "bytesource.h"

#include "bgzfsource.h"
#include "filesystem.h"
#include "gzipsource.h"
#include "plainsource.h"
#include "zstdsource.h"

#include <QHash>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

FileStamp stampOf(const struct stat &st)
{
    FileStamp stamp;
    stamp.size = qint64(st.st_size);
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.inode = quint64(st.st_ino);
    stamp.device = quint64(st.st_dev);
    return stamp;
}

// The sniffer: the one place that knows the kinds. Each is asked in turn whether the file is
// its; the first that says yes reads it. No text starts with a compressed kind's magic bytes
// (1f 8b and 28 b5 are not UTF-8, 18 is a control character), so a file none of them takes is
// plain, and plain takes every file. The newest kind comes first: BGZF before gzip, whose
// members its blocks are.
const SourceKind *const kKinds[] = {&kZstdKind, &kBgzfKind, &kGzipKind, &kPlainKind};

// The inputs keepInputCopy() read, by the name they were given under: a descriptor of the
// copy, opened again through /proc for a position of its own at each open.
struct KeptInputs
{
    std::mutex mutex;
    QHash<QString, int> descriptors;
};

KeptInputs &keptInputs()
{
    static KeptInputs kept;
    return kept;
}

// The name to open for `path`: its kept copy's, or its own.
QByteArray openedName(const QString &path)
{
    KeptInputs &kept = keptInputs();
    const std::lock_guard lock(kept.mutex);
    const auto it = kept.descriptors.constFind(path);
    if (it != kept.descriptors.constEnd())
        return "/proc/self/fd/" + QByteArray::number(it.value());
    return nativePath(path);
}

QString systemMessage(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// $TMPDIR, or /tmp. (QDir::tempPath() is empty for a TMPDIR that does not exist, which a
// message would then not name.)
QString temporaryFolder()
{
    const QString folder = qEnvironmentVariable("TMPDIR");
    return folder.isEmpty() ? QStringLiteral("/tmp") : folder;
}

// An unlinked file in the temporary folder, open for reading and writing; -1 with errno set
// when none can be made.
int unlinkedTemporaryFile()
{
    const QByteArray folder = nativePath(temporaryFolder());
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // A file system without O_TMPFILE: a named file, unlinked at once.
    QByteArray name = folder + "/quorvel-input-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.constData());
    return fd;
}

// Copies what `in` gives up to its end into `out`; an empty string, or the message of the
// failure and which side it was on.
QString copyAll(int in, int out, const QString &name)
{
    std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
        const qint64 got = readFully(in, buffer.data(), qint64(buffer.size()));
        if (got < 0)
            return QStringLiteral("cannot read %1: %2").arg(name, systemMessage(errno));
        qint64 done = 0;
        while (done < got) {
            const ssize_t n = ::write(out, buffer.data() + done, size_t(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return QStringLiteral("cannot copy %1 into the temporary folder %2: %3")
                    .arg(name, temporaryFolder(), systemMessage(n < 0 ? errno : ENOSPC));
            done += n;
        }
        if (got < qint64(buffer.size()))
            return QString();
    }
}

} // namespace

QString keepInputCopy(const QString &name)
{
    KeptInputs &kept = keptInputs();
    {
        const std::lock_guard lock(kept.mutex);
        if (kept.descriptors.contains(name))
            return QString();
    }
    int in = STDIN_FILENO;
    if (name != QLatin1String("-")) {
        const QByteArray native = nativePath(name);
        struct stat st;
        if (native.isEmpty() || ::stat(native.constData(), &st) != 0)
            return QString();
        // A device is read only as standard input (/dev/stdin on a terminal): /dev/zero would
        // fill the temporary folder, and /dev/null is no data file.
        struct stat input;
        const bool isInput = S_ISCHR(st.st_mode) && ::fstat(STDIN_FILENO, &input) == 0 &&
                             S_ISCHR(input.st_mode) && input.st_rdev == st.st_rdev;
        if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && !isInput)
            return QString();
        // Waits for a FIFO's writer, as any reader of it does.
        do {
            in = ::open(native.constData(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        } while (in < 0 && errno == EINTR);
        if (in < 0)
            return QString(); // refused later as it always was
    }
    const auto closeInput = [&] {
        if (in != STDIN_FILENO)
            ::close(in);
    };

    struct stat st;
    int copy;
    QString error;
    if (::fstat(in, &st) == 0 && S_ISREG(st.st_mode)) {
        // Standard input redirected from a file: that file, from its top.
        copy = ::fcntl(in, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            error = QStringLiteral("cannot read %1: %2").arg(name, systemMessage(errno));
    } else {
        copy = unlinkedTemporaryFile();
        if (copy < 0)
            error = QStringLiteral("cannot copy %1 into the temporary folder %2: %3")
                        .arg(name, temporaryFolder(), systemMessage(errno));
        else
            error = copyAll(in, copy, name);
    }
    closeInput();
    if (!error.isEmpty()) {
        if (copy >= 0)
            ::close(copy);
        return error;
    }
    const std::lock_guard lock(kept.mutex);
    kept.descriptors.insert(name, copy);
    return QString();
}

QStringList compressedSuffixes()
{
    // Oldest first: the order in which the file dialogs list them and output names lose them.
    QStringList suffixes;
    for (const SourceKind *kind : kKinds) {
        if (kind->suffix)
            suffixes.prepend(QString::fromLatin1(kind->suffix));
    }
    return suffixes;
}

qint64 readFully(int fd, void *buf, qint64 n, qint64 at)
{
    qint64 done = 0;
    while (done < n) {
        char *to = static_cast<char *>(buf) + done;
        const ssize_t got = at < 0 ? ::read(fd, to, size_t(n - done))
                                   : ::pread(fd, to, size_t(n - done), off_t(at + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

FileStamp fileStamp(const QString &path)
{
    struct stat st;
    const QByteArray name = openedName(path);
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0)
        return FileStamp();
    return stampOf(st);
}

std::unique_ptr<ByteSource> openByteSource(const QString &path, SourceError *error, int threads,
                                           FileStamp *stamp)
{
    SourceError ignored;
    SourceError &result = error ? *error : ignored;
    result = SourceError::CannotOpen;

    // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait. The type is
    // checked on the descriptor that is then read, so a FIFO swapped in between cannot slip
    // through.
    const QByteArray name = openedName(path);
    if (name.isEmpty())
        return nullptr;
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const qint64 size = st.st_size;
    if (stamp)
        *stamp = stampOf(st);

    unsigned char head[kSniffBytes];
    const qint64 got = readFully(fd, head, kSniffBytes, 0);
    if (got < 0) {
        ::close(fd);
        return nullptr;
    }
    for (const SourceKind *kind : kKinds) {
        switch (kind->sniff(fd, head, got)) {
        case Sniff::No:
            continue;
        case Sniff::Yes:
            return kind->open(fd, size, threads, &result);
        case Sniff::BrokenHeader:
            result = SourceError::Corrupt;
            break;
        case Sniff::ReadFailed:
            break;
        }
        break;
    }
    ::close(fd);
    return nullptr;
}

} // namespace quorvel
