#pragma once

// Compressed copies of test files, written with zlib and htslib so that the layout (member
// boundaries, BGZF block sizes) is chosen by the test.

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

// Cuts every `step` bytes of a text of `size` bytes.
QList<qsizetype> everyBytes(qsizetype size, qsizetype step);

} // namespace reference
