#include "bytesource.h"

#include "filesystem.h"
#include "readahead.h"
#include "zstdsource.h"

#include <QFile>

#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/hts_log.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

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

FileStamp stampOf(const struct stat &st)
{
    FileStamp stamp;
    stamp.size = qint64(st.st_size);
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.inode = quint64(st.st_ino);
    stamp.device = quint64(st.st_dev);
    return stamp;
}

// ----------------------------------------------------------------------------------------------
// Plain files

// Read with pread() at a position of its own, so that twins over one descriptor can be read on
// different threads.
class PlainSource final : public ByteSource
{
public:
    PlainSource(int fd, qint64 size, qint64 pos = 0) : m_fd(fd), m_size(size), m_pos(pos) {}
    ~PlainSource() override { ::close(m_fd); }

    Kind kind() const override { return Kind::Plain; }
    qint64 read(char *buf, qint64 n) override
    {
        if (m_error != SourceError::None)
            return -1;
        const qint64 got = preadFully(m_fd, buf, n, m_pos);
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
        m_pos = token;
        return true;
    }
    SourceError error() const override { return m_error; }
    qint64 fileSize() const override { return m_size; }
    std::unique_ptr<ByteSource> twin(qint64 offset) const override
    {
        const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return nullptr;
        return std::make_unique<PlainSource>(fd, m_size, offset);
    }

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
class GzipInflater final : public StreamDecoder
{
public:
    explicit GzipInflater(int fd) : m_fd(fd), m_in(kInputSize)
    {
        std::memset(&m_zs, 0, sizeof m_zs);
        if (inflateInit2(&m_zs, 15 + 16) != Z_OK) // gzip wrapper only
            m_error = SourceError::CannotOpen;
    }
    ~GzipInflater() override { inflateEnd(&m_zs); }
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    // Up to n decompressed bytes; 0 at the end; -1 once an error is found (the good bytes
    // before it are returned first).
    qint64 produce(char *out, qint64 n) override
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

    SourceError error() const override { return m_error; }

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
                throw std::bad_alloc();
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

// ----------------------------------------------------------------------------------------------
// BGZF: htslib reads the blocks, one after the other, checking each block's CRC before it
// hands it out; with threads a worker thread reads and inflates ahead of the reads. The source
// keeps a map of the blocks it has passed so that any passed stream offset can become a
// virtual offset.
//
// htslib's own threaded reader (bgzf_mt) is not used: on damaged data it drops the good blocks
// still queued before the damage, and in htslib 1.16 it leaks on that path. On two cores one
// inflating thread beside the thread that parses uses both.

// One block's text as handed out: from `skip` on (a seek enters a block in its middle).
struct BgzfBlock
{
    std::vector<char> text;
    qint64 address = 0;
    qint64 skip = 0;
};

// Reads the blocks of a BGZF file in order with a single-threaded htslib reader, finding the
// exact place of any damage. Owns the BGZF reader and with it the descriptor.
class BgzfBlockReader
{
public:
    BgzfBlockReader(BGZF *fp, int fd, qint64 size, qint64 paddingStart)
        : m_fp(fp), m_fd(fd), m_size(size), m_paddingStart(paddingStart)
    {
    }
    ~BgzfBlockReader() { bgzf_close(m_fp); }
    BgzfBlockReader(const BgzfBlockReader &) = delete;
    BgzfBlockReader &operator=(const BgzfBlockReader &) = delete;

    // The next block with text: 1; the end: 0; an error: -1 (error() says which).
    int next(BgzfBlock &block)
    {
        if (m_error != SourceError::None)
            return -1;
        if (bgzf_read_block(m_fp) != 0 || m_fp->errcode != 0) {
            // htslib also complains about zero padding after the last block.
            if (onlyEmptyBlocksAndZerosFrom(m_expected >= 0 ? m_expected : m_goodAddress))
                return 0;
            m_error = SourceError::Corrupt;
            return -1;
        }
        if (m_fp->block_length == 0) {
            // The end; htslib skipped the empty blocks before it without looking at them.
            if (m_expected >= 0 && !onlyEmptyBlocksAndZerosFrom(m_expected)) {
                m_error = SourceError::Corrupt;
                return -1;
            }
            return 0;
        }
        if (m_fp->block_offset > m_fp->block_length ||
            (m_expected >= 0 && !onlyEmptyBlocksBetween(m_expected, m_fp->block_address))) {
            m_error = SourceError::Corrupt;
            return -1;
        }
        bool broken = false;
        const qint64 size = blockSize(m_fp->block_address, &broken);
        // htslib checks a block's CRC but not its length field (ISIZE), which gzip -dc does.
        if (broken || (size > 0 && inputSize(m_fp->block_address, size) != m_fp->block_length)) {
            m_error = SourceError::Corrupt;
            return -1;
        }
        m_expected = size > 0 ? m_fp->block_address + size : -1;
        block.address = m_fp->block_address;
        block.skip = m_fp->block_offset;
        const char *text = static_cast<const char *>(m_fp->uncompressed_block);
        block.text.assign(text, text + m_fp->block_length);
        // Consumed, as bgzf_read() leaves a block it has emptied: the next read must not keep
        // this offset (htslib keeps it for a gzip member after the BGZF blocks).
        m_fp->block_address = htell(m_fp->fp);
        m_fp->block_offset = m_fp->block_length = 0;
        m_goodAddress = block.address;
        return 1;
    }

    // Moves to a virtual offset; false (staying put) when no block there holds that offset.
    bool seek(qint64 token)
    {
        if (m_error != SourceError::None || token < 0 || !blockHolds(token >> 16, token & 0xffff))
            return false;
        // A reader that has been to the end may have left htslib's reader unable to move: the
        // zero padding after the last block leaves a header error set that every later block
        // read reports, and a gzip member after the blocks switches it to gzip, where
        // bgzf_seek() refuses. Both were accepted as the end; a new reader starts clean.
        if ((m_fp->errcode != 0 || m_fp->is_gzip) && !freshReader())
            return false;
        const int64_t here = bgzf_tell(m_fp);
        if (bgzf_seek(m_fp, int64_t(token), SEEK_SET) < 0) {
            // Back to where the reader was; failing that, it may be anywhere.
            if (here < 0 || bgzf_seek(m_fp, here, SEEK_SET) < 0)
                m_error = SourceError::Corrupt;
            return false;
        }
        m_goodAddress = token >> 16;
        m_expected = -1; // known again after the next block
        return true;
    }

    SourceError error() const { return m_error; }

private:
    // Replaces htslib's reader with a new one over a duplicate of the descriptor, at the top of
    // the file; false (keeping the old one) when that cannot be done.
    bool freshReader()
    {
        const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return false;
        // The duplicate shares the file position, which the old reader no longer needs.
        hFILE *hfile = ::lseek(fd, 0, SEEK_SET) == 0 ? hdopen(fd, "r") : nullptr;
        if (!hfile) {
            ::close(fd);
            return false;
        }
        BGZF *fp = bgzf_hopen(hfile, "r");
        if (!fp) {
            hclose_abruptly(hfile);
            return false;
        }
        bgzf_close(m_fp);
        m_fp = fp;
        m_fd = fd;
        return true;
    }

    // Whether a BGZF block header stands at `address` and its text has at least `offset` bytes.
    bool blockHolds(qint64 address, qint64 offset) const
    {
        unsigned char header[18];
        if (address >= m_size || preadFully(m_fd, header, 18, address) != 18 || header[0] != 0x1f ||
            header[1] != 0x8b || header[2] != 8 || !(header[3] & 0x04) || header[12] != 'B' ||
            header[13] != 'C')
            return false;
        return offset <= inputSize(address, (header[16] | (header[17] << 8)) + 1);
    }

    // The length of the text of the block of `size` bytes at `address` as its last field
    // (ISIZE) gives it, or -1 when it cannot be read.
    qint64 inputSize(qint64 address, qint64 size) const
    {
        unsigned char field[4];
        if (preadFully(m_fd, field, 4, address + size - 4) != 4)
            return -1;
        return qint64(field[0]) | (qint64(field[1]) << 8) | (qint64(field[2]) << 16) |
               (qint64(field[3]) << 24);
    }

    // The size of the BGZF block at `address` from its header, or -1 when no sound BGZF header
    // stands there. `broken`: a header that htslib takes for a BGZF block's (it looks at the
    // extra field alone) but that gzip -dc refuses or reads otherwise: a method other than
    // deflate, reserved flags, or a file name, comment or header CRC flagged, which gzip would
    // take out of the deflate data.
    qint64 blockSize(qint64 address, bool *broken = nullptr) const
    {
        unsigned char header[18];
        if (preadFully(m_fd, header, 18, address) != 18 || header[0] != 0x1f || header[1] != 0x8b ||
            !(header[3] & 0x04) || header[10] != 6 || header[11] != 0 || header[12] != 'B' ||
            header[13] != 'C' || header[14] != 2 || header[15] != 0)
            return -1;
        if (header[2] != 8 || header[3] != 0x04) {
            if (broken)
                *broken = true;
            return -1;
        }
        return (header[16] | (header[17] << 8)) + 1;
    }

    // The size of the empty BGZF block at `at` when it is whole and sound (its deflate data
    // inflates to nothing, its CRC and length are zero), or -1.
    qint64 emptyBlockSize(qint64 at) const
    {
        const qint64 size = blockSize(at);
        if (size < 18 + 8 || at + size > m_size)
            return -1;
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        if (preadFully(m_fd, bytes.data(), size, at) != size)
            return -1;
        for (qint64 i = size - 8; i < size; ++i) {
            if (bytes[size_t(i)] != 0)
                return -1;
        }
        z_stream zs{};
        if (inflateInit2(&zs, -15) != Z_OK)
            return -1;
        unsigned char out[1];
        zs.next_in = bytes.data() + 18;
        zs.avail_in = uInt(size - 18 - 8);
        zs.next_out = out;
        zs.avail_out = sizeof out;
        const int r = inflate(&zs, Z_FINISH);
        const bool empty = r == Z_STREAM_END && zs.total_out == 0 && zs.avail_in == 0;
        inflateEnd(&zs);
        return empty ? size : -1;
    }

    // True when [from, to) holds nothing but sound empty blocks.
    bool onlyEmptyBlocksBetween(qint64 from, qint64 to) const
    {
        while (from < to) {
            const qint64 size = emptyBlockSize(from);
            if (size < 0)
                return false;
            from += size;
        }
        return from == to;
    }

    // True when from `at` to the end of the file there are only sound empty blocks and then
    // zero padding.
    bool onlyEmptyBlocksAndZerosFrom(qint64 at) const
    {
        while (at < m_paddingStart) {
            const qint64 size = emptyBlockSize(at);
            if (size < 0)
                return false;
            at += size;
        }
        // The zeros may begin inside the last empty block (its CRC and length are zero).
        return at <= m_size;
    }

    BGZF *m_fp;
    int m_fd;
    qint64 m_size;
    qint64 m_paddingStart;
    qint64 m_goodAddress = 0; // the last block handed out (or the seek's block)
    qint64 m_expected = 0;    // where the block after it starts; -1 when not known
    SourceError m_error = SourceError::None;
};

class BgzfSource final : public ByteSource
{
public:
    BgzfSource(BGZF *fp, int fd, qint64 size, qint64 paddingStart, bool ahead)
        : m_reader(fp, fd, size, paddingStart), m_size(size), m_ahead(ahead)
    {
        if (m_ahead)
            startWorker();
    }
    ~BgzfSource() override { stopWorker(); }

    Kind kind() const override { return Kind::Bgzf; }

    qint64 read(char *buf, qint64 n) override
    {
        if (m_error != SourceError::None)
            return -1;
        qint64 done = 0;
        while (done < n && !m_ended) {
            const qint64 available = qint64(m_block.text.size()) - m_taken;
            if (available <= 0) {
                if (!nextBlock())
                    break;
                continue;
            }
            const qint64 count = std::min(available, n - done);
            std::memcpy(buf + done, m_block.text.data() + m_taken, size_t(count));
            m_taken += count;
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
        if (m_error != SourceError::None)
            return false;
        // The worker reads ahead from the reader's position: stop it, move, start it again.
        stopWorker();
        const bool moved = m_reader.seek(token);
        if (moved) {
            // Back at the top the stream offsets are known again.
            m_seeked = token != 0;
            m_pos = 0;
            m_ended = false;
            m_blocks.clear();
            m_block = BgzfBlock();
            m_taken = 0;
            m_ready.clear();
            m_readyEnd = 1;
        }
        if (m_reader.error() != SourceError::None)
            m_error = m_reader.error();
        else if (m_ahead)
            startWorker();
        return moved;
    }

    SourceError error() const override { return m_error; }
    qint64 fileSize() const override { return m_size; }

private:
    struct BlockStart
    {
        qint64 streamOffset;
        qint64 address;
    };
    static constexpr size_t kBlocksAhead = 16; // about 1 MiB of text

    // Takes the next block from the worker or the reader; false at the end or on an error.
    bool nextBlock()
    {
        // Blocks read ahead before a worker could not be started again are still taken.
        const int r = m_ahead || !m_ready.empty() ? takeAhead() : m_reader.next(m_block);
        if (r <= 0) {
            if (r < 0)
                m_error =
                    m_reader.error() == SourceError::None ? SourceError::Corrupt : m_reader.error();
            m_ended = true;
            return false;
        }
        m_taken = m_block.skip;
        if (!m_seeked && (m_blocks.empty() || m_blocks.back().address != m_block.address))
            m_blocks.push_back({m_pos - m_block.skip, m_block.address});
        return true;
    }

    void startWorker()
    {
        m_stop = false;
        m_readyEnd = 1;
        m_thrown = nullptr;
        // Without a thread to spare the reads take the blocks on the reading thread.
        try {
            m_worker = std::thread([this] { readAhead(); });
        } catch (const std::system_error &) {
            m_ahead = false;
        }
    }

    void readAhead()
    {
        for (;;) {
            BgzfBlock block;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stop || m_ready.size() < kBlocksAhead; });
                if (m_stop)
                    return;
                if (!m_spare.empty()) {
                    block.text = std::move(m_spare.back());
                    m_spare.pop_back();
                }
            }
            // An exception must not leave the thread (that would end the process): the read
            // that comes to it throws it.
            int r;
            std::exception_ptr thrown;
            try {
                r = m_reader.next(block);
            } catch (...) {
                r = -1;
                thrown = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                if (r > 0)
                    m_ready.push_back(std::move(block));
                else
                    m_readyEnd = r;
                m_thrown = thrown;
            }
            m_changed.notify_all();
            if (r <= 0)
                return;
        }
    }

    void stopWorker()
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

    // 1 with the next block in m_block; 0 at the end; -1 on an error.
    int takeAhead()
    {
        std::unique_lock lock(m_mutex);
        if (!m_block.text.empty())
            m_spare.push_back(std::move(m_block.text));
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_readyEnd <= 0; });
        if (m_ready.empty()) {
            if (m_thrown)
                std::rethrow_exception(std::exchange(m_thrown, nullptr));
            return m_readyEnd;
        }
        m_block = std::move(m_ready.front());
        m_ready.pop_front();
        lock.unlock();
        m_changed.notify_all();
        return 1;
    }

    BgzfBlockReader m_reader; // used by the worker while it runs, else by read()
    qint64 m_size;
    bool m_ahead;
    BgzfBlock m_block; // the block being handed out
    qint64 m_taken = 0;
    qint64 m_pos = 0;
    bool m_ended = false;
    bool m_seeked = false;
    SourceError m_error = SourceError::None;
    std::vector<BlockStart> m_blocks;

    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<BgzfBlock> m_ready;
    std::vector<std::vector<char>> m_spare;
    int m_readyEnd = 1; // what the worker met after the ready blocks: 0 the end, -1 an error
    std::exception_ptr m_thrown; // what the worker threw after the ready blocks
    bool m_stop = false;
};

enum class Sniffed { Plain, Gzip, Bgzf, Zstd, BrokenHeader, ReadFailed };

// Tells the kind from the first bytes: zstd when the file starts with a zstd frame (the magic
// number 0xfd2fb528, little-endian) or a skippable frame (0x184d2a50 to 0x184d2a5f), as
// `zstd -dc` takes them; gzip when it starts with 1f 8b, BGZF when that first member's header
// carries the BC extra field. No text starts with those bytes: 28 b5 is not UTF-8, and 18 is
// a control character.
Sniffed sniff(int fd)
{
    unsigned char head[12];
    const qint64 got = preadFully(fd, head, sizeof head, 0);
    if (got < 0)
        return Sniffed::ReadFailed;
    if (got >= 4 &&
        ((head[0] == 0x28 && head[1] == 0xb5 && head[2] == 0x2f && head[3] == 0xfd) ||
         ((head[0] & 0xf0) == 0x50 && head[1] == 0x2a && head[2] == 0x4d && head[3] == 0x18)))
        return Sniffed::Zstd;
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

FileStamp fileStamp(const QString &path)
{
    struct stat st;
    const QByteArray name = nativePath(path);
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0)
        return FileStamp();
    return stampOf(st);
}

std::unique_ptr<ByteSource> openByteSource(const QString &path, SourceError *error, int threads,
                                           FileStamp *stamp)
{
    SourceError ignored;
    SourceError &result = error ? *error : ignored;
    result = SourceError::CannotOpen;

    // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait. The type is
    // checked on the descriptor that is then read, so a FIFO swapped in between cannot slip
    // through.
    const QByteArray name = nativePath(path);
    if (name.isEmpty())
        return nullptr;
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const qint64 size = st.st_size;
    if (stamp)
        *stamp = stampOf(st);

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
        return std::make_unique<StreamSource>(ByteSource::Kind::Gzip, fd, size,
                                              std::make_unique<GzipInflater>(fd), threads);
    case Sniffed::Zstd:
        result = SourceError::None;
        return makeZstdSource(fd, size, threads);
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
    result = SourceError::None;
    return std::make_unique<BgzfSource>(fp, fd, size, paddingStart, threads > 1);
}

} // namespace quorvel
