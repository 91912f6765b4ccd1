/*
 * Takes a file from its read rows to its views with functions that keep no state: what a later
 * step needs is returned and passed in again. viewGeometry hands out the genome-wide scale, which
 * pickRun later needs to turn a box's pixels into a run, whose rows readRun fetches. Within a
 * view, dragBox orders the corners, boxOnView turns pixels into data ranges and zoomToBox filters
 * the points by such a range.
 */
#include "scene.h"

#include "textcut.h"

#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <limits>

namespace quorvel {

QByteArray pictureTitle(const QString &path)
{
    // The limit counts bytes, not letters: in UTF-8, one ASCII letter and twenty two-byte ones
    // make 41 bytes, and 29 remain, since the 30th would split a letter.
    return cutAtCharBoundary(QFileInfo(path).fileName().toLocal8Bit(), kTitleBytes);
}

std::optional<int> openingRun(const QStringList &tags)
{
    // Tags count runs, not distinct labels: rows labelled 1, 2, 1 make three. An empty list gives
    // none as well.
    if (tags.size() == 1)
        return 0;
    return std::nullopt;
}

ViewGeometry viewGeometry(const QList<int> &pos, const QList<double> &value, const QRect &screen,
                          const PlotGeometry &previous, bool genomeWide, int count)
{
    ViewGeometry view;
    view.geometry = computeGeometry(pos, value, screen, previous);
    if (genomeWide && count == 1) {
        const PlotGeometry &g = view.geometry;
        view.genome = GenomeScale{g.minX, g.maxX, g.pixPerX, g.pixPerY};
    }
    return view;
}

PlotGeometry regionGeometry(const QList<int> &pos, const QList<double> &value, const QRect &screen,
                            const PlotGeometry &previous)
{
    if (pos.size() != 1 || value.size() != 1)
        return computeGeometry(pos, value, screen, previous);
    // 64 bits keep the sums below from overflowing before they are clamped. Position 2147483647
    // gives 2147433647 to 2147483647, so near the limits of int the point is not centred.
    const qint64 x = pos.first();
    const auto bounded = [](qint64 v) {
        return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max()));
    };
    return computeGeometry({bounded(x - kOnePointSpan / 2), bounded(x + kOnePointSpan / 2)},
                           {0.0, value.first()}, screen, previous);
}

DragBox dragBox(QPoint origin, QPoint end, QSize label)
{
    const auto inside = [&](QPoint p) {
        // std::clamp needs ordered bounds, and a default QSize is -1 by -1.
        return QPoint(std::clamp(p.x(), 0, std::max(0, label.width())),
                      std::clamp(p.y(), 0, std::max(0, label.height())));
    };
    const QPoint a = inside(origin);
    const QPoint b = inside(end);
    DragBox box;
    box.topLeft = QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
    box.bottomRight = QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y()));
    // Tested after the clamping: on a label 800 wide, a drag from x 810 to 900 becomes 800 to 800
    // and does not span.
    box.spans = box.topLeft.x() != box.bottomRight.x() && box.topLeft.y() != box.bottomRight.y();
    return box;
}

PlotGeometry onGenomeScale(PlotGeometry g, const GenomeScale &genome)
{
    g.minX = genome.minX;
    g.maxX = genome.maxX;
    g.pixPerX = genome.pixPerX;
    g.pixPerY = genome.pixPerY;
    return g;
}

RunPick pickRun(const RunTable &runs, const GenomeScale &genome, int left, int right)
{
    const PlotGeometry g = onGenomeScale(PlotGeometry(), genome);

    RunPick pick;
    pick.point = (left + right) / 2;
    pick.position = g.positionAt(pick.point);
    const qsizetype n = std::min(runs.startValue.size(), runs.endValue.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Without a match run stays 0, just as for a hit on the first run, so run alone does not
        // tell the two apart.
        if (runs.startValue[i] <= pick.position && pick.position <= runs.endValue[i]) {
            pick.run = int(i);
            break;
        }
    }
    return pick;
}

RunRows readRun(const QString &path, const QString &tag, const LabelOffsets *offsets,
                const RowFormat *format)
{
    RunRows rows;
    rows.data = readChromosome(path, tag, offsets, format);
    if (!isFormatError(rows.data.error))
        rows.logLine = runReadLogLine(tag);
    return rows;
}

DataBox boxOnView(const PlotGeometry &g, QPoint corner1, QPoint corner2)
{
    const int pos1 = g.positionAt(corner1.x());
    const int pos2 = g.positionAt(corner2.x());
    const double val1 = g.valueAt(corner1.y());
    const double val2 = g.valueAt(corner2.y());
    // Sorted after the conversion, each axis by itself, since the corner with the smaller y pixel
    // can have the larger value.
    return DataBox{std::min(pos1, pos2), std::max(pos1, pos2), std::min(val1, val2),
                   std::max(val1, val2)};
}

DataBox positionBox(int from, int to)
{
    return DataBox{from, to, -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity()};
}

std::optional<ViewPoints> zoomToBox(const QList<int> &pos, const QList<double> &value,
                                    const DataBox &box)
{
    ViewPoints inside;
    filterPoints(pos, value, box, Keep::Inside, &inside.pos, &inside.value);
    if (inside.pos.isEmpty())
        return std::nullopt;
    return inside;
}

ViewPoints removeView(const QList<int> &pos, const QList<double> &value, const PlotGeometry &g)
{
    ViewPoints outside;
    filterPoints(pos, value, DataBox{g.minX, g.maxX, g.minY, g.maxY}, Keep::Outside, &outside.pos,
                 &outside.value);
    return outside;
}

QString genomeScaleLogLine()
{
    return QStringLiteral("Get GLOBAL");
}

QString runReadLogLine(const QString &tag)
{
    return QStringLiteral("selected chromosome by getManhattan ") + tag;
}

QString runPickLogLine(const RunTable &runs, const RunPick &pick, const GenomeScale &genome)
{
    // Written through a text stream, so that pixPerX reads as in every other line of the log.
    QString line;
    QTextStream out(&line);
    // value() gives an empty tag or 0 where the table has no such run: for an empty table pickRun
    // still answers run 0.
    out << "select chrom " << runs.tag.value(pick.run) << " " << pick.run << " point " << pick.point
        << " position " << pick.position << " start " << runs.startValue.value(pick.run) << " end "
        << runs.endValue.value(pick.run) << " pixPerX " << genome.pixPerX << " minX "
        << genome.minX;
    out.flush();
    return line;
}

} // namespace quorvel
