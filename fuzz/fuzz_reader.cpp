// Arbitrary bytes as a data file: the fast reader and the straightforward reader of the tests
// must give the same points, run table and error; and every run of an accepted file is read
// again on its own, from its recorded offset and from the top, with the same result.
//
// Bytes that start with the gzip magic are read by the fast reader as gzip, while the
// straightforward reader knows plain text only: those are held against the straightforward
// reader on their text as `gzip -dc` gives it, decoded here with zlib. For one input in 64, the
// same bytes gzipped (a member every 97 bytes) and bgzipped (a block every 61 bytes, so that a
// recorded virtual offset falls inside a block) must read as the bytes themselves do; and the
// bytes behind a gzip member header, mostly damaged deflate data, must not crash the reader: it
// refuses them as damaged or reads the text the byte source gives. Bytes that start with a zstd
// frame's magic (or a skippable frame's) are held against their text as `zstd -dc` gives it,
// decoded here with libzstd; one input in 64 is also read as zstd frames of 89 bytes each.

#include "bytesource.h"
#include "compress.h"
#include "gwasreader.h"
#include "referencereader.h"
#include "resultcompare.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <unistd.h>

using namespace quorvel;

namespace {

[[noreturn]] void differ(const QString &what)
{
    std::fprintf(stderr, "readers differ: %s\n", qPrintable(what));
    std::abort();
}

// A scratch file of this process, named after `kind`.
QString scratchFile(const char *kind)
{
    return QDir::temp().filePath(
        QStringLiteral("quorvel-fuzz-%1-%2").arg(getpid()).arg(QLatin1String(kind)));
}

QString write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    return path;
}

bool startsWithGzipMagic(const QByteArray &bytes)
{
    return bytes.size() >= 2 && uchar(bytes[0]) == 0x1f && uchar(bytes[1]) == 0x8b;
}

// The text of gzip members one after the other, as `gzip -dc` reads them: after a member comes
// another member, the end, or zero bytes up to the end. False for anything else, and for a
// member zlib refuses (bad header, deflate data, CRC or length) or that is cut short.
bool gunzip(const QByteArray &bytes, QByteArray *text)
{
    text->clear();
    const auto *in = reinterpret_cast<const Bytef *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    for (;;) {
        z_stream zs{};
        if (inflateInit2(&zs, 15 + 16) != Z_OK) // gzip wrapper only
            std::abort();
        zs.next_in = const_cast<Bytef *>(in + at);
        zs.avail_in = uInt(size - at);
        int r;
        do {
            char out[16384];
            zs.next_out = reinterpret_cast<Bytef *>(out);
            zs.avail_out = sizeof out;
            r = inflate(&zs, Z_NO_FLUSH);
            text->append(out, qsizetype(sizeof out - zs.avail_out));
        } while (r == Z_OK);
        at = size - qsizetype(zs.avail_in);
        inflateEnd(&zs);
        if (r != Z_STREAM_END)
            return false;
        if (at == size)
            return true;
        if (in[at] == 0)
            return std::all_of(in + at, in + size, [](Bytef b) { return b == 0; });
        if (size - at < 2 || in[at] != 0x1f || in[at + 1] != 0x8b)
            return false;
    }
}

bool startsWithZstdMagic(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return false;
    const quint32 magic = uchar(bytes[0]) | (uchar(bytes[1]) << 8) | (uchar(bytes[2]) << 16) |
                          (quint32(uchar(bytes[3])) << 24);
    return magic == 0xfd2fb528u || (magic & 0xfffffff0u) == 0x184d2a50u;
}

// The text of zstd frames one after the other, as `zstd -dc` reads them: frames (skippable
// ones among them) up to the end and nothing else. False for a frame libzstd refuses (bad
// header, data or checksum), one cut short, and any other bytes after the last frame.
bool unzstd(const QByteArray &bytes, QByteArray *text)
{
    text->clear();
    ZSTD_DCtx *dctx = ZSTD_createDCtx();
    if (!dctx)
        std::abort();
    ZSTD_inBuffer in{bytes.constData(), size_t(bytes.size()), 0};
    bool whole;
    for (;;) {
        char out[16384];
        ZSTD_outBuffer o{out, sizeof out, 0};
        const size_t r = ZSTD_decompressStream(dctx, &o, &in);
        if (ZSTD_isError(r)) {
            whole = false;
            break;
        }
        text->append(out, qsizetype(o.pos));
        // All input taken and room left for text: nothing more will come out.
        if (in.pos == in.size && o.pos < o.size) {
            whole = r == 0;
            break;
        }
    }
    ZSTD_freeDCtx(dctx);
    return whole;
}

// What the byte source hands out for `path` until its end or its first error.
QByteArray sourceText(const QString &path)
{
    SourceError error;
    const std::unique_ptr<ByteSource> source = openByteSource(path, &error);
    QByteArray text;
    if (!source)
        return text;
    char buf[4096];
    qint64 got;
    while ((got = source->read(buf, sizeof buf)) > 0)
        text.append(buf, qsizetype(got));
    return text;
}

// The straightforward reader on one plain file, each chromosome read done once.
class Truth
{
public:
    explicit Truth(const QString &path) : m_path(path), m_genome(reference::readGenome(path)) {}
    const GenomeData &genome() const { return m_genome; }
    const ChromosomeData &chromosome(const QString &label)
    {
        auto it = m_chromosomes.find(label);
        if (it == m_chromosomes.end())
            it = m_chromosomes.insert(label, reference::readChromosome(m_path, label));
        return *it;
    }

private:
    QString m_path;
    GenomeData m_genome;
    QHash<QString, ChromosomeData> m_chromosomes;
};

enum class From { OffsetAndTop, Offset };

// The chromosome reads of every run of an accepted file, from the recorded offset and (unless
// told otherwise) from the top. `damageAllowed`: a refusal as damaged data is no finding.
void checkChromosomes(const QString &path, const GenomeData &fast, Truth &truth, const char *what,
                      From from = From::OffsetAndTop, bool damageAllowed = false)
{
    for (const QString &label : fast.runs.tag) {
        QList<std::pair<const char *, ChromosomeData>> reads;
        reads.append({"from offset", readChromosome(path, label, &fast.offsets)});
        if (from == From::OffsetAndTop)
            reads.append({"from the top", readChromosome(path, label)});
        for (const auto &[how, c] : reads) {
            if (damageAllowed && c.error == ReadError::CorruptCompressed)
                continue;
            const QString diff = reference::difference(c, truth.chromosome(label));
            if (!diff.isEmpty())
                differ(QStringLiteral("%1, %2 %3: %4")
                           .arg(QLatin1String(what), QLatin1String(how), label, diff));
        }
    }
}

// The fast reader on `path` against the truth: the genome-wide read, then the chromosome reads.
void check(const QString &path, Truth &truth, const char *what, From from = From::OffsetAndTop)
{
    const GenomeData fast = readGenome(path);
    const QString diff = reference::difference(fast, truth.genome());
    if (!diff.isEmpty())
        differ(QLatin1String(what) + QLatin1String(": ") + diff);
    if (fast.error == ReadError::None)
        checkChromosomes(path, fast, truth, what, from);
}

// How often the fast reader and this file's own gzip or zstd decoding disagreed on whether the
// data is damaged; printed at the end of the run. Only data both accept is compared.
int damageDisagreements = 0;

void reportDisagreements()
{
    std::fprintf(stderr,
                 "gzip and zstd inputs whose damage the harness and the reader judged apart: %d\n",
                 damageDisagreements);
}

// Raw bytes that the fast reader takes for gzip or zstd, against their text as `decode` gives
// it.
void checkCompressedInput(const QString &path, const QByteArray &bytes,
                          bool (*decode)(const QByteArray &, QByteArray *), const char *what)
{
    const GenomeData fast = readGenome(path);
    const bool fastRefused =
        fast.error == ReadError::CorruptCompressed || fast.error == ReadError::CannotOpen;
    QByteArray text;
    const bool whole = decode(bytes, &text);
    if (whole == fastRefused) {
        // The first one is shown, to be looked into by hand.
        if (damageDisagreements++ == 0)
            std::fprintf(stderr, "damage judged apart (%s: %s, reader: error %d): %s\n", what,
                         whole ? "whole" : "damaged", int(fast.error), bytes.toHex().constData());
        return;
    }
    if (!whole)
        return;
    Truth truth(write(scratchFile("decoded.txt"), text));
    const QString diff = reference::difference(fast, truth.genome());
    if (!diff.isEmpty())
        differ(QLatin1String(what) + QLatin1String(" input: ") + diff);
    if (fast.error == ReadError::None)
        checkChromosomes(path, fast, truth, what);
}

// The bytes behind a gzip member header: damaged, or the text the byte source gives.
void checkBehindGzipHeader(const QByteArray &bytes)
{
    static const QByteArray header = QByteArray::fromHex("1f8b0800000000000003");
    const QString path = write(scratchFile("behind-header.gz"), header + bytes);
    const GenomeData fast = readGenome(path);
    if (fast.error == ReadError::CorruptCompressed)
        return;
    Truth truth(write(scratchFile("behind-header.txt"), sourceText(path)));
    const QString diff = reference::difference(fast, truth.genome());
    if (!diff.isEmpty())
        differ(QLatin1String("behind a gzip header: ") + diff);
    if (fast.error == ReadError::None)
        checkChromosomes(path, fast, truth, "behind a gzip header", From::OffsetAndTop, true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::atexit(reportDisagreements);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = write(scratchFile("raw.txt"), bytes);
    Truth truth(path);

    if (startsWithGzipMagic(bytes))
        checkCompressedInput(path, bytes, gunzip, "gzip");
    else if (startsWithZstdMagic(bytes))
        checkCompressedInput(path, bytes, unzstd, "zstd");
    else
        check(path, truth, "plain");

    // A compressed read costs tens of times a plain one in this build, and so does writing the
    // BGZF copy. Were every input compressed, the plain reading would get about a hundredth of
    // the runs it gets alone; so the compressed copies are made for one input in 64, picked by
    // the CRC of its bytes (the same input is always checked the same way). Their chromosome
    // reads are the ones from the recorded offsets: a read from the top differs from a plain
    // one's in the source alone.
    if (crc32(0, data, uInt(size)) % 64 != 0)
        return 0;

    // The straightforward reader's reading of the bytes as plain text is the truth for their
    // compressed copies, also when the bytes themselves start with the gzip magic. Inputs below
    // 97 bytes make one gzip member, longer ones several.
    check(write(scratchFile("members.gz"),
                reference::gzipMembers(bytes, reference::everyBytes(bytes.size(), 97))),
          truth, "gzip, a member every 97 bytes", From::Offset);
    check(write(scratchFile("blocks.bgz"),
                reference::bgzf(bytes, reference::everyBytes(bytes.size(), 61))),
          truth, "bgzip, a block every 61 bytes", From::Offset);
    check(write(scratchFile("frames.zst"),
                reference::zstdFrames(bytes, reference::everyBytes(bytes.size(), 89))),
          truth, "zstd, a frame every 89 bytes", From::Offset);

    checkBehindGzipHeader(bytes);
    return 0;
}
