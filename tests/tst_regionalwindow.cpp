// The regional plot window: Ctrl+R on the stretch on screen or the strongest lead's locus,
// the lead variants window's button for the selected locus, its pictures against the regional
// core's and the command line's for the same inputs, its remembered files and the keys that close
// it.

#include "appfixture.h"
#include "leadswindow.h"
#include "mouse.h"
#include "regionalpicture.h"
#include "regionalwindow.h"
#include "sharedstate.h"
#include "shortcuts.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QtTest>

#include <algorithm>

using namespace quorvel;

namespace {

RegionalWindow *shownRegionalWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("regionalWindow") && w->isVisible())
            return qobject_cast<RegionalWindow *>(w);
    }
    return nullptr;
}

// The rows of `label` in the file now open with positions from..to, sorted as the regional
// scene keeps them.
QList<int> fileRows(const QString &label, qint64 from, qint64 to)
{
    QList<int> pos;
    for (qsizetype run = 0; run < Tag.size(); ++run) {
        if (Tag.at(run) != label)
            continue;
        for (qsizetype row = Start_index[run]; row <= End_index[run]; ++row) {
            if (File_pos[row] >= from && File_pos[row] <= to)
                pos.append(File_pos[row]);
        }
    }
    std::sort(pos.begin(), pos.end());
    return pos;
}

// The command line that asks for the window's picture into `out`: the file read as the window
// reads it, the same stretch, genes and panel.
QStringList commandFor(const RegionalRequest &r, const QString &out)
{
    QStringList args{QStringLiteral("--regional"), out};
    if (r.from != 0 || r.to != 0)
        args << QStringLiteral("--region")
             << QStringLiteral("%1:%2-%3").arg(r.chromosome).arg(r.from).arg(r.to);
    if (r.leadPosition != 0)
        args << QStringLiteral("--lead")
             << QStringLiteral("%1:%2").arg(r.chromosome).arg(r.leadPosition);
    if (r.from == 0 && r.to == 0)
        args << QStringLiteral("--flank") << QString::number(r.flank / 1000.0);
    const ColumnOptions &c = r.columns;
    if (!c.format.isEmpty())
        args << QStringLiteral("--format") << c.format;
    if (!c.columns.isEmpty())
        args << QStringLiteral("--columns") << c.columns;
    if (c.minusLog10)
        args << QStringLiteral("--neglog10");
    if (!c.delimiter.isEmpty())
        args << QStringLiteral("--delimiter") << c.delimiter;
    if (!c.test.isEmpty())
        args << QStringLiteral("--test") << c.test;
    if (!r.genes.isEmpty()) {
        args << QStringLiteral("--genes") << r.genes;
        if (r.allGenes)
            args << QStringLiteral("--all-genes");
    }
    if (!r.ldReference.isEmpty())
        args << QStringLiteral("--ld-ref") << r.ldReference;
    if (!r.ldSamples.isEmpty())
        args << QStringLiteral("--ld-samples") << r.ldSamples;
    return args << r.file;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a PDF shows: its page at 72 dpi (one pixel a point) as poppler draws it, and what
// pdfinfo says of it (title, creator, page size, ...) but its date of making and its size in
// bytes; null without poppler-utils.
QImage pdfPage(const QString &path, QString *info)
{
    QProcess cairo;
    cairo.start(QStringLiteral("pdftocairo"),
                {"-png", "-singlefile", "-r", "72", path, path + QStringLiteral(".page")});
    if (!cairo.waitForFinished(60000) || cairo.exitCode() != 0)
        return QImage();
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {path});
    if (!pdfinfo.waitForFinished(60000))
        return QImage();
    QStringList lines = QString::fromUtf8(pdfinfo.readAllStandardOutput()).split(QLatin1Char('\n'));
    lines.removeIf([](const QString &line) {
        return line.startsWith(QLatin1String("CreationDate")) ||
               line.startsWith(QLatin1String("File size"));
    });
    *info = lines.join(QLatin1Char('\n'));
    return QImage(path + QStringLiteral(".page.png")).convertToFormat(QImage::Format_RGB32);
}

// Ctrl+R in the main window; the regional window it shows, or null.
RegionalWindow *pressCtrlR(MyWidget *window)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    return shownRegionalWindow();
}

} // namespace

class TestRegionalWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ctrlROnTheGenomeView();
    void ctrlROnTheRegionalView();
    void leadsWindowButton();
    void savedPicturesAreTheCores_data();
    void savedPicturesAreTheCores();
    void filesAreRemembered();
    void closingKeys_data();
    void closingKeys();

private:
    std::unique_ptr<WorkFolder> work;
    QTemporaryDir m_home;
};

void TestRegionalWindow::initTestCase()
{
    QVERIFY(m_home.isValid());
    keepSettingsIn(m_home.path());
}

void TestRegionalWindow::init()
{
    QSettings().clear();
    work = startWindowTest();
    QVERIFY(work->isValid());
}

void TestRegionalWindow::cleanup()
{
    setLoadedGenes(nullptr);
    work.reset();
}

// In the genome-wide view: the strongest lead (the file's most significant row) with 500 kb
// either side, its rows those of the file there.
void TestRegionalWindow::ctrlROnTheGenomeView()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("formats/fastgwa.fastGWA")));
    QCOMPARE(globaldisplay, 1);
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    RegionalWindow *regional = pressCtrlR(window.get());
    QVERIFY(regional);
    // The strongest row: chromosome 1 at 736764 (tests/data/formats: -log10 P 13.95).
    const RegionalScene &scene = regional->scene();
    QCOMPARE(scene.chromosome, QStringLiteral("1"));
    QCOMPARE(scene.from, 736764 - 500000);
    QCOMPARE(scene.to, 736764 + 500000);
    QVERIFY(scene.lead >= 0);
    QCOMPARE(scene.pos.at(scene.lead), 736764);
    QCOMPARE(scene.pos, fileRows(QStringLiteral("1"), scene.from, scene.to));
    QVERIFY(!regional->pictureLabel()->pixmap().isNull());
    QVERIFY(regional->windowTitle().contains(QStringLiteral("fastgwa.fastGWA")));
    // Nothing was added to the main window.
    QCOMPARE(window->findChildren<QWidget *>(), children);
}

// In the regional view: the stretch on screen after a zoom, its lead the most significant row
// of the stretch.
void TestRegionalWindow::ctrlROnTheRegionalView()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("formats/fastgwa.fastGWA")));
    WindowProbe probe(window.get());
    const PlotGeometry genome = currentGeometry();
    const int x = genome.pixelX((Start_value[1] + End_value[1]) / 2);
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(x - 2, 10), QPoint(x + 2, 700));
    QCOMPARE(globaldisplay, 0);
    QCOMPARE(Tag.at(selected_chromosome), QStringLiteral("2"));
    const PlotGeometry region = currentGeometry();
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(region.fwidth / 4, 5),
                QPoint(region.fwidth * 3 / 4, region.fheight - 5));
    const PlotGeometry zoomed = currentGeometry();
    QVERIFY(zoomed.maxX - zoomed.minX < region.maxX - region.minX);

    RegionalWindow *regional = pressCtrlR(window.get());
    QVERIFY(regional);
    const RegionalScene &scene = regional->scene();
    QCOMPARE(scene.chromosome, QStringLiteral("2"));
    QCOMPARE(scene.from, qint64(zoomed.minX));
    QCOMPARE(scene.to, qint64(zoomed.maxX));
    // The stretch holds the points on screen, and the file's rows in the view's margins.
    QCOMPARE(scene.pos, fileRows(QStringLiteral("2"), scene.from, scene.to));
    for (const int position : std::as_const(Pos_list))
        QVERIFY(scene.pos.contains(position));
    qsizetype strongest = -1;
    for (qsizetype row = Start_index[1]; row <= End_index[1]; ++row) {
        if (File_pos[row] >= scene.from && File_pos[row] <= scene.to &&
            (strongest < 0 || File_value[row] > File_value[strongest]))
            strongest = row;
    }
    QCOMPARE(scene.pos.at(scene.lead), File_pos.at(strongest));
}

// "Regional plot" in the lead variants window: the selected locus's lead, 500 kb either side.
void TestRegionalWindow::leadsWindowButton()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("formats/fastgwa.fastGWA")));
    LeadsWindow *leads = openLeadsWindow(window.get());
    QCOMPARE(leads->loci().size(), 3);
    auto *button = leads->findChild<QPushButton *>(QStringLiteral("regionalButton"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton); // nothing selected: nothing shown
    QVERIFY(!shownRegionalWindow());
    leads->view()->selectRow(2); // chromosome 2 at 745889
    QTest::mouseClick(button, Qt::LeftButton);
    RegionalWindow *regional = shownRegionalWindow();
    QVERIFY(regional);
    QCOMPARE(regional->scene().chromosome, QStringLiteral("2"));
    QCOMPARE(regional->scene().pos.at(regional->scene().lead), 745889);
    QCOMPARE(regional->scene().from, 745889 - 500000);
}

void TestRegionalWindow::savedPicturesAreTheCores_data()
{
    QTest::addColumn<QString>("genes");
    QTest::newRow("no genes") << QString();
    QTest::newRow("a gene file") << testData(QStringLiteral("genes/genes.bed"));
}

// The saved PNG is the core's picture of the window's request, built on its own from the file;
// SVG and PDF are written; each is the file the command line writes for the same request.
void TestRegionalWindow::savedPicturesAreTheCores()
{
    QFETCH(QString, genes);
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("formats/fastgwa.fastGWA")));
    RegionalWindow *regional = openRegionalWindow(window.get());
    QVERIFY(regional);
    if (!genes.isEmpty()) {
        regional->setGeneFile(genes);
        QVERIFY(regional->scene().hasGenes);
    }
    const QString png = work->filePath(QStringLiteral("r.png"));
    QVERIFY(regional->saveTo(png));
    const RegionalBuild built = buildRegional(regional->request());
    QCOMPARE(built.failure, RegionalFailure::None);
    const QImage expected = drawRegional(built.scene, kRegionalSize);
    QImage saved(png);
    QCOMPARE(saved.size(), kRegionalSize);
    QVERIFY(saved.convertToFormat(expected.format()) == expected);
    // The picture shown is the same one (the offscreen screen's ratio is 1).
    QVERIFY(regional->pictureLabel()->pixmap().toImage().convertToFormat(expected.format()) ==
            expected);

    for (const char *name : {"r.svg", "r.pdf"}) {
        const QString path = work->filePath(QLatin1String(name));
        QString error;
        QVERIFY2(regional->saveTo(path, &error), qPrintable(error));
        QVERIFY(QFileInfo(path).size() > 1000);
    }

    // The command line's files of the same request are the window's: PNG and SVG byte for
    // byte; a PDF holds its date of making and orders its fonts as the process hashes them,
    // so the two are compared by their page as poppler draws it and what pdfinfo says.
    for (const char *kind : {"png", "svg", "pdf"}) {
        const QString saved = work->filePath(QStringLiteral("r.") + QLatin1String(kind));
        const QString written = work->filePath(QStringLiteral("cli.") + QLatin1String(kind));
        QProcess cli;
        cli.setWorkingDirectory(work->path());
        cli.start(QStringLiteral(QUORVEL_PROGRAM), commandFor(regional->request(), written));
        QVERIFY(cli.waitForFinished(120000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        if (qstrcmp(kind, "pdf") != 0) {
            QVERIFY2(fileBytes(written) == fileBytes(saved), kind);
            continue;
        }
        QString savedInfo, writtenInfo;
        const QImage savedPage = pdfPage(saved, &savedInfo);
        QVERIFY2(!savedPage.isNull(), "pdftocairo and pdfinfo (poppler-utils) are needed");
        QCOMPARE(savedPage.size(), kRegionalSize);
        QVERIFY(savedPage == pdfPage(written, &writtenInfo));
        QCOMPARE(writtenInfo, savedInfo);
    }
    QString error;
    QVERIFY(!regional->saveTo(work->filePath(QStringLiteral("r.bmp")), &error));
    QVERIFY(error.contains(QStringLiteral(".png")));
}

// The gene file is the lead variants window's, the LD reference and sample list are remembered
// for the next window.
void TestRegionalWindow::filesAreRemembered()
{
    const QString genes = testData(QStringLiteral("genes/genes.bed"));
    QSettings().setValue(QLatin1String(kGeneFileSetting), genes);
    const QString panel = work->filePath(QStringLiteral("panel.vcf.gz"));
    const QString samples = work->filePath(QStringLiteral("samples.txt"));
    for (const QString &path : {panel, samples}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("formats/fastgwa.fastGWA")));
    RegionalWindow *regional = openRegionalWindow(window.get());
    QVERIFY(regional);
    QCOMPARE(regional->request().genes, genes);
    QVERIFY(regional->request().ldReference.isEmpty());
    regional->setLdReference(panel); // no index: refused, and said
    QVERIFY(!regional->statusLabel()->text().isEmpty());
    regional->setLdSamples(samples);
    RegionalWindow second(window.get());
    QCOMPARE(second.request().genes, genes);
    QCOMPARE(second.request().ldReference, panel);
    QCOMPARE(second.request().ldSamples, samples);
}

void TestRegionalWindow::closingKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
}

void TestRegionalWindow::closingKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("formats/fastgwa.fastGWA")));
    RegionalWindow *regional = openRegionalWindow(window.get());
    QVERIFY(regional);
    QVERIFY(QTest::qWaitForWindowActive(regional));
    QTest::keyClick(regional, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!regional->isVisible());
}

QTEST_MAIN(TestRegionalWindow)
#include "tst_regionalwindow.moc"
