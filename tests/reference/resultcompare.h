#pragma once

// The one rule by which the tests, the benchmarks and the fuzzer hold two reading results
// against each other: positions, run tables and errors equal; values the same double bit for
// bit (so -0 differs from 0: the table writes them differently), any NaN matching any NaN (a
// negative p-value gives one, and neither its sign nor its payload shows anywhere).

#include "gwasreader.h"

#include <QList>
#include <QString>

namespace reference {

bool sameValue(double a, double b);
bool sameValues(const QList<double> &a, const QList<double> &b);

// The first difference between two results, in words, or an empty string when they agree.
QString difference(const quorvel::GenomeData &a, const quorvel::GenomeData &b);
QString difference(const quorvel::ChromosomeData &a, const quorvel::ChromosomeData &b);

// Also the file positions and the label offsets, which only the fast reader records: for two
// of its results.
QString wholeDifference(const quorvel::GenomeData &a, const quorvel::GenomeData &b);

} // namespace reference
