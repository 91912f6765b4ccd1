// The region table's text, the output file names, the name cut and the PNG files of the
// pictures. (The table's number forms are tested in tst_streamnumber.)

#include "pngwriter.h"
#include "regionexport.h"
#include "textcut.h"

#include <QBuffer>
#include <QImage>
#include <QStringDecoder>
#include <QTest>
#include <QTextStream>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using namespace quorvel;

namespace {

// Both go through one row of tableBytes_data, since the random values of tableMatchesStream are
// finite.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What the window wrote line by line through a QTextStream.
QByteArray tableViaStream(const QString &tag, const QList<int> &pos, const QList<double> &value)
{
    // This is the reference that regionTable is compared with. It relies on QTextStream's
    // defaults, six significant digits and an exponent for very small or large numbers, so
    // changing the stream's settings would change what the test demands.
    QByteArray text;
    QTextStream s(&text);
    s << "Chr" << '\t' << "Position" << '\t' << "P" << '\t' << "-log10(P)" << '\n';
    // P is worked back from its negative logarithm: a value of 8 gives 1 / 10^8, written 1e-08.
    // The loop counts by pos, so value must hold at least as many entries.
    for (qsizetype i = 0; i < pos.size(); ++i)
        s << tag << '\t' << pos[i] << '\t' << 1 / std::pow(10, value[i]) << '\t' << value[i]
          << '\n';
    // The stream buffers its output, and the return may copy text before the destructor of s gets
    // to write the rest.
    s.flush();
    return text;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs each as a test. A slot whose
// name ends in _data runs first and fills a table, then its partner runs once per row and fetches
// the columns by name, so names and types must agree between addColumn and QFETCH. Hand-written
// rows pin exact results, while tableMatchesStream and nameCutNeverSplitsACharacter check a rule
// over many inputs, and the picture tests write a PNG to memory and read it back.
class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void tableBytes_data();
    void tableBytes();
    void tableMatchesStream();
    void fileNames_data();
    void fileNames();
    void nameCut_data();
    void nameCut();
    void nameCutNeverSplitsACharacter();
    void pngHoldsTheImage_data();
    void pngHoldsTheImage();
    void pngWriteFailureIsReported();
};

void TestExport::tableBytes_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QList<int>>("pos");
    QTest::addColumn<QList<double>>("value");
    QTest::addColumn<QByteArray>("bytes");

    // Every expected table starts with this line, and an empty region yields it alone.
    const QByteArray header = "Chr\tPosition\tP\t-log10(P)\n";
    QTest::newRow("no point") << "3" << QList<int>() << QList<double>() << header;
    QTest::newRow("one point") << "3" << QList<int>{875} << QList<double>{8}
                               << header + "3\t875\t1e-08\t8\n";
    // Rows stay in the order given, and positions are written in full, so 2500000 does not become
    // 2.5e+06 as a double would. A negative value gives a P above 1: -0.5 becomes 10^0.5, or
    // 3.16228.
    QTest::newRow("several points") << "X" << QList<int>{1, 2500000, 1234567890, -7, 0}
                                    << QList<double>{0.30103, 5.5, 12.25, -0.5, 0}
                                    << header + "X\t1\t0.5\t0.30103\n"
                                                "X\t2500000\t3.16228e-06\t5.5\n"
                                                "X\t1234567890\t5.62341e-13\t12.25\n"
                                                "X\t-7\t3.16228\t-0.5\n"
                                                "X\t0\t1\t0\n";
    // 10^-400 is below the smallest double, so computing 1 / pow(10, 400) would give 0. The table
    // must still say 1e-400, which is why this row has fixed bytes and no comparison with the
    // stream. An infinite value does give 0.
    QTest::newRow("values beyond the double range")
        << "22" << QList<int>{10, 20, 30} << QList<double>{400, kNaN, kInf}
        << header + "22\t10\t1e-400\t400\n22\t20\tnan\tnan\n22\t30\t0\tinf\n";
    QTest::newRow("non-ASCII label") << QString::fromUtf8("chr\u00c5") << QList<int>{5}
                                     << QList<double>{1} << header + "chr\xc3\x85\t5\t0.1\t1\n";
    // A comma-separated file's label may hold a tab (and quotes): quoted, so that each line
    // keeps its four fields.
    QTest::newRow("label with a tab")
        << QStringLiteral("1\ta \"b\"") << QList<int>{5} << QList<double>{1}
        << header + "\"1\ta \"\"b\"\"\"\t5\t0.1\t1\n";
    // Quotes alone do not trigger quoting: without a tab in the label its quotes are written as
    // they stand, neither wrapped nor doubled.
    QTest::newRow("label with quotes, no tab") << QStringLiteral("\"1\"") << QList<int>{5}
                                               << QList<double>{1} << header + "\"1\"\t5\t0.1\t1\n";
}

void TestExport::tableBytes()
{
    QFETCH(QString, tag);
    QFETCH(QList<int>, pos);
    QFETCH(QList<double>, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(regionTable(tag, pos, value), bytes);
}

void TestExport::tableMatchesStream()
{
    // The fixed seed repeats the same numbers on each run with a given standard library, so a
    // mismatch can be reproduced.
    std::mt19937_64 rng(3);
    std::exponential_distribution<double> realistic(2.3);
    QList<int> pos;
    QList<double> value;
    for (int i = 0; i < 50000; ++i) {
        // Positions run from -1000 to 249998999, which fits an int and includes some negative
        // ones.
        pos << int(rng() % 250000000) - 1000;
        // Every hundredth value is negative, giving a P above 1. Of the others, every seventh is
        // scaled by 30, which lifts the mean from about 0.43 to about 13 and brings in P values
        // with exponents. The values have to stay well below 308, where the stream's P would fall
        // to 0 and the two texts would differ.
        value << (i % 100 == 0 ? -realistic(rng) : realistic(rng) * (i % 7 == 0 ? 30 : 1));
    }
    // Labels with characters the stream has to encode: several bytes, a surrogate pair, and
    // lone surrogates at either end, which it replaces.
    const QString tags[] = {
        QStringLiteral("1"),
        QString::fromUtf8("\u00e9\u20ac\U0001F600"),
        QString(QChar(0xDC00)) + QLatin1Char('x') + QChar(0xD83D),
        QString(QChar(0xD83D)),
        QString(),
    };
    // None of the labels holds a tab, because regionTable would quote it and the plain stream does
    // not.
    for (const QString &tag : tags)
        QCOMPARE(regionTable(tag, pos, value), tableViaStream(tag, pos, value));
}

void TestExport::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("image");

    QTest::newRow("plain") << "region"
                           << "region.txt"
                           << "region.png";
    QTest::newRow("with .txt") << "region.txt"
                               << "region.txt"
                               << "region.png";
    // The two names treat a suffix differently: the table name appends .txt to the whole name,
    // while the image name drops everything from the first full stop of the file name, so a.b.txt
    // becomes a.png and not a.b.png.
    QTest::newRow("other suffix") << "a.b"
                                  << "a.b.txt"
                                  << "a.png";
    // The check for .txt minds case, so .TXT does not count and a second suffix is added.
    QTest::newRow("case-sensitive .txt") << "data.TXT"
                                         << "data.TXT.txt"
                                         << "data.png";
    // A .txt anywhere in this name is enough for it to be left unchanged, even though it does not
    // end in .txt.
    QTest::newRow(".txt inside") << "x.txt.bak"
                                 << "x.txt.bak"
                                 << "x.png";
    QTest::newRow("dot folder") << "./out/r"
                                << "./out/r.txt"
                                << "./out/r.png";
    QTest::newRow("parent folder") << "../res/x.v2"
                                   << "../res/x.v2.txt"
                                   << "../res/x.png";
    QTest::newRow("sub-folder") << "runs/chr3"
                                << "runs/chr3.txt"
                                << "runs/chr3.png";
    // The full stop in v1.2 must survive: the search for a suffix begins after the last slash,
    // otherwise the picture would land at /tmp/v1.png.
    QTest::newRow("full stop in a folder") << "/tmp/v1.2/peak.txt"
                                           << "/tmp/v1.2/peak.txt"
                                           << "/tmp/v1.2/peak.png";
    // The first full stop is the first character here, so nothing is left before the suffix and
    // the picture is named just .png.
    QTest::newRow("file name starting with a full stop") << "out/.r"
                                                         << "out/.r.txt"
                                                         << "out/.png";
    QTest::newRow("non-ASCII") << QString::fromUtf8("r\u00e9gion.v")
                               << QString::fromUtf8("r\u00e9gion.v.txt")
                               << QString::fromUtf8("r\u00e9gion.png");
}

void TestExport::fileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, table);
    QFETCH(QString, image);
    QCOMPARE(tableFileName(name), table);
    // The image name is derived from the finished table name, not from the name as typed, so the
    // two functions are tested as a chain.
    QCOMPARE(imageFileName(tableFileName(name)), image);
}

void TestExport::nameCut_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QByteArray>("cut");

    const QByteArray a49(49, 'a');
    QTest::newRow("60 bytes to 50") << QByteArray(60, 'n') << 50 << QByteArray(50, 'n');
    QTest::newRow("shorter name kept") << QByteArray("region") << 50 << QByteArray("region");
    QTest::newRow("exactly 50 kept") << QByteArray(50, 'n') << 50 << QByteArray(50, 'n');
    // The character takes bytes 50 and 51. A plain cut at 50 would leave its lead byte alone at
    // the end, so the result drops back to 49 bytes.
    QTest::newRow("2-byte character across the cut") << a49 + "\xc3\xa9z" << 50 << a49;
    QTest::newRow("3-byte character across the cut, 1 byte in")
        << a49 + "\xe2\x82\xac" << 50 << a49;
    QTest::newRow("3-byte character across the cut, 2 bytes in")
        << QByteArray(48, 'a') + "\xe2\x82\xac" << 50 << QByteArray(48, 'a');
    // This is the longest step back: 47 letters and three of the four bytes fit, and those three
    // are given up.
    QTest::newRow("4-byte character across the cut, 3 bytes in")
        << QByteArray(47, 'a') + "\xf0\x9f\x98\x80" << 50 << QByteArray(47, 'a');
    // The first two-byte character fills bytes 49 and 50 exactly, so nothing is given up although
    // another character follows.
    QTest::newRow("character ending at the cut kept")
        << QByteArray(48, 'a') + "\xc3\xa9\xc3\xa9" << 50 << QByteArray(48, 'a') + "\xc3\xa9";
    QTest::newRow("shortname: 2-byte character across 30")
        << QByteArray(29, 'g') + "\xc3\xa4.txt" << 30 << QByteArray(29, 'g');
    // With no lead byte to step back to, the cut falls at the limit itself. Stepping back over
    // continuation bytes without a bound would empty the text.
    QTest::newRow("stray continuation bytes")
        << QByteArray(60, '\x80') << 50 << QByteArray(50, '\x80');
    QTest::newRow("ASCII followed by stray continuation bytes")
        << a49 + "\x80\x80" << 50 << a49 + "\x80";
    // 0xff cannot begin a UTF-8 character, so the byte after it does not belong to it and the cut
    // stays at 50.
    QTest::newRow("invalid lead byte") << a49 + "\xff\x80" << 50 << a49 + "\xff";
    QTest::newRow("zero bytes") << QByteArray("abc") << 0 << QByteArray();
    QTest::newRow("negative limit") << QByteArray("abc") << -1 << QByteArray();
}

void TestExport::nameCut()
{
    QFETCH(QByteArray, text);
    QFETCH(int, maxBytes);
    QFETCH(QByteArray, cut);
    QCOMPARE(cutAtCharBoundary(text, maxBytes), cut);
}

void TestExport::nameCutNeverSplitsACharacter()
{
    // The characters take 1, 2, 3, 4, 1, 2, 3, 4 and 1 bytes, 21 in total, so the limits below
    // fall at each possible offset inside a character of every UTF-8 length.
    const QByteArray text =
        QString::fromUtf8("a\u00e9\u20ac\U0001F600b\u00df\u4e2d\U0001F680c").toUtf8();
    for (int max = 0; max <= text.size() + 1; ++max) {
        const QByteArray cut = cutAtCharBoundary(text, max);
        QVERIFY(text.startsWith(cut));
        QVERIFY(cut.size() <= max);
        // A character has at most four bytes, so a correct cut loses at most three. With a limit
        // of 9, the first three characters fill 6 bytes and the next needs 4, so the cut is 6
        // long, still above 9 - 4. Without this check an always empty result would pass.
        QVERIFY2(cut.size() > max - 4 || cut.size() == text.size(),
                 qPrintable(QString::number(max)));
        // Stateless makes the decoder treat each call as complete input. Otherwise it could hold
        // back an unfinished character at the end, waiting for more bytes, and the split would go
        // unnoticed.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(cut);
        QVERIFY2(!decoder.hasError() && !decoded.contains(QChar::ReplacementCharacter),
                 qPrintable(QString::number(max)));
    }
}

namespace {

// Every pixel different from its neighbours, in all four channels where the format has alpha.
QImage patterned(int width, int height, QImage::Format format)
{
    // The constructor leaves the pixels uninitialised, so the loops below have to set every one.
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int alpha = image.hasAlphaChannel() ? (x * 7 + y * 3) % 256 : 255;
            // setPixel converts the colour to the image's format. In a premultiplied image that
            // rounds the channels, so the test compares with the stored pixels and not with this
            // formula.
            image.setPixel(x, y, qRgba((x * 37) % 256, (y * 59) % 256, (x * y) % 256, alpha));
        }
    }
    return image;
}

} // namespace

void TestExport::pngHoldsTheImage_data()
{
    QTest::addColumn<QImage>("image");

    QTest::newRow("opaque, 96 dpi") << patterned(301, 97, QImage::Format_RGB32);
    QImage print = patterned(64, 48, QImage::Format_RGB32);
    // 300 dots per inch divided by 0.0254 metres per inch is 11811.02, kept as a whole number,
    // which is also how PNG stores a resolution.
    print.setDotsPerMeterX(11811); // 300 dpi
    print.setDotsPerMeterY(11811);
    QTest::newRow("opaque, 300 dpi") << print;
    QTest::newRow("one pixel") << patterned(1, 1, QImage::Format_RGB32);
    QTest::newRow("alpha, unpremultiplied") << patterned(40, 30, QImage::Format_ARGB32);
    // PNG stores colours that are not multiplied by alpha, so this format has to be converted on
    // the way out; written raw, its half-transparent pixels would read back too dark.
    QTest::newRow("alpha, premultiplied") << patterned(40, 30, QImage::Format_ARGB32_Premultiplied);
    // At three bytes a pixel a row has 99 bytes, which QImage pads to 100, so code that took rows
    // as tightly packed would skew the picture.
    QTest::newRow("another format (RGB888)")
        << patterned(33, 17, QImage::Format_RGB32).convertToFormat(QImage::Format_RGB888);
    QImage described = patterned(20, 10, QImage::Format_RGB32);
    // The euro sign lies outside Latin-1, so the entry needs a text form that can carry Unicode.
    described.setText(QStringLiteral("Title"), QString::fromUtf8("chr2:1000-2000 \u00e9\u20ac"));
    QTest::newRow("text entries") << described;
}

// Read back by QImage, the file holds the image's pixels, resolution, alpha and text.
void TestExport::pngHoldsTheImage()
{
    QFETCH(QImage, image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(writePng(&buffer, image));
    QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage read = QImage::fromData(bytes, "PNG");
    QVERIFY(!read.isNull());
    QCOMPARE(read.size(), image.size());
    // Checked apart from the pixels, because converting to ARGB32 gives an opaque image an alpha
    // of 255 and would hide an alpha channel gained on the way.
    QCOMPARE(read.hasAlphaChannel(), image.hasAlphaChannel());
    // The reader may choose another pixel format than the source had, so both sides are brought to
    // one format before comparing.
    QCOMPARE(read.convertToFormat(QImage::Format_ARGB32),
             image.convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(read.dotsPerMeterX(), image.dotsPerMeterX());
    QCOMPARE(read.dotsPerMeterY(), image.dotsPerMeterY());
    // The keys come from the source image, so an extra entry in the file does not fail the test,
    // but a lost or altered one does.
    for (const QString &key : image.textKeys())
        QCOMPARE(read.text(key), image.text(key));
}

// A device that takes no bytes (closed, or open for reading only) and a null image: false.
void TestExport::pngWriteFailureIsReported()
{
    const QImage image = patterned(200, 100, QImage::Format_RGB32);
    QByteArray bytes;
    // The buffer is deliberately left unopened.
    QBuffer closed(&bytes);
    QVERIFY(!writePng(&closed, image));

    QBuffer readOnly(&bytes);
    QVERIFY(readOnly.open(QIODevice::ReadOnly));
    QVERIFY(!writePng(&readOnly, image));

    QByteArray out;
    QBuffer fine(&out);
    // Here the device would accept bytes, so the null image is the sole reason for the failure,
    // and the empty output shows that it is refused before a signature or header is written.
    QVERIFY(fine.open(QIODevice::WriteOnly));
    QVERIFY(!writePng(&fine, QImage()));
    QVERIFY(out.isEmpty());
}

// The guiless main creates a QCoreApplication, which is enough for QImage and needs no display.
// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
