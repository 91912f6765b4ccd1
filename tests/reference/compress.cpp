/*
 * Compresses bytes held in memory into gzip, BGZF or zstd data and returns the result as a byte
 * array. The functions that take cuts share one scheme: cuts are ascending offsets into the data,
 * the data's size is appended as the last end, and an end not beyond the previous one adds no
 * piece. With 10 bytes and cuts 4, 4 the pieces are 0 to 4 and 4 to 10. A failure they check for
 * ends the program through qFatal.
 */
#include "compress.h"

#include <QFile>
#include <QTemporaryDir>

#include <htslib/bgzf.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>

namespace reference {

QByteArray gzipMember(const QByteArray &data, int level, bool nameAndExtra)
{
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
    if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("compress: deflateInit2 failed");
    // zlib keeps only pointers to the header, name and extra field, so all three must live until
    // deflate has written them.
    gz_header header{};
    char name[] = "rows.txt";
    unsigned char extra[] = {'X', 'Y', 3, 0, 1, 2, 3};
    if (nameAndExtra) {
        header.name = reinterpret_cast<Bytef *>(name);
        header.extra = extra;
        header.extra_len = sizeof extra;
        deflateSetHeader(&zs, &header);
    }
    // Asked for after the header is set, so that the bound counts the name and extra field; the
    // single Z_FINISH call needs all its room at once.
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END)
        qFatal("compress: deflate did not finish");
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Goes through a temporary file, since bgzf_open writes to a path. Cuts must not exceed the data's
// size.
QByteArray bgzf(const QByteArray &data, const QList<qsizetype> &cuts, bool eofBlock)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("x.bgz")));
    BGZF *fp = bgzf_open(path.constData(), "w6");
    if (!fp)
        qFatal("compress: bgzf_open failed");
    qsizetype at = 0;
    QList<qsizetype> ends = cuts;
    ends.append(data.size());
    for (qsizetype end : ends) {
        if (end > at && bgzf_write(fp, data.constData() + at, size_t(end - at)) < 0)
            qFatal("compress: bgzf_write failed");
        // Ends the current block, so that a block boundary falls at each cut.
        if (bgzf_flush(fp) != 0)
            qFatal("compress: bgzf_flush failed");
        at = std::max(at, end);
    }
    // Closing appends the end-of-file block, so the file is read back only afterwards.
    bgzf_close(fp);
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("compress: cannot read back the BGZF file");
    QByteArray bytes = file.readAll();
    static const QByteArray eof =
        QByteArray::fromHex("1f8b08040000000000ff0600424302001b0003000000000000000000");
    if (!eofBlock) {
        if (!bytes.endsWith(eof))
            qFatal("compress: htslib wrote no end-of-file block");
        bytes.chop(eof.size());
    }
    return bytes;
}

QByteArray gzipMembers(const QByteArray &data, const QList<qsizetype> &cuts)
{
    QByteArray out;
    qsizetype at = 0;
    QList<qsizetype> ends = cuts;
    ends.append(data.size());
    for (qsizetype end : ends) {
        if (end > at) {
            out += gzipMember(data.mid(at, end - at));
            at = end;
        }
    }
    // Empty data yields no piece; one empty member keeps the result a valid gzip file.
    return out.isEmpty() ? gzipMember(QByteArray()) : out;
}

QByteArray zstdFrame(const QByteArray &data, int level, bool checksum, bool contentSize)
{
    ZSTD_CCtx *cctx = ZSTD_createCCtx();
    if (!cctx)
        qFatal("compress: ZSTD_createCCtx failed");
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, checksum ? 1 : 0);
    QByteArray out(qsizetype(ZSTD_compressBound(size_t(data.size()))) + 64, '\0');
    size_t written;
    if (contentSize) {
        written = ZSTD_compress2(cctx, out.data(), size_t(out.size()), data.constData(),
                                 size_t(data.size()));
    } else {
        // Streamed with no size pledged: the frame header carries no content size.
        ZSTD_inBuffer in{data.constData(), size_t(data.size()), 0};
        ZSTD_outBuffer o{out.data(), size_t(out.size()), 0};
        size_t left;
        do {
            // Returns the number of bytes still to be flushed; 0 means the frame is complete.
            left = ZSTD_compressStream2(cctx, &o, &in, ZSTD_e_end);
        } while (!ZSTD_isError(left) && left != 0);
        // An error code travels in `written`, so one check after the context is freed serves both
        // branches.
        written = ZSTD_isError(left) ? left : o.pos;
    }
    ZSTD_freeCCtx(cctx);
    if (ZSTD_isError(written))
        qFatal("compress: zstd failed: %s", ZSTD_getErrorName(written));
    out.resize(qsizetype(written));
    return out;
}

QByteArray zstdFrames(const QByteArray &data, const QList<qsizetype> &cuts)
{
    QByteArray out;
    qsizetype at = 0;
    QList<qsizetype> ends = cuts;
    ends.append(data.size());
    for (qsizetype end : ends) {
        if (end > at) {
            out += zstdFrame(data.mid(at, end - at));
            at = end;
        }
    }
    return out.isEmpty() ? zstdFrame(QByteArray()) : out;
}

// Only the low four bits of `variant` count: 17 gives the magic number 0x184d2a51, stored as 51 2a
// 4d 18, then the payload's size in four bytes.
QByteArray zstdSkippable(const QByteArray &payload, int variant)
{
    QByteArray out;
    const auto little = [&out](quint32 value) {
        for (int i = 0; i < 4; ++i)
            out += char(value >> (8 * i));
    };
    little(0x184d2a50u + quint32(variant & 15));
    little(quint32(payload.size()));
    return out + payload;
}

// Size 10 and step 4 give 4 and 8; size 8 gives only 4, as the end itself is no cut. The step must
// be positive, or the loop would not advance.
QList<qsizetype> everyBytes(qsizetype size, qsizetype step)
{
    QList<qsizetype> cuts;
    for (qsizetype at = step; at < size; at += step)
        cuts.append(at);
    return cuts;
}

} // namespace reference
