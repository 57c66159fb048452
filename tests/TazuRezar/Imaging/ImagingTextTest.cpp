// Text layers of layered prints: tracking, alignment, italic, the font name and wrapping,
// measured on the print surface itself.

#include "ImagingTestSupport.h"

#include <QFontDatabase>
#include <QFontMetricsF>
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

// Leading, centre and trailing alignment put the line at the left edge, the middle and the
// right edge of the layer box.
TEST(ImagingText, AlignmentPlacesTheLineInTheBox)
{
    FrameLayer layer = textLayer(QStringLiteral("HHH"), 0.03);
    const QImage page = print(layer);
    const double left = 0.02 * page.width(), right = 0.98 * page.width();
    const double size = page.height() * 0.03;
    struct Case {
        FrameTextAlignment alignment;
        double expectedCentre; // of the ink, in pixels
    };
    const QRect leading = inkBox(page);
    ASSERT_FALSE(leading.isNull());
    const double half = leading.width() / 2.0;
    for (const Case c : {Case{FrameTextAlignment::leading, left + half}, Case{FrameTextAlignment::center, page.width() / 2.0},
                         Case{FrameTextAlignment::trailing, right - half}}) {
        SCOPED_TRACE(int(c.alignment));
        layer.alignment = c.alignment;
        const QRect ink = inkBox(print(layer));
        ASSERT_FALSE(ink.isNull());
        EXPECT_NEAR(ink.center().x(), c.expectedCentre, 0.15 * size);
    }
}

// Italic slants the glyphs; a font name that exists is used, one that does not falls back to
// the system font.
TEST(ImagingText, ItalicAndTheFontName)
{
    FrameLayer upright = textLayer(QStringLiteral("l"), 0.1);
    upright.alignment = FrameTextAlignment::center;
    FrameLayer italic = upright;
    italic.italic = true;
    // The stem's left edge near its top and near its bottom.
    auto slant = [](const QImage &image) {
        const QRect box = inkBox(image);
        auto leftAt = [&](int y) {
            for (int x = box.left(); x <= box.right(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    return x;
            return box.right();
        };
        return leftAt(box.top() + box.height() / 8) - leftAt(box.bottom() - box.height() / 8);
    };
    EXPECT_LE(std::abs(slant(print(upright))), 1);
    EXPECT_GT(slant(print(italic)), 0.1 * inkBox(print(upright)).height());

    const QString mono = Imaging::monospacedFontFamily();
    ASSERT_TRUE(QFontDatabase::families().contains(mono));
    FrameLayer narrow = textLayer(QStringLiteral("iiiiiiii"), 0.03);
    FrameLayer named = narrow;
    named.fontName = mono;
    FrameLayer missing = narrow;
    missing.fontName = QStringLiteral("No Such Font Family");
    const int proportional = inkBox(print(narrow)).width();
    // Eight monospaced i are as wide as eight of any letter; eight proportional ones are not.
    EXPECT_GT(inkBox(print(named)).width(), 1.5 * proportional);
    EXPECT_EQ(print(missing), print(narrow));
}

// Text wraps at word boundaries to the box width; the block is centred vertically on the box
// and not cut to it.
TEST(ImagingText, WrapsToTheBoxAndCentresTheBlock)
{
    FrameLayer layer(FrameLayerKind::text, 0.3, 0.45, 0.4, 0.1);
    layer.text = QStringLiteral("Cảm ơn quý khách đã đến chung vui cùng gia đình chúng tôi");
    layer.fontSize = 0.03;
    layer.color = QStringLiteral("000000");
    const QImage page = print(layer);
    const QRect ink = inkBox(page);
    ASSERT_FALSE(ink.isNull());
    const double size = 0.03 * page.height();
    // Within the box's width, on several lines: taller than the 0.1 high box.
    EXPECT_GE(ink.left(), 0.3 * page.width() - 1);
    EXPECT_LE(ink.right(), 0.7 * page.width() + 1);
    EXPECT_GT(ink.height(), 3 * size);
    EXPECT_GT(ink.height(), 0.1 * page.height());
    EXPECT_NEAR(ink.center().y(), 0.5 * page.height(), 0.4 * size);
    // No word is broken: every line starts with the start of a word, so at the left edge of
    // each line ink begins within a few pixels of the box (leading alignment).
    layer.alignment = FrameTextAlignment::leading;
    const QImage left = print(layer);
    EXPECT_NEAR(inkBox(left).left(), 0.3 * page.width(), 0.15 * size);
}

// The classic caption and the event name: bold 34 and regular 20 (× scale), 24 and 15 on
// strips, in the template's ink; the event name in upper case.
TEST(ImagingText, ClassicCaptionAndEventNameSizes)
{
    struct Case {
        Paper paper;
        double caption, name; // font sizes at scale 1
    };
    for (const Case c : {Case{Paper::postcard, 34, 20}, Case{Paper::strip, 24, 15}}) {
        SCOPED_TRACE(c.paper.rawValue().toStdString());
        FrameTemplate frame;
        frame.paper = c.paper;
        frame.background = QStringLiteral("FFFFFF");
        frame.ink = QStringLiteral("000000");
        frame.caption = QStringLiteral("HHHH");
        for (const double scale : {1.0, 2.0}) {
            // Lower-case x are only x-high; upper-cased they stand as high as H.
            const QImage page = Imaging::composite(frame, {}, {}, QStringLiteral("xxxx"), scale);
            const int W = page.width(), H = page.height();
            const QRect captionInk = inkBox(page, QRect(0, int(H * (1 - 0.117)), W, int(0.045 * H)));
            const QRect nameInk = inkBox(page, QRect(0, int(H * (1 - 0.063)), W, int(0.025 * H) + 1));
            ASSERT_FALSE(captionInk.isNull());
            ASSERT_FALSE(nameInk.isNull());
            QFont bold(Imaging::systemFontFamily());
            bold.setPixelSize(1000);
            bold.setWeight(QFont::Bold);
            QFont regular(Imaging::systemFontFamily());
            regular.setPixelSize(1000);
            const double capBold = QFontMetricsF(bold).capHeight() / 1000;
            const double capRegular = QFontMetricsF(regular).capHeight() / 1000;
            EXPECT_NEAR(captionInk.height(), capBold * c.caption * scale, 1.5);
            EXPECT_NEAR(nameInk.height(), capRegular * c.name * scale, 1.5);
            // Both centred.
            EXPECT_NEAR(captionInk.center().x(), W / 2.0, 2);
            EXPECT_NEAR(nameInk.center().x(), W / 2.0, 2);
        }
    }
}
