#pragma once
// The safe area of a print: the dashed guide 5 mm inside each edge of the page (at most 20 %
// of a side) within which texts, logos and QR codes stay clear of the cut. One rule for the
// classic preview and the canvas stage.

#include "RezarCore/ModelsTemplate.h"

#include <QSize>

struct FrameSafeArea {
    double insetX = 0.2;   // fraction of the page width on the left and on the right
    double insetY = 0.2;   // fraction of the page height at the top and at the bottom
};

// The guide on a page of `widthMm` × `heightMm`.
inline FrameSafeArea frameSafeArea(double widthMm, double heightMm)
{
    auto inset = [](double side) {
        if (!(side >= 1))
            return 0.2;
        const double fraction = 5 / side;
        return fraction < 0.2 ? fraction : 0.2;
    };
    return {inset(widthMm), inset(heightMm)};
}

// The guide on a print of `pixels` at 300 dpi.
inline FrameSafeArea frameSafeArea(QSize pixels)
{
    return frameSafeArea(pixels.width() / 300.0 * 25.4, pixels.height() / 300.0 * 25.4);
}

inline FrameSafeArea frameSafeArea(const FrameTemplate &frame)
{
    // The paper in millimetres, portrait (free paper without sizes: 100 × 150 mm).
    const SizeF paper = frame.paper == Paper::custom
                            ? SizeF{frame.customWidthMm.value_or(100), frame.customHeightMm.value_or(150)}
                            : frame.paper.mmSize();
    return frame.isLandscape ? frameSafeArea(paper.height, paper.width) : frameSafeArea(paper.width, paper.height);
}
