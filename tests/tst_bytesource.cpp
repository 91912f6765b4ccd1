// The byte sources: plain, gzip and BGZF files read back byte for byte, seeking on BGZF from
// tokens taken while reading, paths that are not regular files refused without waiting, and
// damaged compressed files refused (or accepted exactly where gzip -dc accepts them).
//
// The compressed fixtures are written here with zlib and htslib, so that the block layout
// (member boundaries, BGZF block sizes) is chosen by the test.

#include "bytesource.h"
#include "compress.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <htslib/bgzf.h>
#include <zlib.h>

#include <sys/stat.h>
#include <sys/types.h>

using namespace quorvel;
using reference::bgzf;
using reference::gzipMember;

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

// Descriptors this process has open: every source, and every refusal, gives its own back.
qsizetype openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

} // namespace

Q_DECLARE_METATYPE(ByteSource::Kind)
Q_DECLARE_METATYPE(SourceError)

class TestByteSource : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void bgzfSeek_data();
    void bgzfSeek();
    void plainAndGzipSeek();
    void notARegularFile_data();
    void notARegularFile();
    void damaged_data();
    void damaged();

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

void TestByteSource::plainAndGzipSeek()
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

    const QString gz = writeFile(m_dir, QStringLiteral("seek.gz"), gzipMember(text));
    for (int threads : {1, 2}) {
        auto gzip = openByteSource(gz, nullptr, threads);
        QVERIFY(gzip);
        QCOMPARE(gzip->read(buf, 5000), qint64(5000));
        QCOMPARE(gzip->seekToken(0), qint64(-1));
        QCOMPARE(gzip->seekToken(4321), qint64(-1));
        QVERIFY(!gzip->seekTo(0));
        QVERIFY(!gzip->seekTo(4321));
        // A refused seek leaves the source where it was.
        QVERIFY(readAll(*gzip).bytes == text.mid(5000));
        QCOMPARE(gzip->error(), SourceError::None);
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
    // The text is whole (its CRC holds) but the block's length field is wrong: bgzip -dc reads
    // it (status 0), gzip -dc refuses it ("length error"). htslib checks the CRC only.
    QTest::newRow("bgzf, length of the last data block flipped")
        << flip(bgzNoEof, bgzNoEof.size() - 2) << text << true;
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
            // What came before the error is text that was good, except where the deflate data
            // itself is damaged: zlib finds that out only at the member's CRC. htslib checks
            // each BGZF block before handing it out.
            const QByteArray text = sampleText();
            if (source->kind() == ByteSource::Kind::Bgzf ||
                !QByteArray(QTest::currentDataTag()).contains("deflate byte"))
                QVERIFY(result.bytes == text.left(result.bytes.size()));
            char c;
            QCOMPARE(source->read(&c, 1), qint64(-1)); // and it stays so
        }
    }
    QCOMPARE(openDescriptors(), descriptors);
}

QTEST_GUILESS_MAIN(TestByteSource)
#include "tst_bytesource.moc"
