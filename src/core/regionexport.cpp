#include "regionexport.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QStringEncoder>

#include <functional>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace quorvel {

namespace {

// Longest text writeNumber() produces: sign, six digits, point, "e", exponent sign and an
// exponent of up to 309 digits (the exponents of 10^-value for huge values).
constexpr int MaxNumberChars = 330;

// True when a > 0 equals (10 * mantissa + 5) * 10^(exp10 - 6) exactly, that is when it lies
// exactly halfway between `mantissa` and `mantissa + 1` at the sixth significant digit.
bool isExactHalfway(double a, std::uint64_t mantissa, long long exp10)
{
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
    const int biased = int(bits >> 52);
    std::uint64_t m = bits & ((std::uint64_t(1) << 52) - 1);
    long long q;
    if (biased == 0) {
        q = -1074;
    } else {
        m |= std::uint64_t(1) << 52;
        q = biased - 1075;
    }
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    q += zeros;
    // a = m * 2^q with m odd; the halfway value n * 10^k = n * 5^k * 2^k with n odd.
    const std::uint64_t n = 10 * mantissa + 5;
    const long long k = exp10 - 6;
    if (q != k)
        return false;
    if (k >= 0) {
        // n * 5^k must equal m < 2^53; n >= 1000005 rules out k > 14.
        if (k > 14)
            return false;
        std::uint64_t v = n;
        for (long long i = 0; i < k; ++i)
            v *= 5;
        return v == m;
    }
    // m * 5^-k == n; n < 10^7 rules out -k > 10.
    if (k < -10 || m > n)
        return false;
    std::uint64_t v = m;
    for (long long i = 0; i < -k; ++i)
        v *= 5;
    return v == n;
}

// 10^n for n from -22 to 44, each the double nearest to it.
constexpr double Pow10[] = {
    1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,
    1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,
    1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,
    1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,  1e32,  1e33,
    1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40,  1e41,  1e42,  1e43,  1e44};

// The quick way to six digits, for normal values from 1e-39 to 1e27. Scaled into [1e5, 1e6)
// by one multiplication with a rounded power of ten, a is off by less than 1e-9, so rounding
// it gives the right digits unless it lies within 1e-6 of a halfway point. Returns false
// there and outside that range.
bool sixDigitsQuick(double a, std::uint32_t &mantissa, long long &exp10)
{
    const int binaryExp = int(std::bit_cast<std::uint64_t>(a) >> 52) - 1023;
    // 2^-129 > 1.4e-39 and 2^90 < 1.3e27 keep 5 - e within the table.
    if (binaryExp < -129 || binaryExp > 89)
        return false;
    // floor(binaryExp * log10(2)): the decimal exponent of a or one less.
    int e = (binaryExp * 78913) >> 18;
    double r = a * Pow10[5 - e + 22];
    if (r >= 1e6) {
        ++e;
        r = a * Pow10[5 - e + 22];
    }
    if (r < 1e5 || r >= 1e6)
        return false;
    std::uint32_t m = std::uint32_t(r); // floor
    const double fraction = r - m;
    if (std::fabs(fraction - 0.5) < 1e-6)
        return false;
    if (fraction > 0.5 && ++m == 1000000) {
        m = 100000;
        ++e;
    }
    mantissa = m;
    exp10 = e;
    return true;
}

// The six significant digits of a finite a > 0, rounded to nearest with halfway cases away
// from zero (as QTextStream rounds), and the decimal exponent of the first digit.
void sixDigits(double a, std::uint32_t &mantissa, long long &exp10)
{
    if (sixDigitsQuick(a, mantissa, exp10))
        return;
    char buf[48];
    // "d.ddddde+XX": std::to_chars rounds exactly, but halfway cases to even.
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 5);
    const char *p = buf;
    std::uint32_t m = std::uint32_t(*p++ - '0');
    ++p; // '.'
    for (int i = 0; i < 5; ++i)
        m = m * 10 + std::uint32_t(*p++ - '0');
    ++p; // 'e'
    const bool negExp = *p++ == '-';
    long long e = 0;
    while (p < res.ptr)
        e = e * 10 + (*p++ - '0');
    if (negExp)
        e = -e;
    // A halfway case rounded down to an even last digit goes up instead. Rounding up never
    // carries into a seventh digit here, since the last digit is even.
    if (m % 2 == 0 && isExactHalfway(a, m, e))
        ++m;
    mantissa = m;
    exp10 = e;
}

// "000" to "999", four bytes apart.
constexpr std::array<char, 4000> ThreeDigits = [] {
    std::array<char, 4000> t{};
    for (int i = 0; i < 1000; ++i) {
        t[size_t(4 * i)] = char('0' + i / 100);
        t[size_t(4 * i + 1)] = char('0' + i / 10 % 10);
        t[size_t(4 * i + 2)] = char('0' + i % 10);
    }
    return t;
}();

// Number of trailing zero digits of 0 to 999 written with three digits.
constexpr std::array<std::uint8_t, 1000> TrailingZeros = [] {
    std::array<std::uint8_t, 1000> t{};
    for (int i = 0; i < 1000; ++i)
        t[size_t(i)] = std::uint8_t(i == 0 ? 3 : i % 100 == 0 ? 2 : i % 10 == 0 ? 1 : 0);
    return t;
}();

// The text writers below store a few bytes past the end of what they write; every buffer
// they write into has that room.

// Writes the first digit of six, and the point and the other digits unless all are zeros.
// Returns the end.
char *writeMantissa(char *out, const char *digits, int nd)
{
    out[0] = digits[0];
    out[1] = '.';
    std::memcpy(out + 2, digits + 1, 8);
    return out + (nd > 1 ? nd + 1 : 1);
}

// Writes 'e', the exponent's sign and its digits, at least two.
char *writeExponent(char *out, long long exp10)
{
    out[0] = 'e';
    out[1] = exp10 < 0 ? '-' : '+';
    const unsigned long long mag = exp10 < 0 ? 0ull - static_cast<unsigned long long>(exp10)
                                             : static_cast<unsigned long long>(exp10);
    if (mag < 100) {
        std::memcpy(out + 2, &ThreeDigits[4 * mag + 1], 2);
        return out + 4;
    }
    if (mag < 1000) {
        std::memcpy(out + 2, &ThreeDigits[4 * mag], 4);
        return out + 5;
    }
    return std::to_chars(out + 2, out + 24, mag).ptr;
}

// The six digits of a mantissa from 100000 to 999999 as text, and how many of them are left
// once trailing zeros are dropped. `digits` has room for 16 bytes.
int sixDigitText(std::uint32_t mantissa, char *digits)
{
    const std::uint32_t high = mantissa / 1000;
    const std::uint32_t low = mantissa % 1000;
    std::memcpy(digits, &ThreeDigits[4 * high], 4);
    std::memcpy(digits + 3, &ThreeDigits[4 * low], 4);
    return 6 - (low != 0 ? TrailingZeros[low] : 3 + TrailingZeros[high]);
}

// Writes six rounded digits in the default real form: trailing zeros dropped, decimal form
// when the exponent lies in [-4, 6), exponent form otherwise.
char *writeDigits(char *out, bool negative, std::uint32_t mantissa, long long exp10)
{
    *out = '-';
    out += negative;
    char digits[16] = {};
    const int nd = sixDigitText(mantissa, digits);
    if (exp10 < -4 || exp10 >= 6)
        return writeExponent(writeMantissa(out, digits, nd), exp10);
    const int decpt = int(exp10) + 1; // digits before the point
    if (decpt <= 0) {
        std::memcpy(out, "0.000000", 8);
        out += 2 - decpt;
        std::memcpy(out, digits, 8);
        return out + nd;
    }
    std::memcpy(out, digits, 8);
    if (decpt >= nd) // the dropped zeros are the ones before the point
        return out + decpt;
    out[decpt] = '.';
    std::memcpy(out + decpt + 1, digits + decpt, 8);
    return out + nd + 1;
}

char *writeNumber(char *out, double v)
{
    if (std::isnan(v)) {
        std::memcpy(out, "nan", 3);
        return out + 3;
    }
    if (std::isinf(v)) {
        if (v < 0)
            *out++ = '-';
        std::memcpy(out, "inf", 3);
        return out + 3;
    }
    if (v == 0) { // also -0.0, which the stream writes without its sign
        *out++ = '0';
        return out;
    }
    std::uint32_t mantissa;
    long long exp10;
    sixDigits(std::fabs(v), mantissa, exp10);
    return writeDigits(out, v < 0, mantissa, exp10);
}

char *writePValue(char *out, double value)
{
    const double power = std::pow(10.0, value);
    const double quotient = 1.0 / power;
    // NaN and infinite values, and the whole range where the quotient is an ordinary
    // double, give the quotient itself.
    if (!std::isfinite(value) || (std::isfinite(power) && std::isnormal(quotient)))
        return writeNumber(out, quotient);
    // Beyond that 10^-value is taken apart as 10^f * 10^n with n an integer and f in [0, 1),
    // which neither overflows nor underflows.
    const double x = -value;
    const double n = std::floor(x);
    const double f = x - n; // exact
    std::uint32_t mantissa;
    long long carry;
    sixDigits(std::pow(10.0, f), mantissa, carry); // carry is 0, or 1 when it rounds to 10
    if (std::fabs(n) < 1e18)
        return writeDigits(out, false, mantissa, static_cast<long long>(n) + carry);
    // An exponent beyond long long, written from the double; f and carry are 0 there.
    char digits[16] = {};
    out = writeMantissa(out, digits, sixDigitText(mantissa, digits));
    *out++ = 'e';
    *out++ = n < 0 ? '-' : '+';
    return std::to_chars(out, out + 320, std::fabs(n), std::chars_format::fixed, 0).ptr;
}

// Asks the kernel to back a large buffer with huge pages where it can. Filling a table of some
// tens of megabytes otherwise takes a page fault every 4 KiB, which costs as much as
// formatting the numbers in it.
void adviseHugePages([[maybe_unused]] char *data, [[maybe_unused]] qsizetype size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    if (size < qsizetype(4 * HugePage))
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t last = (start + std::uintptr_t(size)) & ~(HugePage - 1);
    madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE); // advice only
#endif
}

char *writeInt(char *out, int v)
{
    return std::to_chars(out, out + 12, v).ptr;
}

} // namespace

QByteArray streamNumber(double v)
{
    char buf[MaxNumberChars];
    return QByteArray(buf, int(writeNumber(buf, v) - buf));
}

QByteArray pValueText(double value)
{
    char buf[MaxNumberChars];
    return QByteArray(buf, int(writePValue(buf, value) - buf));
}

QByteArray regionTable(const QString &tag, const QList<int> &pos, const QList<double> &value)
{
    static const char header[] = "Chr\tPosition\tP\t-log10(P)\n";
    // The label is encoded as the stream encodes it, lone surrogates becoming U+FFFD. The
    // tab after it is encoded along with it: a label ending in a high surrogate is then
    // finished by the same character that follows it in the stream.
    QStringEncoder encoder(QStringConverter::Utf8);
    const QByteArray lead = encoder(tag + QLatin1Char('\t'));

    const qsizetype lines = qMin(pos.size(), value.size());
    const qsizetype lineBound = lead.size() + 12 + 2 * (MaxNumberChars + 1);
    QByteArray out;
    // Most lines are far shorter than lineBound; room grows as needed below.
    out.resize(qsizetype(sizeof header - 1) + lines * (lead.size() + 36) + lineBound);
    adviseHugePages(out.data(), out.size());
    char *p = out.data();
    std::memcpy(p, header, sizeof header - 1);
    p += sizeof header - 1;
    for (qsizetype i = 0; i < lines; ++i) {
        if (out.size() - (p - out.constData()) < lineBound) {
            const qsizetype used = p - out.constData();
            out.resize(2 * out.size() + lineBound);
            adviseHugePages(out.data(), out.size());
            p = out.data() + used;
        }
        std::memcpy(p, lead.constData(), size_t(lead.size()));
        p += lead.size();
        p = writeInt(p, pos[i]);
        *p++ = '\t';
        p = writePValue(p, value[i]);
        *p++ = '\t';
        p = writeNumber(p, value[i]);
        *p++ = '\n';
    }
    out.truncate(p - out.constData());
    return out;
}

QString tableFileName(const QString &name)
{
    if (name.contains(QLatin1String(".txt")))
        return name;
    return name + QLatin1String(".txt");
}

namespace {

// Writes a file through `write` into a temporary file that replaces the target once complete.
// An existing target that is no regular file (a device, a pipe) cannot be replaced that way:
// it is written straight.
bool writeWhole(const QString &path, const std::function<bool(QIODevice &)> &write)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        return write(file) && file.flush();
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The last part of what is written waits in the file's buffer; commit() would rename the
    // file over the target even when writing that part out fails, so it is written here.
    if (!write(file) || !file.flush()) {
        file.cancelWriting();
        file.commit(); // removes the temporary file
        return false;
    }
    return file.commit();
}

} // namespace

bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    return writeWhole(path, [&](QIODevice &file) { return file.write(bytes) == bytes.size(); });
}

bool savePngWhole(const QImage &image, const QString &path)
{
    return writeWhole(path, [&](QIODevice &file) {
        QImageWriter writer(&file, "png");
        return writer.write(image);
    });
}

bool isSameFile(const QString &a, const QString &b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

QString imageFileName(const QString &tableName)
{
    const qsizetype fileStart = tableName.lastIndexOf(QLatin1Char('/')) + 1;
    qsizetype stop = tableName.indexOf(QLatin1Char('.'), fileStart);
    if (stop < 0)
        stop = tableName.size();
    return tableName.left(stop) + QLatin1String(".png");
}

} // namespace quorvel
