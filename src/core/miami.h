#pragma once

// A Miami plot: two studies on one genome-wide axis, the first drawn upward from it and the
// second downward. The values are here: the axis the two studies share, each study's rows
// placed on it as a figure scene, and the lower half's mirrored value axis. The drawing is the
// figure renderer's (painter/figureframe.h), the same for both halves.

#include "figure.h"
#include "painter/figureframe.h"

#include <QList>
#include <QRect>
#include <QString>

namespace quorvel {

// One chromosome's stretch of the shared axis, in the genome-wide x the read gives a file
// (positions in hundreds: x = position / 100 - first + start).
struct MiamiChromosome
{
    QString name;     // the display name (chromosomeDisplayName)
    qint64 first = 0; // the lowest position / 100 of either study
    qint64 last = 0;  // the highest
    int start = 0;    // the shared x of `first`
    int end = 0;      // the shared x of `last`
};

struct MiamiAxis
{
    QList<MiamiChromosome> chromosomes; // in genomic order

    // The chromosome's index by display name, -1 when neither study has it.
    qsizetype indexOf(const QString &name) const;
    // The shared x of a position of chromosome k.
    int x(qsizetype k, int position) const;
};

// The axis two studies share, from their rows in genomic order (sortRows): every chromosome
// either study has, in genomic order (compareChromosomes). Each spans the positions of both
// studies, so that both halves put a position at the same x; one that only one study has keeps
// its stretch, empty in the other half. As the genome-wide read lays out one file, a
// chromosome starts one after the last x of the one before, the first at 1.
MiamiAxis miamiAxis(const SortedRows &upper, const SortedRows &lower);

// A study's rows as a genome-wide figure scene on the shared axis: x on the axis; one run per
// chromosome of the axis, spanning its shared stretch (startValue, endValue) and holding the
// study's rows of it (none, startIndex one past endIndex, for a chromosome it lacks); the
// scene's rows are the read's rows, as sortRows gives them.
FigureScene miamiScene(const SortedRows &rows, const MiamiAxis &axis);

// The plotting area of a Miami figure cut into its two halves, with `band` pixel rows between
// them for the chromosome names: the upper half's values grow upward from its bottom edge, the
// lower half's downward from its top edge. Each half is at least one row.
struct MiamiHalves
{
    QRect upper;
    QRect lower;
};
MiamiHalves miamiHalves(const QRect &area, int band);

// The pixel row of a value in a half whose axis runs from 0 to `top`: in the upper half as a
// figure's value axis puts it (areaGeometry: 0 on the bottom row, `top` on the top row,
// truncating), in the lower half mirrored about the axis between them (0 on the top row,
// `top` on the bottom row). Values above `top` are drawn at it.
int miamiRow(const QRect &half, double value, double top, bool downward);

} // namespace quorvel
