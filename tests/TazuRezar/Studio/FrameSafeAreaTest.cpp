/*
 * Checks frameSafeArea with a table of papers: each inset is a fraction of the page side it lies
 * along, 5 mm divided by that side's length and capped at 0.2. Every row fills a FrameTemplate and
 * compares both axes.
 */
#include "Studio/FrameSafeArea.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameSafeArea, FiveMillimetresInsideEachEdgeAtMostAFifth)
{
    struct Case {
        Paper paper;
        bool landscape;
        // Left empty, the custom sizes fall back to 100 × 150 mm, so 5 / 100 gives 0.05. A 20 mm
        // side would give 5 / 20 = 0.25 and is capped at 0.2.
        std::optional<double> widthMm, heightMm;
        double x, y;
    };
    const SizeF postcard = Paper(Paper::postcard).mmSize();
    const Case table[] = {
        {Paper::postcard, false, {}, {}, 5 / postcard.width, 5 / postcard.height},
        {Paper::postcard, true, {}, {}, 5 / postcard.height, 5 / postcard.width},   // sides swapped
        {Paper::custom, false, {}, {}, 0.05, 5 / 150.0},                            // 100 × 150 mm
        {Paper::custom, false, 20, 300, 0.2, 5 / 300.0},                            // a side under 25 mm
        {Paper::custom, true, 20, 300, 5 / 300.0, 0.2},
        {Paper::custom, false, 0.5, 100, 0.2, 0.05},                                // under 1 mm
    };
    for (const Case &c : table) {
        FrameTemplate t;
        t.paper = c.paper;
        t.isLandscape = c.landscape;
        t.customWidthMm = c.widthMm;
        t.customHeightMm = c.heightMm;
        const FrameSafeArea area = frameSafeArea(t);
        EXPECT_DOUBLE_EQ(area.insetX, c.x) << c.paper.rawValue().toStdString() << c.landscape;
        EXPECT_DOUBLE_EQ(area.insetY, c.y) << c.paper.rawValue().toStdString() << c.landscape;
    }
}

} // namespace
