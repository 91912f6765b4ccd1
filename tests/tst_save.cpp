// Saving what is on screen: the region table and picture under a typed name, the genome-wide
// picture, and "Save &and Remove".
//
// export.txt holds chromosome 1 (three rows) and chromosome 3 (five rows, among them p 1e-8 at
// position 875). Its genome-wide x runs from 1 to 20 without margin, so pixPerX = 1536 / 19
// and the box from 950 to 1050 (middle 1000, x 1 + int(12.37) = 13) picks chromosome 3.

#include "appfixture.h"
#include "childrun.h"
#include "mouse.h"
#include "sharedstate.h"

#include <QDirIterator>
#include <QInputDialog>
#include <QtTest>

namespace {

// The first line of a saved table. A view with no points still saves this line, which is why the
// "no point left" row expects it alone.
const QByteArray header = "Chr\tPosition\tP\t-log10(P)\n";
const QByteArray chromosome3 = header + "3\t125\t0.1\t1\n"
                                        "3\t500\t0.5\t0.30103\n"
                                        "3\t875\t1e-08\t8\n"
                                        "3\t1250\t0.01\t2\n"
                                        "3\t1500\t0.001\t3\n";
// The zoom drops the rows at 125 and 1500. The other three keep the text they have in the whole
// chromosome's table.
const QByteArray zoomedTable = header + "3\t500\t0.5\t0.30103\n"
                                        "3\t875\t1e-08\t8\n"
                                        "3\t1250\t0.01\t2\n";

// False, with a warning that says what was found, when the drag did not pick chromosome 3.
[[nodiscard]] bool pickChromosome3(MyWidget *window)
{
    WindowProbe probe(window);
    mouse::drag(window, probe.pixmapLabel(), QPoint(950, 100), QPoint(1050, 700));
    // selected_chromosome counts runs from 0, so 1 is the file's second run, labelled 3.
    // globaldisplay is 1 in the genome-wide view and 0 once a region is shown.
    if (selected_chromosome == 1 && globaldisplay == 0)
        return true;
    qWarning("the drag left selected_chromosome %d, globaldisplay %d; expected 1 and 0",
             selected_chromosome, globaldisplay);
    return false;
}

// Chromosome 3's view: minX 125 - 68 = 57, pixPerX 1536 / 1511. The box from 400 to 1300
// spans positions 57 + 393 = 450 to 57 + 1278 = 1335 and every value.
[[nodiscard]] bool zoomInto500To1250(MyWidget *window)
{
    QLabel *label = WindowProbe(window).pixmapLabel();
    // The box takes the label's whole height, so the positions alone decide which points stay.
    // With 450 to 1335 on screen, 125 and 1500 fall outside.
    mouse::drag(window, label, QPoint(400, 0), QPoint(1300, label->height()));
    if (Pos_list == QList<int>({500, 875, 1250}))
        return true;
    qWarning("the zoom left %d points, expected those at 500, 875 and 1250", int(Pos_list.size()));
    return false;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A file that does not open gives a text no table can equal, so a failed comparison tells a
    // missing file from an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return "(missing)";
    return file.readAll();
}

bool samePicture(const QString &path, const QPixmap &pixmap)
{
    const QImage saved(path);
    // The null check comes first because two null images compare equal. Both sides are brought to
    // one format, since images of different formats can differ while showing the same pixels.
    return !saved.isNull() && saved.convertToFormat(QImage::Format_ARGB32) ==
                                  pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Every file under `root` but the log, relative to `from`, sorted.
QStringList filesUnder(const QString &root, const QString &from)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The log is known by its bare name, so one in a sub-folder is left out too. Paths outside
        // `from` come back with a leading "../", as the "folder above" row expects.
        if (QFileInfo(path).fileName() != QLatin1String("Quorvel_log.txt"))
            files.append(QDir(from).relativeFilePath(path));
    }
    // The iterator promises no order. Sorting makes the result comparable, and it means expected
    // lists must be in sorted order as well.
    files.sort();
    return files;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of its _data function, with init() before
// and cleanup() after every run. The tests drive a real window through queued dialog answers and
// then check files, pictures and the program-wide lists, so nothing may carry over from one run to
// the next.
class TestSave : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Starts from the initial name: init() puts the program-wide state back to its start.
    void nameDialogOffersTheLastAcceptedName();

    void tableAndPictureOfTheView_data();
    void tableAndPictureOfTheView();
    void namesOfTheTwoFiles_data();
    void namesOfTheTwoFiles();
    void cancelOrEmptyNameWritesNothing_data();
    void cancelOrEmptyNameWritesNothing();
    void tableThatCannotBeCreatedEndsTheProgram_data();
    void tableThatCannotBeCreatedEndsTheProgram();

    void saveInTheGenomeWideView();
    void saveAndRemoveNeedsMinXNotNegative();
    void saveAndRemove_data();
    void saveAndRemove();

private:
    // Owned from init() to cleanup(), so one run's files are never seen by the next.
    std::unique_ptr<WorkFolder> work;
};

void TestSave::init()
{
    // The tests read and write by bare file names and then look for them under work->path(), so
    // they rely on the work folder being the current one from here on.
    work = startWindowTest();
    QVERIFY(work->isValid());
}

void TestSave::cleanup()
{
    // The test function has returned by now, so its window is already destroyed when the folder is
    // given up.
    work.reset();
}

// Calls makeFile() six times in a row on one window, since what a dialog offers depends on how the
// earlier ones ended.
void TestSave::nameDialogOffersTheLastAcceptedName()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/export.txt"));
    QVERIFY(pickChromosome3(window.get()));

    // What each dialog was, checked below in the test itself (a check inside the callback
    // would only leave the callback).
    QStringList dialogs;
    // Runs while makeFile() waits in its dialog. The text is only collected here, and an echo of
    // -1 would mark a dialog that is not a QInputDialog.
    answerer.onDialog = [&](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        dialogs.append(QStringLiteral("%1, parent %2, echo %3, label %4")
                           .arg(QLatin1String(dialog->metaObject()->className()),
                                dialog->parentWidget() == window.get() ? QStringLiteral("window")
                                                                       : QStringLiteral("other"))
                           .arg(input ? int(input->textEchoMode()) : -1)
                           .arg(input ? input->labelText() : QString()));
    };
    // Opening the window may already have left entries, so the checks start from this index. It is
    // used for both offered and titles, which holds as long as each dialog adds one entry to both
    // lists.
    const int before = int(answerer.offered.size());

    const QString sixty = QStringLiteral("0123456789").repeated(6);
    // 49 bytes, then a character of two bytes across the 50-byte cut.
    const QString acrossTheCut = QString(49, QLatin1Char('a')) + QChar(0xe9) + QLatin1Char('z');

    // The answer is queued before the call, because makeFile() returns only after its dialog has
    // been dealt with.
    answerer.acceptText(QStringLiteral("first"));
    QCOMPARE(window->makeFile(), true);
    answerer.cancel();
    QCOMPARE(window->makeFile(), false);
    answerer.acceptText(QString());
    QCOMPARE(window->makeFile(), false);
    answerer.acceptText(sixty);
    QCOMPARE(window->makeFile(), true);
    answerer.acceptText(acrossTheCut);
    QCOMPARE(window->makeFile(), true);
    answerer.cancel();
    QCOMPARE(window->makeFile(), false);

    // "first" is offered three times: after it was accepted, after the cancel and after the empty
    // name, as neither of those replaces it. The 60-byte name comes back as its first 50 bytes.
    // The last name has 49 + 2 + 1 = 52 bytes, and a cut at 50 would split the accented letter, so
    // the letter goes whole and 49 remain.
    QCOMPARE(answerer.offered.mid(before),
             QStringList({"file", "first", "first", "first", sixty.left(50),
                          QString(49, QLatin1Char('a'))}));
    QCOMPARE(answerer.titles.mid(before), QStringList(6, QStringLiteral("Enter new filename")));
    QCOMPARE(dialogs, QStringList(6, QStringLiteral("QInputDialog, parent window, echo %1, "
                                                    "label File name * or *.txt")
                                         .arg(int(QLineEdit::Normal))));

    // The files take the whole name.
    QCOMPARE(filesUnder(work->path(), work->path()),
             QStringList({sixty + ".png", sixty + ".txt", acrossTheCut + ".png",
                          acrossTheCut + ".txt", "first.png", "first.txt"}));
}

void TestSave::tableAndPictureOfTheView_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QByteArray>("table");

    // Chromosome 3 is the second run: every line's first field is its label.
    QTest::newRow("chromosome 3") << "whole" << chromosome3;
    QTest::newRow("zoomed") << "zoomed" << zoomedTable;
    QTest::newRow("no point left") << "removed" << header;
}

void TestSave::tableAndPictureOfTheView()
{
    QFETCH(QString, view);
    QFETCH(QByteArray, table);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/export.txt"));
    WindowProbe probe(window.get());
    QVERIFY(pickChromosome3(window.get()));
    if (view == QLatin1String("zoomed"))
        QVERIFY(zoomInto500To1250(window.get()));
    if (view == QLatin1String("removed")) {
        // The unzoomed view has a margin around all five points, so removing what is on screen
        // leaves none.
        probe.button("removeButton")->click();
        QVERIFY(Pos_list.isEmpty());
    }

    answerer.acceptText(QStringLiteral("region"));
    probe.button("fileButton")->click();
    QCOMPARE(answerer.titles.last(), QStringLiteral("Enter new filename"));
    QCOMPARE(contents(QStringLiteral("region.txt")), table);
    // Equal cache keys mean the label shows the very picture held in pm_orig, so comparing the
    // file with pm_orig compares it with the screen.
    QCOMPARE(probe.pixmapLabel()->pixmap().cacheKey(), probe.pm_orig().cacheKey());
    QVERIFY(samePicture(QStringLiteral("region.png"), probe.pm_orig()));
    QCOMPARE(QImage(QStringLiteral("region.png")).size(), QSize(1536, 810));
    // The export leaves the view alone.
    QCOMPARE(globaldisplay, 0);
    // The header is the one line without a point: 6 - 1 = 5 for the whole chromosome, 4 - 1 = 3
    // zoomed and 1 - 1 = 0 after the removal.
    QCOMPARE(Pos_list.size(), qsizetype(table.count('\n') - 1));
}

// The table's name gets ".txt" unless it already contains that text, in lower case and anywhere:
// "x.txt.bak" stays, "data.TXT" becomes "data.TXT.txt". The picture's name is cut at the first
// full stop after the last slash and gets ".png", so "x.txt.bak" gives "x.png" while the stop in
// "v1.0/r" is kept.
void TestSave::namesOfTheTwoFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("image");

    QTest::newRow("plain") << "region"
                           << "region.txt"
                           << "region.png";
    QTest::newRow("ending in .txt") << "region.txt"
                                    << "region.txt"
                                    << "region.png";
    QTest::newRow("a full stop") << "a.b"
                                 << "a.b.txt"
                                 << "a.png";
    QTest::newRow("upper-case suffix") << "data.TXT"
                                       << "data.TXT.txt"
                                       << "data.png";
    QTest::newRow(".txt inside") << "x.txt.bak"
                                 << "x.txt.bak"
                                 << "x.png";
    QTest::newRow("starting with ./") << "./out/r"
                                      << "out/r.txt"
                                      << "out/r.png";
    QTest::newRow("folder above") << "../res/x.v2"
                                  << "../res/x.v2.txt"
                                  << "../res/x.png";
    QTest::newRow("sub-folder") << "sub/name"
                                << "sub/name.txt"
                                << "sub/name.png";
    QTest::newRow("full stop in a folder") << "v1.0/r"
                                           << "v1.0/r.txt"
                                           << "v1.0/r.png";
}

void TestSave::namesOfTheTwoFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, table);
    QFETCH(QString, image);

    QDir root(work->path());
    // The folders must exist beforehand, as a table that cannot be created ends the program.
    // Running from "run" keeps "../res" inside the work folder, where filesUnder() can find it.
    for (const char *folder : {"run/out", "run/sub", "run/v1.0", "res"})
        QVERIFY(root.mkpath(QLatin1String(folder)));
    const QString run = root.filePath(QStringLiteral("run"));
    QDir::setCurrent(run);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/export.txt"));
    WindowProbe probe(window.get());
    QVERIFY(pickChromosome3(window.get()));

    answerer.acceptText(name);
    QCOMPARE(window->makeFile(), true);
    QStringList expected = {table, image};
    // Table and picture have no fixed order: "region.png" sorts before "region.txt", but "a.b.txt"
    // before "a.png".
    expected.sort();
    QCOMPARE(filesUnder(root.path(), run), expected);
    QCOMPARE(contents(table), chromosome3);
    QVERIFY(samePicture(image, probe.pm_orig()));
}

void TestSave::cancelOrEmptyNameWritesNothing_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancel") << true;
    QTest::newRow("empty name") << false;
}

void TestSave::cancelOrEmptyNameWritesNothing()
{
    QFETCH(bool, cancel);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/export.txt"));
    WindowProbe probe(window.get());
    QVERIFY(pickChromosome3(window.get()));
    // Copied before the dialog, so the comparison at the end would show a change made by a refused
    // name.
    const QByteArray remembered(defaultname);

    if (cancel)
        answerer.cancel();
    else
        answerer.acceptText(QString());
    QCOMPARE(window->makeFile(), false);
    // Shows that the dialog did come up and took the answer. Without this, a makeFile() that
    // returned false at once would pass too.
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(filesUnder(work->path(), work->path()), QStringList());
    QCOMPARE(QByteArray(defaultname), remembered);
    QCOMPARE(Pos_list.size(), 5);
}

void TestSave::tableThatCannotBeCreatedEndsTheProgram_data()
{
    QTest::addColumn<QString>("name");
    // The files expected in the folder afterwards. A list that is not empty also tells the test to
    // lay a link under that name first.
    QTest::addColumn<QStringList>("leftBehind");
    QTest::newRow("folder that does not exist") << "missing/r" << QStringList();
    // The table opens but its text cannot be written: no export may be reported then.
    QTest::newRow("disk full") << "full.txt" << QStringList({"full.txt"});
}

void TestSave::tableThatCannotBeCreatedEndsTheProgram()
{
    QFETCH(QString, name);
    QFETCH(QStringList, leftBehind);
    if (!leftBehind.isEmpty())
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), work->filePath(name)));

    // The failure ends the whole process, which would take the test program with it, so the steps
    // run in a child. The arguments repeat what the other tests do by hand: the same file, the
    // typed name, the drag of pickChromosome3() and the click.
    const ChildResult run = runDriver(QStringLiteral(QUORVEL_DRIVER), work->path(),
                                      {"file=" + testData("app/export.txt"), "text=" + name,
                                       "drag=950,100,1050,700", "click=fileButton"});
    // The exit code means something only if the child ended by itself, so a hang and a crash are
    // ruled out first.
    QVERIFY(run.finished);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 1);
    // The point is (950 + 1050) / 2 = 1000 and the scale 1536 / 19 = 80.8421, so the position is 1
    // + int(12.37) = 13, within the run's 6 to 20. The comparison is exact: the log must stop at
    // the failure message, with no newline after it.
    QCOMPARE(run.log, QByteArray("Quorvel 0.1 by Pelnor\n\n"
                                 "Get GLOBAL\n"
                                 "select chrom 3 1 point 1000 position 13 start 6 end 20 "
                                 "pixPerX 80.8421 minX 1\n\n"
                                 "selected chromosome by getManhattan 3\n"
                                 "Could not generate outpout file!"));
    QVERIFY(run.err.contains("Could not generate outpout file!"));
    // No picture may appear once the table has failed. In the "disk full" row the one name left is
    // the link laid by the test.
    QCOMPARE(filesUnder(work->path(), work->path()), leftBehind);
}

void TestSave::saveInTheGenomeWideView()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/export.txt"));
    WindowProbe probe(window.get());
    QCOMPARE(globaldisplay, 1);
    const int dialogs = int(answerer.titles.size());

    // The picture's name comes from the opened file, without a question, so a file of that name
    // may already be there. Each round plants bytes that are no image and expects them replaced,
    // the second time over the window's own earlier export.
    for (int round = 0; round < 2; ++round) {
        QFile old(QStringLiteral("export.txt.png"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a picture");
        old.close();

        probe.button("fileButton")->click();
        QCOMPARE(int(answerer.titles.size()), dialogs);
        QCOMPARE(QImage(QStringLiteral("export.txt.png")).size(), QSize(1536, 810));
        QVERIFY(samePicture(QStringLiteral("export.txt.png"), probe.globalmap()));
        QCOMPARE(filesUnder(work->path(), work->path()), QStringList({"export.txt.png"}));
    }
    // The picture goes to the current folder, not beside the file that was read.
    QVERIFY(!QFile::exists(testData("app/export.txt.png")));
    QCOMPARE(globaldisplay, 1);
}

void TestSave::saveAndRemoveNeedsMinXNotNegative()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/nearzero.txt"));
    WindowProbe probe(window.get());
    // No box is drawn here, so this is the view the file opens on. Its left edge is 10 - 49 = -39,
    // the negative value that the refusal depends on.
    QCOMPARE(minX, 10 - 49);
    const QList<int> all = Pos_list;
    const qint64 picture = probe.pm_orig().cacheKey();
    const int dialogs = int(answerer.titles.size());

    // No dialog, no file, no removal.
    answerer.acceptText(QStringLiteral("kept"));
    probe.button("removeButton2")->click();
    // The answer still waits because no dialog asked for it. The "&Save" click further down uses
    // it up, which is why the files are then called "kept".
    QCOMPARE(answerer.pending(), 1);
    QCOMPARE(int(answerer.titles.size()), dialogs);
    QCOMPARE(Pos_list, all);
    QCOMPARE(Pos_list2, all);
    QCOMPARE(probe.pm_orig().cacheKey(), picture);
    QCOMPARE(filesUnder(work->path(), work->path()), QStringList());

    // "&Save" works in the same view.
    probe.button("fileButton")->click();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(filesUnder(work->path(), work->path()), QStringList({"kept.png", "kept.txt"}));
    // Six line ends are the header and five rows, so the refused removal cost no point.
    QCOMPARE(contents(QStringLiteral("kept.txt")).count('\n'), 6);
}

void TestSave::saveAndRemove_data()
{
    QTest::addColumn<QString>("answer"); // a null text cancels
    QTest::newRow("cancel") << QString();
    // Empty but not null, so it is typed and accepted instead of cancelling. Both cases satisfy
    // isEmpty() below and must have the same outcome.
    QTest::newRow("empty name") << QStringLiteral("");
    QTest::newRow("a name") << QStringLiteral("part");
}

void TestSave::saveAndRemove()
{
    QFETCH(QString, answer);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/export.txt"));
    WindowProbe probe(window.get());
    QVERIFY(pickChromosome3(window.get()));
    QVERIFY(zoomInto500To1250(window.get()));
    // A copy taken before the click. It keeps the zoomed pixels after the window has drawn its
    // next picture, and its cache key shows whether a redraw took place.
    const QPixmap zoomed = probe.pm_orig();

    if (answer.isNull())
        answerer.cancel();
    else
        answerer.acceptText(answer);
    probe.button("removeButton2")->click();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.titles.last(), QStringLiteral("Enter new filename"));
    QCOMPARE(globaldisplay, 0);

    if (answer.isEmpty()) {
        QCOMPARE(filesUnder(work->path(), work->path()), QStringList());
        QCOMPARE(Pos_list, QList<int>({500, 875, 1250}));
        // Pos_list holds the points in view and Pos_list2 those the zoom can return to. A refused
        // name must leave both as they were, with the zoom still on.
        QCOMPARE(Pos_list2, QList<int>({125, 500, 875, 1250, 1500}));
        QCOMPARE(probe.pm_orig().cacheKey(), zoomed.cacheKey());
        return;
    }
    // The files hold the zoomed view; then the view's range is gone from the held points
    // and the rest is shown unzoomed.
    QCOMPARE(filesUnder(work->path(), work->path()), QStringList({"part.png", "part.txt"}));
    QCOMPARE(contents(QStringLiteral("part.txt")), zoomedTable);
    QVERIFY(samePicture(QStringLiteral("part.png"), zoomed));
    QCOMPARE(Pos_list, QList<int>({125, 1500}));
    QCOMPARE(Pos_list2, QList<int>({125, 1500}));
    // The outermost points, 125 and 1500, are still there, so the margin is again int(1375 * 0.05)
    // = 68 and the left edge returns to 57.
    QCOMPARE(minX, 125 - 68);
    QCOMPARE(probe.pixmapLabel()->pixmap().cacheKey(), probe.pm_orig().cacheKey());
}

QTEST_MAIN(TestSave)
#include "tst_save.moc"
