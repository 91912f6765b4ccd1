// The byte sources: plain, gzip, BGZF and zstd files read back byte for byte, seeking on BGZF
// from tokens taken while reading (also after the read-ahead has been to the end), paths that
// are not regular files refused without waiting, and damaged compressed files refused (or
// accepted exactly where gzip -dc and zstd -dc accept them). The line source over them: lines
// far longer than a block, read once and in memory bounded by the line, reads that run out of
// memory ending with an error, not a signal, and the reads of rows through the kinds that
// cannot seek.
//
// The compressed fixtures are written here with zlib, htslib and libzstd, so that the block
// layout (member boundaries, BGZF block sizes, zstd frames) is chosen by the test.

#include "bytesource.h"
#include "compress.h"
#include "gwasreader.h"
#include "linesource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <htslib/bgzf.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace quorvel;
using reference::bgzf;
using reference::gzipMember;
using reference::zstdFrame;
using reference::zstdFrames;
using reference::zstdSkippable;

namespace {

// About 400 KB of rows in the shape of a results file; compresses to several BGZF blocks.
QByteArray sampleText(int rows = 12000, quint32 seed = 7)
{
    QRandomGenerator random(seed);
    QByteArray text = "chr\tpos\tpval\n";
    for (int i = 0; i < rows; ++i) {
        text += QByteArray::number(1 + i * 22 / rows) + '\t' + QByteArray::number(10000 + i * 137) +
                '\t' + QByteArray::number(random.generateDouble() * 0.99 + 1e-9, 'g', 9) + '\n';
    }
    return text;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

struct ReadResult
{
    QByteArray bytes;
    qint64 last = 0; // what the last read() returned: 0 at the end, -1 on an error
    SourceError error = SourceError::None;
};

// Reads to the end in reads whose sizes cycle through a few odd counts.
ReadResult readAll(ByteSource &source, const QList<qint64> &sizes = {1 << 20})
{
    ReadResult result;
    QByteArray buf(1 << 20, '\0');
    for (int i = 0;; ++i) {
        const qint64 n = sizes[i % sizes.size()];
        const qint64 got = source.read(buf.data(), n);
        if (got <= 0) {
            result.last = got;
            break;
        }
        if (got > n)
            qFatal("read() returned more than asked");
        result.bytes.append(buf.constData(), got);
    }
    result.error = source.error();
    return result;
}

const QList<qint64> kOddSizes = {1, 7, 4093, 65537, 3, 1 << 20, 65535, 100003};

// The stream offset just after the n-th line end (counted from 1) of `text`.
qint64 afterLine(const QByteArray &text, int n)
{
    qsizetype at = -1;
    for (int i = 0; i < n; ++i)
        at = text.indexOf('\n', at + 1);
    return at + 1;
}

// A results file whose row `longRow` carries, after its three fields, a field of `length`
// bytes; 100 rows before and after it.
QByteArray textWithLongLine(qsizetype length)
{
    QByteArray text = "chr\tpos\tpval\n";
    for (int i = 0; i < 200; ++i) {
        text += "1\t" + QByteArray::number(1000 + i) + "\t0.5";
        if (i == 100)
            text += '\t' + QByteArray(length, 'a');
        text += '\n';
    }
    return text;
}

QByteArray compressedAs(const QByteArray &text, const QByteArray &kind)
{
    if (kind == "gzip")
        return gzipMember(text, 1);
    if (kind == "bgzf")
        return bgzf(text);
    if (kind == "zstd")
        return zstdFrame(text, 1);
    return text;
}

// The test run as a child process of its own: `quorvel-read-under-limit PATH ROOM` reads PATH
// with the address space limited to what the process holds when it starts and ROOM bytes
// more, and exits with what the read gave. A new process holds nothing the read could reuse.
constexpr char kReadUnderLimit[] = "quorvel-read-under-limit";
enum ChildExit { Read = 10, OutOfMemory, OtherError, WrongRows, NoLimit };

int readUnderLimit(const char *path, qint64 room)
{
    // The address space in use (the first field of statm, in pages).
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return NoLimit;
    const qint64 used = statm.readAll().split(' ').value(0).toLongLong() * ::getpagesize();
    const rlimit limit{rlim_t(used + room), rlim_t(used + room)};
    if (used <= 0 || room <= 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
        return NoLimit;
    const GenomeData data = readGenome(QFile::decodeName(path));
    if (data.error == ReadError::OutOfMemory)
        return OutOfMemory;
    if (data.error != ReadError::None)
        return OtherError;
    return data.pos.size() == 200 ? Read : WrongRows;
}

// Descriptors this process has open: every source, and every refusal, gives its own back.
qsizetype openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

} // namespace

Q_DECLARE_METATYPE(ByteSource::Kind)
Q_DECLARE_METATYPE(SourceError)
Q_DECLARE_METATYPE(ReadError)

class TestByteSource : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void bgzfSeek_data();
    void bgzfSeek();
    void noSeekWithoutTokens();
    void notARegularFile_data();
    void notARegularFile();
    void damaged_data();
    void damaged();
    void bgzfSeekAfterTheEnd_data();
    void bgzfSeekAfterTheEnd();
    void longLines_data();
    void longLines();
    void longLineUnderMemoryLimit_data();
    void longLineUnderMemoryLimit();
    void longLineRead_data();
    void longLineRead();
    void rowsThroughStreams_data();
    void rowsThroughStreams();
    void capabilitiesOfEachKind_data();
    void capabilitiesOfEachKind();
    void inputReadOnceIsKept();

private:
    QTemporaryDir m_dir;
};

void TestByteSource::roundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<ByteSource::Kind>("kind");

    const QByteArray text = sampleText();
    const QByteArray small = "chr pos p\n1 10 0.5\n";
    using K = ByteSource::Kind;
    QTest::newRow("plain") << text << text << K::Plain;
    QTest::newRow("plain, empty") << QByteArray() << QByteArray() << K::Plain;
    // 1f alone, or 1f 8b without more, is no gzip header (a header needs 10 bytes): plain text.
    QTest::newRow("plain, one byte 1f") << QByteArray("\x1f") << QByteArray("\x1f") << K::Plain;
    QTest::newRow("gzip -1") << gzipMember(text, 1) << text << K::Gzip;
    QTest::newRow("gzip -6") << gzipMember(text, 6) << text << K::Gzip;
    QTest::newRow("gzip -9") << gzipMember(text, 9) << text << K::Gzip;
    QTest::newRow("gzip, stored (level 0)") << gzipMember(text, 0) << text << K::Gzip;
    QTest::newRow("gzip, name and extra field in the header")
        << gzipMember(text, 6, true) << text << K::Gzip;
    // Three members, the middle one empty: gzip -dc writes the three texts one after another.
    QTest::newRow("gzip, multi-member")
        << gzipMember(text.left(1000)) + gzipMember(QByteArray()) + gzipMember(text.mid(1000), 9)
        << text << K::Gzip;
    QTest::newRow("gzip, one empty member") << gzipMember(QByteArray()) << QByteArray() << K::Gzip;
    QTest::newRow("gzip, zero padding after the member")
        << gzipMember(text) + QByteArray(300000, '\0') << text << K::Gzip;
    QTest::newRow("bgzf, 64 KiB blocks") << bgzf(text) << text << K::Bgzf;
    QTest::newRow("bgzf, tiny input") << bgzf(small) << small << K::Bgzf;
    QTest::newRow("bgzf, empty") << bgzf(QByteArray()) << QByteArray() << K::Bgzf;
    QList<qsizetype> every1000;
    for (qsizetype at = 1000; at < text.size(); at += 1000)
        every1000.append(at);
    QTest::newRow("bgzf, 1000-byte blocks") << bgzf(text, every1000) << text << K::Bgzf;
    QTest::newRow("bgzf, blocks of 1, 2 and 65535 bytes")
        << bgzf(text, {1, 3, 65538, 70000, 70001}) << text << K::Bgzf;
    QTest::newRow("bgzf, without the end-of-file block")
        << bgzf(text, {5000}, false) << text << K::Bgzf;
    // Two BGZF files end to end: the first one's empty end-of-file block stands in the middle.
    QTest::newRow("bgzf, two files concatenated")
        << bgzf(text.left(70000)) + bgzf(text.mid(70000)) << text << K::Bgzf;
    // gzip -dc and bgzip -dc read both parts.
    QTest::newRow("bgzf, then a gzip member")
        << bgzf(text.left(70000)) + gzipMember(text.mid(70000)) << text << K::Bgzf;
    QTest::newRow("bgzf, zero padding after the end-of-file block")
        << bgzf(text) + QByteArray(5000, '\0') << text << K::Bgzf;
    QTest::newRow("bgzf, zero padding without the end-of-file block")
        << bgzf(text, {}, false) + QByteArray(100, '\0') << text << K::Bgzf;
    // zstd -dc writes the text of every frame, one after another, and nothing for skippable
    // frames.
    QTest::newRow("zstd -1") << zstdFrame(text, 1) << text << K::Zstd;
    QTest::newRow("zstd -19") << zstdFrame(text, 19) << text << K::Zstd;
    QTest::newRow("zstd, no checksum") << zstdFrame(text, 3, false) << text << K::Zstd;
    QTest::newRow("zstd, streamed (no content size in the header)")
        << zstdFrame(text, 3, true, false) << text << K::Zstd;
    QTest::newRow("zstd, tiny input") << zstdFrame(small) << small << K::Zstd;
    QTest::newRow("zstd, one empty frame") << zstdFrame(QByteArray()) << QByteArray() << K::Zstd;
    QTest::newRow("zstd, a frame every 1000 bytes")
        << zstdFrames(text, every1000) << text << K::Zstd;
    QTest::newRow("zstd, frames with and without checksum, an empty one between")
        << zstdFrame(text.left(70000), 3, false) + zstdFrame(QByteArray()) +
               zstdFrame(text.mid(70000), 1, true, false)
        << text << K::Zstd;
    QTest::newRow("zstd, skippable frames first, between and last")
        << zstdSkippable("PLINK", 0) + zstdFrame(text.left(1000)) +
               zstdSkippable(QByteArray(), 15) + zstdSkippable(QByteArray(70000, '\0'), 7) +
               zstdFrame(text.mid(1000)) + zstdSkippable("end", 3)
        << text << K::Zstd;
    QTest::newRow("zstd, a skippable frame alone")
        << zstdSkippable("chr\tpos\tp\n", 10) << QByteArray() << K::Zstd;
}

void TestByteSource::roundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, content);
    QFETCH(ByteSource::Kind, kind);
    const QString path = writeFile(m_dir, QStringLiteral("roundtrip"), file);

    for (int threads : {1, 2}) {
        for (const QList<qint64> &sizes : {QList<qint64>{1 << 20}, kOddSizes}) {
            SourceError error = SourceError::CannotOpen;
            auto source = openByteSource(path, &error, threads);
            QVERIFY(source);
            QCOMPARE(error, SourceError::None);
            QCOMPARE(source->kind(), kind);
            QCOMPARE(source->fileSize(), qint64(file.size()));
            const ReadResult result = readAll(*source, sizes);
            QCOMPARE(result.last, qint64(0));
            QCOMPARE(result.error, SourceError::None);
            QCOMPARE(result.bytes.size(), content.size());
            QVERIFY(result.bytes == content);
            // The end stays the end.
            char c;
            QCOMPARE(source->read(&c, 1), qint64(0));
        }
    }
}

void TestByteSource::bgzfSeek_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<qsizetype>>("edges");

    const QByteArray text = sampleText();
    QList<qsizetype> edges = {1, 2, 999, 1000, 1001, 65535, 65536, 65537, 131072, 200000};
    QTest::newRow("64 KiB blocks") << bgzf(text) << text << edges;
    QList<qsizetype> cuts = {1, 3, 1000, 1001, 40000, 65538, 70000, 70001, 140000};
    QTest::newRow("blocks of many sizes") << bgzf(text, cuts) << text << cuts;
    QTest::newRow("two files concatenated") << bgzf(text.left(70000)) + bgzf(text.mid(70000))
                                            << text << QList<qsizetype>{65536, 69999, 70000, 70001};
}

// Tokens taken while reading (for offsets the source has just passed) resume, in a new
// source, at exactly that byte, on one thread and on two.
void TestByteSource::bgzfSeek()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, content);
    QFETCH(QList<qsizetype>, edges);
    const QString path = writeFile(m_dir, QStringLiteral("seek.bgz"), file);

    for (int threads : {1, 2}) {
        auto source = openByteSource(path, nullptr, threads);
        QVERIFY(source);
        QCOMPARE(source->kind(), ByteSource::Kind::Bgzf);
        QCOMPARE(source->seekToken(0), qint64(0));
        QCOMPARE(source->seekToken(1), qint64(-1)); // not passed yet

        QRandomGenerator random(11);
        QList<QPair<qsizetype, qint64>> tokens; // stream offset, token
        QByteArray buf(1 << 17, '\0');
        qint64 pos = 0;
        for (int i = 0;; ++i) {
            const qint64 got = source->read(
                buf.data(), std::min<qint64>(kOddSizes[i % kOddSizes.size()], buf.size()));
            QVERIFY(got >= 0);
            if (got == 0)
                break;
            const qint64 before = pos;
            pos += got;
            QCOMPARE(source->seekToken(pos + 1), qint64(-1));
            // The edges just passed, the ends of this read, and a few offsets inside it.
            QList<qint64> offsets = {before, pos};
            for (qsizetype edge : edges) {
                if (edge >= before && edge <= pos)
                    offsets.append(edge);
            }
            for (int k = 0; k < 3; ++k)
                offsets.append(before + qint64(random.bounded(quint32(got + 1))));
            for (qint64 offset : offsets) {
                const qint64 token = source->seekToken(offset);
                QVERIFY2(token >= 0, qPrintable(QStringLiteral("offset %1").arg(offset)));
                tokens.append({offset, token});
            }
        }
        QCOMPARE(pos, qint64(content.size()));
        // A token from the start of the read also works at the end.
        QCOMPARE(source->seekToken(0), qint64(0));

        for (const auto &[offset, token] : tokens) {
            auto again = openByteSource(path, nullptr, threads);
            QVERIFY(again);
            QVERIFY(again->seekTo(token));
            const ReadResult rest = readAll(*again, {65537, 13});
            QCOMPARE(rest.last, qint64(0));
            QVERIFY2(rest.bytes == content.mid(offset),
                     qPrintable(QStringLiteral("offset %1, token %2, %3 threads")
                                    .arg(offset)
                                    .arg(token)
                                    .arg(threads)));
            // A source that has been moved knows no stream offsets any more, unless it was
            // moved back to the top.
            QCOMPARE(again->seekToken(0), token == 0 ? qint64(0) : qint64(-1));
        }
        // Seeking back in the same source works as well.
        const auto &[offset, token] = tokens[tokens.size() / 2];
        QVERIFY(source->seekTo(token));
        QVERIFY(readAll(*source).bytes == content.mid(offset));

        // Tokens that point nowhere are refused, and the source reads on from where it was
        // (here: the top), as a caller that falls back to reading from the top expects.
        const qint64 lastBlock = tokens.constLast().second >> 16;
        const QList<qint64> wrong = {
            qint64(5) << 16,                // not a block's start
            (lastBlock << 16) | 0xffff,     // past the end of the last block's text
            qint64(file.size()) << 16,      // past the end of the file
            qint64(file.size() - 28) << 16, // the end-of-file block holds no text at offset 1
        };
        for (qint64 token : wrong) {
            auto fresh = openByteSource(path, nullptr, threads);
            QVERIFY(fresh);
            QVERIFY2(!fresh->seekTo(token + (token == wrong.last() ? 1 : 0)),
                     qPrintable(QString::number(token)));
            QCOMPARE(fresh->error(), SourceError::None);
            QVERIFY(readAll(*fresh).bytes == content);
        }
    }
}

// A plain source seeks to any offset it has passed; the kinds that are read from the top
// (gzip, zstd) give no tokens and refuse every seek, staying where they were.
void TestByteSource::noSeekWithoutTokens()
{
    const QByteArray text = sampleText(3000);
    const QString plain = writeFile(m_dir, QStringLiteral("seek.txt"), text);
    auto source = openByteSource(plain, nullptr);
    QVERIFY(source);
    char buf[5000];
    QCOMPARE(source->read(buf, 5000), qint64(5000));
    QCOMPARE(source->seekToken(4321), qint64(4321));
    QCOMPARE(source->seekToken(5001), qint64(-1));
    auto again = openByteSource(plain, nullptr);
    QVERIFY(again->seekTo(4321));
    QVERIFY(readAll(*again).bytes == text.mid(4321));
    QVERIFY(!again->seekTo(text.size() + 1));
    QVERIFY(!again->seekTo(-1));

    QVERIFY(source->canSeek());

    for (const QByteArray kind : {"gzip", "zstd"}) {
        const QString packed = writeFile(m_dir, QStringLiteral("seek.") + QString::fromLatin1(kind),
                                         compressedAs(text, kind));
        for (int threads : {1, 2}) {
            auto stream = openByteSource(packed, nullptr, threads);
            QVERIFY(stream);
            QVERIFY(!stream->canSeek());
            QCOMPARE(stream->read(buf, 5000), qint64(5000));
            QCOMPARE(stream->seekToken(0), qint64(-1));
            QCOMPARE(stream->seekToken(4321), qint64(-1));
            QVERIFY(!stream->seekTo(0));
            QVERIFY(!stream->seekTo(4321));
            // A refused seek leaves the source where it was.
            QVERIFY(readAll(*stream).bytes == text.mid(5000));
            QCOMPARE(stream->error(), SourceError::None);
        }
    }
}

void TestByteSource::notARegularFile_data()
{
    QTest::addColumn<QString>("path");

    const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zeroLink = m_dir.filePath(QStringLiteral("zero"));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zeroLink));
    const QString fifoLink = m_dir.filePath(QStringLiteral("fifo-link"));
    QVERIFY(QFile::link(fifo, fifoLink));
    const QString folder = m_dir.filePath(QStringLiteral("folder.gz"));
    QVERIFY(QDir().mkdir(folder));

    // Opening a FIFO that nobody writes to, or reading /dev/zero, would wait or run forever.
    QTest::newRow("FIFO without a writer") << fifo;
    QTest::newRow("symlink to /dev/zero") << zeroLink;
    QTest::newRow("symlink to a FIFO") << fifoLink;
    QTest::newRow("/dev/null") << QStringLiteral("/dev/null");
    QTest::newRow("folder") << folder;
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("missing.txt"));
    QTest::newRow("empty path") << QString();
}

void TestByteSource::notARegularFile()
{
    QFETCH(QString, path);
    const qsizetype descriptors = openDescriptors();
    SourceError error = SourceError::None;
    auto source = openByteSource(path, &error);
    QVERIFY(!source);
    QCOMPARE(error, SourceError::CannotOpen);
    QCOMPARE(openDescriptors(), descriptors);
}

void TestByteSource::damaged_data()
{
    QTest::addColumn<QByteArray>("file");
    // Empty when the file is refused as Corrupt (by openByteSource() or by read()).
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("accepted");

    const QByteArray text = sampleText();
    const QByteArray gz = gzipMember(text);
    const QByteArray bgz = bgzf(text, {1000, 100000});
    const QByteArray bgzNoEof = bgzf(text, {1000, 100000}, false);
    // A BGZF header's BSIZE is the block's size less one.
    const qsizetype firstBlock = (uchar(bgz[16]) | (uchar(bgz[17]) << 8)) + 1;
    auto flip = [](QByteArray bytes, qsizetype at) {
        bytes[at] = char(bytes[at] ^ 0x55);
        return bytes;
    };

    // What `gzip -dc` and `bgzip -dc` say about each case is noted; where gzip only warns
    // (trailing garbage: "decompression OK, trailing garbage ignored", status 2) the damage is
    // refused, as bgzip refuses it.
    QTest::newRow("gzip, truncated by one byte") << gz.chopped(1) << QByteArray() << false;
    QTest::newRow("gzip, truncated inside the trailer") << gz.chopped(6) << QByteArray() << false;
    QTest::newRow("gzip, truncated at the end of the deflate data")
        << gz.chopped(8) << QByteArray() << false;
    QTest::newRow("gzip, truncated at half") << gz.left(gz.size() / 2) << QByteArray() << false;
    QTest::newRow("gzip, truncated after the header's first deflate byte")
        << gz.left(11) << QByteArray() << false;
    // gzip: "unexpected end of file".
    QTest::newRow("gzip, header only (empty gzip)") << gz.left(10) << QByteArray() << false;
    QTest::newRow("gzip, truncated inside the header") << gz.left(5) << QByteArray() << false;
    QTest::newRow("gzip, CRC flipped") << flip(gz, gz.size() - 6) << QByteArray() << false;
    QTest::newRow("gzip, length flipped") << flip(gz, gz.size() - 2) << QByteArray() << false;
    QTest::newRow("gzip, deflate byte flipped") << flip(gz, gz.size() / 2) << QByteArray() << false;
    QTest::newRow("gzip, reserved header flag") << [&] {
        QByteArray b = gz;
        b[3] = char(0x20);
        return b;
    }() << QByteArray() << false;
    QTest::newRow("gzip, method not deflate") << [&] {
        QByteArray b = gz;
        b[2] = char(7);
        return b;
    }() << QByteArray() << false;
    QTest::newRow("gzip, garbage after a valid member") << gz + "garbage\n"
                                                        << QByteArray() << false;
    QTest::newRow("gzip, one byte after a valid member") << gz + "\x1f" << QByteArray() << false;
    QTest::newRow("gzip, garbage after zero padding")
        << gz + QByteArray(10, '\0') + "x" << QByteArray() << false;
    QTest::newRow("gzip, second member truncated")
        << gzipMember(text.left(1000)) + gzipMember(text.mid(1000)).chopped(3) << QByteArray()
        << false;
    QTest::newRow("gzip, second member's header broken")
        << gz + QByteArray("\x1f\x8b\x07\x00", 4) << QByteArray() << false;
    // gzip -dc accepts these silently.
    QTest::newRow("gzip, zero padding") << gz + QByteArray(7, '\0') << text << true;
    QTest::newRow("gzip, zero-length member") << gzipMember(QByteArray()) << QByteArray() << true;

    // bgzip -dc: "Failed to read BGZF block data", "CRC32 checksum mismatch", ...
    QTest::newRow("bgzf, truncated by one byte") << bgz.chopped(1) << QByteArray() << false;
    QTest::newRow("bgzf, truncated inside the end-of-file block")
        << bgz.chopped(10) << QByteArray() << false;
    QTest::newRow("bgzf, truncated at half") << bgz.left(bgz.size() / 2) << QByteArray() << false;
    QTest::newRow("bgzf, truncated inside the first block")
        << bgz.left(firstBlock - 1) << QByteArray() << false;
    QTest::newRow("bgzf, header only") << bgz.left(18) << QByteArray() << false;
    QTest::newRow("bgzf, truncated inside the extra field")
        << bgz.left(13) << QByteArray() << false;
    QTest::newRow("bgzf, CRC of the last data block flipped")
        << flip(bgzNoEof, bgzNoEof.size() - 6) << QByteArray() << false;
    QTest::newRow("bgzf, deflate byte flipped in the first block")
        << flip(bgz, 30) << QByteArray() << false;
    QTest::newRow("bgzf, deflate byte flipped in a middle block")
        << flip(bgz, bgz.size() / 2) << QByteArray() << false;
    // htslib skips empty blocks without looking at them; gzip -dc and bgzip -dc refuse these
    // ("crc error", "CRC32 checksum mismatch") although no text is lost.
    QTest::newRow("bgzf, CRC of the end-of-file block flipped")
        << flip(bgz, bgz.size() - 6) << QByteArray() << false;
    QTest::newRow("bgzf, deflate data of the end-of-file block flipped")
        << flip(bgz, bgz.size() - 10) << QByteArray() << false;
    QTest::newRow("bgzf, CRC of an end-of-file block in the middle flipped") << [&] {
        const QByteArray first = bgzf(text.left(70000));
        return flip(first, first.size() - 6) + bgzf(text.mid(70000));
    }() << QByteArray() << false;
    // gzip -dc: "has flags 0x20 -- not supported", "unknown method", or a file name or header
    // CRC read out of the deflate data; htslib itself looks at neither the method nor the flags.
    const auto header = [&](qsizetype block, int byte, char value) {
        QByteArray b = bgz;
        b[block + byte] = value;
        return b;
    };
    QTest::newRow("bgzf, method of the second block not deflate")
        << header(firstBlock, 2, 7) << QByteArray() << false;
    QTest::newRow("bgzf, reserved flag in the second block")
        << header(firstBlock, 3, 0x24) << QByteArray() << false;
    QTest::newRow("bgzf, file-name flag in the end-of-file block")
        << header(bgz.size() - 28, 3, 0x0c) << QByteArray() << false;
    QTest::newRow("bgzf, reserved flag in the first block")
        << header(0, 3, 0x24) << QByteArray() << false;
    QTest::newRow("bgzf, garbage after the end-of-file block") << bgz + "garbage\n"
                                                               << QByteArray() << false;
    QTest::newRow("bgzf, garbage after zero padding")
        << bgz + QByteArray(10, '\0') + "x" << QByteArray() << false;
    QTest::newRow("bgzf, garbage instead of the end-of-file block")
        << bgzNoEof + "garbage" << QByteArray() << false;
    // A BGZF file cut on a block boundary is a valid gzip file: gzip -dc reads it without a
    // word, bgzip -dc with a warning ("EOF marker is absent") and status 0.
    QTest::newRow("bgzf, cut after the first block (no end-of-file block)")
        << bgz.left(firstBlock) << text.left(1000) << true;
    QTest::newRow("bgzf, zero padding") << bgz + QByteArray(7, '\0') << text << true;
    // The text is whole (its CRC holds) but the block's length field (ISIZE) is wrong: gzip -dc
    // refuses it ("length error"); bgzip -dc reads it (htslib checks the CRC only).
    QTest::newRow("bgzf, length of the last data block flipped")
        << flip(bgzNoEof, bgzNoEof.size() - 2) << QByteArray() << false;
    const auto length = [&](qsizetype blockEnd, quint32 value) {
        QByteArray b = bgz;
        for (int i = 0; i < 4; ++i)
            b[blockEnd - 4 + i] = char(value >> (8 * i));
        return b;
    };
    // The first block holds the first 1000 bytes (the cut at 1000).
    QTest::newRow("bgzf, length of the first block one more")
        << length(firstBlock, 1001) << QByteArray() << false;
    QTest::newRow("bgzf, length of the first block one less")
        << length(firstBlock, 999) << QByteArray() << false;
    QTest::newRow("bgzf, length of the first block zero")
        << length(firstBlock, 0) << QByteArray() << false;

    // zstd -dc: "premature end", "Restored data doesn't match checksum", "unknown header",
    // "unsupported format" (also for zero padding, which it does not pass over as gzip does).
    const QByteArray zs = zstdFrame(text);
    const QByteArray zsNoChecksum = zstdFrame(text, 3, false);
    QTest::newRow("zstd, truncated by one byte (inside the checksum)")
        << zs.chopped(1) << QByteArray() << false;
    QTest::newRow("zstd, truncated at the end of the last block")
        << zs.chopped(4) << QByteArray() << false;
    QTest::newRow("zstd, no checksum, truncated by one byte")
        << zsNoChecksum.chopped(1) << QByteArray() << false;
    QTest::newRow("zstd, truncated at half") << zs.left(zs.size() / 2) << QByteArray() << false;
    QTest::newRow("zstd, magic number only") << zs.left(4) << QByteArray() << false;
    QTest::newRow("zstd, truncated inside the frame header") << zs.left(6) << QByteArray() << false;
    QTest::newRow("zstd, checksum flipped") << flip(zs, zs.size() - 2) << QByteArray() << false;
    QTest::newRow("zstd, compressed byte flipped")
        << flip(zs, zs.size() / 2) << QByteArray() << false;
    QTest::newRow("zstd, checksum of the first of two frames flipped") << [&] {
        const QByteArray first = zstdFrame(text.left(70000));
        return flip(first, first.size() - 1) + zstdFrame(text.mid(70000));
    }() << QByteArray() << false;
    QTest::newRow("zstd, second frame truncated")
        << zstdFrame(text.left(1000)) + zstdFrame(text.mid(1000)).chopped(3) << QByteArray()
        << false;
    QTest::newRow("zstd, reserved bit in the frame header") << [&] {
        QByteArray b = zs;
        b[4] = char(uchar(b[4]) | 0x08);
        return b;
    }() << QByteArray() << false;
    QTest::newRow("zstd, garbage after the last frame") << zs + "garbage\n"
                                                        << QByteArray() << false;
    QTest::newRow("zstd, one byte after the last frame") << zs + "\x28" << QByteArray() << false;
    QTest::newRow("zstd, three bytes of a magic number after the last frame")
        << zs + "\x28\xb5\x2f" << QByteArray() << false;
    QTest::newRow("zstd, zero padding") << zs + QByteArray(7, '\0') << QByteArray() << false;
    QTest::newRow("zstd, skippable frame cut short")
        << zs + zstdSkippable(QByteArray(50, 'x')).chopped(10) << QByteArray() << false;
    QTest::newRow("zstd, skippable frame header cut short")
        << zs + zstdSkippable(QByteArray()).left(6) << QByteArray() << false;
    // zstd -dc accepts these silently.
    QTest::newRow("zstd, skippable frame after the last frame")
        << zs + zstdSkippable(QByteArray(3, '\0')) << text << true;
    QTest::newRow("zstd, second frame without checksum")
        << zs + zstdFrame("more\n", 3, false) << text + "more\n"
        << true;
}

// A damaged file either reads exactly as gzip -dc reads it or ends in read() == -1 with
// Corrupt (or is refused as Corrupt when opened): never a short text that looks whole.
void TestByteSource::damaged()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, accepted);
    const QString path = writeFile(m_dir, QStringLiteral("damaged"), file);
    const qsizetype descriptors = openDescriptors();

    for (int threads : {1, 2}) {
        SourceError error = SourceError::None;
        auto source = openByteSource(path, &error, threads);
        if (!source) {
            QVERIFY2(!accepted, "refused when opened");
            QCOMPARE(error, SourceError::Corrupt);
            continue;
        }
        QCOMPARE(error, SourceError::None);
        QVERIFY(source->kind() != ByteSource::Kind::Plain);
        const ReadResult result = readAll(*source, kOddSizes);
        if (accepted) {
            QCOMPARE(result.last, qint64(0));
            QCOMPARE(result.error, SourceError::None);
            QVERIFY(result.bytes == content);
        } else {
            QCOMPARE(result.last, qint64(-1));
            QCOMPARE(result.error, SourceError::Corrupt);
            // What came before the error is text that was good, except where the compressed data
            // itself is damaged: zlib finds that out only at the member's CRC, libzstd at the
            // frame's checksum. htslib checks each BGZF block before handing it out.
            const QByteArray text = sampleText();
            const QByteArray tag = QTest::currentDataTag();
            if (source->kind() == ByteSource::Kind::Bgzf ||
                !(tag.contains("deflate byte") || tag.contains("compressed byte")))
                QVERIFY(result.bytes == text.left(result.bytes.size()));
            char c;
            QCOMPARE(source->read(&c, 1), qint64(-1)); // and it stays so
        }
    }
    QCOMPARE(openDescriptors(), descriptors);
}

void TestByteSource::bgzfSeekAfterTheEnd_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("content");

    // A small file is one block: the read-ahead reaches its end at once.
    const QByteArray small = sampleText(150);
    for (int zeros : {1, 17, 18, 27, 28, 29, 64, 4096}) {
        QTest::addRow("one block, %d zero bytes after the end-of-file block", zeros)
            << bgzf(small) + QByteArray(zeros, '\0') << small;
    }
    QTest::newRow("one block, 29 zero bytes, no end-of-file block")
        << bgzf(small, {}, false) + QByteArray(29, '\0') << small;
    QTest::newRow("blocks of 500 bytes, 29 zero bytes")
        << bgzf(small, reference::everyBytes(small.size(), 500)) + QByteArray(29, '\0') << small;
    QTest::newRow("no padding") << bgzf(small) << small;
    // Where the read-ahead has gone on into the gzip member, htslib reads gzip.
    QTest::newRow("then a gzip member")
        << bgzf(small.left(2000)) + gzipMember(small.mid(2000)) << small;
}

// A seek after the read-ahead has been to the end of the file resumes exactly where the token
// says. The chromosome read seeks twice (to test the row found through an offset, then to read
// from it), and the read-ahead after the first seek reaches the end of a small file before the
// second one or not: both orders are made certain here (the read to the end first), and the
// two-seek pattern is run many times with the read-ahead thread.
void TestByteSource::bgzfSeekAfterTheEnd()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, content);
    const QString path = writeFile(m_dir, QStringLiteral("after-end.bgz"), file);

    // Tokens of the 2nd and the 30th line, both in the first 2000 bytes.
    QList<QPair<qint64, qint64>> tokens; // stream offset, token
    {
        auto source = openByteSource(path, nullptr, 1);
        QVERIFY(source);
        QCOMPARE(source->kind(), ByteSource::Kind::Bgzf);
        QVERIFY(readAll(*source).bytes == content);
        for (int line : {2, 30}) {
            const qint64 offset = afterLine(content, line);
            QVERIFY(offset < 2000);
            tokens.append({offset, source->seekToken(offset)});
            QVERIFY(tokens.last().second >= 0);
        }
    }

    for (int threads : {1, 2}) {
        // Read to the end, then back: to each token in turn, from the end each time.
        auto source = openByteSource(path, nullptr, threads);
        QVERIFY(source);
        QVERIFY(readAll(*source).bytes == content);
        for (const auto &[offset, token] : tokens) {
            QVERIFY2(source->seekTo(token), qPrintable(QStringLiteral("%1 threads").arg(threads)));
            const ReadResult rest = readAll(*source, kOddSizes);
            QCOMPARE(rest.error, SourceError::None);
            QCOMPARE(rest.last, qint64(0));
            QVERIFY(rest.bytes == content.mid(offset));
        }
        // And back to the top.
        QVERIFY(source->seekTo(0));
        QVERIFY(readAll(*source).bytes == content);
    }

    // The chromosome read's pattern, with the read-ahead thread racing the second seek.
    const auto &[offset, token] = tokens.last();
    for (int run = 0; run < 200; ++run) {
        auto source = openByteSource(path, nullptr, 2);
        QVERIFY(source);
        QVERIFY(source->seekTo(token));
        char line[40];
        QCOMPARE(source->read(line, sizeof line), qint64(sizeof line));
        QVERIFY2(source->seekTo(token), qPrintable(QStringLiteral("run %1").arg(run)));
        const ReadResult rest = readAll(*source);
        QCOMPARE(rest.error, SourceError::None);
        QVERIFY2(rest.bytes == content.mid(offset), qPrintable(QStringLiteral("run %1").arg(run)));
    }

    // The same through the reads: the chromosome read through the offsets of the genome-wide
    // read finds the rows the chromosome read from the top finds.
    const GenomeData genome = readGenome(path);
    QCOMPARE(genome.error, ReadError::None);
    for (const QString &label : {QStringLiteral("1"), QStringLiteral("22")}) {
        const ChromosomeData top = readChromosome(path, label);
        QCOMPARE(top.error, ReadError::None);
        QVERIFY(top.pos.size() >= 2);
        for (int run = 0; run < 50; ++run) {
            const ChromosomeData found = readChromosome(path, label, &genome.offsets);
            QCOMPARE(found.error, ReadError::None);
            QCOMPARE(found.pos, top.pos);
            QCOMPARE(found.value, top.value);
        }
    }
}

void TestByteSource::longLines_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("text");

    // Lines of several blocks (the line source reads 1 MiB at a time) with a byte beyond ASCII
    // or a '\r' near their start or their end, between short lines with and without them.
    const QByteArray longAscii(3 << 20, 'a');
    const QByteArray shortLines = "1\t10\t0.5\n2\t20\t0.25\r\n3\t30\t0.125\n";
    const QList<QPair<const char *, QByteArray>> texts = {
        {"ASCII", shortLines + longAscii + '\n' + shortLines},
        {"beyond ASCII at the start", shortLines + "\xc3\xa9" + longAscii + '\n' + shortLines},
        {"beyond ASCII at the end", shortLines + longAscii + "\xc3\xa9\n" + shortLines},
        {"CR at the start", shortLines + '\r' + longAscii + '\n' + shortLines},
        {"CR at the end", shortLines + longAscii + "\r\n" + shortLines},
        {"two long lines, no end", longAscii + "\r\n" + longAscii + "\xc3\xa9"},
    };
    for (const QByteArray kind : {"plain", "gzip", "bgzf", "zstd"}) {
        for (const auto &[name, text] : texts)
            QTest::addRow("%s, %s", kind.constData(), name) << kind << compressedAs(text, kind);
    }
}

// Each line as the stream gives it: its text with every '\r' removed.
void TestByteSource::longLines()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, text);
    const QString path = writeFile(m_dir, QStringLiteral("long-lines"), text);
    SourceError error;
    const auto source = openByteSource(path, &error);
    QVERIFY(source);
    QCOMPARE(source->kind() == ByteSource::Kind::Plain, kind == "plain");
    const QByteArray content = readAll(*source).bytes;

    QList<QByteArray> expected = content.split('\n');
    if (expected.last().isEmpty())
        expected.removeLast();
    for (int threads : {1, 2}) {
        LineSource lines;
        QVERIFY(lines.open(path, qsizetype(1) << 20, nullptr, threads));
        Line line;
        for (const QByteArray &want : std::as_const(expected)) {
            QVERIFY(lines.next(line));
            const QString got = line.kind == Line::Ascii
                                    ? QString::fromLatin1(line.data, line.size)
                                    : decodeUtf8(line.data, line.data + line.size, line.newline);
            QCOMPARE(got.size(), QString::fromUtf8(want).remove(QLatin1Char('\r')).size());
            QVERIFY(got == QString::fromUtf8(want).remove(QLatin1Char('\r')));
        }
        QVERIFY(!lines.next(line));
        QCOMPARE(lines.error(), SourceError::None);
    }
}

void TestByteSource::longLineUnderMemoryLimit_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<bool>("fits");

    for (const QByteArray kind : {"plain", "gzip", "bgzf", "zstd"}) {
        QTest::addRow("%s, room for three times the line", kind.constData()) << kind << true;
        QTest::addRow("%s, room for half the line", kind.constData()) << kind << false;
    }
}

// A read with a line of 32 MiB, in a child process whose address space is limited to what it
// holds when it starts and a little more (readUnderLimit()): with room for three times the line the
// read ends with its rows (the buffer grows to at most twice the line); with room for half of it
// the read ends with OutOfMemory. Never with a signal: an allocation that fails on the inflating
// thread is taken to the reading thread.
void TestByteSource::longLineUnderMemoryLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more address space than any limit leaves");
#endif
    QFETCH(QByteArray, kind);
    QFETCH(bool, fits);
    constexpr qsizetype kLine = qsizetype(32) << 20;
    const QString path = writeFile(m_dir, QStringLiteral("long-line.") + QString::fromLatin1(kind),
                                   compressedAs(textWithLongLine(kLine), kind));

    const qint64 room = fits ? 3 * kLine + (qint64(32) << 20) : kLine / 2;
    QProcess child;
    // One malloc arena: another thread's arena reserves 64 MiB of address space up front (not
    // memory), which would take the room from the read or not, depending on the room.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kReadUnderLimit), path, QString::number(room)});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by a signal: ") + child.readAllStandardError()));
    QCOMPARE(child.exitCode(), int(fits ? ChildExit::Read : ChildExit::OutOfMemory));
}

void TestByteSource::longLineRead_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<qsizetype>("length");

    for (const QByteArray kind : {"plain", "gzip", "bgzf", "zstd"}) {
        for (int mib : {16, 64})
            QTest::addRow("%s, %d MiB line", kind.constData(), mib) << kind << qsizetype(mib << 20);
    }
}

// Figures, not a check of time, of lines that take many blocks (searched once each, not again
// after each block read behind them), and a check that they are read whole. At these lengths
// the time goes mostly to the buffer's new memory; the search again after each block showed at
// longer lines (a line of 512 MiB in gzip: 25.8 s before, 3.7 s after).
void TestByteSource::longLineRead()
{
    QFETCH(QByteArray, kind);
    QFETCH(qsizetype, length);
    const QString path =
        writeFile(m_dir, QStringLiteral("long-read"), compressedAs(textWithLongLine(length), kind));
    qsizetype lines = 0, longest = 0;
    QBENCHMARK_ONCE
    {
        LineSource source;
        QVERIFY(source.open(path, qsizetype(1) << 20, nullptr, 2));
        Line line;
        while (source.next(line)) {
            ++lines;
            longest = qMax(longest, line.size);
        }
        QCOMPARE(source.error(), SourceError::None);
    }
    QCOMPARE(lines, qsizetype(201));
    QCOMPARE(longest, qsizetype(std::strlen("1\t1100\t0.5\t")) + length);
}

void TestByteSource::rowsThroughStreams_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<ReadError>("error");

    const QByteArray text = sampleText();
    QTest::newRow("gzip") << gzipMember(text) << ReadError::None;
    QTest::newRow("zstd") << zstdFrame(text) << ReadError::None;
    QTest::newRow("zstd, a frame every 997 bytes, skippable frames between") << [&] {
        QByteArray b;
        for (qsizetype at = 0; at < text.size(); at += 997)
            b += zstdFrame(text.mid(at, 997)) + zstdSkippable("x", int(at % 16));
        return b;
    }() << ReadError::None;

    // The p-value of row 1000 made non-numeric, and the compressed copy given the check of the
    // good text (CRC and length, or checksum): the row is refused before the damage shows (the
    // text runs on for several of the line source's blocks of 1 MiB), and the damage is the
    // file's error.
    const QByteArray longText = sampleText(200000);
    QByteArray bad = longText;
    const qsizetype row = afterLine(longText, 1000);
    bad[longText.indexOf('\t', longText.indexOf('\t', row) + 1) + 1] = 'x';
    const auto withCheckOf = [](QByteArray packed, const QByteArray &good, qsizetype trailer) {
        packed.replace(packed.size() - trailer, trailer, good.right(trailer));
        return packed;
    };
    QTest::newRow("gzip, a refused row, then the CRC fails")
        << withCheckOf(gzipMember(bad), gzipMember(longText), 8) << ReadError::CorruptCompressed;
    QTest::newRow("zstd, a refused row, then the checksum fails")
        << withCheckOf(zstdFrame(bad), zstdFrame(longText), 4) << ReadError::CorruptCompressed;
    QTest::newRow("zstd, a refused row, text whole")
        << zstdFrame(bad) << ReadError::NonNumericPValue;
}

// The kinds that cannot seek read the plain file's rows; their offsets of the chromosomes are
// the text's own, a line source resumes at a line of such an offset (passing over the text
// before it), and the chromosome read through them finds the rows the plain file gives. A
// refused row in a text that is checked only at the end of its member or frame is read on to
// that end before the row's error is given.
void TestByteSource::rowsThroughStreams()
{
    QFETCH(QByteArray, file);
    QFETCH(ReadError, error);
    const QString path = writeFile(m_dir, QStringLiteral("rows.packed"), file);
    const GenomeData genome = readGenome(path);
    QCOMPARE(genome.error, error);
    if (error != ReadError::None)
        return;

    const QString plainPath = writeFile(m_dir, QStringLiteral("rows.txt"), sampleText());
    const GenomeData plain = readGenome(plainPath);
    QCOMPARE(plain.error, ReadError::None);
    QCOMPARE(genome.pos, plain.pos);
    QCOMPARE(genome.value, plain.value);
    QCOMPARE(genome.offsets.firstRow, plain.offsets.firstRow);

    const QByteArray text = sampleText();
    for (int after : {1, 2, 5000, 11999}) {
        const qint64 offset = afterLine(text, after);
        LineSource lines;
        QVERIFY(lines.open(path, qsizetype(1) << 20));
        Line line;
        while (lines.next(line) && line.offset < offset) {
        }
        QCOMPARE(line.offset, offset);
        const qint64 token = lines.lineToken(offset);
        QCOMPARE(token, offset);
        LineSource again;
        QVERIFY(again.open(path, qsizetype(1) << 20, nullptr, 2));
        QVERIFY2(again.seekLine(token), qPrintable(QStringLiteral("after line %1").arg(after)));
        QVERIFY(again.next(line));
        const qsizetype end = text.indexOf('\n', offset);
        QCOMPARE(QByteArray(line.data, line.size), text.mid(offset, end - offset));
        QCOMPARE(line.offset, offset);
    }
    for (const QString &label : {QStringLiteral("1"), QStringLiteral("13"), QStringLiteral("22")}) {
        const ChromosomeData want = readChromosome(plainPath, label);
        QCOMPARE(want.error, ReadError::None);
        QVERIFY(want.pos.size() > 100);
        const ChromosomeData found = readChromosome(path, label, &genome.offsets);
        QCOMPARE(found.error, ReadError::None);
        QCOMPARE(found.pos, want.pos);
        QCOMPARE(found.value, want.value);
    }
}

void TestByteSource::capabilitiesOfEachKind_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<bool>("plain");   // text size known, random access, twins
    QTest::addColumn<bool>("canSeek"); // by token (plain, BGZF)
    QTest::addColumn<bool>("checkedAtEnd");

    QTest::newRow("plain") << QByteArray("plain") << true << true << false;
    QTest::newRow("gzip") << QByteArray("gzip") << false << false << true;
    QTest::newRow("bgzf") << QByteArray("bgzf") << false << true << false;
    QTest::newRow("zstd") << QByteArray("zstd") << false << false << true;
}

// What the readers ask of a source instead of its kind: the line source cuts only a file with
// random access into parts, sizes by the text size only where it is known, reads a file
// checked at the end to its end before it believes a refused row, and seeks by token.
void TestByteSource::capabilitiesOfEachKind()
{
    QFETCH(QByteArray, kind);
    QFETCH(bool, plain);
    QFETCH(bool, canSeek);
    QFETCH(bool, checkedAtEnd);
    const QByteArray text = sampleText(3000);
    const QByteArray file = compressedAs(text, kind);
    const QString path = writeFile(m_dir, QStringLiteral("capabilities.") + kind, file);
    for (int threads : {1, 2}) {
        auto source = openByteSource(path, nullptr, threads);
        QVERIFY(source);
        QCOMPARE(source->textSizeKnown(), plain);
        QCOMPARE(source->randomAccess(), plain);
        QCOMPARE(source->canSeek(), canSeek);
        QCOMPARE(source->checkedAtEnd(), checkedAtEnd);
        QCOMPARE(source->fileSize(), qint64(file.size()));
        // An estimate (five to one) where the size is not known.
        QCOMPARE(source->textSizeHint(), plain ? qint64(text.size()) : qint64(file.size()) * 5);
        const auto twin = source->twin(1000);
        QCOMPARE(bool(twin), plain);
        if (twin)
            QVERIFY(readAll(*twin).bytes == text.mid(1000));

        LineSource lines;
        QVERIFY(lines.open(path, qsizetype(1) << 16, nullptr, threads));
        QCOMPARE(lines.randomAccess(), plain);
        QCOMPARE(lines.textSizeKnown(), plain);
        QCOMPARE(lines.lineAfter(1000) > 0, plain);
    }
}

// An input that can be read once (a FIFO) is copied when kept; every source over its name then
// reads the copy from the top, on its own, and its stamp stays. A device other than standard
// input is not read (/dev/zero would never end): it stays refused.
void TestByteSource::inputReadOnceIsKept()
{
    const QByteArray text = sampleText(3000);
    const QByteArray packed = compressedAs(text, "gzip");
    const QString source = writeFile(m_dir, QStringLiteral("kept-source.gz"), packed);
    const QString fifo = m_dir.filePath(QStringLiteral("kept-fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess writer;
    writer.start(QStringLiteral("sh"), {"-c", "cat \"$0\" > \"$1\"", source, fifo});
    QVERIFY(writer.waitForStarted());
    QCOMPARE(keepInputCopy(fifo), QString());
    QVERIFY(writer.waitForFinished(10000));

    const FileStamp stamp = fileStamp(fifo);
    QCOMPARE(stamp.size, qint64(packed.size()));
    auto first = openByteSource(fifo, nullptr);
    auto second = openByteSource(fifo, nullptr);
    QVERIFY(first && second);
    QCOMPARE(first->kind(), ByteSource::Kind::Gzip);
    char buf[100];
    QCOMPARE(first->read(buf, 100), qint64(100));
    QVERIFY(readAll(*second).bytes == text);
    QVERIFY(readAll(*first).bytes == text.mid(100));
    QCOMPARE(keepInputCopy(fifo), QString()); // kept once
    QCOMPARE(fileStamp(fifo), stamp);

    // (Not /dev/null: the test's own standard input may be that.)
    for (const QString &device : {QStringLiteral("/dev/zero"), QStringLiteral("/dev/full")}) {
        QCOMPARE(keepInputCopy(device), QString());
        SourceError error = SourceError::None;
        QVERIFY(!openByteSource(device, &error));
        QCOMPARE(error, SourceError::CannotOpen);
    }
}

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], kReadUnderLimit) == 0)
        return readUnderLimit(argv[2], QByteArray(argv[3]).toLongLong());
    QCoreApplication app(argc, argv);
    TestByteSource test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_bytesource.moc"
