#pragma once

// The common summary-statistics formats, recognised by their header, with the general guess
// for a header of none of them; the column choice they give is columnchoice.h's.

#include "bytesource.h"
#include "columnchoice.h"

#include <QString>
#include <QStringList>

namespace quorvel {

// What the recognition found in a file's first lines.
struct RecognisedFormat
{
    QString name;           // the tool or standard; empty when none was recognised
    ColumnChoice choice;    // filled as far as the format allows
    QString note;           // said to the user: what was recognised, what is missing, or which
                            // columns fit equally and are left to the user
    bool plottable = false; // chromosome, position and p-value were all found (by the guess:
                            // and confirmed on the rows given)
};

// The names of the formats recognised, in the order they are tried.
QStringList knownFormatNames();

// Recognises a format from the first lines of a file (line ends removed). With `onlyFormat`
// not empty, only that format is tried (a name of knownFormatNames(), case ignored). A header
// of no known format gets the general guess (name empty): the usual names of the columns,
// confirmed on the rows after the header.
RecognisedFormat recogniseFormat(const QStringList &firstLines, const QString &onlyFormat = {});

// The first lines of a file as the reader reads them (plain or compressed, UTF-8, '\r'
// removed): the "##" meta lines at its top, however many, and `count` lines after them. False
// when the file cannot be opened or is damaged before its first line; `error` says which.
bool readFirstLines(const QString &path, int count, QStringList *lines,
                    SourceError *error = nullptr);

} // namespace quorvel
