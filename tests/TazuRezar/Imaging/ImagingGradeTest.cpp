// The colour grade against the platform filters it stands for. References:
//  - exposure: out = in × 2^EV in linear light (the documented formula of the exposure
//    filter, which works in the linear working space);
//  - colour controls: saturation mixes toward the Rec. 709 luminance, contrast is
//    (c − 0.5) × contrast + 0.5, both in linear light (the documented formulas);
//  - temperature and tint: a target above the 6500 K neutral warms, below it cools,
//    a positive tint moves toward magenta (the filter's documented meaning; amounts from
//    a Bradford adaptation between Robertson isotherm white points);
//  - highlights and shadows: highlights below 1 lower bright tones only, shadows above 0
//    lift dark tones only; black and white stay;
//  - noise reduction: flattens detail below the noise level (softness × 0.08), keeps edges;
//  - vignette: natural cos⁴ fall-off with the radius as distance scale, mixed by the
//    intensity, centred on the picture;
//  - effects: Noir is grey with more contrast, Instant lifts and warms, Fade washes out.

#include "ImagingTestSupport.h"

#include "RezarCore/ModelsColorPreset.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace imagingtest;

namespace {

double toLinear(double c)
{
    c /= 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int toCode(double l)
{
    l = std::clamp(l, 0.0, 1.0);
    return int(std::lround(255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055)));
}

QColor graded(QColor c, const ColorPreset &s)
{
    return Imaging::colorGrade(solid(8, 8, c), s).pixelColor(4, 4);
}

int maxDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                              std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    return worst;
}

QImage astronaut()
{
    return QImage(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png")).convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(ImagingGrade, NeutralPresetLeavesPicturesAsTheyAre)
{
    const ColorPreset neutral = ColorPreset::defaults().first();
    ASSERT_FALSE(neutral.changesColor());
    const QImage photo = astronaut();
    EXPECT_LE(maxDifference(Imaging::colorGrade(photo, neutral), photo), 1);
    // Without a copy of its pixels; a vignette alone is no neutral look.
    EXPECT_EQ(Imaging::colorGrade(photo, neutral).constBits(), photo.constBits());
    ColorPreset vignette = neutral;
    vignette.vignette = 0.5;
    EXPECT_GT(maxDifference(Imaging::colorGrade(photo, vignette), photo), 20);
    // Every code value of every channel comes back.
    QImage ramp(256, 3, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x) {
        ramp.setPixelColor(x, 0, QColor(x, 0, 0));
        ramp.setPixelColor(x, 1, QColor(0, x, 0));
        ramp.setPixelColor(x, 2, QColor(x, 255 - x, x / 2));
    }
    EXPECT_EQ(maxDifference(Imaging::colorGrade(ramp, neutral), ramp), 0);
    // Transparent pictures keep their alpha.
    QImage glass = photo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < glass.height(); ++y)
        for (int x = 0; x < glass.width(); ++x) {
            QColor c = glass.pixelColor(x, y);
            c.setAlpha((x + y) % 256);
            glass.setPixelColor(x, y, c);
        }
    const QImage premultiplied = glass.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_LE(maxDifference(Imaging::colorGrade(premultiplied, neutral), premultiplied), 1);
    EXPECT_LE(maxDifference(Imaging::colorGrade(glass, neutral), glass), 1);
}

TEST(ImagingGrade, ExposureAndColourControlsFollowTheirFormulasInLinearLight)
{
    struct Case {
        const char *what;
        ColorPreset settings;
        QColor in;
        QColor expected;
    };
    ColorPreset up, down, contrast, grey, half;
    up.exposure = 1;
    down.exposure = -1;
    contrast.contrast = 1.32;
    grey.saturation = 0;
    half.saturation = 0.5;
    auto lin = [](int c) { return toLinear(c); };
    const int g77 = toCode(lin(77) * 2), g77d = toCode(lin(77) / 2);
    const int c60 = toCode((lin(60) - 0.5) * 1.32 + 0.5), c220 = toCode((lin(220) - 0.5) * 1.32 + 0.5);
    const double luma = 0.2125 * lin(200) + 0.7154 * lin(60) + 0.0721 * lin(30);
    const QColor orange(200, 60, 30);
    const Case cases[] = {
        {"+1 EV doubles linear light", up, QColor(77, 77, 77), QColor(g77, g77, g77)},
        {"-1 EV halves it", down, QColor(77, 77, 77), QColor(g77d, g77d, g77d)},
        {"contrast pivots on linear 0.5", contrast, QColor(188, 188, 188), QColor(188, 188, 188)},
        {"contrast darkens below", contrast, QColor(60, 60, 60), QColor(c60, c60, c60)},
        {"contrast lightens above", contrast, QColor(220, 220, 220), QColor(c220, c220, c220)},
        {"saturation 0 gives the luminance", grey, orange, QColor(toCode(luma), toCode(luma), toCode(luma))},
        {"saturation 0.5 goes half way", half, orange,
         QColor(toCode((lin(200) + luma) / 2), toCode((lin(60) + luma) / 2), toCode((lin(30) + luma) / 2))},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(near(graded(c.in, c.settings), c.expected, 3)) << c.what;
}

TEST(ImagingGrade, WhiteBalanceWarmsCoolsAndTints)
{
    const QColor mid(128, 128, 128);
    ColorPreset golden;
    golden.warmth = 7800; // "Golden Hour"
    ColorPreset cool;
    cool.warmth = 5500; // "Cool Modern"
    ColorPreset magenta;
    magenta.tint = 20;
    const QColor warm = graded(mid, golden), cold = graded(mid, cool), pink = graded(mid, magenta);
    EXPECT_GT(warm.red(), warm.green());
    EXPECT_GT(warm.green(), warm.blue());
    // A clear but moderate shift: linear red over blue between 1.1 and 1.5.
    const double warmRatio = toLinear(warm.red()) / toLinear(warm.blue());
    EXPECT_GT(warmRatio, 1.1);
    EXPECT_LT(warmRatio, 1.5);
    EXPECT_GT(cold.blue(), cold.red());
    EXPECT_LT(pink.green(), pink.red());
    EXPECT_LT(pink.green(), pink.blue());
    // The neutral pair changes nothing.
    ColorPreset neutral;
    EXPECT_EQ(graded(mid, neutral), mid);
}

TEST(ImagingGrade, HighlightsAndShadowsWorkOnTheirOwnTones)
{
    ColorPreset highlights;
    highlights.highlights = 0.92;
    ColorPreset shadows;
    shadows.shadows = 0.12;
    ColorPreset strong;
    strong.shadows = 1;
    struct Case {
        const char *what;
        const ColorPreset &settings;
        int in;
        int low, high; // expected range of the output
    };
    const Case cases[] = {
        {"highlights lower bright tones", highlights, 220, 210, 218},
        {"highlights keep dark tones", highlights, 40, 39, 40},
        {"highlights keep white", highlights, 255, 254, 255},
        {"shadows lift dark tones", shadows, 40, 42, 48},
        {"shadows keep bright tones", shadows, 230, 230, 231},
        {"shadows keep black", shadows, 0, 0, 0},
        {"strong shadows lift a lot", strong, 40, 60, 90},
    };
    for (const Case &c : cases) {
        const int out = graded(QColor(c.in, c.in, c.in), c.settings).red();
        EXPECT_GE(out, c.low) << c.what;
        EXPECT_LE(out, c.high) << c.what;
    }
}

TEST(ImagingGrade, SoftnessFlattensNoiseAndKeepsEdges)
{
    QImage noisy(200, 100, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const int base = x < 100 ? 60 : 190;
            const int v = std::clamp(base + int(random.bounded(9)) - 4, 0, 255);
            noisy.setPixelColor(x, y, QColor(v, v, v));
        }
    auto spread = [](const QImage &image) {
        double sum = 0, sum2 = 0;
        int n = 0;
        for (int y = 10; y < 90; ++y)
            for (int x = 10; x < 90; ++x) {
                const int v = image.pixelColor(x, y).red();
                sum += v;
                sum2 += v * v;
                ++n;
            }
        return std::sqrt(sum2 / n - (sum / n) * (sum / n));
    };
    ColorPreset soft;
    soft.softness = 1; // noise level 0.08: about 20 code values
    const QImage out = Imaging::colorGrade(noisy, soft);
    EXPECT_LT(spread(out), spread(noisy) * 0.5);
    // The edge stays as sharp: the columns beside it keep their difference.
    const int left = out.pixelColor(98, 50).red(), right = out.pixelColor(101, 50).red();
    EXPECT_GT(right - left, 110);
    ColorPreset none;
    none.softness = 0;
    EXPECT_LE(maxDifference(Imaging::colorGrade(noisy, none), noisy), 1);
}

TEST(ImagingGrade, NamedEffects)
{
    ColorPreset noir;
    noir.effect = QStringLiteral("CIPhotoEffectNoir");
    ColorPreset instant;
    instant.effect = QStringLiteral("CIPhotoEffectInstant");
    ColorPreset fade;
    fade.effect = QStringLiteral("CIPhotoEffectFade");
    const QColor orange(200, 90, 40);
    const QColor n = graded(orange, noir);
    EXPECT_EQ(n.red(), n.green());
    EXPECT_EQ(n.green(), n.blue());
    // More contrast than the plain grey: a dark grey gets darker, a light one lighter.
    EXPECT_LT(graded(QColor(60, 60, 60), noir).red(), 55);
    EXPECT_GT(graded(QColor(200, 200, 200), noir).red(), 205);
    // Instant: lifted, bluish black; warm white.
    const QColor black = graded(Qt::black, instant), white = graded(Qt::white, instant);
    EXPECT_GT(black.red(), 8);
    EXPECT_GT(black.blue(), black.red());
    EXPECT_GT(white.red(), white.blue() + 20);
    // Fade: less colour, lifted black, lowered white.
    const QColor faded = graded(orange, fade);
    EXPECT_LT(faded.red() - faded.blue(), orange.red() - orange.blue());
    EXPECT_GT(graded(Qt::black, fade).red(), 20);
    EXPECT_LT(graded(Qt::white, fade).red(), 240);
    // Names are exact; an unknown one is skipped and the rest of the chain still works.
    ColorPreset lower = noir;
    lower.effect = QStringLiteral("ciphotoeffectnoir");
    EXPECT_EQ(graded(orange, lower), orange);
    ColorPreset unknown;
    unknown.effect = QStringLiteral("CIPhotoEffectNowhere");
    unknown.exposure = 1;
    const int doubled = toCode(toLinear(77) * 2);
    EXPECT_TRUE(near(graded(QColor(77, 77, 77), unknown), QColor(doubled, doubled, doubled), 3));
    EXPECT_EQ(Imaging::knownEffects(),
              (QList<QString>{QStringLiteral("CIPhotoEffectNoir"), QStringLiteral("CIPhotoEffectInstant"),
                              QStringLiteral("CIPhotoEffectFade")}));
}

TEST(ImagingGrade, VignetteDarkensTowardTheCornersOfTheBounds)
{
    const QImage flat = solid(3000, 2000, QColor(188, 188, 188)); // linear 0.5
    ColorPreset v;
    v.vignette = 1; // radius 0.7 × 3000 = 2100
    const QImage out = Imaging::colorGrade(flat, v);
    EXPECT_TRUE(near(out.pixelColor(1500, 1000), QColor(188, 188, 188), 3));
    // The corner is 1803 px from the centre: cos⁴ fall-off 1 / (1 + (1803/2100)²)².
    const double q = (1500.0 * 1500 + 1000.0 * 1000) / (2100.0 * 2100);
    const int corner = toCode(0.5 / ((1 + q) * (1 + q)));
    EXPECT_NEAR(out.pixelColor(0, 0).red(), corner, 3);
    EXPECT_LT(out.pixelColor(0, 1000).red(), out.pixelColor(750, 1000).red());
    // Grading a part with the whole picture's bounds gives the same pixels.
    const QImage part = flat.copy(2000, 1200, 400, 300);
    const QImage gradedPart = Imaging::colorGrade(part, v, QRectF(-2000, -1200, 3000, 2000));
    EXPECT_LE(maxDifference(gradedPart, out.copy(2000, 1200, 400, 300)), 1);
    for (double off : {0.0, -0.2}) {
        ColorPreset none;
        none.vignette = off;
        EXPECT_EQ(Imaging::colorGrade(part, none).pixelColor(0, 0), part.pixelColor(0, 0));
    }
}

TEST(ImagingGrade, BuiltInPresetsMoveColoursTheirWay)
{
    const QImage photo = astronaut();
    for (const ColorPreset &preset : ColorPreset::defaults()) {
        const QImage out = Imaging::colorGrade(photo, preset);
        ASSERT_EQ(out.size(), photo.size());
        out.save(outputDir() + QStringLiteral("/preset-%1.png").arg(preset.name));
        if (preset.changesColor()) {
            EXPECT_GT(maxDifference(out, photo), 8) << preset.name.toStdString();
        }
    }
}

namespace {

double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

// The steps run in their fixed order: a preset that sets two of them grades like the earlier
// step's preset followed by the later one's, not the other way round. (The steps are chosen
// so that no colour leaves the range between them: the grade keeps out-of-range values
// from one step to the next, as the platform's filters do, which two passes cannot.)
TEST(ImagingGrade, StepsRunInTheirOrder)
{
    struct Case {
        const char *what;
        std::function<void(ColorPreset &)> earlier, later;
    };
    const Case cases[] = {
        {"exposure, then contrast", [](ColorPreset &p) { p.exposure = 1; }, [](ColorPreset &p) { p.contrast = 1.6; }},
        {"saturation, then white balance", [](ColorPreset &p) { p.saturation = 0; },
         [](ColorPreset &p) { p.warmth = 3500; }},
        {"contrast, then highlights", [](ColorPreset &p) { p.contrast = 0.6; },
         [](ColorPreset &p) { p.highlights = 0.2; }},
        {"exposure, then shadows", [](ColorPreset &p) { p.exposure = -1.5; }, [](ColorPreset &p) { p.shadows = 1; }},
        {"contrast, then the effect", [](ColorPreset &p) { p.contrast = 0.5; },
         [](ColorPreset &p) { p.effect = QStringLiteral("CIPhotoEffectNoir"); }},
        {"the effect, then the vignette", [](ColorPreset &p) { p.effect = QStringLiteral("CIPhotoEffectInstant"); },
         [](ColorPreset &p) { p.vignette = 2; }},
    };
    const QImage photo = astronaut();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ColorPreset first, second, both;
        c.earlier(first);
        c.later(second);
        c.earlier(both);
        c.later(both);
        const QImage combined = Imaging::colorGrade(photo, both);
        const QImage inOrder = Imaging::colorGrade(Imaging::colorGrade(photo, first), second);
        const QImage reversed = Imaging::colorGrade(Imaging::colorGrade(photo, second), first);
        const double same = meanDifference(combined, inOrder), other = meanDifference(combined, reversed);
        EXPECT_LT(same, 1.5);
        EXPECT_GT(other, 3 * same + 1.5) << same << " against " << other;
    }
    // The effect comes after the white balance: a warm Noir is still grey.
    ColorPreset warmNoir;
    warmNoir.warmth = 3000;
    warmNoir.effect = QStringLiteral("CIPhotoEffectNoir");
    const QColor c = graded(QColor(200, 120, 60), warmNoir);
    EXPECT_LE(std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}), 2);
}
