#include "manhattanplot.h"

#include "hugepages.h"
#include "vectorstate.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace quorvel {

namespace {

// The picture's format: what QPixmap::fromImage keeps as it is, so the window shows exactly
// these pixels.
constexpr QImage::Format kFormat = QImage::Format_RGB32;

struct Level
{
    double level;
    QRgb colour;
    const char *label;
};

// The significance lines, in the order they are drawn.
constexpr Level kLevels[] = {
    {7.3, qRgb(25, 180, 25), "7.3"}, {6, qRgb(140, 140, 140), "6"}, {5, qRgb(170, 170, 170), "5"},
    {4, qRgb(200, 200, 200), "4"},   {3, qRgb(230, 230, 230), "3"},
};

constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kBlue = qRgb(50, 50, 255);
constexpr QRgb kRed = qRgb(255, 50, 50);

QRgb runColour(int code)
{
    return qRgb(std::clamp(code, 0, 255), 50, 50);
}

QFont calibri(int points)
{
    return QFont(QStringLiteral("Calibri"), points, QFont::Normal, false);
}

// Number of points that both lists hold.
int pointCount(const QList<int> &pos, const QList<double> &value, int n)
{
    return int(std::clamp<qsizetype>(n, 0, std::min(pos.size(), value.size())));
}

// A new white picture, or a null one for an empty size.
QImage whitePicture(const PlotGeometry &g)
{
    if (g.fwidth <= 0 || g.fheight <= 0)
        return QImage();
    QImage image(g.fwidth, g.fheight, kFormat);
    if (!image.isNull()) {
        adviseHugePages(image.bits(), image.sizeInBytes());
        image.fill(Qt::white);
    }
    return image;
}

// Sets the pen's colour and makes it current.
void usePen(QPainter &painter, QPen &pen, QRgb colour)
{
    pen.setColor(QColor::fromRgb(colour));
    painter.setPen(pen);
}

// The horizontal reference lines with their labels, in the painter's initial font. Leaves the
// pen in the colour of the last line.
void drawSignificanceLines(QPainter &painter, QPen &pen, const PlotGeometry &g)
{
    for (const Level &level : kLevels) {
        usePen(painter, pen, level.colour);
        const int y = g.pixelY(level.level);
        painter.drawLine(0, y, g.fwidth, y);
        painter.drawText(QRect(0, 0, g.fwidth, y), Qt::AlignLeft | Qt::AlignBottom,
                         QString::fromLatin1(level.label));
    }
}

// Writes the pixels that QPainter paints for a point drawn with a square-capped pen of width
// Size (antialiasing off): the Size x Size square whose top-left pixel is
// (x - Size / 2, y - Size / 2), cut to the picture.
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
        const int left = std::max(x0, 0);
        const int right = std::min(x0 + Size, m_width);
        const int top = std::max(y0, 0);
        const int bottom = std::min(y0 + Size, m_height);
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

// Writes only the points that add pixels. Points at one pixel with one colour, with only
// points of that pixel column and colour drawn between them, cover the same pixels: only the
// first needs writing. Anything else drawn in between (a label) must call restart().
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
        if (colour != m_colour) {
            m_colour = colour;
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
};

// Points whose pixels are computed at once, ahead of their drawing.
constexpr int kPixelBlock = 2048;

// The pixels of the next block of points. The drawing's floating-point work is SSE code,
// which runs at less than half its speed on some processors while the upper halves of the
// vector registers are dirty (the one-point mapping of 10 million points: 111 ms, 45 ms with
// them cleared). Something in the drawing dirties them again and again (cleared only before
// the loop, the picture took 43 ms instead of 34), so they are cleared before every block.
void pixelBlock(const PlotGeometry &g, const int *pos, const double *value, int n, int *xs, int *ys)
{
    clearUpperVectorState();
    g.pixels(pos, value, n, xs, ys);
}

// Finds, for a position, the run the genome-wide picture colours it by: the last run after
// the first whose start is not above the position, or run 0 when there is none. floor[k] is
// the smallest start among runs k to the end, so the runs a position can fall into form
// consecutive intervals [floor[k], floor[k + 1]) and a binary search finds them.
class RunFinder
{
public:
    explicit RunFinder(const QVector<int> &startValue, int runCount) : m_floor(runCount + 1)
    {
        m_floor[runCount] = std::numeric_limits<std::int64_t>::max();
        for (int k = runCount - 1; k >= 1; --k)
            m_floor[k] = std::min<std::int64_t>(startValue[k], m_floor[k + 1]);
        m_floor[0] = std::numeric_limits<std::int64_t>::min();
    }

    int find(int position) const
    {
        const auto it =
            std::upper_bound(m_floor.begin() + 1, m_floor.end() - 1, std::int64_t(position));
        return int(it - m_floor.begin()) - 1;
    }
    // The same run, found quickly when it is `near` or the one after it, as it is for
    // positions in order.
    int find(int position, int near) const
    {
        for (int k = near; k <= near + 1 && k + 1 < int(m_floor.size()); ++k) {
            if (k >= 0 && m_floor[k] <= position && position < m_floor[k + 1])
                return k;
        }
        return find(position);
    }
    std::int64_t from(int k) const { return m_floor[k]; }
    std::int64_t to(int k) const { return m_floor[k + 1]; }

private:
    std::vector<std::int64_t> m_floor;
};

void drawRunLabel(QPainter &painter, int left, int right, int height, const QString &tag)
{
    painter.setFont(runLabelFont());
    painter.drawText(QRect(left, 0, right - left, height), Qt::AlignCenter | Qt::AlignBottom, tag);
}

// True when a run label's rectangle leaves no pixel of the picture to draw on. QPainter clips
// the text to the rectangle (a label wider than its run shows only the middle part), so a
// label of a run that stays in one pixel column, a rectangle 0 pixels wide, draws nothing,
// and nor does one wholly beside the picture. A file whose every row is a run of its own
// has millions of such labels.
bool labelIsInvisible(int left, int right, int width)
{
    return right == left || (right > left && (right <= 0 || left >= width));
}

// The points and chromosome labels, each point drawn by QPainter, the runs searched from the
// last one backwards for every point.
void genomePointsPainted(QPainter &painter, QPen &pen, const int *pos, const double *value, int n,
                         const PlotGeometry &g, const RunTable &runs, int runCount)
{
    QString currentTag;
    QString previousTag = runCount > 0 ? runs.tag[0] : QString();
    int code = 255;
    int labelStart = 0;
    int previousX = 0;
    for (int i = 0; i < n; ++i) {
        const int position = pos[i];
        const int x = g.pixelX(position);
        const int y = g.pixelY(value[i]);
        if (i == 0)
            labelStart = previousX = x;
        int k = runCount - 1;
        while (k > 0) {
            if (position >= runs.startValue[k]) {
                code = runs.colorValue[k];
                break;
            }
            --k;
        }
        currentTag = runCount > 0 ? runs.tag[k] : QString();
        if (currentTag != previousTag) {
            drawRunLabel(painter, labelStart, previousX, g.fheight, previousTag);
            labelStart = x;
        }
        previousTag = currentTag;
        usePen(painter, pen, runColour(code));
        painter.drawPoint(x, y);
        previousX = x;
    }
    if (runCount > 0)
        drawRunLabel(painter, labelStart, previousX, g.fheight, currentTag);
}

// The number of runs all three lists of the table hold.
int runCountOf(const RunTable &runs)
{
    return int(std::min({runs.tag.size(), runs.startValue.size(), runs.colorValue.size()}));
}

// The genome-wide picture's points and labels, for the picture and for the vector outputs.
// The run is only searched again when a position leaves the current run's interval; a label
// carries the colour the point-by-point drawing would have left in the pen.
template <class Sink>
void walkGenome(const int *pos, const double *value, int n, const PlotGeometry &g,
                const RunTable &runs, QRgb penColour, Sink &sink)
{
    const int runCount = runCountOf(runs);
    const RunFinder finder(runs.startValue, std::max(runCount, 1));

    QRgb lastColour = penColour; // what the pen would hold after the last point
    QRgb colour = runColour(255);
    int previousRun = 0; // a run carrying the previous tag
    int currentRun = -1; // a run carrying the current tag
    std::int64_t runFrom = 1;
    std::int64_t runTo = 0; // an empty interval: the first point searches
    int labelStart = 0;
    int previousX = 0;
    const auto label = [&](int left, int right, int run) {
        if (!labelIsInvisible(left, right, g.fwidth))
            sink.label(left, right, run < 0 ? QString() : runs.tag[run], lastColour);
    };
    int xs[kPixelBlock];
    int ys[kPixelBlock];
    for (int first = 0; first < n; first += kPixelBlock) {
        const int count = std::min(kPixelBlock, n - first);
        pixelBlock(g, pos + first, value + first, count, xs, ys);
        const int *blockPos = pos + first;
        if (first == 0)
            labelStart = previousX = xs[0];
        for (int j = 0; j < count;) {
            if (runCount > 0 && (blockPos[j] < runFrom || blockPos[j] >= runTo)) {
                const int k = finder.find(blockPos[j], currentRun);
                runFrom = finder.from(k);
                runTo = finder.to(k);
                if (k > 0)
                    colour = runColour(runs.colorValue[k]);
                currentRun = k;
                if (k != previousRun && runs.tag[k] != runs.tag[previousRun]) {
                    label(labelStart, previousX, previousRun);
                    labelStart = xs[j];
                }
                previousRun = k;
            }
            // The points from j on that stay in the run's interval, in one colour.
            int end = j + 1;
            if (runCount > 0) {
                while (end < count && blockPos[end] >= runFrom && blockPos[end] < runTo)
                    ++end;
            } else {
                end = count;
            }
            sink.points(xs + j, ys + j, end - j, colour);
            lastColour = colour;
            previousX = xs[end - 1];
            j = end;
        }
    }
    if (runCount > 0)
        label(labelStart, previousX, currentRun);
}

// The same picture with the points' pixels written straight into the image; the pen is set
// only where a label is drawn.
class DirectPoints final : public GenomeSink
{
public:
    DirectPoints(QImage &image, QPainter &painter, QPen &pen, const PlotGeometry &g)
        : m_writer(image), m_repeats(g.fheight), m_painter(painter), m_pen(pen), m_g(g)
    {
    }

    void points(const int *xs, const int *ys, int count, QRgb colour) override
    {
        m_repeats.put<2>(m_writer, xs, ys, count, colour);
    }
    void label(int left, int right, const QString &tag, QRgb colour) override
    {
        if (m_pen.color().rgb() != colour)
            usePen(m_painter, m_pen, colour);
        drawRunLabel(m_painter, left, right, m_g.fheight, tag);
        m_repeats.restart();
    }

private:
    PointWriter m_writer;
    RepeatFilter m_repeats;
    QPainter &m_painter;
    QPen &m_pen;
    const PlotGeometry &m_g;
};

} // namespace

void walkGenomePlot(const int *pos, const double *value, int n, const PlotGeometry &g,
                    const RunTable &runs, QRgb penColour, GenomeSink &sink)
{
    walkGenome(pos, value, std::max(n, 0), g, runs, penColour, sink);
}

QRect runLabelBox(int left, int right, const PlotGeometry &g)
{
    return QRect(left, 0, right - left, g.fheight);
}

QFont runLabelFont()
{
    return calibri(10);
}

QString groupThousands(const QString &digits)
{
    QString grouped;
    int count = 0;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        grouped.prepend(digits.at(i));
        ++count;
        if (count == 3 && i > 0) {
            grouped.prepend(QLatin1Char(','));
            count = 0;
        }
    }
    return grouped;
}

QString genomeTitle(const QString &shortname, double realMaxY)
{
    return shortname + QStringLiteral(", max(-logP)=") + QString::number(realMaxY, 'g', 6);
}

QString regionTitle(double realMaxY)
{
    return QStringLiteral("max=") + QString::number(realMaxY, 'g', 6);
}

AxisLabels axisLabels(int realMinX, int realMaxX)
{
    AxisLabels labels;
    labels.first = groupThousands(QString::number(realMinX, 10));
    labels.last = groupThousands(QString::number(realMaxX, 10));
    // The span is taken in 64 bits: the two ends may lie more than INT_MAX apart.
    labels.span = QStringLiteral("|<-- ") +
                  groupThousands(QString::number(qint64(realMaxX) - realMinX, 10)) +
                  QStringLiteral(" -->|");
    return labels;
}

RedStretch redStretch(const QString &startText, const QString &endText)
{
    const QStringList parts =
        startText.split(QLatin1Char('-'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    const QString &first = parts.size() == 2 ? parts[0] : startText;
    const QString &last = parts.size() == 2 ? parts[1] : endText;
    bool okStart = false;
    bool okEnd = false;
    RedStretch stretch;
    stretch.start = first.toInt(&okStart, 10);
    stretch.end = last.toInt(&okEnd, 10);
    if (!okStart || !okEnd)
        stretch = RedStretch();
    return stretch;
}

QImage drawGenomePlot(const QList<int> &pos, const QList<double> &value, int n,
                      const PlotGeometry &g, const RunTable &runs, bool stripes,
                      const QString &shortname, PointDrawing mode)
{
    QImage image = whitePicture(g);
    if (image.isNull())
        return image;
    n = pointCount(pos, value, n);

    QPainter painter(&image);
    QPen pen = painter.pen();
    pen.setWidth(2);
    painter.setPen(pen);
    if (stripes)
        drawSignificanceLines(painter, pen, g);

    if (mode == PointDrawing::Painter) {
        genomePointsPainted(painter, pen, pos.constData(), value.constData(), n, g, runs,
                            runCountOf(runs));
    } else {
        DirectPoints points(image, painter, pen, g);
        walkGenome(pos.constData(), value.constData(), n, g, runs, pen.color().rgb(), points);
    }

    usePen(painter, pen, kBlack);
    painter.setFont(calibri(12));
    painter.drawText(QRect(0, 0, g.fwidth, 20), Qt::AlignCenter,
                     genomeTitle(shortname, g.realMaxY));
    painter.end();
    return image;
}

QImage drawRegionPlot(const QList<int> &pos, const QList<double> &value, int n,
                      const PlotGeometry &g, const RegionStyle &style, PointDrawing mode)
{
    QImage image = whitePicture(g);
    if (image.isNull())
        return image;
    n = pointCount(pos, value, n);
    const int *p = pos.constData();
    const double *v = value.constData();

    QPainter painter(&image);
    QPen pen = painter.pen();
    pen.setWidth(2);
    painter.setPen(pen);
    if (style.stripes)
        drawSignificanceLines(painter, pen, g);

    pen.setWidth(4);
    const RedStretch red = redStretch(style.startText, style.endText);
    const auto colourAt = [&](int position) {
        return red.start <= position && position <= red.end ? kRed : kBlue;
    };
    usePen(painter, pen, kBlue);

    if (style.line) {
        // Each segment takes the colour of its end point.
        QRgb penColour = kBlue;
        for (int i = 0; i + 1 < n; ++i) {
            const QRgb colour = colourAt(p[i + 1]);
            if (mode == PointDrawing::Painter || colour != penColour) {
                usePen(painter, pen, colour);
                penColour = colour;
            }
            painter.drawLine(g.pixelX(p[i]), g.pixelY(v[i]), g.pixelX(p[i + 1]),
                             g.pixelY(v[i + 1]));
        }
    } else if (mode == PointDrawing::Painter) {
        for (int i = 0; i < n; ++i) {
            usePen(painter, pen, colourAt(p[i]));
            painter.drawPoint(g.pixelX(p[i]), g.pixelY(v[i]));
        }
    } else {
        PointWriter writer(image);
        int xs[kPixelBlock];
        int ys[kPixelBlock];
        for (int i = 0; i < n; ++i) {
            const int j = i % kPixelBlock;
            if (j == 0)
                pixelBlock(g, p + i, v + i, std::min(kPixelBlock, n - i), xs, ys);
            writer.put<4>(xs[j], ys[j], colourAt(p[i]));
        }
    }

    usePen(painter, pen, kBlack);
    painter.setFont(calibri(12));
    painter.drawText(QRect(0, 0, g.fwidth, 20), Qt::AlignCenter, regionTitle(g.realMaxY));

    const AxisLabels labels = axisLabels(g.realMinX, g.realMaxX);
    const QRect bottom(0, 0, g.fwidth, g.fheight - 2);
    painter.setFont(calibri(10));
    painter.drawText(bottom, Qt::AlignLeft | Qt::AlignBottom, labels.first);
    painter.drawText(bottom, Qt::AlignRight | Qt::AlignBottom, labels.last);
    painter.drawText(bottom, Qt::AlignCenter | Qt::AlignBottom, labels.span);
    painter.end();
    return image;
}

} // namespace quorvel
