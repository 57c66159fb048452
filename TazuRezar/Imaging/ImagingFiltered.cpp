// The whole look of a colour preset on one still: beauty retouch, optional mirror, grade.
// Part of the imaging renderers library, which sits above the beauty engine.

#include "Imaging/Imaging.h"

#include "Beauty/Beauty.h"

#include <QColorSpace>
#include <QTransform>

#include <algorithm>

namespace Imaging {

namespace {

// The picture flipped left–right; 32-bit pictures row by row on the context's workers.
QImage mirroredLeftRight(const QImage &image)
{
    if (image.depth() != 32)
        return image.mirrored(true, false);
    QImage flipped(image.size(), image.format());
    if (flipped.isNull())
        return image.mirrored(true, false);
    flipped.setColorSpace(image.colorSpace());
    const int width = image.width();
    const int rows = image.height();
    const int bands = std::max(1, std::min(rows, context().workerCount() * 4));
    context().parallelFor(bands, [&](int band) {
        for (int y = rows * band / bands; y < rows * (band + 1) / bands; ++y) {
            const auto *from = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            auto *to = reinterpret_cast<quint32 *>(flipped.scanLine(y));
            std::reverse_copy(from, from + width, to);
        }
    });
    return flipped;
}

} // namespace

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
    if (mirror)
        working = mirroredLeftRight(working);
    QImage graded = colorGrade(working, preset, extent);
    if (graded.isNull() || graded.size() != image.size())
        return image;
    graded.setDotsPerMeterX(image.dotsPerMeterX());
    graded.setDotsPerMeterY(image.dotsPerMeterY());
    return graded;
}

} // namespace Imaging
