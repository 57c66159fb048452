// Text layers of layered prints: tracking, alignment, italic, the font name and wrapping,
// measured on the print surface itself.

#include "ImagingTestSupport.h"

#include <QFontDatabase>
#include <QPainter>

#include <gtest/gtest.h>

using namespace imagingtest;

namespace {

// The box of the pixels of `image` darker than the white page, or an empty rectangle.
QRect inkBox(const QImage &image, QRect within = {})
{
    if (within.isNull())
        within = image.rect();
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

FrameLayer textLayer(const QString &text, double fontSize)
{
    FrameLayer layer(FrameLayerKind::text, 0.02, 0.3, 0.96, 0.4);
    layer.text = text;
    layer.fontSize = fontSize;
    layer.color = QStringLiteral("000000");
    layer.alignment = FrameTextAlignment::leading;
    return layer;
}

// One text layer on a white print of the postcard's proportions at `scale`.
QImage print(const FrameLayer &layer, double scale = 1.0)
{
    FrameTemplate frame;
    frame.paper = Paper::postcard;
    frame.canvas = FrameCanvas{{layer}, QStringLiteral("FFFFFF")};
    return Imaging::composite(frame, {}, {}, {}, scale);
}

} // namespace

// Tracking is in thousandths of the font size: every glyph advance grows by size × tracking
// / 1000 pixels, so a line of n glyphs grows by (n − 1) times that, at any print size.
TEST(ImagingText, TrackingWidensEveryAdvanceOnThePrint)
{
    struct Case {
        double scale;
        double fontSize;
        double tracking;
    };
    for (const Case c : {Case{1.0, 0.02, 500}, Case{0.3, 0.04, 500}, Case{1.0, 0.03, 120}, Case{0.5, 0.03, -60}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " tracking " << c.tracking);
        const QString text = QStringLiteral("HIHIHI");
        FrameLayer plain = textLayer(text, c.fontSize);
        FrameLayer tracked = plain;
        tracked.tracking = c.tracking;
        const QImage a = print(plain, c.scale), b = print(tracked, c.scale);
        const double size = std::max(a.height() * c.fontSize, 4.0);
        const QRect inkA = inkBox(a), inkB = inkBox(b);
        ASSERT_FALSE(inkA.isNull());
        ASSERT_FALSE(inkB.isNull());
        const double grown = (text.size() - 1) * size * c.tracking / 1000;
        EXPECT_NEAR(inkB.width() - inkA.width(), grown, 1.0);
    }
}
