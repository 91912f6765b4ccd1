#pragma once

// Lines out of a data file's bytes, as QTextStream over the file opened in text mode gives
// them: UTF-8 with a byte-order mark at the very start dropped (one anywhere else is kept),
// every '\r' removed, lines cut at '\n'. Files that start with a UTF-16 or UTF-32 byte-order
// mark are read through QTextStream itself.
//
// The bytes are read in large blocks into one buffer and handed out where they lie. A line of
// plain ASCII is given as bytes with its '\r' removed in place; a line with other bytes is
// given raw, to be decoded only where a field of it is needed. The buffer grows only as far
// as a line needs and the file holds, so the memory of a read stays near its longest line.

#include <QIODevice>
#include <QString>
#include <QTextStream>

#include <cstring>
#include <memory>

namespace quorvel {

// Identifies the file content an offset table was taken from. The inode and the
// status-change time are in it because no user tool can set them back: a file rewritten in
// place with its size and modification time restored (touch -r, cp -p, rsync -t) still
// differs.
struct FileStamp
{
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const FileStamp &) const = default;
};

// The stamp of the file at `path` as it is now (a default stamp when there is none).
FileStamp fileStamp(const QString &path);

// Where a line source's bytes come from: one small interface, so that other kinds of file
// plug in under the lines.
class ByteReader
{
public:
    virtual ~ByteReader() = default;
    // Up to n bytes into buf: fewer only at the end. 0 at the end, -1 on an error.
    virtual qint64 read(char *buf, qint64 n) = 0;
    // Resumes at a byte offset of the stream. False when it cannot.
    virtual bool seek(qint64 offset) = 0;
    // The size of the stream (for sizing buffers and lists).
    virtual qint64 size() const = 0;
};

// A regular file, opened without ever blocking; null for anything else (a FIFO, a device, a
// socket, a folder, a symlink to one of those) or a file that cannot be opened. `stamp` gets
// the stamp of the file opened.
std::unique_ptr<ByteReader> openPlainFile(const QString &path, FileStamp *stamp);

// Bytes that may be read, never used, after the end of a line, so that it can be searched in
// whole 16-byte chunks.
constexpr qsizetype kLinePadding = 64;

struct Line
{
    enum Kind : unsigned char {
        Ascii, // data, size: the bytes, '\r' removed, no line end
        Utf8,  // data, size: the raw bytes of a line with bytes beyond ASCII, '\r' kept
        Text,  // text: a line of a UTF-16 or UTF-32 file
    };
    const char *data = nullptr;
    qsizetype size = 0;
    Kind kind = Ascii;
    bool newline = false; // Utf8: a '\n' follows the line (ends a broken sequence at its end)
    QString text;
    qint64 offset = 0; // byte offset of the line's start in the file (Ascii and Utf8)

    bool isEmpty() const
    {
        return kind == Ascii ? size == 0 : kind == Text ? text.isEmpty() : utf8IsEmpty();
    }

private:
    bool utf8IsEmpty() const;
};

inline bool allAscii(const char *p, qsizetype n)
{
    unsigned char acc = 0;
    for (qsizetype i = 0; i < n; ++i)
        acc |= static_cast<unsigned char>(p[i]);
    return acc < 0x80;
}

// The text of bytes of a Utf8 line as the stream decodes them, '\r' removed. `terminated`:
// an ASCII byte (a delimiter or the line end) follows `end` and ends a broken sequence there,
// as it does in the stream; without it (the end of the file) an unfinished sequence is dropped.
QString decodeUtf8(const char *begin, const char *end, bool terminated);

class LineSource
{
public:
    LineSource();
    LineSource(const LineSource &) = delete;
    LineSource &operator=(const LineSource &) = delete;
    ~LineSource();

    // False for a path that is not a regular file or cannot be read. `stamp` gets the stamp
    // of the file opened. `blockSize`: the bytes read at a time.
    bool open(const QString &path, qsizetype blockSize, FileStamp *stamp = nullptr);

    // True when the file holds no text at all (QTextStream::atEnd before the first line).
    bool isEmpty() const { return m_stream ? m_stream->atEnd() : m_empty; }

    // False for files read through QTextStream: their lines have no byte offsets.
    bool hasOffsets() const { return !m_stream; }

    qint64 size() const { return m_size; }

    // The average line length in the first block, to size the result lists.
    double bytesPerLine() const;

    // Back to the first line.
    void rewind();

    // Moves to the line that starts at `offset` (> 0). False when no line starts there.
    bool seekLine(qint64 offset);

    bool next(Line &line)
    {
        // The common cases: a whole ASCII line in the block, ended by "\n" or "\r\n".
        if (m_pos < m_end && m_blockAscii) {
            const char *start = m_buffer + m_pos;
            const char *nl =
                static_cast<const char *>(std::memchr(start, '\n', size_t(m_end - m_pos)));
            if (nl) {
                const char *stop = nl;
                if (m_blockHasCR && nl > start && nl[-1] == '\r')
                    --stop;
                if (!m_blockHasCR || !std::memchr(start, '\r', size_t(stop - start))) {
                    line.kind = Line::Ascii;
                    line.data = start;
                    line.size = stop - start;
                    line.offset = m_bufferOffset + m_pos;
                    m_pos = (nl - m_buffer) + 1;
                    return true;
                }
            }
        }
        return nextSlow(line);
    }

private:
    bool nextSlow(Line &line);
    void seekRaw(qint64 offset);
    void skipByteOrderMark();
    void fill();
    void finish(Line &line, char *p, qsizetype n, bool hasNewline);

    std::unique_ptr<ByteReader> m_reader;
    std::unique_ptr<QIODevice> m_device;   // over m_reader, for files in UTF-16 or UTF-32
    std::unique_ptr<QTextStream> m_stream; // over m_device
    char *m_buffer = nullptr;              // m_capacity bytes and kLinePadding more
    qsizetype m_capacity = 0;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    qint64 m_bufferOffset = 0;
    qint64 m_size = 0;
    bool m_eof = false;
    bool m_empty = false;
    bool m_blockAscii = true;
    bool m_blockHasCR = false;
};

} // namespace quorvel
