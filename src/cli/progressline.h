#pragma once

// The command line's progress: one line on standard error, redrawn in place ("\r") while the
// files are read, and ended with a newline. Drawn only when standard error is a terminal, and
// only for work that lasts longer than half a second: pipes, logs and the tests see nothing.

#include "readprogress.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorvel::cli {

// The line for one file: "results.txt: 45% read", or the text read so far while its size is
// not known ("results.txt.gz: 120.5 MB read").
QByteArray fileProgressText(const QString &name, qint64 done, qint64 total);

// The line for a folder of files: "12 of 500 files, 3.1 files/s, 2 min 31 s left" (the rate and
// the time left once a file is done).
QByteArray folderProgressText(int done, int count, double seconds);

class ProgressLine
{
public:
    // One file: the share of `name` read (progress() goes to its read).
    ProgressLine(const QString &name, int fd = 2, int delayMs = 500);
    // A folder of `count` files: the files done (fileDone()), the rate and the time left.
    explicit ProgressLine(int count, int fd = 2, int delayMs = 500);
    // finish()
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // False when `fd` is not a terminal: then nothing is ever drawn and progress() is null.
    bool active() const { return m_active; }

    // The progress for the one file's read; null when not active (the read then counts nothing).
    ReadProgress *progress() { return m_active && m_count < 0 ? &m_progress : nullptr; }

    void fileDone() { m_done.fetch_add(1, std::memory_order_relaxed); }

    // Draws the line as it now stands, if it was drawn at all, and ends it with a newline.
    void finish();

    // Writes `text` and a newline on standard error. While a progress line is drawn there, the
    // line is wiped first and drawn again below the text at the next redraw.
    static void printLine(const QByteArray &text);

private:
    void start(int delayMs);
    void run(int delayMs);
    QByteArray text() const;
    void draw(); // with s_mutex held

    int m_fd;
    bool m_active;
    QString m_name;
    int m_count = -1; // -1: one file
    ReadProgress m_progress;
    std::atomic<int> m_done{0};
    std::chrono::steady_clock::time_point m_started;

    std::mutex m_wake;
    std::condition_variable m_wakeup;
    bool m_stop = false;
    std::thread m_thread;

    // Guarded by s_mutex: the line on screen.
    qsizetype m_drawn = 0; // its length; 0: nothing drawn since the last wipe
    bool m_ever = false;   // anything drawn at all
};

} // namespace quorvel::cli
