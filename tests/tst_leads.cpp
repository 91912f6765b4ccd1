// Lead variants: greedy clumping on small cases, the table they are saved as, and the jump
// from a locus to the main window; the lead-variant and QQ windows following the open file.

#include "appfixture.h"
#include "leads.h"
#include "leadswindow.h"
#include "mouse.h"
#include "qqwindow.h"
#include "sharedstate.h"
#include "shortcuts.h"

#include <QProcess>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace quorvel;

namespace {

// Reads `rows` (lines of "label position p") as the program reads a file.
GenomeData readRows(const QTemporaryDir &dir, const QStringList &rows)
{
    const QString path = dir.filePath(QStringLiteral("rows.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("chr\tpos\tpval\n");
    for (const QString &row : rows)
        file.write(QString(row).replace(QLatin1Char(' '), QLatin1Char('\t')).toUtf8() + '\n');
    file.close();
    return readGenome(path);
}

// "label:position:points:start:end" for each locus, joined by ";".
QString describe(const QList<Locus> &loci)
{
    QStringList parts;
    for (const Locus &l : loci)
        parts.append(QStringLiteral("%1:%2:%3:%4:%5")
                         .arg(l.label)
                         .arg(l.position)
                         .arg(l.points)
                         .arg(l.start)
                         .arg(l.end));
    return parts.join(QLatin1Char(';'));
}

// Everything a view leaves behind in the program-wide state and the window.
struct ViewState
{
    QList<int> pos, pos2;
    QList<double> value, value2;
    PlotGeometry g;
    int globaldisplay, selected, globaltimes;
    int gMinX, gMaxX;
    double gPixPerX, gPixPerY;
    QImage picture;
    QStringList visible;
    bool bandVisible;

    static ViewState take(MyWidget *w)
    {
        WindowProbe probe(w);
        ViewState s{Pos_list,
                    Pos_list2,
                    Value_list,
                    Value_list2,
                    currentGeometry(),
                    ::globaldisplay,
                    selected_chromosome,
                    ::globaltimes,
                    GLOBAL_minX,
                    GLOBAL_maxX,
                    GLOBAL_pixPerX,
                    GLOBAL_pixPerY,
                    probe.pixmapLabel()->pixmap().toImage(),
                    {},
                    probe.rubberBand()->isVisible()};
        for (QWidget *child : w->findChildren<QWidget *>()) {
            if (child->isVisible())
                s.visible.append(child->objectName());
        }
        s.visible.sort();
        return s;
    }
};

void compareStates(const ViewState &a, const ViewState &b)
{
    QCOMPARE(a.pos, b.pos);
    QCOMPARE(a.value, b.value);
    QCOMPARE(a.pos2, b.pos2);
    QCOMPARE(a.value2, b.value2);
    QCOMPARE(a.g.minX, b.g.minX);
    QCOMPARE(a.g.maxX, b.g.maxX);
    QCOMPARE(a.g.minY, b.g.minY);
    QCOMPARE(a.g.maxY, b.g.maxY);
    QCOMPARE(a.g.realMinX, b.g.realMinX);
    QCOMPARE(a.g.realMaxX, b.g.realMaxX);
    QCOMPARE(a.g.realMaxY, b.g.realMaxY);
    QCOMPARE(a.g.pixPerX, b.g.pixPerX);
    QCOMPARE(a.g.pixPerY, b.g.pixPerY);
    QCOMPARE(a.g.fwidth, b.g.fwidth);
    QCOMPARE(a.g.fheight, b.g.fheight);
    QCOMPARE(a.globaldisplay, b.globaldisplay);
    QCOMPARE(a.selected, b.selected);
    QCOMPARE(a.globaltimes, b.globaltimes);
    QCOMPARE(a.gMinX, b.gMinX);
    QCOMPARE(a.gMaxX, b.gMaxX);
    QCOMPARE(a.gPixPerX, b.gPixPerX);
    QCOMPARE(a.gPixPerY, b.gPixPerY);
    QCOMPARE(a.visible, b.visible);
    QCOMPARE(a.bandVisible, b.bandVisible);
    QVERIFY(a.picture == b.picture);
}

struct Run
{
    int exitCode = -1;
    QByteArray out, err;
};

// The program itself, run with `args` in `folder`.
Run runProgram(const QString &folder, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(QUORVEL_PROGRAM), args);
    Run run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class TestLeads : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clumping_data();
    void clumping();
    void thresholdText_data();
    void thresholdText();
    void tableText();

    void locusJumpLeavesPickPlusZoomState_data();
    void locusJumpLeavesPickPlusZoomState();
    void windowListsAndSaves();
    void shortcutsOpenTheirWindows();
    void separateWindowsFollowTheOpenFile_data();
    void separateWindowsFollowTheOpenFile();
    void commandLineTable_data();
    void commandLineTable();
    void commandLineAnnotation();

private:
    std::unique_ptr<WorkFolder> work;
};

void TestLeads::init()
{
    work = std::make_unique<WorkFolder>();
    QVERIFY(work->isValid());
    line = 0;
    stripes = 0;
}

void TestLeads::cleanup()
{
    work.reset();
}

void TestLeads::clumping_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<qint64>("distance");
    QTest::addColumn<QString>("expected");

    const QString t = QStringLiteral("5e-8");
    const qint64 d = 500000;

    QTest::newRow("nothing_passes")
        << QStringList{"1 100 0.01", "1 200 5e-8", "2 300 0.9"} << t << d << QString();
    // P equal to the threshold is not below it; just under it is.
    QTest::newRow("threshold_is_strict") << QStringList{"1 100 5e-8", "1 2000000 4.99e-8"} << t << d
                                         << QStringLiteral("1:2000000:1:2000000:2000000");
    // Equal P: the earlier row of the file leads, though its position is the larger; the other
    // is exactly 500,000 away, and the bound is included.
    QTest::newRow("tie_to_earlier_row_bound_included")
        << QStringList{"1 600000 1e-10", "1 100000 1e-10"} << t << d
        << QStringLiteral("1:600000:2:100000:600000");
    QTest::newRow("one_past_the_bound")
        << QStringList{"1 600000 1e-10", "1 99999 1e-10"} << t << d
        << QStringLiteral("1:600000:1:600000:600000;1:99999:1:99999:99999");
    // Greedy, not chained: the third point is 450,000 from the second but 900,000 from the
    // lead, so it starts a locus of its own.
    QTest::newRow("greedy_not_chained")
        << QStringList{"1 100000 1e-20", "1 550000 1e-10", "1 1000000 1e-9"} << t << d
        << QStringLiteral("1:100000:2:100000:550000;1:1000000:1:1000000:1000000");
    // A point already taken by a stronger locus stays there even when a later lead is nearer.
    QTest::newRow("taken_points_stay")
        << QStringList{"1 0 1e-30", "1 500000 1e-9", "1 900000 1e-12"} << t << d
        << QStringLiteral("1:0:2:0:500000;1:900000:1:900000:900000");
    // Loci at both ends of a chromosome, the last one near the largest position (its window
    // reaches past the int range).
    QTest::newRow("chromosome_ends")
        << QStringList{"1 1 1e-9", "1 300000 0.5", "1 2147483000 1e-12", "1 2147483647 1e-8"} << t
        << d << QStringLiteral("1:2147483000:2:2147483000:2147483647;1:1:1:1:1");
    // The same position on two chromosomes makes two loci.
    QTest::newRow("two_chromosomes")
        << QStringList{"1 100000 1e-10", "1 150000 0.3", "2 100000 1e-9", "2 120000 1e-8"} << t << d
        << QStringLiteral("1:100000:1:100000:100000;2:100000:2:100000:120000");
    // A label that comes back after another is still one chromosome.
    QTest::newRow("label_in_two_runs")
        << QStringList{"1 100000 1e-10", "2 100000 1e-9", "1 200000 1e-8"} << t << d
        << QStringLiteral("1:100000:2:100000:200000;2:100000:1:100000:100000");
    // P below the double range ranks by its exact -log10.
    QTest::newRow("beyond_double_range")
        << QStringList{"1 100000 1e-400", "1 5000000 1e-500", "1 9000000 1e-300"} << t << d
        << QStringLiteral("1:5000000:1:5000000:5000000;1:100000:1:100000:100000;"
                          "1:9000000:1:9000000:9000000");
    // Both numbers edited: a looser threshold, no distance (only equal positions join).
    QTest::newRow("edited_threshold_and_distance")
        << QStringList{"1 100 1e-3", "1 100 1e-4", "1 101 1e-5", "1 200 0.02"}
        << QStringLiteral("0.01") << qint64(0) << QStringLiteral("1:101:1:101:101;1:100:2:100:100");
    QTest::newRow("na_and_zero_rows_are_not_points")
        << QStringList{"1 100 NA", "1 200 0", "1 300 1e-9"} << t << d
        << QStringLiteral("1:300:1:300:300");
}

void TestLeads::clumping()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, threshold);
    QFETCH(qint64, distance);
    QFETCH(QString, expected);

    // A filler chromosome keeps every fixture above the reader's two-row minimum.
    rows.append(QStringLiteral("9 1 0.5"));
    rows.append(QStringLiteral("9 2 0.5"));
    QTemporaryDir dir;
    const GenomeData data = readRows(dir, rows);
    QCOMPARE(data.error, ReadError::None);
    QCOMPARE(data.filePos.size(), data.value.size());
    double minValue;
    QVERIFY(thresholdValue(threshold, &minValue));
    QCOMPARE(describe(findLeads(data.value, data.filePos, data.runs, minValue, distance)),
             expected);
}

void TestLeads::thresholdText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("default") << "5e-8" << true << -std::log10(5e-8);
    QTest::newRow("spaces") << " 0.01 " << true << 2.0;
    QTest::newRow("below_double_range") << "1e-400" << true << 400.0;
    QTest::newRow("one") << "1" << true << 0.0;
    QTest::newRow("zero") << "0" << false << 0.0;
    QTest::newRow("negative") << "-1e-8" << false << 0.0;
    QTest::newRow("text") << "five" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
}

void TestLeads::thresholdText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    double v = -1;
    QCOMPARE(thresholdValue(text, &v), ok);
    if (ok)
        QCOMPARE(v, value);
}

void TestLeads::tableText()
{
    QTemporaryDir dir;
    const GenomeData data = readRows(
        dir, {"1 100000 1e-400", "1 300000 0.5", "1 350000 2.5e-9", "X 77 1.23456789e-10"});
    QCOMPARE(data.error, ReadError::None);
    double minValue;
    QVERIFY(thresholdValue(QStringLiteral("5e-8"), &minValue));
    // -log10(2.5e-9) = 8.60206; -log10(1.23456789e-10) = 9.908485 -> 9.90849 (6 digits).
    QCOMPARE(leadsTable(findLeads(data.value, data.filePos, data.runs, minValue, 500000)),
             QByteArray("Chr\tPosition\tP\t-log10(P)\tPoints\tStart\tEnd\n"
                        "1\t100000\t1e-400\t400\t2\t100000\t350000\n"
                        "X\t77\t1.23457e-10\t9.90849\t1\t77\t77\n"));
    QCOMPARE(leadsTable({}), QByteArray("Chr\tPosition\tP\t-log10(P)\tPoints\tStart\tEnd\n"));

    // A label holding a tab (from a comma-separated file) is quoted: each line keeps 7 fields.
    Locus tabbed;
    tabbed.label = QStringLiteral("1\t2");
    tabbed.position = 5;
    tabbed.value = 8;
    tabbed.points = 1;
    tabbed.start = tabbed.end = 5;
    QCOMPARE(leadsTable({tabbed}), QByteArray("Chr\tPosition\tP\t-log10(P)\tPoints\tStart\tEnd\n"
                                              "\"1\t2\"\t5\t1e-08\t8\t1\t5\t5\n"));
}

void TestLeads::locusJumpLeavesPickPlusZoomState_data()
{
    QTest::addColumn<bool>("fromRegionalView");
    QTest::newRow("from_genome_view") << false;
    QTest::newRow("from_another_chromosome_zoomed") << true;
}

// loci.txt: chromosome 2 (49 points) holds three points below 5e-8 at 2,000,050 to 2,230,000, its
// other points 100,000 apart and at least 100,000 away from them; chromosome 3 one at 2,000,000.
void TestLeads::locusJumpLeavesPickPlusZoomState()
{
    QFETCH(bool, fromRegionalView);
    const QString path = testData(QStringLiteral("signal/loci.txt"));

    auto prepare = [&](MyWidget *w) {
        if (!fromRegionalView)
            return;
        // Chromosome 1 lies in the left third of the genome-wide picture; zoom into it.
        QLabel *label = WindowProbe(w).pixmapLabel();
        mouse::drag(w, label, QPoint(100, 100), QPoint(300, 700));
        QCOMPARE(selected_chromosome, 0);
        mouse::drag(w, label, QPoint(0, 0), QPoint(700, label->height()));
    };

    // By the pick and the zoom box.
    DialogAnswerer answerer;
    auto byHand = openWindow(answerer, path);
    prepare(byHand.get());
    QLabel *label = WindowProbe(byHand.get()).pixmapLabel();
    byHand->displayGlobal();
    // Chromosome 2 is the middle run of the genome-wide picture.
    const PlotGeometry genome = [] {
        PlotGeometry g = currentGeometry();
        g.minX = GLOBAL_minX;
        g.pixPerX = GLOBAL_pixPerX;
        return g;
    }();
    const int middle = genome.pixelX((Start_value[1] + End_value[1]) / 2);
    mouse::drag(byHand.get(), label, QPoint(middle - 5, 50), QPoint(middle + 5, 600));
    QCOMPARE(Tag.at(selected_chromosome), QStringLiteral("2"));
    // The box's edges: the last pixel at or before 2,000,050, the first at or after 2,230,000.
    const PlotGeometry g = currentGeometry();
    int left = 0;
    while (g.positionAt(left + 1) <= 2000050)
        ++left;
    int right = left;
    while (g.positionAt(right) < 2230000)
        ++right;
    QVERIFY(g.positionAt(left) > 1900000 && g.positionAt(right) < 2400000);
    mouse::drag(byHand.get(), label, QPoint(left, 0), QPoint(right, label->height()));
    QCOMPARE(Pos_list, (QList<int>{2000050, 2100000, 2230000}));
    const ViewState expected = ViewState::take(byHand.get());
    byHand.reset();

    // By the lead-variant list.
    auto listed = openWindow(answerer, path);
    prepare(listed.get());
    LeadsWindow *leads = openLeadsWindow(listed.get());
    QCOMPARE(describe(leads->loci()),
             QStringLiteral("2:2100000:3:2000050:2230000;3:2000000:1:2000000:2000000"));
    // Double-click the first locus in the list.
    QTableView *view = leads->view();
    QVERIFY(QTest::qWaitForWindowExposed(leads));
    const QRect cell = view->visualRect(view->model()->index(0, 1));
    // (An item view takes a double click only on the item its press went to.)
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    const ViewState jumped = ViewState::take(listed.get());
    compareStates(jumped, expected);

    // Unzoom shows the whole chromosome, as after a pick.
    QTest::mouseClick(WindowProbe(listed.get()).button("remainingButton"), Qt::LeftButton);
    QCOMPARE(Pos_list.size(), 49);
    QCOMPARE(Pos_list, Pos_list2);
}

void TestLeads::windowListsAndSaves()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("signal/loci.txt")));
    LeadsWindow *leads = openLeadsWindow(window.get());
    QVERIFY(leads->isVisible());
    QCOMPARE(leads->view()->model()->rowCount(), 2);
    QCOMPARE(leads->view()->model()->index(0, 2).data().toString(), QStringLiteral("1e-12"));

    // Edited numbers: everything below 0.05 within 100 kb.
    leads->thresholdEdit()->setText(QStringLiteral("0.05"));
    leads->distanceEdit()->setText(QStringLiteral("100"));
    QVERIFY(leads->refresh());
    QCOMPARE(describe(leads->loci()), QStringLiteral("2:2100000:2:2000050:2100000;"
                                                     "3:2000000:1:2000000:2000000;"
                                                     "2:2230000:1:2230000:2230000;"
                                                     "1:3000000:1:3000000:3000000"));
    leads->distanceEdit()->setText(QStringLiteral("many"));
    QVERIFY(!leads->refresh());
    QCOMPARE(leads->loci().size(), 4); // the list stays

    const QString out = work->filePath(QStringLiteral("leads.tsv"));
    QVERIFY(leads->saveTo(out));
    QFile saved(out);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), leadsTable(leads->loci()));
    QVERIFY(!leads->saveTo(work->filePath(QStringLiteral("missing/leads.tsv"))));
    QVERIFY(!QFile::exists(work->filePath(QStringLiteral("missing"))));

    // The window adds no widget to the main window.
    QCOMPARE(leads->parentWidget(), nullptr);
}

void TestLeads::shortcutsOpenTheirWindows()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("signal/loci.txt")));
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    auto topLevel = [](const char *name) -> QWidget * {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String(name) && w->isVisible())
                return w;
        }
        return nullptr;
    };

    QTest::keyClick(window.get(), Qt::Key_F1);
    QWidget *help = topLevel("shortcutHelp");
    QVERIFY(help);
    auto *table = help->findChild<QTableWidget *>(QStringLiteral("shortcutTable"));
    QVERIFY(table);
    const QList<ExtraShortcut> shortcuts = extraShortcuts();
    QCOMPARE(table->rowCount(), shortcuts.size());
    for (int i = 0; i < shortcuts.size(); ++i) {
        QCOMPARE(table->item(i, 0)->text(), shortcuts[i].keys.toString(QKeySequence::NativeText));
        QCOMPARE(table->item(i, 1)->text(), shortcuts[i].text);
    }

    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    auto *leads = qobject_cast<LeadsWindow *>(topLevel("leadsWindow"));
    QVERIFY(leads);
    QCOMPARE(leads->loci().size(), 2);

    window->activateWindow();
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    QWidget *qq = topLevel("qqWindow");
    QVERIFY(qq);
    QVERIFY(qq->windowTitle().contains(QStringLiteral("69 points")));

    // The main window has the same widgets as before, and its state is untouched.
    QCOMPARE(window->findChildren<QWidget *>(), children);
    QCOMPARE(globaldisplay, 1);
    QCOMPARE(Pos_list.size(), 69);
}

void TestLeads::separateWindowsFollowTheOpenFile_data()
{
    QTest::addColumn<QString>("how");       // "new file" or "columns" (Ctrl+O)
    QTest::addColumn<QString>("threshold"); // typed into the lead-variant window before
    QTest::addColumn<QString>("loci");      // of the file opened next, as describe() gives them

    // hover.txt: one p-value below 5e-8 (1e-12 at 3:150), one below 1e-6 (1e-7 at 2:1000001).
    QTest::newRow("New File") << "new file"
                              << "5e-8"
                              << "3:150:1:150:150";
    QTest::newRow("Open with columns") << "columns"
                                       << "5e-8"
                                       << "3:150:1:150:150";
    QTest::newRow("New File, threshold edited") << "new file"
                                                << "1e-6"
                                                << "3:150:1:150:150;2:1000001:1:1000001:1000001";
    // The list of the file before would stand under the new file's name: it goes.
    QTest::newRow("New File, threshold not a number") << "new file"
                                                      << "small"
                                                      << "";
}

// The lead-variant and QQ windows shown when another file is opened show that file's loci and
// plot at once, with no click or key in them, and name it in their titles.
void TestLeads::separateWindowsFollowTheOpenFile()
{
    QFETCH(QString, how);
    QFETCH(QString, threshold);
    QFETCH(QString, loci);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("signal/loci.txt")));
    LeadsWindow *leads = openLeadsWindow(window.get());
    QqWindow *qq = openQqWindow(window.get());
    QCOMPARE(leads->loci().size(), 2);
    QVERIFY(qq->windowTitle().contains(QStringLiteral(", 69 points")));
    const QString leadsTitle = leads->windowTitle();
    const QString qqTitle = qq->windowTitle();
    const qint64 loci69 = qq->pictureLabel()->pixmap().cacheKey();
    leads->thresholdEdit()->setText(threshold);

    answerer.acceptFile(testData(QStringLiteral("signal/hover.txt")));
    if (how == QLatin1String("columns")) {
        answerer.acceptAsShown();
        window->openWithColumns();
    } else {
        WindowProbe(window.get()).button("newFileButton")->click();
    }
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(File_pos.size(), 7);

    QVERIFY(leads->isVisible() && qq->isVisible());
    QCOMPARE(describe(leads->loci()), loci);
    QCOMPARE(leads->view()->model()->rowCount(), int(leads->loci().size()));
    QVERIFY2(leads->windowTitle().contains(QStringLiteral("hover.txt")),
             qPrintable(leads->windowTitle()));
    QVERIFY(!leads->windowTitle().contains(QStringLiteral("loci.txt")));

    const QqPlot expected = layoutQq(File_value, QqWindow::pictureSize());
    QCOMPARE(qq->plot().title, expected.title);
    QVERIFY(qq->windowTitle().contains(QStringLiteral(", 7 points")));
    QVERIFY2(qq->windowTitle().contains(QStringLiteral("hover.txt")),
             qPrintable(qq->windowTitle()));
    QVERIFY(qq->pictureLabel()->pixmap().cacheKey() != loci69);
    QCOMPARE(qq->pictureLabel()->pixmap().toImage(), qqImage(expected));

    // The titles named the file before, as they name this one.
    QVERIFY2(leadsTitle.contains(QStringLiteral("loci.txt")), qPrintable(leadsTitle));
    QVERIFY2(qqTitle.contains(QStringLiteral("loci.txt")), qPrintable(qqTitle));
}

void TestLeads::commandLineTable_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("table");
    const QByteArray header("Chr\tPosition\tP\t-log10(P)\tPoints\tStart\tEnd\n");
    // loci.txt: -log10(1e-12) = 12, -log10(1e-8) = 8.
    QTest::newRow("defaults") << QStringList{} << 0
                              << header + "2\t2100000\t1e-12\t12\t3\t2000050\t2230000\n"
                                          "3\t2000000\t1e-08\t8\t1\t2000000\t2000000\n";
    // Within 100 kb the point at 2,230,000 (3e-8: -log10 = 7.52288) stands alone.
    QTest::newRow("clump_100kb") << QStringList{"--clump-kb", "100"} << 0
                                 << header + "2\t2100000\t1e-12\t12\t2\t2000050\t2100000\n"
                                             "3\t2000000\t1e-08\t8\t1\t2000000\t2000000\n"
                                             "2\t2230000\t3e-08\t7.52288\t1\t2230000\t2230000\n";
    QTest::newRow("threshold_1e-10") << QStringList{"--threshold", "1e-10"} << 0
                                     << header + "2\t2100000\t1e-12\t12\t1\t2100000\t2100000\n";
    QTest::newRow("nothing_passes") << QStringList{"--threshold", "1e-30"} << 0 << header;
    QTest::newRow("bad_threshold") << QStringList{"--threshold", "zero"} << 2 << QByteArray();
    QTest::newRow("bad_distance") << QStringList{"--clump-kb", "-5"} << 2 << QByteArray();
}

void TestLeads::commandLineTable()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QByteArray, table);
    const QString out = work->filePath(QStringLiteral("leads.tsv"));
    const Run run = runProgram(work->path(), QStringList{QStringLiteral("--leads"), out} + options +
                                                 QStringList{testData("signal/loci.txt")});
    QCOMPARE(run.exitCode, status);
    if (status == 0) {
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), table);
    } else {
        QVERIFY(!QFile::exists(out));
        QVERIFY(!run.err.isEmpty());
    }
}

void TestLeads::commandLineAnnotation()
{
    const QString data = testData("signal/loci.txt");
    const QString plain = work->filePath(QStringLiteral("plain.png"));
    const QString labelled = work->filePath(QStringLiteral("labelled.png"));
    QCOMPARE(runProgram(work->path(), {"--plot", plain, data}).exitCode, 0);
    QCOMPARE(runProgram(work->path(), {"--plot", labelled, "--annotate", "1", data}).exitCode, 0);
    const QImage a(plain);
    const QImage b(labelled);
    QCOMPARE(a.size(), b.size());

    // The picture's geometry, as the window computes it on a 1920 x 1080 screen.
    const GenomeData genome = readGenome(data);
    const PlotGeometry g =
        computeGeometry(genome.pos, genome.value, QRect(0, 0, 1920, 1080), PlotGeometry());
    // The lead is 2,100,000 on chromosome 2; only pixels near it change.
    const qsizetype row = genome.filePos.indexOf(2100000);
    QCOMPARE(row, qsizetype(30));
    const QPoint lead(g.pixelX(genome.pos.at(row)), g.pixelY(genome.value.at(row)));
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == b.pixel(x, y))
                continue;
            ++changed;
            QVERIFY2(std::abs(x - lead.x()) <= 60 && y >= lead.y() - 30 && y <= lead.y() + 6,
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
    QVERIFY(changed > 50);
    QCOMPARE(runProgram(work->path(), {"--annotate", "1", data}).exitCode, 2);
}

QTEST_MAIN(TestLeads)
#include "tst_leads.moc"
