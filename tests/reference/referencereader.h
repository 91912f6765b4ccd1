#pragma once

// A plain reader of association-results files, written with QTextStream::readLine,
// QString::split, toInt and toDouble, step by step as the file format is defined, with no
// attention to speed. The tests hold the fast reader of src/core against it.

#include "gwasreader.h"

namespace reference {

struct Options
{
    // A p-value outside the range of double ("1e-400") or one that only a subnormal double
    // holds: true reads it from its digits (as the program does), false keeps the plain
    // toDouble answer (not a number, or the subnormal double).
    bool textPValues = true;
};

// The genome-wide read: points, run table and error. Records no offsets.
quorvel::GenomeData readGenome(const QString &path, const Options &options = {});

// The read of the first block of rows labelled `label`, always from the top of the file.
quorvel::ChromosomeData readChromosome(const QString &path, const QString &label,
                                       const Options &options = {});

// True when `text` is a decimal number (optional sign, digits with an optional point, an
// optional exponent), white space around it aside.
bool isDecimalText(const QString &text);

} // namespace reference
