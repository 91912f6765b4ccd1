#pragma once

// The progress of a long read: a small window of its own with the file's name, the share read
// and Cancel. It is not a dialog of the main window: it adds nothing to it, and it shows only
// for a read that lasts, so a quick read runs exactly as it did before.

#include "readprogress.h"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressWindow : public QWidget
{
    Q_OBJECT

public:
    // `name`: the file as the window names it. Cancel (the button, Escape, closing the window)
    // cancels `progress`.
    ProgressWindow(const QString &name, quorvel::ReadProgress &progress, QWidget *parent = nullptr);

    // The bar from the progress as it now stands: the share read, or a busy bar while the
    // size of the text is not known.
    void refresh();

protected:
    // QWidget
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    quorvel::ReadProgress &m_progress;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
};

// Runs `read` on a thread of its own and returns when it is done. While it runs, the calling
// thread handles no events unless it lasts longer than the delay (half a second): then the
// progress window shows, application-modal, until the read ends. `read` must end soon after
// `progress` is cancelled (the reads of gwasreader.h do).
void readWithProgress(QWidget *parent, const QString &name, quorvel::ReadProgress &progress,
                      const std::function<void()> &read);

// The delay before the window shows, in milliseconds (500 unless changed; the tests show it at
// once).
int progressWindowDelay();
void setProgressWindowDelay(int ms);
