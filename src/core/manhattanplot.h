#pragma once

// The window's two pictures, genome-wide and regional, as the window's state gives them. They
// are drawn by the one Manhattan painter (painter/manhattan.h), as are the command line's PNG,
// SVG and PDF. The window draws them at its screen's device pixel ratio (drawPicture).

#include "painter/manhattan.h"
#include "plotgeometry.h"
#include "runtable.h"

#include <QImage>
#include <QList>
#include <QString>

namespace quorvel {

QImage drawGenomePlot(const QList<int> &pos, const QList<double> &value, int n,
                      const PlotGeometry &g, const RunTable &runs, bool stripes,
                      const QString &shortname, PointDrawing mode = PointDrawing::Direct,
                      double devicePixelRatio = 1);

// How the regional picture is drawn.
struct RegionStyle
{
    bool stripes = false; // the significance lines
    bool line = false;    // points joined by lines instead of dots
    // The stretch drawn in red, as the two edit fields give it (see redStretch()).
    QString startText{};
    QString endText{};
};

QImage drawRegionPlot(const QList<int> &pos, const QList<double> &value, int n,
                      const PlotGeometry &g, const RegionStyle &style,
                      PointDrawing mode = PointDrawing::Direct, double devicePixelRatio = 1);

} // namespace quorvel
