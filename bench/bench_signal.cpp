// The hover readout, the lead variants and the QQ plot on a large file: time and the memory
// they add to what the genome-wide read holds.
//
//   bench_signal FILE [reps]

#include "benchutil.h"
#include "gwasreader.h"
#include "hoverindex.h"
#include "leads.h"
#include "plotgeometry.h"
#include "qqplot.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRect>

#include <algorithm>
#include <random>

using namespace quorvel;

// Measures three features one after another on a single GenomeData, in one process. Each stage
// resets the peak, notes the resident size, runs its work and takes the difference as its extra
// memory. Results stay alive until the end, so a later stage's baseline already contains the hover
// index and the loci found before it, and the order of the stages affects the figures.
int main(int argc, char **argv)
{
    // Has to precede the QGuiApplication, whose constructor picks the platform plugin; offscreen
    // lets the benchmark run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the QQ picture
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_signal FILE [reps]\n");
        return 2;
    }
    // atoi gives 0 for text that is not a number, and max lifts that to 1, so bestMs always has at
    // least one timing to return.
    const int reps = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    const double before = bench::residentMiB();
    QElapsedTimer t;
    t.start();
    GenomeData data = readGenome(QString::fromLocal8Bit(argv[1]));
    if (data.error != ReadError::None) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const double readMs = t.nsecsElapsed() / 1e6;
    const qsizetype n = data.value.size();
    std::printf("rows %lld, genome-wide read %.0f ms, resident %.1f MiB (%.1f MiB before)\n",
                (long long)n, readMs, bench::residentMiB(), before);
    // Computed from the row count, not measured: 10,000,000 rows at 4 bytes each come to 38.1 MiB.
    std::printf("positions as in the file: %.1f MiB (%.2f bytes a row)\n",
                n * double(sizeof(int)) / (1 << 20), double(sizeof(int)));

    // Hover: the genome-wide picture's index, built once, then lookups.
    const PlotGeometry g = computeGeometry(data.pos, data.value, QRect(0, 0, 1920, 1080), {});
    // The reset must come before the work measured. If /proc/self/status cannot be read, both
    // memory figures are -1 and their difference prints as 0.
    bench::resetPeak();
    double base = bench::residentMiB();
    PixelIndex index;
    const double buildMs =
        bench::bestMs(reps, [&] { index.buildGenome(data.filePos, data.runs, data.value, g); });
    std::mt19937 random(1);
    std::uniform_int_distribution<int> px(0, g.fwidth - 1), py(0, g.fheight - 1);
    const int lookups = 100000;
    std::vector<double> us;
    // Reserved up front so that no reallocation falls inside the loop, where the overall timer
    // would count it in the mean.
    us.reserve(lookups);
    qsizetype found = 0;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < lookups; ++i) {
        QElapsedTimer one;
        one.start();
        const qsizetype row = index.nearest(QPoint(px(random), py(random)), 5);
        // The text is built only for a hit, and its size feeds the count, so the lookup time
        // includes making it.
        if (row >= 0)
            found += hoverText(data.runs.tag.value(runOfRow(data.runs, row)), data.filePos[row],
                               data.value[row])
                         .size() > 0;
        us.push_back(one.nsecsElapsed() / 1e3);
    }
    const double meanUs = all.nsecsElapsed() / 1e3 / lookups;
    std::sort(us.begin(), us.end());
    // 100000 * 0.999 gives index 99900 of the ascending times, which leaves 99 entries after it.
    const double p999 = us[size_t(lookups * 0.999)];
    const double worst = us.back();
    const double hoverPeak = bench::peakMiB() - base;
    std::printf("hover: index built in %.1f ms (%.1f MiB); lookup with text %.2f us mean, "
                "%.1f us at the 99.9th percentile, %.1f us worst of %d (%lld near a point); "
                "extra peak %.1f MiB\n",
                buildMs, index.bytes() / double(1 << 20), meanUs, p999, worst, lookups,
                (long long)found, hoverPeak);

    // Lead variants at the default threshold and distance.
    double minValue = 0;
    thresholdValue(QStringLiteral("5e-8"), &minValue);
    bench::resetPeak();
    base = bench::residentMiB();
    QList<Locus> loci;
    const double leadsMs = bench::bestMs(
        reps, [&] { loci = findLeads(data.value, data.filePos, data.runs, minValue, 500000); });
    const double leadsPeak = bench::peakMiB() - base;
    std::printf("lead variants: %lld loci in %.1f ms; extra peak %.1f MiB\n",
                (long long)loci.size(), leadsMs, leadsPeak);

    // QQ plot: lambda, layout and picture, as the window makes them.
    bench::resetPeak();
    base = bench::residentMiB();
    QqPlot plot;
    QImage image;
    // From the second repetition on, the new plot and picture are made while the previous ones are
    // still held, so the peak can cover both.
    const double qqMs = bench::bestMs(reps, [&] {
        plot = layoutQq(data.value, QSize(756, 756));
        image = qqImage(plot);
    });
    const double qqPeak = bench::peakMiB() - base;
    std::printf("QQ plot: lambda %.6f over %lld points, %zu pixels, in %.1f ms; extra peak "
                "%.1f MiB\n",
                plot.lambda, (long long)plot.points, plot.observed.size(), qqMs, qqPeak);

    // The stages reach their peaks at different moments, so this total is a sum of separate
    // figures and not a peak the process was seen to reach.
    const double positions = n * double(sizeof(int)) / (1 << 20);
    std::printf("extra memory for all three: %.1f MiB (positions %.1f + hover %.1f + leads %.1f "
                "+ QQ %.1f)\n",
                positions + hoverPeak + leadsPeak + qqPeak, positions, hoverPeak, leadsPeak,
                qqPeak);
    return 0;
}
