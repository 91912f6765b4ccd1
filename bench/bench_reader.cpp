// Prints the speed and memory of the data reader and of the plain reference reader:
//
//   bench_reader <file> [<file> ...]      (files made by gendata, e.g. 1 and 10 million rows)
//
// For each file: the genome-wide read and the chromosome reads of chromosomes 1 and 22 (from
// the offsets the genome-wide read recorded), each with wall time (best of several runs for the
// fast reader, one run for the reference), rows per second and the peak resident memory the
// read added, next to the size of the point lists it returned.

#include "benchutil.h"
#include "gwasreader.h"
#include "referencereader.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <malloc.h>

namespace {

struct Figures
{
    double ms = 0;
    qsizetype rows = 0;
    double peakMiB = 0;
    double listsMiB = 0;
};

template <typename Data> double listsMiB(const Data &data)
{
    return double(data.pos.size() * qsizetype(sizeof(int)) +
                  data.value.size() * qsizetype(sizeof(double))) /
           (1024.0 * 1024.0);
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
        f.rows = data.pos.size();
        if (data.error != quorvel::ReadError::None)
            std::printf("  (refused: %s)\n", qPrintable(quorvel::readErrorMessage(data.error)));
    }
    f.ms = bench::bestMs(reps, [&] { (void)read(); });
    return f;
}

void print(const char *reader, const char *what, const Figures &f)
{
    std::printf("  %-10s %-16s %10.1f ms %12.0f rows/s %9.1f MiB peak %9.1f MiB lists %6.2fx\n",
                reader, what, f.ms, double(f.rows) / (f.ms / 1000.0), f.peakMiB, f.listsMiB,
                f.listsMiB > 0 ? f.peakMiB / f.listsMiB : 0.0);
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

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_reader <file> [<file> ...]\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        std::printf("%s (%.1f MiB)\n", argv[i], double(QFileInfo(path).size()) / (1 << 20));
        warm(path);

        quorvel::LabelOffsets offsets = quorvel::readGenome(path).offsets;
        print("fast", "genome-wide", measure(3, [&] { return quorvel::readGenome(path); }));
        print("reference", "genome-wide", measure(1, [&] { return reference::readGenome(path); }));

        for (const char *label : {"1", "22"}) {
            const QString name = QString::fromLatin1(label);
            const QByteArray what = "chromosome " + QByteArray(label);
            print("fast", what.constData(),
                  measure(5, [&] { return quorvel::readChromosome(path, name, &offsets); }));
            print("fast (top)", what.constData(),
                  measure(3, [&] { return quorvel::readChromosome(path, name); }));
            print("reference", what.constData(),
                  measure(1, [&] { return reference::readChromosome(path, name); }));
        }
    }
    return 0;
}
