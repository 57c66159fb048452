#pragma once
// Grabs a widget (with its children) to a PNG under the build tree, so the look can be
// checked by eye: <build>/screenshots/<name>.png.

#include "ScreenshotImage.h"

class QWidget;

namespace Screenshot {

// Lays out and shows `widget` off screen when it is not shown yet, lets pending events and
// paints run, grabs it and writes <directory>/<name>.png; returns the file's path (empty
// when it could not be written). `name` may hold subfolders ("DesignSystem/buttons").
QString save(QWidget *widget, const QString &name);

// The widget as an image, after pending events and paints have run.
QImage grab(QWidget *widget);

} // namespace Screenshot
