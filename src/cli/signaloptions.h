#pragma once

// The options of the lead variants and the QQ plot: --leads, --threshold, --clump-kb,
// --annotate and --qq.

#include "options.h"

namespace quorvel::cli {

Feature signalFeature();

// Writes what --leads and --qq ask for from the first file of the request and prints
// "lambda_gc=<value> points=<n>" for --qq. Returns the exit status: 0, or 1 when the file is
// refused or an output cannot be written.
int runSignal(const Request &request);

} // namespace quorvel::cli
