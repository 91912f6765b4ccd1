// The box dragged over the plot.

#include "mywidget.h"
#include "scene.h"
#include "sharedstate.h"

#include <QMouseEvent>
#include <utility>

QPoint MyWidget::toLabel(const QMouseEvent *event) const
{
    return pixmapLabel->mapFromParent(event->position().toPoint());
}

void MyWidget::mousePressEvent(QMouseEvent *event)
{
    origin = toLabel(event);
    rubberBand->setGeometry(QRect(origin, QSize()));
    rubberBand->show();
}

void MyWidget::mouseMoveEvent(QMouseEvent *event)
{
    myPoint = toLabel(event);
    // Both corner pixels inside, whichever way the drag goes. (QRect::normalized() moves each
    // swapped edge inwards by one pixel, so a drag up or left would show a smaller band.)
    rubberBand->setGeometry(
        QRect(QPoint(qMin(origin.x(), myPoint.x()), qMin(origin.y(), myPoint.y())),
              QPoint(qMax(origin.x(), myPoint.x()), qMax(origin.y(), myPoint.y()))));
}

void MyWidget::mouseReleaseEvent(QMouseEvent *event)
{
    myPoint = toLabel(event);

    const quorvel::DragBox box = quorvel::dragBox(origin, myPoint, pixmapLabel->size());
    origin = box.topLeft;
    myPoint = box.bottomRight;
    if (box.spans) {
        if (globaldisplay != 0)
            selectChromosome();
        else
            copyAndPaste();
    }
}
