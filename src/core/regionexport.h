#pragma once

// The region table and the names of the files an export writes.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace quorvel {

// The whole table: header and one line per point, each number as a default QTextStream
// writes it (streamnumber.h).
QByteArray regionTable(const QString &tag, const QList<int> &pos, const QList<double> &value);

// A label as the first field of a table's line, with the tab that ends the field: as the
// text stream writes it, or in double quotes (inner ones doubled) when it holds a tab.
QByteArray labelField(const QString &label);

// The table's name: `name`, with ".txt" appended unless it holds ".txt" anywhere.
QString tableFileName(const QString &name);

// The image's name: the table's name cut before the first full stop of its file name
// (folders are kept), followed by ".png".
QString imageFileName(const QString &tableName);

// Writes `bytes` as the whole content of the file at `path` (writeWhole in filesystem.h: a
// failed write leaves the file as it was and no part of the new one). Returns false when the
// file cannot be created or written in full.
bool writeWholeFile(const QString &path, const QByteArray &bytes);

// Saves `image` as a PNG file at `path` in the same way.
bool savePngWhole(const QImage &image, const QString &path);

} // namespace quorvel
