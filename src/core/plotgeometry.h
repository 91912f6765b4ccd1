#pragma once

// The geometry of a plot: data ranges with margins, picture size and scales, and the
// mapping between data and the picture's pixels in both directions.

#include <QList>
#include <QRect>

namespace quorvel {

struct PlotGeometry
{
    int fwidth = 0;
    int fheight = 0;
    int minX = -1;
    int maxX = 0;
    double minY = 0;
    double maxY = 0;
    int realMinX = 0;
    int realMaxX = 0;
    double realMaxY = 0;
    double pixPerX = 0;
    double pixPerY = 0;
    int ymargin = 0;

    // Data to pixel. Results are clamped to a range QPainter handles safely.
    int pixelX(int position) const;
    int pixelY(double value) const;
    // Pixel to data.
    int positionAt(int px) const;
    double valueAt(int py) const;
};

// The geometry of a view of these points on this screen. An empty list keeps the x range of
// `previous`; a zero x or value span is widened by one unit on both sides.
PlotGeometry computeGeometry(const QList<int> &pos, const QList<double> &value,
                             const QRect &screen, const PlotGeometry &previous);

} // namespace quorvel
