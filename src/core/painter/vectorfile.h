#pragma once

// A picture of whole pixels onto the devices of its file kinds: an SVG or a PDF page of the
// picture's size whose lines and texts stay vectors, and the kind a file name's suffix asks
// for. The command line's Manhattan pictures and the regional plot (window and command line)
// are written through these, so that one picture is one file whoever writes it.

#include <QIODevice>
#include <QPainter>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel::painter {

enum class PictureFormat { Png, Svg, Pdf };

// The format a file name's suffix names (any case): .png, .svg, .pdf; none for another.
std::optional<PictureFormat> pictureFormat(const QString &path);

enum class VectorWrite {
    Written,
    NoMemory,    // a picture the drawing needs could not be allocated
    DeviceFailed // the device refused the writing
};

// Draws a picture in its own pixels; false when a picture it needs could not be allocated.
using PaintPicture = std::function<bool(QPainter &)>;

// The picture of `size` pixels titled `title`: an SVG at the resolution a window's picture is
// drawn at (so that fonts get the same pixel sizes), or a PDF page of one point per pixel.
VectorWrite writeSvg(QIODevice *device, QSize size, const QString &title,
                     const PaintPicture &paint);
VectorWrite writePdf(QIODevice *device, QSize size, const QString &title,
                     const PaintPicture &paint);

} // namespace quorvel::painter
