// The one Manhattan painter on every device: the SVG and the PDF of a view, rendered back
// (Qt's SVG renderer, poppler's cairo renderer), show the PNG's picture, its labels included.

#include "headless.h"
#include "vectorplot.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace quorvel;

namespace {

// Three chromosomes of `perChromosome` rows 2,000 positions apart, the p-values spread over
// 1 to 1e-3, with peaks: chromosome 1 at its middle (P = 1e-9), chromosome 2 at a third and
// two thirds of its length (1e-8, 1e-10, more than the clumping distance apart), chromosome
// 3 at its middle (1e-12).
QString writeFixture(const QString &path, int perChromosome)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray text = "chr\tpos\tp\n";
    for (int c = 1; c <= 3; ++c) {
        for (int i = 0; i < perChromosome; ++i) {
            double p = std::pow(10.0, -3.0 * double((i * 7919 + c * 104729) % 1000) / 1000.0);
            if (c != 2 && i == perChromosome / 2)
                p = c == 1 ? 1e-9 : 1e-12;
            if (c == 2 && i == perChromosome / 3)
                p = 1e-8;
            if (c == 2 && i == 2 * perChromosome / 3)
                p = 1e-10;
            text += QByteArray::number(c) + '\t' + QByteArray::number(1000 + i * 2000) + '\t' +
                    QByteArray::number(p, 'g', 6) + '\n';
        }
    }
    file.write(text);
    return path;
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

// Pixels of a lead label's text within `area`: the dark blue of the text (0, 40, 120), and
// its edges blended into the label's box, but none of the points' colours (255, 50, 50),
// (50, 50, 50), (50, 50, 255) nor the ring's (0, 90, 200).
int leadInk(const QImage &image, const QRect &area)
{
    const QRect cut = area.intersected(image.rect());
    int count = 0;
    for (int r = cut.top(); r <= cut.bottom(); ++r) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(r));
        for (int c = cut.left(); c <= cut.right(); ++c) {
            const int red = qRed(row[c]);
            const int green = qGreen(row[c]);
            const int blue = qBlue(row[c]);
            if (red <= 100 && green <= 130 && blue <= 190 && blue >= red + 50)
                ++count;
        }
    }
    return count;
}

// The texts of an SVG's text elements.
QStringList svgTexts(const QByteArray &svg)
{
    static const QRegularExpression text(QStringLiteral("<text[^>]*>([^<]*)</text>"));
    QStringList texts;
    for (const QRegularExpressionMatch &m : text.globalMatch(QString::fromUtf8(svg)))
        texts.append(m.captured(1).trimmed());
    return texts;
}

} // namespace

class TestPainter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void vectorPicturesShowThePng_data();
    void vectorPicturesShowThePng();

private:
    std::unique_ptr<QTemporaryDir> work;
    QString small;
    QString large;
};

void TestPainter::initTestCase()
{
    work = std::make_unique<QTemporaryDir>();
    QVERIFY(work->isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("pdftocairo")).isEmpty())
        QFAIL("pdftocairo (poppler-utils) is needed to render the PDFs back");
    small = writeFixture(work->filePath(QStringLiteral("small.txt")), 1500);
    // 3 x 7,000 rows: the genome-wide view is above kVectorPointLimit (an embedded layer).
    large = writeFixture(work->filePath(QStringLiteral("large.txt")), 7000);
    QVERIFY(!small.isEmpty() && !large.isEmpty());
}

void TestPainter::vectorPicturesShowThePng_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("large");
    QTest::addColumn<QString>("chromosome"); // empty: genome-wide
    QTest::addColumn<bool>("zoom");          // positions 1,000,000 to 2,500,000
    QTest::addColumn<int>("annotate");
    QTest::addColumn<bool>("joined");
    QTest::addColumn<QString>("red");
    QTest::addColumn<bool>("lines");

    struct View
    {
        const char *name;
        const char *chromosome;
        bool zoom;
    };
    const View views[] = {
        {"genome-wide", "", false}, {"chromosome", "2", false}, {"zoomed region", "2", true}};
    for (const char *kind : {"svg", "pdf"}) {
        for (const View &v : views) {
            const auto row = [&](const char *style) -> QTestData & {
                const QString name =
                    QStringLiteral("%1, %2, %3")
                        .arg(QLatin1String(kind), QLatin1String(v.name), QLatin1String(style));
                return QTest::newRow(qPrintable(name))
                       << QString::fromLatin1(kind) << false << QString::fromLatin1(v.chromosome)
                       << v.zoom;
            };
            row("plain") << 0 << false << QString() << true;
            row("annotate") << 5 << false << QString() << true;
            row("joined") << 0 << true << QString() << true;
            row("red") << 0 << false << QStringLiteral("1000000-2000000") << true;
            row("no significance lines") << 0 << false << QString() << false;
        }
        QTest::newRow(qPrintable(
            QStringLiteral("%1, genome-wide point layer, annotate").arg(QLatin1String(kind))))
            << QString::fromLatin1(kind) << true << QString() << false << 5 << false << QString()
            << true;
    }
}

// Rendered back at the picture's size, the SVG and the PDF show the PNG: pixels off by more
// than 96 in a channel (the edges of glyphs and lines) are few; every lead label the PNG
// shows is there in the label's colour; the texts (title, axis labels, significance levels,
// lead labels) are text.
void TestPainter::vectorPicturesShowThePng()
{
    QFETCH(QString, kind);
    QFETCH(bool, large);
    QFETCH(QString, chromosome);
    QFETCH(bool, zoom);
    QFETCH(int, annotate);
    QFETCH(bool, joined);
    QFETCH(QString, red);
    QFETCH(bool, lines);

    cli::ViewRequest view;
    view.chromosome = chromosome;
    view.zoom = zoom;
    view.from = 1000000;
    view.to = 2500000;
    view.annotate = annotate;
    view.joined = joined;
    view.red = red;
    view.significanceLines = lines;
    const cli::SceneResult built = cli::buildScene(large ? this->large : small, view);
    QCOMPARE(built.status, 0);
    const cli::Scene &scene = built.scene;
    const painter::Picture picture = cli::pictureOf(scene);
    if (annotate > 0)
        QVERIFY(!picture.leads.isEmpty()); // the fixture's peaks are labelled

    const QImage png = cli::drawScene(scene).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(png.size(), QSize(1536, 810));

    const QString path = work->filePath(QStringLiteral("out.") + kind);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const cli::VectorWrite written =
        kind == QLatin1String("svg") ? cli::writeSvg(&file, scene) : cli::writePdf(&file, scene);
    file.close();
    QCOMPARE(int(written), int(cli::VectorWrite::Written));

    QImage back(png.size(), QImage::Format_RGB32);
    QString text; // the texts the file holds as text
    if (kind == QLatin1String("svg")) {
        QSvgRenderer renderer(path);
        QVERIFY(renderer.isValid());
        back.fill(Qt::white);
        QPainter painter(&back);
        renderer.render(&painter);
        QFile svg(path);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        text = svgTexts(svg.readAll()).join(QLatin1Char('\n'));
    } else {
        // One point per pixel, with poppler's cairo renderer (pdftoppm's Splash renderer
        // smooths an embedded image even at 1:1).
        QProcess cairo;
        cairo.setWorkingDirectory(work->path());
        cairo.start(QStringLiteral("pdftocairo"),
                    {"-png", "-singlefile", "-r", "72", path, QStringLiteral("back")});
        QVERIFY(cairo.waitForFinished(60000));
        QCOMPARE(cairo.exitCode(), 0);
        back = QImage(work->filePath(QStringLiteral("back.png")))
                   .convertToFormat(QImage::Format_RGB32);
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(60000));
        text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    }
    QCOMPARE(back.size(), png.size());

    const int total = png.width() * png.height();
    const int off = differingPixels(png, back, 96);
    qInfo("%d of %d pixels differ", off, total);
    QVERIFY2(off <= total / 200, qPrintable(QString::number(off)));

    // Each lead label, in a generous box above its point.
    for (const painter::LeadMark &mark : picture.leads) {
        const QRect area(mark.at.x() - 80, mark.at.y() - 40, 160, 46);
        const int inPng = leadInk(png, area);
        const int inBack = leadInk(back, area);
        QVERIFY2(inPng > 20, qPrintable(mark.text)); // the PNG shows it
        QVERIFY2(inBack * 2 >= inPng && inBack <= inPng * 2,
                 qPrintable(QStringLiteral("%1: %2 pixels of text, %3 in the PNG")
                                .arg(mark.text)
                                .arg(inBack)
                                .arg(inPng)));
        QVERIFY2(text.contains(mark.text), qPrintable(mark.text));
    }

    const PlotGeometry &g = scene.geometry;
    QStringList texts;
    if (scene.regional) {
        const AxisLabels axis = axisLabels(g.realMinX, g.realMaxX);
        texts << regionTitle(g.realMaxY) << axis.first << axis.last;
    } else {
        texts << QStringLiteral("max(-logP)=") + QString::number(g.realMaxY, 'g', 6);
    }
    if (lines)
        texts << QStringLiteral("7.3");
    for (const QString &t : std::as_const(texts))
        QVERIFY2(text.contains(t), qPrintable(t));
}

QTEST_MAIN(TestPainter)
#include "tst_painter.moc"
