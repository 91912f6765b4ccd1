/*
 * Runs a program in a given folder under a time limit and gathers its exit state, output and log
 * file.
 */
#include "childrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>

ChildResult runDriver(const QString &driver, const QString &folder, const QStringList &args,
                      int timeoutMs)
{
    ChildResult result;
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(driver, args);
    result.finished = process.waitForFinished(timeoutMs);
    // The second wait lets the killed process end before its state and output are read. A killed
    // run also reports CrashExit, so crashed alone does not tell a timeout from a crash.
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    QFile log(QDir(folder).filePath(QStringLiteral("Quorvel_log.txt")));
    if (log.open(QIODevice::ReadOnly))
        result.log = log.readAll();
    return result;
}

QByteArray withoutPlatformNotes(const QByteArray &err)
{
    QByteArray kept;
    for (const QByteArray &line : err.split('\n')) {
        if (line != "This plugin does not support propagateSizeHints()")
            kept += line + '\n';
    }
    // The loop ends every kept piece with a newline, one more than the input had: "a\nb" has
    // become "a\nb\n".
    kept.chop(1);
    return kept;
}
