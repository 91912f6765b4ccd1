#pragma once

// Reading association-results files: format detection, the genome-wide read and the
// read of one chromosome's rows. Pure functions of the file's bytes; no logging, no exits.

#include "formats.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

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
};

// The line the program logs for a refusal, without its line end.
QString readErrorMessage(ReadError error);

// True for the refusals found while opening the file and reading its first line
// (before any data row is looked at).
bool isFormatError(ReadError error);

// One entry per chromosome run (a maximal stretch of accepted rows with one label).
struct RunTable
{
    QStringList tag;
    QVector<int> startIndex;
    QVector<int> endIndex;
    QVector<int> startValue;
    QVector<int> endValue;
    QVector<int> colorValue;
};

// Identifies the file content an offset table was taken from.
struct FileStamp
{
    qint64 size = -1;
    qint64 modifiedMs = 0;
    bool operator==(const FileStamp &) const = default;
};

FileStamp fileStamp(const QString &path);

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
};

struct ChromosomeData
{
    ReadError error = ReadError::None;
    QList<int> pos; // positions as they stand in the file
    QList<double> value;
};

// Reads the whole file. With `choice`, its columns are the chosen ones instead of those the
// first line gives.
GenomeData readGenome(const QString &path, const ColumnChoice *choice = nullptr);

// Reads the first block of rows labelled `label`. When `offsets` is given and its stamp
// still matches the file on disk, the read starts at the label's first row.
ChromosomeData readChromosome(const QString &path, const QString &label,
                              const LabelOffsets *offsets = nullptr,
                              const ColumnChoice *choice = nullptr);

// -log10 of a p-value given as text, exactly as the reader computes it. Returns false when
// the text is not a number.
bool minusLog10FromText(const char *begin, const char *end, double *result);

} // namespace quorvel
