// Arbitrary bytes as a data file: the fast reader and the straightforward reader of the tests
// must give the same points, run table and error; and every run of an accepted file is read
// again on its own, from its recorded offset and from the top, with the same result.

#include "gwasreader.h"
#include "referencereader.h"
#include "resultcompare.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace quorvel;

namespace {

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
    const QString diff = reference::difference(fast, slow);
    if (!diff.isEmpty())
        differ(qPrintable(diff));
    if (fast.error != ReadError::None)
        return 0;

    for (const QString &label : fast.runs.tag) {
        const ChromosomeData fromOffset = readChromosome(path, label, &fast.offsets);
        const ChromosomeData fromTop = readChromosome(path, label);
        const ChromosomeData expected = reference::readChromosome(path, label);
        for (const ChromosomeData *c : {&fromOffset, &fromTop}) {
            const QString chromosomeDiff = reference::difference(*c, expected);
            if (!chromosomeDiff.isEmpty())
                differ(qPrintable(label + QLatin1String(": ") + chromosomeDiff));
        }
    }
    return 0;
}
