// The colour kernels of the hot table give, in every copy the program carries, exactly the
// bits their plain float formulas give: at every lane of a block (widths that are and are not
// whole vectors, rows of a larger picture), for values at and just beyond 0 and 1.

#include "Beauty/Beauty.h"
#include "Beauty/BeautyFaceModel.h"
#include "Beauty/BeautyLinear.h"
#include "Beauty/HotPath/BeautyHotKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace L = BeautyEngine::linear;
namespace K = BeautyEngine::kernels;

namespace {

// Random colours in [−0.05, 1.05], every 5th value one of the edges of the encodings.
cv::Mat edgyPicture(int w, int h, unsigned seed)
{
    // Twelve edge values take turns at every 5th value. The last float below 1 and the first above
    // it show whether a clamp sits exactly at 1, and 2 and -0.5 go well past the range of the
    // random draws.
    const float edges[] = {0.0f, -0.0f, 1.0f, std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 2.0f), -1e-6f, 1e-7f,
                           0.0031308f, 2.0f, -0.5f, L::decodeTable()[128], std::nextafter(L::decodeTable()[200], 0.0f)};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.05f, 1.05f);
    cv::Mat m(h, w, CV_32FC3);
    // Counts values, not pixels. As 5 does not divide by 3, the edges move over the channels:
    // value 0 is in channel 0, value 5 in channel 2, value 10 in channel 1.
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c, ++n)
                m.at<cv::Vec3f>(y, x)[c] = n % 5 == 0 ? edges[(n / 5) % std::size(edges)] : u(rng);
    return m;
}

// The part of a larger picture, so that rows are not packed.
cv::Mat inner(const cv::Mat &m, int w, int h)
{
    // A view that shares the pixels of m, so writing to it changes the larger picture. With the 30
    // × 5 pictures used here it has room for w up to 27 and h up to 4.
    return m(cv::Rect(3, 1, w, h));
}

// Smooth step: 0 up to e0, 1 from e1, and a cubic between. For example ss(0.025, 0.09, 0.0575) has
// t = 0.5 and gives 0.25 × 2 = 0.5. The two edges must differ, as their distance is the divisor.
float ss(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
// Float sums depend on their grouping. The tests compare results exactly, so reordering the terms
// here, or in any plain form below, can change the last bit and fail a correct kernel.
float y601(const cv::Vec3f &c)
{
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
}
float y709(const cv::Vec3f &c)
{
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}
float largest(const cv::Vec3f &c)
{
    return std::max({c[0], c[1], c[2]});
}
cv::Vec3f clamp01(cv::Vec3f c)
{
    for (int i = 0; i < 3; ++i)
        c[i] = std::clamp(c[i], 0.0f, 1.0f);
    return c;
}

// The plain float forms, one pixel at a time.
cv::Vec3f plainTone(cv::Vec3f o, cv::Vec3f f, cv::Vec3f t, float k)
{
    // The difference from f is the fine detail of the pixel. Its largest channel drives protect,
    // which is 1 up to 0.025 and 0 from 0.09, so strong detail such as a contour keeps its colour.
    const cv::Vec3f d = o - f;
    const float edge = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
    const float protect = 1 - ss(0.025f, 0.09f, edge);
    const float l = y709(d);
    cv::Vec3f out;
    for (int i = 0; i < 3; ++i) {
        // Splits the detail into a luminance part, of which 8% is removed, and a colour part, of
        // which 40% is. With t equal to f, k = 1 and a grey detail of 0.02, the pixel drops by
        // 0.0016.
        const float noise = 0.08f * l + 0.40f * (d[i] - l);
        out[i] = o[i] + (std::clamp(t[i] - f[i], -0.08f, 0.08f) - noise) * k * protect;
    }
    return clamp01(out);
}

// Takes detail away from o by its distance to b. At k = 1 half of the luminance detail and 60% of
// the colour detail go; k enters the luminance share squared as well, so at 0.3 that share is
// 0.409 before the factor k. From an edge of 0.11 on, nothing is removed.
cv::Vec3f plainSoften(cv::Vec3f o, cv::Vec3f b, float k)
{
    const cv::Vec3f d = o - b;
    const float l = y709(d);
    const float edge = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
    const float protect = 1 - ss(0.035f, 0.11f, edge);
    cv::Vec3f out;
    for (int i = 0; i < 3; ++i)
        out[i] = o[i] - (l * (0.40f + 0.10f * k * k) + (d[i] - l) * 0.60f) * k * protect;
    return clamp01(out);
}

// Raises the channels in which m is darker than l and lowers none. In p, the first pair is the
// brightness ramp of the gate, the second pair the ramp over the defect, then come the slope and
// the upper limit of the lift.
cv::Vec3f plainLift(cv::Vec3f o, cv::Vec3f m, cv::Vec3f l, float k, const float (&p)[6])
{
    const float gate = ss(p[0], p[1], y601(o));
    cv::Vec3f out;
    for (int i = 0; i < 3; ++i) {
        const float defect = std::max(l[i] - m[i], 0.0f);
        // With the blemish numbers a defect of 0.045 passes its ramp in full and lifts by 1.5 ×
        // 0.045 = 0.0675, while one of 0.25 would give 0.375 and is held at 0.30. Strength and
        // gate scale the result after that limit.
        const float lift = std::clamp(p[4] * ss(p[2], p[3], defect) * defect, 0.0f, p[5]) * k * gate;
        out[i] = std::clamp(o[i] + lift, 0.0f, 1.0f);
    }
    return out;
}

// Darkens a pixel that is brighter than its surroundings l, more so when it is pale and bright.
// For a grey 0.8 over a grey 0.735, over is 0.05 and the weight 0.35; at k = 1 each channel moves
// 35% of the way down by 0.0425, to about 0.785.
cv::Vec3f plainShine(cv::Vec3f c, cv::Vec3f l, float k)
{
    const float lum = y601(c), mx = largest(c);
    // The test against 0.001 keeps black and negative pixels from dividing by zero or by a
    // negative maximum; they count as having no saturation.
    const float sat = mx > 0.001f ? (mx - std::min({c[0], c[1], c[2]})) / mx : 0.0f;
    const float over = std::max(0.0f, lum - y601(l) - 0.015f);
    const float pale = std::clamp((0.36f - sat) / 0.30f, 0.0f, 1.0f);
    const float bright = std::clamp((lum - 0.42f) / 0.34f, 0.0f, 1.0f);
    // The floors 0.30 and 0.20 leave a saturated or dark pixel part of the weight, so neither
    // condition can switch the effect off alone. The first factor is full once over reaches 1/7.
    const float weight = std::clamp(7 * over, 0.0f, 1.0f) * (0.30f + (1 - 0.30f) * pale) * (0.20f + (1 - 0.20f) * bright);
    const float t = std::clamp(weight * k, 0.0f, 1.0f);
    cv::Vec3f out;
    for (int i = 0; i < 3; ++i)
        out[i] = c[i] + (std::max(c[i] - 0.85f * over, 0.0f) - c[i]) * t;
    return clamp01(out);
}

// Weights a pixel by how near its encoded colour is to tone, which therefore has to be given
// encoded. xe slides every threshold from its strict end at 0 to its tolerant end at 1.
float plainLiveSkin(cv::Vec3f linear, cv::Vec3f tone, float xe)
{
    const cv::Vec3f rgb(L::enc(linear[0]), L::enc(linear[1]), L::enc(linear[2]));
    const cv::Vec3f d = rgb - tone;
    // The factors of each row add up to 0, so a shift that is equal in all three channels cancels
    // out. What remains is the distance in colour alone; brightness is judged separately by ratio.
    const float cb = d.dot(cv::Vec3f(-0.168736f, -0.331264f, 0.5f)), cr = d.dot(cv::Vec3f(0.5f, -0.418688f, -0.081312f));
    auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
    // The floor of 0.05 bounds the divisor for a very dark tone. At xe = 0 the weight begins at
    // 12% of the tone's brightness and is full at 45%; at xe = 1 these are 4% and 16%, which lets
    // shaded skin through.
    const float ratio = y601(rgb) / std::max(0.05f, y601(tone));
    return (1 - ss(mix(0.055f, 0.14f, xe), mix(0.16f, 0.26f, xe), std::sqrt(cb * cb + cr * cr)))
           * ss(mix(0.12f, 0.04f, xe), mix(0.45f, 0.16f, xe), ratio);
}

// Gives the colour the luminance of the pixel, working on encoded values, then pulls it back into
// 0 to 1 without changing that luminance, and decodes the result.
cv::Vec3f plainColored(cv::Vec3f p, cv::Vec3f color)
{
    auto lum = [](const cv::Vec3f &c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; };
    const float d = lum(cv::Vec3f(L::enc(p[0]), L::enc(p[1]), L::enc(p[2]))) - lum(color);
    cv::Vec3f c(color[0] + d, color[1] + d, color[2] + d);
    // l, n and x are measured once, before either correction, and both steps below use these
    // values. The 1e-6 guards keep near-grey colours, where l almost equals n or x, from dividing
    // by nearly nothing.
    const float l = lum(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    // Shrinks the distances from l until the lowest channel lands on 0. Colour (0.72, 0.24, 0.35)
    // on a pixel of luminance 0.1 shifts to about (0.424, -0.056, 0.054); the factor 0.1 / 0.156
    // makes it about (0.308, 0, 0.070), whose luminance is still 0.1.
    if (n < 0 && l - n > 1e-6f)
        for (int i = 0; i < 3; ++i)
            c[i] = l + (c[i] - l) * l / (l - n);
    if (x > 1 && x - l > 1e-6f)
        for (int i = 0; i < 3; ++i)
            c[i] = l + (c[i] - l) * (1 - l) / (x - l);
    return cv::Vec3f(L::dec(c[0]), L::dec(c[1]), L::dec(c[2]));
}

cv::Vec3f encoded(cv::Vec3f p)
{
    return cv::Vec3f(L::enc(p[0]), L::enc(p[1]), L::enc(p[2]));
}

// A band over encoded brightness: 0 up to 0.05, full from 0.14 to 0.42, and 0 again from 0.60. At
// 0.51, halfway down the upper ramp, the weight is 0.5.
float plainIris(cv::Vec3f p)
{
    const float lum = y601(encoded(p));
    return (1 - ss(0.42f, 0.60f, lum)) * ss(0.05f, 0.14f, lum);
}

// Blends between two weights: teeth = 0 gives the red pigment, teeth = 1 the tooth weight.
float plainOral(cv::Vec3f p, float teeth)
{
    auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
    const cv::Vec3f rgb = encoded(p);
    const float lum = y601(rgb);
    const float redness = (rgb[0] - rgb[1]) / std::max(0.1f, lum);
    const float yellow = ss(0.025f, 0.14f, rgb[1] - rgb[2]);
    // A yellowish pixel is allowed more redness before it stops counting as tooth: the ramp moves
    // from 0.10–0.26 to 0.24–0.44. The last factor drops pixels whose blue clearly exceeds their
    // red.
    const float tooth = ss(0.18f, 0.38f, lum) * (1 - ss(mix(0.10f, 0.24f, yellow), mix(0.26f, 0.44f, yellow), redness))
                        * (1 - ss(0.08f, 0.25f, rgb[2] - rgb[0]));
    // Tooth has to be known first, since pigment fades out as the tooth weight climbs from 0.15 to
    // 0.50, which stops one pixel from counting fully as both.
    const float pigment = ss(0.025f, 0.12f, redness) * ss(0.06f, 0.18f, lum) * (1 - ss(0.15f, 0.50f, tooth));
    return mix(pigment, tooth, teeth);
}

cv::Vec3f plainTeeth(cv::Vec3f p, float k)
{
    const cv::Vec3f rgb = encoded(p);
    const float r = rgb[0], g = rgb[1], b = rgb[2];
    // Green moves up towards red, then blue towards a mix of red and the new green, so the order
    // matters. At k = 1, (0.8, 0.6, 0.4) gets g2 = 0.6 + 0.2 × 0.48 = 0.696 and, with a target of
    // 0.7324, b2 of about 0.599.
    const float g2 = g + (std::max(g, r) - g) * 0.48f * k;
    const float b2 = b + (std::max(b, 0.35f * r + 0.65f * g2) - b) * 0.60f * k;
    const cv::Vec3f n(L::dec(r), L::dec(g2), L::dec(b2));
    const float gain = std::exp2(0.15f * k);
    // Brightens with a shoulder: a largest channel of 1 stays 1, while 0.5 at k = 1 rises to about
    // 0.526. One factor serves all three channels, so their proportions hold until the clamp.
    return clamp01(n * gain / (1 + largest(n) * (gain - 1)));
}

// The number of values of `got` that differ from `want` (or are NaN).
template <typename T>
int mismatches(const cv::Mat &got, const std::function<T(int y, int x)> &want)
{
    // Counts channels, not pixels, over the size of got. T must consist of floats, because both
    // sides are read through a float pointer. Callers name T themselves, as it can't be deduced
    // from a lambda.
    int bad = 0;
    for (int y = 0; y < got.rows; ++y)
        for (int x = 0; x < got.cols; ++x) {
            const T w = want(y, x), g = got.at<T>(y, x);
            for (int c = 0; c < cv::DataType<T>::channels; ++c) {
                const float gc = reinterpret_cast<const float *>(&g)[c], wc = reinterpret_cast<const float *>(&w)[c];
                // A plain comparison takes 0 and -0 as equal. The explicit NaN test counts a NaN
                // in got whatever the formula gives.
                bad += std::isnan(gc) || gc != wc;
            }
        }
    return bad;
}

std::vector<const BeautyHotKernels *> copies()
{
    // Order is of no importance: the trace messages tell the two apart by comparing the pointer
    // with the built-in table.
    return {tazu_beauty_builtin_kernels(), &BeautyEngine::faceModel::kernels()};
}

// Below, at and just past multiples of 8, so that both full blocks and leftovers occur: 23 is 16 +
// 7. The widest view ends at column 3 + 23 = 26 of 30; a width above 27 would leave the source
// picture.
const int widths[] = {1, 5, 8, 9, 16, 23};

} // namespace

TEST(BeautyColourKernels, EveryCopyGivesTheBitsOfThePlainFormulas)
{
    // Fatal on purpose: without a hot path nothing below runs.
    ASSERT_NE(BeautyEngine::faceModel::hotPath(), nullptr);
    // Three seeds give three unrelated pictures. With one picture in every role the differences
    // the formulas work on would all be 0.
    const cv::Mat A = edgyPicture(30, 5, 1), B = edgyPicture(30, 5, 2), C = edgyPicture(30, 5, 3);
    const cv::Vec3f tone(0.78f, 0.6f, 0.5f);
    // These must stay equal to the numbers the two kernels use, in the order plainLift reads them.
    // Tuning a kernel means changing its row here too.
    const float blemish[6] = {0.12f, 0.25f, 0.010f, 0.045f, 1.5f, 0.30f}, wrinkle[6] = {0.10f, 0.22f, 0.004f, 0.030f, 1.30f, 0.24f};
    for (const BeautyHotKernels *copy : copies()) {
        for (int w : widths) {
            SCOPED_TRACE(testing::Message() << "width " << w << (copy == tazu_beauty_builtin_kernels() ? " built in" : " module"));
            const cv::Mat o = inner(A, w, 3), m = inner(B, w, 3), l = inner(C, w, 3);
            auto px = [](const cv::Mat &p, int y, int x) { return p.at<cv::Vec3f>(y, x); };
            for (float k : {0.3f, 1.0f}) {
                EXPECT_EQ(mismatches<cv::Vec3f>(K::toneCorrection(o, m, l, k, copy),
                                                [&](int y, int x) { return plainTone(px(o, y, x), px(m, y, x), px(l, y, x), k); }),
                          0);
                EXPECT_EQ(mismatches<cv::Vec3f>(K::skinSoften(o, m, k, copy),
                                                [&](int y, int x) { return plainSoften(px(o, y, x), px(m, y, x), k); }),
                          0);
                EXPECT_EQ(mismatches<cv::Vec3f>(K::blemishRemoval(o, m, l, k, copy),
                                                [&](int y, int x) { return plainLift(px(o, y, x), px(m, y, x), px(l, y, x), k, blemish); }),
                          0);
                EXPECT_EQ(mismatches<cv::Vec3f>(K::wrinkleSoftening(o, m, l, k, copy),
                                                [&](int y, int x) { return plainLift(px(o, y, x), px(m, y, x), px(l, y, x), k, wrinkle); }),
                          0);
                EXPECT_EQ(mismatches<cv::Vec3f>(K::shineControl(o, m, k, copy),
                                                [&](int y, int x) { return plainShine(px(o, y, x), px(m, y, x), k); }),
                          0);
            }
            for (float k : {0.0f, 0.6f, 1.0f}) {
                // At k = 0 the gain is 1 and the formula comes down to a clamp. At k = 1 it is
                // about 1.866, which takes a largest channel of 0.5 to about 0.651 and leaves 1 at
                // 1.
                const float gain = std::exp2(0.90f * k);
                EXPECT_EQ(mismatches<cv::Vec3f>(K::skinGlow(o, k, copy),
                                                [&](int y, int x) {
                                                    const cv::Vec3f c = px(o, y, x);
                                                    return clamp01(c * gain / (1 + largest(c) * (gain - 1)));
                                                }),
                          0);
            }
            // The expected result is not clamped, unlike the others: (1, 0, 0) must come out as
            // about (1.11, 0.28, -0.2).
            const L::ColorMatrix matrix{{{1.1f, -0.05f, 0.02f}, {0.3f, 0.59f, 0.11f}, {-0.2f, 0.1f, 0.93f}}, {0.01f, -0.02f, 0.0f}};
            EXPECT_EQ(mismatches<cv::Vec3f>(L::applyMatrix(o, matrix, copy),
                                            [&](int y, int x) {
                                                const cv::Vec3f p = px(o, y, x);
                                                cv::Vec3f out;
                                                for (int i = 0; i < 3; ++i)
                                                    out[i] = matrix.m[i][0] * p[0] + matrix.m[i][1] * p[1] + matrix.m[i][2] * p[2] + matrix.t[i];
                                                return out;
                                            }),
                      0);
            // Gains of exactly 1 (left as they are, even beyond 0…1) among others.
            cv::Mat gain(3, w, CV_32FC1);
            for (int i = 0; i < int(gain.total()); ++i)
                gain.at<float>(i / w, i % w) = i % 3 == 0 ? 1.0f : 0.8f + 0.05f * float(i % 7);
            EXPECT_EQ(mismatches<cv::Vec3f>(K::applyGain(o, gain, copy),
                                            [&](int y, int x) {
                                                const float g = gain.at<float>(y, x);
                                                // The branch matters for values out of range: 2 with
                                                // gain 1 has to stay 2, whereas with gain 0.8 it
                                                // becomes 1.6 and is clamped to 1.
                                                return g == 1.0f ? px(o, y, x) : clamp01(px(o, y, x) * g);
                                            }),
                      0);
            // Colours that push dark and bright pixels out of gamut on either side.
            for (const cv::Vec3f &colour : {cv::Vec3f(0.72f, 0.24f, 0.35f), cv::Vec3f(0.05f, 0.9f, 0.98f), cv::Vec3f(1, 1, 1)})
                EXPECT_EQ(mismatches<cv::Vec3f>(L::colored(o, colour, copy),
                                                [&](int y, int x) { return plainColored(px(o, y, x), colour); }),
                          0);
            EXPECT_EQ(mismatches<float>(K::irisWeight(o, copy), [&](int y, int x) { return plainIris(px(o, y, x)); }), 0);
            // The same two numbers serve as the selector of oralContent and as the strength of
            // naturalTeeth. At strength 0 the teeth formula still encodes and decodes each value,
            // so its expected result goes through both steps too.
            for (float teeth : {0.0f, 1.0f}) {
                EXPECT_EQ(mismatches<float>(K::oralContent(o, teeth, copy), [&](int y, int x) { return plainOral(px(o, y, x), teeth); }),
                          0);
                EXPECT_EQ(mismatches<cv::Vec3f>(K::naturalTeeth(o, teeth, copy),
                                                [&](int y, int x) { return plainTeeth(px(o, y, x), teeth); }),
                          0);
            }
            cv::Mat strict, tolerant;
            K::liveSkinBoth(o, tone, strict, tolerant, copy);
            EXPECT_EQ(mismatches<float>(strict, [&](int y, int x) { return plainLiveSkin(px(o, y, x), tone, 0); }), 0);
            EXPECT_EQ(mismatches<float>(tolerant, [&](int y, int x) { return plainLiveSkin(px(o, y, x), tone, 1); }), 0);
            // A value between the two ends makes the thresholds true mixtures: at 0.4 the colour
            // ramp runs from 0.089 to 0.20.
            EXPECT_EQ(mismatches<float>(K::liveSkin(o, tone, 0.4, copy),
                                        [&](int y, int x) { return plainLiveSkin(px(o, y, x), tone, 0.4f); }),
                      0);
        }
    }
}

TEST(BeautyColourKernels, BlendingChangesOnlyWhereTheMaskIsAboveZero)
{
    const cv::Mat A = edgyPicture(30, 5, 4), B = edgyPicture(30, 5, 5);
    // Masks below 0, at 0, between and beyond what k brings to 1.
    cv::Mat M(5, 30, CV_32FC1);
    const float masks[] = {-0.5f, 0.0f, -0.0f, 1e-8f, 0.25f, 0.5f, 0.999f, 1.0f, 3.0f};
    // 7 and 9 share no factor, so the step of 7 visits all nine masks before repeating, and the
    // pattern shifts from row to row.
    for (int i = 0; i < int(M.total()); ++i)
        M.at<float>(i / 30, i % 30) = masks[(i * 7) % std::size(masks)];
    for (const BeautyHotKernels *copy : copies()) {
        for (int w : widths) {
            for (double k : {0.5, 1.0, 2.5}) {
                SCOPED_TRACE(testing::Message() << "width " << w << " k " << k);
                const cv::Mat a = inner(A, w, 3), mask = inner(M, w, 3);
                // blendOnto writes into b. The clone keeps B intact for the following passes, and
                // the second clone keeps the values from which the expected result is worked out.
                cv::Mat b = inner(B, w, 3).clone();
                const cv::Mat before = b.clone();
                L::blendOnto(a, b, mask, k, copy);
                EXPECT_EQ(mismatches<cv::Vec3f>(b,
                                                [&](int y, int x) {
                                                    const float m = std::clamp(mask.at<float>(y, x) * float(k), 0.0f, 1.0f);
                                                    const cv::Vec3f p = before.at<cv::Vec3f>(y, x);
                                                    // Where the mask gives nothing, the old value must
                                                    // survive bit for bit, even outside 0 to 1.
                                                    // Elsewhere the blend isn't clamped either; a mask
                                                    // of 0.5 at k = 2.5 is limited to a weight of 1.
                                                    return m > 0 ? cv::Vec3f(p + (a.at<cv::Vec3f>(y, x) - p) * m) : p;
                                                }),
                          0);
            }
        }
    }
}

TEST(BeautyColourKernels, StoringGivesTheNearest8BitValueAndKeepsAlpha)
{
    const cv::Mat A = edgyPicture(30, 5, 6);
    for (const BeautyHotKernels *copy : copies()) {
        for (bool premultiplied : {false, true}) {
            for (int w : widths) {
                SCOPED_TRACE(testing::Message() << "width " << w << (premultiplied ? " premultiplied" : ""));
                QImage img(40, 6, premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
                // Every pixel its own alpha; the store writes the rectangle (2, 1) + w × 3 only.
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        reinterpret_cast<QRgb *>(img.scanLine(y))[x] = qRgba(1, 2, 3, (x * 37 + y * 11) % 256);
                // Taken before the store, as it supplies the alpha inside the rectangle and the
                // complete expected pixel outside it.
                const QImage before = img.copy();
                const cv::Rect roi(2, 1, w, 3);
                const cv::Mat lin = inner(A, w, 3);
                // The kernel gets the start of the whole image and finds the rectangle itself:
                // pixel (0, 0) of lin belongs at (2, 1).
                L::storeLinear(lin, img.bits(), img.bytesPerLine(), premultiplied, roi, copy);
                int bad = 0;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x) {
                        const QRgb got = reinterpret_cast<const QRgb *>(img.constScanLine(y))[x];
                        QRgb want = reinterpret_cast<const QRgb *>(before.constScanLine(y))[x];
                        if (roi.contains(cv::Point(x, y))) {
                            const cv::Vec3f v = lin.at<cv::Vec3f>(y - roi.y, x - roi.x);
                            const int a = qAlpha(want);
                            int c[3];
                            // With premultiplied pixels a channel is capped at alpha, not
                            // multiplied by it. At (2, 1) alpha is 85, so an encoded 200 is stored
                            // as 85 and an encoded 60 stays 60.
                            for (int i = 0; i < 3; ++i)
                                c[i] = premultiplied ? std::min(int(L::encode8(v[i])), a) : int(L::encode8(v[i]));
                            want = qRgba(c[0], c[1], c[2], a);
                        }
                        // Compares all four bytes over the entire image, so a changed alpha or a
                        // write past the rectangle counts as well.
                        bad += got != want;
                    }
                EXPECT_EQ(bad, 0);
            }
        }
    }
}

TEST(BeautyColourKernels, DecodingTakesEachChannelFromTheTable)
{
    // Each channel follows its own pattern, so swapped channels show. The first pixel read, (3,
    // 1), is red 160, green 94, blue 216; its alpha of 3 must not affect the result.
    QImage img(40, 5, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            reinterpret_cast<QRgb *>(img.scanLine(y))[x] = qRgba((x * 53 + y) % 256, (x * 29 + 7 * y) % 256, (255 - x * 13) & 255, x % 256);
    const auto &decode = L::decodeTable();
    for (const BeautyHotKernels *copy : copies()) {
        for (int w : widths) {
            SCOPED_TRACE(testing::Message() << "width " << w);
            const cv::Rect roi(3, 1, w, 3);
            EXPECT_EQ(mismatches<cv::Vec3f>(L::toLinear(img, roi, copy),
                                            [&](int y, int x) {
                                                const QRgb p = img.pixel(roi.x + x, roi.y + y);
                                                return cv::Vec3f(decode[qRed(p)], decode[qGreen(p)], decode[qBlue(p)]);
                                            }),
                      0);
        }
    }
}

TEST(BeautyColourKernels, StoringDecidesEveryThresholdAsTheScalarEncodingDoes)
{
    // Every midpoint between neighbouring decoded values and the floats on either side of it,
    // where the bucket table's candidate has to move up by one or two.
    const auto &decode = L::decodeTable();
    std::vector<float> values;
    for (int i = 0; i < 255; ++i) {
        const float t = 0.5f * (decode[i] + decode[i + 1]);
        values.insert(values.end(), {std::nextafter(t, 0.0f), t, std::nextafter(t, 1.0f)});
    }
    // The 255 thresholds give 765 floats, or 255 pixels, each holding the float below, the
    // midpoint and the float above in red, green and blue. The extra pixel is filled with 0.5.
    const int w = int(values.size()) / 3 + 1;
    values.resize(std::size_t(w) * 3, 0.5f);
    // lin borrows the buffer of values, so the vector must not grow or go away while lin is in
    // use.
    const cv::Mat lin(1, w, CV_32FC3, values.data());
    for (const BeautyHotKernels *copy : copies()) {
        QImage img(w, 1, QImage::Format_RGB32);
        // Sets alpha to 255 everywhere, which the check below expects to find unchanged after the
        // store.
        img.fill(Qt::black);
        L::storeLinear(lin, img.bits(), img.bytesPerLine(), false, cv::Rect(0, 0, w, 1), copy);
        int bad = 0;
        for (int x = 0; x < w; ++x) {
            const QRgb p = reinterpret_cast<const QRgb *>(img.constScanLine(0))[x];
            bad += qRed(p) != L::encode8(values[std::size_t(3 * x)]) || qGreen(p) != L::encode8(values[std::size_t(3 * x + 1)])
                   || qBlue(p) != L::encode8(values[std::size_t(3 * x + 2)]) || qAlpha(p) != 255;
        }
        EXPECT_EQ(bad, 0);
    }
}
