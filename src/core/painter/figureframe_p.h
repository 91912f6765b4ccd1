#pragma once

// The parts of the figure renderer (figureframe.cpp) that the Miami figure (miamifigure.cpp)
// lays its halves out with: a figure's fonts and lengths on one device, the plot area's place
// in the page, the value axis of a Manhattan scene, and the page, title and legend around the
// panels. Private to the painter: the core's interface is figureframe.h and miamifigure.h.

#include "figure.h"
#include "figureframe.h"
#include "style.h"

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QStringList>

namespace quorvel::figureparts {

inline double mmToPixels(double mm, double dpi)
{
    return mm / 25.4 * dpi;
}

// The figure's fonts and lengths on one device.
class FigureStyle
{
public:
    FigureStyle(const FigureOptions &options, const QPaintDevice *device)
        : m_options(options),
          m_style(device && device->logicalDpiY() > 0 ? options.dpi / device->logicalDpiY() : 1)
    {
    }

    QFont font(double points, bool bold = false, bool italic = false) const
    {
        QFont f;
        f.setFamilies(m_options.fontFamilies);
        if (!m_options.fontFamilies.isEmpty())
            f.setFamily(m_options.fontFamilies.first());
        f.setPointSizeF(points);
        f.setBold(bold);
        f.setItalic(italic);
        return m_style.scaled(f);
    }
    QFont ticks() const { return font(m_options.fontPoints); }
    QFont axisTitle() const { return font(m_options.fontPoints * 1.15); }
    QFont title() const { return font(m_options.fontPoints * 1.4, true); }
    QFont label(bool italic) const { return font(m_options.fontPoints * 0.9, false, italic); }

    // A length in millimetres, in the figure's pixels.
    double mm(double length) const { return mmToPixels(length, m_options.dpi); }
    // A tick's length, and the gap between a tick and its label, a label and the axis title.
    double tick() const { return mm(1.2); }
    double gap() const { return mm(0.8); }

private:
    const FigureOptions &m_options;
    painter::Style m_style;
};

// The plot area's place in the figure: what the tick labels, axis titles and title need.
struct Layout
{
    QRect area;
    double tick = 0; // a tick's length
    double gap = 0;  // between a tick and its label, a label and the axis title
};

// The area left by the value axis's labels (`yLabels`) and title on the left, the title on
// top and, with `bottomAxis`, the x axis's labels and title below.
Layout layoutFigure(const FigureOptions &options, const FigureStyle &style,
                    const QPaintDevice *device, const QStringList &yLabels, bool bottomAxis = true);

// The value axis: its top and ticks, and whether the top is a cap.
struct ValueAxis
{
    double top = 1;
    bool capped = false;
    AxisTicks ticks;
};

// The value axis of a Manhattan scene: from 0 to its highest value or the highest threshold
// line, up to the next tick, or to --ymax. In a plot area `height` pixels high (0: not known
// yet), a scene with labels and no --ymax gets room above its highest point for a label.
ValueAxis manhattanAxis(const FigureScene &scene, const FigureOptions &options,
                        const FigureStyle &style, const QPaintDevice *device, int height);

// The x span of a genome-wide panel whose points lie from lo to hi: half a percent more each
// side, so that the first and last points stand clear of the axis.
void genomeSpan(qint64 lo, qint64 hi, FigurePanel *panel);

// Lines and texts antialiased on every device, as vector renderers show them; the points are
// squares on whole pixels either way.
void setFigureHints(QPainter &painter);

// The white page; the title over the area and the highlights' legend in its top right corner.
void paintPage(QPainter &painter, const FigureOptions &options);
void paintTitleAndLegend(QPainter &painter, const FigureOptions &options, const FigureStyle &style,
                         const Layout &layout);

} // namespace quorvel::figureparts
