// Opening a file to its first picture, as the window does it: the genome-wide read, the
// geometry and the genome-wide picture; then the pick of chromosome 1 to its regional picture
// (the chromosome read, the geometry and the regional picture).
//
//   bench_open <data file> [repetitions]
//
// Make the data files with gendata, e.g. `gendata 10000000 bench/data/gwas_10m.txt`.

#include "benchutil.h"
#include "gwasreader.h"
#include "manhattanplot.h"
#include "plotgeometry.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

using namespace quorvel;

// Works in two timed stages, the second relying on what the last round of the first leaves in data
// and g: the run table, the label offsets and the geometry. Exits with 2 without a file argument
// and 1 when the reader refuses the file.
int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin when constructed;
    // QPixmap in turn needs that object to exist.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_open <data file> [repetitions]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int reps = argc > 2 ? std::atoi(argv[2]) : 3;
    const QRect screen(0, 0, 1920, 1080);

    // Warm the page cache once.
    (void)readGenome(path);

    std::printf("file %s, %.1f MB\n", argv[1], QFileInfo(path).size() / 1e6);

    GenomeData data;
    PlotGeometry g;
    QPixmap picture;
    double readMs = 0, geometryMs = 0, drawMs = 0;
    double best = 1e300;
    double peak = 0;
    for (int i = 0; i < reps; ++i) {
        // Release the previous round's lists and picture before the peak is reset, or they would
        // count towards this round's memory.
        data = GenomeData();
        picture = QPixmap();
        bench::resetPeak();
        QElapsedTimer t;
        t.start();
        data = readGenome(path);
        // a, b and c are readings of one running timer, so each step is a difference: 300, 320 and
        // 400 give read 300, geometry 20, picture 80.
        const double a = t.nsecsElapsed() / 1e6;
        g = computeGeometry(data.pos, data.value, screen, PlotGeometry());
        const double b = t.nsecsElapsed() / 1e6;
        picture = QPixmap::fromImage(drawGenomePlot(data.pos, data.value, int(data.pos.size()), g,
                                                    data.runs, true, QFileInfo(path).fileName()));
        const double c = t.nsecsElapsed() / 1e6;
        peak = qMax(peak, bench::peakMiB());
        // The parts come from the fastest round together, so they add up to best; peak is the
        // highest of all rounds.
        if (c < best) {
            best = c;
            readMs = a;
            geometryMs = b - a;
            drawMs = c - b;
        }
    }
    if (data.error != ReadError::None) {
        std::printf("refused: %s\n", qPrintable(readErrorMessage(data.error)));
        return 1;
    }
    std::printf("open to genome-wide picture: %8.1f ms  (read %.1f, geometry %.1f, picture %.1f)"
                "  %lld points, %lld runs, peak %.0f MiB\n",
                best, readMs, geometryMs, drawMs, (long long)data.pos.size(),
                (long long)data.runs.tag.size(), peak);

    // value(0) yields an empty label when there are no runs, where first() would need a non-empty
    // list.
    const QString label = data.runs.tag.value(0);
    best = 1e300;
    double chromPeak = 0;
    qsizetype points = 0;
    for (int i = 0; i < reps; ++i) {
        QElapsedTimer t;
        t.start();
        ChromosomeData chrom = readChromosome(path, label, &data.offsets);
        const PlotGeometry rg = computeGeometry(chrom.pos, chrom.value, screen, g);
        const QPixmap regional = QPixmap::fromImage(drawRegionPlot(
            chrom.pos, chrom.value, int(chrom.pos.size()), rg, RegionStyle{.stripes = true}));
        // Read before the scope ends, so freeing the round's lists and picture is not timed.
        best = qMin(best, t.nsecsElapsed() / 1e6);
        chromPeak = qMax(chromPeak, bench::peakMiB());
        points = chrom.pos.size();
    }
    std::printf("pick of chromosome %s to regional picture: %8.1f ms  %lld points, peak %.0f MiB\n",
                qPrintable(label), best, (long long)points, chromPeak);
    return 0;
}
