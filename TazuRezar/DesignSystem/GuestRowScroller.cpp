#include "DesignSystem/GuestRowScroller.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QWheelEvent>

GuestRowScroller::GuestRowScroller(QWidget *row, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(row);
    row->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // A touch screen's finger arrives as the left mouse button when nothing takes the
    // touch itself, so the one gesture serves the finger and the mouse alike.
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    QScroller *scroller = QScroller::scroller(viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(properties);
}

QSize GuestRowScroller::sizeHint() const
{
    const QWidget *row = widget();
    return row ? row->sizeHint() : QScrollArea::sizeHint();
}

QSize GuestRowScroller::minimumSizeHint() const
{
    const QWidget *row = widget();
    return QSize(0, row ? row->sizeHint().height() : 0);
}

void GuestRowScroller::wheelEvent(QWheelEvent *event)
{
    // The row scrolls one way only, so every wheel turn is the horizontal bar's: a turn over
    // a horizontal bar moves it whichever way the wheel turns. The bar leaves the event
    // unaccepted when it cannot move, and it goes on to the area around the row.
    QCoreApplication::sendEvent(horizontalScrollBar(), event);
}
