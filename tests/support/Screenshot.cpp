/*
 * Turns a widget into an image and passes it to saveImage, which answers a null image with an
 * empty path.
 */
#include "Screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

namespace Screenshot {

QImage grab(QWidget *widget)
{
    if (!widget)
        return {};
    if (!widget->isVisible()) {
        widget->adjustSize();
        widget->show();
    }
    // Several rounds, because handling one event can post others.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    return widget->grab().toImage();
}

QString save(QWidget *widget, const QString &name) { return saveImage(grab(widget), name); }

} // namespace Screenshot
