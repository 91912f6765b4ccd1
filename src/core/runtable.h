#pragma once

// The chromosome runs of a file, as the genome-wide read finds them and the genome-wide
// picture colours and labels them.

#include <QStringList>
#include <QVector>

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

} // namespace quorvel
