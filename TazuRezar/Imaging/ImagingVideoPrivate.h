#pragma once
// What the video tools share inside the imaging library.

struct AVStream;

namespace VideoTools::detail {

// Rotation in degrees (counter-clockwise as FFmpeg reports it) and horizontal flip of a
// video stream's display matrix.
struct DisplayTransform {
    double rotation = 0;
    bool flipped = false;
};

DisplayTransform displayTransform(const AVStream *stream);

} // namespace VideoTools::detail
