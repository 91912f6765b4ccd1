#pragma once

// zstd files (zstd, and PLINK 2's `zs` outputs): the frames one after another, read whole as
// `zstd -dc` reads them.

#include "bytesource.h"

namespace quorvel {

// A file that starts with a zstd frame (the magic number 0xfd2fb528, little-endian) or a
// skippable frame (0x184d2a50 to 0x184d2a5f), as `zstd -dc` takes them. Its source cannot
// seek; with threads > 1 the frames are decoded on a thread of their own, ahead of the reads.
extern const SourceKind kZstdKind;

} // namespace quorvel
