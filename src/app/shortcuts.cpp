/*
 * Keeps one table of shortcuts and the separate windows those shortcuts open. installShortcuts
 * puts the table on the main window and creates the ExtraWindows object, which the open functions
 * later find again by its object name. Each of them makes its window on first use, gives it the
 * same shortcuts plus the closing keys, and afterwards reuses it. Closing therefore only hides a
 * window, and followOpenFile passes a newly opened file on to the ones still visible.
 */
#include "shortcuts.h"

#include "figurewindow.h"
#include "leadswindow.h"
#include "mywidget.h"
#include "qqwindow.h"
#include "regionalwindow.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// The table's shortcuts on `window`, each acting on the main window.
void installShortcutsOn(QWidget *window, MyWidget *main)
{
    // A QShortcut by default fires only while its own window is active, so each window needs its
    // own set. The table is a temporary that ends with the loop, which is why the lambda captures
    // a copy of the function pointer. With `main` as the context object, the connection ends when
    // the main window does.
    for (const ExtraShortcut &entry : extraShortcuts()) {
        auto *shortcut = new QShortcut(entry.keys, window);
        auto action = entry.action;
        QObject::connect(shortcut, &QShortcut::activated, main, [main, action] { action(main); });
    }
}

// Owns the separate windows; a child of the main window, so they go when it goes. It also
// watches the main window for its close: the separate windows have no parent (they are windows
// of their own), so without it a shown one would keep the program running with no main window.
class ExtraWindows : public QObject
{
public:
    explicit ExtraWindows(MyWidget *main) : QObject(main), m_main(main)
    {
        // extras() finds this object by the name. The class has no Q_OBJECT, so findChild cannot
        // tell its type from another QObject's: no other direct child of the main window may carry
        // this name.
        setObjectName(QStringLiteral("extraWindows"));
        main->installEventFilter(this);
        // The plot's picture, drawn again for every change of view: the figure window follows.
        m_plot = main->findChild<QWidget *>(QStringLiteral("pixmapLabel"));
        // The label is looked up only once, so it must exist under that name before the first call
        // of extras(). Without it the figure window does not follow the plot's paints.
        if (m_plot)
            m_plot->installEventFilter(this);
    }
    // Each pointer is null until its window is first opened. The windows are destroyed while the
    // main window deletes its children, when the MyWidget part of it is already gone, so their
    // destructors must not call into it.
    std::unique_ptr<LeadsWindow> leads;
    std::unique_ptr<QqWindow> qq;
    std::unique_ptr<RegionalWindow> regional;
    std::unique_ptr<FigureWindow> figure;
    std::unique_ptr<QWidget> help;

protected:
    // QObject
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_main && event->type() == QEvent::Close) {
            // Every other window goes with it (the dialogs are modal and block a close while
            // they are up), then the program ends the way "&Exit" ends it.
            const QList<QWidget *> windows = QApplication::topLevelWidgets();
            for (QWidget *window : windows) {
                // The main window is already handling its own close, so it is left out; hidden
                // windows have nothing to close.
                if (window != m_main && window->isVisible())
                    window->close();
            }
            QApplication::quit();
        }
        // A paint also arrives when the label is merely uncovered, so followView() has to cope
        // with a view that has not changed. It must not make the label repaint, or the two would
        // keep triggering each other.
        if (watched == m_plot && event->type() == QEvent::Paint && figure &&
            figure->isVisible())
            figure->followView();
        // The base class returns false, so the close and paint events still reach the widgets they
        // were sent to.
        return QObject::eventFilter(watched, event);
    }

private:
    MyWidget *m_main;
    QWidget *m_plot = nullptr;
};

ExtraWindows *extras(MyWidget *main)
{
    auto *found =
        main->findChild<ExtraWindows *>(QStringLiteral("extraWindows"), Qt::FindDirectChildrenOnly);
    // The constructor makes the new object a child of `main`, which owns it from then on and lets
    // the next call find it.
    return found ? found : new ExtraWindows(main);
}

// The table's shortcuts on a separate window, acting on the main window as they do there,
// and the keys that close it.
void installWindowShortcuts(QWidget *window, MyWidget *main)
{
    // Call this once per window, when it is made. A second set of the same keys would make them
    // ambiguous, and Qt then does not emit activated() for them.
    installShortcutsOn(window, main);
    for (const QKeySequence &keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto *shortcut = new QShortcut(keys, window);
        // close() hides the window and leaves the object to its unique_ptr. Setting
        // Qt::WA_DeleteOnClose on one of these windows would delete it behind that pointer.
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

// show() does nothing for a window that is already visible, perhaps behind others, so it is also
// raised and activated; the keyboard then goes to it and Escape closes it.
void bringUp(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

// The widget has no parent, so the caller must take ownership; openShortcutHelp puts it into a
// unique_ptr.
QWidget *makeHelp()
{
    auto *help = new QWidget(nullptr, Qt::Window);
    help->setObjectName(QStringLiteral("shortcutHelp"));
    help->setWindowTitle(QStringLiteral("Keyboard shortcuts"));
    const QList<ExtraShortcut> table = extraShortcuts();
    // One row for each table entry. The list and the note are made without a parent and get `help`
    // as theirs when the layout takes them.
    auto *list = new QTableWidget(int(table.size()), 2);
    list->setObjectName(QStringLiteral("shortcutTable"));
    list->setHorizontalHeaderLabels({QStringLiteral("Keys"), QStringLiteral("Action")});
    list->verticalHeader()->setVisible(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < table.size(); ++i) {
        list->setItem(i, 0, new QTableWidgetItem(table[i].keys.toString(QKeySequence::NativeText)));
        list->setItem(i, 1, new QTableWidgetItem(table[i].text));
    }
    // Measures the cells, so it has to come after the loop that fills them.
    list->resizeColumnsToContents();
    list->horizontalHeader()->setStretchLastSection(true);
    auto *note = new QLabel(QStringLiteral(
        "The shortcuts work in the main window and in the windows they open; Escape or Ctrl+W "
        "closes one of those. Rest the pointer on the plot to read the point under it. The "
        "window's buttons have their own Alt shortcuts (the underlined letters)."));
    note->setWordWrap(true);
    auto *layout = new QVBoxLayout(help);
    layout->addWidget(list);
    layout->addWidget(note);
    help->resize(520, 260);
    return help;
}

} // namespace

// A lambda here must capture nothing, or it would not convert to the plain function pointer in
// ExtraShortcut. Keys must differ from row to row and must not be Escape or Ctrl+W, which
// installWindowShortcuts adds to the separate windows.
QList<ExtraShortcut> extraShortcuts()
{
    return {
        {QKeySequence(Qt::Key_F1), QStringLiteral("This list of shortcuts"),
         [](MyWidget *main) { openShortcutHelp(main); }},
        {QKeySequence(Qt::CTRL | Qt::Key_O),
         QStringLiteral("Open with columns: choose the chromosome, position and P columns"),
         [](MyWidget *main) { main->openWithColumns(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_L),
         QStringLiteral("Lead variants: the independent loci below a P threshold"),
         [](MyWidget *main) { openLeadsWindow(main); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), QStringLiteral("QQ plot with lambda GC"),
         [](MyWidget *main) { openQqWindow(main); }},
        {QKeySequence(Qt::CTRL | Qt::Key_R),
         QStringLiteral("Regional plot: the stretch on screen, or the strongest lead's locus, "
                        "with genes and r\u00b2 from an LD reference"),
         [](MyWidget *main) { openRegionalWindow(main); }},
        {QKeySequence(Qt::CTRL | Qt::Key_E),
         QStringLiteral("Figure: a publication figure of the file, genome-wide or of the view on "
                        "screen, saved as PNG, SVG or PDF"),
         [](MyWidget *main) { openFigureWindow(main); }},
    };
}

void installShortcuts(MyWidget *main)
{
    // Like installWindowShortcuts, this must run only once for a window, or its keys become
    // ambiguous.
    installShortcutsOn(main, main);
    extras(main);
}

LeadsWindow *openLeadsWindow(MyWidget *main)
{
    ExtraWindows *e = extras(main);
    if (!e->leads) {
        e->leads = std::make_unique<LeadsWindow>(main);
        installWindowShortcuts(e->leads.get(), main);
    }
    // Runs on every call, not only the first: the window may have been hidden while another file
    // was opened, and followOpenFile skips hidden windows.
    e->leads->refresh();
    bringUp(e->leads.get());
    return e->leads.get();
}

QqWindow *openQqWindow(MyWidget *main)
{
    ExtraWindows *e = extras(main);
    if (!e->qq) {
        e->qq = std::make_unique<QqWindow>();
        installWindowShortcuts(e->qq.get(), main);
    }
    e->qq->refresh();
    bringUp(e->qq.get());
    return e->qq.get();
}

RegionalWindow *openRegionalWindow(MyWidget *main)
{
    QString chromosome;
    qint64 from = 0, to = 0, lead = 0;
    // With no file open there is no stretch to plot: no window is made and the caller gets null.
    if (!regionOnScreen(&chromosome, &from, &to, &lead))
        return nullptr;
    return openRegionalWindowAt(main, chromosome, from, to, lead);
}

RegionalWindow *openRegionalWindowAt(MyWidget *main, const QString &chromosome, qint64 from,
                                     qint64 to, qint64 leadPosition)
{
    ExtraWindows *e = extras(main);
    if (!e->regional) {
        e->regional = std::make_unique<RegionalWindow>(main);
        installWindowShortcuts(e->regional.get(), main);
    }
    // The result is not needed here: when the plot cannot be built the window itself shows the
    // reason, so it is brought up and returned either way.
    e->regional->showRegion(chromosome, from, to, leadPosition);
    bringUp(e->regional.get());
    return e->regional.get();
}

FigureWindow *openFigureWindow(MyWidget *main)
{
    ExtraWindows *e = extras(main);
    if (!e->figure) {
        e->figure = std::make_unique<FigureWindow>();
        installWindowShortcuts(e->figure.get(), main);
    }
    e->figure->refresh();
    bringUp(e->figure.get());
    return e->figure.get();
}

QWidget *openShortcutHelp(MyWidget *main)
{
    ExtraWindows *e = extras(main);
    if (!e->help) {
        // The help's content is fixed once built, so unlike the other windows it needs no refresh
        // when shown again.
        e->help.reset(makeHelp());
        installWindowShortcuts(e->help.get(), main);
    }
    bringUp(e->help.get());
    return e->help.get();
}

void followOpenFile(MyWidget *main)
{
    ExtraWindows *e = extras(main);
    // The pointer is tested first because a window not opened yet is null. The help window is left
    // out, as nothing in it depends on the file.
    if (e->leads && e->leads->isVisible())
        e->leads->followOpenFile();
    if (e->qq && e->qq->isVisible())
        e->qq->refresh();
    if (e->regional && e->regional->isVisible())
        e->regional->followOpenFile();
    if (e->figure && e->figure->isVisible())
        e->figure->followOpenFile();
}
