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
#include <utility>

namespace quorvel {

namespace {

// A byte source as a sequential device for QTextStream, from the top of the file. It reads a
// little ahead when asked whether bytes are left, so that the stream sees the end of the file
// where the file ends, as it does on a plain file.
class ReaderDevice : public QIODevice
{
public:
    explicit ReaderDevice(ByteSource &reader) : m_reader(reader) {}

    bool isSequential() const override { return true; }

    qint64 bytesAvailable() const override
    {
        if (m_ahead.isEmpty() && !m_ended) {
            m_ahead.resize(1 << 16);
            const qint64 got = m_reader.read(m_ahead.data(), m_ahead.size());
            m_ahead.resize(got > 0 ? got : 0);
            m_ended = got <= 0;
        }
        return QIODevice::bytesAvailable() + m_ahead.size();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!m_ahead.isEmpty()) {
            const qint64 n = qMin<qint64>(maxSize, m_ahead.size());
            std::memcpy(data, m_ahead.constData(), size_t(n));
            m_ahead.remove(0, n);
            return n;
        }
        if (m_ended)
            return 0;
        const qint64 got = m_reader.read(data, maxSize);
        m_ended = got <= 0;
        return got < 0 ? -1 : got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    ByteSource &m_reader;
    mutable QByteArray m_ahead;
    mutable bool m_ended = false;
};

} // namespace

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

bool LineSource::open(const QString &path, qsizetype blockSize, FileStamp *stamp, int threads)
{
    m_path = path;
    m_threads = threads;
    m_reader = openByteSource(path, &m_error, threads, stamp);
    if (!m_reader)
        return false;
    m_textSizeKnown = m_reader->textSizeKnown();
    m_size = m_reader->textSizeHint();
    // A plain file's first lines are what the format detection and the list sizes need; the
    // rest of the first block is read with the lines, by the thread that reads them.
    if (!startBuffer(blockSize, m_textSizeKnown ? kFirstReadBytes : -1))
        return false;
    // QTextStream looks for a byte-order mark in its first block of 16 KiB.
    const auto encoding =
        QStringConverter::encodingForData(QByteArrayView(m_buffer, qMin<qsizetype>(m_end, 16384)));
    if (encoding && *encoding != QStringConverter::Utf8) {
        std::free(m_buffer);
        m_buffer = nullptr;
        m_pos = m_end = 0;
        return reopen();
    }
    m_empty = m_end == 0;
    skipByteOrderMark();
    return true;
}

bool LineSource::startBuffer(qsizetype blockSize, qsizetype firstRead)
{
    // A small file gets a buffer of its own size, or of its text's likely size (the buffer
    // grows should it need to).
    m_capacity = qBound<qsizetype>(4096, qsizetype(m_size) + 1, blockSize);
    m_buffer = static_cast<char *>(std::calloc(size_t(m_capacity + kLinePadding), 1));
    if (!m_buffer)
        throw std::bad_alloc();
    m_firstRead = firstRead;
    fill();
    // Damage in the first block, before its first line ends, is damage of the file.
    return !(m_error != SourceError::None && !std::memchr(m_buffer, '\n', size_t(m_end)));
}

// Back to the top of the file for QTextStream: the source moved to the top, or opened anew
// where it cannot move (gzip, zstd).
bool LineSource::reopen()
{
    m_stream.reset();
    m_device.reset();
    if (!sourceToTop())
        return false;
    m_device = std::make_unique<ReaderDevice>(*m_reader);
    if (!m_device->open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    m_stream = std::make_unique<QTextStream>(m_device.get());
    return true;
}

bool LineSource::openPart(const LineSource &whole, qint64 offset, qsizetype blockSize)
{
    if (!whole.randomAccess() || offset <= 0 || offset >= whole.m_size)
        return false;
    m_reader = whole.m_reader->twin(offset);
    if (!m_reader)
        return false;
    m_path = whole.m_path;
    m_size = whole.m_size;
    m_bufferOffset = offset;
    startBuffer(blockSize, kFirstReadBytes);
    return true;
}

void LineSource::stopAt(qint64 offset)
{
    m_stop = offset;
    if (m_bufferOffset + m_end > offset) {
        m_end = qMax<qsizetype>(qsizetype(offset - m_bufferOffset), m_pos);
        m_eof = true;
    }
}

qint64 LineSource::lineAfter(qint64 offset) const
{
    if (!randomAccess() || offset < 0)
        return -1;
    const std::unique_ptr<ByteSource> probe = m_reader->twin(offset);
    if (!probe)
        return -1;
    constexpr qint64 kLook = qint64(4) << 20;
    char block[4096];
    for (qint64 at = offset; at < offset + kLook;) {
        const qint64 got = probe->read(block, qint64(sizeof block));
        if (got <= 0)
            return -1;
        if (const char *nl = static_cast<const char *>(std::memchr(block, '\n', size_t(got)))) {
            const qint64 start = at + (nl - block) + 1;
            return start < m_size ? start : -1;
        }
        at += got;
    }
    return -1;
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
        reopen();
        return;
    }
    // The first block is still in the buffer as it was read (the usual case: only the first
    // line was read): no need to read it again.
    if (m_bufferOffset == 0 && m_error == SourceError::None) {
        m_pos = 0;
        skipByteOrderMark();
        return;
    }
    m_bufferOffset = 0;
    m_pos = m_end = 0;
    m_eof = !sourceToTop();
    if (!m_eof)
        fill();
    skipByteOrderMark();
}

// Moves the byte source back to the top of the file, or opens the file anew where the source
// cannot move there (gzip, zstd). False, with error() set, when that fails.
bool LineSource::sourceToTop()
{
    if (m_reader->seekTo(0))
        return true;
    const FileStamp before = fileStamp(m_path);
    std::unique_ptr<ByteSource> again = openByteSource(m_path, &m_error, m_threads);
    if (!again || fileStamp(m_path) != before) {
        if (m_error == SourceError::None)
            m_error = SourceError::CannotOpen;
        return false;
    }
    m_reader = std::move(again);
    return true;
}

qint64 LineSource::lineToken(qint64 offset) const
{
    if (m_stream)
        return -1;
    // A source that cannot seek passes over the text up to the offset itself.
    if (!m_reader || m_reader->randomAccess() || !m_reader->canSeek())
        return offset;
    return offset > 0 ? m_reader->seekToken(offset - 1) : -1;
}

bool LineSource::seekLine(qint64 token)
{
    if (m_stream || token <= 0)
        return false;
    if (m_reader->randomAccess()) {
        if (token > m_size)
            return false;
        seekRaw(token - 1);
    } else if (!m_reader->canSeek()) {
        if (!passTo(token - 1))
            return false;
    } else {
        // The stream offsets are not known after the move: they restart at 1, never 0, so
        // that no byte-order mark is looked for.
        m_pos = m_end = 0;
        m_bufferOffset = 1;
        m_eof = !m_reader->seekTo(token);
        if (m_eof)
            return false;
        fill();
    }
    if (m_pos >= m_end || m_buffer[m_pos] != '\n')
        return false;
    ++m_pos;
    return true;
}

// Reads on to the text offset `offset`, passing over what is before it; false when the text
// ends before it or the buffer has already passed it.
SourceError LineSource::checkRest()
{
    if (!m_stream && m_reader && m_reader->checkedAtEnd()) {
        while (!m_eof) {
            m_pos = m_end;
            fill();
        }
    }
    return error();
}

bool LineSource::passTo(qint64 offset)
{
    if (offset < m_bufferOffset)
        return false;
    while (m_bufferOffset + m_end <= offset) {
        if (m_eof)
            return false;
        m_pos = m_end;
        fill();
    }
    m_pos = qsizetype(offset - m_bufferOffset);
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
    // The bytes after m_pos already searched: a line longer than a block is searched once, not
    // again after each block read behind it (fill() keeps the unread bytes in order).
    qsizetype searched = 0;
    for (;;) {
        if (m_pos < m_end) {
            char *start = m_buffer + m_pos;
            const char *nl = static_cast<const char *>(
                std::memchr(start + searched, '\n', size_t(m_end - m_pos - searched)));
            if (nl || m_eof) {
                // The unfinished line before damage is not handed out.
                if (!nl && m_error != SourceError::None)
                    return false;
                const char *stop = nl ? nl : m_buffer + m_end;
                line.offset = m_bufferOffset + m_pos;
                m_pos = (stop - m_buffer) + (nl ? 1 : 0);
                finish(line, start, stop - start, nl != nullptr);
                return true;
            }
            searched = m_end - m_pos;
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
    m_eof = !m_reader->seekTo(offset);
    if (!m_eof)
        fill();
}

void LineSource::skipByteOrderMark()
{
    if (m_bufferOffset == 0 && m_end >= 3 && std::memcmp(m_buffer, "\xEF\xBB\xBF", 3) == 0)
        m_pos = 3;
}

// Keeps the unread bytes and reads the next block after them. A line longer than the buffer
// makes it grow, to twice its size but never past what the rest of the file can need (in a
// compressed file, whose text size is not known, to at most twice the line and a block).
//
// The flags of the block are those of all the bytes in the buffer; only the bytes just read
// are looked at, so that a long line read in many blocks is looked at once.
void LineSource::fill()
{
    if (m_pos > 0) {
        std::memmove(m_buffer, m_buffer + m_pos, size_t(m_end - m_pos));
        m_bufferOffset += m_pos;
        m_end -= m_pos;
        m_lastOther = m_lastOther >= m_pos ? m_lastOther - m_pos : -1;
        m_lastCR = m_lastCR >= m_pos ? m_lastCR - m_pos : -1;
        m_pos = 0;
    }
    if (m_end == 0) // also after a seek, which empties the buffer
        m_lastOther = m_lastCR = -1;
    if (m_eof)
        return;
    if (m_end == m_capacity) {
        qsizetype capacity = m_capacity * 2;
        const qint64 rest = m_size - (m_bufferOffset + m_end); // 0 or less: the file grew
        if (m_textSizeKnown && rest > 0 && m_end + rest + 1 < capacity)
            capacity = qsizetype(m_end + rest + 1);
        // realloc moves a large block by remapping its pages, without a copy beside it.
        char *bigger = static_cast<char *>(std::realloc(m_buffer, size_t(capacity + kLinePadding)));
        if (!bigger)
            throw std::bad_alloc();
        std::memset(bigger + m_capacity, 0, size_t(capacity - m_capacity + kLinePadding));
        m_buffer = bigger;
        m_capacity = capacity;
    }
    qint64 want = m_capacity - m_end;
    if (m_firstRead > 0)
        want = qMin<qint64>(want, std::exchange(m_firstRead, -1));
    if (m_stop >= 0)
        want = qMin<qint64>(want, m_stop - (m_bufferOffset + m_end));
    const qint64 got = want > 0 ? m_reader->read(m_buffer + m_end, want) : 0;
    clearUpperVectorState();
    if (got <= 0) {
        m_eof = true;
        if (got < 0)
            m_error = m_reader->error() == SourceError::None ? SourceError::CannotOpen
                                                             : m_reader->error();
    } else {
        const char *added = m_buffer + m_end;
        if (!allAscii(added, qsizetype(got))) {
            qsizetype i = qsizetype(got) - 1;
            while (static_cast<unsigned char>(added[i]) < 0x80)
                --i;
            m_lastOther = m_end + i;
        }
        if (const void *cr = memrchr(added, '\r', size_t(got)))
            m_lastCR = static_cast<const char *>(cr) - m_buffer;
        m_end += got;
    }
    m_blockAscii = m_lastOther < 0;
    m_blockHasCR = m_lastCR >= 0;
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
            // Removed in place. The bytes freed at the end become '\r' too, so that the line
            // read again from the buffer is the same line.
            char *to = cr;
            for (const char *from = cr; from < p + n; ++from) {
                if (*from != '\r')
                    *to++ = *from;
            }
            line.size = to - p;
            std::memset(to, '\r', size_t(p + n - to));
        }
    }
}

} // namespace quorvel
