// The figure's pieces that are values in, values out: axis ticks, genomic order and names,
// label thinning, the places of lead labels, and rows out of genomic order (the first such
// line, and the sort).

#include "figure.h"
#include "gwasreader.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

using namespace quorvel;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The run table a read gives for rows with these labels: one run per stretch of one label.
RunTable runsOf(const QStringList &labels)
{
    RunTable runs;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (i == 0 || labels[i] != labels[i - 1]) {
            if (i > 0)
                runs.endIndex.append(int(i - 1));
            runs.tag.append(labels[i]);
            runs.startIndex.append(int(i));
        }
    }
    if (!labels.isEmpty())
        runs.endIndex.append(int(labels.size() - 1));
    return runs;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Two boxes at least `gap` apart on one axis (a hair less for rounding).
bool apart(const QRectF &a, const QRectF &b, double gap)
{
    const double g = gap - 1e-6;
    return a.right() + g <= b.left() || b.right() + g <= a.left() || a.bottom() + g <= b.top() ||
           b.bottom() + g <= a.top();
}

} // namespace

Q_DECLARE_METATYPE(quorvel::LeadLabel)

class TestFigure : public QObject
{
    Q_OBJECT

private slots:
    void valueTicks_data();
    void valueTicks();
    void positionTicks_data();
    void positionTicks();
    void tickPixels();
    void displayNames_data();
    void displayNames();
    void genomicOrder_data();
    void genomicOrder();
    void thinLabels_data();
    void thinLabels();
    void thinChromosomeLabelsInAFont();
    void leadLabels_data();
    void leadLabels();
    void leadLabelsCrowded();
    void firstUnsortedRow_data();
    void firstUnsortedRow();
    void unsortedLineInAFile();
    void sortSmall();
    void sortAgainstStableSort_data();
    void sortAgainstStableSort();
    void sortedReadAgreesWithTheSortedFile();
};

void TestFigure::valueTicks_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QStringList>("labels");

    // (1 - 0) / 5 = 0.2: the step is 0.2 itself.
    QTest::newRow("0 to 1") << 0.0 << 1.0 << QList<double>{0, 0.2, 0.4, 0.6, 0.8, 1}
                            << QStringList{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"};
    // 1.1 / 5 = 0.22: 0.25 is the first round step above it; two decimals.
    QTest::newRow("0 to 1.1") << 0.0 << 1.1 << QList<double>{0, 0.25, 0.5, 0.75, 1}
                              << QStringList{"0.00", "0.25", "0.50", "0.75", "1.00"};
    // 2 / 5 = 0.4: 0.5.
    QTest::newRow("0 to 2") << 0.0 << 2.0 << QList<double>{0, 0.5, 1, 1.5, 2}
                            << QStringList{"0.0", "0.5", "1.0", "1.5", "2.0"};
    // 3.2 / 5 = 0.64: 1 (0.5 is below it).
    QTest::newRow("0 to 3.2") << 0.0 << 3.2 << QList<double>{0, 1, 2, 3}
                              << QStringList{"0", "1", "2", "3"};
    // (0.35 - 0.1) / 5 = 0.05: multiples 2 to 7 of 0.05, each k * 5 / 100, so that 6 of them
    // is 0.3 exactly as written (6 * 0.05 would be 0.30000000000000004).
    QTest::newRow("0.1 to 0.35") << 0.1 << 0.35 << QList<double>{0.1, 0.15, 0.2, 0.25, 0.3, 0.35}
                                 << QStringList{"0.10", "0.15", "0.20", "0.25", "0.30", "0.35"};
    // 2 / 5 = 0.4: 0.5, and no "-0.0" at zero.
    QTest::newRow("-1 to 1") << -1.0 << 1.0 << QList<double>{-1, -0.5, 0, 0.5, 1}
                             << QStringList{"-1.0", "-0.5", "0.0", "0.5", "1.0"};
    // 5 / 5 = 1: max reaches 5, whole numbers anyway.
    QTest::newRow("0 to 5") << 0.0 << 5.0 << QList<double>{0, 1, 2, 3, 4, 5}
                            << QStringList{"0", "1", "2", "3", "4", "5"};
    // 12 / 5 = 2.4 gives 2.5; max >= 5 wants whole numbers: 2.
    QTest::newRow("0 to 12, whole steps") << 0.0 << 12.0 << QList<double>{0, 2, 4, 6, 8, 10, 12}
                                          << QStringList{"0", "2", "4", "6", "8", "10", "12"};
    // (6 - 5.2) / 5 = 0.16 gives 0.2; max >= 5: 1, so the only tick is 6.
    QTest::newRow("5.2 to 6, whole steps") << 5.2 << 6.0 << QList<double>{6} << QStringList{"6"};
    // 4.6 / 5 = 0.92: 1.
    QTest::newRow("0 to 4.6") << 0.0 << 4.6 << QList<double>{0, 1, 2, 3, 4}
                              << QStringList{"0", "1", "2", "3", "4"};
    // 120 / 5 = 24: 25 (2.5 times 10), a whole number with no decimals.
    QTest::newRow("0 to 120") << 0.0 << 120.0 << QList<double>{0, 25, 50, 75, 100}
                              << QStringList{"0", "25", "50", "75", "100"};
    // 300 / 5 = 60: 100.
    QTest::newRow("0 to 300") << 0.0 << 300.0 << QList<double>{0, 100, 200, 300}
                              << QStringList{"0", "100", "200", "300"};
    QTest::newRow("empty range") << 3.0 << 3.0 << QList<double>{} << QStringList{};
    QTest::newRow("reversed range") << 5.0 << 1.0 << QList<double>{} << QStringList{};
    QTest::newRow("NaN") << 0.0 << kNaN << QList<double>{} << QStringList{};
}

void TestFigure::valueTicks()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(QList<double>, values);
    QFETCH(QStringList, labels);
    const AxisTicks ticks = quorvel::valueTicks(min, max);
    // QList's == compares the doubles exactly.
    QCOMPARE(ticks.values, values);
    QCOMPARE(ticks.labels, labels);
    QCOMPARE(ticks.scale, 1.0);
    // The same values from the step alone.
    if (!values.isEmpty())
        QCOMPARE(tickValues(min, max, ticks.step), values);
}

void TestFigure::positionTicks_data()
{
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QStringList>("labels");

    // 249.25 Mb / 5 = 49.85: 50 Mb.
    QTest::newRow("chromosome 1") << qint64(0) << qint64(249250621) << "Mb"
                                  << QList<double>{0, 50, 100, 150, 200}
                                  << QStringList{"0", "50", "100", "150", "200"};
    // 2.5 Mb / 5 = 0.5 Mb: one decimal.
    QTest::newRow("26 to 28.5 Mb") << qint64(26'000'000) << qint64(28'500'000) << "Mb"
                                   << QList<double>{26, 26.5, 27, 27.5, 28, 28.5}
                                   << QStringList{"26.0", "26.5", "27.0", "27.5", "28.0", "28.5"};
    // Exactly 2 Mb is in Mb: 2 / 5 = 0.4 gives 0.5.
    QTest::newRow("2 Mb") << qint64(10'000'000) << qint64(12'000'000) << "Mb"
                          << QList<double>{10, 10.5, 11, 11.5, 12}
                          << QStringList{"10.0", "10.5", "11.0", "11.5", "12.0"};
    // Under 2 Mb: kb. 1200 kb / 5 = 240: 250 kb.
    QTest::newRow("1.2 Mb in kb") << qint64(0) << qint64(1'200'000) << "kb"
                                  << QList<double>{0, 250, 500, 750, 1000}
                                  << QStringList{"0", "250", "500", "750", "1000"};
    // 27030 to 27480 kb: 450 / 5 = 90 gives 100 kb; the first multiple is 27100.
    QTest::newRow("region at 27 Mb") << qint64(27'030'000) << qint64(27'480'000) << "kb"
                                     << QList<double>{27100, 27200, 27300, 27400}
                                     << QStringList{"27100", "27200", "27300", "27400"};
    // 1.0 to 1.3 kb: 0.3 / 5 = 0.06 gives 0.1 kb; 11 / 10 is 1.1 exactly as written.
    QTest::newRow("300 bp") << qint64(1000) << qint64(1300) << "kb"
                            << QList<double>{1, 1.1, 1.2, 1.3}
                            << QStringList{"1.0", "1.1", "1.2", "1.3"};
    QTest::newRow("one position") << qint64(5000) << qint64(5000) << "kb" << QList<double>{}
                                  << QStringList{};
}

void TestFigure::positionTicks()
{
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(QString, unit);
    QFETCH(QList<double>, values);
    QFETCH(QStringList, labels);
    const AxisTicks ticks = quorvel::positionTicks(min, max);
    QCOMPARE(ticks.unit, unit);
    QCOMPARE(ticks.scale, unit == QLatin1String("Mb") ? 1e6 : 1e3);
    QCOMPARE(ticks.values, values);
    QCOMPARE(ticks.labels, labels);
    // Distinct labels, all as long as each other.
    for (qsizetype i = 1; i < ticks.labels.size(); ++i) {
        QVERIFY(ticks.labels[i] != ticks.labels[i - 1]);
        QVERIFY(ticks.labels[i].section(QLatin1Char('.'), 1).size() ==
                ticks.labels[0].section(QLatin1Char('.'), 1).size());
    }
}

void TestFigure::tickPixels()
{
    // A chromosome view from 26 Mb at one pixel a kilobase; -log10 P from 0 at 10 pixels a
    // unit, the bottom at 810.
    PlotGeometry g;
    g.fwidth = 2500;
    g.fheight = 810;
    g.minX = 26'000'000;
    g.maxX = 28'500'000;
    g.pixPerX = 0.001;
    g.minY = 0;
    g.pixPerY = 10;
    // 26.5 Mb: (26,500,000 - 26,000,000) * 0.001 = 500.
    const AxisTicks mb = quorvel::positionTicks(26'000'000, 28'500'000);
    QCOMPARE(tickPixelsX(mb, g), (QList<int>{0, 500, 1000, 1500, 2000, 2500}));
    // 26,100 kb: 100,000 bp in, 100 pixels.
    const AxisTicks kb = quorvel::positionTicks(26'030'000, 26'480'000);
    QCOMPARE(tickPixelsX(kb, g), (QList<int>{100, 200, 300, 400}));
    // 0, 2, ..., 12: 810 - 10 v.
    const AxisTicks y = quorvel::valueTicks(0, 12);
    QCOMPARE(tickPixelsY(y, g), (QList<int>{810, 790, 770, 750, 730, 710, 690}));
}

void TestFigure::displayNames_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");
    QTest::newRow("1") << "1"
                       << "1";
    QTest::newRow("chr1") << "chr1"
                          << "1";
    QTest::newRow("chr22") << "chr22"
                           << "22";
    QTest::newRow("X") << "X"
                       << "X";
    QTest::newRow("chrX") << "chrX"
                          << "X";
    QTest::newRow("23") << "23"
                        << "X";
    QTest::newRow("chr23") << "chr23"
                           << "X";
    QTest::newRow("24") << "24"
                        << "Y";
    QTest::newRow("chrY") << "chrY"
                          << "Y";
    QTest::newRow("25") << "25"
                        << "XY";
    QTest::newRow("XY") << "XY"
                        << "XY";
    QTest::newRow("26") << "26"
                        << "MT";
    QTest::newRow("M") << "M"
                       << "MT";
    QTest::newRow("chrM") << "chrM"
                          << "MT";
    QTest::newRow("MT") << "MT"
                        << "MT";
    QTest::newRow("chr10_random") << "chr10_random"
                                  << "10_random";
    QTest::newRow("chrUn contig") << "chrUn_gl000220"
                                  << "Un_gl000220";
    QTest::newRow("GenBank contig") << "GL000192.1"
                                    << "GL000192.1";
}

void TestFigure::displayNames()
{
    QFETCH(QString, label);
    QFETCH(QString, name);
    QCOMPARE(chromosomeDisplayName(label), name);
}

void TestFigure::genomicOrder_data()
{
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("ordered");
    QTest::newRow("numbers as numbers")
        << QStringList{"10", "2", "1", "22", "3"} << QStringList{"1", "2", "3", "10", "22"};
    QTest::newRow("X, Y, XY, MT after the autosomes")
        << QStringList{"MT", "X", "22", "Y", "XY", "1"}
        << QStringList{"1", "22", "X", "Y", "XY", "MT"};
    QTest::newRow("PLINK's codes")
        << QStringList{"26", "23", "25", "24", "2"} << QStringList{"2", "23", "24", "25", "26"};
    QTest::newRow("chr prefixes") << QStringList{"chrX", "chr10", "chr2", "chrM", "chr1"}
                                  << QStringList{"chr1", "chr2", "chr10", "chrX", "chrM"};
    // The others after MT, in natural order: 2_random before 10_random, digits before
    // letters, case aside.
    QTest::newRow("contigs after MT")
        << QStringList{"chr10_random", "chrUn_gl000220", "chr10", "chr2_random",
                       "GL000192.1",   "chrM",           "chr2"}
        << QStringList{"chr2",         "chr10",      "chrM",          "chr2_random",
                       "chr10_random", "GL000192.1", "chrUn_gl000220"};
    QTest::newRow("scaffold numbers") << QStringList{"scaffold_10", "scaffold_9", "scaffold_100"}
                                      << QStringList{"scaffold_9", "scaffold_10", "scaffold_100"};
    QTest::newRow("case aside") << QStringList{"contig_b", "Contig_a", "contig_C"}
                                << QStringList{"Contig_a", "contig_b", "contig_C"};
    // chr1 and 1 are one chromosome: they keep their order, either way round.
    QTest::newRow("one name, order kept")
        << QStringList{"chr23", "chr1", "X", "1"} << QStringList{"chr1", "1", "chr23", "X"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestFigure::genomicOrder()
{
    QFETCH(QStringList, labels);
    QFETCH(QStringList, ordered);
    QCOMPARE(quorvel::genomicOrder(labels), ordered);
    // The comparison is an order: antisymmetric, and 0 only for equal names.
    for (const QString &a : labels) {
        for (const QString &b : labels) {
            const QString na = chromosomeDisplayName(a);
            const QString nb = chromosomeDisplayName(b);
            const int ab = compareChromosomes(na, nb);
            QCOMPARE(ab, -compareChromosomes(nb, na));
            QCOMPARE(ab == 0, na == nb);
        }
    }
}

void TestFigure::thinLabels_data()
{
    QTest::addColumn<QList<double>>("centres");
    QTest::addColumn<QList<double>>("widths");
    QTest::addColumn<double>("gap");
    QTest::addColumn<QList<int>>("kept");

    QTest::newRow("all fit") << QList<double>{0, 10, 20} << QList<double>{5, 5, 5} << 1.0
                             << QList<int>{0, 1, 2};
    // Labels 15 wide every 10 with a gap of 2: 0 ends at 7.5, so the next one kept must
    // start at 9.5 or later: 20 (starts at 12.5), then 40, 60, 80. The last, 90 (starts at
    // 82.5), takes the place of 80 (ends at 87.5); 60 ends at 67.5 and stays.
    QTest::newRow("crowded, the last kept")
        << QList<double>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90} << QList<double>(10, 15.0) << 2.0
        << QList<int>{0, 2, 4, 6, 9};
    // Exactly the gap apart is apart: 0 ends at 5, 12 starts at 7.
    QTest::newRow("touching at the gap")
        << QList<double>{0, 12} << QList<double>{10, 10} << 2.0 << QList<int>{0, 1};
    // Given out of order: kept in order of their centres.
    QTest::newRow("by centre") << QList<double>{20, 0, 10} << QList<double>{12, 12, 12} << 0.0
                               << QList<int>{1, 0};
    // Two that clash: the first stays, the last cannot fit after it.
    QTest::newRow("two that clash")
        << QList<double>{0, 5} << QList<double>{10, 10} << 0.0 << QList<int>{0};
    // A wide label in the middle: 50 (25 to 75) clears 0 (ends at 5) and pushes out 60; the
    // last, 100 (starts at 95), clears 50.
    QTest::newRow("a wide one") << QList<double>{0, 50, 60, 100} << QList<double>{10, 50, 10, 10}
                                << 0.0 << QList<int>{0, 1, 3};
    QTest::newRow("one") << QList<double>{7} << QList<double>{3} << 1.0 << QList<int>{0};
    QTest::newRow("none") << QList<double>{} << QList<double>{} << 1.0 << QList<int>{};
}

void TestFigure::thinLabels()
{
    QFETCH(QList<double>, centres);
    QFETCH(QList<double>, widths);
    QFETCH(double, gap);
    QFETCH(QList<int>, kept);
    QCOMPARE(quorvel::thinLabels(centres, widths, gap), kept);
}

void TestFigure::thinChromosomeLabelsInAFont()
{
    // The chromosomes of the genome-wide picture, each label centred on its chromosome, on an
    // axis 400 pixels wide: the short ones at the end crowd together.
    const QList<double> lengths = {249, 243, 198, 191, 181, 171, 159, 146, 141, 136, 135, 134,
                                   115, 107, 103, 90,  81,  78,  59,  63,  48,  51,  155, 59};
    QStringList texts;
    for (int i = 1; i <= 22; ++i)
        texts.append(QString::number(i));
    texts << QStringLiteral("X") << QStringLiteral("Y");
    const double total = std::accumulate(lengths.begin(), lengths.end(), 0.0);
    QList<double> centres;
    double start = 0;
    for (const double l : lengths) {
        centres.append((start + l / 2) * 400 / total);
        start += l;
    }
    QFont font;
    font.setPixelSize(14);
    const QFontMetricsF metrics(font);
    const double gap = 4;
    const QList<int> kept = quorvel::thinLabels(texts, centres, metrics, gap);
    QVERIFY2(kept.size() > 5 && kept.size() < texts.size(),
             qPrintable(QString::number(kept.size())));
    QCOMPARE(kept.first(), 0);
    QCOMPARE(kept.last(), int(texts.size() - 1));
    const auto left = [&](int i) { return centres[i] - metrics.horizontalAdvance(texts[i]) / 2; };
    const auto right = [&](int i) { return centres[i] + metrics.horizontalAdvance(texts[i]) / 2; };
    for (qsizetype k = 1; k < kept.size(); ++k) {
        QVERIFY(kept[k] > kept[k - 1]);
        QVERIFY2(right(kept[k - 1]) + gap <= left(kept[k]),
                 qPrintable(texts[kept[k - 1]] + QLatin1String(" and ") + texts[kept[k]]));
    }
    // None dropped that would have fitted among the kept ones.
    for (int i = 0; i < texts.size(); ++i) {
        if (kept.contains(i))
            continue;
        bool clashes = false;
        for (const int k : kept)
            clashes = clashes || (right(k) + gap > left(i) && right(i) + gap > left(k));
        QVERIFY2(clashes, qPrintable(texts[i]));
    }
}

void TestFigure::leadLabels_data()
{
    QTest::addColumn<QList<LeadLabel>>("labels");
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<QList<QRectF>>("boxes");

    // Labels 40 x 10, lifted 5 above their points, kept 2 apart.
    const QSizeF size(40, 10);
    // Three points side by side at y 200. The most significant (8, at 110) sits right above
    // its point: bottom 195, top 185. Next (6, at 120) clashes with it and goes just above:
    // bottom 185 - 2 = 183, top 173. Last (5, at 100): above the first (bottom 183), where it
    // clashes with the second, so above that: bottom 173 - 2 = 171, top 161.
    QTest::newRow("side by side")
        << QList<LeadLabel>{{{100, 200}, size, 5}, {{110, 200}, size, 8}, {{120, 200}, size, 6}}
        << QRectF() << QList<QRectF>{{80, 161, 40, 10}, {90, 185, 40, 10}, {100, 173, 40, 10}};
    // Far apart: each right above its point.
    QTest::newRow("far apart") << QList<LeadLabel>{{{100, 200}, size, 5}, {{300, 200}, size, 8}}
                               << QRectF() << QList<QRectF>{{80, 185, 40, 10}, {280, 185, 40, 10}};
    // A high peak's label (at 35 to 45) leaves the lower point's own place free: the lowest
    // free height is right above it, not above the other label.
    QTest::newRow("below a higher label")
        << QList<LeadLabel>{{{100, 50}, size, 10}, {{110, 200}, size, 3}} << QRectF()
        << QList<QRectF>{{80, 35, 40, 10}, {90, 185, 40, 10}};
    // The first label (196 to 206) lies just under the second's own place (185 to 195), closer
    // than the gap: the second goes just above it, bottom 196 - 2 = 194, not a gap above its
    // own place.
    QTest::newRow("clear of one just below")
        << QList<LeadLabel>{{{100, 211}, size, 9}, {{100, 200}, size, 3}} << QRectF()
        << QList<QRectF>{{80, 196, 40, 10}, {80, 184, 40, 10}};
    // Near the edges of the area: moved in sideways (0 to 40, and 460 to 500).
    QTest::newRow("kept inside the area")
        << QList<LeadLabel>{{{5, 200}, size, 4}, {{498, 100}, size, 3}} << QRectF(0, 0, 500, 400)
        << QList<QRectF>{{0, 185, 40, 10}, {460, 85, 40, 10}};
    // Equal significance: the first given is placed first.
    QTest::newRow("ties in order")
        << QList<LeadLabel>{{{100, 200}, size, 5}, {{100, 200}, size, 5}} << QRectF()
        << QList<QRectF>{{80, 185, 40, 10}, {80, 173, 40, 10}};
}

void TestFigure::leadLabels()
{
    QFETCH(QList<LeadLabel>, labels);
    QFETCH(QRectF, area);
    QFETCH(QList<QRectF>, boxes);
    const QList<LeadLabelPlace> places = placeLeadLabels(labels, 5, 2, area);
    QCOMPARE(places.size(), boxes.size());
    for (qsizetype i = 0; i < places.size(); ++i) {
        QCOMPARE(places[i].box, boxes[i]);
        QCOMPARE(places[i].lineStart, labels[i].point);
        QCOMPARE(places[i].lineEnd, QPointF(boxes[i].center().x(), boxes[i].bottom()));
    }
}

void TestFigure::leadLabelsCrowded()
{
    // Thirty leads in a narrow peak region, labels of varied widths.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(200, 320);
    std::uniform_real_distribution<double> y(100, 600);
    std::uniform_real_distribution<double> width(30, 80);
    QList<LeadLabel> labels;
    for (int i = 0; i < 30; ++i)
        labels.append({{x(random), y(random)}, {width(random), 12}, double(i % 7)});
    const double lift = 4;
    const double gap = 3;
    const QList<LeadLabelPlace> places = placeLeadLabels(labels, lift, gap);
    QCOMPARE(places.size(), labels.size());
    // Placed before i: more significant, or as significant and given earlier.
    const auto before = [&](qsizetype j, qsizetype i) {
        return labels[j].significance > labels[i].significance ||
               (labels[j].significance == labels[i].significance && j < i);
    };
    for (qsizetype i = 0; i < places.size(); ++i) {
        const QRectF &box = places[i].box;
        QCOMPARE(box.size(), labels[i].size);
        QCOMPARE(box.center().x(), labels[i].point.x());
        QVERIFY(box.bottom() <= labels[i].point.y() - lift + 1e-9);
        for (qsizetype j = 0; j < places.size(); ++j) {
            if (j != i)
                QVERIFY2(apart(box, places[j].box, gap),
                         qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        }
        // The lowest free height: a box raised above its own place could go no lower by a
        // pixel without clashing with one placed before it.
        if (box.bottom() < labels[i].point.y() - lift - 1e-9) {
            const QRectF lower = box.translated(0, 1);
            bool clashes = false;
            for (qsizetype j = 0; j < places.size(); ++j)
                clashes = clashes || (before(j, i) && !apart(lower, places[j].box, gap));
            QVERIFY2(clashes, qPrintable(QString::number(i)));
        }
    }
}

void TestFigure::firstUnsortedRow_data()
{
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qsizetype>("row");
    QTest::addColumn<int>("previous");

    QTest::newRow("in order") << QStringList{"1", "1", "2", "2"} << QList<int>{5, 9, 1, 3}
                              << int(UnsortedRow::None) << qsizetype(-1) << 0;
    QTest::newRow("equal positions") << QStringList{"1", "1", "1"} << QList<int>{5, 5, 5}
                                     << int(UnsortedRow::None) << qsizetype(-1) << 0;
    // Chromosomes out of genomic order are still each in order.
    QTest::newRow("chromosomes in any order") << QStringList{"2", "2", "1"} << QList<int>{5, 9, 1}
                                              << int(UnsortedRow::None) << qsizetype(-1) << 0;
    QTest::newRow("back within a chromosome")
        << QStringList{"1", "1", "1", "1"} << QList<int>{100, 200, 150, 300}
        << int(UnsortedRow::PositionBack) << qsizetype(2) << 200;
    // chr1 and 1 are one chromosome: the second label's first row goes on from the first's.
    QTest::newRow("back across two spellings")
        << QStringList{"chr1", "chr1", "1"} << QList<int>{100, 200, 150}
        << int(UnsortedRow::PositionBack) << qsizetype(2) << 200;
    QTest::newRow("a chromosome comes back")
        << QStringList{"1", "1", "2", "1"} << QList<int>{100, 200, 50, 300}
        << int(UnsortedRow::ChromosomeReturns) << qsizetype(3) << 200;
    // A file sorted by P: chromosome 3's row at 500, then 1, then 3 again.
    QTest::newRow("sorted by P") << QStringList{"3", "1", "3", "2"} << QList<int>{500, 100, 200, 7}
                                 << int(UnsortedRow::ChromosomeReturns) << qsizetype(2) << 500;
    // X and 23 are one chromosome, apart in the file.
    QTest::newRow("X comes back as 23")
        << QStringList{"X", "Y", "23"} << QList<int>{10, 20, 30}
        << int(UnsortedRow::ChromosomeReturns) << qsizetype(2) << 10;
}

void TestFigure::firstUnsortedRow()
{
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, positions);
    QFETCH(int, kind);
    QFETCH(qsizetype, row);
    QFETCH(int, previous);
    const UnsortedRow found = findUnsortedRow(positions, runsOf(labels));
    QCOMPARE(int(found.kind), kind);
    QCOMPARE(found.row, row);
    if (kind == UnsortedRow::None) {
        QVERIFY(unsortedRowsMessage(found, 12).isEmpty());
        return;
    }
    QCOMPARE(found.label, labels[row]);
    QCOMPARE(found.position, positions[row]);
    QCOMPARE(found.previous, previous);
}

void TestFigure::unsortedLineInAFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("by-p.tsv"));
    // Line 1 the header; line 3 a missing p-value and line 4 an empty line, neither a row:
    // rows 0, 1, 2 are on lines 2, 5, 6, and row 2 (250 after 300) is the first out of order.
    QVERIFY(writeFile(path, "chr\tpos\tp\n"
                            "1\t100\t0.5\n"
                            "1\t200\tNA\n"
                            "\n"
                            "1\t300\t0.01\n"
                            "1\t250\t0.2\n"
                            "2\t10\t0.3\n"));
    const GenomeData data = readGenome(path);
    QCOMPARE(data.error, ReadError::None);
    const UnsortedRow found = findUnsortedRow(data.filePos, data.runs);
    QCOMPARE(found.kind, UnsortedRow::PositionBack);
    QCOMPARE(found.row, qsizetype(2));
    QCOMPARE(lineOfRow(path, nullptr, found.row), qint64(6));
    QCOMPARE(unsortedRowsMessage(found, lineOfRow(path, nullptr, found.row)),
             QStringLiteral("rows are not in ascending position within chromosome 1 from line 6 "
                            "on (250 after 300); --figure draws them sorted"));
    // In the format the first line gives, passed in: the same line.
    RowFormat format;
    QCOMPARE(detectRowFormat(path, &format), ReadError::None);
    QCOMPARE(lineOfRow(path, &format, 2), qint64(6));
    QCOMPARE(lineOfRow(path, &format, 0), qint64(2));
    QCOMPARE(lineOfRow(path, &format, 3), qint64(7));
    QCOMPARE(lineOfRow(path, &format, 4), qint64(0));
    QCOMPARE(lineOfRow(dir.filePath(QStringLiteral("none")), nullptr, 0), qint64(0));

    // A chromosome that comes back, its line not known.
    const UnsortedRow back{UnsortedRow::ChromosomeReturns, 3, QStringLiteral("chrX"), 5, 9};
    QCOMPARE(unsortedRowsMessage(back, 0),
             QStringLiteral("rows of chromosome X are not together: they come back after other "
                            "chromosomes; --figure draws them sorted"));
    QCOMPARE(unsortedRowsMessage(back, 40),
             QStringLiteral("rows of chromosome X are not together: they come back from line 40 "
                            "on after other chromosomes; --figure draws them sorted"));
}

void TestFigure::sortSmall()
{
    // Rows 0 to 6: chr2 500, chr1 300, chrX 50, chr1 100, 23 (X) 10, chr2 500, chr1 300.
    const QStringList labels = {"chr2", "chr1", "chrX", "chr1", "23", "chr2", "chr1"};
    const QList<int> positions = {500, 300, 50, 100, 10, 500, 300};
    const QList<double> values = {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
    const SortedRows s = sortRows(positions, values, runsOf(labels));
    // Chromosome 1: 100 (row 3), 300 (rows 1 then 6, file order); 2: 500 (rows 0, 5); X: 10
    // (row 4), 50 (row 2).
    QCOMPARE(s.row, (QList<int>{3, 1, 6, 0, 5, 4, 2}));
    QCOMPARE(s.filePos, (QList<int>{100, 300, 300, 500, 500, 10, 50}));
    QCOMPARE(s.value, (QList<double>{3.5, 1.5, 6.5, 0.5, 5.5, 4.5, 2.5}));
    QCOMPARE(s.runs.tag, (QStringList{"1", "2", "X"}));
    QCOMPARE(s.runs.startIndex, (QList<int>{0, 3, 5}));
    QCOMPARE(s.runs.endIndex, (QList<int>{2, 4, 6}));
    // x as the read gives it: chromosome 1 from 1, 100 / 100 = 1 its first hundred: 100 is
    // x 1, 300 is 3 - 1 + 0 + 1 = 3. Chromosome 2 goes on from 3: 500 is x 4. X from 4: 10 and
    // 50 are both hundred 0, x 5.
    QCOMPARE(s.pos, (QList<int>{1, 3, 3, 4, 4, 5, 5}));
    QCOMPARE(s.runs.startValue, (QList<int>{1, 4, 5}));
    QCOMPARE(s.runs.endValue, (QList<int>{3, 4, 5}));
    QCOMPARE(s.runs.colorValue, (QList<int>{255, 50, 255}));

    const SortedRows none = sortRows({}, {}, {});
    QVERIFY(none.pos.isEmpty() && none.row.isEmpty() && none.runs.tag.isEmpty());
}

void TestFigure::sortAgainstStableSort_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    QTest::addColumn<bool>("inOrder");
    QTest::addColumn<int>("numbered"); // labels "1" to this, instead of the set below
    // The rows put in genomic order first (1: as they are; 2: then one position back in a
    // chromosome; 3: then the last chromosome's rows moved to the front), 0: not.
    QTest::addColumn<int>("grouped");

    QTest::newRow("one row") << 1 << 0 << 100 << false << 0 << 0;
    // A narrow range: one radix pass, many equal positions.
    QTest::newRow("few positions") << 3000 << 0 << 50 << false << 0 << 0;
    // Up to 2^31 - 1 and negative: three passes of 11 bits and the sign.
    QTest::newRow("whole int range") << 50000 << std::numeric_limits<int>::min()
                                     << std::numeric_limits<int>::max() << false << 0 << 0;
    QTest::newRow("chromosome sizes") << 200000 << 1 << 250'000'000 << false << 0 << 0;
    // Each chromosome in order already, but the chromosomes not together.
    QTest::newRow("only chromosomes apart") << 20000 << 1 << 250'000'000 << true << 0 << 0;
    // More short labels than the sort keeps in its table of short labels (512).
    QTest::newRow("1500 contigs") << 30000 << 1 << 1'000'000 << false << 1500 << 0;
    // A file in genomic order (chr1 and 1 side by side within chromosome 1), and two that
    // are in it but for one place.
    QTest::newRow("in genomic order") << 20000 << 1 << 250'000'000 << false << 0 << 1;
    QTest::newRow("one position back") << 20000 << 1 << 250'000'000 << false << 0 << 2;
    QTest::newRow("last chromosome first") << 20000 << 1 << 250'000'000 << false << 0 << 3;
    QTest::newRow("in order, few positions") << 3000 << 0 << 50 << false << 0 << 1;
}

void TestFigure::sortAgainstStableSort()
{
    QFETCH(int, rows);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    QFETCH(bool, inOrder);
    QFETCH(int, numbered);
    QFETCH(int, grouped);
    QStringList names = {"chr1", "1",  "chr2", "10",     "chr10_random", "X", "23",
                         "chrM", "MT", "Y",    "chrUn1", "22",           "XY"};
    if (numbered > 0) {
        names.clear();
        for (int i = 1; i <= numbered; ++i)
            names.append(QString::number(i));
    }
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(0, int(names.size()) - 1);
    std::uniform_int_distribution<int> position(lowest, highest);
    QStringList labels;
    QList<int> positions;
    QList<double> values;
    for (int i = 0; i < rows; ++i) {
        // Stretches of one label, as files sorted by P still have now and then.
        labels.append(i > 0 && random() % 3 == 0 ? labels.last() : names[pick(random)]);
        positions.append(position(random));
        values.append(i * 0.25);
    }
    if (inOrder) {
        std::vector<int> p(positions.begin(), positions.end());
        std::sort(p.begin(), p.end());
        positions = QList<int>(p.begin(), p.end());
    }
    const auto genomicOrderOf = [&] {
        std::vector<int> order(static_cast<size_t>(rows));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = compareChromosomes(chromosomeDisplayName(labels[a]),
                                             chromosomeDisplayName(labels[b]));
            return c != 0 ? c < 0 : positions[a] < positions[b];
        });
        return order;
    };
    if (grouped > 0) {
        const std::vector<int> order = genomicOrderOf();
        QStringList l;
        QList<int> p;
        for (const int i : order) {
            l.append(labels[i]);
            p.append(positions[i]);
        }
        labels = l;
        positions = p;
        const auto chromosomeAt = [&](int i) { return chromosomeDisplayName(labels[i]); };
        if (grouped == 2) {
            for (int i = rows / 2; i < rows; ++i) {
                if (chromosomeAt(i) == chromosomeAt(i - 1) && positions[i - 1] < positions[i]) {
                    std::swap(positions[i - 1], positions[i]);
                    break;
                }
            }
        } else if (grouped == 3) {
            int first = rows - 1;
            while (first > 0 && chromosomeAt(first - 1) == chromosomeAt(rows - 1))
                --first;
            std::rotate(labels.begin(), labels.begin() + first, labels.end());
            std::rotate(positions.begin(), positions.begin() + first, positions.end());
        }
    }
    const SortedRows s = sortRows(positions, values, runsOf(labels));

    std::vector<int> expected(static_cast<size_t>(rows));
    std::iota(expected.begin(), expected.end(), 0);
    QStringList shown;
    for (const QString &label : labels)
        shown.append(chromosomeDisplayName(label));
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        const int c = compareChromosomes(shown[a], shown[b]);
        return c != 0 ? c < 0 : positions[a] < positions[b];
    });
    // No row list: the rows are in the read's order.
    QList<int> row = s.row;
    if (row.isEmpty()) {
        row.resize(rows);
        std::iota(row.begin(), row.end(), 0);
    }
    QCOMPARE(row, QList<int>(expected.begin(), expected.end()));
    QCOMPARE(s.filePos.size(), qsizetype(rows));
    QCOMPARE(s.value.size(), qsizetype(rows));
    for (int i = 0; i < rows; ++i) {
        QCOMPARE(s.filePos[i], positions[row[i]]);
        QCOMPARE(s.value[i], values[row[i]]);
    }
    // One run per chromosome, each over its rows, and nothing left out of order.
    QCOMPARE(s.runs.startIndex.value(0, 0), 0);
    for (qsizetype r = 0; r < s.runs.tag.size(); ++r) {
        for (int i = s.runs.startIndex[r]; i <= s.runs.endIndex[r]; ++i)
            QCOMPARE(shown[row[i]], s.runs.tag[r]);
        if (r > 0) {
            QCOMPARE(s.runs.startIndex[r], s.runs.endIndex[r - 1] + 1);
            QVERIFY(compareChromosomes(s.runs.tag[r - 1], s.runs.tag[r]) < 0);
        }
    }
    QCOMPARE(s.runs.endIndex.value(s.runs.tag.size() - 1, rows - 1), rows - 1);
    QCOMPARE(findUnsortedRow(s.filePos, s.runs).kind, UnsortedRow::None);
    // The same rows with a label each (a read with row labels) sort the same.
    QStringList distinct;
    QList<int> rowLabel;
    for (const QString &label : std::as_const(labels)) {
        qsizetype k = distinct.indexOf(label);
        if (k < 0) {
            k = distinct.size();
            distinct.append(label);
        }
        rowLabel.append(int(k));
    }
    // Its list of labels nothing else holds: the x are written over it.
    const SortedRows t = sortRows(positions, values, std::move(rowLabel), distinct);
    QCOMPARE(t.row, s.row);
    QCOMPARE(t.pos, s.pos);
    QCOMPARE(t.filePos, s.filePos);
    QCOMPARE(t.value, s.value);
    QCOMPARE(t.runs.tag, s.runs.tag);
    QCOMPARE(t.runs.startIndex, s.runs.startIndex);
    QCOMPARE(t.runs.endIndex, s.runs.endIndex);
    QCOMPARE(t.runs.startValue, s.runs.startValue);
    QCOMPARE(t.runs.endValue, s.runs.endValue);
    QCOMPARE(t.runs.colorValue, s.runs.colorValue);
    // Chromosomes together in another order than the genome's are no break of the order a
    // plot needs; the sort puts them in genomic order all the same.
    if (rows > 1)
        QCOMPARE(findUnsortedRow(positions, runsOf(labels)).kind == UnsortedRow::None,
                 grouped == 1 || grouped == 3);
}

void TestFigure::sortedReadAgreesWithTheSortedFile()
{
    // Three chromosomes in genomic order, positions not on hundreds, a few equal; the same
    // rows shuffled (as a file sorted by P has them). Read and sorted, the shuffled file gives
    // what the read of the sorted one gives: x, values, positions and runs.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> step(0, 5000);
    QList<QByteArray> lines;
    const char *chromosomes[] = {"1", "2", "10"};
    int p = 0;
    for (const char *c : chromosomes) {
        p = 1000 + step(random);
        for (int i = 0; i < 400; ++i) {
            p += i % 50 == 0 ? 0 : step(random);
            lines.append(QByteArray(c) + '\t' + QByteArray::number(p) + '\t' +
                         QByteArray::number(double(random() % 100000 + 1) / 1e5) + '\n');
        }
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray header = "chr\tpos\tp\n";
    const QString sortedPath = dir.filePath(QStringLiteral("sorted.tsv"));
    QVERIFY(writeFile(sortedPath, header + lines.join()));
    QList<qsizetype> order(lines.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    QByteArray shuffled = header;
    {
        // Rows of one chromosome and position take their places in their order in the
        // sorted file.
        QHash<QByteArray, QList<qsizetype>> equal;
        for (qsizetype k = 0; k < lines.size(); ++k)
            equal[lines[k].left(lines[k].lastIndexOf('\t'))].append(k);
        QHash<QByteArray, qsizetype> taken;
        for (const qsizetype k : order) {
            const QByteArray key = lines[k].left(lines[k].lastIndexOf('\t'));
            shuffled += lines[equal[key][taken[key]++]];
        }
    }
    const QString shuffledPath = dir.filePath(QStringLiteral("shuffled.tsv"));
    QVERIFY(writeFile(shuffledPath, shuffled));

    const GenomeData sorted = readGenome(sortedPath);
    const GenomeData read = readGenome(shuffledPath);
    QCOMPARE(sorted.error, ReadError::None);
    QCOMPARE(read.error, ReadError::None);
    QCOMPARE(findUnsortedRow(sorted.filePos, sorted.runs).kind, UnsortedRow::None);
    QVERIFY(findUnsortedRow(read.filePos, read.runs).kind != UnsortedRow::None);
    QVERIFY(read.runs.tag.size() > 100);

    // The figure's read keeps each row's label instead of the runs; sorted, it gives the same.
    ReadOptions rowLabels;
    rowLabels.rowLabels = true;
    const GenomeData labelled = readGenome(shuffledPath, nullptr, rowLabels);
    QCOMPARE(labelled.error, ReadError::None);
    for (const SortedRows &s : {sortRows(read.filePos, read.value, read.runs),
                                sortRows(labelled.filePos, labelled.value,
                                         QList<int>(labelled.rowLabel), labelled.labels)}) {
        QCOMPARE(s.pos, sorted.pos);
        QCOMPARE(s.value, sorted.value);
        QCOMPARE(s.filePos, sorted.filePos);
        QCOMPARE(s.runs.tag, sorted.runs.tag);
        QCOMPARE(s.runs.startIndex, sorted.runs.startIndex);
        QCOMPARE(s.runs.endIndex, sorted.runs.endIndex);
        QCOMPARE(s.runs.startValue, sorted.runs.startValue);
        QCOMPARE(s.runs.endValue, sorted.runs.endValue);
        QCOMPARE(s.runs.colorValue, sorted.runs.colorValue);
    }
}

QTEST_MAIN(TestFigure)
#include "tst_figure.moc"
