#pragma once
// VideoTools: stateless operations on video files, built on the FFmpeg libraries.

#include <QImage>
#include <QString>

namespace VideoTools {

// Longest side of a thumbnail, in pixels.
inline constexpr int thumbnailMaximumSide = 1000;

// The frame at time zero of the video file at `path`, turned upright by the video
// stream's display matrix and scaled down (never up) to fit within 1000 x 1000 pixels,
// aspect kept. A null image when the file cannot be opened or no frame can be made;
// no error is passed on. Synchronous: it blocks its caller while the frame decodes.
QImage thumbnail(const QString &path);

} // namespace VideoTools
