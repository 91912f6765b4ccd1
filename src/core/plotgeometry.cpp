#include "plotgeometry.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

void PlotGeometry::pixels(const int *pos, const double *value, int n, int *x, int *y) const
{
    int i = 0;
#ifdef __SSE2__
    // The scalar steps, two lanes at a time. max_pd(d, -limit) is d > -limit ? d : -limit
    // lane by lane, NaN included, and min_pd likewise; the int-to-double and the truncating
    // double-to-int conversions are exact in the clamped range.
    const __m128d limit = _mm_set1_pd(double(kPixelLimit));
    const __m128d lowest = _mm_set1_pd(-double(kPixelLimit));
    const auto clamp = [&](__m128d d) { return _mm_min_pd(_mm_max_pd(d, lowest), limit); };
    const __m128d left = _mm_set1_pd(double(minX));
    const __m128d xScale = _mm_set1_pd(pixPerX);
    const __m128d bottom = _mm_set1_pd(minY);
    const __m128d yScale = _mm_set1_pd(pixPerY);
    const __m128d base = _mm_set1_pd(double(fheight) - double(ymargin));
    for (; i + 2 <= n; i += 2) {
        const __m128d p =
            _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pos + i)));
        const __m128i px = _mm_cvttpd_epi32(clamp(_mm_mul_pd(_mm_sub_pd(p, left), xScale)));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(x + i), px);
        const __m128d v = _mm_loadu_pd(value + i);
        const __m128d t =
            _mm_cvtepi32_pd(_mm_cvttpd_epi32(clamp(_mm_mul_pd(_mm_sub_pd(v, bottom), yScale))));
        const __m128i py = _mm_cvttpd_epi32(clamp(_mm_sub_pd(base, t)));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(y + i), py);
    }
#endif
    for (; i < n; ++i) {
        x[i] = pixelX(pos[i]);
        y[i] = pixelY(value[i]);
    }
}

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
