#pragma once

// The command line: its options, grouped by feature, and the text of --help and the manual.
//
// Each feature of the command line lives in its own file and is one entry of features() in
// options.cpp: it lists its options and reads them back into the request. To add a feature,
// write its two functions and add one line there.

#include "request.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QStringList>

namespace quorvel::cli {

struct Feature
{
    const char *name;
    // The feature's options, in the order --help lists them.
    QList<QCommandLineOption> (*options)();
    // Reads the feature's options into `request` (after the common ones: the action, the files
    // and the output are known). Returns the one-line message of a usage error, or an empty
    // string.
    QString (*read)(const QCommandLineParser &parser, Request *request);
};

const QList<Feature> &features();

// Reads a command line (the program's name first, as in argv).
Request parseCommandLine(const QStringList &arguments);

// The text --help prints, with the program called `quorvel`.
QString helpText();
QString versionText();
// The usage line and where to find more, printed after a usage error.
QString usageLine();
// The manual page (roff), written from the same descriptions as --help.
QString manualPage();

// Reads the gene file of --genes (through the cache under the user's cache folder) into the
// request's view. A file that cannot be read is reported on standard error, naming the file
// and the line, and the request goes on without genes. Returns 0, or 1 for such a file.
int loadGenes(Request *request);

} // namespace quorvel::cli
