#pragma once

// The regional plot on the command line: --regional, with --region or --lead and --flank, and
// the reference panel of --ld-ref and --ld-samples (the genes come from --genes).

#include "options.h"

namespace quorvel::cli {

Feature regionalFeature();

// The regional pictures of the request's file: one of its --region or --lead, or one per lead
// variant into a folder. Everything is built before anything is written: a stretch or a lead
// that is not in the file, or a reference panel or sample list that cannot be read, writes
// nothing and returns 2 with a message naming the option. A gene file that cannot be read, or
// r² that is not known for every point, is said on standard error. Returns the exit status: 0,
// 1 (the file refused, a picture not written, the genes missing) or 2.
int runRegional(const Request &request);

} // namespace quorvel::cli
