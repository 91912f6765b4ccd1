#pragma once

// The command line's pictures: the scene as the one Manhattan painter draws it
// (painter/manhattan.h), onto the device a picture's kind asks for. SVG and PDF show the
// PNG's picture with lines, labels and titles as vectors (points as marks up to
// painter::kVectorPointLimit, above it as one embedded point layer).

#include "headless.h"
#include "painter/manhattan.h"

#include <QIODevice>
#include <QPainter>
#include <QSize>
#include <QString>

#include <functional>

namespace quorvel::cli {

// What the painter draws for the scene: its view, and its leads labelled.
painter::Picture pictureOf(const Scene &scene);

enum class VectorWrite {
    Written,
    NoMemory,    // a picture the drawing needs could not be allocated
    DeviceFailed // the device refused the writing
};

VectorWrite writeSvg(QIODevice *device, const Scene &scene);
VectorWrite writePdf(QIODevice *device, const Scene &scene);

// Any picture of `size` pixels onto the same devices: `paint` draws it in the picture's
// pixels (false: a picture it needs could not be allocated).
using PaintPicture = std::function<bool(QPainter &)>;
VectorWrite writeSvg(QIODevice *device, QSize size, const QString &title,
                     const PaintPicture &paint);
VectorWrite writePdf(QIODevice *device, QSize size, const QString &title,
                     const PaintPicture &paint);

} // namespace quorvel::cli
