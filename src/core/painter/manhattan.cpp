#include "manhattan.h"

#include "hugepages.h"
#include "vectorstate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace quorvel {

namespace {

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

// True when a run label's rectangle leaves no pixel of the picture to draw on. QPainter clips
// the text to the rectangle (a label wider than its run shows only the middle part), so a
// label of a run that stays in one pixel column, a rectangle 0 pixels wide, draws nothing,
// and nor does one wholly beside the picture. A file whose every row is a run of its own
// has millions of such labels.
bool labelIsInvisible(int left, int right, int width)
{
    return right == left || (right > left && (right <= 0 || left >= width));
}

// The number of runs all three lists of the table hold.
int runCountOf(const RunTable &runs)
{
    return int(std::min({runs.tag.size(), runs.startValue.size(), runs.colorValue.size()}));
}

// The genome-wide picture's points and labels. The run is only searched again when a position
// leaves the current run's interval; a label carries the colour the point-by-point drawing
// would have left in the pen.
template <class Sink>
void walkGenome(const int *pos, const double *value, int n, const PlotGeometry &g,
                const RunTable &runs, QRgb penColour, Sink &sink)
{
    const int runCount = runCountOf(runs);
    const RunFinder finder(runs.startValue, std::max(runCount, 1));

    QRgb lastColour = penColour; // what the pen would hold after the last point
    QRgb colour = painter::runColour(255);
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
                    colour = painter::runColour(runs.colorValue[k]);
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

} // namespace

void walkGenomePlot(const int *pos, const double *value, int n, const PlotGeometry &g,
                    const RunTable &runs, QRgb penColour, GenomeSink &sink)
{
    walkGenome(pos, value, std::max(n, 0), g, runs, penColour, sink);
}

} // namespace quorvel

namespace quorvel::painter {

namespace {

// The genome-wide points into a layer, and the labels between them: drawn in between where
// the layer keeps the drawing order, kept for after it where it does not.
class GenomeDrawing final
{
public:
    GenomeDrawing(Frame &frame, PointLayer &layer) : m_frame(frame), m_layer(layer) {}

    void points(const int *xs, const int *ys, int count, QRgb colour)
    {
        m_layer.points(xs, ys, count, kGenomePointSize, colour);
    }
    void label(int left, int right, const QString &tag, QRgb colour)
    {
        if (m_layer.inOrder()) {
            m_frame.runLabel(left, right, tag, colour);
            m_layer.interrupt();
        } else {
            m_later.append({left, right, tag, colour});
        }
    }
    void drawLaterLabels()
    {
        for (const Label &l : std::as_const(m_later))
            m_frame.runLabel(l.left, l.right, l.tag, l.colour);
    }

private:
    struct Label
    {
        int left;
        int right;
        QString tag;
        QRgb colour;
    };
    Frame &m_frame;
    PointLayer &m_layer;
    QList<Label> m_later;
};

// The genome-wide points and labels as the reference draws them: point by point, each run
// searched from the last one backwards, every label drawn in the pen the points left.
void genomeReference(Frame &frame, PointLayer &layer, const int *pos, const double *value, int n,
                     const PlotGeometry &g, const RunTable &runs)
{
    const int runCount = runCountOf(runs);
    QPainter &painter = frame.painter();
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
            frame.runLabel(labelStart, previousX, previousTag, painter.pen().color().rgb());
            labelStart = x;
        }
        previousTag = currentTag;
        layer.points(&x, &y, 1, kGenomePointSize, runColour(code));
        previousX = x;
    }
    if (runCount > 0)
        frame.runLabel(labelStart, previousX, currentTag, painter.pen().color().rgb());
}

// The region's points, or the lines that join them, each in the colour of its (end) point.
void regionPoints(Frame &frame, PointLayer &layer, const int *p, const double *v, int n, bool line,
                  const RedStretch &red)
{
    const PlotGeometry &g = frame.geometry();
    const auto colourAt = [&](int position) {
        return red.start <= position && position <= red.end ? kRed : kBlue;
    };
    if (line) {
        QPen pen = frame.pen();
        for (int i = 0; i + 1 < n; ++i) {
            pen.setColor(QColor::fromRgb(colourAt(p[i + 1])));
            layer.segment(QPoint(g.pixelX(p[i]), g.pixelY(v[i])),
                          QPoint(g.pixelX(p[i + 1]), g.pixelY(v[i + 1])), pen);
        }
        return;
    }
    int xs[kPixelBlock];
    int ys[kPixelBlock];
    for (int first = 0; first < n; first += kPixelBlock) {
        const int count = std::min(kPixelBlock, n - first);
        pixelBlock(g, p + first, v + first, count, xs, ys);
        // Stretches of one colour.
        for (int j = 0; j < count;) {
            const QRgb colour = colourAt(p[first + j]);
            int end = j + 1;
            while (end < count && colourAt(p[first + end]) == colour)
                ++end;
            layer.points(xs + j, ys + j, end - j, kRegionPointSize, colour);
            j = end;
        }
    }
}

// Number of points that both lists hold, at most `n`.
int pointCount(const Picture &picture)
{
    return int(
        std::clamp<qsizetype>(picture.n, 0, std::min(picture.pos.size(), picture.value.size())));
}

// The picture through `frame`; `reference` draws the genome-wide points by the reference walk.
bool paintWith(Frame &frame, const Picture &picture, PointLayer &layer, bool reference)
{
    const PlotGeometry &g = picture.geometry;
    const int n = pointCount(picture);
    const int *p = picture.pos.constData();
    const double *v = picture.value.constData();
    if (picture.stripes)
        frame.significanceLines();

    if (picture.regional) {
        frame.setPenWidth(kRegionPointSize);
        frame.setPen(kBlue);
        regionPoints(frame, layer, p, v, n, picture.line, picture.red);
        if (!layer.finish())
            return false;
        frame.title(regionTitle(g.realMaxY));
        frame.axisLabels(axisLabels(g.realMinX, g.realMaxX));
    } else if (reference) {
        genomeReference(frame, layer, p, v, n, g, picture.runs);
        frame.title(genomeTitle(picture.title, g.realMaxY));
    } else {
        GenomeDrawing drawing(frame, layer);
        walkGenome(p, v, n, g, picture.runs, frame.pen().color().rgb(), drawing);
        if (!layer.finish())
            return false;
        drawing.drawLaterLabels();
        frame.title(genomeTitle(picture.title, g.realMaxY));
    }
    frame.leadMarks(picture.leads);
    return true;
}

} // namespace

bool paint(QPainter &painter, const Picture &picture, PointLayer &points, const Style &style,
           Frame::Cut cut)
{
    Frame frame(painter, picture.geometry, style, cut);
    return paintWith(frame, picture, points, false);
}

QImage drawPicture(const Picture &picture, PointDrawing mode, double devicePixelRatio)
{
    const PlotGeometry &g = picture.geometry;
    if (g.fwidth <= 0 || g.fheight <= 0)
        return QImage();
    const double ratio = std::clamp(devicePixelRatio, 1.0, 8.0);
    const int scale = int(ratio);
    // What QPixmap::fromImage keeps as it is, so the window shows exactly these pixels.
    QImage image(int(std::ceil(g.fwidth * ratio)), int(std::ceil(g.fheight * ratio)),
                 QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(ratio);
    adviseHugePages(image.bits(), image.sizeInBytes());
    image.fill(Qt::white);

    QPainter painter(&image);
    Frame frame(painter, g, Style(), Frame::Cut::Clip);
    const std::unique_ptr<PointLayer> layer = mode == PointDrawing::Direct && scale == ratio
                                                  ? rasterPoints(image, painter, scale)
                                                  : painterPoints(painter);
    paintWith(frame, picture, *layer, mode == PointDrawing::Painter);
    painter.end();
    return image;
}

bool paintVector(QPainter &painter, const Picture &picture)
{
    const PlotGeometry &g = picture.geometry;
    painter.fillRect(QRect(0, 0, g.fwidth, g.fheight), Qt::white);
    QPen pen = painter.pen();
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    const std::unique_ptr<PointLayer> layer = pointCount(picture) <= kVectorPointLimit
                                                  ? vectorMarks(painter)
                                                  : embeddedLayer(painter, g.fwidth, g.fheight);
    if (!layer->isReady())
        return false;
    return paint(painter, picture, *layer, Style(Style::fontScaleFor(painter.device())),
                 Frame::Cut::Outline);
}

} // namespace quorvel::painter
