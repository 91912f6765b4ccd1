// Prints the speed and memory of the data reader and of the plain reference reader:
//
//   bench_reader [--quick] <file> [<file> ...]   (files made by gendata, e.g. 1 and 10 million
//                                                 rows; --quick: the fast reader only)
//   bench_reader --hostile <folder> <gendata file>
//
// For each file: the genome-wide read (on two threads as the program reads, and on one) and
// the chromosome reads of chromosomes 1 and 22 (from the offsets the genome-wide read
// recorded, and from the top), each with wall time (best of several runs for the fast reader,
// one run for the reference) and processor time, rows per second and the peak resident memory
// the read added, next to the size of the lists and of the run table it returned. The first
// genome-wide read of the process is timed apart: it alone writes into memory that is new to
// the process.
//
// --hostile writes files whose lines are huge into the folder (a 100 MB first line of "1\t",
// a 200 MB data row with one byte beyond ASCII, the gendata file with CR-only line ends, so
// one line for the reader) and prints for each the message and the peak memory of the
// genome-wide read next to its longest line.

#include "benchutil.h"
#include "gwasreader.h"
#include "referencereader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>

namespace {

struct Figures
{
    double ms = 0;
    qsizetype rows = 0;
    double peakMiB = 0;
    double listsMiB = 0;
    double cpuMs = 0; // processor time of a run, all threads, on average
};

double cpuMs()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)) /
           1e3;
}

// What a QString holds on the heap: its header and its characters, rounded up as malloc does.
qsizetype stringBytes(const QString &s)
{
    return s.isEmpty() ? 0 : ((24 + 2 * (s.size() + 1) + 15) / 16) * 16;
}

double runTableMiB(const quorvel::RunTable &runs)
{
    qsizetype bytes = runs.tag.size() * qsizetype(sizeof(QString));
    for (const QString &tag : runs.tag)
        bytes += stringBytes(tag);
    bytes += 5 * runs.startIndex.size() * qsizetype(sizeof(int));
    return double(bytes) / (1024.0 * 1024.0);
}

double runTableMiB(const quorvel::ChromosomeData &)
{
    return 0;
}

// The genome-wide read returns the positions as they stand in the file too, beside the x list
// (or, read with row labels, each row's label instead of the x list and the runs).
double runTableMiB(const quorvel::GenomeData &data)
{
    return runTableMiB(data.runs) +
           double((data.filePos.size() + data.rowLabel.size()) * qsizetype(sizeof(int))) /
               (1024.0 * 1024.0);
}

// The lists and the run table the read returned.
template <typename Data> double listsMiB(const Data &data)
{
    return double(data.pos.size() * qsizetype(sizeof(int)) +
                  data.value.size() * qsizetype(sizeof(double))) /
               (1024.0 * 1024.0) +
           runTableMiB(data);
}

// Peak memory of one run, then the best time of `reps` runs.
template <typename Read> Figures measure(int reps, Read &&read)
{
    Figures f;
    malloc_trim(0); // hand freed memory back, so that the peak counts this read's memory
    bench::resetPeak();
    const double before = bench::residentMiB();
    {
        const auto data = read();
        f.peakMiB = bench::peakMiB() - before;
        f.listsMiB = listsMiB(data);
        f.rows = data.value.size();
        if (data.error != quorvel::ReadError::None)
            std::printf("  (refused: %s)\n", qPrintable(quorvel::readErrorMessage(data.error)));
    }
    const double cpuBefore = cpuMs();
    f.ms = bench::bestMs(reps, [&] { (void)read(); });
    f.cpuMs = (cpuMs() - cpuBefore) / reps;
    return f;
}

void print(const char *reader, const char *what, const Figures &f)
{
    std::printf("  %-10s %-16s %10.1f ms (cpu %7.1f ms) %12.0f rows/s %9.1f MiB peak %9.1f MiB "
                "results %6.2fx\n",
                reader, what, f.ms, f.cpuMs, double(f.rows) / (f.ms / 1000.0), f.peakMiB,
                f.listsMiB, f.listsMiB > 0 ? f.peakMiB / f.listsMiB : 0.0);
    std::fflush(stdout);
}

// Reads the whole file once, so that it lies in the page cache.
void warm(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (file.read(block.data(), block.size()) > 0) {
    }
}

} // namespace

// Writes `bytes` into a file of the folder by pieces, without holding it whole.
template <typename Write> QString writeFile(const QString &folder, const char *name, Write &&write)
{
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    write(file);
    return path;
}

void hostileRead(const char *what, const QString &path, double longestLineMiB)
{
    malloc_trim(0);
    bench::resetPeak();
    const double before = bench::residentMiB();
    QElapsedTimer timer;
    timer.start();
    const quorvel::GenomeData data = quorvel::readGenome(path);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double peak = bench::peakMiB() - before;
    const double results = listsMiB(data);
    std::printf("  %-34s %8.1f ms  longest line %7.1f MiB  peak %7.1f MiB  results %6.1f MiB"
                "  peak/(2 x line + results) %.2f  \"%s\"\n",
                what, ms, longestLineMiB, peak, results, peak / (2 * longestLineMiB + results),
                data.error == quorvel::ReadError::None
                    ? "read"
                    : qPrintable(quorvel::readErrorMessage(data.error)));
    std::fflush(stdout);
}

int hostile(const QString &folder, const QString &gendataFile)
{
    constexpr qint64 MiB = 1 << 20;
    std::printf("files with huge lines (peak memory of the genome-wide read)\n");
    {
        const QByteArray piece = QByteArray("1\t").repeated(MiB / 2);
        const QString path = writeFile(folder, "long-first-line.txt", [&](QFile &file) {
            file.write("chr\t");
            for (int i = 0; i < 100; ++i)
                file.write(piece);
            file.write("\n1\t100\t0.5\n");
        });
        hostileRead("100 MB first line of \"1\\t\"", path, 100.0);
    }
    const QByteArray piece(MiB, 'a');
    for (const char *where : {"extra column", "chromosome column"}) {
        const bool label = std::strcmp(where, "chromosome column") == 0;
        const QString path =
            writeFile(folder, label ? "long-label.txt" : "long-row.txt", [&](QFile &file) {
                file.write("chr\tpos\tpval\tnote\n");
                file.write(label ? "\xE9" : "1\t100\t0.5\t");
                for (int i = 0; i < 200; ++i)
                    file.write(piece);
                if (!label)
                    file.write("\xE9");
                file.write(label ? "\t100\t0.5\tx\n" : "\n");
                file.write("1\t200\t0.5\tx\n1\t300\t0.5\tx\n");
            });
        const QByteArray what = "200 MB row, one byte > 0x7F, " + QByteArray(where);
        hostileRead(what.constData(), path, 200.0);
    }
    {
        QFile in(gendataFile);
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(gendataFile));
            return 1;
        }
        const double size = double(in.size()) / double(MiB);
        const QString path = writeFile(folder, "cr-only.txt", [&](QFile &file) {
            QByteArray block;
            while (!(block = in.read(MiB)).isEmpty()) {
                block.replace('\n', '\r');
                file.write(block);
            }
        });
        hostileRead("gendata file with CR-only line ends", path, size);
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--hostile") == 0)
        return hostile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    if (argc < 2 + int(quick)) {
        std::fprintf(stderr, "usage: bench_reader [--quick] <file> [<file> ...]\n"
                             "       bench_reader --hostile <folder> <gendata file>\n");
        return 2;
    }
    for (int i = 1 + int(quick); i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        std::printf("%s (%.1f MiB)\n", argv[i], double(QFileInfo(path).size()) / (1 << 20));
        warm(path);

        // The process's first read writes into memory the process never had: on a virtual
        // machine whose host backs freed memory lazily, that costs far more than the later
        // runs, which reuse memory, show. So it is timed on its own.
        QElapsedTimer first;
        first.start();
        quorvel::LabelOffsets offsets = quorvel::readGenome(path).offsets;
        std::printf("  %-10s %-16s %10.1f ms (the process's first read, into new memory)\n", "fast",
                    "genome-wide", double(first.nsecsElapsed()) / 1e6);
        print("fast", "genome-wide", measure(3, [&] { return quorvel::readGenome(path); }));
        print("fast", "genome, 1 thread",
              measure(3, [&] { return quorvel::readGenome(path, nullptr, {.threads = 1, .cuts = {}}); }));
        // The figure's read: each row's label kept, the rows put in genomic order after it.
        quorvel::ReadOptions rowLabels;
        rowLabels.rowLabels = true;
        print("fast", "row labels",
              measure(3, [&] { return quorvel::readGenome(path, nullptr, rowLabels); }));
        if (!quick)
            print("reference", "genome-wide",
                  measure(1, [&] { return reference::readGenome(path); }));

        for (const char *label : {"1", "22"}) {
            const QString name = QString::fromLatin1(label);
            const QByteArray what = "chromosome " + QByteArray(label);
            print("fast", what.constData(),
                  measure(5, [&] { return quorvel::readChromosome(path, name, &offsets); }));
            print("fast (top)", what.constData(),
                  measure(3, [&] { return quorvel::readChromosome(path, name); }));
            if (!quick)
                print("reference", what.constData(),
                      measure(1, [&] { return reference::readChromosome(path, name); }));
        }
    }
    return 0;
}
