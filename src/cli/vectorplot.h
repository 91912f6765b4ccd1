#pragma once

// The pictures as vector graphics (SVG, PDF): the same drawing as the window's picture, with
// lines, labels and titles as vectors. Points are vector marks up to kVectorPointLimit; a
// view with more carries its points (and joining lines) as one embedded image of the point
// layer, so that a picture of millions of points stays small.

#include "headless.h"

#include <QIODevice>
#include <QPainter>

namespace quorvel::cli {

constexpr int kVectorPointLimit = 20000;

// Paints the scene in picture pixels; `vectorPoints` draws each point as a mark instead of
// the embedded point layer. False, with nothing painted, when the point layer's picture
// cannot be allocated.
bool paintScene(QPainter &painter, const Scene &scene, bool vectorPoints);

enum class VectorWrite {
    Written,
    NoMemory,    // a picture the drawing needs could not be allocated
    DeviceFailed // the device refused the writing
};

VectorWrite writeSvg(QIODevice *device, const Scene &scene);
VectorWrite writePdf(QIODevice *device, const Scene &scene);

} // namespace quorvel::cli
