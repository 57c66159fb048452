/*
 * Writes test images as PNGs below one folder of the build tree.
 */
#include "ScreenshotImage.h"

#include <QDir>
#include <QFileInfo>

namespace Screenshot {

QString directory()
{
    const QString dir = QStringLiteral(TAZU_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

QString saveImage(const QImage &image, const QString &name)
{
    if (image.isNull())
        return {};
    const QString path = QDir(directory()).filePath(name + QStringLiteral(".png"));
    // QImage::save creates no folders, so a name with subfolders needs them made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "PNG") ? path : QString();
}

} // namespace Screenshot
