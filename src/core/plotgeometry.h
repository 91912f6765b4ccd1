#pragma once

// The geometry of a plot: data ranges with margins, picture size and scales, and the
// mapping between data and the picture's pixels in both directions.

#include <QList>
#include <QRect>

#include <cstdint>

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

    // Data to pixel, truncating toward zero. Results are clamped to +-kPixelLimit, a range
    // QPainter handles safely (it works in 26.6 fixed point) and far off any picture; a NaN
    // lands off the picture too. Inline: the renderers call them for every point.
    static constexpr std::int64_t kPixelLimit = 16'000'000;
    int pixelX(int position) const
    {
        // The difference of two ints is exact in a double.
        return int(clampPixel((double(position) - double(minX)) * pixPerX));
    }
    int pixelY(double value) const
    {
        const double t = double(int(clampPixel((value - minY) * pixPerY)));
        return int(clampPixel(double(fheight) - double(ymargin) - t));
    }
    // pixelX and pixelY of n points at once: x[i] = pixelX(pos[i]), y[i] = pixelY(value[i]),
    // the same to the bit, two points per instruction where the processor has SSE2.
    void pixels(const int *pos, const double *value, int n, int *x, int *y) const;
    // Pixel to data.
    int positionAt(int px) const;
    double valueAt(int py) const;

private:
    // d within +-kPixelLimit; NaN gives -kPixelLimit. Converting the result to an integer
    // truncates it toward zero.
    static double clampPixel(double d)
    {
        constexpr double limit = double(kPixelLimit);
        d = d > -limit ? d : -limit;
        return d < limit ? d : limit;
    }
};

// The geometry of a view of these points on this screen. An empty list keeps the x range of
// `previous`; a zero x or value span is widened by one unit on both sides.
PlotGeometry computeGeometry(const QList<int> &pos, const QList<double> &value, const QRect &screen,
                             const PlotGeometry &previous);

} // namespace quorvel
