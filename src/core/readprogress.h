#pragma once

// How far a read has come, and the request to stop it: written by the reading threads, read
// and cancelled from another (the window's progress window, the command line's progress
// line). A read given none pays nothing for it.

#include <QtGlobal>

#include <atomic>

namespace quorvel {

struct ReadProgress
{
    // Bytes of text read so far: the rows handed to the parser, counted every few thousand
    // rows on each reading thread.
    std::atomic<qint64> done{0};
    // The size of the text, or -1 while it is not known (a compressed file, whose text size
    // shows only at its end). Set before the first row is read.
    std::atomic<qint64> total{-1};
    // Set by anyone: the read stops at its next count and ends ReadError::Cancelled.
    std::atomic<bool> cancel{false};

    void add(qint64 bytes) { done.fetch_add(bytes, std::memory_order_relaxed); }
    bool cancelled() const { return cancel.load(std::memory_order_relaxed); }
    void requestCancel() { cancel.store(true, std::memory_order_relaxed); }

    // The share read, 0 to 1; -1 while the size is not known.
    double share() const
    {
        const qint64 size = total.load(std::memory_order_relaxed);
        if (size < 0)
            return -1.0;
        if (size == 0)
            return 1.0;
        return qBound(0.0, double(done.load(std::memory_order_relaxed)) / double(size), 1.0);
    }
};

} // namespace quorvel
