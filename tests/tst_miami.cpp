// The Miami plot's values (miami.*): the genome-wide axis two studies share, each study's rows
// on it, and the mirrored value axis of the lower half; the Miami figure's halves
// (painter/miamifigure.h): where each study's points and labels go, and what is drawn there.
// Against the core alone.

#include "miami.h"
#include "painter/miamifigure.h"

#include <QImage>
#include <QtTest>

using namespace quorvel;

namespace {

struct Row
{
    QString label;
    int position;
    double value;
};

// A study as the genome-wide read gives it (runs of equal labels in file order), put in
// genomic order by sortRows as figure mode does.
SortedRows study(const QList<Row> &rows)
{
    QList<int> filePos;
    QList<double> value;
    RunTable runs;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        filePos.append(rows[i].position);
        value.append(rows[i].value);
        if (runs.tag.isEmpty() || runs.tag.last() != rows[i].label) {
            runs.tag.append(rows[i].label);
            runs.startIndex.append(int(i));
            runs.endIndex.append(int(i));
            runs.startValue.append(0);
            runs.endValue.append(0);
            runs.colorValue.append(255);
        } else {
            runs.endIndex.last() = int(i);
        }
    }
    return sortRows(filePos, value, runs);
}

// Two studies on one axis: chromosome 1 in both (the variants at 1,000,000 and 1,010,000 in
// both, at 8 and 7 above, 6 and 5 below), 2 only in the upper one, 3 only in the lower one.
// Upper rows: 0-3 chromosome 1, 4-5 chromosome 2; lower rows: 0-2 chromosome 1, 3-4
// chromosome 3 (written first).
struct TwoStudies
{
    FigureScene upper;
    FigureScene lower;
};

TwoStudies twoStudies()
{
    QList<Row> upper = {{"1", 500000, 1}, {"1", 1000000, 8}, {"1", 1010000, 7}};
    upper += {{"1", 2000000, 2}, {"2", 300000, 3}, {"2", 900000, 1.5}};
    QList<Row> lower = {{"3", 100000, 2}, {"3", 700000, 4}, {"1", 1000000, 6}};
    lower += {{"1", 1010000, 5}, {"1", 1500000, 1}};
    const SortedRows up = study(upper);
    const SortedRows down = study(lower);
    const MiamiAxis axis = miamiAxis(up, down);
    return {miamiScene(up, axis), miamiScene(down, axis)};
}

// A figure of 120 x 60 mm at 150 dpi, its points squares of 4 pixels, one colour per chromosome.
FigureOptions smallFigure()
{
    FigureOptions options;
    options.size = QSizeF(120, 60);
    options.dpi = 150;
    options.pointPixels = 4;
    options.colours = {qRgb(200, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 220)};
    options.thresholds.clear();
    return options;
}

// The figure's page, whose fonts the layout measures.
QImage page(const FigureOptions &options)
{
    QImage image(figurePixels(options), QImage::Format_RGB32);
    const int dotsPerMetre = int(std::lround(options.dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    return image;
}

// The rows where a colour is drawn, from its highest to its lowest (-1, -1 for none).
QPair<int, int> rowsOf(const QImage &image, QRgb colour)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) {
                first = first < 0 ? y : first;
                last = y;
            }
        }
    }
    return {first, last};
}

} // namespace

class TestMiami : public QObject
{
    Q_OBJECT

private slots:
    void sharedAxis_data();
    void sharedAxis();
    void bothHalvesPutAPositionAtTheSameX();
    void sceneOfAStudyLackingAChromosome();
    void halvesOfTheArea_data();
    void halvesOfTheArea();
    void lowerHalfIsMirrored_data();
    void lowerHalfIsMirrored();
    void figureDrawsEachStudyOnItsSide();
    void labelsOfEachHalfOnItsSide_data();
    void labelsOfEachHalfOnItsSide();
};

void TestMiami::sharedAxis_data()
{
    QTest::addColumn<QList<Row>>("upper");
    QTest::addColumn<QList<Row>>("lower");
    // name:first:last:start:end of each chromosome of the axis, in order.
    QTest::addColumn<QStringList>("expected");

    // Chromosome 1 spans 1,000 to 5,000 in the upper study and 500 to 3,000 in the lower:
    // stored positions 5 to 50, x 1 to 46 (1 + 50 - 5). Chromosome 2 follows at 47.
    QTest::newRow("one chromosome widened by the other study")
        << QList<Row>{{"1", 1000, 3}, {"1", 5000, 4}, {"2", 100, 1}, {"2", 900, 2}}
        << QList<Row>{{"1", 500, 5}, {"1", 3000, 1}, {"2", 200, 2}}
        << QStringList{"1:5:50:1:46", "2:1:9:47:55"};
    // Chromosome 3 only in the lower study, X only in the upper: both keep their stretch, in
    // genomic order (1, 2, 3, X) whatever order the files wrote them in. 1: 1 to 2 -> x 1 to 2;
    // 2: 3 to 3 -> 3; 3: 10 to 30 -> 4 to 24; X (written 23 and chrX): 1 to 4 -> 25 to 28.
    QTest::newRow("a chromosome in one study only")
        << QList<Row>{{"X", 100, 1}, {"1", 100, 2}, {"1", 200, 1}, {"23", 400, 1}}
        << QList<Row>{{"chr3", 1000, 3}, {"chr3", 3000, 1}, {"chr2", 300, 4}, {"chrX", 250, 1}}
        << QStringList{"1:1:2:1:2", "2:3:3:3:3", "3:10:30:4:24", "X:1:4:25:28"};
    // Natural order of names: 2 before 10, and names beyond MT after it.
    QTest::newRow("genomic order of names")
        << QList<Row>{{"10", 100, 1}, {"MT", 100, 1}, {"2", 100, 1}}
        << QList<Row>{{"scaffold_9", 100, 1}, {"chrM", 300, 1}}
        << QStringList{"2:1:1:1:1", "10:1:1:2:2", "MT:1:3:3:5", "scaffold_9:1:1:6:6"};
    QTest::newRow("the lower study empty")
        << QList<Row>{{"5", 2000, 1}, {"5", 2099, 1}} << QList<Row>{} << QStringList{"5:20:20:1:1"};
}

void TestMiami::sharedAxis()
{
    QFETCH(QList<Row>, upper);
    QFETCH(QList<Row>, lower);
    QFETCH(QStringList, expected);
    const MiamiAxis axis = miamiAxis(study(upper), study(lower));
    QStringList got;
    for (const MiamiChromosome &c : axis.chromosomes)
        got << QStringLiteral("%1:%2:%3:%4:%5")
                   .arg(c.name)
                   .arg(c.first)
                   .arg(c.last)
                   .arg(c.start)
                   .arg(c.end);
    QCOMPARE(got, expected);
}

void TestMiami::bothHalvesPutAPositionAtTheSameX()
{
    // The same variant in both studies lands at one x, although the upper study's chromosome 1
    // starts further left than the lower's and its chromosome 2 is missing from the lower one.
    const SortedRows upper =
        study({{"1", 1000, 3}, {"1", 40000, 8}, {"2", 5000, 2}, {"3", 700, 1}});
    const SortedRows lower = study({{"1", 20000, 6}, {"1", 40000, 9}, {"3", 700, 4}});
    const MiamiAxis axis = miamiAxis(upper, lower);
    const FigureScene up = miamiScene(upper, axis);
    const FigureScene down = miamiScene(lower, axis);
    // 1: 10 to 400 -> x 1 to 391; 2: 50 -> 392; 3: 7 -> 393.
    QCOMPARE(up.x, (QList<int>{1, 391, 392, 393}));
    QCOMPARE(down.x, (QList<int>{191, 391, 393}));
    QCOMPARE(down.value, (QList<double>{6, 9, 4}));
    QCOMPARE(up.kind, FigureScene::Kind::Genome);
}

void TestMiami::sceneOfAStudyLackingAChromosome()
{
    const SortedRows upper = study({{"1", 100, 1}, {"2", 100, 2}, {"2", 500, 3}, {"3", 100, 4}});
    const SortedRows lower = study({{"3", 900, 5}, {"1", 100, 6}});
    const MiamiAxis axis = miamiAxis(upper, lower);
    const FigureScene down = miamiScene(lower, axis);
    // One run per chromosome of the axis, spanning the shared stretch; chromosome 2 holds no
    // row of the lower study (start one past end), and the rows stay in genomic order.
    QCOMPARE(down.runs.tag, (QStringList{"1", "2", "3"}));
    QCOMPARE(down.runs.startValue, (QList<int>{1, 2, 7}));
    QCOMPARE(down.runs.endValue, (QList<int>{1, 6, 15}));
    QCOMPARE(down.runs.startIndex, (QList<int>{0, 1, 1}));
    QCOMPARE(down.runs.endIndex, (QList<int>{0, 0, 1}));
    QCOMPARE(down.runs.colorValue, (QList<int>{255, 50, 255}));
    QCOMPARE(down.value, (QList<double>{6, 5}));
    QCOMPARE(down.row, (QList<int>{1, 0})); // the read's rows: chromosome 1 was the second
    QCOMPARE(down.x, (QList<int>{1, 15}));  // 3: 1 to 9 -> 7 to 15
}

void TestMiami::halvesOfTheArea_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("band");
    QTest::addColumn<QRect>("upper");
    QTest::addColumn<QRect>("lower");
    // 200 rows less a band of 20: 90 each, the band between them at rows 100 to 119.
    QTest::newRow("even") << QRect(10, 10, 300, 200) << 20 << QRect(10, 10, 300, 90)
                          << QRect(10, 120, 300, 90);
    // An odd count of rows gives the extra one to the lower half.
    QTest::newRow("odd") << QRect(0, 0, 50, 101) << 10 << QRect(0, 0, 50, 45)
                         << QRect(0, 55, 50, 46);
    QTest::newRow("band larger than the area")
        << QRect(0, 0, 50, 10) << 30 << QRect(0, 0, 50, 1) << QRect(0, 9, 50, 1);
}

void TestMiami::halvesOfTheArea()
{
    QFETCH(QRect, area);
    QFETCH(int, band);
    QFETCH(QRect, upper);
    QFETCH(QRect, lower);
    const MiamiHalves halves = miamiHalves(area, band);
    QCOMPARE(halves.upper, upper);
    QCOMPARE(halves.lower, lower);
}

void TestMiami::lowerHalfIsMirrored_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("top");
    QTest::addColumn<int>("upperRow");
    QTest::addColumn<int>("lowerRow");
    // Halves of 101 rows: rows 10 to 110 and 130 to 230, 100 / top pixels a unit.
    // v = 5, top 10: 50 pixels from the axis: 110 - 50 = 60 above it, 130 + 50 = 180 below.
    QTest::newRow("half way") << 5.0 << 10.0 << 60 << 180;
    QTest::newRow("zero on the axis") << 0.0 << 10.0 << 110 << 130;
    QTest::newRow("the top") << 10.0 << 10.0 << 10 << 230;
    // 7.3 * 100 / 8 = 91.25, truncated to 91.
    QTest::newRow("truncated") << 7.3 << 8.0 << 19 << 221;
    QTest::newRow("above the top drawn at it") << 50.0 << 8.0 << 10 << 230;
}

void TestMiami::lowerHalfIsMirrored()
{
    QFETCH(double, value);
    QFETCH(double, top);
    QFETCH(int, upperRow);
    QFETCH(int, lowerRow);
    const MiamiHalves halves = miamiHalves(QRect(0, 10, 400, 221), 19);
    QCOMPARE(halves.upper, QRect(0, 10, 400, 101));
    QCOMPARE(halves.lower, QRect(0, 130, 400, 101));
    const int up = miamiRow(halves.upper, value, top, false);
    const int down = miamiRow(halves.lower, value, top, true);
    QCOMPARE(up, upperRow);
    QCOMPARE(down, lowerRow);
    // Mirrored: as far below the lower half's top as the upper row is above its bottom.
    QCOMPARE(down - halves.lower.top(), halves.upper.bottom() - up);
}

void TestMiami::figureDrawsEachStudyOnItsSide()
{
    const TwoStudies s = twoStudies();
    const FigureOptions options = smallFigure();
    QImage image = page(options);
    const MiamiPanels panels = miamiPanels(s.upper, s.lower, options, &image);
    const QRect &up = panels.upper.area;
    const QRect &down = panels.lower.area;
    // One plot area cut in two with the band of names between; one x span for both.
    QVERIFY(!panels.upper.downward && panels.lower.downward);
    QVERIFY2(down.top() - up.bottom() > 10, qPrintable(QString::number(down.top() - up.bottom())));
    QCOMPARE(down.left(), up.left());
    QCOMPARE(down.width(), up.width());
    QCOMPARE(panels.lower.minX, panels.upper.minX);
    QCOMPARE(panels.lower.spanX, panels.upper.spanX);
    // Axes: up to 8 and 6, each its own, rounded up to a tick.
    QCOMPARE(panels.upper.top, 8.0);
    QCOMPARE(panels.lower.top, 6.0);

    // The variant both studies have: one x; above the band at 8 of 8 (the upper half's top
    // row), below it at 6 of 6 (the lower half's bottom row), as miamiRow puts them.
    const QPoint a = figurePanelPoint(panels.upper, s.upper, 1);
    const QPoint b = figurePanelPoint(panels.lower, s.lower, 0);
    QCOMPARE(s.upper.x[1], s.lower.x[0]);
    QCOMPARE(a.x(), b.x());
    QCOMPARE(a.y(), up.top());
    QCOMPARE(b.y(), down.bottom());
    // 1.5 of 8 in the upper half, 1 of 6 in the lower: a sixth of the way down.
    QCOMPARE(figurePanelPoint(panels.upper, s.upper, 5).y(), miamiRow(up, 1.5, 8, false));
    QCOMPARE(figurePanelPoint(panels.lower, s.lower, 2).y(), miamiRow(down, 1, 6, true));
    QCOMPARE(miamiRow(down, 1, 6, true), down.top() + (down.height() - 1) / 6);

    // Drawn where the numbers say, each chromosome in its colour: 1 in both halves, 2 in the
    // upper only, 3 in the lower only.
    {
        QPainter painter(&image);
        QVERIFY(paintMiamiFigure(painter, s.upper, s.lower, options));
    }
    QCOMPARE(image.pixel(a) & 0xffffff, options.colours[0] & 0xffffff);
    QCOMPARE(image.pixel(b) & 0xffffff, options.colours[0] & 0xffffff);
    const auto [oneFirst, oneLast] = rowsOf(image, options.colours[0]);
    QVERIFY(oneFirst >= up.top() - options.pointPixels && oneFirst <= up.bottom());
    QVERIFY(oneLast >= down.top() && oneLast <= down.bottom() + options.pointPixels);
    const auto [twoFirst, twoLast] = rowsOf(image, options.colours[1]);
    QVERIFY2(twoFirst >= up.top() && twoLast <= up.bottom(),
             qPrintable(QStringLiteral("%1 to %2").arg(twoFirst).arg(twoLast)));
    const auto [threeFirst, threeLast] = rowsOf(image, options.colours[2]);
    QVERIFY2(threeFirst >= down.top() && threeLast <= down.bottom() + options.pointPixels,
             qPrintable(QStringLiteral("%1 to %2").arg(threeFirst).arg(threeLast)));
}

// Labels over the upper study's points and under the lower study's, on their own side of the
// band, stacked away from it when two would overlap. The axis leaves room for one label
// beyond the highest point: a single one stays inside its half.
void TestMiami::labelsOfEachHalfOnItsSide_data()
{
    QTest::addColumn<QList<qsizetype>>("upperLabelled");
    QTest::addColumn<QList<qsizetype>>("lowerLabelled");
    QTest::addColumn<double>("ymax");
    QTest::addColumn<bool>("inside");
    QTest::newRow("one each, at the highest points")
        << QList<qsizetype>{1} << QList<qsizetype>{0} << 0.0 << true;
    QTest::newRow("one each, lower points")
        << QList<qsizetype>{5} << QList<qsizetype>{4} << 0.0 << true;
    // Points 100 x apart, a pixel or two: their labels cannot sit side by side.
    QTest::newRow("two crowded each")
        << QList<qsizetype>{1, 2} << QList<qsizetype>{0, 1} << 0.0 << false;
    QTest::newRow("two crowded each, axis at ymax")
        << QList<qsizetype>{1, 2} << QList<qsizetype>{0, 1} << 20.0 << true;
}

void TestMiami::labelsOfEachHalfOnItsSide()
{
    QFETCH(QList<qsizetype>, upperLabelled);
    QFETCH(QList<qsizetype>, lowerLabelled);
    QFETCH(double, ymax);
    QFETCH(bool, inside);
    TwoStudies s = twoStudies();
    for (const qsizetype i : upperLabelled)
        s.upper.labels.append({i, QStringLiteral("GENEUP%1").arg(i), true});
    for (const qsizetype i : lowerLabelled)
        s.lower.labels.append({i, QStringLiteral("GENEDOWN%1").arg(i), false});
    FigureOptions options = smallFigure();
    options.ymax = ymax;
    const QImage image = page(options);
    const MiamiPanels panels = miamiPanels(s.upper, s.lower, options, &image);
    const QRect &up = panels.upper.area;
    const QRect &down = panels.lower.area;

    const QList<LeadLabelPlace> above = figurePanelLabels(panels.upper, s.upper, options, &image);
    QCOMPARE(above.size(), upperLabelled.size());
    for (qsizetype k = 0; k < above.size(); ++k) {
        const QPoint point = figurePanelPoint(panels.upper, s.upper, upperLabelled[k]);
        QCOMPARE(above[k].lineStart, QPointF(point));
        QVERIFY(above[k].box.bottom() < point.y());
        QVERIFY(!inside || above[k].box.top() >= up.top());
        QCOMPARE(above[k].lineEnd.y(), above[k].box.bottom());
    }
    const QList<LeadLabelPlace> below = figurePanelLabels(panels.lower, s.lower, options, &image);
    QCOMPARE(below.size(), lowerLabelled.size());
    for (qsizetype k = 0; k < below.size(); ++k) {
        const QPoint point = figurePanelPoint(panels.lower, s.lower, lowerLabelled[k]);
        QCOMPARE(below[k].lineStart, QPointF(point));
        QVERIFY(below[k].box.top() > point.y());
        QVERIFY(!inside || below[k].box.bottom() <= down.bottom() + 1);
        QCOMPARE(below[k].lineEnd.y(), below[k].box.top());
    }
    // The second label of a crowded pair goes further from the band than the first (the
    // more significant, placed first).
    if (above.size() == 2) {
        QVERIFY(above[1].box.bottom() < above[0].box.top());
        QVERIFY(below[1].box.top() > below[0].box.bottom());
    }
}

QTEST_MAIN(TestMiami)
#include "tst_miami.moc"
