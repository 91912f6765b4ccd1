// The two views: which controls each shows, the hint, the kept pictures, the check boxes.

#include "appfixture.h"
#include "childrun.h"
#include "mouse.h"
#include "sharedstate.h"

#include <QtTest>

namespace {

// Object names, looked up with findChild(). These widgets must be visible in the regional view and
// hidden in the genome-wide one.
const char *const regionalControls[] = {"checkBox1",       "checkBox2",    "globalFileButton",
                                        "remainingButton", "removeButton", "removeButton2",
                                        "startEdit",       "endEdit"};
const char *const alwaysShown[] = {"pixmapLabel", "fileLabel",     "textLabel",  "vDivider1",
                                   "vDivider2",   "newFileButton", "fileButton", "exitButton"};

// Compared with the label character for character, so it has to equal the program's own text
// exactly.
const QString genomeHint =
    QStringLiteral("HINT: Draw a box in or around a chromosome to select an entire chromsome");

// What is wrong with the view compared with the genome-wide or the regional one; empty when
// nothing is.
QString viewProblems(MyWidget *window, bool genomeWide)
{
    // Problems are collected instead of stopping at the first, so one failure message describes
    // the whole state of the view.
    QStringList problems;
    for (const char *name : regionalControls) {
        auto *w = window->findChild<QWidget *>(QLatin1String(name));
        // isVisible() is true only when the parents are visible as well, so the window must be
        // shown before this check.
        if (!w || w->isVisible() != !genomeWide)
            problems << QLatin1String(name) + (w ? QStringLiteral(" shown: %1").arg(w->isVisible())
                                                 : QStringLiteral(" missing"));
    }
    for (const char *name : alwaysShown) {
        auto *w = window->findChild<QWidget *>(QLatin1String(name));
        if (!w || !w->isVisible())
            problems << QLatin1String(name) + QStringLiteral(" not shown");
    }
    const QString hint = WindowProbe(window).textLabel()->text();
    if (hint != (genomeWide ? genomeHint : QString()))
        problems << QStringLiteral("hint \"%1\"").arg(hint);
    if (globaldisplay != (genomeWide ? 1 : 0))
        problems << QStringLiteral("globaldisplay %1").arg(globaldisplay);
    return problems.join(QLatin1String("; "));
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in: a failure
// thus ends the test itself and is reported at the test's own line.
#define CHECK_VIEW(window, genomeWide)                                                             \
    do {                                                                                           \
        const QString problems = viewProblems(window, genomeWide);                                 \
        QVERIFY2(problems.isEmpty(), qPrintable(problems));                                        \
    } while (false)

// Opens chromosome 2 of the three-chromosome file (its stretch covers pixels 400 to 600 of the
// genome-wide picture) and zooms into its left half, which holds its peak.
// False, with a warning, when the drag did not pick chromosome 2.
[[nodiscard]] bool pickAndZoom(MyWidget *window)
{
    WindowProbe probe(window);
    // Both ends of the drag, 550 and 590, lie within pixels 400 to 600, so the box touches
    // chromosome 2 alone.
    mouse::drag(window, probe.pixmapLabel(), QPoint(550, 100), QPoint(590, 700));
    if (Tag.value(selected_chromosome) != QLatin1String("2") || globaldisplay != 0) {
        qWarning("the drag left selected_chromosome %d (\"%s\"), globaldisplay %d",
                 selected_chromosome, qPrintable(Tag.value(selected_chromosome)), globaldisplay);
        return false;
    }
    // Read after the first drag, so that the second one is measured on the regional picture now
    // shown. It spans the left half at full height.
    const QSize size = probe.pixmapLabel()->size();
    mouse::drag(window, probe.pixmapLabel(), QPoint(0, 0), QPoint(size.width() / 2, size.height()));
    return true;
}

} // namespace

class TestViews : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void genomeWideView();
    void regionalViewOfASingleChromosome();
    void globalReturnsToTheKeptPictureWithoutRedrawing();
    void checkBoxesRedrawTheZoomedViewInPlace_data();
    void checkBoxesRedrawTheZoomedViewInPlace();
    void constructionRefreshesOnceOnEmptyLists();

private:
    // Made anew by init() and released by cleanup(), so no test sees another's files.
    std::unique_ptr<WorkFolder> work;
};

// Runs after the test function has returned, when the window, a local variable there, is already
// gone.
void TestViews::cleanup()
{
    work.reset();
}

// When this check fails, Qt Test skips the test function but still calls cleanup().
void TestViews::init()
{
    work = startWindowTest();
    QVERIFY(work->isValid());
}

void TestViews::genomeWideView()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());
    CHECK_VIEW(window.get(), true);
    // Equal cache keys mean that the label holds the kept picture itself and not a second drawing
    // that looks the same.
    QCOMPARE(probe.pixmapLabel()->pixmap().cacheKey(), probe.globalmap().cacheKey());
    QCOMPARE(probe.globalmap().size(), QSize(1536, 810));
    QCOMPARE(probe.fileLabel()->text(), QStringLiteral("three.txt"));
}

void TestViews::regionalViewOfASingleChromosome()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/single.txt"));
    WindowProbe probe(window.get());
    CHECK_VIEW(window.get(), false);
    // The regional view shows pm_orig, where the genome-wide view shows globalmap.
    QCOMPARE(probe.pixmapLabel()->pixmap().cacheKey(), probe.pm_orig().cacheKey());
    QCOMPARE(probe.pm_orig().size(), QSize(1536, 810));

    // "&Global" is shown but changes nothing for a file of one chromosome.
    const qint64 picture = probe.pixmapLabel()->pixmap().cacheKey();
    probe.button("globalFileButton")->click();
    CHECK_VIEW(window.get(), false);
    QCOMPARE(probe.pixmapLabel()->pixmap().cacheKey(), picture);
}

void TestViews::globalReturnsToTheKeptPictureWithoutRedrawing()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());
    const qint64 genomePicture = probe.globalmap().cacheKey();

    QVERIFY(pickAndZoom(window.get()));
    CHECK_VIEW(window.get(), false);
    // The lists and limits are globals that the window changes, so copies are taken to compare
    // with later.
    const QList<int> zoomed = Pos_list;
    const int zoomedMinX = minX;
    // Confirms that the zoom took effect: fewer positions in view than in Pos_list2.
    QVERIFY(zoomed.size() < Pos_list2.size());

    // Switching the lines off in the regional view does not redraw the genome-wide picture.
    probe.checkBox2()->setCheckState(Qt::Unchecked);
    probe.button("globalFileButton")->click();
    CHECK_VIEW(window.get(), true);
    // The key taken before the zoom still matches, although a check box changed in between, so the
    // picture was neither redrawn nor replaced.
    QCOMPARE(probe.globalmap().cacheKey(), genomePicture);
    QCOMPARE(probe.pixmapLabel()->pixmap().cacheKey(), genomePicture);
    // Going back to the genome-wide picture leaves the zoomed region's data in place.
    QCOMPARE(Pos_list, zoomed);
    QCOMPARE(minX, zoomedMinX);
}

void TestViews::checkBoxesRedrawTheZoomedViewInPlace_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("lineAfter");
    QTest::addColumn<int>("stripesAfter");
    QTest::newRow("joined lines") << "checkBox1" << 1 << 1;
    QTest::newRow("significance lines off") << "checkBox2" << 0 << 0;
}

void TestViews::checkBoxesRedrawTheZoomedViewInPlace()
{
    QFETCH(QString, box);
    QFETCH(int, lineAfter);
    QFETCH(int, stripesAfter);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());
    QVERIFY(pickAndZoom(window.get()));
    const QList<int> zoomed = Pos_list;
    const int zoomedMinX = minX;
    const int zoomedMaxX = maxX;
    // Kept as an image, so that the pixels can be compared once pm_orig has been redrawn.
    const QImage before = probe.pm_orig().toImage();

    // toggle() runs the connected slot before it returns, so the checks can follow without
    // waiting.
    window->findChild<QCheckBox *>(box)->toggle();
    QCOMPARE(line, lineAfter);
    QCOMPARE(stripes, stripesAfter);
    // Unchanged positions and limits show that the redraw kept the zoom and did not fall back to
    // the whole chromosome.
    QCOMPARE(Pos_list, zoomed);
    QCOMPARE(minX, zoomedMinX);
    QCOMPARE(maxX, zoomedMaxX);
    QCOMPARE(probe.pixmapLabel()->pixmap().cacheKey(), probe.pm_orig().cacheKey());
    // The picture must differ, or the toggle changed only the variables.
    QVERIFY(probe.pm_orig().toImage() != before);
    CHECK_VIEW(window.get(), false);
}

void TestViews::constructionRefreshesOnceOnEmptyLists()
{
    // The state in question exists only while the constructor waits in its first dialog, so a
    // separate process runs the program and prints it at that moment.
    const ChildResult run = runDriver(QStringLiteral(QUORVEL_DRIVER), work->path(),
                                      {"file=" + testData("app/three.txt"), "dump"});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    // While the first dialog is up: an empty picture, no names, the regional view, lines on.
    QVERIFY2(run.out.contains("at_first_dialog=0x0 globaldisplay=0 stripes=1 line=0 "
                              "fileLabel='' textLabel='' dialogParent=1\n"),
             run.out);
}

QTEST_MAIN(TestViews)
#include "tst_views.moc"
