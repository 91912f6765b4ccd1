#include "bgzfsource.h"

#include "gzipsource.h"
#include "readahead.h"

#include <htslib/bgzf.h>
#include <htslib/hfile.h>
#include <htslib/hts_log.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace quorvel {

namespace {

// The offset from which the file holds nothing but zero bytes up to its end (its size when
// it does not end in a zero byte), or -1 on a read error.
qint64 zeroPaddingStart(int fd, qint64 size)
{
    char block[4096];
    qint64 end = size;
    while (end > 0) {
        const qint64 len = std::min<qint64>(end, sizeof block);
        if (readFully(fd, block, len, end - len) != len)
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

// htslib reads the blocks, one after the other, checking each block's CRC before it hands it
// out; with threads a thread of its own reads and inflates ahead of the reads (readahead.h). The
// source keeps a map of the blocks it has passed so that any passed stream offset can become a
// virtual offset.
//
// htslib's own threaded reader (bgzf_mt) is not used: on damaged data it drops the good blocks
// still queued before the damage, and in htslib 1.16 it leaks on that path.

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
        if (address >= m_size || readFully(m_fd, header, 18, address) != 18 || header[0] != 0x1f ||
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
        if (readFully(m_fd, field, 4, address + size - 4) != 4)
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
        if (readFully(m_fd, header, 18, address) != 18 || header[0] != 0x1f || header[1] != 0x8b ||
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
        if (readFully(m_fd, bytes.data(), size, at) != size)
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
        : m_reader(fp, fd, size, paddingStart), m_size(size), m_wantAhead(ahead),
          m_ahead(kBlocksAhead, [this](BgzfBlock &block) { return m_reader.next(block); })
    {
        if (m_wantAhead)
            m_wantAhead = m_ahead.start();
    }
    ~BgzfSource() override { m_ahead.stop(); }
    BgzfSource(const BgzfSource &) = delete;
    BgzfSource &operator=(const BgzfSource &) = delete;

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
    SourceError error() const override { return m_error; }

    qint64 fileSize() const override { return m_size; }
    bool canSeek() const override { return true; }
    // htslib checks each block's CRC before it hands the block out.
    bool checkedAtEnd() const override { return false; }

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
        // The thread reads ahead from the reader's position: stop it, move, start it again.
        m_ahead.stop();
        const bool moved = m_reader.seek(token);
        if (moved) {
            // Back at the top the stream offsets are known again.
            m_seeked = token != 0;
            m_pos = 0;
            m_ended = false;
            m_blocks.clear();
            m_block = BgzfBlock();
            m_taken = 0;
            m_ahead.clear();
        }
        if (m_reader.error() != SourceError::None)
            m_error = m_reader.error();
        else if (m_wantAhead)
            m_wantAhead = m_ahead.start();
        return moved;
    }

private:
    struct BlockStart
    {
        qint64 streamOffset;
        qint64 address;
    };
    static constexpr size_t kBlocksAhead = 16; // about 1 MiB of text

    // Takes the next block from the thread or the reader; false at the end or on an error.
    bool nextBlock()
    {
        // Blocks read ahead before a thread could not be started again are still taken.
        const int r = m_ahead.active() ? m_ahead.take(m_block) : m_reader.next(m_block);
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

    BgzfBlockReader m_reader; // used by the thread while it runs, else by read()
    qint64 m_size;
    bool m_wantAhead;
    BgzfBlock m_block; // the block being handed out
    qint64 m_taken = 0;
    qint64 m_pos = 0;
    bool m_ended = false;
    bool m_seeked = false;
    SourceError m_error = SourceError::None;
    std::vector<BlockStart> m_blocks;
    ReadAhead<BgzfBlock> m_ahead;
};

Sniff sniffBgzf(int fd, const unsigned char *head, qint64 got)
{
    std::vector<unsigned char> extra;
    const Sniff header = gzipHeader(fd, head, got, &extra);
    if (header != Sniff::Yes)
        return header == Sniff::ReadFailed ? header : Sniff::No; // gzip tells a broken header
    const qint64 extraLength = qint64(extra.size());
    for (qint64 i = 0; i + 4 <= extraLength;) {
        const qint64 fieldLength = extra[size_t(i + 2)] | (extra[size_t(i + 3)] << 8);
        if (extra[size_t(i)] == 'B' && extra[size_t(i + 1)] == 'C' && fieldLength == 2)
            return Sniff::Yes;
        i += 4 + fieldLength;
    }
    return Sniff::No;
}

std::unique_ptr<ByteSource> openBgzf(int fd, qint64 size, int threads, SourceError *error)
{
    *error = SourceError::CannotOpen;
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
    std::unique_ptr<ByteSource> source;
    try {
        source = std::make_unique<BgzfSource>(fp, fd, size, paddingStart, threads > 1);
    } catch (...) {
        bgzf_close(fp); // memory ran out before the source took the reader
        throw;
    }
    *error = SourceError::None;
    return source;
}

} // namespace

const SourceKind kBgzfKind{sniffBgzf, openBgzf, "bgz"};

} // namespace quorvel
