// Writing the region table of a whole chromosome: 800,000 points, built in memory and written
// to a file, against writing it line by line through a QTextStream.

#include "benchutil.h"
#include "regionexport.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <random>

using namespace quorvel;

int main()
{
    const int points = 800000;
    const QString tag = QStringLiteral("1");

    // Positions along chromosome 1 in file order; values -log10 p with p uniform, plus a few
    // association peaks reaching far higher.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QList<int> pos;
    QList<double> value;
    pos.reserve(points);
    value.reserve(points);
    int position = 10000;
    for (int i = 0; i < points; ++i) {
        position += 1 + int(rng() % 600);
        pos.append(position);
        double v = -std::log10(1.0 - unit(rng));
        if (i % 20000 < 40)
            v += 5 + 40 * unit(rng);
        value.append(v);
    }

    const QString path = QDir::tempPath() + QStringLiteral("/quorvel_bench_export.txt");
    const int reps = 5;

    QByteArray table;
    const double buildMs = bench::bestMs(reps, [&] { table = regionTable(tag, pos, value); });
    const double writeMs = bench::bestMs(reps, [&] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            std::exit(1);
        file.write(table);
        file.close();
    });
    const double bothMs = bench::bestMs(reps, [&] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            std::exit(1);
        file.write(regionTable(tag, pos, value));
        file.close();
    });

    // The same table written line by line through a text stream on the file.
    const double streamMs = bench::bestMs(3, [&] {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            std::exit(1);
        QTextStream s(&file);
        s << "Chr" << '\t' << "Position" << '\t' << "P" << '\t' << "-log10(P)" << '\n';
        for (qsizetype i = 0; i < pos.size(); ++i)
            s << tag << '\t' << pos[i] << '\t' << 1 / std::pow(10, value[i]) << '\t' << value[i]
              << '\n';
        s.flush();
        file.close();
    });
    QFile streamed(path);
    const bool same = streamed.open(QIODevice::ReadOnly) && streamed.readAll() == table;
    streamed.close();
    QFile::remove(path);

    std::printf("region table: %d points, %lld lines, %.1f MB, best of %d runs\n", points,
                static_cast<long long>(table.count('\n')), table.size() / 1e6, reps);
    std::printf("  build in memory        %8.1f ms\n", buildMs);
    std::printf("  write to %s  %8.1f ms\n", qPrintable(path), writeMs);
    std::printf("  build and write        %8.1f ms   (target <= 300 ms)\n", bothMs);
    std::printf("  QTextStream, per line  %8.1f ms   (best of 3)\n", streamMs);
    std::printf("  same bytes as the stream: %s\n", same ? "yes" : "NO");
    std::printf("  peak memory %.0f MiB\n", bench::peakMiB());
    return same ? 0 : 1;
}
