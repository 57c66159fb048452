#pragma once
// The safe area of a print: the dashed guide 5 mm inside each edge of the page (at most 20 %
// of a side) within which texts, logos and QR codes stay clear of the cut. One rule for the
// classic preview and the canvas stage.

#include "RezarCore/ModelsTemplate.h"

struct FrameSafeArea {
    double insetX = 0.2;   // fraction of the page width on the left and on the right
    double insetY = 0.2;   // fraction of the page height at the top and at the bottom
};

inline FrameSafeArea frameSafeArea(const FrameTemplate &frame)
{
    // The paper in millimetres, portrait (free paper without sizes: 100 × 150 mm).
    const SizeF paper = frame.paper == Paper::custom
                            ? SizeF{frame.customWidthMm.value_or(100), frame.customHeightMm.value_or(150)}
                            : frame.paper.mmSize();
    const double pageWidth = frame.isLandscape ? paper.height : paper.width;
    const double pageHeight = frame.isLandscape ? paper.width : paper.height;
    auto inset = [](double side) {
        if (!(side >= 1))
            return 0.2;
        const double fraction = 5 / side;
        return fraction < 0.2 ? fraction : 0.2;
    };
    return {inset(pageWidth), inset(pageHeight)};
}
