#include "Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

namespace Screenshot {

QString directory()
{
    const QString dir = QStringLiteral(TAZU_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

QImage grab(QWidget *widget)
{
    if (!widget)
        return {};
    if (!widget->isVisible()) {
        widget->adjustSize();
        widget->show();
    }
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    return widget->grab().toImage();
}

QString saveImage(const QImage &image, const QString &name)
{
    if (image.isNull())
        return {};
    const QString path = QDir(directory()).filePath(name + QStringLiteral(".png"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "PNG") ? path : QString();
}

QString save(QWidget *widget, const QString &name) { return saveImage(grab(widget), name); }

} // namespace Screenshot
