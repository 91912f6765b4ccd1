#pragma once

// The steps from a read file to a view, as values: which view a file opens on, the geometry of
// a view and the genome-wide scale it keeps, the run a box over the genome-wide view picks,
// the rows of that run, a zoom to a box and a removal. The window's members call them with
// the program-wide variables, the command line with its own; neither repeats them. The texts
// these steps log are made here too, once, for the window's log and the command line's.

#include "gwasreader.h"
#include "plotgeometry.h"
#include "pointfilter.h"
#include "runtable.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// The points of a view: positions and -log10 P, in position order.
struct ViewPoints
{
    QList<int> pos;
    QList<double> value;
};

// The data file's name as the genome-wide picture's title shows it: without its folder, in
// the local 8-bit encoding, cut to at most kTitleBytes bytes at a character boundary.
inline constexpr int kTitleBytes = 30;
QByteArray pictureTitle(const QString &path);

// The run a file opens on: a file of one run goes straight to that run's region, any other
// to the genome-wide view (none).
std::optional<int> openingRun(const QStringList &tags);

// What the genome-wide view keeps of its geometry, to pick a run from a box drawn over it
// after the geometry has changed.
struct GenomeScale
{
    int minX = 0;
    int maxX = 0;
    double pixPerX = 0;
    double pixPerY = 0;
};

// `g` on the genome-wide scale: its x range and both scales taken back from `genome`, the rest
// (size, y range, margins) as it was. A box over the genome-wide picture is read on it.
PlotGeometry onGenomeScale(PlotGeometry g, const GenomeScale &genome);

// A view's geometry, and the genome-wide scale when it is the genome-wide view's own.
struct ViewGeometry
{
    PlotGeometry geometry;
    std::optional<GenomeScale> genome;
};

// The geometry of a view of these points (computeGeometry). `count` counts the geometries
// computed since the file was read, this one included: the first one of the genome-wide view
// (`genomeWide`) is the genome-wide scale. Later ones are not, even in that view: the scale
// stays that of the file's first picture.
ViewGeometry viewGeometry(const QList<int> &pos, const QList<double> &value, const QRect &screen,
                          const PlotGeometry &previous, bool genomeWide, int count);

// The geometry of a region as the command line draws it: a region of one point (a chromosome
// of one row, which the window refuses) over kOnePointSpan positions centred on it, from
// -log10 P = 0 up to the point; any other as computeGeometry draws it.
inline constexpr int kOnePointSpan = 100000;
PlotGeometry regionGeometry(const QList<int> &pos, const QList<double> &value, const QRect &screen,
                            const PlotGeometry &previous);

// A box dragged over the picture from `origin` to `end`, in the picture label's pixels: both
// corners held within the label (0 to its width and height, both included), left and top
// first. `spans` is false when it has no width or no height (a click, or a line), which
// selects nothing.
struct DragBox
{
    QPoint topLeft;
    QPoint bottomRight;
    bool spans = false;
};
DragBox dragBox(QPoint origin, QPoint end, QSize label);

// The run a box drawn over the genome-wide view picks: `point` is the pixel column in the
// middle of the box's left and right edges, `position` the genome-wide position under it, and
// `run` the first run whose positions hold it (the first run when none does).
struct RunPick
{
    int point = 0;
    int position = 0;
    int run = 0;
};
RunPick pickRun(const RunTable &runs, const GenomeScale &genome, int left, int right);

// A run's rows read from the file, and the line the read logs: every read logs it but one
// refused for the file's format (which stops before any row).
struct RunRows
{
    ChromosomeData data;
    QString logLine;
};
RunRows readRun(const QString &path, const QString &tag, const LabelOffsets *offsets,
                const RowFormat *format);

// The data a box of pixels covers on the view `g`: the positions and values at its corners,
// both included.
DataBox boxOnView(const PlotGeometry &g, QPoint corner1, QPoint corner2);
// The positions from..to (both included) over every value: a box over the whole height.
DataBox positionBox(int from, int to);

// A zoom: the points inside `box`; none when the box holds no point, which leaves the view
// as it was.
std::optional<ViewPoints> zoomToBox(const QList<int> &pos, const QList<double> &value,
                                    const DataBox &box);

// A removal: the points outside the stretch the view `g` shows (its x and y ranges with their
// margins, both ends included).
ViewPoints removeView(const QList<int> &pos, const QList<double> &value, const PlotGeometry &g);

// The log's lines of these steps, without their line ends.
// The genome-wide scale taken (viewGeometry gave one).
QString genomeScaleLogLine();
// A run read (readRun).
QString runReadLogLine(const QString &tag);
// A run picked (pickRun), with the scale it was picked on; numbers as a text stream writes
// them.
QString runPickLogLine(const RunTable &runs, const RunPick &pick, const GenomeScale &genome);

} // namespace quorvel
