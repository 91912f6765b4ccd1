// Prints how fast the byte sources hand out the text of a data file, plain and compressed:
//
//   bench_bytes <file> [reps]      (a plain file made by gendata, e.g. 10 million rows)
//
// Compresses copies of the file into a temporary folder with `gzip -6` and `bgzip` (not
// timed), then reads each through openByteSource() in 1 MiB reads, as the reader does, on one
// thread and on two: wall time (best of `reps`, files in the page cache), decompressed MB/s and
// the peak resident memory the read added. The consumer counts line ends, about what the line
// splitter costs, so that a second thread has something to overlap with.
//
// For the choice of library it also times the alternatives on the same files: htslib's own
// reader on the gzip file (zlib inside), zlib's gzread, and libdeflate inflating the whole gzip
// file in one call (which needs the compressed and the decompressed file in memory at once).

#include "benchutil.h"
#include "bytesource.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <htslib/bgzf.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace {

constexpr qint64 kBlock = qint64(1) << 20;

struct Figures
{
    double ms = 0;
    qint64 bytes = 0;
    double peakMiB = 0;
    bool ok = true;
};

qint64 countLines(const char *p, qint64 n)
{
    qint64 lines = 0;
    const char *end = p + n;
    while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))))) {
        ++lines;
        ++p;
    }
    return lines;
}

// One run for the peak memory, then the best time of `reps` runs. `read` returns the count of
// decompressed bytes, or -1 on an error.
template <typename Read> Figures measure(int reps, Read &&read)
{
    Figures f;
    malloc_trim(0);
    bench::resetPeak();
    const double before = bench::residentMiB();
    f.bytes = read();
    f.peakMiB = bench::peakMiB() - before;
    f.ok = f.bytes >= 0;
    f.ms = bench::bestMs(reps, [&] { (void)read(); });
    return f;
}

void print(const char *kind, const char *how, const Figures &f)
{
    if (!f.ok) {
        std::printf("  %-6s %-34s FAILED\n", kind, how);
        return;
    }
    std::printf("  %-6s %-34s %9.1f ms %8.0f MB/s %8.1f MiB peak\n", kind, how, f.ms,
                double(f.bytes) / 1e6 / (f.ms / 1000.0), f.peakMiB);
}

qint64 readSource(const QString &path, int threads)
{
    quorvel::SourceError error;
    auto source = quorvel::openByteSource(path, &error, threads);
    if (!source)
        return -1;
    std::vector<char> buf(static_cast<size_t>(kBlock));
    qint64 total = 0, lines = 0;
    for (;;) {
        const qint64 got = source->read(buf.data(), kBlock);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        lines += countLines(buf.data(), got);
        total += got;
    }
    return lines > 0 ? total : -1;
}

qint64 readHtslib(const QString &path)
{
    BGZF *fp = bgzf_open(QFile::encodeName(path).constData(), "r");
    if (!fp)
        return -1;
    std::vector<char> buf(static_cast<size_t>(kBlock));
    qint64 total = 0, lines = 0;
    for (;;) {
        const ssize_t got = bgzf_read(fp, buf.data(), size_t(kBlock));
        if (got < 0) {
            total = -1;
            break;
        }
        if (got == 0)
            break;
        lines += countLines(buf.data(), got);
        total += got;
    }
    bgzf_close(fp);
    return lines > 0 ? total : -1;
}

qint64 readGzread(const QString &path)
{
    gzFile fp = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!fp)
        return -1;
    gzbuffer(fp, 1 << 18);
    std::vector<char> buf(static_cast<size_t>(kBlock));
    qint64 total = 0, lines = 0;
    for (;;) {
        const int got = gzread(fp, buf.data(), unsigned(kBlock));
        if (got < 0) {
            total = -1;
            break;
        }
        if (got == 0)
            break;
        lines += countLines(buf.data(), got);
        total += got;
    }
    gzclose(fp);
    return lines > 0 ? total : -1;
}

// The whole file in memory, inflated in one call into a buffer of the size the trailer gives.
qint64 readLibdeflate(const QString &path, qint64 plainSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray in = file.readAll();
    std::vector<char> out(static_cast<size_t>(plainSize));
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    size_t inUsed = 0, outUsed = 0;
    const libdeflate_result r = libdeflate_gzip_decompress_ex(
        d, in.constData(), size_t(in.size()), out.data(), out.size(), &inUsed, &outUsed);
    libdeflate_free_decompressor(d);
    if (r != LIBDEFLATE_SUCCESS)
        return -1;
    return countLines(out.data(), qint64(outUsed)) > 0 ? qint64(outUsed) : -1;
}

bool compress(const QString &program, const QStringList &args, const QString &in,
              const QString &out)
{
    QProcess p;
    p.setStandardInputFile(in);
    p.setStandardOutputFile(out);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_bytes: %s failed (is it installed? scripts/setup)\n",
                     qPrintable(program));
        return false;
    }
    return true;
}

void warm(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.read(kBlock).isEmpty()) {
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_bytes <plain data file> [reps]\n");
        return 2;
    }
    const QString plain = QString::fromLocal8Bit(argv[1]);
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const qint64 plainSize = QFileInfo(plain).size();
    if (plainSize <= 0) {
        std::fprintf(stderr, "bench_bytes: cannot read %s\n", argv[1]);
        return 1;
    }

    QTemporaryDir dir;
    const QString gz = dir.filePath(QStringLiteral("data.gz"));
    const QString bgz = dir.filePath(QStringLiteral("data.bgz"));
    if (!compress(QStringLiteral("gzip"), {QStringLiteral("-6"), QStringLiteral("-c")}, plain,
                  gz) ||
        !compress(QStringLiteral("bgzip"), {QStringLiteral("-c")}, plain, bgz))
        return 1;
    for (const QString &path : {plain, gz, bgz})
        warm(path);

    std::printf("%s: %.1f MB plain, %.1f MB gzip -6, %.1f MB bgzip; best of %d\n", argv[1],
                double(plainSize) / 1e6, double(QFileInfo(gz).size()) / 1e6,
                double(QFileInfo(bgz).size()) / 1e6, reps);
    std::printf("openByteSource(), 1 MiB reads:\n");
    print("plain", "1 thread", measure(reps, [&] { return readSource(plain, 1); }));
    print("gzip", "zlib, 1 thread", measure(reps, [&] { return readSource(gz, 1); }));
    print("gzip", "zlib, inflating ahead on a 2nd thread",
          measure(reps, [&] { return readSource(gz, 2); }));
    print("bgzip", "htslib, 1 thread", measure(reps, [&] { return readSource(bgz, 1); }));
    print("bgzip", "htslib, 2 threads", measure(reps, [&] { return readSource(bgz, 2); }));

    std::printf("alternatives:\n");
    print("gzip", "htslib bgzf_read (zlib inside)", measure(reps, [&] { return readHtslib(gz); }));
    print("gzip", "zlib gzread", measure(reps, [&] { return readGzread(gz); }));
    print("gzip", "libdeflate, whole file in memory",
          measure(reps, [&] { return readLibdeflate(gz, plainSize); }));
    print("bgzip", "htslib bgzf_read, 1 thread", measure(reps, [&] { return readHtslib(bgz); }));
    return 0;
}
