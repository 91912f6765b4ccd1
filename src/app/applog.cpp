#include "applog.h"

#include "sharedstate.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

void startLog()
{
    // Setting the name of an open file closes it first, which flushes the stream into it.
    if (errorfile.isOpen()) {
        error_stream.flush();
        errorfile.close();
    }
    errorfile.setFileName(kLogName);
    if (!errorfile.open(QIODevice::WriteOnly | QIODevice::Text)) {
        // There is no log to say it in.
        const QByteArray reason = errorfile.errorString().toLocal8Bit();
        const QByteArray folder = QDir::toNativeSeparators(QDir::currentPath()).toLocal8Bit();
        std::fprintf(stderr, "Quorvel: cannot write the log %s in %s: %s\n",
                     errorfile.fileName().toLocal8Bit().constData(), folder.constData(),
                     reason.constData());
        std::fflush(stderr);
        std::exit(1);
    }
    error_stream.setDevice(&errorfile);
    error_stream << "Quorvel 0.1 by Pelnor"
                 << "\n\n";
}

void fatalExit(const QString &message, bool lineEnd)
{
    error_stream << message;
    if (lineEnd)
        error_stream << "\n";
    error_stream.flush();
    const QByteArray text = message.toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
    std::exit(1);
}
