#pragma once

// Figure mode (--figure): the picture of --plot and --qq as a publication figure, at a
// physical size and resolution, with axes and ticks, genomic order and the figure's looks
// (painter/figureframe.h).

#include "options.h"

#include <QList>
#include <QString>

namespace quorvel::cli {

Feature figureFeature();

// "180mm", "18cm", "7in": a length in millimetres. The message naming `option` when the text
// is not a positive number with one of those units.
QString readLength(const QString &option, const QString &text, double *mm);

// The figure of `file` as --plot draws it in figure mode, into `out` (.png, .svg or .pdf).
// Returns the exit status; `error` holds the message of a failure.
int plotFigure(const QString &file, const QString &out, const ViewRequest &view, QString *error);

// The QQ figure of these -log10 P values into `path` (.png or .svg). False with `error` set
// when it cannot be written.
bool writeQqFigure(const QList<double> &value, const QString &path, const ViewRequest &view,
                   QString *error);

} // namespace quorvel::cli
