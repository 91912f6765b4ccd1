#pragma once

// The look of the Manhattan pictures: significance levels, colours, fonts and sizes. Every
// device draws with these; only the fonts' point sizes depend on the device (fontScale).

#include <QFont>
#include <QRgb>

namespace quorvel::painter {

struct Level
{
    double level;
    QRgb colour;
    const char *label;
};

// The significance lines, in the order they are drawn.
inline constexpr Level kLevels[] = {
    {7.3, qRgb(25, 180, 25), "7.3"}, {6, qRgb(140, 140, 140), "6"}, {5, qRgb(170, 170, 170), "5"},
    {4, qRgb(200, 200, 200), "4"},   {3, qRgb(230, 230, 230), "3"},
};

inline constexpr QRgb kBlack = qRgb(0, 0, 0);
inline constexpr QRgb kBlue = qRgb(50, 50, 255); // the region's points
inline constexpr QRgb kRed = qRgb(255, 50, 50);  // the region's red stretch

// A genome-wide point's colour from its run's colour code.
QRgb runColour(int code);

// Pen widths: a point is the width x width square a QPainter point of that pen covers.
inline constexpr int kGenomePointSize = 2; // also the significance lines' pen
inline constexpr int kRegionPointSize = 4; // also the joining lines' pen

// The title's band along the top edge.
inline constexpr int kTitleHeight = 20;
// The region's axis labels stand this far above the bottom edge.
inline constexpr int kAxisLabelLift = 2;

// The fonts, for one device. `fontScale` is the raster picture's resolution over the device's:
// a font then covers the pixels it covers in the window's picture (1 for the picture itself).
class Style
{
public:
    explicit Style(double fontScale = 1) : m_fontScale(fontScale) {}

    double fontScale() const { return m_fontScale; }

    QFont title() const;    // the pictures' titles
    QFont axis() const;     // the region's axis labels
    QFont runLabel() const; // the chromosome labels
    QFont lead() const;     // the lead variants' labels
    // `font` at the device's scale (unchanged at scale 1).
    QFont scaled(QFont font) const;

    // The scale of a device: the raster picture's resolution over the device's.
    static double fontScaleFor(const class QPaintDevice *device);

private:
    double m_fontScale;
};

// The fonts at the raster picture's scale. Calibri resolves to Carlito where that is
// installed.
QFont calibri(int points, QFont::Weight weight = QFont::Normal);

} // namespace quorvel::painter
