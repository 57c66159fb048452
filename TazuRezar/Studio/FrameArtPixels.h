#pragma once
// The frame studio's artwork pictures (image layers on the canvas stage, refitting a layer
// to its picture). They come from the imaging toolkit's one decoded-picture source, which
// checks the file at every request and decodes a file once per version of it, so an
// artwork replaced on disk shows at the next draw and an unreadable one is not read again
// at every draw.

#include <QImage>
#include <QSize>
#include <QString>

class FrameArtCache {
public:
    static FrameArtCache &shared();

    // The picture at `path` (at most 40 megapixels), or a null image for an empty path, a
    // missing, unreadable or too large file.
    QImage image(const QString &path) const;
};

// A picture's true size in pixels (a QImage has no other size); 0 × 0 for a null image.
inline QSize pixelSize(const QImage &image)
{
    return image.isNull() ? QSize(0, 0) : image.size();
}
