#include "linesource.h"

#include <QFile>
#include <QStringConverter>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace quorvel {

namespace {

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

// A regular file read through its descriptor. The open does not wait for a FIFO's writer, and
// the type is checked on the descriptor that is then read, so a FIFO swapped in between
// cannot slip through.
class PlainFile : public ByteReader
{
public:
    ~PlainFile() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool open(const QString &path, FileStamp *stamp)
    {
        const QByteArray name = QFile::encodeName(path);
        if (name.isEmpty())
            return false;
        do {
            m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (m_fd < 0 && errno == EINTR);
        struct stat st;
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
        m_size = qint64(st.st_size);
        if (stamp)
            *stamp = stampOf(st);
        return true;
    }

    qint64 read(char *buf, qint64 n) override
    {
        qint64 done = 0;
        while (done < n) {
            const ssize_t got = ::read(m_fd, buf + done, size_t(n - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return done > 0 ? done : -1;
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }

    bool seek(qint64 offset) override { return ::lseek(m_fd, offset, SEEK_SET) == offset; }

    qint64 size() const override { return m_size; }

private:
    int m_fd = -1;
    qint64 m_size = 0;
};

// A byte reader as a device for QTextStream.
class ReaderDevice : public QIODevice
{
public:
    explicit ReaderDevice(ByteReader &reader) : m_reader(reader) {}

    qint64 size() const override { return m_reader.size(); }

    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_reader.seek(pos); }

protected:
    qint64 readData(char *data, qint64 maxSize) override { return m_reader.read(data, maxSize); }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    ByteReader &m_reader;
};

} // namespace

std::unique_ptr<ByteReader> openPlainFile(const QString &path, FileStamp *stamp)
{
    auto file = std::make_unique<PlainFile>();
    if (!file->open(path, stamp))
        return nullptr;
    return file;
}

FileStamp fileStamp(const QString &path)
{
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0)
        return FileStamp();
    return stampOf(st);
}

QString decodeUtf8(const char *begin, const char *end, bool terminated)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(begin, (end - begin) + (terminated ? 1 : 0)));
    if (terminated)
        text.chop(1);
    text.remove(QLatin1Char('\r'));
    return text;
}

bool Line::utf8IsEmpty() const
{
    // Bytes beyond ASCII decode to at least one character, unless they are an unfinished
    // sequence (at most 3 bytes) at the very end of the file.
    if (newline)
        return false;
    qsizetype others = 0;
    for (qsizetype i = 0; i < size && others <= 3; ++i)
        others += data[i] != '\r';
    return others <= 3 && decodeUtf8(data, data + size, false).isEmpty();
}

LineSource::LineSource() = default;

LineSource::~LineSource()
{
    m_stream.reset();
    m_device.reset();
    std::free(m_buffer);
}

bool LineSource::open(const QString &path, qsizetype blockSize, FileStamp *stamp)
{
    m_reader = openPlainFile(path, stamp);
    if (!m_reader)
        return false;
    m_size = m_reader->size();
    // A small file gets a buffer of its own size (the buffer grows should it grow).
    m_capacity = qBound<qsizetype>(4096, qsizetype(m_size) + 1, blockSize);
    m_buffer = static_cast<char *>(std::calloc(size_t(m_capacity + kLinePadding), 1));
    if (!m_buffer)
        throw std::bad_alloc();
    fill();
    // QTextStream looks for a byte-order mark in its first block of 16 KiB.
    const auto encoding =
        QStringConverter::encodingForData(QByteArrayView(m_buffer, qMin<qsizetype>(m_end, 16384)));
    if (encoding && *encoding != QStringConverter::Utf8) {
        m_device = std::make_unique<ReaderDevice>(*m_reader);
        if (!m_reader->seek(0) || !m_device->open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        m_stream = std::make_unique<QTextStream>(m_device.get());
        std::free(m_buffer);
        m_buffer = nullptr;
        m_pos = m_end = 0;
        return true;
    }
    m_empty = m_end == 0;
    skipByteOrderMark();
    return true;
}

double LineSource::bytesPerLine() const
{
    if (m_stream)
        return 32;
    const qsizetype n = qMin<qsizetype>(m_end, 1 << 16);
    const qsizetype lines = std::count(m_buffer, m_buffer + n, '\n');
    return lines > 0 ? double(n) / double(lines) : double(qMax<qint64>(m_size, 1));
}

void LineSource::rewind()
{
    if (m_stream) {
        m_stream->seek(0);
        return;
    }
    seekRaw(0);
    skipByteOrderMark();
}

bool LineSource::seekLine(qint64 offset)
{
    if (m_stream || offset <= 0 || offset > m_size)
        return false;
    seekRaw(offset - 1);
    if (m_end == 0 || m_buffer[0] != '\n')
        return false;
    m_pos = 1;
    return true;
}

bool LineSource::nextSlow(Line &line)
{
    if (m_stream) {
        if (m_stream->atEnd())
            return false;
        line.kind = Line::Text;
        line.text = m_stream->readLine();
        return true;
    }
    for (;;) {
        if (m_pos < m_end) {
            char *start = m_buffer + m_pos;
            const char *nl =
                static_cast<const char *>(std::memchr(start, '\n', size_t(m_end - m_pos)));
            if (nl || m_eof) {
                const char *stop = nl ? nl : m_buffer + m_end;
                line.offset = m_bufferOffset + m_pos;
                m_pos = (stop - m_buffer) + (nl ? 1 : 0);
                finish(line, start, stop - start, nl != nullptr);
                return true;
            }
        } else if (m_eof) {
            return false;
        }
        fill();
    }
}

void LineSource::seekRaw(qint64 offset)
{
    m_bufferOffset = offset;
    m_pos = m_end = 0;
    m_eof = !m_reader->seek(offset);
    if (!m_eof)
        fill();
}

void LineSource::skipByteOrderMark()
{
    if (m_bufferOffset == 0 && m_end >= 3 && std::memcmp(m_buffer, "\xEF\xBB\xBF", 3) == 0)
        m_pos = 3;
}

// Keeps the unread bytes and reads the next block after them. A line longer than the buffer
// makes it grow, to twice its size but never past what the rest of the file can need.
void LineSource::fill()
{
    if (m_pos > 0) {
        std::memmove(m_buffer, m_buffer + m_pos, size_t(m_end - m_pos));
        m_bufferOffset += m_pos;
        m_end -= m_pos;
        m_pos = 0;
    }
    if (m_end == m_capacity) {
        qsizetype capacity = m_capacity * 2;
        const qint64 rest = m_size - (m_bufferOffset + m_end); // 0 or less: the file grew
        if (rest > 0 && m_end + rest + 1 < capacity)
            capacity = qsizetype(m_end + rest + 1);
        // realloc moves a large block by remapping its pages, without a copy beside it.
        char *bigger = static_cast<char *>(std::realloc(m_buffer, size_t(capacity + kLinePadding)));
        if (!bigger)
            throw std::bad_alloc();
        std::memset(bigger + m_capacity, 0, size_t(capacity - m_capacity + kLinePadding));
        m_buffer = bigger;
        m_capacity = capacity;
    }
    const qint64 got = m_reader->read(m_buffer + m_end, m_capacity - m_end);
    if (got <= 0)
        m_eof = true;
    else
        m_end += got;
    const size_t n = size_t(qMax<qsizetype>(m_end, 0));
    m_blockAscii = allAscii(m_buffer, qsizetype(n));
    m_blockHasCR = n > 0 && std::memchr(m_buffer, '\r', n) != nullptr;
}

void LineSource::finish(Line &line, char *p, qsizetype n, bool hasNewline)
{
    line.data = p;
    line.size = n;
    if (!m_blockAscii && !allAscii(p, n)) {
        // Decoded field by field where needed, from the raw bytes: a '\r' removed before
        // decoding could join a broken sequence that the stream reads as two.
        line.kind = Line::Utf8;
        line.newline = hasNewline;
        return;
    }
    line.kind = Line::Ascii;
    if (m_blockHasCR) {
        char *cr = static_cast<char *>(std::memchr(p, '\r', size_t(n)));
        if (cr) {
            // Removed in place: the line is handed out once, and a later read of these bytes
            // reads them from the file again.
            char *to = cr;
            for (const char *from = cr; from < p + n; ++from) {
                if (*from != '\r')
                    *to++ = *from;
            }
            line.size = to - p;
        }
    }
}

} // namespace quorvel
