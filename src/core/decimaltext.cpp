#include "decimaltext.h"

#include <cstring>

#include <QByteArray>

#include <limits>

namespace quorvel {
namespace decimal {

// Accepts the decimal forms QString::toDouble accepts, without the surrounding white space:
// an optional sign, digits with an optional point (at least one digit), and an optional
// exponent "e" or "E" with an optional sign and at least one digit.
bool scanDecimal(const char *p, const char *end, Decimal *out)
{
    Decimal d;
    if (p < end && (*p == '+' || *p == '-')) {
        d.negative = *p == '-';
        ++p;
    }
    int significant = 0;
    std::int64_t shift = 0;
    bool anyDigit = false;
    for (; p < end && isDigit(*p); ++p) {
        anyDigit = true;
        if (d.mantissa == 0 && *p == '0')
            continue;
        if (significant < 19) {
            d.mantissa = d.mantissa * 10 + std::uint64_t(*p - '0');
            ++significant;
        } else {
            ++shift;
            if (*p != '0')
                d.exact = false;
        }
    }
    if (p < end && *p == '.') {
        for (++p; p < end && isDigit(*p); ++p) {
            anyDigit = true;
            if (d.mantissa == 0 && *p == '0') {
                --shift;
            } else if (significant < 19) {
                d.mantissa = d.mantissa * 10 + std::uint64_t(*p - '0');
                ++significant;
                --shift;
            } else if (*p != '0') {
                d.exact = false;
            }
        }
    }
    if (!anyDigit)
        return false;
    long double exponent = 0.0L;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negativeExponent = false;
        if (p < end && (*p == '+' || *p == '-')) {
            negativeExponent = *p == '-';
            ++p;
        }
        if (p == end || !isDigit(*p))
            return false;
        std::int64_t small = 0;
        for (; p < end && isDigit(*p); ++p) {
            if (small < (std::int64_t(1) << 58))
                small = small * 10 + (*p - '0');
            exponent = exponent * 10.0L + (*p - '0');
        }
        if (small < (std::int64_t(1) << 58))
            exponent = small;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (p != end)
        return false;
    d.exponent = exponent + shift;
    *out = d;
    return true;
}

// -log10 of a non-zero decimal from its digits: exact to the precision of double also where
// the number itself does not fit into a double.
double minusLog10FromDigits(const Decimal &d)
{
    if (d.negative)
        return std::numeric_limits<double>::quiet_NaN();
    const long double l = std::log10(static_cast<long double>(d.mantissa)) + d.exponent;
    return static_cast<double>(-l);
}

// A non-zero number that is no normal double is either below the range of double or above it;
// one above it is no p-value (toDouble refuses it, and so does the program).
bool aboveDoubleRange(const Decimal &d)
{
    return std::log10(static_cast<long double>(d.mantissa)) + d.exponent > 0;
}

// The p-value rules on a field already known to be one of the decimal forms above:
// zero is skipped; a normal double gives -log10 of that double; a number that double cannot
// hold (or only as a subnormal) gives -log10 from its digits.
PValue pValueFromDecimal(const Decimal &d, double parsed, double *result)
{
    if (d.mantissa == 0)
        return PValue::Zero;
    if (std::isnormal(parsed)) {
        *result = parsed;
        return PValue::Double;
    }
    if (aboveDoubleRange(d))
        return PValue::Invalid;
    *result = minusLog10FromDigits(d);
    return PValue::FromDigits;
}

// Parses a field as a decimal number the way QString::toDouble does. Returns false when the
// text is not in one of the decimal forms (the caller then asks Qt). `digits` gets the parts.
bool parseDecimal(const char *begin, const char *end, Decimal *digits, double *value)
{
    if (!scanDecimal(begin, end, digits))
        return false;
    const Decimal &d = *digits;
    double numerator, divisor;
    // (An exponent beyond an int's range is far beyond the fast path's.)
    if (d.exact && std::fabs(d.exponent) <= 1000 &&
        exactDecimal(d.mantissa, int(d.exponent), &numerator, &divisor)) {
        const double v = numerator / divisor;
        *value = d.negative ? -v : v;
        return true;
    }
    const char *p = begin;
    if (*p == '+')
        ++p;
    double v = 0;
    const std::from_chars_result r = std::from_chars(p, end, v);
    if (r.ptr != end)
        return false;
    if (r.ec != std::errc())
        v = 0; // out of range: the caller decides from the digits
    *value = v;
    return true;
}

// The p-value of a field of any text, by QString::toDouble.
PValue pValueFromText(const QString &field, double *result)
{
    bool ok = false;
    const double p = field.toDouble(&ok);
    if (ok) {
        if (p == 0.0)
            return PValue::Zero;
        if (std::fpclassify(p) != FP_SUBNORMAL) {
            *result = p;
            return PValue::Double;
        }
    }
    // Not a double, or a subnormal one: still a number if it is a decimal number that double
    // cannot hold. Qt ignores the same white space that trimmed() removes.
    const QByteArray text = field.trimmed().toLatin1();
    Decimal d;
    if (!scanDecimal(text.constBegin(), text.constEnd(), &d))
        return PValue::Invalid;
    if (d.mantissa == 0)
        return PValue::Zero;
    if (aboveDoubleRange(d))
        return PValue::Invalid;
    *result = minusLog10FromDigits(d);
    return PValue::FromDigits;
}

// A header field counts as a number if toInt or toDouble reads it, or if it is a decimal
// number below the range of double (as a p-value is read); one above it is no number.
bool isNumericField(const QString &field)
{
    bool ok = false;
    field.toInt(&ok, 10);
    if (ok)
        return true;
    field.toDouble(&ok);
    if (ok)
        return true;
    const QByteArray text = field.trimmed().toLatin1();
    return isDecimalBelowDoubleRange(text.constBegin(), text.constEnd());
}

bool isDecimalBelowDoubleRange(const char *begin, const char *end)
{
    Decimal d;
    double v;
    // parseDecimal gives 0 for a number out of range, above or below.
    if (parseDecimal(begin, end, &d, &v))
        return v != 0 || d.mantissa == 0 || !aboveDoubleRange(d);
    return scanDecimal(begin, end, &d) &&
           (d.mantissa == 0 || std::log10(static_cast<long double>(d.mantissa)) + d.exponent <=
                                   std::log10(std::numeric_limits<double>::max()));
}

namespace {

inline bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Qt's number reading skips the white space around the number; so does this, on bytes.
void trimAsciiSpace(const char **begin, const char **end)
{
    while (*begin < *end && isAsciiSpace(**begin))
        ++*begin;
    while (*end > *begin && isAsciiSpace((*end)[-1]))
        --*end;
}

// Fields longer than this are read here rather than by Qt, which would copy them into a
// QString of twice their size first.
constexpr std::ptrdiff_t kShortField = 64;

// A long field that the bytes-only readers below may take. One holding a NUL byte goes to Qt:
// Qt's number reading stops at the first NUL, whatever follows it.
bool readsAsLongField(const char *begin, const char *end)
{
    return end - begin > kShortField && std::memchr(begin, 0, size_t(end - begin)) == nullptr;
}

} // namespace

PValue pValueFromOtherBytes(const char *begin, const char *end, double *result)
{
    Decimal d;
    double v;
    if (begin < end && end - begin <= kShortField && (isDigit(*begin) || *begin == '.') &&
        parseDecimal(begin, end, &d, &v))
        return pValueFromDecimal(d, v, result);
    if (readsAsLongField(begin, end)) {
        trimAsciiSpace(&begin, &end);
        if (end - begin > kShortField) {
            if (!scanDecimal(begin, end, &d))
                return PValue::Invalid;
            if (!parseDecimal(begin, end, &d, &v))
                v = 0; // the digits decide
            return pValueFromDecimal(d, v, result);
        }
    }
    return pValueFromText(QString::fromLatin1(begin, end - begin), result);
}

bool positionFromOtherBytes(const char *begin, const char *end, int *result)
{
    if (readsAsLongField(begin, end)) {
        trimAsciiSpace(&begin, &end);
        if (end - begin > kShortField) {
            // Only a run of leading zeros makes an integer this long.
            const bool negative = *begin == '-';
            if (*begin == '-' || *begin == '+')
                ++begin;
            while (begin < end && *begin == '0')
                ++begin;
            if (end - begin > 10)
                return false;
            qint64 v = 0;
            for (const char *p = begin; p < end; ++p) {
                if (!isDigit(*p))
                    return false;
                v = v * 10 + (*p - '0');
            }
            if (negative)
                v = -v;
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
                return false;
            *result = int(v);
            return true;
        }
    }
    bool ok = false;
    *result = QString::fromLatin1(begin, end - begin).toInt(&ok, 10);
    return ok;
}

bool numberFromOtherBytes(const char *begin, const char *end, double *result)
{
    if (readsAsLongField(begin, end)) {
        trimAsciiSpace(&begin, &end);
        if (end - begin > kShortField) {
            Decimal d;
            double v;
            // Beyond the range of double (0 from digits that are not all zeros): no number.
            if (!parseDecimal(begin, end, &d, &v) || (v == 0 && d.mantissa != 0))
                return false;
            *result = v;
            return true;
        }
    }
    bool ok = false;
    *result = QString::fromLatin1(begin, end - begin).toDouble(&ok);
    return ok;
}

bool isNumericBytes(const char *begin, const char *end)
{
    int position;
    if (positionFromBytes(begin, end, &position))
        return true;
    if (readsAsLongField(begin, end)) {
        trimAsciiSpace(&begin, &end);
        if (end - begin > kShortField)
            return isDecimalBelowDoubleRange(begin, end);
    }
    return isNumericField(QString::fromLatin1(begin, end - begin));
}

} // namespace decimal

bool minusLog10FromText(const char *begin, const char *end, double *result)
{
    using namespace decimal;
    Decimal d;
    double v;
    if (!parseDecimal(begin, end, &d, &v)) {
        if (!scanDecimal(begin, end, &d))
            return false;
        v = 0; // written in a form from_chars does not take; the digits decide
    }
    if (d.mantissa == 0) {
        *result = -std::log10(v);
        return true;
    }
    double r = 0;
    const PValue kind = pValueFromDecimal(d, v, &r);
    if (kind == PValue::Invalid)
        return false;
    *result = minusLog10(kind, r);
    return true;
}

} // namespace quorvel
