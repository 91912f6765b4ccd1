#pragma once

// Runs the test driver (the real window, answering its dialogs as the arguments say) as a
// child process in a folder, and collects what a user could see: the exit status, standard
// output and error, and the log the program left.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct ChildResult
{
    bool finished = false;
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
    QByteArray log; // Quorvel_log.txt in the folder, as bytes
};

ChildResult runDriver(const QString &driver, const QString &folder, const QStringList &args,
                      int timeoutMs = 120000);
