#pragma once
// One frame of the filtered live preview, as the live renderer hands it to the camera.

#include <QImage>

struct LivePreviewFrame {
    QImage image;            // the rendered frame
    int faceCount = -1;      // faces retouched; -1 beauty off, -2 face analysis failed
    double renderSeconds = 0;
};
