// The figure renderer (figureframe.h), one unit: the layout of a figure's panels, their axes,
// threshold lines, points, lead labels and legend, and the writing of PNG, SVG and PDF all work
// on one FigurePanel geometry and the scaled fonts of one device; the scenes are
// figurescene.cpp's and the Miami figure's two panels miamifigure.cpp's.

#include "figureframe.h"

#include "figure.h"
#include "figureframe_p.h"
#include "plotgeometry.h"
#include "pngwriter.h"
#include "pointlayer.h"
#include "qqplot.h"
#include "style.h"
#include "vectorstate.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvel {

using namespace figureparts;

namespace {

// Points whose pixels are computed at once.
constexpr int kBlock = 2048;

} // namespace

// In order of preference, the generic family last: a reader of the SVG's font-family list takes
// the first name it has, so a name after the generic one would go unused.
QStringList defaultFigureFonts()
{
    return {QStringLiteral("Calibri"), QStringLiteral("Carlito"), QStringLiteral("sans-serif")};
}

// Also what paintFigurePanel() falls back on when the options name no colours. The list must not
// be empty there: a run's colour is picked modulo its length, and a region's is its first entry.
QList<QRgb> defaultFigureColours()
{
    return {qRgb(32, 64, 128), qRgb(110, 150, 200)};
}

// The values are on the axis's own scale: 5e-8 becomes a line at about 7.3, and the line at 5
// stands for p = 1e-5.
QList<ThresholdLine> defaultThresholdLines()
{
    return {{-std::log10(5e-8), qRgb(200, 30, 30)}, {5, qRgb(60, 90, 200)}};
}

// The page in pixels, and the one source of that size: the layout, the page fill, the PNG image
// and the SVG view box all take it from here, so they agree to the pixel.
QSize figurePixels(const FigureOptions &options)
{
    const auto side = [&](double mm) {
        // Clamped while still a double, because converting a double outside int's range is
        // undefined. The lower bound keeps a tiny size or resolution from giving an empty page.
        return int(std::clamp(std::round(mmToPixels(mm, options.dpi)), 1.0, 32767.0));
    };
    return QSize(side(options.size.width()), side(options.size.height()));
}

// A size given in pixels wins over the one in millimetres. The latter is rounded and held at 1 or
// more, so that points do not vanish at a low resolution.
int figurePointPixels(const FigureOptions &options)
{
    if (options.pointPixels > 0)
        return options.pointPixels;
    return std::max(1, int(std::lround(mmToPixels(options.pointMm, options.dpi))));
}

// -----------------------------------------------------------------------------------------
// Drawing

namespace {

const QColor kInk(0, 0, 0);
const QColor kBand(215, 215, 215);
const QColor kDiagonal(200, 0, 0);
const QColor kQqPoints(32, 64, 128);

} // namespace

// The plot area is what the margins leave of the page. The fonts are measured on the device that
// will draw them, since the same font can have other metrics in an image than in a PDF. `yLabels`
// must be the labels finally drawn, as the left margin is made to their widest.
Layout figureparts::layoutFigure(const FigureOptions &options, const FigureStyle &style,
                                 const QPaintDevice *device, const QStringList &yLabels,
                                 bool bottomAxis)
{
    const QSize size = figurePixels(options);
    const QFontMetricsF ticks(style.ticks(), device);
    const QFontMetricsF titles(style.axisTitle(), device);
    const QFontMetricsF title(style.title(), device);
    Layout l;
    l.tick = style.tick();
    l.gap = style.gap();
    double labelWidth = 0;
    for (const QString &t : yLabels)
        labelWidth = std::max(labelWidth, ticks.horizontalAdvance(t));
    // From the page's edge inwards: a space, the title (turned on its side, so its height counts
    // as width), the labels and the tick. FigureFrame::valueAxis() draws at these same distances,
    // so a change here needs one there.
    const double left = style.mm(1.5) + titles.height() + l.gap + labelWidth + l.gap + l.tick;
    // The same stack of tick, gap, labels, gap and title that bottomText() and axisTitle() step
    // down through. Without a bottom axis a plain margin is enough.
    const double bottom =
        bottomAxis ? l.tick + l.gap + ticks.height() + l.gap + titles.height() + style.mm(1)
                   : style.mm(3);
    const double top = options.title.isEmpty() ? style.mm(3) : title.height() + style.mm(2.5);
    const double right = style.mm(3);
    // Margins are rounded up, so text gets no less than it asked for. A QRect made of two corners
    // includes both, hence the -1: on a page 1000 wide with a right margin of 35.4, the last
    // column is 1000 - 1 - 36 = 963, which leaves 36 columns free.
    l.area = QRect(QPoint(int(std::ceil(left)), int(std::ceil(top))),
                   QPoint(size.width() - 1 - int(std::ceil(right)),
                          size.height() - 1 - int(std::ceil(bottom))));
    // On a page too small for its margins the whole page becomes the area. The scales in
    // areaGeometry() divide up width - 1 and height - 1, which would be zero or negative
    // otherwise.
    if (l.area.width() < 2 || l.area.height() < 2)
        l.area = QRect(0, 0, size.width(), size.height());
    return l;
}

namespace {

// The axis runs from 0 to a fixed `ymax` if there is one, else to the tick at or above the larger
// of the highest value and `floor`. With a highest value of 8.2, a floor of 7.3 and a tick step of
// 2, the top is 10.
ValueAxis valueAxis(double maxValue, const FigureOptions &options, double floor)
{
    ValueAxis axis;
    // A fixed top is kept as it is, even between two ticks. `capped` records that points lie above
    // it; they are drawn on the top row, and the axis gets its break mark.
    if (options.ymax > 0) {
        axis.capped = maxValue > options.ymax;
        axis.top = options.ymax;
        axis.ticks = valueTicks(0, axis.top);
        return axis;
    }
    double top = std::max(maxValue, floor);
    // Written as a negation so that NaN is caught too. The top divides in areaGeometry(), so it
    // must leave here positive and finite.
    if (!(top > 0) || !std::isfinite(top))
        top = 1;
    // The ticks are made twice: first for their step, then again for the raised top. The 1e-9
    // absorbs rounding in the division, so that a quotient of 3.0000000001 counts as 3 and does
    // not add an empty step.
    axis.ticks = valueTicks(0, top);
    // Up to the next tick, so that the axis ends on a label.
    if (axis.ticks.step > 0)
        top = std::ceil(top / axis.ticks.step - 1e-9) * axis.ticks.step;
    axis.top = top;
    axis.ticks = valueTicks(0, top);
    return axis;
}

// The highest value that is a number and finite.
double highestValue(const QList<double> &value)
{
    // Four maxima side by side, without a branch: a figure asks this of millions of values.
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Starting from 0 makes an empty list, or one of negative values, give 0. Infinity is replaced
    // by 0 before the comparison, and NaN loses it: `c > top` is false for NaN, so the old maximum
    // stays. Turning the comparison round would let NaN in.
    double top[4] = {0, 0, 0, 0};
    const double *v = value.constData();
    const qsizetype n = value.size();
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int k = 0; k < 4; ++k) {
            const double c = v[i + k] == kInf ? 0.0 : v[i + k];
            top[k] = c > top[k] ? c : top[k];
        }
    }
    // The up to three values left over go into the first maximum: of 10 values, the loop above
    // takes 0 to 7 and this one 8 and 9.
    for (; i < n; ++i) {
        const double c = v[i] == kInf ? 0.0 : v[i];
        top[0] = c > top[0] ? c : top[0];
    }
    return std::max(std::max(top[0], top[1]), std::max(top[2], top[3]));
}

// The geometry of the plot area, in its own pixels: x from `minX` over `spanX`, values from 0
// to `top`, 0 on the bottom row; `downward`, 0 on the top row: the pixels' scale turned over
// gives row t for the value the upward area puts t rows above its bottom, as miamiRow does.
PlotGeometry areaGeometry(const QRect &area, qint64 minX, qint64 spanX, double top,
                          bool downward = false)
{
    // The scales spread the span over width - 1 and height - 1, so that both ends fall on pixels
    // of the area: 801 columns for a span of 400 give 2 pixels per unit, and the last unit lands
    // on column 800. `top` must be above 0, which valueAxis() ensures.
    PlotGeometry g;
    g.fwidth = area.width();
    g.fheight = downward ? 0 : area.height();
    // Held to int's range before narrowing, so that padding at the far ends of the range cannot
    // wrap round to the other sign.
    g.minX = int(std::clamp<qint64>(minX, INT_MIN, INT_MAX));
    g.maxX = int(std::clamp<qint64>(minX + spanX, INT_MIN, INT_MAX));
    g.minY = 0;
    g.maxY = top;
    g.pixPerX = double(area.width() - 1) / double(std::max<qint64>(spanX, 1));
    g.pixPerY = double(area.height() - 1) / top * (downward ? -1 : 1);
    g.ymargin = downward ? 0 : 1;
    return g;
}

// The one mapping of a panel. The drawn points and figurePanelPoint(), which the lead labels start
// from, both use it, so a label's line ends on its point.
PlotGeometry panelGeometry(const FigurePanel &panel)
{
    return areaGeometry(panel.area, panel.minX, panel.spanX, panel.top, panel.downward);
}

// The points of a figure: straight into the pixels of a 32-bit image device painted without a
// transform; else vector marks, or one embedded layer above the vector limit. The layer covers
// the whole page, so that a point on the area's edge (at the cap, at 0) is drawn whole; points
// come in the area's pixels and are moved by offset().
class AreaPoints
{
public:
    // `count` chooses between single vector marks and one embedded image, so it must include all
    // points to be drawn. After construction the caller checks isReady(), draws, and then calls
    // finish(), whose result says whether the points arrived.
    AreaPoints(QPainter &painter, const QRect &area, QSize page, qsizetype count)
        : m_offset(area.topLeft())
    {
        QPaintDevice *device = painter.device();
        // The device type is tested first because the cast itself checks nothing.
        auto *image = device && device->devType() == QInternal::Image
                          ? static_cast<QImage *>(device)
                          : nullptr;
        // Writing pixels directly bypasses the painter, so nothing would apply a transform or a
        // device pixel ratio, and the pixel layout must be one of these two. An image that fails
        // any test goes through the painter like the other devices.
        if (image && painter.transform().isIdentity() && image->devicePixelRatio() == 1 &&
            (image->format() == QImage::Format_RGB32 ||
             image->format() == QImage::Format_ARGB32_Premultiplied)) {
            // The parameter does not hide the namespace of the same name: before `::`, only
            // namespaces and types are looked up.
            m_layer = painter::rasterPoints(*image, painter);
            return;
        }
        m_layer = count <= painter::kVectorPointLimit
                      ? painter::vectorMarks(painter)
                      : painter::embeddedLayer(painter, page.width(), page.height());
    }

    // Every path through the constructor sets the layer, so it is there to use; whether it can be
    // drawn on is for isReady() to say.
    painter::PointLayer &layer() { return *m_layer; }
    QPoint offset() const { return m_offset; }

private:
    QPoint m_offset;
    std::unique_ptr<painter::PointLayer> m_layer;
};

// Draws points first..last of the scene, values capped at `top`, in one colour.
void drawPoints(AreaPoints &points, const PlotGeometry &g, const FigureScene &scene,
                qsizetype first, qsizetype last, double top, int size, QRgb colour)
{
    // Fixed buffers on the stack, so that a figure of millions of points needs no second copy of
    // its coordinates.
    int xs[kBlock];
    int ys[kBlock];
    double capped[kBlock];
    const int *x = scene.x.constData();
    const double *v = scene.value.constData();
    const QPoint offset = points.offset();
    // `last` is one past the final point, and an empty range draws nothing. 5000 points go in
    // blocks of 2048, 2048 and 904.
    for (qsizetype b = first; b < last; b += kBlock) {
        const int count = int(std::min<qsizetype>(kBlock, last - b));
        for (int j = 0; j < count; ++j)
            capped[j] = std::min(v[b + j], top);
        clearUpperVectorState();
        g.pixels(x + b, capped, count, xs, ys);
        // The geometry counts from the area's corner, the layer from the page's.
        for (int j = 0; j < count; ++j) {
            xs[j] += offset.x();
            ys[j] += offset.y();
        }
        points.layer().points(xs, ys, count, size, colour);
    }
}

// These points were already drawn in their run's colour; drawing them again on top is what makes
// them stand out. An index outside the scene is skipped rather than read.
void drawHighlighted(AreaPoints &points, const PlotGeometry &g, const FigureScene &scene,
                     double top, int size, QRgb colour)
{
    for (const qsizetype i : scene.highlighted) {
        if (i < 0 || i >= scene.x.size())
            continue;
        const int x = points.offset().x() + g.pixelX(scene.x[i]);
        const int y = points.offset().y() + g.pixelY(std::min(scene.value[i], top));
        points.layer().points(&x, &y, 1, size, colour);
    }
}

// The frame of a figure: axes, ticks, titles, lines and labels in the figure's pixels.
class FigureFrame
{
public:
    // The options, style and layout are kept by reference and must outlive the frame, so it is
    // built as a local beside them. The drawing methods save and restore the painter, so none
    // depends on the pen or font another left behind.
    FigureFrame(QPainter &painter, const FigureOptions &options, const FigureStyle &style,
                const Layout &layout)
        : m_painter(painter), m_options(options), m_style(style), m_l(layout)
    {
    }

    void thresholdLines(const PlotGeometry &g, double top)
    {
        m_painter.save();
        for (const ThresholdLine &line : m_options.thresholds) {
            // Negated so that a NaN value is skipped along with the negative ones. A line above
            // the top is left out, not moved to the top as points are, since there it would mark a
            // wrong value.
            if (!(line.value >= 0) || line.value > top)
                continue;
            // Solid: a dash pattern starts at a different phase in every renderer.
            QPen pen(QColor::fromRgb(line.colour), std::max(1.0, m_style.mm(0.2)));
            // A flat cap ends the line exactly at the area's edges; a square one would stick out
            // by half the pen's width.
            pen.setCapStyle(Qt::FlatCap);
            m_painter.setPen(pen);
            const double y = m_l.area.top() + g.pixelY(line.value);
            m_painter.drawLine(QPointF(m_l.area.left(), y), QPointF(m_l.area.right(), y));
        }
        m_painter.restore();
    }

    // The value axis along the left edge, its ticks and labels, its title, and the break mark
    // of a capped axis near the top (of a downward axis, near the bottom).
    // `shorter`: the title drawn instead when `title` is longer than the axis.
    void valueAxis(const ValueAxis &axis, const PlotGeometry &g, const QString &title,
                   bool downward = false, const QString &shorter = QString())
    {
        const QRect &a = m_l.area;
        m_painter.save();
        m_painter.setPen(axisPen());
        m_painter.drawLine(QPointF(a.left(), a.top()), QPointF(a.left(), a.bottom()));
        m_painter.setFont(m_style.ticks());
        const QFontMetricsF metrics(m_painter.font(), m_painter.device());
        const QList<int> ys = tickPixelsY(axis.ticks, g);
        // The rows and the labels run in parallel: row i belongs to label i.
        for (qsizetype i = 0; i < ys.size(); ++i) {
            const double y = a.top() + ys[i];
            m_painter.drawLine(QPointF(a.left() - m_l.tick, y), QPointF(a.left(), y));
            // From the page's left edge to just before the tick, right-aligned, so that numbers of
            // different lengths end in one column. layoutFigure() made this room from the widest
            // label.
            const QRectF box(0, y - metrics.height() / 2, a.left() - m_l.tick - m_l.gap,
                             metrics.height());
            m_painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, axis.ticks.labels[i]);
        }
        // Drawn after the axis line, which it partly wipes out, and while the axis pen is still
        // set. It sits 2.5 mm inside the end of the axis, which is the upper end normally and the
        // lower one for a downward axis.
        if (axis.capped)
            breakMark(a.left(), a.top() + g.pixelY(axis.top) + m_style.mm(downward ? -2.5 : 2.5));
        m_painter.setFont(m_style.axisTitle());
        const QFontMetricsF titleMetrics(m_painter.font(), m_painter.device());
        // Moved first, then turned: after the rotation x runs up the page and y to the right. The
        // rectangle below is therefore as wide as the axis is tall and centred on its middle.
        m_painter.translate(m_style.mm(1.5), a.center().y());
        m_painter.rotate(-90);
        // A title longer than the axis (a long study name) loses its middle.
        const QString shown =
            !shorter.isEmpty() && titleMetrics.horizontalAdvance(title) > a.height() ? shorter
                                                                                     : title;
        m_painter.drawText(QRectF(-a.height() / 2.0, 0, a.height(), titleMetrics.height()),
                           Qt::AlignHCenter | Qt::AlignTop,
                           titleMetrics.elidedText(shown, Qt::ElideMiddle, a.height()));
        m_painter.restore();
    }

    // The axis line across the area at row y.
    void edgeLine(int y)
    {
        m_painter.save();
        m_painter.setPen(axisPen());
        m_painter.drawLine(QPointF(m_l.area.left(), y), QPointF(m_l.area.right(), y));
        m_painter.restore();
    }

    // The axis along the bottom edge: a tick and a label centred at each of `centres` (in the
    // figure's pixels), the labels that would collide with one kept thinned out; the title
    // under them unless it is empty.
    void bottomAxis(const QList<double> &centres, const QStringList &labels, double gap,
                    const QString &title)
    {
        const QRect &a = m_l.area;
        edgeLine(a.bottom());
        m_painter.save();
        m_painter.setPen(axisPen());
        m_painter.setFont(m_style.ticks());
        const QFontMetricsF metrics(m_painter.font(), m_painter.device());
        // A label that is thinned out loses its tick as well, so that each tick drawn has a name.
        // The indices lead back into both lists.
        for (const int i : thinLabels(labels, centres, metrics, gap)) {
            m_painter.drawLine(QPointF(centres[i], a.bottom()),
                               QPointF(centres[i], a.bottom() + m_l.tick));
            bottomText(centres[i], labels[i], metrics);
        }
        // This changes the painter's font, so it comes after the labels and before the restore.
        if (!title.isEmpty())
            axisTitle(title);
        m_painter.restore();
    }

    // Position ticks at these pixels of the area.
    void positionAxis(const QList<int> &xs, const QStringList &labels, const QString &title)
    {
        QList<double> centres;
        // The ticks come as columns of the area; bottomAxis() wants them on the page.
        for (const int x : xs)
            centres.append(m_l.area.left() + x);
        bottomAxis(centres, labels, m_style.mm(1), title);
    }

    // The chromosome names centred under their stretches.
    void chromosomeAxis(const QList<double> &centres, const QStringList &names,
                        const QString &title)
    {
        bottomAxis(centres, names, m_style.mm(0.8), title);
    }

    void title(const QString &text)
    {
        if (text.isEmpty())
            return;
        m_painter.save();
        m_painter.setPen(kInk);
        m_painter.setFont(m_style.title());
        // Centred on the whole page, not on the area, in the strip above it. layoutFigure() makes
        // that strip higher when there is a title.
        m_painter.drawText(QRectF(0, 0, figurePixels(m_options).width(), m_l.area.top()),
                           Qt::AlignCenter, text);
        m_painter.restore();
    }

    // A line of text in the area's top left corner (the QQ plot's lambda).
    void note(const QString &text)
    {
        m_painter.save();
        m_painter.setPen(kInk);
        m_painter.setFont(m_style.ticks());
        const QRectF box = QRectF(m_l.area).adjusted(m_style.mm(2), m_style.mm(1), 0, 0);
        m_painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
        m_painter.restore();
    }

    // The legend of the highlighted points, in the area's top right corner.
    void legend(const QString &text, QRgb colour, int pointSize)
    {
        if (text.isEmpty())
            return;
        m_painter.save();
        m_painter.setFont(m_style.ticks());
        const QFontMetricsF metrics(m_painter.font(), m_painter.device());
        const double pad = m_style.mm(1);
        // The swatch has the size of the real points, but at least half the text's height, so that
        // it stays visible when the points are a pixel or two.
        const double side = std::max<double>(pointSize, metrics.height() * 0.5);
        const double width = side + pad + metrics.horizontalAdvance(text);
        // The box ends one pad short of the area's corner. With a pad of 4, a swatch of 8 and a
        // text 60 wide, `width` is 72, the box is 80 wide, and it runs from 84 to 4 pixels left of
        // the area's edge.
        const QRectF box(m_l.area.right() - width - 3 * pad, m_l.area.top() + pad, width + 2 * pad,
                         metrics.height() + 2 * pad);
        m_painter.setPen(QPen(QColor(160, 160, 160), 1));
        // Filled with white, because the legend is drawn after the points and lies over them.
        m_painter.setBrush(Qt::white);
        m_painter.drawRect(box);
        m_painter.fillRect(QRectF(box.left() + pad, box.center().y() - side / 2, side, side),
                           QColor::fromRgb(colour));
        m_painter.setPen(kInk);
        m_painter.drawText(QRectF(box.left() + 2 * pad + side, box.top(), width, box.height()),
                           Qt::AlignLeft | Qt::AlignVCenter, text);
        m_painter.restore();
    }

    // The labels in their places (figurePanelLabels), each joined to its point by a thin line.
    void leadLabels(const QList<LeadLabelPlace> &places, const QList<FigureLabel> &labels)
    {
        // Place i belongs to label i, so both lists must keep one order. A scene without points
        // has no places even if it has labels, and then nothing is drawn.
        if (places.isEmpty())
            return;
        m_painter.save();
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        for (qsizetype i = 0; i < places.size(); ++i) {
            m_painter.setPen(QPen(QColor(90, 90, 90), std::max(1.0, m_style.mm(0.15))));
            m_painter.drawLine(places[i].lineStart, places[i].lineEnd);
            m_painter.setPen(kInk);
            m_painter.setFont(m_style.label(labels[i].italic));
            m_painter.drawText(places[i].box, Qt::AlignCenter, labels[i].text);
        }
        m_painter.restore();
    }

private:
    QPen axisPen() const
    {
        // At least one pixel wide, so that the axes do not fade at a low resolution. The square
        // cap fills the corner where the two axes meet, which flat ends would leave notched.
        QPen pen(kInk, std::max(1.0, m_style.mm(0.2)));
        pen.setCapStyle(Qt::SquareCap);
        return pen;
    }

    void bottomText(double centre, const QString &text, const QFontMetricsF &metrics)
    {
        // Two pixels of slack against rounding of the measured width; half of the total is taken
        // off the centre, so the text stays centred.
        const double width = metrics.horizontalAdvance(text) + 2;
        m_painter.drawText(QRectF(centre - width / 2, m_l.area.bottom() + m_l.tick + m_l.gap, width,
                                  metrics.height()),
                           Qt::AlignHCenter | Qt::AlignTop, text);
    }

    void axisTitle(const QString &title)
    {
        // Measured with the tick font, not the title's own: the title goes below the row of tick
        // labels, as layoutFigure() reckoned.
        const QFontMetricsF ticks(m_style.ticks(), m_painter.device());
        m_painter.setFont(m_style.axisTitle());
        const QFontMetricsF metrics(m_painter.font(), m_painter.device());
        const double top = m_l.area.bottom() + m_l.tick + m_l.gap + ticks.height() + m_l.gap;
        m_painter.drawText(QRectF(m_l.area.left(), top, m_l.area.width(), metrics.height()),
                           Qt::AlignHCenter | Qt::AlignTop, title);
    }

    // Two slanted strokes across the axis at y, with the axis white between them: the axis
    // does not go on to the values above.
    void breakMark(double x, double y)
    {
        // The white band is `d` high, and a stroke crosses each of its edges, rising from `h`
        // below the edge on the left to `h` above it on the right. The strokes use the pen the
        // caller has set.
        const double w = m_style.mm(1.4);
        const double h = m_style.mm(0.6);
        const double d = m_style.mm(0.7);
        m_painter.fillRect(QRectF(x - w, y - d / 2, 2 * w, d), Qt::white);
        m_painter.drawLine(QPointF(x - w, y - d / 2 + h), QPointF(x + w, y - d / 2 - h));
        m_painter.drawLine(QPointF(x - w, y + d / 2 + h), QPointF(x + w, y + d / 2 - h));
    }

    QPainter &m_painter;
    const FigureOptions &m_options;
    const FigureStyle &m_style;
    const Layout &m_l;
};

// Serves as the floor of the axis, so that the threshold lines fit on it. It is 0 without lines,
// and a NaN value is passed over because it compares false.
double highestThreshold(const FigureOptions &options)
{
    double top = 0;
    for (const ThresholdLine &l : options.thresholds)
        top = std::max(top, l.value);
    return top;
}

bool paintManhattan(QPainter &painter, const FigureScene &scene, const FigureOptions &options)
{
    const FigureStyle style(options, painter.device());
    // The layout with the axis's labels; the axis then with the room its labels need there.
    ValueAxis axis = manhattanAxis(scene, options, style, painter.device(), 0);
    Layout layout = layoutFigure(options, style, painter.device(), axis.ticks.labels);
    // Only the left margin depends on the labels, so the height from the first layout still holds.
    // The layout is then repeated because a higher top can bring a wider label, such as 10 after
    // 8.
    axis = manhattanAxis(scene, options, style, painter.device(), layout.area.height());
    layout = layoutFigure(options, style, painter.device(), axis.ticks.labels);
    paintPage(painter, options);

    FigurePanel panel;
    panel.area = layout.area;
    panel.top = axis.top;
    panel.capped = axis.capped;
    // The genome's span follows the points it has, a region's the range that was asked for, so
    // that an empty stretch at a region's edge stays visible. A genome without points keeps the
    // panel's default span.
    if (scene.kind == FigureScene::Kind::Genome && !scene.x.isEmpty()) {
        const auto [lo, hi] = std::minmax_element(scene.x.begin(), scene.x.end());
        genomeSpan(*lo, *hi, &panel);
    } else if (scene.kind != FigureScene::Kind::Genome) {
        panel.minX = scene.from;
        panel.spanX = std::max<qint64>(1, scene.to - scene.from);
    }
    // The title and legend come last, over the points. On failure they are skipped, and the page
    // is left half drawn for the caller to discard.
    if (!paintFigurePanel(painter, scene, options, panel))
        return false;
    paintTitleAndLegend(painter, options, style, layout);
    return true;
}

bool paintQq(QPainter &painter, const FigureScene &scene, const FigureOptions &options)
{
    const FigureStyle style(options, painter.device());
    // The layout first with the observed maximum, for the labels' width; the area then.
    const double maxValue = highestValue(scene.value);
    ValueAxis axis = valueAxis(maxValue, options, 1);
    const Layout layout = layoutFigure(options, style, painter.device(), axis.ticks.labels);
    const QRect &area = layout.area;
    FigureFrame frame(painter, options, style, layout);
    paintPage(painter, options);

    // The QQ layout of qqplot.h at the area's size gives the pixels the points fall on and the
    // band; they are mapped from its scales to the figure's axes.
    const QqPlot qq = layoutQq(scene.value, QSize(area.width() + 94, area.height() + 99));
    const double maxX = std::max(qq.maxX, 1.0);
    // Fresh options, so that the figure's own `ymax` limits the observed axis and not the expected
    // one.
    const ValueAxis xAxis = valueAxis(maxX, FigureOptions(), 1);
    // Used here for rows alone. Expected values are small fractions, while the geometry's x range
    // is in whole units, so columns go through `pixPerX` instead.
    const PlotGeometry g = areaGeometry(area, 0, 1, axis.top);
    const double pixPerX = double(area.width() - 1) / xAxis.top;
    // Turns a pixel of the QQ layout back into a value, then into a pixel of the figure. With the
    // layout's left edge at 60 and 100 pixels per unit, column 260 is the value 2, which at 150
    // pixels per unit becomes column 300. Rows count downwards, hence the subtraction from the
    // bottom.
    const auto toFigure = [&](QPoint p) {
        const double e = (p.x() - qq.area.left()) / qq.scaleX;
        const double v = (qq.area.bottom() - p.y()) / qq.scaleY;
        return QPoint(int(e * pixPerX), g.pixelY(std::min(v, axis.top)));
    };

    painter.save();
    painter.translate(area.topLeft());
    QPolygon band;
    for (const QPoint &p : qq.band)
        band.append(toFigure(p));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBand);
    painter.drawPolygon(band);
    // The diagonal ends where the shorter axis does: with axes up to 6 and 40 it stops at (6, 6)
    // and does not leave the area.
    const double d = std::min(xAxis.top, axis.top);
    painter.setPen(QPen(kDiagonal, std::max(1.0, style.mm(0.25))));
    painter.drawLine(QPointF(0, g.pixelY(0)), QPointF(d * pixPerX, g.pixelY(d)));
    // The translation must be gone before AreaPoints is built: it writes straight into an image
    // only without a transform, and it adds the area's offset itself, which would otherwise count
    // twice.
    painter.restore();

    {
        // In a block of its own, so that the layer is finished and released before the axes are
        // drawn over the points.
        AreaPoints points(painter, area, figurePixels(options), qsizetype(qq.observed.size()));
        painter::PointLayer &layer = points.layer();
        if (!layer.isReady())
            return false;
        const int size = figurePointPixels(options);
        std::vector<int> xs;
        std::vector<int> ys;
        xs.reserve(qq.observed.size());
        ys.reserve(qq.observed.size());
        for (const QPoint &p : qq.observed) {
            const QPoint f = toFigure(p) + points.offset();
            xs.push_back(f.x());
            ys.push_back(f.y());
        }
        layer.points(xs.data(), ys.data(), int(xs.size()), size, kQqPoints.rgb());
        if (!layer.finish())
            return false;
    }

    axis.capped = options.ymax > 0 && maxValue > options.ymax;
    frame.valueAxis(axis, g,
                    options.yTitle.isEmpty() ? QStringLiteral("Observed -log\u2081\u2080(P)")
                                             : options.yTitle);
    QList<int> xs;
    for (const double v : xAxis.ticks.values)
        xs.append(int(std::lround(v * pixPerX)));
    frame.positionAxis(xs, xAxis.ticks.labels,
                       options.xTitle.isEmpty() ? QStringLiteral("Expected -log\u2081\u2080(P)")
                                                : options.xTitle);
    const QString lambda =
        std::isfinite(qq.lambda) ? QString::number(qq.lambda, 'f', 3) : QStringLiteral("inf");
    frame.note(QStringLiteral("\u03bb\u2009=\u2009%1").arg(lambda));
    frame.title(options.title);
    return true;
}

} // namespace

ValueAxis figureparts::manhattanAxis(const FigureScene &scene, const FigureOptions &options,
                                     const FigureStyle &style, const QPaintDevice *device,
                                     int height)
{
    const double maxValue = highestValue(scene.value);
    const ValueAxis axis = valueAxis(maxValue, options, highestThreshold(options));
    // No height yet, no labels to make room for, or a fixed top that must not be moved.
    if (height <= 0 || scene.labels.isEmpty() || options.ymax > 0)
        return axis;
    // Room above the highest point for a label over it: the label's height and its lift.
    const double room = QFontMetricsF(style.label(false), device).height() + style.mm(2.5);
    // The part of the height to keep free. With 40 of 400 rows the share is 0.1, and a highest
    // value of 9 asks for a top of 9 / 0.9 = 10, which leaves those 40 rows above it. At most half
    // is given away, so a low panel no more than doubles its range and the divisor stays clear of
    // 0.
    const double share = std::min(0.5, room / std::max(1, height));
    return valueAxis(maxValue / (1 - share), options, highestThreshold(options));
}

void figureparts::genomeSpan(qint64 lo, qint64 hi, FigurePanel *panel)
{
    // Half a percent of the range on each side, so that the first and last points do not sit on
    // the frame: 0 to 1000 becomes -5 to 1005, a span of 1010. A single position gets a pad of 1
    // and lands in the middle.
    const qint64 pad = std::max<qint64>(1, (hi - lo) / 200);
    panel->minX = lo - pad;
    panel->spanX = hi - lo + 2 * pad;
}

void figureparts::setFigureHints(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
}

void figureparts::paintPage(QPainter &painter, const FigureOptions &options)
{
    // Must come before any other drawing: it covers the whole page, and a new QImage starts with
    // undefined pixels.
    painter.fillRect(QRect(QPoint(0, 0), figurePixels(options)), Qt::white);
}

void figureparts::paintTitleAndLegend(QPainter &painter, const FigureOptions &options,
                                      const FigureStyle &style, const Layout &layout)
{
    // Called once the panels are done, so that the legend's white box hides the points under it.
    FigureFrame frame(painter, options, style, layout);
    frame.legend(options.highlightLegend, options.highlightColour, figurePointPixels(options));
    frame.title(options.title);
}

// In the figure's pixels, with the value capped as in the drawing. `i` is not checked: it must lie
// within both the positions and the values.
QPoint figurePanelPoint(const FigurePanel &panel, const FigureScene &scene, qsizetype i)
{
    const PlotGeometry g = panelGeometry(panel);
    return panel.area.topLeft() +
           QPoint(g.pixelX(scene.x[i]), g.pixelY(std::min(scene.value[i], panel.top)));
}

QList<LeadLabelPlace> figurePanelLabels(const FigurePanel &panel, const FigureScene &scene,
                                        const FigureOptions &options, const QPaintDevice *device)
{
    const qsizetype n = std::min(scene.x.size(), scene.value.size());
    if (n == 0)
        return {};
    const FigureStyle style(options, device);
    // A downward panel places its labels as an upward one does, turned over about its middle.
    const double turn = panel.area.top() + panel.area.bottom();
    // Mirrors a row about the middle of the area, and applied twice gives the row back. For rows
    // 100 to 499 the sum is 599, so 100 and 499 change places.
    const auto turned = [&](double y) { return panel.downward ? turn - y : y; };
    QList<LeadLabel> boxes;
    for (const FigureLabel &l : scene.labels) {
        // An index out of range is moved to the nearest point instead of being dropped: each label
        // must yield one box, since leadLabels() pairs places and labels by position.
        const qsizetype i = std::clamp<qsizetype>(l.index, 0, n - 1);
        const QPoint at = figurePanelPoint(panel, scene, i);
        const QFontMetricsF metrics(style.label(l.italic), device);
        const QSizeF size(metrics.horizontalAdvance(l.text) + style.mm(1), metrics.height());
        // The position is capped but the value is not, so labels whose points share the top row
        // still carry their different values.
        boxes.append({QPointF(at.x(), turned(at.y())), size, scene.value[i]});
    }
    QList<LeadLabelPlace> places =
        placeLeadLabels(boxes, style.mm(1.5), style.mm(0.5), QRectF(panel.area));
    if (panel.downward) {
        for (LeadLabelPlace &p : places) {
            // The old bottom becomes the new top, so the box moves without being flipped and its
            // text stays upright: with a sum of 600, a box from 80 to 100 goes to 500 to 520.
            p.box.moveTop(turn - p.box.bottom());
            p.lineStart.setY(turned(p.lineStart.y()));
            p.lineEnd.setY(turned(p.lineEnd.y()));
        }
    }
    return places;
}

// Draws into its area without clearing the page, so that two panels can share one; the caller
// fills the page first. The order is the stacking: threshold lines, points, highlighted points,
// axes, lead labels.
bool paintFigurePanel(QPainter &painter, const FigureScene &scene, const FigureOptions &options,
                      const FigurePanel &panel)
{
    const FigureStyle style(options, painter.device());
    // The area is taken as given, so whoever made the panel must have left room around it for
    // ticks, labels and titles.
    const Layout layout{panel.area, style.tick(), style.gap()};
    const QRect &area = panel.area;
    FigureFrame frame(painter, options, style, layout);
    // Ticks made again from the top alone. They match those the layout was measured with, because
    // valueAxis() ends with the same call.
    const ValueAxis axis{panel.top, panel.capped, valueTicks(0, panel.top)};
    const PlotGeometry g = panelGeometry(panel);
    frame.thresholdLines(g, axis.top);

    // The points, chromosome by chromosome in their colours, the highlighted ones on top.
    const bool genome = scene.kind == FigureScene::Kind::Genome;
    const int size = figurePointPixels(options);
    const qsizetype n = std::min(scene.x.size(), scene.value.size());
    {
        // Highlighted points are drawn twice and so count twice towards the vector limit.
        AreaPoints points(painter, area, figurePixels(options), n + scene.highlighted.size());
        if (!points.layer().isReady())
            return false;
        const QList<QRgb> colours =
            options.colours.isEmpty() ? defaultFigureColours() : options.colours;
        if (genome) {
            for (qsizetype r = 0; r < scene.runs.tag.size(); ++r) {
                const qsizetype first = scene.runs.startIndex[r];
                // A run's end index is its last point, while drawPoints() wants one past it: a run
                // from 10 to 14 draws five points, up to 15. It is also held to the points there
                // are.
                const qsizetype last = std::min<qsizetype>(scene.runs.endIndex[r] + 1, n);
                drawPoints(points, g, scene, first, last, axis.top, size,
                           colours[r % colours.size()]);
            }
        } else {
            drawPoints(points, g, scene, 0, n, axis.top, size, colours.first());
        }
        drawHighlighted(points, g, scene, axis.top, size, options.highlightColour);
        if (!points.layer().finish())
            return false;
    }

    // The axes over the points' edges.
    const QString valueTitle =
        options.yTitle.isEmpty() ? QStringLiteral("-log\u2081\u2080(P)") : options.yTitle;
    // A named panel puts its name before the title, and passes the name alone as the shorter form.
    // Without a name that form is empty, which switches the replacement off.
    frame.valueAxis(axis, g,
                    panel.name.isEmpty() ? valueTitle : panel.name + QLatin1Char(' ') + valueTitle,
                    panel.downward, panel.name);
    const auto xTitle = [&](const QString &fallback) {
        // An empty title tells bottomAxis() to draw none. A panel without a title ignores even one
        // set in the options.
        return !panel.xTitle ? QString() : options.xTitle.isEmpty() ? fallback : options.xTitle;
    };
    if (panel.downward || !panel.xLabels) {
        // Just the line at value 0, which is the top row of a downward area and the bottom row of
        // an upward one.
        frame.edgeLine(panel.downward ? area.top() : area.bottom());
    } else if (genome) {
        QList<double> centres;
        QStringList names;
        for (qsizetype r = 0; r < scene.runs.tag.size(); ++r) {
            const double left = g.pixelX(scene.runs.startValue[r]);
            const double right = g.pixelX(scene.runs.endValue[r]);
            // Halfway between the columns of the run's first and last positions, so the name
            // stands under what is drawn of the chromosome; a run of one position is labelled
            // right below it.
            centres.append(area.left() + (left + right) / 2);
            names.append(scene.runs.tag[r]);
        }
        frame.chromosomeAxis(centres, names, xTitle(QStringLiteral("Chromosome")));
    } else {
        // The ticks choose the unit of their labels, so the title has to take its unit from the
        // same ticks.
        const AxisTicks ticks = positionTicks(panel.minX, panel.minX + panel.spanX);
        frame.positionAxis(tickPixelsX(ticks, g), ticks.labels,
                           xTitle(QStringLiteral("Position on chromosome %1 (%2)")
                                      .arg(scene.chromosome, ticks.unit)));
    }

    // Lead labels over their (capped) points.
    frame.leadLabels(figurePanelLabels(panel, scene, options, painter.device()), scene.labels);
    return true;
}

bool paintFigure(QPainter &painter, const FigureScene &scene, const FigureOptions &options)
{
    // Saved around the whole figure, so that the hints, pens and fonts do not reach what the
    // caller draws next, whether painting succeeds or not.
    painter.save();
    setFigureHints(painter);
    const bool done = scene.kind == FigureScene::Kind::Qq ? paintQq(painter, scene, options)
                                                          : paintManhattan(painter, scene, options);
    painter.restore();
    return done;
}

QImage figureImage(const FigureScene &scene, const FigureOptions &options)
{
    return figureImage(options, [&](QPainter &p) { return paintFigure(p, scene, options); });
}

QImage figureImage(const FigureOptions &options, const FigurePainting &paint)
{
    const QSize size = figurePixels(options);
    // One of the formats AreaPoints can write into directly. The pixels are not initialised, so
    // `paint` has to fill the page itself. A size that cannot be allocated gives a null image,
    // which is also how a failed painting is reported.
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // An inch is 0.0254 m, so 300 dpi becomes 11811 dots per metre.
    const int dotsPerMetre = int(std::lround(options.dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    const bool done = paint(painter);
    painter.end();
    return done ? image : QImage();
}

namespace {

// Every font-family the SVG writer wrote names the one family Qt resolved; a reader without
// that font takes the fallbacks in order.
QByteArray withFontFallbacks(QByteArray svg, const QStringList &families)
{
    // With one family or none there is nothing to fall back on, and the SVG stays as it was
    // written.
    if (families.size() < 2)
        return svg;
    QStringList quoted;
    // Names with a space are quoted singly, because the whole list stands inside the attribute's
    // double quotes.
    for (const QString &f : families)
        quoted << (f.contains(QLatin1Char(' ')) ? QStringLiteral("'%1'").arg(f) : f);
    const QByteArray list = "font-family=\"" + quoted.join(QStringLiteral(", ")).toUtf8() + "\"";
    static const QRegularExpression family(QStringLiteral("font-family=\"[^\"]*\""));
    return QString::fromUtf8(svg).replace(family, QString::fromUtf8(list)).toUtf8();
}

} // namespace

bool writeFigure(QIODevice *device, FigureFormat format, const FigureScene &scene,
                 const FigureOptions &options)
{
    return writeFigure(device, format, options,
                       [&](QPainter &p) { return paintFigure(p, scene, options); });
}

bool writeFigure(QIODevice *device, FigureFormat format, const FigureOptions &options,
                 const FigurePainting &paint)
{
    const QSize pixels = figurePixels(options);
    switch (format) {
    case FigureFormat::Png: {
        const QImage image = figureImage(options, paint);
        if (image.isNull())
            return false;
        return writePng(device, image);
    }
    case FigureFormat::Svg: {
        // Written to memory first: the font families are replaced in the finished text, which
        // cannot be done on its way to the device.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        // Size and view box are both in the figure's pixels, so one SVG unit is one pixel and the
        // layout holds unchanged.
        svg.setSize(pixels);
        svg.setViewBox(QRect(QPoint(0, 0), pixels));
        svg.setResolution(int(std::lround(options.dpi)));
        svg.setTitle(options.title);
        QPainter painter;
        if (!painter.begin(&svg))
            return false;
        const bool done = paint(painter);
        // end() is called first, so that the painter is closed even when painting failed, and the
        // buffer is read only after the SVG has been completed.
        if (!painter.end() || !done)
            return false;
        const QByteArray bytes = withFontFallbacks(buffer.data(), options.fontFamilies);
        // A device that takes fewer bytes than offered counts as a failure.
        return device->write(bytes) == bytes.size();
    }
    case FigureFormat::Pdf: {
        // Resolution, page size and margins are set before the painter begins, as they fix its
        // coordinates. The exact match keeps the page from being exchanged for a standard size
        // close to it, and zero margins put the origin in the page's corner.
        QPdfWriter pdf(device);
        pdf.setResolution(int(std::lround(options.dpi)));
        pdf.setPageSize(
            QPageSize(options.size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(options.title);
        pdf.setCreator(QStringLiteral("quorvel"));
        QPainter painter;
        if (!painter.begin(&pdf))
            return false;
        // Keeps an embedded point layer from being stored as JPEG, which would blur the edges of
        // the points.
        painter.setRenderHint(QPainter::LosslessImageRendering);
        const bool done = paint(painter);
        // end() comes before the test of `done`, so the document is closed in either case.
        return painter.end() && done;
    }
    }
    return false;
}

} // namespace quorvel
