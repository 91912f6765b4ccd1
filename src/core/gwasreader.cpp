// Reading association-results files.
//
// The file is read once, in large blocks, and every row is parsed where it lies in the block.
// The answers are those of a QTextStream over the file opened in text mode, with
// QString::split, QString::toInt and QString::toDouble on every field:
//
// - QTextStream decodes UTF-8 (a byte-order mark at the very start is dropped, one anywhere
//   else is kept), then removes every '\r' from the decoded text, then cuts lines at '\n'.
//   Lines of plain ASCII need no decoding, so they are split and parsed as bytes. A line with
//   any other byte is decoded the way the stream decodes it and handled as a QString.
// - A file that starts with a UTF-16 or UTF-32 byte-order mark is read through QTextStream
//   itself, line by line.
// - Numbers in the simple forms ("123", "-45", "0.001234", "1.5e-08") are parsed here and give
//   the same value as Qt; anything else (white space, signs, "nan", ...) is handed to Qt.
//
// Two deliberate departures from what those Qt calls alone would give: a p-value below or
// above the range of double ("1e-400") is still a number, and its -log10 is computed from its
// digits, as it is for a p-value that only a subnormal double can hold; and a row with fewer
// fields than the highest column number used is refused.

#include "gwasreader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringDecoder>
#include <QTextStream>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

QString readErrorMessage(ReadError error)
{
    switch (error) {
    case ReadError::None:
        return QString();
    case ReadError::CannotOpen:
        return QStringLiteral("Cannot open data file!");
    case ReadError::UnknownDelimiter:
        return QStringLiteral("Unknown data file delimiter!");
    case ReadError::TooFewColumns:
        return QStringLiteral("Data file contains < 3 columns!");
    case ReadError::IncorrectColumns:
        return QStringLiteral("Incorrect data columns!");
    case ReadError::NonNumericPValue:
        return QStringLiteral("Non-numeric p-value detected!");
    case ReadError::NonIntegerPosition:
        return QStringLiteral("Non-integer position value detected!");
    case ReadError::RowTooShort:
        return QStringLiteral("Data row has too few columns!");
    case ReadError::TooFewRowsGenome:
        return QStringLiteral("Illegal data range in getManhattan0!");
    case ReadError::TooFewRowsChromosome:
        return QStringLiteral("Illegal data range in getManhattan!");
    }
    return QString();
}

bool isFormatError(ReadError error)
{
    return error == ReadError::CannotOpen || error == ReadError::UnknownDelimiter ||
           error == ReadError::TooFewColumns || error == ReadError::IncorrectColumns;
}

FileStamp fileStamp(const QString &path)
{
    const QFileInfo info(path);
    FileStamp stamp;
    if (info.exists()) {
        stamp.size = info.size();
        stamp.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    }
    return stamp;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Numbers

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

// What a p-value field gives. Double: the p-value as a double, whose -log10 the caller takes.
// FromDigits: a number beyond the normal range of double, already as -log10.
enum class PValue { Double, FromDigits, Zero, Invalid };

inline double minusLog10(PValue kind, double result)
{
    return kind == PValue::Double ? -std::log10(result) : result;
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
    *result = minusLog10FromDigits(d);
    return PValue::FromDigits;
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Parses a field as a decimal number the way QString::toDouble does. Returns false when the
// text is not in one of the decimal forms (the caller then asks Qt). `digits` gets the parts.
bool parseDecimal(const char *begin, const char *end, Decimal *digits, double *value)
{
    if (!scanDecimal(begin, end, digits))
        return false;
    const Decimal &d = *digits;
    if (d.exact && d.mantissa <= (std::uint64_t(1) << 53) && d.exponent >= -22 &&
        d.exponent <= 22) {
        // Both factors are exact doubles, so one multiplication or division rounds correctly.
        const int e = int(d.exponent);
        double v = double(d.mantissa);
        v = e < 0 ? v / kPowersOfTen[-e] : v * kPowersOfTen[e];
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
    *result = minusLog10FromDigits(d);
    return PValue::FromDigits;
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
            v = e < 0 ? double(m) / kPowersOfTen[-e] : double(m) * kPowersOfTen[e];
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
        *result = minusLog10FromDigits(d);
        return PValue::FromDigits;
    }
    Decimal d;
    double v;
    if (begin < end && end - begin <= 64 && (isDigit(*begin) || *begin == '.') &&
        parseDecimal(begin, end, &d, &v))
        return pValueFromDecimal(d, v, result);
    return pValueFromText(QString::fromLatin1(begin, end - begin), result);
}

// The position of a field of ASCII bytes, by the rules of QString::toInt (base 10).
inline bool positionFromBytes(const char *begin, const char *end, int *result)
{
    const char *p = begin;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    const qsizetype n = end - p;
    if (n >= 1 && n <= 9) {
        int v = 0;
        for (; p < end && isDigit(*p); ++p)
            v = v * 10 + (*p - '0');
        if (p == end) {
            *result = negative ? -v : v;
            return true;
        }
    }
    bool ok = false;
    *result = QString::fromLatin1(begin, end - begin).toInt(&ok, 10);
    return ok;
}

inline bool positionFromText(const QString &field, int *result)
{
    bool ok = false;
    *result = field.toInt(&ok, 10);
    return ok;
}

// A header field counts as a number if toInt or toDouble reads it, or if it is a decimal
// number beyond the range of double.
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
    Decimal d;
    return scanDecimal(text.constBegin(), text.constEnd(), &d);
}

// x arithmetic wraps around like the 32-bit int it is stored in.
inline int wrapped(qint64 v)
{
    return static_cast<int>(static_cast<quint32>(static_cast<quint64>(v)));
}

// ---------------------------------------------------------------------------------------------
// Lines

// Bytes that may be read, never used, after the end of an ASCII line, so that it can be
// searched in whole 16-byte chunks.
constexpr qsizetype kLinePadding = 64;

struct Line
{
    const char *data = nullptr; // ASCII lines: the bytes, '\r' removed, no line end
    qsizetype size = 0;
    bool ascii = true;
    QString text;      // other lines: the decoded text
    qint64 offset = 0; // byte offset of the line's start in the file
    bool isEmpty() const { return ascii ? size == 0 : text.isEmpty(); }
    QString toString() const { return ascii ? QString::fromLatin1(data, size) : text; }
};

bool allAscii(const char *p, qsizetype n)
{
    unsigned char acc = 0;
    for (qsizetype i = 0; i < n; ++i)
        acc |= static_cast<unsigned char>(p[i]);
    return acc < 0x80;
}

// The lines of a file as QTextStream gives them, read in blocks.
class LineSource
{
public:
    bool open(const QString &path, qsizetype blockSize)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        m_size = m_file.size();
        // A small file gets a buffer of its own size (the buffer grows should it grow).
        m_capacity = qBound<qsizetype>(4096, qsizetype(m_size) + 1, blockSize);
        m_buffer.reset(new char[size_t(m_capacity + kLinePadding)]());
        fill();
        // QTextStream looks for a byte-order mark in its first block of 16 KiB.
        const auto encoding = QStringConverter::encodingForData(
            QByteArrayView(m_buffer.get(), qMin<qsizetype>(m_end, 16384)));
        if (encoding && *encoding != QStringConverter::Utf8) {
            m_file.close();
            m_file.setFileName(path);
            if (!m_file.open(QIODevice::ReadOnly | QIODevice::Text))
                return false;
            m_stream.reset(new QTextStream(&m_file));
            m_buffer.reset();
            m_pos = m_end = 0;
            return true;
        }
        m_empty = m_end == 0;
        skipByteOrderMark();
        return true;
    }

    // True when the file holds no text at all (QTextStream::atEnd before the first line).
    bool isEmpty() const { return m_stream ? m_stream->atEnd() : m_empty; }

    // False for files read through QTextStream: their lines have no byte offsets.
    bool hasOffsets() const { return !m_stream; }

    qint64 size() const { return m_size; }

    // The average line length in the first block, to size the result lists.
    double bytesPerLine() const
    {
        if (m_stream)
            return 32;
        const qsizetype n = qMin<qsizetype>(m_end, 1 << 16);
        const qsizetype lines = std::count(m_buffer.get(), m_buffer.get() + n, '\n');
        return lines > 0 ? double(n) / double(lines) : double(qMax<qint64>(m_size, 1));
    }

    // Back to the first line.
    void rewind()
    {
        if (m_stream) {
            m_stream->seek(0);
            return;
        }
        seekRaw(0);
        skipByteOrderMark();
    }

    // Moves to the line that starts at `offset` (> 0). False when no line starts there.
    bool seekLine(qint64 offset)
    {
        if (m_stream || offset <= 0 || offset > m_size)
            return false;
        seekRaw(offset - 1);
        if (m_end == 0 || m_buffer[0] != '\n')
            return false;
        m_pos = 1;
        return true;
    }

    bool next(Line &line)
    {
        // The common cases: a whole ASCII line in the block, ended by "\n" or "\r\n".
        if (m_pos < m_end && m_blockAscii) {
            const char *start = m_buffer.get() + m_pos;
            const char *nl =
                static_cast<const char *>(std::memchr(start, '\n', size_t(m_end - m_pos)));
            if (nl) {
                const char *stop = nl;
                if (m_blockHasCR && nl > start && nl[-1] == '\r')
                    --stop;
                if (!m_blockHasCR || !std::memchr(start, '\r', size_t(stop - start))) {
                    line.ascii = true;
                    line.data = start;
                    line.size = stop - start;
                    line.offset = m_bufferOffset + m_pos;
                    m_pos = (nl - m_buffer.get()) + 1;
                    return true;
                }
            }
        }
        return nextSlow(line);
    }

private:
    bool nextSlow(Line &line)
    {
        if (m_stream) {
            if (m_stream->atEnd())
                return false;
            line.ascii = false;
            line.text = m_stream->readLine();
            return true;
        }
        for (;;) {
            if (m_pos < m_end) {
                const char *start = m_buffer.get() + m_pos;
                const char *nl =
                    static_cast<const char *>(std::memchr(start, '\n', size_t(m_end - m_pos)));
                if (nl || m_eof) {
                    const char *stop = nl ? nl : m_buffer.get() + m_end;
                    line.offset = m_bufferOffset + m_pos;
                    m_pos = (stop - m_buffer.get()) + (nl ? 1 : 0);
                    finish(line, start, stop - start, nl != nullptr);
                    return true;
                }
            } else if (m_eof) {
                return false;
            }
            fill();
        }
    }

    void seekRaw(qint64 offset)
    {
        m_file.seek(offset);
        m_bufferOffset = offset;
        m_pos = m_end = 0;
        m_eof = false;
        fill();
    }

    void skipByteOrderMark()
    {
        if (m_bufferOffset == 0 && m_end >= 3 &&
            std::memcmp(m_buffer.get(), "\xEF\xBB\xBF", 3) == 0)
            m_pos = 3;
    }

    // Keeps the unread bytes and reads the next block after them.
    void fill()
    {
        if (m_pos > 0) {
            std::memmove(m_buffer.get(), m_buffer.get() + m_pos, size_t(m_end - m_pos));
            m_bufferOffset += m_pos;
            m_end -= m_pos;
            m_pos = 0;
        }
        if (m_end == m_capacity) {
            std::unique_ptr<char[]> bigger(new char[size_t(m_capacity * 2 + kLinePadding)]());
            std::memcpy(bigger.get(), m_buffer.get(), size_t(m_end));
            m_buffer = std::move(bigger);
            m_capacity *= 2;
        }
        const qint64 got = m_file.read(m_buffer.get() + m_end, m_capacity - m_end);
        if (got <= 0)
            m_eof = true;
        else
            m_end += got;
        const size_t n = size_t(qMax<qsizetype>(m_end, 0));
        m_blockAscii = allAscii(m_buffer.get(), qsizetype(n));
        m_blockHasCR = n > 0 && std::memchr(m_buffer.get(), '\r', n) != nullptr;
    }

    void finish(Line &line, const char *p, qsizetype n, bool hasNewline)
    {
        if (!m_blockAscii && !allAscii(p, n)) {
            // Decoded as the stream decodes it: the line end included, so that a broken
            // sequence at its end reads as it does before '\n'; at the end of the file an
            // unfinished sequence is dropped. Then every '\r' goes.
            QStringDecoder decoder(QStringConverter::Utf8,
                                   QStringConverter::Flag::ConvertInitialBom);
            line.text = decoder.decode(QByteArrayView(p, n + (hasNewline ? 1 : 0)));
            if (hasNewline)
                line.text.chop(1);
            line.text.remove(QLatin1Char('\r'));
            line.ascii = false;
            return;
        }
        line.ascii = true;
        line.data = p;
        line.size = n;
        if (m_blockHasCR) {
            const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(n)));
            if (cr) {
                const char *q = cr;
                while (q < p + n && *q == '\r')
                    ++q;
                if (q == p + n) { // only a line end "\r\n" (or "\r\r\n")
                    line.size = cr - p;
                } else {
                    m_scratch.clear();
                    for (qsizetype i = 0; i < n; ++i) {
                        if (p[i] != '\r')
                            m_scratch.push_back(p[i]);
                    }
                    line.size = qsizetype(m_scratch.size());
                    m_scratch.resize(m_scratch.size() + kLinePadding, '\0');
                    line.data = m_scratch.data();
                }
            }
        }
    }

    QFile m_file;
    std::unique_ptr<QTextStream> m_stream; // files in UTF-16 or UTF-32
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_capacity = 0;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    qint64 m_bufferOffset = 0;
    qint64 m_size = 0;
    bool m_eof = false;
    bool m_empty = false;
    bool m_blockAscii = true;
    bool m_blockHasCR = false;
    std::string m_scratch;
};

// ---------------------------------------------------------------------------------------------
// Format

struct Format
{
    char delimiter = '\t';
    bool header = true;
    int idColumn = 1;
    int posColumn = 2;
    int pColumn = 3;
    int maxColumn = 3;
    const ColumnChoice *choice = nullptr; // columns chosen for the file (formats.h)
};

int findColumn(const QStringList &fields, bool (*test)(const QString &))
{
    for (int i = 0; i < fields.size(); ++i) {
        if (test(fields.at(i)))
            return i + 1;
    }
    return 0;
}

// A chosen column set: the comment lines and the header line are passed over.
void skipToRows(LineSource &source, const ColumnChoice &choice)
{
    source.rewind();
    if (!choice.header)
        return;
    Line line;
    while (source.next(line)) {
        const bool comment =
            line.ascii ? isCommentLine(std::string_view(line.data, size_t(line.size)), choice)
                       : isCommentLine(QStringView(line.text), choice);
        if (!comment && !line.isEmpty())
            return;
    }
}

// Reads the first line for the delimiter, the header test and the columns; leaves the source
// at the first data row.
ReadError detectFormat(LineSource &source, Format *format, const ColumnChoice *choice = nullptr)
{
    Format f;
    if (choice) {
        f.choice = choice;
        f.header = choice->header;
        skipToRows(source, *choice);
        *format = f;
        return ReadError::None;
    }
    if (!source.isEmpty()) {
        Line line;
        const QString first = source.next(line) ? line.toString() : QString();
        QChar delimiter;
        if (first.contains(QLatin1Char('\t')))
            delimiter = QLatin1Char('\t');
        else if (first.contains(QLatin1Char(' ')))
            delimiter = QLatin1Char(' ');
        else if (first.contains(QLatin1Char(',')))
            delimiter = QLatin1Char(',');
        else
            return ReadError::UnknownDelimiter;
        f.delimiter = char(delimiter.unicode());
        const QStringList fields = first.split(delimiter, Qt::KeepEmptyParts, Qt::CaseSensitive);
        if (fields.size() < 3)
            return ReadError::TooFewColumns;
        f.header = false;
        for (const QString &field : fields) {
            if (!isNumericField(field)) {
                f.header = true;
                break;
            }
        }
        if (f.header) {
            f.posColumn = findColumn(fields, [](const QString &s) {
                return s.contains(QLatin1String("pos"), Qt::CaseInsensitive);
            });
            f.pColumn = findColumn(fields, [](const QString &s) {
                return s.contains(QLatin1String("pval"), Qt::CaseInsensitive) ||
                       s.contains(QLatin1String("p-val"), Qt::CaseInsensitive) ||
                       s == QLatin1String("P") || s == QLatin1String("p");
            });
            f.idColumn = findColumn(fields, [](const QString &s) {
                return s.contains(QLatin1String("chr"), Qt::CaseInsensitive) ||
                       s.contains(QLatin1String("some"), Qt::CaseInsensitive) ||
                       s.contains(QLatin1String("id"), Qt::CaseInsensitive);
            });
            if (f.posColumn == 0 || f.pColumn == 0 || f.idColumn == 0)
                return ReadError::IncorrectColumns;
        }
        source.rewind();
        if (f.header)
            source.next(line);
    }
    f.maxColumn = std::max({f.idColumn, f.posColumn, f.pColumn});
    *format = f;
    return ReadError::None;
}

// The three fields of a row. ASCII rows give byte ranges, other rows QStrings.
struct Fields
{
    const char *idBegin, *idEnd, *pBegin, *pEnd, *posBegin, *posEnd;
    QString id, p, pos;
};

class Splitter
{
public:
    explicit Splitter(const Format &f) : m_format(f), m_starts(size_t(f.maxColumn) + 2)
    {
#ifdef __SSE2__
        m_delimiters = _mm_set1_epi8(f.delimiter);
#endif
    }

    // False when the row has fewer fields than the highest column used.
    bool split(const Line &line, Fields &fields)
    {
        if (m_format.choice)
            return splitChosen(line, fields);
        if (!line.ascii) {
            const QStringList parts = line.text.split(QLatin1Char(m_format.delimiter),
                                                      Qt::KeepEmptyParts, Qt::CaseSensitive);
            if (parts.size() < m_format.maxColumn)
                return false;
            fields.id = parts.at(m_format.idColumn - 1);
            fields.p = parts.at(m_format.pColumn - 1);
            fields.pos = parts.at(m_format.posColumn - 1);
            return true;
        }
        const char *base = line.data;
        const qsizetype size = line.size;
        const int n = m_format.maxColumn;
        const char **starts = m_starts.data(); // field k spans starts[k] to starts[k + 1] - 1
        starts[1] = base;
        int k = 1; // fields found so far
        for (qsizetype offset = 0; offset < size && k <= n; offset += 16) {
            unsigned mask = delimiterMask(base + offset);
            if (size - offset < 16)
                mask &= (1u << (size - offset)) - 1;
            for (; mask != 0 && k <= n; mask &= mask - 1)
                starts[++k] = base + offset + qCountTrailingZeroBits(mask) + 1;
        }
        if (k < n)
            return false;
        if (k == n)
            starts[n + 1] = base + size + 1;
        fields.idBegin = starts[m_format.idColumn];
        fields.idEnd = starts[m_format.idColumn + 1] - 1;
        fields.pBegin = starts[m_format.pColumn];
        fields.pEnd = starts[m_format.pColumn + 1] - 1;
        fields.posBegin = starts[m_format.posColumn];
        fields.posEnd = starts[m_format.posColumn + 1] - 1;
        return true;
    }

    // Lines that are not rows: empty ones, and the comment lines of a chosen column set.
    bool skips(const Line &line) const
    {
        if (line.isEmpty())
            return true;
        if (!m_format.choice)
            return false;
        return line.ascii
                   ? isCommentLine(std::string_view(line.data, size_t(line.size)), *m_format.choice)
                   : isCommentLine(QStringView(line.text), *m_format.choice);
    }

    // The p-value field's value: P, or -log10 P as such when the chosen column holds it.
    PValue pValue(const char *begin, const char *end, double *result) const
    {
        if (!minusLog10Column())
            return pValueFromBytes(begin, end, result);
        return minusLog10Value(QString::fromLatin1(begin, end - begin), result);
    }

    PValue pValue(const QString &field, double *result) const
    {
        if (!minusLog10Column())
            return pValueFromText(field, result);
        return minusLog10Value(field, result);
    }

private:
    bool minusLog10Column() const
    {
        return m_format.choice && m_format.choice->minusLog10;
    }

    // A -log10 P field: a number as QString::toDouble reads it. An infinite value (P = 0) is
    // skipped, as a p-value of 0 is.
    static PValue minusLog10Value(const QString &field, double *result)
    {
        bool ok = false;
        const double v = field.toDouble(&ok);
        if (!ok || std::isnan(v))
            return PValue::Invalid;
        if (std::isinf(v))
            return PValue::Zero;
        *result = v;
        return PValue::FromDigits; // already -log10
    }

    bool splitChosen(const Line &line, Fields &fields)
    {
        const ColumnChoice &c = *m_format.choice;
        if (line.ascii) {
            std::string_view id, pos, p;
            if (!chosenFields(c, std::string_view(line.data, size_t(line.size)), &id, &pos, &p))
                return false;
            fields.idBegin = id.data();
            fields.idEnd = id.data() + id.size();
            fields.posBegin = pos.data();
            fields.posEnd = pos.data() + pos.size();
            fields.pBegin = p.data();
            fields.pEnd = p.data() + p.size();
            return true;
        }
        QStringView id, pos, p;
        if (!chosenFields(c, QStringView(line.text), &id, &pos, &p))
            return false;
        fields.id = id.toString();
        fields.pos = pos.toString();
        fields.p = p.toString();
        return true;
    }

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

    Format m_format;
    std::vector<const char *> m_starts;
#ifdef __SSE2__
    __m128i m_delimiters;
#endif
};

inline bool isMissing(const char *begin, const char *end)
{
    return end - begin == 2 && begin[0] == 'N' && begin[1] == 'A';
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
        return setText(label);
    }

    const QString &text() const { return m_text; }

private:
    Q_NEVER_INLINE bool setBytes(const char *begin, size_t n)
    {
        m_bytes.assign(begin, n);
        m_haveBytes = true;
        return setText(QString::fromLatin1(begin, qsizetype(n)));
    }

    bool setText(const QString &label)
    {
        if (m_haveText && label == m_text)
            return false;
        m_text = label;
        m_haveText = true;
        return true;
    }

    std::string m_bytes;
    bool m_haveBytes = false;
    QString m_text;
    bool m_haveText = false;
};

// ---------------------------------------------------------------------------------------------
// The genome-wide read

constexpr qsizetype kMaxLabelOffsets = qsizetype(1) << 16;

class GenomeBuilder
{
public:
    GenomeBuilder(GenomeData &out, bool recordOffsets) : m_out(out), m_recordOffsets(recordOffsets)
    {
    }

    // False when the row ends the read with an error.
    bool row(const Line &line, Splitter &splitter, Fields &fields)
    {
        if (splitter.skips(line))
            return true;
        if (!splitter.split(line, fields))
            return fail(ReadError::RowTooShort);
        double value;
        int position;
        PValue p;
        if (line.ascii) {
            if (m_labels.changeAscii(fields.idBegin, fields.idEnd))
                labelChanged(line.offset);
            if (isMissing(fields.pBegin, fields.pEnd))
                return true;
            p = splitter.pValue(fields.pBegin, fields.pEnd, &value);
            if (p == PValue::Invalid)
                return fail(ReadError::NonNumericPValue);
            if (p == PValue::Zero)
                return true;
            if (!positionFromBytes(fields.posBegin, fields.posEnd, &position))
                return fail(ReadError::NonIntegerPosition);
        } else {
            if (m_labels.changeText(fields.id))
                labelChanged(line.offset);
            if (fields.p == QLatin1String("NA"))
                return true;
            p = splitter.pValue(fields.p, &value);
            if (p == PValue::Invalid)
                return fail(ReadError::NonNumericPValue);
            if (p == PValue::Zero)
                return true;
            if (!positionFromText(fields.pos, &position))
                return fail(ReadError::NonIntegerPosition);
        }
        accept(minusLog10(p, value), position);
        return true;
    }

    void finish()
    {
        m_out.value.resize(m_count);
        m_out.pos.resize(m_count);
        if (m_count < 2) {
            fail(ReadError::TooFewRowsGenome);
            return;
        }
        closeRun();
    }

private:
    void labelChanged(qint64 offset)
    {
        m_sameAsRun = m_runOpen && m_labels.text() == m_runLabel;
        // A file whose chromosome column changes on every row (an id column taken for it)
        // would make the table as large as the file; labels past the limit are read from
        // the top.
        QHash<QString, qint64> &firstRow = m_out.offsets.firstRow;
        if (m_recordOffsets && firstRow.size() < kMaxLabelOffsets &&
            !firstRow.contains(m_labels.text()))
            firstRow.insert(m_labels.text(), offset);
    }

    void accept(double value, int position)
    {
        const int stored = position / 100;
        const qsizetype index = m_count;
        int x;
        if (!m_runOpen || !m_sameAsRun) {
            if (m_runOpen)
                closeRun();
            m_previous = index == 0 ? 0 : m_lastX;
            m_firstStored = stored;
            m_runLabel = m_labels.text();
            m_runOpen = true;
            m_sameAsRun = true;
            x = wrapped(qint64(m_previous) + 1);
            m_out.runs.startIndex.append(int(index));
            m_out.runs.startValue.append(x);
        } else {
            x = wrapped(qint64(stored) - m_firstStored + m_previous + 1);
        }
        if (m_count == m_filled)
            grow();
        m_values[m_count] = value;
        m_positions[m_count] = x;
        ++m_count;
        m_lastX = x;
    }

    // The lists are written in place, a stretch of them made ready at a time; finish() cuts
    // them to the rows written.
    void grow()
    {
        m_filled = m_count + (qsizetype(1) << 16);
        m_out.value.resize(m_filled);
        m_out.pos.resize(m_filled);
        m_values = m_out.value.data();
        m_positions = m_out.pos.data();
    }

    void closeRun()
    {
        RunTable &runs = m_out.runs;
        runs.endIndex.append(int(m_count - 1));
        runs.endValue.append(m_lastX);
        runs.tag.append(m_runLabel);
        runs.colorValue.append(!runs.colorValue.isEmpty() && runs.colorValue.last() == 255 ? 50
                                                                                           : 255);
    }

    bool fail(ReadError error)
    {
        m_out.error = error;
        return false;
    }

    GenomeData &m_out;
    bool m_recordOffsets;
    LabelMemo m_labels;
    double *m_values = nullptr;
    int *m_positions = nullptr;
    qsizetype m_count = 0;    // rows accepted
    qsizetype m_filled = 0;   // rows the lists hold
    bool m_sameAsRun = false; // the last split row's label is that of the open run
    bool m_runOpen = false;
    QString m_runLabel;
    int m_firstStored = 0;
    int m_previous = 0;
    int m_lastX = 0;
};

// Asks for huge pages under a large list's storage: filling 100 MiB of fresh memory page by
// page costs far more in page faults than reading the rows.
void adviseHugePages(void *data, qsizetype bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr quintptr huge = quintptr(2) << 20;
    const quintptr begin = (quintptr(data) + huge - 1) & ~(huge - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

// Room for the points of a file of this size, from the length of its first lines. What is
// reserved but never filled costs address space only.
qsizetype expectedRows(const LineSource &source)
{
    const double rows = double(source.size()) / qMax(source.bytesPerLine(), 4.0);
    return qsizetype(qMin(rows * 1.1 + 16.0, double(1 << 28)));
}

} // namespace

GenomeData readGenome(const QString &path, const ColumnChoice *choice)
{
    GenomeData out;
    out.offsets.stamp = fileStamp(path);
    LineSource source;
    if (!source.open(path, qsizetype(1) << 20)) {
        out.error = ReadError::CannotOpen;
        return out;
    }
    Format format;
    out.error = detectFormat(source, &format, choice);
    if (out.error != ReadError::None)
        return out;

    const qsizetype rows = expectedRows(source);
    out.pos.reserve(rows);
    out.value.reserve(rows);
    adviseHugePages(out.pos.data(), out.pos.capacity() * qsizetype(sizeof(int)));
    adviseHugePages(out.value.data(), out.value.capacity() * qsizetype(sizeof(double)));
    GenomeBuilder builder(out, source.hasOffsets());
    Splitter splitter(format);
    Fields fields;
    Line line;
    bool ok = true;
    while (ok && source.next(line))
        ok = builder.row(line, splitter, fields);
    if (ok)
        builder.finish();
    if (out.error != ReadError::None) {
        const ReadError error = out.error;
        out = GenomeData();
        out.error = error;
    }
    return out;
}

namespace {

// The rows of one label, in the block where it first occurs.
class ChromosomeBuilder
{
public:
    ChromosomeBuilder(ChromosomeData &out, const QString &label) : m_out(out), m_label(label)
    {
        // oldID starts as an empty string, so the empty label counts as already seen.
        m_previousSelected = label.isEmpty();
        m_labelAscii = true;
        for (QChar c : label) {
            if (c.unicode() >= 0x80)
                m_labelAscii = false;
        }
        if (m_labelAscii)
            m_labelBytes = label.toLatin1().toStdString();
    }

    enum Step { Continue, Stop, Failed };

    Step row(const Line &line, Splitter &splitter, Fields &fields)
    {
        if (splitter.skips(line))
            return Continue;
        if (!splitter.split(line, fields))
            return fail(ReadError::RowTooShort);
        const bool selected =
            line.ascii ? isSelected(fields.idBegin, fields.idEnd) : isSelected(fields.id);
        if (m_previousSelected && !selected)
            return Stop;
        m_previousSelected = selected;
        if (!selected)
            return Continue;
        double value;
        int position;
        if (line.ascii) {
            if (isMissing(fields.pBegin, fields.pEnd))
                return Continue;
            const PValue p = splitter.pValue(fields.pBegin, fields.pEnd, &value);
            if (p == PValue::Invalid)
                return fail(ReadError::NonNumericPValue);
            if (p == PValue::Zero)
                return Continue;
            m_out.value.append(minusLog10(p, value));
            if (!positionFromBytes(fields.posBegin, fields.posEnd, &position))
                return fail(ReadError::NonIntegerPosition);
        } else {
            if (fields.p == QLatin1String("NA"))
                return Continue;
            const PValue p = splitter.pValue(fields.p, &value);
            if (p == PValue::Invalid)
                return fail(ReadError::NonNumericPValue);
            if (p == PValue::Zero)
                return Continue;
            m_out.value.append(minusLog10(p, value));
            if (!positionFromText(fields.pos, &position))
                return fail(ReadError::NonIntegerPosition);
        }
        m_out.pos.append(position);
        return Continue;
    }

    // The row's label is the selected one (for the check of a row found through an offset).
    bool rowIsSelected(const Line &line, Splitter &splitter, Fields &fields)
    {
        if (splitter.skips(line) || !splitter.split(line, fields))
            return false;
        return line.ascii ? isSelected(fields.idBegin, fields.idEnd) : isSelected(fields.id);
    }

    void finish()
    {
        if (m_out.pos.size() < 2)
            fail(ReadError::TooFewRowsChromosome);
    }

private:
    bool isSelected(const char *begin, const char *end)
    {
        if (m_labels.changeAscii(begin, end))
            m_selected = m_labelAscii && size_t(end - begin) == m_labelBytes.size() &&
                         std::memcmp(begin, m_labelBytes.data(), m_labelBytes.size()) == 0;
        return m_selected;
    }

    bool isSelected(const QString &id)
    {
        if (m_labels.changeText(id))
            m_selected = id == m_label;
        return m_selected;
    }

    Step fail(ReadError error)
    {
        m_out.error = error;
        return Failed;
    }

    ChromosomeData &m_out;
    QString m_label;
    bool m_labelAscii;
    std::string m_labelBytes;
    LabelMemo m_labels;
    bool m_selected = false;
    bool m_previousSelected;
};

} // namespace

ChromosomeData readChromosome(const QString &path, const QString &label,
                              const LabelOffsets *offsets, const ColumnChoice *choice)
{
    ChromosomeData out;
    LineSource source;
    if (!source.open(path, qsizetype(1) << 18)) {
        out.error = ReadError::CannotOpen;
        return out;
    }
    Format format;
    out.error = detectFormat(source, &format, choice);
    if (out.error != ReadError::None)
        return out;

    Splitter splitter(format);
    Fields fields;
    Line line;

    // Rows before the label's first row are only split to see their label; the whole read
    // split them all, so in an unchanged file they can be passed over. The row found there
    // must carry the label, or the read starts from the top after all.
    if (offsets && !label.isEmpty() && source.hasOffsets()) {
        const auto found = offsets->firstRow.constFind(label);
        if (found != offsets->firstRow.constEnd() && offsets->stamp == fileStamp(path)) {
            ChromosomeBuilder probe(out, label);
            if (source.seekLine(found.value()) && source.next(line) &&
                probe.rowIsSelected(line, splitter, fields)) {
                source.seekLine(found.value());
                // In a file sorted by chromosome the block ends where the next label begins.
                qint64 next = source.size();
                for (const qint64 offset : offsets->firstRow) {
                    if (offset > found.value() && offset < next)
                        next = offset;
                }
                const double rows = double(next - found.value()) / qMax(source.bytesPerLine(), 4.0);
                out.pos.reserve(qsizetype(qMin(rows * 1.1 + 16.0, double(1 << 28))));
                out.value.reserve(out.pos.capacity());
            } else {
                if (format.choice) {
                    skipToRows(source, *format.choice);
                } else {
                    source.rewind();
                    if (format.header && !source.isEmpty())
                        source.next(line);
                }
            }
        }
    }

    ChromosomeBuilder builder(out, label);
    ChromosomeBuilder::Step step = ChromosomeBuilder::Continue;
    while (step == ChromosomeBuilder::Continue && source.next(line))
        step = builder.row(line, splitter, fields);
    if (step != ChromosomeBuilder::Failed)
        builder.finish();
    if (out.error != ReadError::None) {
        const ReadError error = out.error;
        out = ChromosomeData();
        out.error = error;
    }
    return out;
}

bool minusLog10FromText(const char *begin, const char *end, double *result)
{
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
    *result = minusLog10(kind, r);
    return true;
}

} // namespace quorvel
