#pragma once

// The upper halves of the vector registers, for SSE code in hot loops.

namespace quorvel {

// Clears the upper halves of the vector registers where the processor has AVX (vzeroupper).
// While they are dirty, SSE instructions pay the SSE/AVX transition penalty on some
// processors: libm's log10 in the reads (SSE code that calls a VEX-coded log), the pixel
// arithmetic in the pictures. The state is dirtied again and again from outside these loops
// (a read() system call leaves it so on some processors), so they call this every few
// thousand rows or points.
void clearUpperVectorState();

} // namespace quorvel
