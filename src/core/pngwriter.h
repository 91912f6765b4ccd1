#pragma once

// The PNG files of every picture the program writes.

#include <QImage>

class QIODevice;

namespace quorvel {

// Writes `image` to `device` as an 8-bit PNG: RGB when the image has no alpha channel, RGBA
// otherwise, with its resolution (pHYs, from the dots per metre) and its text entries. The
// pixels are those QImage::save() writes; the rows go to zlib unfiltered, which for these
// pictures (flat colour, sharp edges) is smaller than the adaptive filtering QImage::save()
// asks libpng for, and about twice as fast. False when the image is null or the device fails.
bool writePng(QIODevice *device, const QImage &image);

} // namespace quorvel
