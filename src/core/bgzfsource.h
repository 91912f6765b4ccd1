#pragma once

// BGZF files (bgzip, tabix-indexed outputs): gzip members of at most 64 KiB of text each, whose
// virtual offsets let a later read resume where an earlier one passed.

#include "bytesource.h"

namespace quorvel {

// A gzip file whose first member carries the BC extra field.
extern const SourceKind kBgzfKind;

} // namespace quorvel
