#include "pointlayer.h"

#include "hugepages.h"

#include <QColor>

#include <algorithm>
#include <limits>
#include <vector>

namespace quorvel::painter {

namespace {

// Writes the pixels of points into a 32-bit image, cut to it.
class PointWriter
{
public:
    explicit PointWriter(QImage &image)
        : m_bits(reinterpret_cast<quint32 *>(image.bits())),
          m_stride(image.bytesPerLine() / qsizetype(sizeof(quint32))), m_width(image.width()),
          m_height(image.height())
    {
    }

    template <int Size> void put(int x, int y, quint32 colour)
    {
        const int x0 = x - Size / 2;
        const int y0 = y - Size / 2;
        if (x0 >= 0 && x0 <= m_width - Size && y0 >= 0 && y0 <= m_height - Size) {
            quint32 *row = m_bits + y0 * m_stride + x0;
            for (int r = 0; r < Size; ++r, row += m_stride) {
                for (int c = 0; c < Size; ++c)
                    row[c] = colour;
            }
            return;
        }
        cut(x0, y0, Size, colour);
    }

    // Any size, cut to the image.
    void cut(int x0, int y0, int size, quint32 colour)
    {
        const int left = std::max(x0, 0);
        const int right = int(std::min<qint64>(qint64(x0) + size, m_width));
        const int top = std::max(y0, 0);
        const int bottom = int(std::min<qint64>(qint64(y0) + size, m_height));
        for (int r = top; r < bottom; ++r) {
            quint32 *row = m_bits + r * m_stride;
            for (int c = left; c < right; ++c)
                row[c] = colour;
        }
    }

private:
    quint32 *m_bits;
    qsizetype m_stride;
    int m_width;
    int m_height;
};

// Writes only the points that add pixels. Points at one pixel with one colour and size, with
// only points of that pixel column, colour and size drawn between them, cover the same
// pixels: only the first needs writing. Anything else drawn in between (a label) must call
// restart().
class RepeatFilter
{
public:
    explicit RepeatFilter(int height) : m_seen(std::max(height, 0), 0) {}

    void restart()
    {
        if (++m_stretch == 0)
            wrapAround();
    }

    // Writes those of `count` points of one colour that add pixels. The filter's state stays
    // in registers for all of them.
    template <int Size>
    void put(PointWriter &writer, const int *xs, const int *ys, int count, QRgb colour)
    {
        quint32 *seen = m_seen.data();
        const int height = int(m_seen.size());
        int lastX = m_x;
        quint32 stretch = m_stretch;
        if (colour != m_colour || Size != m_size) {
            m_colour = colour;
            m_size = Size;
            lastX = kNoColumn; // a new stretch at the first point
        }
        for (int i = 0; i < count; ++i) {
            const int x = xs[i];
            const int y = ys[i];
            if (x != lastX) {
                lastX = x;
                stretch = nextStretch(stretch);
            }
            if (y >= 0 && y < height) {
                if (seen[y] == stretch)
                    continue;
                seen[y] = stretch;
            }
            writer.put<Size>(x, y, colour);
        }
        m_x = lastX;
        m_stretch = stretch;
    }

private:
    quint32 nextStretch(quint32 stretch)
    {
        if (++stretch != 0)
            return stretch;
        wrapAround();
        return m_stretch;
    }
    Q_NEVER_INLINE void wrapAround()
    {
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_stretch = 1;
    }

    // No pixel column: pixels lie within +-PlotGeometry::kPixelLimit.
    static constexpr int kNoColumn = std::numeric_limits<int>::min();

    std::vector<quint32> m_seen; // per row: the stretch that last wrote there
    quint32 m_stretch = 1;
    int m_x = kNoColumn;
    QRgb m_colour = 0; // no colour a point has: points are opaque
    int m_size = 0;
};

// Points as pixels of a 32-bit image whose pixels are written as QRgb values: an RGB32
// picture, or a premultiplied ARGB layer (the points are opaque).
class Pixels
{
public:
    explicit Pixels(QImage &image) : m_writer(image), m_repeats(image.height()) {}

    void put(const int *xs, const int *ys, int count, int size, QRgb colour)
    {
        switch (size) {
        case 2:
            m_repeats.put<2>(m_writer, xs, ys, count, colour);
            break;
        case 4:
            m_repeats.put<4>(m_writer, xs, ys, count, colour);
            break;
        default:
            for (int i = 0; i < count; ++i)
                m_writer.cut(xs[i] - size / 2, ys[i] - size / 2, size, colour);
            m_repeats.restart();
        }
    }
    void restart() { m_repeats.restart(); }

private:
    PointWriter m_writer;
    RepeatFilter m_repeats;
};

class RasterPoints final : public PointLayer
{
public:
    RasterPoints(QImage &image, QPainter &painter) : m_pixels(image), m_painter(painter) {}

    void points(const int *xs, const int *ys, int count, int size, QRgb colour) override
    {
        m_pixels.put(xs, ys, count, size, colour);
    }
    void segment(QPoint from, QPoint to, const QPen &pen) override
    {
        m_painter.setPen(pen);
        m_painter.drawLine(from, to);
        m_pixels.restart();
    }
    void interrupt() override { m_pixels.restart(); }

private:
    Pixels m_pixels;
    QPainter &m_painter;
};

// Raster points in a picture drawn at a whole device pixel ratio: a point of `size` at (x, y)
// covers the image pixels from scale * (x - size / 2) on, scale * size of them, which is a
// point of that size at the image pixel that lands on its top-left corner.
class ScaledRasterPoints final : public PointLayer
{
public:
    ScaledRasterPoints(QImage &image, QPainter &painter, int scale)
        : m_points(image, painter), m_scale(scale)
    {
    }

    void points(const int *xs, const int *ys, int count, int size, QRgb colour) override
    {
        const int scaled = m_scale * size;
        const auto toImage = [&](int p) { return m_scale * (p - size / 2) + scaled / 2; };
        for (int first = 0; first < count; first += kBlock) {
            const int n = std::min(kBlock, count - first);
            for (int i = 0; i < n; ++i) {
                m_xs[i] = toImage(xs[first + i]);
                m_ys[i] = toImage(ys[first + i]);
            }
            m_points.points(m_xs, m_ys, n, scaled, colour);
        }
    }
    void segment(QPoint from, QPoint to, const QPen &pen) override
    {
        m_points.segment(from, to, pen);
    }
    void interrupt() override { m_points.interrupt(); }

private:
    static constexpr int kBlock = 2048;
    RasterPoints m_points;
    int m_scale;
    int m_xs[kBlock];
    int m_ys[kBlock];
};

class PainterPoints final : public PointLayer
{
public:
    explicit PainterPoints(QPainter &painter) : m_painter(painter), m_pen(painter.pen()) {}

    void points(const int *xs, const int *ys, int count, int size, QRgb colour) override
    {
        m_pen.setWidth(size);
        m_pen.setColor(QColor::fromRgb(colour));
        for (int i = 0; i < count; ++i) {
            m_painter.setPen(m_pen);
            m_painter.drawPoint(xs[i], ys[i]);
        }
    }
    void segment(QPoint from, QPoint to, const QPen &pen) override
    {
        m_painter.setPen(pen);
        m_painter.drawLine(from, to);
    }

private:
    QPainter &m_painter;
    QPen m_pen;
};

class VectorMarks final : public PointLayer
{
public:
    explicit VectorMarks(QPainter &painter) : m_painter(painter) {}

    void points(const int *xs, const int *ys, int count, int size, QRgb colour) override
    {
        const QColor c = QColor::fromRgb(colour);
        for (int i = 0; i < count; ++i)
            m_painter.fillRect(QRect(xs[i] - size / 2, ys[i] - size / 2, size, size), c);
    }
    void segment(QPoint from, QPoint to, const QPen &pen) override
    {
        m_painter.setPen(pen);
        m_painter.drawLine(from, to);
    }

private:
    QPainter &m_painter;
};

// The most pixels of the point layer put into the picture as one image.
constexpr int kBandPixels = 1 << 22;

class EmbeddedLayer final : public PointLayer
{
public:
    EmbeddedLayer(QPainter &painter, int width, int height)
        : m_painter(painter), m_layer(width, height, QImage::Format_ARGB32_Premultiplied)
    {
        if (!m_layer.isNull()) {
            adviseHugePages(m_layer.bits(), m_layer.sizeInBytes());
            m_layer.fill(Qt::transparent);
            m_pixels = std::make_unique<Pixels>(m_layer);
        }
    }

    bool isReady() const override { return m_pixels != nullptr; }
    void points(const int *xs, const int *ys, int count, int size, QRgb colour) override
    {
        m_pixels->put(xs, ys, count, size, colour);
    }
    void segment(QPoint from, QPoint to, const QPen &pen) override
    {
        if (!m_linePainter.isActive())
            m_linePainter.begin(&m_layer);
        m_linePainter.setPen(pen);
        m_linePainter.drawLine(from, to);
        m_pixels->restart();
    }
    bool inOrder() const override { return false; }

    // Puts the layer into the picture a band of rows at a time: the PDF writer makes copies
    // of an image in other formats, and of a band they stay small. False when a band cannot
    // be had.
    bool finish() override
    {
        if (m_linePainter.isActive())
            m_linePainter.end();
        const int rows = std::max(1, kBandPixels / std::max(m_layer.width(), 1));
        for (int top = 0; top < m_layer.height(); top += rows) {
            const int height = std::min(rows, m_layer.height() - top);
            // In the format the PDF writer keeps (the pixels are opaque or clear, so the same).
            const QImage band = QImage(m_layer.constScanLine(top), m_layer.width(), height,
                                       m_layer.bytesPerLine(), m_layer.format())
                                    .convertToFormat(QImage::Format_ARGB32);
            if (band.isNull())
                return false;
            m_painter.drawImage(0, top, band);
        }
        return true;
    }

private:
    QPainter &m_painter;
    QImage m_layer;
    QPainter m_linePainter;
    std::unique_ptr<Pixels> m_pixels;
};

} // namespace

std::unique_ptr<PointLayer> rasterPoints(QImage &image, QPainter &painter, int scale)
{
    if (scale > 1)
        return std::make_unique<ScaledRasterPoints>(image, painter, scale);
    return std::make_unique<RasterPoints>(image, painter);
}

std::unique_ptr<PointLayer> painterPoints(QPainter &painter)
{
    return std::make_unique<PainterPoints>(painter);
}

std::unique_ptr<PointLayer> vectorMarks(QPainter &painter)
{
    return std::make_unique<VectorMarks>(painter);
}

std::unique_ptr<PointLayer> embeddedLayer(QPainter &painter, int width, int height)
{
    return std::make_unique<EmbeddedLayer>(painter, width, height);
}

} // namespace quorvel::painter
