#pragma once
// Small media files made in code for tests and the screenshot gallery: an MPEG-4 clip
// (FFmpeg's built-in MPEG-4 Visual encoder), an animated GIF (giflib) and a HEIC picture
// (libheif with its HEVC encoder).

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

namespace TestMedia {

// The shared face fixture (astronaut.png), and `count` copies of it side by side.
QImage faceFixture();
QImage facesSideBySide(int count);

struct Clip {
    int width = 320;
    int height = 240;
    int frames = 10;
    int fps = 10;
    // Display rotation stored in the stream, in degrees clockwise (0, 90, 180, 270).
    int rotation = 0;
    // The picture of frame n; by default a frame filled with a colour that changes per frame.
    std::function<QImage(int frame, int width, int height)> draw;
};

// Writes the clip to `path` (.mp4 or .mov); returns false with `error` set on failure.
bool writeClip(const QString &path, const Clip &clip, QString *error = nullptr);

// Writes an animated GIF of the frames (all the size of the first), `delayCs` hundredths
// of a second apart, looping for ever; returns false on failure.
bool writeGif(const QString &path, const QList<QImage> &frames, int delayCs = 10);

// Writes `image` as a HEIC file at high quality, with its alpha channel when it has one;
// returns false with `error` set when no HEVC encoder is there or writing fails.
bool writeHeic(const QString &path, const QImage &image, QString *error = nullptr);

} // namespace TestMedia
