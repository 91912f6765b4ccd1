// The progress of long reads: the reader's count of the bytes read and its cancel, the window's
// progress window and what its Cancel does (as a cancel of the file dialog), and the command
// line's progress line, drawn on a terminal only.

#include "appfixture.h"
#include "compress.h"
#include "gwasreader.h"
#include "headless.h"
#include "progressline.h"
#include "progresswindow.h"
#include "sharedstate.h"

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::cli;

namespace {

const QByteArray banner("Quorvel 0.1 by Pelnor\n\n");

// `rows` rows over 22 chromosomes in ascending positions, tab-delimited with a header.
QByteArray rowsText(int rows)
{
    QByteArray text("chr\tpos\tpval\n");
    text.reserve(qsizetype(rows) * 24);
    const int perChromosome = qMax(1, rows / 22);
    for (int i = 0; i < rows; ++i) {
        const int chromosome = qMin(22, 1 + i / perChromosome);
        text += QByteArray::number(chromosome) + '\t' + QByteArray::number(1000 + 37 * i) + '\t' +
                QByteArray::number(double(1 + i % 9973) / 9974.0, 'g', 4) + '\n';
    }
    return text;
}

[[nodiscard]] bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QByteArray currentLog()
{
    error_stream.flush();
    QFile log(QStringLiteral("Quorvel_log.txt"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray("<no log>");
}

// Clicks the progress window's Cancel as soon as it shows; `seen` gets the file name it shows.
class CancelAnswerer : public QObject
{
public:
    explicit CancelAnswerer(QString *seen = nullptr) : m_seen(seen)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QLatin1String("readProgressWindow") || !w->isVisible())
                    continue;
                if (m_seen)
                    *m_seen = w->findChild<QLabel *>(QStringLiteral("fileName"))->text();
                if (auto *cancel = w->findChild<QPushButton *>(QStringLiteral("cancelButton"));
                    cancel && cancel->isEnabled()) {
                    cancel->click();
                    ++clicks;
                }
            }
        });
        m_timer.start(5);
    }
    int clicks = 0;

private:
    QTimer m_timer;
    QString *m_seen;
};

// A pseudo-terminal: what the program writes to its slave side is read from `master`.
struct Terminal
{
    int master = -1;
    QString slave;

    Terminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(::ptsname(master));
    }
    ~Terminal()
    {
        if (master >= 0)
            ::close(master);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // What arrived within `ms` milliseconds of quiet.
    QByteArray read(int ms = 50)
    {
        QByteArray got;
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, ms) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, n);
        }
        return got;
    }
};

// The line a terminal shows last: after the last "\r", without the spaces that wipe a longer
// line before it and without the newline.
QByteArray lastLine(const QByteArray &bytes)
{
    return bytes.mid(bytes.lastIndexOf('\r') + 1).trimmed();
}

// The pseudo-terminal turns "\n" into "\r\n" on output: back to what the program wrote.
QByteArray written(QByteArray bytes)
{
    return bytes.replace("\r\n", "\n");
}

} // namespace

class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // The reader
    void readCountsEveryByte_data();
    void readCountsEveryByte();
    void cancelStopsTheRead_data();
    void cancelStopsTheRead();

    // The window
    void windowBar_data();
    void windowBar();
    void cancelAfterAFileKeepsItOpen();
    void cancelOfTheFirstFileEndsTheProgram();
    void cancelOfTheFirstFileChild();

    // The command line
    void lineTexts_data();
    void lineTexts();
    void lineOnATerminalOnly();
    void printLineWipesTheLine();
    void sceneCountsItsRead();
    void folderModeOnATerminal();

private:
    // The file of a table's row: "small", "large", "gzip" or "bgzf".
    QString fixture(const QString &name) const
    {
        return name == QLatin1String("small")   ? small
               : name == QLatin1String("large") ? large
               : name == QLatin1String("gzip")  ? largeGzip
                                                : largeBgzf;
    }

    QTemporaryDir data;
    QString small, large, largeGzip, largeBgzf;
    qint64 largeTextSize = 0;
    std::unique_ptr<WorkFolder> work;
};

// Set in the child process of cancelOfTheFirstFileEndsTheProgram: the large gzip file.
static QString childFile()
{
    return qEnvironmentVariable("QUORVEL_PROGRESS_CHILD_FILE");
}

void TestProgress::initTestCase()
{
    QVERIFY(data.isValid());
    if (!childFile().isEmpty())
        return;
    small = data.filePath(QStringLiteral("small.txt"));
    large = data.filePath(QStringLiteral("large.txt"));
    largeGzip = data.filePath(QStringLiteral("large-gzip.txt"));
    largeBgzf = data.filePath(QStringLiteral("large-bgzf.txt"));
    QVERIFY(writeFile(small, rowsText(1000)));
    // Large enough to be read in stretches on two threads, and gzipped to take a while to read.
    const QByteArray text = rowsText(2'500'000);
    largeTextSize = text.size();
    QVERIFY(writeFile(large, text));
    QVERIFY(writeFile(largeGzip, reference::gzipMember(text, 1)));
    QVERIFY(writeFile(largeBgzf, reference::bgzf(text)));
}

void TestProgress::init()
{
    setProgressWindowDelay(500);
    if (!childFile().isEmpty()) {
        resetSharedState(); // in the parent's folder, where it reads the log
        return;
    }
    work = startWindowTest();
    QVERIFY(work->isValid());
}

// After a whole read the count is the size of the text, whatever the kind of file and however
// it was read; and the rows are those of a read without a count.
void TestProgress::readCountsEveryByte_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("sizeKnown"); // before the read ends

    QTest::newRow("small, one thread") << QStringLiteral("small") << 1 << true;
    QTest::newRow("large, in stretches") << QStringLiteral("large") << 2 << true;
    QTest::newRow("large, one thread") << QStringLiteral("large") << 1 << true;
    QTest::newRow("gzip") << QStringLiteral("gzip") << 2 << false;
    QTest::newRow("bgzf") << QStringLiteral("bgzf") << 2 << false;
}

void TestProgress::readCountsEveryByte()
{
    QFETCH(QString, file);
    QFETCH(int, threads);
    QFETCH(bool, sizeKnown);
    const QString path = fixture(file);
    const qint64 textSize =
        file == QLatin1String("small") ? QFileInfo(small).size() : largeTextSize;

    ReadProgress progress;
    std::atomic<bool> reading = true;
    std::atomic<qint64> totalSeen = -2;
    std::atomic<bool> backwards = false;
    // Watched from another thread as the window watches it: the count never goes back.
    std::thread watcher([&] {
        qint64 last = 0;
        while (reading) {
            const qint64 done = progress.done.load();
            if (done < last)
                backwards = true;
            last = done;
            if (done > 0 && totalSeen == -2)
                totalSeen = progress.total.load();
            std::this_thread::yield();
        }
    });
    ReadOptions options;
    options.threads = threads;
    options.progress = &progress;
    const GenomeData counted = readGenome(path, nullptr, options);
    reading = false;
    watcher.join();

    QCOMPARE(counted.error, ReadError::None);
    QCOMPARE(progress.done.load(), textSize);
    QCOMPARE(progress.total.load(), textSize);
    QCOMPARE(progress.share(), 1.0);
    QVERIFY(!backwards);
    if (totalSeen != -2)
        QCOMPARE(totalSeen.load() == textSize, sizeKnown);

    ReadOptions plain;
    plain.threads = threads;
    const GenomeData read = readGenome(path, nullptr, plain);
    QCOMPARE(counted.pos, read.pos);
    QCOMPARE(counted.value, read.value);
    QCOMPARE(counted.filePos, read.filePos);
    QCOMPARE(counted.runs.tag, read.runs.tag);
}

// A cancel set before or during the read ends it with Cancelled and no rows; a large file is
// not read to its end first.
void TestProgress::cancelStopsTheRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("during"); // cancelled once the first bytes are counted

    QTest::newRow("small, before") << QStringLiteral("small") << 2 << false;
    QTest::newRow("large, before, in stretches") << QStringLiteral("large") << 2 << false;
    QTest::newRow("large, before, one thread") << QStringLiteral("large") << 1 << false;
    QTest::newRow("large, during, in stretches") << QStringLiteral("large") << 2 << true;
    QTest::newRow("gzip, before") << QStringLiteral("gzip") << 2 << false;
    QTest::newRow("gzip, during") << QStringLiteral("gzip") << 2 << true;
}

void TestProgress::cancelStopsTheRead()
{
    QFETCH(QString, file);
    QFETCH(int, threads);
    QFETCH(bool, during);
    const QString path = fixture(file);
    ReadProgress progress;
    if (!during)
        progress.requestCancel();
    std::atomic<bool> reading = true;
    std::thread canceller([&] {
        while (reading && during) {
            if (progress.done.load() > 1'000'000) {
                progress.requestCancel();
                return;
            }
            std::this_thread::yield();
        }
    });
    ReadOptions options;
    options.threads = threads;
    options.progress = &progress;
    const GenomeData data = readGenome(path, nullptr, options);
    reading = false;
    canceller.join();

    QCOMPARE(data.error, ReadError::Cancelled);
    QVERIFY(data.pos.isEmpty());
    QVERIFY(data.value.isEmpty());
    QVERIFY(data.runs.tag.isEmpty());
    if (file != QLatin1String("small")) {
        // Stopped within a few thousand rows a thread (24 bytes a row here) of the cancel.
        QVERIFY2(progress.done.load() < largeTextSize / 2,
                 qPrintable(QString::number(progress.done.load())));
    }
}

void TestProgress::windowBar_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");

    // The bar counts permille: 250 of 1000 bytes is 250.
    QTest::newRow("a quarter") << qint64(250) << qint64(1000) << 1000 << 250;
    QTest::newRow("all") << qint64(7777) << qint64(7777) << 1000 << 1000;
    QTest::newRow("none") << qint64(0) << qint64(5) << 1000 << 0;
    // A compressed file: its text size shows at its end; until then a busy bar (0 to 0).
    QTest::newRow("size not known") << qint64(12345) << qint64(-1) << 0 << 0;
}

void TestProgress::windowBar()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(int, maximum);
    QFETCH(int, value);
    ReadProgress progress;
    progress.done = done;
    progress.total = total;
    ProgressWindow window(QStringLiteral("results.txt"), progress);
    window.show();
    auto *bar = window.findChild<QProgressBar *>(QStringLiteral("readBar"));
    QVERIFY(bar);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), maximum);
    if (maximum > 0)
        QCOMPARE(bar->value(), value);

    // Escape and closing the window cancel, as the button does.
    QVERIFY(!progress.cancelled());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(progress.cancelled());
    ReadProgress other;
    ProgressWindow closed(QStringLiteral("results.txt"), other);
    closed.show();
    closed.close();
    QVERIFY(other.cancelled());
}

// A later file's read cancelled in the progress window: nothing changes, as after a cancelled
// file dialog; the log restarts with its banner only.
void TestProgress::cancelAfterAFileKeepsItOpen()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("app/three.txt")));
    WindowProbe probe(window.get());
    QCOMPARE(answerer.pending(), 0);
    const QList<int> pos = Pos_list, pos2 = Pos_list2, filePos = File_pos;
    const QList<double> value = Value_list, fileValue = File_value;
    const RunTable runs = currentRunTable();
    const QStringList listing = probe.list();
    const QByteArray name = filename;
    const QByteArray shown(shortname);
    const LabelOffsets offsets = Label_offsets;
    const qint64 picture = probe.pixmapLabel()->pixmap().cacheKey();
    const QString label = probe.fileLabel()->text();

    setProgressWindowDelay(0);
    QString seen;
    CancelAnswerer cancel(&seen);
    answerer.acceptFile(largeGzip);
    probe.button("newFileButton")->click();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(cancel.clicks, 1);
    QCOMPARE(seen, QStringLiteral("large-gzip.txt"));

    QCOMPARE(currentLog(), banner);
    QCOMPARE(Pos_list, pos);
    QCOMPARE(Pos_list2, pos2);
    QCOMPARE(Value_list, value);
    QCOMPARE(File_pos, filePos);
    QCOMPARE(File_value, fileValue);
    QCOMPARE(currentRunTable().tag, runs.tag);
    QCOMPARE(currentRunTable().startIndex, runs.startIndex);
    QCOMPARE(currentRunTable().endIndex, runs.endIndex);
    QCOMPARE(probe.list(), listing);
    QCOMPARE(filename, name);
    QCOMPARE(QByteArray(shortname), shown);
    QCOMPARE(Label_offsets.firstRow, offsets.firstRow);
    QVERIFY(!Column_choice);
    QCOMPARE(probe.pixmapLabel()->pixmap().cacheKey(), picture);
    QCOMPARE(probe.fileLabel()->text(), label);
}

// The first file's read cancelled: the program ends as a cancel of the first file dialog ends
// it. Run in a child process (the exit), which is this test program itself.
void TestProgress::cancelOfTheFirstFileEndsTheProgram()
{
    QProcess child;
    child.setWorkingDirectory(work->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_PROGRESS_CHILD_FILE"), largeGzip);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("cancelOfTheFirstFileChild")});
    QVERIFY(child.waitForFinished(120000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    const QByteArray err = child.readAllStandardError();
    QVERIFY2(err.endsWith("\nInput file problem!\n") || err == "Input file problem!\n",
             err.constData());
    QFile log(work->filePath(QStringLiteral("Quorvel_log.txt")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), banner + "Input file problem!\n");
}

void TestProgress::cancelOfTheFirstFileChild()
{
    const QString file = childFile();
    if (file.isEmpty())
        QSKIP("the child of cancelOfTheFirstFileEndsTheProgram");
    setProgressWindowDelay(0);
    CancelAnswerer cancel;
    DialogAnswerer answerer;
    auto window = openWindow(answerer, file); // ends the program
    QFAIL("the window opened");
}

void TestProgress::lineTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("a share") << fileProgressText(QStringLiteral("results.txt"), 450, 1000)
                             << QByteArray("results.txt: 45% read");
    QTest::newRow("rounded down") << fileProgressText(QStringLiteral("a.txt"), 999, 1000)
                                  << QByteArray("a.txt: 99% read");
    QTest::newRow("all") << fileProgressText(QStringLiteral("a.txt"), 1000, 1000)
                         << QByteArray("a.txt: 100% read");
    QTest::newRow("empty text") << fileProgressText(QStringLiteral("a.txt"), 0, 0)
                                << QByteArray("a.txt: 100% read");
    // 120,456,789 bytes are 120.5 MB.
    QTest::newRow("size not known") << fileProgressText(QStringLiteral("a.txt.gz"), 120456789, -1)
                                    << QByteArray("a.txt.gz: 120.5 MB read");
    QTest::newRow("no file done yet")
        << folderProgressText(0, 500, 3.0) << QByteArray("0 of 500 files");
    // 12 files in 4 s: 3 files/s; 488 left take 162.67 s, shown rounded up: 2 min 43 s.
    QTest::newRow("rate and time left")
        << folderProgressText(12, 500, 4.0)
        << QByteArray("12 of 500 files, 3.00 files/s, 2 min 43 s left");
    // 2 files in 10 s: 0.2 files/s; 98 left take 490 s: 8 min 10 s.
    QTest::newRow("slow") << folderProgressText(2, 100, 10.0)
                          << QByteArray("2 of 100 files, 0.20 files/s, 8 min 10 s left");
    // 1 file in 100 s; 99 left take 9,900 s: 2 h 45 min.
    QTest::newRow("hours") << folderProgressText(1, 100, 100.0)
                           << QByteArray("1 of 100 files, 0.01 files/s, 2 h 45 min left");
    // 250 files in 10 s: 25.0 files/s; 250 left take 10 s.
    QTest::newRow("fast") << folderProgressText(250, 500, 10.0)
                          << QByteArray("250 of 500 files, 25.0 files/s, 10 s left");
    QTest::newRow("all done") << folderProgressText(40, 40, 8.0)
                              << QByteArray("40 of 40 files, 5.00 files/s");
}

void TestProgress::lineTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(text, expected);
}

// On a terminal the line is drawn and redrawn in place and ended with a newline; on a pipe
// nothing is written and the read gets no progress to count.
void TestProgress::lineOnATerminalOnly()
{
    Terminal terminal;
    QVERIFY(!terminal.slave.isEmpty());
    const int tty = ::open(terminal.slave.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
    QVERIFY(tty >= 0);
    {
        ProgressLine line(QStringLiteral("/data/results.txt"), tty, 0);
        QVERIFY(line.active());
        ReadProgress *progress = line.progress();
        QVERIFY(progress);
        progress->total = 1000;
        progress->done = 450;
        QByteArray seen;
        QTRY_VERIFY2((seen += written(terminal.read())).contains("\rresults.txt: 45% read"),
                     seen.constData());
        progress->done = 1000;
        line.finish();
        QVERIFY(written(terminal.read()).endsWith("\rresults.txt: 100% read\n"));
    }
    {
        ProgressLine folder(3, tty, 0);
        folder.fileDone();
        QByteArray seen;
        QTRY_VERIFY2((seen += written(terminal.read())).contains("\r1 of 3 files, "),
                     seen.constData());
        folder.fileDone();
        folder.fileDone();
        folder.finish();
        const QByteArray end = written(terminal.read());
        QVERIFY2(lastLine(end).startsWith("3 of 3 files, ") && lastLine(end).endsWith(" files/s"),
                 end.constData());
        QVERIFY(end.endsWith('\n'));
    }
    {
        // Work done before the delay draws nothing, not even the newline.
        ProgressLine quick(QStringLiteral("results.txt"), tty, 60000);
        quick.progress()->total = 10;
        quick.progress()->done = 10;
    }
    QCOMPARE(terminal.read(), QByteArray());
    ::close(tty);

    int pipe[2];
    QVERIFY(::pipe2(pipe, O_NONBLOCK) == 0);
    {
        ProgressLine line(QStringLiteral("results.txt"), pipe[1], 0);
        QVERIFY(!line.active());
        QVERIFY(!line.progress());
        ProgressLine folder(3, pipe[1], 0);
        QVERIFY(!folder.active());
        folder.fileDone();
        QTest::qWait(300);
    }
    char byte;
    QCOMPARE(::read(pipe[0], &byte, 1), ssize_t(-1));
    QCOMPARE(errno, EAGAIN);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// A message written while the line is drawn wipes it first: the message stands on its own line.
void TestProgress::printLineWipesTheLine()
{
    Terminal terminal;
    QVERIFY(!terminal.slave.isEmpty());
    const int tty = ::open(terminal.slave.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY);
    QVERIFY(tty >= 0);
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(tty, STDERR_FILENO);
    QByteArray seen;
    {
        ProgressLine line(QStringLiteral("results.txt"), STDERR_FILENO, 0);
        line.progress()->total = 100;
        line.progress()->done = 30;
        QTRY_VERIFY((seen += written(terminal.read())).contains("results.txt: 30% read"));
        ProgressLine::printLine("results.txt: a message");
        line.finish();
        seen += written(terminal.read());
    }
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(tty);
    const QByteArray wiped = "\r" + QByteArray(qsizetype(strlen("results.txt: 30% read")), ' ') +
                             "\rresults.txt: a message\n";
    QVERIFY2(seen.contains(wiped), seen.constData());
    QVERIFY2(seen.endsWith("\rresults.txt: 30% read\n"), seen.constData());
}

// The command line's read counts into the progress it is given.
void TestProgress::sceneCountsItsRead()
{
    ReadProgress progress;
    cli::ViewRequest view;
    const cli::SceneResult built = cli::buildScene(largeGzip, view, &progress);
    QCOMPARE(built.status, 0);
    QCOMPARE(progress.done.load(), largeTextSize);
    QCOMPARE(progress.total.load(), largeTextSize);
}

// The real program in folder mode: with standard error on a terminal, the files done of all;
// on a pipe, nothing.
void TestProgress::folderModeOnATerminal()
{
    QStringList files;
    const QByteArray text = rowsText(20000);
    for (int i = 0; i < 60; ++i) {
        files.append(work->filePath(QStringLiteral("study%1.txt").arg(i)));
        QVERIFY(writeFile(files.last(), text));
    }
    QVERIFY(QDir(work->path()).mkdir(QStringLiteral("plots")));
    const QStringList arguments =
        QStringList{QStringLiteral("--plot"), work->path() + QStringLiteral("/plots/")} + files;

    Terminal terminal;
    QVERIFY(!terminal.slave.isEmpty());
    QProcess program;
    program.setStandardErrorFile(terminal.slave);
    program.start(QStringLiteral(QUORVEL_PROGRAM), arguments);
    QVERIFY(program.waitForStarted());
    QByteArray seen;
    while (!program.waitForFinished(20))
        seen += terminal.read(0);
    seen += terminal.read();
    seen = written(seen);
    QVERIFY2(program.exitCode() == 0, seen.constData());
    QVERIFY2(seen.startsWith("\r") && seen.contains(" of 60 files") &&
                 lastLine(seen).startsWith("60 of 60 files, ") &&
                 lastLine(seen).endsWith(" files/s") && seen.endsWith('\n'),
             seen.constData());
    QCOMPARE(seen.count('\n'), 1);

    QProcess piped;
    piped.start(QStringLiteral(QUORVEL_PROGRAM), arguments);
    QVERIFY(piped.waitForFinished(120000));
    QCOMPARE(piped.exitCode(), 0);
    QCOMPARE(piped.readAllStandardError(), QByteArray());
}

QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
