#include "bytesource.h"

#include <QFile>

#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// Reads up to n bytes at the file position, retrying interrupted calls; short only at the end.
// Returns -1 on a read error.
qint64 readFully(int fd, void *buf, qint64 n)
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

qint64 preadFully(int fd, void *buf, qint64 n, qint64 at)
{
    qint64 done = 0;
    while (done < n) {
        const ssize_t got =
            ::pread(fd, static_cast<char *>(buf) + done, size_t(n - done), off_t(at + done));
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

// The offset from which the file holds nothing but zero bytes up to its end (its size when
// it does not end in a zero byte), or -1 on a read error.
qint64 zeroPaddingStart(int fd, qint64 size)
{
    char block[4096];
    qint64 end = size;
    while (end > 0) {
        const qint64 len = std::min<qint64>(end, sizeof block);
        if (preadFully(fd, block, len, end - len) != len)
            return -1;
        qint64 i = len;
        while (i > 0 && block[i - 1] == 0)
            --i;
        if (i > 0)
            return end - len + i;
        end -= len;
    }
    return 0;
}

// ----------------------------------------------------------------------------------------------
// Plain files

class PlainSource final : public ByteSource
{
public:
    PlainSource(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    ~PlainSource() override { ::close(m_fd); }

    Kind kind() const override { return Kind::Plain; }
    qint64 read(char *buf, qint64 n) override
    {
        if (m_error != SourceError::None)
            return -1;
        const qint64 got = readFully(m_fd, buf, n);
        if (got < 0) {
            m_error = SourceError::CannotOpen;
            return -1;
        }
        m_pos += got;
        return got;
    }
    qint64 seekToken(qint64 streamOffset) const override
    {
        return streamOffset >= 0 && streamOffset <= m_pos ? streamOffset : -1;
    }
    bool seekTo(qint64 token) override
    {
        if (m_error != SourceError::None || token < 0 || token > m_size)
            return false;
        if (::lseek(m_fd, off_t(token), SEEK_SET) < 0)
            return false;
        m_pos = token;
        return true;
    }
    SourceError error() const override { return m_error; }
    qint64 fileSize() const override { return m_size; }

private:
    int m_fd;
    qint64 m_size;
    qint64 m_pos = 0;
    SourceError m_error = SourceError::None;
};

// ----------------------------------------------------------------------------------------------
// gzip: one member after the other, as `gzip -dc` reads them

// Inflates the members of a gzip file in turn. Between members only another member or zero
// padding up to the end may follow; anything else is damage.
class GzipInflater
{
public:
    GzipInflater(int fd) : m_fd(fd), m_in(kInputSize)
    {
        std::memset(&m_zs, 0, sizeof m_zs);
        if (inflateInit2(&m_zs, 15 + 16) != Z_OK) // gzip wrapper only
            m_error = SourceError::CannotOpen;
    }
    ~GzipInflater() { inflateEnd(&m_zs); }
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    // Up to n decompressed bytes; 0 at the end; -1 once an error is found (the good bytes
    // before it are returned first).
    qint64 produce(char *out, qint64 n)
    {
        if (m_error != SourceError::None)
            return -1;
        if (m_state == State::Done)
            return 0;
        m_zs.next_out = reinterpret_cast<Bytef *>(out);
        m_zs.avail_out = uInt(std::min<qint64>(n, qint64(1) << 30));
        const uInt wanted = m_zs.avail_out;
        while (m_zs.avail_out > 0 && m_state != State::Done && m_error == SourceError::None)
            step();
        const qint64 produced = qint64(wanted - m_zs.avail_out);
        if (produced == 0 && m_error != SourceError::None)
            return -1;
        return produced;
    }

    SourceError error() const { return m_error; }

private:
    enum class State { InMember, BetweenMembers, Padding, Done };
    static constexpr qint64 kInputSize = qint64(1) << 18;

    // Moves the unread input to the front and reads more behind it.
    bool refill()
    {
        if (m_inEof)
            return true;
        const qint64 left = m_zs.avail_in;
        if (left > 0 && m_zs.next_in != m_in.data())
            std::memmove(m_in.data(), m_zs.next_in, size_t(left));
        const qint64 got = readFully(m_fd, m_in.data() + left, kInputSize - left);
        if (got < 0) {
            m_error = SourceError::CannotOpen;
            return false;
        }
        if (got < kInputSize - left)
            m_inEof = true;
        m_zs.next_in = m_in.data();
        m_zs.avail_in = uInt(left + got);
        return true;
    }

    void step()
    {
        switch (m_state) {
        case State::InMember: {
            if (m_zs.avail_in == 0 && !refill())
                return;
            const int r = inflate(&m_zs, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                m_state = State::BetweenMembers;
            } else if (r == Z_MEM_ERROR) {
                m_error = SourceError::CannotOpen;
            } else if (r == Z_BUF_ERROR || r == Z_OK) {
                // No progress with all input used up and none to come: the member is cut.
                if (m_zs.avail_in == 0 && m_inEof && m_zs.avail_out > 0)
                    m_error = SourceError::Corrupt;
            } else {
                m_error = SourceError::Corrupt;
            }
            return;
        }
        case State::BetweenMembers:
            if (m_zs.avail_in < 2 && !m_inEof && !refill())
                return;
            if (m_zs.avail_in == 0) {
                m_state = State::Done;
            } else if (m_zs.next_in[0] == 0) {
                m_state = State::Padding;
            } else if (m_zs.avail_in >= 2 && m_zs.next_in[0] == 0x1f && m_zs.next_in[1] == 0x8b) {
                if (inflateReset(&m_zs) != Z_OK)
                    m_error = SourceError::Corrupt;
                else
                    m_state = State::InMember;
            } else {
                m_error = SourceError::Corrupt; // trailing garbage
            }
            return;
        case State::Padding:
            while (m_zs.avail_in > 0) {
                if (m_zs.next_in[0] != 0) {
                    m_error = SourceError::Corrupt;
                    return;
                }
                ++m_zs.next_in;
                --m_zs.avail_in;
            }
            if (m_inEof)
                m_state = State::Done;
            else
                refill();
            return;
        case State::Done:
            return;
        }
    }

    int m_fd;
    std::vector<Bytef> m_in;
    z_stream m_zs;
    bool m_inEof = false;
    State m_state = State::InMember;
    SourceError m_error = SourceError::None;
};

class GzipSource final : public ByteSource
{
public:
    GzipSource(int fd, qint64 size, int threads) : m_fd(fd), m_size(size), m_inflater(fd)
    {
        if (threads > 1 && m_inflater.error() == SourceError::None)
            m_worker = std::thread([this] { inflateAhead(); });
    }
    ~GzipSource() override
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

    Kind kind() const override { return Kind::Gzip; }
    qint64 read(char *buf, qint64 n) override
    {
        if (m_error != SourceError::None)
            return -1;
        if (n <= 0)
            return 0;
        const qint64 got = m_worker.joinable() ? takeAhead(buf, n) : m_inflater.produce(buf, n);
        if (got < 0)
            m_error =
                m_inflater.error() == SourceError::None ? SourceError::Corrupt : m_inflater.error();
        return got;
    }
    qint64 seekToken(qint64) const override { return -1; }
    bool seekTo(qint64) override { return false; }
    SourceError error() const override { return m_error; }
    qint64 fileSize() const override { return m_size; }

private:
    // With a worker thread: it inflates into chunks that read() hands out in order. A few
    // chunks ahead are enough to keep both threads busy.
    static constexpr qint64 kChunk = qint64(1) << 20;
    static constexpr size_t kChunksAhead = 4;
    struct Chunk
    {
        std::vector<char> bytes;
        qint64 count = 0; // bytes in the chunk; 0 = the end; -1 = an error
    };

    void inflateAhead()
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
            chunk.bytes.resize(size_t(kChunk));
            chunk.count = m_inflater.produce(chunk.bytes.data(), kChunk);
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
        }
        if (m_current.count <= 0)
            return m_current.count;
        const qint64 count = std::min(n, m_current.count - m_taken);
        std::memcpy(buf, m_current.bytes.data() + m_taken, size_t(count));
        m_taken += count;
        return count;
    }

    int m_fd;
    qint64 m_size;
    GzipInflater m_inflater;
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

// ----------------------------------------------------------------------------------------------
// BGZF: htslib reads the blocks (on several threads when asked); the source keeps a map of
// the blocks it has passed so that any passed stream offset can become a virtual offset.
//
// htslib's threaded reader reports damage as soon as one of its threads meets it, dropping the
// good blocks still queued before it. So after an error on threads the source reads on from
// the last block it handed out with a single-threaded reader, which finds the exact place.

class BgzfSource final : public ByteSource
{
public:
    // Takes the BGZF reader (and with it the descriptor); `fd` stays usable until then.
    BgzfSource(BGZF *fp, int fd, qint64 size, qint64 paddingStart, bool threaded)
        : m_fp(fp), m_fd(fd), m_size(size), m_paddingStart(paddingStart), m_threaded(threaded)
    {
    }
    ~BgzfSource() override
    {
        if (m_fp)
            bgzf_close(m_fp);
    }

    Kind kind() const override { return Kind::Bgzf; }

    qint64 read(char *buf, qint64 n) override
    {
        if (m_error != SourceError::None)
            return -1;
        qint64 done = 0;
        while (done < n && !m_ended) {
            const qint64 available = qint64(m_fp->block_length) - m_fp->block_offset;
            if (available <= 0) {
                if (!nextBlock())
                    break;
                continue;
            }
            const qint64 count = std::min(available, n - done);
            std::memcpy(buf + done,
                        static_cast<char *>(m_fp->uncompressed_block) + m_fp->block_offset,
                        size_t(count));
            m_fp->block_offset += int(count);
            done += count;
            m_pos += count;
        }
        if (done == 0 && m_error != SourceError::None)
            return -1;
        return done;
    }

    qint64 seekToken(qint64 streamOffset) const override
    {
        if (m_seeked || streamOffset < 0 || streamOffset > m_pos)
            return -1;
        // The last block that starts at or before the offset.
        auto it = std::upper_bound(
            m_blocks.begin(), m_blocks.end(), streamOffset,
            [](qint64 offset, const BlockStart &block) { return offset < block.streamOffset; });
        if (it == m_blocks.begin())
            return 0; // nothing passed yet but offset 0: the top of the file
        --it;
        return (it->address << 16) | (streamOffset - it->streamOffset);
    }

    bool seekTo(qint64 token) override
    {
        if (m_error != SourceError::None || token < 0 || (token >> 16) >= m_size)
            return false;
        if (bgzf_seek(m_fp, int64_t(token), SEEK_SET) < 0) {
            // A seek that htslib could not carry out may leave its reader anywhere.
            m_error = SourceError::Corrupt;
            return false;
        }
        m_seeked = true;
        m_ended = false;
        m_blocks.clear();
        m_resumeAt = token;
        m_goodAddress = token >> 16;
        m_goodBlockRead = false;
        return true;
    }

    SourceError error() const override { return m_error; }
    qint64 fileSize() const override { return m_size; }

private:
    struct BlockStart
    {
        qint64 streamOffset;
        qint64 address;
    };

    // Reads the next block; false at the end or on an error.
    bool nextBlock()
    {
        const int r = bgzf_read_block(m_fp);
        if (r != 0 || m_fp->errcode != 0) {
            if (m_threaded)
                return readOnCarefully();
            if (onlyPaddingAfterGood())
                m_ended = true;
            else
                m_error = SourceError::Corrupt;
            return false;
        }
        if (m_fp->block_length == 0) {
            m_ended = true; // htslib skips empty blocks inside the file: this is the end
            return false;
        }
        if (m_fp->block_offset > m_fp->block_length) {
            m_error = SourceError::Corrupt; // a token that points past its block's end
            return false;
        }
        // After a seek the block is entered at the token's offset, not at its start.
        const qint64 address = m_fp->block_address;
        if (!m_seeked && (m_blocks.empty() || m_blocks.back().address != address))
            m_blocks.push_back({m_pos - m_fp->block_offset, address});
        m_goodAddress = address;
        m_goodBlockRead = true;
        m_resumeAt = (address << 16) | m_fp->block_length;
        return true;
    }

    // Replaces the threaded reader by a single-threaded one placed just after the last block
    // handed out, and reads the next block with it.
    bool readOnCarefully()
    {
        m_threaded = false;
        // The copy shares the file position: stop the threads before moving it to the top,
        // where htslib looks at the file's first bytes.
        const int fd = ::dup(m_fd);
        bgzf_close(m_fp);
        m_fp = nullptr;
        m_fd = fd;
        hFILE *hfile = fd >= 0 && ::lseek(fd, 0, SEEK_SET) == 0 ? hdopen(fd, "r") : nullptr;
        m_fp = hfile ? bgzf_hopen(hfile, "r") : nullptr;
        if (!m_fp) {
            if (hfile)
                hclose_abruptly(hfile);
            else if (fd >= 0)
                ::close(fd);
            m_fd = -1;
            m_error = SourceError::CannotOpen;
            return false;
        }
        if (bgzf_compression(m_fp) != bgzf || bgzf_seek(m_fp, int64_t(m_resumeAt), SEEK_SET) < 0) {
            m_error = SourceError::Corrupt;
            return false;
        }
        return nextBlock();
    }

    // True when the last good block is followed by nothing but empty BGZF blocks and then
    // zero padding, so that htslib's complaint about the zeros is not damage.
    bool onlyPaddingAfterGood() const
    {
        if (m_paddingStart >= m_size)
            return false; // no zeros at the end: the complaint is real
        qint64 at = m_goodAddress;
        bool skip = m_goodBlockRead;
        while (at < m_paddingStart) {
            unsigned char header[18];
            if (preadFully(m_fd, header, 18, at) != 18 || header[0] != 0x1f || header[1] != 0x8b ||
                header[12] != 'B' || header[13] != 'C')
                return false;
            const qint64 blockSize = (header[16] | (header[17] << 8)) + 1;
            unsigned char inputSize[4];
            if (!skip && (preadFully(m_fd, inputSize, 4, at + blockSize - 4) != 4 ||
                          (inputSize[0] | inputSize[1] | inputSize[2] | inputSize[3]) != 0))
                return false;
            skip = false;
            at += blockSize;
        }
        // The zeros may begin inside the last empty block (its CRC and length are zero).
        return at >= m_paddingStart && at <= m_size;
    }

    BGZF *m_fp;
    int m_fd;
    qint64 m_size;
    qint64 m_paddingStart;
    bool m_threaded;
    qint64 m_pos = 0;
    qint64 m_resumeAt = 0;        // virtual offset just after the last block handed out
    qint64 m_goodAddress = 0;     // address of that block (or of the seek's block)
    bool m_goodBlockRead = false; // whether that block was read whole without an error
    bool m_ended = false;
    bool m_seeked = false;
    SourceError m_error = SourceError::None;
    std::vector<BlockStart> m_blocks;
};

enum class Sniffed { Plain, Gzip, Bgzf, BrokenHeader, ReadFailed };

// Tells the kind from the first member's header: gzip when the file starts with 1f 8b, BGZF
// when that header carries the BC extra field.
Sniffed sniff(int fd)
{
    unsigned char head[12];
    const qint64 got = preadFully(fd, head, sizeof head, 0);
    if (got < 0)
        return Sniffed::ReadFailed;
    if (got < 2 || head[0] != 0x1f || head[1] != 0x8b)
        return Sniffed::Plain;
    // Method deflate, no reserved flag bits.
    if (got < 10 || head[2] != 8 || (head[3] & 0xe0) != 0)
        return Sniffed::BrokenHeader;
    if ((head[3] & 0x04) == 0)
        return Sniffed::Gzip;
    if (got < 12)
        return Sniffed::BrokenHeader;
    const qint64 extraLength = head[10] | (head[11] << 8);
    std::vector<unsigned char> extra(static_cast<size_t>(extraLength));
    const qint64 extraGot = preadFully(fd, extra.data(), extraLength, 12);
    if (extraGot < 0)
        return Sniffed::ReadFailed;
    if (extraGot < extraLength)
        return Sniffed::BrokenHeader;
    for (qint64 i = 0; i + 4 <= extraLength;) {
        const qint64 fieldLength = extra[size_t(i + 2)] | (extra[size_t(i + 3)] << 8);
        if (extra[size_t(i)] == 'B' && extra[size_t(i + 1)] == 'C' && fieldLength == 2)
            return Sniffed::Bgzf;
        i += 4 + fieldLength;
    }
    return Sniffed::Gzip;
}

} // namespace

std::unique_ptr<ByteSource> openByteSource(const QString &path, SourceError *error, int threads)
{
    SourceError ignored;
    SourceError &result = error ? *error : ignored;
    result = SourceError::CannotOpen;

    // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const qint64 size = st.st_size;

    switch (sniff(fd)) {
    case Sniffed::ReadFailed:
        ::close(fd);
        return nullptr;
    case Sniffed::BrokenHeader:
        ::close(fd);
        result = SourceError::Corrupt;
        return nullptr;
    case Sniffed::Plain:
        result = SourceError::None;
        return std::make_unique<PlainSource>(fd, size);
    case Sniffed::Gzip:
        result = SourceError::None;
        return std::make_unique<GzipSource>(fd, size, threads);
    case Sniffed::Bgzf:
        break;
    }

    // htslib reports damage on standard error; here it is the caller's to report.
    static std::once_flag quiet;
    std::call_once(quiet, [] { hts_set_log_level(HTS_LOG_OFF); });

    const qint64 paddingStart = zeroPaddingStart(fd, size);
    if (paddingStart < 0) {
        ::close(fd);
        return nullptr;
    }
    hFILE *hfile = hdopen(fd, "r");
    if (!hfile) {
        ::close(fd);
        return nullptr;
    }
    BGZF *fp = bgzf_hopen(hfile, "r");
    if (!fp) {
        hclose_abruptly(hfile);
        return nullptr;
    }
    if (threads > 1 && bgzf_mt(fp, threads, 64) != 0)
        threads = 1;
    result = SourceError::None;
    return std::make_unique<BgzfSource>(fp, fd, size, paddingStart, threads > 1);
}

} // namespace quorvel
