/*
 * Serves a file's bytes unchanged, so stream offsets, seek tokens and file positions are the same
 * numbers. openPlain hands the descriptor to a PlainSource, which closes it when destroyed. Reads
 * advance a position held in the object, and a twin has its own position and a duplicate
 * descriptor.
 */
#include "plainsource.h"

#include <fcntl.h>
#include <unistd.h>

namespace quorvel {

namespace {

// Read with pread() at a position of its own, so that twins over one descriptor can be read on
// different threads.
class PlainSource final : public ByteSource
{
public:
    PlainSource(int fd, qint64 size, qint64 pos = 0) : m_fd(fd), m_size(size), m_pos(pos) {}
    ~PlainSource() override { ::close(m_fd); }
    PlainSource(const PlainSource &) = delete;
    PlainSource &operator=(const PlainSource &) = delete;

    Kind kind() const override { return Kind::Plain; }
    qint64 read(char *buf, qint64 n) override
    {
        // The first failure sticks: later reads return -1 and seekTo refuses, with the position
        // left where it was.
        if (m_error != SourceError::None)
            return -1;
        const qint64 got = readFully(m_fd, buf, n, m_pos);
        if (got < 0) {
            m_error = SourceError::CannotOpen;
            return -1;
        }
        m_pos += got;
        return got;
    }
    SourceError error() const override { return m_error; }

    qint64 fileSize() const override { return m_size; }
    qint64 textSizeHint() const override { return m_size; }
    bool textSizeKnown() const override { return true; }
    bool randomAccess() const override { return true; }
    bool canSeek() const override { return true; }
    qint64 seekToken(qint64 streamOffset) const override
    {
        // Only offsets up to the current position get a token: with m_pos at 100, 100 gives 100
        // and 101 gives -1.
        return streamOffset >= 0 && streamOffset <= m_pos ? streamOffset : -1;
    }
    bool seekTo(qint64 token) override
    {
        if (m_error != SourceError::None || token < 0 || token > m_size)
            return false;
        m_pos = token;
        return true;
    }
    bool checkedAtEnd() const override { return false; }
    std::unique_ptr<ByteSource> twin(qint64 offset) const override
    {
        // With a duplicate, either source can be destroyed first, since each closes its own; the
        // twin starts without this one's error.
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

Sniff sniffPlain(int, const unsigned char *, qint64)
{
    return Sniff::Yes;
}

std::unique_ptr<ByteSource> openPlain(int fd, qint64 size, int, SourceError *error)
{
    try {
        *error = SourceError::None;
        return std::make_unique<PlainSource>(fd, size);
    } catch (...) {
        ::close(fd); // memory ran out before the source took the descriptor
        // The exception reaches the caller with the descriptor already closed, so the caller must
        // not close it again.
        throw;
    }
}

} // namespace

const SourceKind kPlainKind{sniffPlain, openPlain, nullptr};

} // namespace quorvel
