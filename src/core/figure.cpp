// The values of a figure's axes and labels: round ticks, the genomic order and display names
// of chromosomes, which labels fit side by side, where lead labels go. The figure's rows (their
// order, the sort, the highlighted ones) are figurerows.cpp's; both are declared in figure.h.

#include "figure.h"

#include "chromosomes.h"
#include "powersoften.h"

#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

namespace quorvel {

namespace {

// A step written as digits times a power of ten: 2.5e-1 is {2.5, -1}.
struct Step
{
    double digits = 0;
    int exponent = 0;

    double value() const { return times(1); }
    // k steps, worked out so that a step of 0.1 gives 0.3 for k = 3 (3 / 10, not 3 * 0.1).
    double times(double k) const
    {
        const double n = k * digits;
        const double r = exponent >= 0 ? n * powerOfTen(exponent) : n / powerOfTen(-exponent);
        return r + 0.0; // no -0
    }
    // The decimals a label needs: 0.25 needs 2, 2.5 one, 25 none.
    int decimals() const
    {
        int digitsDecimals = 0;
        for (double d = digits; d != std::floor(d) && digitsDecimals < 6; d *= 10)
            ++digitsDecimals;
        return std::max(0, digitsDecimals - exponent);
    }
};

constexpr int kExponentLimit = 22;

Step decompose(double step)
{
    if (!(step > 0) || !std::isfinite(step))
        return {};
    const int e = int(std::floor(std::log10(step)));
    if (e > kExponentLimit || e < -kExponentLimit)
        return {step, 0};
    double digits = e >= 0 ? step / powerOfTen(e) : step * powerOfTen(-e);
    // The digits of a step given as a double (0.1 * 3 is 0.30000000000000004): six places.
    digits = std::round(digits * 1e6) / 1e6;
    if (digits >= 10) {
        digits /= 10;
        return {digits, e + 1};
    }
    return {digits, e};
}

Step roundStepOf(double min, double max, int wanted)
{
    const double span = max - min;
    if (!(span > 0) || !std::isfinite(span))
        return {};
    const double raw = span / std::max(1, wanted);
    int e = int(std::floor(std::log10(raw)));
    if (e > kExponentLimit || e < -kExponentLimit)
        return {};
    for (;; ++e) {
        for (const double digits : {1.0, 2.0, 2.5, 5.0}) {
            const Step s{digits, e};
            // A hair below raw still counts: raw itself may be a round step off by rounding.
            if (s.value() >= raw * (1 - 1e-12))
                return s;
        }
    }
}

QList<double> valuesOf(double min, double max, const Step &step)
{
    QList<double> values;
    const double v = step.value();
    if (!(v > 0) || !std::isfinite(min) || !std::isfinite(max) || max < min)
        return values;
    const double first = std::ceil(min / v - 1e-9);
    const double last = std::floor(max / v + 1e-9);
    // A step far too small for the range is no axis.
    if (last - first > 100000)
        return values;
    for (double k = first; k <= last; ++k)
        values.append(step.times(k));
    return values;
}

AxisTicks ticksOf(double min, double max, const Step &step, double scale, const QString &unit)
{
    AxisTicks ticks;
    ticks.scale = scale;
    ticks.unit = unit;
    ticks.step = step.value();
    ticks.values = valuesOf(min, max, step);
    const int decimals = step.decimals();
    for (const double v : ticks.values)
        ticks.labels.append(QString::number(v, 'f', decimals));
    return ticks;
}

} // namespace

double roundStep(double min, double max, int wanted)
{
    return roundStepOf(min, max, wanted).value();
}

QList<double> tickValues(double min, double max, double step)
{
    return valuesOf(min, max, decompose(step));
}

AxisTicks valueTicks(double min, double max, int wanted)
{
    Step step = roundStepOf(min, max, wanted);
    if (max >= 5 && step.digits > 0) {
        if (step.exponent < 0)
            step = {1, 0};
        else if (step.exponent == 0 && step.digits == 2.5)
            step = {2, 0};
    }
    return ticksOf(min, max, step, 1, QString());
}

AxisTicks positionTicks(qint64 min, qint64 max, int wanted)
{
    const bool kb = max - min < 2'000'000;
    const double scale = kb ? 1e3 : 1e6;
    const double lo = double(min) / scale;
    const double hi = double(max) / scale;
    return ticksOf(lo, hi, roundStepOf(lo, hi, wanted), scale,
                   kb ? QStringLiteral("kb") : QStringLiteral("Mb"));
}

QList<int> tickPixelsX(const AxisTicks &ticks, const PlotGeometry &geometry)
{
    QList<int> pixels;
    pixels.reserve(ticks.values.size());
    for (const double v : ticks.values) {
        const double bp = std::clamp(std::round(v * ticks.scale), -2147483648.0, 2147483647.0);
        pixels.append(geometry.pixelX(int(bp)));
    }
    return pixels;
}

QList<int> tickPixelsY(const AxisTicks &ticks, const PlotGeometry &geometry)
{
    QList<int> pixels;
    pixels.reserve(ticks.values.size());
    for (const double v : ticks.values)
        pixels.append(geometry.pixelY(v * ticks.scale));
    return pixels;
}

// ---------------------------------------------------------------------------------------------

QString chromosomeDisplayName(QStringView label)
{
    return chromosomeKey(label);
}

namespace {

// 1 to 22 for the autosomes, 23 X, 24 Y, 25 XY, 26 MT, 27 any other name.
int chromosomeRank(QStringView name)
{
    if (name.size() <= 2 && !name.isEmpty() && name[0] != QLatin1Char('0')) {
        bool ok = false;
        const int n = name.toInt(&ok);
        if (ok && n >= 1 && n <= 22 && name[0].isDigit())
            return n;
    }
    if (name == QLatin1String("X"))
        return 23;
    if (name == QLatin1String("Y"))
        return 24;
    if (name == QLatin1String("XY"))
        return 25;
    if (name == QLatin1String("MT"))
        return 26;
    return 27;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Natural order: runs of digits compare as numbers, other characters without case, then the
// shorter name first; names still equal compare as text (so that only equal names are equal).
int compareNatural(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype ie = i;
            while (ie < a.size() && isDigit(a[ie]))
                ++ie;
            qsizetype je = j;
            while (je < b.size() && isDigit(b[je]))
                ++je;
            qsizetype is = i;
            while (is + 1 < ie && a[is] == QLatin1Char('0'))
                ++is;
            qsizetype js = j;
            while (js + 1 < je && b[js] == QLatin1Char('0'))
                ++js;
            if (ie - is != je - js)
                return ie - is < je - js ? -1 : 1;
            const int c = a.sliced(is, ie - is).compare(b.sliced(js, je - js));
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int compareChromosomes(QStringView a, QStringView b)
{
    const int ra = chromosomeRank(a);
    const int rb = chromosomeRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    return ra == 27 ? compareNatural(a, b) : 0;
}

QStringList genomicOrder(QStringList labels)
{
    QStringList names;
    names.reserve(labels.size());
    for (const QString &label : labels)
        names.append(chromosomeDisplayName(label));
    std::vector<qsizetype> order(static_cast<size_t>(labels.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
        return compareChromosomes(names[x], names[y]) < 0;
    });
    QStringList sorted;
    sorted.reserve(labels.size());
    for (const qsizetype k : order)
        sorted.append(labels[k]);
    return sorted;
}

// ---------------------------------------------------------------------------------------------

QList<int> thinLabels(const QList<double> &centres, const QList<double> &widths, double gap)
{
    const int n = int(std::min(centres.size(), widths.size()));
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return centres[a] < centres[b]; });
    const auto left = [&](int i) { return centres[i] - widths[i] / 2; };
    const auto right = [&](int i) { return centres[i] + widths[i] / 2; };
    QList<int> kept;
    for (const int i : order) {
        if (kept.isEmpty() || left(i) >= right(kept.last()) + gap)
            kept.append(i);
    }
    if (n >= 2 && kept.last() != order.back()) {
        const int last = order.back();
        if (left(last) >= right(kept.first()) + gap) {
            while (kept.size() > 1 && right(kept.last()) + gap > left(last))
                kept.removeLast();
            kept.append(last);
        }
    }
    return kept;
}

QList<int> thinLabels(const QStringList &texts, const QList<double> &centres,
                      const QFontMetricsF &metrics, double gap)
{
    QList<double> widths;
    widths.reserve(texts.size());
    for (const QString &text : texts)
        widths.append(metrics.horizontalAdvance(text));
    return thinLabels(centres, widths, gap);
}

QList<LeadLabelPlace> placeLeadLabels(const QList<LeadLabel> &labels, double lift, double gap,
                                      const QRectF &area)
{
    QList<LeadLabelPlace> places(labels.size());
    std::vector<qsizetype> order(static_cast<size_t>(labels.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return labels[a].significance > labels[b].significance;
    });
    // Boxes closer than `gap` less a rounding margin clash: a box moved to just `gap` above
    // another must not clash with it again through the rounding of its new position.
    constexpr double kSlack = 1e-6;
    const double reach = gap - kSlack;
    std::vector<QRectF> placed;
    placed.reserve(order.size());
    for (const qsizetype k : order) {
        const LeadLabel &label = labels[k];
        const double w = label.size.width();
        const double h = label.size.height();
        double x = label.point.x() - w / 2;
        if (!area.isEmpty())
            x = std::max(area.left(), std::min(x, area.right() - w));
        QRectF box(x, label.point.y() - lift - h, w, h);
        // Up to just above the highest box it clashes with, until it clashes with none: each
        // height passed over clashes with that box, so the height found is the lowest free one.
        for (;;) {
            double top = std::numeric_limits<double>::infinity();
            bool clash = false;
            for (const QRectF &p : placed) {
                if (box.left() < p.right() + reach && p.left() < box.right() + reach &&
                    box.top() < p.bottom() + reach && p.top() < box.bottom() + reach) {
                    clash = true;
                    top = std::min(top, p.top());
                }
            }
            if (!clash)
                break;
            box.moveBottom(top - gap);
        }
        placed.push_back(box);
        places[k] = {box, label.point, QPointF(box.center().x(), box.bottom())};
    }
    return places;
}

} // namespace quorvel
