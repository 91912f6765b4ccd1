#pragma once

// Reading association-results files: the genome-wide read and the read of one chromosome's
// rows. Pure functions of the file's bytes; no logging, no exits.
//
// The parts underneath, private to the core: linesource (bytes to lines), decimaltext
// (numbers as Qt reads them), rowformat_p.h (splitting rows in a row format, rowformat.h).

#include "bytesource.h"
#include "readprogress.h"
#include "rowformat.h"

#include "runtable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

namespace quorvel {

// The line the program logs for a refusal, without its line end.
QString readErrorMessage(ReadError error);

// The row whose value a checked read refused (ReadError::PValueOutOfRange,
// MinusLog10OutOfRange): its line in the file, counted from 1 (0: not known), and the field.
struct ValueRefusal
{
    qint64 line = 0;
    QString value;
};

// The row a read refused for any reason of a row (isRowError()): its line, counted from 1 (0:
// not known), and its start.
struct RefusedRow
{
    qint64 line = 0;
    QString text; // the line's first kShownChars characters, and one more when it goes on

    static constexpr qsizetype kShownChars = 40;
};

// The p-values of a checked read written as bounds ("<2.2e-16", "<4.94066e-324"), which are
// drawn at their bound: how many, and the line (counted from 1) and the field of the first.
struct BoundValues
{
    qint64 count = 0;
    qint64 line = 0;
    QString value;
};

// readErrorMessage() with the line and the value of a refused value.
QString readErrorMessage(ReadError error, const ValueRefusal &refusal);

// True for the refusals found while opening the file and reading its first line
// (before any data row is looked at).
bool isFormatError(ReadError error);

// True for the refusals of one row (a value, a position, too few fields).
bool isRowError(ReadError error);

// The command line's message of a refusal: readErrorMessage() with the line of the refused
// row and its start, "Non-numeric p-value detected! (line 12: "1\t100\tabc")". The window's
// log keeps readErrorMessage().
QString readErrorReport(ReadError error, const ValueRefusal &refusal, const RefusedRow &row);

// What the command line says of bounds drawn at their value: "3 p-values written as bounds
// (first on line 12: <2.2e-16) are drawn at their bound"; empty when there are none.
QString boundValuesNote(const BoundValues &bounds);

// Byte offset in the file of the first split row of every label, taken by the genome-wide
// read so that a chromosome read can start there instead of at the top.
struct LabelOffsets
{
    FileStamp stamp;
    QHash<QString, qint64> firstRow;
};

struct GenomeData
{
    ReadError error = ReadError::None;
    QList<int> pos;      // genome-wide x of each accepted row
    QList<double> value; // -log10(p) of each accepted row
    RunTable runs;
    LabelOffsets offsets;
    QList<int> filePos; // position of each accepted row as it stands in the file
    // A read with ReadOptions::rowLabels: the label of each accepted row, as its index in
    // `labels` (the labels of the rows read, passed over ones too, in the order the file
    // first gives them); `pos` and `runs` are empty then.
    QList<int> rowLabel;
    QStringList labels;
    ValueRefusal refusal;
    RefusedRow refusedRow;
    BoundValues bounds;
};

struct ChromosomeData
{
    ReadError error = ReadError::None;
    QList<int> pos; // positions as they stand in the file
    QList<double> value;
    ValueRefusal refusal;
    RefusedRow refusedRow;
    BoundValues bounds; // of the label's rows
};

// The whole message of a read's refusal: that of its error, with the line of a refused value.
inline QString readErrorMessage(const GenomeData &data)
{
    return readErrorMessage(data.error, data.refusal);
}
inline QString readErrorMessage(const ChromosomeData &data)
{
    return readErrorMessage(data.error, data.refusal);
}
inline QString readErrorReport(const GenomeData &data)
{
    return readErrorReport(data.error, data.refusal, data.refusedRow);
}
inline QString readErrorReport(const ChromosomeData &data)
{
    return readErrorReport(data.error, data.refusal, data.refusedRow);
}

// The row format of the file as its first line gives it.
ReadError detectRowFormat(const QString &path, RowFormat *format);

struct ReadOptions
{
    // 2: a large plain file is read in stretches on two threads at once, a compressed one
    // inflated on a thread of its own. 1: all on the calling thread.
    int threads = 2;
    // For tests: in a plain file of any size, stretches start at the first line after each of
    // these byte offsets. Empty: a large file is cut in stretches of a few megabytes.
    QList<qint64> cuts;
    // When given: the bytes read, counted every few thousand rows, and the cancel that stops
    // the read there with ReadError::Cancelled.
    ReadProgress *progress = nullptr;
    // For a read whose rows are put in another order after it (sortRows()): each row's label
    // is kept instead of the run table and the genome-wide x, which a file that changes label
    // on nearly every row (one sorted by P) would make as long as the rows. No label offsets
    // are recorded.
    bool rowLabels = false;
};

// Reads the whole file, in the given row format or in the one its first line gives.
GenomeData readGenome(const QString &path, const RowFormat *format = nullptr,
                      const ReadOptions &options = {});

// Reads the first block of rows labelled `label`. When `offsets` is given and its stamp
// still matches the file on disk, the read starts at the label's first row.
ChromosomeData readChromosome(const QString &path, const QString &label,
                              const LabelOffsets *offsets = nullptr,
                              const RowFormat *format = nullptr);

} // namespace quorvel
