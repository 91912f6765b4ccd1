#include "vectorplot.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

namespace quorvel::cli {

painter::Picture pictureOf(const Scene &scene)
{
    painter::Picture picture;
    picture.regional = scene.regional;
    picture.pos = scene.pos;
    picture.value = scene.value;
    picture.n = int(scene.pos.size());
    picture.geometry = scene.geometry;
    picture.runs = scene.runs;
    picture.title = scene.shortname;
    picture.stripes = scene.stripes;
    picture.line = scene.line;
    picture.red = redStretch(scene.red, QString());
    const PlotGeometry &g = scene.geometry;
    for (const Locus &l : scene.leads) {
        // The genome-wide picture's x of a row is its x in the lists.
        if (!scene.regional && l.row >= scene.pos.size())
            continue;
        const int x = scene.regional ? l.position : scene.pos.at(l.row);
        // Gene names are written in italics, as genetics writes them.
        const bool gene = !l.gene.isEmpty();
        picture.leads.append({QPoint(g.pixelX(x), g.pixelY(l.value)),
                              gene ? l.gene : QStringLiteral("%1:%2").arg(l.label).arg(l.position),
                              gene});
    }
    return picture;
}

namespace {

// The resolution the window's picture is drawn at, so that fonts get the same pixel sizes.
int pictureDpi()
{
    return QImage(1, 1, QImage::Format_RGB32).logicalDpiX();
}

// Paints the picture and ends the painting; what is written of a picture that could not be
// painted is left for the caller to discard.
VectorWrite paintAndEnd(QPainter &painter, const PaintPicture &paint)
{
    const bool painted = paint(painter);
    const bool ended = painter.end();
    if (!painted)
        return VectorWrite::NoMemory;
    return ended ? VectorWrite::Written : VectorWrite::DeviceFailed;
}

PaintPicture scenePainting(const Scene &scene)
{
    return [picture = pictureOf(scene)](QPainter &painter) {
        return painter::paintVector(painter, picture);
    };
}

} // namespace

VectorWrite writeSvg(QIODevice *device, QSize size, const QString &title, const PaintPicture &paint)
{
    QSvgGenerator svg;
    svg.setOutputDevice(device);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setResolution(pictureDpi());
    svg.setTitle(title);
    QPainter painter;
    if (!painter.begin(&svg))
        return VectorWrite::DeviceFailed;
    return paintAndEnd(painter, paint);
}

VectorWrite writePdf(QIODevice *device, QSize size, const QString &title, const PaintPicture &paint)
{
    // One point per pixel: a page of whole points, so that the pixel grid falls on it.
    QPdfWriter pdf(device);
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("quorvel"));
    QPainter painter;
    if (!painter.begin(&pdf))
        return VectorWrite::DeviceFailed;
    // The point layer as it is: without this the writer may store it as a JPEG.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    return paintAndEnd(painter, paint);
}

VectorWrite writeSvg(QIODevice *device, const Scene &scene)
{
    const PlotGeometry &g = scene.geometry;
    return writeSvg(device, QSize(g.fwidth, g.fheight),
                    scene.regional ? scene.tag : scene.shortname, scenePainting(scene));
}

VectorWrite writePdf(QIODevice *device, const Scene &scene)
{
    const PlotGeometry &g = scene.geometry;
    return writePdf(device, QSize(g.fwidth, g.fheight),
                    scene.regional ? scene.tag : scene.shortname, scenePainting(scene));
}

} // namespace quorvel::cli
