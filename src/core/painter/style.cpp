/*
 * Builds the pictures' fonts with their point sizes multiplied by one factor per device, and run
 * colours as reds over a fixed green and blue.
 */
#include "style.h"

#include <QImage>
#include <QPaintDevice>

#include <algorithm>

namespace quorvel::painter {

QRgb runColour(int code)
{
    return qRgb(std::clamp(code, 0, 255), 50, 50);
}

QFont calibri(int points, QFont::Weight weight)
{
    return QFont(QStringLiteral("Calibri"), points, weight, false);
}

QFont Style::title() const
{
    return scaled(calibri(12));
}

QFont Style::axis() const
{
    return scaled(calibri(10));
}

QFont Style::runLabel() const
{
    return scaled(calibri(10));
}

QFont Style::lead() const
{
    return scaled(calibri(9, QFont::Bold));
}

QFont Style::scaled(QFont font) const
{
    if (m_fontScale != 1)
        font.setPointSizeF(font.pointSizeF() * m_fontScale);
    return font;
}

double Style::fontScaleFor(const QPaintDevice *device)
{
    // With the picture at 96 dpi and the device at 72, 12 points become 16, which is 16 pixels on
    // both.
    return double(QImage(1, 1, QImage::Format_RGB32).logicalDpiY()) / device->logicalDpiY();
}

} // namespace quorvel::painter
