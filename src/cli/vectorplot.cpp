#include "vectorplot.h"

#include "manhattanplot.h"

#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>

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

QRgb runColour(int code)
{
    return qRgb(std::clamp(code, 0, 255), 50, 50);
}

// Where the points go: vector marks into the painter, or pixels into the point layer.
class Marks
{
public:
    Marks(QPainter &painter, const PlotGeometry &g, bool vector) : painter(painter), vector(vector)
    {
        if (!vector) {
            layer = QImage(g.fwidth, g.fheight, QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
        }
    }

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

    // Puts the point layer into the picture.
    void finish()
    {
        if (layerPainter.isActive())
            layerPainter.end();
        if (!vector)
            painter.drawImage(0, 0, layer);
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

void genome(QPainter &painter, QPen &pen, const Scene &scene, Marks &marks, bool vector)
{
    const PlotGeometry &g = scene.geometry;
    const RunTable &runs = scene.runs;
    const int runCount =
        int(std::min({runs.tag.size(), runs.startValue.size(), runs.colorValue.size()}));
    const int n = int(std::min(scene.pos.size(), scene.value.size()));

    // With vector marks the labels go in between the points, as in the window's picture;
    // over a point layer they go on top of it.
    QList<RunLabel> labels;
    const auto label = [&](int left, int right, const QString &tag, QRgb colour) {
        if (vector) {
            setPen(painter, pen, colour);
            painter.setFont(calibri(10));
            painter.drawText(QRect(left, 0, right - left, g.fheight),
                             Qt::AlignCenter | Qt::AlignBottom, tag);
        } else {
            labels.append({left, right, tag, colour});
        }
    };

    QString currentTag;
    QString previousTag = runCount > 0 ? runs.tag[0] : QString();
    int code = 255;
    QRgb colour = pen.color().rgb();
    int labelStart = 0;
    int previousX = 0;
    int k = runCount - 1;
    for (int i = 0; i < n; ++i) {
        const int position = scene.pos[i];
        const int x = g.pixelX(position);
        const int y = g.pixelY(scene.value[i]);
        if (i == 0)
            labelStart = previousX = x;
        // The last run after the first whose start is not above the position.
        k = runCount - 1;
        while (k > 0) {
            if (position >= runs.startValue[k]) {
                code = runs.colorValue[k];
                break;
            }
            --k;
        }
        currentTag = runCount > 0 ? runs.tag[k] : QString();
        if (currentTag != previousTag) {
            label(labelStart, previousX, previousTag, colour);
            labelStart = x;
        }
        previousTag = currentTag;
        colour = runColour(code);
        marks.point(x, y, 2, colour);
        previousX = x;
    }
    if (runCount > 0)
        label(labelStart, previousX, currentTag, colour);
    marks.finish();
    for (const RunLabel &l : labels) {
        setPen(painter, pen, l.colour);
        painter.setFont(calibri(10));
        painter.drawText(QRect(l.left, 0, l.right - l.left, g.fheight),
                         Qt::AlignCenter | Qt::AlignBottom, l.tag);
    }
}

void region(QPen &pen, const Scene &scene, Marks &marks)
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
    marks.finish();
}

} // namespace

void paintScene(QPainter &painter, const Scene &scene, bool vectorPoints)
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
    if (scene.regional)
        region(pen, scene, marks);
    else
        genome(painter, pen, scene, marks, vectorPoints);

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

} // namespace

bool writeSvg(QIODevice *device, const Scene &scene)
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
        return false;
    paintScene(painter, scene, vectorPoints(scene));
    return painter.end();
}

bool writePdf(QIODevice *device, const Scene &scene)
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
        return false;
    // The point layer as it is: without this the writer may store it as a JPEG.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    paintScene(painter, scene, vectorPoints(scene));
    return painter.end();
}

} // namespace quorvel::cli
