// The Figure window: Ctrl+E on the open file, its options reaching the live preview, the saved
// file against the one `quorvel --figure` writes for the same options (genome-wide, of the
// chromosome and the stretch on screen, QQ), following a newly opened file, its remembered
// choices, and the keys that close it.

#include "appfixture.h"
#include "figurewindow.h"
#include "mouse.h"
#include "sharedstate.h"
#include "shortcuts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

using namespace quorvel;

namespace {

FigureWindow *shownFigureWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("figureWindow") && w->isVisible())
            return qobject_cast<FigureWindow *>(w);
    }
    return nullptr;
}

// Ctrl+E in the main window; the figure window it shows, or null.
FigureWindow *pressCtrlE(MyWidget *window)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    return shownFigureWindow();
}

// The main window on the fixture `file` (tests/data), and its Figure window.
std::pair<std::unique_ptr<MyWidget>, FigureWindow *> openWithFigure(DialogAnswerer &answerer,
                                                                    const QString &file)
{
    auto window = openWindow(answerer, testData(file));
    FigureWindow *figure = openFigureWindow(window.get());
    return {std::move(window), figure};
}

// The option's text field of the window (named by the command line's option).
QLineEdit *text(FigureWindow *figure, const QString &option)
{
    return figure->findChild<QLineEdit *>(option);
}

// Pixels of this colour, or of it blended at least half with the white page (the edges of an
// antialiased line).
qsizetype pixelsOf(const QImage &image, QRgb colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int c[3] = {qRed(colour), qGreen(colour), qBlue(colour)};
    qsizetype count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const int p[3] = {qRed(row[x]), qGreen(row[x]), qBlue(row[x])};
            // The share of the colour, from the channel it darkens most.
            int k = 0;
            for (int i = 1; i < 3; ++i)
                k = 255 - c[i] > 255 - c[k] ? i : k;
            if (c[k] == 255)
                continue;
            const double share = double(255 - p[k]) / (255 - c[k]);
            bool blend = share >= 0.5 && share <= 1.02;
            for (int i = 0; i < 3 && blend; ++i)
                blend = std::abs(p[i] - (255 - share * (255 - c[i]))) <= 12;
            count += blend;
        }
    }
    return count;
}

// The preview now shown, once one has been drawn after `spy` was made.
QImage nextPreview(FigureWindow *figure, QSignalSpy &spy)
{
    if (spy.isEmpty() && !spy.wait(20000))
        return QImage();
    spy.clear();
    return figure->previewLabel()->pixmap().toImage();
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFigureWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ctrlEShowsTheFigureOfTheOpenFile();
    void optionsReachThePreview_data();
    void optionsReachThePreview();
    void badTextIsSaidAndNothingSaved();
    void savedFileIsTheCommandLines_data();
    void savedFileIsTheCommandLines();
    void followsANewlyOpenedFile();
    void followsTheMainWindowsView();
    void choicesAreRemembered();
    void keysInTheWindow_data();
    void keysInTheWindow();

private:
    std::unique_ptr<WorkFolder> work;
    QTemporaryDir m_home;
};

void TestFigureWindow::initTestCase()
{
    QVERIFY(m_home.isValid());
    keepSettingsIn(m_home.path());
}

void TestFigureWindow::init()
{
    QSettings().clear();
    work = startWindowTest();
    QVERIFY(work->isValid());
}

void TestFigureWindow::cleanup()
{
    work.reset();
}

// Ctrl+E on the genome-wide view: the genome-wide figure of every row of the file, named in
// the title, its preview drawn; nothing added to the main window.
void TestFigureWindow::ctrlEShowsTheFigureOfTheOpenFile()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("formats/fastgwa.fastGWA")));
    QCOMPARE(globaldisplay, 1);
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    FigureWindow *figure = pressCtrlE(window.get());
    QVERIFY(figure);
    QVERIFY2(figure->windowTitle().contains(QStringLiteral("fastgwa.fastGWA")),
             qPrintable(figure->windowTitle()));
    QCOMPARE(figure->scene().kind, FigureScene::Kind::Genome);
    QCOMPARE(figure->scene().x.size(), File_pos.size());
    QCOMPARE(figure->scene().runs.tag, (QStringList{"1", "2", "X"}));
    // The default figure, 180 x 90 mm, fits the preview's box at a lower resolution.
    QTRY_VERIFY(!figure->previewLabel()->pixmap().isNull());
    FigureOptions options;
    QString error;
    QVERIFY(figure->readOptions(&options, &error));
    const double dpi = figure->previewDpi(options);
    QVERIFY(dpi < options.dpi);
    QCOMPARE(figure->previewLabel()->pixmap().size(), figurePixels([&] {
                 FigureOptions preview = options;
                 preview.dpi = dpi;
                 return preview;
             }()));
    QCOMPARE(window->findChildren<QWidget *>(), children);
}

void TestFigureWindow::optionsReachThePreview_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<bool>("appears"); // else it goes
    QTest::newRow("colours") << "colors"
                             << "#00c000" << qRgb(0, 192, 0) << true;
    QTest::newRow("the first default colour goes")
        << "colors"
        << "#00c000" << defaultFigureColours().first() << false;
    QTest::newRow("no threshold lines")
        << "threshold-lines"
        << "none" << defaultThresholdLines().first().colour << false;
    // The strongest row (chromosome 1 at 736764, tests/data/formats).
    QTest::newRow("highlight") << "highlight"
                               << "1:736764" << FigureOptions().highlightColour << true;
}

// A text changed: the preview drawn after it shows the change.
void TestFigureWindow::optionsReachThePreview()
{
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(QRgb, colour);
    QFETCH(bool, appears);
    DialogAnswerer answerer;
    auto [window, figure] = openWithFigure(answerer, QStringLiteral("formats/fastgwa.fastGWA"));
    QSignalSpy shown(figure, &FigureWindow::previewShown);
    const QImage before = nextPreview(figure, shown);
    QVERIFY(!before.isNull());
    QCOMPARE(pixelsOf(before, colour) > 0, !appears);

    if (option == QLatin1String("highlight")) {
        const QString list = work->filePath(QStringLiteral("hits.txt"));
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(value.toUtf8() + '\n');
        file.close();
        value = list;
    }
    text(figure, option)->setText(value);
    const QImage after = nextPreview(figure, shown);
    QVERIFY(!after.isNull());
    QCOMPARE(pixelsOf(after, colour) > 0, appears);
}

// A bad text: its message, naming the option, and the preview and nothing written.
void TestFigureWindow::badTextIsSaidAndNothingSaved()
{
    DialogAnswerer answerer;
    auto [window, figure] = openWithFigure(answerer, QStringLiteral("formats/fastgwa.fastGWA"));
    QTRY_VERIFY(!figure->previewLabel()->pixmap().isNull());
    const qint64 shown = figure->previewLabel()->pixmap().cacheKey();
    text(figure, QStringLiteral("height"))->setText(QStringLiteral("9furlong"));
    const QString message = QStringLiteral("height: '9furlong' needs a unit: mm, cm or in");
    QTRY_COMPARE(figure->statusLabel()->text(), message);
    QCOMPARE(figure->previewLabel()->pixmap().cacheKey(), shown);
    QString error;
    const QString path = work->filePath(QStringLiteral("f.png"));
    QVERIFY(!figure->saveTo(path, &error));
    QCOMPARE(error, message);
    QVERIFY(!QFile::exists(path));
}

void TestFigureWindow::savedFileIsTheCommandLines_data()
{
    QTest::addColumn<QString>("view");        // genome, chromosome, zoomed
    QTest::addColumn<QStringList>("options"); // option, text, ... as the window takes them
    QTest::addColumn<QString>("out");

    const QStringList looks = {"title",           "Height",      "width",    "120mm",
                               "height",          "2.5in",       "dpi",      "100",
                               "colors",          "red,#3050a0", "ymax",     "12",
                               "threshold-lines", "1e-5:green",  "annotate", "2"};
    QTest::newRow("genome-wide SVG") << "genome" << looks << "f.svg";
    QTest::newRow("genome-wide PNG") << "genome" << looks << "f.png";
    QTest::newRow("defaults PNG") << "genome" << QStringList() << "f.png";
    QTest::newRow("highlights and a legend, point size in pixels")
        << "genome"
        << QStringList{"highlight", "hits.txt", "highlight-legend", "Known", "point-size", "3px",
                       "dpi",       "150"}
        << "f.png";
    QTest::newRow("chromosome on screen PNG") << "chromosome" << looks << "f.png";
    QTest::newRow("stretch on screen SVG") << "zoomed" << looks << "f.svg";
    QTest::newRow("QQ SVG") << "genome" << QStringList{"kind",  "qq",   "title",  "QQ",
                                                       "width", "80mm", "height", "80mm"}
                            << "f.svg";
    QTest::newRow("QQ PNG") << "genome" << QStringList{"kind", "qq", "dpi", "120"} << "f.png";
}

// The file Save writes is, byte for byte, the one the command line writes for the same options
// and view.
void TestFigureWindow::savedFileIsTheCommandLines()
{
    QFETCH(QString, view);
    QFETCH(QStringList, options);
    QFETCH(QString, out);
    const QString data = testData(QStringLiteral("formats/fastgwa.fastGWA"));
    QFile hits(work->filePath(QStringLiteral("hits.txt")));
    QVERIFY(hits.open(QIODevice::WriteOnly));
    hits.write("1:736764\nrs15752799\n");
    hits.close();

    DialogAnswerer answerer;
    auto window = openWindow(answerer, data);
    WindowProbe probe(window.get());
    if (view != QLatin1String("genome")) {
        // Chromosome 2 picked by a drag over its stretch, then zoomed into.
        const PlotGeometry genome = currentGeometry();
        const int x = genome.pixelX((Start_value[1] + End_value[1]) / 2);
        mouse::drag(window.get(), probe.pixmapLabel(), QPoint(x - 2, 10), QPoint(x + 2, 700));
        QCOMPARE(globaldisplay, 0);
        if (view == QLatin1String("zoomed")) {
            const PlotGeometry region = currentGeometry();
            mouse::drag(window.get(), probe.pixmapLabel(), QPoint(region.fwidth / 4, 5),
                        QPoint(region.fwidth * 3 / 4, region.fheight - 5));
        }
    }
    FigureWindow *figure = openFigureWindow(window.get());

    QStringList args = {QStringLiteral("--figure")};
    QString kindOption = QStringLiteral("--plot");
    for (qsizetype i = 0; i + 1 < options.size(); i += 2) {
        const QString &option = options[i];
        const QString value =
            option == QLatin1String("highlight") ? work->filePath(options[i + 1]) : options[i + 1];
        if (option == QLatin1String("kind")) {
            figure->findChild<QComboBox *>(QStringLiteral("kind"))->setCurrentIndex(1);
            kindOption = QStringLiteral("--qq");
            continue;
        }
        if (option == QLatin1String("annotate"))
            figure->findChild<QSpinBox *>(QStringLiteral("annotate"))->setValue(value.toInt());
        else
            text(figure, option)->setText(value);
        args << QStringLiteral("--") + option << value;
    }
    // The view on screen, as the command line is told it.
    const FigureSelection &shown = figure->selection();
    if (view == QLatin1String("genome")) {
        QVERIFY(shown.chromosome.isEmpty());
    } else {
        QCOMPARE(shown.chromosome, Tag.at(selected_chromosome));
        QCOMPARE(shown.zoom, view == QLatin1String("zoomed"));
        args << QStringLiteral("--chromosome") << shown.chromosome;
    }
    if (shown.zoom) {
        QCOMPARE(shown.from, qint64(currentGeometry().minX));
        QCOMPARE(shown.to, qint64(currentGeometry().maxX));
        args << QStringLiteral("--region") << QStringLiteral("%1-%2").arg(shown.from).arg(shown.to);
    }

    const QString saved = work->filePath(QStringLiteral("window-") + out);
    answerer.acceptFile(saved);
    figure->findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(figure->statusLabel()->text(), QStringLiteral("Saved %1").arg(saved));

    const QString written = work->filePath(QStringLiteral("cli-") + out);
    QProcess cli;
    cli.start(QStringLiteral(QUORVEL_PROGRAM), args << kindOption << written << data);
    QVERIFY(cli.waitForFinished(120000));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    const QByteArray expected = contents(written);
    QVERIFY(expected.size() > 1000);
    QVERIFY2(contents(saved) == expected, qPrintable(args.join(QLatin1Char(' '))));
}

// Another file opened in the main window: the window shown follows it at once.
void TestFigureWindow::followsANewlyOpenedFile()
{
    DialogAnswerer answerer;
    auto [window, figure] = openWithFigure(answerer, QStringLiteral("signal/loci.txt"));
    QCOMPARE(figure->scene().x.size(), 69);
    QTRY_VERIFY(!figure->previewLabel()->pixmap().isNull());
    const qint64 before = figure->previewLabel()->pixmap().cacheKey();

    answerer.acceptFile(testData(QStringLiteral("signal/hover.txt")));
    WindowProbe(window.get()).button("newFileButton")->click();
    QCOMPARE(answerer.pending(), 0);
    QCOMPARE(File_pos.size(), 7);
    QVERIFY(figure->isVisible());
    QCOMPARE(figure->scene().x.size(), 7);
    QVERIFY2(figure->windowTitle().contains(QStringLiteral("hover.txt")),
             qPrintable(figure->windowTitle()));
    QTRY_VERIFY(figure->previewLabel()->pixmap().cacheKey() != before);
}

// A chromosome picked and a stretch zoomed into in the main window while the figure window
// is up: the figure follows each, as it rests, without an option changed or Ctrl+E.
void TestFigureWindow::followsTheMainWindowsView()
{
    DialogAnswerer answerer;
    auto [window, figure] = openWithFigure(answerer, QStringLiteral("formats/fastgwa.fastGWA"));
    QVERIFY(figure->selection().chromosome.isEmpty());
    QTRY_VERIFY(!figure->previewLabel()->pixmap().isNull());
    const qint64 genomePreview = figure->previewLabel()->pixmap().cacheKey();

    WindowProbe probe(window.get());
    const PlotGeometry genome = currentGeometry();
    const int x = genome.pixelX((Start_value[1] + End_value[1]) / 2);
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(x - 2, 10), QPoint(x + 2, 700));
    QCOMPARE(globaldisplay, 0);
    QTRY_COMPARE(figure->selection().chromosome, Tag.at(selected_chromosome));
    QVERIFY(!figure->selection().zoom);
    QTRY_VERIFY(figure->previewLabel()->pixmap().cacheKey() != genomePreview);

    const PlotGeometry region = currentGeometry();
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(region.fwidth / 4, 5),
                QPoint(region.fwidth * 3 / 4, region.fheight - 5));
    QTRY_VERIFY(figure->selection().zoom);
    QCOMPARE(figure->selection().from, qint64(currentGeometry().minX));
    QCOMPARE(figure->selection().to, qint64(currentGeometry().maxX));
}

// The texts, the kind and the count of labels chosen are those of the next window.
void TestFigureWindow::choicesAreRemembered()
{
    DialogAnswerer answerer;
    auto [window, figure] = openWithFigure(answerer, QStringLiteral("formats/fastgwa.fastGWA"));
    figure->findChild<QComboBox *>(QStringLiteral("kind"))->setCurrentIndex(1);
    figure->findChild<QSpinBox *>(QStringLiteral("annotate"))->setValue(4);
    const QStringList options = {"width", "7in", "threshold-lines", "none", "title", "Study"};
    for (qsizetype i = 0; i < options.size(); i += 2)
        text(figure, options[i])->setText(options[i + 1]);

    FigureWindow next;
    QCOMPARE(next.kind(), FigureWindow::Kind::Qq);
    QCOMPARE(next.findChild<QSpinBox *>(QStringLiteral("annotate"))->value(), 4);
    for (qsizetype i = 0; i < options.size(); i += 2)
        QCOMPARE(text(&next, options[i])->text(), options[i + 1]);
    QVERIFY(text(&next, QStringLiteral("dpi"))->text().isEmpty());
}

void TestFigureWindow::keysInTheWindow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("opens"); // the window the key shows; empty: the figure closes
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << QString();
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier) << QString();
    QTest::newRow("Ctrl+Q, the table's")
        << int(Qt::Key_Q) << int(Qt::ControlModifier) << QStringLiteral("qqWindow");
}

// Escape and Ctrl+W close the window; the shortcut table's keys work in it as in the main one.
void TestFigureWindow::keysInTheWindow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, opens);
    DialogAnswerer answerer;
    auto [window, figure] = openWithFigure(answerer, QStringLiteral("formats/fastgwa.fastGWA"));
    QVERIFY(QTest::qWaitForWindowActive(figure));
    QTest::keyClick(figure, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (opens.isEmpty()) {
        QTRY_VERIFY(!figure->isVisible());
        return;
    }
    QWidget *other = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == opens && w->isVisible())
            other = w;
    }
    QVERIFY(other);
}

QTEST_MAIN(TestFigureWindow)
#include "tst_figurewindow.moc"
