#pragma once

// Everything of a Manhattan picture but its points: the significance lines, titles, axis and
// chromosome labels and the lead variants' labels, drawn with any QPainter (the raster
// picture, SVG, PDF) in the picture's pixels. The small texts they show are made here too.

#include "plotgeometry.h"
#include "style.h"

#include <QList>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>

namespace quorvel {

// "1234567" -> "1,234,567".
QString groupThousands(const QString &digits);

// "<shortname>, max(-logP)=<realMaxY>", the genome-wide picture's title.
QString genomeTitle(const QString &shortname, double realMaxY);
// "max=<realMaxY>", the regional picture's title.
QString regionTitle(double realMaxY);

// The three labels along the regional picture's bottom edge.
struct AxisLabels
{
    QString first; // realMinX, grouped
    QString last;  // realMaxX, grouped
    QString span;  // "|<-- " + (realMaxX - realMinX), grouped, + " -->|"
};
AxisLabels axisLabels(int realMinX, int realMaxX);

// The stretch of positions drawn in red, both ends included, from the two edit fields'
// texts. An unreadable bound makes both 0.
struct RedStretch
{
    int start = 0;
    int end = 0;
};
RedStretch redStretch(const QString &startText, const QString &endText);

// The rectangle a chromosome label is centred in and cut to: from pixel column `left` up to
// `right` (a label whose run goes backwards has right < left), the picture's full height.
QRect runLabelBox(int left, int right, const PlotGeometry &g);

// The chromosome labels' font at the raster picture's scale.
QFont runLabelFont();

} // namespace quorvel

namespace quorvel::painter {

// A labelled lead variant: a ring round the point at `at` (in pixels) and `text` above it.
struct LeadMark
{
    QPoint at;
    QString text;
    bool italic = false; // gene names are written in italics
};

class Frame
{
public:
    // How a text wider than its box is cut to it: by the painter's clipping (raster pictures),
    // or as its glyphs' outlines cut to the box, which every vector device shows alike (the
    // SVG writer cannot clip).
    enum class Cut { Clip, Outline };

    // Draws into `painter` with its current font as the lines' labels' font; the pen starts
    // as the painter's own, kGenomePointSize wide.
    Frame(QPainter &painter, const PlotGeometry &g, const Style &style, Cut cut);

    QPainter &painter() { return m_painter; }
    const PlotGeometry &geometry() const { return m_g; }
    // The pen lines and texts are drawn with, the points' colours included where a device
    // draws them with it.
    const QPen &pen() const { return m_pen; }
    void setPen(QRgb colour);
    void setPenWidth(int width);

    // The horizontal reference lines with their labels. Leaves the pen in the last line's
    // colour.
    void significanceLines();
    // A chromosome label: `tag` in `colour`, centred at the bottom of runLabelBox(left, right)
    // and cut to it.
    void runLabel(int left, int right, const QString &tag, QRgb colour);
    // The title, centred in the band along the top edge, in black.
    void title(const QString &text);
    // The region's axis labels along the bottom edge (the pen as it is: black after title()).
    void axisLabels(const AxisLabels &labels);
    // The lead variants' rings and labels, on top of everything; a label is kept inside the
    // picture, a mark whose point lies outside it is left out.
    void leadMarks(const QList<LeadMark> &marks);

private:
    QPainter &m_painter;
    const PlotGeometry &m_g;
    Style m_style;
    Cut m_cut;
    QPen m_pen;
};

} // namespace quorvel::painter
