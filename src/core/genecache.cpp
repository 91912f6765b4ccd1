// The gene cache (loadGeneFile in genes.h): what a gene file gave, kept in a cache folder so
// that the next window or run need not read a large annotation again.

#include "genes.h"

#include "bytesource.h"
#include "filesystem.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QSysInfo>

#include <zlib.h>

#include <cstring>

namespace quorvel {

namespace {

// The cache: a magic, the source's stamp, the genes, and a CRC-32 of all before it. Numbers
// and UTF-16 text are written as this machine holds them (a cache is read where it was made;
// the magic names the byte order); chromosome and biotype names are written once each, in
// tables, and shared by the genes that use them.
constexpr char kCacheMagic[8] = {
    'Q', 'V', 'G', 'E', 'N', 'E', 'S', QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 'l' : 'b'};
constexpr quint32 kCacheVersion = 2;

class CacheOut
{
public:
    template <typename T> void put(T value)
    {
        bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
    }
    void put(const QString &text)
    {
        put(quint32(text.size()));
        bytes.append(reinterpret_cast<const char *>(text.constData()),
                     text.size() * qsizetype(sizeof(QChar)));
    }
    QByteArray bytes;
};

class CacheIn
{
public:
    CacheIn(const char *begin, const char *end) : m_p(begin), m_end(end) {}
    template <typename T> T get()
    {
        T value{};
        if (m_end - m_p < qsizetype(sizeof value)) {
            ok = false;
            return value;
        }
        std::memcpy(&value, m_p, sizeof value);
        m_p += sizeof value;
        return value;
    }
    QString text()
    {
        const quint32 n = get<quint32>();
        if (!ok || qsizetype(n) > (m_end - m_p) / qsizetype(sizeof(QChar))) {
            ok = false;
            return QString();
        }
        QString t(qsizetype(n), Qt::Uninitialized);
        std::memcpy(t.data(), m_p, n * sizeof(QChar));
        m_p += n * sizeof(QChar);
        return t;
    }
    bool atEnd() const { return m_p == m_end; }
    qsizetype left() const { return m_end - m_p; }
    bool ok = true;

private:
    const char *m_p;
    const char *m_end;
};

QByteArray cacheBytes(const GeneFile &file, const FileStamp &stamp)
{
    CacheOut out;
    out.bytes.append(kCacheMagic, sizeof kCacheMagic);
    out.put(kCacheVersion);
    out.put(stamp.size);
    out.put(stamp.modifiedNs);
    out.put(stamp.device);
    out.put(stamp.inode);
    out.put(qint32(file.kind));
    out.put(qint64(file.genes.size()));
    QHash<QString, quint32> chromosomes, biotypes;
    QStringList chromosomeList, biotypeList;
    for (const Gene &g : file.genes) {
        if (!chromosomes.contains(g.chromosome)) {
            chromosomes.insert(g.chromosome, quint32(chromosomeList.size()));
            chromosomeList.append(g.chromosome);
        }
        if (!biotypes.contains(g.biotype)) {
            biotypes.insert(g.biotype, quint32(biotypeList.size()));
            biotypeList.append(g.biotype);
        }
    }
    for (const QStringList *list : {&chromosomeList, &biotypeList}) {
        out.put(quint32(list->size()));
        for (const QString &name : *list)
            out.put(name);
    }
    for (const Gene &g : file.genes) {
        out.put(chromosomes.value(g.chromosome));
        out.put(biotypes.value(g.biotype));
        out.put(g.start);
        out.put(g.end);
        out.put(g.strand);
        out.put(g.name);
        out.put(g.id == g.name ? QString() : g.id); // empty: the same as the name
        out.put(quint32(g.exons.size()));
        for (const Exon &e : g.exons) {
            out.put(e.start);
            out.put(e.end);
        }
    }
    out.put(quint32(
        crc32(0, reinterpret_cast<const Bytef *>(out.bytes.constData()), uInt(out.bytes.size()))));
    return out.bytes;
}

// The genes of a cache made from a file of `stamp`; false for any other or damaged cache.
bool fromCache(const QByteArray &bytes, const FileStamp &stamp, GeneFile *file)
{
    if (bytes.size() < qsizetype(sizeof kCacheMagic) + 4 ||
        std::memcmp(bytes.constData(), kCacheMagic, sizeof kCacheMagic) != 0)
        return false;
    const qsizetype body = bytes.size() - 4;
    quint32 stored;
    std::memcpy(&stored, bytes.constData() + body, sizeof stored);
    if (stored != quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(body))))
        return false;
    CacheIn in(bytes.constData() + sizeof kCacheMagic, bytes.constData() + body);
    FileStamp made;
    const quint32 version = in.get<quint32>();
    made.size = in.get<qint64>();
    made.modifiedNs = in.get<qint64>();
    made.device = in.get<quint64>();
    made.inode = in.get<quint64>();
    const qint32 kind = in.get<qint32>();
    const qint64 count = in.get<qint64>();
    // Every gene takes more than 40 bytes: a count beyond that is damage.
    if (!in.ok || version != kCacheVersion || made.size != stamp.size ||
        made.modifiedNs != stamp.modifiedNs || made.device != stamp.device ||
        made.inode != stamp.inode || kind <= int(GeneFileKind::Unknown) ||
        kind > int(GeneFileKind::PlinkList) || count < 0 || count > in.left() / 40)
        return false;
    QStringList tables[2];
    for (QStringList &table : tables) {
        const quint32 n = in.get<quint32>();
        if (!in.ok || qsizetype(n) > in.left() / 4)
            return false;
        for (quint32 i = 0; i < n && in.ok; ++i)
            table.append(in.text());
    }
    GeneFile result;
    result.kind = GeneFileKind(kind);
    result.genes.reserve(count);
    for (qint64 i = 0; i < count && in.ok; ++i) {
        Gene g;
        const quint32 chromosome = in.get<quint32>();
        const quint32 biotype = in.get<quint32>();
        if (!in.ok || chromosome >= quint32(tables[0].size()) ||
            biotype >= quint32(tables[1].size()))
            return false;
        g.chromosome = tables[0].at(chromosome);
        g.biotype = tables[1].at(biotype);
        g.start = in.get<qint64>();
        g.end = in.get<qint64>();
        g.strand = in.get<char>();
        g.name = in.text();
        g.id = in.text();
        if (g.id.isEmpty())
            g.id = g.name;
        const quint32 exons = in.get<quint32>();
        if (!in.ok || qsizetype(exons) > in.left() / 16)
            return false;
        g.exons.resize(exons);
        for (Exon &e : g.exons) {
            e.start = in.get<qint64>();
            e.end = in.get<qint64>();
        }
        result.genes.append(std::move(g));
    }
    if (!in.ok || !in.atEnd())
        return false;
    result.fromCache = true;
    *file = std::move(result);
    return true;
}

} // namespace

QString geneCachePath(const QString &path, const QString &cacheFolder)
{
    const FileStamp stamp = fileStamp(path);
    if (stamp.size < 0)
        return QString();
    return QDir(cacheFolder)
        .filePath(QStringLiteral("genes-%1-%2.bin").arg(stamp.device).arg(stamp.inode));
}

GeneFile loadGeneFile(const QString &path, const QString &cacheFolder, const GeneProgress &progress)
{
    const FileStamp before = fileStamp(path);
    const QString cache = geneCachePath(path, cacheFolder);
    if (before.size >= 0 && !cache.isEmpty()) {
        QFile file(cache);
        GeneFile cached;
        if (file.open(QIODevice::ReadOnly) && fromCache(file.readAll(), before, &cached))
            return cached;
    }
    GeneFile read = readGeneFile(path, progress);
    // A file that changed while it was read is not cached under its old stamp.
    if (read.error.isEmpty() && !cache.isEmpty() && fileStamp(path) == before &&
        QDir().mkpath(cacheFolder)) {
        const QByteArray bytes = cacheBytes(read, before);
        writeWhole(cache, [&](QIODevice &out) { return out.write(bytes) == bytes.size(); });
    }
    return read;
}

} // namespace quorvel
