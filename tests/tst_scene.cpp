// The steps from a read file to a view, with no window: the view a file opens on, the
// genome-wide scale, the run a box picks, a run's rows, zoom, removal, and the lines they log.

#include "runtable.h"
#include "scene.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using namespace quorvel;

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The screen the tests of the window use: pictures of 0.8 x 1920 = 1536 by 0.75 x 1080 = 810.
const QRect kScreen(0, 0, 1920, 1080);

// Runs in genome-wide positions: 1 on 0..999, 2 on 1000..1999, then a gap, X on 3000..3999,
// and Y on 3500..4499 over the second half of X.
RunTable someRuns()
{
    RunTable runs;
    runs.tag = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("X"), QStringLiteral("Y")};
    runs.startIndex = {0, 10, 20, 30};
    runs.endIndex = {9, 19, 29, 39};
    runs.startValue = {0, 1000, 3000, 3500};
    runs.endValue = {999, 1999, 3999, 4499};
    runs.colorValue = {0, 1, 0, 1};
    return runs;
}

} // namespace

class TestScene : public QObject
{
    Q_OBJECT

private slots:
    void pictureTitle_data();
    void pictureTitle();
    void openingRun_data();
    void openingRun();
    void genomeScaleIsTheFirstGenomeWideGeometry_data();
    void genomeScaleIsTheFirstGenomeWideGeometry();
    void regionGeometry_data();
    void regionGeometry();
    void dragBox_data();
    void dragBox();
    void pickRun_data();
    void pickRun();
    void zoomToBox_data();
    void zoomToBox();
    void removeView_data();
    void removeView();
    void readRun_data();
    void readRun();
    void logLines_data();
    void logLines();
    void genomeX_data();
    void genomeX();
};

void TestScene::pictureTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("title");

    QTest::newRow("folder dropped") << "/data/study 1/results.txt" << QByteArray("results.txt");
    // 35 letters: the first 30.
    QTest::newRow("cut at 30 bytes")
        << "/d/" + QString(35, QLatin1Char('a')) + ".txt" << QByteArray(30, 'a');
    // 29 letters and a two-byte e-acute in bytes 30 and 31: the cut falls inside it, so the
    // title ends before it.
    QTest::newRow("no half character")
        << QString(29, QLatin1Char('b')) + QStringLiteral("\u00e9x") << QByteArray(29, 'b');
    QTest::newRow("exactly 30 bytes") << QString(28, QLatin1Char('c')) + QStringLiteral("\u00e9")
                                      << QByteArray(28, 'c') + "\xc3\xa9";
}

void TestScene::pictureTitle()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, title);
    QCOMPARE(quorvel::pictureTitle(path), title);
}

void TestScene::openingRun_data()
{
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<int>("run"); // -1: the genome-wide view

    QTest::newRow("one run: its region") << QStringList{"7"} << 0;
    QTest::newRow("two runs: genome-wide") << QStringList{"1", "2"} << -1;
    // A label seen twice makes two runs, so two views to choose from.
    QTest::newRow("one label in two runs") << QStringList{"1", "2", "1"} << -1;
    QTest::newRow("no run") << QStringList{} << -1;
}

void TestScene::openingRun()
{
    QFETCH(QStringList, tags);
    QFETCH(int, run);
    QCOMPARE(quorvel::openingRun(tags).value_or(-1), run);
}

void TestScene::genomeScaleIsTheFirstGenomeWideGeometry_data()
{
    QTest::addColumn<bool>("genomeWide");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("scale");

    QTest::newRow("first geometry, genome-wide") << true << 1 << true;
    // Removal and unzoom compute the geometry again in the genome-wide view after a return
    // to it: the scale stays that of the file's first picture.
    QTest::newRow("second geometry, genome-wide") << true << 2 << false;
    // A file of one run opens on its region: no genome-wide scale is taken.
    QTest::newRow("first geometry, region") << false << 1 << false;
    QTest::newRow("later geometry, region") << false << 3 << false;
}

void TestScene::genomeScaleIsTheFirstGenomeWideGeometry()
{
    QFETCH(bool, genomeWide);
    QFETCH(int, count);
    QFETCH(bool, scale);

    const ViewGeometry view =
        viewGeometry({1000, 3000}, {2.0, 6.0}, kScreen, PlotGeometry(), genomeWide, count);
    // x: margin int(2000 * 0.05) = 100, so 900..3100; 1536 / 2200 pixels a position.
    // y: margin 4 * 0.05 = 0.2, so 1.8..6.2; 810 / 4.4 pixels a unit.
    QCOMPARE(view.geometry.minX, 900);
    QCOMPARE(view.geometry.maxX, 3100);
    QCOMPARE(view.geometry.pixPerX, 1536 / 2200.0);
    QCOMPARE(view.geometry.pixPerY, 810 / (6.2 - 1.8));
    QCOMPARE(view.genome.has_value(), scale);
    if (scale) {
        QCOMPARE(view.genome->minX, 900);
        QCOMPARE(view.genome->maxX, 3100);
        QCOMPARE(view.genome->pixPerX, 1536 / 2200.0);
        QCOMPARE(view.genome->pixPerY, 810 / (6.2 - 1.8));
    }
}

void TestScene::regionGeometry_data()
{
    QTest::addColumn<QList<int>>("pos");
    QTest::addColumn<QList<double>>("value");
    QTest::addColumn<int>("minX");
    QTest::addColumn<int>("maxX");
    QTest::addColumn<double>("minY");
    QTest::addColumn<double>("maxY");

    // Spans 950,000..1,050,000 (100,000 centred on the point), margin 5,000 either side;
    // values 0..4, margin 0.2.
    QTest::newRow("one point") << QList<int>{1000000} << QList<double>{4.0} << 945000 << 1055000
                               << -0.2 << 4.2;
    // 2,147,483,000 + 50,000 is held at INT_MAX: span 2,147,433,000..2,147,483,647 = 50,647,
    // margin int(2532.35) = 2532 below; above, INT_MAX + 2532 is held at INT_MAX.
    QTest::newRow("one point near the largest position")
        << QList<int>{2147483000} << QList<double>{1.0} << 2147430468 << kIntMax << -0.05 << 1.05;
    // Two points are drawn as any view: 100..300, margin 10; values 1..3, margin 0.1.
    QTest::newRow("two points") << QList<int>{100, 300} << QList<double>{1.0, 3.0} << 90 << 310
                                << 0.9 << 3.1;
}

void TestScene::regionGeometry()
{
    QFETCH(QList<int>, pos);
    QFETCH(QList<double>, value);
    QFETCH(int, minX);
    QFETCH(int, maxX);
    QFETCH(double, minY);
    QFETCH(double, maxY);

    const PlotGeometry g = quorvel::regionGeometry(pos, value, kScreen, PlotGeometry());
    QCOMPARE(g.minX, minX);
    QCOMPARE(g.maxX, maxX);
    QCOMPARE(g.minY, minY);
    QCOMPARE(g.maxY, maxY);
    QCOMPARE(QSize(g.fwidth, g.fheight), QSize(1536, 810));
}

void TestScene::dragBox_data()
{
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("bottomRight");
    QTest::addColumn<bool>("spans");

    // On a label of 100 x 80 pixels.
    QTest::newRow("down and right")
        << QPoint(10, 20) << QPoint(30, 40) << QPoint(10, 20) << QPoint(30, 40) << true;
    QTest::newRow("up and left") << QPoint(30, 40) << QPoint(10, 20) << QPoint(10, 20)
                                 << QPoint(30, 40) << true;
    QTest::newRow("up and right") << QPoint(10, 40) << QPoint(30, 20) << QPoint(10, 20)
                                  << QPoint(30, 40) << true;
    // Held within 0..100 and 0..80, the label's width and height included.
    QTest::newRow("beyond every edge")
        << QPoint(-5, 90) << QPoint(150, -1) << QPoint(0, 0) << QPoint(100, 80) << true;
    QTest::newRow("a click") << QPoint(10, 10) << QPoint(10, 10) << QPoint(10, 10) << QPoint(10, 10)
                             << false;
    QTest::newRow("a horizontal line")
        << QPoint(10, 10) << QPoint(50, 10) << QPoint(10, 10) << QPoint(50, 10) << false;
    // Both ends left of the label: held to column 0, no width left.
    QTest::newRow("left of the label")
        << QPoint(-20, 10) << QPoint(-5, 50) << QPoint(0, 10) << QPoint(0, 50) << false;
}

void TestScene::dragBox()
{
    QFETCH(QPoint, origin);
    QFETCH(QPoint, end);
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, bottomRight);
    QFETCH(bool, spans);

    const DragBox box = quorvel::dragBox(origin, end, QSize(100, 80));
    QCOMPARE(box.topLeft, topLeft);
    QCOMPARE(box.bottomRight, bottomRight);
    QCOMPARE(box.spans, spans);
}

void TestScene::pickRun_data()
{
    QTest::addColumn<int>("minX");
    QTest::addColumn<double>("pixPerX");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("point");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("run");

    // position = minX + int(point / pixPerX); the runs of someRuns().
    // (100 + 200) / 2 = 150; 0 + 150 / 0.25 = 600, in run 1.
    QTest::newRow("inside the first") << 0 << 0.25 << 100 << 200 << 150 << 600 << 0;
    // (250 + 251) / 2 = 250 (the division truncates); 0 + 1000 = 1000, the first of run 2.
    QTest::newRow("first position of a run") << 0 << 0.25 << 250 << 251 << 250 << 1000 << 1;
    // -1 + 250 / 0.25 = 999, the last of run 1.
    QTest::newRow("last position of a run") << -1 << 0.25 << 249 << 251 << 250 << 999 << 0;
    // 0 + 500 / 0.25 = 2000: between run 2 (to 1999) and X (from 3000), so the first run.
    QTest::newRow("in a gap: the first") << 0 << 0.25 << 500 << 500 << 500 << 2000 << 0;
    // -200 + 10 / 0.25 = -160: left of every run.
    QTest::newRow("left of every run: the first") << -200 << 0.25 << 0 << 20 << 10 << -160 << 0;
    // 0 + 1000 / 0.3 = 3333.33, truncated to 3333, in X.
    QTest::newRow("fractional scale") << 0 << 0.3 << 900 << 1100 << 1000 << 3333 << 2;
    // 0 + 900 / 0.25 = 3600, in X (to 3999) and in Y (from 3500): the first of them.
    QTest::newRow("in two runs: the first") << 0 << 0.25 << 900 << 900 << 900 << 3600 << 2;
    // 0 + 1100 / 0.25 = 4400, in Y only.
    QTest::newRow("past the overlap") << 0 << 0.25 << 1100 << 1100 << 1100 << 4400 << 3;
    // No scale (a window before its first genome-wide picture): every column is minX.
    QTest::newRow("no scale") << 1500 << 0.0 << 0 << 800 << 400 << 1500 << 1;
}

void TestScene::pickRun()
{
    QFETCH(int, minX);
    QFETCH(double, pixPerX);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, point);
    QFETCH(int, position);
    QFETCH(int, run);

    GenomeScale scale;
    scale.minX = minX;
    scale.maxX = 4200;
    scale.pixPerX = pixPerX;
    scale.pixPerY = 100;
    const RunPick pick = quorvel::pickRun(someRuns(), scale, left, right);
    QCOMPARE(pick.point, point);
    QCOMPARE(pick.position, position);
    QCOMPARE(pick.run, run);
}

void TestScene::zoomToBox_data()
{
    QTest::addColumn<QPoint>("corner1");
    QTest::addColumn<QPoint>("corner2");
    QTest::addColumn<QList<int>>("pos"); // kept; empty: the view stays
    QTest::addColumn<QList<double>>("value");

    // The view: minX 900, 0.5 pixels a position; 810 pixels high, 100 pixels a unit from 0.
    // Pixel x is position 900 + 2x; pixel y is value (810 - y) / 100.
    // Columns 50..100 are positions 1000..1100; rows 10..610 are values 8..2. Both ends
    // included: (1000, 2) and (1100, 8) stay, (1050, 9) is above, (990, 5) and (1101, 3) beside.
    QTest::newRow("bounds included")
        << QPoint(100, 610) << QPoint(50, 10) << QList<int>{1000, 1100} << QList<double>{2.0, 8.0};
    // Columns 0..40 are positions 900..980: no point there.
    QTest::newRow("no point: the view stays")
        << QPoint(0, 0) << QPoint(40, 800) << QList<int>{} << QList<double>{};
    // Rows 0..810 are values 8.1..0: all but (1050, 9) and the point with no value.
    QTest::newRow("every row but the top")
        << QPoint(0, 0) << QPoint(400, 810) << QList<int>{990, 1000, 1100, 1101}
        << QList<double>{5.0, 2.0, 8.0, 3.0};
}

void TestScene::zoomToBox()
{
    QFETCH(QPoint, corner1);
    QFETCH(QPoint, corner2);
    QFETCH(QList<int>, pos);
    QFETCH(QList<double>, value);

    PlotGeometry g;
    g.minX = 900;
    g.maxX = 1700;
    g.pixPerX = 0.5;
    g.fheight = 810;
    g.minY = 0;
    g.pixPerY = 100;
    const QList<int> viewPos{990, 1000, 1050, 1080, 1100, 1101};
    const QList<double> viewValue{5.0, 2.0, 9.0, kNaN, 8.0, 3.0};

    const std::optional<ViewPoints> zoomed =
        quorvel::zoomToBox(viewPos, viewValue, boxOnView(g, corner1, corner2));
    QCOMPARE(zoomed.has_value(), !pos.isEmpty());
    if (zoomed) {
        QCOMPARE(zoomed->pos, pos);
        QCOMPARE(zoomed->value, value);
    }

    // The same stretch over the whole height, as the command line's --zoom asks for it,
    // keeps every point of its positions but the one with no value.
    const DataBox drawn = boxOnView(g, corner1, corner2);
    const std::optional<ViewPoints> tall =
        quorvel::zoomToBox(viewPos, viewValue, positionBox(drawn.x0, drawn.x1));
    qsizetype inStretch = 0;
    for (qsizetype i = 0; i < viewPos.size(); ++i)
        inStretch += drawn.x0 <= viewPos[i] && viewPos[i] <= drawn.x1 && !std::isnan(viewValue[i]);
    QCOMPARE(tall ? tall->pos.size() : 0, inStretch);
}

void TestScene::removeView_data()
{
    QTest::addColumn<QList<int>>("pos");
    QTest::addColumn<QList<double>>("value");
    QTest::addColumn<QList<int>>("keptPos");
    QTest::addColumn<QList<double>>("keptValue");

    // The view shows 100..200 and 1..5, both ends included.
    QTest::newRow("x ends") << QList<int>{99, 100, 200, 201} << QList<double>{3, 3, 3, 3}
                            << QList<int>{99, 201} << QList<double>{3, 3};
    QTest::newRow("y ends") << QList<int>{150, 150, 150, 150} << QList<double>{0.5, 1, 5, 5.5}
                            << QList<int>{150, 150} << QList<double>{0.5, 5.5};
    // A value that is not a number is never on screen, so a removal keeps it.
    QTest::newRow("no value") << QList<int>{150} << QList<double>{kNaN} << QList<int>{150}
                              << QList<double>{kNaN};
    QTest::newRow("all on screen")
        << QList<int>{100, 150} << QList<double>{1, 2} << QList<int>{} << QList<double>{};
}

void TestScene::removeView()
{
    QFETCH(QList<int>, pos);
    QFETCH(QList<double>, value);
    QFETCH(QList<int>, keptPos);
    QFETCH(QList<double>, keptValue);

    PlotGeometry g;
    g.minX = 100;
    g.maxX = 200;
    g.minY = 1;
    g.maxY = 5;
    const ViewPoints kept = quorvel::removeView(pos, value, g);
    QCOMPARE(kept.pos, keptPos);
    QCOMPARE(kept.value.size(), keptValue.size());
    for (qsizetype i = 0; i < kept.value.size(); ++i) {
        if (std::isnan(keptValue[i]))
            QVERIFY(std::isnan(kept.value[i]));
        else
            QCOMPARE(kept.value[i], keptValue[i]);
    }
}

void TestScene::readRun_data()
{
    QTest::addColumn<QByteArray>("content"); // none: no file
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("error");
    QTest::addColumn<QList<int>>("pos");
    QTest::addColumn<QString>("logLine");

    const QByteArray twoRuns =
        "chr\tpos\tpval\n1\t100\t0.01\n1\t200\t0.001\n2\t50\t0.5\n2\t60\t0.05\n";
    QTest::newRow("a run's rows") << twoRuns << "2" << int(ReadError::None) << QList<int>{50, 60}
                                  << "selected chromosome by getManhattan 2";
    // Rows refused after the file's first line: the line is logged before the refusal.
    QTest::newRow("one row: refused after the line")
        << QByteArray("chr\tpos\tpval\n1\t100\t0.01\n1\t200\t0.001\n2\t50\t0.5\n") << "2"
        << int(ReadError::TooFewRowsChromosome) << QList<int>{50}
        << "selected chromosome by getManhattan 2";
    QTest::newRow("a bad value: refused after the line")
        << QByteArray("chr\tpos\tpval\n1\t100\t0.01\n1\t200\tx\n") << "1"
        << int(ReadError::NonNumericPValue) << QList<int>{100}
        << "selected chromosome by getManhattan 1";
    // The file's format refused: no line.
    QTest::newRow("no file") << QByteArray() << "1" << int(ReadError::CannotOpen) << QList<int>{}
                             << QString();
    QTest::newRow("no position column")
        << QByteArray("CHR\tBP\tP\n1\t100\t0.5\n1\t200\t0.5\n") << "1"
        << int(ReadError::IncorrectColumns) << QList<int>{} << QString();
    QTest::newRow("two columns") << QByteArray("chr\tpos\n1\t100\n") << "1"
                                 << int(ReadError::TooFewColumns) << QList<int>{} << QString();
}

void TestScene::readRun()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, tag);
    QFETCH(int, error);
    QFETCH(QList<int>, pos);
    QFETCH(QString, logLine);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("rows.txt"));
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    const RunRows rows = quorvel::readRun(path, tag, nullptr, nullptr);
    QCOMPARE(int(rows.data.error), error);
    if (error == int(ReadError::None))
        QCOMPARE(rows.data.pos, pos);
    QCOMPARE(rows.logLine, logLine);
}

void TestScene::logLines_data()
{
    QTest::addColumn<int>("run");
    QTest::addColumn<double>("pixPerX");
    QTest::addColumn<QString>("line");

    // Numbers as a text stream writes them: six significant digits, the exponent form below
    // 1e-4. 1536 / 2200 = 0.6981818... gives 0.698182.
    QTest::newRow("six digits") << 1 << 1536 / 2200.0
                                << "select chrom 2 1 point 250 position 1000 start 1000 end "
                                   "1999 pixPerX 0.698182 minX -5";
    // 1536 / 3e9 = 5.12e-07.
    QTest::newRow("exponent form") << 2 << 1536 / 3e9
                                   << "select chrom X 2 point 250 position 1000 start 3000 end "
                                      "3999 pixPerX 5.12e-07 minX -5";
    QTest::newRow("whole number") << 0 << 2.0
                                  << "select chrom 1 0 point 250 position 1000 start 0 end 999 "
                                     "pixPerX 2 minX -5";
}

void TestScene::logLines()
{
    QFETCH(int, run);
    QFETCH(double, pixPerX);
    QFETCH(QString, line);

    GenomeScale scale;
    scale.minX = -5;
    scale.pixPerX = pixPerX;
    RunPick pick;
    pick.point = 250;
    pick.position = 1000;
    pick.run = run;
    QCOMPARE(runPickLogLine(someRuns(), pick, scale), line);
    QCOMPARE(genomeScaleLogLine(), QStringLiteral("Get GLOBAL"));
    QCOMPARE(runReadLogLine(QStringLiteral("X")),
             QStringLiteral("selected chromosome by getManhattan X"));
}

void TestScene::genomeX_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("first");    // the position of the run's first row
    QTest::addColumn<int>("previous"); // the last x of the run before, 0 for the first run
    QTest::addColumn<int>("x");

    // x = position / 100 - first / 100 + previous + 1, each division rounded toward zero,
    // wrapped to 32 bits: the read's formula, which the figure's sort and the hover readout
    // rebuild.
    QTest::newRow("first row of the first run") << 12345 << 12345 << 0 << 1;
    // 200 - 123 + 0 + 1.
    QTest::newRow("later row") << 20099 << 12345 << 0 << 78;
    // 123 - 123 + 0 + 1: positions within one hundred share an x.
    QTest::newRow("same hundred") << 12399 << 12345 << 0 << 1;
    QTest::newRow("first row of a later run") << 1000 << 1000 << 500 << 501;
    // 50 - 10 + 500 + 1.
    QTest::newRow("later run") << 5050 << 1000 << 500 << 541;
    // -150 / 100 = -1 and -250 / 100 = -2: -1 + 2 + 0 + 1.
    QTest::newRow("negative positions") << -150 << -250 << 0 << 2;
    // -50 / 100 and 50 / 100 are both 0: 0 + 2 + 0 + 1, one x on both sides of 0.
    QTest::newRow("minus fifty toward zero") << -50 << -250 << 0 << 3;
    QTest::newRow("plus fifty toward zero") << 50 << -250 << 0 << 3;
    // A row before its run's first position (a file out of order): 1 - 10 + 7 + 1.
    QTest::newRow("before the run's first") << 100 << 1000 << 7 << -1;
    // 21474836 - 0 + 2147483642 + 1 = 2168958479, less 2^32.
    QTest::newRow("wraps past the largest int") << kIntMax << 0 << kIntMax - 5 << -2126008817;
    // 2 - 0 - 2147483648 + 1.
    QTest::newRow("after a wrapped run")
        << 200 << 0 << std::numeric_limits<int>::min() << -2147483645;
    // -21474836 - 21474836 + 2147483647 + 1: no overflow before the wrap.
    QTest::newRow("extremes") << std::numeric_limits<int>::min() << kIntMax << kIntMax
                              << 2104533976;
}

void TestScene::genomeX()
{
    QFETCH(int, position);
    QFETCH(int, first);
    QFETCH(int, previous);
    QFETCH(int, x);
    QCOMPARE(quorvel::genomeX(position, first, previous), x);
}

QTEST_GUILESS_MAIN(TestScene)
#include "tst_scene.moc"
