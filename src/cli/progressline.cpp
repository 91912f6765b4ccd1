/*
 * Draws a progress line from a background thread while other threads do the reading and count what
 * is done. The constructor starts the thread if the descriptor is a terminal; run() waits out the
 * delay and then redraws until finish() stops and joins it. Counters are atomics, the stop flag is
 * guarded by m_wake, and the screen state by s_mutex, which printLine() shares so that messages
 * and the line do not mix. Where both mutexes are held, m_wake is taken first.
 */
#include "progressline.h"

#include "filesystem.h"

#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include <unistd.h>

namespace quorvel::cli {

namespace {

// Guards the terminal's line and the one progress line drawn on it.
std::mutex s_mutex;
// Lets the static printLine() find the line to wipe. It is null while no line is active, and it
// holds one line at a time.
ProgressLine *s_shown = nullptr;

constexpr auto kRedraw = std::chrono::milliseconds(200);

// Repeats after a partial write or an interrupting signal. On any other failure it gives up
// silently, since progress is not worth stopping the work for.
void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        at += n;
    }
}

// "42 s", "3 min 05 s", "1 h 02 min".
QByteArray duration(double seconds)
{
    // Rounded up before the units are chosen, so 59.2 becomes 60 and reads "1 min 00 s", not "60
    // s".
    const qint64 s = qint64(std::ceil(qMax(seconds, 0.0)));
    if (s < 60)
        return QByteArray::number(s) + " s";
    if (s < 3600)
        return QByteArray::number(s / 60) + " min " +
               QByteArray::number(s % 60).rightJustified(2, '0') + " s";
    return QByteArray::number(s / 3600) + " h " +
           QByteArray::number(s % 3600 / 60).rightJustified(2, '0') + " min";
}

} // namespace

QByteArray fileProgressText(const QString &name, qint64 done, qint64 total)
{
    const QByteArray shown = nativePath(name) + ": ";
    if (total < 0)
        return shown + QByteArray::number(double(done) / 1e6, 'f', 1) + " MB read";
    // An empty file counts as fully read, which also avoids dividing by zero. The clamp keeps the
    // share within 0 to 100 if the count runs past the size.
    const qint64 percent = total == 0 ? 100 : qBound(qint64(0), done * 100 / total, qint64(100));
    return shown + QByteArray::number(percent) + "% read";
}

QByteArray folderProgressText(int done, int count, double seconds)
{
    QByteArray text = QByteArray::number(done) + " of " + QByteArray::number(count) + " files";
    // Both must be above zero: seconds divides here, and the rate divides below. With 12 of 500
    // files after 4 s the rate is 3.00 files/s, and 488 / 3 rounds up to 163 s, shown as "2 min 43
    // s left".
    if (done > 0 && seconds > 0) {
        const double rate = done / seconds;
        text += ", " + QByteArray::number(rate, 'f', rate < 10 ? 2 : 1) + " files/s";
        if (done < count)
            text += ", " + duration((count - done) / rate) + " left";
    }
    return text;
}

ProgressLine::ProgressLine(const QString &name, int fd, int delayMs)
    : m_fd(fd), m_active(::isatty(fd) == 1), m_name(QFileInfo(name).fileName())
{
    if (name == QLatin1String("-"))
        m_name = QStringLiteral("standard input");
    // Comes last, because the thread it starts reads m_name.
    start(delayMs);
}

ProgressLine::ProgressLine(int count, int fd, int delayMs)
    : m_fd(fd), m_active(::isatty(fd) == 1), m_count(count)
{
    start(delayMs);
}

ProgressLine::~ProgressLine()
{
    finish();
}

void ProgressLine::start(int delayMs)
{
    m_started = std::chrono::steady_clock::now();
    if (!m_active)
        return;
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        s_shown = this;
    }
    m_thread = std::thread([this, delayMs] { run(delayMs); });
}

void ProgressLine::run(int delayMs)
{
    std::unique_lock<std::mutex> lock(m_wake);
    // Stopped within the delay, the thread ends with m_ever still false, so finish() writes
    // nothing, not even the newline.
    if (m_wakeup.wait_for(lock, std::chrono::milliseconds(delayMs), [this] { return m_stop; }))
        return;
    do {
        // The guard ends with the loop body, so the screen is free for printLine() during the
        // wait.
        const std::lock_guard<std::mutex> screen(s_mutex);
        draw();
    } while (!m_wakeup.wait_for(lock, kRedraw, [this] { return m_stop; }));
}

void ProgressLine::finish()
{
    // True when no thread was started or it is already joined, which makes a second call, such as
    // the destructor's, harmless.
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_wake);
        m_stop = true;
    }
    m_wakeup.notify_all();
    // Joined before s_mutex is taken: the thread may be waiting for that mutex to draw, and
    // holding it here would block both for good.
    m_thread.join();
    const std::lock_guard<std::mutex> lock(s_mutex);
    if (m_ever) {
        draw();
        writeAll(m_fd, "\n");
    }
    s_shown = nullptr;
}

QByteArray ProgressLine::text() const
{
    // Relaxed loads are enough, as the numbers are only displayed and no other data depends on
    // their order.
    if (m_count < 0)
        return fileProgressText(m_name, m_progress.done.load(std::memory_order_relaxed),
                                m_progress.total.load(std::memory_order_relaxed));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
    return folderProgressText(m_done.load(std::memory_order_relaxed), m_count, seconds);
}

void ProgressLine::draw()
{
    QByteArray line = text();
    // Spaces over what is left of a longer line before.
    const qsizetype length = line.size();
    // If the last line had 20 characters and this one has 17, three spaces cover the rest. m_drawn
    // then stores 17, without the padding.
    if (m_drawn > length)
        line += QByteArray(m_drawn - length, ' ');
    writeAll(m_fd, '\r' + line);
    m_drawn = length;
    m_ever = true;
}

void ProgressLine::printLine(const QByteArray &text)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    if (s_shown && s_shown->m_drawn > 0) {
        writeAll(s_shown->m_fd, '\r' + QByteArray(s_shown->m_drawn, ' ') + '\r');
        // The row is blank now, so the next draw needs no padding, and another message before it
        // has nothing to wipe.
        s_shown->m_drawn = 0;
    }
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

} // namespace quorvel::cli
