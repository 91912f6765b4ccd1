#include "shortcuts.h"

#include "leadswindow.h"
#include "mywidget.h"
#include "qqwindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Owns the separate windows; a child of the main window, so they go when it goes.
class ExtraWindows : public QObject
{
public:
    explicit ExtraWindows(MyWidget *main) : QObject(main)
    {
        setObjectName(QStringLiteral("extraWindows"));
    }
    std::unique_ptr<LeadsWindow> leads;
    std::unique_ptr<QqWindow> qq;
    std::unique_ptr<QWidget> help;
};

ExtraWindows *extras(MyWidget *main)
{
    auto *found =
        main->findChild<ExtraWindows *>(QStringLiteral("extraWindows"), Qt::FindDirectChildrenOnly);
    return found ? found : new ExtraWindows(main);
}

void bringUp(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget *makeHelp()
{
    auto *help = new QWidget(nullptr, Qt::Window);
    help->setObjectName(QStringLiteral("shortcutHelp"));
    help->setWindowTitle(QStringLiteral("Keyboard shortcuts"));
    const QList<ExtraShortcut> table = extraShortcuts();
    auto *list = new QTableWidget(int(table.size()), 2);
    list->setObjectName(QStringLiteral("shortcutTable"));
    list->setHorizontalHeaderLabels({QStringLiteral("Keys"), QStringLiteral("Action")});
    list->verticalHeader()->setVisible(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < table.size(); ++i) {
        list->setItem(i, 0, new QTableWidgetItem(table[i].keys.toString(QKeySequence::NativeText)));
        list->setItem(i, 1, new QTableWidgetItem(table[i].text));
    }
    list->resizeColumnsToContents();
    list->horizontalHeader()->setStretchLastSection(true);
    auto *note = new QLabel(QStringLiteral(
        "Rest the pointer on the plot to read the point under it. The window's buttons have "
        "their own Alt shortcuts (the underlined letters)."));
    note->setWordWrap(true);
    auto *layout = new QVBoxLayout(help);
    layout->addWidget(list);
    layout->addWidget(note);
    help->resize(520, 260);
    return help;
}

} // namespace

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
    };
}

void installShortcuts(MyWidget *main)
{
    for (const ExtraShortcut &entry : extraShortcuts()) {
        auto *shortcut = new QShortcut(entry.keys, main);
        auto action = entry.action;
        QObject::connect(shortcut, &QShortcut::activated, main, [main, action] { action(main); });
    }
}

LeadsWindow *openLeadsWindow(MyWidget *main)
{
    ExtraWindows *e = extras(main);
    if (!e->leads)
        e->leads = std::make_unique<LeadsWindow>(main);
    e->leads->refresh();
    bringUp(e->leads.get());
    return e->leads.get();
}

QqWindow *openQqWindow(MyWidget *main)
{
    ExtraWindows *e = extras(main);
    if (!e->qq)
        e->qq = std::make_unique<QqWindow>();
    e->qq->refresh();
    bringUp(e->qq.get());
    return e->qq.get();
}

QWidget *openShortcutHelp(MyWidget *main)
{
    ExtraWindows *e = extras(main);
    if (!e->help)
        e->help.reset(makeHelp());
    bringUp(e->help.get());
    return e->help.get();
}
