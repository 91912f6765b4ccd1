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

// The genome-wide x of a row whose position divided by 100 is `stored`, in a run whose first
// row's is `firstStored`, after `previous`, the last x of the run before (0 for the first run):
// each run starts one after the one before and goes on in units of 100 positions. The read
// places every row by it.
constexpr int runX(qint64 stored, qint64 firstStored, int previous)
{
    return wrappedX(stored - firstStored + qint64(previous) + 1);
}

// The same from the positions themselves (each divided by 100, rounded toward zero): the
// figure's sort and the hover readout place points by it as the read does.
constexpr int genomeX(int position, int first, int previous)
{
    return runX(position / 100, first / 100, previous);
}

} // namespace quorvel
