#include "vectorfile.h"

#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>

namespace quorvel::painter {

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

} // namespace

std::optional<PictureFormat> pictureFormat(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return PictureFormat::Png;
    if (suffix == QLatin1String("svg"))
        return PictureFormat::Svg;
    if (suffix == QLatin1String("pdf"))
        return PictureFormat::Pdf;
    return std::nullopt;
}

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

} // namespace quorvel::painter
