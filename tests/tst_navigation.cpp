// Selecting with the mouse: the box, the chromosome pick, zoom, unzoom and removal.
//
// The screen is 1920 x 1080, so every plot picture is 1536 x 810 pixels. Label pixels are taken
// as picture pixels, as the program takes them.

#include "appfixture.h"
#include "mouse.h"
#include "plotgeometry.h"
#include "resultcompare.h"
#include "sharedstate.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// In the tables, R stands for the label's width W and B for its height H (one pixel beyond its
// last column and row): R + 40 is x = W + 40.
constexpr int R = 100000;
constexpr int B = 200000;

QPoint resolve(QPoint p, QSize label)
{
    return QPoint(p.x() > R / 2 ? label.width() + p.x() - R : p.x(),
                  p.y() > B / 2 ? label.height() + p.y() - B : p.y());
}

// The rectangle with corners a and b, both corner pixels inside.
QRect spanned(QPoint a, QPoint b)
{
    return QRect(QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())),
                 QPoint(qMax(a.x(), b.x()), qMax(a.y(), b.y())));
}

QByteArray logText()
{
    error_stream.flush();
    QFile log(QStringLiteral("Quorvel_log.txt"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return log.readAll();
}

QList<int> steps(int first, int step, int count)
{
    QList<int> list;
    for (int i = 0; i < count; ++i)
        list.append(first + i * step);
    return list;
}

// The positions of the three chromosomes of three.txt, as they stand in the file.
const QList<QList<int>> threePositions = {steps(100000, 100000, 10), steps(50000, 50000, 10),
                                          steps(200000, 200000, 10)};

// Pixel to data, with the current geometry.
int positionAt(int px)
{
    return minX + int(px / pixPerX);
}

// -log10 of a p-value field, as the reader takes it: parsed as a double, then its logarithm.
double valueOf(const QByteArray &pText)
{
    return -std::log10(pText.toDouble());
}

// A p-value, written out, whose value is exactly `v`.
QByteArray pValueTextFor(double v)
{
    const double p = std::pow(10.0, -v);
    double up = p;
    double down = p;
    for (int i = 0; i < 1000; ++i) {
        for (const double q : {up, down}) {
            const QByteArray text = QByteArray::number(q, 'g', 17);
            if (valueOf(text) == v)
                return text;
        }
        up = std::nextafter(up, 1.0);
        down = std::nextafter(down, 0.0);
    }
    return {};
}

struct Row
{
    int pos;
    QByteArray p;
};

// Writes a one-chromosome file with these rows, sorted by position.
QString writeChromosome(const QString &name, QList<Row> rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return a.pos < b.pos; });
    QFile file(QDir::current().filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("chr\tpos\tpval\n");
    for (const Row &row : rows)
        file.write("4\t" + QByteArray::number(row.pos) + '\t' + row.p + '\n');
    return file.fileName();
}

} // namespace

class TestNavigation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bandFollowsTheDrag();
    void releaseClampsAndOrdersTheCorners_data();
    void releaseClampsAndOrdersTheCorners();
    void everyDirectionGivesTheSameBox_data();
    void everyDirectionGivesTheSameBox();
    void flatBoxesDispatchNothing_data();
    void flatBoxesDispatchNothing();

    void pickChromosome_data();
    void pickChromosome();

    void nestedZoomsThenUnzoom();
    void zoomKeepsPointsOnTheBoxEdges();
    void zoomIntoAnEmptyBoxKeepsTheView();
    void removalDropsTheViewsRange();
    void removingEveryPointShowsAnEmptyView();

private:
    std::unique_ptr<WorkFolder> work;
};

void TestNavigation::init()
{
    work = startWindowTest();
    QVERIFY(work->isValid());
}

void TestNavigation::cleanup()
{
    work.reset();
}

void TestNavigation::bandFollowsTheDrag()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());
    QLabel *label = probe.pixmapLabel();
    QRubberBand *band = probe.rubberBand();
    QVERIFY(band->isHidden());

    // The press shows the band at the press point, with no extent yet.
    mouse::send(window.get(), QEvent::MouseButtonPress, label->mapToParent(QPoint(600, 500)),
                Qt::LeftButton);
    QVERIFY(band->isVisible());
    QCOMPARE(band->geometry().topLeft(), QPoint(600, 500));
    QVERIFY(band->geometry().isEmpty());
    QCOMPARE(probe.origin(), QPoint(600, 500));

    // Moving up and to the left spans the band between the two points, both included.
    mouse::send(window.get(), QEvent::MouseMove, label->mapToParent(QPoint(450, 300)),
                Qt::LeftButton);
    QCOMPARE(band->geometry(), QRect(QPoint(450, 300), QPoint(600, 500)));
    QCOMPARE(probe.myPoint(), QPoint(450, 300));
    mouse::send(window.get(), QEvent::MouseMove, label->mapToParent(QPoint(700, 200)),
                Qt::LeftButton);
    QCOMPARE(band->geometry(), QRect(QPoint(600, 200), QPoint(700, 500)));
    QCOMPARE(globaldisplay, 1);

    // The release picks a chromosome, and the pick hides the band.
    mouse::send(window.get(), QEvent::MouseButtonRelease, label->mapToParent(QPoint(700, 200)),
                Qt::LeftButton);
    QCOMPARE(globaldisplay, 0);
    QVERIFY(band->isHidden());
}

void TestNavigation::releaseClampsAndOrdersTheCorners_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("bottomRight");

    QTest::newRow("beyond the left edge")
        << QPoint(200, 100) << QPoint(-40, 300) << QPoint(0, 100) << QPoint(200, 300);
    QTest::newRow("beyond the top edge")
        << QPoint(200, 100) << QPoint(300, -30) << QPoint(200, 0) << QPoint(300, 100);
    QTest::newRow("beyond the right edge")
        << QPoint(200, 100) << QPoint(R + 40, 300) << QPoint(200, 100) << QPoint(R, 300);
    QTest::newRow("beyond the bottom edge")
        << QPoint(200, 100) << QPoint(300, B + 30) << QPoint(200, 100) << QPoint(300, B);
    QTest::newRow("one beyond the last column and row is kept")
        << QPoint(200, 100) << QPoint(R, B) << QPoint(200, 100) << QPoint(R, B);
    QTest::newRow("press beyond the left and top edges")
        << QPoint(-5, -5) << QPoint(300, 300) << QPoint(0, 0) << QPoint(300, 300);
    QTest::newRow("press beyond the right and bottom edges")
        << QPoint(R + 5, B + 5) << QPoint(300, 300) << QPoint(300, 300) << QPoint(R, B);
}

void TestNavigation::releaseClampsAndOrdersTheCorners()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, bottomRight);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/single.txt"));
    WindowProbe probe(window.get());
    const QSize size = probe.pixmapLabel()->size();

    mouse::drag(window.get(), probe.pixmapLabel(), resolve(press, size), resolve(release, size));
    QCOMPARE(probe.origin(), resolve(topLeft, size));
    QCOMPARE(probe.myPoint(), resolve(bottomRight, size));
    // The box went to the zoom, which hides the band.
    QVERIFY(probe.rubberBand()->isHidden());
}

void TestNavigation::everyDirectionGivesTheSameBox_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<Qt::MouseButton>("button");

    QTest::newRow("down and right") << QPoint(300, 100) << QPoint(900, 700) << Qt::LeftButton;
    QTest::newRow("up and left") << QPoint(900, 700) << QPoint(300, 100) << Qt::LeftButton;
    QTest::newRow("down and left") << QPoint(900, 100) << QPoint(300, 700) << Qt::LeftButton;
    QTest::newRow("up and right") << QPoint(300, 700) << QPoint(900, 100) << Qt::LeftButton;
    QTest::newRow("right button") << QPoint(900, 700) << QPoint(300, 100) << Qt::RightButton;
}

void TestNavigation::everyDirectionGivesTheSameBox()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(Qt::MouseButton, button);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/single.txt"));
    WindowProbe probe(window.get());
    QCOMPARE(Pos_list.size(), 10);

    mouse::drag(window.get(), probe.pixmapLabel(), press, release, button);
    QCOMPARE(probe.origin(), QPoint(300, 100));
    QCOMPARE(probe.myPoint(), QPoint(900, 700));
    // single.txt: positions 1000 to 10000 give minX 550 and pixPerX 1536 / 9900, values
    // 0.154902 (p 0.7) to 8 (p 1e-8) give minY -0.237353 and pixPerY 810 / 8.629608.
    // The box spans positions 550 + 1933 = 2483 to 550 + 5800 = 6350 and values 7.33 down to
    // 0.93: of 3000 (2), 4000 (8), 5000 (1.4) and 6000 (0.22) it keeps 3000 and 5000.
    QCOMPARE(Pos_list, QList<int>({3000, 5000}));
    QCOMPARE(Value_list.size(), 2);
    QCOMPARE(Value_list[0], 2.0);
    QCOMPARE(globaldisplay, 0);
}

void TestNavigation::flatBoxesDispatchNothing_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<bool>("moves");

    QTest::newRow("click") << QPoint(400, 300) << QPoint(400, 300) << false;
    QTest::newRow("click with moves on the spot") << QPoint(400, 300) << QPoint(400, 300) << true;
    QTest::newRow("horizontal") << QPoint(100, 300) << QPoint(700, 300) << true;
    QTest::newRow("vertical") << QPoint(400, 100) << QPoint(400, 700) << true;
    QTest::newRow("both left of the label") << QPoint(-5, 100) << QPoint(-9, 700) << true;
    QTest::newRow("both above the label") << QPoint(100, -3) << QPoint(700, -8) << true;
    QTest::newRow("both right of the label") << QPoint(R + 3, 100) << QPoint(R + 9, 700) << true;
    QTest::newRow("both below the label") << QPoint(100, B + 3) << QPoint(700, B + 8) << true;
}

void TestNavigation::flatBoxesDispatchNothing()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(bool, moves);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());
    QLabel *label = probe.pixmapLabel();
    press = resolve(press, label->size());
    release = resolve(release, label->size());
    const QList<int> genome = Pos_list;
    const int selected = selected_chromosome;
    const QByteArray log = logText();

    if (moves) {
        mouse::drag(window.get(), label, press, release);
    } else {
        mouse::send(window.get(), QEvent::MouseButtonPress, label->mapToParent(press),
                    Qt::LeftButton);
        mouse::send(window.get(), QEvent::MouseButtonRelease, label->mapToParent(release),
                    Qt::LeftButton);
    }

    QCOMPARE(globaldisplay, 1);
    QCOMPARE(selected_chromosome, selected);
    QCOMPARE(Pos_list, genome);
    QCOMPARE(logText(), log);
    QCOMPARE(label->pixmap().cacheKey(), probe.globalmap().cacheKey());
    // The band stays as the last move left it.
    QVERIFY(probe.rubberBand()->isVisible());
    if (moves) {
        QCOMPARE(probe.rubberBand()->geometry(), spanned(press, release));
    } else {
        QCOMPARE(probe.rubberBand()->geometry().topLeft(), press);
        QVERIFY(probe.rubberBand()->geometry().isEmpty());
    }
}

void TestNavigation::pickChromosome_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("afterGlobal");
    QTest::addColumn<int>("run");

    // Genome-wide x of three.txt: run 0 from 1 to 9001, run 1 from 9002 to 13502, run 2 from
    // 13503 to 31503; pixels 69 to 468, 468 to 668 and 668 to 1466.
    QTest::newRow("middle of run 0") << 250 << 290 << 100 << 700 << Qt::LeftButton << false << 0;
    QTest::newRow("middle of run 1") << 548 << 588 << 100 << 700 << Qt::LeftButton << false << 1;
    QTest::newRow("middle of run 2") << 1047 << 1087 << 100 << 700 << Qt::LeftButton << false << 2;
    QTest::newRow("left margin") << 5 << 45 << 100 << 700 << Qt::LeftButton << false << 0;
    QTest::newRow("right margin") << 1490 << 1530 << 100 << 700 << Qt::LeftButton << false << 0;
    QTest::newRow("across three runs") << 300 << 900 << 100 << 700 << Qt::LeftButton << false << 1;
    QTest::newRow("above the points") << 548 << 588 << 0 << 20 << Qt::LeftButton << false << 1;
    QTest::newRow("right button") << 1087 << 1047 << 700 << 100 << Qt::RightButton << false << 2;
    QTest::newRow("after Global from a zoomed view")
        << 548 << 588 << 100 << 700 << Qt::LeftButton << true << 1;
}

void TestNavigation::pickChromosome()
{
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, afterGlobal);
    QFETCH(int, run);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());
    QLabel *label = probe.pixmapLabel();
    QCOMPARE(fwidth, 1536);

    if (afterGlobal) {
        // Chromosome 3, zoomed, then back: the current geometry is now the zoomed view's.
        mouse::drag(window.get(), label, QPoint(1300, 100), QPoint(1400, 700));
        QCOMPARE(selected_chromosome, 2);
        mouse::drag(window.get(), label, QPoint(300, 0), QPoint(900, label->height()));
        QCOMPARE(Pos_list.size(), 4);
        probe.button("globalFileButton")->click();
        QCOMPARE(globaldisplay, 1);
        QCOMPARE(Pos_list.size(), 4);
    }
    const QByteArray before = logText();

    mouse::drag(window.get(), label, QPoint(left, top), QPoint(right, bottom), button);

    // The genome-wide view of three.txt spans x 1 to 31503; the margin is
    // int(31502 * 0.05) = 1575, so minX = -1574, maxX = 33078 and
    // pixPerX = 1536 / 34652 = 0.0443264 (six significant digits).
    const int point = (left + right) / 2;
    const int position = -1574 + int(point / (1536.0 / 34652));
    const int start[] = {1, 9002, 13503};
    const int end[] = {9001, 13502, 31503};
    const QString tag = QString::number(run + 1);
    const QString expected =
        QStringLiteral("select chrom %1 %2 point %3 position %4 start %5 end %6 pixPerX "
                       "0.0443264 minX -1574\n\nselected chromosome by getManhattan %1\n")
            .arg(tag)
            .arg(run)
            .arg(point)
            .arg(position)
            .arg(start[run])
            .arg(end[run]);
    QVERIFY(logText().startsWith(before));
    QCOMPARE(QString::fromUtf8(logText().mid(before.size())), expected);

    QCOMPARE(selected_chromosome, run);
    QCOMPARE(globaldisplay, 0);
    QCOMPARE(Pos_list, threePositions[run]);
    QCOMPARE(Pos_list2, threePositions[run]);
    QCOMPARE(Value_list.size(), 10);
    // The regional geometry: the first position less 5 % of the chromosome's span.
    const QList<int> &chromosome = threePositions[run];
    const int margin = int((chromosome.last() - chromosome.first()) * 0.05);
    QCOMPARE(minX, chromosome.first() - margin);
    QCOMPARE(maxX, chromosome.last() + margin);
    QCOMPARE(label->pixmap().cacheKey(), probe.pm_orig().cacheKey());
    QCOMPARE(probe.pm_orig().size(), QSize(1536, 810));
    QVERIFY(probe.rubberBand()->isHidden());
}

void TestNavigation::nestedZoomsThenUnzoom()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/single.txt"));
    WindowProbe probe(window.get());
    QLabel *label = probe.pixmapLabel();
    const QList<int> all = steps(1000, 1000, 10);
    const QList<double> allValues = Value_list;
    const QImage whole = probe.pm_orig().toImage();
    QCOMPARE(Pos_list, all);
    QCOMPARE(minX, 550);

    // Positions 550 + int(300 * 9900 / 1536) = 2483 to 550 + int(1080 * 9900 / 1536) = 7510,
    // every value.
    mouse::drag(window.get(), label, QPoint(300, 0), QPoint(1080, label->height()));
    QCOMPARE(Pos_list, QList<int>({3000, 4000, 5000, 6000, 7000}));
    QCOMPARE(Pos_list2, all);
    QCOMPARE(minX, 3000 - 200);
    QCOMPARE(label->pixmap().cacheKey(), probe.pm_orig().cacheKey());

    // Now minY = 0.221849 - 0.388908 and pixPerY = 810 / 8.555967: the bottom edge at 700
    // stands for 110 / 94.67 - 0.167 = 0.995, which leaves out 6000 (0.22) only.
    mouse::drag(window.get(), label, QPoint(0, 0), QPoint(label->width(), 700));
    QCOMPARE(Pos_list, QList<int>({3000, 4000, 5000, 7000}));
    QCOMPARE(Value_list, QList<double>({allValues[2], allValues[3], allValues[4], allValues[6]}));
    QCOMPARE(Pos_list2, all);
    QCOMPARE(Value_list2, allValues);
    QVERIFY(probe.pm_orig().toImage() != whole);

    // One unzoom returns to every held point and the picture of the whole chromosome.
    probe.button("remainingButton")->click();
    QCOMPARE(Pos_list, all);
    QCOMPARE(Value_list, allValues);
    QCOMPARE(minX, 550);
    QCOMPARE(globaldisplay, 0);
    QCOMPARE(label->pixmap().cacheKey(), probe.pm_orig().cacheKey());
    QCOMPARE(probe.pm_orig().toImage(), whole);
}

// A file made for the box 400..1100 x 200..600: a point on each of the four bounds that the
// box's edges give, and one just beyond each; a point whose value is not a number.
void TestNavigation::zoomKeepsPointsOnTheBoxEdges()
{
    const QList<Row> frame = {{1000, "0.5"}, {20000, "1e-6"}};
    QList<int> framePos;
    QList<double> frameValues;
    for (const Row &row : frame) {
        framePos.append(row.pos);
        frameValues.append(valueOf(row.p));
    }
    // The points added below lie inside the frame's ranges, so the view's geometry is the
    // frame's.
    const quorvel::PlotGeometry g =
        quorvel::computeGeometry(framePos, frameValues, QRect(0, 0, 1920, 1080), {});
    const int left = 400, right = 1100, top = 200, bottom = 600;
    const int pos1 = g.minX + int(left / g.pixPerX);
    const int pos2 = g.minX + int(right / g.pixPerX);
    const double val1 = (g.fheight - g.ymargin - top) / g.pixPerY + g.minY;
    const double val2 = (g.fheight - g.ymargin - bottom) / g.pixPerY + g.minY;
    const QByteArray onTop = pValueTextFor(val1);
    const QByteArray onBottom = pValueTextFor(val2);
    QVERIFY(!onTop.isEmpty() && !onBottom.isEmpty());
    const QByteArray aboveTop = QByteArray::number(onTop.toDouble() * (1 - 1e-9), 'g', 17);
    const QByteArray belowBottom = QByteArray::number(onBottom.toDouble() * (1 + 1e-9), 'g', 17);
    QVERIFY(valueOf(aboveTop) > val1 && valueOf(belowBottom) < val2);

    const QList<Row> inside = {
        {pos1, "0.001"}, {pos1 + 100, onTop}, {pos1 + 200, onBottom}, {pos2, "0.001"}};
    const QList<Row> outside = {{pos1 - 1, "0.001"},
                                {pos1 + 150, aboveTop},
                                {pos1 + 250, belowBottom},
                                {pos1 + 300, "-0.5"},
                                {pos2 + 1, "0.001"}};
    const QString path = writeChromosome(QStringLiteral("edges.txt"), frame + inside + outside);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, path);
    WindowProbe probe(window.get());
    QCOMPARE(Pos_list.size(), 11);
    // The view's geometry is exactly the one the bounds were worked out from.
    QCOMPARE(minX, g.minX);
    QVERIFY(pixPerX == g.pixPerX && minY == g.minY && pixPerY == g.pixPerY);
    QVERIFY(Value_list.contains(val1) && Value_list.contains(val2));

    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(right, bottom), QPoint(left, top));
    QCOMPARE(Pos_list, QList<int>({pos1, pos1 + 100, pos1 + 200, pos2}));
    QCOMPARE(Value_list, QList<double>({3.0, val1, val2, 3.0}));
    QCOMPARE(Pos_list2.size(), 11);
}

void TestNavigation::zoomIntoAnEmptyBoxKeepsTheView()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/single.txt"));
    WindowProbe probe(window.get());
    const QList<int> all = Pos_list;
    const qint64 picture = probe.pm_orig().cacheKey();
    const double scale = pixPerX;

    // Positions 550 + 644 = 1194 to 550 + 1289 = 1839 lie between the first two points.
    mouse::drag(window.get(), probe.pixmapLabel(), QPoint(100, 0), QPoint(200, 800));
    QCOMPARE(positionAt(100), 1194);
    QCOMPARE(Pos_list, all);
    QCOMPARE(Pos_list2, all);
    QCOMPARE(minX, 550);
    QCOMPARE(pixPerX, scale);
    QCOMPARE(probe.pm_orig().cacheKey(), picture);
    QCOMPARE(probe.pixmapLabel()->pixmap().cacheKey(), picture);
    QCOMPARE(globaldisplay, 0);
    QVERIFY(probe.rubberBand()->isHidden());
}

// Zoomed into the points from 10000 to 20000, whose view spans positions 9500 to 20500 and the
// values 1 to 5 widened by 0.2 on both sides: held points on those four bounds go, points
// just beyond them stay, and so does a point whose value is not a number.
void TestNavigation::removalDropsTheViewsRange()
{
    const QList<Row> zoomed = {{10000, "0.01"}, {15000, "1e-5"}, {20000, "0.1"}};
    QList<int> zoomedPos;
    QList<double> zoomedValues;
    for (const Row &row : zoomed) {
        zoomedPos.append(row.pos);
        zoomedValues.append(valueOf(row.p));
    }
    const quorvel::PlotGeometry g =
        quorvel::computeGeometry(zoomedPos, zoomedValues, QRect(0, 0, 1920, 1080), {});
    QCOMPARE(g.minX, 9500);
    QCOMPARE(g.maxX, 20500);
    const QByteArray onTop = pValueTextFor(g.maxY);
    const QByteArray onBottom = pValueTextFor(g.minY);
    QVERIFY(!onTop.isEmpty() && !onBottom.isEmpty());
    const QByteArray aboveTop = QByteArray::number(onTop.toDouble() * (1 - 1e-9), 'g', 17);
    const QByteArray belowBottom = QByteArray::number(onBottom.toDouble() * (1 + 1e-9), 'g', 17);

    // The margins left and right of the zoomed points (9500 to 10000, 20000 to 20500) hold
    // the points on the value bounds, so the zoom box leaves them out.
    const QList<Row> dropped = {{9500, "0.001"}, {9700, onTop}, {9800, onBottom}, {20500, "0.001"}};
    const QList<Row> kept = {{1000, "0.5"}, {9499, "0.001"},  {9750, aboveTop}, {9850, belowBottom},
                             {9900, "-1"},  {20501, "0.001"}, {40000, "1e-7"}};
    const QString path = writeChromosome(QStringLiteral("removal.txt"), zoomed + dropped + kept);

    DialogAnswerer answerer;
    auto window = openWindow(answerer, path);
    WindowProbe probe(window.get());
    QLabel *label = probe.pixmapLabel();
    QCOMPARE(Pos_list.size(), 14);
    QVERIFY(minX < 0); // 1000 - int(39000 * 0.05)
    const QList<int> heldPos = Pos_list;
    const QList<double> heldValues = Value_list;

    // The zoom box: from the first pixel right of 9900 to the last pixel left of 20500.
    int left = 0;
    while (positionAt(left) <= 9900)
        ++left;
    int right = label->width();
    while (positionAt(right) >= 20500)
        --right;
    mouse::drag(window.get(), label, QPoint(left, 0), QPoint(right, label->height()));
    QCOMPARE(Pos_list, zoomedPos);
    QCOMPARE(minX, 9500);
    QVERIFY(minY == g.minY && maxY == g.maxY);
    QCOMPARE(Pos_list2, heldPos);

    probe.button("removeButton")->click();
    QList<int> remainingPos;
    QList<double> remainingValues;
    for (qsizetype i = 0; i < heldPos.size(); ++i) {
        const bool goes = std::any_of(zoomed.begin(), zoomed.end(),
                                      [&](const Row &r) { return r.pos == heldPos[i]; }) ||
                          std::any_of(dropped.begin(), dropped.end(),
                                      [&](const Row &r) { return r.pos == heldPos[i]; });
        if (!goes) {
            remainingPos.append(heldPos[i]);
            remainingValues.append(heldValues[i]);
        }
    }
    QCOMPARE(remainingPos, QList<int>({1000, 9499, 9750, 9850, 9900, 20501, 40000}));
    QCOMPARE(Pos_list, remainingPos);
    QVERIFY(reference::sameValues(Value_list, remainingValues));
    QCOMPARE(Pos_list2, remainingPos);
    QVERIFY(reference::sameValues(Value_list2, remainingValues));
    // The view shows every remaining point, no longer zoomed.
    QCOMPARE(minX, 1000 - 1950);
    QCOMPARE(globaldisplay, 0);
    QCOMPARE(label->pixmap().cacheKey(), probe.pm_orig().cacheKey());

    // An unzoom does not bring the removed points back.
    probe.button("remainingButton")->click();
    QCOMPARE(Pos_list, remainingPos);
    QCOMPARE(Pos_list2, remainingPos);

    // With minX negative a removal does nothing at all, not even a redraw.
    const qint64 picture = probe.pm_orig().cacheKey();
    probe.button("removeButton")->click();
    QCOMPARE(Pos_list, remainingPos);
    QCOMPARE(Pos_list2, remainingPos);
    QCOMPARE(minX, -950);
    QCOMPARE(probe.pm_orig().cacheKey(), picture);
}

void TestNavigation::removingEveryPointShowsAnEmptyView()
{
    DialogAnswerer answerer;
    auto window = openWindow(answerer, testData("app/three.txt"));
    WindowProbe probe(window.get());
    QLabel *label = probe.pixmapLabel();

    mouse::drag(window.get(), label, QPoint(548, 100), QPoint(588, 700));
    QCOMPARE(Pos_list, threePositions[1]);
    QCOMPARE(minX, 27500);
    QCOMPARE(maxX, 522500);

    // Not zoomed and minX not negative: every point goes. The x range stays.
    probe.button("removeButton")->click();
    QVERIFY(Pos_list.isEmpty());
    QVERIFY(Value_list.isEmpty());
    QVERIFY(Pos_list2.isEmpty());
    QVERIFY(Value_list2.isEmpty());
    QCOMPARE(minX, 27500);
    QCOMPARE(maxX, 522500);
    QCOMPARE(globaldisplay, 0);
    QCOMPARE(probe.pm_orig().size(), QSize(1536, 810));
    QCOMPARE(label->pixmap().cacheKey(), probe.pm_orig().cacheKey());
    const QImage empty = probe.pm_orig().toImage();

    // A box over the empty view, then an unzoom: the same empty view.
    mouse::drag(window.get(), label, QPoint(100, 100), QPoint(900, 700));
    QVERIFY(Pos_list.isEmpty());
    probe.button("remainingButton")->click();
    QVERIFY(Pos_list.isEmpty());
    QCOMPARE(minX, 27500);
    QCOMPARE(maxX, 522500);
    QCOMPARE(probe.pm_orig().toImage(), empty);

    // "&Global" goes back as usual, and picking the chromosome again reads it anew.
    probe.button("globalFileButton")->click();
    QCOMPARE(globaldisplay, 1);
    QCOMPARE(label->pixmap().cacheKey(), probe.globalmap().cacheKey());
    mouse::drag(window.get(), label, QPoint(548, 100), QPoint(588, 700));
    QCOMPARE(Pos_list, threePositions[1]);
    QCOMPARE(Pos_list2, threePositions[1]);
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
