// The whole look of a colour preset on one still: beauty retouch, optional mirror, grade.
// Part of the render library, which sits above the beauty engine.

#include "Render/RenderFiltered.h"

#include "Imaging/Imaging.h"

#include "Beauty/Beauty.h"

#include <QColorSpace>
#include <QTransform>

#include <algorithm>

namespace Imaging {

QImage filtered(const QImage &image, const ColorPreset &preset, bool mirror)
{
    if (image.isNull())
        return image;
    const QRectF extent(0, 0, image.width(), image.height());
    QImage working = image;
    const BeautySettings beauty = preset.beauty.value_or(BeautySettings());
    if (beauty.isActive()) {
        const BeautyAnalysis analysis = BeautyEngine::analyze(image, true);
        working = BeautyEngine::apply(working, beauty, analysis.faces, BeautyEngine::Quality::still);
    }
    // The mirror is made by the grade's own pass over the pixels.
    QImage graded = colorGrade(working, preset, extent, mirror);
    if (graded.isNull() || graded.size() != image.size())
        return image;
    // Setting the density detaches a shared picture (a copy of every pixel): the retouched
    // copy is let go first, and the density is set only where it differs, since the neutral
    // look hands back the caller's own pixels.
    working = QImage();
    if (graded.dotsPerMeterX() != image.dotsPerMeterX())
        graded.setDotsPerMeterX(image.dotsPerMeterX());
    if (graded.dotsPerMeterY() != image.dotsPerMeterY())
        graded.setDotsPerMeterY(image.dotsPerMeterY());
    return graded;
}

} // namespace Imaging
