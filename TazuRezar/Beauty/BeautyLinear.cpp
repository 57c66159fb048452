/*
 * Decodes 8-bit pictures into float linear-light matrices, runs colour operations on them and
 * encodes the result back to 8 bits. Pixels enter through toLinear, pass through operations that
 * return a new matrix (only blendOnto changes its argument) and leave through storeLinear or
 * toImage. Both directions rest on lookup tables built on first use and only read afterwards, so
 * row workers share them without locks. Values are not clamped between linear steps; encode8 cuts
 * them to 0…255.
 */
#include "Beauty/BeautyLinear.h"

#include "Beauty/BeautyFaceModel.h"
#include "Beauty/HotPath/BeautyHotKernels.h"

#include "Imaging/Imaging.h"
#include "RezarCore/ModelsColorPreset.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <bit>

namespace BeautyEngine::linear {

// Also defined outside 0…1: negatives follow the straight segment and stay negative, values above
// 1 keep rising. enc() sends such values here because its table doesn't cover them.
float encodeSlow(float v)
{
    return v < 0.0031308f ? 12.92f * v : 1.055f * std::pow(std::max(v, 0.0f), 1.0f / 2.4f) - 0.055f;
}

float decodeSlow(float v)
{
    return v < 0.04045f ? v / 12.92f : std::pow((std::max(v, 0.0f) + 0.055f) / 1.055f, 2.4f);
}

TransferTables::TransferTables()
{
    // Runs one entry past 1.0, so that the interpolation's read of entry i + 1 stays inside the
    // array even for i = size.
    for (int i = 0; i <= size + 1; ++i) {
        const double s = double(i) / size;
        // Indexed by square root, which puts more entries near black, where the curve is steep.
        // Linear 0.25 has root 0.5, so entry 2048 holds encodeSlow(0.25), about 0.537.
        encode[i] = encodeSlow(float(s * s));
        decode[i] = decodeSlow(float(s));
    }
}

namespace {

// Lets encode8 find the nearest 8-bit value without a power function. thresholds[k] is the border
// between k and k + 1, so the answer is the count of thresholds at or below the value.
struct Tables {
    std::array<float, 256> decode{};
    // Midpoints between neighbouring decoded values, then two beyond every value.
    std::array<float, 257> thresholds{};
    // Buckets by a float's exponent and the top 8 bits of its mantissa, from 2^-14 (far below the
    // first threshold, which is about 1.5e-4; smaller values share the first bucket) up to 1. A
    // bucket spans at most 1/256 of its values and neighbouring thresholds lie relatively further
    // apart than that, so no bucket holds more than one: the answer is the bucket's first
    // candidate or the one after it.
    static constexpr int bucketShift = 15;
    static constexpr int firstBucket = (127 - 14) << 8; // 2^-14's bits >> bucketShift
    // Fourteen powers of two with 256 buckets each, 3584 in all; 1.0 itself would be bucket 3584
    // and is handled before any lookup.
    static constexpr int buckets = 14 << 8;
    // The count of thresholds at or below each bucket's start. Three bytes more, so that the
    // vector loops can read each entry as a 32-bit word.
    std::array<std::uint8_t, buckets + 4> start{};

    // Inverse of the bucket calculation in encode8. Bucket 256 starts at 2^-13, and b = buckets
    // gives 1.0, which the constructor needs as the end of the last bucket.
    static float bucketStart(int b)
    {
        return b == 0 ? 0.0f : std::bit_cast<float>(std::uint32_t(b + firstBucket) << bucketShift);
    }

    Tables()
    {
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            decode[i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        for (int i = 0; i < 255; ++i)
            thresholds[i] = 0.5f * (decode[i] + decode[i + 1]);
        // No value below 1 reaches 2.0, so the comparison in encode8 can't push 255 to 256. The
        // second entry serves the check below, which reads k + 1 when k is 255.
        thresholds[255] = thresholds[256] = 2.0f;
        int k = 0;
        for (int b = 0; b < buckets; ++b) {
            // Bucket starts only rise, so k carries over from bucket to bucket and one sweep fills
            // the table. The bound of 255 keeps the count within a byte.
            while (k < 255 && thresholds[std::size_t(k)] <= bucketStart(b))
                ++k;
            start[std::size_t(b)] = std::uint8_t(k);
            // encode8 makes a single comparison after the lookup, so a second threshold inside a
            // bucket would give results one too low. Stops the program at start-up of the tables
            // rather than storing wrong pixels.
            if (!(thresholds[std::size_t(k) + 1] >= bucketStart(b + 1)))
                qFatal("The 8-bit encoding's bucket %d holds two thresholds", b);
        }
    }
};

const Tables &tables()
{
    // Initialisation of a local static is thread-safe, so workers may make the first call at the
    // same time.
    static const Tables t;
    return t;
}

} // namespace

const std::array<float, 256> &decodeTable()
{
    return tables().decode;
}

const BeautyTransferTables &kernelTables()
{
    // The initialisers are positional and must follow the field order of BeautyTransferTables. The
    // pointers stay valid because they lead into static tables.
    static const BeautyTransferTables t{transferTables().encode, TransferTables::size, encodeSlow,
                                        transferTables().decode, decodeSlow,
                                        tables().start.data(),   Tables::firstBucket,  tables().thresholds.data(),
                                        encode8};
    return t;
}

std::uint8_t encode8(float v)
{
    const Tables &t = tables();
    // Catches NaN as well as zero and negatives. It must come before the bit shift, since a set
    // sign bit would give an index far outside the table.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    // For 0.5 the shifted bits are 32256, less 28928 gives bucket 3328. Its count is 188, and
    // thresholds[188], about 0.506, is above 0.5, so the result is 188.
    const int bucket = std::max(0, int(std::bit_cast<std::uint32_t>(v) >> Tables::bucketShift) - Tables::firstBucket);
    const int k = t.start[std::size_t(bucket)];
    return std::uint8_t(k + int(t.thresholds[std::size_t(k)] <= v));
}

cv::Mat multiplied(const cv::Mat &a, const cv::Mat &b)
{
    CV_Assert(a.size() == b.size() && a.type() == b.type());
    cv::Mat out(a.size(), a.type());
    forRowRanges(a.rows, a.cols, [&](int y0, int y1) {
        // A header over out's own rows. Its size and type already match the product, so
        // cv::multiply writes straight into out instead of allocating.
        cv::Mat band = out.rowRange(y0, y1);
        cv::multiply(a.rowRange(y0, y1), b.rowRange(y0, y1), band);
    });
    return out;
}

cv::Mat weighted(const cv::Mat &image, const cv::Mat &weight)
{
    CV_Assert(image.size() == weight.size() && image.type() == CV_32FC3 && weight.type() == CV_32FC1);
    cv::Mat out(image.size(), CV_32FC3);
    forRows(image.rows, image.cols, [&](int y) {
        const auto *s = image.ptr<cv::Vec3f>(y);
        const float *w = weight.ptr<float>(y);
        auto *d = out.ptr<cv::Vec3f>(y);
        for (int x = 0; x < image.cols; ++x)
            d[x] = cv::Vec3f(s[x][0] * w[x], s[x][1] * w[x], s[x][2] * w[x]);
    });
    return out;
}

// toLinear and storeLinear address pixels as 32-bit words, so a picture in another format has to
// pass through here first.
QImage working(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
    }
}

cv::Mat toLinear(const QImage &image, cv::Rect roi, const BeautyHotKernels *table)
{
    const BeautyHotKernels &k = table ? *table : faceModel::kernels();
    const float *decode = decodeTable().data();
    cv::Mat out(roi.height, roi.width, CV_32FC3);
    forRows(roi.height, roi.width, [&](int y) {
        // roi.x is added after the cast and so counts pixels, not bytes. The caller must keep roi
        // inside the picture.
        const auto *src = reinterpret_cast<const std::uint32_t *>(image.constScanLine(roi.y + y)) + roi.x;
        k.decodeRow(src, roi.width, decode, out.ptr<float>(y));
    });
    return out;
}

void storeLinear(const cv::Mat &linear, QImage &image, cv::Rect roi)
{
    uchar *const base = image.bits(); // detaches once, here, not in the workers
    storeLinear(linear, base, image.bytesPerLine(), image.format() == QImage::Format_ARGB32_Premultiplied, roi);
}

// Takes the top-left part of linear, which may be larger than roi. Threads sharing one picture
// must be given rectangles that don't overlap.
void storeLinear(const cv::Mat &linear, uchar *base, qsizetype stride, bool premultiplied, cv::Rect roi,
                 const BeautyHotKernels *table)
{
    CV_Assert(linear.type() == CV_32FC3 && linear.rows >= roi.height && linear.cols >= roi.width);
    const BeautyHotKernels &k = table ? *table : faceModel::kernels();
    const BeautyTransferTables &t = kernelTables();
    forRows(roi.height, roi.width, [&](int y) {
        auto *dst = reinterpret_cast<std::uint32_t *>(base + (roi.y + y) * stride) + roi.x;
        k.storeRow(linear.ptr<float>(y), roi.width, dst, premultiplied, &t);
    });
}

QImage toImage(const cv::Mat &linear)
{
    QImage out(linear.cols, linear.rows, QImage::Format_RGB32);
    // An empty matrix or a failed allocation ends here with a null image.
    if (out.isNull())
        return out;
    // New image memory is uninitialised and storeLinear keeps the alpha it finds, so the fill is
    // what makes the result opaque.
    out.fill(Qt::black);
    storeLinear(linear, out, cv::Rect(0, 0, linear.cols, linear.rows));
    return out;
}

namespace {

ColorMatrix fromPreset(const ColorPreset &preset)
{
    const Imaging::LinearColorMap map = Imaging::linearColorMap(preset);
    ColorMatrix m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = map.matrix[i][j];
        m.t[i] = map.offset[i];
    }
    return m;
}

// Common starting point of the two builders below: each sets only its own fields, and the rest
// enter the matrix at their defaults.
ColorPreset neutral()
{
    ColorPreset p;
    p.beauty.reset();
    return p;
}

} // namespace

ColorMatrix exposure(double ev)
{
    ColorPreset p = neutral();
    p.exposure = ev;
    return fromPreset(p);
}

ColorMatrix colorControls(double contrast, double saturation)
{
    ColorPreset p = neutral();
    p.contrast = contrast;
    p.saturation = saturation;
    return fromPreset(p);
}

cv::Mat applyMatrix(const cv::Mat &image, const ColorMatrix &c, const BeautyHotKernels *table)
{
    CV_Assert(image.type() == CV_32FC3);
    const BeautyHotKernels &k = table ? *table : faceModel::kernels();
    // Flat layout for the kernel: nine coefficients row by row, then the three offsets. m[1][2]
    // goes to element 5 and t[1] to element 10.
    float matrix[12];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            matrix[3 * i + j] = c.m[i][j];
        matrix[9 + i] = c.t[i];
    }
    cv::Mat out(image.size(), CV_32FC3);
    forRows(image.rows, image.cols, [&](int y) { k.matrixRow(image.ptr<float>(y), image.cols, matrix, out.ptr<float>(y)); });
    return out;
}

cv::Mat applyMatrices(const cv::Mat &image, const ColorMatrix &a, const ColorMatrix &b)
{
    // Composes b after a: the matrix is b.m · a.m and the offset b.m · a.t + b.t, so swapping the
    // arguments changes the result. In one channel, 2x + 0.1 followed by 3x + 0.2 becomes 6x +
    // 0.5.
    ColorMatrix c{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            c.m[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                c.m[i][j] += b.m[i][k] * a.m[k][j];
        }
        c.t[i] = b.t[i];
        for (int k = 0; k < 3; ++k)
            c.t[i] += b.m[i][k] * a.t[k];
    }
    return applyMatrix(image, c);
}

cv::Mat colored(const cv::Mat &image, const cv::Vec3f &color, const BeautyHotKernels *table)
{
    CV_Assert(image.type() == CV_32FC3);
    const BeautyHotKernels &k = table ? *table : faceModel::kernels();
    const BeautyTransferTables &t = kernelTables();
    const float c[3] = {color[0], color[1], color[2]};
    cv::Mat out(image.size(), CV_32FC3);
    forRows(image.rows, image.cols, [&](int y) { k.coloredRow(image.ptr<float>(y), image.cols, c, &t, out.ptr<float>(y)); });
    return out;
}

cv::Vec3f hexColor(const QString &text)
{
    QString t = text;
    t.remove(QLatin1Char('#'));
    bool ok = false;
    // Empty text leaves ok false and so takes the default. Parsing into 64 bits lets a nine-digit
    // number be read and then rejected by the range test.
    quint64 v = t.isEmpty() ? 0 : t.toULongLong(&ok, 16);
    if (!ok || v > 0xFFFFFFFFull)
        v = 0xB83E5A;
    // The channels stay sRGB-encoded. In eight-digit text the top byte is ignored: 80FF0000 gives
    // pure red.
    return cv::Vec3f(float((v >> 16) & 0xFF) / 255.0f, float((v >> 8) & 0xFF) / 255.0f, float(v & 0xFF) / 255.0f);
}

cv::Mat multiplyColor(const cv::Mat &image, const cv::Vec3f &color)
{
    cv::Mat out;
    // The colour is decoded first so that the product is formed in linear light: an encoded 0.5
    // scales its channel by about 0.214, and white changes nothing.
    cv::multiply(image, cv::Scalar(dec(color[0]), dec(color[1]), dec(color[2])), out);
    return out;
}

// Needs at least two points, in ascending x, because every table entry reads a pair of neighbours.
cv::Mat toneCurve(const cv::Mat &image, const std::vector<cv::Point2f> &points)
{
    // A table over encoded values, piecewise linear between the points (the platform's
    // curve is a smooth spline through the same points; the table keeps it monotone).
    constexpr int n = 1024;
    std::array<float, n + 1> table{};
    for (int i = 0; i <= n; ++i) {
        const float x = float(i) / n;
        std::size_t k = 1;
        while (k + 1 < points.size() && points[k].x < x)
            ++k;
        const cv::Point2f a = points[k - 1], b = points[k];
        // The clamp holds the curve flat before the first point and after the last. Two points
        // with equal x would divide by zero, so the first one's y is used.
        const float t = b.x > a.x ? std::clamp((x - a.x) / (b.x - a.x), 0.0f, 1.0f) : 0.0f;
        // Stores the output already decoded, which leaves one enc() and one lookup per channel.
        // With points (0, 0), (0.5, 0.7) and (1, 1), entry 256 has x = 0.25 and t = 0.5, and holds
        // dec(0.35).
        table[i] = dec(a.y + (b.y - a.y) * t);
    }
    cv::Mat out(image.size(), CV_32FC3);
    // Picks the nearest entry without interpolating; values outside 0…1 take the end entries.
    forRows(image.rows, image.cols, [&](int y) {
        const auto *s = image.ptr<cv::Vec3f>(y);
        auto *d = out.ptr<cv::Vec3f>(y);
        for (int x = 0; x < image.cols; ++x)
            for (int c = 0; c < 3; ++c)
                d[x][c] = table[std::clamp(int(enc(s[x][c]) * n + 0.5f), 0, n)];
    });
    return out;
}

cv::Mat grey601(const cv::Mat &image)
{
    cv::Mat out(image.size(), CV_32FC3);
    forRows(image.rows, image.cols, [&](int y) {
        const auto *s = image.ptr<cv::Vec3f>(y);
        auto *d = out.ptr<cv::Vec3f>(y);
        for (int x = 0; x < image.cols; ++x) {
            // The weights add up to 1, so a pixel that is already grey keeps its value apart from
            // rounding.
            const float g = 0.299f * s[x][0] + 0.587f * s[x][1] + 0.114f * s[x][2];
            d[x] = cv::Vec3f(g, g, g);
        }
    });
    return out;
}

void blendOnto(const cv::Mat &a, cv::Mat &b, const cv::Mat &mask, double k, const BeautyHotKernels *table)
{
    // Also true for NaN. It comes before the size and type checks, so a strength of zero leaves b
    // untouched whatever the other matrices are.
    if (!(k > 0))
        return;
    CV_Assert(a.type() == CV_32FC3 && b.type() == CV_32FC3 && mask.type() == CV_32FC1 && a.size() == b.size()
              && mask.size() == b.size());
    const BeautyHotKernels &kernels = table ? *table : faceModel::kernels();
    const float kf = float(k);
    forRows(b.rows, b.cols, [&](int y) { kernels.blendRow(a.ptr<float>(y), b.ptr<float>(y), mask.ptr<float>(y), kf, b.cols); });
}

} // namespace BeautyEngine::linear
