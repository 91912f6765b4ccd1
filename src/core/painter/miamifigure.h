#pragma once

// The Miami figure: two studies on one genome-wide axis (miami.h), the first drawn upward and
// the second downward, the chromosome names in the band between the halves. Each half is a
// panel of the figure renderer (figureframe.h), with its own value axis, threshold lines and
// lead labels; the figure's options (size, resolution, title, colours, cap, highlights) apply
// as they do to a Manhattan figure, and it is written by the same writers (figureImage,
// writeFigure with a FigurePainting).

#include "figureframe.h"

#include <QPaintDevice>
#include <QPainter>

namespace quorvel {

struct MiamiPanels
{
    FigurePanel upper; // the first study; the chromosome names under it, in the band
    FigurePanel lower; // the second, downward from the band
};

// The halves of a Miami figure of two scenes on one shared axis (miamiScene), the fonts
// measured on `device`: the figure's plot area cut by miamiHalves with a band as high as the
// chromosome names need; one x span for both, from the axis's first x to its last; each half's
// value axis up to its own highest value or threshold line (or --ymax), with room for its
// labels beyond its highest point.
MiamiPanels miamiPanels(const FigureScene &upper, const FigureScene &lower,
                        const FigureOptions &options, const QPaintDevice *device);

// Paints the Miami figure onto `painter`, whose coordinates are the figure's pixels, as
// paintFigure paints a figure: the page, both halves (each named on its value axis by
// `names`, the upper's then the lower's, when given), the title and the legend. False when
// the point layer cannot be had.
bool paintMiamiFigure(QPainter &painter, const FigureScene &upper, const FigureScene &lower,
                      const FigureOptions &options, const QStringList &names = {});

} // namespace quorvel
