#pragma once

// Publication figures: a Manhattan plot (genome-wide or of one chromosome or region) and a QQ
// plot at a physical size and resolution, with axes, round ticks, chromosomes in genomic order
// under their display names, threshold lines, a capped value axis, highlighted variants and
// lead labels that do not overlap. The values (ticks, order, label places, the sort) are
// figure.h's; the points go through the painter's point layers (pointlayer.h), and the fonts
// are scaled per device as the painter's style scales them (style.h). The window's picture and
// the plain --plot are manhattan.h's and do not change.

#include "figure.h"
#include "leads.h"
#include "runtable.h"

#include <QIODevice>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

namespace quorvel {

// A horizontal line across the plot at a p-value.
struct ThresholdLine
{
    double value = 0; // -log10 P
    QRgb colour = 0;
};

// The defaults of FigureOptions' lists.
QStringList defaultFigureFonts();
QList<QRgb> defaultFigureColours();
QList<ThresholdLine> defaultThresholdLines();

// How a figure is laid out and drawn. Every length that is not said to be in pixels is in
// millimetres; fonts are in points. The defaults give a figure a journal takes at full width.
struct FigureOptions
{
    QSizeF size{180, 90}; // millimetres
    double dpi = 300;     // pixels per inch of the PNG and of the PDF's and SVG's point layer

    QString title;  // above the plot; empty: none
    QString xTitle; // empty: "Chromosome", "Position on chromosome N (Mb)" or "Expected -log10(P)"
    QString yTitle; // empty: "-log10(P)" ("Observed -log10(P)" for the QQ plot)
    // The font family first, then its fallbacks; SVG files name them all.
    QStringList fontFamilies = defaultFigureFonts(); // Calibri, Carlito, sans-serif
    double fontPoints = 8;                           // tick labels; titles are a little larger

    // The value axis ends at ymax when it is above 0: points above it are drawn at it and a
    // break mark on the axis says so.
    double ymax = 0;

    // The chromosomes' colours in genomic order, repeated: two alternate, one per chromosome
    // gives each its own.
    QList<QRgb> colours = defaultFigureColours(); // two blues
    double pointMm = 0.5;                         // a point's side
    int pointPixels = 0;                          // above 0: the side in pixels instead of pointMm
    QList<ThresholdLine> thresholds = defaultThresholdLines(); // 5e-8 red, 1e-5 blue
    QRgb highlightColour = qRgb(230, 120, 0);
    QString highlightLegend; // a legend naming the highlighted points; empty: none
};

// The figure's size in pixels at its resolution (at least 1 x 1).
QSize figurePixels(const FigureOptions &options);
// A point's side in pixels at the figure's resolution (at least 1).
int figurePointPixels(const FigureOptions &options);

// A label over a point of the scene (a lead variant).
struct FigureLabel
{
    qsizetype index = 0; // the point's index in the scene
    QString text;
    bool italic = false; // gene names are written in italics
};

// What one figure shows.
struct FigureScene
{
    enum class Kind { Genome, Region, Qq };
    Kind kind = Kind::Genome;

    // Genome and Region: the points in genomic order. Genome: x is the genome-wide x and the
    // runs are one per chromosome, tagged with its display name; Region: x is the position.
    QList<int> x;
    QList<double> value; // -log10 P (Qq: the observed values, in any order)
    // Each point's index among the read's rows (Genome, Region); empty for a scene with its
    // points in the read's order (point i is row i).
    QList<int> row;
    RunTable runs;
    QString chromosome; // Region: the chromosome's display name
    qint64 from = 0;    // Region: the positions the axis spans
    qint64 to = 0;
    QList<qsizetype> highlighted; // indices of points drawn in the highlight colour
    QList<FigureLabel> labels;    // drawn over their points, placed so that none overlap
};

// The genome-wide scene of a read (GenomeData's filePos, value, runs): its rows in genomic
// order (sortRows), whatever order the file had.
FigureScene genomeFigureScene(const QList<int> &filePos, const QList<double> &value,
                              const RunTable &runs);
// The genome-wide scene of rows in genomic order already (sortRows()), whose indices are the
// rows its marks name.
FigureScene genomeFigureScene(const SortedRows &rows);
// The scene of one chromosome of a read, its rows matched by display name (chr7, 7), in
// position order; with from <= to only the positions from..to (both included), and the axis
// spans them. Empty (no points) when the read has no such rows.
FigureScene regionFigureScene(const QList<int> &filePos, const QList<double> &value,
                              const RunTable &runs, const QString &chromosome, qint64 from = 1,
                              qint64 to = 0);
// The QQ scene of the values.
FigureScene qqFigureScene(const QList<double> &value);

// Marks the points whose read rows are in `rows` (indices among the read's rows) highlighted.
void highlightRows(FigureScene *scene, const QList<qsizetype> &rows);
// Labels the first `count` loci (most significant first, as findLeads gives them) that the
// scene shows: the gene's name in italics where the locus has one, else chromosome:position.
void labelLeads(FigureScene *scene, const QList<Locus> &loci, int count);

// One plot area of a Manhattan figure and what it spans: the whole plot of a figure, or a half
// of a Miami figure (miamifigure.h). Both are painted by paintFigurePanel.
struct FigurePanel
{
    QRect area;          // in the figure's pixels
    qint64 minX = 0;     // the x (genome-wide x, or position) at the area's left edge
    qint64 spanX = 1;    // the x span to its right edge
    double top = 1;      // the -log10 P at the edge away from 0 (a round tick, or --ymax)
    bool capped = false; // higher values are drawn at `top`, and a break mark says so
    // 0 on the top edge and the values growing downward: the lower half of a Miami figure.
    bool downward = false;
    // Under the 0 edge of an upward panel: the ticks and their labels (chromosome names or
    // positions), and under them the axis title. Without them the edge is a plain line.
    bool xLabels = true;
    bool xTitle = true;
    // Named before the value axis's title, "NAME -log10(P)", or alone where that is longer
    // than the axis: a Miami half's study.
    QString name;
};

// The pixel where the panel draws point i of the scene (its value capped at top), in the
// figure's pixels.
QPoint figurePanelPoint(const FigurePanel &panel, const FigureScene &scene, qsizetype i);
// The places of the scene's labels in the panel, one per label (none when the scene has no
// points): over their points in an upward panel, under them in a downward one, within the
// area's width and clear of each other. The fonts are measured on `device`.
QList<LeadLabelPlace> figurePanelLabels(const FigurePanel &panel, const FigureScene &scene,
                                        const FigureOptions &options, const QPaintDevice *device);
// Paints a Manhattan scene (Genome or Region) into the panel: the threshold lines, the points,
// the value axis with its title, the x axis along the 0 edge, the lead labels; not the page,
// the title or the legend. False when the point layer cannot be had.
bool paintFigurePanel(QPainter &painter, const FigureScene &scene, const FigureOptions &options,
                      const FigurePanel &panel);

// Paints the figure onto `painter`, whose coordinates are the figure's pixels
// (figurePixels(options)): a white page, then axes, lines, points, labels. The fonts are
// scaled so that a point is options.dpi / 72 pixels whatever the device's own resolution.
// Points go straight into the pixels of a 32-bit QImage device that is painted without a
// transform, else as vector marks up to painter::kVectorPointLimit and above that as one
// embedded layer at the figure's resolution. False when the point layer cannot be had.
bool paintFigure(QPainter &painter, const FigureScene &scene, const FigureOptions &options);

// Paints a figure of these options onto a painter whose coordinates are its pixels: false when
// it cannot be drawn.
using FigurePainting = std::function<bool(QPainter &painter)>;

// The figure as a picture at its resolution (which the image records); null when its pixels
// cannot be had.
QImage figureImage(const FigureScene &scene, const FigureOptions &options);
QImage figureImage(const FigureOptions &options, const FigurePainting &paint);

enum class FigureFormat { Png, Svg, Pdf };
// Writes the figure to `device`: a PNG at its resolution, or an SVG or PDF of the physical
// size whose texts stay texts (in SVG with the font fallbacks named). False when it could
// not be drawn or written.
bool writeFigure(QIODevice *device, FigureFormat format, const FigureScene &scene,
                 const FigureOptions &options);
bool writeFigure(QIODevice *device, FigureFormat format, const FigureOptions &options,
                 const FigurePainting &paint);

} // namespace quorvel
