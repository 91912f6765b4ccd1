#pragma once

// The genome-wide and the regional picture.

#include "gwasreader.h"
#include "plotgeometry.h"

#include <QImage>
#include <QList>
#include <QString>

namespace quorvel {

// How points are put into the picture: Direct writes the pixels a QPainter point would cover
// straight into the image; Painter draws each point with QPainter (the reference).
enum class PointDrawing { Direct, Painter };

QImage drawGenomePlot(const QList<int> &pos, const QList<double> &value, int n,
                      const PlotGeometry &g, const RunTable &runs, bool stripes,
                      const QString &shortname, PointDrawing mode = PointDrawing::Direct);

QImage drawRegionPlot(const QList<int> &pos, const QList<double> &value, int n,
                      const PlotGeometry &g, bool stripes, bool line, const QString &startText,
                      const QString &endText, PointDrawing mode = PointDrawing::Direct);

// "1234567" -> "1,234,567".
QString groupThousands(const QString &digits);

} // namespace quorvel
