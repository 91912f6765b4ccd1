#pragma once

// The genome-wide and the regional picture.

#include "plotgeometry.h"
#include "runtable.h"

#include <QFont>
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

// What the genome-wide picture is made of, in the order it draws them: stretches of points of
// one colour, and between them the chromosome labels that leave a pixel to draw on. The
// raster picture and the vector outputs all take them from walkGenomePlot(), so that they
// draw the same labels.
class GenomeSink
{
public:
    virtual ~GenomeSink() = default;
    // `count` points of one colour, at the pixels (xs[i], ys[i]).
    virtual void points(const int *xs, const int *ys, int count, QRgb colour) = 0;
    // A chromosome label: `tag` centred at the bottom of runLabelBox(left, right, g), cut to
    // it, in `colour` (the pen's colour after the points before it).
    virtual void label(int left, int right, const QString &tag, QRgb colour) = 0;
};

// Walks the genome-wide picture's points as drawGenomePlot() draws them. `penColour` is the
// pen's colour before the first point (the last significance line's, or black).
void walkGenomePlot(const int *pos, const double *value, int n, const PlotGeometry &g,
                    const RunTable &runs, QRgb penColour, GenomeSink &sink);

// The rectangle a chromosome label is centred in and cut to: from pixel column `left` up to
// `right` (a label whose run goes backwards has right < left), the picture's full height.
QRect runLabelBox(int left, int right, const PlotGeometry &g);

// The chromosome labels' font (10 points at the picture's resolution).
QFont runLabelFont();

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
