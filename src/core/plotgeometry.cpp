#include "plotgeometry.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvel {

namespace {

int clampInt(std::int64_t v)
{
    constexpr std::int64_t lo = std::numeric_limits<int>::min();
    constexpr std::int64_t hi = std::numeric_limits<int>::max();
    return int(v < lo ? lo : (v > hi ? hi : v));
}

} // namespace

int PlotGeometry::positionAt(int px) const
{
    if (pixPerX == 0 || !std::isfinite(pixPerX))
        return minX;
    const double q = px / pixPerX;
    // Any step beyond 2^40 takes the result out of int range, where it is clamped anyway.
    constexpr double limit = 1099511627776.0;
    std::int64_t step = 0;
    if (q >= limit)
        step = std::int64_t(limit);
    else if (q <= -limit)
        step = -std::int64_t(limit);
    else if (q == q)
        step = std::int64_t(q);
    return clampInt(std::int64_t(minX) + step);
}

double PlotGeometry::valueAt(int py) const
{
    if (pixPerY == 0)
        return minY;
    return (double(fheight) - ymargin - py) / pixPerY + minY;
}

PlotGeometry computeGeometry(const QList<int> &pos, const QList<double> &value, const QRect &screen,
                             const PlotGeometry &previous)
{
    PlotGeometry g;

    std::int64_t minX;
    std::int64_t maxX;
    if (pos.isEmpty()) {
        // No point to build the x range on: the previous view's range stays.
        g.realMinX = previous.realMinX;
        g.realMaxX = previous.realMaxX;
        minX = previous.minX;
        maxX = previous.maxX;
    } else {
        // The list is in position order: its ends give the range.
        const int x1 = pos.first();
        const int xN = pos.last();
        g.realMinX = x1;
        g.realMaxX = xN;
        const std::int64_t marX = std::int64_t(double(std::int64_t(xN) - x1) * 0.05);
        minX = clampInt(x1 - marX);
        maxX = clampInt(xN + marX);
    }
    if (maxX == minX) {
        minX = clampInt(minX - 1);
        maxX = clampInt(maxX + 1);
    }
    g.minX = int(minX);
    g.maxX = int(maxX);

    double lo = 9999999.9;
    double hi = -9999999.9;
    for (const double v : value) {
        if (v < lo)
            lo = v;
        if (v > hi)
            hi = v;
    }
    g.realMaxY = hi;
    const double marY = (hi - lo) * 0.05;
    g.minY = lo - marY;
    g.maxY = hi + marY;
    if (g.maxY == g.minY) {
        g.minY -= 1;
        g.maxY += 1;
    }

    g.fwidth = int(0.8 * screen.width());
    g.fheight = int(0.75 * screen.height());
    g.ymargin = 0;
    g.pixPerX = g.fwidth / double(std::int64_t(g.maxX) - g.minX);
    g.pixPerY = g.fheight / (g.maxY - g.minY);
    return g;
}

} // namespace quorvel
