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

#include <charconv>
#include <cmath>
#include <cstdint>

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
    if (digits == 0 || digits > 19)
        return false;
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

// The p-value of a field of ASCII bytes.
inline PValue pValueFromBytes(const char *begin, const char *end, double *result)
{
    std::uint64_t m;
    int e;
    if (scanPlainDecimal(begin, end, &m, &e)) {
        if (m == 0)
            return PValue::Zero;
        double v;
        if (m <= (std::uint64_t(1) << 53) && e >= -22 && e <= 22) {
            // Both factors are exact doubles, so one multiplication or division rounds
            // correctly, as Qt's parsing does.
            v = e < 0 ? double(m) / powerOfTen(-e) : double(m) * powerOfTen(e);
        } else if (std::from_chars(begin, end, v).ec != std::errc()) {
            v = 0; // beyond the range of double
        }
        if (std::isnormal(v)) {
            *result = v;
            return PValue::Double;
        }
        Decimal d;
        d.mantissa = m;
        d.exponent = e;
        if (aboveDoubleRange(d))
            return PValue::Invalid;
        *result = minusLog10FromDigits(d);
        return PValue::FromDigits;
    }
    return pValueFromOtherBytes(begin, end, result);
}

// A number of a field of ASCII bytes as toDouble reads it (a column that holds -log10 P).
inline bool numberFromBytes(const char *begin, const char *end, double *result)
{
    std::uint64_t m;
    int e;
    if (scanPlainDecimal(begin, end, &m, &e) && m <= (std::uint64_t(1) << 53) && e >= -22 &&
        e <= 22) {
        *result = e < 0 ? double(m) / powerOfTen(-e) : double(m) * powerOfTen(e);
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

inline bool positionFromText(const QString &field, int *result)
{
    bool ok = false;
    *result = field.toInt(&ok, 10);
    return ok;
}

} // namespace decimal
} // namespace quorvel
