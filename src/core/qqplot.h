#pragma once

// The QQ plot of a file's p-values against the uniform distribution, and the genomic
// inflation factor lambda GC.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class QPainter;

namespace quorvel {

// The k-th smallest (from 0) of the values that are numbers, found by radix selection on the
// values' bits: four counting passes and no copy of the list. k must be below their count.
double kthSmallest(const QList<double> &value, qsizetype k);

// The median of the P values 10^-value, the values that are not numbers left out. A value
// above 308 (beyond the double range) counts as P = 0. NaN for no value.
double medianP(const QList<double> &value);

// chi2 quantile of (1 - medianP) with 1 degree of freedom over the chi2 median, as R's
// qchisq(median(p), 1, lower.tail = FALSE) / qchisq(0.5, 1).
double lambdaGC(double medianP);

// Expected -log10(P) of the i-th smallest of n uniform P values (i from 1), from R's ppoints.
double expectedValue(qsizetype i, qsizetype n);

struct QqPlot
{
    QSize size;
    QRect area;        // the plotting area; pixel (area.left() + i, area.bottom() - j)
    double maxX = 1;   // expected -log10(P) at the area's right edge
    double maxY = 1;   // observed -log10(P) at its top
    double scaleX = 1; // pixels per unit
    double scaleY = 1;
    qsizetype points = 0; // values that are numbers
    double lambda = 0;
    std::vector<QPoint> observed; // every pixel a point falls on, each once
    QPolygon band;                // the 95% band: its upper edge, then its lower edge back
    QString title;

    // Unit to pixel, truncating toward zero, clamped to the area.
    int pixelX(double e) const;
    int pixelY(double v) const;
};

// Lays out the QQ plot of these -log10(P) values in a picture of `size`.
QqPlot layoutQq(const QList<double> &value, QSize size);

// Draws it: axes, band, diagonal, points, title.
void paintQq(QPainter &painter, const QqPlot &plot);
// The picture; at a `devicePixelRatio` above 1 (a hi-DPI screen) with that many pixels for
// each of the plot's, carrying the ratio: the same plot in the same coordinates, drawn sharp.
QImage qqImage(const QqPlot &plot, double devicePixelRatio = 1);
// Writes a PNG, or an SVG when the name ends in ".svg", whole (writeWhole in filesystem.h).
// False when it cannot be written; `error` then holds the reason.
bool saveQq(const QqPlot &plot, const QString &path, QString *error = nullptr);

} // namespace quorvel
