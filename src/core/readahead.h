#pragma once

// The compressed kinds read from the top to the end (gzip, zstd): a decoder gives the text in
// order, and the source over it lets the decoder run on a thread of its own, ahead of the reads.

#include "bytesource.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <cerrno>

#include <unistd.h>

namespace quorvel {

// Reads up to n bytes at the file position, retrying interrupted calls; short only at the end.
// Returns -1 on a read error.
inline qint64 readFully(int fd, void *buf, qint64 n)
{
    qint64 done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, static_cast<char *>(buf) + done, size_t(n - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// One compressed stream's text, from the top: members or frames one after another, with the
// checks that belong between them and at the end.
class StreamDecoder
{
public:
    virtual ~StreamDecoder() = default;
    // Up to n bytes of text; 0 at the end; -1 once an error is found (the good bytes before it
    // are returned first). Throws std::bad_alloc when memory runs out.
    virtual qint64 produce(char *out, qint64 n) = 0;
    virtual SourceError error() const = 0;
};

// A source that cannot seek: read() takes the text from the decoder, or with threads > 1 from
// the chunks a worker thread decodes ahead. Owns the descriptor the decoder reads.
class StreamSource final : public ByteSource
{
public:
    StreamSource(Kind kind, int fd, qint64 size, std::unique_ptr<StreamDecoder> decoder,
                 int threads)
        : m_kind(kind), m_fd(fd), m_size(size), m_decoder(std::move(decoder))
    {
        // Without a thread to spare the reads decode on the reading thread.
        if (threads > 1 && m_decoder->error() == SourceError::None) {
            try {
                m_worker = std::thread([this] { decodeAhead(); });
            } catch (const std::system_error &) {
            }
        }
    }
    ~StreamSource() override
    {
        if (m_worker.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_stop = true;
            }
            m_changed.notify_all();
            m_worker.join();
        }
        ::close(m_fd);
    }

    Kind kind() const override { return m_kind; }
    qint64 read(char *buf, qint64 n) override
    {
        if (m_error != SourceError::None)
            return -1;
        if (n <= 0)
            return 0;
        const qint64 got = m_worker.joinable() ? takeAhead(buf, n) : m_decoder->produce(buf, n);
        if (got < 0)
            m_error =
                m_decoder->error() == SourceError::None ? SourceError::Corrupt : m_decoder->error();
        return got;
    }
    qint64 seekToken(qint64) const override { return -1; }
    bool seekTo(qint64) override { return false; }
    bool canSeek() const override { return false; }
    bool checkedAtEnd() const override { return true; }
    SourceError error() const override { return m_error; }
    qint64 fileSize() const override { return m_size; }

private:
    // A few chunks ahead are enough to keep both threads busy.
    static constexpr qint64 kChunk = qint64(1) << 20;
    static constexpr size_t kChunksAhead = 4;
    struct Chunk
    {
        std::vector<char> bytes;
        qint64 count = 0; // bytes in the chunk; 0 = the end; -1 = an error
        // What the worker threw (memory ran out): thrown again by the read that takes it.
        std::exception_ptr thrown;
    };

    void decodeAhead()
    {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || m_ready.size() < kChunksAhead; });
                if (m_stop)
                    return;
                if (!m_spare.empty()) {
                    chunk.bytes = std::move(m_spare.back());
                    m_spare.pop_back();
                }
            }
            // An exception must not leave the thread (that would end the process): the read
            // that takes the chunk throws it.
            try {
                chunk.bytes.resize(size_t(kChunk));
                chunk.count = m_decoder->produce(chunk.bytes.data(), kChunk);
            } catch (...) {
                chunk.bytes = {};
                chunk.count = -1;
                chunk.thrown = std::current_exception();
            }
            const bool last = chunk.count <= 0;
            {
                std::lock_guard lock(m_mutex);
                m_ready.push_back(std::move(chunk));
            }
            m_changed.notify_all();
            if (last)
                return;
        }
    }

    qint64 takeAhead(char *buf, qint64 n)
    {
        if (m_current.count > 0 && m_taken == m_current.count) {
            std::lock_guard lock(m_mutex);
            m_spare.push_back(std::move(m_current.bytes));
            m_current = Chunk();
        }
        if (m_current.count <= 0 && !m_ended) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_ready.empty(); });
            m_current = std::move(m_ready.front());
            m_ready.pop_front();
            m_taken = 0;
            lock.unlock();
            m_changed.notify_all();
            if (m_current.count <= 0)
                m_ended = true;
            if (m_current.thrown)
                std::rethrow_exception(std::exchange(m_current.thrown, nullptr));
        }
        if (m_current.count <= 0)
            return m_current.count;
        const qint64 count = std::min(n, m_current.count - m_taken);
        std::memcpy(buf, m_current.bytes.data() + m_taken, size_t(count));
        m_taken += count;
        return count;
    }

    Kind m_kind;
    int m_fd;
    qint64 m_size;
    std::unique_ptr<StreamDecoder> m_decoder; // used by the worker while it runs
    SourceError m_error = SourceError::None;

    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_ready;
    std::vector<std::vector<char>> m_spare;
    bool m_stop = false;
    Chunk m_current;
    qint64 m_taken = 0;
    bool m_ended = false;
};

} // namespace quorvel
