/*
 * Wraps a window pointer and reads through it at each call: widgets and layouts come back as
 * pointers the test can act on, points, lists and pixmaps as copies.
 */
#pragma once

// Read access to the window's members for the tests.

#include "mywidget.h"

class WindowProbe
{
public:
    explicit WindowProbe(MyWidget *w) : w(w) {}

    QLabel *pixmapLabel() const { return w->pixmapLabel; }
    QLabel *fileLabel() const { return w->fileLabel; }
    QLabel *textLabel() const { return w->textLabel; }
    QLineEdit *startEdit() const { return w->startEdit; }
    QLineEdit *endEdit() const { return w->endEdit; }
    QCheckBox *checkBox1() const { return w->checkBox1; }
    QCheckBox *checkBox2() const { return w->checkBox2; }
    QRubberBand *rubberBand() const { return w->rubberBand; }
    QPushButton *button(const char *name) const
    {
        // Searches nested children too, by object name; the result is null when no QPushButton
        // bears it.
        return w->findChild<QPushButton *>(QLatin1String(name));
    }
    QPoint origin() const { return w->origin; }
    QPoint myPoint() const { return w->myPoint; }
    QStringList list() const { return w->list; }
    QDir lastDir() const { return w->lastDir; }
    // A copy keeps the picture as it was at the call, even if the window later draws on its own.
    QPixmap pm_orig() const { return w->pm_orig; }
    QPixmap globalmap() const { return w->globalmap; }
    QRect ekraan() const { return w->ekraan; }

    // The layouts, in declaration order of the window.
    QHBoxLayout *buttonLayout() const { return w->buttonLayout; }
    QHBoxLayout *buttonLayout2() const { return w->buttonLayout2; }
    QHBoxLayout *pictureLayout() const { return w->pictureLayout; }
    QHBoxLayout *maincontrolLayout() const { return w->maincontrolLayout; }

private:
    // Not owned: the window must outlive the probe.
    MyWidget *w;
};
