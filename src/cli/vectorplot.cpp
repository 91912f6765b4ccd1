#include "vectorplot.h"

#include "manhattanplot.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPageSize>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRawFont>
#include <QSvgGenerator>
#include <QTextLayout>

#include <algorithm>

namespace quorvel::cli {

namespace {

// The significance lines, as the window's picture draws them.
struct Level
{
    double level;
    QRgb colour;
    const char *label;
};
constexpr Level kLevels[] = {
    {7.3, qRgb(25, 180, 25), "7.3"}, {6, qRgb(140, 140, 140), "6"}, {5, qRgb(170, 170, 170), "5"},
    {4, qRgb(200, 200, 200), "4"},   {3, qRgb(230, 230, 230), "3"},
};
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kBlue = qRgb(50, 50, 255);
constexpr QRgb kRed = qRgb(255, 50, 50);

// Point sizes are scaled by this: the raster picture's resolution over the device's, so that
// a font gets the pixel size it has in the window's picture.
thread_local double fontScale = 1;

QFont scaled(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * fontScale);
    return font;
}

QFont calibri(int points)
{
    return scaled(QFont(QStringLiteral("Calibri"), points, QFont::Normal, false));
}

// The most pixels of the point layer put into the picture as one image.
constexpr int kBandPixels = 1 << 22;

// Where the points go: vector marks into the painter, or pixels into the point layer.
class Marks
{
public:
    Marks(QPainter &painter, const PlotGeometry &g, bool vector) : painter(painter), vector(vector)
    {
        if (!vector) {
            layer = QImage(g.fwidth, g.fheight, QImage::Format_ARGB32_Premultiplied);
            if (!layer.isNull())
                layer.fill(Qt::transparent);
        }
    }

    // False when the point layer could not be had: nothing may be drawn then.
    bool isReady() const { return vector || !layer.isNull(); }

    // The size x size square a point drawn with a pen of that width covers.
    void point(int x, int y, int size, QRgb colour)
    {
        const QRect square(x - size / 2, y - size / 2, size, size);
        if (vector) {
            painter.fillRect(square, QColor::fromRgb(colour));
            return;
        }
        const QRect cut = square.intersected(layer.rect());
        for (int r = cut.top(); r <= cut.bottom(); ++r) {
            auto *row = reinterpret_cast<QRgb *>(layer.scanLine(r));
            std::fill(row + cut.left(), row + cut.right() + 1, colour);
        }
    }

    // A joining line, drawn as the window draws it.
    void segment(QPen &pen, QRgb colour, QPoint from, QPoint to)
    {
        pen.setColor(QColor::fromRgb(colour));
        if (vector) {
            painter.setPen(pen);
            painter.drawLine(from, to);
            return;
        }
        if (!layerPainter.isActive())
            layerPainter.begin(&layer);
        layerPainter.setPen(pen);
        layerPainter.drawLine(from, to);
    }

    // Puts the point layer into the picture, a band of rows at a time: the PDF writer makes
    // copies of an image in other formats, and of a band they stay small. False when a band
    // cannot be had.
    bool finish()
    {
        if (layerPainter.isActive())
            layerPainter.end();
        if (vector)
            return true;
        const int rows = std::max(1, kBandPixels / std::max(layer.width(), 1));
        for (int top = 0; top < layer.height(); top += rows) {
            const int height = std::min(rows, layer.height() - top);
            // In the format the PDF writer keeps (the pixels are opaque or clear, so the same).
            const QImage band = QImage(layer.constScanLine(top), layer.width(), height,
                                       layer.bytesPerLine(), layer.format())
                                    .convertToFormat(QImage::Format_ARGB32);
            if (band.isNull())
                return false;
            painter.drawImage(0, top, band);
        }
        return true;
    }

private:
    QPainter &painter;
    bool vector;
    QImage layer;
    QPainter layerPainter;
};

void setPen(QPainter &painter, QPen &pen, QRgb colour)
{
    pen.setColor(QColor::fromRgb(colour));
    painter.setPen(pen);
}

void significanceLines(QPainter &painter, QPen &pen, const PlotGeometry &g)
{
    const QFont font = scaled(painter.font());
    for (const Level &level : kLevels) {
        setPen(painter, pen, level.colour);
        const int y = g.pixelY(level.level);
        painter.drawLine(0, y, g.fwidth, y);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, g.fwidth, y), Qt::AlignLeft | Qt::AlignBottom,
                         QString::fromLatin1(level.label));
    }
}

struct RunLabel
{
    int left;
    int right;
    QString tag;
    QRgb colour;
};

// A chromosome label as the picture draws it: centred at the bottom of its box and cut to it.
// A label that fits goes in as text. The SVG writer cannot clip, so one wider than its box
// (a run a few pixels wide) goes in as its glyphs' outlines cut to the box.
void drawRunLabel(QPainter &painter, QPen &pen, const PlotGeometry &g, const RunLabel &l)
{
    const QRect box = runLabelBox(l.left, l.right, g);
    const int flags = Qt::AlignCenter | Qt::AlignBottom;
    const QFont font = scaled(runLabelFont());
    QTextLayout layout(l.tag, font, painter.device());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return; // no text
    const QRectF cut = QRectF(box).normalized();
    const QSizeF text(line.naturalTextWidth(), line.height());
    if (text.width() <= cut.width() && text.height() <= cut.height()) {
        setPen(painter, pen, l.colour);
        painter.setFont(font);
        painter.drawText(cut, flags, l.tag);
        return;
    }
    // The text's top left corner, as drawText places it.
    const QPointF corner(cut.center().x() - text.width() / 2, cut.bottom() - text.height());
    QPainterPath outline;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            outline.addPath(raw.pathForGlyph(glyphs[i]).translated(corner + at[i]));
    }
    QPainterPath clip;
    clip.addRect(cut);
    painter.fillPath(outline.intersected(clip), QColor::fromRgb(l.colour));
}

// The genome-wide picture's points and labels, as the window's picture chooses them.
class VectorGenome final : public GenomeSink
{
public:
    VectorGenome(QPainter &painter, QPen &pen, const PlotGeometry &g, Marks &marks, bool vector)
        : painter(painter), pen(pen), g(g), marks(marks), vector(vector)
    {
    }

    void points(const int *xs, const int *ys, int count, QRgb colour) override
    {
        for (int i = 0; i < count; ++i)
            marks.point(xs[i], ys[i], 2, colour);
    }
    // With vector marks the labels go in between the points, as in the window's picture;
    // over a point layer they go on top of it.
    void label(int left, int right, const QString &tag, QRgb colour) override
    {
        if (vector)
            drawRunLabel(painter, pen, g, {left, right, tag, colour});
        else
            labels.append({left, right, tag, colour});
    }

    bool finish()
    {
        if (!marks.finish())
            return false;
        for (const RunLabel &l : std::as_const(labels))
            drawRunLabel(painter, pen, g, l);
        return true;
    }

private:
    QPainter &painter;
    QPen &pen;
    const PlotGeometry &g;
    Marks &marks;
    bool vector;
    QList<RunLabel> labels;
};

bool genome(QPainter &painter, QPen &pen, const Scene &scene, Marks &marks, bool vector)
{
    const int n = int(std::min(scene.pos.size(), scene.value.size()));
    VectorGenome drawing(painter, pen, scene.geometry, marks, vector);
    walkGenomePlot(scene.pos.constData(), scene.value.constData(), n, scene.geometry, scene.runs,
                   pen.color().rgb(), drawing);
    return drawing.finish();
}

bool region(QPen &pen, const Scene &scene, Marks &marks)
{
    const PlotGeometry &g = scene.geometry;
    const int n = int(std::min(scene.pos.size(), scene.value.size()));
    const RedStretch red = redStretch(scene.red, QString());
    const auto colourAt = [&](int position) {
        return red.start <= position && position <= red.end ? kRed : kBlue;
    };
    pen.setWidth(4);
    for (int i = 0; i < n; ++i) {
        const int position = scene.pos[i];
        if (scene.line) {
            if (i + 1 < n)
                marks.segment(pen, colourAt(scene.pos[i + 1]),
                              QPoint(g.pixelX(position), g.pixelY(scene.value[i])),
                              QPoint(g.pixelX(scene.pos[i + 1]), g.pixelY(scene.value[i + 1])));
        } else {
            marks.point(g.pixelX(position), g.pixelY(scene.value[i]), 4, colourAt(position));
        }
    }
    return marks.finish();
}

} // namespace

bool paintScene(QPainter &painter, const Scene &scene, bool vectorPoints)
{
    fontScale =
        double(QImage(1, 1, QImage::Format_RGB32).logicalDpiY()) / painter.device()->logicalDpiY();
    const PlotGeometry &g = scene.geometry;
    painter.fillRect(QRect(0, 0, g.fwidth, g.fheight), Qt::white);
    QPen pen = painter.pen();
    pen.setWidth(2);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    if (scene.stripes)
        significanceLines(painter, pen, g);

    Marks marks(painter, g, vectorPoints);
    if (!marks.isReady())
        return false;
    if (!(scene.regional ? region(pen, scene, marks)
                         : genome(painter, pen, scene, marks, vectorPoints)))
        return false;

    setPen(painter, pen, kBlack);
    painter.setFont(calibri(12));
    const QString title =
        scene.regional ? regionTitle(g.realMaxY) : genomeTitle(scene.shortname, g.realMaxY);
    painter.drawText(QRect(0, 0, g.fwidth, 20), Qt::AlignCenter, title);
    if (scene.regional) {
        const AxisLabels labels = axisLabels(g.realMinX, g.realMaxX);
        const QRect bottom(0, 0, g.fwidth, g.fheight - 2);
        painter.setFont(calibri(10));
        painter.drawText(bottom, Qt::AlignLeft | Qt::AlignBottom, labels.first);
        painter.drawText(bottom, Qt::AlignRight | Qt::AlignBottom, labels.last);
        painter.drawText(bottom, Qt::AlignCenter | Qt::AlignBottom, labels.span);
    }
    return true;
}

namespace {

bool vectorPoints(const Scene &scene)
{
    return scene.pos.size() <= kVectorPointLimit;
}

// The resolution the window's picture is drawn at, so that fonts get the same pixel sizes.
int pictureDpi()
{
    return QImage(1, 1, QImage::Format_RGB32).logicalDpiX();
}

// Ends the painting; what is written of a picture that could not be painted is left for the
// caller to discard.
VectorWrite finishWrite(QPainter &painter, bool painted)
{
    const bool ended = painter.end();
    if (!painted)
        return VectorWrite::NoMemory;
    return ended ? VectorWrite::Written : VectorWrite::DeviceFailed;
}

} // namespace

VectorWrite writeSvg(QIODevice *device, const Scene &scene)
{
    const PlotGeometry &g = scene.geometry;
    QSvgGenerator svg;
    svg.setOutputDevice(device);
    svg.setSize(QSize(g.fwidth, g.fheight));
    svg.setViewBox(QRect(0, 0, g.fwidth, g.fheight));
    svg.setResolution(pictureDpi());
    svg.setTitle(scene.regional ? scene.tag : scene.shortname);
    QPainter painter;
    if (!painter.begin(&svg))
        return VectorWrite::DeviceFailed;
    return finishWrite(painter, paintScene(painter, scene, vectorPoints(scene)));
}

VectorWrite writePdf(QIODevice *device, const Scene &scene)
{
    // One point per pixel: a page of whole points, so that the pixel grid falls on it.
    const PlotGeometry &g = scene.geometry;
    QPdfWriter pdf(device);
    pdf.setResolution(72);
    pdf.setPageSize(
        QPageSize(QSizeF(g.fwidth, g.fheight), QPageSize::Point, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setTitle(scene.regional ? scene.tag : scene.shortname);
    pdf.setCreator(QStringLiteral("quorvel"));
    QPainter painter;
    if (!painter.begin(&pdf))
        return VectorWrite::DeviceFailed;
    // The point layer as it is: without this the writer may store it as a JPEG.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    return finishWrite(painter, paintScene(painter, scene, vectorPoints(scene)));
}

} // namespace quorvel::cli
