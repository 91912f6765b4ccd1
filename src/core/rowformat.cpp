#include "rowformat_p.h"

namespace quorvel {

RowFormat rowFormatFor(const ColumnChoice &choice)
{
    RowFormat f;
    f.header = choice.header;
    f.chromosomeColumn = choice.chromosome;
    f.positionColumn = choice.variant ? choice.chromosome : choice.position;
    f.pValueColumn = choice.pvalue;
    f.minusLog10Column = choice.minusLog10;
    f.checkValues = true;
    switch (choice.delimiter) {
    case Delimiter::Tab:
        f.delimiter = '\t';
        break;
    case Delimiter::Comma:
        f.delimiter = ',';
        break;
    case Delimiter::Space:
    case Delimiter::WhiteSpace:
        f.delimiter = ' ';
        break;
    }
    // What the fields above say is read by the fast split; the rest needs the choice.
    if (choice.delimiter == Delimiter::WhiteSpace || !choice.commentPrefix.isEmpty() ||
        choice.variant || choice.formatColumn >= 0 || choice.testColumn >= 0)
        f.chosen = choice;
    return f;
}

bool rowFormatForFile(const QString &path, const ColumnOptions &options,
                      std::optional<RowFormat> *format, QString *error)
{
    std::optional<ColumnChoice> choice;
    if (!columnChoiceForFile(path, options, &choice, error))
        return false;
    *format = choice ? std::optional(rowFormatFor(*choice)) : std::nullopt;
    return true;
}

namespace rows {

namespace {

inline char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Whether ASCII bytes contain a lower-case ASCII needle, ignoring case (as QString::contains
// with Qt::CaseInsensitive does for ASCII text).
bool containsNoCase(const char *begin, const char *end, const char *needle)
{
    const std::ptrdiff_t n = std::ptrdiff_t(std::strlen(needle));
    for (const char *p = begin; end - p >= n; ++p) {
        std::ptrdiff_t i = 0;
        while (i < n && lower(p[i]) == needle[i])
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

// One field of the first line. Plain ASCII fields are tested as bytes; others are decoded the
// way the stream decodes them.
struct HeaderField
{
    const char *begin;
    const char *end;
    bool terminated; // a delimiter or the line end follows
    bool plain;

    QString text() const { return decodeUtf8(begin, end, terminated); }

    bool isNumeric() const
    {
        return plain ? decimal::isNumericBytes(begin, end) : decimal::isNumericField(text());
    }

    bool isPosition() const
    {
        return plain ? containsNoCase(begin, end, "pos")
                     : text().contains(QLatin1String("pos"), Qt::CaseInsensitive);
    }

    // A field holding "log" is never the p-value column: it holds -log10 P
    // ("neglog10_pval_meta", "log10_pval"), which read as P would draw every peak at the bottom.
    bool isPValue() const
    {
        if (plain) {
            return (containsNoCase(begin, end, "pval") || containsNoCase(begin, end, "p-val") ||
                    (end - begin == 1 && (*begin == 'P' || *begin == 'p'))) &&
                   !containsNoCase(begin, end, "log");
        }
        const QString s = text();
        return (s.contains(QLatin1String("pval"), Qt::CaseInsensitive) ||
                s.contains(QLatin1String("p-val"), Qt::CaseInsensitive) ||
                s == QLatin1String("P") || s == QLatin1String("p")) &&
               !s.contains(QLatin1String("log"), Qt::CaseInsensitive);
    }

    bool isChromosome() const
    {
        if (plain) {
            return containsNoCase(begin, end, "chr") || containsNoCase(begin, end, "some") ||
                   containsNoCase(begin, end, "id");
        }
        const QString s = text();
        return s.contains(QLatin1String("chr"), Qt::CaseInsensitive) ||
               s.contains(QLatin1String("some"), Qt::CaseInsensitive) ||
               s.contains(QLatin1String("id"), Qt::CaseInsensitive);
    }
};

// The fields of the first line one by one, without a list of them all: a first line of
// 100 MB holds tens of millions of fields.
class HeaderFields
{
public:
    HeaderFields(const char *begin, const char *end, bool newline, bool ascii, char delimiter)
        : m_next(begin), m_end(end), m_newline(newline), m_ascii(ascii), m_delimiter(delimiter)
    {
    }

    bool next(HeaderField *field)
    {
        if (m_done)
            return false;
        const char *begin = m_next;
        const char *stop =
            static_cast<const char *>(std::memchr(begin, m_delimiter, size_t(m_end - begin)));
        m_done = !stop;
        if (!stop)
            stop = m_end;
        m_next = stop + 1;
        const std::ptrdiff_t n = stop - begin;
        *field = {begin, stop, !m_done || m_newline,
                  m_ascii || (allAscii(begin, n) && !std::memchr(begin, '\r', size_t(n)))};
        return true;
    }

private:
    const char *m_next;
    const char *m_end;
    bool m_newline;
    bool m_ascii;
    char m_delimiter;
    bool m_done = false;
};

} // namespace

ReadError detectRowFormat(LineSource &source, RowFormat *format)
{
    RowFormat f;
    if (!source.isEmpty()) {
        Line line;
        if (!source.next(line))
            line = Line();
        // A line of a UTF-16 file is looked at in UTF-8, which keeps its delimiters and its
        // other characters apart just as well.
        QByteArray utf8;
        if (line.kind == Line::Text) {
            utf8 = line.text.toUtf8();
            line.data = utf8.constData();
            line.size = utf8.size();
            line.kind = Line::Utf8;
            line.newline = true;
        }
        const char *begin = line.data;
        const char *end = line.data + line.size;
        const size_t n = size_t(line.size);
        // The delimiter bytes are ASCII: they stand in the bytes where they stand in the text.
        if (n > 0 && std::memchr(begin, '\t', n))
            f.delimiter = '\t';
        else if (n > 0 && std::memchr(begin, ' ', n))
            f.delimiter = ' ';
        else if (n > 0 && std::memchr(begin, ',', n))
            f.delimiter = ',';
        else
            return ReadError::UnknownDelimiter;
        const char *second = static_cast<const char *>(std::memchr(begin, f.delimiter, n));
        if (!std::memchr(second + 1, f.delimiter, size_t(end - second - 1)))
            return ReadError::TooFewColumns;

        const bool ascii = line.kind == Line::Ascii;
        HeaderFields fields(begin, end, line.newline, ascii, f.delimiter);
        HeaderField field;
        f.header = false;
        while (!f.header && fields.next(&field))
            f.header = !field.isNumeric();
        if (f.header) {
            int pos = -1, p = -1, id = -1;
            HeaderFields columns(begin, end, line.newline, ascii, f.delimiter);
            for (int i = 0; (pos < 0 || p < 0 || id < 0) && columns.next(&field); ++i) {
                if (pos < 0 && field.isPosition())
                    pos = i;
                if (p < 0 && field.isPValue())
                    p = i;
                if (id < 0 && field.isChromosome())
                    id = i;
            }
            if (pos < 0 || p < 0 || id < 0)
                return ReadError::IncorrectColumns;
            f.positionColumn = pos;
            f.pValueColumn = p;
            f.chromosomeColumn = id;
        }
        startAtData(source, f);
    }
    *format = f;
    return ReadError::None;
}

namespace {

QString lineText(const Line &line)
{
    if (line.kind == Line::Text)
        return line.text;
    return decodeUtf8(line.data, line.data + line.size, line.newline);
}

Delimiter delimiterOf(const RowFormat &format)
{
    if (format.chosen)
        return format.chosen->delimiter;
    return format.delimiter == ','   ? Delimiter::Comma
           : format.delimiter == ' ' ? Delimiter::Space
                                     : Delimiter::Tab;
}

} // namespace

qint64 startAtData(LineSource &source, const RowFormat &format)
{
    source.rewind();
    Line line;
    if (format.chosen || format.checkValues) {
        // Columns chosen: past the lines that are no rows and the header (formats.h), which
        // is the first line that is neither, or the '#' line right before it.
        if (!format.header)
            return 0;
        const Splitter splitter(format);
        qint64 passed = 0;
        QString before; // the last line passed that is not empty, when it starts with '#'
        while (source.next(line)) {
            ++passed;
            if (line.isEmpty())
                continue;
            if (splitter.skips(line)) {
                before = lineText(line);
                if (!before.startsWith(QLatin1Char('#')))
                    before.clear();
                continue;
            }
            if (before.isEmpty() || !namesColumns(before, lineText(line), delimiterOf(format)))
                return passed;
            // This line is the first row: the source goes back to its start.
            source.rewind();
            for (qint64 i = 1; i < passed; ++i)
                source.next(line);
            return passed - 1;
        }
        return passed;
    }
    if (format.header && !source.isEmpty() && source.next(line))
        return 1;
    return 0;
}

bool Splitter::isComment(const Line &line) const
{
    if (line.kind == Line::Text) {
        return line.text.startsWith(QLatin1Char('#')) ||
               (m_format.chosen && isCommentLine(QStringView(line.text), *m_format.chosen));
    }
    // '#' and the prefix are ASCII: they stand in the bytes as in the text.
    return line.data[0] == '#' ||
           (m_format.chosen &&
            isCommentLine(std::string_view(line.data, size_t(line.size)), *m_format.chosen));
}

bool Splitter::splitChosen(const Line &line, Fields &fields) const
{
    const ColumnChoice &c = *m_format.chosen;
    if (line.kind == Line::Ascii) {
        std::string_view id, pos, p;
        if (!chosenFields(c, std::string_view(line.data, size_t(line.size)), &id, &pos, &p))
            return false;
        fields.ascii = true;
        fields.idBegin = id.data();
        fields.idEnd = id.data() + id.size();
        fields.posBegin = pos.data();
        fields.posEnd = pos.data() + pos.size();
        fields.pBegin = p.data();
        fields.pEnd = p.data() + p.size();
        return true;
    }
    const QString text = line.kind == Line::Text
                             ? line.text
                             : decodeUtf8(line.data, line.data + line.size, line.newline);
    QStringView id, pos, p;
    if (!chosenFields(c, QStringView(text), &id, &pos, &p))
        return false;
    fields.ascii = false;
    fields.id = id.toString();
    fields.pos = pos.toString();
    fields.p = p.toString();
    return true;
}

bool Splitter::splitText(const Line &line, Fields &fields) const
{
    const QStringList parts =
        line.text.split(QLatin1Char(m_format.delimiter), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() <= m_format.lastColumn())
        return false;
    fields.ascii = false;
    fields.id = parts.at(m_format.chromosomeColumn);
    fields.p = parts.at(m_format.pValueColumn);
    fields.pos = parts.at(m_format.positionColumn);
    return true;
}

bool checks::beyondDoubleRange(const char *begin, const char *end)
{
    while (begin < end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r')))
        ++begin;
    while (end > begin && (end[-1] == ' ' || (end[-1] >= '\t' && end[-1] <= '\r')))
        --end;
    decimal::Decimal d;
    return decimal::scanDecimal(begin, end, &d) && d.mantissa != 0 && decimal::aboveDoubleRange(d);
}

bool checks::beyondDoubleRange(const QString &field)
{
    const QByteArray text = field.trimmed().toLatin1();
    return beyondDoubleRange(text.constBegin(), text.constEnd());
}

RowValue checks::invalidPValue(const QString &field, double *value)
{
    if (beyondDoubleRange(field))
        return RowValue::OutOfRange;
    const QString text = field.trimmed();
    if (!text.startsWith(QLatin1Char('<')))
        return RowValue::NonNumericPValue;
    const QString bound = text.mid(1).trimmed();
    double v;
    const decimal::PValue p = decimal::pValueFromText(bound, &v);
    if (p == decimal::PValue::Invalid)
        return beyondDoubleRange(bound) ? RowValue::OutOfRange : RowValue::NonNumericPValue;
    if (p == decimal::PValue::Zero)
        return RowValue::OutOfRange; // below 0: no p-value
    const RowValue c = pValue(p, v, 1.0, p == decimal::PValue::FromDigits && negative(bound));
    if (c != RowValue::Accepted)
        return c;
    *value = decimal::minusLog10(p, v);
    return RowValue::Bound;
}

RowValue checks::invalidPValue(const char *begin, const char *end, double *value)
{
    // Rare: the text's own reading.
    return invalidPValue(QString::fromLatin1(begin, end - begin), value);
}

void Splitter::decodeFields(const Line &line, Fields &fields) const
{
    const char *lineEnd = line.data + line.size;
    auto decode = [&](const char *begin, const char *end) {
        return decodeUtf8(begin, end, end < lineEnd || line.newline);
    };
    fields.id = decode(fields.idBegin, fields.idEnd);
    fields.p = decode(fields.pBegin, fields.pEnd);
    fields.pos = decode(fields.posBegin, fields.posEnd);
}

} // namespace rows
} // namespace quorvel
