#pragma once

// Figure mode (--figure): the picture of --plot and --qq as a publication figure, at a
// physical size and resolution, with axes and ticks, genomic order and the figure's looks
// (painter/figureframe.h). The options' texts are read, and the figure's scene built, by
// figurerequest.h, which the Figure window shares.

#include "figurerequest.h"
#include "gwasreader.h"
#include "options.h"
#include "rowformat.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel::cli {

Feature figureFeature();

// A figure's read of `file`: its format (--format/--columns, else none: the format its first
// line gives) and the genome-wide read's rows in genomic order (sortRows(); `row` the read's
// index of each), of which one row is a figure of one point. False with the read's report in
// `error` when it fails.
bool readFigureFile(const QString &file, const ViewRequest &view,
                    std::optional<RowFormat> *format, SortedRows *rows, QString *error);

// What the view asks a figure to mark and draw: its chromosome or stretch, highlights and
// lead labels.
FigureSelection figureSelection(const ViewRequest &view);

// The figure of `file` as --plot draws it in figure mode, into `out` (.png, .svg or .pdf).
// Returns the exit status; `error` holds the message of a failure.
int plotFigure(const QString &file, const QString &out, const ViewRequest &view, QString *error);

// The QQ figure of these -log10 P values into `path` (.png, .svg or .pdf). False with `error` set
// when it cannot be written.
bool writeQqFigure(const QList<double> &value, const QString &path, const ViewRequest &view,
                   QString *error);

} // namespace quorvel::cli
