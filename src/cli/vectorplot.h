#pragma once

// The command line's pictures: the scene as the one Manhattan painter draws it
// (painter/manhattan.h), onto the device a picture's kind asks for. SVG and PDF show the
// PNG's picture with lines, labels and titles as vectors (points as marks up to
// painter::kVectorPointLimit, above it as one embedded point layer).

#include "headless.h"
#include "painter/manhattan.h"
#include "painter/vectorfile.h"

#include <QIODevice>

namespace quorvel::cli {

// What the painter draws for the scene: its view, and its leads labelled.
painter::Picture pictureOf(const Scene &scene);

// The devices, and any picture of a size onto them (painter/vectorfile.h).
using painter::PaintPicture;
using painter::VectorWrite;
using painter::writePdf;
using painter::writeSvg;

VectorWrite writeSvg(QIODevice *device, const Scene &scene);
VectorWrite writePdf(QIODevice *device, const Scene &scene);

} // namespace quorvel::cli
