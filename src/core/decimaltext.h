#pragma once

// Numbers as Qt reads them, and -log10 of a p-value from its digits.
//
// A field is read as QString::toInt (base 10) and QString::toDouble read it. The simple forms
// ("123", "-45", "0.001234", "1.5e-08") are parsed here, inline, and give the same value as
// Qt; anything else (white space, signs, "nan", ...) is handed to Qt.
//
// One deliberate departure: a p-value below the range of double ("1e-400") is still a number,
// and its -log10 is computed from its digits, as it is for a p-value that only a subnormal
// double can hold. One above the range ("1e400") is no p-value, as toDouble says.

#include "powersoften.h"

#include <QString>
#include <QtCore/qalgorithms.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorvel {

// -log10 of a p-value given as text, exactly as the reader computes it. Returns false when
// the text is not a number, or a number above the range of double ("1e400").
bool minusLog10FromText(const char *begin, const char *end, double *result);

namespace decimal {

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number split into its first 19 significant digits and a power of ten:
// value = (negative ? -1 : 1) * mantissa * 10^exponent.
struct Decimal
{
    bool negative = false;
    std::uint64_t mantissa = 0;
    bool exact = true;           // no significant digit was dropped
    long double exponent = 0.0L; // an integer; long double so that absurd exponents still fit
};

// What a p-value field gives. Double: the p-value as a double, whose -log10 the caller takes.
// FromDigits: a number beyond the normal range of double, already as -log10.
enum class PValue { Double, FromDigits, Zero, Invalid };

inline double minusLog10(PValue kind, double result)
{
    return kind == PValue::Double ? -std::log10(result) : result;
}

bool scanDecimal(const char *p, const char *end, Decimal *out);
double minusLog10FromDigits(const Decimal &d);
bool aboveDoubleRange(const Decimal &d);
PValue pValueFromDecimal(const Decimal &d, double parsed, double *result);
bool parseDecimal(const char *begin, const char *end, Decimal *digits, double *value);
PValue pValueFromText(const QString &field, double *result);
bool isNumericField(const QString &field);
// A decimal number (without white space) other than one above the range of double.
bool isDecimalBelowDoubleRange(const char *begin, const char *end);

// The rarer forms of the fields below: long, signed, spaced, or no number at all.
PValue pValueFromOtherBytes(const char *begin, const char *end, double *result);
bool positionFromOtherBytes(const char *begin, const char *end, int *result);
bool numberFromOtherBytes(const char *begin, const char *end, double *result);
bool isNumericBytes(const char *begin, const char *end);

// The rest of a decimal number after its digits (at p): an optional exponent of at most 4
// digits, then the end. Gives the digits `m` and the power of ten that scales them, the
// `fraction` digits after the point taken off; false for anything else.
Q_ALWAYS_INLINE bool finishDecimal(const char *p, const char *end, std::uint64_t m, int fraction,
                                   std::uint64_t *mantissa, int *exponent)
{
    int e = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        const char *start = p;
        for (; p < end && isDigit(*p) && p - start < 4; ++p)
            e = e * 10 + (*p - '0');
        if (p == start)
            return false;
        if (negative)
            e = -e;
    }
    if (p != end)
        return false;
    *mantissa = m;
    *exponent = e - fraction;
    return true;
}

// The fast path of every decimal read: mantissa * 10^exponent when the mantissa and the power
// of ten are both exact doubles (mantissa <= 2^53, -22 <= exponent <= 22). Then one
// multiplication or division of them rounds correctly, as Qt's parsing does, and the result,
// at least 1e-22 when not 0, is normal. Gives it as *numerator / *divisor (the divisor is 1
// when nothing is left to divide), so that a caller may do the division later, beside other
// rows' work; false when the value needs the slow path.
Q_ALWAYS_INLINE bool exactDecimal(std::uint64_t mantissa, int exponent, double *numerator,
                                  double *divisor)
{
    if (mantissa > (std::uint64_t(1) << 53) || exponent < -22 || exponent > 22)
        return false;
    if (exponent < 0) {
        *numerator = double(mantissa);
        *divisor = powerOfTen(-exponent);
    } else {
        *numerator = double(mantissa) * powerOfTen(exponent);
        *divisor = 1.0;
    }
    return true;
}

// The common forms of a p-value: digits with an optional point, at most 19 digits in all, and
// an optional exponent of at most 4 digits. Gives the digits as an integer and the power of ten
// that scales it; false for anything else.
inline bool scanPlainDecimal(const char *p, const char *end, std::uint64_t *mantissa, int *exponent)
{
    std::uint64_t m = 0;
    const char *first = p;
    for (; p < end && isDigit(*p); ++p)
        m = m * 10 + std::uint64_t(*p - '0');
    qsizetype digits = p - first;
    int fraction = 0;
    if (p < end && *p == '.') {
        const char *point = ++p;
        for (; p < end && isDigit(*p); ++p)
            m = m * 10 + std::uint64_t(*p - '0');
        fraction = int(p - point);
        digits += fraction;
    }
    return digits > 0 && digits <= 19 && finishDecimal(p, end, m, fraction, mantissa, exponent);
}

// Fields that may be read on for 8 bytes past their end (the fields of a line of a
// LineSource, whose buffer has kLinePadding bytes more) are read 8 bytes at a time: the run
// of digits they start with, and its value, in a few operations on one 64-bit word.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
#define QUORVEL_DIGITS_BY_WORD 1

// The value of 8 ASCII digits in a word, the first digit in the lowest byte.
Q_ALWAYS_INLINE std::uint32_t eightDigits(std::uint64_t x)
{
    x -= 0x3030303030303030ULL;
    x = x * 10 + (x >> 8); // pairs of digits
    x = (((x & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
         (((x >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
        32;
    return std::uint32_t(x);
}

// The digits that start [p, end), at most 8 of them: how many, and their value. Reads the 8
// bytes at p whatever `end` is.
Q_ALWAYS_INLINE int digitRun(const char *p, const char *end, std::uint64_t *value)
{
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    // A byte is a digit when its high half is 3 and stays 3 when 6 is added. A byte above
    // 0xF9 carries into the next one, but such a byte ends the run before it.
    const std::uint64_t notDigit =
        ((x & 0xF0F0F0F0F0F0F0F0ULL) ^ 0x3030303030303030ULL) |
        (((x + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) ^ 0x3030303030303030ULL);
    const std::ptrdiff_t left = end - p;
    int n = notDigit ? int(qCountTrailingZeroBits(notDigit) / 8) : 8;
    if (left < n)
        n = int(left);
    if (n <= 0) {
        *value = 0;
        return 0;
    }
    // Shifted up, the run ends at the top byte; the bytes below it read as leading zeros.
    const int pad = 8 * (8 - n);
    x = (x << pad) | (0x3030303030303030ULL & ~(~std::uint64_t(0) << pad));
    *value = eightDigits(x);
    return n;
}

inline constexpr std::uint64_t kSmallPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                                      100000, 1000000, 10000000, 100000000};

// scanPlainDecimal() for a field that may be read on for 8 bytes past its end.
Q_ALWAYS_INLINE bool scanPaddedDecimal(const char *p, const char *end, std::uint64_t *mantissa,
                                       int *exponent)
{
    std::uint64_t m = 0, part;
    int digits = 0, n;
    if (end - p >= 2 && p[1] == '.' && isDigit(p[0])) {
        // Most p-values: one digit before the point ("0.0123", "1.23e-08").
        m = std::uint64_t(p[0] - '0');
        digits = 1;
        ++p;
    } else {
        do {
            n = digitRun(p, end, &part);
            m = m * kSmallPowersOfTen[n] + part;
            digits += n;
            p += n;
        } while (n == 8 && digits <= 19);
    }
    int fraction = 0;
    if (p < end && *p == '.') {
        ++p;
        do {
            n = digitRun(p, end, &part);
            m = m * kSmallPowersOfTen[n] + part;
            fraction += n;
            p += n;
        } while (n == 8 && digits + fraction <= 19);
        digits += fraction;
    }
    return digits > 0 && digits <= 19 && finishDecimal(p, end, m, fraction, mantissa, exponent);
}
#endif

// The p-value of a field of ASCII bytes, as two exact doubles whose quotient, rounded as
// division rounds it, is the p-value as toDouble gives it: the caller may do the division
// later, beside other rows' work (a division's result takes long to come). PValue::Double:
// the p-value is *numerator / *divisor (the divisor is 1 where nothing is left to divide);
// FromDigits: *numerator is -log10 of the p-value already. The field may be read on for 8
// bytes past its end.
Q_ALWAYS_INLINE PValue pValueQuotientFromPaddedBytes(const char *begin, const char *end,
                                                     double *numerator, double *divisor)
{
    std::uint64_t m;
    int e;
#ifdef QUORVEL_DIGITS_BY_WORD
    if (scanPaddedDecimal(begin, end, &m, &e)) {
#else
    if (scanPlainDecimal(begin, end, &m, &e)) {
#endif
        if (m == 0)
            return PValue::Zero;
        if (exactDecimal(m, e, numerator, divisor))
            return PValue::Double;
        double v;
        if (std::from_chars(begin, end, v).ec != std::errc())
            v = 0; // beyond the range of double
        if (std::isnormal(v)) {
            *numerator = v;
            *divisor = 1.0;
            return PValue::Double;
        }
        Decimal d;
        d.mantissa = m;
        d.exponent = e;
        if (aboveDoubleRange(d))
            return PValue::Invalid;
        *numerator = minusLog10FromDigits(d);
        return PValue::FromDigits;
    }
    const PValue p = pValueFromOtherBytes(begin, end, numerator);
    *divisor = 1.0;
    return p;
}

// A number of a field of ASCII bytes as toDouble reads it (a column that holds -log10 P).
inline bool numberFromBytes(const char *begin, const char *end, double *result)
{
    std::uint64_t m;
    int e;
    double numerator, divisor;
    if (scanPlainDecimal(begin, end, &m, &e) && exactDecimal(m, e, &numerator, &divisor)) {
        *result = numerator / divisor;
        return true;
    }
    return numberFromOtherBytes(begin, end, result);
}

// The position of a field of ASCII bytes, by the rules of QString::toInt (base 10).
inline bool positionFromBytes(const char *begin, const char *end, int *result)
{
    const char *p = begin;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    const std::ptrdiff_t n = end - p;
    if (n >= 1 && n <= 9) {
        int v = 0;
        for (; p < end && isDigit(*p); ++p)
            v = v * 10 + (*p - '0');
        if (p == end) {
            *result = negative ? -v : v;
            return true;
        }
    }
    return positionFromOtherBytes(begin, end, result);
}

// positionFromBytes() for a field that may be read on for 8 bytes past its end.
Q_ALWAYS_INLINE bool positionFromPaddedBytes(const char *begin, const char *end, int *result)
{
#ifdef QUORVEL_DIGITS_BY_WORD
    const std::ptrdiff_t n = end - begin;
    std::uint64_t v;
    const int run = digitRun(begin, end, &v);
    if (run == n && n > 0) { // up to 8 digits
        *result = int(v);
        return true;
    }
    if (run == 8 && n == 9 && isDigit(begin[8])) {
        *result = int(v) * 10 + (begin[8] - '0');
        return true;
    }
#endif
    return positionFromBytes(begin, end, result);
}

inline bool positionFromText(const QString &field, int *result)
{
    bool ok = false;
    *result = field.toInt(&ok, 10);
    return ok;
}

} // namespace decimal
} // namespace quorvel
