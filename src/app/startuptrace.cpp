#include "startuptrace.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

bool tracing()
{
    static const bool on = qEnvironmentVariableIntValue("QUORVEL_TRACE_STARTUP") == 1;
    return on;
}

bool finished = false; // the first open is traced; the ones after it are not

void print(const char *phase)
{
    const double ms = std::chrono::duration<double, std::milli>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    std::fprintf(stderr, "quorvel-startup: %s %.3f\n", phase, ms);
    std::fflush(stderr);
}

// Notes the window's first paint; the print waits until the paint (and the flush to the
// window system that follows it) is done and the event loop runs again.
class FirstFrame : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, [] { print("show"); });
            deleteLater();
        }
        return false;
    }
};

} // namespace

void traceStartup(const char *phase, QWidget *window)
{
    if (!tracing() || finished)
        return;
    print(phase);
    if (window) {
        finished = true;
        window->installEventFilter(new FirstFrame(window));
    }
}
