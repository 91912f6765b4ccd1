// The command line: the plot mode against the window's own pictures and tables, bad command
// lines, several files into a folder, running with no display, and `quorvel FILE`; gzip and
// BGZF files drawn as their text, and refused when damaged.
//
// three.txt holds chromosomes 1, 2 and 3 (ten rows each). Its genome-wide x runs from 1 to
// 31503 with margins 1575, so minX = -1574, pixPerX = 1536 / 34652, and chromosome 2 (x 9002 to
// 13502) lies between pixels 468 and 668: the box from 500 to 600 picks it. In chromosome 2's
// view (positions 50000 to 500000, margin 22500) minX = 27500 and pixPerX = 1536 / 495000, so
// a box from pixel 400 to 1000 spans positions 27500 + 128906 = 156406 to 27500 + 322265 =
// 349765: the rows at 200000, 250000 and 300000.

#include "appfixture.h"
#include "childrun.h"
#include "compress.h"
#include "headless.h"
#include "manhattanplot.h"
#include "options.h"
#include "plotoptions.h"
#include "sharedstate.h"

#include <QDirIterator>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program in `folder` with `args`. `environment` replaces the test's environment
// when given; `input`, when given, is written into the program's standard input, which is then
// closed.
Run runProgram(const QString &folder, const QStringList &args,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
               const QByteArray *input = nullptr)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUORVEL_PROGRAM), args);
    Run run;
    if (input) {
        if (!process.waitForStarted())
            return run;
        process.write(*input);
        process.closeWriteChannel();
    }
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

// What a folder holds: each entry's kind, and each regular file's bytes.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray state;
        if (info.isSymLink())
            state = "link to " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            state = "folder";
        else if (info.isFile())
            state = contents(path);
        else
            state = "not a regular file";
        entries.insert(QDir(root).relativeFilePath(path), state);
    }
    return entries;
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
    void vectorPicturesDrawTheSamePicture_data();
    void vectorPicturesDrawTheSamePicture();
    void badCommandLines_data();
    void badCommandLines();
    void refusedFileInTheWindowModeEndsWithStatus1();
    void compressedFileDrawsThePlainFilesPicture_data();
    void compressedFileDrawsThePlainFilesPicture();
    void damagedCompressedFileEndsWithStatus1_data();
    void damagedCompressedFileEndsWithStatus1();
    void severalFilesIntoAFolder_data();
    void severalFilesIntoAFolder();
    void twoFilesForOnePictureAreAUsageError();
    void outputsNeverReplaceWhatTheyMustNot_data();
    void outputsNeverReplaceWhatTheyMustNot();
    void fifoWithAReaderGetsTheTable();
    void oneRowIsDrawn_data();
    void oneRowIsDrawn();
    void namesThatAreNotUtf8KeepTheirBytes();
    void logOnlyWhenAsked();
    void plotsWithNoDisplayAtAll();
    void fileOnTheCommandLineOpensWithoutTheDialog();
    void helpAndManualDescribeTheSameOptions();
    void iconIsADrawing();
    void vectorPicturesDrawThePngsChromosomeLabels_data();
    void vectorPicturesDrawThePngsChromosomeLabels();
    void pictureBeyondTheMemoryEndsWithStatus1_data();
    void pictureBeyondTheMemoryEndsWithStatus1();
    void inputReadOnceGivesTheFilesOutputs_data();
    void inputReadOnceGivesTheFilesOutputs();
    void standardInputIntoAFolderIsStdinPng();
    void inputThatCannotBeCopiedIsReported_data();
    void inputThatCannotBeCopiedIsReported();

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

// A file of `rows` rows on chromosomes 1 and 2 with p-values spread over eight decades.
QString writeManyRows(const QString &path, int rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray text = "chr\tpos\tp\n";
    for (int i = 0; i < rows; ++i) {
        const int chromosome = i < rows / 2 ? 1 : 2;
        const double p = std::pow(10.0, -8.0 * double((i * 7919) % 1000) / 1000.0);
        text += QByteArray::number(chromosome) + '\t' + QByteArray::number(1000 + i * 37) + '\t' +
                QByteArray::number(p, 'g', 6) + '\n';
    }
    file.write(text);
    return path;
}

void TestCli::vectorPicturesDrawTheSamePicture_data()
{
    QTest::addColumn<QString>("file"); // empty: a generated file above the vector point limit
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("pointLayer"); // the points come as one embedded image

    const QString three = testData(QStringLiteral("app/three.txt"));
    QTest::newRow("genome-wide") << three << QStringList{} << false;
    QTest::newRow("region, red") << three << QStringList{"--chromosome", "2", "--red", "1-200000"}
                                 << false;
    QTest::newRow("region, joined, no lines")
        << three << QStringList{"--chromosome", "3", "--joined", "--no-significance-lines"}
        << false;
    QTest::newRow("small size") << three << QStringList{"--size", "400x300"} << false;
    QTest::newRow("genome-wide, point layer") << QString() << QStringList{} << true;
    QTest::newRow("region, point layer")
        << QString() << QStringList{"--chromosome", "2", "--red", "1000000-1200000"} << true;
    QTest::newRow("joined, point layer")
        << QString() << QStringList{"--chromosome", "1", "--joined"} << true;
}

// The SVG and the PDF, rendered back at the picture's size (Qt's SVG renderer, poppler), show
// the PNG's picture: only antialiased edges of text and lines may differ.
void TestCli::vectorPicturesDrawTheSamePicture()
{
    QFETCH(QString, file);
    QFETCH(QStringList, options);
    QFETCH(bool, pointLayer);
    if (file.isEmpty())
        file = writeManyRows(work->filePath(QStringLiteral("many.txt")), 50000);

    for (const char *kind : {"png", "svg", "pdf"}) {
        const Run run =
            runProgram(work->path(), QStringList{"--plot", QStringLiteral("out.") + kind} +
                                         options + QStringList{file});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
    }
    const QImage png(work->filePath(QStringLiteral("out.png")));
    QVERIFY(!png.isNull());

    const QByteArray svgText = contents(work->filePath(QStringLiteral("out.svg")));
    QCOMPARE(svgText.contains("<image"), pointLayer);
    QVERIFY(svgText.contains("max")); // the title as text
    QVERIFY(svgText.count("<polyline") + svgText.count("<path") + svgText.count("<line") >=
            1); // the lines as vectors
    QSvgRenderer renderer(work->filePath(QStringLiteral("out.svg")));
    QVERIFY(renderer.isValid());
    // Sized in millimetres at 96 dots an inch (Qt's renderer takes 90); the picture's pixels
    // are the view box.
    QCOMPARE(renderer.viewBox(), QRect(QPoint(0, 0), png.size()));
    QImage svg(png.size(), QImage::Format_RGB32);
    svg.fill(Qt::white);
    {
        QPainter painter(&svg);
        renderer.render(&painter);
    }

    // One point per pixel. Poppler's cairo renderer (pdftoppm's Splash renderer smooths a
    // masked image even at 1:1, so the point layer would come back blurred).
    QProcess pdftocairo;
    pdftocairo.setWorkingDirectory(work->path());
    pdftocairo.start(QStringLiteral("pdftocairo"),
                     {"-png", "-singlefile", "-r", "72", "out.pdf", "pdf"});
    QVERIFY(pdftocairo.waitForFinished(60000));
    QCOMPARE(pdftocairo.exitCode(), 0);
    const QImage pdf(work->filePath(QStringLiteral("pdf.png")));
    QCOMPARE(pdf.size(), png.size());

    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {work->filePath(QStringLiteral("out.pdf")), "-"});
    QVERIFY(pdftotext.waitForFinished(60000));
    QVERIFY(pdftotext.readAllStandardOutput().contains("max")); // text, not pixels

    // Pixels off by more than 96 in a channel: edges of glyphs and lines only.
    const int total = png.width() * png.height();
    const int svgOff = differingPixels(png, svg, 96);
    const int pdfOff = differingPixels(png, pdf, 96);
    qInfo("%d pixels: SVG %d, PDF %d differ", total, svgOff, pdfOff);
    QVERIFY2(svgOff >= 0 && svgOff <= total / 200, qPrintable(QString::number(svgOff)));
    QVERIFY2(pdfOff >= 0 && pdfOff <= total / 200, qPrintable(QString::number(pdfOff)));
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
    // An option's value that is the next option, an option given twice, two outputs under one
    // name: each would lose a file or write one under a name nobody meant.
    QTest::newRow("table swallows --joined")
        << QStringList{"--plot", out, "--chromosome", "2", "--table", "--joined", three} << 2
        << "quorvel: --table takes a value, not the option '--joined' (a file of that name is "
           "written --table=./--joined)";
    QTest::newRow("leads swallows --qq") << QStringList{"--leads", "--qq", "q.png", three} << 2
                                         << "quorvel: --leads takes a value, not the option "
                                            "'--qq' (a file of that name is written "
                                            "--leads=./--qq)";
    QTest::newRow("plot given twice") << QStringList{"--plot", out, "-p", "b.png", three} << 2
                                      << "quorvel: --plot is given twice";
    QTest::newRow("switch given twice") << QStringList{"--plot", out, "--joined", "--joined", three}
                                        << 2 << "quorvel: --joined is given twice";
    QTest::newRow("plot and table under one name")
        << QStringList{"--plot", "same.png", "--chromosome", "2", "--table", "same.png", three} << 2
        << "quorvel: --plot same.png and --table same.png would write one file";
    QTest::newRow("leads and qq under one name")
        << QStringList{"--leads", "s.png", "--qq", "./s.png", three} << 2
        << "quorvel: --leads s.png and --qq ./s.png would write one file";
    QTest::newRow("log and plot under one name")
        << QStringList{"--plot", out, "--log", "./" + out, three} << 2
        << "quorvel: --plot out.png and --log ./out.png would write one file";
    QTest::newRow("refused file") << QStringList{"--plot", out,
                                                 testData(QStringLiteral("app/bad_pvalue.txt"))}
                                  << 1
                                  << "Non-numeric p-value detected! (line 3: \"1\\t200\\tabc\")";
    // Refused by the picture, the file is not read again for the lead table: one message.
    QTest::newRow("refused file with --leads")
        << QStringList{"--plot", out, "--leads", "l.tsv",
                       testData(QStringLiteral("app/bad_pvalue.txt"))}
        << 1 << "Non-numeric p-value detected! (line 3: \"1\\t200\\tabc\")";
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

void TestCli::compressedFileDrawsThePlainFilesPicture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("options");

    const QByteArray text = contents(testData(QStringLiteral("app/three.txt")));
    const QStringList chromosome2{"--chromosome", "2", "--table", "t.tsv"};
    QTest::newRow("gzip, genome-wide") << reference::gzipMember(text) << QStringList{};
    QTest::newRow("bgzip, genome-wide") << reference::bgzf(text) << QStringList{};
    QTest::newRow("gzip, a member every 50 bytes, chromosome 2")
        << reference::gzipMembers(text, reference::everyBytes(text.size(), 50)) << chromosome2;
    QTest::newRow("bgzip, a block every 61 bytes, chromosome 2 zoomed")
        << reference::bgzf(text, reference::everyBytes(text.size(), 61))
        << chromosome2 + QStringList{"--region", "156406-349765"};
    QTest::newRow("zstd, genome-wide") << reference::zstdFrame(text) << QStringList{};
    QTest::newRow("zstd, a frame every 50 bytes and a skippable one first, chromosome 2 zoomed")
        << reference::zstdSkippable("plink2") +
               reference::zstdFrames(text, reference::everyBytes(text.size(), 50))
        << chromosome2 + QStringList{"--region", "156406-349765"};
}

// `quorvel --plot out.png FILE.gz` writes the bytes the plain file gives, and the same table.
// The genome-wide picture shows the file's name, so the plain text goes under the same name:
// it is read as plain all the same, the kind being found from the content.
void TestCli::compressedFileDrawsThePlainFilesPicture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);

    const QString name = QStringLiteral("three.txt.gz");
    const QByteArray text = contents(testData(QStringLiteral("app/three.txt")));
    QStringList outputs{"out.png"};
    if (options.contains(QStringLiteral("--table")))
        outputs.append(QStringLiteral("t.tsv"));
    const QStringList written = QStringList(outputs) << name; // sorted
    for (const auto &[folder, data] :
         {std::pair{QStringLiteral("plain"), text}, std::pair{QStringLiteral("packed"), bytes}}) {
        QVERIFY(QDir(work->path()).mkdir(folder));
        QFile file(work->filePath(folder + '/' + name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
        file.close();
        const Run run = runProgram(work->filePath(folder),
                                   QStringList{"--plot", "out.png"} + options + QStringList{name});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(filesUnder(work->filePath(folder)), written);
    }
    for (const QString &output : outputs)
        QCOMPARE(contents(work->filePath(QStringLiteral("packed/") + output)),
                 contents(work->filePath(QStringLiteral("plain/") + output)));
}

void TestCli::damagedCompressedFileEndsWithStatus1_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("options"); // none: the window

    const QByteArray text = contents(testData(QStringLiteral("app/three.txt")));
    const QByteArray gz = reference::gzipMember(text);
    const QByteArray bgz = reference::bgzf(text, reference::everyBytes(text.size(), 61));
    const QByteArray gzCut = gz.left(gz.size() / 2);
    QTest::newRow("plot, gzip cut in the middle") << gzCut << QStringList{"--plot", "out.png"};
    QTest::newRow("plot and table, gzip cut in its trailer")
        << gz.chopped(4)
        << QStringList{"--plot", "out.png", "--chromosome", "1", "--table", "t.tsv"};
    QTest::newRow("plot, bgzip cut after its first block")
        << bgz.left(bgz.indexOf(QByteArray("\x1f\x8b\x08\x04", 4), 1) + 9)
        << QStringList{"--plot", "out.png"};
    QTest::newRow("window, gzip cut in the middle") << gzCut << QStringList{};
    const QByteArray zs = reference::zstdFrame(text);
    QTest::newRow("plot, zstd cut in the middle")
        << zs.left(zs.size() / 2) << QStringList{"--plot", "out.png"};
    QTest::newRow("plot and table, zstd checksum flipped")
        << zs.chopped(1) + char(~zs.back())
        << QStringList{"--plot", "out.png", "--chromosome", "1", "--table", "t.tsv"};
    QTest::newRow("plot, zstd with garbage after its frame") << zs + "1\t5\t0.5\n"
                                                             << QStringList{"--plot", "out.png"};
    QTest::newRow("window, zstd cut in the middle") << zs.left(zs.size() / 2) << QStringList{};
}

// Damaged compressed data: status 1 and "Corrupt compressed data file!" on standard error; in
// the plot mode nothing is written, in the window mode the message is also the log's last line.
void TestCli::damagedCompressedFileEndsWithStatus1()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);

    QFile file(work->filePath(QStringLiteral("three.txt.gz")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    const Run run = runProgram(work->path(), options + QStringList{"three.txt.gz"});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    const QByteArray message = "Corrupt compressed data file!\n";
    if (!options.isEmpty()) {
        QCOMPARE(run.err, message);
        QCOMPARE(filesUnder(work->path()), QStringList{"three.txt.gz"});
    } else {
        QVERIFY2(run.err.endsWith(message), run.err.constData());
        QCOMPARE(contents(work->filePath(QStringLiteral("Quorvel_log.txt"))),
                 "Quorvel 0.1 by Pelnor\n\n" + message);
    }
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
    QCOMPARE(run.err, (bad + QStringLiteral(": Non-numeric p-value detected! (line 3: "
                                            "\"1\\t200\\tabc\")\n"))
                          .toLocal8Bit());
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

void TestCli::twoFilesForOnePictureAreAUsageError()
{
    QDir folder(work->path());
    QVERIFY(folder.mkdir(QStringLiteral("a")) && folder.mkdir(QStringLiteral("b")) &&
            folder.mkdir(QStringLiteral("plots")));
    const QString three = testData(QStringLiteral("app/three.txt"));
    QVERIFY(QFile::copy(three, work->filePath(QStringLiteral("a/x.txt"))));
    QVERIFY(QFile::copy(three, work->filePath(QStringLiteral("b/x.txt.gz"))));
    const Run run = runProgram(work->path(), {"--plot", "plots/", "a/x.txt", "b/x.txt.gz"});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, QByteArray("quorvel: a/x.txt and b/x.txt.gz would both be drawn into "
                                 "plots/x.png\n"));
    QCOMPARE(filesUnder(work->filePath(QStringLiteral("plots"))), QStringList());
}

// Outputs over a data file (also through a link, "..", "./" or a folder's picture name), into
// a FIFO that no process reads or a full device, and names at the file system's limit. Every
// entry of the folder is as it was before, but for the files the run may add.
void TestCli::outputsNeverReplaceWhatTheyMustNot_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // standard error's first line
    QTest::addColumn<QStringList>("added");

    const QStringList region{"--plot", "o.png", "--chromosome", "2"};
    QTest::newRow("leads over the data file")
        << QStringList{"--leads", "d.txt", "d.txt"} << 1
        << "quorvel: --leads d.txt would replace the data file d.txt" << QStringList{};
    QTest::newRow("table through a link")
        << region + QStringList{"--table", "link.txt", "d.txt"} << 1
        << "quorvel: --table link.txt would replace the data "
           "file d.txt"
        << QStringList{};
    QTest::newRow("picture through ..")
        << QStringList{"--plot", "sub/../data.png", "data.png"} << 1
        << "quorvel: --plot sub/../data.png would replace the data file data.png" << QStringList{};
    QTest::newRow("qq through ./") << QStringList{"--qq", "./data.png", "data.png"} << 1
                                   << "quorvel: --qq ./data.png would replace the data file "
                                      "data.png"
                                   << QStringList{};
    QTest::newRow("log over the data file")
        << QStringList{"--log", "d.txt", "--plot", "o.png", "d.txt"} << 1
        << "quorvel: --log d.txt would replace the data file d.txt" << QStringList{};
    QTest::newRow("a folder's picture over a data file")
        << QStringList{"--plot", "sub/", "sub/p.png"} << 1
        << "quorvel: --plot sub/p.png would replace the data file sub/p.png" << QStringList{};
    QTest::newRow("the window's log as the data file")
        << QStringList{"Quorvel_log.txt"} << 1
        << "quorvel: Quorvel_log.txt is the window's log, which it empties when it starts: copy "
           "or rename the data file first"
        << QStringList{};
    QTest::newRow("leads into a FIFO no process reads")
        << QStringList{"--leads", "f.tsv", "d.txt"} << 1
        << "cannot write f.tsv: no process reads the FIFO" << QStringList{};
    QTest::newRow("log into a FIFO no process reads")
        << QStringList{"--log", "f.tsv", "--plot", "o.png", "d.txt"} << 1
        << "cannot write the log f.tsv: no process reads the FIFO" << QStringList{};
    // "full" is a node of the full device made in the folder (as /dev/full is), so that a
    // writer that replaced it would replace nothing of the machine's.
    QTest::newRow("table into a full device")
        << region + QStringList{"--table", "full", "d.txt"} << 1
        << "cannot write full: No space left on device" << QStringList{"o.png"};
    QTest::newRow("log into a full device")
        << QStringList{"--log", "full", "--plot", "o.png", "d.txt"} << 1
        << "cannot write the log full: No space left on device" << QStringList{};
    // A temporary name longer than the target's must not make a name of 255 bytes fail.
    const QString name255 = QString(251, QLatin1Char('a')) + QStringLiteral(".tsv");
    QTest::newRow("name of 255 bytes")
        << QStringList{"--leads", name255, "d.txt"} << 0 << "" << QStringList{name255};
    const QString name256 = QString(252, QLatin1Char('a')) + QStringLiteral(".tsv");
    QTest::newRow("name of 256 bytes")
        << QStringList{"--leads", name256, "d.txt"} << 1
        << "cannot write " + name256 + ": File name too long" << QStringList{};
    QTest::newRow("a table named --joined, written ./--joined")
        << region + QStringList{"--table=./--joined", "d.txt"} << 0 << ""
        << QStringList{"--joined", "o.png"};
}

void TestCli::outputsNeverReplaceWhatTheyMustNot()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QStringList, added);

    const QString three = testData(QStringLiteral("app/three.txt"));
    QDir folder(work->path());
    QVERIFY(folder.mkdir(QStringLiteral("sub")));
    for (const char *name : {"d.txt", "data.png", "sub/p.png", "Quorvel_log.txt"})
        QVERIFY(QFile::copy(three, work->filePath(QString::fromLatin1(name))));
    QVERIFY(QFile::link(QStringLiteral("d.txt"), work->filePath(QStringLiteral("link.txt"))));
    QCOMPARE(::mkfifo(QFile::encodeName(work->filePath(QStringLiteral("f.tsv"))).constData(), 0644),
             0);
    if (args.contains(QStringLiteral("full")) &&
        ::mknod(QFile::encodeName(work->filePath(QStringLiteral("full"))).constData(),
                S_IFCHR | 0666, makedev(1, 7)) != 0)
        QSKIP("making a device node needs root");
    const QMap<QString, QByteArray> before = snapshot(work->path());

    const Run run = runProgram(work->path(), args);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, status);
    QCOMPARE(QString::fromUtf8(run.err.split('\n').first()), message);

    QMap<QString, QByteArray> after = snapshot(work->path());
    for (const QString &name : added)
        QVERIFY2(after.remove(name) == 1, qPrintable(name));
    QCOMPARE(after, before); // no temporary file left either; "full" still a device
}

// A file of top hits may hold one row, and a chromosome may have one: the command line draws
// the point (in the middle of kOnePointSpan positions) where the window needs two rows.
void TestCli::oneRowIsDrawn_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("options");

    // -log10(3e-12) = 11.5229 (six digits).
    QTest::newRow("a file of one row")
        << QByteArray("chr\tpos\tpval\n7\t27134000\t3e-12\n") << QStringList{"--chromosome", "7"};
    QTest::newRow("a chromosome of one row")
        << QByteArray("chr\tpos\tpval\n6\t100\t0.5\n6\t200\t0.25\n7\t27134000\t3e-12\n"
                      "8\t100\t0.5\n8\t300\t0.125\n")
        << QStringList{"--chromosome", "7"};
    QTest::newRow("a chromosome of one row, zoomed")
        << QByteArray("chr\tpos\tpval\n6\t100\t0.5\n6\t200\t0.25\n7\t27134000\t3e-12\n"
                      "8\t100\t0.5\n8\t300\t0.125\n")
        << QStringList{"--chromosome", "7", "--region", "27000000-28000000"};
}

void TestCli::oneRowIsDrawn()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, options);

    QFile file(work->filePath(QStringLiteral("hits.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();
    const Run run = runProgram(
        work->path(), QStringList{"--plot", "one.png", "--size", "800x400", "--table", "one.tsv"} +
                          options + QStringList{"hits.txt"});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(contents(work->filePath(QStringLiteral("one.tsv"))),
             QByteArray("Chr\tPosition\tP\t-log10(P)\n7\t27134000\t3e-12\t11.5229\n"));
    // The point is drawn in the middle column, near the top; the rest of the row is empty.
    const QImage image(work->filePath(QStringLiteral("one.png")));
    QCOMPARE(image.size(), QSize(800, 400));
    const auto inked = [&](int x0, int x1) {
        for (int y = 0; y < image.height() / 3; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (image.pixelColor(x, y).blue() > 150 && image.pixelColor(x, y).red() < 100)
                    return true;
            }
        }
        return false;
    };
    QVERIFY(inked(398, 402));
    QVERIFY(!inked(100, 380));
    QVERIFY(!inked(420, 700));
}

// A FIFO that a process reads gets the table written straight into it, and stays a FIFO.
void TestCli::fifoWithAReaderGetsTheTable()
{
    const QString three = testData(QStringLiteral("app/three.txt"));
    const QString fifo = work->filePath(QStringLiteral("f.tsv"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QProcess reader;
    reader.start(QStringLiteral("cat"), {fifo});
    QVERIFY(reader.waitForStarted());

    const Run run = runProgram(work->path(), {"--leads", "f.tsv", three});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(reader.waitForFinished(30000));
    const Run regular = runProgram(work->path(), {"--leads", "l.tsv", three});
    QCOMPARE(regular.exitCode, 0);
    QCOMPARE(reader.readAllStandardOutput(), contents(work->filePath(QStringLiteral("l.tsv"))));
    QVERIFY(!QFileInfo(fifo).isFile());
}

// File names that are not UTF-8 (a Latin-1 folder) are read and written under their own bytes.
void TestCli::namesThatAreNotUtf8KeepTheirBytes()
{
    const QByteArray data = contents(testData(QStringLiteral("app/three.txt")));
    const QByteArray base = QFile::encodeName(work->path()) + '/';
    const QByteArray input = base + "r\xe9sultats.txt";
    // The temporary folder cannot remove names that are not UTF-8: they go here.
    struct Remove
    {
        QByteArray base;
        ~Remove()
        {
            for (const char *name : {"r\xe9sultats.txt", "p\xe9.png", "t\xe9.tsv"})
                ::unlink((base + name).constData());
        }
    } remove{base};
    const int fd = ::open(input.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    ::close(fd);

    // The names reach the program as bytes through the shell; QProcess would send UTF-8.
    QProcess process;
    process.setWorkingDirectory(work->path());
    process.start(QStringLiteral("/bin/sh"),
                  {"-c",
                   "exec \"$0\" --plot \"$(printf 'p\\351.png')\" --chromosome 2 --table "
                   "\"$(printf 't\\351.tsv')\" \"$(printf 'r\\351sultats.txt')\"",
                   QStringLiteral(QUORVEL_PROGRAM)});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitCode(), 0);

    struct stat st;
    QCOMPARE(::stat((base + "p\xe9.png").constData(), &st), 0);
    QVERIFY(st.st_size > 0);
    QCOMPARE(::stat((base + "t\xe9.tsv").constData(), &st), 0);
    QVERIFY(st.st_size > 0);

    // A message names the file with its own bytes.
    process.start(QStringLiteral("/bin/sh"),
                  {"-c",
                   "exec \"$0\" --leads \"$(printf 'r\\351sultats.txt')\" "
                   "\"$(printf 'r\\351sultats.txt')\"",
                   QStringLiteral(QUORVEL_PROGRAM)});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardError(),
             QByteArray("quorvel: --leads r\xe9sultats.txt would replace the data file "
                        "r\xe9sultats.txt\n"));
}

// The plot mode keeps no log unless --log names one; that one holds what the window would log.
void TestCli::logOnlyWhenAsked()
{
    const QString three = testData(QStringLiteral("app/three.txt"));
    const QString bad = testData(QStringLiteral("app/bad_pvalue.txt"));
    QVERIFY(QDir(work->path()).mkdir(QStringLiteral("plots")));
    const Run run = runProgram(
        work->path(), {"--plot", "c.png", "--chromosome", "3", "--log", "plot.log", three});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(contents(work->filePath(QStringLiteral("plot.log"))),
             QByteArray("Quorvel 0.1 by Pelnor\n\nselected chromosome by getManhattan 3\n"));
    const Run batch = runProgram(
        work->path(), {"--plot", "plots/", "--jobs", "1", "--log", "batch.log", three, bad});
    QCOMPARE(batch.exitCode, 1);
    QCOMPARE(contents(work->filePath(QStringLiteral("batch.log"))),
             QByteArray("Quorvel 0.1 by Pelnor\n\nGet GLOBAL\nNon-numeric p-value detected!\n"));
    QVERIFY(!QFileInfo::exists(work->filePath(QStringLiteral("Quorvel_log.txt"))));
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

// The installed icon renders, and draws something on its background.
void TestCli::iconIsADrawing()
{
    QSvgRenderer icon(QStringLiteral(QUORVEL_SOURCE_DIR "/dist/quorvel.svg"));
    QVERIFY(icon.isValid());
    QCOMPARE(icon.defaultSize(), QSize(128, 128));
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        icon.render(&painter);
    }
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    QVERIFY(colours.size() > 10);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);     // a rounded corner
    QCOMPARE(qAlpha(image.pixel(32, 32)), 255); // the plot's background
}

namespace {

// Wide chromosomes W1, W2 and W3 (0 to 10,000,000, `wideRows` rows each), each followed by
// 400 narrow ones (two rows, 0 to 40,000 apart). The genome-wide view spans about
// 3 * 10,000,000 + 1200 * 20,000 = 54,000,000 positions over 1536 pixels, some 35,000 a
// pixel: a narrow chromosome lies in one or two pixel columns, and its label is too narrow to
// read or to see at all.
QString writeNarrowAndWide(const QString &path, int wideRows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray text = "chr\tpos\tp\n";
    int row = 0;
    const auto line = [&](const QByteArray &chromosome, int position) {
        const double p = std::pow(10.0, -1.0 - double((row++ * 7919) % 700) / 100.0);
        text += chromosome + '\t' + QByteArray::number(position) + '\t' +
                QByteArray::number(p, 'g', 6) + '\n';
    };
    for (int w = 1; w <= 3; ++w) {
        for (int i = 0; i < wideRows; ++i)
            line("W" + QByteArray::number(w), 1 + int(qint64(i) * 10000000 / (wideRows - 1)));
        for (int i = 0; i < 400; ++i) {
            const QByteArray narrow = "n" + QByteArray::number(w * 1000 + i);
            line(narrow, 1);
            line(narrow, 1 + (i % 5) * 10000);
        }
    }
    file.write(text);
    return path;
}

struct RunLabelSeen
{
    QRect box;
    QString tag;
};

// The chromosome labels the genome-wide picture draws, as the pictures' one rule chooses them.
class LabelsOfTheWalk final : public quorvel::GenomeSink
{
public:
    explicit LabelsOfTheWalk(const quorvel::PlotGeometry &g) : g(g) {}
    void points(const int *, const int *, int, QRgb) override {}
    void label(int left, int right, const QString &tag, QRgb) override
    {
        labels.append({quorvel::runLabelBox(left, right, g), tag});
    }
    const quorvel::PlotGeometry &g;
    QList<RunLabelSeen> labels;
};

// The texts of an SVG's text elements.
QStringList svgTexts(const QByteArray &svg)
{
    static const QRegularExpression text(QStringLiteral("<text[^>]*>([^<]*)</text>"));
    QStringList texts;
    for (const QRegularExpressionMatch &m : text.globalMatch(QString::fromUtf8(svg)))
        texts.append(m.captured(1));
    return texts;
}

// The part of `image` from row `top` down.
QImage band(const QImage &image, int top)
{
    return image.convertToFormat(QImage::Format_RGB32)
        .copy(0, top, image.width(), image.height() - top);
}

} // namespace

void TestCli::vectorPicturesDrawThePngsChromosomeLabels_data()
{
    QTest::addColumn<int>("wideRows");
    QTest::newRow("points as marks") << 200;
    QTest::newRow("point layer") << 8000; // 3 * 8000 + 2400 rows, above kVectorPointLimit
}

// The SVG and the PDF draw the chromosome labels the PNG draws: those that leave a pixel to
// draw on, each cut to its run's columns. A label that fits its columns is text in the SVG
// (one that does not goes in as outlines); rendered back, the band of labels along the bottom
// edge shows the PNG's.
void TestCli::vectorPicturesDrawThePngsChromosomeLabels()
{
    QFETCH(int, wideRows);
    const QString file = writeNarrowAndWide(work->filePath(QStringLiteral("narrow.txt")), wideRows);
    for (const char *kind : {"png", "svg", "pdf"}) {
        const Run run = runProgram(work->path(), {"--plot", QStringLiteral("out.") + kind, "--size",
                                                  "1536x810", "--no-significance-lines", file});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
    }

    // The labels the rule chooses for this view.
    quorvel::cli::ViewRequest view;
    view.size = QSize(1536, 810);
    view.significanceLines = false;
    const quorvel::cli::SceneResult built = quorvel::cli::buildScene(file, view);
    QCOMPARE(built.status, 0);
    const quorvel::cli::Scene &scene = built.scene;
    LabelsOfTheWalk walk(scene.geometry);
    quorvel::walkGenomePlot(scene.pos.constData(), scene.value.constData(), int(scene.pos.size()),
                            scene.geometry, scene.runs, qRgb(0, 0, 0), walk);
    QStringList fitting;
    int cut = 0;
    const QFontMetricsF metrics(quorvel::runLabelFont());
    for (const RunLabelSeen &l : std::as_const(walk.labels)) {
        if (metrics.horizontalAdvance(l.tag) <= std::abs(l.box.width()))
            fitting.append(l.tag);
        else
            ++cut;
    }
    qInfo("%lld of 1203 labels drawn: %lld as text, %d cut to their columns",
          (long long)walk.labels.size(), (long long)fitting.size(), cut);
    // The three wide chromosomes, and narrow ones in one or two columns.
    QVERIFY(fitting.contains("W1") && fitting.contains("W2") && fitting.contains("W3"));
    QVERIFY(cut > 10);
    QVERIFY(walk.labels.size() < 1000);

    QStringList texts = svgTexts(contents(work->filePath(QStringLiteral("out.svg"))));
    QVERIFY(texts.removeAll(quorvel::genomeTitle(scene.shortname, scene.geometry.realMaxY)) == 1);
    texts.sort();
    fitting.sort();
    QCOMPARE(texts, fitting);

    // The labels' band: the 20 rows along the bottom edge. The lowest points' edges differ by
    // about 1,900 pixels there (Qt's renderer and poppler put the squares half a pixel off);
    // the labels drawn whole, as the PNG does not, added some 4,000 more.
    const QImage png(work->filePath(QStringLiteral("out.png")));
    QCOMPARE(png.size(), QSize(1536, 810));
    QSvgRenderer renderer(work->filePath(QStringLiteral("out.svg")));
    QImage svg(png.size(), QImage::Format_RGB32);
    svg.fill(Qt::white);
    {
        QPainter painter(&svg);
        renderer.render(&painter);
    }
    QProcess pdftocairo;
    pdftocairo.setWorkingDirectory(work->path());
    pdftocairo.start(QStringLiteral("pdftocairo"),
                     {"-png", "-singlefile", "-r", "72", "out.pdf", "pdf"});
    QVERIFY(pdftocairo.waitForFinished(60000));
    QCOMPARE(pdftocairo.exitCode(), 0);
    const QImage pdf(work->filePath(QStringLiteral("pdf.png")));
    const int top = png.height() - 20;
    const int bandPixels = png.width() * 20;
    const int svgOff = differingPixels(band(png, top), band(svg, top), 96);
    const int pdfOff = differingPixels(band(png, top), band(pdf, top), 96);
    qInfo("labels' band, %d pixels: SVG %d, PDF %d differ", bandPixels, svgOff, pdfOff);
    QVERIFY2(svgOff >= 0 && svgOff <= bandPixels / 12, qPrintable(QString::number(svgOff)));
    QVERIFY2(pdfOff >= 0 && pdfOff <= bandPixels / 12, qPrintable(QString::number(pdfOff)));
}

void TestCli::pictureBeyondTheMemoryEndsWithStatus1_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("png") << QStringLiteral("png");
    QTest::newRow("svg") << QStringLiteral("svg");
    QTest::newRow("pdf") << QStringLiteral("pdf");
}

// A picture whose pixels (or the SVG's and PDF's point layer) do not fit in the memory the
// program may have: a message that says so, status 1, and no file. 32767 x 32767 pixels take
// 4 GiB; the program runs with 3 GB of address space.
void TestCli::pictureBeyondTheMemoryEndsWithStatus1()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit");
#endif
    QFETCH(QString, kind);
    const QString file = writeManyRows(work->filePath(QStringLiteral("many.txt")), 50000);
    const QString out = QStringLiteral("big.") + kind;
    QProcess process;
    process.setWorkingDirectory(work->path());
    process.start(QStringLiteral("sh"),
                  {"-c", "ulimit -v 3000000 && exec \"$0\" \"$@\"", QStringLiteral(QUORVEL_PROGRAM),
                   "--plot", out, "--size", "32767x32767", file});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("cannot write " + out.toUtf8() +
                          ": not enough memory for a 32767 x 32767 picture\n"),
             err.constData());
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(filesUnder(work->path()), QStringList{"many.txt"});
}

// Runs the program in `folder` with `args` and `input` written into its standard input, a pipe,
// and TMPDIR set to `temporary`.
Run runWithInput(const QString &folder, const QStringList &args, const QByteArray &input,
                 const QString &temporary)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    return runProgram(folder, args, environment, &input);
}

void TestCli::inputReadOnceGivesTheFilesOutputs_data()
{
    QTest::addColumn<QString>("input"); // "-", "/dev/stdin", or "fifo"
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("options");

    const QByteArray text = contents(testData(QStringLiteral("app/three.txt")));
    const QList<std::pair<const char *, QByteArray>> kinds{{"plain", text},
                                                           {"gzip", reference::gzipMember(text)}};
    // Each option reads the file again: the format, the rows, then the leads and the QQ plot.
    const QList<std::pair<const char *, QStringList>> uses{
        {"genome-wide", {"--plot", "out.png"}},
        {"chromosome 2 zoomed with its table",
         {"--plot", "out.png", "--chromosome", "2", "--region", "156406-349765", "--table",
          "t.tsv"}},
        {"annotated, leads and QQ, columns given",
         {"--plot", "out.png", "--annotate", "2", "--threshold", "0.5", "--leads", "l.tsv", "--qq",
          "q.png", "--columns", "chr,pos,pval"}},
    };
    for (const QString &input :
         {QStringLiteral("-"), QStringLiteral("/dev/stdin"), QStringLiteral("fifo")}) {
        for (const auto &[kind, bytes] : kinds) {
            for (const auto &[use, options] : uses)
                QTest::addRow("%s, %s, %s", qPrintable(input), kind, use)
                    << input << bytes << options;
        }
    }
    QTest::addRow("-, bgzip, chromosome 2")
        << QStringLiteral("-") << reference::bgzf(text)
        << QStringList{"--plot", "out.png", "--chromosome", "2", "--table", "t.tsv"};
    QTest::addRow("fifo, zstd, chromosome 2")
        << QStringLiteral("fifo") << reference::zstdFrame(text)
        << QStringList{"--plot", "out.png", "--chromosome", "2", "--table", "t.tsv"};
}

// Standard input ("-" or /dev/stdin) fed through a pipe, and a FIFO, are read as the same bytes
// in a regular file are: the same picture and tables. The genome-wide picture shows the name,
// so the regular file is named as the input is seen ("-" for "-", "stdin" for /dev/stdin). The
// copy the program reads goes into TMPDIR unlinked: nothing is left there.
void TestCli::inputReadOnceGivesTheFilesOutputs()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);

    QDir root(work->path());
    for (const char *name : {"named", "piped", "tmp"})
        QVERIFY(root.mkdir(QString::fromLatin1(name)));
    const QString named = work->filePath(QStringLiteral("named"));
    const QString piped = work->filePath(QStringLiteral("piped"));
    const QString temporary = work->filePath(QStringLiteral("tmp"));

    const QString name = input == QLatin1String("-")            ? QStringLiteral("-")
                         : input == QLatin1String("/dev/stdin") ? QStringLiteral("stdin")
                                                                : QStringLiteral("three.txt");
    QFile file(named + '/' + name);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    const Run byName = runProgram(named, options + QStringList{"./" + name});
    QCOMPARE(byName.err, QByteArray());
    QCOMPARE(byName.exitCode, 0);

    Run run;
    if (input == QLatin1String("fifo")) {
        const QString fifo = piped + QStringLiteral("/three.txt");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcess writer;
        writer.start(QStringLiteral("sh"), {"-c", "cat \"$0\" > \"$1\"", file.fileName(), fifo});
        QVERIFY(writer.waitForStarted());
        run = runWithInput(piped, options + QStringList{"three.txt"}, QByteArray(), temporary);
        if (!writer.waitForFinished(10000))
            writer.kill(); // the program never opened the FIFO
        QVERIFY(QFile::remove(fifo));
    } else {
        run = runWithInput(piped, options + QStringList{input}, bytes, temporary);
    }
    QVERIFY(run.finished);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, byName.out); // lambda_gc with --qq
    QVERIFY(QFile::remove(file.fileName()));
    const QStringList outputs = filesUnder(named);
    QVERIFY(!outputs.isEmpty());
    QCOMPARE(filesUnder(piped), outputs);
    for (const QString &output : outputs)
        QVERIFY2(contents(piped + '/' + output) == contents(named + '/' + output),
                 qPrintable(output));
    QCOMPARE(filesUnder(temporary), QStringList());
}

// Drawn into a folder, standard input's picture is stdin.png.
void TestCli::standardInputIntoAFolderIsStdinPng()
{
    const QByteArray text = contents(testData(QStringLiteral("app/three.txt")));
    QVERIFY(QDir(work->path()).mkdir(QStringLiteral("pictures")));
    const Run run = runWithInput(work->path(), {"--plot", "pictures/", "--size", "800x400", "-"},
                                 text, work->path());
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(filesUnder(work->filePath(QStringLiteral("pictures"))), QStringList{"stdin.png"});
    QCOMPARE(QImage(work->filePath(QStringLiteral("pictures/stdin.png"))).size(), QSize(800, 400));
}

void TestCli::inputThatCannotBeCopiedIsReported_data()
{
    QTest::addColumn<QString>("shell");   // run by sh, with the program as $0
    QTest::addColumn<QString>("message"); // $PWD: the folder it runs in

    QTest::newRow("standard input a folder") << "exec \"$0\" --plot out.png - < /"
                                             << "quorvel: cannot read -: Is a directory";
    QTest::newRow("temporary folder missing")
        << "export TMPDIR=\"$PWD/missing\"; echo 1 | \"$0\" --plot out.png -"
        << "quorvel: cannot copy - into the temporary folder $PWD/missing: No such file or "
           "directory";
}

// A pipe that cannot be read or copied is reported, with status 1 and nothing written.
void TestCli::inputThatCannotBeCopiedIsReported()
{
    QFETCH(QString, shell);
    QFETCH(QString, message);
    QProcess process;
    process.setWorkingDirectory(work->path());
    process.start(QStringLiteral("sh"), {"-c", shell, QStringLiteral(QUORVEL_PROGRAM)});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             message.replace(QStringLiteral("$PWD"), QDir(work->path()).canonicalPath()) + '\n');
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(filesUnder(work->path()), QStringList());
}

QTEST_MAIN(TestCli)
#include "tst_cli.moc"
