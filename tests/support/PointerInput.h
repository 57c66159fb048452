#pragma once
// A guest's finger, mouse and wheel on a scroll area, sent in as the window system sends
// them: a drag goes in through the window (so it reaches the widget under the point and
// its gestures), a wheel turn goes to the widget under the pointer first and on to its
// parents while none takes it.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointingDevice>
#include <QScroller>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <cstdlib>

namespace PointerInput {

// A drag from `from` (a point of the area's viewport) `dx` points sideways (left when
// negative), in steps of 20 a frame apart, by the left mouse button or, with `finger`, by a
// finger on a touch screen. Returns once the area's kinetic scrolling has come to rest.
inline bool drag(QAbstractScrollArea *area, QPoint from, int dx, bool finger = false)
{
    QWidget *viewport = area->viewport();
    QWidget *top = viewport->window();
    QWindow *window = top->windowHandle();
    static QPointingDevice *screen = QTest::createTouchDevice();
    const QPoint start = viewport->mapTo(top, from);
    if (finger)
        QTest::touchEvent(top, screen).press(0, start, top);
    else
        QTest::mousePress(window, Qt::LeftButton, {}, start);
    const int steps = std::max(1, std::abs(dx) / 20);
    for (int i = 1; i <= steps; ++i) {
        QTest::qWait(16);
        const QPoint at = start + QPoint(dx * i / steps, 0);
        if (finger)
            QTest::touchEvent(top, screen).move(0, at, top);
        else
            QTest::mouseMove(window, at);
    }
    const QPoint end = start + QPoint(dx, 0);
    if (finger)
        QTest::touchEvent(top, screen).release(0, end, top);
    else
        QTest::mouseRelease(window, Qt::LeftButton, {}, end);
    return QTest::qWaitFor([&] { return QScroller::scroller(viewport)->state() == QScroller::Inactive; }, 5000);
}

// A tap at a point of `widget`, by the left mouse button or by a finger.
inline void tap(QWidget *widget, QPoint at, bool finger = false)
{
    QWidget *top = widget->window();
    const QPoint point = widget->mapTo(top, at);
    if (finger) {
        static QPointingDevice *screen = QTest::createTouchDevice();
        QTest::touchEvent(top, screen).press(0, point, top);
        QTest::touchEvent(top, screen).release(0, point, top);
    } else {
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, point);
    }
}

// Wheel notches over a point of the area's viewport: vertical ones (down when negative),
// or horizontal ones.
inline void wheel(QAbstractScrollArea *area, QPoint at, int notches, bool horizontal = false)
{
    QWidget *viewport = area->viewport();
    QWidget *under = viewport->childAt(at);
    if (!under)
        under = viewport;
    const QPointF local = under->mapFrom(viewport, at);
    const QPoint angle = horizontal ? QPoint(120 * notches, 0) : QPoint(0, 120 * notches);
    QWheelEvent event(local, under->mapToGlobal(local), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(under, &event);
}

} // namespace PointerInput
