// The plot geometry: ranges, margins, picture size and scales, and the mapping between data
// and pixels in both directions.

#include "plotgeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace quorvel;

namespace {

constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();
const QRect kScreen(0, 0, 1920, 1080);

PlotGeometry geometryOf(const QList<int> &pos, const QList<double> &value,
                        const QRect &screen = kScreen, const PlotGeometry &previous = {})
{
    return computeGeometry(pos, value, screen, previous);
}

} // namespace

class TestGeometry : public QObject
{
    Q_OBJECT

private slots:
    void screenExample();
    void mappingRoundTrip();
    void xRange_data();
    void xRange();
    void emptyListKeepsPreviousXRange();
    void zeroSpansAreWidened();
    void hugePositionsStayInIntRange();
    void pixelsAreClampedToSafeRange_data();
    void pixelsAreClampedToSafeRange();
    void backMappingWithoutScale();
    void pixelsInBulk_data();
    void pixelsInBulk();
};

// Points (1000, 2.0) and (3000, 6.0) on the 1920 x 1080 screen the program reads.
void TestGeometry::screenExample()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2(screen.size() == QSize(1920, 1080),
             "run with QT_QPA_PLATFORM=offscreen:configfile=tests/data/screen-1920x1080.json");

    const PlotGeometry g = geometryOf({1000, 3000}, {2.0, 6.0}, screen);
    QCOMPARE(g.realMinX, 1000);
    QCOMPARE(g.realMaxX, 3000);
    QCOMPARE(g.realMaxY, 6.0);
    QCOMPARE(g.minX, 900); // marX = 2000 * 0.05 = 100
    QCOMPARE(g.maxX, 3100);
    QCOMPARE(g.minY, 1.8); // marY = 4 * 0.05 = 0.2
    QCOMPARE(g.maxY, 6.2);
    QCOMPARE(g.fwidth, 1536); // 0.8 * 1920
    QCOMPARE(g.fheight, 810); // 0.75 * 1080
    QCOMPARE(g.ymargin, 0);
    QCOMPARE(g.pixPerX, 1536.0 / 2200);
    QCOMPARE(g.pixPerY, 810 / 4.4);

    QCOMPARE(g.pixelX(1000), 69); // trunc(100 * 0.698...) = 69
    QCOMPARE(g.pixelY(2.0), 774); // 810 - trunc(0.2 * 184.09...) = 810 - 36
    QCOMPARE(g.pixelX(3000), 1466);
    QCOMPARE(g.pixelY(6.0), 37);

    QCOMPARE(g.positionAt(69), 998); // 900 + trunc(69 / 0.698...) = 900 + 98
    const double back = g.valueAt(774);
    QVERIFY2(back < 2.0 && back > 2.0 - 1 / g.pixPerY, qPrintable(QString::number(back, 'g', 17)));
}

// A point drawn at a pixel maps back to data never above its own and at most one pixel's
// worth below it (one unit more for the integer position).
void TestGeometry::mappingRoundTrip()
{
    std::mt19937 rng(1);
    for (int round = 0; round < 200; ++round) {
        std::uniform_int_distribution<int> start(-1'000'000, 1'000'000);
        std::uniform_int_distribution<int> length(2, round % 2 ? 50 : 300'000'000);
        const int x1 = start(rng);
        const int xN = x1 + length(rng);
        std::uniform_real_distribution<double> vals(0, round % 3 ? 12 : 0.001);
        const double v1 = vals(rng);
        const double v2 = v1 + vals(rng) + 1e-6;
        const PlotGeometry g = geometryOf({x1, xN}, {v1, v2});

        std::uniform_int_distribution<int> inX(x1, xN);
        std::uniform_real_distribution<double> inY(v1, v2);
        for (int i = 0; i < 50; ++i) {
            const int p = inX(rng);
            const double v = inY(rng);
            const int px = g.pixelX(p);
            const int py = g.pixelY(v);
            QVERIFY(px >= 0 && px <= g.fwidth && py >= 0 && py <= g.fheight);
            const int backP = g.positionAt(px);
            QVERIFY2(backP <= p && backP >= p - 1 / g.pixPerX - 1,
                     qPrintable(QStringLiteral("%1 -> %2 -> %3").arg(p).arg(px).arg(backP)));
            const double backV = g.valueAt(py);
            const double slack = 1e-9 * (std::abs(v) + 1);
            QVERIFY2(backV <= v + slack && backV >= v - 1 / g.pixPerY - slack,
                     qPrintable(QStringLiteral("%1 -> %2 -> %3").arg(v).arg(py).arg(backV)));
        }
    }
}

void TestGeometry::xRange_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QList<int>>("pos");
    QTest::addColumn<int>("minX");
    QTest::addColumn<int>("maxX");
    QTest::addColumn<int>("firstPixel");
    QTest::addColumn<int>("lastPixel");

    // 19 * 0.05 = 0.95 truncates to no margin: the ends lie on the picture's edges.
    QTest::newRow("span 19, exact scale")
        << kScreen << QList<int>{100, 119} << 100 << 119 << 0 << 1536;
    QTest::newRow("span 19, inexact scale")
        << QRect(0, 0, 1250, 1080) << QList<int>{100, 119} << 100 << 119 << 0 << 999;
    // The ends of the list give the range, not its smallest and largest entries.
    QTest::newRow("unordered") << kScreen << QList<int>{500, 100, 900} << 480 << 920 << 69 << 1466;
    QTest::newRow("negative minX")
        << kScreen << QList<int>{10, 500, 990} << -39 << 1039 << 69 << 1466;
    QTest::newRow("descending") << kScreen << QList<int>{3000, 1000} << 3100 << 900 << 69 << 1466;
}

void TestGeometry::xRange()
{
    QFETCH(QRect, screen);
    QFETCH(QList<int>, pos);
    QFETCH(int, minX);
    QFETCH(int, maxX);
    QFETCH(int, firstPixel);
    QFETCH(int, lastPixel);

    const PlotGeometry g = geometryOf(pos, QList<double>(pos.size(), 1.0), screen);
    QCOMPARE(g.minX, minX);
    QCOMPARE(g.maxX, maxX);
    QCOMPARE(g.realMinX, pos.first());
    QCOMPARE(g.realMaxX, pos.last());
    QCOMPARE(g.pixelX(pos.first()), firstPixel);
    QCOMPARE(g.pixelX(pos.last()), lastPixel);
    if (QByteArray(QTest::currentDataTag()) == "unordered")
        QCOMPARE(g.pixelX(100), -1326); // left of the picture
}

void TestGeometry::emptyListKeepsPreviousXRange()
{
    const PlotGeometry previous = geometryOf({1000, 3000}, {2.0, 6.0});
    const PlotGeometry g = geometryOf({}, {}, kScreen, previous);
    QCOMPARE(g.minX, 900);
    QCOMPARE(g.maxX, 3100);
    QCOMPARE(g.realMinX, 1000);
    QCOMPARE(g.realMaxX, 3000);
    QCOMPARE(g.pixPerX, previous.pixPerX);
    // The value range keeps its starting values.
    QCOMPARE(g.realMaxY, -9999999.9);
    QCOMPARE(g.minY, 10999999.89);
    QCOMPARE(g.maxY, -10999999.89);
    QVERIFY(g.pixPerY < 0);
    QCOMPARE(g.fwidth, 1536);
    QCOMPARE(g.fheight, 810);

    // Before any view: the initial range -1 .. 0.
    const PlotGeometry first = geometryOf({}, {});
    QCOMPARE(first.minX, -1);
    QCOMPARE(first.maxX, 0);
    QCOMPARE(first.pixPerX, 1536.0);

    // A previous range of zero span is widened like any other.
    PlotGeometry flat;
    flat.minX = flat.maxX = 50;
    const PlotGeometry widened = geometryOf({}, {}, kScreen, flat);
    QCOMPARE(widened.minX, 49);
    QCOMPARE(widened.maxX, 51);
}

void TestGeometry::zeroSpansAreWidened()
{
    // One point: both spans are zero.
    const PlotGeometry one = geometryOf({500}, {3.0});
    QCOMPARE(one.minX, 499);
    QCOMPARE(one.maxX, 501);
    QCOMPARE(one.minY, 2.0);
    QCOMPARE(one.maxY, 4.0);
    QCOMPARE(one.realMaxY, 3.0);
    QCOMPARE(one.pixPerX, 768.0);
    QCOMPARE(one.pixPerY, 405.0);
    QCOMPARE(one.pixelX(500), 768);
    QCOMPARE(one.pixelY(3.0), 405);
    QCOMPARE(one.positionAt(768), 500);

    // Equal values at different positions: only the value span is widened.
    const PlotGeometry level = geometryOf({0, 1000}, {5.0, 5.0});
    QCOMPARE(level.minX, -50);
    QCOMPARE(level.maxX, 1050);
    QCOMPARE(level.minY, 4.0);
    QCOMPARE(level.maxY, 6.0);

    // Points at one position with different values: only the x span.
    const PlotGeometry column = geometryOf({7, 7, 7}, {1.0, 2.0, 3.0});
    QCOMPARE(column.minX, 6);
    QCOMPARE(column.maxX, 8);
    QCOMPARE(column.minY, 0.9);
    QCOMPARE(column.maxY, 3.1);

    // Values that are not numbers are passed over.
    const PlotGeometry withNan = geometryOf({1, 2, 3}, {2.0, std::nan(""), 2.0});
    QCOMPARE(withNan.minY, 1.0);
    QCOMPARE(withNan.maxY, 3.0);
}

void TestGeometry::hugePositionsStayInIntRange()
{
    // The span does not fit an int; the margins would take the ends beyond it.
    const PlotGeometry wide = geometryOf({kIntMin + 1, kIntMax}, {1.0, 2.0});
    QCOMPARE(wide.minX, kIntMin);
    QCOMPARE(wide.maxX, kIntMax);
    QVERIFY(wide.pixPerX > 0 && std::isfinite(wide.pixPerX));
    QCOMPARE(wide.pixelX(kIntMin), 0);
    QVERIFY(wide.pixelX(kIntMax) >= 1535 && wide.pixelX(kIntMax) <= 1536);
    QCOMPARE(wide.positionAt(0), kIntMin);
    QVERIFY(wide.positionAt(1536) >= kIntMax - 3);
    QCOMPARE(wide.positionAt(100000), kIntMax);
    QCOMPARE(wide.positionAt(-100000), kIntMin);

    const PlotGeometry top = geometryOf({kIntMax}, {1.0});
    QCOMPARE(top.minX, kIntMax - 1);
    QCOMPARE(top.maxX, kIntMax);
    QCOMPARE(top.pixelX(kIntMax), 1536);

    const PlotGeometry bottom = geometryOf({kIntMin, kIntMin}, {1.0, 1.0});
    QCOMPARE(bottom.minX, kIntMin);
    QCOMPARE(bottom.maxX, kIntMin + 1);
}

void TestGeometry::pixelsAreClampedToSafeRange_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("side"); // 0: the exact pixel 800; -1: above the picture; 1: below

    // A narrow value range (minY 1, 1e11 pixels per unit) puts other values far off the
    // picture, beyond what an int holds.
    QTest::newRow("inside") << 1.0000000001 << 0; // 810 - trunc(10.0000008)
    QTest::newRow("far above") << 7.3 << -1;
    QTest::newRow("far below") << -5.0 << 1;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << -1;
    QTest::newRow("not a number") << std::nan("") << 1;
}

void TestGeometry::pixelsAreClampedToSafeRange()
{
    QFETCH(double, value);
    QFETCH(int, side);

    PlotGeometry g;
    g.fwidth = 1536;
    g.fheight = 810;
    g.minX = 0;
    g.minY = 1.0;
    g.pixPerY = 1e11;
    const int y = g.pixelY(value);
    const int limit = 16'000'000;
    if (side == 0)
        QCOMPARE(y, 800);
    else if (side < 0)
        QVERIFY2(y >= -limit && y < -limit / 2, qPrintable(QString::number(y)));
    else
        QVERIFY2(y <= limit && y > limit / 2, qPrintable(QString::number(y)));

    g.pixPerX = 1e9;
    QCOMPARE(g.pixelX(kIntMax), limit);
    g.pixPerX = -1e9;
    QCOMPARE(g.pixelX(kIntMax), -limit);
    g.pixPerX = std::nan("");
    QCOMPARE(g.pixelX(5), -limit);
}

void TestGeometry::backMappingWithoutScale()
{
    // The initial geometry has no scale yet: the back mapping gives the range's start.
    const PlotGeometry g;
    QCOMPARE(g.positionAt(100), -1);
    QCOMPARE(g.valueAt(100), 0.0);
}

void TestGeometry::pixelsInBulk_data()
{
    QTest::addColumn<double>("pixPerX");
    QTest::addColumn<double>("pixPerY");

    QTest::newRow("a screen's scales") << 1536.0 / 3e9 << 810 / 30.0;
    QTest::newRow("huge scales, clamped") << 1e9 << 1e11;
    QTest::newRow("negative scales") << -3.5 << -250.0;
    QTest::newRow("scales not numbers") << std::nan("") << std::nan("");
    QTest::newRow("infinite scales")
        << std::numeric_limits<double>::infinity() << -std::numeric_limits<double>::infinity();
}

// The mapping of many points at once gives every point's pixels as the mapping of one point
// does: values and positions at the clamp's edges, infinities, NaN, signed zeros, and every
// count up to a few, so that the last odd point is taken too.
void TestGeometry::pixelsInBulk()
{
    QFETCH(double, pixPerX);
    QFETCH(double, pixPerY);

    const PlotGeometry g{.fwidth = 1536,
                         .fheight = 810,
                         .minX = -1000,
                         .minY = 0.25,
                         .pixPerX = pixPerX,
                         .pixPerY = pixPerY,
                         .ymargin = 3};

    const double inf = std::numeric_limits<double>::infinity();
    const double limit = 16e6;
    QList<int> pos{kIntMin, kIntMax, 0, -1000, -999, 1, 7, 123456789, -123456789};
    QList<double> value{inf,  -inf,         std::nan(""), -0.0,      0.0,   0.25,
                        1e300, -1e300,      7.3,          0.2500001, limit, -limit,
                        5e-324, 1e-10,      3.999999999}; // (values by the pixel's edges)
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> anyPos(kIntMin, kIntMax);
    std::uniform_real_distribution<double> anyValue(-40, 400);
    while (pos.size() < 101)
        pos << anyPos(rng);
    while (value.size() < pos.size())
        value << anyValue(rng);
    std::shuffle(value.begin(), value.end(), rng);

    const int n = int(pos.size());
    for (const int count : {0, 1, 2, 3, 4, 5, n}) {
        QList<int> x(count + 1, -7);
        QList<int> y(count + 1, -7);
        g.pixels(pos.constData(), value.constData(), count, x.data(), y.data());
        for (int i = 0; i < count; ++i) {
            QCOMPARE(x[i], g.pixelX(pos[i]));
            QCOMPARE(y[i], g.pixelY(value[i]));
        }
        QCOMPARE(x[count], -7); // nothing written past the count
        QCOMPARE(y[count], -7);
    }
}

QTEST_MAIN(TestGeometry)
#include "tst_geometry.moc"
