/*
 * Makes the short texts of a Manhattan picture and draws them, with the reference lines and lead
 * marks, through the caller's QPainter. The free functions turn numbers and edit field texts into
 * strings and bounds and draw nothing. Frame keeps a pen of its own, which setPen() and
 * setPenWidth() change and hand to the painter, so a colour lasts from one call to the next. The
 * order of calls therefore matters: axisLabels() sets no colour, and what is drawn later covers
 * what is already there.
 */
#include "frame.h"

#include <QColor>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>

namespace quorvel {

QString groupThousands(const QString &digits)
{
    QString grouped;
    int count = 0;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        grouped.prepend(digits.at(i));
        ++count;
        // The test on i keeps a comma from leading the text: "123456" becomes "123,456", not
        // ",123,456".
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

// For 1000 and 2500000 the labels are "1,000", "2,500,000" and "|<-- 2,499,000 -->|".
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
    // A start text such as "100-200" gives both bounds and the end text is ignored. Empty parts
    // are kept, so "100-" also counts as two parts and fails to parse instead of falling back to
    // the end text.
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

QRect runLabelBox(int left, int right, const PlotGeometry &g)
{
    return QRect(left, 0, right - left, g.fheight);
}

QFont runLabelFont()
{
    return painter::Style().runLabel();
}

} // namespace quorvel

namespace quorvel::painter {

namespace {

// Ring and label colours of the lead variants.
const QColor kLeadRing(0, 90, 200);
const QColor kLeadText(0, 40, 120);
const QColor kLeadBox(255, 255, 255, 210);

} // namespace

// The geometry and the painter are held by reference and must outlive the frame, while the pen is
// a copy of the painter's.
Frame::Frame(QPainter &painter, const PlotGeometry &g, const Style &style, Cut cut)
    : m_painter(painter), m_g(g), m_style(style), m_cut(cut), m_pen(painter.pen())
{
    setPenWidth(kGenomePointSize);
}

void Frame::setPen(QRgb colour)
{
    m_pen.setColor(QColor::fromRgb(colour));
    m_painter.setPen(m_pen);
}

void Frame::setPenWidth(int width)
{
    m_pen.setWidth(width);
    m_painter.setPen(m_pen);
}

void Frame::significanceLines()
{
    if (m_style.fontScale() != 1)
        m_painter.setFont(m_style.scaled(m_painter.font()));
    for (const Level &level : kLevels) {
        setPen(level.colour);
        const int y = m_g.pixelY(level.level);
        m_painter.drawLine(0, y, m_g.fwidth, y);
        // The box ends at the line's row and the text is aligned to its bottom, so each label sits
        // on top of its line at the left edge.
        m_painter.drawText(QRect(0, 0, m_g.fwidth, y), Qt::AlignLeft | Qt::AlignBottom,
                           QString::fromLatin1(level.label));
    }
}

void Frame::runLabel(int left, int right, const QString &tag, QRgb colour)
{
    const QRect box = runLabelBox(left, right, m_g);
    const int flags = Qt::AlignCenter | Qt::AlignBottom;
    const QFont font = m_style.runLabel();
    if (m_cut == Cut::Clip) {
        // The pen as the points left it, where it is the label's colour.
        if (m_painter.pen().color().rgb() != colour)
            setPen(colour);
        m_painter.setFont(font);
        m_painter.drawText(box, flags, tag);
        return;
    }
    // Laid out for the painter's device, so that the size compared with the box below is the one
    // the text has there.
    QTextLayout layout(tag, font, m_painter.device());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return; // no text
    // A run going backwards gives a negative width: left 300 and right 200 become the box from 200
    // to 300.
    const QRectF cut = QRectF(box).normalized();
    const QSizeF text(line.naturalTextWidth(), line.height());
    // A text that fits needs no cutting and stays text; only a larger one is turned into outlines.
    if (text.width() <= cut.width() && text.height() <= cut.height()) {
        setPen(colour);
        m_painter.setFont(font);
        m_painter.drawText(cut, flags, tag);
        return;
    }
    // The text's top left corner, as drawText places it.
    const QPointF corner(cut.center().x() - text.width() / 2, cut.bottom() - text.height());
    // Glyph positions are relative to the layout, so each outline is moved by the corner. A text
    // 140 wide in a box from 200 to 300 starts at 180 and loses 20 on either side.
    QPainterPath outline;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            outline.addPath(raw.pathForGlyph(glyphs[i]).translated(corner + at[i]));
    }
    QPainterPath clip;
    clip.addRect(cut);
    m_painter.fillPath(outline.intersected(clip), QColor::fromRgb(colour));
}

void Frame::title(const QString &text)
{
    setPen(kBlack);
    m_painter.setFont(m_style.title());
    m_painter.drawText(QRect(0, 0, m_g.fwidth, kTitleHeight), Qt::AlignCenter, text);
}

void Frame::axisLabels(const AxisLabels &labels)
{
    const QRect bottom(0, 0, m_g.fwidth, m_g.fheight - kAxisLabelLift);
    m_painter.setFont(m_style.axis());
    m_painter.drawText(bottom, Qt::AlignLeft | Qt::AlignBottom, labels.first);
    m_painter.drawText(bottom, Qt::AlignRight | Qt::AlignBottom, labels.last);
    m_painter.drawText(bottom, Qt::AlignCenter | Qt::AlignBottom, labels.span);
}

void Frame::leadMarks(const QList<LeadMark> &marks)
{
    if (marks.isEmpty())
        return;
    // The pens, fonts and antialiasing set below go straight to the painter. Restoring it at the
    // end keeps them from leaking out and leaves its pen in step with m_pen.
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    const QFont upright = m_style.lead();
    QFont italic = upright;
    italic.setItalic(true);
    const QRect bounds(0, 0, m_g.fwidth, m_g.fheight);
    for (const LeadMark &mark : marks) {
        if (!bounds.contains(mark.at))
            continue;
        m_painter.setPen(QPen(kLeadRing, 1.5));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawEllipse(QPointF(mark.at), 4.5, 4.5);
        m_painter.setFont(mark.italic ? italic : upright);
        // Measured on the device, so that a scaled font gives the picture's box.
        const QFontMetrics metrics(m_painter.font(), m_painter.device());
        QRect box = metrics.boundingRect(mark.text).adjusted(-2, -1, 2, 1);
        // The gap of 8 clears the ring, whose radius is 4.5. For a point at y 100 and a box 14
        // high the centre is 85, so the box covers rows 79 to 92 and the ring starts near 95.
        box.moveCenter(QPoint(mark.at.x(), mark.at.y() - 8 - box.height() / 2));
        // Kept inside the picture.
        box.moveLeft(qBound(0, box.left(), qMax(0, bounds.width() - box.width())));
        // qMax keeps the upper limit from falling below 0, so a box higher than the picture starts
        // at its top. A point close to the top edge gets its box pushed down over its own ring.
        box.moveTop(qBound(0, box.top(), qMax(0, bounds.height() - box.height())));
        m_painter.fillRect(box, kLeadBox);
        m_painter.setPen(kLeadText);
        m_painter.drawText(box, Qt::AlignCenter, mark.text);
    }
    m_painter.restore();
}

} // namespace quorvel::painter
