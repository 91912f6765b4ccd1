// Figure mode: the figure renderer (painter/figureframe.h) on its own, and --figure on the
// command line: the cap and its break mark, highlights, PNG, SVG and PDF of one figure
// rendered back, the unsorted file's warning and its sorted drawing, the Miami figure of two
// files, and bad options.

#include "figure.h"
#include "gwasreader.h"
#include "miami.h"
#include "painter/figureframe.h"
#include "painter/miamifigure.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace quorvel;

namespace {

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runProgram(const QString &folder, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(QUORVEL_PROGRAM), args);
    Run run;
    run.finished = process.waitForFinished(120000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Rows of chromosomes 1, 2 and X (written "chr23"), `perChromosome` each, 10,000 apart from
// 10,000 on, with P spread over 1 to 1e-4 and a peak (P = 1e-12) at the middle of chromosome
// 2, its id rs_peak; every row has an id rs<chromosome>_<i>. `chromosomeOrder` and
// `reversePositions` write the same rows out of genomic order.
QByteArray resultsText(int perChromosome, const QList<int> &chromosomeOrder = {1, 2, 23},
                       bool reversePositions = false)
{
    QByteArray text = "chr\tpos\tid\tp\n";
    for (const int c : chromosomeOrder) {
        for (int k = 0; k < perChromosome; ++k) {
            const int i = reversePositions ? perChromosome - 1 - k : k;
            double p = std::pow(10.0, -4.0 * double((i * 7919 + c * 104729) % 1000) / 1000.0);
            QByteArray id = "rs" + QByteArray::number(c) + '_' + QByteArray::number(i);
            if (c == 2 && i == perChromosome / 2) {
                p = 1e-12;
                id = "rs_peak";
            }
            text += "chr" + QByteArray::number(c) + '\t' + QByteArray::number(10000 + i * 10000) +
                    '\t' + id + '\t' + QByteArray::number(p, 'g', 6) + '\n';
        }
    }
    return text;
}

// Pixels of exactly this colour.
QList<QPoint> pixelsOf(const QImage &image, QRgb colour)
{
    QList<QPoint> found;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if ((row[x] & 0xffffff) == (colour & 0xffffff))
                found.append(QPoint(x, y));
        }
    }
    return found;
}

// Pixels of `a` that no pixel of `b` at most one pixel away matches within `tolerance` in
// every channel: what one picture shows and the other does not, apart from edges that two
// renderers antialias or round to neighbouring pixels.
int unmatchedPixels(const QImage &a, const QImage &b, int tolerance)
{
    const QImage p = a.convertToFormat(QImage::Format_RGB32);
    const QImage q = b.convertToFormat(QImage::Format_RGB32);
    const auto near = [&](QRgb x, QRgb y) {
        return qAbs(qRed(x) - qRed(y)) <= tolerance && qAbs(qGreen(x) - qGreen(y)) <= tolerance &&
               qAbs(qBlue(x) - qBlue(y)) <= tolerance;
    };
    int count = 0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            const QRgb colour = p.pixel(x, y);
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy) {
                for (int dx = -1; dx <= 1 && !matched; ++dx) {
                    const QPoint at(x + dx, y + dy);
                    matched = q.rect().contains(at) && near(colour, q.pixel(at));
                }
            }
            count += !matched;
        }
    }
    return count;
}

// What differs between a PNG and the same figure rendered back from an SVG or a PDF: the
// points' colour `ink` in about the same amount, and both ways nothing missing, nothing added
// beyond 0.2% of the pixels. An empty string when they agree.
QString pictureDifference(const QImage &png, const QImage &back, QRgb ink)
{
    // poppler gives the page's pixels rounded up: 60 mm at 150 dpi is 354.3 pixels.
    if (qAbs(back.width() - png.width()) > 1 || qAbs(back.height() - png.height()) > 1)
        return QStringLiteral("rendered back at %1 x %2").arg(back.width()).arg(back.height());
    const QImage same = back.copy(QRect(QPoint(0, 0), png.size()));
    const qsizetype inPng = pixelsOf(png, ink).size();
    const qsizetype inBack = pixelsOf(same, ink).size();
    if (inPng <= 100 || qAbs(inBack - inPng) >= inPng / 10 + 20)
        return QStringLiteral("points' pixels: %1 and %2").arg(inPng).arg(inBack);
    const int allowed = png.width() * png.height() / 500;
    for (const bool fromPng : {true, false}) {
        const int unmatched =
            fromPng ? unmatchedPixels(png, same, 80) : unmatchedPixels(same, png, 80);
        if (unmatched >= allowed)
            return QStringLiteral("%1 pixels unmatched").arg(unmatched);
    }
    return QString();
}

// A small figure whose points are squares of 4 pixels.
FigureOptions smallFigure()
{
    FigureOptions options;
    options.size = QSizeF(120, 60);
    options.dpi = 150;
    options.pointPixels = 4;
    return options;
}

} // namespace

class TestFigureCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void pointAboveTheCapIsDrawnAtTheCap_data();
    void pointAboveTheCapIsDrawnAtTheCap();
    void highlightsFromEachListKind_data();
    void highlightsFromEachListKind();
    void badHighlightLists_data();
    void badHighlightLists();
    void formatsShowOneFigure_data();
    void formatsShowOneFigure();
    void svgNamesTheFontFallbacksAndPngItsResolution();
    void miamiOnTheCommandLine_data();
    void miamiOnTheCommandLine();

    void unsortedFileWarnsOnceAndFigureSortsIt_data();
    void unsortedFileWarnsOnceAndFigureSortsIt();
    void badOptionsWriteNothing_data();
    void badOptionsWriteNothing();
    void figuresOnTheCommandLine_data();
    void figuresOnTheCommandLine();

private:
    GenomeData read(const QByteArray &text, const QString &name);
    QImage renderBack(const QString &kind, const QByteArray &bytes, QSize size);

    std::unique_ptr<QTemporaryDir> work;
};

void TestFigureCli::initTestCase()
{
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("pdftocairo")).isEmpty())
        QFAIL("pdftocairo (poppler-utils) is needed to render the PDFs back");
}

GenomeData TestFigureCli::read(const QByteArray &text, const QString &name)
{
    const QString path = work->filePath(name);
    if (!writeText(path, text))
        return GenomeData();
    return readGenome(path, nullptr);
}

// An SVG or PDF figure's bytes rendered at `size` (the PNG's), by Qt's SVG renderer or by
// poppler's pdftocairo at 150 dpi.
QImage TestFigureCli::renderBack(const QString &kind, const QByteArray &bytes, QSize size)
{
    QImage back;
    if (kind == QLatin1String("svg")) {
        // Qt's SVG renderer takes a font-family list for one family's name; the first family
        // is the one the texts were laid out in.
        QByteArray svg = bytes;
        svg.replace("font-family=\"Calibri, Carlito, sans-serif\"", "font-family=\"Calibri\"");
        QSvgRenderer renderer(svg);
        if (!renderer.isValid())
            return back;
        back = QImage(size, QImage::Format_RGB32);
        back.fill(Qt::white);
        QPainter painter(&back);
        renderer.render(&painter, QRectF(QPointF(0, 0), size));
    } else {
        const QString pdf = work->filePath(QStringLiteral("figure.pdf"));
        if (!writeText(pdf, bytes))
            return back;
        QProcess cairo;
        cairo.start(QStringLiteral("pdftocairo"),
                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"),
                     QStringLiteral("-singlefile"), pdf, work->filePath(QStringLiteral("back"))});
        if (cairo.waitForFinished(60000) && cairo.exitCode() == 0)
            back.load(work->filePath(QStringLiteral("back.png")));
    }
    return back;
}

// One point above ymax, highlighted so that its pixels are found: drawn at the cap, where a
// point of value ymax is drawn, and a break mark on the value axis that a figure whose points
// all stay below the cap does not have.
void TestFigureCli::pointAboveTheCapIsDrawnAtTheCap_data()
{
    QTest::addColumn<bool>("region");
    QTest::newRow("genome-wide") << false;
    QTest::newRow("one chromosome") << true;
}

void TestFigureCli::pointAboveTheCapIsDrawnAtTheCap()
{
    QFETCH(bool, region);
    const GenomeData data = read(resultsText(200), QStringLiteral("cap.txt"));
    QCOMPARE(data.error, ReadError::None);
    FigureOptions options = smallFigure();
    options.ymax = 8;
    options.thresholds = {{5, qRgb(60, 90, 200)}};
    const auto sceneWithPeakAt = [&](double peak) {
        QList<double> value = data.value;
        const qsizetype at = value.indexOf(12.0);
        value[at] = peak;
        FigureScene scene =
            region ? regionFigureScene(data.filePos, value, data.runs, QStringLiteral("chr2"))
                   : genomeFigureScene(data.filePos, value, data.runs);
        highlightRows(&scene, {at});
        return scene;
    };
    const QImage capped = figureImage(sceneWithPeakAt(12), options);
    const QImage atCap = figureImage(sceneWithPeakAt(8), options);
    const QImage below = figureImage(sceneWithPeakAt(7), options);
    QVERIFY(!capped.isNull());

    const QList<QPoint> peak = pixelsOf(capped, options.highlightColour);
    QCOMPARE(peak.size(), 16); // one 4 x 4 point
    QCOMPARE(pixelsOf(atCap, options.highlightColour), peak);
    QVERIFY(pixelsOf(below, options.highlightColour).first().y() > peak.first().y());

    // The break mark: the capped figure differs from that of the point at the cap only on
    // the value axis, a little below the cap's height.
    int left = capped.width();
    int right = -1;
    int top = capped.height();
    int bottom = -1;
    int count = 0;
    for (int y = 0; y < capped.height(); ++y) {
        for (int x = 0; x < capped.width(); ++x) {
            if (capped.pixel(x, y) != atCap.pixel(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                ++count;
            }
        }
    }
    QVERIFY2(count > 20, qPrintable(QString::number(count)));
    // At 150 dpi the mark is 2 x 1.4 mm wide (17 pixels) and about 2 mm high.
    QVERIFY2(right - left <= 20 && bottom - top <= 20,
             qPrintable(QStringLiteral("%1,%2 - %3,%4").arg(left).arg(top).arg(right).arg(bottom)));
    QVERIFY(top > peak.first().y()); // below the top of the axis
    QVERIFY(left < peak.first().x());
}

// The rows each kind of line names, among the read's rows (chromosome 1: rows 0 to 9,
// chromosome 2: 10 to 19, chromosome X: 20 to 29; row i of a chromosome stands at
// 10,000 + i * 10,000; the peak is row 15).
void TestFigureCli::highlightsFromEachListKind_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QList<qsizetype>>("rows");

    QTest::newRow("chr:pos") << QByteArray("1:30000\nchr2:20000\n") << QList<qsizetype>{2, 11};
    // X as the file writes it (chr23) and as a figure names it.
    QTest::newRow("chr:pos of X, written X and 23")
        << QByteArray("X:10000\nchr23:20000\n") << QList<qsizetype>{20, 21};
    QTest::newRow("variant ids") << QByteArray("rs_peak\nrs1_9\nrs_absent\n")
                                 << QList<qsizetype>{9, 15};
    // BED counts from 0 and leaves out the end: 19999-40000 is 20,000 to 40,000.
    QTest::newRow("BED region") << QByteArray("track name=x\nchr1\t19999\t40000\n")
                                << QList<qsizetype>{1, 2, 3};
    QTest::newRow("all three, comments and blank lines")
        << QByteArray("# hits\n\n2:10000\nrs23_9\nX\t0\t10000\n") << QList<qsizetype>{10, 20, 29};
}

void TestFigureCli::highlightsFromEachListKind()
{
    QFETCH(QByteArray, list);
    QFETCH(QList<qsizetype>, rows);
    const QString results = work->filePath(QStringLiteral("ten.txt"));
    QVERIFY(writeText(results, resultsText(10)));
    const GenomeData data = readGenome(results, nullptr);
    QCOMPARE(data.error, ReadError::None);
    const QString path = work->filePath(QStringLiteral("list.txt"));
    QVERIFY(writeText(path, list));
    HighlightList highlights;
    QString error;
    QVERIFY2(readHighlightList(path, &highlights, &error), qPrintable(error));
    QCOMPARE(highlightedRows(highlights, data.filePos, data.runs, results, nullptr), rows);
}

void TestFigureCli::badHighlightLists_data()
{
    QTest::addColumn<QByteArray>("list"); // "-": no file
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << QByteArray("-") << QStringLiteral("bad.txt: ");
    QTest::newRow("nothing in it")
        << QByteArray("# none\n\n") << QStringLiteral("bad.txt: no variant to highlight");
    QTest::newRow("BED end before start") << QByteArray("1:100\nchr1\t500\t400\n")
                                          << QStringLiteral("bad.txt: line 2 is not a BED region");
    QTest::newRow("two fields") << QByteArray("chr1 100\n")
                                << QStringLiteral("bad.txt: line 1 is not chr:pos");
}

void TestFigureCli::badHighlightLists()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, message);
    const QString path = work->filePath(QStringLiteral("bad.txt"));
    QFile::remove(path);
    if (list != "-")
        QVERIFY(writeText(path, list));
    HighlightList highlights;
    QString error;
    QVERIFY(!readHighlightList(path, &highlights, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
}

// The SVG (Qt's renderer) and the PDF (poppler's) of a figure show the PNG's picture: the
// same points, lines and texts within a few pixels of antialiased edges.
void TestFigureCli::formatsShowOneFigure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("perChromosome");
    QTest::addColumn<int>("scene"); // 0 genome-wide, 1 chromosome 2, 2 QQ
    for (const char *kind : {"svg", "pdf"}) {
        QTest::addRow("%s genome-wide, marks", kind) << QString::fromLatin1(kind) << 300 << 0;
        QTest::addRow("%s genome-wide, embedded layer", kind)
            << QString::fromLatin1(kind) << 8000 << 0;
        QTest::addRow("%s chromosome 2", kind) << QString::fromLatin1(kind) << 300 << 1;
        QTest::addRow("%s QQ", kind) << QString::fromLatin1(kind) << 300 << 2;
    }
}

void TestFigureCli::formatsShowOneFigure()
{
    QFETCH(QString, kind);
    QFETCH(int, perChromosome);
    QFETCH(int, scene);
    const GenomeData data = read(resultsText(perChromosome), QStringLiteral("formats.txt"));
    QCOMPARE(data.error, ReadError::None);
    FigureScene figure =
        scene == 0   ? genomeFigureScene(data.filePos, data.value, data.runs)
        : scene == 1 ? regionFigureScene(data.filePos, data.value, data.runs, QStringLiteral("2"))
                     : qqFigureScene(data.value);
    if (scene == 0) {
        const QList<Locus> loci = findLeads(data.value, data.filePos, data.runs, 7.3, 500000);
        labelLeads(&figure, loci, 1);
        QCOMPARE(figure.labels.size(), 1);
    }
    FigureOptions options = smallFigure();
    options.title = QStringLiteral("Height");
    const QImage png = figureImage(figure, options);
    QVERIFY(!png.isNull());
    QCOMPARE(png.size(), QSize(709, 354)); // 120 x 60 mm at 150 dpi

    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    QVERIFY(writeFigure(&bytes,
                        kind == QLatin1String("svg") ? FigureFormat::Svg : FigureFormat::Pdf,
                        figure, options));
    const QImage back = renderBack(kind, bytes.data(), png.size());
    QVERIFY(!back.isNull());
    const QRgb ink = scene == 2 ? qRgb(32, 64, 128) : options.colours.first();
    const QString difference = pictureDifference(png, back, ink);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestFigureCli::svgNamesTheFontFallbacksAndPngItsResolution()
{
    const GenomeData data = read(resultsText(50), QStringLiteral("fonts.txt"));
    const FigureScene figure = genomeFigureScene(data.filePos, data.value, data.runs);
    const FigureOptions options = smallFigure();
    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    QVERIFY(writeFigure(&svg, FigureFormat::Svg, figure, options));
    QVERIFY(svg.data().contains("font-family=\"Calibri, Carlito, sans-serif\""));
    QVERIFY(!svg.data().contains("Sans Serif"));
    // The size in physical units.
    QVERIFY2(svg.data().contains("width=\"120mm\"") || svg.data().contains("width=\"120.0"),
             svg.data().left(600).constData());
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QVERIFY(writeFigure(&png, FigureFormat::Png, figure, options));
    QImage image;
    QVERIFY(image.loadFromData(png.data(), "PNG"));
    QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), 150);
}

// --miami of two files, the second out of order, in each kind with every figure option set:
// the PNG is, pixel for pixel, the Miami figure of the two read in-process, the second from
// its sorted copy, with the same options; the SVG and the PDF rendered back show it.
void TestFigureCli::miamiOnTheCommandLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("figure"); // --figure given as well: the same figure
    QTest::newRow("png") << "png" << false;
    QTest::newRow("png with --figure") << "png" << true;
    QTest::newRow("svg") << "svg" << false;
    QTest::newRow("pdf") << "pdf" << true;
}

void TestFigureCli::miamiOnTheCommandLine()
{
    QFETCH(QString, kind);
    QFETCH(bool, figure);
    // The upper study: chromosomes 1, 2, X, 300 rows each; the lower: 200 rows each written
    // X, 2, 1 with positions going back. Both have their peak (P = 1e-12) on chromosome 2.
    QVERIFY(writeText(work->filePath(QStringLiteral("up.txt")), resultsText(300)));
    QVERIFY(
        writeText(work->filePath(QStringLiteral("down.txt")), resultsText(200, {23, 2, 1}, true)));
    QVERIFY(writeText(work->filePath(QStringLiteral("marked.txt")), "chr1:510000\nrs2_20\n"));
    const QString out = QStringLiteral("miami.") + kind;
    QFile::remove(work->filePath(out));
    QStringList args = {"--miami", out, "up.txt", "down.txt", "--title", "Two studies"};
    args += {"--width", "120mm", "--height", "80mm", "--dpi", "150", "--ymax", "11"};
    args += {"--colors", "#c80000,#00a000", "--point-size", "4px", "--annotate", "1"};
    args += {"--threshold-lines", "1e-6:#ff00ff", "--highlight", "marked.txt"};
    args += {"--highlight-legend", "Marked"};
    if (figure)
        args.prepend(QStringLiteral("--figure"));
    const Run run = runProgram(work->path(), args);
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.err.constData());

    FigureOptions options;
    options.title = QStringLiteral("Two studies");
    options.size = QSizeF(120, 80);
    options.dpi = 150;
    options.ymax = 11;
    options.colours = {qRgb(200, 0, 0), qRgb(0, 160, 0)};
    options.pointPixels = 4;
    options.thresholds = {{6, qRgb(255, 0, 255)}};
    options.highlightLegend = QStringLiteral("Marked");
    const auto half = [&](const QByteArray &text, const QString &name) {
        const GenomeData data = read(text, name);
        const SortedRows rows = sortRows(data.filePos, data.value, data.runs);
        const QList<Locus> loci = findLeads(data.value, data.filePos, data.runs, 7.3, 500000);
        return std::tuple(data, rows, loci);
    };
    const auto [upData, upRows, upLoci] = half(resultsText(300), QStringLiteral("up.txt"));
    const auto [downData, downRows, downLoci] =
        half(resultsText(200, {1, 2, 23}), QStringLiteral("sorted.txt"));
    const MiamiAxis axis = miamiAxis(upRows, downRows);
    FigureScene up = miamiScene(upRows, axis);
    FigureScene down = miamiScene(downRows, axis);
    // chr1:510000 is row 50 of the upper study, rs2_20 row 320; of the lower, rows 50 and 220.
    highlightRows(&up, {50, 320});
    highlightRows(&down, {50, 220});
    labelLeads(&up, upLoci, 1);
    labelLeads(&down, downLoci, 1);
    QCOMPARE(up.labels.size(), 1);
    QCOMPARE(down.labels.size(), 1);
    // Each half named by its file, without the extension, on its value axis.
    const QStringList names = {QStringLiteral("up"), QStringLiteral("down")};
    const QImage expected = figureImage(options, [&](QPainter &painter) {
        return paintMiamiFigure(painter, up, down, options, names);
    });
    QCOMPARE(expected.size(), QSize(709, 472)); // 120 x 80 mm at 150 dpi

    QFile file(work->filePath(out));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (kind == QLatin1String("png")) {
        QImage image;
        QVERIFY(image.loadFromData(bytes, "PNG"));
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32), expected);
        return;
    }
    const QImage back = renderBack(kind, bytes, expected.size());
    QVERIFY(!back.isNull());
    const QString difference = pictureDifference(expected, back, options.colours.first());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A file whose chromosomes come back, or whose positions go back: the plain picture is
// drawn as the file has it with one warning naming the first line out of order; the figure
// of it is that of the sorted file, without the warning.
void TestFigureCli::unsortedFileWarnsOnceAndFigureSortsIt_data()
{
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<QString>("warning");
    // Line 1 is the header. Positions going back: 300,000 on line 2, 290,000 on line 3.
    // Chromosome 2 coming back: 30 rows of 2 (lines 2 to 31), 30 of 1, then 2 again.
    QTest::newRow("positions going back")
        << QList<int>{1, 2, 23} << true
        << QStringLiteral("rows are not in ascending position within chromosome 1 from line 3 "
                          "on (290000 after 300000); --figure draws them sorted");
    QTest::newRow("chromosome coming back")
        << QList<int>{2, 1, 2} << false
        << QStringLiteral("rows of chromosome 2 are not together: they come back from line "
                          "62 on after other chromosomes; --figure draws them sorted");
}

void TestFigureCli::unsortedFileWarnsOnceAndFigureSortsIt()
{
    QFETCH(QList<int>, order);
    QFETCH(bool, reverse);
    QFETCH(QString, warning);
    const QString folder = work->path();
    const QByteArray unsorted = resultsText(30, order, reverse);
    QVERIFY(writeText(work->filePath(QStringLiteral("unsorted.txt")), unsorted));

    const Run plain = runProgram(folder, {QStringLiteral("--plot"), QStringLiteral("plain.png"),
                                          QStringLiteral("unsorted.txt")});
    QCOMPARE(plain.exitCode, 0);
    const QString err = QString::fromUtf8(plain.err);
    QCOMPARE(err.count(QStringLiteral("--figure draws them sorted")), 1);
    QVERIFY2(err.contains(QStringLiteral("unsorted.txt: ") + warning), qPrintable(err));

    // The same rows in genomic order: a sort that keeps rows of one position in file order.
    QList<QByteArray> lines = unsorted.split('\n');
    const QByteArray header = lines.takeFirst();
    lines.removeAll(QByteArray());
    std::stable_sort(lines.begin(), lines.end(), [](const QByteArray &a, const QByteArray &b) {
        const QList<QByteArray> x = a.split('\t');
        const QList<QByteArray> y = b.split('\t');
        const int cx = x[0].mid(3).toInt();
        const int cy = y[0].mid(3).toInt();
        return cx != cy ? cx < cy : x[1].toInt() < y[1].toInt();
    });
    QVERIFY(writeText(work->filePath(QStringLiteral("sorted.txt")),
                      header + '\n' + lines.join('\n') + '\n'));

    const QStringList figure = {QStringLiteral("--figure"), QStringLiteral("--dpi"),
                                QStringLiteral("100"), QStringLiteral("--annotate"),
                                QStringLiteral("2")};
    const Run fromUnsorted =
        runProgram(folder, figure + QStringList{"--plot", "unsorted-figure.png", "unsorted.txt"});
    QCOMPARE(fromUnsorted.exitCode, 0);
    QVERIFY2(!fromUnsorted.err.contains("sorted"), fromUnsorted.err.constData());
    const Run fromSorted =
        runProgram(folder, figure + QStringList{"--plot", "sorted-figure.png", "sorted.txt"});
    QCOMPARE(fromSorted.exitCode, 0);
    const QImage a(work->filePath(QStringLiteral("unsorted-figure.png")));
    const QImage b(work->filePath(QStringLiteral("sorted-figure.png")));
    QVERIFY(!a.isNull());
    QCOMPARE(a, b);
    // Not a blank page: the points are there.
    QVERIFY(pixelsOf(a, defaultFigureColours().first()).size() > 100);

    // Columns chosen for the file draw it sorted too, across the whole width: the picture of
    // the sorted file under the same name.
    QVERIFY(QDir(folder).mkpath(QStringLiteral("in-order")));
    QVERIFY(writeText(work->filePath(QStringLiteral("in-order/unsorted.txt")),
                      header + '\n' + lines.join('\n') + '\n'));
    const QStringList columns = {QStringLiteral("--columns"), QStringLiteral("1,2,4"),
                                 QStringLiteral("--plot")};
    QCOMPARE(runProgram(folder, columns + QStringList{"columns.png", "unsorted.txt"}).exitCode, 0);
    QCOMPARE(runProgram(folder, columns + QStringList{"columns-sorted.png",
                                                      "in-order/unsorted.txt"})
                 .exitCode,
             0);
    const QImage c(work->filePath(QStringLiteral("columns.png")));
    QVERIFY(!c.isNull());
    QCOMPARE(c, QImage(work->filePath(QStringLiteral("columns-sorted.png"))));
}

// Each bad option: status 2, a message naming it, and no picture.
void TestFigureCli::badOptionsWriteNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QStringList plot = {"--figure", "--plot", "out.png", "data.txt"};
    QTest::newRow("dpi 0") << plot + QStringList{"--dpi", "0"} << "--dpi: '0'";
    QTest::newRow("dpi too high for the size")
        << plot + QStringList{"--dpi", "2400", "--width", "500mm"} << "--dpi: 2400 dpi";
    QTest::newRow("negative width") << plot + QStringList{"--width", "-180mm"} << "--width:";
    QTest::newRow("unknown unit") << plot + QStringList{"--height", "9furlong"}
                                  << "--height: '9furlong' needs a unit";
    QTest::newRow("no unit") << plot + QStringList{"--width", "180"} << "--width: '180'";
    QTest::newRow("ymax below the threshold line")
        << plot + QStringList{"--ymax", "6"} << "--ymax: 6 is below the threshold line";
    QTest::newRow("ymax below a chosen line")
        << plot + QStringList{"--ymax", "3", "--threshold-lines", "1e-4:red"}
        << "--ymax: 3 is below the threshold line at -log10(P) = 4";
    QTest::newRow("unreadable highlight list")
        << plot + QStringList{"--highlight", "missing.txt"} << "--highlight: missing.txt";
    QTest::newRow("bad threshold lines")
        << plot + QStringList{"--threshold-lines", "5e-8"} << "--threshold-lines: '5e-8'";
    QTest::newRow("bad colour") << plot + QStringList{"--colors", "navy,nocolour"}
                                << "--colors: 'nocolour'";
    QTest::newRow("bad point size")
        << plot + QStringList{"--point-size", "big"} << "--point-size: 'big'";
    QTest::newRow("figure option without --figure")
        << QStringList{"--plot", "out.png", "--dpi", "300", "data.txt"} << "--dpi needs --figure";
    QTest::newRow("plain size with --figure")
        << plot + QStringList{"--size", "800x600"} << "--size is not drawn with --figure";
    const QStringList miami = {"--miami", "out.png", "data.txt"};
    QTest::newRow("miami of one file") << miami << "--miami draws two FILEs";
    QTest::newRow("miami of no file") << QStringList{"--miami", "out.png"} << "--miami draws";
    QTest::newRow("miami of three files")
        << miami + QStringList{"data.txt", "data.txt"} << "--miami draws two FILEs";
    QTest::newRow("miami, the second file unreadable")
        << miami + QStringList{"missing.txt"} << "--miami: cannot read missing.txt";
    QTest::newRow("miami of one chromosome") << miami + QStringList{"data.txt", "--chromosome", "2"}
                                             << "--chromosome is not drawn with --miami";
    QTest::newRow("miami with a plot too")
        << QStringList{"--plot", "plot.png"} + miami + QStringList{"data.txt"}
        << "--plot is not drawn with --miami";
    QTest::newRow("miami with a bad figure option")
        << miami + QStringList{"data.txt", "--dpi", "0"} << "--dpi: '0'";
}

void TestFigureCli::badOptionsWriteNothing()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QVERIFY(writeText(work->filePath(QStringLiteral("data.txt")), resultsText(20)));
    QFile::remove(work->filePath(QStringLiteral("out.png")));
    const Run run = runProgram(work->path(), args);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    QVERIFY(!QFile::exists(work->filePath(QStringLiteral("out.png"))));
}

// Figures of --plot and --qq in each kind come out at their physical size.
void TestFigureCli::figuresOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QSize>("pixels"); // PNG: its size
    QTest::newRow("manhattan png 3.5 x 2 in at 200 dpi")
        << QStringList{"--plot", "m.png", "--width", "3.5in", "--height", "2in", "--dpi", "200"}
        << "m.png" << QSize(700, 400);
    QTest::newRow("region png in cm")
        << QStringList{"--plot", "r.png",    "--chromosome", "chr2",  "--width",
                       "10cm",   "--height", "5cm",          "--dpi", "254"}
        << "r.png" << QSize(1000, 500);
    QTest::newRow("qq png") << QStringList{"--qq",     "q.png", "--width", "80mm",
                                           "--height", "80mm",  "--dpi",   "127"}
                            << "q.png" << QSize(400, 400);
    QTest::newRow("manhattan pdf") << QStringList{"--plot", "m.pdf"} << "m.pdf" << QSize();
    QTest::newRow("qq svg") << QStringList{"--qq", "q.svg"} << "q.svg" << QSize();
    QTest::newRow("qq pdf") << QStringList{"--qq", "q.pdf"} << "q.pdf" << QSize();
}

void TestFigureCli::figuresOnTheCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    QFETCH(QSize, pixels);
    QVERIFY(writeText(work->filePath(QStringLiteral("data.txt")), resultsText(40)));
    QFile::remove(work->filePath(out));
    const Run run = runProgram(work->path(), QStringList{"--figure", "--title", "Height"} + args +
                                                 QStringList{"data.txt"});
    QCOMPARE(run.exitCode, 0);
    QFile file(work->filePath(out));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (out.endsWith(QLatin1String(".png"))) {
        QImage image;
        QVERIFY(image.loadFromData(bytes, "PNG"));
        QCOMPARE(image.size(), pixels);
    } else if (out.endsWith(QLatin1String(".pdf"))) {
        // 180 x 90 mm: 510.236 x 255.118 points, which Qt's page sizes keep in whole points.
        QVERIFY2(bytes.contains("/MediaBox [0 0 510.0"), bytes.left(2000).constData());
    } else {
        QVERIFY(bytes.contains("<title>Height</title>"));
        QVERIFY(bytes.contains(">Observed -log"));
    }
}

QTEST_MAIN(TestFigureCli)
#include "tst_figurecli.moc"
