#pragma once

// zstd files (zstd, and PLINK 2's `zs` outputs): the frames one after another, read whole as
// `zstd -dc` reads them.

#include "bytesource.h"

#include <memory>

namespace quorvel {

// A source over the zstd file open at `fd`, positioned at its top; the source owns the
// descriptor. It cannot seek. `threads` > 1: the frames are decoded on a thread of their own,
// ahead of the reads.
std::unique_ptr<ByteSource> makeZstdSource(int fd, qint64 size, int threads);

} // namespace quorvel
