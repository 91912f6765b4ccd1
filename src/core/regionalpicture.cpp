/*
 * Lays a RegionalScene out in pixels and paints it onto a QPainter, into an image or into a PNG,
 * SVG or PDF file. layOut comes first: it sets the value scale, packs the genes into rows and
 * leaves the plot the height that remains; the paint functions then map positions and values
 * through that one layout. paintRegional calls them from back to front, so that the lead and the
 * legend lie over the points. drawRegional, writeRegional and saveRegional all end in it. The
 * layout points into the scene's genes, so the scene must stay unchanged while it is in use.
 */
#include "regionalpicture.h"

#include "figure.h"
#include "filesystem.h"
#include "painter/frame.h"
#include "painter/pointlayer.h"
#include "pngwriter.h"

#include <QFontMetricsF>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace quorvel {

// ---------------------------------------------------------------------------------------------
// The gene track's rows

QList<int> geneTrackRows(const QList<GeneExtent> &extents, double gap)
{
    // Extents are visited by left edge, and each goes to the first row whose last gene ends at
    // least `gap` before it. In this order one right edge per row is enough, since nothing visited
    // later starts further left. With a gap of 6, the extents 0-50, 40-90 and 60-80 get rows 0, 1
    // and 0: 50 + 6 is above 40 but not above 60.
    QList<int> order(extents.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return extents[a].left < extents[b].left; });
    QList<int> rows(extents.size(), 0);
    QList<double> rowEnd; // the right edge of the last gene of each row
    for (const int i : std::as_const(order)) {
        qsizetype row = 0;
        while (row < rowEnd.size() && rowEnd[row] + gap > extents[i].left)
            ++row;
        if (row == rowEnd.size())
            rowEnd.append(extents[i].right);
        else
            rowEnd[row] = extents[i].right;
        // Stored under the gene's own index, not its place in the sorted order, so the result runs
        // parallel to `extents`.
        rows[i] = int(row);
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Layout

namespace {

// Sizes in the picture's pixels.
constexpr int kMarginLeft = 64; // the value axis's labels and title
constexpr int kMarginRight = 16;
constexpr int kMarginTop = 30; // the title's band
constexpr int kTickLength = 5;
constexpr int kTickLabels = 20; // the position labels' band under the plot
constexpr int kAxisTitle = 22;  // the position axis's title along the bottom
constexpr int kTrackGap = 6;    // between the position labels and the track
constexpr int kGeneRow = 30;    // a row of the track: body, exons, name
// Names start 4 pixels below this height, at pixel 14 of a row's 30.
constexpr int kExonHeight = 10;
constexpr int kGeneGap = 6;       // between two genes of a row, their names included
constexpr int kPointSize = 7;     // a point: a square of this side in its colour...
constexpr int kPointEdge = 9;     // ...on one of this side in a darker one
constexpr double kLeadRadius = 8; // the lead's diamond: its half diagonal

QFont geneFont(const painter::Style &style)
{
    QFont font = style.scaled(painter::calibri(9));
    font.setItalic(true);
    return font;
}

// The gene track's layout at a picture's x mapping: each gene's body (cut to the plot), its
// name's box and its row.
struct TrackGene
{
    // Points into the scene's gene list, so it holds while that list is alive and unchanged.
    const Gene *gene = nullptr;
    double left = 0; // body
    double right = 0;
    QRectF name;
    int row = 0;
};

struct Layout
{
    // The part that regionalLayout hands out; the genes beside it stay within this file's
    // painting.
    RegionalLayout public_;
    QList<TrackGene> genes;
    int hiddenGenes = 0; // genes in rows below those that fit
};

// Linear and unrounded, so that callers can round as they need: to the nearest pixel for points,
// outwards for genes. With a plot 800 wide starting at 64, position 1,500,000 of the stretch
// 1,000,000 to 2,000,000 falls at 464. The span is at least 1, which keeps the division valid.
double xOf(const RegionalLayout &l, double position)
{
    const double span = double(std::max<qint64>(l.to - l.from, 1));
    return l.plot.left() + (position - double(l.from)) * l.plot.width() / span;
}

// The plot is fixed in two steps. Its left and right edges come first, because xOf needs them to
// place the genes; its bottom follows when the number of gene rows is known.
Layout layOut(const RegionalScene &scene, QSize size, const painter::Style &style)
{
    Layout out;
    RegionalLayout &l = out.public_;
    l.from = scene.from;
    // A stretch of a single position is widened by one base, so that it has a span to map.
    l.to = std::max(scene.to, scene.from + 1);
    // Starting from the threshold keeps its line inside the plot when no point reaches it.
    // Infinite values are passed over, as one of them would flatten the rest.
    double maxValue = scene.threshold;
    for (const double v : scene.value) {
        if (std::isfinite(v))
            maxValue = std::max(maxValue, v);
    }
    // Room above the highest point for the lead's label.
    l.maxValue = std::max(1.0, maxValue * 1.12);

    const int left = kMarginLeft;
    const int right = std::max(left + 1, size.width() - kMarginRight);
    l.plot = QRect(QPoint(left, kMarginTop), QPoint(right, kMarginTop)); // height below

    int rows = 0;
    if (scene.hasGenes) {
        const QFontMetricsF metrics(geneFont(style));
        QList<GeneExtent> extents;
        for (const Gene &gene : scene.genes) {
            TrackGene t;
            t.gene = &gene;
            // The body is cut to the stretch, and the next line gives it at least one pixel, so a
            // short gene still shows.
            t.left = xOf(l, double(std::max(gene.start, l.from)));
            t.right = std::max(t.left + 1, xOf(l, double(std::min(gene.end, l.to))));
            const double width = metrics.horizontalAdvance(gene.name);
            double centre = (t.left + t.right) / 2;
            // The name is centred on the body but held one pixel inside the picture: a name 60
            // wide on a body centred at 20 moves to 31. The bounds are the picture's, so a name
            // may reach into the margins.
            centre = std::clamp(centre, width / 2 + 1, double(size.width()) - width / 2 - 1);
            t.name = QRectF(centre - width / 2, 0, width, metrics.height());
            // The extent covers both body and name, since a name is often wider than its gene and
            // would run into its neighbour's.
            extents.append({std::min(t.left, t.name.left()), std::max(t.right, t.name.right())});
            out.genes.append(t);
        }
        const QList<int> placed = geneTrackRows(extents, kGeneGap);
        for (qsizetype i = 0; i < out.genes.size(); ++i) {
            out.genes[i].row = placed[i];
            rows = std::max(rows, placed[i] + 1);
        }
        // At most a third of the picture's height goes to genes; what does not fit is counted.
        const int fit = std::max(1, size.height() / 3 / kGeneRow);
        // A picture 600 high has room for 600 / 3 / 30 = 6 rows, so genes in rows 6 and up are
        // hidden. They are counted before they are removed.
        if (rows > fit) {
            out.hiddenGenes = int(std::count_if(out.genes.cbegin(), out.genes.cend(),
                                                [&](const TrackGene &t) { return t.row >= fit; }));
            out.genes.removeIf([&](const TrackGene &t) { return t.row >= fit; });
            rows = fit;
        }
        rows = std::max(rows, 1); // room for "no genes"
    }
    l.trackRows = rows;
    // With two rows in a picture 600 high the track takes 6 + 60 pixels, and the plot ends at 600
    // - 22 - 66 - 20 = 492. In a very low picture the plot keeps its bottom one pixel under its
    // top.
    const int track = rows > 0 ? kTrackGap + rows * kGeneRow : 0;
    const int bottom = std::max(kMarginTop + 1, size.height() - kAxisTitle - track - kTickLabels);
    l.plot.setBottom(bottom);
    if (rows > 0)
        l.track = QRect(left, bottom + kTickLabels + kTrackGap, right - left + 1, rows * kGeneRow);
    // The names were given a top of 0 above, as the track's place depends on the row count found
    // after them.
    for (TrackGene &t : out.genes)
        t.name.moveTop(l.track.top() + t.row * kGeneRow + kExonHeight + 4);
    return out;
}

} // namespace

int RegionalLayout::pixelX(qint64 position) const
{
    return int(std::lround(xOf(*this, double(position))));
}

int RegionalLayout::pixelY(double value) const
{
    // Value 0 lies on the plot's bottom row and maxValue on its top. The clamp comes before the
    // rounding, so that a huge value still fits an int.
    const double y = plot.bottom() - value * (plot.bottom() - plot.top()) / maxValue;
    return int(std::lround(std::clamp(y, -1e6, 1e6)));
}

qint64 RegionalLayout::positionAt(int x) const
{
    // The inverse of pixelX up to rounding. It does not clamp: an x left of the plot gives a
    // position below `from`.
    const double span = double(std::max<qint64>(to - from, 1));
    return from + std::llround(double(x - plot.left()) * span / std::max(plot.width(), 1));
}

// Runs the whole layout, genes included, because the plot's height depends on the rows of the
// track.
RegionalLayout regionalLayout(const RegionalScene &scene, QSize size, const painter::Style &style)
{
    return layOut(scene, size, style).public_;
}

// ---------------------------------------------------------------------------------------------
// Painting

namespace {

// Ticks of the position axis in Mb: round steps of the figure's rule over the stretch.
AxisTicks megabaseTicks(qint64 from, qint64 to)
{
    AxisTicks ticks;
    // Tick values are in Mb; this factor takes them back to bases for pixelX.
    ticks.scale = 1e6;
    ticks.unit = QStringLiteral("Mb");
    const double lo = double(from) / 1e6;
    const double hi = double(to) / 1e6;
    ticks.step = roundStep(lo, hi, 6);
    if (ticks.step <= 0)
        return ticks;
    ticks.values = tickValues(lo, hi, ticks.step);
    // Looks for the fewest decimals that write the step exactly, up to 6: a step of 0.25 becomes
    // 2.5 and then 25, so labels get two. The tolerance is there because a decimal step is seldom
    // exact as a double.
    int decimals = 0;
    while (decimals < 6) {
        const double scaled = ticks.step * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-6)
            break;
        ++decimals;
    }
    for (const double v : std::as_const(ticks.values))
        ticks.labels.append(QString::number(v, 'f', decimals));
    return ticks;
}

QColor darker(QRgb colour)
{
    return QColor::fromRgb(colour).darker(160);
}

void drawText(QPainter &p, const QRectF &box, int flags, const QString &text)
{
    p.drawText(box, flags, text);
}

// Lines one pixel wide along a row or a column, as filled rectangles: they cover the same
// pixels on every device (a pen's line on a vector device falls between two rows).
void rowLine(QPainter &p, int x1, int x2, int y, const QColor &colour)
{
    // Both ends are included, hence the + 1; columnLine counts the same way.
    p.fillRect(QRect(x1, y, x2 - x1 + 1, 1), colour);
}

void columnLine(QPainter &p, int x, int y1, int y2, const QColor &colour)
{
    p.fillRect(QRect(x, y1, 1, y2 - y1 + 1), colour);
}

void paintAxes(QPainter &p, const RegionalScene &scene, const RegionalLayout &l,
               const painter::Style &style, QSize size)
{
    const QColor black(painter::kBlack);
    p.setPen(black);
    p.setFont(style.axis());

    // Value axis: ticks, labels, the title turned along it.
    const AxisTicks values = valueTicks(0, l.maxValue, 6);
    for (qsizetype i = 0; i < values.values.size(); ++i) {
        const int y = l.pixelY(values.values[i]);
        // Skips ticks above the plot, with one pixel allowed for rounding.
        if (y < l.plot.top() - 1)
            continue;
        // No grid line at 0, where the position axis itself runs.
        if (values.values[i] > 0)
            rowLine(p, l.plot.left() + 1, l.plot.right(), y, QColor(235, 235, 235));
        rowLine(p, l.plot.left() - kTickLength, l.plot.left(), y, black);
        drawText(p, QRectF(0, y - 10, l.plot.left() - kTickLength - 3, 20),
                 Qt::AlignRight | Qt::AlignVCenter, values.labels[i]);
    }
    p.save();
    // The origin moves to the middle of the plot's height before the turn, so that a box centred
    // on it runs up along the axis. Without the restore, all that is drawn later would be turned
    // as well.
    p.translate(14, (l.plot.top() + l.plot.bottom()) / 2.0);
    p.rotate(-90);
    drawText(p, QRectF(-150, -10, 300, 20), Qt::AlignCenter, QStringLiteral("\u2212log10 P"));
    p.restore();

    // Position axis.
    const AxisTicks positions = megabaseTicks(l.from, l.to);
    for (qsizetype i = 0; i < positions.values.size(); ++i) {
        const int x = l.pixelX(std::llround(positions.values[i] * positions.scale));
        // A tick can round to a pixel just outside the plot; it is dropped together with its
        // label.
        if (x < l.plot.left() || x > l.plot.right())
            continue;
        columnLine(p, x, l.plot.bottom(), l.plot.bottom() + kTickLength, black);
        drawText(p, QRectF(x - 60, l.plot.bottom() + kTickLength, 120, kTickLabels - 2),
                 Qt::AlignHCenter | Qt::AlignTop, positions.labels[i]);
    }
    const QString chromosome = chromosomeDisplayName(scene.chromosome);
    drawText(p, QRectF(0, size.height() - kAxisTitle, size.width(), kAxisTitle), Qt::AlignCenter,
             QStringLiteral("Position on chr%1 (%2)").arg(chromosome, positions.unit));
    // The axis lines come last, over the inner ends of the ticks.
    rowLine(p, l.plot.left(), l.plot.right(), l.plot.bottom(), black);
    columnLine(p, l.plot.left(), l.plot.top(), l.plot.bottom(), black);
}

void paintTitle(QPainter &p, const RegionalScene &scene, const painter::Style &style, QSize size)
{
    p.setPen(QColor(painter::kBlack));
    p.setFont(style.title());
    const QString stretch = QStringLiteral("chr%1:%2-%3")
                                .arg(chromosomeDisplayName(scene.chromosome),
                                     groupThousands(QString::number(scene.from)),
                                     groupThousands(QString::number(scene.to)));
    const QString text =
        scene.title.isEmpty() ? stretch : scene.title + QStringLiteral(", ") + stretch;
    drawText(p, QRectF(0, 0, size.width(), kMarginTop - 4), Qt::AlignCenter, text);
}

void paintThreshold(QPainter &p, const RegionalScene &scene, const RegionalLayout &l)
{
    // Written as a negation so that a NaN threshold is left out too, along with 0 and negative
    // ones.
    if (!(scene.threshold > 0) || scene.threshold > l.maxValue)
        return;
    const int y = l.pixelY(scene.threshold);
    const QColor colour = QColor::fromRgb(painter::kLevels[0].colour);
    // Dashes of five pixels with gaps of three: rowLine includes both ends, so x to x + 4 is five,
    // and the step is 8. The last dash is cut at the plot's edge.
    for (int x = l.plot.left() + 2; x <= l.plot.right(); x += 8)
        rowLine(p, x, std::min(x + 4, l.plot.right()), y, colour);
}

// The points through the one point layer: for each bin (grey first, strong r² last, on top),
// a darker square under each point's coloured one.
bool paintPoints(QPainter &p, const RegionalScene &scene, const RegionalLayout &l,
                 painter::PointLayer &layer)
{
    std::vector<int> xs;
    std::vector<int> ys;
    // Each call goes through all the rows and gathers those of one bin, which makes six passes
    // with r² and one without. The two vectors are reused, so their memory is kept between passes.
    const auto drawBin = [&](int bin, QRgb colour) {
        xs.clear();
        ys.clear();
        for (qsizetype i = 0; i < scene.pos.size(); ++i) {
            // The lead is left to paintLead, which draws it over the points; a value that is not
            // finite has no place on the scale.
            if (i == scene.lead || !std::isfinite(scene.value[i]))
                continue;
            // Without r² each point counts as bin 0, which is the one bin drawn in that case.
            const int b = scene.hasLd && i < scene.r2.size() ? ldBin(scene.r2[i]) : 0;
            if (b != bin)
                continue;
            xs.push_back(l.pixelX(scene.pos[i]));
            // A negative value is set on the axis instead of under it.
            ys.push_back(l.pixelY(std::max(scene.value[i], 0.0)));
        }
        if (xs.empty())
            return;
        // The darker squares of the whole bin go down before its coloured ones. Each point alone
        // shows a rim of (9 - 7) / 2 = 1 pixel, while overlapping points of a bin merge into one
        // area with a common outline.
        layer.points(xs.data(), ys.data(), int(xs.size()), kPointEdge, darker(colour).rgb());
        layer.points(xs.data(), ys.data(), int(xs.size()), kPointSize, colour);
    };
    if (scene.hasLd) {
        for (int bin = -1; bin < kLdBinCount; ++bin)
            drawBin(bin, ldBinColour(bin));
    } else {
        drawBin(0, painter::kBlue);
    }
    Q_UNUSED(p);
    // Comes after the last bin has been handed over; its result tells paintRegional whether the
    // points reached the picture.
    return layer.finish();
}

void paintLead(QPainter &p, const RegionalScene &scene, const RegionalLayout &l,
               const painter::Style &style)
{
    // The test for -1 must come first, as the index is used right after it.
    if (scene.lead < 0 || !std::isfinite(scene.value[scene.lead]))
        return;
    const QPointF at(l.pixelX(scene.pos[scene.lead]),
                     l.pixelY(std::max(scene.value[scene.lead], 0.0)));
    const double r = kLeadRadius;
    const QPolygonF diamond(
        {at + QPointF(0, -r), at + QPointF(r, 0), at + QPointF(0, r), at + QPointF(-r, 0)});
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(darker(kLeadColour), 1.5));
    p.setBrush(QColor::fromRgb(kLeadColour));
    p.drawPolygon(diamond);
    p.restore();

    p.setFont(style.lead());
    // Measured with the default style but drawn with the device's, so that the label's box has the
    // same size and place on each device.
    const QFontMetricsF metrics(painter::Style().lead());
    const QSizeF box(metrics.horizontalAdvance(scene.leadLabel) + 4, metrics.height());
    const QList<LeadLabelPlace> places =
        placeLeadLabels({LeadLabel{at, box, scene.value[scene.lead]}}, r + 3, 2, QRectF(l.plot));
    p.setPen(QColor::fromRgb(kLeadColour).darker(130));
    // One label was passed, so the first place is the lead's.
    drawText(p, places.first().box, Qt::AlignCenter, scene.leadLabel);
}

void paintLegend(QPainter &p, const RegionalScene &scene, const RegionalLayout &l,
                 const painter::Style &style)
{
    if (!scene.hasLd)
        return;
    p.setFont(style.axis());
    const QFontMetricsF metrics(painter::Style().axis());
    const int line = int(std::ceil(metrics.height())) + 2;
    double width = metrics.horizontalAdvance(QStringLiteral("r\u00b2 with the lead"));
    // The widest label sets the frame's width; the 16 extra pixels hold the swatch and the space
    // after it.
    for (int bin = -1; bin < kLdBinCount; ++bin)
        width = std::max(width, 16 + metrics.horizontalAdvance(ldBinLabel(bin)));
    // Seven lines: the heading, five bins and the one for unknown r². The frame is placed from the
    // right, ending a few pixels inside the plot's edge.
    const QRect frame(int(l.plot.right() - width - 18), l.plot.top() + 6, int(width) + 12,
                      line * (kLdBinCount + 2) + 6);
    // The white ground hides points under the legend, which is why it is painted after them.
    p.fillRect(frame, Qt::white);
    const QColor edge(160, 160, 160);
    rowLine(p, frame.left(), frame.right(), frame.top(), edge);
    rowLine(p, frame.left(), frame.right(), frame.bottom(), edge);
    columnLine(p, frame.left(), frame.top(), frame.bottom(), edge);
    columnLine(p, frame.right(), frame.top(), frame.bottom(), edge);
    double y = frame.top() + 3;
    p.setPen(QColor(painter::kBlack));
    drawText(p, QRectF(frame.left() + 6, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("r\u00b2 with the lead"));
    y += line;
    // Strongest bin first and unknown last, the reverse of the order in which the points are
    // painted.
    for (int bin = kLdBinCount - 1; bin >= -1; --bin) {
        // A square of 9 in the darker colour with one of 7 inside, the same look as a point in the
        // plot.
        const QRect swatch(int(frame.left()) + 6, int(y + line / 2.0) - 4, 9, 9);
        p.fillRect(swatch, darker(ldBinColour(bin)));
        p.fillRect(swatch.adjusted(1, 1, -1, -1), QColor::fromRgb(ldBinColour(bin)));
        p.setPen(QColor(painter::kBlack));
        drawText(p, QRectF(frame.left() + 22, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                 ldBinLabel(bin));
        y += line;
    }
}

void paintTrack(QPainter &p, const Layout &layout, const painter::Style &style)
{
    const RegionalLayout &l = layout.public_;
    // No rows means that no gene track was asked for, so nothing is written. A gene list that was
    // read but is empty for this stretch has one row and gets the words below.
    if (l.trackRows == 0)
        return;
    const QColor ink(20, 40, 120);
    p.setFont(geneFont(style));
    if (layout.genes.isEmpty() && layout.hiddenGenes == 0) {
        p.setPen(QColor(120, 120, 120));
        drawText(p, QRectF(l.track), Qt::AlignCenter, QStringLiteral("no genes in this stretch"));
        return;
    }
    for (const TrackGene &t : layout.genes) {
        const Gene &gene = *t.gene;
        const int top = l.track.top() + t.row * kGeneRow;
        const int mid = top + kExonHeight / 2;
        // Rounded outwards, so that a body never loses the pixels it partly covers; the exons
        // below are treated the same way.
        const int x1 = int(std::floor(t.left));
        const int x2 = std::max(x1 + 1, int(std::ceil(t.right)));
        // The body, a thin bar; the exons, taller boxes over it.
        p.fillRect(QRect(x1, mid - 1, x2 - x1, 2), ink);
        QList<QPair<int, int>> exons;
        for (const Exon &e : gene.exons) {
            // Without this test the clamping below would turn an exon left of the stretch into a
            // one-pixel box at the plot's edge, and draw one right of it outside the plot.
            if (e.end < l.from || e.start > l.to)
                continue;
            const int e1 = int(std::floor(xOf(l, double(std::max(e.start, l.from)))));
            const int e2 = std::max(e1 + 1, int(std::ceil(xOf(l, double(std::min(e.end, l.to))))));
            p.fillRect(QRect(e1, top, e2 - e1, kExonHeight), ink);
            exons.append({e1, e2});
        }
        // The strand: chevrons along the body between the exons.
        if (gene.strand == '+' || gene.strand == '-') {
            // Moves the chevron's tip two pixels to the right for + and to the left for -. Genes
            // with another strand mark get none.
            const int dir = gene.strand == '+' ? 1 : -1;
            p.save();
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(ink, 1.2));
            // The first chevron sits 8 pixels in and the next ones 14 apart, each with room to
            // spare before the end. A body under 16 pixels gets none; one of 40 gets two, at 8 and
            // 22.
            for (int x = x1 + 8; x + 4 <= x2 - 4; x += 14) {
                // An exon blocks a chevron from 4 pixels away on either side, as the two share one
                // colour and would run together.
                const bool inExon = std::any_of(exons.cbegin(), exons.cend(), [&](const auto &e) {
                    return x + 4 >= e.first && x - 4 <= e.second;
                });
                if (inExon)
                    continue;
                // Through the pixels' centres, where every device puts them alike.
                const QPointF tip(x + 2 * dir + 0.5, mid + 0.5);
                p.drawLine(QPointF(x - 2 * dir + 0.5, mid - 2.5), tip);
                p.drawLine(tip, QPointF(x - 2 * dir + 0.5, mid + 3.5));
            }
            p.restore();
        }
        p.setPen(ink);
        drawText(p, t.name, Qt::AlignCenter, gene.name);
    }
    if (layout.hiddenGenes > 0) {
        p.setPen(QColor(120, 120, 120));
        // The box reaches 14 pixels under the track, so the count stands below the last row, at
        // the right.
        drawText(p, QRectF(l.track.adjusted(0, 0, 0, 14)), Qt::AlignRight | Qt::AlignBottom,
                 QStringLiteral("%1 more genes").arg(layout.hiddenGenes));
    }
}

} // namespace

// Returns false when the point layer cannot be set up or finished. The title and axes are on the
// device by then, so the caller has to discard the picture. An empty size counts as done, with
// nothing painted.
bool paintRegional(QPainter &painter, const RegionalScene &scene, QSize size)
{
    if (size.isEmpty())
        return true;
    // Laid out with the raster picture's fonts, so that every device puts things in the same
    // pixels; drawn with the fonts at the device's scale.
    const Layout layout = layOut(scene, size, painter::Style());
    const RegionalLayout &l = layout.public_;
    const painter::Style style(painter::Style::fontScaleFor(painter.device()));

    painter.save();
    // Off for the filled rectangles, which then cover whole pixels; the diamond and the chevrons
    // switch it on between a save and a restore of their own.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    paintTitle(painter, scene, style, size);
    paintAxes(painter, scene, l, style, size);
    paintThreshold(painter, scene, l);

    // The points: written into the pixels of a raster picture, marks on any other device,
    // one embedded layer above kVectorPointLimit.
    std::unique_ptr<painter::PointLayer> layer;
    QPaintDevice *device = painter.device();
    // The cast holds only because devType() has named the device an image.
    QImage *image =
        device && device->devType() == QInternal::Image ? static_cast<QImage *>(device) : nullptr;
    // Pixels can be written directly only when the painter's coordinates are the image's own and
    // its format is one of these 32-bit ones. Any other image takes one of the two ways for vector
    // devices.
    const bool raster = image && painter.transform().isIdentity() &&
                        (image->format() == QImage::Format_RGB32 ||
                         image->format() == QImage::Format_ARGB32_Premultiplied ||
                         image->format() == QImage::Format_ARGB32);
    // Widened by a point's side to the left, right and top, so points on an edge are not cut in
    // half. The bottom is not widened, which keeps points near 0 off the position labels.
    painter.setClipRect(l.plot.adjusted(-kPointEdge, -kPointEdge, kPointEdge, 0));
    if (raster)
        layer = painter::rasterPoints(*image, painter);
    else if (scene.pos.size() <= painter::kVectorPointLimit)
        layer = painter::vectorMarks(painter);
    else
        layer = painter::embeddedLayer(painter, size.width(), size.height());
    // The early way out needs its own restore, to match the save above.
    if (!layer->isReady() || !paintPoints(painter, scene, l, *layer)) {
        painter.restore();
        return false;
    }
    // The track lies below the plot, so the clip must be lifted before it is painted.
    painter.setClipping(false);
    paintLead(painter, scene, l, style);
    paintLegend(painter, scene, l, style);
    paintTrack(painter, layout, style);
    painter.restore();
    return true;
}

QImage drawRegional(const RegionalScene &scene, QSize size)
{
    if (size.isEmpty())
        return QImage();
    // One of the formats that paintRegional accepts for writing points straight into the pixels.
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    if (!paintRegional(painter, scene, size))
        return QImage();
    // Painting ends before the image is handed out.
    painter.end();
    return image;
}

// ---------------------------------------------------------------------------------------------
// Files

painter::VectorWrite writeRegional(QIODevice *device, painter::PictureFormat format,
                                   const RegionalScene &scene, QSize size)
{
    using painter::VectorWrite;
    const QString title =
        QStringLiteral("%1:%2-%3").arg(scene.chromosome).arg(scene.from).arg(scene.to);
    // SVG and PDF call this with a painter of their own, while PNG goes through an image first;
    // both ways reach the same paintRegional.
    const auto paint = [&](QPainter &painter) { return paintRegional(painter, scene, size); };
    switch (format) {
    case painter::PictureFormat::Png: {
        const QImage image = drawRegional(scene, size);
        if (image.isNull())
            return VectorWrite::NoMemory;
        return writePng(device, image) ? VectorWrite::Written : VectorWrite::DeviceFailed;
    }
    case painter::PictureFormat::Svg:
        return painter::writeSvg(device, size, title, paint);
    case painter::PictureFormat::Pdf:
        return painter::writePdf(device, size, title, paint);
    }
    // Each case above returns, so this is reached only by a value outside the three formats.
    return VectorWrite::DeviceFailed;
}

QString saveRegional(const QString &path, const RegionalScene &scene, QSize size)
{
    // The name is judged before writeWhole is called, so an unknown ending touches no file.
    const std::optional<painter::PictureFormat> format = painter::pictureFormat(path);
    if (!format)
        return QStringLiteral("the name ends in neither .png, .svg nor .pdf");
    painter::VectorWrite written = painter::VectorWrite::DeviceFailed;
    // The callback can answer only yes or no, so `written` carries the cause out of it; lack of
    // memory is then told ahead of the reason writeWhole gives.
    const QString reason = writeWhole(path, [&](QIODevice &file) {
        written = writeRegional(&file, *format, scene, size);
        return written == painter::VectorWrite::Written;
    });
    if (written == painter::VectorWrite::NoMemory)
        return QStringLiteral("not enough memory");
    return reason;
}

} // namespace quorvel
