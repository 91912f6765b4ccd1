// Opening a data file: the log, the dialog and its filters, the folder listing, the names, the
// read and the first view, also of gzip and BGZF files; the refusals, each ending the program;
// and the added filters, under which a file is read by its recognised format instead.

#include "appfixture.h"
#include "childrun.h"
#include "compress.h"
#include "mouse.h"
#include "sharedstate.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QtTest>

namespace {

QByteArray currentLog()
{
    error_stream.flush();
    QFile log(QStringLiteral("Quorvel_log.txt"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray("<no log>");
}

// False when the file could not be written whole.
[[nodiscard]] bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        qWarning("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

const QByteArray banner("Quorvel 0.1 by Pelnor\n\n");

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The files the dialog lists in its folder under the name filter now selected, sorted.
QStringList listedFiles(QFileDialog *dialog)
{
    auto *model = dialog->findChild<QFileSystemModel *>();
    if (!model)
        return {QStringLiteral("<no model>")};
    const QModelIndex folder = model->index(dialog->directory().absolutePath());
    QStringList names;
    for (int row = 0; row < model->rowCount(folder); ++row) {
        const QModelIndex entry = model->index(row, 0, folder);
        if (!model->isDir(entry))
            names.append(model->fileName(entry));
    }
    names.sort();
    return names;
}

// The driver's dump without the lines that name the file or its folder.
QByteArray withoutNames(const QByteArray &dump)
{
    QList<QByteArray> lines = dump.split('\n');
    lines.removeIf([](const QByteArray &line) {
        for (const char *key : {"shortname=", "defaultname=", "list=", "lastDir=", "fileLabel="})
            if (line.startsWith(key))
                return true;
        return false;
    });
    return lines.join('\n');
}

} // namespace

class TestOpenFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstViewFollowsTheNumberOfRuns_data();
    void firstViewFollowsTheNumberOfRuns();
    void genomeGeometryIsRememberedOncePerFile();
    void cancelAfterAFileKeepsTheView();
    void dialogStartsInTheLastChosenFolder();
    void dialogOffersTheDataFileFilters();
    void folderListing();
    void shortNameIsCutAtACharacterBoundary_data();
    void shortNameIsCutAtACharacterBoundary();
    void longPathOpensExactlyThatFile();
    void compressedCopiesOpenAsThePlainFile_data();
    void compressedCopiesOpenAsThePlainFile();

    void refusalsEndTheProgram_data();
    void refusalsEndTheProgram();
    void cancelWithNoListedFileEndsTheProgram();
    void damagedCompressedFileEndsTheProgram_data();
    void damagedCompressedFileEndsTheProgram();
    void logThatCannotBeWrittenEndsTheProgram_data();
    void logThatCannotBeWrittenEndsTheProgram();

    void nameFilterChoosesTheReading_data();
    void nameFilterChoosesTheReading();

private:
    std::unique_ptr<WorkFolder> work;
};

void TestOpenFile::cleanup()
{
    work.reset();
}

void TestOpenFile::init()
{
    work = startWindowTest();
    QVERIFY(work->isValid());
}

void TestOpenFile::firstViewFollowsTheNumberOfRuns_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QByteArray>("log");

    QTest::newRow("three chromosomes: genome-wide")
        << "app/three.txt" << 1 << -1 << banner + "Get GLOBAL\n";
    QTest::newRow("one chromosome: regional")
        << "app/single.txt" << 0 << 0 << banner + "selected chromosome by getManhattan 7\n";
}

void TestOpenFile::firstViewFollowsTheNumberOfRuns()
{
    QFETCH(QString, file);
    QFETCH(int, view);
    QFETCH(int, selected);
    QFETCH(QByteArray, log);

    selected_chromosome = -1;
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(file));
    QCOMPARE(globaldisplay, view);
    QCOMPARE(selected_chromosome, selected);
    QCOMPARE(globaltimes, 1);
    QCOMPARE(currentLog(), log);
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("Welcome to  QUORVEL !  Select File")});
    if (view == 0) {
        // Regional lists hold the file's positions unchanged.
        QCOMPARE(Pos_list.first(), 1000);
        QCOMPARE(Pos_list2, Pos_list);
    }
}

void TestOpenFile::genomeGeometryIsRememberedOncePerFile()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());
    const int firstMaxX = GLOBAL_maxX;
    QCOMPARE(GLOBAL_minX, minX);
    QCOMPARE(GLOBAL_pixPerX, pixPerX);

    // The pick computes a new geometry but keeps the remembered one.
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(100, 100), QPoint(140, 700));
    QCOMPARE(globaldisplay, 0);
    QCOMPARE(GLOBAL_maxX, firstMaxX);
    QVERIFY(maxX != firstMaxX);
    QCOMPARE(currentLog().count("Get GLOBAL\n"), 1);

    // Another file of several chromosomes is remembered afresh, in a fresh log.
    answerer.acceptFile(testData("app/lonely_first.txt"));
    probe.button("newFileButton")->click();
    QCOMPARE(currentLog(), banner + "Get GLOBAL\n");
    QVERIFY(GLOBAL_maxX != firstMaxX);
    QCOMPARE(GLOBAL_maxX, maxX);
}

void TestOpenFile::cancelAfterAFileKeepsTheView()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());
    const QList<int> positions = Pos_list;
    const QStringList tags = Tag;
    const qint64 picture = probe.pixmapLabel()->pixmap().cacheKey();

    answerer.cancel();
    probe.button("newFileButton")->click();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(currentLog(), banner);
    QCOMPARE(Pos_list, positions);
    QCOMPARE(Tag, tags);
    QCOMPARE(globaldisplay, 1);
    QCOMPARE(probe.pixmapLabel()->pixmap().cacheKey(), picture);
}

void TestOpenFile::dialogStartsInTheLastChosenFolder()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());
    const QString dataFolder = QFileInfo(testData("app/three.txt")).absolutePath();

    QVERIFY(
        writeFile(work->filePath("other/one.txt"), "chr\tpos\tpval\n1\t100\t0.5\n2\t200\t0.1\n"));
    answerer.cancel();
    probe.button("newFileButton")->click();
    answerer.acceptFile(work->filePath("other/one.txt"));
    probe.button("newFileButton")->click();
    answerer.cancel();
    probe.button("newFileButton")->click();

    QCOMPARE(answerer.offered,
             QStringList({QDir(work->path()).absolutePath(), dataFolder, dataFolder,
                          QDir(work->filePath("other")).absolutePath()}));
}

// The dialog keeps the window's own filter first and selected; after it come the summary
// statistics files (compressed ones, and the outputs of the common association tools under
// their usual names), then every file.
void TestOpenFile::dialogOffersTheDataFileFilters()
{
    struct Listed
    {
        const char *name;
        bool image;   // under "Image Files"
        bool summary; // under "Summary statistics"
    };
    const Listed names[] = {
        {"gwas.txt", true, true},
        {"gwas.csv", true, true},
        {"gwas.tsv", false, true},
        {"gwas.tsv.gz", false, true},
        {"ukb.tsv.bgz", false, true},
        {"gwas.tsv.zst", false, true},
        {"plink.assoc", false, true},
        {"plink.qassoc", false, true},
        {"plink.assoc.linear", false, true},
        {"plink.assoc.logistic", false, true},
        {"plink2.PHENO1.glm.linear", false, true},
        {"plink2.PHENO1.glm.logistic.hybrid", false, true},
        {"step2_Y1.regenie", false, true},
        {"bolt.stats", false, true},
        {"bolt.bgen.stats", false, true},
        {"cojo.ma", false, true},
        {"gcta.mlma", false, true},
        {"gcta.fastGWA", false, true},
        {"METAANALYSIS1.TBL", false, true},
        {"height.sumstats", false, true},
        {"notes.md", false, false},
        {"gwas.zip", false, false},
        {"plot.png", false, false},
    };
    const QDir folder(work->filePath(QStringLiteral("data")));
    QList<QStringList> expected(3); // per filter, in the dialog's order
    for (const Listed &n : names) {
        const QString name = QString::fromLatin1(n.name);
        QVERIFY(writeFile(folder.filePath(name), "chr\tpos\tpval\n"));
        if (n.image)
            expected[0].append(name);
        if (n.summary)
            expected[1].append(name);
        expected[2].append(name);
    }
    for (QStringList &names : expected)
        names.sort();

    QStringList filters;
    QString selectedAtFirst;
    QList<QStringList> listed(3);
    DialogAnswerer answerer;
    answerer.onDialog = [&](QWidget *shown) {
        auto *dialog = qobject_cast<QFileDialog *>(shown);
        if (!dialog)
            return;
        filters = dialog->nameFilters();
        selectedAtFirst = dialog->selectedNameFilter();
        dialog->setDirectory(folder.path());
        // "All files" first: once it lists every name the folder is loaded, and the other
        // filters cannot match early on a half-loaded folder.
        for (qsizetype i = std::min<qsizetype>(filters.size(), listed.size()) - 1; i >= 0; --i) {
            dialog->selectNameFilter(filters[i]);
            // Compared below: a listing that never comes right fails there, with its names.
            (void)QTest::qWaitFor([&] { return listedFiles(dialog) == expected[i]; }, 5000);
            listed[i] = listedFiles(dialog);
        }
    };
    auto window = openWindow(answerer, testData("app/three.txt"));
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("Welcome to  QUORVEL !  Select File")});
    QCOMPARE(Tag, QStringList({"1", "2", "3"})); // the answer still opened the file

    QCOMPARE(filters.size(), 3);
    QCOMPARE(filters[0], QStringLiteral("Image Files (*.txt *.csv)"));
    QCOMPARE(selectedAtFirst, filters[0]);
    QVERIFY2(filters[1].startsWith(QLatin1String("Summary statistics (")), qPrintable(filters[1]));
    QCOMPARE(filters[2], QStringLiteral("All files (*)"));
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(listed[i].join(QLatin1Char(' ')), expected[i].join(QLatin1Char(' ')));
}

void TestOpenFile::folderListing()
{
    // The data lies in a folder of its own: the log in the current folder is a *.txt too.
    const QByteArray data = "chr\tpos\tpval\n1\t100\t0.5\n2\t200\t0.1\n";
    const QDir folder(work->filePath("data"));
    for (const char *name : {"b.txt", "a.csv", "d.TXT", ".hidden.txt", "notes.md", "c.tsv"})
        QVERIFY(writeFile(folder.filePath(QString::fromLatin1(name)), data));
    folder.mkdir(QStringLiteral("folder.txt"));

    DialogAnswerer answerer;
    auto window = openWindow(answerer, folder.filePath("c.tsv"));
    QCOMPARE(WindowProbe(window.get()).list(),
             QStringList({folder.absoluteFilePath("a.csv"), folder.absoluteFilePath("b.txt"),
                          folder.absoluteFilePath("d.TXT")}));
}

void TestOpenFile::shortNameIsCutAtACharacterBoundary_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");

    QTest::newRow("short") << "gwas.txt"
                           << "gwas.txt";
    QTest::newRow("35 bytes") << "abcdefghijklmnopqrstuvwxyz012.txt"
                              << "abcdefghijklmnopqrstuvwxyz012.";
    // "a" and fifteen two-byte letters: byte 30 falls inside the fifteenth letter.
    QTest::newRow("two-byte letters") << "a" + QString(15, QChar(0xe9)) + ".txt"
                                      << "a" + QString(14, QChar(0xe9));
}

void TestOpenFile::shortNameIsCutAtACharacterBoundary()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);

    QVERIFY(writeFile(work->filePath(name), "chr\tpos\tpval\n1\t100\t0.5\n2\t200\t0.1\n"));
    DialogAnswerer answerer;
    auto window = openWindow(answerer, work->filePath(name));
    QCOMPARE(QString::fromLocal8Bit(shortname), shown);
    QCOMPARE(WindowProbe(window.get()).fileLabel()->text(), shown);
    QVERIFY(std::all_of(shortname + 30, shortname + 50, [](char c) { return c == 0; }));
}

void TestOpenFile::longPathOpensExactlyThatFile()
{
    QString path = work->path();
    while (path.toLocal8Bit().size() < 260)
        path += QStringLiteral("/folder_with_a_long_name");
    path += QStringLiteral("/data.txt");
    QVERIFY(
        writeFile(path, "chr\tpos\tpval\n1\t100\t0.5\n1\t300\t0.1\n2\t200\t0.1\n2\t900\t0.3\n"));

    DialogAnswerer answerer;
    auto window = openWindow(answerer, path);
    QCOMPARE(Tag, QStringList({"1", "2"}));
    QCOMPARE(Pos_list.size(), 4);
    QCOMPARE(QString::fromLocal8Bit(filename), path);
}

void TestOpenFile::compressedCopiesOpenAsThePlainFile_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray text = contents(testData("app/three.txt"));
    QTest::newRow("gzip") << reference::gzipMember(text);
    QTest::newRow("gzip, a member every 50 bytes")
        << reference::gzipMembers(text, reference::everyBytes(text.size(), 50));
    QTest::newRow("bgzip") << reference::bgzf(text);
    QTest::newRow("bgzip, a block every 61 bytes")
        << reference::bgzf(text, reference::everyBytes(text.size(), 61));
}

// A gzip or BGZF copy named *.gz, chosen in the dialog: the same first view, the same
// chromosome after a pick (read from the offset the first read recorded: the text passed over
// in a gzip file, a virtual offset inside a BGZF block) and the same log as the plain file.
void TestOpenFile::compressedCopiesOpenAsThePlainFile()
{
    QFETCH(QByteArray, bytes);

    // A box over pixels 500 to 600 picks chromosome 2 of three.txt (see tst_cli).
    const QStringList actions{"dump", "drag=500,100,600,700", "dump"};
    const QDir folder(work->path());
    QVERIFY(folder.mkdir(QStringLiteral("plain")) && folder.mkdir(QStringLiteral("packed")));
    const QString packedFile = work->filePath(QStringLiteral("packed/three.txt.gz"));
    QVERIFY(writeFile(packedFile, bytes));

    const ChildResult plain =
        runDriver(QStringLiteral(QUORVEL_DRIVER), work->filePath(QStringLiteral("plain")),
                  QStringList{"file=" + testData("app/three.txt")} + actions);
    QCOMPARE(plain.exitCode, 0);
    QVERIFY2(plain.log.endsWith("\nselected chromosome by getManhattan 2\n"), plain.log);

    const ChildResult packed =
        runDriver(QStringLiteral(QUORVEL_DRIVER), work->filePath(QStringLiteral("packed")),
                  QStringList{"file=" + packedFile} + actions);
    QVERIFY(packed.finished);
    QCOMPARE(packed.exitCode, 0);
    QCOMPARE(withoutPlatformNotes(packed.err), withoutPlatformNotes(plain.err));
    QCOMPARE(packed.log, plain.log);
    QCOMPARE(withoutNames(packed.out), withoutNames(plain.out));
    QVERIFY(packed.out.contains("shortname=three.txt.gz\n"));
}

void TestOpenFile::refusalsEndTheProgram_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("logTail");

    QTest::newRow("non-numeric p-value")
        << QStringList{"file=" + testData("app/bad_pvalue.txt")}
        << QByteArray("Quorvel 0.1 by Pelnor\n\nNon-numeric p-value detected!\n");
    QTest::newRow("row with too few fields")
        << QStringList{"file=" + testData("app/short_row.txt")}
        << QByteArray("Quorvel 0.1 by Pelnor\n\nData row has too few columns!\n");
    QTest::newRow("no data row")
        << QStringList{"file=" + testData("app/header_only.txt")}
        << QByteArray("Quorvel 0.1 by Pelnor\n\nIllegal data range in getManhattan0!\n");
    // A box in the left margin picks the first chromosome, which has one row only.
    QTest::newRow("picked chromosome with one row")
        << QStringList{"file=" + testData("app/lonely_first.txt"), "drag=0,100,3,700"}
        << QByteArray("\n\nselected chromosome by getManhattan 1\n"
                      "Illegal data range in getManhattan!\n");
    QTest::newRow("refused file after New File")
        << QStringList{"file=" + testData("app/three.txt"),
                       "file=" + testData("app/bad_pvalue.txt"), "click=newFileButton"}
        << QByteArray("Quorvel 0.1 by Pelnor\n\nNon-numeric p-value detected!\n");
}

void TestOpenFile::refusalsEndTheProgram()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, logTail);

    const ChildResult run = runDriver(QStringLiteral(QUORVEL_DRIVER), work->path(), args);
    QVERIFY(run.finished);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.log.endsWith(logTail), run.log);
    const QByteArray message = logTail.split('\n').at(logTail.count('\n') - 1);
    QVERIFY2(run.err.contains(message), run.err);
}

void TestOpenFile::cancelWithNoListedFileEndsTheProgram()
{
    // A file typed into the dialog from a folder with no *.txt or *.csv file leaves the
    // listing empty, so a later cancel ends the program.
    QVERIFY(
        writeFile(work->filePath("data/data.tsv"), "chr\tpos\tpval\n1\t100\t0.5\n2\t200\t0.1\n"));
    const ChildResult run = runDriver(
        QStringLiteral(QUORVEL_DRIVER), work->path(),
        {"file=" + work->filePath("data/data.tsv"), "cancel", "dump", "click=newFileButton"});
    QVERIFY(run.finished);
    QVERIFY(run.out.contains("list=\n"));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.log, QByteArray("Quorvel 0.1 by Pelnor\n\nInput file problem!\n"));
}

void TestOpenFile::damagedCompressedFileEndsTheProgram_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray text = contents(testData("app/three.txt"));
    const QByteArray gz = reference::gzipMember(text);
    const QByteArray bgz = reference::bgzf(text, reference::everyBytes(text.size(), 61));
    QTest::newRow("gzip, cut in the middle") << gz.left(gz.size() / 2);
    // Every row is there; only the length at the end is missing.
    QTest::newRow("gzip, cut in its trailer") << gz.chopped(4);
    // In the trailer of the block before the one that starts after the middle.
    QTest::newRow("bgzip, a block cut")
        << bgz.left(bgz.indexOf(QByteArray("\x1f\x8b\x08\x04", 4), bgz.size() / 2) - 3);
}

// Damaged compressed data ends the program before any view, with status 1 and its own line in
// the log and on standard error.
void TestOpenFile::damagedCompressedFileEndsTheProgram()
{
    QFETCH(QByteArray, bytes);

    const QString path = work->filePath(QStringLiteral("data/three.txt.gz"));
    QVERIFY(writeFile(path, bytes));
    const ChildResult run =
        runDriver(QStringLiteral(QUORVEL_DRIVER), work->path(), {"file=" + path, "dump"});
    QVERIFY(run.finished);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray()); // never got as far as the dump
    QCOMPARE(run.log, banner + "Corrupt compressed data file!\n");
    QVERIFY2(run.err.contains("Corrupt compressed data file!\n"), run.err);
}

void TestOpenFile::logThatCannotBeWrittenEndsTheProgram_data()
{
    QTest::addColumn<QString>("folder"); // empty: the work folder
    QTest::addColumn<QByteArray>("reason");
    // (The tests may run as root, whom no folder's permissions stop: a folder in the log's
    // place, and a folder of the kernel's where nobody can create a file.)
    QTest::newRow("a folder named like the log") << QString() << QByteArray("Is a directory");
    QTest::newRow("a folder nobody can write in") << "/sys" << QByteArray("Permission denied");
}

// Before any dialog, with status 1 and a line on standard error that says which file, in
// which folder, and why.
void TestOpenFile::logThatCannotBeWrittenEndsTheProgram()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, reason);
    if (folder.isEmpty()) {
        folder = QDir(work->path()).canonicalPath();
        QVERIFY(QDir(folder).mkdir(QStringLiteral("Quorvel_log.txt")));
    }
    QVERIFY(QFileInfo(folder).isDir());

    const ChildResult run = runDriver(QStringLiteral(QUORVEL_DRIVER), folder,
                                      {"file=" + testData("app/three.txt"), "dump"});
    QVERIFY(run.finished);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray()); // never got as far as the dump
    const QByteArray line = "Quorvel: cannot write the log Quorvel_log.txt in " +
                            folder.toLocal8Bit() + ": " + reason + "\n";
    QVERIFY2(run.err.contains(line), run.err);
}

void TestOpenFile::nameFilterChoosesTheReading_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArrayList>("dumped"); // lines the driver's dump holds

    const QString three = testData(QStringLiteral("app/three.txt"));
    const QString regenie = testData(QStringLiteral("formats/regenie.regenie"));
    const QString plink = testData(QStringLiteral("formats/plink19.assoc"));
    const QByteArray fileDialog = "Welcome to  QUORVEL !  Select File";
    const QByteArray columnsDialog = "Open with columns\u2026";
    const QByteArray opened = banner + "Get GLOBAL\n";

    // The window's own filter, the first: the reading as it always was, its refusal included.
    QTest::newRow("Image Files, a file it reads")
        << QStringList{"filtered=0:" + three, "dump"} << 0 << opened
        << QByteArrayList{"tags=1,2,3", "points=30", "dialogs=" + fileDialog};
    QTest::newRow("Image Files, a file it refuses")
        << QStringList{"filtered=0:" + regenie, "dump"} << 1 << banner + "Incorrect data columns!\n"
        << QByteArrayList{};
    QTest::newRow("Image Files, after a first file")
        << QStringList{"file=" + three, "filtered=0:" + plink, "click=newFileButton", "dump"} << 1
        << banner + "Incorrect data columns!\n"
        << QByteArrayList{};

    // The added filters: a recognised format opens with no other question; the columns dialog
    // for a file of no known tool, filled with what the recognition guessed.
    QTest::newRow("Summary statistics, REGENIE")
        << QStringList{"filtered=1:" + regenie, "dump"} << 0 << opened
        << QByteArrayList{"tags=1,2,23", "points=99", "dialogs=" + fileDialog};
    QTest::newRow("Summary statistics, PLINK 1.9")
        << QStringList{"filtered=1:" + plink, "dump"} << 0 << opened
        << QByteArrayList{"tags=1,2,23", "points=99", "dialogs=" + fileDialog};
    QTest::newRow("All files, REGENIE")
        << QStringList{"filtered=2:" + regenie, "dump"} << 0 << opened
        << QByteArrayList{"tags=1,2,23", "points=99", "dialogs=" + fileDialog};
    QTest::newRow("Summary statistics, after a first file")
        << QStringList{"file=" + three, "filtered=1:" + regenie, "click=newFileButton", "dump"} << 0
        << opened << QByteArrayList{"tags=1,2,23", "points=99", "shortname=regenie.regenie"};
    QTest::newRow("Summary statistics, no known tool")
        << QStringList{"filtered=1:" + three, "accept", "dump"} << 0 << opened
        << QByteArrayList{"tags=1,2,3", "points=30", "dialogs=" + fileDialog + "|" + columnsDialog};
    QTest::newRow("Summary statistics, no known tool, columns dialog cancelled")
        << QStringList{"filtered=1:" + three, "cancel", "dump"} << 1
        << banner + "Input file problem!\n"
        << QByteArrayList{};
}

// The file dialog's first filter keeps the reading its files always had, refusals ending the
// program; under the filters added after it a file goes through the format recognition, and
// the columns dialog when no format is recognised, as "Open with columns…" opens it.
void TestOpenFile::nameFilterChoosesTheReading()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, log);
    QFETCH(QByteArrayList, dumped);

    const ChildResult run = runDriver(QStringLiteral(QUORVEL_DRIVER), work->path(), args);
    QVERIFY(run.finished);
    QVERIFY(!run.crashed);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.log, log);
    if (exitCode != 0) {
        QCOMPARE(run.out, QByteArray()); // never got as far as the dump
        QVERIFY2(run.err.contains(log.mid(banner.size())), run.err);
    }
    const QByteArrayList lines = run.out.split('\n');
    for (const QByteArray &line : dumped)
        QVERIFY2(lines.contains(line), run.out);
}

QTEST_MAIN(TestOpenFile)
#include "tst_openfile.moc"
