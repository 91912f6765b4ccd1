// Rows out of genomic order: a file of association results sorted by P (chromosomes 1 to 22,
// each row's chromosome and position drawn at random in proportion to the chromosome's
// length), read genome-wide, then the first row out of order found and the rows sorted into
// genomic order, against the time of the read itself and of the read of the same rows in
// genomic order.
//
//   bench_figure [rows] [reps]      (10,000,000 rows and 3 repetitions unless given)

#include "benchutil.h"
#include "figure.h"
#include "gwasreader.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

#include <sys/resource.h>
#include <time.h>

using namespace quorvel;

namespace {

// Chromosome lengths of the human reference genome (GRCh37), in base pairs.
constexpr int kLengths[22] = {249250621, 243199373, 198022430, 191154276, 180915260, 171115067,
                              159138663, 146364022, 141213431, 135534747, 135006516, 133851895,
                              115169878, 107349540, 102531392, 90354753,  81195210,  78077248,
                              59128983,  63025520,  48129895,  51304566};

struct Row
{
    int chromosome;
    int position;
    double p;
};

// `rows` rows in random order: what a file sorted by P looks like from the side of its
// positions.
std::vector<Row> shuffledRows(long long rows)
{
    std::mt19937_64 random(20240611);
    const long long total = std::accumulate(std::begin(kLengths), std::end(kLengths), 0LL);
    std::uniform_int_distribution<long long> where(0, total - 1);
    std::uniform_real_distribution<double> p(1e-12, 1.0);
    std::vector<Row> out(static_cast<size_t>(rows));
    for (Row &row : out) {
        long long g = where(random);
        int c = 0;
        while (g >= kLengths[c])
            g -= kLengths[c++];
        row = {c + 1, int(g + 1), p(random)};
    }
    return out;
}

bool write(const QString &path, const std::vector<Row> &rows)
{
    std::FILE *f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        return false;
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    std::fputs("chr\tpos\tpval\n", f);
    for (const Row &row : rows) {
        if (used + 64 > buffer.size()) {
            std::fwrite(buffer.data(), 1, used, f);
            used = 0;
        }
        char *out = buffer.data() + used;
        char *end = buffer.data() + buffer.size();
        out = std::to_chars(out, end, row.chromosome).ptr;
        *out++ = '\t';
        out = std::to_chars(out, end, row.position).ptr;
        *out++ = '\t';
        out = std::to_chars(out, end, row.p, std::chars_format::general, 4).ptr;
        *out++ = '\n';
        used = size_t(out - buffer.data());
    }
    std::fwrite(buffer.data(), 1, used, f);
    return std::fclose(f) == 0;
}

// CPU time of the process in milliseconds: on a machine shared with other work, the wall
// time of a step on one thread can be many times its CPU time.
double cpuMs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long minorFaults()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Best wall time and the CPU time of that same repetition, in milliseconds.
template <typename F> std::pair<double, double> timed(int reps, F &&f)
{
    double bestWall = 1e300;
    double cpu = 0;
    for (int i = 0; i < reps; ++i) {
        QElapsedTimer t;
        const double c0 = cpuMs();
        t.start();
        f();
        const double wall = t.nsecsElapsed() / 1e6;
        if (wall < bestWall) {
            bestWall = wall;
            cpu = cpuMs() - c0;
        }
    }
    return {bestWall, cpu};
}

} // namespace

int main(int argc, char **argv)
{
    const long long rowCount = argc > 1 ? std::max(100LL, std::atoll(argv[1])) : 10'000'000LL;
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("by-p.tsv"));
    const QString sortedPath = dir.filePath(QStringLiteral("sorted.tsv"));
    {
        std::vector<Row> rows = shuffledRows(rowCount);
        bool ok = write(path, rows);
        std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
            return a.chromosome != b.chromosome ? a.chromosome < b.chromosome
                                                : a.position < b.position;
        });
        ok = ok && write(sortedPath, rows);
        if (!ok) {
            std::fprintf(stderr, "cannot write in %s\n", qPrintable(dir.path()));
            return 1;
        }
    }
    {
        GenomeData inOrder;
        const auto [ms, cpu] = timed(reps, [&] { inOrder = readGenome(sortedPath); });
        std::printf("genome-wide read of the rows sorted: %8.0f ms wall, %8.0f ms CPU (both "
                    "threads; best of %d)\n",
                    ms, cpu, reps);
    }

    GenomeData data;
    const auto [readMs, readCpu] = timed(reps, [&] { data = readGenome(path); });
    if (data.error != ReadError::None) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    std::printf("rows %lld in %lld chromosome runs\n", (long long)data.value.size(),
                (long long)data.runs.tag.size());
    std::printf("genome-wide read of the file by P:   %8.0f ms wall, %8.0f ms CPU (both threads; "
                "best of %d)\n",
                readMs, readCpu, reps);

    UnsortedRow found;
    const auto [findMs, findCpu] =
        timed(reps, [&] { found = findUnsortedRow(data.filePos, data.runs); });
    qint64 line = 0;
    const auto [lineMs, lineCpu] = timed(1, [&] { line = lineOfRow(path, nullptr, found.row); });
    std::printf("first row out of order:              %8.3f ms wall, %8.3f ms CPU\n", findMs,
                findCpu);
    std::printf("its line, the file read again to it: %8.3f ms wall, %8.3f ms CPU\n", lineMs,
                lineCpu);
    std::printf("  %s\n", qPrintable(unsortedRowsMessage(found, line)));

    SortedRows sorted;
    const double before = bench::residentMiB();
    bench::resetPeak();
    const auto [sortMs, sortCpu] = timed(reps, [&] {
        sorted = SortedRows();
        sorted = sortRows(data.filePos, data.value, data.runs);
    });
    std::printf("sort into genomic order:             %8.0f ms wall, %8.0f ms CPU (best of %d; "
                "%.0f%% of the read's wall time, %.0f%% of its CPU time)\n",
                sortMs, sortCpu, reps, 100 * sortMs / readMs, 100 * sortCpu / readCpu);
    std::printf("  peak memory %.0f MiB over the %.0f MiB before\n", bench::peakMiB() - before,
                before);
    const long faults = minorFaults();
    const auto [onceMs, onceCpu] = timed(1, [&] {
        sorted = SortedRows();
        sorted = sortRows(data.filePos, data.value, data.runs);
    });
    std::printf("  once more: %.0f ms wall, %.0f ms CPU, %ld page faults\n", onceMs, onceCpu,
                minorFaults() - faults);

    // Rows in order already: the sort only checks each chromosome.
    SortedRows again;
    const auto [sortedMs, sortedCpu] =
        timed(reps, [&] { again = sortRows(sorted.filePos, sorted.value, sorted.runs); });
    std::printf("sort of rows in genomic order:       %8.0f ms wall, %8.0f ms CPU\n", sortedMs,
                sortedCpu);

    // For comparison: a stable comparison sort of the row indices by (chromosome, position).
    std::vector<int> chromosome(static_cast<size_t>(data.filePos.size()));
    for (qsizetype r = 0; r < data.runs.tag.size(); ++r) {
        const int c = data.runs.tag[r].toInt();
        for (int i = data.runs.startIndex[r]; i <= data.runs.endIndex[r]; ++i)
            chromosome[size_t(i)] = c;
    }
    std::vector<int> order(chromosome.size());
    const auto [stableMs, stableCpu] = timed(1, [&] {
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return chromosome[size_t(a)] != chromosome[size_t(b)]
                       ? chromosome[size_t(a)] < chromosome[size_t(b)]
                       : data.filePos[a] < data.filePos[b];
        });
    });
    const bool same = std::equal(order.begin(), order.end(), sorted.row.begin(), sorted.row.end());
    std::printf("std::stable_sort of the indices:     %8.0f ms wall, %8.0f ms CPU (chromosome "
                "numbers known beforehand); same order: %s\n",
                stableMs, stableCpu, same ? "yes" : "NO");
    return same ? 0 : 1;
}
