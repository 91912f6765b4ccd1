// The reading of a line under a column choice: the fields of a row cut out without copying
// (from the reader's bytes or from a QString alike), the header and comment lines, and the
// choice made from the command line's or the dialog's options.

#include "columnchoice.h"

#include "formats.h"

#include <algorithm>
#include <limits>

namespace quorvel {

// A variant column stands in for the position, and a FORMAT column is of use only with the key to
// look up in it.
bool ColumnChoice::isComplete() const
{
    const bool vcfReady = formatColumn < 0 || !formatKey.isEmpty();
    return chromosome >= 0 && (variant || position >= 0) && pvalue >= 0 && vcfReady;
}

// Gives -1 when nothing is chosen. A position left over beside a variant column is not counted, so
// it cannot make a row seem too short.
int ColumnChoice::lastColumn() const
{
    return std::max({chromosome, variant ? -1 : position, pvalue, formatColumn, testColumn});
}

namespace {

// The cast goes through unsigned char because a plain char may be signed: byte 0xE9 would
// otherwise widen to 0xFFE9 instead of 0x00E9.
inline char16_t code(char c)
{
    return static_cast<unsigned char>(c);
}
inline char16_t code(QChar c)
{
    return c.unicode();
}

// The range is half open, [from, to), and the result points into the caller's text, so it is valid
// only as long as that text is.
inline std::string_view part(std::string_view v, qsizetype from, qsizetype to)
{
    return v.substr(size_t(from), size_t(to - from));
}
inline QStringView part(QStringView v, qsizetype from, qsizetype to)
{
    return v.mid(from, to - from);
}

template <typename View> bool startsWithPrefix(View line, const QString &prefix)
{
    // An empty prefix matches no line, which is how a choice without a comment prefix ends up with
    // no comment lines.
    if (prefix.isEmpty() || qsizetype(line.size()) < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (code(line[size_t(i)]) != prefix.at(i).unicode())
            return false;
    }
    return true;
}

// Equal lengths make the prefix test a test of the whole text. Two empty texts are let through
// first, since startsWithPrefix() refuses an empty prefix.
template <typename View> bool sameText(View text, const QString &other)
{
    return qsizetype(text.size()) == other.size() &&
           (other.isEmpty() || startsWithPrefix(text, other));
}

inline bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Calls `field(index, begin, end)` for each field of the line up to index `last`; returns the
// number of fields seen.
template <typename View, typename F> int forEachField(View line, Delimiter d, int last, F field)
{
    const qsizetype n = qsizetype(line.size());
    int index = 0;
    // Runs of blanks are skipped before each field, so this branch never gives an empty field, and
    // a blank line gives no field at all.
    if (d == Delimiter::WhiteSpace) {
        qsizetype i = 0;
        while (index <= last) {
            while (i < n && isBlank(code(line[size_t(i)])))
                ++i;
            // Only blanks were left: they end the line without opening another field.
            if (i == n)
                break;
            const qsizetype start = i;
            while (i < n && !isBlank(code(line[size_t(i)])))
                ++i;
            field(index++, start, i);
        }
        return index;
    }
    const char16_t sep = d == Delimiter::Tab ? u'\t' : d == Delimiter::Comma ? u',' : u' ';
    qsizetype start = 0;
    // The loop runs to i == n so that the end of the line closes the last field. "a,,b" gives
    // [0,1), [2,2) and [3,4), the middle one empty; an empty line gives one empty field. Cutting
    // stops once field `last` is done, which spares the rest of a wide row.
    for (qsizetype i = 0; i <= n && index <= last; ++i) {
        if (i == n || code(line[size_t(i)]) == sep) {
            field(index++, start, i);
            start = i + 1;
        }
    }
    return index;
}

// The views point at string literals, which live as long as the program, so a caller may keep them
// after the row's own text is gone.
template <typename View> View missingValue();
template <> std::string_view missingValue<std::string_view>()
{
    return std::string_view("NA");
}
template <> QStringView missingValue<QStringView>()
{
    return QStringView(u"NA");
}

// The `index`-th part of a ':'-separated field, or an empty view past the end.
template <typename View> View colonPart(View field, int index, bool *present = nullptr)
{
    // As in forEachField(), the end of the text closes the last part: for "GT:LP" and index 1, the
    // ':' at 2 sets start to 3 and the end at 5 gives "LP". `present` tells a part that is there
    // but empty from one that is not there.
    const qsizetype n = qsizetype(field.size());
    qsizetype start = 0;
    int k = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || code(field[size_t(i)]) == u':') {
            if (k == index) {
                if (present)
                    *present = true;
                return part(field, start, i);
            }
            ++k;
            start = i + 1;
        }
    }
    if (present)
        *present = false;
    return part(field, n, n);
}

// Cuts the row once, then refines the three views in place: a variant field is split, a sample
// field is narrowed to its key, and a row of another test loses its value. On false the outputs
// may already be partly set, so they must not be used.
template <typename View>
bool chosen(const ColumnChoice &c, View line, View *chromosome, View *position, View *pvalue)
{
    View format, test;
    const int last = c.lastColumn();
    // The tests below are separate ifs, not a chain, because one column may serve several roles.
    const int seen = forEachField(line, c.delimiter, last, [&](int k, qsizetype b, qsizetype e) {
        const View f = part(line, b, e);
        if (k == c.chromosome)
            *chromosome = f;
        if (k == c.position)
            *position = f;
        if (k == c.pvalue)
            *pvalue = f;
        if (k == c.formatColumn)
            format = f;
        if (k == c.testColumn)
            test = f;
    });
    // A row that reaches column `last` gives seen == last + 1. With last = 4, a row of four fields
    // gives seen = 4 and is refused. Without the first test, a choice with no columns would accept
    // a row and leave the outputs unset.
    if (last < 0 || seen <= last)
        return false;
    if (c.variant) {
        // The whole field is kept aside because *chromosome is overwritten before the position is
        // cut from it. "1:12345_A/G" gives "1" and "12345"; a field without ':' gives an empty
        // position.
        const View variant = *chromosome;
        *chromosome = colonPart(variant, 0);
        *position = colonPart(variant, 1);
        // "chr:pos_ref/alt": the position ends at the '_'.
        for (qsizetype i = 0; i < qsizetype(position->size()); ++i) {
            if (code((*position)[size_t(i)]) == u'_') {
                *position = part(*position, 0, i);
                break;
            }
        }
    }
    if (c.formatColumn >= 0) {
        // The key's place in FORMAT, then that part of the sample field.
        int keyIndex = -1;
        // Walks the keys until one matches or colonPart() reports that there are no more. The
        // place is looked up for each row, so rows may order their FORMAT keys differently.
        for (int k = 0;; ++k) {
            bool present = false;
            const View key = colonPart(format, k, &present);
            if (!present)
                break;
            if (qsizetype(key.size()) == c.formatKey.size() && startsWithPrefix(key, c.formatKey)) {
                keyIndex = k;
                break;
            }
        }
        bool present = false;
        // With FORMAT "ES:SE:LP", key "LP" and sample "0.1:0.02:7.3", keyIndex is 2 and the value
        // "7.3". A sample field with fewer parts than FORMAT gives a missing value, as an absent
        // key does.
        const View value = keyIndex >= 0 ? colonPart(*pvalue, keyIndex, &present) : View();
        *pvalue = present ? value : missingValue<View>();
    }
    // A row of another test is no result of the variant: it is read as a missing value.
    if (c.testColumn >= 0 && !sameText(test, c.test))
        *pvalue = missingValue<View>();
    return true;
}

} // namespace

QStringList splitLine(const QString &line, Delimiter delimiter)
{
    QStringList fields;
    const QStringView view(line);
    // The limit is a field index that no line reaches, so all fields are cut. Unlike
    // chosenFields(), this copies each one.
    forEachField(view, delimiter, std::numeric_limits<int>::max() - 1,
                 [&](int, qsizetype b, qsizetype e) { fields.append(line.mid(b, e - b)); });
    return fields;
}

namespace {

// The index of the header line in `lines` under the choice, or -1 (formats.h says which).
qsizetype headerIndex(const QStringList &lines, const ColumnChoice &choice)
{
    if (!choice.header)
        return -1;
    // A '#' line can be judged only against the row after it, so its index is remembered until
    // that row turns up.
    qsizetype before = -1; // the last line that is not empty
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.isEmpty())
            continue;
        // This is the first line that could be a row. After "##meta" and "#CHROM POS P", a line "1
        // 100 0.5" has as many fields as the '#' line, whose index 1 is returned; after "# text"
        // the line itself is the header.
        if (!isNotRow(line, choice)) {
            return before >= 0 && namesColumns(lines.at(before), line, choice.delimiter) ? before
                                                                                         : i;
        }
        before = i;
    }
    // No row among the lines: a '#' header may still end them.
    return before >= 0 && namesColumns(lines.at(before), {}, choice.delimiter) ? before : -1;
}

} // namespace

// The header is cut with the same delimiter as the rows, so an index in this list is a column
// index for the choice.
QStringList headerFields(const QStringList &firstLines, const ColumnChoice &choice)
{
    const qsizetype header = headerIndex(firstLines, choice);
    return header < 0 ? QStringList() : splitLine(firstLines.at(header), choice.delimiter);
}

QStringList dataLines(const QStringList &firstLines, const ColumnChoice &choice)
{
    QStringList rows;
    const qsizetype header = headerIndex(firstLines, choice);
    for (qsizetype i = 0; i < firstLines.size(); ++i) {
        const QString &line = firstLines.at(i);
        // The header is left out by index because one without '#' looks like a row to isNotRow().
        // When there is no header the index is -1 and excludes nothing.
        if (i != header && !line.isEmpty() && !isNotRow(line, choice))
            rows.append(line);
    }
    return rows;
}

bool isCommentLine(std::string_view line, const ColumnChoice &choice)
{
    return startsWithPrefix(line, choice.commentPrefix);
}

bool isCommentLine(QStringView line, const ColumnChoice &choice)
{
    return startsWithPrefix(line, choice.commentPrefix);
}

// The '#' test holds whatever the comment prefix is, even when it is empty.
bool isNotRow(QStringView line, const ColumnChoice &choice)
{
    return line.startsWith(QLatin1Char('#')) || isCommentLine(line, choice);
}

bool namesColumns(QStringView hashLine, QStringView firstRow, Delimiter delimiter)
{
    // The length test comes first because at(1) needs a second character.
    if (hashLine.size() < 2 || hashLine.at(0) != QLatin1Char('#') ||
        hashLine.at(1) == QLatin1Char('#') || hashLine.at(1).isSpace())
        return false;
    // Without a row to compare with, a line of several names.
    const qsizetype names = splitLine(hashLine.toString(), delimiter).size();
    // A null view means there is no row at all; then at least three names are asked for.
    return firstRow.isNull() ? names > 2
                             : names == splitLine(firstRow.toString(), delimiter).size();
}

// Both overloads run the same template, so a row gives the same fields whether it comes as bytes
// or as a QString.
bool chosenFields(const ColumnChoice &choice, std::string_view line, std::string_view *chromosome,
                  std::string_view *position, std::string_view *pvalue)
{
    return chosen(choice, line, chromosome, position, pvalue);
}

bool chosenFields(const ColumnChoice &choice, QStringView line, QStringView *chromosome,
                  QStringView *position, QStringView *pvalue)
{
    return chosen(choice, line, chromosome, position, pvalue);
}

// The choice is written only after all three columns are found, so a failed call leaves it as it
// was.
bool columnsFromText(const QString &text, const QStringList &header, ColumnChoice *choice,
                     QString *error)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3) {
        *error = QStringLiteral("--columns takes three columns: chromosome,position,p-value");
        return false;
    }
    int columns[3];
    for (int k = 0; k < 3; ++k) {
        const QString name = parts.at(k).trimmed();
        bool isNumber = false;
        const int number = name.toInt(&isNumber);
        int found = -1;
        // With no header there is no upper bound to check a number against. A number out of range,
        // such as 0, leaves `found` at -1 and is reported below.
        if (isNumber && number >= 1 && (header.isEmpty() || number <= header.size())) {
            found = number - 1;
        } else if (!isNumber) {
            // The exact spelling is tried first, so that "p" and "P" can be told apart in a header
            // that has both. Only then is case ignored and a leading '#' dropped, which lets
            // "chrom" find "#CHROM".
            found = int(header.indexOf(name));
            for (int i = 0; found < 0 && i < header.size(); ++i) {
                QString field = header.at(i);
                if (field.startsWith(QLatin1Char('#')))
                    field.remove(0, 1);
                if (field.compare(name, Qt::CaseInsensitive) == 0)
                    found = i;
            }
        }
        if (found < 0) {
            *error = QStringLiteral("Column \"%1\" is not in the file's header").arg(name);
            return false;
        }
        columns[k] = found;
    }
    // "3,3,8" ends as chromosome 2, p-value 7, `variant` set and position -1.
    choice->chromosome = columns[0];
    choice->position = columns[1];
    choice->pvalue = columns[2];
    // One column named for both: a variant column "chr:pos:ref:alt".
    choice->variant = columns[0] == columns[1];
    if (choice->variant)
        choice->position = -1;
    return true;
}

// The first match wins when several columns carry the name.
int testColumnOf(const QStringList &header)
{
    for (qsizetype i = 0; i < header.size(); ++i) {
        QStringView name(header.at(i));
        if (name.startsWith(QLatin1Char('#')))
            name = name.mid(1);
        if (name.compare(QLatin1String("TEST"), Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QStringList testsSeen(const QStringList &firstLines, const ColumnChoice &choice)
{
    const int column = testColumnOf(headerFields(firstLines, choice));
    QStringList tests;
    if (column < 0)
        return tests;
    for (const QString &row : dataLines(firstLines, choice)) {
        const QStringList fields = splitLine(row, choice.delimiter);
        // Rows too short to reach the column are passed over. Tests are compared with their case,
        // as chosen() does when it filters rows.
        if (column < fields.size() && !tests.contains(fields.at(column)))
            tests.append(fields.at(column));
    }
    return tests;
}

bool chooseTest(const QStringList &firstLines, const QString &test, ColumnChoice *choice,
                QString *error)
{
    // An earlier test is cleared first, so a failed call leaves the choice without a test filter.
    choice->testColumn = -1;
    choice->test.clear();
    const int column = testColumnOf(headerFields(firstLines, *choice));
    const QStringList tests = testsSeen(firstLines, *choice);
    if (!test.isEmpty() && column < 0) {
        *error =
            QStringLiteral("The file has no TEST column to take the test \"%1\" from").arg(test);
        return false;
    }
    // Only the first rows given here are searched, so a test that first occurs later in the file
    // is refused too.
    if (!test.isEmpty() && !tests.contains(test)) {
        *error = QStringLiteral("No row of the test \"%1\" in the file's first rows (tests: %2)")
                     .arg(test, tests.join(QLatin1String(", ")));
        return false;
    }
    // A TEST column with no rows to take a test from sets no filter; an empty test would turn
    // nearly every row into a missing value.
    if (column >= 0 && !tests.isEmpty()) {
        choice->testColumn = column;
        choice->test = test.isEmpty() ? tests.first() : test;
    }
    return true;
}

// Options are applied over the recognised format in a fixed order: delimiter, columns, -log10,
// test. Each step relies on the ones before it, and *choice is written only when all have passed.
bool resolveColumnOptions(const ColumnOptions &options, const QStringList &firstLines,
                          ColumnChoice *choice, QString *error)
{
    QString only = options.format;
    if (only.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        only.clear();
    if (!only.isEmpty() && !knownFormatNames().contains(only, Qt::CaseInsensitive)) {
        *error = QStringLiteral("Unknown format \"%1\" (known: auto, %2)")
                     .arg(only, knownFormatNames().join(QLatin1String(", ")));
        return false;
    }
    // An empty `only` leaves the format open. An unrecognised header is then no error yet, as the
    // columns may still be named by hand.
    const RecognisedFormat r = recogniseFormat(firstLines, only);
    if (!only.isEmpty() && r.name.isEmpty()) {
        *error = QStringLiteral("The file's header is not that of %1").arg(only);
        return false;
    }
    ColumnChoice c = r.choice;
    // This comes before the columns because headerFields() below cuts the header with c.delimiter.
    if (!options.delimiter.isEmpty() && !delimiterFromText(options.delimiter, &c.delimiter)) {
        *error = QStringLiteral("Unknown delimiter \"%1\" (tab, comma, space, whitespace)")
                     .arg(options.delimiter);
        return false;
    }
    // Columns named by hand replace the format's reading of the p-value too: its FORMAT key and
    // -log10 setting belonged to the column it had picked.
    if (!options.columns.isEmpty()) {
        c.formatColumn = -1;
        c.formatKey.clear();
        c.minusLog10 = false;
        if (!columnsFromText(options.columns, headerFields(firstLines, c), &c, error))
            return false;
    }
    // Set after the reset above, so the option also holds for columns named by hand.
    if (options.minusLog10)
        c.minusLog10 = true;
    if (!chooseTest(firstLines, options.test, &c, error))
        return false;
    // The format's own note is the better message when it explains why the file cannot be plotted;
    // otherwise the user is asked for the columns.
    if (!c.isComplete()) {
        *error = r.note.isEmpty() || r.plottable
                     ? QStringLiteral("Choose the chromosome, position and p-value columns "
                                      "(--columns CHR,POS,P)")
                     : r.note;
        return false;
    }
    *choice = c;
    return true;
}

bool columnChoiceForFile(const QString &path, const ColumnOptions &options,
                         std::optional<ColumnChoice> *choice, QString *error)
{
    // Reset first, so that success without options and every failure both leave no choice.
    choice->reset();
    if (!options.isSet())
        return true;
    QStringList lines;
    SourceError damage = SourceError::None;
    // These first lines are all that the header, the format and the test are judged from.
    if (!readFirstLines(path, 60, &lines, &damage)) {
        *error = damage == SourceError::Corrupt
                     ? QStringLiteral("%1: Corrupt compressed data file!").arg(path)
                     : QStringLiteral("%1: Cannot open data file!").arg(path);
        return false;
    }
    ColumnChoice c;
    QString why;
    if (!resolveColumnOptions(options, lines, &c, &why)) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return false;
    }
    *choice = c;
    return true;
}

// Accepts the delimiter's name or the character itself, except for "whitespace", which has only a
// name. *delimiter is left alone when the text is unknown.
bool delimiterFromText(const QString &text, Delimiter *delimiter)
{
    const QString t = text.toLower();
    if (t == QLatin1String("tab") || t == QLatin1String("\t"))
        *delimiter = Delimiter::Tab;
    else if (t == QLatin1String("comma") || t == QLatin1String(","))
        *delimiter = Delimiter::Comma;
    else if (t == QLatin1String("space") || t == QLatin1String(" "))
        *delimiter = Delimiter::Space;
    else if (t == QLatin1String("whitespace"))
        *delimiter = Delimiter::WhiteSpace;
    else
        return false;
    return true;
}

// Gives names that delimiterFromText() reads back to the same value.
QString delimiterName(Delimiter delimiter)
{
    switch (delimiter) {
    case Delimiter::Tab:
        return QStringLiteral("tab");
    case Delimiter::Comma:
        return QStringLiteral("comma");
    case Delimiter::Space:
        return QStringLiteral("space");
    case Delimiter::WhiteSpace:
        return QStringLiteral("whitespace");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers
    // that check enum switches can point out a missing case.
    return {};
}

} // namespace quorvel
