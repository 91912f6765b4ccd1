// Rendering time of the two pictures: every point drawn by QPainter against the points'
// pixels written straight into the image. The data is synthesised in memory.

#include "benchutil.h"
#include "manhattanplot.h"
#include "plotgeometry.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <random>

using namespace quorvel;

namespace {

struct Points
{
    QList<int> pos;
    QList<double> value;
};

// -log10 of a uniform p-value, with an occasional strong signal.
double randomValue(std::mt19937_64 &rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double p = 1.0 - unit(rng); // (0, 1]
    double v = -std::log10(p);
    if (unit(rng) < 1e-5)
        v += 5 + 10 * unit(rng);
    return v;
}

// A genome-wide list of `count` points over 22 chromosome runs laid end to end, in units of
// 100 positions, with the run table the reader would build for it.
Points genome(int count, RunTable *runs)
{
    // Relative chromosome lengths, roughly those of a human genome (Mb).
    const int lengths[22] = {249, 243, 198, 191, 182, 171, 159, 146, 141, 136, 135,
                             134, 115, 107, 102, 90,  83,  80,  59,  64,  47,  51};
    long total = 0;
    for (const int l : lengths)
        total += l;
    std::mt19937_64 rng(42);
    Points pts;
    pts.pos.reserve(count);
    pts.value.reserve(count);
    int x = 0;
    for (int r = 0; r < 22; ++r) {
        const int inRun = r == 21 ? count - int(pts.pos.size()) : int(count * lengths[r] / total);
        const int units = lengths[r] * 10000; // 100-position units
        std::uniform_int_distribution<int> step(0, 2 * units / inRun);
        runs->tag << QString::number(r + 1);
        runs->startIndex << int(pts.pos.size());
        runs->colorValue << (r % 2 == 0 ? 255 : 50);
        x += 1;
        runs->startValue << x;
        for (int i = 0; i < inRun; ++i) {
            if (i > 0)
                x += step(rng);
            pts.pos << x;
            pts.value << randomValue(rng);
        }
        runs->endIndex << int(pts.pos.size()) - 1;
        runs->endValue << x;
    }
    return pts;
}

// `count` points each in a run of its own, as a file whose chromosome column is an id column
// gives them: positions 1, 2, 3, ..., tags "rs1", "rs2", ..., codes alternating.
Points oneRunPerPoint(int count, RunTable *runs)
{
    std::mt19937_64 rng(11);
    Points pts;
    pts.pos.reserve(count);
    pts.value.reserve(count);
    for (int i = 0; i < count; ++i) {
        pts.pos << i + 1;
        pts.value << randomValue(rng);
        runs->tag << QStringLiteral("rs") + QString::number(i + 1);
        runs->startIndex << i;
        runs->endIndex << i;
        runs->startValue << i + 1;
        runs->endValue << i + 1;
        runs->colorValue << (i % 2 == 0 ? 255 : 50);
    }
    return pts;
}

// One chromosome's points, positions as they stand in a file.
Points region(int count)
{
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> step(1, 600);
    Points pts;
    int x = 10000;
    for (int i = 0; i < count; ++i) {
        x += step(rng);
        pts.pos << x;
        pts.value << randomValue(rng);
    }
    return pts;
}

void report(const char *what, double painterMs, double directMs, bool same)
{
    std::printf("%-44s QPainter %9.1f ms   direct %7.1f ms   x%.1f   %s\n", what, painterMs,
                directMs, painterMs / directMs, same ? "identical" : "PICTURES DIFFER");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QRect screen(0, 0, 1920, 1080);
    const int reps = 3;

    RunTable runs;
    const Points g = genome(10'000'000, &runs);
    const PlotGeometry gg = computeGeometry(g.pos, g.value, screen, PlotGeometry());
    std::printf("genome-wide: %lld points, %lld runs, picture %d x %d\n",
                static_cast<long long>(g.pos.size()), static_cast<long long>(runs.tag.size()),
                gg.fwidth, gg.fheight);
    for (const bool stripes : {false, true}) {
        QImage a;
        QImage b;
        const int n = int(g.pos.size());
        const double painterMs = bench::bestMs(reps, [&] {
            a = drawGenomePlot(g.pos, g.value, n, gg, runs, stripes, QStringLiteral("bench.txt"),
                               PointDrawing::Painter);
        });
        const double directMs = bench::bestMs(reps, [&] {
            b = drawGenomePlot(g.pos, g.value, n, gg, runs, stripes, QStringLiteral("bench.txt"),
                               PointDrawing::Direct);
        });
        report(stripes ? "genome-wide, 10M points, lines on" : "genome-wide, 10M points, lines off",
               painterMs, directMs, a == b);
    }

    // Every point a run of its own: millions of labels. The label-by-label drawing is timed
    // once, at 2 million only (it takes some seconds).
    for (const int count : {2'000'000, 10'000'000}) {
        RunTable oneRuns;
        const Points o = oneRunPerPoint(count, &oneRuns);
        const PlotGeometry og = computeGeometry(o.pos, o.value, screen, PlotGeometry());
        QImage a;
        QImage b;
        const int n = int(o.pos.size());
        const double directMs = bench::bestMs(reps, [&] {
            b = drawGenomePlot(o.pos, o.value, n, og, oneRuns, true, QStringLiteral("bench.txt"),
                               PointDrawing::Direct);
        });
        char what[64];
        std::snprintf(what, sizeof what, "genome-wide, %dM one-point runs", count / 1'000'000);
        if (count > 2'000'000) {
            std::printf("%-44s direct %7.1f ms\n", what, directMs);
            continue;
        }
        const double painterMs = bench::bestMs(1, [&] {
            a = drawGenomePlot(o.pos, o.value, n, og, oneRuns, true, QStringLiteral("bench.txt"),
                               PointDrawing::Painter);
        });
        report(what, painterMs, directMs, a == b);
    }

    const Points r = region(800'000);
    const PlotGeometry rg = computeGeometry(r.pos, r.value, screen, PlotGeometry());
    std::printf("regional: %lld points\n", static_cast<long long>(r.pos.size()));
    for (const bool line : {false, true}) {
        QImage a;
        QImage b;
        const int n = int(r.pos.size());
        const QString from = QString::number(r.pos[n / 3]);
        const QString to = QString::number(r.pos[n / 2]);
        const double painterMs = bench::bestMs(reps, [&] {
            a = drawRegionPlot(
                r.pos, r.value, n, rg,
                RegionStyle{.stripes = true, .line = line, .startText = from, .endText = to},
                PointDrawing::Painter);
        });
        const double directMs = bench::bestMs(reps, [&] {
            b = drawRegionPlot(
                r.pos, r.value, n, rg,
                RegionStyle{.stripes = true, .line = line, .startText = from, .endText = to},
                PointDrawing::Direct);
        });
        report(line ? "regional, 800k points, joining lines" : "regional, 800k points, dots",
               painterMs, directMs, a == b);
    }
    std::printf("peak memory %.0f MiB\n", bench::peakMiB());
    return 0;
}
