#pragma once

// Small helpers the benchmarks share: wall time and peak resident memory.

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>

namespace bench {

// A memory figure of this process from /proc/self/status ("VmHWM:", "VmRSS:"), in MiB.
inline double statusMiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toDouble() /
                   1024.0;
    }
    return -1;
}

// Peak resident set size of this process in MiB.
inline double peakMiB()
{
    return statusMiB("VmHWM:");
}

// Resident set size now, in MiB.
inline double residentMiB()
{
    return statusMiB("VmRSS:");
}

// Sets the peak back to the current resident size, so the next peakMiB() covers what follows.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Runs f `reps` times and returns the best wall time in milliseconds.
template <typename F> double bestMs(int reps, F &&f)
{
    double best = 1e300;
    for (int i = 0; i < reps; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = qMin(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace bench
