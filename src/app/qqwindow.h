#pragma once

// The QQ plot of the file now open, with lambda GC and the file's name in its title, in a
// window of its own that saves it as PNG or SVG.

#include "qqplot.h"

#include <QWidget>

class QLabel;
class QPushButton;

class QqWindow : public QWidget
{
    Q_OBJECT

public:
    QqWindow();

    // Lays the plot out again from the file now open.
    void refresh();
    bool saveTo(const QString &path) const;
    const quorvel::QqPlot &plot() const { return m_plot; }
    QLabel *pictureLabel() const { return m_picture; }

    // The picture's size: a square that fits the screen.
    static QSize pictureSize();

private:
    void save(const QString &filter, const QString &suffix);

    quorvel::QqPlot m_plot;
    QLabel *m_picture;
    QLabel *m_status;
};
