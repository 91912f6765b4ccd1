// The main window: its widgets, layout, connections, method table, start and end; the separate
// windows its shortcuts open: their keys, and that they go when it is closed.

#include "appfixture.h"
#include "childrun.h"
#include "leadswindow.h"
#include "mouse.h"
#include "qqwindow.h"
#include "sharedstate.h"
#include "shortcuts.h"

#include <QMetaMethod>
#include <QtTest>

// Tests of widgets, layouts and clicks open the window in this process. Those about startup, exit
// status and the log run the driver as a child process, because there the program itself has to
// end.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void widgetTextsAndLooks_data();
    void widgetTextsAndLooks();
    void labelBackgrounds();
    void initialStatesAndRows();
    void methodTable();
    void buttonsReachTheirSlots();
    void mnemonicsClickVisibleButtons();

    void startupShowsTheDialogBeforeTheWindow();
    void exitAndCloseEndWithStatusZero_data();
    void exitAndCloseEndWithStatusZero();
    void cancelAtStartEndsWithStatusOne();

    void closingTheWindowClosesTheOthers_data();
    void closingTheWindowClosesTheOthers();
    void closingEndsTheProgramAsExitDoes_data();
    void closingEndsTheProgramAsExitDoes();
    void separateWindowsCloseOnTheirKeys_data();
    void separateWindowsCloseOnTheirKeys();
    void shortcutsWorkInTheSeparateWindows_data();
    void shortcutsWorkInTheSeparateWindows();

private:
    // The folder of the running test: set by init(), released by cleanup() once the test's window
    // has been destroyed.
    std::unique_ptr<WorkFolder> work;
};

void TestWindow::init()
{
    work = startWindowTest();
    // A failure here makes Qt Test skip the test function, so no test runs without its folder.
    QVERIFY(work->isValid());
}

void TestWindow::cleanup()
{
    work.reset();
}

// Text and style are compared as exact strings, so even the space after "color:" counts, and it
// differs between rows. The part shared by all the buttons is in tail.
void TestWindow::widgetTextsAndLooks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");

    const QString tail = QStringLiteral(" font-size:12px;font-weight:bold;");
    QTest::newRow("new file") << "newFileButton"
                              << "&New File"
                              << "background:lightblue; color: black;" + tail;
    QTest::newRow("global") << "globalFileButton"
                            << "&Global"
                            << "background:pink; color: black;" + tail;
    QTest::newRow("unzoom") << "remainingButton"
                            << "&Unzoom"
                            << "background:green; color: black;" + tail;
    QTest::newRow("remove") << "removeButton"
                            << "&Remove Selection"
                            << "background:green; color:black;" + tail;
    QTest::newRow("save") << "fileButton"
                          << "&Save"
                          << "background:orange; color: black;" + tail;
    QTest::newRow("save and remove") << "removeButton2"
                                     << "Save &and Remove"
                                     << "background:orange; color:black;" + tail;
    QTest::newRow("exit") << "exitButton"
                          << "&Exit"
                          << "background:darkred; color:white;" + tail;
}

void TestWindow::widgetTextsAndLooks()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, style);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    // The lookup needs both the object name and the type QPushButton. text() returns the '&' that
    // marks the mnemonic, so the table contains it too.
    auto *button = window->findChild<QPushButton *>(name);
    QVERIFY(button);
    QCOMPARE(button->text(), text);
    QCOMPARE(button->styleSheet(), style);
}

void TestWindow::labelBackgrounds()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());

    // A child widget paints its palette's Window colour only with this flag set; without it the
    // colours checked below would not show.
    QVERIFY(probe.pixmapLabel()->autoFillBackground());
    // Active and Inactive are both checked, so the colour stays the same when the window loses
    // activation.
    QCOMPARE(probe.pixmapLabel()->palette().color(QPalette::Active, QPalette::Window),
             QColor(150, 150, 150));
    QCOMPARE(probe.pixmapLabel()->palette().color(QPalette::Inactive, QPalette::Window),
             QColor(150, 150, 150));
    QVERIFY(probe.fileLabel()->autoFillBackground());
    QCOMPARE(probe.fileLabel()->palette().color(QPalette::Disabled, QPalette::Window),
             QColor(160, 160, 164));

    for (const char *name : {"vDivider1", "vDivider2"}) {
        auto *divider = window->findChild<QLabel *>(QLatin1String(name));
        QVERIFY(divider);
        QCOMPARE(divider->frameStyle(), 0x34);
        QCOMPARE(divider->lineWidth(), 2);
        QCOMPARE(divider->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(divider->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    }
}

void TestWindow::initialStatesAndRows()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());

    QCOMPARE(probe.checkBox1()->checkState(), Qt::Unchecked);
    QCOMPARE(probe.checkBox2()->checkState(), Qt::Checked);
    QVERIFY(!probe.checkBox1()->isTristate());
    QVERIFY(probe.checkBox1()->text().isEmpty());
    QVERIFY(probe.startEdit()->text().isEmpty());
    QVERIFY(probe.endEdit()->text().isEmpty());
    // isHidden() tells that the band itself is hidden, whatever the state of its parents.
    QVERIFY(probe.rubberBand()->isHidden());
    // As a child of the picture label, the band has its geometry in the label's own coordinates.
    QCOMPARE(probe.rubberBand()->parentWidget(), probe.pixmapLabel());
    QCOMPARE(probe.rubberBand()->shape(), QRubberBand::Rectangle);

    // These two layouts hold nothing; the widgets sit in buttonLayout2 and maincontrolLayout,
    // whose contents are checked next.
    QCOMPARE(probe.pictureLayout()->count(), 0);
    QCOMPARE(probe.buttonLayout()->count(), 0);

    // Lists the object names in layout order, which is also the order on screen. It expects each
    // item to be a widget, since widget() is null for spacers and nested layouts.
    auto namesOf = [](QLayout *layout) {
        QStringList names;
        for (int i = 0; i < layout->count(); ++i)
            names << layout->itemAt(i)->widget()->objectName();
        return names;
    };
    QCOMPARE(namesOf(probe.buttonLayout2()),
             QStringList({"fileLabel", "vDivider1", "checkBox1", "textLabel", "checkBox2",
                          "vDivider2", "startEdit", "endEdit"}));
    QCOMPARE(namesOf(probe.maincontrolLayout()),
             QStringList({"newFileButton", "globalFileButton", "remainingButton", "removeButton",
                          "fileButton", "removeButton2", "exitButton"}));
}

// Pins the names, order and kinds of the methods known to Qt's meta-object system. Adding,
// renaming or reordering a signal or slot of MyWidget changes this list.
void TestWindow::methodTable()
{
    const QMetaObject &meta = MyWidget::staticMetaObject;
    QStringList signatures;
    QStringList returnTypes;
    QList<QMetaMethod::MethodType> kinds;
    // Starting at methodOffset() leaves out what is inherited from the base classes.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod m = meta.method(i);
        signatures << QString::fromLatin1(m.methodSignature());
        returnTypes << QString::fromLatin1(m.typeName());
        kinds << m.methodType();
    }
    QCOMPARE(signatures, QStringList({"getSize()", "checkBox1Action()", "checkBox2Action()",
                                      "saveAndRemove()", "Save()", "makeFile()", "getFilename()",
                                      "displayGlobal()", "displayLocal()", "reloadPhoto()",
                                      "reloadPhoto0()", "showRemaining()", "removeSelection()"}));
    // Index 5 is makeFile(), the one method here that returns bool; the other twelve return void.
    QCOMPARE(returnTypes.at(5), QStringLiteral("bool"));
    QCOMPARE(returnTypes.count(QStringLiteral("void")), 12);
    // Signals come before slots in the meta object, so getSize() stands first and the twelve slots
    // follow.
    QCOMPARE(kinds.first(), QMetaMethod::Signal);
    QCOMPARE(kinds.count(QMetaMethod::Slot), 12);
    QCOMPARE(meta.method(meta.methodOffset()).access(), QMetaMethod::Protected);
    QCOMPARE(meta.method(meta.methodOffset() + 1).access(), QMetaMethod::Public);
}

// Every button and check box reaches its own slot: each click leaves the slot's own trace.
void TestWindow::buttonsReachTheirSlots()
{
    // The steps build on each other: the genome-wide buttons first, then a pick that shows the
    // regional ones, then the way back. "&Remove Selection" is exercised through Alt+R in
    // mnemonicsClickVisibleButtons(), and "&Exit" in the child process tests.
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());
    QCOMPARE(globaldisplay, 1);

    // "&Save" in the genome-wide view writes the picture named after the data file.
    QFile::remove(QStringLiteral("three.txt.png"));
    probe.button("fileButton")->click();
    QVERIFY(QFile::exists(QStringLiteral("three.txt.png")));

    // "&New File" opens the file dialog; cancelling it keeps the view.
    answerer.cancel();
    probe.button("newFileButton")->click();
    QCOMPARE(answerer.titles.last(), QStringLiteral("Welcome to  QUORVEL !  Select File"));
    QCOMPARE(globaldisplay, 1);

    // A box in the genome-wide view opens a chromosome; then the regional buttons.
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(700, 100), QPoint(760, 700));
    QCOMPARE(globaldisplay, 0);
    // The count for the whole chromosome, taken before zooming; "&Unzoom" must bring back exactly
    // this many.
    const qsizetype chromosomePoints = Pos_list.size();

    // Both boxes flip from their starting states: the first from unchecked, so line becomes 1, the
    // second from checked, so stripes becomes 0.
    probe.checkBox1()->toggle();
    QCOMPARE(line, 1);
    probe.checkBox2()->toggle();
    QCOMPARE(stripes, 0);

    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(0, 0),
                QPoint(probe.pixmapLabel()->width() / 2, probe.pixmapLabel()->height()));
    // The zoom must really have dropped points, or the check after "&Unzoom" would pass without
    // the button doing anything.
    QVERIFY(Pos_list.size() < chromosomePoints);
    probe.button("remainingButton")->click();
    QCOMPARE(Pos_list.size(), chromosomePoints);

    answerer.cancel();
    probe.button("removeButton2")->click();
    QCOMPARE(answerer.titles.last(), QStringLiteral("Enter new filename"));

    probe.button("globalFileButton")->click();
    QCOMPARE(globaldisplay, 1);
    // The same cache key shows that the kept genome-wide picture is back in the label.
    QCOMPARE(probe.pixmapLabel()->pixmap().cacheKey(), probe.globalmap().cacheKey());
}

void TestWindow::mnemonicsClickVisibleButtons()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/single.txt"));
    WindowProbe probe(window.get());
    // A closed dialog leaves no active window on this platform; a desktop gives the focus
    // back to the main window.
    auto activate = [&window] {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    };
    activate();

    // Alt+U unzooms a zoomed regional view.
    const qsizetype all = Pos_list.size();
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(0, 0),
                QPoint(probe.pixmapLabel()->width() / 3, probe.pixmapLabel()->height()));
    QVERIFY(Pos_list.size() < all);
    // A mnemonic clicks its button the way a shortcut does: animated, a moment later.
    QTest::keyClick(window->windowHandle(), Qt::Key_U, Qt::AltModifier);
    QTRY_COMPARE(Pos_list.size(), all);

    // Alt+S and Alt+A open the name dialog, Alt+N the file dialog.
    answerer.cancel();
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::AltModifier);
    // Opening the file has already recorded one title, so this dialog makes two. The count matters
    // because Alt+S and Alt+A open dialogs with the same title: the title alone could not show
    // that a second one appeared.
    QTRY_COMPARE(answerer.titles.size(), 2);
    QCOMPARE(answerer.titles.last(), QStringLiteral("Enter new filename"));
    activate();
    answerer.cancel();
    QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(answerer.titles.size(), 3);
    QCOMPARE(answerer.titles.last(), QStringLiteral("Enter new filename"));
    activate();
    answerer.cancel();
    QTest::keyClick(window->windowHandle(), Qt::Key_N, Qt::AltModifier);
    QTRY_COMPARE(answerer.titles.size(), 4);
    QCOMPARE(answerer.titles.last(), QStringLiteral("Welcome to  QUORVEL !  Select File"));

    // Alt+R removes the view's points (this file's first position leaves minX positive).
    QVERIFY(minX >= 0);
    activate();
    QTest::keyClick(window->windowHandle(), Qt::Key_R, Qt::AltModifier);
    // The view was unzoomed above and the file has a single chromosome, so removing the view's
    // points leaves none at all.
    QTRY_COMPARE(Pos_list.size(), 0);

    // In the genome-wide view the regional buttons are hidden and their mnemonics do nothing.
    answerer.acceptFile(testData("app/three.txt"));
    activate();
    QTest::keyClick(window->windowHandle(), Qt::Key_N, Qt::AltModifier);
    QTRY_COMPARE(globaldisplay, 1);
    activate();
    const qsizetype genomePoints = Pos_list.size();
    QTest::keyClick(window->windowHandle(), Qt::Key_U, Qt::AltModifier);
    QTest::keyClick(window->windowHandle(), Qt::Key_R, Qt::AltModifier);
    // There is no change to wait for when nothing should happen. The fixed wait gives an animated
    // click the time to take effect, so that an unwanted one would be noticed.
    QTest::qWait(500);
    QCOMPARE(Pos_list.size(), genomePoints);
    QCOMPARE(globaldisplay, 1);
}

void TestWindow::startupShowsTheDialogBeforeTheWindow()
{
    // Run as a child process, because the window's visibility has to be read while its constructor
    // is still waiting in the first dialog. The driver prints that state and the later values to
    // its output.
    const ChildResult run = runDriver(QStringLiteral(QUORVEL_DRIVER), work->path(),
                                      {"file=" + testData("app/three.txt"), "dump"});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("visible_at_first_dialog=0\n"), run.out);
    // The construction's own refresh has run: the second box's state is applied.
    QVERIFY(run.out.contains("stripes=1\n"));
    QVERIFY(run.out.contains("line=0\n"));
}

// The value is handed to the driver as its last argument and selects the way the program is ended.
void TestWindow::exitAndCloseEndWithStatusZero_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("exit button") << "run-exit";
    QTest::newRow("closing the window") << "run-close";
}

void TestWindow::exitAndCloseEndWithStatusZero()
{
    QFETCH(QString, how);
    const ChildResult run = runDriver(QStringLiteral(QUORVEL_DRIVER), work->path(),
                                      {"file=" + testData("app/three.txt"), how});
    // Checked in this order so that a hang, a crash and a wrong status are reported as different
    // failures.
    QVERIFY(run.finished);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 0);
}

void TestWindow::cancelAtStartEndsWithStatusOne()
{
    const ChildResult run = runDriver(QStringLiteral(QUORVEL_DRIVER), work->path(), {"cancel"});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    // The log must match in full, so nothing further may be logged after the problem. The error
    // output only has to contain the message, since the platform may add notes of its own there.
    QCOMPARE(run.log, QByteArray("Quorvel 0.1 by Pelnor\n\nInput file problem!\n"));
    QVERIFY(run.err.contains("Input file problem!"));
}

namespace {

// The separate windows by the object names the shortcuts give them.
QWidget *openSeparate(MyWidget *main, const QString &name)
{
    if (name == QLatin1String("leadsWindow"))
        return openLeadsWindow(main);
    if (name == QLatin1String("qqWindow"))
        return openQqWindow(main);
    if (name == QLatin1String("shortcutHelp"))
        return openShortcutHelp(main);
    return nullptr;
}

// Finds hidden windows too, and gives null when no window has that name; callers therefore check
// visibility separately.
QWidget *topLevel(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name)
            return w;
    }
    return nullptr;
}

// Unnamed windows are listed by class name, so a failed comparison still tells which window was
// left. The main window is included while it is shown.
QStringList visibleTopLevels()
{
    QStringList names;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            names.append(w->objectName().isEmpty()
                             ? QString::fromLatin1(w->metaObject()->className())
                             : w->objectName());
    }
    return names;
}

// Keyboard tests need this first: shortcuts and focus belong to the active window.
void activate(QWidget *window)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

void TestWindow::closingTheWindowClosesTheOthers_data()
{
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("lead variants") << QStringList{"leadsWindow"};
    QTest::newRow("QQ plot") << QStringList{"qqWindow"};
    QTest::newRow("all three") << QStringList{"leadsWindow", "qqWindow", "shortcutHelp"};
}

// Closing the main window (title bar, Alt+F4: a close event) leaves no window shown.
void TestWindow::closingTheWindowClosesTheOthers()
{
    QFETCH(QStringList, shown);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    // Waiting until each window is really on screen makes sure that the close below meets windows
    // that are fully shown.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (const QString &name : shown) {
        QWidget *w = openSeparate(window.get(), name);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    // The extra one is the main window. A stray dialog or a window that failed to open would
    // change the count.
    QCOMPARE(visibleTopLevels().size(), shown.size() + 1);

    // close() returns true only if the window accepted the close event.
    QVERIFY(window->close());
    // Polled, because the other windows may disappear only once the event loop has run.
    QTRY_COMPARE(visibleTopLevels(), QStringList());
}

// The actions are given to the driver in this order, after the file and before the ending, and
// both runs get the same ones.
void TestWindow::closingEndsTheProgramAsExitDoes_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("no other window") << QStringList();
    QTest::newRow("lead variants") << QStringList{"open=leads"};
    QTest::newRow("QQ plot") << QStringList{"open=qq"};
    QTest::newRow("all three, after a pick")
        << QStringList{"drag=500,100,600,700", "open=leads", "open=qq", "open=help"};
}

// The program ends by a close of its window as it ends by "&Exit": status 0, and the same log,
// written out whole, whatever other windows are shown.
void TestWindow::closingEndsTheProgramAsExitDoes()
{
    QFETCH(QStringList, actions);

    const QStringList start{"file=" + testData("app/three.txt")};
    // Each run has a folder to itself, so the two logs cannot mix.
    QDir(work->path()).mkdir(QStringLiteral("exit"));
    QDir(work->path()).mkdir(QStringLiteral("close"));
    const ChildResult exited = runDriver(QStringLiteral(QUORVEL_DRIVER), work->filePath("exit"),
                                         start + actions + QStringList{"run-exit"}, 60000);
    QVERIFY(exited.finished);
    QCOMPARE(exited.exitCode, 0);
    // Makes sure that the log has its expected beginning; otherwise two empty logs would pass as
    // equal below.
    QVERIFY2(exited.log.startsWith("Quorvel 0.1 by Pelnor\n\nGet GLOBAL\n"), exited.log);

    const ChildResult closed = runDriver(QStringLiteral(QUORVEL_DRIVER), work->filePath("close"),
                                         start + actions + QStringList{"run-close"}, 60000);
    // The main point of the test: a window that stayed open could keep the event loop, and so the
    // process, alive until the time limit.
    QVERIFY2(closed.finished, "still running a minute after its window was closed");
    QVERIFY(!closed.crashed);
    QCOMPARE(closed.exitCode, 0);
    QCOMPARE(closed.log, exited.log);
    // Notes from the platform are taken out first, as they are not the program's own messages and
    // may differ between runs.
    QCOMPARE(withoutPlatformNotes(closed.err), withoutPlatformNotes(exited.err));
}

void TestWindow::separateWindowsCloseOnTheirKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QKeyCombination>("keys");
    // Three windows with two key combinations each give six rows, named for instance "qqWindow,
    // Escape".
    for (const char *name : {"leadsWindow", "qqWindow", "shortcutHelp"}) {
        QTest::addRow("%s, Escape", name)
            << QString::fromLatin1(name) << QKeyCombination(Qt::Key_Escape);
        QTest::addRow("%s, Ctrl+W", name)
            << QString::fromLatin1(name) << QKeyCombination(Qt::ControlModifier, Qt::Key_W);
    }
}

// Each separate window closes on Escape and Ctrl+W, wherever its focus is; the main window
// stays.
void TestWindow::separateWindowsCloseOnTheirKeys()
{
    QFETCH(QString, name);
    QFETCH(QKeyCombination, keys);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    QWidget *separate = openSeparate(window.get(), name);
    QVERIFY(separate);
    activate(separate);
    // The focus must be inside the separate window, so the key is tried from where a user's typing
    // would go.
    QVERIFY(separate->isAncestorOf(QApplication::focusWidget()));

    QTest::keyClick(separate->windowHandle(), keys.key(), keys.keyboardModifiers());
    QTRY_VERIFY(!separate->isVisible());
    // The key must close just the separate window and not reach the main one.
    QVERIFY(window->isVisible());

    // Shown again by its shortcut, it closes again the same way.
    separate = openSeparate(window.get(), name);
    activate(separate);
    QTest::keyClick(separate->windowHandle(), keys.key(), keys.keyboardModifiers());
    QTRY_VERIFY(!separate->isVisible());
}

void TestWindow::shortcutsWorkInTheSeparateWindows_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QKeyCombination>("keys");
    QTest::addColumn<QString>("opens");
    const struct
    {
        QKeyCombination keys;
        const char *opens;
    } shortcuts[] = {{QKeyCombination(Qt::ControlModifier, Qt::Key_L), "leadsWindow"},
                     {QKeyCombination(Qt::ControlModifier, Qt::Key_Q), "qqWindow"},
                     {QKeyCombination(Qt::Key_F1), "shortcutHelp"}};
    for (const char *from : {"leadsWindow", "qqWindow", "shortcutHelp"}) {
        for (const auto &s : shortcuts) {
            // A window is already visible when its own shortcut is pressed from it, so there would
            // be nothing to see open. Of nine pairs this leaves six.
            if (qstrcmp(from, s.opens) == 0)
                continue;
            // Portable text keeps the row names the same on each platform and in each language,
            // for example "leadsWindow, Ctrl+Q".
            QTest::addRow("%s, %s", from,
                          qPrintable(QKeySequence(s.keys).toString(QKeySequence::PortableText)))
                << QString::fromLatin1(from) << s.keys << QString::fromLatin1(s.opens);
        }
    }
}

// Ctrl+L, Ctrl+Q and F1 open their windows from any separate window as from the main one.
void TestWindow::shortcutsWorkInTheSeparateWindows()
{
    QFETCH(QString, from);
    QFETCH(QKeyCombination, keys);
    QFETCH(QString, opens);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    QWidget *source = openSeparate(window.get(), from);
    QVERIFY(source);
    activate(source);
    // The target may not exist yet or may be hidden, but it must not be visible; otherwise the
    // wait below would succeed without the key having any effect.
    QVERIFY(!topLevel(opens) || !topLevel(opens)->isVisible());

    QTest::keyClick(source->windowHandle(), keys.key(), keys.keyboardModifiers());
    // Looked up by name on each poll, because the window may be created only when the shortcut is
    // handled.
    QTRY_VERIFY(topLevel(opens) && topLevel(opens)->isVisible());
    QVERIFY(source->isVisible());
    // The cast gives null for other window types, so each content check applies only to the rows
    // that open that window. Both show that the window was filled from the loaded file and did not
    // just appear.
    if (auto *leads = qobject_cast<LeadsWindow *>(topLevel(opens)))
        QCOMPARE(leads->loci().size(), 1); // three.txt's one P below 5e-8
    if (auto *qq = qobject_cast<QqWindow *>(topLevel(opens)))
        QVERIFY(qq->windowTitle().contains(QStringLiteral(", 30 points")));
}

// Supplies main() with the application object and runs the private slots in the order of their
// declaration.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
