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

// Standard error without the offscreen platform's note on a top-level window whose size limits
// were set. One comes with each window shown; how many more depends on timing (a window laid
// out again while a dialog waits, as the file dialog's listing fills in on a thread of its
// own), so two runs compare what the program printed without them.
QByteArray withoutPlatformNotes(const QByteArray &err);
