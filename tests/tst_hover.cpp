// The readout of the point under the pointer: the genome-wide x rebuilt from the positions in
// the file, the pixel index, the tooltip's text in both views, that hovering leaves the
// window's band and state alone, and that a new picture takes the readout down.

#include "appfixture.h"
#include "decimaltext.h"
#include "hover.h"
#include "hoverindex.h"
#include "mouse.h"
#include "sharedstate.h"

#include <QToolTip>
#include <QtTest>

#include <cmath>

using namespace quorvel;

namespace {

// hover.txt, as the program reads it: label, position, p.
struct Row
{
    const char *label;
    int position;
    const char *p;
};
const Row hoverRows[] = {{"1", 123457, "0.01"},  {"1", 2500123, "1e-5"}, {"1", 4999999, "0.3"},
                         {"2", 1000001, "1e-7"}, {"2", 3333333, "0.05"}, {"3", 150, "1e-12"},
                         {"3", 800055, "0.5"}};

HoverReadout *readoutOf(MyWidget *w)
{
    return WindowProbe(w).pixmapLabel()->findChild<HoverReadout *>(QStringLiteral("hoverReadout"));
}

// The pixel of the genome-wide picture a row is drawn at, from the geometry of that picture.
QPoint genomePixel(const PlotGeometry &g, int row)
{
    return QPoint(g.pixelX(Pos_list.at(row)), g.pixelY(Value_list.at(row)));
}

QString expectedText(const Row &r)
{
    const double value = -std::log10(QByteArray(r.p).toDouble());
    return hoverText(QString::fromLatin1(r.label), r.position, value);
}

struct Snapshot
{
    QList<int> pos, pos2;
    QList<double> value, value2;
    int globaldisplay, selected, globaltimes, minX, maxX;
    double pixPerX, pixPerY;
    QPoint origin, myPoint;
    bool bandVisible;
    QRect band;
    bool operator==(const Snapshot &) const = default;

    static Snapshot take(MyWidget *w)
    {
        WindowProbe p(w);
        return {Pos_list,
                Pos_list2,
                Value_list,
                Value_list2,
                ::globaldisplay,
                selected_chromosome,
                ::globaltimes,
                ::minX,
                ::maxX,
                ::pixPerX,
                ::pixPerY,
                p.origin(),
                p.myPoint(),
                p.rubberBand()->isVisible(),
                p.rubberBand()->geometry()};
    }
};

} // namespace

class TestHover : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void genomeXAsTheReadComputesIt_data();
    void genomeXAsTheReadComputesIt();
    void nearestPoint_data();
    void nearestPoint();
    void textFormat_data();
    void textFormat();

    void tooltipTextInBothViews();
    void hoveringChangesNeitherBandNorState();
    void readoutGoesWithItsPicture_data();
    void readoutGoesWithItsPicture();

private:
    std::unique_ptr<WorkFolder> work;
};

void TestHover::init()
{
    work = std::make_unique<WorkFolder>();
    QVERIFY(work->isValid());
    line = 0;
    stripes = 0;
}

void TestHover::cleanup()
{
    work.reset();
}

void TestHover::genomeXAsTheReadComputesIt_data()
{
    QTest::addColumn<QString>("path");
    // Every fixture the reader accepts: labels that come back, a single row per label,
    // positions that are not multiples of 100, negative and wrapping ones.
    for (const QString &folder :
         {QStringLiteral("reader"), QStringLiteral("app"), QStringLiteral("signal")}) {
        const QDir dir(testData(folder));
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            const QString path = dir.filePath(name);
            if (readGenome(path).error == ReadError::None)
                QTest::newRow(qPrintable(folder + QLatin1Char('/') + name)) << path;
        }
    }
    // Generated: positions spread over the whole int range, in and out of order.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wrap.txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        quint32 state = 12345;
        for (int i = 0; i < 3000; ++i) {
            state = state * 1664525u + 1013904223u;
            file.write(QByteArray::number(1 + i / 700) + '\t' + QByteArray::number(qint32(state)) +
                       '\t' + "0.5\n");
        }
    }
    file.close();
    QTest::newRow("generated_wrapping") << path;
}

void TestHover::genomeXAsTheReadComputesIt()
{
    QFETCH(QString, path);
    const GenomeData data = readGenome(path);
    QCOMPARE(data.error, ReadError::None);
    QCOMPARE(data.filePos.size(), data.pos.size());
    QList<int> rebuilt;
    qsizetype expectedRow = 0;
    bool inOrder = true;
    forEachGenomeX(data.filePos, data.runs, [&](qsizetype row, int x) {
        inOrder = inOrder && row == expectedRow++;
        rebuilt.append(x);
    });
    QVERIFY(inOrder);
    QCOMPARE(rebuilt, data.pos);
}

void TestHover::nearestPoint_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<qsizetype>("expected");
    // Points 0..3 drawn at pixels (10, 90), (20, 90), (20, 90) again, (50, 10); see nearestPoint.
    QTest::newRow("on_a_point") << QPoint(10, 90) << qsizetype(0);
    QTest::newRow("two_on_one_pixel_the_later") << QPoint(20, 90) << qsizetype(2);
    QTest::newRow("nearer_of_two") << QPoint(14, 90) << qsizetype(0);
    QTest::newRow("equal_distance_the_later") << QPoint(15, 90) << qsizetype(2);
    QTest::newRow("radius_5_included") << QPoint(53, 14) << qsizetype(3);
    QTest::newRow("just_outside") << QPoint(54, 14) << qsizetype(-1);
    QTest::newRow("empty_place") << QPoint(80, 50) << qsizetype(-1);
    QTest::newRow("outside_the_picture") << QPoint(-3, 90) << qsizetype(-1);
    QTest::newRow("outside_far") << QPoint(5000, -5000) << qsizetype(-1);
}

void TestHover::nearestPoint()
{
    QFETCH(QPoint, pointer);
    QFETCH(qsizetype, expected);
    // 100 x 100 pixels, one pixel a unit in x and a tenth in y: x = position, y = 100 - 10 v.
    PlotGeometry g;
    g.fwidth = 100;
    g.fheight = 100;
    g.minX = 0;
    g.maxX = 100;
    g.minY = 0;
    g.maxY = 10;
    g.pixPerX = 1;
    g.pixPerY = 10;
    const QList<int> x{10, 20, 20, 50, 200};
    const QList<double> v{1.0, 1.0, 1.05, 9.0, 5.0}; // the last one is off the picture
    PixelIndex index;
    index.build(x, v, g);
    QCOMPARE(index.nearest(pointer, HoverReadout::kRadius), expected);
}

void TestHover::textFormat_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("p");
    QTest::addColumn<QString>("expected");
    // P as the region table writes it (6 significant digits, exponent below 1e-4), -log10 P
    // in the same form: -log10(0.000123456) = 3.908485.
    QTest::newRow("small") << "chr7" << 117559593 << QByteArray("0.000123456")
                           << "Chromosome: chr7\nPosition: 117559593\nP: 0.000123456\n"
                              "-log10(P): 3.90849";
    QTest::newRow("exponent") << "X" << 5 << QByteArray("2.5e-9")
                              << "Chromosome: X\nPosition: 5\nP: 2.5e-09\n-log10(P): 8.60206";
    QTest::newRow("below_double_range") << "1" << -20 << QByteArray("1e-400")
                                        << "Chromosome: 1\nPosition: -20\nP: 1e-400\n"
                                           "-log10(P): 400";
}

void TestHover::textFormat()
{
    QFETCH(QString, label);
    QFETCH(int, position);
    QFETCH(QByteArray, p);
    QFETCH(QString, expected);
    double value;
    QVERIFY(minusLog10FromText(p.constData(), p.constData() + p.size(), &value));
    QCOMPARE(hoverText(label, position, value), expected);
}

void TestHover::tooltipTextInBothViews()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("signal/hover.txt")));
    HoverReadout *readout = readoutOf(window.get());
    QVERIFY(readout);
    QCOMPARE(globaldisplay, 1);

    // Genome-wide view: each point names its row, the position as in the file (not the
    // genome-wide x, which counts hundreds).
    const PlotGeometry genome = currentGeometry();
    const QList<int> genomeX = Pos_list;
    for (int row = 0; row < 7; ++row)
        QCOMPARE(readout->textAt(genomePixel(genome, row)), expectedText(hoverRows[row]));
    const QPoint second = genomePixel(genome, 1);
    QCOMPARE(readout->textAt(second + QPoint(3, -4)), expectedText(hoverRows[1]));
    QCOMPARE(readout->textAt(second + QPoint(0, 6)), QString());

    // Regional view of chromosome 2.
    WindowProbe probe(window.get());
    const int x2 = genome.pixelX((Start_value[1] + End_value[1]) / 2);
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(x2 - 3, 10), QPoint(x2 + 3, 700));
    QCOMPARE(Tag.at(selected_chromosome), QStringLiteral("2"));
    const PlotGeometry region = currentGeometry();
    for (int i = 0; i < 2; ++i) {
        const QPoint at(region.pixelX(Pos_list[i]), region.pixelY(Value_list[i]));
        QCOMPARE(readout->textAt(at), expectedText(hoverRows[3 + i]));
    }
    QCOMPARE(readout->textAt(QPoint(2, 2)), QString());

    // Back in the genome-wide view the current lists hold chromosome 2 only; the readout still
    // names every row of the file.
    QTest::mouseClick(probe.button("globalFileButton"), Qt::LeftButton);
    QCOMPARE(globaldisplay, 1);
    for (int row = 0; row < 7; ++row) {
        const QPoint at(genome.pixelX(genomeX[row]), genome.pixelY(File_value[row]));
        QCOMPARE(readout->textAt(at), expectedText(hoverRows[row]));
    }
}

void TestHover::hoveringChangesNeitherBandNorState()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("signal/hover.txt")));
    WindowProbe probe(window.get());
    QLabel *label = probe.pixmapLabel();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(!window->hasMouseTracking());
    QVERIFY(!label->hasMouseTracking());

    // A box started and given up on (press and release at one point) leaves the band shown;
    // hovering must not move it.
    mouse::send(window.get(), QEvent::MouseButtonPress, label->mapToParent(QPoint(30, 30)),
                Qt::LeftButton);
    mouse::send(window.get(), QEvent::MouseButtonRelease, label->mapToParent(QPoint(30, 30)),
                Qt::LeftButton);
    const Snapshot before = Snapshot::take(window.get());
    QVERIFY(before.bandVisible);

    const QPoint at = genomePixel(currentGeometry(), 5);
    // Moves as the window system delivers them, no button held, then the pointer rests.
    QTest::mouseMove(label, at + QPoint(40, 40));
    QTest::mouseMove(label, at + QPoint(1, 1));
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), expectedText(hoverRows[5]));
    QVERIFY(Snapshot::take(window.get()) == before);

    // Resting where no point is hides it, again leaving everything as it was.
    QTest::mouseMove(label, QPoint(label->width() - 3, 3));
    QHelpEvent help(QEvent::ToolTip, QPoint(label->width() - 3, 3),
                    label->mapToGlobal(QPoint(label->width() - 3, 3)));
    QApplication::sendEvent(label, &help);
    QTRY_VERIFY(!QToolTip::isVisible());
    QVERIFY(Snapshot::take(window.get()) == before);

    // In the regional view too.
    mouse::drag(window.get(), label, QPoint(5, 10), QPoint(200, 700));
    const Snapshot regional = Snapshot::take(window.get());
    QCOMPARE(regional.globaldisplay, 0);
    const PlotGeometry g = currentGeometry();
    const QPoint point(g.pixelX(Pos_list[0]), g.pixelY(Value_list[0]));
    QTest::mouseMove(label, point);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), expectedText(hoverRows[0]));
    QVERIFY(Snapshot::take(window.get()) == regional);
}

void TestHover::readoutGoesWithItsPicture_data()
{
    QTest::addColumn<Qt::Key>("key"); // with Alt: the mnemonic of a window button
    QTest::addColumn<bool>("zoomed"); // a box drawn in the chromosome's view first
    QTest::newRow("Unzoom (Alt+U)") << Qt::Key_U << true;
    QTest::newRow("Global (Alt+G)") << Qt::Key_G << false;
    QTest::newRow("Remove Selection (Alt+R)") << Qt::Key_R << true;
}

// The readout shown over a point, a button's Alt key draws another picture with no mouse event
// (which alone takes a tooltip down by itself): the readout goes with the picture it described.
void TestHover::readoutGoesWithItsPicture()
{
    QFETCH(Qt::Key, key);
    QFETCH(bool, zoomed);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData(QStringLiteral("signal/hover.txt")));
    WindowProbe probe(window.get());
    QLabel *label = probe.pixmapLabel();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Chromosome 1 (a box over the left of the genome-wide picture), then the zoom: a box over
    // the left half of its picture, which keeps its first two points.
    mouse::drag(window.get(), label, QPoint(5, 10), QPoint(200, 700));
    QCOMPARE(globaldisplay, 0);
    QCOMPARE(Pos_list.size(), 3);
    if (zoomed) {
        const PlotGeometry chromosome = currentGeometry();
        const int between = (chromosome.pixelX(Pos_list[1]) + chromosome.pixelX(Pos_list[2])) / 2;
        mouse::drag(window.get(), label, QPoint(1, 1), QPoint(between, label->height() - 1));
        QCOMPARE(Pos_list.size(), 2);
    }
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    const PlotGeometry g = currentGeometry();
    const QPoint point(g.pixelX(Pos_list[1]), g.pixelY(Value_list[1]));
    QTest::mouseMove(label, point);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), expectedText(hoverRows[1]));
    const qint64 described = label->pixmap().cacheKey();

    QTest::keyClick(window->windowHandle(), key, Qt::AltModifier);
    QTRY_VERIFY(label->pixmap().cacheKey() != described); // the button's click came
    QTRY_VERIFY(!QToolTip::isVisible());

    // Resting again shows the readout of the new picture.
    const PlotGeometry now = currentGeometry();
    if (!Pos_list.isEmpty() && globaldisplay == 0) {
        const QPoint at(now.pixelX(Pos_list[0]), now.pixelY(Value_list[0]));
        QHelpEvent help(QEvent::ToolTip, at, label->mapToGlobal(at));
        QApplication::sendEvent(label, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        const Row *row = std::find_if(std::begin(hoverRows), std::end(hoverRows),
                                      [](const Row &r) { return r.position == Pos_list[0]; });
        QVERIFY(row != std::end(hoverRows));
        QCOMPARE(QToolTip::text(), expectedText(*row));
    }
}

QTEST_MAIN(TestHover)
#include "tst_hover.moc"
