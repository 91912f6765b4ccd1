#pragma once

// Reading ahead, for every compressed kind: a thread of its own decodes the next pieces of text
// (chunks of a stream, BGZF blocks) while the reading thread parses the last ones. On two cores
// one decoding thread beside the one that parses uses both.
//
// StreamSource is the whole source of a kind read from the top to the end (gzip, zstd): such a
// kind brings only its decoder.

#include "bytesource.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace quorvel {

// Items made on a thread of its own, up to `depth` ahead of the reads that take them. `make`
// runs on that thread and fills an item (one the reads have given back, for its buffers to be
// used again): 1 with an item made, 0 at the end, -1 on an error. What it throws (memory ran
// out) must not leave the thread, which would end the process: the take() that comes to it
// throws it again.
template <typename Item> class ReadAhead
{
public:
    using Make = std::function<int(Item &)>;

    ReadAhead(size_t depth, Make make) : m_depth(depth), m_make(std::move(make)) {}
    ~ReadAhead() { stop(); }
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // Starts the thread, which makes items from where the last one stopped; false when no
    // thread can be started (the reads then make the items themselves).
    bool start()
    {
        stop();
        m_stop = false;
        m_end = 1;
        m_thrown = nullptr;
        try {
            m_worker = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            return false;
        }
        return true;
    }

    // Stops the thread once the item it is making is made. The items made stay to be taken.
    void stop()
    {
        if (!m_worker.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }

    // Drops the items made and the end met (the source moved); only while stopped.
    void clear()
    {
        for (Item &item : m_ready)
            m_spare.push_back(std::move(item));
        m_ready.clear();
        m_end = 1;
        m_thrown = nullptr;
    }

    // Whether take() has something to give: the thread runs (or ran to the end), or items it
    // made are left. Only the reading thread starts and stops the thread, so the queue is
    // looked at only when no thread can change it.
    bool active() const { return m_worker.joinable() || !m_ready.empty(); }

    // The next item into `item`, whose old contents go back to the thread: 1; 0 at the end; -1
    // after an error. Waits for the thread. Only while active().
    int take(Item &item)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_end <= 0; });
        if (m_ready.empty()) {
            if (m_thrown)
                std::rethrow_exception(std::exchange(m_thrown, nullptr));
            return m_end;
        }
        m_spare.push_back(std::move(item));
        item = std::move(m_ready.front());
        m_ready.pop_front();
        lock.unlock();
        m_changed.notify_all();
        return 1;
    }

private:
    void run()
    {
        for (;;) {
            Item item;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || m_ready.size() < m_depth; });
                if (m_stop)
                    return;
                if (!m_spare.empty()) {
                    item = std::move(m_spare.back());
                    m_spare.pop_back();
                }
            }
            int r;
            std::exception_ptr thrown;
            try {
                r = m_make(item);
            } catch (...) {
                r = -1;
                thrown = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                if (r > 0)
                    m_ready.push_back(std::move(item));
                else
                    m_end = r;
                m_thrown = thrown;
            }
            m_changed.notify_all();
            if (r <= 0)
                return;
        }
    }

    const size_t m_depth;
    const Make m_make;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_ready;
    std::vector<Item> m_spare;
    bool m_stop = false;
    int m_end = 1; // what the thread met after the ready items: 0 the end, -1 an error
    std::exception_ptr m_thrown; // what it threw after the ready items
};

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
// the chunks the decoder made ahead. Owns the descriptor the decoder reads. Its capabilities
// are ByteSource's defaults.
class StreamSource final : public ByteSource
{
public:
    StreamSource(Kind kind, int fd, qint64 size, std::unique_ptr<StreamDecoder> decoder,
                 int threads)
        : m_kind(kind), m_fd(fd), m_size(size), m_decoder(std::move(decoder)),
          m_ahead(kChunksAhead, [this](Chunk &chunk) { return decodeChunk(chunk); })
    {
        if (threads > 1 && m_decoder->error() == SourceError::None)
            m_ahead.start();
    }
    ~StreamSource() override
    {
        m_ahead.stop();
        ::close(m_fd);
    }

    Kind kind() const override { return m_kind; }
    qint64 read(char *buf, qint64 n) override
    {
        if (m_error != SourceError::None)
            return -1;
        if (n <= 0)
            return 0;
        const qint64 got = m_ahead.active() ? takeAhead(buf, n) : m_decoder->produce(buf, n);
        if (got < 0)
            m_error =
                m_decoder->error() == SourceError::None ? SourceError::Corrupt : m_decoder->error();
        return got;
    }
    SourceError error() const override { return m_error; }
    qint64 fileSize() const override { return m_size; }

private:
    // A few chunks ahead are enough to keep both threads busy.
    static constexpr qint64 kChunk = qint64(1) << 20;
    static constexpr size_t kChunksAhead = 4;
    struct Chunk
    {
        std::vector<char> bytes;
        qint64 count = 0;
    };

    int decodeChunk(Chunk &chunk)
    {
        chunk.bytes.resize(size_t(kChunk));
        chunk.count = m_decoder->produce(chunk.bytes.data(), kChunk);
        return chunk.count > 0 ? 1 : int(chunk.count);
    }

    qint64 takeAhead(char *buf, qint64 n)
    {
        if (m_taken == m_current.count) {
            const int r = m_ahead.take(m_current);
            m_taken = 0;
            if (r <= 0) {
                m_current.count = 0;
                return r;
            }
        }
        const qint64 count = std::min(n, m_current.count - m_taken);
        std::memcpy(buf, m_current.bytes.data() + m_taken, size_t(count));
        m_taken += count;
        return count;
    }

    Kind m_kind;
    int m_fd;
    qint64 m_size;
    std::unique_ptr<StreamDecoder> m_decoder; // used by the thread while it runs
    SourceError m_error = SourceError::None;
    Chunk m_current; // the chunk being handed out
    qint64 m_taken = 0;
    ReadAhead<Chunk> m_ahead;
};

} // namespace quorvel
