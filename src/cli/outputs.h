#pragma once

// The files one command line writes, checked before anything is read or written: no two under
// one name, none over a data file.

#include "request.h"

#include <QList>
#include <QString>

namespace quorvel::cli {

struct Output
{
    QString option; // the option that names it: "plot", "table", "log", ...
    QString path;
};

// Every file the request writes, the pictures of an output folder included.
QList<Output> outputsOf(const Request &request);

// The message when two outputs reach one file (a usage error), or an empty string.
QString sharedOutputError(const Request &request);

// The message when an output reaches one of the data files, which writing it would replace,
// or an empty string.
QString replacedInputError(const Request &request);

} // namespace quorvel::cli
