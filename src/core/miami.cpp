/*
 * Lays the chromosomes of two studies end to end on one x axis, then places each study's rows on
 * it. miamiAxis comes first and needs both studies, since miamiScene takes its chromosome order,
 * stretches and x from the finished axis. Passing the same axis for both studies is what lines the
 * halves up. miamiHalves and miamiRow handle only the vertical side, in pixels.
 */
#include "miami.h"

#include <QHash>

#include <algorithm>
#include <climits>

namespace quorvel {

namespace {

// The stored position of a row: the genome-wide read counts positions in hundreds.
qint64 stored(int position)
{
    // Integer division: 12345 and 12399 both give 123 and so share an x.
    return position / 100;
}

int clampedX(qint64 x)
{
    // Sums are made in 64 bits and saturate here instead of wrapping when narrowed to int.
    return int(std::clamp<qint64>(x, INT_MIN, INT_MAX));
}

} // namespace

qsizetype MiamiAxis::indexOf(const QString &name) const
{
    for (qsizetype k = 0; k < chromosomes.size(); ++k) {
        if (chromosomes[k].name == name)
            return k;
    }
    return -1;
}

int MiamiAxis::x(qsizetype k, int position) const
{
    // k is not checked, so the -1 of indexOf() must not reach this. With first 100 and start 51,
    // position 12000 gives 120 - 100 + 51 = 71.
    const MiamiChromosome &c = chromosomes[k];
    return clampedX(stored(position) - c.first + c.start);
}

MiamiAxis miamiAxis(const SortedRows &upper, const SortedRows &lower)
{
    MiamiAxis axis;
    QHash<QString, qsizetype> index;
    for (const SortedRows *rows : {&upper, &lower}) {
        const RunTable &runs = rows->runs;
        for (qsizetype k = 0; k < runs.tag.size(); ++k) {
            // An empty run has no first or last row to read positions from.
            if (runs.startIndex[k] > runs.endIndex[k])
                continue;
            // The rows of a chromosome are in position order: its first and last are its ends.
            const qint64 first = stored(rows->filePos[runs.startIndex[k]]);
            const qint64 last = stored(rows->filePos[runs.endIndex[k]]);
            const auto found = index.constFind(runs.tag[k]);
            if (found == index.constEnd()) {
                index.insert(runs.tag[k], axis.chromosomes.size());
                axis.chromosomes.append({runs.tag[k], first, last, 0, 0});
            } else {
                MiamiChromosome &c = axis.chromosomes[*found];
                c.first = std::min(c.first, first);
                c.last = std::max(c.last, last);
            }
        }
    }
    // Moves the entries, so the indices held in the hash are stale from here on.
    std::stable_sort(axis.chromosomes.begin(), axis.chromosomes.end(),
                     [](const MiamiChromosome &a, const MiamiChromosome &b) {
                         return compareChromosomes(a.name, b.name) < 0;
                     });
    // Stretches 10 to 60 and 5 to 20 become x 1 to 51 and 52 to 67.
    qint64 lastX = 0;
    for (MiamiChromosome &c : axis.chromosomes) {
        c.start = clampedX(lastX + 1);
        c.end = clampedX(lastX + 1 + (c.last - c.first));
        lastX = c.end;
    }
    return axis;
}

FigureScene miamiScene(const SortedRows &rows, const MiamiAxis &axis)
{
    FigureScene scene;
    scene.kind = FigureScene::Kind::Genome;
    scene.value = rows.value;
    scene.row = rows.row;
    const qsizetype n = rows.filePos.size();
    scene.x.resize(n);
    QHash<QString, qsizetype> runOf;
    for (qsizetype k = 0; k < rows.runs.tag.size(); ++k)
        runOf.insert(rows.runs.tag[k], k);
    RunTable &table = scene.runs;
    // Rows and axis are both in genomic order, so the runs stay in row order.
    int next = 0;
    for (qsizetype k = 0; k < axis.chromosomes.size(); ++k) {
        const MiamiChromosome &c = axis.chromosomes[k];
        // An empty run at the current row unless the study has the chromosome: after rows 0 to 4
        // it is 5 to 4, and next stays 5.
        int first = next;
        int last = next - 1;
        if (const auto found = runOf.constFind(c.name); found != runOf.constEnd()) {
            first = rows.runs.startIndex[*found];
            last = rows.runs.endIndex[*found];
            for (int i = first; i <= last; ++i)
                scene.x[i] = axis.x(k, rows.filePos[i]);
            next = last + 1;
        }
        table.tag.append(c.name);
        table.startIndex.append(first);
        table.endIndex.append(last);
        table.startValue.append(c.start);
        table.endValue.append(c.end);
        // Alternates 255 and 50 over the axis, counting chromosomes this study lacks, so a
        // chromosome has the same colour value in both halves.
        table.colorValue.append(
            !table.colorValue.isEmpty() && table.colorValue.last() == 255 ? 50 : 255);
    }
    return scene;
}

MiamiHalves miamiHalves(const QRect &area, int band)
{
    // Height 401 with band 20 leaves 381 rows, 190 above and 191 below.
    const int rows = std::max(area.height() - std::max(band, 0), 2);
    const int upper = rows / 2;
    const int lower = rows - upper;
    MiamiHalves halves;
    halves.upper = QRect(area.left(), area.top(), area.width(), upper);
    // QRect::bottom() is the last row inside, hence the + 1.
    halves.lower = QRect(area.left(), area.bottom() + 1 - lower, area.width(), lower);
    return halves;
}

int miamiRow(const QRect &half, double value, double top, bool downward)
{
    // As areaGeometry's pixelY: (height - 1) / top pixels a unit, truncated toward zero.
    const double perUnit = top > 0 ? double(half.height() - 1) / top : 0;
    // Negative values land on the axis row, as does everything when top is not positive. With
    // height 101 and top 10, 2.57 moves 25 rows from it.
    const double v = std::clamp(value, 0.0, top > 0 ? top : 0.0);
    const int t = int(v * perUnit);
    return downward ? half.top() + t : half.bottom() - t;
}

} // namespace quorvel
