#pragma once

// The column choice a file is read with when its columns are chosen rather than found by the
// automatic search, and the reading of a line under it: the fields of a row, the header and
// comment lines, the columns named on the command line or in the dialog, the test of a TEST
// column, the delimiters by name.
//
// A choice names the chromosome, position and p-value columns (0-based), says how a line is
// cut into fields and which lines are not rows, and whether the p-value column holds P or
// -log10 P. Two column kinds carry more than one value: a variant column "chr:pos:ref:alt"
// gives the chromosome and the position, and a VCF sample column gives the value stored under
// one key of the row's FORMAT column.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <string_view>

namespace quorvel {

enum class Delimiter {
    Tab,
    Comma,
    Space,      // one space: two spaces in a row make an empty field
    WhiteSpace, // runs of spaces and tabs; white space at the start and end of a line is ignored
};

struct ColumnChoice
{
    Delimiter delimiter = Delimiter::Tab;
    // Lines that start with it are not rows, wherever they stand ("" for none). With "##" a
    // VCF's meta lines go and its "#CHROM" line stays the header.
    QString commentPrefix;
    bool header = true; // the first line that is not a comment names the columns
    int chromosome = -1;
    int position = -1; // ignored when `variant` is set
    int pvalue = -1;
    bool minusLog10 = false; // the p-value column holds -log10 P
    bool variant = false;    // the chromosome column holds "chr:pos:ref:alt" or "chr:pos_ref/alt"
    int formatColumn = -1;   // VCF: the FORMAT column; the p-value column is then a sample column
    QString formatKey;       // VCF: the FORMAT key of the value, "LP"
    // A TEST column (PLINK's --linear/--logistic/--glm write one row per test of a variant:
    // ADD, DOMDEV, COV1, ...): only the rows of `test` are read, the others are missing values.
    int testColumn = -1;
    QString test;

    // Chromosome, position and p-value all chosen.
    bool isComplete() const;
    // The highest column a row must have.
    int lastColumn() const;
    bool operator==(const ColumnChoice &) const = default;
};

// The fields of one line.
QStringList splitLine(const QString &line, Delimiter delimiter);

// Under a column choice a line that starts with '#' is never a row, wherever it stands (the
// "##" meta lines at the top, RAREMETAL's "#Genomic Control ..." lines after the rows): the
// header is the first line that is neither a comment nor a '#' line, or the '#' line right
// before it when that names as many columns as the line has fields ("#CHROM POS ...", not
// "##..." or "# text"); the line after it is then the first row.

// The header fields of a file under a choice, or empty when the choice says the file has no
// header.
QStringList headerFields(const QStringList &firstLines, const ColumnChoice &choice);

// The lines of `firstLines` that are rows under the choice (comments and the header left out).
QStringList dataLines(const QStringList &firstLines, const ColumnChoice &choice);

// True when the line starts with the choice's comment prefix.
bool isCommentLine(std::string_view line, const ColumnChoice &choice);
bool isCommentLine(QStringView line, const ColumnChoice &choice);

// True when the line is not a row under the choice: a comment line or a '#' line.
bool isNotRow(QStringView line, const ColumnChoice &choice);

// Whether `hashLine`, a '#' line right before the first row `firstRow`, is the header: a
// single '#' not followed by white space, and as many fields as the row.
bool namesColumns(QStringView hashLine, QStringView firstRow, Delimiter delimiter);

// The chromosome, position and p-value fields of a row under the choice. False when the row
// has fewer fields than the choice needs. A VCF row whose FORMAT lacks the key gives the
// p-value "NA" (a missing value).
bool chosenFields(const ColumnChoice &choice, std::string_view line, std::string_view *chromosome,
                  std::string_view *position, std::string_view *pvalue);
bool chosenFields(const ColumnChoice &choice, QStringView line, QStringView *chromosome,
                  QStringView *position, QStringView *pvalue);

// Columns given by name or by 1-based number, "CHR,POS,P" (a name with or without a leading
// '#'); the same column for chromosome and position is a variant column. False with a message when
// a column is not found or the list does not have three.
bool columnsFromText(const QString &text, const QStringList &header, ColumnChoice *choice,
                     QString *error);

// The TEST column of a header ("TEST", any case, with or without '#'), or -1.
int testColumnOf(const QStringList &header);

// The tests of the rows of `firstLines` under the choice, in the order first seen; empty when
// the header has no TEST column.
QStringList testsSeen(const QStringList &firstLines, const ColumnChoice &choice);

// Sets the choice's TEST column and the test its rows are read for: `test`, or when empty the
// test of the first row (ADD, or DOM/REC of --dominant/--recessive). A file without a TEST
// column is left as it is. False with a message when `test` is given and the file has no TEST
// column or none of its first rows holds that test.
bool chooseTest(const QStringList &firstLines, const QString &test, ColumnChoice *choice,
                QString *error);

// The choice the command line asks for: a format by name or "auto" (recognised), the columns
// by name or number, -log10 P, the delimiter, the test of a TEST column. What is not given is
// taken from the format.
struct ColumnOptions
{
    QString format;  // "auto" or a name of knownFormatNames(); empty: "auto"
    QString columns; // "CHR,POS,P"
    bool minusLog10 = false;
    QString delimiter; // "tab", "comma", "space", "whitespace"
    QString test;      // the rows of this test of a TEST column; empty: the first row's test

    bool isSet() const
    {
        return !format.isEmpty() || !columns.isEmpty() || minusLog10 || !delimiter.isEmpty() ||
               !test.isEmpty();
    }
};

// The choice for a file of these first lines. False with a message when the format named is
// not the file's, a column is not found, or the three columns are not all known.
bool resolveColumnOptions(const ColumnOptions &options, const QStringList &firstLines,
                          ColumnChoice *choice, QString *error);

// The choice for the file at `path` (none when no option is set). False with a message naming
// the file when it cannot be read or the options do not fit it.
bool columnChoiceForFile(const QString &path, const ColumnOptions &options,
                         std::optional<ColumnChoice> *choice, QString *error);

// "tab", "comma", "space", "whitespace" (case ignored).
bool delimiterFromText(const QString &text, Delimiter *delimiter);
QString delimiterName(Delimiter delimiter);

} // namespace quorvel
