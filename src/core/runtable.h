#pragma once

// The chromosome runs of a file, as the genome-wide read finds them and the genome-wide
// picture colours and labels them, and the genome-wide x of a position in a run.

#include <QStringList>
#include <QVector>
#include <QtGlobal>

namespace quorvel {

// One entry per chromosome run (a maximal stretch of accepted rows with one label).
struct RunTable
{
    QStringList tag;
    QVector<int> startIndex;
    QVector<int> endIndex;
    QVector<int> startValue;
    QVector<int> endValue;
    QVector<int> colorValue;
};

// x arithmetic wraps around like the 32-bit int it is stored in.
constexpr int wrappedX(qint64 v)
{
    return static_cast<int>(static_cast<quint32>(static_cast<quint64>(v)));
}

// The genome-wide x of `position` in a run whose first row has the position `first`, after
// `previous`, the last x of the run before (0 for the first run): each run starts one after
// the one before and goes on in units of 100 positions (each position divided by 100, rounded
// toward zero). The figure's sort and the hover readout place points by it as the read does.
constexpr int genomeX(int position, int first, int previous)
{
    return wrappedX(qint64(position / 100) - qint64(first / 100) + qint64(previous) + 1);
}

} // namespace quorvel
