// The Miami plot's values (miami.*): the genome-wide axis two studies share, each study's rows
// on it, and the mirrored value axis of the lower half. Against the core alone.

#include "miami.h"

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

QTEST_MAIN(TestMiami)
#include "tst_miami.moc"
