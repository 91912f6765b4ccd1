#include "progresswindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <future>
#include <thread>

namespace {

int delayMs = 500;

// The bar's steps: a permille is finer than the bar's pixels.
constexpr int kBarSteps = 1000;

} // namespace

ProgressWindow::ProgressWindow(const QString &name, quorvel::ReadProgress &progress,
                               QWidget *parent)
    : QWidget(parent, Qt::Dialog), m_progress(progress)
{
    setObjectName(QStringLiteral("readProgressWindow"));
    setWindowTitle(tr("Reading %1").arg(name));
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *label = new QLabel(name);
    label->setObjectName(QStringLiteral("fileName"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("readBar"));
    m_bar->setMinimumWidth(360);
    m_cancel = new QPushButton(tr("Cancel"));
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_progress.requestCancel();
        m_cancel->setEnabled(false);
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    refresh();
}

void ProgressWindow::refresh()
{
    const double share = m_progress.share();
    if (share < 0) {
        m_bar->setRange(0, 0); // busy
        return;
    }
    m_bar->setRange(0, kBarSteps);
    m_bar->setValue(int(share * kBarSteps));
}

void ProgressWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_cancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProgressWindow::closeEvent(QCloseEvent *event)
{
    // The window goes when the read ends; until then closing it asks for the end.
    if (m_cancel->isEnabled())
        m_cancel->click();
    event->ignore();
}

void readWithProgress(QWidget *parent, const QString &name, quorvel::ReadProgress &progress,
                      const std::function<void()> &read)
{
    QEventLoop loop;
    std::promise<void> ended;
    std::future<void> end = ended.get_future();
    std::thread worker([&] {
        try {
            read();
            ended.set_value();
        } catch (...) {
            ended.set_exception(std::current_exception());
        }
        // Delivered only once the loop below runs; dropped with the loop otherwise.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    // A quick read handles no events on the way, as a read on this thread would not.
    if (end.wait_for(std::chrono::milliseconds(delayMs)) != std::future_status::ready) {
        // A window of its own, not a child of the main window: over its middle.
        ProgressWindow window(name, progress);
        window.setWindowModality(Qt::ApplicationModal);
        if (parent) {
            window.adjustSize();
            QRect place(QPoint(), window.size());
            place.moveCenter(parent->window()->frameGeometry().center());
            window.move(place.topLeft());
        }
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, &window, &ProgressWindow::refresh);
        ticks.start(100);
        window.show();
        if (end.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            loop.exec();
        window.hide();
    }
    worker.join();
    end.get(); // what the read threw, thrown here
}

int progressWindowDelay()
{
    return delayMs;
}

void setProgressWindowDelay(int ms)
{
    delayMs = ms;
}
