#pragma once

// The readout of the point under the pointer: a tooltip over the plot label, taken from the
// label's tooltip events by an event filter. The window's own mouse handlers never see it:
// neither the window nor the label tracks the mouse, and the filter takes only tooltip events.
// A new picture in the label (a zoom, Unzoom, Global, a removal, by mouse or key) takes the
// readout down: the point it named may be elsewhere or gone.

#include "hoverindex.h"

#include <QObject>
#include <QPoint>
#include <QString>

class QLabel;

class HoverReadout : public QObject
{
    Q_OBJECT

public:
    explicit HoverReadout(QLabel *label);

    // The tooltip's text for a pixel of the plot label; empty when no point is near.
    QString textAt(QPoint pixel);

    // How far from the pointer a point is still named, in pixels.
    static constexpr int kRadius = 5;

protected:
    // QObject
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_label;
    quorvel::PixelIndex m_region;
    quorvel::PixelIndex m_genome;
    // What each index was built from: a new picture or new data builds it again.
    struct Key
    {
        qint64 picture = 0;
        const void *data = nullptr;
        qsizetype size = -1;
        bool operator==(const Key &) const = default;
    };
    Key m_regionKey;
    Key m_genomeKey;
    // The readout now shown and the picture it describes (0: none shown).
    QString m_shownText;
    qint64 m_shownPicture = 0;
};

// The readout's line about the nearest gene of a point, when genes are loaded (the lead
// variants window's Genes...): "Nearest gene: NAME (inside)" or "Nearest gene: NAME, N bp
// away", "Nearest gene: none on this chromosome"; empty without genes.
QString nearestGeneLine(const QString &label, int position);

// Puts the readout on the plot label.
HoverReadout *installHover(QLabel *pixmapLabel);
