// The QQ plot: the exact median without a sort, lambda GC against R, the points at the pixels
// a full sort would give, and the saved pictures.

#include "decimaltext.h"
#include "gwasreader.h"
#include "qqplot.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

using namespace quorvel;

namespace {

// -log10 of each p-value text, as the reader computes it.
QList<double> valuesOf(const QList<QByteArray> &p)
{
    QList<double> v;
    for (const QByteArray &text : p) {
        double x = std::numeric_limits<double>::quiet_NaN();
        minusLog10FromText(text.constData(), text.constData() + text.size(), &x);
        v.append(x);
    }
    return v;
}

// The points as drawing every one after a full sort puts them.
std::set<std::pair<int, int>> sortedPixels(const QList<double> &value, const QqPlot &plot)
{
    QList<double> v;
    for (const double x : value) {
        if (x == x)
            v.append(x);
    }
    std::sort(v.begin(), v.end(), std::greater<double>());
    std::set<std::pair<int, int>> pixels;
    for (qsizetype i = 0; i < v.size(); ++i)
        pixels.insert({plot.pixelX(expectedValue(i + 1, v.size())), plot.pixelY(v[i])});
    return pixels;
}

std::set<std::pair<int, int>> laidOut(const QqPlot &plot)
{
    std::set<std::pair<int, int>> pixels;
    for (const QPoint &p : plot.observed)
        pixels.insert({p.x(), p.y()});
    return pixels;
}

QList<double> generated(const QString &kind, int n)
{
    std::mt19937_64 random(n);
    std::uniform_real_distribution<double> uniform(0, 1);
    QList<double> v;
    for (int i = 0; i < n; ++i) {
        const double u = uniform(random);
        if (kind == QLatin1String("uniform"))
            v.append(-std::log10(u));
        else if (kind == QLatin1String("inflated"))
            v.append(-std::log10(std::pow(u, 1.5)));
        else if (kind == QLatin1String("ties"))
            v.append(double(int(u * 4)) / 2); // four values only
        else if (kind == QLatin1String("mixed"))
            v.append(i % 97 == 0   ? std::numeric_limits<double>::quiet_NaN()
                     : i % 89 == 0 ? 300 + 200 * u // beyond the double range
                     : i % 83 == 0 ? -u            // P above 1
                     : i % 79 == 0 ? -0.0
                                   : -std::log10(u));
    }
    return v;
}

} // namespace

class TestQq : public QObject
{
    Q_OBJECT

private slots:
    void kthSmallestAsSorting_data();
    void kthSmallestAsSorting();
    void lambdaAgainstR_data();
    void lambdaAgainstR();
    void pointsAtTheirPixels_data();
    void pointsAtTheirPixels();
    void smallPlotByHand();
    void pictureAndFiles();
    void commandLine();
};

void TestQq::kthSmallestAsSorting_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("n");
    QTest::newRow("uniform_1") << "uniform" << 1;
    QTest::newRow("uniform_2") << "uniform" << 2;
    QTest::newRow("uniform_100000") << "uniform" << 100000;
    QTest::newRow("ties_100000") << "ties" << 100000;
    // The middle value's bucket far above what the median copies out.
    QTest::newRow("ties_600000") << "ties" << 600000;
    QTest::newRow("mixed_50000") << "mixed" << 50000;
}

void TestQq::kthSmallestAsSorting()
{
    QFETCH(QString, kind);
    QFETCH(int, n);
    const QList<double> value = generated(kind, n);
    QList<double> sorted;
    for (const double v : value) {
        if (v == v)
            sorted.append(v);
    }
    std::sort(sorted.begin(), sorted.end());
    for (const qsizetype k : {qsizetype(0), sorted.size() / 3, (sorted.size() - 1) / 2,
                              sorted.size() / 2, sorted.size() - 1}) {
        if (k >= sorted.size())
            continue;
        QCOMPARE(kthSmallest(value, k), sorted[k]);
    }
    // The median P, from the sorted values.
    const qsizetype m = sorted.size();
    auto pOf = [](double v) { return v > 308 ? 0.0 : std::pow(10.0, -v); };
    const double median =
        m % 2 ? pOf(sorted[m / 2]) : (pOf(sorted[m / 2 - 1]) + pOf(sorted[m / 2])) / 2;
    QCOMPARE(medianP(value), median);
}

void TestQq::lambdaAgainstR_data()
{
    QTest::addColumn<QList<double>>("value");
    QTest::addColumn<double>("expected");

    // R 4.2: f <- function(p) qchisq(median(p), 1, lower.tail = FALSE) / qchisq(0.5, 1)
    // f(c(0.5, 0.01, 0.2, 0.8, 0.03))
    QTest::newRow("odd") << valuesOf({"0.5", "0.01", "0.2", "0.8", "0.03"}) << 3.6101185389549335;
    // f(c(0.5, 0.01, 0.2, 0.8, 0.03, 0.6))
    QTest::newRow("even") << valuesOf({"0.5", "0.01", "0.2", "0.8", "0.03", "0.6"})
                          << 1.9199543026249539;
    // f(c(1e-400, 1e-320, 0.04, 0.3, 0.9, 1e-310)): the middle pair is 1e-310 (P = 0 here,
    // a subnormal in R) and 0.04
    QTest::newRow("beyond_double_range")
        << valuesOf({"1e-400", "1e-320", "0.04", "0.3", "0.9", "1e-310"}) << 11.895935686890276;
    // i <- 0:1000; p <- ((((i * 7919) %% 1001) + 0.5) / 1001)^1.3; f(p)
    QList<double> inflated;
    for (int i = 0; i <= 1000; ++i)
        inflated.append(-std::log10(std::pow(((i * 7919) % 1001 + 0.5) / 1001, 1.3)));
    QTest::newRow("inflated_1001") << inflated << 1.5169422120866802;
    // f(c(1, 1, 1))
    QTest::newRow("all_one") << valuesOf({"1", "1", "1"}) << 0.0;
    // f(0.3)
    QTest::newRow("single") << valuesOf({"0.3"}) << 2.3611962381285307;
    // f(c(1e-400, 1e-500, 0.5)): the median is 0
    QTest::newRow("median_zero") << valuesOf({"1e-400", "1e-500", "0.5"})
                                 << std::numeric_limits<double>::infinity();
    // NA rows never reach the list; a NaN P ("nan" in the file) is left out: f(c(0.2, 0.4))
    // = qchisq(0.3, 1, lower.tail = FALSE) / qchisq(0.5, 1)
    QTest::newRow("nan_left_out") << valuesOf({"0.2", "nan", "0.4"}) << 2.3611962381285307;
}

void TestQq::lambdaAgainstR()
{
    QFETCH(QList<double>, value);
    QFETCH(double, expected);
    const double lambda = lambdaGC(medianP(value));
    if (std::isinf(expected) || expected == 0)
        QCOMPARE(lambda, expected);
    else
        QVERIFY2(std::abs(lambda - expected) <= 1e-9 * expected,
                 qPrintable(QString::number(lambda, 'g', 17)));
    // The title carries it with the number of points.
    const QqPlot plot = layoutQq(value, QSize(400, 400));
    QVERIFY(plot.title.contains(std::isfinite(expected) ? QString::number(expected, 'f', 4)
                                                        : QStringLiteral("inf")));
}

void TestQq::pointsAtTheirPixels_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("n");
    QTest::addColumn<QSize>("size");
    QTest::newRow("uniform_7") << "uniform" << 7 << QSize(300, 300);
    QTest::newRow("uniform_200000") << "uniform" << 200000 << QSize(600, 600);
    QTest::newRow("inflated_50000") << "inflated" << 50000 << QSize(500, 300);
    QTest::newRow("ties_20000") << "ties" << 20000 << QSize(400, 400);
    QTest::newRow("mixed_30000") << "mixed" << 30000 << QSize(640, 480);
}

void TestQq::pointsAtTheirPixels()
{
    QFETCH(QString, kind);
    QFETCH(int, n);
    QFETCH(QSize, size);
    const QList<double> value = generated(kind, n);
    const QqPlot plot = layoutQq(value, size);
    QCOMPARE(laidOut(plot), sortedPixels(value, plot));
    QCOMPARE(qsizetype(laidOut(plot).size()), qsizetype(plot.observed.size())); // each once

    // Drawn where they were laid out, on top of band and diagonal.
    const QImage image = qqImage(plot);
    for (const QPoint &p : plot.observed)
        QCOMPARE(image.pixelColor(p), QColor(0, 0, 139));
}

void TestQq::smallPlotByHand()
{
    // Three P values 0.1, 0.001, 1e-400 in a 200 x 200 picture: the area runs from (70, 44)
    // to (175, 144), 106 x 101 pixels. n = 3 takes ppoints' a = 3/8: expected -log10 of
    // (i - 3/8) / 3.25 = 0.716003, 0.301030, 0.092751 for i = 1, 2, 3. maxY = 400, so
    // scaleY = 100 / 400 = 0.25 and scaleX = 105 / 0.716003 = 146.647.
    const QqPlot plot = layoutQq(valuesOf({"0.1", "0.001", "1e-400"}), QSize(200, 200));
    QCOMPARE(plot.area, QRect(QPoint(70, 44), QPoint(175, 144)));
    QCOMPARE(plot.maxY, 400.0);
    QCOMPARE(plot.points, qsizetype(3));
    // 1e-400: x = 70 + 105 (the last column), y = 144 - int(400 * 0.25) = 44, the top row.
    // 0.001: x = 70 + int(0.301030 * 146.647) = 70 + 44, y = 144 - int(3 * 0.25) = 144.
    // 0.1: x = 70 + int(0.092751 * 146.647) = 70 + 13, y = 144.
    QCOMPARE(laidOut(plot), (std::set<std::pair<int, int>>{{175, 44}, {114, 144}, {83, 144}}));
}

void TestQq::pictureAndFiles()
{
    const QList<double> value = generated(QStringLiteral("inflated"), 10000);
    const QqPlot plot = layoutQq(value, QSize(500, 500));
    QVERIFY(plot.title.startsWith(QStringLiteral("QQ plot: \u03bbGC = ")));
    QVERIFY(plot.title.endsWith(QStringLiteral(", 10000 points")));
    QVERIFY(!plot.band.isEmpty());
    // The band holds the diagonal in the bulk of the plot.
    const QPoint mid(plot.pixelX(1.0), plot.pixelY(1.0));
    QVERIFY(plot.band.containsPoint(mid, Qt::OddEvenFill));

    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("qq.png"));
    const QString svg = dir.filePath(QStringLiteral("qq.svg"));
    QVERIFY(saveQq(plot, png));
    QVERIFY(saveQq(plot, svg));
    QCOMPARE(QImage(png), qqImage(plot));
    QFile file(svg);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.startsWith("<?xml"));
    QVERIFY(text.contains("<svg"));
    QVERIFY(text.contains(plot.title.toUtf8()));
    QVERIFY(!saveQq(plot, dir.filePath(QStringLiteral("missing/qq.png"))));
}

void TestQq::commandLine()
{
    QTemporaryDir dir;
    // Five rows: P 0.5, 0.01, 0.2, 0.8, 0.03 (the "odd" case above, lambda 3.61012).
    const QString data = dir.filePath(QStringLiteral("five.txt"));
    QFile file(data);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("chr\tpos\tpval\n1\t1\t0.5\n1\t2\t0.01\n2\t3\t0.2\n2\t4\t0.8\n2\t5\t0.03\n");
    file.close();

    for (const char *name : {"qq.png", "qq.svg"}) {
        const QString out = dir.filePath(QLatin1String(name));
        QProcess process;
        process.start(QStringLiteral(QUORVEL_PROGRAM), {QStringLiteral("--qq"), out, data});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("lambda_gc=3.61012 points=5\n"));
        QVERIFY(QFileInfo(out).size() > 0);
        if (out.endsWith(QLatin1String(".png")))
            QCOMPARE(QImage(out).size(), QSize(800, 800));
    }
    QProcess bad;
    bad.start(QStringLiteral(QUORVEL_PROGRAM),
              {QStringLiteral("--qq"), dir.filePath(QStringLiteral("qq.jpg")), data});
    QVERIFY(bad.waitForFinished(60000));
    QCOMPARE(bad.exitCode(), 2);
}

QTEST_MAIN(TestQq)
#include "tst_qq.moc"
