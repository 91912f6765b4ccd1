#pragma once

// Huge pages under large buffers.

#include <QtGlobal>

namespace quorvel {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes) with huge pages
// where it can. Filling some tens of megabytes of fresh memory otherwise takes a page fault
// every 4 KiB, which costs more than what is written into it. Advice only: nothing changes
// where the kernel does not take it.
void adviseHugePages(void *data, qsizetype bytes);

// Hands the whole pages inside [data, data + bytes) back to the system: memory that will not
// be read again before it is freed (they would read as zeros).
void releasePages(void *data, qsizetype bytes);

} // namespace quorvel
