// The command line: the plot mode against the window's own pictures and tables, bad command
// lines, several files into a folder, running with no display, and `quorvel FILE`.
//
// three.txt holds chromosomes 1, 2 and 3 (ten rows each). Its genome-wide x runs from 1 to
// 31503 with margins 1575, so minX = -1574, pixPerX = 1536 / 34652, and chromosome 2 (x 9002 to
// 13502) lies between pixels 468 and 668: the box from 500 to 600 picks it. In chromosome 2's
// view (positions 50000 to 500000, margin 22500) minX = 27500 and pixPerX = 1536 / 495000, so
// a box from pixel 400 to 1000 spans positions 27500 + 128906 = 156406 to 27500 + 322265 =
// 349765: the rows at 200000, 250000 and 300000.

#include "appfixture.h"
#include "childrun.h"
#include "headless.h"
#include "options.h"
#include "plotoptions.h"
#include "sharedstate.h"

#include <QDirIterator>
#include <QProcess>
#include <QtTest>

namespace {

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program in `folder` with `args`. `environment` replaces the test's environment
// when given.
Run runProgram(const QString &folder, const QStringList &args,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORVEL_PROGRAM), args);
    Run run;
    run.finished = process.waitForFinished(120000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(missing)";
    return file.readAll();
}

// Every file under `root`, relative to it, sorted.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// The number of pixels whose colours differ by more than `tolerance` in any channel.
int differingPixels(const QImage &a, const QImage &b, int tolerance)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(r));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c) {
            if (qAbs(qRed(p[c]) - qRed(q[c])) > tolerance ||
                qAbs(qGreen(p[c]) - qGreen(q[c])) > tolerance ||
                qAbs(qBlue(p[c]) - qBlue(q[c])) > tolerance)
                ++count;
        }
    }
    return count;
}

const QString kPick = QStringLiteral("drag=500,100,600,700");
const QString kZoom = QStringLiteral("drag=400,0,1000,805");

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void plotIsTheWindowsPicture_data();
    void plotIsTheWindowsPicture();
    void otherSizesAreTheWindowsOnOtherScreens_data();
    void otherSizesAreTheWindowsOnOtherScreens();
    void badCommandLines_data();
    void badCommandLines();
    void refusedFileInTheWindowModeEndsWithStatus1();
    void severalFilesIntoAFolder_data();
    void severalFilesIntoAFolder();
    void plotsWithNoDisplayAtAll();
    void fileOnTheCommandLineOpensWithoutTheDialog();
    void helpAndManualDescribeTheSameOptions();

private:
    std::unique_ptr<WorkFolder> work;
};

void TestCli::init()
{
    work = std::make_unique<WorkFolder>();
    QVERIFY(work->isValid());
}

void TestCli::cleanup()
{
    work.reset();
}

void TestCli::plotIsTheWindowsPicture_data()
{
    QTest::addColumn<QString>("file");
    // What the window's driver does (after opening the file), and which pictures it saved.
    QTest::addColumn<QStringList>("window");
    QTest::addColumn<QString>("windowPicture");
    QTest::addColumn<QStringList>("options");

    const QString three = QStringLiteral("app/three.txt");
    const QString save = QStringLiteral("click=fileButton");
    QTest::newRow("genome-wide") << three << QStringList{save} << "three.txt.png" << QStringList{};
    QTest::newRow("picked chromosome")
        << three << QStringList{kPick, save} << "win.png" << QStringList{"--chromosome", "2"};
    QTest::newRow("zoomed region") << three << QStringList{kPick, kZoom, save} << "win.png"
                                   << QStringList{"--chromosome", "2", "--region", "156406-349765"};
    QTest::newRow("joined") << three << QStringList{kPick, "toggle=checkBox1", save} << "win.png"
                            << QStringList{"--chromosome", "2", "--joined"};
    QTest::newRow("significance lines off")
        << three << QStringList{kPick, "toggle=checkBox2", save} << "win.png"
        << QStringList{"--chromosome", "2", "--no-significance-lines"};
    // The check box only redraws the region; the genome-wide picture is drawn anew by the
    // next file opened.
    QTest::newRow("genome-wide, lines off")
        << three << QStringList{kPick, "toggle=checkBox2", "click=newFileButton", save}
        << "three.txt.png" << QStringList{"--no-significance-lines"};
    QTest::newRow("red stretch") << three
                                 << QStringList{"edit=startEdit:150000-300000", kPick, save}
                                 << "win.png"
                                 << QStringList{"--chromosome", "2", "--red", "150000-300000"};
    QTest::newRow("red, joined, zoomed, lines off")
        << three << QStringList{"edit=startEdit:250000-250000",
                                kPick,
                                "toggle=checkBox1",
                                "toggle=checkBox2",
                                kZoom,
                                save}
        << "win.png" << QStringList{"--chromosome", "2",
                                    "--region",     "156406-349765",
                                    "--red",        "250000-250000",
                                    "--joined",     "--no-significance-lines"};
    // A file of one chromosome opens on its region.
    QTest::newRow("one chromosome")
        << QStringLiteral("app/single.txt") << QStringList{save} << "win.png" << QStringList{};
    // A zoom box that holds no point leaves the view as it was.
    QTest::newRow("empty zoom") << three << QStringList{kPick, "drag=1,0,3,805", save} << "win.png"
                                << QStringList{"--chromosome", "2", "--region", "27500-28000"};
}

void TestCli::plotIsTheWindowsPicture()
{
    QFETCH(QString, file);
    QFETCH(QStringList, window);
    QFETCH(QString, windowPicture);
    QFETCH(QStringList, options);

    const QString path = testData(file);
    const QString windowFolder = work->filePath(QStringLiteral("window"));
    QVERIFY(QDir().mkpath(windowFolder));
    QStringList driverArgs{QStringLiteral("file=") + path};
    if (window.contains(QStringLiteral("click=newFileButton")))
        driverArgs << QStringLiteral("file=") + path;
    if (windowPicture == QLatin1String("win.png"))
        driverArgs << QStringLiteral("text=win");
    driverArgs << window;
    const ChildResult shown = runDriver(QStringLiteral(QUORVEL_DRIVER), windowFolder, driverArgs);
    QVERIFY(shown.finished);
    QCOMPARE(shown.exitCode, 0);
    const QString expected = QDir(windowFolder).filePath(windowPicture);
    QVERIFY2(QFileInfo::exists(expected), qPrintable(filesUnder(windowFolder).join(' ')));

    const bool regional = windowPicture == QLatin1String("win.png");
    QStringList args{QStringLiteral("--plot"), QStringLiteral("cli.png")};
    if (regional && options.contains(QStringLiteral("--chromosome")))
        args << QStringLiteral("--table") << QStringLiteral("cli.tsv");
    args << options << path;
    const Run run = runProgram(work->path(), args);
    QVERIFY(run.finished);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);

    // The same pixels, and the same bytes as the window's "&Save".
    const QImage cli(work->filePath(QStringLiteral("cli.png")));
    QCOMPARE(cli.size(), QSize(1536, 810));
    QCOMPARE(differingPixels(cli, QImage(expected), 0), 0);
    QCOMPARE(contents(work->filePath(QStringLiteral("cli.png"))), contents(expected));
    if (args.contains(QStringLiteral("--table")))
        QCOMPARE(contents(work->filePath(QStringLiteral("cli.tsv"))),
                 contents(QDir(windowFolder).filePath(QStringLiteral("win.txt"))));
    // No log in the plot mode.
    QVERIFY(!QFileInfo::exists(work->filePath(QStringLiteral("Quorvel_log.txt"))));
}

void TestCli::otherSizesAreTheWindowsOnOtherScreens_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1x1") << QSize(1, 1);
    QTest::newRow("640x480") << QSize(640, 480);
    QTest::newRow("1537x811") << QSize(1537, 811);
    QTest::newRow("3001x7") << QSize(3001, 7);
    QTest::newRow("32767x32767") << QSize(32767, 32767);
}

// Every size is the window's picture on some screen: the screen found gives exactly that size.
void TestCli::otherSizesAreTheWindowsOnOtherScreens()
{
    QFETCH(QSize, size);
    const QRect screen = quorvel::cli::screenFor(size);
    const quorvel::PlotGeometry g =
        quorvel::computeGeometry({1, 2, 3}, {1.0, 2.0, 3.0}, screen, quorvel::PlotGeometry());
    QCOMPARE(QSize(g.fwidth, g.fheight), size);
}

void TestCli::badCommandLines_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // the first line of standard error

    const QString three = testData(QStringLiteral("app/three.txt"));
    const QString out = QStringLiteral("out.png");
    QTest::newRow("unknown option") << QStringList{"--plot", out, "--colour", three} << 2
                                    << "quorvel: Unknown option 'colour'.";
    QTest::newRow("plot without a file")
        << QStringList{"--plot", out} << 2 << "quorvel: --plot needs a data file";
    QTest::newRow("plot without its value")
        << QStringList{three, "--plot"} << 2 << "quorvel: Missing value after '--plot'.";
    QTest::newRow("region without chromosome")
        << QStringList{"--plot", out, "--region", "1-2", three} << 2
        << "quorvel: --region needs --chromosome";
    QTest::newRow("region FROM after TO")
        << QStringList{"--plot", out, "--chromosome", "2", "--region", "300-200", three} << 2
        << "quorvel: --region: FROM 300 is after TO 200";
    QTest::newRow("region not two numbers")
        << QStringList{"--plot", out, "--chromosome", "2", "--region", "1e5-2e5", three} << 2
        << "quorvel: --region: '1e5-2e5' is not FROM-TO (two positions)";
    QTest::newRow("region beyond int")
        << QStringList{"--plot", out, "--chromosome", "2", "--region", "1-3000000000", three} << 2
        << "quorvel: --region: '1-3000000000' is not FROM-TO (two positions)";
    QTest::newRow("red FROM after TO") << QStringList{"--plot", out, "--red", "9-1", three} << 2
                                       << "quorvel: --red: FROM 9 is after TO 1";
    QTest::newRow("size 0") << QStringList{"--plot", out, "--size", "0x100", three} << 2
                            << "quorvel: --size: 0x100: each side must be 1 to 32767";
    QTest::newRow("size above 32767")
        << QStringList{"--plot", out, "--size", "800x32768", three} << 2
        << "quorvel: --size: 800x32768: each side must be 1 to 32767";
    QTest::newRow("size not WxH") << QStringList{"--plot", out, "--size", "800", three} << 2
                                  << "quorvel: --size: '800' is not WxH";
    QTest::newRow("table without chromosome")
        << QStringList{"--plot", out, "--table", "t.tsv", three} << 2
        << "quorvel: --table needs --chromosome";
    QTest::newRow("table into a missing folder")
        << QStringList{"--plot", out, "--chromosome", "2", "--table", "no/t.tsv", three} << 2
        << "quorvel: --table: folder no does not exist";
    QTest::newRow("picture into a missing folder")
        << QStringList{"--plot", "no/out.png", three} << 2
        << "quorvel: output folder no does not exist";
    QTest::newRow("missing output folder") << QStringList{"--plot", "no/", three, three} << 2
                                           << "quorvel: output folder no/ does not exist";
    QTest::newRow("two files, one picture") << QStringList{"--plot", out, three, three} << 2
                                            << "quorvel: 2 files need an output folder "
                                               "(--plot DIR/)";
    QTest::newRow("unknown picture kind") << QStringList{"--plot", "out.jpg", three} << 2
                                          << "quorvel: out.jpg: the picture must be .png, .svg "
                                             "or .pdf";
    QTest::newRow("plot option without --plot")
        << QStringList{"--chromosome", "2", three} << 2 << "quorvel: --chromosome needs --plot";
    QTest::newRow("two files for the window") << QStringList{three, three} << 2
                                              << "quorvel: the window opens one file; draw "
                                                 "several with --plot DIR/";
    QTest::newRow("label not in the file") << QStringList{"--plot", out, "--chromosome", "X", three}
                                           << 1 << three + ": no chromosome labelled 'X'";
    QTest::newRow("refused file") << QStringList{"--plot", out,
                                                 testData(QStringLiteral("app/bad_pvalue.txt"))}
                                  << 1 << "Non-numeric p-value detected!";
    QTest::newRow("missing file") << QStringList{"--plot", out, "nothere.txt"} << 1
                                  << "Cannot open data file!";
    QTest::newRow("too few rows") << QStringList{"--plot", out,
                                                 testData(QStringLiteral("app/header_only.txt"))}
                                  << 1 << "Illegal data range in getManhattan0!";
}

void TestCli::badCommandLines()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);

    const Run run = runProgram(work->path(), args);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, status);
    const QList<QByteArray> lines = run.err.split('\n');
    QCOMPARE(QString::fromLocal8Bit(lines.first()), message);
    if (status == 2) {
        // The usage follows the message.
        QCOMPARE(lines.value(1), QByteArray("Usage: quorvel [options] [FILE...]"));
    } else {
        QCOMPARE(lines.size(), 2); // the message and the final line end
    }
    // Nothing written, not even a log or a temporary file.
    QCOMPARE(filesUnder(work->path()), QStringList());
}

// In the window mode a refused file ends the program as the dialog's choice would: status 1,
// the message on standard error and as the log's last line.
void TestCli::refusedFileInTheWindowModeEndsWithStatus1()
{
    const Run run = runProgram(work->path(), {testData(QStringLiteral("app/bad_pvalue.txt"))});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.endsWith("Non-numeric p-value detected!\n"), run.err.constData());
    QVERIFY(contents(work->filePath(QStringLiteral("Quorvel_log.txt")))
                .endsWith("Non-numeric p-value detected!\n"));
}

void TestCli::severalFilesIntoAFolder_data()
{
    QTest::addColumn<QStringList>("jobs");
    QTest::newRow("one at a time") << QStringList{"--jobs", "1"};
    QTest::newRow("one per core") << QStringList{};
    QTest::newRow("more threads than files") << QStringList{"--jobs", "9"};
}

void TestCli::severalFilesIntoAFolder()
{
    QFETCH(QStringList, jobs);
    const QStringList good = {testData(QStringLiteral("app/three.txt")),
                              testData(QStringLiteral("app/single.txt")),
                              testData(QStringLiteral("app/export.txt"))};
    const QString bad = testData(QStringLiteral("app/bad_pvalue.txt"));
    QVERIFY(QDir(work->path()).mkdir(QStringLiteral("plots")));

    const Run run = runProgram(work->path(), QStringList{"--plot", "plots/"} + jobs +
                                                 QStringList{good[0], bad, good[1], good[2]});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, (bad + QStringLiteral(": Non-numeric p-value detected!\n")).toLocal8Bit());
    QCOMPARE(filesUnder(work->filePath(QStringLiteral("plots"))),
             QStringList({"export.png", "single.png", "three.png"}));

    // Each picture is the one drawn for its file alone.
    for (const QString &file : good) {
        const QString name = QFileInfo(file).completeBaseName() + QStringLiteral(".png");
        const Run one = runProgram(work->path(), {"--plot", name, file});
        QCOMPARE(one.exitCode, 0);
        QCOMPARE(contents(work->filePath(QStringLiteral("plots/") + name)),
                 contents(work->filePath(name)));
    }

    // Without a refused file the status is 0.
    const Run fine = runProgram(work->path(), QStringList{"--plot", "plots/"} + jobs + good);
    QCOMPARE(fine.exitCode, 0);
    QCOMPARE(fine.err, QByteArray());
}

// The program chooses the offscreen platform itself: no DISPLAY, no platform set.
void TestCli::plotsWithNoDisplayAtAll()
{
    QProcessEnvironment bare;
    bare.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    bare.insert(QStringLiteral("HOME"), qEnvironmentVariable("HOME"));
    const QString three = testData(QStringLiteral("app/three.txt"));
    const Run run = runProgram(work->path(), {"--plot", "bare.png", three}, bare);
    QVERIFY(run.finished);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);

    const Run usual = runProgram(work->path(), {"--plot", "usual.png", three});
    QCOMPARE(usual.exitCode, 0);
    QCOMPARE(contents(work->filePath(QStringLiteral("bare.png"))),
             contents(work->filePath(QStringLiteral("usual.png"))));

    // The window itself does need a display.
    const Run window = runProgram(work->path(), {three}, bare);
    QVERIFY(window.finished);
    QVERIFY(window.exitCode != 0);
}

// The first getFilename takes the file named on the command line instead of asking; "&New
// File" then asks as usual, starting in that file's folder.
void TestCli::fileOnTheCommandLineOpensWithoutTheDialog()
{
    const QString three = testData(QStringLiteral("app/three.txt"));

    DialogAnswerer viaDialog;
    auto reference = openWindow(viaDialog, three);
    const QImage dialogPicture = WindowProbe(reference.get()).globalmap().toImage();
    reference.reset();

    DialogAnswerer answerer;
    commandLineFile = three;
    auto window = std::make_unique<MyWidget>(nullptr);
    window->show();
    WindowProbe probe(window.get());
    QCOMPARE(answerer.titles, QStringList());
    QCOMPARE(commandLineFile, QString());
    QCOMPARE(Tag, QStringList({"1", "2", "3"}));
    QCOMPARE(QString::fromLocal8Bit(shortname), QStringLiteral("three.txt"));
    QCOMPARE(probe.fileLabel()->text(), QStringLiteral("three.txt"));
    QCOMPARE(probe.globalmap().toImage(), dialogPicture);
    QCOMPARE(probe.lastDir().absolutePath(), QFileInfo(three).absolutePath());
    error_stream.flush();
    QVERIFY(contents(QStringLiteral("Quorvel_log.txt")).startsWith("Quorvel 0.1 by Pelnor\n\n"));

    answerer.cancel();
    probe.button("newFileButton")->click();
    QTRY_COMPARE(answerer.pending(), 0);
    QCOMPARE(answerer.titles, QStringList({"Welcome to  QUORVEL !  Select File"}));
    QCOMPARE(answerer.offered, QStringList({QFileInfo(three).absolutePath()}));
    // Cancelled with a file open: the window stays as it was.
    QCOMPARE(Tag, QStringList({"1", "2", "3"}));
}

// The manual is written from the option list --help prints.
void TestCli::helpAndManualDescribeTheSameOptions()
{
    const Run help = runProgram(work->path(), {"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith("Usage: quorvel [options] [FILE...]\n"));
    const Run manual = runProgram(work->path(), {"--manual"});
    QCOMPARE(manual.exitCode, 0);
    QVERIFY(manual.out.startsWith(".TH QUORVEL 1"));
    int options = 0;
    for (const quorvel::cli::Feature &feature : quorvel::cli::features()) {
        for (const QCommandLineOption &option : feature.options()) {
            const QString name = option.names().constLast();
            QVERIFY2(help.out.contains(("--" + name).toLatin1()), qPrintable(name));
            QString roffName = QStringLiteral("--") + name;
            roffName.replace(QLatin1Char('-'), QStringLiteral("\\-"));
            QVERIFY2(manual.out.contains(roffName.toLatin1()), qPrintable(name));
            QVERIFY(
                manual.out.contains(option.description().left(20).replace('-', "\\-").toLatin1()));
            ++options;
        }
    }
    QVERIFY(options >= 8);
    const Run version = runProgram(work->path(), {"--version"});
    QCOMPARE(version.out, QByteArray("quorvel 0.1\n"));
}

QTEST_MAIN(TestCli)
#include "tst_cli.moc"
