/*
 * Both functions copy the window's state into a painter::Picture and return what
 * painter::drawPicture makes of it, so the drawing itself happens there.
 */
#include "manhattanplot.h"

namespace quorvel {

QImage drawGenomePlot(const QList<int> &pos, const QList<double> &value, int n,
                      const PlotGeometry &g, const RunTable &runs, bool stripes,
                      const QString &shortname, PointDrawing mode, double devicePixelRatio)
{
    painter::Picture picture;
    picture.pos = pos;
    picture.value = value;
    picture.n = n;
    picture.geometry = g;
    picture.runs = runs;
    picture.title = shortname;
    picture.stripes = stripes;
    return painter::drawPicture(picture, mode, devicePixelRatio);
}

// Sets the regional flag and leaves the picture's runs and title at their defaults, where the
// genome-wide function fills both and leaves line and red alone.
QImage drawRegionPlot(const QList<int> &pos, const QList<double> &value, int n,
                      const PlotGeometry &g, const RegionStyle &style, PointDrawing mode,
                      double devicePixelRatio)
{
    painter::Picture picture;
    picture.regional = true;
    picture.pos = pos;
    picture.value = value;
    picture.n = n;
    picture.geometry = g;
    picture.stripes = style.stripes;
    picture.line = style.line;
    // The two edit texts go through redStretch() here, so the painter gets a finished stretch.
    picture.red = redStretch(style.startText, style.endText);
    return painter::drawPicture(picture, mode, devicePixelRatio);
}

} // namespace quorvel
