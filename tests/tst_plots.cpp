// The genome-wide and the regional picture: what is drawn where, in which colour, and that
// the points written straight into the image give the very picture QPainter draws.

#include "manhattanplot.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <random>

using namespace quorvel;

namespace {

constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kRed = qRgb(255, 50, 50);
constexpr QRgb kGrey = qRgb(50, 50, 50);
constexpr QRgb kBlue = qRgb(50, 50, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kLevelColours[] = {qRgb(25, 180, 25), qRgb(140, 140, 140), qRgb(170, 170, 170),
                                  qRgb(200, 200, 200), qRgb(230, 230, 230)};
constexpr double kLevels[] = {7.3, 6, 5, 4, 3};

// A picture of w x h pixels in which position p lies on x = p - minX and value v on
// y = h - trunc(v * pixPerY).
PlotGeometry pixelGeometry(int w, int h, int minX = 0, double pixPerY = 10)
{
    PlotGeometry g;
    g.fwidth = w;
    g.fheight = h;
    g.minX = minX;
    g.maxX = minX + w;
    g.pixPerX = 1;
    g.minY = 0;
    g.maxY = h / pixPerY;
    g.pixPerY = pixPerY;
    g.realMinX = minX;
    g.realMaxX = minX + w;
    g.realMaxY = h / pixPerY;
    return g;
}

// A value that pixelGeometry(.., .., .., 10) puts on row y.
double valueOnRow(const PlotGeometry &g, int y)
{
    const int k = g.fheight - y;
    return (k + (k >= 0 ? 0.5 : -0.5)) / g.pixPerY;
}

QString firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return QStringLiteral("size or format differs");
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel (%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
        }
    }
    return QString();
}

int countExact(const QImage &img, const QRect &area, QRgb colour)
{
    int n = 0;
    const QRect r = area & img.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += img.pixel(x, y) == colour;
    return n;
}

// True when px is `colour` laid over white with a coverage of at least 15 %, as antialiased
// text leaves it.
bool isTint(QRgb px, QRgb colour)
{
    const double c[3] = {255.0 - qRed(colour), 255.0 - qGreen(colour), 255.0 - qBlue(colour)};
    const double p[3] = {255.0 - qRed(px), 255.0 - qGreen(px), 255.0 - qBlue(px)};
    const double cover =
        (p[0] * c[0] + p[1] * c[1] + p[2] * c[2]) / (c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (cover < 0.15)
        return false;
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i] - cover * c[i]) > 4)
            return false;
    return true;
}

// The tinted pixels of an area: how many, and their mean x and largest y.
struct Tint
{
    int count = 0;
    double meanX = 0;
    int maxY = -1;
};

Tint tintIn(const QImage &img, const QRect &area, QRgb colour)
{
    Tint t;
    const QRect r = area & img.rect();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (isTint(img.pixel(x, y), colour)) {
                ++t.count;
                t.meanX += x;
                t.maxY = std::max(t.maxY, y);
            }
        }
    }
    if (t.count)
        t.meanX /= t.count;
    return t;
}

RunTable runTable(const QStringList &tags, const QList<int> &starts)
{
    RunTable runs;
    runs.tag = tags;
    for (int k = 0; k < tags.size(); ++k) {
        runs.startIndex << k;
        runs.endIndex << k;
        runs.startValue << starts[k];
        runs.endValue << starts[k];
        runs.colorValue << (k % 2 == 0 ? 255 : 50);
    }
    return runs;
}

} // namespace

Q_DECLARE_METATYPE(QList<int>)

class TestPlots : public QObject
{
    Q_OBJECT

private slots:
    void directEqualsPainter_data();
    void directEqualsPainter();
    void manyLabelsEqualPainter_data();
    void manyLabelsEqualPainter();
    void colourChangeWithoutLabel();
    void genomeRunColoursAndLabels();
    void singlePointRunHasNoVisibleLabel();
    void significanceLines_data();
    void significanceLines();
    void levelsOutsideRange();
    void redStretch_data();
    void redStretch();
    void lineModeSegmentColours();
    void onePoint();
    void titlesAndPositionLabelsPlaced();
    void groupThousands_data();
    void groupThousands();
    void texts();
    void degenerateInput();
};

void TestPlots::directEqualsPainter_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<bool>("stripes");
    QTest::addColumn<int>("unitsPerPixel");
    QTest::addColumn<int>("seed");

    QTest::newRow("genome, pen 2, any order, lines on") << "genome" << false << true << 1 << 1;
    QTest::newRow("genome, pen 2, any order, lines off") << "genome" << false << false << 1 << 2;
    QTest::newRow("genome, pen 2, file order") << "genome" << true << true << 1 << 3;
    QTest::newRow("genome, pen 2, file order, 4 units a pixel")
        << "genome" << true << true << 4 << 4;
    QTest::newRow("genome, pen 2, any order, 4 units a pixel")
        << "genome" << false << false << 4 << 5;
    QTest::newRow("regional dots, pen 4, any order") << "dots" << false << true << 1 << 6;
    QTest::newRow("regional dots, pen 4, lines off") << "dots" << true << false << 1 << 7;
    QTest::newRow("regional joined, pen 4") << "lines" << false << true << 1 << 8;
}

// Thousands of points over a small picture, many on its edges and just outside it, some far
// away or not numbers at all: the fast drawing must give QPainter's picture, pixel for pixel.
void TestPlots::directEqualsPainter()
{
    QFETCH(QString, kind);
    QFETCH(bool, ordered);
    QFETCH(bool, stripes);
    QFETCH(int, unitsPerPixel);
    QFETCH(int, seed);

    const int w = 160;
    const int h = 120;
    PlotGeometry g = pixelGeometry(w, h, 1000);
    g.pixPerX = 1.0 / unitsPerPixel;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> within(0, unitsPerPixel - 1);
    std::uniform_int_distribution<int> anyX(-4, w + 4);
    std::uniform_int_distribution<int> anyY(-4, h + 4);

    QList<int> xs;
    QList<int> ys;
    const int edgeX[] = {-3, -2, -1, 0, 1, 2, w - 3, w - 2, w - 1, w, w + 1, w + 2};
    const int edgeY[] = {-3, -2, -1, 0, 1, 2, h - 3, h - 2, h - 1, h, h + 1, h + 2};
    for (const int x : edgeX) {
        for (const int y : edgeY) {
            xs << x << x << anyX(rng);
            ys << y << anyY(rng) << y;
        }
    }
    while (xs.size() < 4000) {
        xs << anyX(rng);
        ys << anyY(rng);
    }
    if (ordered)
        std::sort(xs.begin(), xs.end());
    // (Sorting x alone keeps each point's row random.)

    QList<int> pos;
    QList<double> value;
    for (qsizetype i = 0; i < xs.size(); ++i) {
        pos << g.minX + xs[i] * unitsPerPixel + (xs[i] >= 0 ? within(rng) : 0);
        value << valueOnRow(g, ys[i]);
        QCOMPARE(g.pixelX(pos.last()), xs[i]);
        QCOMPARE(g.pixelY(value.last()), ys[i]);
    }
    // Far off the picture, or no number at all.
    const double inf = std::numeric_limits<double>::infinity();
    const int far[] = {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    const double farValue[] = {inf, -inf, std::nan(""), 1e300, 5.0};
    for (int i = 0; i < 10; ++i) {
        const qsizetype at = std::uniform_int_distribution<qsizetype>(0, pos.size())(rng);
        pos.insert(at, i < 2 ? far[i] : g.minX + anyX(rng) * unitsPerPixel);
        value.insert(at, farValue[i % 5]);
    }

    QImage painted;
    QImage direct;
    if (kind == "genome") {
        // Runs whose starts are out of order and whose tags repeat, so that colours and
        // labels change often and labels fall between points.
        QList<int> starts;
        for (const double at : {0.0, 0.5, 0.2, 0.8, 0.35, 0.65, 0.9})
            starts << g.minX + int(at * w) * unitsPerPixel + within(rng);
        if (ordered)
            std::sort(starts.begin(), starts.end());
        const RunTable runs = runTable({"1", "2", "1", "X", "2", "Y", "Y"}, starts);
        const int n = int(pos.size());
        painted = drawGenomePlot(pos, value, n, g, runs, stripes, "f.txt", PointDrawing::Painter);
        direct = drawGenomePlot(pos, value, n, g, runs, stripes, "f.txt", PointDrawing::Direct);
        QVERIFY(countExact(painted, painted.rect(), kRed) > 300);
        QVERIFY(countExact(painted, painted.rect(), kGrey) > 300);
    } else {
        const QString from = QString::number(g.minX + 40);
        const QString to = QString::number(g.minX + 100);
        const bool line = kind == "lines";
        painted = drawRegionPlot(
            pos, value, int(pos.size()), g,
            RegionStyle{.stripes = stripes, .line = line, .startText = from, .endText = to},
            PointDrawing::Painter);
        direct = drawRegionPlot(
            pos, value, int(pos.size()), g,
            RegionStyle{.stripes = stripes, .line = line, .startText = from, .endText = to},
            PointDrawing::Direct);
        QVERIFY(countExact(painted, painted.rect(), kRed) > 300);
        QVERIFY(countExact(painted, painted.rect(), kBlue) > 300);
    }
    QCOMPARE(painted.size(), QSize(w, h));
    const QString difference = firstDifference(direct, painted);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestPlots::manyLabelsEqualPainter_data()
{
    QTest::addColumn<int>("runCount");
    QTest::addColumn<int>("longestRun"); // points in a run: 1 to longestRun
    QTest::addColumn<int>("step");       // positions between points; 0: any order
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<int>("seed");

    const QStringList ids{"rs1", "rs22", "rs333", "rs4444", "rs55555", "rs666666"};
    const QStringList wide{"é", "Ünterschied", "染色体", "😀x", "\u0301", "ﬁ", "中1", "X"};
    // Every point a run of its own, as an id column taken for the chromosome gives: thousands
    // of labels one pixel or less apart, all 0 pixels wide.
    QTest::newRow("one point a run, ids") << 3000 << 1 << 1 << ids << 1;
    QTest::newRow("one point a run, 5 positions apart") << 600 << 1 << 5 << ids << 2;
    // Runs of one to four points: labels 0 to a few pixels wide, overlapping their
    // neighbours, in alternating colours.
    QTest::newRow("short runs, ids") << 800 << 4 << 2 << ids << 3;
    QTest::newRow("short runs, non-ASCII tags") << 800 << 4 << 3 << wide << 4;
    QTest::newRow("one point a run, non-ASCII tags") << 1500 << 1 << 1 << wide << 5;
    // Tags repeating in neighbouring runs (no label between them) and positions in any
    // order: rectangles of negative width, and labels beside the picture.
    QTest::newRow("any order, repeated tags") << 700 << 3 << 0 << QStringList{"1", "1", "2"} << 6;
    QTest::newRow("any order, non-ASCII tags") << 700 << 2 << 0 << wide << 7;
}

// Thousands of chromosome labels, most of them drawn over each other or into rectangles too
// narrow to show anything: the picture must be the one the label-by-label drawing gives.
void TestPlots::manyLabelsEqualPainter()
{
    QFETCH(int, runCount);
    QFETCH(int, longestRun);
    QFETCH(int, step);
    QFETCH(QStringList, tags);
    QFETCH(int, seed);

    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> length(1, longestRun);
    std::uniform_int_distribution<int> anyPosition(-200, 3200);
    std::uniform_int_distribution<int> anyTag(0, int(tags.size()) - 1);
    QList<int> pos;
    QList<double> value;
    RunTable runs;
    int x = 1;
    for (int k = 0; k < runCount; ++k) {
        // Now and then a long run, whose label shows.
        const int points = k % 97 == 50 ? 40 : length(rng);
        runs.tag << tags[anyTag(rng)];
        runs.startIndex << int(pos.size());
        runs.colorValue << (k % 2 == 0 ? 255 : 50);
        for (int i = 0; i < points; ++i) {
            const int at = step > 0 ? x : anyPosition(rng);
            if (i == 0)
                runs.startValue << at;
            pos << at;
            value << 1 + (pos.size() % 13) * 0.5;
            x += step;
        }
        runs.endIndex << int(pos.size()) - 1;
        runs.endValue << pos.last();
    }
    // A picture narrower than the positions: several runs share a pixel column.
    PlotGeometry g = pixelGeometry(400, 160, step > 0 ? 0 : -200);
    g.pixPerX = 400.0 / (step > 0 ? x + 1 : 3400);

    const int n = int(pos.size());
    const QImage painted =
        drawGenomePlot(pos, value, n, g, runs, true, "f.txt", PointDrawing::Painter);
    const QImage direct =
        drawGenomePlot(pos, value, n, g, runs, true, "f.txt", PointDrawing::Direct);
    // Labels were drawn at all (those of the long runs): text in a run's colour along the
    // bottom.
    QVERIFY(tintIn(painted, QRect(0, 140, 400, 20), kRed).count +
                tintIn(painted, QRect(0, 140, 400, 20), kGrey).count >
            0);
    const QString difference = firstDifference(direct, painted);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Two runs with one tag and different colours meet inside one pixel column: no label is
// drawn between them, and the second run's dots cover the first run's.
void TestPlots::colourChangeWithoutLabel()
{
    PlotGeometry g = pixelGeometry(40, 40);
    g.pixPerX = 0.1; // positions 200 to 209 share column 20
    const RunTable runs = runTable({"1", "Y", "Y"}, {0, 100, 205}); // codes 255, 50, 255
    QList<int> pos;
    QList<double> value;
    for (const int p : {201, 206}) {
        for (int y = 22; y < 32; ++y) { // below the title
            pos << p;
            value << valueOnRow(g, y);
        }
    }
    for (const PointDrawing mode : {PointDrawing::Direct, PointDrawing::Painter}) {
        const QImage img = drawGenomePlot(pos, value, int(pos.size()), g, runs, false, "", mode);
        QCOMPARE(countExact(img, QRect(19, 21, 2, 11), kRed), 22);
    }
}

// Three runs tagged 1, 2 and 3 with codes 255, 50, 255.
void TestPlots::genomeRunColoursAndLabels()
{
    const PlotGeometry g = pixelGeometry(400, 300, 0, 30);
    const RunTable runs = runTable({"1", "2", "3"}, {20, 140, 260});
    QList<int> pos;
    QList<double> value;
    for (int run = 0; run < 3; ++run) {
        for (int p = 20 + 120 * run; p <= 120 + 120 * run; p += 5) {
            pos << p;
            value << 5 + (p % 7) * 0.4;
        }
    }
    for (const PointDrawing mode : {PointDrawing::Direct, PointDrawing::Painter}) {
        const QImage img =
            drawGenomePlot(pos, value, int(pos.size()), g, runs, false, "f.txt", mode);
        for (qsizetype i = 0; i < pos.size(); ++i) {
            const QRgb colour = pos[i] < 140 ? kRed : (pos[i] < 260 ? kGrey : kRed);
            const int x = g.pixelX(pos[i]);
            const int y = g.pixelY(value[i]);
            // A dot two pixels wide: the pixel and its neighbours above and to the left.
            QCOMPARE(img.pixel(x, y), colour);
            QCOMPARE(img.pixel(x - 1, y - 1), colour);
            QCOMPARE(img.pixel(x + 1, y + 1), kWhite);
        }
        // Each label in its run's colour, centred under the run's stretch at the bottom.
        const QRgb colours[] = {kRed, kGrey, kRed};
        for (int run = 0; run < 3; ++run) {
            const QRect under(20 + 120 * run, 270, 101, 30);
            const Tint own = tintIn(img, under, colours[run]);
            QVERIFY2(own.count > 10, qPrintable(QString::number(run)));
            QCOMPARE(tintIn(img, under, colours[(run + 1) % 2]).count, 0);
            QVERIFY(std::abs(own.meanX - (70 + 120 * run)) < 4);
            QVERIFY(own.maxY >= 290);
        }
        QCOMPARE(countExact(img, QRect(0, 230, 15, 70), kWhite), 15 * 70);
        QCOMPARE(countExact(img, QRect(365, 230, 35, 70), kWhite), 35 * 70);
    }
}

// A run of one point gets a label rectangle of width 0; tags are compared as texts, so the
// third run, tagged 1 again, is labelled too.
void TestPlots::singlePointRunHasNoVisibleLabel()
{
    const PlotGeometry g = pixelGeometry(400, 300, 0, 30);
    const RunTable runs = runTable({"1", "22", "1"}, {20, 200, 260});
    QList<int> pos{20, 60, 100, 140, 200, 260, 300, 340};
    const QList<double> value(pos.size(), 6.0);
    const QImage img =
        drawGenomePlot(pos, value, int(pos.size()), g, runs, false, "f.txt", PointDrawing::Direct);
    QCOMPARE(tintIn(img, QRect(0, 250, 400, 50), kGrey).count, 0);
    QVERIFY(tintIn(img, QRect(20, 270, 121, 30), kRed).count > 5);
    QVERIFY(tintIn(img, QRect(260, 270, 81, 30), kRed).count > 5);
    QCOMPARE(img.pixel(200, g.pixelY(6.0)), kGrey);
}

void TestPlots::significanceLines_data()
{
    QTest::addColumn<bool>("genome");
    QTest::addColumn<int>("level");
    for (const bool genome : {true, false}) {
        for (int i = 0; i < 5; ++i) {
            QTest::addRow("%s %g", genome ? "genome" : "regional", kLevels[i]) << genome << i;
        }
    }
}

// Each line across the picture at its level's row, in its colour, with its label standing on
// it at the left edge; nothing of it with the lines off.
void TestPlots::significanceLines()
{
    QFETCH(bool, genome);
    QFETCH(int, level);

    const PlotGeometry g = pixelGeometry(400, 300, 0, 30);
    const int y = g.pixelY(kLevels[level]); // 300 - trunc(level * 30)
    const QRgb colour = kLevelColours[level];
    const QRect label(0, y - 16, 30, 15);
    for (const bool stripes : {true, false}) {
        const QImage img = genome ? drawGenomePlot({}, {}, 0, g, runTable({"1"}, {0}), stripes,
                                                   "f.txt", PointDrawing::Direct)
                                  : drawRegionPlot({}, {}, 0, g, RegionStyle{.stripes = stripes},
                                                   PointDrawing::Direct);
        if (stripes) {
            // A line two pixels thick: the row and the one above it.
            QCOMPARE(countExact(img, QRect(0, y - 1, 400, 2), colour), 800);
            QCOMPARE(countExact(img, QRect(40, y + 1, 300, 1), kWhite), 300);
            QCOMPARE(countExact(img, QRect(40, y - 2, 300, 1), kWhite), 300);
            QVERIFY(tintIn(img, label, colour).count > 3);
            QVERIFY(tintIn(img, label, colour).maxY >= y - 4);
        } else {
            QCOMPARE(countExact(img, QRect(0, y - 1, 400, 2), kWhite), 800);
            QCOMPARE(countExact(img, label, kWhite), 30 * 15);
        }
    }
}

void TestPlots::levelsOutsideRange()
{
    // Values 1.8 to 6.2: the 7.3 line lies above the picture, the 6 line inside.
    PlotGeometry g = computeGeometry({1000, 3000}, {2.0, 6.0}, QRect(0, 0, 500, 400), {});
    QImage img =
        drawGenomePlot({1000, 3000}, {2.0, 6.0}, 2, g, runTable({"1"}, {1000}), true, "f.txt");
    QCOMPARE(countExact(img, img.rect(), kLevelColours[0]), 0);
    QCOMPARE(img.pixel(390, g.pixelY(6)), kLevelColours[1]);

    // A value range so narrow that every level lies millions of pixels away.
    g.minY = 1.0;
    g.maxY = 1.0 + 1e-9;
    g.pixPerY = g.fheight / 1e-9;
    for (const bool genome : {true, false}) {
        img = genome ? drawGenomePlot({1000}, {1.0}, 1, g, runTable({"1"}, {1000}), true, "f")
                     : drawRegionPlot({1000}, {1.0}, 1, g, RegionStyle{.stripes = true});
        // (Antialiased text may hold a grey of a line's colour: look between title and labels.)
        for (const QRgb colour : kLevelColours)
            QCOMPARE(countExact(img, QRect(0, 22, g.fwidth, g.fheight - 45), colour), 0);
        QCOMPARE(img.pixel(g.pixelX(1000), g.fheight - 1), genome ? kRed : kBlue);
    }
}

void TestPlots::redStretch_data()
{
    QTest::addColumn<QString>("startText");
    QTest::addColumn<QString>("endText");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QList<int>>("red");

    QTest::newRow("start and end") << "1000"
                                   << "2000" << 1000 << 2000 << QList<int>{1000, 1500, 2000};
    QTest::newRow("one minus sign, end ignored")
        << "1000-2000"
        << "5" << 1000 << 2000 << QList<int>{1000, 1500, 2000};
    QTest::newRow("one position") << "1500"
                                  << "1500" << 1500 << 1500 << QList<int>{1500};
    QTest::newRow("leading minus") << "-5"
                                   << "2000" << 0 << 0 << QList<int>{0};
    QTest::newRow("three parts") << "100-200-300"
                                 << "2000" << 0 << 0 << QList<int>{0};
    QTest::newRow("both empty") << ""
                                << "" << 0 << 0 << QList<int>{0};
    QTest::newRow("start not a number") << "abc"
                                        << "2000" << 0 << 0 << QList<int>{0};
    QTest::newRow("end not a number") << "1000"
                                      << "2k" << 0 << 0 << QList<int>{0};
    QTest::newRow("second part empty") << "1000-"
                                       << "2000" << 0 << 0 << QList<int>{0};
    QTest::newRow("start above end") << "2000"
                                     << "1000" << 2000 << 1000 << QList<int>{};
    QTest::newRow("negative end") << "5"
                                  << "-3" << 5 << -3 << QList<int>{};
}

void TestPlots::redStretch()
{
    QFETCH(QString, startText);
    QFETCH(QString, endText);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QList<int>, red);

    const RedStretch stretch = quorvel::redStretch(startText, endText);
    QCOMPARE(stretch.start, start);
    QCOMPARE(stretch.end, end);

    // Points at these positions, each on its own row so that no two dots touch.
    const QList<int> pos{-1, 0, 1, 999, 1000, 1500, 2000, 2001};
    QList<double> value;
    for (int i = 0; i < pos.size(); ++i)
        value << 1.0 + i;
    PlotGeometry g = pixelGeometry(400, 300, -100, 30);
    g.pixPerX = 0.15;
    const QImage img = drawRegionPlot(pos, value, int(pos.size()), g,
                                      RegionStyle{.startText = startText, .endText = endText},
                                      PointDrawing::Direct);
    for (int i = 0; i < pos.size(); ++i) {
        const QRgb expected = red.contains(pos[i]) ? kRed : kBlue;
        const int x = g.pixelX(pos[i]);
        const int y = g.pixelY(value[i]);
        // A dot four pixels wide: two to the left and above, one to the right and below.
        QCOMPARE(img.pixel(x - 2, y - 2), expected);
        QCOMPARE(img.pixel(x + 1, y + 1), expected);
        QCOMPARE(img.pixel(x + 2, y), kWhite);
    }
}

// A segment takes the colour of its end point: the one entering the stretch is red, the
// one leaving it blue.
void TestPlots::lineModeSegmentColours()
{
    PlotGeometry g = pixelGeometry(400, 300, 0, 30);
    g.pixPerX = 5;
    const QList<int> pos{10, 20, 30, 40};
    const QList<double> value{9.0, 7.0, 9.0, 7.0}; // rows 30, 90, 30, 90
    for (const PointDrawing mode : {PointDrawing::Direct, PointDrawing::Painter}) {
        const QImage img = drawRegionPlot(
            pos, value, 4, g, RegionStyle{.line = true, .startText = "20", .endText = "30"}, mode);
        QCOMPARE(img.pixel(75, 60), kRed);
        QCOMPARE(img.pixel(125, 60), kRed);
        QCOMPARE(img.pixel(175, 60), kBlue);
        QCOMPARE(countExact(img, QRect(210, 22, 190, 258), kWhite), 190 * 258);
    }
}

// With one point the line mode draws nothing, the dot mode one dot.
void TestPlots::onePoint()
{
    const PlotGeometry g = pixelGeometry(400, 300, 0, 30);
    const QImage lines = drawRegionPlot({100}, {5.0}, 1, g, RegionStyle{.line = true});
    QCOMPARE(countExact(lines, lines.rect(), kBlue), 0);
    const QImage dots = drawRegionPlot({100}, {5.0}, 1, g, RegionStyle{});
    QCOMPARE(countExact(dots, dots.rect(), kBlue), 16);
    QCOMPARE(countExact(dots, QRect(98, 148, 4, 4), kBlue), 16);
}

void TestPlots::titlesAndPositionLabelsPlaced()
{
    PlotGeometry g = pixelGeometry(400, 300, 0, 30);
    g.realMinX = 1000;
    g.realMaxX = 10000;
    const QImage region = drawRegionPlot({}, {}, 0, g, RegionStyle{});
    // Title centred in the top 20 rows.
    const Tint title = tintIn(region, QRect(0, 0, 400, 20), kBlack);
    QVERIFY(title.count > 20);
    QVERIFY(std::abs(title.meanX - 200) < 6);
    // Position labels end two pixels above the bottom: left, right and centred.
    const Tint left = tintIn(region, QRect(0, 270, 130, 28), kBlack);
    const Tint right = tintIn(region, QRect(270, 270, 130, 28), kBlack);
    const Tint span = tintIn(region, QRect(130, 270, 140, 28), kBlack);
    QVERIFY(left.count > 10 && left.meanX < 30);
    QVERIFY(right.count > 10 && right.meanX > 370);
    QVERIFY(span.count > 10 && std::abs(span.meanX - 200) < 6);
    QVERIFY(left.maxY >= 290);
    QCOMPARE(countExact(region, QRect(0, 298, 400, 2), kWhite), 800);
    QCOMPARE(countExact(region, QRect(0, 22, 400, 240), kWhite), 400 * 240);

    const QImage genome =
        drawGenomePlot({}, {}, 0, g, runTable({"1", "2"}, {0, 100}), false, "file.txt");
    const Tint genomeTitle = tintIn(genome, QRect(0, 0, 400, 20), kBlack);
    QVERIFY(genomeTitle.count > title.count); // the longer text
    QVERIFY(std::abs(genomeTitle.meanX - 200) < 10);
    QCOMPARE(countExact(genome, QRect(0, 22, 400, 278), kWhite), 400 * 278);
}

void TestPlots::groupThousands_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("grouped");
    QTest::newRow("999") << "999"
                         << "999";
    QTest::newRow("1000") << "1000"
                          << "1,000";
    QTest::newRow("10000") << "10000"
                           << "10,000";
    QTest::newRow("1234567") << "1234567"
                             << "1,234,567";
    QTest::newRow("0") << "0"
                       << "0";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("-1000") << "-1000"
                           << "-1,000";
    // The sign counts as a character: a comma goes before it when three digits follow.
    QTest::newRow("-100") << "-100"
                          << "-,100";
}

void TestPlots::groupThousands()
{
    QFETCH(QString, digits);
    QFETCH(QString, grouped);
    QCOMPARE(quorvel::groupThousands(digits), grouped);
}

void TestPlots::texts()
{
    QCOMPARE(genomeTitle("file.txt", 7), QString("file.txt, max(-logP)=7"));
    QCOMPARE(genomeTitle("a", 12.3456789), QString("a, max(-logP)=12.3457"));
    QCOMPARE(genomeTitle("a", 1234567.0), QString("a, max(-logP)=1.23457e+06"));
    QCOMPARE(regionTitle(8.5), QString("max=8.5"));

    const AxisLabels labels = axisLabels(1000, 10000);
    QCOMPARE(labels.first, QString("1,000"));
    QCOMPARE(labels.last, QString("10,000"));
    QCOMPARE(labels.span, QString("|<-- 9,000 -->|"));
    // A span wider than an int holds.
    const AxisLabels wide =
        axisLabels(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    QCOMPARE(wide.span, QString("|<-- 4,294,967,295 -->|"));
}

void TestPlots::degenerateInput()
{
    // No picture before any geometry exists.
    const PlotGeometry none;
    QVERIFY(drawRegionPlot({}, {}, 0, none, RegionStyle{.stripes = true}).isNull());
    QVERIFY(drawGenomePlot({1}, {1.0}, 1, none, {}, true, "f").isNull());

    const PlotGeometry g = pixelGeometry(100, 80);
    const QList<int> pos{10, 20, 30};
    const QList<double> value{1.0, 2.0, 3.0};
    const RunTable runs = runTable({"1", "2"}, {0, 25});

    // An empty run table: the points keep the first run's colour and nothing is labelled.
    for (const PointDrawing mode : {PointDrawing::Direct, PointDrawing::Painter}) {
        const QImage img = drawGenomePlot(pos, value, 3, g, {}, false, "f", mode);
        QCOMPARE(img.pixel(30, g.pixelY(3.0)), kRed);
        QCOMPARE(countExact(img, QRect(0, 22, 100, 58), kRed), 12);
    }

    // The point count is cut to what both lists hold.
    const QImage all = drawGenomePlot(pos, value, 3, g, runs, false, "f");
    QCOMPARE(drawGenomePlot(pos, value, 99, g, runs, false, "f"), all);
    QCOMPARE(drawGenomePlot(pos + QList<int>{50}, value, 4, g, runs, false, "f"), all);
    QCOMPARE(drawGenomePlot(pos, value + QList<double>{5.0}, 4, g, runs, false, "f"), all);
    QCOMPARE(drawGenomePlot(pos, value, -5, g, runs, false, "f"),
             drawGenomePlot({}, {}, 0, g, runs, false, "f"));
    const QImage region = drawRegionPlot(pos, value, 3, g, RegionStyle{.line = true});
    QCOMPARE(drawRegionPlot(pos, value, 1000, g, RegionStyle{.line = true}), region);
    QCOMPARE(drawRegionPlot(pos + QList<int>{60}, value, 1000, g, RegionStyle{.line = true}),
             region);
}

QTEST_MAIN(TestPlots)
#include "tst_plots.moc"
