#pragma once

// The program's keyboard shortcuts beyond the window's own buttons, in one table: the
// shortcuts are made from it and the F1 help lists it. A new feature adds its row here.

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QWidget>

class MyWidget;
class LeadsWindow;
class QqWindow;
class FigureWindow;
class RegionalWindow;

struct ExtraShortcut
{
    QKeySequence keys;
    QString text; // what it does, as the help lists it
    void (*action)(MyWidget *main);
};

// The table, in the order the help lists it.
QList<ExtraShortcut> extraShortcuts();

// Makes the table's shortcuts on the main window (no widget is added to it), and ties the
// separate windows to it: closing it, by its title bar or Alt+F4, closes them and ends the
// program as "&Exit" does.
void installShortcuts(MyWidget *main);

// The separate windows the shortcuts open, made on first use and shown, raised and brought up
// to date. Each has the table's shortcuts too, and closes on Escape and Ctrl+W.
LeadsWindow *openLeadsWindow(MyWidget *main);
QqWindow *openQqWindow(MyWidget *main);
QWidget *openShortcutHelp(MyWidget *main);
// Ctrl+R: the regional plot of the stretch on screen in the regional view, of the strongest
// lead's locus in the genome-wide view (regionOnScreen in regionalwindow.h).
RegionalWindow *openRegionalWindow(MyWidget *main);
// Ctrl+E: the publication figure of the file open, genome-wide or of the chromosome or stretch
// on screen, with the command line's figure options and a live preview.
FigureWindow *openFigureWindow(MyWidget *main);
// The regional plot of a stretch (RegionalWindow::showRegion), in the same window.
RegionalWindow *openRegionalWindowAt(MyWidget *main, const QString &chromosome, qint64 from,
                                     qint64 to, qint64 leadPosition);

// Called once a file is open: the separate windows that are shown follow it at once (those
// hidden are brought up to date when they are shown again).
void followOpenFile(MyWidget *main);
