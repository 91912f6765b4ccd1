// The regional plot: the gene track's rows as numbers, the r² bins at their edges, the scene
// built from rows, r² and genes, the picture on every device (SVG and PDF rendered back
// against the PNG), and the command line: its refusals (status 2, nothing written) and a run
// on the shipped examples.

#include "regionalpicture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace quorvel;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Run
{
    bool finished = false;
    int exitCode = -1;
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
    run.err = process.readAllStandardError();
    return run;
}

QString example(const char *name)
{
    return QStringLiteral(QUORVEL_SOURCE_DIR "/examples/") + QLatin1String(name);
}

// Pixels that differ by more than `tolerance` in a channel.
int differingPixels(const QImage &a, const QImage &b, int tolerance)
{
    int count = 0;
    for (int r = 0; r < a.height(); ++r) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(r));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(r));
        for (int c = 0; c < a.width(); ++c) {
            if (qAbs(qRed(p[c]) - qRed(q[c])) > tolerance ||
                qAbs(qGreen(p[c]) - qGreen(q[c])) > tolerance ||
                qAbs(qBlue(p[c]) - qBlue(q[c])) > tolerance)
                ++count;
        }
    }
    return count;
}

// Pixels of `colour` in `area` (the whole picture when empty), each channel within
// `tolerance` of it.
int pixelsOf(const QImage &image, QRgb colour, QRect area = {}, int tolerance = 0)
{
    const QRect cut = area.isNull() ? image.rect() : area.intersected(image.rect());
    int count = 0;
    for (int r = cut.top(); r <= cut.bottom(); ++r) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(r));
        for (int c = cut.left(); c <= cut.right(); ++c)
            count += qAbs(qRed(row[c]) - qRed(colour)) <= tolerance &&
                     qAbs(qGreen(row[c]) - qGreen(colour)) <= tolerance &&
                     qAbs(qBlue(row[c]) - qBlue(colour)) <= tolerance;
    }
    return count;
}

Gene gene(const char *chromosome, qint64 start, qint64 end, const char *name, char strand,
          QList<Exon> exons = {}, const char *biotype = "")
{
    Gene g;
    g.chromosome = QString::fromLatin1(chromosome);
    g.start = start;
    g.end = end;
    g.name = QString::fromLatin1(name);
    g.id = g.name;
    g.strand = strand;
    g.exons = exons;
    g.biotype = QString::fromLatin1(biotype);
    return g;
}

// A stretch of chromosome 7 from 1,000,000 to 2,000,000: 60 rows 16,000 apart from 1,010,000,
// the lead (-log10 P = 12) at 1,490,000, the others falling off with their distance from it;
// r² with the lead 1 - distance / 400,000 (every bin is reached), unknown at every seventh
// row; three genes, two of them overlapping.
RegionalScene pictureScene()
{
    QList<int> pos;
    QList<double> value;
    for (int i = 0; i < 60; ++i) {
        const int p = 1010000 + i * 16000;
        pos.append(p);
        value.append(p == 1490000 ? 12.0 : std::max(0.3, 9.0 - std::abs(p - 1490000) / 60000.0));
    }
    RegionalScene scene = regionalScene(QStringLiteral("7"), pos, value, 1000000, 2000000);
    scene.title = QStringLiteral("fixture.txt");
    LdResult ld;
    ld.lead = LdMatch::Found;
    ld.panelFile = QStringLiteral("panel.vcf.gz");
    for (qsizetype i = 0; i < scene.pos.size(); ++i) {
        const double d = std::abs(scene.pos[i] - 1490000);
        if (i % 7 == 3)
            ld.values.push_back({LdMatch::NotInPanel, 0});
        else
            ld.values.push_back({LdMatch::Found, std::max(0.0, 1 - d / 400000)});
    }
    setRegionalLd(&scene, ld);
    setRegionalGenes(&scene, {gene("chr7", 1100000, 1400000, "ALPHA1", '+',
                                   {{1100000, 1120000}, {1250000, 1260000}, {1390000, 1400000}}),
                              gene("chr7", 1300000, 1600000, "BETA2", '-', {{1300000, 1310000}}),
                              gene("chr7", 1700000, 1900000, "GAMMA3", '+', {{1700000, 1900000}})});
    return scene;
}

} // namespace

class TestRegional : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void geneTrackRows_data();
    void geneTrackRows();
    void ldBins_data();
    void ldBins();
    void sceneFromRows_data();
    void sceneFromRows();
    void ldAndGenesIntoTheScene();

    void vectorPicturesShowThePng_data();
    void vectorPicturesShowThePng();

    void commandLineRefusals_data();
    void commandLineRefusals();
    void badGeneFileKeepsThePicture();
    void shippedExamples();

private:
    std::unique_ptr<QTemporaryDir> work;
};

void TestRegional::initTestCase()
{
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
}

void TestRegional::geneTrackRows_data()
{
    QTest::addColumn<QList<double>>("edges"); // left, right of each gene
    QTest::addColumn<double>("gap");
    QTest::addColumn<QList<int>>("rows");

    QTest::newRow("none") << QList<double>{} << 6.0 << QList<int>{};
    QTest::newRow("apart: one row")
        << QList<double>{0, 10, 20, 30, 40, 50} << 6.0 << QList<int>{0, 0, 0};
    // 10 + 6 = 16 > 15: the second gene is too close, a row of its own.
    QTest::newRow("closer than the gap") << QList<double>{0, 10, 15, 30} << 6.0 << QList<int>{0, 1};
    // 10 + 6 = 16: exactly the gap, the same row.
    QTest::newRow("exactly the gap") << QList<double>{0, 10, 16, 30} << 6.0 << QList<int>{0, 0};
    QTest::newRow("nested") << QList<double>{0, 100, 20, 40, 60, 80} << 2.0 << QList<int>{0, 1, 1};
    // Taken by their left edge: the third (left 0) first, in row 0; the first (left 5) overlaps
    // it, row 1; the second (left 50) fits after the third in row 0.
    QTest::newRow("given out of order")
        << QList<double>{5, 60, 50, 70, 0, 30} << 4.0 << QList<int>{1, 0, 0};
    // Equal left edges: the earlier gene first.
    QTest::newRow("same left edge") << QList<double>{0, 10, 0, 50} << 1.0 << QList<int>{0, 1};
    // Row 0 is free again before row 1 is: a gene goes to the first row that fits.
    QTest::newRow("first free row")
        << QList<double>{0, 10, 5, 100, 20, 30, 40, 50} << 2.0 << QList<int>{0, 1, 0, 0};
    QTest::newRow("stacked") << QList<double>{0, 100, 1, 100, 2, 100, 3, 100} << 0.0
                             << QList<int>{0, 1, 2, 3};
}

// The rows as numbers, and the property they stand for: within a row, genes keep the gap.
void TestRegional::geneTrackRows()
{
    QFETCH(QList<double>, edges);
    QFETCH(double, gap);
    QFETCH(QList<int>, rows);
    QList<GeneExtent> extents;
    for (qsizetype i = 0; i + 1 < edges.size(); i += 2)
        extents.append({edges[i], edges[i + 1]});
    const QList<int> got = quorvel::geneTrackRows(extents, gap);
    QCOMPARE(got, rows);
    for (qsizetype a = 0; a < extents.size(); ++a) {
        for (qsizetype b = a + 1; b < extents.size(); ++b) {
            if (got[a] != got[b])
                continue;
            const bool apart = extents[a].right + gap <= extents[b].left ||
                               extents[b].right + gap <= extents[a].left;
            QVERIFY2(apart, qPrintable(QStringLiteral("genes %1 and %2").arg(a).arg(b)));
        }
    }
}

void TestRegional::ldBins_data()
{
    QTest::addColumn<double>("r2");
    QTest::addColumn<int>("bin");

    QTest::newRow("unknown") << kNaN << -1;
    QTest::newRow("0") << 0.0 << 0;
    QTest::newRow("a hair below 0") << -1e-12 << 0;
    QTest::newRow("just below 0.2") << std::nextafter(0.2, 0.0) << 0;
    QTest::newRow("0.2") << 0.2 << 1;
    // 0.1 + 0.1 is the double 0.2, 0.3 * 2 / 3 is one ulp under it.
    QTest::newRow("0.1 + 0.1") << 0.1 + 0.1 << 1;
    QTest::newRow("just below 0.4") << std::nextafter(0.4, 0.0) << 1;
    QTest::newRow("0.4") << 0.4 << 2;
    QTest::newRow("0.5") << 0.5 << 2;
    QTest::newRow("0.6") << 0.6 << 3;
    QTest::newRow("just below 0.8") << std::nextafter(0.8, 0.0) << 3;
    QTest::newRow("0.8") << 0.8 << 4;
    QTest::newRow("1") << 1.0 << 4;
    QTest::newRow("a hair above 1") << 1 + 1e-12 << 4;
}

void TestRegional::ldBins()
{
    QFETCH(double, r2);
    QFETCH(int, bin);
    QCOMPARE(ldBin(r2), bin);
    // Each bin has a colour of its own, grey the unknown; the legend names the bin's edges.
    QCOMPARE(ldBinColour(bin), bin < 0 ? kNoLdColour : ldBinColour(bin));
    for (int other = -1; other < kLdBinCount; ++other) {
        if (other != bin) {
            QVERIFY(ldBinColour(other) != ldBinColour(bin));
            QVERIFY(ldBinLabel(other) != ldBinLabel(bin));
        }
    }
}

void TestRegional::sceneFromRows_data()
{
    QTest::addColumn<QList<int>>("pos");
    QTest::addColumn<QList<double>>("value");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("leadPosition");
    QTest::addColumn<QList<int>>("keptPos");
    QTest::addColumn<QList<double>>("keptValue");
    QTest::addColumn<int>("lead");

    const QList<int> pos{500, 100, 300, 200, 400, 300};
    const QList<double> value{1, 2, 7, 5, 7, 3};
    // Kept: 200..400, both ends included, by position, the two rows at 300 in file order.
    QTest::newRow("most significant, tie to the earlier row")
        << pos << value << qint64(200) << qint64(400) << qint64(0) << QList<int>{200, 300, 300, 400}
        << QList<double>{5, 7, 3, 7} << 1;
    QTest::newRow("lead asked by position")
        << pos << value << qint64(200) << qint64(400) << qint64(400)
        << QList<int>{200, 300, 300, 400} << QList<double>{5, 7, 3, 7} << 3;
    // Two rows at the lead's position: the more significant one.
    QTest::newRow("lead position with two rows")
        << QList<int>{300, 300} << QList<double>{3, 4} << qint64(0) << qint64(1000) << qint64(300)
        << QList<int>{300, 300} << QList<double>{3, 4} << 1;
    QTest::newRow("lead position not a row")
        << pos << value << qint64(0) << qint64(1000) << qint64(250)
        << QList<int>{100, 200, 300, 300, 400, 500} << QList<double>{2, 5, 7, 3, 7, 1} << -1;
    QTest::newRow("empty stretch") << pos << value << qint64(600) << qint64(900) << qint64(0)
                                   << QList<int>{} << QList<double>{} << -1;
    QTest::newRow("one position") << pos << value << qint64(100) << qint64(100) << qint64(0)
                                  << QList<int>{100} << QList<double>{2} << 0;
}

void TestRegional::sceneFromRows()
{
    QFETCH(QList<int>, pos);
    QFETCH(QList<double>, value);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, leadPosition);
    QFETCH(QList<int>, keptPos);
    QFETCH(QList<double>, keptValue);
    QFETCH(int, lead);
    const RegionalScene scene =
        regionalScene(QStringLiteral("chr2"), pos, value, from, to, leadPosition);
    QCOMPARE(scene.pos, keptPos);
    QCOMPARE(scene.value, keptValue);
    QCOMPARE(int(scene.lead), lead);
    QCOMPARE(scene.leadLabel,
             lead < 0 ? QString() : QStringLiteral("chr2:%1").arg(keptPos.value(lead)));
}

// r² goes to the points in their order, unknown ones NaN, the lead's 1, with a note of how
// many are known; the genes of the stretch are those of its chromosome in any style that
// overlap it, edges included, by start; protein-coding ones only when asked.
void TestRegional::ldAndGenesIntoTheScene()
{
    RegionalScene scene = regionalScene(QStringLiteral("16"), {300, 100, 200}, {1, 9, 2}, 0, 1000);
    QCOMPARE(scene.lead, 0); // 100, by position first
    const LdQuery query = regionalLdQuery(scene);
    QCOMPARE(query.lead.position, 100);
    QCOMPARE(query.variants.size(), std::size_t(3));
    QCOMPARE(query.variants[2].position, 300);

    LdResult ld;
    ld.lead = LdMatch::Found;
    ld.values = {{LdMatch::Found, 0.98}, {LdMatch::Ambiguous, 0}, {LdMatch::Found, 0.25}};
    ld.notes = {QStringLiteral("3 sample ids are not in the panel")};
    setRegionalLd(&scene, ld);
    QVERIFY(scene.hasLd);
    QCOMPARE(scene.r2.size(), 3);
    QCOMPARE(scene.r2[0], 1.0); // the lead
    QVERIFY(std::isnan(scene.r2[1]));
    QCOMPARE(scene.r2[2], 0.25);
    QCOMPARE(scene.notes.size(), 2);
    QVERIFY2(scene.notes.last().contains(QLatin1String("2 of the 3 points")),
             qPrintable(scene.notes.last()));

    // A lead the panel does not know leaves everything grey, the lead too.
    RegionalScene unknownLead = regionalScene(QStringLiteral("16"), {100, 200}, {9, 2}, 0, 1000);
    LdResult none;
    none.lead = LdMatch::LeadUnknown;
    none.values = {{LdMatch::LeadUnknown, 0}, {LdMatch::LeadUnknown, 0}};
    setRegionalLd(&unknownLead, none);
    QVERIFY(std::isnan(unknownLead.r2[0]) && std::isnan(unknownLead.r2[1]));

    const QList<Gene> genes{
        gene("chr16", 900, 2000, "RIGHTEDGE", '+', {}, "protein_coding"),
        gene("16", 1001, 3000, "AFTER", '+', {}, "protein_coding"),
        gene("chr16", 1, 1, "LEFTEDGE", '-', {}, "lncRNA"),
        gene("chr1", 100, 500, "OTHERCHR", '+', {}, "protein_coding"),
        gene("16", 400, 600, "INSIDE", '-', {}, "protein_coding"),
    };
    RegionalScene all = scene;
    all.from = 1;
    setRegionalGenes(&all, genes);
    QVERIFY(all.hasGenes);
    QStringList names;
    for (const Gene &g : std::as_const(all.genes))
        names << g.name;
    QCOMPARE(names, (QStringList{"LEFTEDGE", "INSIDE", "RIGHTEDGE"}));
    setRegionalGenes(&all, genes, false);
    names.clear();
    for (const Gene &g : std::as_const(all.genes))
        names << g.name;
    QCOMPARE(names, (QStringList{"INSIDE", "RIGHTEDGE"}));
}

void TestRegional::vectorPicturesShowThePng_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ld");
    QTest::addColumn<bool>("genes");
    for (const char *kind : {"svg", "pdf"}) {
        const QString k = QString::fromLatin1(kind);
        QTest::newRow(qPrintable(k + QStringLiteral(", r² and genes"))) << k << true << true;
        QTest::newRow(qPrintable(k + QStringLiteral(", points only"))) << k << false << false;
    }
}

// Rendered back at the picture's size, the SVG and the PDF show the PNG: few pixels off by
// more than 96 in a channel (edges of glyphs), every r² bin's points and the lead in their
// colours as often as in the PNG, the texts as text.
void TestRegional::vectorPicturesShowThePng()
{
    QFETCH(QString, kind);
    QFETCH(bool, ld);
    QFETCH(bool, genes);
    RegionalScene scene = pictureScene();
    if (!ld) {
        scene.hasLd = false;
        scene.r2.clear();
    }
    if (!genes) {
        scene.hasGenes = false;
        scene.genes.clear();
    }
    const QSize size = kRegionalSize;
    const QImage png = drawRegional(scene, size);
    QCOMPARE(png.size(), size);

    const RegionalLayout layout = regionalLayout(scene, size);
    QCOMPARE(layout.track.isEmpty(), !genes);
    if (genes)
        QCOMPARE(layout.trackRows, 2); // ALPHA1 and BETA2 overlap; GAMMA3 goes beside them
    QVERIFY(layout.plot.bottom() < layout.track.top() || !genes);
    // The lead's point is where the layout maps it.
    QCOMPARE(layout.pixelX(1490000), layout.pixelX(layout.positionAt(layout.pixelX(1490000))));

    // In the PNG: the lead's diamond, the points of each bin in its colour (every bin is
    // reached), grey for the unknown ones; without r² the points are the region's blue.
    QVERIFY(pixelsOf(png, kLeadColour) > 50);
    if (ld) {
        for (int bin = -1; bin < kLdBinCount; ++bin)
            QVERIFY2(pixelsOf(png, ldBinColour(bin), layout.plot) >= 25,
                     qPrintable(ldBinLabel(bin)));
    } else {
        QVERIFY(pixelsOf(png, painter::kBlue, layout.plot) >= 25 * 59);
        QCOMPARE(pixelsOf(png, ldBinColour(4), layout.plot), 0);
    }

    const QString path = work->filePath(QStringLiteral("regional.") + kind);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The writer of the window's Save and of --regional.
        const painter::VectorWrite written =
            writeRegional(&file,
                          kind == QLatin1String("svg") ? painter::PictureFormat::Svg
                                                       : painter::PictureFormat::Pdf,
                          scene, size);
        QCOMPARE(int(written), int(painter::VectorWrite::Written));
    }

    QImage back(size, QImage::Format_RGB32);
    QString text;
    if (kind == QLatin1String("svg")) {
        QSvgRenderer renderer(path);
        QVERIFY(renderer.isValid());
        back.fill(Qt::white);
        QPainter painter(&back);
        renderer.render(&painter);
        QFile svg(path);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        static const QRegularExpression element(QStringLiteral("<text[^>]*>([^<]*)</text>"));
        for (const QRegularExpressionMatch &m :
             element.globalMatch(QString::fromUtf8(svg.readAll())))
            text += m.captured(1).trimmed() + QLatin1Char('\n');
    } else {
        QProcess cairo;
        cairo.setWorkingDirectory(work->path());
        cairo.start(QStringLiteral("pdftocairo"),
                    {"-png", "-singlefile", "-r", "72", path, QStringLiteral("back")});
        QVERIFY2(cairo.waitForFinished(60000), "pdftocairo (poppler-utils) is needed");
        QCOMPARE(cairo.exitCode(), 0);
        back = QImage(work->filePath(QStringLiteral("back.png")))
                   .convertToFormat(QImage::Format_RGB32);
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(60000));
        text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    }
    QCOMPARE(back.size(), size);
    const int total = size.width() * size.height();
    const int off = differingPixels(png, back, 96);
    qInfo("%d of %d pixels differ", off, total);
    QVERIFY2(off <= total / 200, qPrintable(QString::number(off)));

    // The points' colours, counted inside the plot (near the colour: the lead's diamond has
    // smoothed edges): within a tenth of the PNG's count.
    QList<QRgb> colours{kLeadColour};
    if (ld) {
        for (int bin = -1; bin < kLdBinCount; ++bin)
            colours.append(ldBinColour(bin));
    } else {
        colours.append(painter::kBlue);
    }
    for (const QRgb colour : std::as_const(colours)) {
        const int inPng = pixelsOf(png, colour, layout.plot, 24);
        const int inBack = pixelsOf(back, colour, layout.plot, 24);
        QVERIFY2(std::abs(inBack - inPng) <= inPng / 10 + 4,
                 qPrintable(QStringLiteral("colour %1: %2 pixels, %3 in the PNG")
                                .arg(colour, 0, 16)
                                .arg(inBack)
                                .arg(inPng)));
    }

    QStringList texts{QStringLiteral("7:1490000"), QStringLiteral("on chr7 (Mb)"),
                      QStringLiteral("1.4")};
    if (genes)
        texts << QStringLiteral("ALPHA1") << QStringLiteral("BETA2") << QStringLiteral("GAMMA3");
    if (ld)
        texts << QStringLiteral("with the lead") << QStringLiteral("0.8 \u2013 1");
    // (Texts without "ti" or "fi", which Carlito writes as ligatures in a PDF.)
    for (const QString &t : std::as_const(texts))
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" in:\n") + text));
}

void TestRegional::commandLineRefusals_data()
{
    QTest::addColumn<QStringList>("args"); // after the output; {data} is the example
    QTest::addColumn<QString>("option");   // named in the message
    QTest::addColumn<QString>("output");   // the picture or folder, in the work folder

    const QString data = example("example_gwas.txt");
    const QString panel = example("example_panel.vcf.gz");
    const auto row = [&](const char *name, QStringList args, const char *option,
                         const char *output = "out.png") {
        args << data;
        QTest::newRow(name) << args << QString::fromLatin1(option) << QString::fromLatin1(output);
    };
    row("region unparsable", {"--region", "16:72.5M-73M"}, "--region");
    row("region without chromosome", {"--region", "72500000-73000000"}, "--region");
    row("region from above to", {"--region", "16:73000000-72000000"}, "--region");
    row("region's chromosome not in the file", {"--region", "chr30:1-1000"}, "--region");
    row("lead unparsable", {"--lead", "16"}, "--lead");
    row("lead not a row of the file", {"--lead", "16:72781297"}, "--lead");
    row("neither region nor lead", {}, "--regional");
    row("both region and lead", {"--region", "16:1-2", "--lead", "16:72781296"}, "--regional");
    row("flank not a distance", {"--lead", "16:72781296", "--flank", "-5"}, "--flank");
    row("reference missing", {"--lead", "16:72781296", "--ld-ref", "missing.vcf.gz"}, "--ld-ref");
    row("reference without an index",
        {"--lead", "16:72781296", "--ld-ref", "{work}/noindex.vcf.gz"}, "--ld-ref");
    row("reference per chromosome, unreadable",
        {"--lead", "16:72781296", "--ld-ref", "{work}/bad.chr{chr}.vcf.gz"}, "--ld-ref");
    row("sample list with no sample of the panel",
        {"--lead", "16:72781296", "--ld-ref", panel, "--ld-samples", "{work}/strangers.txt"},
        "--ld-samples");
    row("sample list missing",
        {"--lead", "16:72781296", "--ld-ref", panel, "--ld-samples", "missing.txt"},
        "--ld-samples");
    row("picture kind", {"--lead", "16:72781296"}, "--regional", "out.gif");
    row("folder with a lead", {"--lead", "16:72781296"}, "--regional", "dir/");
}

// Status 2, a message naming the option, and nothing written: the work folder holds only the
// fixtures afterwards.
void TestRegional::commandLineRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, option);
    QFETCH(QString, output);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A bgzip panel with no index beside it, one per chromosome that is not a VCF at all, and
    // a sample list of ids the panel does not have.
    QVERIFY(QFile::copy(example("example_panel.vcf.gz"), dir.filePath("noindex.vcf.gz")));
    {
        QFile bad(dir.filePath("bad.chr16.vcf.gz"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a panel\n");
        QFile strangers(dir.filePath("strangers.txt"));
        QVERIFY(strangers.open(QIODevice::WriteOnly));
        strangers.write("NOBODY1\nNOBODY2\n");
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dir")));
    const QStringList before =
        QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (QString &a : args)
        a.replace(QLatin1String("{work}"), dir.path());

    const Run run = runProgram(dir.path(), QStringList{"--regional", output} + args);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(option.toUtf8()), run.err.constData());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), before);
    QVERIFY(QDir(dir.filePath("dir")).isEmpty());
}

// A gene file that cannot be read: said on standard error with its line, the picture written
// all the same (its points are there), status 1.
void TestRegional::badGeneFileKeepsThePicture()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile genes(dir.filePath("genes.gtf"));
    QVERIFY(genes.open(QIODevice::WriteOnly));
    genes.write("chr16\tx\tgene\t72700000\t72800000\t.\t+\t.\tgene_name \"A\";\n"
                "chr16\tx\tgene\t72700000\n");
    genes.close();
    const Run run = runProgram(
        dir.path(), {"--regional", "out.png", "--lead", "16:72781296", "--genes", "genes.gtf",
                     "--ld-ref", example("example_panel.vcf.gz"), example("example_gwas.txt")});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("genes.gtf: line 2"), run.err.constData());
    QVERIFY2(run.err.contains("without genes"), run.err.constData());
    const QImage picture(dir.filePath("out.png"));
    QCOMPARE(picture.size(), kRegionalSize);
    QVERIFY(pixelsOf(picture, kLeadColour) > 50);
    QVERIFY(pixelsOf(picture, ldBinColour(4)) > 25);
}

// The README's command on the shipped examples: every r² bin is reached by the planted
// haplotype blocks, the genes are drawn, nothing is said; and one picture per lead variant
// into a folder.
void TestRegional::shippedExamples()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Run run =
        runProgram(dir.path(), {"--regional", "regional.png", "--lead", "16:72781296", "--ld-ref",
                                example("example_panel.vcf.gz"), "--genes",
                                example("example_genes.gtf.gz"), example("example_gwas.txt")});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    const QImage picture(dir.filePath("regional.png"));
    QCOMPARE(picture.size(), kRegionalSize);
    QVERIFY(pixelsOf(picture, kLeadColour) > 50);
    for (int bin = 0; bin < kLdBinCount; ++bin)
        QVERIFY2(pixelsOf(picture, ldBinColour(bin)) >= 25, qPrintable(ldBinLabel(bin)));
    // The gene track's ink below the plot.
    QVERIFY(pixelsOf(picture, qRgb(20, 40, 120), QRect(0, 450, 1000, 250)) > 200);

    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("leads")));
    const Run folder = runProgram(
        dir.path(), {"--regional", "leads/", "--threshold", "1e-12", example("example_gwas.txt")});
    QVERIFY(folder.finished);
    QVERIFY2(folder.exitCode == 0, folder.err.constData());
    // P below 1e-12, clumped within 500 kb: 16:72781296, 16:82069234, 4:116587246,
    // 1:59441530, 13:109779338, 14:60731016, 2:111570749 (sort -g on the P column; the
    // next, 16:73010741 at 1.982e-12, is above the threshold and in the first one's locus).
    QStringList pictures = QDir(dir.filePath("leads")).entryList(QDir::Files);
    pictures.sort();
    QCOMPARE(pictures, (QStringList{"chr13_109779338.png", "chr14_60731016.png",
                                    "chr16_72781296.png", "chr16_82069234.png", "chr1_59441530.png",
                                    "chr2_111570749.png", "chr4_116587246.png"}));
    for (const QString &name : std::as_const(pictures))
        QCOMPARE(QImage(dir.filePath("leads/" + name)).size(), kRegionalSize);
}

QTEST_MAIN(TestRegional)
#include "tst_regional.moc"
