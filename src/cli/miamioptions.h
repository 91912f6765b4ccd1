#pragma once

// The Miami figure on the command line (--miami OUT FILE1 FILE2): the first study drawn upward
// and the second downward on one genome-wide axis (miami.h, painter/miamifigure.h). It is
// figure mode, with or without --figure: its looks are read by figureoptions.cpp, its labels
// by --annotate and --genes.

#include "options.h"

#include <QString>

namespace quorvel::cli {

Feature miamiFeature();

// The request's Miami figure of its two files into request.miami (.png, .svg or .pdf), both
// read before anything is written. Returns the exit status: 0, or 1 when a file is refused or
// the figure cannot be written, with the message in `error`.
int plotMiami(const Request &request, QString *error);

} // namespace quorvel::cli
