#pragma once

// Which point is under the pointer: the plot's points indexed at pixel resolution, and the
// text the tooltip shows for one of them.

#include "plotgeometry.h"
#include "runtable.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <vector>

namespace quorvel {

enum class LeadField; // leadfields.h

// The genome-wide x of every accepted row (genomeX), rebuilt from the positions in the file and
// the run table exactly as the genome-wide read computes it. f(row, x) is called in row order.
template <typename F> void forEachGenomeX(const QList<int> &filePos, const RunTable &runs, F &&f)
{
    const qsizetype n = filePos.size();
    for (qsizetype run = 0; run < runs.startIndex.size() && run < runs.endIndex.size(); ++run) {
        const int previous = run == 0 ? 0 : runs.endValue[run - 1];
        const qsizetype first = runs.startIndex[run];
        const qsizetype last = qMin(qsizetype(runs.endIndex[run]), n - 1);
        if (first > last)
            continue;
        const int firstPosition = filePos[first];
        for (qsizetype row = first; row <= last; ++row)
            f(row, genomeX(filePos[row], firstPosition, previous));
    }
}

// Every point of a picture by the pixel it is drawn at. A pixel keeps the last point drawn
// there, the one on top. Four bytes a pixel; a lookup visits at most (2r+1)^2 pixels.
class PixelIndex
{
public:
    // The points with these x (genome-wide x or positions) and values, in `g`'s picture.
    void build(const QList<int> &x, const QList<double> &value, const PlotGeometry &g);
    // The genome-wide picture, its x rebuilt from the positions in the file.
    void buildGenome(const QList<int> &filePos, const RunTable &runs, const QList<double> &value,
                     const PlotGeometry &g);

    // The index of the point drawn nearest to `pixel` (by the distance between pixel centres,
    // ties to the later point), if one lies within `radius` pixels; otherwise -1.
    qsizetype nearest(QPoint pixel, int radius) const;

    void clear();
    bool isEmpty() const { return m_cells.empty(); }
    size_t bytes() const { return m_cells.capacity() * sizeof(qint32); }

private:
    void reset(const PlotGeometry &g);
    void put(qsizetype index, int x, double value)
    {
        const int px = m_geometry.pixelX(x);
        const int py = m_geometry.pixelY(value);
        if (px >= 0 && px < m_width && py >= 0 && py < m_height)
            m_cells[size_t(py) * size_t(m_width) + size_t(px)] = qint32(index);
    }

    PlotGeometry m_geometry;
    int m_width = 0;
    int m_height = 0;
    std::vector<qint32> m_cells; // row index + 0, or -1 for an empty pixel
};

// The tooltip: chromosome label, position as in the file, P as the region table writes it,
// and -log10(P).
QString hoverText(const QString &label, int position, double value);

// The tooltip's lines of a point's own fields (leadfields.h), one a line, "Variant: rs123",
// "Effect allele: C", ...; "NA" where its line has none.
QString hoverFieldLines(const QList<LeadField> &fields, const QStringList &values);

// The accepted row of the file (an index into `filePos` and `value`, as the genome-wide read
// gives them) of a point of a label's regional view: the first row of a run labelled `label`
// with that position and value. -1 when there is none.
qsizetype rowOfPoint(const QList<int> &filePos, const QList<double> &value, const RunTable &runs,
                     const QString &label, int position, double pointValue);

} // namespace quorvel
