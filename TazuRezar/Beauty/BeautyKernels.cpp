// The skin kernels (per-pixel programs on linear light) and the skin operations built on them.

#include "Beauty/Beauty.h"
#include "Beauty/BeautyFaceModel.h"
#include "Beauty/BeautyLinear.h"
#include "Beauty/HotPath/BeautyHotKernels.h"

#include <opencv2/imgproc.hpp>

#include <array>
#include <cmath>

namespace BeautyEngine {

namespace {

// Not clamped: t outside 0..1 runs past a or b.
inline float mix(float a, float b, float t)
{
    return a + (b - a) * t;
}
// Luminance for linear colours, as in skinToneGain. The sRGB-encoded skin tone goes through y601
// instead, so the two aren't interchangeable.
inline float y709(const cv::Vec3f &c)
{
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}
inline float y601(const cv::Vec3f &c)
{
    return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
}
// A kernel of the hot table run row by row: row(y, out row).
template <typename Row>
cv::Mat rowKernel(const cv::Mat &o, const Row &row)
{
    // The kernels read rows as bare float pointers, so a picture of another type would be misread
    // rather than refused. The output starts uninitialised, and the row function has to write
    // every pixel.
    CV_Assert(o.type() == CV_32FC3);
    cv::Mat out(o.size(), CV_32FC3);
    linear::forRows(o.rows, o.cols, [&](int y) { row(y, out.ptr<float>(y)); });
    return out;
}

// The same for a kernel giving one weight per pixel.
template <typename Row>
cv::Mat weightRows(const cv::Mat &o, const Row &row)
{
    CV_Assert(o.type() == CV_32FC3);
    cv::Mat out(o.size(), CV_32FC1);
    linear::forRows(o.rows, o.cols, [&](int y) { row(y, out.ptr<float>(y)); });
    return out;
}

// A caller can pass its own table to run a particular set of kernels; null takes the one picked
// for this processor.
const BeautyHotKernels &chosen(const BeautyHotKernels *table)
{
    return table ? *table : faceModel::kernels();
}

// Calls f for each pixel instead of going through the hot table. Only the size of o is used, so o
// may have any type, such as the single-channel mask that skinToneGain passes.
template <typename F>
cv::Mat weightKernel(const cv::Mat &o, F f)
{
    cv::Mat out(o.size(), CV_32FC1);
    linear::forRows(o.rows, o.cols, [&](int y) {
        auto *d = out.ptr<float>(y);
        for (int x = 0; x < o.cols; ++x)
            d[x] = f(y, x);
    });
    return out;
}

// NaN and infinity count as off too, so an infinite strength doesn't become full strength.
bool strengthOff(double k)
{
    return !std::isfinite(k) || k <= 0;
}

} // namespace

namespace kernels {

// The spacing is rounded to whole pixels and is at least 1. An empty picture returns early, since
// the clamps that continue the edges need at least one row and one column.
cv::Mat skinBase(const cv::Mat &image, double spacingIn, const BeautyHotKernels *table)
{
    const int s = std::max(1, int(std::lround(spacingIn)));
    cv::Mat out(image.size(), CV_32FC3);
    if (image.empty())
        return out;
    // The kernel reads the three colour planes, padded by the farthest tap (edges continued)
    // and by one vector's width on the right.
    const int pad = 2 * s, paddedWidth = image.cols + 2 * pad + 8, paddedHeight = image.rows + 2 * pad;
    cv::Mat padded[3];
    for (cv::Mat &p : padded)
        p.create(paddedHeight, paddedWidth, CV_32FC1);
    linear::forRowRanges(paddedHeight, paddedWidth, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // Clamping repeats the border pixels into the padding. With a spacing of 3 the padding
            // is 6, so padded column 2 would be source column -4 and takes column 0.
            const auto *src = image.ptr<cv::Vec3f>(std::clamp(y - pad, 0, image.rows - 1));
            float *dst[3] = {padded[0].ptr<float>(y), padded[1].ptr<float>(y), padded[2].ptr<float>(y)};
            for (int x = 0; x < paddedWidth; ++x) {
                const cv::Vec3f &v = src[std::clamp(x - pad, 0, image.cols - 1)];
                dst[0][x] = v[0];
                dst[1][x] = v[1];
                dst[2][x] = v[2];
            }
        }
    });
    // These pointers start at the corner of the padding: image pixel (x, y) lies at column x +
    // pad, row y + pad. The planes have the same size and type, so one stride serves all three.
    const float *planes[3] = {padded[0].ptr<float>(), padded[1].ptr<float>(), padded[2].ptr<float>()};
    const std::size_t planeStride = padded[0].step1();
    const BeautyHotKernels &k = table ? *table : faceModel::kernels();
    linear::forRowRanges(image.rows, image.cols, [&](int y0, int y1) {
        k.skinBaseRows(planes, planeStride, image.cols, s, y0, y1, out.ptr<float>(), out.step1());
    });
    return out;
}

// f is the lightly blurred picture and t the smooth base made from it, as evenTone passes them.
// All three must match in size and type, because each row is read at the same y from each of them.
cv::Mat toneCorrection(const cv::Mat &o, const cv::Mat &f, const cv::Mat &t, double k, const BeautyHotKernels *table)
{
    CV_Assert(f.size() == o.size() && t.size() == o.size() && f.type() == o.type() && t.type() == o.type());
    const BeautyHotKernels &hot = chosen(table);
    return rowKernel(o, [&](int y, float *out) {
        hot.toneCorrectionRow(o.ptr<float>(y), f.ptr<float>(y), t.ptr<float>(y), o.cols, float(k), out);
    });
}

cv::Mat skinSoften(const cv::Mat &o, const cv::Mat &b, double kd, const BeautyHotKernels *table)
{
    CV_Assert(b.size() == o.size() && b.type() == o.type());
    const float k = float(kd);
    // Rises with the square of the strength, from 0.40 to 0.50: strength 0.5 gives 0.425. It is
    // the same for the whole picture, so it is worked out once before the rows.
    const float lumaRemoval = 0.40f + 0.10f * k * k;
    const BeautyHotKernels &hot = chosen(table);
    return rowKernel(o, [&](int y, float *out) { hot.softenRow(o.ptr<float>(y), b.ptr<float>(y), o.cols, k, lumaRemoval, out); });
}

// L and R are the masked picture blurred narrowly and widely, Lc and Rc the mask blurred the same
// way. Dividing one by the other gives the average colour of the masked pixels alone, so the
// background doesn't darken the result near the mask's edge.
cv::Mat skinToneGain(const cv::Mat &L, const cv::Mat &Lc, const cv::Mat &R, const cv::Mat &Rc, double kd)
{
    const float k = float(kd);
    return weightKernel(Lc, [&](int y, int x) {
        const float lc = Lc.at<float>(y, x), rc = Rc.at<float>(y, x);
        // With so little mask nearby the quotient would be mostly noise, so the pixel keeps a gain
        // of 1.
        if (lc < 0.03f || rc < 0.03f)
            return 1.0f;
        const cv::Vec3f local = L.at<cv::Vec3f>(y, x) / std::max(lc, 0.03f);
        const cv::Vec3f reference = R.at<cv::Vec3f>(y, x) / std::max(rc, 0.03f);
        // The difference in stops between wide and local skin luminance. Local 0.24 against
        // reference 0.27 gives log2(0.285 / 0.255), about 0.16, and at full strength a gain of
        // about 1.06. The limit of 0.28 keeps gains between about 0.91 and 1.10, and the added
        // 0.015 keeps dark pixels from producing extreme ratios.
        const float correction =
            std::clamp(std::log2((y709(reference) + 0.015f) / (y709(local) + 0.015f)), -0.28f, 0.28f);
        return std::exp2(0.5f * correction * k);
    });
}

cv::Mat applyGain(const cv::Mat &o, const cv::Mat &gain, const BeautyHotKernels *table)
{
    // A gain of 1 leaves the pixel exactly as it is.
    CV_Assert(gain.size() == o.size() && gain.type() == CV_32FC1);
    const BeautyHotKernels &hot = chosen(table);
    return rowKernel(o, [&](int y, float *out) { hot.gainRow(o.ptr<float>(y), gain.ptr<float>(y), o.cols, out); });
}

// Finds and applies the gain at full size. balanceSkinTone uses it for small faces; for larger
// ones it calls the two halves itself, so that it can enlarge the gain in between.
cv::Mat skinToneBalance(const cv::Mat &o, const cv::Mat &L, const cv::Mat &Lc, const cv::Mat &R, const cv::Mat &Rc,
                        double k)
{
    return applyGain(o, skinToneGain(L, Lc, R, Rc, k));
}

namespace {

// Blemishes and wrinkles share this kernel and differ in their parameters. The rows get a pointer
// to p, which stays valid because the callers' temporary lasts until this call returns.
cv::Mat liftKernel(const cv::Mat &o, const cv::Mat &m, const cv::Mat &l, const BeautyLiftParams &p,
                   const BeautyHotKernels *table)
{
    CV_Assert(m.size() == o.size() && l.size() == o.size() && m.type() == o.type() && l.type() == o.type());
    const BeautyHotKernels &hot = chosen(table);
    return rowKernel(o, [&](int y, float *out) { hot.liftRow(o.ptr<float>(y), m.ptr<float>(y), l.ptr<float>(y), o.cols, &p, out); });
}

} // namespace

cv::Mat blemishRemoval(const cv::Mat &o, const cv::Mat &m, const cv::Mat &l, double k, const BeautyHotKernels *table)
{
    // The parameters are filled by position, so their order has to follow BeautyLiftParams. Each
    // of the six constants after the strength is larger here than its counterpart in
    // wrinkleSoftening.
    return liftKernel(o, m, l, {float(k), 0.12f, 0.25f, 0.010f, 0.045f, 1.5f, 0.30f}, table);
}

cv::Mat wrinkleSoftening(const cv::Mat &o, const cv::Mat &m, const cv::Mat &l, double k, const BeautyHotKernels *table)
{
    return liftKernel(o, m, l, {float(k), 0.10f, 0.22f, 0.004f, 0.030f, 1.30f, 0.24f}, table);
}

cv::Mat shineControl(const cv::Mat &o, const cv::Mat &l, double k, const BeautyHotKernels *table)
{
    CV_Assert(l.size() == o.size() && l.type() == o.type());
    const BeautyHotKernels &hot = chosen(table);
    return rowKernel(o, [&](int y, float *out) { hot.shineRow(o.ptr<float>(y), l.ptr<float>(y), o.cols, float(k), out); });
}

cv::Mat skinGlow(const cv::Mat &o, double kd, const BeautyHotKernels *table)
{
    // The strength works in stops, up to 0.9: half strength gives a gain of about 1.37 and full
    // strength about 1.87.
    const float gain = std::exp2(0.90f * float(kd));
    const BeautyHotKernels &hot = chosen(table);
    return rowKernel(o, [&](int y, float *out) { hot.glowRow(o.ptr<float>(y), o.cols, gain, out); });
}

cv::Mat irisWeight(const cv::Mat &o, const BeautyHotKernels *table)
{
    const BeautyHotKernels &hot = chosen(table);
    // The tables are fetched once before the rows start, and every row shares them.
    const BeautyTransferTables &tables = linear::kernelTables();
    return weightRows(o, [&](int y, float *out) { hot.irisRow(o.ptr<float>(y), o.cols, &tables, out); });
}

cv::Mat oralContent(const cv::Mat &o, double teeth, const BeautyHotKernels *table)
{
    const BeautyHotKernels &hot = chosen(table);
    const BeautyTransferTables &tables = linear::kernelTables();
    return weightRows(o, [&](int y, float *out) { hot.oralRow(o.ptr<float>(y), o.cols, float(teeth), &tables, out); });
}

cv::Mat naturalTeeth(const cv::Mat &o, double kd, const BeautyHotKernels *table)
{
    const float k = float(kd);
    // Brightens by at most 0.15 stop, a gain of about 1.11 at full strength.
    const float gain = std::exp2(0.15f * k);
    const BeautyHotKernels &hot = chosen(table);
    const BeautyTransferTables &tables = linear::kernelTables();
    return rowKernel(o, [&](int y, float *out) { hot.teethRow(o.ptr<float>(y), o.cols, k, gain, &tables, out); });
}

namespace {

// The weight of liveSkin for sRGB-encoded pixels (see BeautyLiveSkinWeight).
BeautyLiveSkinWeight liveSkinWeight(const cv::Vec3f &tone, double exclusion)
{
    // An exclusion of 0 gives the strict end of each range and 1 the tolerant end; 0.5 lies
    // midway, so the first range gives 0.0975. The tone's luma is held to at least 0.05.
    const float xe = float(exclusion);
    return {{tone[0], tone[1], tone[2]}, std::max(0.05f, y601(tone)), mix(0.055f, 0.14f, xe), mix(0.16f, 0.26f, xe),
            mix(0.12f, 0.04f, xe),       mix(0.45f, 0.16f, xe)};
}

// One pass over the pixels fills one or two weight pictures. The kernel is given two weights in
// either case, and a null second output means that just the first is wanted.
void liveSkinWeights(const cv::Mat &p, const BeautyLiveSkinWeight (&weights)[2], cv::Mat &first, cv::Mat *second,
                     const BeautyHotKernels *table)
{
    CV_Assert(p.type() == CV_32FC3);
    first.create(p.size(), CV_32FC1);
    if (second)
        second->create(p.size(), CV_32FC1);
    const BeautyHotKernels &hot = chosen(table);
    const BeautyTransferTables &tables = linear::kernelTables();
    linear::forRows(p.rows, p.cols, [&](int y) {
        hot.liveSkinRow(p.ptr<float>(y), p.cols, weights, &tables, first.ptr<float>(y), second ? second->ptr<float>(y) : nullptr);
    });
}

} // namespace

cv::Mat liveSkin(const cv::Mat &p, const cv::Vec3f &tone, double exclusion, const BeautyHotKernels *table)
{
    const BeautyLiveSkinWeight weight = liveSkinWeight(tone, exclusion);
    cv::Mat out;
    // The same weight fills both places because the kernel's array has a fixed length of two; the
    // second result isn't stored.
    liveSkinWeights(p, {weight, weight}, out, nullptr, table);
    return out;
}

void liveSkinBoth(const cv::Mat &p, const cv::Vec3f &tone, cv::Mat &strict, cv::Mat &tolerant, const BeautyHotKernels *table)
{
    liveSkinWeights(p, {liveSkinWeight(tone, 0), liveSkinWeight(tone, 1)}, strict, &tolerant, table);
}

} // namespace kernels

// ---------------------------------------------------------------------------------------
// Skin operations.

QList<QPointF> skinSamplePoints(const BeautyFace &face, QSize size)
{
    if (face.leftEye.size() < 3 || face.rightEye.size() < 3 || face.outerLips.size() < 3)
        return {};
    const QPointF L = center(face.leftEye), R = center(face.rightEye), M = center(face.outerLips);
    // Half the way from the middle of the eyes to the mouth, added to each eye, lands on the cheek
    // below it. Eyes at (0.4, 0.6) and (0.6, 0.6) with the mouth at (0.5, 0.4) give (0.4, 0.5) and
    // (0.6, 0.5). The results are in pixels with y up.
    const QPointF o = (M - (L + R) / 2) * 0.5;
    return {QPointF(size.width() * (L.x() + o.x()), size.height() * (L.y() + o.y())),
            QPointF(size.width() * (R.x() + o.x()), size.height() * (R.y() + o.y()))};
}

// Averages a small square on each cheek. One usable square is enough, and the result is empty when
// both fall outside the picture or the roi, or when the colour can't pass for skin. An empty roi
// means that linearImage is the whole picture.
std::optional<cv::Vec3f> skinTone(const cv::Mat &linearImage, const BeautyFace &face, QSize size, cv::Rect roiIn)
{
    const cv::Rect roi = roiIn.empty() ? cv::Rect(0, 0, size.width(), size.height()) : roiIn;
    const QList<QPointF> points = skinSamplePoints(face, size);
    if (points.isEmpty())
        return std::nullopt;
    const double s = std::max(0.05 * face.bounds.width() * size.width(), 4.0);
    cv::Vec3d sum(0, 0, 0);
    int patches = 0;
    for (const QPointF &p : points) {
        // The square in y-up picture pixels, then in rows of `linearImage`.
        const QRectF square(p.x() - s / 2, p.y() - s / 2, s, s);
        const QRectF clipped = square.intersected(QRectF(0, 0, size.width(), size.height()));
        if (clipped.width() < 1 || clipped.height() < 1)
            continue;
        const int x0 = int(std::floor(clipped.left())), x1 = int(std::ceil(clipped.right()));
        // With y up, the rectangle's larger y is its upper edge, so bottom() gives the first row:
        // in a picture 1000 high, y from 690 to 710 becomes rows 290 to 310.
        const int top = int(std::floor(size.height() - clipped.bottom())), bottom = int(std::ceil(size.height() - clipped.top()));
        const cv::Rect r = cv::Rect(x0, top, x1 - x0, bottom - top) & roi;
        if (r.empty())
            continue;
        const cv::Scalar mean = cv::mean(linearImage(r - roi.tl()));
        // The average is taken in linear light and rendered to one 8-bit sRGB pixel.
        for (int c = 0; c < 3; ++c)
            sum[c] += double(linear::encode8(float(mean[c]))) / 255.0;
        ++patches;
    }
    if (patches == 0)
        return std::nullopt;
    const cv::Vec3f tone(float(sum[0] / patches), float(sum[1] / patches), float(sum[2] / patches));
    const float luma = 0.299f * tone[0] + 0.587f * tone[1] + 0.114f * tone[2];
    // More blue than red, or a nearly black or nearly white patch, suggests shadow, glare or
    // something other than skin, and would mislead whatever is matched against this tone.
    if (tone[2] > tone[0] || !(luma > 0.12f && luma < 0.98f))
        return std::nullopt;
    return tone;
}

// When off, the result shares its pixels with the input, so writing into it would change the input
// too. Sizes follow the face: at 400 pixels wide the first blur is 2 pixels and the base's spacing
// 8.8, rounded to 9.
cv::Mat evenTone(const cv::Mat &image, double strength, double faceWidth)
{
    if (strengthOff(strength))
        return image;
    const double k = std::min(strength, 1.0);
    const cv::Mat fine = blur(image, std::max(0.005 * faceWidth, 1.0));
    const cv::Mat smooth = kernels::skinBase(fine, std::max(0.022 * faceWidth, 3.0));
    return kernels::toneCorrection(image, fine, smooth, k);
}

cv::Mat softenSkinTexture(const cv::Mat &image, double strength, double faceWidth)
{
    if (strengthOff(strength))
        return image;
    const double k = std::min(strength, 1.0);
    // The spacing is less than half that of evenTone and the base is taken from the unblurred
    // picture, so this works on finer texture.
    const cv::Mat base = kernels::skinBase(image, std::max(0.01 * faceWidth, 2.0));
    return kernels::skinSoften(image, base, k);
}

cv::Mat balanceSkinTone(const cv::Mat &image, const cv::Mat &maskIn, double strength, double faceWidth)
{
    if (strengthOff(strength))
        return image;
    const double k = std::min(strength, 1.0);
    // The picture is weighted by the mask before blurring and the mask is blurred with the same
    // radii, which skinToneGain needs to divide the mask out again.
    const cv::Mat masked = linear::weighted(image, maskIn);
    const double localRadius = std::max(0.055 * faceWidth, 3.0), referenceRadius = std::max(0.35 * faceWidth, 12.0);
    // Both scales are wide blurs, so the gain varies slowly: it is found on a copy reduced
    // until the local radius is about 2.5 pixels and spread back over the picture.
    const double factor = localRadius / 2.5;
    // Below a face width of about 68 pixels the reduction would save little, so the gain is found
    // at full size. Very small pictures take this path as well.
    if (factor < 1.5 || image.rows < 4 || image.cols < 4)
        return kernels::skinToneBalance(image, blur(masked, localRadius), blur(maskIn, localRadius),
                                        blur(masked, referenceRadius), blur(maskIn, referenceRadius), k);
    const cv::Size reduced(std::max(2, int(std::ceil(image.cols / factor))), std::max(2, int(std::ceil(image.rows / factor))));
    cv::Mat smallMasked, smallMask;
    cv::resize(masked, smallMasked, reduced, 0, 0, cv::INTER_AREA);
    cv::resize(maskIn, smallMask, reduced, 0, 0, cv::INTER_AREA);
    // Rounding up changes the factor slightly, so the radii follow the size actually used. A 400
    // pixel face in a 1000 by 800 picture has local radius 22 and factor 8.8; the copy is 114 by
    // 91, the scale about 0.114 and the radius there about 2.5.
    const double scale = 0.5 * (double(reduced.width) / image.cols + double(reduced.height) / image.rows);
    const cv::Mat gain = kernels::skinToneGain(blur(smallMasked, localRadius * scale), blur(smallMask, localRadius * scale),
                                               blur(smallMasked, referenceRadius * scale),
                                               blur(smallMask, referenceRadius * scale), k);
    cv::Mat spread;
    // Only the gain is enlarged, so the picture keeps its full detail, and linear interpolation
    // can't leave the range of the gains found.
    cv::resize(gain, spread, image.size(), 0, 0, cv::INTER_LINEAR);
    return kernels::applyGain(image, spread);
}

cv::Mat brightenSkin(const cv::Mat &image, double strength)
{
    if (strengthOff(strength))
        return image;
    return kernels::skinGlow(image, std::min(strength, 1.0));
}

cv::Mat realtimeSkinGate(const cv::Mat &image, const cv::Vec3f &sample, double faceWidth)
{
    cv::Mat strict, tolerant;
    kernels::liveSkinBoth(image, sample, strict, tolerant);
    // Blurring the strict weight fills small gaps in the skin but also spreads it past the edges.
    // Multiplying by the unblurred tolerant weight cuts it back pixel by pixel, so a pixel needs
    // both certain skin nearby and a plausible colour of its own: 0.8 and 0.5 give 0.4.
    return linear::multiplied(blur(strict, std::max(0.04 * faceWidth, 1.0)), tolerant);
}

} // namespace BeautyEngine
