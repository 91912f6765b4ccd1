#pragma once

// Where the bytes of a data file come from: a plain file, a gzip, BGZF or zstd file, behind one
// interface that gives the decompressed text in blocks and lets a later read resume where an
// earlier one passed.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace quorvel {

enum class SourceError { None, CannotOpen, Corrupt };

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

// A plain file, a gzip file (one or more members, read whole as `gzip -dc` does), a BGZF file
// or a zstd file (one or more frames, skippable frames among them, read whole as `zstd -dc`
// does). The kind is found from the content (the gzip magic bytes 1f 8b, the zstd frame magic
// 28 b5 2f fd or a skippable frame's 5? 2a 4d 18), never from the name. Reads give the
// decompressed text.
//
// Damaged compressed data (a truncated stream, a bad CRC, length or checksum, a broken member
// or frame header, bytes after the last member other than zero padding, any bytes after the
// last zstd frame) ends the stream with read() == -1 and error() == Corrupt, after the bytes
// that were good; it never looks like a short file. A BGZF file that ends on a block boundary
// without the empty end-of-file block is read as gzip and bgzip read it: whole (it is a valid
// gzip file). `zstd -dc` refuses zero padding after the last frame, and so does this.
//
// Readers go by what a source can do (the capabilities below), never by its kind: the
// defaults are those of a kind read from the top to the end whose text is checked at the end
// of each member or frame, so that such a kind declares nothing but its reads.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // The kind the sniffer found, for tests and diagnostics.
    enum class Kind { Plain, Gzip, Bgzf, Zstd };
    virtual Kind kind() const = 0;
    // Up to n bytes into buf. Returns the count, 0 at the end, -1 on an error (error() says
    // which: a read error is CannotOpen; damaged compressed data is Corrupt). Once it has
    // returned -1 it keeps doing so. Throws std::bad_alloc when memory runs out, also where it
    // ran out on the thread that inflates ahead.
    virtual qint64 read(char *buf, qint64 n) = 0;
    virtual SourceError error() const = 0;

    // The file's size on disk.
    virtual qint64 fileSize() const = 0;
    // The size of the text, for sizing buffers and lists: exact when textSizeKnown(), else an
    // estimate (summary statistics compress about five to one).
    virtual qint64 textSizeHint() const { return fileSize() * 5; }
    virtual bool textSizeKnown() const { return false; }

    // True when the text offsets are the file's own offsets: a seek token is the offset
    // itself, any offset up to the size can be sought, and twin() gives second sources.
    virtual bool randomAccess() const { return false; }
    // False for the kinds that are only read from the top to the end (gzip, zstd): a reader
    // that wants a later offset reads up to it and passes over the text before it.
    virtual bool canSeek() const { return false; }
    // A token from which seekTo() resumes reading at `streamOffset`, an offset in the
    // decompressed stream that this source has already passed (0 up to the count of bytes
    // read() has returned). Plain: the byte offset itself. BGZF: the virtual offset
    // ((compressed block address << 16) | offset in the block). Gzip, zstd: -1 (no seek). -1
    // too for an offset not yet passed, and on a BGZF source that seekTo() moved elsewhere
    // than the top (its stream offsets are no longer known).
    virtual qint64 seekToken(qint64 streamOffset) const
    {
        Q_UNUSED(streamOffset);
        return -1;
    }
    // Resumes at a token from seekToken() of an earlier source on the same (unchanged) file.
    // Returns false when it cannot (a source that cannot seek, a negative or impossible token);
    // then the caller reads from the top. After a failed seekTo() the source stays where it
    // was, except a BGZF source whose seek failed mid-way: that one reports Corrupt.
    virtual bool seekTo(qint64 token)
    {
        Q_UNUSED(token);
        return false;
    }
    // True for the kinds whose text is handed out before it is checked (gzip's CRC and length,
    // zstd's content checksum are checked at the end of each member or frame): a row refused
    // in such a text may be damage, which only reading on to the end tells.
    virtual bool checkedAtEnd() const { return true; }
    // A second source over the same open file, reading on its own from `offset` (sources with
    // random access only: null for the others). The two may be read on different threads.
    virtual std::unique_ptr<ByteSource> twin(qint64 offset) const
    {
        Q_UNUSED(offset);
        return nullptr;
    }
};

// Reads up to n bytes from `fd`, at the file offset `at` (pread) or, with `at` < 0, at the file
// position; interrupted calls are retried, so the count is short only at the end. -1 on a read
// error.
qint64 readFully(int fd, void *buf, qint64 n, qint64 at = -1);

// What the sniffer asks of each kind (plainsource.h and the compressed kinds' headers): whether
// a file is of the kind, from its first bytes (`head`, `got` of them, up to kSniffBytes) and
// the descriptor to read more, and a source over the file. open() takes the descriptor, open at
// the file's top: the source owns it, and where no source is made (null with `error` set, or
// std::bad_alloc thrown) open() has closed it.
enum class Sniff { No, Yes, BrokenHeader, ReadFailed };
constexpr qint64 kSniffBytes = 12;
struct SourceKind
{
    Sniff (*sniff)(int fd, const unsigned char *head, qint64 got);
    std::unique_ptr<ByteSource> (*open)(int fd, qint64 size, int threads, SourceError *error);
    // The suffix of the kind's usual file names ("gz"), or null (plain). The reads never go by
    // it; the file dialogs show such files, and output names leave it out.
    const char *suffix;
};

// The usual suffixes of the compressed kinds, gzip's first ("gz", "bgz", "zst").
QStringList compressedSuffixes();

// Opens `path` without ever blocking: a path that is not a regular file (FIFO, device,
// socket, directory, a symlink to any of those) is refused with CannotOpen, as is a file that
// cannot be opened. A gzip/BGZF file whose first member's header is broken: Corrupt (a zstd
// file's broken frame header is found by the first read). `threads` > 1 lets a compressed
// file be inflated on a thread of its own, ahead of the reads (one thread: on two cores the
// other one parses what the reads return). `stamp` gets the stamp of the file opened.
std::unique_ptr<ByteSource> openByteSource(const QString &path, SourceError *error, int threads = 1,
                                           FileStamp *stamp = nullptr);

// The command line also reads data that can be read only once: standard input ("-"), a FIFO, a
// pipe such as a process substitution (<(zcat f.gz)), a terminal as standard input. The readers
// open a file several times and seek in it, so such an input is read once, whole, into an unlinked
// temporary file (in $TMPDIR, or /tmp), and from then on openByteSource() and fileStamp() of
// `name` read that copy; standard input that is a regular file is read in place. Other names
// (regular files, folders, devices other than standard input's, missing files) are left to be
// read, or refused, as they are. Returns the message of a failed copy (an input that cannot be
// read, a full temporary folder), else an empty string. The window never calls it: it keeps
// refusing files that are not regular.
QString keepInputCopy(const QString &name);

} // namespace quorvel
