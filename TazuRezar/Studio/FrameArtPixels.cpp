/*
 * Hands out layer artwork through one shared object: an empty path yields a null image, other
 * paths go to the picture source with a pixel limit.
 */
#include "Studio/FrameArtPixels.h"

#include "Imaging/ImagingPictures.h"

namespace {
constexpr qint64 largestArtworkPixels = 40'000'000;
}

FrameArtCache &FrameArtCache::shared()
{
    static FrameArtCache cache;
    return cache;
}

QImage FrameArtCache::image(const QString &path) const
{
    if (path.isEmpty())
        return {};
    return Imaging::PictureSource::shared().picture(path, largestArtworkPixels);
}
