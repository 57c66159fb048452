#include "GuestFlow/RezarActivityMonitor.h"

#include <QCoreApplication>
#include <QEvent>

RezarActivityMonitor::RezarActivityMonitor(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

RezarActivityMonitor::~RezarActivityMonitor()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool RezarActivityMonitor::isActivity(int eventType)
{
    switch (eventType) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

bool RezarActivityMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // A window and then its widget see the same input; noting activity twice is harmless.
    if (isActivity(event->type()))
        Q_EMIT activity();
    return false;
}
