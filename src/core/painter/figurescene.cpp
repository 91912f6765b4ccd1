// The scenes of figureframe.h: what one figure shows, from a read's rows, with its highlights
// and labels. The drawing is figureframe.cpp's.

#include "figureframe.h"

#include "figure.h"

#include <QHash>

#include <algorithm>

namespace quorvel {

FigureScene genomeFigureScene(const QList<int> &filePos, const QList<double> &value,
                              const RunTable &runs)
{
    const SortedRows sorted = sortRows(filePos, value, runs);
    FigureScene scene = genomeFigureScene(sorted);
    // The overload leaves the row list empty. Without this copy indexOfRows() would take a read
    // row for an index into the sorted points and mark the wrong point.
    scene.row = sorted.row;
    return scene;
}

FigureScene genomeFigureScene(const SortedRows &rows)
{
    FigureScene scene;
    scene.kind = FigureScene::Kind::Genome;
    scene.x = rows.pos;
    scene.value = rows.value;
    scene.runs = rows.runs;
    return scene;
}

FigureScene regionFigureScene(const QList<int> &filePos, const QList<double> &value,
                              const RunTable &runs, const QString &chromosome, qint64 from,
                              qint64 to)
{
    FigureScene scene;
    scene.kind = FigureScene::Kind::Region;
    scene.chromosome = chromosomeDisplayName(chromosome);
    // A reversed range, such as from 1 and to 0, asks for the whole chromosome: no position is
    // filtered out and the ends come from the data.
    const bool window = from <= to;
    // The chromosome's rows, wherever its runs lie, then in position order (stable).
    for (qsizetype r = 0; r < runs.tag.size(); ++r) {
        if (chromosomeDisplayName(runs.tag[r]) != scene.chromosome)
            continue;
        for (int i = runs.startIndex[r]; i <= runs.endIndex[r]; ++i) {
            if (window && (filePos[i] < from || filePos[i] > to))
                continue;
            scene.row.append(i);
        }
    }
    std::stable_sort(scene.row.begin(), scene.row.end(),
                     [&](int a, int b) { return filePos[a] < filePos[b]; });
    scene.x.reserve(scene.row.size());
    scene.value.reserve(scene.row.size());
    for (const int i : std::as_const(scene.row)) {
        scene.x.append(filePos[i]);
        scene.value.append(value[i]);
    }
    // An asked window is kept as given even when its points stop short of it. Otherwise the ends
    // are the first and last positions, which relies on the sort above.
    if (window) {
        scene.from = from;
        scene.to = to;
    } else if (!scene.x.isEmpty()) {
        scene.from = scene.x.first();
        scene.to = scene.x.last();
    }
    return scene;
}

// Fills neither x nor row, so indexOfRows() finds no row here and highlights or labels asked of
// this scene add nothing.
FigureScene qqFigureScene(const QList<double> &value)
{
    FigureScene scene;
    scene.kind = FigureScene::Kind::Qq;
    scene.value = value;
    return scene;
}

namespace {

// The scene's index of each read row it shows.
QHash<qsizetype, qsizetype> indexOfRows(const FigureScene &scene, const QList<qsizetype> &rows)
{
    QHash<qsizetype, qsizetype> wanted;
    // With an empty row list a read row is its own index, if x reaches that far. Otherwise -1
    // stands for not shown until the loop below finds the row.
    for (const qsizetype r : rows)
        wanted.insert(r, scene.row.isEmpty() && r >= 0 && r < scene.x.size() ? r : -1);
    for (qsizetype i = 0; i < scene.row.size() && !wanted.isEmpty(); ++i) {
        const auto it = wanted.find(scene.row[i]);
        if (it != wanted.end())
            it.value() = i;
    }
    return wanted;
}

} // namespace

void highlightRows(FigureScene *scene, const QList<qsizetype> &rows)
{
    const QHash<qsizetype, qsizetype> index = indexOfRows(*scene, rows);
    for (const qsizetype r : rows) {
        const qsizetype i = index.value(r, -1);
        if (i >= 0)
            scene->highlighted.append(i);
    }
    // Indexes from earlier calls are still in the list, and unique() drops only neighbouring
    // repeats, hence the sort: {5} joined by 2 and 5 becomes {2, 5}.
    std::sort(scene->highlighted.begin(), scene->highlighted.end());
    scene->highlighted.erase(std::unique(scene->highlighted.begin(), scene->highlighted.end()),
                             scene->highlighted.end());
}

// Labels the loci in the order given until the scene holds `count` labels, earlier calls'
// included. A locus whose row is not shown uses up no place.
void labelLeads(FigureScene *scene, const QList<Locus> &loci, int count)
{
    QList<qsizetype> rows;
    for (const Locus &l : loci)
        rows.append(l.row);
    const QHash<qsizetype, qsizetype> index = indexOfRows(*scene, rows);
    for (const Locus &l : loci) {
        if (scene->labels.size() >= count)
            break;
        const qsizetype i = index.value(l.row, -1);
        if (i < 0)
            continue;
        const bool gene = !l.gene.isEmpty();
        scene->labels.append(
            {i,
             gene ? l.gene
                  : QStringLiteral("%1:%2").arg(chromosomeDisplayName(l.label)).arg(l.position),
             gene});
    }
}

} // namespace quorvel
