#pragma once

// The parsing of rows in a row format (rowformat.h), inline where the reads' loops need it:
// the first line's detection, the split of a row into its fields, and what its p-value and
// position fields give. Private to the core's readers and their tests; the rest of the program
// reads files through gwasreader.h.

#include "decimaltext.h"
#include "linesource.h"
#include "rowformat.h"

#include <QString>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quorvel {

namespace rows {

// Reads the first line for the delimiter, the header test and the columns; leaves the source
// at the first data row.
ReadError detectRowFormat(LineSource &source, RowFormat *format);

// Leaves the source at the first data row of a file in the given format. Returns the number
// of lines passed over.
qint64 startAtData(LineSource &source, const RowFormat &format);

// The three fields of a row. `ascii`: byte ranges (in the line the splitter was given), else
// QStrings.
struct Fields
{
    bool ascii = true;
    const char *idBegin, *idEnd, *pBegin, *pEnd, *posBegin, *posEnd;
    QString id, p, pos;
};

class Splitter
{
public:
    explicit Splitter(const RowFormat &f)
        : m_format(f), m_skipsComments(f.chosen || f.checkValues),
          m_fieldsNeeded(f.lastColumn() + 1), m_starts(size_t(f.lastColumn()) + 3)
    {
#ifdef __SSE2__
        m_delimiters = _mm_set1_epi8(f.delimiter);
#endif
    }

    // Lines that are not rows: empty ones, and for columns chosen for the file the comment
    // lines and every line that starts with '#' (formats.h).
    // `Checked` false: the format is the automatic reading's (no checkValues, so nothing
    // chosen), and the loop over its rows is compiled without the tests of chosen columns.
    template <bool Checked = true> bool skips(const Line &line) const
    {
        if constexpr (!Checked)
            return line.isEmpty();
        return line.isEmpty() || (m_skipsComments && isComment(line));
    }

    // False when the row has fewer fields than the highest column used. `Checked` as for
    // skips().
    template <bool Checked = true> Q_ALWAYS_INLINE bool split(const Line &line, Fields &fields)
    {
        if constexpr (Checked) {
            if (m_format.chosen)
                return splitChosen(line, fields);
        }
        if (line.kind == Line::Text)
            return splitText(line, fields);
        const char *base = line.data;
        const qsizetype size = line.size;
        const int n = m_fieldsNeeded;
        const char **starts = m_starts.data(); // field k spans starts[k] to starts[k + 1] - 1
        starts[0] = base;
        int k = 0; // the last field found
        if (size <= 32) {
            // Most rows: both chunks at once, the bytes past the line masked off.
            std::uint32_t mask =
                delimiterMask(base) | (std::uint32_t(delimiterMask(base + 16)) << 16);
            if (size < 32)
                mask &= (std::uint32_t(1) << size) - 1;
            for (; mask != 0 && k < n; mask &= mask - 1)
                starts[++k] = base + qCountTrailingZeroBits(mask) + 1;
        } else {
            for (qsizetype offset = 0; offset < size && k < n; offset += 16) {
                unsigned mask = delimiterMask(base + offset);
                if (size - offset < 16)
                    mask &= (1u << (size - offset)) - 1;
                for (; mask != 0 && k < n; mask &= mask - 1)
                    starts[++k] = base + offset + qCountTrailingZeroBits(mask) + 1;
            }
        }
        if (k < n - 1)
            return false;
        if (k == n - 1)
            starts[n] = base + size + 1;
        fields.idBegin = starts[m_format.chromosomeColumn];
        fields.idEnd = starts[m_format.chromosomeColumn + 1] - 1;
        fields.pBegin = starts[m_format.pValueColumn];
        fields.pEnd = starts[m_format.pValueColumn + 1] - 1;
        fields.posBegin = starts[m_format.positionColumn];
        fields.posEnd = starts[m_format.positionColumn + 1] - 1;
        fields.ascii = line.kind == Line::Ascii ||
                       (plain(fields.idBegin, fields.idEnd) && plain(fields.pBegin, fields.pEnd) &&
                        plain(fields.posBegin, fields.posEnd));
        if (!fields.ascii)
            decodeFields(line, fields);
        return true;
    }

private:
    static bool plain(const char *begin, const char *end)
    {
        return allAscii(begin, end - begin) && !std::memchr(begin, '\r', size_t(end - begin));
    }

    bool splitText(const Line &line, Fields &fields) const;
    bool isComment(const Line &line) const;
    bool splitChosen(const Line &line, Fields &fields) const;
    void decodeFields(const Line &line, Fields &fields) const;

    // Bit i is set when byte i of the 16 at p is the delimiter.
    unsigned delimiterMask(const char *p) const
    {
#ifdef __SSE2__
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, m_delimiters)));
#else
        unsigned mask = 0;
        for (int i = 0; i < 16; ++i)
            mask |= unsigned(p[i] == m_format.delimiter) << i;
        return mask;
#endif
    }

    RowFormat m_format;
    bool m_skipsComments;
    int m_fieldsNeeded; // up to the highest column used
    std::vector<const char *> m_starts;
#ifdef __SSE2__
    __m128i m_delimiters;
#endif
};

// What the p-value and position fields of a split row give. Bound: accepted, the p-value
// written as a bound ("<2.2e-16") and taken at it.
enum class RowValue { Accepted, Skipped, NonNumericPValue, NonIntegerPosition, OutOfRange, Bound };

inline bool isMissing(const char *begin, const char *end)
{
    return end - begin == 2 && begin[0] == 'N' && begin[1] == 'A';
}

// The checks of a checked read (RowFormat::checkValues) on a value that is a number. Out of
// the loop's way: the automatic reading never calls them.
namespace checks {

// A p-value read as kind `p`: *value / divisor for Double (divisor > 0), -log10 already for
// FromDigits, whose digits lost their sign. NaN is a missing value.
Q_NEVER_INLINE inline RowValue pValue(decimal::PValue p, double value, double divisor,
                                      bool negative)
{
    if (p == decimal::PValue::FromDigits)
        return negative ? RowValue::OutOfRange : RowValue::Accepted;
    if (value > 0 && value <= divisor)
        return RowValue::Accepted;
    return std::isnan(value) ? RowValue::Skipped : RowValue::OutOfRange;
}

Q_NEVER_INLINE inline RowValue minusLog10(double value)
{
    if (value >= 0 && value <= std::numeric_limits<double>::max())
        return RowValue::Accepted;
    return std::isnan(value) ? RowValue::Skipped : RowValue::OutOfRange;
}

// A number written with a minus sign (white space may come first, as toDouble allows).
inline bool negative(const char *begin, const char *end)
{
    while (begin < end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r')))
        ++begin;
    return begin < end && *begin == '-';
}

inline bool negative(const QString &field)
{
    return field.trimmed().startsWith(QLatin1Char('-'));
}

// A decimal number that toDouble refuses only for its size ("1e400"): out of range, where the
// automatic reading calls it no number.
bool beyondDoubleRange(const char *begin, const char *end);
bool beyondDoubleRange(const QString &field);

// A p-value field that is no number to toDouble: out of range (above), a p-value written as
// a bound, "<4.94066e-324" (RAREMETAL) or "< 2.2e-16" (R), whose bound is a p-value (Bound,
// *value its -log10), or no number.
RowValue invalidPValue(const char *begin, const char *end, double *value);
RowValue invalidPValue(const QString &field, double *value);

} // namespace checks

// The row rules on the p-value and the position: "NA" and a zero p-value skip the row; a
// p-value that is no number, then a position that is no integer, refuse it. `Checked`
// (RowFormat::checkValues) adds the checks of what the value is (checks::): a NaN skips the
// row, a value out of its range refuses it (OutOfRange) before the position is looked at. A
// template argument, so that the automatic reading's loop is compiled without them.
// `value` gets -log10 of the p-value; or, with `divisor` given, the numerator of the p-value
// as a quotient (decimal::pValueQuotientFromPaddedBytes) whose division and -log10 are still
// to be taken, with *divisor set (*divisor 0: `value` is final already). The caller may then
// take the divisions and logarithms of many rows in one loop, where they run side by side.
template <bool Checked = false>
Q_ALWAYS_INLINE RowValue rowValue(const Fields &f, bool minusLog10Column, double *value,
                                  int *position, double *divisor = nullptr)
{
    using namespace decimal;
    if (divisor)
        *divisor = 0;
    if (f.ascii) {
        if (isMissing(f.pBegin, f.pEnd))
            return RowValue::Skipped;
        if (minusLog10Column) {
            if (!numberFromBytes(f.pBegin, f.pEnd, value))
                return Checked && checks::beyondDoubleRange(f.pBegin, f.pEnd)
                           ? RowValue::OutOfRange
                           : RowValue::NonNumericPValue;
            if constexpr (Checked) {
                const RowValue c = checks::minusLog10(*value);
                if (c != RowValue::Accepted)
                    return c;
            }
        } else {
            double d;
            const PValue p = pValueQuotientFromPaddedBytes(f.pBegin, f.pEnd, value, &d);
            if (p == PValue::Invalid) {
                if constexpr (Checked) {
                    const RowValue c = checks::invalidPValue(f.pBegin, f.pEnd, value);
                    if (c != RowValue::Bound)
                        return c;
                    return positionFromPaddedBytes(f.posBegin, f.posEnd, position)
                               ? c
                               : RowValue::NonIntegerPosition;
                }
                return RowValue::NonNumericPValue;
            }
            if (p == PValue::Zero)
                return RowValue::Skipped;
            if constexpr (Checked) {
                const RowValue c = checks::pValue(
                    p, *value, d, p == PValue::FromDigits && checks::negative(f.pBegin, f.pEnd));
                if (c != RowValue::Accepted)
                    return c;
            }
            if (p == PValue::Double) {
                if (divisor)
                    *divisor = d;
                else
                    *value = -std::log10(*value / d);
            }
        }
        // ASCII fields lie in a line of a LineSource, which may be read on past its end.
        if (!positionFromPaddedBytes(f.posBegin, f.posEnd, position))
            return RowValue::NonIntegerPosition;
        return RowValue::Accepted;
    }
    if (f.p == QLatin1String("NA"))
        return RowValue::Skipped;
    if (minusLog10Column) {
        bool ok = false;
        *value = f.p.toDouble(&ok);
        if (!ok)
            return Checked && checks::beyondDoubleRange(f.p) ? RowValue::OutOfRange
                                                             : RowValue::NonNumericPValue;
        if constexpr (Checked) {
            const RowValue c = checks::minusLog10(*value);
            if (c != RowValue::Accepted)
                return c;
        }
    } else {
        const PValue p = pValueFromText(f.p, value);
        if (p == PValue::Invalid) {
            if constexpr (Checked) {
                const RowValue c = checks::invalidPValue(f.p, value);
                if (c != RowValue::Bound)
                    return c;
                return positionFromText(f.pos, position) ? c : RowValue::NonIntegerPosition;
            }
            return RowValue::NonNumericPValue;
        }
        if (p == PValue::Zero)
            return RowValue::Skipped;
        if constexpr (Checked) {
            const RowValue c =
                checks::pValue(p, *value, 1.0, p == PValue::FromDigits && checks::negative(f.p));
            if (c != RowValue::Accepted)
                return c;
        }
        if (divisor && p == PValue::Double)
            *divisor = 1.0;
        else
            *value = minusLog10(p, *value);
    }
    if (!positionFromText(f.pos, position))
        return RowValue::NonIntegerPosition;
    return RowValue::Accepted;
}

// rowValue with the checks the row format asks for (RowFormat::checkValues): for the reads that
// look for a row again, outside the readers' row loop.
inline RowValue rowValueOf(const Fields &f, const RowFormat &format, double *value, int *position)
{
    return format.checkValues ? rowValue<true>(f, format.minusLog10Column, value, position)
                              : rowValue<false>(f, format.minusLog10Column, value, position);
}

inline bool equalBytes(const char *a, const char *b, size_t n)
{
    if (n > 16)
        return std::memcmp(a, b, n) == 0;
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// The label of the previous split row, kept as bytes when it came from an ASCII row, so that
// the next row's label is decoded and compared only when its bytes differ.
class LabelMemo
{
public:
    // True when the row's label differs from the previous row's label (as text).
    bool change(const Fields &f)
    {
        return f.ascii ? changeAscii(f.idBegin, f.idEnd) : changeText(f.id);
    }

    bool changeAscii(const char *begin, const char *end)
    {
        const size_t n = size_t(end - begin);
        if (m_haveBytes && n == m_bytes.size() && equalBytes(begin, m_bytes.data(), n))
            return false;
        return setBytes(begin, n);
    }

    bool changeText(const QString &label)
    {
        m_haveBytes = false;
        m_metBefore = false;
        return setText(label);
    }

    const QString &text() const { return m_text; }

    // True when the last change's label is one this memo decoded before (and still keeps):
    // a change back to a label already met.
    bool metBefore() const { return m_metBefore; }

private:
    Q_NEVER_INLINE bool setBytes(const char *begin, size_t n)
    {
        m_bytes.assign(begin, n);
        m_haveBytes = true;
        // A file sorted by P changes label on nearly every row among a few dozen labels:
        // each is decoded once and its text shared after that, instead of a string made
        // for every row.
        Known &known = m_known[slotOf(begin, n)];
        m_metBefore = known.used && known.bytes.size() == n &&
                      equalBytes(begin, known.bytes.data(), n);
        if (!m_metBefore) {
            known.bytes.assign(begin, n);
            known.text = QString::fromLatin1(begin, qsizetype(n));
            known.used = true;
        }
        return setText(known.text);
    }

    static size_t slotOf(const char *begin, size_t n)
    {
        quint64 h = n;
        for (size_t i = 0; i < n; ++i)
            h = h * 31 + quint8(begin[i]);
        return size_t((h * 0x9E3779B97F4A7C15ull) >> (64 - kKnownBits));
    }

    bool setText(const QString &label)
    {
        if (m_haveText && label == m_text)
            return false;
        m_text = label;
        m_haveText = true;
        return true;
    }

    struct Known
    {
        std::string bytes;
        QString text;
        bool used = false;
    };
    static constexpr int kKnownBits = 6;

    std::string m_bytes;
    bool m_haveBytes = false;
    QString m_text;
    bool m_haveText = false;
    bool m_metBefore = false;
    std::array<Known, size_t(1) << kKnownBits> m_known;
};

} // namespace rows
} // namespace quorvel
