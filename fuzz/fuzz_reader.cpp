// Arbitrary bytes as a data file: the fast reader and the straightforward reader of the tests
// must give the same points, run table and error; and every run of an accepted file is read
// again on its own, from its recorded offset and from the top, with the same result.

#include "gwasreader.h"
#include "referencereader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace quorvel;

namespace {

bool sameValues(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (std::isnan(a[i]) && std::isnan(b[i]))
            continue;
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0)
            return false;
    }
    return true;
}

[[noreturn]] void differ(const char *what)
{
    std::fprintf(stderr, "readers differ: %s\n", what);
    std::abort();
}

const QString &scratchFile()
{
    static const QString path =
        QDir::temp().filePath(QStringLiteral("quorvel-fuzz-%1.txt").arg(getpid()));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString &path = scratchFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    const GenomeData fast = readGenome(path);
    const GenomeData slow = reference::readGenome(path);
    if (fast.error != slow.error)
        differ("error");
    if (fast.error != ReadError::None)
        return 0;
    if (fast.pos != slow.pos)
        differ("positions");
    if (!sameValues(fast.value, slow.value))
        differ("values");
    if (fast.runs.tag != slow.runs.tag || fast.runs.startIndex != slow.runs.startIndex ||
        fast.runs.endIndex != slow.runs.endIndex || fast.runs.startValue != slow.runs.startValue ||
        fast.runs.endValue != slow.runs.endValue || fast.runs.colorValue != slow.runs.colorValue)
        differ("run table");

    for (const QString &label : fast.runs.tag) {
        const ChromosomeData fromOffset = readChromosome(path, label, &fast.offsets);
        const ChromosomeData fromTop = readChromosome(path, label);
        const ChromosomeData expected = reference::readChromosome(path, label);
        for (const ChromosomeData *c : {&fromOffset, &fromTop}) {
            if (c->error != expected.error)
                differ("chromosome error");
            if (c->pos != expected.pos)
                differ("chromosome positions");
            if (!sameValues(c->value, expected.value))
                differ("chromosome values");
        }
    }
    return 0;
}
