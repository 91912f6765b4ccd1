/*
 * Converts paths between QString and the bytes that system calls take, tells files apart by device
 * and inode, and writes output so that a regular file is replaced only once its new content is
 * complete. Paths reach the system through nativePath, and pathFromNative is its counterpart, so a
 * name that is not valid UTF-8 survives the way through a QString. writeWhole hands an open device
 * to the caller's callback and returns the reason of a failure as text, empty on success.
 */
#include "filesystem.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// These code units are low surrogates. Valid UTF-8 never decodes to a lone one, so an escaped byte
// cannot be mistaken for a real character.
constexpr char16_t kEscapeBase = 0xDC00; // + the byte, for bytes 0x80 to 0xFF

// Expects a code point that is no surrogate. U+00E9, for example, becomes C3 (C0 | 3) and A9 (80 |
// 29).
void appendUtf8(QByteArray *out, char32_t c)
{
    if (c < 0x80) {
        out->append(char(c));
    } else if (c < 0x800) {
        out->append(char(0xC0 | (c >> 6)));
        out->append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->append(char(0xE0 | (c >> 12)));
        out->append(char(0x80 | ((c >> 6) & 0x3F)));
        out->append(char(0x80 | (c & 0x3F)));
    } else {
        out->append(char(0xF0 | (c >> 18)));
        out->append(char(0x80 | ((c >> 12) & 0x3F)));
        out->append(char(0x80 | ((c >> 6) & 0x3F)));
        out->append(char(0x80 | (c & 0x3F)));
    }
}

// The length of the valid UTF-8 sequence at `p` (at most `left` bytes) and its code point, or 0
// when the bytes there are no valid sequence (overlong forms and surrogates included).
int utf8Sequence(const unsigned char *p, qsizetype left, char32_t *c)
{
    const unsigned char b = p[0];
    int length = 0;
    char32_t value = 0;
    char32_t least = 0;
    // C0 and C1 could only start overlong forms, and F5 and above would pass U+10FFFF, so none of
    // them is taken as a first byte.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2, value = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3, value = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4, value = b & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Comes before the loop, which would otherwise read past the end of a name cut off inside a
    // sequence.
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    // The first byte alone does not rule these out: E0 80 80 gives 0, below 0x800, and ED A0 80
    // gives the surrogate D800.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *c = value;
    return length;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

// The permissions a new file gets: 0666 less the process's umask, read without changing it
// (umask() would change it for every thread for a moment).
mode_t newFileMode()
{
    // Worked out at the first call and kept, so a later change of the umask is not seen.
    static const mode_t mode = [] {
        // Stays in force when the status file cannot be opened or has no Umask line; new files
        // then get 0644.
        mode_t mask = 022;
        if (FILE *status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, status)) {
                unsigned value = 0;
                if (std::sscanf(line, "Umask: %o", &value) == 1) {
                    mask = mode_t(value);
                    break;
                }
            }
            std::fclose(status);
        }
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// Runs `write` into the open descriptor. Returns the reason of a failure, or an empty string.
QString writeInto(int fd, const std::function<bool(QIODevice &)> &write)
{
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return file.errorString();
    bool written = false;
    try {
        // The flush brings out errors of bytes still in QFile's buffer; left to the destructor,
        // they would go unreported.
        written = write(file) && file.flush();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("not enough memory");
    }
    if (written)
        return QString();
    // Without a device error, it was the callback itself that gave up.
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return QStringLiteral("the content could not be made");
}

} // namespace

QByteArray nativePath(const QString &path)
{
    QByteArray out;
    out.reserve(path.size());
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && path.at(i + 1).isLowSurrogate()) {
            appendUtf8(&out, QChar::surrogateToUcs4(u, path.at(i + 1).unicode()));
            ++i;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            // Tested before the general surrogate case, which would turn these escapes into
            // U+FFFD. U+DCE9 goes back to the single byte E9.
            out.append(char(u - kEscapeBase));
        } else if (QChar::isSurrogate(u)) {
            appendUtf8(&out, 0xFFFD);
        } else {
            appendUtf8(&out, u);
        }
    }
    return out;
}

QString pathFromNative(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (p[i] < 0x80) {
            out.append(QChar(char16_t(p[i])));
            ++i;
            continue;
        }
        char32_t c = 0;
        const int length = utf8Sequence(p + i, n - i, &c);
        if (length == 0) {
            // Only one byte is escaped, so decoding starts afresh at the next and a valid
            // character after a stray byte is kept.
            out.append(QChar(char16_t(kEscapeBase + p[i])));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
        i += length;
    }
    return out;
}

// stat follows symbolic links, so a link has the identity of its target. Nothing is returned for a
// path that is empty or cannot be examined.
std::optional<FileIdentity> fileIdentity(const QString &path)
{
    const QByteArray name = nativePath(path);
    struct stat st;
    if (name.isEmpty() || ::stat(name.constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

bool isSameFile(const QString &a, const QString &b)
{
    // Two missing files must not count as the same, though two empty optionals compare equal.
    const std::optional<FileIdentity> first = fileIdentity(a);
    return first && first == fileIdentity(b);
}

// A key that is equal for two spellings of one output, even before the file exists: "a.txt" and
// "./a.txt" both give the current folder's identity plus "/a.txt". It is empty when the folder
// cannot be examined either.
QByteArray outputKey(const QString &path)
{
    const auto key = [](const char *kind, const FileIdentity &id) {
        return QByteArray(kind) + QByteArray::number(id.device) + ':' +
               QByteArray::number(id.inode);
    };
    if (const std::optional<FileIdentity> id = fileIdentity(path))
        return key("file:", *id);
    const QByteArray name = nativePath(path);
    const std::optional<FileIdentity> folder = fileIdentity(pathFromNative(folderOf(name)));
    if (!folder)
        return QByteArray();
    return key("new:", *folder) + '/' + name.mid(name.lastIndexOf('/') + 1);
}

QString systemError(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

QString writeWhole(const QString &path, const std::function<bool(QIODevice &)> &write)
{
    QByteArray name = nativePath(path);
    if (name.isEmpty())
        return systemError(ENOENT);

    struct stat st;
    const bool exists = ::stat(name.constData(), &st) == 0;
    // ENOENT goes on: the file is new, or its folder is missing, which mkostemp then reports.
    if (!exists && errno != ENOENT)
        return systemError(errno); // a name too long, a folder that cannot be searched
    if (exists && S_ISDIR(st.st_mode))
        return systemError(EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a FIFO is written as it is: replacing it would take it from the system.
        // O_NONBLOCK: a FIFO that no process reads is refused at once instead of waited for.
        int fd;
        do {
            fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            if (errno == ENXIO && S_ISFIFO(st.st_mode))
                return QStringLiteral("no process reads the FIFO");
            return systemError(errno);
        }
        // Blocking is restored once the open has succeeded, so that a slow reader makes writes
        // wait instead of failing with EAGAIN.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        const QString error = writeInto(fd, write);
        ::close(fd);
        return error;
    }

    // A symbolic link stays; the file it leads to is replaced.
    if (exists) {
        // rename would replace the link itself, so the name becomes that of the real file, and the
        // temporary file goes into that file's folder.
        if (char *real = ::realpath(name.constData(), nullptr)) {
            name = QByteArray(real);
            std::free(real);
        }
    }
    // In the target's own folder, because rename cannot move a file across file systems.
    QByteArray temporary = folderOf(name) + "/.quorvel-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    ::fchmod(fd, exists ? (st.st_mode & 07777) : newFileMode());
    QString error = writeInto(fd, write);
    // close can report a write error that came late, so it is checked before the rename; an
    // earlier error is kept as the reason.
    if (::close(fd) != 0 && error.isEmpty())
        error = systemError(errno);
    // rename swaps the file in one step: whoever opens the name finds the old content or the new,
    // never a part.
    if (error.isEmpty() && ::rename(temporary.constData(), name.constData()) != 0)
        error = systemError(errno);
    if (!error.isEmpty())
        ::unlink(temporary.constData());
    return error;
}

} // namespace quorvel
