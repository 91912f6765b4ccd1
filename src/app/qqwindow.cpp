/*
 * Shows the QQ plot of the open file's values in a top-level window and saves it as PNG or SVG. A
 * refresh lays the plot out from the shared File_value and keeps the result; the picture and the
 * saved files are both drawn from that kept plot, so they agree. The constructor builds just the
 * widgets, so a refresh has to come before there is a plot to see or save.
 */
#include "qqwindow.h"

#include "sharedstate.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace quorvel;

QqWindow::QqWindow() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("qqWindow"));
    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("qqPicture"));
    m_status = new QLabel;
    auto *png = new QPushButton(tr("Save &PNG..."));
    png->setObjectName(QStringLiteral("savePngButton"));
    auto *svg = new QPushButton(tr("Save S&VG..."));
    svg->setObjectName(QStringLiteral("saveSvgButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(png);
    buttons->addWidget(svg);
    buttons->addWidget(m_status, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_picture);
    layout->addLayout(buttons);
    connect(png, &QPushButton::clicked, this,
            [this] { save(tr("PNG images (*.png)"), QStringLiteral(".png")); });
    connect(svg, &QPushButton::clicked, this,
            [this] { save(tr("SVG images (*.svg)"), QStringLiteral(".svg")); });
}

// Seven tenths of the screen's shorter side, held between 300 and 800: a 1366x768 screen gives
// 537, a 2560x1440 one is cut from 1008 to 800.
QSize QqWindow::pictureSize()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int side = qBound(300, int(0.7 * qMin(screen.width(), screen.height())), 800);
    return QSize(side, side);
}

void QqWindow::refresh()
{
    // File_value keeps the rows as read, so zooming or removing points in the main window does not
    // change this plot.
    m_plot = layoutQq(File_value, pictureSize());
    // At the screen's device pixel ratio, so that the plot is as sharp as the buttons; saved
    // files are the plot's own size (saveQq).
    m_picture->setPixmap(QPixmap::fromImage(qqImage(m_plot, m_picture->devicePixelRatioF())));
    // The plot's own title (lambda and the count), and the file it is of.
    const QString file = openFileName();
    setWindowTitle(file.isEmpty() ? m_plot.title
                                  : QStringLiteral("%1 \u2014 %2").arg(m_plot.title, file));
    // An earlier save's message speaks of the plot just replaced.
    m_status->clear();
}

bool QqWindow::saveTo(const QString &path) const
{
    return saveQq(m_plot, path);
}

void QqWindow::save(const QString &filter, const QString &suffix)
{
    QString path = QFileDialog::getSaveFileName(this, tr("Save QQ plot"), QString(), filter);
    if (path.isEmpty())
        return;
    // A name typed as plot becomes plot.png, while plot.PNG stays as it is.
    if (!path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    m_status->setText(saveTo(path) ? tr("Saved %1").arg(path) : tr("Could not write %1").arg(path));
}
