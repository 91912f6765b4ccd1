#pragma once

// The log file "Quorvel_log.txt" in the current folder, and the fatal exit.

#include <QString>

// The log's name, in the folder the program was started from.
inline const QString kLogName = QStringLiteral("Quorvel_log.txt");

// Starts the log afresh (closing and emptying an open one) and writes the banner.
// Ends the program with status 1 when the file cannot be opened.
void startLog();

// Writes `message` to the log (followed by a line end when `lineEnd`), flushes the log,
// writes the message to standard error too, and ends the program with status 1.
[[noreturn]] void fatalExit(const QString &message, bool lineEnd = true);
