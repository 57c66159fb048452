// Reading photos for a print: only as many pixels as the print shows.

#include "Imaging/Imaging.h"

#include <QFile>
#include <QImageReader>

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Imaging {

namespace {

// Camera originals larger than this are not read.
constexpr qint64 largestFileBytes = qint64(256) << 20;
constexpr qint64 largestPixels = 400'000'000;

// The size the photo must keep so that no window shows it enlarged, for a photo of
// `size` (after orientation); an empty size when no window shows it.
QSize neededSize(QSize size, int photo, int photoCount, const FrameTemplate &frame,
                 const QList<Placement> &placements, double scale)
{
    const double W = std::floor(frame.effectiveWidth() * scale);
    const double H = std::floor(frame.effectiveHeight() * scale);
    const QList<PhotoSlot> windows = frame.effectiveSlots();
    double needW = 0, needH = 0;
    for (int i = 0; i < windows.size(); ++i) {
        const Placement p = i < placements.size() ? placements[i] : Placement::defaultFor(i);
        if (std::clamp(p.photo, 0, std::max(photoCount - 1, 0)) != photo)
            continue;
        const double rw = windows[i].width * W, rh = windows[i].height * H;
        if (size.width() <= 0 || size.height() <= 0 || !(rw > 0) || !(rh > 0))
            continue;
        const double s = std::abs(p.zoom) * std::max(rw / size.width(), rh / size.height());
        needW = std::max(needW, std::ceil(size.width() * s));
        needH = std::max(needH, std::ceil(size.height() * s));
    }
    return QSize(int(std::min(needW, 1e9)), int(std::min(needH, 1e9)));
}

QImage readWithQt(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

QImage readJPEG(const QString &path, QSize atLeast)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 || file.size() > largestFileBytes)
        return {};
    const QByteArray bytes = file.readAll();
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    if (!tj || tjDecompressHeader3(tj.get(), data, (unsigned long)bytes.size(), &width, &height, &subsampling,
                                   &colorspace) != 0)
        return {};
    if (width <= 0 || height <= 0 || qint64(width) * height > largestPixels)
        return {};
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
        return readWithQt(path);
    // The smallest of the decoder's factors that keeps at least the size asked for.
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    tjscalingfactor chosen{1, 1};
    if (atLeast.width() > 0 || atLeast.height() > 0) {
        for (int i = 0; i < count; ++i) {
            const tjscalingfactor f = factors[i];
            if (f.num > f.denom)
                continue;
            const int w = TJSCALED(width, f), h = TJSCALED(height, f);
            if (w >= atLeast.width() && h >= atLeast.height()
                && qint64(w) * h < qint64(TJSCALED(width, chosen)) * TJSCALED(height, chosen))
                chosen = f;
        }
    }
    QImage image(TJSCALED(width, chosen), TJSCALED(height, chosen), QImage::Format_RGB32);
    if (image.isNull())
        return {};
    if (tjDecompress2(tj.get(), data, (unsigned long)bytes.size(), image.bits(), image.width(),
                      int(image.bytesPerLine()), image.height(), TJPF_BGRX, 0) != 0)
        return readWithQt(path);
    return image;
}

QList<QImage> loadPhotosForPrint(const QList<QString> &paths, const FrameTemplate &frame,
                                 const QList<Placement> &placements, double scale)
{
    QList<QImage> photos(paths.size());
    context().parallelFor(int(paths.size()), [&](int i) {
        QImageReader header(paths[i]);
        const QImageIOHandler::Transformations t = header.transformation();
        QImage image;
        // Pictures the camera marked as turned are read whole and turned upright.
        if (header.format() == "jpeg" && t == QImageIOHandler::TransformationNone) {
            QSize need = neededSize(header.size(), i, int(paths.size()), frame, placements, scale);
            if (need.isEmpty())
                need = QSize(1, 1); // shown in no window: the smallest decoding will do
            image = readJPEG(paths[i], need);
        }
        if (image.isNull())
            image = readWithQt(paths[i]);
        photos[i] = image;
    });
    return photos;
}

} // namespace Imaging
