#pragma once

// File names as the file system holds them, the identity of a file, and writing a file whole.
//
// Linux file names are bytes. Qt's own file calls take them as UTF-8, so a name that is not
// valid UTF-8 ("r\xe9sultats.txt", from a Latin-1 folder) could neither be opened nor written
// under its own name. The program keeps such a byte in its QString as a lone low surrogate,
// U+DC80 + (byte - 0x80), which no valid UTF-8 name can yield, and turns it back into the byte
// wherever the name reaches the system.

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QIODevice>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

// The name's bytes: UTF-8, with each escaped byte restored.
QByteArray nativePath(const QString &path);
// The name as text: UTF-8 decoded, each byte that is no part of valid UTF-8 escaped.
QString pathFromNative(QByteArrayView bytes);

struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

inline size_t qHash(const FileIdentity &id, size_t seed = 0)
{
    return ::qHash(id.device, seed) ^ ::qHash(id.inode, seed + 1);
}

// The identity of the file a path reaches, after its links; none when nothing is there.
std::optional<FileIdentity> fileIdentity(const QString &path);

// True when both paths reach one existing file, however they reach it (a relative path, a
// symbolic link, ".." in between, another hard link).
bool isSameFile(const QString &a, const QString &b);

// A key that two names of one output share: the file's identity when it exists, else its
// folder's identity and its own name. Empty when the folder does not exist.
QByteArray outputKey(const QString &path);

// Writes the whole content of the file at `path` through `write`, which writes into the
// device it is given and returns false on failure. A regular file (or a new one) is written
// into a temporary file beside it and renamed over it once complete, so that a failed write
// leaves the old file as it was and no part of the new one. An existing target that is no
// regular file (a device, a FIFO with a reader) is written straight and never replaced; a FIFO
// that no process reads is refused rather than waited for. Returns an empty string, or the
// reason of the failure ("No space left on device", "File name too long", "not enough memory",
// ...).
QString writeWhole(const QString &path, const std::function<bool(QIODevice &)> &write);

// The reason of the last failed system call, as the C library words it.
QString systemError(int error);

} // namespace quorvel
