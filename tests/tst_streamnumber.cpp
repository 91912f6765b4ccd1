// Numbers written as a default QTextStream writes them: named cases with the expected text,
// and hundreds of thousands of doubles of every kind compared with the stream itself.

#include "powersoften.h"
#include "streamnumber.h"

#include <QTest>
#include <QTextStream>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

using namespace quorvel;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What a default QTextStream writes for each value, one value per line.
QList<QByteArray> streamed(const QList<double> &values)
{
    QByteArray text;
    {
        // The stream buffers its output and flushes it to the array when destroyed, so the inner
        // scope must end before text is split.
        QTextStream s(&text);
        for (double v : values)
            s << v << '\n';
    }
    QList<QByteArray> lines = text.split('\n');
    // Since a newline follows each value, split() yields one empty piece after the last. Dropping
    // it leaves one line per value, and an empty list for no values.
    lines.removeLast();
    return lines;
}

// Compares f(v) with what the stream writes for g(v), over all values; reports the first few
// differences.
template <typename F, typename G> void compareWithStream(const QList<double> &values, F f, G g)
{
    // g turns each value into the double the stream is to write, f turns the same value into text
    // directly. Texts are compared rather than doubles, so NaN results can match too.
    QList<double> streamedValues;
    streamedValues.reserve(values.size());
    for (double v : values)
        streamedValues.append(g(v));
    const QList<QByteArray> expected = streamed(streamedValues);
    // Equal sizes are what make indexing expected[i] valid in the loop below.
    QCOMPARE(expected.size(), values.size());
    int mismatches = 0;
    QByteArray report;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QByteArray got = f(values[i]);
        if (got != expected[i]) {
            // Counting goes on after the tenth difference, so the total is right while the report
            // stays short. Seventeen significant digits are enough to identify the double that
            // failed.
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
    // A fixed seed repeats the engine's raw output from run to run, so a reported value can be
    // produced again.
    std::mt19937_64 rng(20240611);
    QList<double> v;
    // Adds six values: x, the next double above, the next below, and the negatives of all three.
    // At the edges this also reaches special values: the neighbour above the largest double is
    // infinity, and those of 0.0 are the two smallest subnormals.
    auto withNeighbours = [&v](double x) {
        v << x << std::nextafter(x, kInf) << std::nextafter(x, -kInf);
        v << -x << -std::nextafter(x, kInf) << -std::nextafter(x, -kInf);
    };

    for (int i = 0; i < 300000; ++i)
        v << std::bit_cast<double>(rng());
    // The mask keeps the 52 fraction bits and clears sign and exponent, which leaves a positive
    // subnormal or, for all zero bits, 0.
    for (int i = 0; i < 20000; ++i) // subnormals
        v << std::bit_cast<double>(rng() & ((std::uint64_t(1) << 52) - 1));

    std::uniform_real_distribution<double> unit(1.0, 10.0);
    // The range reaches past both ends of double on purpose: 10^309 overflows to infinity and
    // 10^-325 underflows to 0, so those results occur among the ordinary magnitudes.
    std::uniform_int_distribution<int> exponent(-325, 309);
    for (int i = 0; i < 300000; ++i)
        v << unit(rng) * std::pow(10.0, exponent(rng));

    // Halfway between two six-digit results, and its neighbours, at every decimal exponent.
    std::uniform_int_distribution<int> sixDigits(100000, 999999);
    for (int e = -323; e <= 308; ++e) {
        for (int i = 0; i < 40; ++i) {
            // With e = 5 and 123456 drawn this is 123456.5, midway between 123456 and 123457. At
            // other exponents the power and the product are rounded, so the value may lie just
            // beside the midpoint; the neighbours cover both sides. Near e = 308 the product can
            // overflow, hence the finite check.
            const double half = (sixDigits(rng) + 0.5) * std::pow(10.0, e - 5);
            if (std::isfinite(half))
                withNeighbours(half);
        }
        withNeighbours(std::pow(10.0, e));
        // Rounding 9.999995 to six digits carries through all the nines and raises the exponent by
        // one, which can also change the notation.
        withNeighbours(9.999995 * std::pow(10.0, e));
    }

    // Exact halfway cases: dyadic values with many digits, and 7-digit integers ending in 5.
    std::uniform_int_distribution<std::int64_t> dyadic(1, std::int64_t(1) << 40);
    // An integer up to 2^40 divided by a power of two is exact in a double, so a tie here is a
    // true tie; 12345.25, for one, is 49381 / 4.
    for (int i = 0; i < 100000; ++i)
        v << std::ldexp(double(dyadic(rng)), -int(rng() % 48));
    // The step is a multiple of 10, so n keeps its final 5 and stays exactly halfway between two
    // six-digit results.
    for (int n = 1000005; n < 10000000; n += 770)
        withNeighbours(double(n));
    for (int n = 1000005; n < 1000300; n += 10)
        v << double(n);

    // These sit around the changes of notation, at 1e-4 and 1e6, and at the limits of double.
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
                     kInf,
                     kNaN})
        withNeighbours(x);
    return v;
}

} // namespace

// Two kinds of test complement each other: the tables pin exact texts for chosen cases, and the
// bulk comparisons look for differences in values nobody listed. The last two tests check the
// buffer limit and the table of powers.
class TestStreamNumber : public QObject
{
    Q_OBJECT

private slots:
    void streamNumberCases_data();
    void streamNumberCases();
    void streamNumberMatchesStream();
    void pValueCases_data();
    void pValueCases();
    void pValueMatchesStreamQuotient();
    void writersStayInTheirRoom();
    void powersOfTen();
};

void TestStreamNumber::streamNumberCases_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("integer") << 8.0 << QByteArray("8");
    QTest::newRow("six digits") << 0.434294 << QByteArray("0.434294");
    QTest::newRow("rounded to six digits") << 1.30102999566 << QByteArray("1.30103");
    QTest::newRow("trailing zeros dropped") << 2.5 << QByteArray("2.5");
    QTest::newRow("negative") << -1.5 << QByteArray("-1.5");
    // The sign of a negative zero is dropped, so -0.0 and 0.0 give the same text.
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    QTest::newRow("smallest decimal form") << 0.0001 << QByteArray("0.0001");
    // The notation depends on the rounded value: six digits turn 9.999995e-5 into 0.0001, which is
    // written in decimal form.
    QTest::newRow("rounds up into decimal form") << 9.999995e-5 << QByteArray("0.0001");
    QTest::newRow("below 1e-4") << 1e-5 << QByteArray("1e-05");
    QTest::newRow("p of 8") << 1e-8 << QByteArray("1e-08");
    QTest::newRow("largest decimal form") << 999999.0 << QByteArray("999999");
    // Rounding gives 1000000, which needs seven digits, so the exponent form takes over.
    QTest::newRow("rounds up into exponent form") << 999999.5 << QByteArray("1e+06");
    QTest::newRow("1e6") << 1e6 << QByteArray("1e+06");
    QTest::newRow("three-digit exponent") << 1e-300 << QByteArray("1e-300");
    // 12345.25 is exact in binary, so this is a real tie. Rounding ties to even would give 12345.2
    // instead.
    QTest::newRow("halfway rounds away from zero") << 12345.25 << QByteArray("12345.3");
    QTest::newRow("halfway integer") << 1000005.0 << QByteArray("1.00001e+06");
    QTest::newRow("negative halfway") << -1234565.0 << QByteArray("-1.23457e+06");
    QTest::newRow("smallest subnormal") << 4.9406564584124654e-324 << QByteArray("4.94066e-324");
    QTest::newRow("largest double")
        << std::numeric_limits<double>::max() << QByteArray("1.79769e+308");
    QTest::newRow("inf") << kInf << QByteArray("inf");
    QTest::newRow("-inf") << -kInf << QByteArray("-inf");
    QTest::newRow("nan") << kNaN << QByteArray("nan");
    QTest::newRow("negative nan") << -kNaN << QByteArray("nan");
}

void TestStreamNumber::streamNumberCases()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(streamNumber(value), text);
    // The real stream is held to the same table, so a wrong expected text shows up here and not as
    // an error of streamNumber().
    QCOMPARE(streamed({value}).value(0), text);
}

void TestStreamNumber::streamNumberMatchesStream()
{
    compareWithStream(variedDoubles(), streamNumber, [](double v) { return v; });
}

// The expected text is that of 10 to the power of minus the value, also where that result lies
// outside the range of double.
void TestStreamNumber::pValueCases_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("8") << 8.0 << QByteArray("1e-08");
    QTest::newRow("0") << 0.0 << QByteArray("1");
    QTest::newRow("p of 0.05") << 1.30103 << QByteArray("0.05");
    QTest::newRow("negative value") << -2.0 << QByteArray("100");
    QTest::newRow("307") << 307.0 << QByteArray("1e-307");
    QTest::newRow("quotient subnormal") << 308.26 << QByteArray("5.49541e-309");
    // 10^308.3 is infinite as a double and its reciprocal would be 0, but the text must still show
    // 10^-308.3, which is 5.01187e-309.
    QTest::newRow("pow overflows") << 308.3 << QByteArray("5.01187e-309");
    QTest::newRow("400") << 400.0 << QByteArray("1e-400");
    // 10^-400.5 equals 10^0.5 times 10^-401, hence the digits 3.16228 with exponent -401.
    QTest::newRow("400.5") << 400.5 << QByteArray("3.16228e-401");
    QTest::newRow("1000.5") << 1000.5 << QByteArray("3.16228e-1001");
    QTest::newRow("1e20") << 1e20 << QByteArray("1e-100000000000000000000");
    QTest::newRow("pow underflows") << -308.3 << QByteArray("1.99526e+308");
    QTest::newRow("-400") << -400.0 << QByteArray("1e+400");
    // The exponent is the value itself, a whole number of 309 digits, and has to be written out in
    // full.
    QTest::newRow("largest double")
        << std::numeric_limits<double>::max()
        << "1e-" + QByteArray::number(std::numeric_limits<double>::max(), 'f', 0);
    QTest::newRow("inf") << kInf << QByteArray("0");
    QTest::newRow("-inf") << -kInf << QByteArray("inf");
    QTest::newRow("nan") << kNaN << QByteArray("nan");
}

void TestStreamNumber::pValueCases()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(pValueText(value), text);
}

void TestStreamNumber::pValueMatchesStreamQuotient()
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
    values << kNaN << -kNaN;

    QList<double> inRange;
    for (double v : values) {
        const double power = std::pow(10, v);
        // The plain quotient serves as reference only where neither step leaves the normal range.
        // For 308.3 the power is infinite, and for 307.9 the reciprocal is subnormal; both are
        // left out here. NaN is kept, since its text is well defined.
        if (std::isnan(v) || (std::isfinite(power) && std::isnormal(1 / power)))
            inRange << v;
    }
    // Guards the filter: if it dropped nearly everything, the comparison would pass while checking
    // almost nothing.
    QVERIFY(inRange.size() > values.size() / 2);
    compareWithStream(inRange, pValueText, [](double v) { return 1 / std::pow(10, v); });
}

// The writers give the texts above and write nothing past kMaxNumberChars bytes, also for the
// longest texts there are.
void TestStreamNumber::writersStayInTheirRoom()
{
    const double longest[] = {std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::denorm_min(),
                              -1.2345678e-300,
                              1e20,
                              -1e300,
                              kNaN,
                              -kInf};
    for (const double v : longest) {
        for (const bool pValue : {false, true}) {
            // The 16 bytes past the allowed room are filled with '#' and must still be '#' after
            // the call. The text's length comes from the returned end pointer, not from a
            // terminator.
            char buf[kMaxNumberChars + 16];
            std::memset(buf, '#', sizeof buf);
            const char *end = pValue ? writePValueText(buf, v) : writeStreamNumber(buf, v);
            const QByteArray text = pValue ? pValueText(v) : streamNumber(v);
            QCOMPARE(QByteArray(buf, end - buf), text);
            QVERIFY(text.size() < kMaxNumberChars);
            QCOMPARE(QByteArray(buf + kMaxNumberChars, 16), QByteArray(16, '#'));
        }
    }
    // The longest: "1e-" and the 309 digits of the largest double.
    QCOMPARE(pValueText(std::numeric_limits<double>::max()).size(), 3 + 309);
}

// Each entry is the double nearest to its power of ten, as the C library reads "1e<n>".
void TestStreamNumber::powersOfTen()
{
    for (int n = kMinPowerOfTen; n <= kMaxPowerOfTen; ++n) {
        const QByteArray text = "1e" + QByteArray::number(n);
        QCOMPARE(powerOfTen(n), std::strtod(text.constData(), nullptr));
    }
    QCOMPARE(powerOfTen(0), 1.0);
    // 10^22 is the largest power of ten that a double holds exactly.
    QCOMPARE(powerOfTen(22), 1e22);
}

QTEST_MAIN(TestStreamNumber)
#include "tst_streamnumber.moc"
