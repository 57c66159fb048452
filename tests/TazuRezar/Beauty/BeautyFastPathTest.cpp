// The engine's fast paths give what the plain formulas give: the vectorised skin base in every
// copy the program carries, the 8-bit encoding, the fused skin weights and the tone-balance
// gain found on a reduced copy.

#include "Beauty/Beauty.h"
#include "Beauty/BeautyFaceModel.h"
#include "Beauty/BeautyLinear.h"
#include "Beauty/HotPath/BeautyHotKernels.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

namespace {

// A skin-like picture with texture, spots and a hard edge.
cv::Mat texturedPicture(int w, int h, unsigned seed)
{
    cv::Mat m(h, w, CV_32FC3);
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0, 0.02f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The left half is much brighter than the right, which makes the hard edge. The spots
            // are 0.12 darker, six times the spread of the noise, so they stand out from the
            // texture.
            const float base = x < w / 2 ? 0.55f : 0.2f;
            const float spot = (x % 17 == 3 && y % 13 == 5) ? -0.12f : 0.0f;
            m.at<cv::Vec3f>(y, x) = cv::Vec3f(std::clamp(base + 0.1f * y / h + spot + noise(rng), 0.0f, 1.0f),
                                              std::clamp(0.8f * base + spot + noise(rng), 0.0f, 1.0f),
                                              std::clamp(0.6f * base + spot + noise(rng), 0.0f, 1.0f));
        }
    return m;
}

// An edge-keeping mean of 25 samples, s pixels apart, computed in double as the yardstick. The
// distance weight counts samples, not pixels, so it is the same for every s. Positions beyond the
// border take the nearest edge pixel.
cv::Vec3d referenceBase(const cv::Mat &img, int x, int y, int s)
{
    const cv::Vec3d c = img.at<cv::Vec3f>(y, x);
    cv::Vec3d sum(0, 0, 0);
    double w = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int xx = std::clamp(x + dx * s, 0, img.cols - 1), yy = std::clamp(y + dy * s, 0, img.rows - 1);
            const cv::Vec3d n = img.at<cv::Vec3f>(yy, xx);
            const cv::Vec3d d = n - c;
            // Across the hard edge the colours differ by about (0.35, 0.28, 0.21), a squared
            // distance of 0.245, so the weight is around 1e-9 and the two halves don't mix. The
            // centre sample has weight 1, which keeps the sum w at 1 or more.
            const double wt = std::exp(-(dx * dx + dy * dy) / 3.0) * std::exp(-d.dot(d) / 0.012);
            sum += wt * n;
            w += wt;
        }
    return sum / std::max(w, 0.0001);
}

double maxDiff(const cv::Mat &a, const cv::Mat &b)
{
    cv::Mat d;
    cv::absdiff(a, b, d);
    double lo = 0, hi = 0;
    // minMaxLoc finds extremes in single-channel data, so the channels are laid out side by side
    // first. This lets the helper serve weights and colours alike.
    cv::minMaxLoc(d.reshape(1), &lo, &hi);
    return hi;
}

} // namespace

TEST(BeautyFastPath, SkinBaseMatchesItsFormulaInEveryCopy)
{
    ASSERT_NE(BeautyEngine::faceModel::hotPath(), nullptr);
    const BeautyHotKernels *copies[] = {tazu_beauty_builtin_kernels(), &BeautyEngine::faceModel::kernels()};
    // Widths that are and are not whole vectors, spacings from 1 to beyond the picture's edge.
    for (const cv::Size size : {cv::Size(37, 29), cv::Size(64, 40)}) {
        const cv::Mat img = texturedPicture(size.width, size.height, 7);
        // At spacing 15 the outer samples lie 30 pixels away, more than the 29 rows of the smaller
        // picture, so the border rule is used on both sides at once.
        for (int s : {1, 3, 6, 15}) {
            for (const BeautyHotKernels *copy : copies) {
                const cv::Mat got = BeautyEngine::kernels::skinBase(img, s, copy);
                double worst = 0;
                for (int y = 0; y < img.rows; ++y)
                    for (int x = 0; x < img.cols; ++x) {
                        const cv::Vec3d r = referenceBase(img, x, y, s);
                        for (int c = 0; c < 3; ++c)
                            worst = std::max(worst, std::abs(double(got.at<cv::Vec3f>(y, x)[c]) - r[c]));
                    }
                // A tolerance, not equality, since the reference is summed in double and the
                // kernel's result is stored as float.
                EXPECT_LT(worst, 2e-6) << size.width << "×" << size.height << " spacing " << s;
            }
        }
    }
}

TEST(BeautyFastPath, EncodingTo8BitsIsTheNearestDecodedValue)
{
    const auto &decode = BeautyEngine::linear::decodeTable();
    // A full search through the table. The strict comparison keeps the lower index when two
    // entries are equally near.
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
    // Each decoded value with the floats next to it: a step of one float must not change the code.
    for (int i = 0; i < 256; ++i)
        values.insert(values.end(), {decode[i], std::nextafter(decode[i], 0.0f), std::nextafter(decode[i], 1.0f)});
    for (int i = 0; i < 20000; ++i)
        values.push_back(u(rng));
    // Inputs such as -1 and 2 must act like the nearest end of the range, so the expected index is
    // searched for the clamped value.
    for (float v : values)
        EXPECT_EQ(int(BeautyEngine::linear::encode8(v)), nearest(std::clamp(v, 0.0f, 1.0f))) << v;
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(int(BeautyEngine::linear::encode8(decode[i])), i);
}

TEST(BeautyFastPath, BothSkinWeightsInOnePassAreThoseOfEachExclusion)
{
    const cv::Mat img = texturedPicture(50, 30, 11);
    const cv::Vec3f tone(0.78f, 0.6f, 0.5f);
    cv::Mat strict, tolerant;
    BeautyEngine::kernels::liveSkinBoth(img, tone, strict, tolerant);
    // Exact equality is asked for: the fused pass must equal single calls with exclusion 0 and 1,
    // not merely come close.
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
            const float light = 0.35f + 0.4f * float(x) / w + 0.05f * std::sin(y * 0.05f);
            img.at<cv::Vec3f>(y, x) = cv::Vec3f(light, 0.75f * light, 0.6f * light);
        }
    cv::Mat mask = cv::Mat::zeros(h, w, CV_32FC1);
    cv::ellipse(mask, cv::Point(w / 2, h / 2), cv::Size(150, 190), 0, 0, 360, cv::Scalar(1), -1);
    // Softens the rim of the ellipse, so the mask has fractional weights and not just 0 and 1.
    cv::GaussianBlur(mask, mask, cv::Size(), 12);
    for (double fw : {250.0, 720.0}) {
        const cv::Mat got = BeautyEngine::balanceSkinTone(img, mask, 1, fw);
        cv::Mat mask3;
        cv::merge(std::vector<cv::Mat>{mask, mask, mask}, mask3);
        const cv::Mat masked = img.mul(mask3);
        // The radii grow with fw: 250 gives 13.75 and 87.5, 720 gives 39.6 and 252. Both stay
        // above the floors of 3 and 12. They must match the radii balanceSkinTone uses, or the two
        // results drift apart.
        const double r1 = std::max(0.055 * fw, 3.0), r2 = std::max(0.35 * fw, 12.0);
        const cv::Mat full = BeautyEngine::kernels::skinToneBalance(
            img, BeautyEngine::blur(masked, r1), BeautyEngine::blur(mask, r1), BeautyEngine::blur(masked, r2),
            BeautyEngine::blur(mask, r2), 1);
        // Weighted by the mask, as the pipeline blends it.
        cv::Mat d;
        cv::absdiff(got, full, d);
        // Scales each error by the mask, so a deviation where the mask is 0 doesn't count.
        cv::Mat weighted = d.mul(mask3);
        double lo = 0, hi = 0;
        cv::minMaxLoc(weighted.reshape(1), &lo, &hi);
        EXPECT_LT(hi, 2e-3) << fw;
        // The mean is taken from the first channel, while the limit on the largest error above
        // covers all three.
        EXPECT_LT(cv::mean(weighted)[0], 2e-4) << fw;
        // Measured against the input, so a function that returned img unchanged would fail here.
        EXPECT_GT(maxDiff(got, img), 0.01) << fw; // it does balance
    }
}

TEST(BeautyFastPath, BlurInBandsGivesTheSamePixelsAsOneCall)
{
    const cv::Mat big = texturedPicture(330, 260, 5);
    // The whole picture, and a view inside it (whose blur reads the pixels around it).
    for (const cv::Mat &img : {big, big(cv::Rect(20, 30, 280, 200))}) {
        for (double sigma : {0.8, 1.2, 3.0}) {
            cv::Mat one, banded;
            cv::GaussianBlur(img, one, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
            // Must equal the single call exactly. A band that ended its blur at its own first or
            // last row, without the rows of its neighbours, would differ along the seams.
            BeautyEngine::gaussianBlur(img, banded, sigma, sigma);
            EXPECT_EQ(maxDiff(one, banded), 0) << sigma;
        }
    }
}
