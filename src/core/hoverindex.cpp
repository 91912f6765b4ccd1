/*
 * Finds the data row behind a pixel of a drawn plot and writes the text shown for it. Both build
 * functions first size an empty grid from the geometry and then enter the points in row order, so
 * a later row replaces an earlier one on the same pixel. A lookup scans the square of cells around
 * the pointer. rowOfPoint() goes the other way, from a label, position and value to the row of the
 * genome-wide read.
 */
#include "hoverindex.h"

#include "leadfields.h"
#include "streamnumber.h"

namespace quorvel {

void PixelIndex::reset(const PlotGeometry &g)
{
    m_geometry = g;
    m_width = qMax(0, g.fwidth);
    m_height = qMax(0, g.fheight);
    m_cells.assign(size_t(m_width) * size_t(m_height), -1);
}

void PixelIndex::build(const QList<int> &x, const QList<double> &value, const PlotGeometry &g)
{
    reset(g);
    const qsizetype n = qMin(x.size(), value.size());
    for (qsizetype i = 0; i < n; ++i)
        put(i, x[i], value[i]);
}

void PixelIndex::buildGenome(const QList<int> &filePos, const RunTable &runs,
                             const QList<double> &value, const PlotGeometry &g)
{
    reset(g);
    const qsizetype n = value.size();
    forEachGenomeX(filePos, runs, [&](qsizetype row, int x) {
        if (row < n)
            put(row, x, value[row]);
    });
}

void PixelIndex::clear()
{
    m_cells = {};
    m_width = m_height = 0;
}

qsizetype PixelIndex::nearest(QPoint pixel, int radius) const
{
    qsizetype best = -1;
    qint64 bestDistance = qint64(radius) * radius + 1;
    // Both ranges are cut to the grid, so a pointer at or beyond the edge reads no cell outside
    // it; on an empty grid the upper limit is -1 and nothing is visited.
    for (int y = qMax(0, pixel.y() - radius); y <= qMin(m_height - 1, pixel.y() + radius); ++y) {
        for (int x = qMax(0, pixel.x() - radius); x <= qMin(m_width - 1, pixel.x() + radius); ++x) {
            const qint32 index = m_cells[size_t(y) * size_t(m_width) + size_t(x)];
            if (index < 0)
                continue;
            const qint64 dx = x - pixel.x();
            const qint64 dy = y - pixel.y();
            const qint64 d = dx * dx + dy * dy;
            if (d < bestDistance || (d == bestDistance && index > best)) {
                best = index;
                bestDistance = d;
            }
        }
    }
    return best;
}

QString hoverText(const QString &label, int position, double value)
{
    // One arg() call with all four texts replaces the markers in a single pass, so a label that
    // contains "%2" stays as it is.
    return QStringLiteral("Chromosome: %1\nPosition: %2\nP: %3\n-log10(P): %4")
        .arg(label, QString::number(position), QString::fromLatin1(pValueText(value)),
             QString::fromLatin1(streamNumber(value)));
}

QString hoverFieldLines(const QList<LeadField> &fields, const QStringList &values)
{
    QStringList lines;
    for (qsizetype i = 0; i < fields.size(); ++i)
        lines.append(leadFieldTitle(fields.at(i)) + QStringLiteral(": ") +
                     values.value(i, QStringLiteral("NA")));
    return lines.join(QLatin1Char('\n'));
}

qsizetype rowOfPoint(const QList<int> &filePos, const QList<double> &value, const RunTable &runs,
                     const QString &label, int position, double pointValue)
{
    const qsizetype n = qMin(filePos.size(), value.size());
    for (qsizetype run = 0; run < runs.tag.size() && run < runs.endIndex.size(); ++run) {
        if (runs.tag.at(run) != label)
            continue;
        // endIndex is inclusive. A label may own several runs, so the search goes on after a run
        // without a match.
        for (qsizetype row = runs.startIndex.at(run); row <= runs.endIndex.at(run) && row < n;
             ++row) {
            // The values are compared exactly: pointValue must be the very double of the row, not
            // one rounded for display.
            if (filePos.at(row) == position && value.at(row) == pointValue)
                return row;
        }
    }
    return -1;
}

} // namespace quorvel
