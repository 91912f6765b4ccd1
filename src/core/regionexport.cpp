#include "regionexport.h"

#include "hugepages.h"
#include "streamnumber.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QStringEncoder>

#include <charconv>
#include <cstring>
#include <functional>

namespace quorvel {

namespace {

char *writeInt(char *out, int v)
{
    return std::to_chars(out, out + 12, v).ptr;
}

} // namespace

QByteArray regionTable(const QString &tag, const QList<int> &pos, const QList<double> &value)
{
    static constexpr char kHeader[] = "Chr\tPosition\tP\t-log10(P)\n";
    // The label is encoded as the stream encodes it, lone surrogates becoming U+FFFD. The
    // tab after it is encoded along with it: a label ending in a high surrogate is then
    // finished by the same character that follows it in the stream.
    QStringEncoder encoder(QStringConverter::Utf8);
    const QByteArray lead = encoder(tag + QLatin1Char('\t'));

    const qsizetype lines = qMin(pos.size(), value.size());
    const qsizetype lineBound = lead.size() + 12 + 2 * (kMaxNumberChars + 1);
    QByteArray out;
    // Most lines are far shorter than lineBound; room grows as needed below.
    out.resize(qsizetype(sizeof kHeader - 1) + lines * (lead.size() + 36) + lineBound);
    adviseHugePages(out.data(), out.size());
    char *p = out.data();
    std::memcpy(p, kHeader, sizeof kHeader - 1);
    p += sizeof kHeader - 1;
    for (qsizetype i = 0; i < lines; ++i) {
        if (out.size() - (p - out.constData()) < lineBound) {
            const qsizetype used = p - out.constData();
            out.resize(2 * out.size() + lineBound);
            adviseHugePages(out.data(), out.size());
            p = out.data() + used;
        }
        std::memcpy(p, lead.constData(), size_t(lead.size()));
        p += lead.size();
        p = writeInt(p, pos[i]);
        *p++ = '\t';
        p = writePValueText(p, value[i]);
        *p++ = '\t';
        p = writeStreamNumber(p, value[i]);
        *p++ = '\n';
    }
    out.truncate(p - out.constData());
    return out;
}

QString tableFileName(const QString &name)
{
    if (name.contains(QLatin1String(".txt")))
        return name;
    return name + QLatin1String(".txt");
}

namespace {

// Writes a file through `write` into a temporary file that replaces the target once complete.
// An existing target that is no regular file (a device, a pipe) cannot be replaced that way:
// it is written straight.
bool writeWhole(const QString &path, const std::function<bool(QIODevice &)> &write)
{
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        return write(file) && file.flush();
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The last part of what is written waits in the file's buffer; commit() would rename the
    // file over the target even when writing that part out fails, so it is written here.
    if (!write(file) || !file.flush()) {
        file.cancelWriting();
        file.commit(); // removes the temporary file
        return false;
    }
    return file.commit();
}

} // namespace

bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    return writeWhole(path, [&](QIODevice &file) { return file.write(bytes) == bytes.size(); });
}

bool savePngWhole(const QImage &image, const QString &path)
{
    return writeWhole(path, [&](QIODevice &file) {
        QImageWriter writer(&file, "png");
        return writer.write(image);
    });
}

bool isSameFile(const QString &a, const QString &b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

QString imageFileName(const QString &tableName)
{
    const qsizetype fileStart = tableName.lastIndexOf(QLatin1Char('/')) + 1;
    qsizetype stop = tableName.indexOf(QLatin1Char('.'), fileStart);
    if (stop < 0)
        stop = tableName.size();
    return tableName.left(stop) + QLatin1String(".png");
}

} // namespace quorvel
