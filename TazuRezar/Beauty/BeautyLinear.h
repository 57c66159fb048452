#pragma once
// Linear-light working pictures of the beauty engine: 8-bit pictures to float linear RGB and
// back (exactly: an 8-bit value decoded and encoded again is the same value), sRGB transfer,
// and the colour operations of the pipeline built on the colour grade's matrices. The heaviest
// per-pixel loops run in the hot kernel table (HotPath/BeautyHotKernels.h).

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>

#include <array>
#include <cmath>

struct BeautyHotKernels;     // HotPath/BeautyHotKernels.h
struct BeautyTransferTables; // HotPath/BeautyHotKernels.h

namespace BeautyEngine::linear {

// sRGB decoding of an 8-bit value.
const std::array<float, 256> &decodeTable();
// The 8-bit value whose decoding lies nearest `v` (exact inverse of decodeTable()).
std::uint8_t encode8(float v);
// The tables of enc(), dec() and encode8(), for the hot kernels.
const BeautyTransferTables &kernelTables();

// sRGB encoding and decoding of linear values, by tables (within 2e-5 of the formulas).
float encodeSlow(float v);
float decodeSlow(float v);
struct TransferTables {
    static constexpr int size = 4096;
    float encode[size + 2]; // over the square root of the linear value
    float decode[size + 2]; // over the encoded value
    TransferTables();
};
// Inline, so that the loops calling enc() and dec() pay only the guard's check for it.
inline const TransferTables &transferTables()
{
    static const TransferTables t;
    return t;
}

inline float enc(float v)
{
    if (!(v > 0.0f) || v >= 1.0f)
        return encodeSlow(v);
    const TransferTables &t = transferTables();
    const float f = std::sqrt(v) * TransferTables::size;
    const int i = int(f);
    const float w = f - float(i);
    return t.encode[i] + (t.encode[i + 1] - t.encode[i]) * w;
}
inline float dec(float v)
{
    if (!(v > 0.0f) || v >= 1.0f)
        return decodeSlow(v);
    const TransferTables &t = transferTables();
    const float f = v * TransferTables::size;
    const int i = int(f);
    const float w = f - float(i);
    return t.decode[i] + (t.decode[i + 1] - t.decode[i]) * w;
}

// Runs body(y) for every row, split across OpenCV's workers for pictures of some size.
template <typename Body>
void forRows(int rows, int cols, const Body &body)
{
    if (qint64(rows) * cols < 16384) {
        for (int y = 0; y < rows; ++y)
            body(y);
        return;
    }
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range &r) {
        for (int y = r.start; y < r.end; ++y)
            body(y);
    });
}

// Runs body(y0, y1) over ranges of rows, split across OpenCV's workers as forRows does.
template <typename Body>
void forRowRanges(int rows, int cols, const Body &body)
{
    if (qint64(rows) * cols < 16384) {
        if (rows > 0)
            body(0, rows);
        return;
    }
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range &r) { body(r.start, r.end); });
}

// a · b element by element (cv::multiply, in bands across OpenCV's workers).
cv::Mat multiplied(const cv::Mat &a, const cv::Mat &b);
// A colour picture times a single-channel weight.
cv::Mat weighted(const cv::Mat &image, const cv::Mat &weight);

// The part `roi` of a 32-bit picture as linear RGB (CV_32FC3, red first). Premultiplied
// colour is taken as it is (the booth's photos are opaque).
cv::Mat toLinear(const QImage &image, cv::Rect roi, const BeautyHotKernels *table = nullptr);
// Writes linear RGB back into `image` (ARGB32 family) at `roi`; alpha is kept.
void storeLinear(const cv::Mat &linear, QImage &image, cv::Rect roi);
// The same into pixels already detached (`base` = image.bits(), so several threads may write
// separate rectangles of one picture). `table` chooses the copy of the loop (default: the one
// this processor runs; for the tests), as for the other kernels of the hot table.
void storeLinear(const cv::Mat &linear, uchar *base, qsizetype stride, bool premultiplied, cv::Rect roi,
                 const BeautyHotKernels *table = nullptr);
// A whole picture as an opaque 32-bit image.
QImage toImage(const cv::Mat &linear);

// The 32-bit form the engine works on: RGB32, ARGB32 or ARGB32_Premultiplied stay as they
// are, anything else is converted.
QImage working(const QImage &image);

// Affine colour map out = M·rgb + t (linear light), as the colour grade builds it.
struct ColorMatrix {
    float m[3][3];
    float t[3];
};
ColorMatrix exposure(double ev);
ColorMatrix colorControls(double contrast, double saturation);
cv::Mat applyMatrix(const cv::Mat &image, const ColorMatrix &matrix, const BeautyHotKernels *table = nullptr);
// Exposure then colour controls, one pass.
cv::Mat applyMatrices(const cv::Mat &image, const ColorMatrix &first, const ColorMatrix &second);

// The colour blend mode: hue and saturation of `color` (sRGB-encoded 0…1), luminosity of
// each pixel.
cv::Mat colored(const cv::Mat &image, const cv::Vec3f &color, const BeautyHotKernels *table = nullptr);
// The colour of a hex text: "#" removed, read as a number of at most 32 bits; empty or
// unreadable text gives B83E5A; the low 24 bits give red, green, blue.
cv::Vec3f hexColor(const QString &text);
// Multiply blend of a solid colour (sRGB-encoded) over the picture.
cv::Mat multiplyColor(const cv::Mat &image, const cv::Vec3f &color);
// Tone curve through the points (sRGB-encoded values, as the platform's tone curve works),
// per channel.
cv::Mat toneCurve(const cv::Mat &image, const std::vector<cv::Point2f> &points);
// Grey by Rec. 601 weights (on the working values, as a colour matrix does).
cv::Mat grey601(const cv::Mat &image);
// b becomes a where mask·k is 1, stays b where it is 0 (mask CV_32FC1).
void blendOnto(const cv::Mat &a, cv::Mat &b, const cv::Mat &mask, double k, const BeautyHotKernels *table = nullptr);

} // namespace BeautyEngine::linear
