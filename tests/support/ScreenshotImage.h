#pragma once
// Writes a picture to a PNG under the build tree, so the look can be checked by eye:
// <build>/screenshots/<name>.png. No widgets: the programs without Qt Widgets use it too.

#include <QImage>
#include <QString>

namespace Screenshot {

// <build>/screenshots (made when missing).
QString directory();

// Writes an image to <directory>/<name>.png; returns the path (empty on failure). `name` may
// hold subfolders ("Printing/canvas-four-up").
QString saveImage(const QImage &image, const QString &name);

} // namespace Screenshot
