#pragma once

// -log10 of many p-values at once.

#include <QtGlobal>

namespace quorvel {

// v[i] = -std::log10(v[i]) for every i < n, bit for bit the values std::log10 gives here.
//
// std::log10 is a call per value, whose work waits on the one before it. Where the processor
// and the C library allow, the common values (positive, normal, not near a power of two) are
// done here with the library's own algorithm, written out in the same operations, several at a
// time; every other value still goes to std::log10. The written-out path is only taken after a
// check, at its first use, that it gives the library's values.
void minusLog10InPlace(double *v, qsizetype n);

// Whether minusLog10InPlace() takes its written-out path on this machine (for the tests and
// the benchmarks).
bool minusLog10Accelerated();

} // namespace quorvel
