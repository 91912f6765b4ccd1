#include "regionexport.h"

#include "filesystem.h"
#include "hugepages.h"
#include "pngwriter.h"
#include "streamnumber.h"

#include <QStringEncoder>

#include <charconv>
#include <cstring>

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
    const QByteArray lead = labelField(tag);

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

QByteArray labelField(const QString &label)
{
    // The label is encoded as the stream encodes it, lone surrogates becoming U+FFFD. The
    // tab after it is encoded along with it: a label ending in a high surrogate is then
    // finished by the same character that follows it in the stream.
    QStringEncoder encoder(QStringConverter::Utf8);
    if (!label.contains(QLatin1Char('\t')))
        return encoder(label + QLatin1Char('\t'));
    // A comma-separated file's label may hold a tab, which would split the row in two fields.
    QString quoted = label;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return encoder(QLatin1Char('"') + quoted + QLatin1String("\"\t"));
}

QString tableFileName(const QString &name)
{
    if (name.contains(QLatin1String(".txt")))
        return name;
    return name + QLatin1String(".txt");
}

bool writeWholeFile(const QString &path, const QByteArray &bytes)
{
    return writeWhole(path, [&](QIODevice &file) { return file.write(bytes) == bytes.size(); })
        .isEmpty();
}

bool savePngWhole(const QImage &image, const QString &path)
{
    return writeWhole(path, [&](QIODevice &file) { return writePng(&file, image); }).isEmpty();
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
