#include "miamifigure.h"

#include "figureframe_p.h"
#include "miami.h"

#include <QFontMetricsF>

#include <cmath>

namespace quorvel {

using namespace figureparts;

namespace {

// The plot area of both halves: the value axes' labels of both on the left, and no x axis
// below, the chromosome names being in the band.
Layout miamiLayout(const ValueAxis &upper, const ValueAxis &lower, const FigureOptions &options,
                   const FigureStyle &style, const QPaintDevice *device)
{
    return layoutFigure(options, style, device, upper.ticks.labels + lower.ticks.labels, false);
}

} // namespace

MiamiPanels miamiPanels(const FigureScene &upper, const FigureScene &lower,
                        const FigureOptions &options, const QPaintDevice *device)
{
    const FigureStyle style(options, device);
    // The band: the upper half's ticks and the names under them, then a gap to the lower axis.
    const double names = QFontMetricsF(style.ticks(), device).height();
    const int band = int(std::ceil(style.tick() + style.gap() + names + style.gap()));
    // The axes with their labels, then with the room their labels need in their halves.
    ValueAxis up = manhattanAxis(upper, options, style, device, 0);
    ValueAxis down = manhattanAxis(lower, options, style, device, 0);
    MiamiHalves halves = miamiHalves(miamiLayout(up, down, options, style, device).area, band);
    up = manhattanAxis(upper, options, style, device, halves.upper.height());
    down = manhattanAxis(lower, options, style, device, halves.lower.height());
    halves = miamiHalves(miamiLayout(up, down, options, style, device).area, band);

    MiamiPanels panels;
    if (!upper.runs.tag.isEmpty())
        genomeSpan(upper.runs.startValue.first(), upper.runs.endValue.last(), &panels.upper);
    panels.lower = panels.upper;
    panels.upper.area = halves.upper;
    panels.upper.top = up.top;
    panels.upper.capped = up.capped;
    panels.upper.xTitle = false;
    panels.lower.area = halves.lower;
    panels.lower.top = down.top;
    panels.lower.capped = down.capped;
    panels.lower.downward = true;
    panels.lower.xLabels = false;
    panels.lower.xTitle = false;
    return panels;
}

bool paintMiamiFigure(QPainter &painter, const FigureScene &upper, const FigureScene &lower,
                      const FigureOptions &options, const QStringList &names)
{
    painter.save();
    setFigureHints(painter);
    MiamiPanels panels = miamiPanels(upper, lower, options, painter.device());
    panels.upper.name = names.value(0);
    panels.lower.name = names.value(1);
    paintPage(painter, options);
    const bool done = paintFigurePanel(painter, upper, options, panels.upper) &&
                      paintFigurePanel(painter, lower, options, panels.lower);
    if (done) {
        const FigureStyle style(options, painter.device());
        const Layout layout{panels.upper.area.united(panels.lower.area), style.tick(), style.gap()};
        paintTitleAndLegend(painter, options, style, layout);
    }
    painter.restore();
    return done;
}

} // namespace quorvel
