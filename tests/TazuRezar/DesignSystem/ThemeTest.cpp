#include "DesignSystem/StudioDesignTheme.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

TEST(Theme, PaletteValues)
{
    struct Entry {
        const QColor &(*color)();
        int r, g, b;
    };
    const Entry palette[] = {
        {&Theme::background, 0xFF, 0xF3, 0xEC}, {&Theme::panel, 255, 255, 255}, {&Theme::ink, 0x49, 0x35, 0x2F},
        {&Theme::muted, 0x78, 0x64, 0x5B},      {&Theme::accent, 0xB6, 0x4C, 0x2F}, {&Theme::action, 0xB6, 0x4C, 0x2F},
        {&Theme::danger, 0xB8, 0x3B, 0x35},     {&Theme::line, 0xE9, 0xDA, 0xD2}, {&Theme::green, 0x37, 0x76, 0x5C},
        {&Theme::forest, 0x5A, 0x3D, 0x32},     {&Theme::sidebar, 53, 37, 31},     {&Theme::peach, 255, 190, 70},
    };
    for (const Entry &e : palette) {
        const QColor c = e.color();
        EXPECT_EQ(c.red(), e.r);
        EXPECT_EQ(c.green(), e.g);
        EXPECT_EQ(c.blue(), e.b);
        EXPECT_EQ(c.alpha(), 255) << "every palette colour is opaque";
        EXPECT_NE(c, QColor(0xF3, 0xED, 0xE2)) << "no colour is the parser's fallback";
        EXPECT_EQ(&e.color(), &e.color()) << "one value, made once";
    }
    EXPECT_EQ(Theme::accent(), Theme::action());
    EXPECT_EQ(Theme::panel(), QColor(Qt::white));
}

TEST(Theme, StateShades)
{
    EXPECT_EQ(ThemeShade::filledHover(), QColor(0xB8, 0x49, 0x30));
    EXPECT_EQ(ThemeShade::filledPressed(), QColor(0xA9, 0x3F, 0x29));
    EXPECT_EQ(ThemeShade::destructiveHover(), QColor(0xAA, 0x34, 0x2E));
    EXPECT_EQ(ThemeShade::destructivePressed(), QColor(0x9B, 0x30, 0x2B));
}

TEST(Theme, OpacityVariants)
{
    const QColor c = Theme::withOpacity(Theme::line(), 0.55);
    EXPECT_EQ(c.rgb() & 0xFFFFFF, Theme::line().rgb() & 0xFFFFFF);
    EXPECT_NEAR(c.alphaF(), 0.55, 0.01);
    EXPECT_NEAR(Theme::withOpacity(c, 0.5).alphaF(), 0.275, 0.01);
}

TEST(StudioMotion, ApplicationPropertyWinsOverTheEnvironment)
{
    qputenv("TAZU_REDUCE_MOTION", "1");
    EXPECT_TRUE(StudioMotion::reduceMotion());
    qApp->setProperty(StudioMotion::reduceMotionProperty, false);
    EXPECT_FALSE(StudioMotion::reduceMotion());
    qApp->setProperty(StudioMotion::reduceMotionProperty, QVariant());
    qunsetenv("TAZU_REDUCE_MOTION");
    EXPECT_FALSE(StudioMotion::reduceMotion());
    qputenv("QT_ANIMATION_DURATION_FACTOR", "0");
    EXPECT_TRUE(StudioMotion::reduceMotion());
    qunsetenv("QT_ANIMATION_DURATION_FACTOR");
    qApp->setProperty(StudioMotion::reduceMotionProperty, true);
    EXPECT_TRUE(StudioMotion::reduceMotion());
    qApp->setProperty(StudioMotion::reduceMotionProperty, QVariant());
}

TEST(StudioFont, SystemFontAtFixedPixelSizesWithVietnamese)
{
    const QFont f = StudioFont::system(13, QFont::DemiBold);
    EXPECT_EQ(f.pixelSize(), 13);
    EXPECT_EQ(f.weight(), QFont::DemiBold);
    const QFontMetrics fm(f);
    for (QChar c : QStringLiteral("ẢƠƯĐếộữỹ"))
        EXPECT_TRUE(fm.inFontUcs4(c.unicode())) << int(c.unicode());
    EXPECT_NEAR(StudioFont::tracked(28, QFont::Bold, -0.8).letterSpacing(), -0.8, 0.02);
}

} // namespace
