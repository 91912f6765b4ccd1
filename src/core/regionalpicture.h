#pragma once

// The regional plot's picture (regional.h builds the scene): where its parts go at a size, the
// painting onto any QPainter, and the one writer of its files, which the window's Save and
// the command line's --regional both call so that one stretch gives one file. The painting
// uses the one painter's style and point layer (painter/) and the figure's round ticks
// (figure.h).

#include "painter/style.h"
#include "painter/vectorfile.h"
#include "regional.h"

#include <QIODevice>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>

namespace quorvel {

// ---------------------------------------------------------------------------------------------
// The gene track's rows

// What one gene takes along the track, in pixels: its body and its name, from left to right.
struct GeneExtent
{
    double left = 0;
    double right = 0;
};

// The row of each gene (0 the top row) so that no two genes of one row come closer than
// `gap`: the genes taken by their left edge (ties: the earlier one), each put into the first
// row whose last gene ends at least `gap` before it, a new row when none does. One row per
// extent, in the order given.
QList<int> geneTrackRows(const QList<GeneExtent> &extents, double gap);

// ---------------------------------------------------------------------------------------------
// Painting

// Where the parts of the picture go at a size, for a window that maps the pointer back.
struct RegionalLayout
{
    QRect plot;  // the points' area (axes along its left and bottom edges)
    QRect track; // the gene track below it; empty without genes
    int trackRows = 0;
    qint64 from = 0; // the positions at plot.left() and plot.right()
    qint64 to = 0;
    double maxValue = 1; // the -log10 P at plot.top() (0 at plot.bottom())

    int pixelX(qint64 position) const;
    int pixelY(double value) const;
    qint64 positionAt(int x) const;
};

RegionalLayout regionalLayout(const RegionalScene &scene, QSize size,
                              const painter::Style &style = painter::Style());

// Paints the scene onto `painter`, whose device is `size` pixels: a white ground, the axes
// with round ticks and titles, the threshold's line, the points (r² colours), the lead, the
// legend, the gene track. Fonts are scaled to the device's resolution as the Manhattan
// pictures' are. False when the point layer could not be had (memory).
bool paintRegional(QPainter &painter, const RegionalScene &scene, QSize size);

// The picture as an image (RGB32); null when its pixels cannot be had.
QImage drawRegional(const RegionalScene &scene, QSize size);

// The default size of a regional picture.
inline constexpr QSize kRegionalSize{1000, 700};

// ---------------------------------------------------------------------------------------------
// Files

// Writes the picture at `size` onto `device`: a PNG of drawRegional's pixels, or an SVG or a
// PDF of the same size whose lines and texts stay vectors (painter/vectorfile.h), titled with
// the stretch ("chr:from-to").
painter::VectorWrite writeRegional(QIODevice *device, painter::PictureFormat format,
                                   const RegionalScene &scene, QSize size = kRegionalSize);

// Writes the picture into the file at `path`, of the format its suffix names, whole
// (writeWhole in filesystem.h: a failed write leaves the file as it was). Returns an empty
// string, or the reason of a failure: "the name ends in neither .png, .svg nor .pdf", "not
// enough memory", or the system's reason.
QString saveRegional(const QString &path, const RegionalScene &scene, QSize size = kRegionalSize);

} // namespace quorvel
