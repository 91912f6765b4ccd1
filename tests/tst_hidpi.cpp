// Pictures on a screen with two device pixels for each of its pixels (CTest runs this test on
// tests/data/screen-1920x1080-dpr2.json): the window's plot and the QQ plot are drawn at the
// screen's ratio by the painter that draws the saved files, the saved files stay the pictures
// a one-to-one screen saves, and the mouse works in the picture's own pixels.

#include "appfixture.h"
#include "childrun.h"
#include "manhattanplot.h"
#include "mouse.h"
#include "qqwindow.h"
#include "sharedstate.h"
#include "shortcuts.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

using namespace quorvel;

namespace {

// The same pixels, whatever the two images' formats and ratios say.
bool samePixels(const QImage &a, const QImage &b)
{
    return a.size() == b.size() &&
           a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The genome-wide picture of the window's state now, at `ratio`.
QImage genomeAt(double ratio)
{
    return drawGenomePlot(Pos_list, Value_list, int(Pos_list.size()), currentGeometry(),
                          currentRunTable(), stripes != 0, QString::fromLocal8Bit(shortname),
                          PointDrawing::Direct, ratio);
}

QImage regionAt(double ratio, const QString &start, const QString &end)
{
    return drawRegionPlot(
        Pos_list, Value_list, int(Pos_list.size()), currentGeometry(),
        RegionStyle{.stripes = stripes != 0, .line = line != 0, .startText = start, .endText = end},
        PointDrawing::Direct, ratio);
}

// A small scene of each kind: points at the edges, overlapping ones, a red stretch.
painter::Picture scene(const QString &kind)
{
    painter::Picture p;
    PlotGeometry &g = p.geometry;
    g.fwidth = 400;
    g.fheight = 300;
    g.minX = 0;
    g.maxX = 1000;
    g.maxY = 10;
    g.pixPerX = 0.399; // position 1000 at pixel 399
    g.pixPerY = 30;
    g.realMaxX = 1000;
    g.realMaxY = 9.9;
    for (int i = 0; i <= 1000; i += 7) {
        p.pos.append(i);
        p.value.append((i * 37 % 97) / 10.0);
    }
    p.pos.append(1000); // the right and top edges
    p.value.append(9.9);
    p.n = int(p.pos.size());
    p.runs.tag = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    p.runs.startValue = {0, 0, 500};
    p.runs.colorValue = {0, 255, 50};
    p.title = QStringLiteral("scene");
    p.regional = kind != QLatin1String("genome");
    p.line = kind == QLatin1String("region lines");
    p.red = {200, 400};
    p.leads.append({QPoint(200, 100), QStringLiteral("1:480"), false});
    return p;
}

// Runs the driver on a one-to-one screen in `folder`, with `args`.
ChildResult runAtRatio1(const QString &folder, const QStringList &args)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUORVEL_TEST_DATA "/screen-1920x1080.json");
    const ChildResult result = runDriver(QStringLiteral(QUORVEL_DRIVER), folder, args);
    qputenv("QT_QPA_PLATFORM", platform);
    return result;
}

} // namespace

class TestHiDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void painterDrawsEveryRatioAsQPainterDoes_data();
    void painterDrawsEveryRatioAsQPainterDoes();
    void ratioOneIsThePictureAsBefore();
    void windowShowsThePlotAtTheScreenRatio();
    void savedGenomePictureIsTheOneToOneFile();
    void regionalViewAndItsSaveAtTheScreenRatio();
    void qqWindowAtTheScreenRatio();

private:
    std::unique_ptr<WorkFolder> work;
};

void TestHiDpi::initTestCase()
{
    // Everything below is about a screen of ratio 2 with the usual logical size.
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));
}

void TestHiDpi::init()
{
    work = startWindowTest();
    QVERIFY(work->isValid());
}

void TestHiDpi::cleanup()
{
    work.reset();
}

void TestHiDpi::painterDrawsEveryRatioAsQPainterDoes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("ratio");
    const QString kinds[] = {QStringLiteral("genome"), QStringLiteral("region dots"),
                             QStringLiteral("region lines")};
    for (const QString &kind : kinds) {
        // Whole ratios write the points' pixels straight into the image, each point covering
        // ratio x ratio pixels for each of its own; 1.5 falls back to QPainter.
        for (const double ratio : {2.0, 3.0, 1.5})
            QTest::addRow("%s at %g", qPrintable(kind), ratio) << kind << ratio;
    }
}

void TestHiDpi::painterDrawsEveryRatioAsQPainterDoes()
{
    QFETCH(QString, kind);
    QFETCH(double, ratio);
    const painter::Picture picture = scene(kind);
    const QImage direct = painter::drawPicture(picture, PointDrawing::Direct, ratio);
    const QImage reference = painter::drawPicture(picture, PointDrawing::Painter, ratio);
    QCOMPARE(direct.devicePixelRatio(), ratio);
    QCOMPARE(direct.size(), QSize(int(std::ceil(400 * ratio)), int(std::ceil(300 * ratio))));
    QCOMPARE(direct.deviceIndependentSize(), QSizeF(direct.size()) / ratio);
    QCOMPARE(direct, reference);
    // Not the one-to-one picture scaled: a point of the picture's pixel (x, y) covers the
    // ratio's block of image pixels, and no more. The lone point at the top-right corner,
    // (399, 3) for a value of 9.9 in the genome-wide view, shows it.
    if (kind == QLatin1String("genome") && ratio == 2.0) {
        const QRgb colour = painter::runColour(50);
        QCOMPARE(direct.pixel(797, 5), colour);  // 2 * (399 - 1) + 1
        QCOMPARE(direct.pixel(796, 4), colour);  // the block's top-left: 2 * (399 - 1), 2 * (3 - 1)
        QCOMPARE(direct.pixel(799, 7), colour);  // its bottom-right
        QVERIFY(direct.pixel(799, 8) != colour); // the row below the block
    }
}

void TestHiDpi::ratioOneIsThePictureAsBefore()
{
    // Ratio 1 is the picture the window and the PNG always had: no ratio stored, no other size.
    for (const QString &kind : {QStringLiteral("genome"), QStringLiteral("region lines")}) {
        const painter::Picture picture = scene(kind);
        const QImage one = painter::drawPicture(picture, PointDrawing::Direct, 1);
        QCOMPARE(one, painter::drawPicture(picture));
        QCOMPARE(one.devicePixelRatio(), 1.0);
        QCOMPARE(one.size(), QSize(400, 300));
    }
}

void TestHiDpi::windowShowsThePlotAtTheScreenRatio()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());
    QCOMPARE(globaldisplay, 1);
    const QPixmap shown = probe.pixmapLabel()->pixmap();
    QCOMPARE(shown.devicePixelRatio(), 2.0);
    QCOMPARE(shown.size(), QSize(3072, 1620));
    QCOMPARE(shown.deviceIndependentSize(), QSizeF(1536, 810));
    QVERIFY(samePixels(shown.toImage(), genomeAt(2)));
    // The window's layout is that of the one-to-one screen: the label is the picture's size.
    QCOMPARE(probe.pixmapLabel()->size(), QSize(1536, 810));
    // The kept picture is the one Save writes, one pixel for each.
    QCOMPARE(probe.globalmap().devicePixelRatio(), 1.0);
    QVERIFY(samePixels(probe.globalmap().toImage(), genomeAt(1)));

    // The mouse works in the picture's pixels: chromosome 2 covers pixels 400 to 600 of it.
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(550, 100), QPoint(590, 700));
    QCOMPARE(globaldisplay, 0);
    QCOMPARE(Tag.value(selected_chromosome), QStringLiteral("2"));
    // Back to the genome-wide view: the picture at the screen's ratio again, not redrawn.
    probe.button("globalFileButton")->click();
    QCOMPARE(probe.pixmapLabel()->pixmap().cacheKey(), shown.cacheKey());
}

void TestHiDpi::savedGenomePictureIsTheOneToOneFile()
{
    // The PNG "&Save" writes in the genome-wide view, byte for byte what the same run writes
    // on a one-to-one screen.
    QTemporaryDir one;
    QVERIFY(one.isValid());
    const ChildResult child =
        runAtRatio1(one.path(), {QStringLiteral("file=") + testData("app/three.txt"),
                                 QStringLiteral("click=fileButton"), QStringLiteral("run-exit")});
    QVERIFY2(child.finished && child.exitCode == 0, child.err.constData());
    const QByteArray expected = fileBytes(one.filePath(QStringLiteral("three.txt.png")));
    QVERIFY(!expected.isEmpty());

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe(window.get()).button("fileButton")->click();
    const QByteArray saved = fileBytes(work->filePath(QStringLiteral("three.txt.png")));
    QCOMPARE(QImage::fromData(saved).size(), QSize(1536, 810));
    QVERIFY(saved == expected);
}

void TestHiDpi::regionalViewAndItsSaveAtTheScreenRatio()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(550, 100), QPoint(590, 700));
    QCOMPARE(Tag.value(selected_chromosome), QStringLiteral("2"));
    // A zoom into the left half, with a red stretch and the points joined.
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(0, 0), QPoint(768, 810));
    const qsizetype zoomed = Pos_list.size();
    probe.startEdit()->setText(QStringLiteral("0-3000000"));
    probe.checkBox1()->click();
    QCOMPARE(line, 1);
    QCOMPARE(Pos_list.size(), zoomed);

    const QPixmap shown = probe.pixmapLabel()->pixmap();
    QCOMPARE(shown.devicePixelRatio(), 2.0);
    QCOMPARE(shown.deviceIndependentSize(), QSizeF(1536, 810));
    QVERIFY(samePixels(shown.toImage(), regionAt(2, QStringLiteral("0-3000000"), QString())));
    QVERIFY(
        samePixels(probe.pm_orig().toImage(), regionAt(1, QStringLiteral("0-3000000"), QString())));

    answerer.acceptText(QStringLiteral("region"));
    probe.button("fileButton")->click();
    QVERIFY(samePixels(QImage(work->filePath(QStringLiteral("region.png"))),
                       probe.pm_orig().toImage()));
}

void TestHiDpi::qqWindowAtTheScreenRatio()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    QqWindow *qq = openQqWindow(window.get());
    const QPixmap shown = qq->pictureLabel()->pixmap();
    const QSize size = qq->plot().size;
    QCOMPARE(shown.devicePixelRatio(), 2.0);
    QCOMPARE(shown.size(), size * 2);
    QVERIFY(samePixels(shown.toImage(), qqImage(qq->plot(), 2)));
    // The saved PNG is the plot's own size, as on a one-to-one screen.
    const QString path = work->filePath(QStringLiteral("qq.png"));
    QVERIFY(qq->saveTo(path));
    QVERIFY(samePixels(QImage(path), qqImage(qq->plot())));
    QCOMPARE(QImage(path).size(), size);
    qq->close();
}

QTEST_MAIN(TestHiDpi)
#include "tst_hidpi.moc"
