#include "streamnumber.h"

#include "powersoften.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorvel {

namespace {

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
    double r = a * powerOfTen(5 - e);
    if (r >= 1e6) {
        ++e;
        r = a * powerOfTen(5 - e);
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
constexpr std::array<char, 4000> kThreeDigits = [] {
    std::array<char, 4000> t{};
    for (int i = 0; i < 1000; ++i) {
        t[size_t(4 * i)] = char('0' + i / 100);
        t[size_t(4 * i + 1)] = char('0' + i / 10 % 10);
        t[size_t(4 * i + 2)] = char('0' + i % 10);
    }
    return t;
}();

// Number of trailing zero digits of 0 to 999 written with three digits.
constexpr std::array<std::uint8_t, 1000> kTrailingZeros = [] {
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
        std::memcpy(out + 2, &kThreeDigits[4 * mag + 1], 2);
        return out + 4;
    }
    if (mag < 1000) {
        std::memcpy(out + 2, &kThreeDigits[4 * mag], 4);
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
    std::memcpy(digits, &kThreeDigits[4 * high], 4);
    std::memcpy(digits + 3, &kThreeDigits[4 * low], 4);
    return 6 - (low != 0 ? kTrailingZeros[low] : 3 + kTrailingZeros[high]);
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

} // namespace

char *writeStreamNumber(char *out, double v)
{
    return writeNumber(out, v);
}

char *writePValueText(char *out, double value)
{
    return writePValue(out, value);
}

QByteArray streamNumber(double v)
{
    char buf[kMaxNumberChars];
    return QByteArray(buf, int(writeNumber(buf, v) - buf));
}

QByteArray pValueText(double value)
{
    char buf[kMaxNumberChars];
    return QByteArray(buf, int(writePValue(buf, value) - buf));
}

} // namespace quorvel
