#pragma once

// Drags over the window as a user does, with points given in the plot label's pixels.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace mouse {

inline void send(QWidget *window, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(at), window->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

// Press at `from`, move through the points in `moves`, release at `to`; all in the label's
// coordinates, which `label` maps into the window's.
inline void drag(QWidget *window, QWidget *label, QPoint from, QPoint to,
                 Qt::MouseButton button = Qt::LeftButton, QList<QPoint> moves = {})
{
    send(window, QEvent::MouseButtonPress, label->mapToParent(from), button);
    if (moves.isEmpty())
        moves = {(from + to) / 2, to};
    for (const QPoint &p : moves)
        send(window, QEvent::MouseMove, label->mapToParent(p), button);
    send(window, QEvent::MouseButtonRelease, label->mapToParent(to), button);
}

} // namespace mouse
