#pragma once

// Figure mode (--figure): the picture of --plot and --qq as a publication figure, at a
// physical size and resolution, with axes and ticks, genomic order and the figure's looks
// (painter/figureframe.h). The options' texts are read, and the figure's scene built, by
// figurerequest.h, which the Figure window shares.

#include "options.h"

#include <QList>
#include <QString>

namespace quorvel::cli {

Feature figureFeature();

// The figure of `file` as --plot draws it in figure mode, into `out` (.png, .svg or .pdf).
// Returns the exit status; `error` holds the message of a failure.
int plotFigure(const QString &file, const QString &out, const ViewRequest &view, QString *error);

// The QQ figure of these -log10 P values into `path` (.png, .svg or .pdf). False with `error` set
// when it cannot be written.
bool writeQqFigure(const QList<double> &value, const QString &path, const ViewRequest &view,
                   QString *error);

} // namespace quorvel::cli
