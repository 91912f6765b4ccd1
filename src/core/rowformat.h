#pragma once

// The row format of a data file: its delimiter, whether its first line is a header, and which
// columns hold the chromosome, the position and the p-value. Found from the first line as the
// program's rules say, or chosen and handed to the reads. The splitting of rows in a format is
// the readers' own (rowformat_p.h).

#include "formats.h"

#include <QString>

#include <algorithm>
#include <optional>

namespace quorvel {

enum class ReadError {
    None,
    CannotOpen,
    UnknownDelimiter,
    TooFewColumns,
    IncorrectColumns,
    NonNumericPValue,
    NonIntegerPosition,
    RowTooShort,
    TooFewRowsGenome,
    TooFewRowsChromosome,
    CorruptCompressed,
    OutOfMemory, // the rows, or a line of them, do not fit in the memory the process may use
    // A checked read (RowFormat::checkValues): a p-value outside (0, 1], a -log10 P value
    // below 0 or infinite.
    PValueOutOfRange,
    MinusLog10OutOfRange,
    Cancelled, // the read's ReadProgress was cancelled
};

struct RowFormat
{
    char delimiter = '\t';
    bool header = true; // the first line is skipped
    // Columns, counted from 0.
    int chromosomeColumn = 0;
    int positionColumn = 1;
    int pValueColumn = 2;
    // The p-value column holds -log10 P, taken as toDouble reads it ("NA" is still skipped).
    bool minusLog10Column = false;
    // A column set chosen for the file that the fields above cannot say (runs of white space,
    // comment lines, a chr:pos:ref:alt column, a VCF sample field): rows are cut by it.
    std::optional<ColumnChoice> chosen;
    // The values are checked as what the column is said to hold: a p-value must lie in
    // (0, 1], a -log10 P value must be finite and at least 0, and "nan" is missing like "NA".
    // Set for columns chosen for the file; the automatic reading has its own rules and
    // draws what toDouble gives.
    bool checkValues = false;

    int lastColumn() const { return std::max({chromosomeColumn, positionColumn, pValueColumn}); }
    bool operator==(const RowFormat &) const = default;
};

// The row format of a column set chosen for a file (formats.h).
RowFormat rowFormatFor(const ColumnChoice &choice);

// The one way from a file and the options that choose its columns (--format, --columns,
// --neglog10, --delimiter) to the format its rows are read in: none for the automatic reading
// (no option set), else the choice those options make on the file's first lines, read as the
// rows are (plain or compressed). False with a message naming the file when it cannot be read
// or the options do not fit it.
bool rowFormatForFile(const QString &path, const ColumnOptions &options,
                      std::optional<RowFormat> *format, QString *error);

} // namespace quorvel
