#pragma once

// The Manhattan pictures, genome-wide and regional, drawn through one painter onto any
// device: the frame (frame.h) and the points (pointlayer.h). The window's picture and the
// PNG are drawPicture(); SVG and PDF are paintVector() on their devices.

#include "frame.h"
#include "plotgeometry.h"
#include "pointlayer.h"
#include "runtable.h"
#include "style.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>

namespace quorvel {

// How points are put into a raster picture: Direct writes the pixels a QPainter point would
// cover straight into the image; Painter draws each point with QPainter (the reference).
enum class PointDrawing { Direct, Painter };

// What the genome-wide picture is made of, in the order it draws them: stretches of points of
// one colour, and between them the chromosome labels that leave a pixel to draw on. Every
// device takes them from walkGenomePlot(), so that all draw the same labels.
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

// Walks the genome-wide picture's points. `penColour` is the pen's colour before the first
// point (the last significance line's, or black).
void walkGenomePlot(const int *pos, const double *value, int n, const PlotGeometry &g,
                    const RunTable &runs, QRgb penColour, GenomeSink &sink);

} // namespace quorvel

namespace quorvel::painter {

// Everything one picture shows.
struct Picture
{
    bool regional = false;
    QList<int> pos;      // the points, in position order
    QList<double> value; // their -log10 P
    int n = 0;           // points drawn: the first n that both lists hold
    PlotGeometry geometry;
    RunTable runs;         // genome-wide: the runs that colour and label the points
    QString title;         // genome-wide: the file's short name before the maximum
    bool stripes = true;   // the significance lines
    bool line = false;     // regional: points joined by lines instead of dots
    RedStretch red;        // regional: the positions drawn in red
    QList<LeadMark> leads; // the labelled lead variants, on top
};

// Paints the picture onto a white device in the picture's pixels, its points into `points`.
// False, with the picture unfinished, when the point layer could not be put in.
bool paint(QPainter &painter, const Picture &picture, PointLayer &points, const Style &style,
           Frame::Cut cut);

// The raster picture, in the format the window shows as it is (RGB32); null for an empty
// size or one whose pixels cannot be had. At a `devicePixelRatio` above 1 (a hi-DPI screen)
// the image has that many pixels for each of the picture's and carries the ratio: the same
// picture in the same coordinates, drawn sharp; a ratio that is not whole draws its points
// with QPainter.
QImage drawPicture(const Picture &picture, PointDrawing mode = PointDrawing::Direct,
                   double devicePixelRatio = 1);

// Paints the picture onto a vector device (SVG, PDF) whose painter draws in the picture's
// pixels: a white page, fonts scaled to the device's resolution, the points as marks up to
// kVectorPointLimit and as an embedded layer above. False, with nothing useful painted, when
// the point layer cannot be allocated.
bool paintVector(QPainter &painter, const Picture &picture);

} // namespace quorvel::painter
