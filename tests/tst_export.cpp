// The region table's text, its number forms, the output file names and the name cut.

#include "regionexport.h"
#include "textcut.h"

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

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// What a default QTextStream writes for each value, one value per line.
QList<QByteArray> streamed(const QList<double> &values)
{
    QByteArray text;
    {
        QTextStream s(&text);
        for (double v : values)
            s << v << '\n';
    }
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();
    return lines;
}

// Compares f(v) with what the stream writes for g(v), over all values; reports the first few
// differences.
template <typename F, typename G> void compareWithStream(const QList<double> &values, F f, G g)
{
    QList<double> streamedValues;
    streamedValues.reserve(values.size());
    for (double v : values)
        streamedValues.append(g(v));
    const QList<QByteArray> expected = streamed(streamedValues);
    QCOMPARE(expected.size(), values.size());
    int mismatches = 0;
    QByteArray report;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QByteArray got = f(values[i]);
        if (got != expected[i]) {
            if (++mismatches <= 10)
                report += QByteArray::number(values[i], 'g', 17) + ": got " + got +
                          ", stream writes " + expected[i] + "\n";
        }
    }
    QVERIFY2(mismatches == 0, qPrintable(QString::number(mismatches) + " mismatches\n" + report));
}

// Doubles of every kind: random bit patterns (subnormals, huge and tiny values, NaNs and
// infinities included), random magnitudes, values at and next to the sixth digit's rounding
// boundaries, and exactly halfway cases.
QList<double> variedDoubles()
{
    std::mt19937_64 rng(20240611);
    QList<double> v;
    auto withNeighbours = [&v](double x) {
        v << x << std::nextafter(x, Inf) << std::nextafter(x, -Inf);
        v << -x << -std::nextafter(x, Inf) << -std::nextafter(x, -Inf);
    };

    for (int i = 0; i < 300000; ++i)
        v << std::bit_cast<double>(rng());
    for (int i = 0; i < 20000; ++i) // subnormals
        v << std::bit_cast<double>(rng() & ((std::uint64_t(1) << 52) - 1));

    std::uniform_real_distribution<double> unit(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-325, 309);
    for (int i = 0; i < 300000; ++i)
        v << unit(rng) * std::pow(10.0, exponent(rng));

    // Halfway between two six-digit results, and its neighbours, at every decimal exponent.
    std::uniform_int_distribution<int> sixDigits(100000, 999999);
    for (int e = -323; e <= 308; ++e) {
        for (int i = 0; i < 40; ++i) {
            const double half = (sixDigits(rng) + 0.5) * std::pow(10.0, e - 5);
            if (std::isfinite(half))
                withNeighbours(half);
        }
        withNeighbours(std::pow(10.0, e));
        withNeighbours(9.999995 * std::pow(10.0, e));
    }

    // Exact halfway cases: dyadic values with many digits, and 7-digit integers ending in 5.
    std::uniform_int_distribution<std::int64_t> dyadic(1, std::int64_t(1) << 40);
    for (int i = 0; i < 100000; ++i)
        v << std::ldexp(double(dyadic(rng)), -int(rng() % 48));
    for (int n = 1000005; n < 10000000; n += 770)
        withNeighbours(double(n));
    for (int n = 1000005; n < 1000300; n += 10)
        v << double(n);

    for (double x : {0.0,
                     1.0,
                     0.0001,
                     9.999995e-5,
                     9.9999949999e-5,
                     1e-5,
                     999999.5,
                     999999.4,
                     999999.0,
                     1e6,
                     99999.95,
                     100000.0,
                     123456.5,
                     0.5,
                     2.5,
                     12345.25,
                     std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::min(),
                     std::numeric_limits<double>::denorm_min(),
                     Inf,
                     NaN})
        withNeighbours(x);
    return v;
}

// What the window wrote line by line through a QTextStream.
QByteArray tableViaStream(const QString &tag, const QList<int> &pos, const QList<double> &value)
{
    QByteArray text;
    QTextStream s(&text);
    s << "Chr" << '\t' << "Position" << '\t' << "P" << '\t' << "-log10(P)" << '\n';
    for (qsizetype i = 0; i < pos.size(); ++i)
        s << tag << '\t' << pos[i] << '\t' << 1 / std::pow(10, value[i]) << '\t' << value[i]
          << '\n';
    s.flush();
    return text;
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void streamNumberCases_data();
    void streamNumberCases();
    void streamNumberMatchesStream();
    void pValueCases_data();
    void pValueCases();
    void pValueMatchesStreamQuotient();
    void tableBytes_data();
    void tableBytes();
    void tableMatchesStream();
    void fileNames_data();
    void fileNames();
    void nameCut_data();
    void nameCut();
    void nameCutNeverSplitsACharacter();
};

void TestExport::streamNumberCases_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("integer") << 8.0 << QByteArray("8");
    QTest::newRow("six digits") << 0.434294 << QByteArray("0.434294");
    QTest::newRow("rounded to six digits") << 1.30102999566 << QByteArray("1.30103");
    QTest::newRow("trailing zeros dropped") << 2.5 << QByteArray("2.5");
    QTest::newRow("negative") << -1.5 << QByteArray("-1.5");
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    QTest::newRow("smallest decimal form") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("rounds up into decimal form") << 9.999995e-5 << QByteArray("0.0001");
    QTest::newRow("below 1e-4") << 1e-5 << QByteArray("1e-05");
    QTest::newRow("p of 8") << 1e-8 << QByteArray("1e-08");
    QTest::newRow("largest decimal form") << 999999.0 << QByteArray("999999");
    QTest::newRow("rounds up into exponent form") << 999999.5 << QByteArray("1e+06");
    QTest::newRow("1e6") << 1e6 << QByteArray("1e+06");
    QTest::newRow("three-digit exponent") << 1e-300 << QByteArray("1e-300");
    QTest::newRow("halfway rounds away from zero") << 12345.25 << QByteArray("12345.3");
    QTest::newRow("halfway integer") << 1000005.0 << QByteArray("1.00001e+06");
    QTest::newRow("negative halfway") << -1234565.0 << QByteArray("-1.23457e+06");
    QTest::newRow("smallest subnormal") << 4.9406564584124654e-324 << QByteArray("4.94066e-324");
    QTest::newRow("largest double")
        << std::numeric_limits<double>::max() << QByteArray("1.79769e+308");
    QTest::newRow("inf") << Inf << QByteArray("inf");
    QTest::newRow("-inf") << -Inf << QByteArray("-inf");
    QTest::newRow("nan") << NaN << QByteArray("nan");
    QTest::newRow("negative nan") << -NaN << QByteArray("nan");
}

void TestExport::streamNumberCases()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(streamNumber(value), text);
    QCOMPARE(streamed({value}).value(0), text);
}

void TestExport::streamNumberMatchesStream()
{
    compareWithStream(variedDoubles(), streamNumber, [](double v) { return v; });
}

void TestExport::pValueCases_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("8") << 8.0 << QByteArray("1e-08");
    QTest::newRow("0") << 0.0 << QByteArray("1");
    QTest::newRow("p of 0.05") << 1.30103 << QByteArray("0.05");
    QTest::newRow("negative value") << -2.0 << QByteArray("100");
    QTest::newRow("307") << 307.0 << QByteArray("1e-307");
    QTest::newRow("quotient subnormal") << 308.26 << QByteArray("5.49541e-309");
    QTest::newRow("pow overflows") << 308.3 << QByteArray("5.01187e-309");
    QTest::newRow("400") << 400.0 << QByteArray("1e-400");
    QTest::newRow("400.5") << 400.5 << QByteArray("3.16228e-401");
    QTest::newRow("1000.5") << 1000.5 << QByteArray("3.16228e-1001");
    QTest::newRow("1e20") << 1e20 << QByteArray("1e-100000000000000000000");
    QTest::newRow("pow underflows") << -308.3 << QByteArray("1.99526e+308");
    QTest::newRow("-400") << -400.0 << QByteArray("1e+400");
    QTest::newRow("largest double")
        << std::numeric_limits<double>::max()
        << "1e-" + QByteArray::number(std::numeric_limits<double>::max(), 'f', 0);
    QTest::newRow("inf") << Inf << QByteArray("0");
    QTest::newRow("-inf") << -Inf << QByteArray("inf");
    QTest::newRow("nan") << NaN << QByteArray("nan");
}

void TestExport::pValueCases()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(pValueText(value), text);
}

void TestExport::pValueMatchesStreamQuotient()
{
    std::mt19937_64 rng(7);
    std::exponential_distribution<double> realistic(2.3);
    std::uniform_real_distribution<double> wide(-330.0, 330.0);
    QList<double> values;
    for (int i = 0; i < 200000; ++i)
        values << realistic(rng) << realistic(rng) * 40 << wide(rng)
               << std::bit_cast<double>(rng());
    for (int i = -330; i <= 330; ++i)
        values << double(i) << i + 0.5 << i + 0.25;
    values << NaN << -NaN;

    QList<double> inRange;
    for (double v : values) {
        const double power = std::pow(10, v);
        if (std::isnan(v) || (std::isfinite(power) && std::isnormal(1 / power)))
            inRange << v;
    }
    QVERIFY(inRange.size() > values.size() / 2);
    compareWithStream(inRange, pValueText, [](double v) { return 1 / std::pow(10, v); });
}

void TestExport::tableBytes_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QList<int>>("pos");
    QTest::addColumn<QList<double>>("value");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray header = "Chr\tPosition\tP\t-log10(P)\n";
    QTest::newRow("no point") << "3" << QList<int>() << QList<double>() << header;
    QTest::newRow("one point") << "3" << QList<int>{875} << QList<double>{8}
                               << header + "3\t875\t1e-08\t8\n";
    QTest::newRow("several points") << "X" << QList<int>{1, 2500000, 1234567890, -7, 0}
                                    << QList<double>{0.30103, 5.5, 12.25, -0.5, 0}
                                    << header + "X\t1\t0.5\t0.30103\n"
                                                "X\t2500000\t3.16228e-06\t5.5\n"
                                                "X\t1234567890\t5.62341e-13\t12.25\n"
                                                "X\t-7\t3.16228\t-0.5\n"
                                                "X\t0\t1\t0\n";
    QTest::newRow("values beyond the double range")
        << "22" << QList<int>{10, 20, 30} << QList<double>{400, NaN, Inf}
        << header + "22\t10\t1e-400\t400\n22\t20\tnan\tnan\n22\t30\t0\tinf\n";
    QTest::newRow("non-ASCII label") << QString::fromUtf8("chr\u00c5") << QList<int>{5}
                                     << QList<double>{1} << header + "chr\xc3\x85\t5\t0.1\t1\n";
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
    std::mt19937_64 rng(3);
    std::exponential_distribution<double> realistic(2.3);
    QList<int> pos;
    QList<double> value;
    for (int i = 0; i < 50000; ++i) {
        pos << int(rng() % 250000000) - 1000;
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
    QTest::newRow("other suffix") << "a.b"
                                  << "a.b.txt"
                                  << "a.png";
    QTest::newRow("case-sensitive .txt") << "data.TXT"
                                         << "data.TXT.txt"
                                         << "data.png";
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
    QTest::newRow("full stop in a folder") << "/tmp/v1.2/peak.txt"
                                           << "/tmp/v1.2/peak.txt"
                                           << "/tmp/v1.2/peak.png";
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
    QTest::newRow("2-byte character across the cut") << a49 + "\xc3\xa9z" << 50 << a49;
    QTest::newRow("3-byte character across the cut, 1 byte in")
        << a49 + "\xe2\x82\xac" << 50 << a49;
    QTest::newRow("3-byte character across the cut, 2 bytes in")
        << QByteArray(48, 'a') + "\xe2\x82\xac" << 50 << QByteArray(48, 'a');
    QTest::newRow("4-byte character across the cut, 3 bytes in")
        << QByteArray(47, 'a') + "\xf0\x9f\x98\x80" << 50 << QByteArray(47, 'a');
    QTest::newRow("character ending at the cut kept")
        << QByteArray(48, 'a') + "\xc3\xa9\xc3\xa9" << 50 << QByteArray(48, 'a') + "\xc3\xa9";
    QTest::newRow("shortname: 2-byte character across 30")
        << QByteArray(29, 'g') + "\xc3\xa4.txt" << 30 << QByteArray(29, 'g');
    QTest::newRow("stray continuation bytes")
        << QByteArray(60, '\x80') << 50 << QByteArray(50, '\x80');
    QTest::newRow("ASCII followed by stray continuation bytes")
        << a49 + "\x80\x80" << 50 << a49 + "\x80";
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
    const QByteArray text =
        QString::fromUtf8("a\u00e9\u20ac\U0001F600b\u00df\u4e2d\U0001F680c").toUtf8();
    for (int max = 0; max <= text.size() + 1; ++max) {
        const QByteArray cut = cutAtCharBoundary(text, max);
        QVERIFY(text.startsWith(cut));
        QVERIFY(cut.size() <= max);
        QVERIFY2(cut.size() > max - 4 || cut.size() == text.size(),
                 qPrintable(QString::number(max)));
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(cut);
        QVERIFY2(!decoder.hasError() && !decoded.contains(QChar::ReplacementCharacter),
                 qPrintable(QString::number(max)));
    }
}

QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
