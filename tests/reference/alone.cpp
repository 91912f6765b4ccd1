// Uses every part of the reference library, linked without the core: the build fails if the
// reference calls into the code it checks. Run, it reads one generated file both ways.

#include "filemaker.h"
#include "referencereader.h"
#include "resultcompare.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("generated.txt"));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
        return 1;
    file.write(reference::FileMaker(1).make().content);
    file.close();
    const QString diff =
        reference::difference(reference::readGenome(path), reference::readGenome(path)) +
        reference::difference(reference::readChromosome(path, QStringLiteral("1")),
                              reference::readChromosome(path, QStringLiteral("1")));
    std::printf("%s\n", diff.isEmpty() ? "same" : qPrintable(diff));
    return diff.isEmpty() ? 0 : 1;
}
