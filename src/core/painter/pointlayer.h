#pragma once

// Where a Manhattan picture's points go. One interface, three kinds:
// - rasterPoints: the pixels a QPainter point covers written straight into the picture (the
//   window's and the PNG's; about 20 times faster than QPainter, and the same pixels);
// - painterPoints: each point drawn by QPainter, the reference the raster points are proven
//   against;
// - vectorMarks: each point a filled square of a vector device (SVG, PDF);
// - embeddedLayer: the points as pixels of one transparent image put on a vector device when
//   the picture is done, for views of more than kVectorPointLimit points.
// A point is the size x size square whose top-left pixel is (x - size / 2, y - size / 2),
// what a square-capped QPainter pen of width `size` covers with antialiasing off.

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRgb>

#include <memory>

namespace quorvel::painter {

// The most points a vector picture draws as marks; a view with more embeds its point layer,
// so that a picture of millions of points stays small.
inline constexpr int kVectorPointLimit = 20000;

class PointLayer
{
public:
    virtual ~PointLayer() = default;

    // False when the layer could not be had (its image's memory): nothing may be drawn then.
    virtual bool isReady() const { return true; }
    // `count` points of one colour and size, at the pixels (xs[i], ys[i]).
    virtual void points(const int *xs, const int *ys, int count, int size, QRgb colour) = 0;
    // A joining line drawn with `pen`.
    virtual void segment(QPoint from, QPoint to, const QPen &pen) = 0;
    // True when what is drawn over the points as they go (chromosome labels) goes in between
    // them, in drawing order; false when it must wait until finish() has put the layer in.
    virtual bool inOrder() const { return true; }
    // Something was drawn in between (a label): the points after it add their pixels again.
    virtual void interrupt() {}
    // Puts the points into the picture. False when that could not be done (memory).
    virtual bool finish() { return true; }
};

// Points written into `image`, the picture `painter` draws on; its joining lines go through
// `painter`. A `scale` above 1 is the image's whole device pixel ratio: points come in the
// picture's pixels and cover `scale` x `scale` image pixels for each of theirs, as QPainter
// covers them through the image's scaling.
std::unique_ptr<PointLayer> rasterPoints(QImage &image, QPainter &painter, int scale = 1);
std::unique_ptr<PointLayer> painterPoints(QPainter &painter);
std::unique_ptr<PointLayer> vectorMarks(QPainter &painter);
// A layer of `width` x `height` pixels put onto `painter` at (0, 0).
std::unique_ptr<PointLayer> embeddedLayer(QPainter &painter, int width, int height);

} // namespace quorvel::painter
