// Zoom, unzoom and removal on one large chromosome, each with the redraw that follows it, as
// the window does them: select the points, compute the geometry, draw the regional picture.
//
//   bench_navigation [DATAFILE]
//
// Without an argument it makes up 800,000 ascending positions on a chromosome of 249 million
// bases with values as an association study gives them (mostly below 3, a few peaks up to about
// 17). With a data file (bench/data/gwas_10M.txt from gendata) it takes the rows of the file's
// first chromosome.

#include "benchutil.h"
#include "gwasreader.h"
#include "manhattanplot.h"
#include "plotgeometry.h"
#include "pointfilter.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace quorvel;

namespace {

const QRect screen(0, 0, 1920, 1080);

void synthesise(int count, QList<int> *pos, QList<double> *value)
{
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const int spacing = 249'000'000 / count;
    const int peaks[] = {count / 7, count / 3, count / 2 + 1234, (count * 4) / 5};
    pos->reserve(count);
    value->reserve(count);
    for (int i = 0; i < count; ++i) {
        pos->append(10'000 + i * spacing + int(uniform(random) * spacing));
        // -log10 of a uniform p-value, raised near a few associated loci.
        double v = -std::log10(1.0 - uniform(random));
        for (const int peak : peaks) {
            const int d = std::abs(i - peak);
            if (d < 300)
                v += 14.0 * std::exp(-d / 40.0) * uniform(random);
        }
        value->append(v);
    }
}

bool readFirstChromosome(const QString &path, QList<int> *pos, QList<double> *value)
{
    const GenomeData genome = readGenome(path);
    if (genome.error != ReadError::None || genome.runs.tag.isEmpty())
        return false;
    const ChromosomeData chromosome = readChromosome(path, genome.runs.tag.first());
    if (chromosome.error != ReadError::None)
        return false;
    *pos = chromosome.pos;
    *value = chromosome.value;
    return true;
}

QImage redraw(const QList<int> &pos, const QList<double> &value, const PlotGeometry &g)
{
    return drawRegionPlot(pos, value, int(pos.size()), g, RegionStyle{.stripes = true});
}

// The data box a box of plot pixels stands for, as the zoom maps it.
DataBox boxOf(const PlotGeometry &g, QPoint topLeft, QPoint bottomRight)
{
    const int pos1 = g.positionAt(topLeft.x());
    const int pos2 = g.positionAt(bottomRight.x());
    const double val1 = g.valueAt(topLeft.y());
    const double val2 = g.valueAt(bottomRight.y());
    return {qMin(pos1, pos2), qMax(pos1, pos2), qMin(val1, val2), qMax(val1, val2)};
}

struct Timing
{
    double best = 0;
    double median = 0;
};

template <typename F> Timing measure(int reps, F &&f)
{
    std::vector<double> times;
    for (int i = 0; i < reps; ++i)
        times.push_back(bench::bestMs(1, f));
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

void report(const char *what, const Timing &t, qsizetype points)
{
    std::printf("  %-46s %8.2f ms best %8.2f ms median   (%lld points drawn)\n", what, t.best,
                t.median, static_cast<long long>(points));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QList<int> heldPos;
    QList<double> heldValue;
    QString source = QStringLiteral("synthetic");
    if (argc > 1) {
        source = QString::fromLocal8Bit(argv[1]);
        if (!readFirstChromosome(source, &heldPos, &heldValue)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
    } else {
        synthesise(800'000, &heldPos, &heldValue);
    }

    const int reps = 9;
    std::printf("bench_navigation: %lld points of one chromosome (%s), picture 1536 x 810, "
                "%d runs each\n",
                static_cast<long long>(heldPos.size()), qPrintable(source), reps);

    // The whole chromosome on screen, as after the pick.
    PlotGeometry whole;
    QImage picture;
    const Timing first = measure(reps, [&] {
        whole = computeGeometry(heldPos, heldValue, screen, PlotGeometry());
        picture = redraw(heldPos, heldValue, whole);
    });
    report("whole chromosome (geometry + redraw)", first, heldPos.size());

    // Zoom: a box over the middle third of the picture, below the peaks' tops.
    QList<int> zoomPos;
    QList<double> zoomValue;
    PlotGeometry zoomed;
    const DataBox box = boxOf(whole, QPoint(512, 60), QPoint(1024, 810));
    const Timing zoom = measure(reps, [&] {
        filterPoints(heldPos, heldValue, box, Keep::Inside, &zoomPos, &zoomValue);
        zoomed = computeGeometry(zoomPos, zoomValue, screen, whole);
        picture = redraw(zoomPos, zoomValue, zoomed);
    });
    report("zoom (select + geometry + redraw)", zoom, zoomPos.size());

    // Unzoom: the held points again.
    const Timing unzoom = measure(reps, [&] {
        const QList<int> pos = heldPos;
        const QList<double> value = heldValue;
        const PlotGeometry g = computeGeometry(pos, value, screen, zoomed);
        picture = redraw(pos, value, g);
    });
    report("unzoom (geometry + redraw)", unzoom, heldPos.size());

    // Removal from the zoomed view: drop the view's whole range from the held points.
    QList<int> restPos;
    QList<double> restValue;
    const Timing removal = measure(reps, [&] {
        const PlotGeometry view = computeGeometry(zoomPos, zoomValue, screen, zoomed);
        const DataBox range{view.minX, view.maxX, view.minY, view.maxY};
        filterPoints(heldPos, heldValue, range, Keep::Outside, &restPos, &restValue);
        const PlotGeometry g = computeGeometry(restPos, restValue, screen, view);
        picture = redraw(restPos, restValue, g);
    });
    report("removal (geometry + select + geometry + redraw)", removal, restPos.size());

    std::printf("  target: at most 30 ms for each of zoom, unzoom and removal\n");
    return picture.isNull() ? 1 : 0;
}
