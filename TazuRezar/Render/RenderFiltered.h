#pragma once
// The whole look of a colour preset on one still. It carries the imaging namespace's name but
// lives in the render library: it needs the beauty retouch, which sits above Imaging.

#include "RezarCore/ModelsColorPreset.h"

#include <QImage>

namespace Imaging {

// The whole look of `preset` on one still: beauty retouch (faces analysed and cached), the
// left–right mirror when asked, the colour grade; at the input's pixel size. Never fails: on
// any failure the input itself. Any thread.
QImage filtered(const QImage &image, const ColorPreset &preset, bool mirror);

} // namespace Imaging
