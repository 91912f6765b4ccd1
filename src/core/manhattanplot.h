#pragma once

// The genome-wide and the regional picture.

#include "plotgeometry.h"
#include "runtable.h"

#include <QImage>
#include <QList>
#include <QString>

namespace quorvel {

// How points are put into the picture: Direct writes the pixels a QPainter point would cover
// straight into the image; Painter draws each point with QPainter (the reference).
enum class PointDrawing { Direct, Painter };

QImage drawGenomePlot(const QList<int> &pos, const QList<double> &value, int n,
                      const PlotGeometry &g, const RunTable &runs, bool stripes,
                      const QString &shortname, PointDrawing mode = PointDrawing::Direct);

// How the regional picture is drawn.
struct RegionStyle
{
    bool stripes = false; // the significance lines
    bool line = false;    // points joined by lines instead of dots
    // The stretch drawn in red, as the two edit fields give it (see redStretch()).
    QString startText{};
    QString endText{};
};

QImage drawRegionPlot(const QList<int> &pos, const QList<double> &value, int n,
                      const PlotGeometry &g, const RegionStyle &style,
                      PointDrawing mode = PointDrawing::Direct);

// "1234567" -> "1,234,567".
QString groupThousands(const QString &digits);

// The small texts and numbers the pictures are drawn from.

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

} // namespace quorvel
