#pragma once

// Compressed copies of test files, written with zlib, htslib and libzstd so that the layout
// (member boundaries, BGZF block sizes, zstd frames) is chosen by the test.

#include <QByteArray>
#include <QList>

namespace reference {

// One gzip member of `data` at `level`, optionally with a file name and an extra field in its
// header.
QByteArray gzipMember(const QByteArray &data, int level = 6, bool nameAndExtra = false);

// `data` as gzip members one after the other, a member ending at each of `cuts` (offsets into
// data), as `cat a.gz b.gz` makes them.
QByteArray gzipMembers(const QByteArray &data, const QList<qsizetype> &cuts);

// BGZF of `data` written by htslib, with a block ended at each of `cuts` (offsets into data)
// besides the ones htslib makes every 64 KiB; with or without the empty end-of-file block.
QByteArray bgzf(const QByteArray &data, const QList<qsizetype> &cuts = {}, bool eofBlock = true);

// One zstd frame of `data` at `level`, with or without the content checksum, and with or
// without the text's size in the frame header (a writer that streams, as PLINK 2 does, leaves
// it out).
QByteArray zstdFrame(const QByteArray &data, int level = 3, bool checksum = true,
                     bool contentSize = true);

// `data` as zstd frames (with checksums) one after another, a frame ending at each of `cuts`
// (offsets into data), as `cat a.zst b.zst` makes them.
QByteArray zstdFrames(const QByteArray &data, const QList<qsizetype> &cuts);

// A zstd skippable frame holding `payload`, its magic number 0x184d2a50 + `variant` (0 to 15).
QByteArray zstdSkippable(const QByteArray &payload, int variant = 0);

// Cuts every `step` bytes of a text of `size` bytes.
QList<qsizetype> everyBytes(qsizetype size, qsizetype step);

} // namespace reference
