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

struct ExtraShortcut
{
    QKeySequence keys;
    QString text; // what it does, as the help lists it
    void (*action)(MyWidget *main);
};

// The table, in the order the help lists it.
QList<ExtraShortcut> extraShortcuts();

// Makes the table's shortcuts on the main window (no widget is added to it).
void installShortcuts(MyWidget *main);

// The separate windows the shortcuts open, made on first use and shown, raised and brought up
// to date; they close with the main window.
LeadsWindow *openLeadsWindow(MyWidget *main);
QqWindow *openQqWindow(MyWidget *main);
QWidget *openShortcutHelp(MyWidget *main);
