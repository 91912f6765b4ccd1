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
//
// The bytes come from a byte source (bytesource.h): a gzip, BGZF or zstd file gives the lines
// of its text. Damaged compressed data ends the lines before the damage, and error() says so.

#include "bytesource.h"

#include "vectorstate.h"

#include <QIODevice>
#include <QString>
#include <QTextStream>

#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quorvel {

// Rows between two calls of clearUpperVectorState() in the reads.
constexpr int kRowsPerVectorClear = 4096;

// The bytes a plain file's line source reads when it opens: enough for the format detection
// and bytesPerLine().
constexpr qsizetype kFirstReadBytes = qsizetype(1) << 16;

// Bytes that may be read, never used, after the end of a line, so that it can be searched in
// whole 16-byte chunks, and its fields' digits read 8 bytes at a time. A line's bytes always
// lie in the source's buffer, which has this many bytes more.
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

    // False for a path that is not a regular file or cannot be read, or a compressed file
    // damaged from its first bytes (error() says which). `stamp` gets the stamp of the file
    // opened. `blockSize`: the bytes read at a time (a plain file's first read takes
    // kFirstReadBytes). `threads` > 1: a compressed file is
    // inflated on a thread of its own.
    bool open(const QString &path, qsizetype blockSize, FileStamp *stamp = nullptr,
              int threads = 1);

    // A second line source over the same open file, from the line that starts at `offset` up
    // to the end (plain UTF-8 files only; false for the others). The two can be read on
    // different threads. Like open(), it reads only kFirstReadBytes at first; the first line
    // that needs more fills the block, on the thread that reads the lines.
    bool openPart(const LineSource &whole, qint64 offset, qsizetype blockSize);

    // No line is handed out past this byte offset, which must be the start of a line (plain
    // UTF-8 files).
    void stopAt(qint64 offset);

    // Why the lines ended early: CannotOpen for a read error, Corrupt for damaged compressed
    // data; None when they ran to the end of the file.
    SourceError error() const { return m_stream ? m_reader->error() : m_error; }

    // The text of a gzip member is checked against its CRC only at the member's end, a zstd
    // frame's against its checksum at the frame's end: a row refused in it may be damage.
    // Reads the rest of such a file and returns error(); for the other kinds, whose data is
    // checked before it is handed out, error() as it is.
    SourceError checkRest();

    // The text offsets are the file's own (a plain file): the file can be cut into parts read
    // on their own (openPart(), lineAfter()).
    bool randomAccess() const { return m_reader && m_reader->randomAccess() && !m_stream; }

    // size() is the size of the text, not an estimate.
    bool textSizeKnown() const { return m_textSizeKnown; }

    // True when the file holds no text at all (QTextStream::atEnd before the first line).
    bool isEmpty() const { return m_stream ? m_stream->atEnd() : m_empty; }

    // False for files read through QTextStream: their lines have no byte offsets.
    bool hasOffsets() const { return !m_stream; }

    // The text offset of the next line (in a plain file, or before any seek).
    qint64 position() const { return m_bufferOffset + m_pos; }

    // The size of the text: exact for a plain file, an estimate for a compressed one.
    qint64 size() const { return m_size; }

    // The byte offset of the first line that starts after `offset` in a plain file, or -1
    // when none starts within a few megabytes of it (for cutting the file into stretches).
    qint64 lineAfter(qint64 offset) const;

    // The average line length in the first block, to size the result lists.
    double bytesPerLine() const;

    // Back to the first line.
    void rewind();

    // A token for the line that starts at text offset `offset` (one already handed out), from
    // which seekLine() resumes there in a later source over the unchanged file. For a plain,
    // gzip or zstd file the offset itself; for a BGZF file the virtual offset of the line end
    // before it; -1 when there is none.
    qint64 lineToken(qint64 offset) const;

    // Moves to the line of a token from lineToken(). False when no line starts there. A gzip
    // or zstd file cannot seek: its text is read and passed over up to there. After a BGZF
    // seek the lines carry no offsets.
    bool seekLine(qint64 token);

    Q_ALWAYS_INLINE bool next(Line &line)
    {
        // The common cases: a whole ASCII line in the block, ended by "\n" or "\r\n".
        if (m_pos < m_end && m_blockAscii) {
            const char *start = m_buffer + m_pos;
            const char *nl = findNewline(start, m_buffer + m_end);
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
    // The first '\n' in [p, end), or null. Most lines are short: their first 32 bytes are
    // searched inline, in 16-byte chunks that may reach into the buffer's padding; longer
    // lines go on with memchr.
    Q_ALWAYS_INLINE static const char *findNewline(const char *p, const char *end)
    {
#ifdef __SSE2__
        const __m128i newline = _mm_set1_epi8('\n');
        for (int chunk = 0; chunk < 2; ++chunk, p += 16) {
            if (p >= end)
                return nullptr;
            const unsigned mask = unsigned(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), newline)));
            if (mask != 0) {
                const char *hit = p + qCountTrailingZeroBits(mask);
                return hit < end ? hit : nullptr;
            }
        }
        if (p >= end)
            return nullptr;
#endif
        return static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
    }

    bool nextSlow(Line &line);
    bool startBuffer(qsizetype blockSize, qsizetype firstRead = -1);
    bool reopen();
    bool sourceToTop();
    void seekRaw(qint64 offset);
    bool passTo(qint64 offset);
    void skipByteOrderMark();
    void fill();
    void finish(Line &line, char *p, qsizetype n, bool hasNewline);

    std::unique_ptr<ByteSource> m_reader;
    QString m_path;
    int m_threads = 1;
    SourceError m_error = SourceError::None;
    std::unique_ptr<QIODevice> m_device;   // over m_reader, for files in UTF-16 or UTF-32
    std::unique_ptr<QTextStream> m_stream; // over m_device
    char *m_buffer = nullptr;              // m_capacity bytes and kLinePadding more
    qsizetype m_capacity = 0;
    qsizetype m_pos = 0;
    qsizetype m_end = 0;
    qint64 m_bufferOffset = 0;
    qint64 m_size = 0;
    qint64 m_stop = -1;         // stopAt(), or -1
    qsizetype m_firstRead = -1; // the next fill()'s most bytes, once; -1: the buffer's room
    bool m_textSizeKnown = true;
    bool m_eof = false;
    bool m_empty = false;
    // The last byte beyond ASCII and the last '\r' in the buffer's bytes, or -1.
    qsizetype m_lastOther = -1;
    qsizetype m_lastCR = -1;
    bool m_blockAscii = true;
    bool m_blockHasCR = false;
};

} // namespace quorvel
