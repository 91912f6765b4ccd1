#include "qqplot.h"

#include "filesystem.h"
#include "pngwriter.h"

#include <QFont>
#include <QPainter>
#include <QSvgGenerator>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/special_functions/beta.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvel {

namespace {

// The double's bits as an unsigned integer of the same order.
inline std::uint64_t orderKey(double v)
{
    const std::uint64_t u = std::bit_cast<std::uint64_t>(v);
    return (u >> 63) ? ~u : (u | (std::uint64_t(1) << 63));
}

inline double fromOrderKey(std::uint64_t key)
{
    return std::bit_cast<double>((key >> 63) ? (key & ~(std::uint64_t(1) << 63)) : ~key);
}

// P from -log10(P); beyond the double range it is taken as 0.
double pOf(double v)
{
    return v > 308 ? 0.0 : std::pow(10.0, -v);
}

double clampToInt(double d, int hi)
{
    if (!(d > 0))
        return 0;
    return d < hi ? d : hi;
}

} // namespace

double kthSmallest(const QList<double> &value, qsizetype k)
{
    // 16 bits of the key a pass, highest first; each pass counts only the values whose higher
    // bits match those chosen so far. Once few enough values are left they are copied and the
    // last step is nth_element.
    std::uint64_t prefix = 0;
    std::vector<std::uint64_t> rest;
    for (int shift = 48; shift >= 0; shift -= 16) {
        std::vector<quint32> count(1 << 16, 0);
        for (const double v : value) {
            if (v != v)
                continue;
            const std::uint64_t key = orderKey(v);
            if (shift == 48 || (key >> (shift + 16)) == prefix)
                ++count[(key >> shift) & 0xFFFF];
        }
        std::uint64_t bucket = 0;
        while (k >= count[bucket]) {
            k -= count[bucket];
            ++bucket;
        }
        prefix = (prefix << 16) | bucket;
        if (shift > 0 && count[bucket] <= (qsizetype(1) << 16)) {
            rest.reserve(size_t(count[bucket]));
            for (const double v : value) {
                if (v == v && (orderKey(v) >> shift) == prefix)
                    rest.push_back(orderKey(v));
            }
            std::nth_element(rest.begin(), rest.begin() + k, rest.end());
            return fromOrderKey(rest[size_t(k)]);
        }
    }
    return fromOrderKey(prefix);
}

double medianP(const QList<double> &value)
{
    // One pass counts the values by the top 20 bits of their keys (a bucket spans 1/256 of a
    // binade: about 0.1% of the value), a second copies out the one or two buckets that hold
    // the middle ranks, and nth_element finishes. Only when those buckets hold too many values
    // (a file of few distinct p-values) does the general selection run instead.
    constexpr int kShift = 44;
    constexpr qsizetype kCopyLimit = qsizetype(1) << 18;
    std::vector<quint32> count(size_t(1) << (64 - kShift), 0);
    qsizetype m = 0;
    for (const double v : value) {
        if (v == v) {
            ++count[orderKey(v) >> kShift];
            ++m;
        }
    }
    if (m == 0)
        return std::numeric_limits<double>::quiet_NaN();
    const qsizetype k1 = (m - 1) / 2;
    const qsizetype k2 = m / 2;

    // The buckets of ranks k1 and k2, and the number of values below the first.
    size_t b1 = 0;
    qsizetype below = 0;
    while (below + qsizetype(count[b1]) <= k1)
        below += count[b1++];
    size_t b2 = b1;
    qsizetype below2 = below;
    while (below2 + qsizetype(count[b2]) <= k2)
        below2 += count[b2++];

    double lower;
    double upper;
    const qsizetype held = qsizetype(count[b1]) + (b2 != b1 ? qsizetype(count[b2]) : 0);
    if (held <= kCopyLimit) {
        std::vector<std::uint64_t> keys;
        keys.reserve(size_t(held));
        for (const double v : value) {
            if (v != v)
                continue;
            const std::uint64_t key = orderKey(v);
            const size_t b = size_t(key >> kShift);
            if (b == b1 || b == b2)
                keys.push_back(key);
        }
        // Every key of b1 is below every key of b2: ranks count from the first of b1.
        const auto at1 = keys.begin() + (k1 - below);
        std::nth_element(keys.begin(), at1, keys.end());
        lower = fromOrderKey(*at1);
        upper = k2 == k1 ? lower : fromOrderKey(*std::min_element(at1 + 1, keys.end()));
    } else {
        lower = kthSmallest(value, k1);
        upper = k2 == k1 ? lower : kthSmallest(value, k2);
    }
    return k2 == k1 ? pOf(lower) : (pOf(lower) + pOf(upper)) / 2;
}

double lambdaGC(double p)
{
    if (p != p)
        return p;
    if (p <= 0)
        return std::numeric_limits<double>::infinity();
    if (p >= 1)
        return 0;
    const boost::math::chi_squared_distribution<double> chi2(1);
    return boost::math::quantile(boost::math::complement(chi2, p)) /
           boost::math::quantile(chi2, 0.5);
}

double expectedValue(qsizetype i, qsizetype n)
{
    const double a = n <= 10 ? 0.375 : 0.5;
    return -std::log10((double(i) - a) / (double(n) + 1 - 2 * a));
}

int QqPlot::pixelX(double e) const
{
    return area.left() + int(clampToInt(e * scaleX, area.width() - 1));
}

int QqPlot::pixelY(double v) const
{
    return area.bottom() - int(clampToInt(v * scaleY, area.height() - 1));
}

QqPlot layoutQq(const QList<double> &value, QSize size)
{
    QqPlot plot;
    plot.size = size;
    plot.area = QRect(QPoint(70, 44), QPoint(size.width() - 25, size.height() - 56));
    const int w = plot.area.width();
    const int h = plot.area.height();

    qsizetype m = 0;
    double top = 0;
    for (const double v : value) {
        m += v == v;
        if (v > top && v != std::numeric_limits<double>::infinity())
            top = v;
    }
    plot.points = m;
    plot.maxX = m > 0 ? expectedValue(1, m) : 1;
    plot.maxY = std::max({top, plot.maxX, 1.0});
    plot.scaleX = (w - 1) / plot.maxX;
    plot.scaleY = (h - 1) / plot.maxY;
    plot.lambda = lambdaGC(medianP(value));
    const QString lambdaText =
        std::isfinite(plot.lambda) ? QString::number(plot.lambda, 'f', 4) : QStringLiteral("inf");
    plot.title = QStringLiteral("QQ plot: \u03bbGC = %1, %2 points").arg(lambdaText).arg(m);
    if (m == 0 || w < 2 || h < 2)
        return plot;

    // The points without sorting them. Sorted by value from the largest, the values fall into
    // the picture's rows in order, so one pass counting the values of each pixel row gives the
    // ranks each row holds: a stretch of ranks [a, b). Within the stretch the expected value,
    // and so the column, falls as the rank grows; the columns it takes are found by a binary
    // search for the first rank of the next column. The pixels found are exactly those that
    // drawing every point after a full sort would touch.
    std::vector<qsizetype> perRow(size_t(h), 0);
    for (const double v : value) {
        if (v == v)
            ++perRow[size_t(clampToInt(v * plot.scaleY, h - 1))];
    }
    auto column = [&](qsizetype rank) {
        return int(clampToInt(expectedValue(rank + 1, m) * plot.scaleX, w - 1));
    };
    qsizetype a = 0;
    for (int row = h - 1; row >= 0; --row) {
        const qsizetype b = a + perRow[size_t(row)];
        for (qsizetype i = a; i < b;) {
            const int c = column(i);
            plot.observed.emplace_back(plot.area.left() + c, plot.area.bottom() - row);
            qsizetype lo = i + 1;
            qsizetype hi = b;
            while (lo < hi) {
                const qsizetype mid = lo + (hi - lo) / 2;
                if (column(mid) < c)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            i = lo;
        }
        a = b;
    }

    // The 95% band: the i-th smallest of m uniform values is Beta(i, m - i + 1) distributed;
    // one rank a pixel column, the rank whose expected value is the column's middle.
    const double pa = m <= 10 ? 0.375 : 0.5;
    QPolygon upper;
    QPolygon lower;
    for (int c = 0; c < w; ++c) {
        const double e = (c + 0.5) / plot.scaleX;
        const double rank = std::pow(10.0, -e) * (double(m) + 1 - 2 * pa) + pa;
        const double i = std::clamp(std::round(rank), 1.0, double(m));
        try {
            const double q1 = boost::math::ibeta_inv(i, double(m) - i + 1, 0.025);
            const double q2 = boost::math::ibeta_inv(i, double(m) - i + 1, 0.975);
            upper.append(QPoint(plot.area.left() + c, plot.pixelY(-std::log10(q1))));
            lower.prepend(QPoint(plot.area.left() + c, plot.pixelY(-std::log10(q2))));
        } catch (const std::exception &) {
            // A column Boost cannot evaluate is left out of the band.
        }
    }
    plot.band = upper + lower;
    return plot;
}

void paintQq(QPainter &painter, const QqPlot &plot)
{
    const QRect &area = plot.area;
    painter.fillRect(QRect(QPoint(0, 0), plot.size), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, false);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(215, 215, 215));
    painter.drawPolygon(plot.band);
    painter.setBrush(Qt::NoBrush);

    // Axes with a tick at every whole unit (or every few, so that at most 10 are labelled).
    QFont font(QStringLiteral("Calibri"), 10, QFont::Normal, false);
    painter.setFont(font);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());
    const int stepX = std::max(1, int(std::ceil(plot.maxX / 10)));
    for (int t = 0; t <= plot.maxX; t += stepX) {
        const int x = plot.pixelX(t);
        painter.drawLine(x, area.bottom(), x, area.bottom() + 5);
        painter.drawText(QRect(x - 20, area.bottom() + 6, 40, 16), Qt::AlignHCenter,
                         QString::number(t));
    }
    const int stepY = std::max(1, int(std::ceil(plot.maxY / 10)));
    for (int t = 0; t <= plot.maxY; t += stepY) {
        const int y = plot.pixelY(t);
        painter.drawLine(area.left() - 5, y, area.left(), y);
        painter.drawText(QRect(area.left() - 48, y - 8, 40, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(t));
    }
    painter.drawText(QRect(area.left(), area.bottom() + 24, area.width(), 20), Qt::AlignHCenter,
                     QStringLiteral("Expected -log10(P)"));
    painter.save();
    painter.translate(14, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-area.height() / 2, 0, area.height(), 20), Qt::AlignHCenter,
                     QStringLiteral("Observed -log10(P)"));
    painter.restore();
    font.setPointSize(12);
    painter.setFont(font);
    painter.drawText(QRect(0, 8, plot.size.width(), 28), Qt::AlignHCenter, plot.title);

    // The diagonal, where observed equals expected.
    const double d = std::min(plot.maxX, plot.maxY);
    painter.setPen(QPen(QColor(200, 0, 0), 1));
    painter.drawLine(plot.pixelX(0), plot.pixelY(0), plot.pixelX(d), plot.pixelY(d));

    // Each point a 2 x 2 square whose lower right pixel is its own.
    const QColor ink(0, 0, 139);
    for (const QPoint &p : plot.observed)
        painter.fillRect(QRect(p.x() - 1, p.y() - 1, 2, 2), ink);
}

QImage qqImage(const QqPlot &plot, double devicePixelRatio)
{
    const double ratio = std::clamp(devicePixelRatio, 1.0, 8.0);
    QImage image(int(std::ceil(plot.size.width() * ratio)),
                 int(std::ceil(plot.size.height() * ratio)), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    paintQq(painter, plot);
    painter.end();
    return image;
}

bool saveQq(const QqPlot &plot, const QString &path, QString *error)
{
    const bool svg = path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    const QString reason = writeWhole(path, [&](QIODevice &file) {
        if (!svg)
            return writePng(&file, qqImage(plot));
        QSvgGenerator generator;
        generator.setOutputDevice(&file);
        generator.setSize(plot.size);
        generator.setViewBox(QRect(QPoint(0, 0), plot.size));
        generator.setTitle(plot.title);
        QPainter painter;
        if (!painter.begin(&generator))
            return false;
        paintQq(painter, plot);
        return painter.end();
    });
    if (error)
        *error = reason;
    return reason.isEmpty();
}

} // namespace quorvel
