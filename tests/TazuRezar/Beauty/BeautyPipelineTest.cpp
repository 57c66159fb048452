/*
 * Checks the beauty effects from single kernels up to whole filtered pictures. The first tests
 * compare kernels with slow double-precision formulas written out here; the next ones run the full
 * pipeline on synthetic faces and look at which stages ran, which pixels changed and when the
 * input comes back as it is. The last group holds the fast paths to the plain ones, several of
 * them bit for bit. Kernels work on three-channel float pictures in linear light, while the
 * pipeline takes and returns QImage. One test swaps the face detector for the whole process and
 * has to take its own out again.
 */
#include "Beauty/Beauty.h"
#include "Beauty/BeautyGeometry.h"
#include "Beauty/BeautyFaceModel.h"
#include "Beauty/BeautyLinear.h"
#include "Beauty/HotPath/BeautyHotKernels.h"
#include "Imaging/Imaging.h"
#include "Render/RenderFiltered.h"
#include "SyntheticFace.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <random>

using BeautyEngine::Quality;

namespace {

// The fixed seed gives the same picture on each run, so a failure can be repeated. The range
// matters to the callers: a narrow one keeps neighbours alike, a wide one makes them differ
// strongly.
cv::Mat randomImage(int w, int h, unsigned seed, float lo = 0.05f, float hi = 0.9f)
{
    cv::Mat m(h, w, CV_32FC3);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(lo, hi);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at<cv::Vec3f>(y, x) = cv::Vec3f(u(rng), u(rng), u(rng));
    return m;
}

double maxDiff(const cv::Mat &a, const cv::Mat &b)
{
    cv::Mat d;
    cv::absdiff(a, b, d);
    double lo = 0, hi = 0;
    // reshape(1) lays the three channels side by side as one, so the result is the largest
    // difference in any channel of any pixel.
    cv::minMaxLoc(d.reshape(1), &lo, &hi);
    return hi;
}

// Smooth step from 0 at e0 to 1 at e1, flat outside. The two edges must differ, or the division
// has no meaning. Halfway, as with 0.0725 between 0.035 and 0.11, t is 0.5 and so is the result.
double ss(double e0, double e1, double x)
{
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}
// The sRGB curve from linear light to stored values: 0.5 becomes about 0.735. Negative input takes
// the straight part, so the power never sees it.
double enc(double v) { return v < 0.0031308 ? 12.92 * v : 1.055 * std::pow(std::max(v, 0.0), 1 / 2.4) - 0.055; }
double dec(double v) { return v < 0.04045 ? v / 12.92 : std::pow((std::max(v, 0.0) + 0.055) / 1.055, 2.4); }

// Double-precision references of the kernels, written from their formulas.
cv::Vec3d refSoften(cv::Vec3d o, cv::Vec3d b, double k)
{
    // The difference from the smoothed base is split into its luminance l and the colour that
    // remains, d − l, because the two are reduced by different amounts: at k = 1 half of the
    // luminance goes (0.40 + 0.10) and 60 % of the colour.
    const cv::Vec3d d = o - b;
    const double l = 0.2126 * d[0] + 0.7152 * d[1] + 0.0722 * d[2];
    const double edge = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
    // Strong detail is taken for a real edge and kept. Up to a difference of 0.035 the reduction
    // works in full, at 0.0725 by half, and from 0.11 on not at all, judged by the largest
    // channel.
    const double protect = 1 - ss(0.035, 0.11, edge);
    cv::Vec3d out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::clamp(o[i] - (l * (0.40 + 0.10 * k * k) + (d[i] - l) * 0.60) * k * protect, 0.0, 1.0);
    return out;
}

cv::Vec3d refGlow(cv::Vec3d o, double k)
{
    // All channels share one factor, taken from the largest channel m, so their ratios stay as
    // they were and bright pixels gain less. At k = 1, g is about 1.866: with m = 0.5 the largest
    // channel rises to 0.651, with m = 1 it stays at 1.
    const double g = std::exp2(0.9 * k), m = std::max({o[0], o[1], o[2]});
    cv::Vec3d out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::clamp(o[i] * g / (1 + m * (g - 1)), 0.0, 1.0);
    return out;
}

cv::Vec3d refTeeth(cv::Vec3d o, double k)
{
    // The colour shift works on sRGB values, so the pixel is encoded first and decoded again
    // before the gain.
    const double r = enc(o[0]), g = enc(o[1]), b = enc(o[2]);
    // Green moves towards red, then blue towards a mix of red and the new green, so the order of
    // these two lines matters. The max lets a channel rise but not fall. For (0.8, 0.7, 0.5) at k
    // = 1 green becomes 0.748, the mix 0.766 and blue 0.660.
    const double g2 = g + (std::max(g, r) - g) * 0.48 * k;
    const double b2 = b + (std::max(b, 0.35 * r + 0.65 * g2) - b) * 0.60 * k;
    const cv::Vec3d n(dec(r), dec(g2), dec(b2));
    // The brightening has the same form as in refGlow, but with a far smaller gain of 2^0.15,
    // about 1.11.
    const double gain = std::exp2(0.15 * k), m = std::max({n[0], n[1], n[2]});
    cv::Vec3d out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::clamp(n[i] * gain / (1 + m * (gain - 1)), 0.0, 1.0);
    return out;
}

cv::Vec3d refBase(const cv::Mat &img, int x, int y, int s)
{
    // An edge-keeping mean over 5 × 5 taps that lie s pixels apart: s = 2 reaches 4 pixels each
    // way with no more taps than s = 1. Taps beyond the border repeat the border pixel.
    const cv::Vec3d c = img.at<cv::Vec3f>(y, x);
    cv::Vec3d sum(0, 0, 0);
    double w = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int xx = std::clamp(x + dx * s, 0, img.cols - 1), yy = std::clamp(y + dy * s, 0, img.rows - 1);
            const cv::Vec3d n = img.at<cv::Vec3f>(yy, xx);
            const cv::Vec3d d = n - c;
            // The first factor falls with the distance in taps, not in pixels, so the spacing does
            // not change it; the second falls with the colour difference. The middle tap weighs 1,
            // which keeps the sum of the weights clear of zero.
            const double wt = std::exp(-(dx * dx + dy * dy) / 3.0) * std::exp(-d.dot(d) / 0.012);
            sum += wt * n;
            w += wt;
        }
    return sum / std::max(w, 0.0001);
}

// Largest error of a kernel's result against a reference. The reference is called with the row
// first, while refBase takes x first, so the callers' lambdas swap the two.
template <typename Ref>
double worst(const cv::Mat &got, const cv::Mat &in, Ref ref)
{
    double worst = 0;
    for (int y = 0; y < in.rows; ++y)
        for (int x = 0; x < in.cols; ++x) {
            const cv::Vec3d r = ref(y, x);
            const cv::Vec3f g = got.at<cv::Vec3f>(y, x);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(double(g[c]) - r[c]));
        }
    return worst;
}

// Gives each feature the same level, reshaping included, so that a test can reach all stages at
// once. A feature added to allCases joins these tests by itself, and its stage then has to be
// listed in the trace test.
BeautySettings allLevels(double level, bool makeup)
{
    BeautySettings s;
    s.enabled = true;
    s.makeupEnabled = makeup;
    for (BeautyFeature f : BeautyFeature::allCases())
        s.setLevel(f, level);
    return s;
}

// A skin-like picture with texture, spots and a hard edge.
cv::Mat texturedPicture(int w, int h, unsigned seed)
{
    cv::Mat m(h, w, CV_32FC3);
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0, 0.02f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The step from 0.55 to 0.2 at half the width is far above what the skin base averages
            // across, so both sides must stay apart there.
            const float base = x < w / 2 ? 0.55f : 0.2f;
            // Single dark pixels, such as (3, 5), (20, 5) and (3, 18), stand for small spots.
            const float spot = (x % 17 == 3 && y % 13 == 5) ? -0.12f : 0.0f;
            m.at<cv::Vec3f>(y, x) = cv::Vec3f(std::clamp(base + 0.1f * y / h + spot + noise(rng), 0.0f, 1.0f),
                                              std::clamp(0.8f * base + spot + noise(rng), 0.0f, 1.0f),
                                              std::clamp(0.6f * base + spot + noise(rng), 0.0f, 1.0f));
        }
    return m;
}

} // namespace

TEST(BeautyKernels, MatchADoublePrecisionReference)
{
    const cv::Mat o = randomImage(24, 20, 1), b = randomImage(24, 20, 2);
    for (double k : {0.3, 1.0}) {
        EXPECT_LT(worst(BeautyEngine::kernels::skinSoften(o, b, k), o,
                        [&](int y, int x) { return refSoften(o.at<cv::Vec3f>(y, x), b.at<cv::Vec3f>(y, x), k); }),
                  1e-5);
        EXPECT_LT(worst(BeautyEngine::kernels::skinGlow(o, k), o, [&](int y, int x) { return refGlow(o.at<cv::Vec3f>(y, x), k); }),
                  1e-5);
        // The teeth go through the sRGB curve and back in single precision, and their bound is ten
        // times wider than that of the others.
        EXPECT_LT(worst(BeautyEngine::kernels::naturalTeeth(o, k), o,
                        [&](int y, int x) { return refTeeth(o.at<cv::Vec3f>(y, x), k); }),
                  1e-4);
    }
    // Values within 0.05 of each other keep all 25 taps in play: the largest possible d·d is 3 ·
    // 0.0025 = 0.0075, which still leaves a colour weight of about 0.54. With the wide range used
    // above, many taps would hardly count.
    const cv::Mat smooth = randomImage(24, 20, 3, 0.4f, 0.45f);
    EXPECT_LT(worst(BeautyEngine::kernels::skinBase(smooth, 2), smooth, [&](int y, int x) { return refBase(smooth, x, y, 2); }),
              1e-5);
}

TEST(BeautyKernels, EdgeCasesOfTheirFormulas)
{
    // skinBase keeps a flat picture and barely lets a neighbour 0.2 away in.
    const cv::Mat flat(9, 9, CV_32FC3, cv::Scalar(0.4, 0.3, 0.2));
    EXPECT_LT(maxDiff(BeautyEngine::kernels::skinBase(flat, 1), flat), 1e-6);
    // Arithmetic on the weight, without a kernel call: 0.2 in each of the three channels makes d·d
    // = 0.12 and the weight e^−10, about 0.000045.
    EXPECT_LT(std::exp(-3 * 0.04 / 0.012), 0.0001);
    // skinGlow: a largest channel of 1 stays at 1; no gain above 2^0.9.
    cv::Mat px(1, 2, CV_32FC3);
    px.at<cv::Vec3f>(0, 0) = cv::Vec3f(1, 0.5f, 0.2f);
    px.at<cv::Vec3f>(0, 1) = cv::Vec3f(0.01f, 0.01f, 0.01f);
    const cv::Mat glow = BeautyEngine::kernels::skinGlow(px, 1);
    EXPECT_FLOAT_EQ(glow.at<cv::Vec3f>(0, 0)[0], 1);
    EXPECT_LE(glow.at<cv::Vec3f>(0, 1)[0], 0.01f * std::exp2(0.9f) + 1e-6f);
    // liveSkin: the tone itself weighs 1 at both exclusions.
    cv::Mat skin(1, 1, CV_32FC3, cv::Scalar(dec(0.8), dec(0.6), dec(0.5)));
    // The picture is linear and the tone is given in sRGB values, which is why the same colour is
    // written through dec() in one and directly in the other.
    for (double x : {0.0, 1.0})
        EXPECT_NEAR(BeautyEngine::kernels::liveSkin(skin, cv::Vec3f(0.8f, 0.6f, 0.5f), x).at<float>(0, 0), 1, 1e-4);
    // skinToneBalance: unchanged where coverage is thin; gain within ±0.14 EV.
    const cv::Mat o = randomImage(4, 4, 5);
    const cv::Mat thin(4, 4, CV_32FC1, cv::Scalar(0.02));
    // With a coverage of 0.02 the pixels must come back without the slightest change, hence 0 and
    // not a small bound.
    EXPECT_EQ(maxDiff(BeautyEngine::kernels::skinToneBalance(o, o, thin, o, thin, 1), o), 0);
    const cv::Mat full(4, 4, CV_32FC1, cv::Scalar(1));
    const cv::Mat dark(4, 4, CV_32FC3, cv::Scalar(0.01, 0.01, 0.01)), bright(4, 4, CV_32FC3, cv::Scalar(0.9, 0.9, 0.9));
    // The near surroundings are 0.01 and the wide ones 0.9, a ratio of 90 or about 6.5 EV, so the
    // gain runs into its limit: 2^0.14 is about 1.102. The picture ends at 0.9, which becomes at
    // most 0.992, so clamping at 1 cannot disturb the ratio.
    const cv::Mat lifted = BeautyEngine::kernels::skinToneBalance(o, dark, full, bright, full, 1);
    EXPECT_NEAR(lifted.at<cv::Vec3f>(0, 0)[0] / o.at<cv::Vec3f>(0, 0)[0], std::exp2(0.14), 1e-4);
}

TEST(BeautyKernels, StrengthRule)
{
    const cv::Mat img = randomImage(16, 16, 7);
    // For a strength of zero, below zero or not finite, each function hands back its input.
    // Comparing the data pointers proves that nothing was copied, which equal pixels would not.
    // Infinity belongs to this group and is not treated as a very large strength.
    for (double k : {0.0, -1.0, double(std::nan("")), double(INFINITY)}) {
        EXPECT_EQ(BeautyEngine::evenTone(img, k, 100).data, img.data);
        EXPECT_EQ(BeautyEngine::softenSkinTexture(img, k, 100).data, img.data);
        EXPECT_EQ(BeautyEngine::balanceSkinTone(img, cv::Mat::ones(16, 16, CV_32FC1), k, 100).data, img.data);
        EXPECT_EQ(BeautyEngine::brightenSkin(img, k).data, img.data);
    }
    // A finite strength above 1 is limited to 1 instead of being refused.
    EXPECT_EQ(maxDiff(BeautyEngine::brightenSkin(img, 1.7), BeautyEngine::brightenSkin(img, 1)), 0);
}

TEST(BeautySkin, SamplePointsAndTone)
{
    const QSize size(400, 400);
    BeautyFace face = synthetic::face(size);
    EXPECT_EQ(BeautyEngine::skinSamplePoints(face, size).size(), 2);
    const QImage pic = synthetic::picture(size, {face});
    const cv::Mat lin = BeautyEngine::linear::toLinear(pic, cv::Rect(0, 0, 400, 400));
    const auto tone = BeautyEngine::skinTone(lin, face, size);
    ASSERT_TRUE(tone.has_value());
    // The tone comes out in sRGB values although the picture passed in is linear: 214 / 255 is
    // 0.839, and the bound of 0.02 is about 5 steps of 255.
    EXPECT_NEAR((*tone)[0], 214 / 255.0, 0.02);
    BeautyFace two = face;
    // Two points make no lip outline, so there is no place to sample the skin, and the list is
    // empty rather than partly filled.
    two.outerLips = two.outerLips.mid(0, 2);
    EXPECT_TRUE(BeautyEngine::skinSamplePoints(two, size).isEmpty());
    // A blue-lit face has no tone.
    QImage blue(size, QImage::Format_RGB32);
    blue.fill(QColor(120, 140, 200));
    EXPECT_FALSE(BeautyEngine::skinTone(BeautyEngine::linear::toLinear(blue, cv::Rect(0, 0, 400, 400)), face, size));
    // At the border: both patches outside give nothing.
    BeautyFace off = face;
    // Coordinates are fractions of the picture, so adding 2 moves the points two whole widths to
    // the right, beyond any patch that could still touch the picture.
    for (auto *l : {&off.leftEye, &off.rightEye, &off.outerLips})
        for (QPointF &p : *l)
            p += QPointF(2, 0);
    EXPECT_FALSE(BeautyEngine::skinTone(lin, off, size));
}

TEST(BeautyPipeline, InactiveSettingsOrNoFacesReturnTheInputItself)
{
    const QSize size(300, 300);
    const BeautyFace face = synthetic::face(size);
    const QImage pic = synthetic::picture(size, {face});
    BeautySettings off = allLevels(1, true);
    off.enabled = false;
    // Equal cache keys mean that the result shares the input's data. Comparing pixels would also
    // pass for a needless copy.
    EXPECT_EQ(BeautyEngine::apply(pic, off, {face}, Quality::live).cacheKey(), pic.cacheKey());
    EXPECT_EQ(BeautyEngine::apply(pic, allLevels(1, true), {}, Quality::live).cacheKey(), pic.cacheKey());
}

TEST(BeautyPipeline, StageTracesPerSettings)
{
    const QSize size(400, 400);
    const BeautyFace closed = synthetic::face(size, 0.5, 0.5, 0.45, 0);
    const BeautyFace open = synthetic::face(size, 0.5, 0.5, 0.45, 1);
    // Runs the pipeline and collects the label of each stage as the trace reports it. The pictures
    // handed to the trace are ignored; the labels and their order are the result.
    auto labels = [&](const BeautySettings &s, const BeautyFace &f, Quality q = Quality::live) {
        QStringList out;
        BeautyEngine::apply(synthetic::picture(size, {f}), s, {f}, q,
                            [&](const QString &label, const QImage &) { out << label; });
        return out;
    };
    QStringList all;
    for (const char *l : {"01-blemish", "01b-nasolabial", "02-smoothing", "02b-shine", "03-skin-light", "03b-tone-balance", "03c-rosy", "04-under-eye", "05-contour", "05b-nose-shadow", "05c-highlighter", "06-eyeshadow", "06b-eyelid-crease", "07-eyeliner", "07b-mascara", "08-brows", "09-eye-light", "09b-iris", "10-teeth", "11-lipstick", "11b-lip-gloss", "12-blush", "13-reshape"})
        all << QString::fromLatin1(l);
    // The order is part of the check, since each stage works on what the one before it left.
    EXPECT_EQ(labels(allLevels(1, true), open), all);
    // A closed mouth shows no teeth, so that stage drops out of the trace instead of running
    // without effect.
    QStringList noTeeth = all;
    noTeeth.removeAll(QStringLiteral("10-teeth"));
    EXPECT_EQ(labels(allLevels(1, true), closed), noTeeth);
    BeautySettings shape;
    shape.enabled = true;
    shape.slimFace = 1;
    EXPECT_EQ(labels(shape, closed), QStringList{QStringLiteral("13-reshape")});
    BeautySettings nan;
    nan.enabled = true;
    // A level that is not a number counts as off: smoothing leaves no label, and the blush beside
    // it still runs.
    nan.smoothing = std::nan("");
    nan.blush = 0.5;
    EXPECT_EQ(labels(nan, closed), QStringList{QStringLiteral("12-blush")});
}

TEST(BeautyPipeline, FaceWithoutSkinSampleKeepsItsSkinUnderStill)
{
    const QSize size(300, 300);
    const BeautyFace face = synthetic::face(size);
    QImage blue(size, QImage::Format_RGB32);
    blue.fill(QColor(90, 110, 200)); // not skin-like: no sample, so a black skin mask
    BeautySettings s;
    s.enabled = true;
    s.smoothing = 1;
    QStringList traced;
    const QImage out = BeautyEngine::apply(blue, s, {face}, Quality::still,
                                           [&](const QString &l, const QImage &) { traced << l; });
    // The stage does run and is traced, but under a mask of zeros, so the picture afterwards
    // equals the input pixel for pixel.
    EXPECT_EQ(traced, QStringList{QStringLiteral("02-smoothing")});
    EXPECT_EQ(out.convertToFormat(QImage::Format_RGB32), blue);
}

TEST(BeautyPipeline, PixelsOutsideTheFaceRegionAreUntouched)
{
    const QSize size(800, 600);
    const BeautyFace face = synthetic::face(size, 0.3, 0.5, 0.2, 1);
    const QImage pic = synthetic::picture(size, {face});
    const QImage out = BeautyEngine::apply(pic, allLevels(1, true), {face}, Quality::still);
    // The region depends on the quality, so it has to be asked for with the one the picture was
    // made with.
    const cv::Rect region = BeautyEngine::faceRegion(face, size, Quality::still);
    int changedInside = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const bool inside = region.contains(cv::Point(x, y));
            const bool same = pic.pixel(x, y) == out.pixel(x, y);
            if (!inside)
                ASSERT_TRUE(same) << x << "," << y;
            else if (!same)
                ++changedInside;
        }
    // Without this a pipeline that did nothing would pass the check above.
    EXPECT_GT(changedInside, 1000);
}

TEST(BeautyPipeline, LooksGoByRankFromTheLeft)
{
    const QSize size(800, 400);
    const BeautyFace right = synthetic::face(size, 0.72, 0.5, 0.25);
    const BeautyFace left = synthetic::face(size, 0.28, 0.5, 0.25);
    // The right face comes first in the list on purpose: a look is stored by rank from the left,
    // so rank 0 must reach the second entry.
    const QImage pic = synthetic::picture(size, {right, left});
    const auto looks = BeautyMakeupLook::looks();
    // looks[1] is read below, so a shorter list has to end the test here.
    ASSERT_GE(looks.size(), 2);
    BeautySettings s;
    s.enabled = true;
    s.setLook(looks[1].name, 0); // the leftmost face
    s.setLook(QStringLiteral("no such look"), 1);
    const QImage out = BeautyEngine::apply(pic, s, {right, left}, Quality::live);
    // The left face (second in detection order) changed; the unknown look gives the shared
    // settings, which have no levels, so the right face is unchanged.
    auto changed = [&](const BeautyFace &f) {
        // Counts changed pixels within one face's own region. The expected 0 for the right face
        // holds as long as the left face's changes do not reach into that region, hence the wide
        // picture and the small faces.
        const cv::Rect r = BeautyEngine::faceRegion(f, size, Quality::live);
        int n = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                n += pic.pixel(x, y) != out.pixel(x, y);
        return n;
    };
    EXPECT_GT(changed(left), 100);
    EXPECT_EQ(changed(right), 0);
}

TEST(BeautyGeometry, RefusalsAndEyeEnlargement)
{
    const QSize size(600, 600);
    BeautyFace face = synthetic::face(size);
    BeautySettings s;
    s.eyeEnlargement = 1;
    // A null field means that nothing is to be moved. That is the answer when no shape level is
    // set, when the face's reshape strength is 0, when the contour has just seven points and when
    // the mouth does not lie where an upright face has it.
    EXPECT_EQ(BeautyGeometry::field(size, face, BeautySettings()), nullptr);
    BeautyFace profile = face;
    profile.reshapeStrength = 0;
    EXPECT_EQ(BeautyGeometry::field(size, profile, s), nullptr);
    BeautyFace shortContour = face;
    shortContour.contour = shortContour.contour.mid(0, 7);
    EXPECT_EQ(BeautyGeometry::field(size, shortContour, s), nullptr);
    BeautyFace upsideDown = face;
    // y points up, so this raises the mouth by 0.3 of the picture's height while the eyes stay
    // where they are.
    for (QPointF &p : upsideDown.outerLips)
        p.setY(p.y() + 0.3);
    EXPECT_EQ(BeautyGeometry::field(size, upsideDown, s), nullptr);
    const auto f = BeautyGeometry::field(size, face, s);
    ASSERT_NE(f, nullptr);
    // The field works in pixels with y pointing up, so the eye's y is scaled without being turned
    // round, unlike in a lookup by row.
    const QPointF eye(BeautyEngine::center(face.leftEye).x() * 600, BeautyEngine::center(face.leftEye).y() * 600);
    const QPointF atCentre = BeautyGeometry::displacement(*f, eye);
    EXPECT_LT(std::hypot(atCentre.x(), atCentre.y()), 1e-9);
    // Near the centre an output pixel at distance r shows the input at r · (1 − 0.2 · support).
    const QPointF near = BeautyGeometry::displacement(*f, eye + QPointF(2, 0));
    // Two pixels from the centre the support is still nearly 1, so the shift is close to −0.4: the
    // output shows what lay 1.6 pixels from the centre, which makes the eye larger.
    EXPECT_NEAR(near.x(), -0.2 * 2, 0.02);
    // Full strength everywhere never moves a pixel by more than 9 % of the face width.
    BeautySettings all = allLevels(1, false);
    const auto g = BeautyGeometry::field(size, face, all);
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 600; x += 7) {
            const QPointF d = BeautyGeometry::displacement(*g, QPointF(x, y));
            // 0.96 · 0.4 · 600 = 230.4 pixels is the face width, so 9 % of it allows about 20.7
            // pixels. The limit holds for all shape features together, not for each alone.
            EXPECT_LE(std::hypot(d.x(), d.y()), 0.09 * 0.96 * 0.4 * 600 + 1e-6);
        }
}

TEST(ImagingFiltered, MirrorSwapsColumnsAtTheSameSizeAndANullPictureStaysNull)
{
    QImage img(4, 2, QImage::Format_RGB32);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            img.setPixel(x, y, qRgb(60 * x, 10, 200 - 40 * x));
    ColorPreset neutral;
    const QImage out = Imaging::filtered(img, neutral, true);
    ASSERT_EQ(out.size(), img.size());
    // The mask leaves out the alpha byte, so the check is on colour alone.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(out.pixel(x, 0) & 0xFFFFFF, img.pixel(3 - x, 0) & 0xFFFFFF);
    EXPECT_TRUE(Imaging::filtered(QImage(), neutral, false).isNull());
}

TEST(ImagingFiltered, FixtureWithNaturalSettingsAndEverythingAtOne)
{
    const QImage photo(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png"));
    ASSERT_FALSE(photo.isNull());
    ColorPreset natural;
    natural.beauty = BeautySettings::natural();
    const QImage a = Imaging::filtered(photo, natural, false);
    ColorPreset all;
    BeautySettings s = allLevels(1, true);
    s.lipFinish = BeautyLipFinish::ombre;
    all.beauty = s;
    const QImage b = Imaging::filtered(photo, all, false);
    // QImage comparison takes the format into account, so the photo is converted first; otherwise
    // a mere change of format would pass for an effect.
    EXPECT_NE(a, photo.convertToFormat(a.format()));
    EXPECT_NE(b, a);
    Screenshot::saveImage(a, QStringLiteral("Beauty/astronaut-natural"));
    Screenshot::saveImage(b, QStringLiteral("Beauty/astronaut-all-levels"));
}

TEST(BeautyPipeline, FacesAtTheBorderAndTinyPicturesDoNotBreak)
{
    struct Case {
        QSize size;
        double cx, cy, width;
    };
    // The faces hang over the left and the bottom edge, have their centre outside the picture, or
    // lie in pictures of 24 × 18 and of one pixel. Masks, blurs and regions are then cut short or
    // empty, and the run must still end with a picture of the same size.
    for (const Case &c : {Case{{400, 300}, 0.02, 0.5, 0.4}, Case{{400, 300}, 0.5, 0.98, 0.5}, Case{{400, 300}, 1.1, 0.5, 0.3},
                          Case{{24, 18}, 0.5, 0.5, 0.6}, Case{{1, 1}, 0.5, 0.5, 1.0}}) {
        const BeautyFace face = synthetic::face(c.size, c.cx, c.cy, c.width, 1);
        const QImage pic = synthetic::picture(c.size, {face});
        for (Quality q : {Quality::live, Quality::still}) {
            const QImage out = BeautyEngine::apply(pic, allLevels(1, true), {face}, q);
            EXPECT_EQ(out.size(), pic.size());
        }
    }
}

namespace {

// Stands in for the real detector and finds no faces, so the filter has nothing to work on and the
// number of calls is what counts.
class CountingDetector : public BeautyEngine::FaceDetector {
public:
    int calls = 0;
    std::optional<QList<BeautyEngine::Observation>> detect(const QImage &) override
    {
        ++calls;
        return QList<BeautyEngine::Observation>{};
    }
};

} // namespace

TEST(ImagingFiltered, AnalysesFacesOnlyForActiveBeauty)
{
    auto detector = std::make_shared<CountingDetector>();
    BeautyEngine::setDetectorForTesting(detector);
    // An analysis kept from an earlier picture could answer in place of the detector and spoil the
    // count.
    BeautyEngine::clearCache();
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::gray);
    ColorPreset noBeauty;
    noBeauty.exposure = 0.2;
    Imaging::filtered(img, noBeauty, false);
    ColorPreset switchedOff = noBeauty;
    BeautySettings off = allLevels(1, true);
    off.enabled = false;
    switchedOff.beauty = off;
    Imaging::filtered(img, switchedOff, false);
    // One check covers both pictures before it: without beauty settings, and with full levels but
    // the switch off, no analysis may be made.
    EXPECT_EQ(detector->calls, 0);
    ColorPreset on = noBeauty;
    on.beauty = allLevels(0.5, true);
    Imaging::filtered(img, on, false);
    EXPECT_EQ(detector->calls, 1);
    // The detector is set for the whole process, so later tests would get the counting one if it
    // stayed. The checks above are EXPECTs, which let the test go on to this line even after a
    // failure.
    BeautyEngine::setDetectorForTesting(nullptr);
}

TEST(BeautyPipeline, LevelsAboveOneActAsOne)
{
    const QSize size(300, 300);
    const BeautyFace face = synthetic::face(size, 0.5, 0.5, 0.4, 1);
    const QImage pic = synthetic::picture(size, {face});
    BeautySettings one, more;
    one.enabled = more.enabled = true;
    one.lipstick = 1;
    more.lipstick = 1.7;
    // An equal second feature shows that the excess level does not reach over to the others.
    one.blush = more.blush = 0.5;
    // The intensity folds in first and levels are limited to 0…1 by the effective settings; a
    // stored level above 1 gives the same picture as 1.
    EXPECT_EQ(BeautyEngine::apply(pic, one, {face}, Quality::live), BeautyEngine::apply(pic, more, {face}, Quality::live));
}

TEST(BeautyPipeline, FacesApartGiveTheSameResultTogetherAsOneAfterTheOther)
{
    const QSize size(900, 400);
    // The faces take up roughly columns 100 to 260 and 630 to 775, far enough apart to be worked
    // on at the same time. One mouth is open and the other closed, so the two do not run the same
    // stages.
    const BeautyFace left = synthetic::face(size, 0.2, 0.5, 0.18, 1);
    const BeautyFace right = synthetic::face(size, 0.78, 0.5, 0.16, 0);
    const QImage pic = synthetic::picture(size, {left, right});
    const BeautySettings s = allLevels(1, true);
    for (Quality q : {Quality::live, Quality::still}) {
        const QImage together = BeautyEngine::apply(pic, s, {left, right}, q);
        // A trace makes the faces go one after the other.
        const QImage inTurn = BeautyEngine::apply(pic, s, {left, right}, q, [](const QString &, const QImage &) {});
        EXPECT_EQ(together, inTurn);
    }
}

// The fast paths give what the plain formulas give: the vectorised skin base in every copy the
// program carries, the 8-bit encoding, the fused skin weights, the tone-balance gain found on a
// reduced copy and the blur in bands.

TEST(BeautyFastPath, SkinBaseMatchesItsFormulaInEveryCopy)
{
    // Two copies are to be compared below, so the test stops here unless a hot path is present.
    ASSERT_NE(BeautyEngine::faceModel::hotPath(), nullptr);
    const BeautyHotKernels *copies[] = {tazu_beauty_builtin_kernels(), &BeautyEngine::faceModel::kernels()};
    // Widths that are and are not whole vectors, spacings from 1 to beyond the picture's edge.
    for (const cv::Size size : {cv::Size(37, 29), cv::Size(64, 40)}) {
        const cv::Mat img = texturedPicture(size.width, size.height, 7);
        for (int s : {1, 3, 6, 15}) {
            for (const BeautyHotKernels *copy : copies) {
                const cv::Mat got = BeautyEngine::kernels::skinBase(img, s, copy);
                double worst = 0;
                for (int y = 0; y < img.rows; ++y)
                    for (int x = 0; x < img.cols; ++x) {
                        const cv::Vec3d r = refBase(img, x, y, s);
                        for (int c = 0; c < 3; ++c)
                            worst = std::max(worst, std::abs(double(got.at<cv::Vec3f>(y, x)[c]) - r[c]));
                    }
                // The bound is tighter than in the first kernel test, and the hard edge in the
                // picture puts taps with hardly any weight into the sums.
                EXPECT_LT(worst, 2e-6) << size.width << "×" << size.height << " spacing " << s;
            }
        }
    }
}

namespace {

// The skin base of `img` computed by `copy` in the given bands of rows (each band's first row;
// the last ends at the picture's end), on planes padded as the kernel expects them.
cv::Mat skinBaseInBands(const BeautyHotKernels *copy, const cv::Mat &img, int s, const std::vector<int> &starts)
{
    // The outermost taps lie two spacings away, so 2 · s repeated border pixels on each side let
    // the kernel read its grid without checking for the edge.
    const int pad = 2 * s;
    cv::Mat planes[3];
    for (int c = 0; c < 3; ++c) {
        // The 8 further columns on the right leave room for vector reads that run past the last
        // pixel.
        planes[c].create(img.rows + 2 * pad, img.cols + 2 * pad + 8, CV_32FC1);
        for (int y = 0; y < planes[c].rows; ++y)
            for (int x = 0; x < planes[c].cols; ++x)
                planes[c].at<float>(y, x) = img.at<cv::Vec3f>(std::clamp(y - pad, 0, img.rows - 1),
                                                              std::clamp(x - pad, 0, img.cols - 1))[c];
    }
    const float *p[3] = {planes[0].ptr<float>(), planes[1].ptr<float>(), planes[2].ptr<float>()};
    // −7 cannot come out of an average of these pictures, so a row that no band wrote stands out
    // in the comparison.
    cv::Mat out(img.size(), CV_32FC3, cv::Scalar::all(-7));
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const int end = i + 1 < starts.size() ? starts[i + 1] : img.rows;
        // The planes are passed from their padded corner, not from the first pixel, and both
        // strides count floats, not bytes. A band ends before the next one starts: {0, 1, 4} on 10
        // rows gives rows 0, 1 to 3 and 4 to 9.
        copy->skinBaseRows(p, planes[0].step1(), img.cols, s, starts[i], end, out.ptr<float>(), out.step1());
    }
    return out;
}

} // namespace

TEST(BeautyFastPath, SkinBaseGivesTheSameBitsInAnyBandsOfRows)
{
    // The kernel shares work between rows a few spacings apart, so a band's first and last
    // rows, bands thinner than the grid and pictures narrower than a vector must come out as
    // they do from one band over the whole picture.
    const BeautyHotKernels *copies[] = {tazu_beauty_builtin_kernels(), &BeautyEngine::faceModel::kernels()};
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(5, 3), cv::Size(9, 23), cv::Size(37, 29), cv::Size(70, 17)})
        for (int picture = 0; picture < 2; ++picture) {
            // Texture with a hard edge, and noise strong enough that many taps are cut off.
            const cv::Mat img = picture == 0 ? texturedPicture(size.width, size.height, 11)
                                             : randomImage(size.width, size.height, 12, 0, 1);
            for (int s : {1, 2, 3, 5, 9}) {
                std::vector<std::vector<int>> layouts{{0}};
                // Bands of s rows and of s + 1 fall just on and just off the tap spacing, and 2 ·
                // s + 1 is one row more than the grid reaches to one side. Row 0 starts each
                // layout, or the first rows would never be written.
                for (int thickness : {1, 2, s, s + 1, 2 * s + 1}) {
                    std::vector<int> starts;
                    for (int y = 0; y < img.rows; y += thickness)
                        starts.push_back(y);
                    layouts.push_back(starts);
                }
                // Uneven bands, thin and thick next to each other, which the regular layouts above
                // do not give.
                layouts.push_back({0, 1, 4, 5, 13, 14, 15, 22});
                for (const BeautyHotKernels *copy : copies) {
                    const cv::Mat whole = skinBaseInBands(copy, img, s, {0});
                    for (const auto &starts : layouts) {
                        std::vector<int> inside;
                        // Starts beyond the last row are dropped, since such a band would begin
                        // after its end.
                        for (int y : starts)
                            if (y < img.rows)
                                inside.push_back(y);
                        const cv::Mat got = skinBaseInBands(copy, img, s, inside);
                        int differing = 0;
                        // Compares bytes, 12 for the three floats of a pixel, so even 0 and −0
                        // would count as different. It goes row by row and leaves out whatever may
                        // lie between rows.
                        for (int y = 0; y < img.rows; ++y)
                            differing += std::memcmp(got.ptr(y), whole.ptr(y), std::size_t(img.cols) * 12) != 0;
                        EXPECT_EQ(differing, 0) << size.width << "×" << size.height << " picture " << picture
                                                << " spacing " << s << ", " << inside.size() << " bands";
                    }
                    // The engine's own padding and bands give the same.
                    const cv::Mat viaEngine = BeautyEngine::kernels::skinBase(img, s, copy);
                    EXPECT_EQ(cv::norm(viaEngine, whole, cv::NORM_INF), 0) << size.width << "×" << size.height;
                }
            }
        }
}

TEST(BeautyFastPath, EncodingTo8BitsIsTheNearestDecodedValue)
{
    const auto &decode = BeautyEngine::linear::decodeTable();
    // The plain answer to test against: the entry of the decode table closest to v, found by
    // trying all 256. On a tie the strict comparison keeps the lower index.
    auto nearest = [&](float v) {
        int best = 0;
        for (int i = 1; i < 256; ++i)
            if (std::abs(decode[i] - v) < std::abs(decode[best] - v))
                best = i;
        return best;
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<float> values{-1, 0, 1, 2, 1e-9f};
    // Each table value is joined by its neighbouring floats on both sides, where a shortcut that
    // is off by one entry would show first. The list above adds values below 0 and above 1, which
    // must be clamped.
    for (int i = 0; i < 256; ++i)
        values.insert(values.end(), {decode[i], std::nextafter(decode[i], 0.0f), std::nextafter(decode[i], 1.0f)});
    for (int i = 0; i < 20000; ++i)
        values.push_back(u(rng));
    for (float v : values)
        EXPECT_EQ(int(BeautyEngine::linear::encode8(v)), nearest(std::clamp(v, 0.0f, 1.0f))) << v;
    // Decoding and encoding again must give back each of the 256 values, or a pixel that no effect
    // touched could change on its way through the pipeline.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(int(BeautyEngine::linear::encode8(decode[i])), i);
}

TEST(BeautyFastPath, BothSkinWeightsInOnePassAreThoseOfEachExclusion)
{
    const cv::Mat img = texturedPicture(50, 30, 11);
    const cv::Vec3f tone(0.78f, 0.6f, 0.5f);
    cv::Mat strict, tolerant;
    BeautyEngine::kernels::liveSkinBoth(img, tone, strict, tolerant);
    // The shared pass may save time but not change a single weight, so both differences must be
    // exactly 0. The strict weight belongs to exclusion 0 and the tolerant one to exclusion 1.
    EXPECT_EQ(maxDiff(strict, BeautyEngine::kernels::liveSkin(img, tone, 0)), 0);
    EXPECT_EQ(maxDiff(tolerant, BeautyEngine::kernels::liveSkin(img, tone, 1)), 0);
}

TEST(BeautyFastPath, ToneBalanceOnAReducedCopyMatchesTheFullSizeFormula)
{
    // A face-sized skin patch under uneven light.
    const int w = 420, h = 460;
    cv::Mat img(h, w, CV_32FC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The light climbs from 0.35 to 0.75 across the width, with a wave of ±0.05 down the
            // rows that repeats about every 126 rows. That gives the balance both a broad and a
            // finer unevenness to work on.
            const float light = 0.35f + 0.4f * float(x) / w + 0.05f * std::sin(y * 0.05f);
            img.at<cv::Vec3f>(y, x) = cv::Vec3f(light, 0.75f * light, 0.6f * light);
        }
    cv::Mat mask = cv::Mat::zeros(h, w, CV_32FC1);
    cv::ellipse(mask, cv::Point(w / 2, h / 2), cv::Size(150, 190), 0, 0, 360, cv::Scalar(1), -1);
    cv::GaussianBlur(mask, mask, cv::Size(), 12);
    // The two widths give radii of 13.75 and 87.5 pixels, and of 39.6 and 252, so the reduced copy
    // is tried with moderate and with very wide blurs.
    for (double fw : {250.0, 720.0}) {
        const cv::Mat got = BeautyEngine::balanceSkinTone(img, mask, 1, fw);
        cv::Mat mask3;
        cv::merge(std::vector<cv::Mat>{mask, mask, mask}, mask3);
        // The picture is weighted by the mask before it is blurred, and the mask is blurred alike.
        // Dividing one by the other then averages skin alone, without the surroundings leaking in.
        const cv::Mat masked = img.mul(mask3);
        const double r1 = std::max(0.055 * fw, 3.0), r2 = std::max(0.35 * fw, 12.0);
        const cv::Mat full = BeautyEngine::kernels::skinToneBalance(
            img, BeautyEngine::blur(masked, r1), BeautyEngine::blur(mask, r1), BeautyEngine::blur(masked, r2),
            BeautyEngine::blur(mask, r2), 1);
        // Weighted by the mask, as the pipeline blends it.
        cv::Mat d;
        cv::absdiff(got, full, d);
        cv::Mat weighted = d.mul(mask3);
        double lo = 0, hi = 0;
        cv::minMaxLoc(weighted.reshape(1), &lo, &hi);
        // The largest error allowed is about half of 1/255, and the mean one ten times smaller, so
        // a broad tint would fail even where no single pixel stands out.
        EXPECT_LT(hi, 2e-3) << fw;
        EXPECT_LT(cv::mean(weighted)[0], 2e-4) << fw;
        EXPECT_GT(maxDiff(got, img), 0.01) << fw; // it does balance
    }
}

TEST(BeautyFastPath, BlurInBandsGivesTheSamePixelsAsOneCall)
{
    const cv::Mat big = texturedPicture(330, 260, 5);
    // The whole picture, and a view inside it (whose blur reads the pixels around it).
    for (const cv::Mat &img : {big, big(cv::Rect(20, 30, 280, 200))}) {
        // A band needs the rows beyond its own edges as well; if it repeated its border rows
        // instead, seams would appear between bands. A difference of exactly 0 rules that out for
        // each sigma.
        for (double sigma : {0.8, 1.2, 3.0}) {
            cv::Mat one, banded;
            cv::GaussianBlur(img, one, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
            BeautyEngine::gaussianBlur(img, banded, sigma, sigma);
            EXPECT_EQ(maxDiff(one, banded), 0) << sigma;
        }
    }
}
