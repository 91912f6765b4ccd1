/*
 * Recognises a gzip file by its first member header and streams its decompressed bytes through
 * zlib. The header check reads the leading bytes and, where the flags announce one, the extra
 * field; opening hands a decoder to a StreamSource, which owns the descriptor once it is built.
 * The decoder is a small state machine: produce() calls step() until the output is full, the data
 * ends or an error is set, and step() calls refill() when its input runs low. An error stays set,
 * so a decoder that has failed cannot be used again.
 */
#include "gzipsource.h"

#include "readahead.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include <unistd.h>

namespace quorvel {

namespace {

// Inflates the members of a gzip file in turn. Between members only another member or zero
// padding up to the end may follow; anything else is damage.
class GzipInflater final : public StreamDecoder
{
public:
    explicit GzipInflater(int fd) : m_fd(fd), m_in(kInputSize)
    {
        // zlib reads the allocator fields before anything else, and zeros select its own
        // allocator. They also make avail_in 0, so the first step() starts with a refill.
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
        // avail_out has 32 bits, so a larger request is cut to 1 GiB instead of wrapping; the
        // caller then gets fewer bytes than it asked for.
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
        // At the end of the file this succeeds without adding anything, so callers must look at
        // avail_in and m_inEof again instead of counting on new bytes.
        if (m_inEof)
            return true;
        const qint64 left = m_zs.avail_in;
        // At most one byte is left here, as step() refills on empty input or, between members, on
        // fewer than two bytes.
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
            // With the file used up and no input left, this call makes no progress and returns
            // Z_BUF_ERROR, which the test below turns into Corrupt. That test also asks for free
            // output space, because with a full buffer zlib may still hold bytes to deliver on the
            // next call.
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
            // The magic of the next member takes two bytes and may be split between two reads, so
            // a single remaining byte is kept and more is read behind it.
            if (m_zs.avail_in < 2 && !m_inEof && !refill())
                return;
            if (m_zs.avail_in == 0) {
                m_state = State::Done;
            } else if (m_zs.next_in[0] == 0) {
                m_state = State::Padding;
            } else if (m_zs.avail_in >= 2 && m_zs.next_in[0] == 0x1f && m_zs.next_in[1] == 0x8b) {
                // The reset leaves next_in and avail_in alone, and the magic was only looked at,
                // so inflate() reads the new header from its first byte.
                if (inflateReset(&m_zs) != Z_OK)
                    m_error = SourceError::Corrupt;
                else
                    m_state = State::InMember;
            } else {
                m_error = SourceError::Corrupt; // trailing garbage
            }
            return;
        case State::Padding:
            // After the first zero byte only zeros are accepted: even a well-formed member behind
            // the padding is Corrupt.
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

Sniff sniffGzip(int fd, const unsigned char *head, qint64 got)
{
    std::vector<unsigned char> extra;
    return gzipHeader(fd, head, got, &extra);
}

std::unique_ptr<ByteSource> openGzip(int fd, qint64 size, int threads, SourceError *error)
{
    try {
        auto source = std::make_unique<StreamSource>(ByteSource::Kind::Gzip, fd, size,
                                                     std::make_unique<GzipInflater>(fd), threads);
        *error = SourceError::None;
        return source;
    } catch (...) {
        ::close(fd); // memory ran out before the source took the descriptor
        throw;
    }
}

} // namespace

const SourceKind kGzipKind{sniffGzip, openGzip, "gz"};

Sniff gzipHeader(int fd, const unsigned char *head, qint64 got, std::vector<unsigned char> *extra)
{
    extra->clear();
    if (got < 2 || head[0] != 0x1f || head[1] != 0x8b)
        return Sniff::No;
    // Method deflate, no reserved flag bits.
    if (got < 10 || head[2] != 8 || (head[3] & 0xe0) != 0)
        return Sniff::BrokenHeader;
    if ((head[3] & 0x04) == 0)
        return Sniff::Yes;
    if (got < 12)
        return Sniff::BrokenHeader;
    // The length is stored low byte first at offset 10, so bytes 06 00 mean 6. Two bytes limit it
    // to 65535, and the field itself starts at offset 12.
    const qint64 extraLength = head[10] | (head[11] << 8);
    extra->resize(size_t(extraLength));
    const qint64 extraGot = readFully(fd, extra->data(), extraLength, 12);
    if (extraGot < 0)
        return Sniff::ReadFailed;
    if (extraGot < extraLength)
        return Sniff::BrokenHeader;
    return Sniff::Yes;
}

} // namespace quorvel
