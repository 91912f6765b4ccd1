#include "zstdsource.h"

#include "readahead.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <new>
#include <vector>

#include <unistd.h>

namespace quorvel {

namespace {

// Decodes the frames of a zstd file in turn with libzstd's streaming decoder, which passes
// over skippable frames and checks a frame's content checksum, when it has one, at the frame's
// end. After the last frame nothing may follow: `zstd -dc` refuses any bytes there ("unknown
// header", "unsupported format"), zero padding too, and so does this.
//
// Frames whose window is larger than libzstd's default limit (128 MiB, which no compression
// level exceeds; only `zstd --long=28` and above make them) are refused as `zstd -dc` refuses
// them without `--memory`.
class ZstdDecoder final : public StreamDecoder
{
public:
    explicit ZstdDecoder(int fd) : m_fd(fd), m_in(kInputSize), m_dctx(ZSTD_createDCtx())
    {
        if (!m_dctx)
            throw std::bad_alloc();
    }
    ~ZstdDecoder() override { ZSTD_freeDCtx(m_dctx); }
    ZstdDecoder(const ZstdDecoder &) = delete;
    ZstdDecoder &operator=(const ZstdDecoder &) = delete;

    qint64 produce(char *out, qint64 n) override
    {
        if (m_error != SourceError::None)
            return -1;
        if (m_done)
            return 0;
        ZSTD_outBuffer output{out, size_t(n), 0};
        while (output.pos < output.size && !m_done && m_error == SourceError::None)
            step(output);
        if (output.pos == 0 && m_error != SourceError::None)
            return -1;
        return qint64(output.pos);
    }

    SourceError error() const override { return m_error; }

private:
    static constexpr size_t kInputSize = size_t(1) << 18;

    void step(ZSTD_outBuffer &output)
    {
        if (m_input.pos == m_input.size && !m_inEof) {
            refill();
            return;
        }
        if (m_input.pos == m_input.size && !m_inFrame) {
            m_done = true; // the input ended between frames
            return;
        }
        const size_t outBefore = output.pos;
        const size_t inBefore = m_input.pos;
        const size_t r = ZSTD_decompressStream(m_dctx, &output, &m_input);
        if (ZSTD_isError(r)) {
            if (ZSTD_getErrorCode(r) == ZSTD_error_memory_allocation)
                throw std::bad_alloc();
            m_error = SourceError::Corrupt;
            return;
        }
        // 0: a frame has ended and all its text is out; the next input starts another frame.
        m_inFrame = r != 0;
        // No progress inside a frame with all input used up and none to come: the frame is cut.
        if (m_inFrame && m_inEof && m_input.pos == m_input.size && output.pos == outBefore &&
            m_input.pos == inBefore)
            m_error = SourceError::Corrupt;
    }

    // Reads the next input once the last is used up.
    void refill()
    {
        const qint64 got = readFully(m_fd, m_in.data(), qint64(kInputSize));
        if (got < 0) {
            m_error = SourceError::CannotOpen;
            return;
        }
        if (got < qint64(kInputSize))
            m_inEof = true;
        m_input = ZSTD_inBuffer{m_in.data(), size_t(got), 0};
    }

    int m_fd;
    std::vector<char> m_in;
    ZSTD_DCtx *m_dctx;
    ZSTD_inBuffer m_input{nullptr, 0, 0};
    bool m_inEof = false;
    bool m_inFrame = false;
    bool m_done = false;
    SourceError m_error = SourceError::None;
};

Sniff sniffZstd(int, const unsigned char *head, qint64 got)
{
    const bool frame =
        got >= 4 && head[0] == 0x28 && head[1] == 0xb5 && head[2] == 0x2f && head[3] == 0xfd;
    const bool skippable = got >= 4 && (head[0] & 0xf0) == 0x50 && head[1] == 0x2a &&
                           head[2] == 0x4d && head[3] == 0x18;
    return frame || skippable ? Sniff::Yes : Sniff::No;
}

// A broken frame header is found by the first read.
std::unique_ptr<ByteSource> openZstd(int fd, qint64 size, int threads, SourceError *error)
{
    try {
        auto source = std::make_unique<StreamSource>(ByteSource::Kind::Zstd, fd, size,
                                                     std::make_unique<ZstdDecoder>(fd), threads);
        *error = SourceError::None;
        return source;
    } catch (...) {
        ::close(fd); // memory ran out before the source took the descriptor
        throw;
    }
}

} // namespace

const SourceKind kZstdKind{sniffZstd, openZstd, "zst"};

} // namespace quorvel
