// The colour grade on 8-bit pixels.
//
// Exposure, colour controls, temperature and tint, highlights and shadows and the vignette
// work in linear light on sRGB primaries; noise reduction and the named effects work on
// the sRGB-encoded values. Exposure, colour controls and white balance together are one
// affine map of the linear colour, so the whole chain is one pass over the pixels (two
// when noise reduction needs the neighbourhood).

#include "Imaging/Imaging.h"
#include "Imaging/ImagingGradeRows.h"
#include "Imaging/ImagingHotPath.h"

#include "RezarCore/ModelsColorPreset.h"

#include <QColorSpace>
#include <QImage>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Imaging {

namespace {

// ---------------------------------------------------------------------------------------
// sRGB transfer.

double srgbToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double l)
{
    return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}

constexpr int encodeSize = 16384;

struct Transfer {
    std::array<float, 256> toLinear{};
    std::array<std::uint8_t, encodeSize + 3> toSrgb{}; // 3 bytes more for 32-bit reads
    std::array<float, encodeSize> requantised{}; // toLinear[toSrgb[i]]

    Transfer()
    {
        for (int i = 0; i < 256; ++i)
            toLinear[i] = float(srgbToLinear(i / 255.0));
        for (int i = 0; i < encodeSize; ++i)
            toSrgb[i] = std::uint8_t(std::lround(255.0 * linearToSrgb(double(i) / (encodeSize - 1))));
        toSrgb[encodeSize - 1] = 255; // what encode gives from the top of the table on
        // The encoding rises with the light and is rounded: the table never decreases (the row
        // pass relies on it).
        for (int i = 0; i < encodeSize; ++i)
            requantised[i] = toLinear[toSrgb[i]];
    }

    // The table position of linear light `l`: its encoded value is toSrgb[position].
    static int position(float l)
    {
        const float f = l * float(encodeSize - 1) + 0.5f;
        if (!(f > 0.0f)) // also NaN
            return 0;
        if (f >= float(encodeSize - 1))
            return encodeSize - 1;
        return int(f);
    }

    std::uint8_t encode(float l) const { return toSrgb[position(l)]; }
};

const Transfer &transfer()
{
    static const Transfer table;
    return table;
}

// Luminance weights of linear sRGB (Rec. 709 primaries).
constexpr double lumaR = 0.2125, lumaG = 0.7154, lumaB = 0.0721;

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 multiply(const Matrix3 &a, const Matrix3 &b)
{
    Matrix3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += a[i][k] * b[k][j];
    return m;
}

Matrix3 identity3()
{
    return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
}

// ---------------------------------------------------------------------------------------
// White balance: colour temperature and tint to a white point on Robertson's isotherms
// (the model raw converters use, tint in the same units), and a Bradford adaptation that
// treats the target as the light the picture was taken in. A target above the neutral
// temperature therefore warms the picture, one below cools it; a positive tint moves it
// toward magenta.

struct Isotherm {
    double mired, u, v, slope;
};

constexpr std::array<Isotherm, 31> isotherms{{
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45},
}};

// Tint units: a tint of 1 moves the white point 1/3000 along the isotherm in uv.
constexpr double tintScale = -3000.0;

std::array<double, 2> whitePoint(double kelvin, double tint)
{
    const double mired = 1.0e6 / std::clamp(kelvin, 1000.0, 50000.0);
    const double offset = tint / tintScale;
    std::size_t i = 0;
    while (i + 2 < isotherms.size() && mired >= isotherms[i + 1].mired)
        ++i;
    const Isotherm &a = isotherms[i];
    const Isotherm &b = isotherms[i + 1];
    const double f = (b.mired - mired) / (b.mired - a.mired); // weight of a
    double u = a.u * f + b.u * (1 - f);
    double v = a.v * f + b.v * (1 - f);
    const double la = std::sqrt(1 + a.slope * a.slope);
    const double lb = std::sqrt(1 + b.slope * b.slope);
    double du = (1 / la) * f + (1 / lb) * (1 - f);
    double dv = (a.slope / la) * f + (b.slope / lb) * (1 - f);
    const double len = std::sqrt(du * du + dv * dv);
    u += du / len * offset;
    v += dv / len * offset;
    const double d = u - 4 * v + 2;
    return {1.5 * u / d, v / d};
}

// XYZ of a white point with Y = 1.
std::array<double, 3> xyzOf(const std::array<double, 2> &xy)
{
    return {xy[0] / xy[1], 1.0, (1 - xy[0] - xy[1]) / xy[1]};
}

Matrix3 whiteBalance(double neutralKelvin, double neutralTint, double targetKelvin, double targetTint)
{
    if (neutralKelvin == targetKelvin && neutralTint == targetTint)
        return identity3();
    static const Matrix3 rgbToXyz{{{0.4124564, 0.3575761, 0.1804375},
                                   {0.2126729, 0.7151522, 0.0721750},
                                   {0.0193339, 0.1191920, 0.9503041}}};
    static const Matrix3 xyzToRgb{{{3.2404542, -1.5371385, -0.4985314},
                                   {-0.9692660, 1.8760108, 0.0415560},
                                   {0.0556434, -0.2040259, 1.0572252}}};
    static const Matrix3 bradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    static const Matrix3 bradfordInverse{{{0.9869929, -0.1470543, 0.1599627},
                                          {0.4323053, 0.5183603, 0.0492912},
                                          {-0.0085287, 0.0400428, 0.9684867}}};
    const auto from = xyzOf(whitePoint(targetKelvin, targetTint)); // the light assumed
    const auto to = xyzOf(whitePoint(neutralKelvin, neutralTint)); // what it should look like
    std::array<double, 3> lmsFrom{}, lmsTo{};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            lmsFrom[i] += bradford[i][k] * from[k];
            lmsTo[i] += bradford[i][k] * to[k];
        }
    }
    Matrix3 gain{};
    for (int i = 0; i < 3; ++i)
        gain[i][i] = lmsTo[i] / lmsFrom[i];
    return multiply(xyzToRgb, multiply(bradfordInverse, multiply(gain, multiply(bradford, rgbToXyz))));
}

// ---------------------------------------------------------------------------------------
// Highlights and shadows: a gain on the luminance, shaped on the perceptual (gamma 2.2)
// lightness p: shadows lift p by shadows·p·(1 − p)², highlights below 1 lower it by
// 1.5·(1 − highlights)·p²·(1 − p). Black and white stay where they are.

constexpr int toneSize = 16384;

struct ToneGain {
    std::array<float, toneSize> gain{};

    ToneGain(double shadows, double highlights)
    {
        for (int i = 0; i < toneSize; ++i) {
            const double y = double(i) / (toneSize - 1);
            const double p = std::pow(y, 1 / 2.2);
            const double ratio = 1 + shadows * (1 - p) * (1 - p) - 1.5 * (1 - highlights) * p * (1 - p);
            gain[i] = float(std::pow(std::max(ratio, 0.0), 2.2));
        }
    }

    float at(float y) const
    {
        const float f = y * float(toneSize - 1);
        if (!(f > 0.0f))
            return gain[0];
        if (f >= float(toneSize - 1))
            return gain[toneSize - 1];
        return gain[int(f + 0.5f)];
    }
};

// ---------------------------------------------------------------------------------------
// Named effects: a saturation mix on the encoded values, then one tone curve per channel.
//  - "CIPhotoEffectNoir": black and white with a deep, contrasty tone curve;
//  - "CIPhotoEffectInstant": instant film: muted colour, lifted bluish blacks, warm,
//    slightly lowered whites;
//  - "CIPhotoEffectFade": washed out: less colour, lifted blacks, lowered whites.

struct Effect {
    const char *name;
    double saturation;               // 0 = grey
    double (*curve[3])(double);      // red, green, blue
};

double smooth(double x)
{
    return x * x * (3 - 2 * x);
}

double noirCurve(double x)
{
    const double y = x + 0.6 * (smooth(x) - x);
    return std::clamp((y - 0.02) / 0.98, 0.0, 1.0);
}
double instantRed(double x) { return 0.06 + 0.92 * x + 0.04 * x * (1 - x); }
double instantGreen(double x) { return 0.05 + 0.88 * x + 0.03 * x * (1 - x); }
double instantBlue(double x) { return 0.10 + 0.74 * x; }
double fadeRed(double x) { return 0.11 + 0.80 * x; }
double fadeGreen(double x) { return 0.11 + 0.80 * x; }
double fadeBlue(double x) { return 0.13 + 0.79 * x; }

const std::array<Effect, 3> effects{{
    {"CIPhotoEffectNoir", 0.0, {noirCurve, noirCurve, noirCurve}},
    {"CIPhotoEffectInstant", 0.8, {instantRed, instantGreen, instantBlue}},
    {"CIPhotoEffectFade", 0.65, {fadeRed, fadeGreen, fadeBlue}},
}};

// Weights of the grey the effects mix toward, on encoded values (Rec. 601).
constexpr int greyR = 77, greyG = 150, greyB = 29; // /256

struct EffectTable {
    int saturation256 = 256;
    std::array<std::array<std::uint8_t, 256>, 3> curve{}; // red, green, blue
    std::array<std::int32_t, 3 * 256> wideCurves{};       // the same as 32-bit values, for the row pass

    explicit EffectTable(const Effect &effect)
    {
        saturation256 = int(std::lround(effect.saturation * 256));
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 256; ++i) {
                curve[c][i] = std::uint8_t(std::lround(255 * std::clamp(effect.curve[c](i / 255.0), 0.0, 1.0)));
                wideCurves[std::size_t(256 * c + i)] = curve[c][i];
            }
        }
    }

    // b, g, r in and out.
    void apply(int &b, int &g, int &r) const
    {
        const int grey = (greyR * r + greyG * g + greyB * b + 128) >> 8;
        auto mix = [&](int c) { return std::clamp(grey + (((c - grey) * saturation256) >> 8), 0, 255); };
        const int nr = curve[0][mix(r)], ng = curve[1][mix(g)], nb = curve[2][mix(b)];
        r = nr;
        g = ng;
        b = nb;
    }
};

const EffectTable *effectTable(const QString &name)
{
    static const std::array<EffectTable, 3> tables{EffectTable(effects[0]), EffectTable(effects[1]),
                                                   EffectTable(effects[2])};
    for (std::size_t i = 0; i < effects.size(); ++i) {
        if (name == QLatin1String(effects[i].name))
            return &tables[i];
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// The chain, prepared once per call.

struct Plan {
    // Stage A: linear colour → a·colour + t, then the tone gain.
    float a[3][3];
    float t[3];
    bool affine = false;
    std::optional<ToneGain> tone;
    // Noise reduction.
    bool denoise = false;
    float noiseLevel = 0; // in code values
    float sharpness = 0.4f;
    // Stage B: effect and vignette.
    const EffectTable *effect = nullptr;
    bool vignette = false;
    float intensity = 0;
    float centreX = 0, centreY = 0, inverseRadius2 = 0;

    bool stageB() const { return effect || vignette; }
    // The neutral look: no stage changes a pixel.
    bool identity() const { return !affine && !tone && !denoise && !stageB(); }
};

Plan makePlan(const ColorPreset &s, const QRectF &bounds)
{
    Plan plan;
    const double exposure = std::exp2(s.exposure);
    Matrix3 saturation{};
    for (int i = 0; i < 3; ++i) {
        const double w[3] = {lumaR, lumaG, lumaB};
        for (int j = 0; j < 3; ++j)
            saturation[i][j] = (1 - s.saturation) * w[j] + (i == j ? s.saturation : 0);
    }
    const Matrix3 balance = whiteBalance(6500, 0, s.warmth, s.tint);
    const Matrix3 m = multiply(balance, saturation);
    const double offset = 0.5 * (1 - s.contrast);
    for (int i = 0; i < 3; ++i) {
        double rowSum = 0;
        for (int j = 0; j < 3; ++j) {
            plan.a[i][j] = float(m[i][j] * s.contrast * exposure);
            rowSum += balance[i][j];
            if (std::abs(plan.a[i][j] - (i == j ? 1.0f : 0.0f)) > 1e-7f)
                plan.affine = true;
        }
        plan.t[i] = float(offset * rowSum);
        if (plan.t[i] != 0)
            plan.affine = true;
    }
    if (s.shadows != 0 || s.highlights != 1)
        plan.tone.emplace(s.shadows, s.highlights);
    if (s.softness > 0) {
        plan.denoise = true;
        plan.noiseLevel = float(s.softness * 0.08 * 255);
        plan.sharpness = 0.4f;
    }
    if (s.effect != QLatin1String("none"))
        plan.effect = effectTable(s.effect); // an unknown name is skipped
    const double radius = bounds.width() * 0.7;
    if (s.vignette > 0 && radius > 0) {
        plan.vignette = true;
        plan.intensity = float(s.vignette);
        plan.centreX = float(bounds.center().x());
        plan.centreY = float(bounds.center().y());
        plan.inverseRadius2 = float(1 / (radius * radius));
    }
    return plan;
}

// Byte order of QImage's 32-bit formats in memory (little-endian): blue, green, red, alpha.
constexpr int B = 0, G = 1, R = 2, A = 3;

inline void unpremultiply(int &b, int &g, int &r, int alpha)
{
    b = std::min(255, (b * 255 + alpha / 2) / alpha);
    g = std::min(255, (g * 255 + alpha / 2) / alpha);
    r = std::min(255, (r * 255 + alpha / 2) / alpha);
}

inline void premultiply(int &b, int &g, int &r, int alpha)
{
    b = (b * alpha + 127) / 255;
    g = (g * alpha + 127) / 255;
    r = (r * alpha + 127) / 255;
}

inline float vignetteGain(const Plan &plan, float dx2, float y)
{
    const float dy = y - plan.centreY;
    const float q = (dx2 + dy * dy) * plan.inverseRadius2; // (d / radius)²
    const float falloff = 1.0f / ((1.0f + q) * (1.0f + q));  // cos⁴ of the angle off axis
    return 1.0f - plan.intensity * (1.0f - falloff);
}

// Stage B on one pixel of encoded colour at column x of the row whose centre is py.
inline void effectAndVignette(const Plan &plan, int &b, int &g, int &r, int x, float py)
{
    if (plan.effect)
        plan.effect->apply(b, g, r);
    if (plan.vignette) {
        const Transfer &tr = transfer();
        const float dx = float(x) + 0.5f - plan.centreX;
        const float gain = vignetteGain(plan, dx * dx, py);
        r = tr.encode(tr.toLinear[r] * gain);
        g = tr.encode(tr.toLinear[g] * gain);
        b = tr.encode(tr.toLinear[b] * gain);
    }
}

inline void store(std::uint8_t *p, int b, int g, int r, int alpha, bool partial)
{
    if (partial)
        premultiply(b, g, r, alpha);
    p[B] = std::uint8_t(b);
    p[G] = std::uint8_t(g);
    p[R] = std::uint8_t(r);
}

// ---------------------------------------------------------------------------------------
// Stage A (and stage B with it) runs row by row in the copy of ImagingGradeRows.cpp built
// for this processor: the hot-path module's when one is loaded, else the library's own.

const GradeHotKernels &gradeKernels()
{
    static const GradeHotKernels *kernels = [] {
        auto entry = reinterpret_cast<const GradeHotKernels *(*)()>(hotPath::entry("tazu_grade_hot_kernels"));
        const GradeHotKernels *loaded = entry ? entry() : nullptr;
        return loaded ? loaded : tazu_grade_builtin_kernels();
    }();
    return *kernels;
}

GradeRowPlan rowPlan(const Plan &plan)
{
    const Transfer &tr = transfer();
    GradeRowPlan p{};
    p.toLinear = tr.toLinear.data();
    p.toSrgb = tr.toSrgb.data();
    p.requantised = tr.requantised.data();
    p.encodeSize = encodeSize;
    p.affine = plan.affine;
    std::memcpy(p.a, plan.a, sizeof p.a);
    std::memcpy(p.t, plan.t, sizeof p.t);
    p.luma[0] = float(lumaR);
    p.luma[1] = float(lumaG);
    p.luma[2] = float(lumaB);
    if (plan.tone) {
        p.tone = plan.tone->gain.data();
        p.toneSize = toneSize;
    }
    if (plan.effect) {
        p.curves = plan.effect->wideCurves.data();
        p.saturation256 = plan.effect->saturation256;
    }
    p.grey[0] = greyR;
    p.grey[1] = greyG;
    p.grey[2] = greyB;
    p.vignette = plan.vignette;
    p.intensity = plan.intensity;
    p.centreX = plan.centreX;
    p.centreY = plan.centreY;
    p.inverseRadius2 = plan.inverseRadius2;
    return p;
}

// Noise reduction and stage B on one row: detail below the noise level is smoothed away,
// stronger detail is kept and sharpened a little.
void stageDenoiseB(const Plan &plan, std::uint8_t *row, const std::uint8_t *blurred, int width, int y,
                   bool premultiplied)
{
    const float py = float(y) + 0.5f;
    const float inverseLevel = 1.0f / std::max(plan.noiseLevel, 1e-3f);
    const float boost = 1.0f + 0.5f * plan.sharpness;
    for (int x = 0; x < width; ++x) {
        std::uint8_t *p = row + 4 * x;
        const std::uint8_t *q = blurred + 4 * x;
        const int alpha = p[A];
        if (alpha == 0)
            continue;
        int c[3];
        for (int k = 0; k < 3; ++k) {
            const float detail = float(p[k]) - float(q[k]);
            const float t = std::min(1.0f, std::abs(detail) * inverseLevel);
            c[k] = std::clamp(int(std::lround(float(q[k]) + detail * t * t * boost)), 0, 255);
        }
        int b = c[B], g = c[G], r = c[R];
        const bool partial = premultiplied && alpha < 255;
        if (partial) {
            b = std::min(b, alpha);
            g = std::min(g, alpha);
            r = std::min(r, alpha);
            unpremultiply(b, g, r, alpha);
        }
        effectAndVignette(plan, b, g, r, x, py);
        store(p, b, g, r, alpha, partial);
    }
}

// body(y0, y1) on bands of rows, enough of them to keep every worker busy.
template<class Body>
void forBands(int rows, const Body &body)
{
    const int bands = std::clamp(rows / 16, 1, 256);
    context().parallelFor(bands, [&](int band) {
        body(int(qint64(rows) * band / bands), int(qint64(rows) * (band + 1) / bands));
    });
}

template<class Body>
void forRows(int rows, const Body &body)
{
    forBands(rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            body(y);
    });
}

} // namespace

QList<QString> knownEffects()
{
    QList<QString> names;
    for (const Effect &e : effects)
        names.append(QString::fromLatin1(e.name));
    return names;
}

namespace {

// The grade of `src` into `dst` (the same size; the same pixels are allowed when not
// flipped), flipped left–right first with `mirror`.
void gradePixels(const cv::Mat &src, cv::Mat &dst, const ColorPreset &settings, const QRectF &bounds,
                 bool premultiplied, bool mirror, const GradeHotKernels &kernels = gradeKernels())
{
    const Plan plan = makePlan(settings, bounds);
    if (plan.identity() && !mirror && src.data == dst.data)
        return;
    const int width = src.cols;
    const GradeRowPlan rows = rowPlan(plan);
    // Stage B follows stage A at once unless noise reduction, which reads the neighbours,
    // comes between them.
    const bool fuseB = !plan.denoise;
    forBands(src.rows, [&](int y0, int y1) {
        kernels.gradeRows(&rows, src.ptr<std::uint8_t>(y0), std::ptrdiff_t(src.step[0]), dst.ptr<std::uint8_t>(y0),
                          std::ptrdiff_t(dst.step[0]), width, y0, y1 - y0, premultiplied, fuseB, mirror);
    });
    if (!plan.denoise)
        return;
    Context::Lease lease;
    cv::Mat blurred = context().borrowMat(dst.rows, dst.cols, CV_8UC4, lease);
    cv::GaussianBlur(dst, blurred, cv::Size(5, 5), 1.0, 1.0, cv::BORDER_REFLECT);
    forRows(dst.rows, [&](int y) {
        stageDenoiseB(plan, dst.ptr<std::uint8_t>(y), blurred.ptr<std::uint8_t>(y), width, y, premultiplied);
    });
}

cv::Mat matOf(const QImage &image)
{
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar *>(image.constBits()),
                   size_t(image.bytesPerLine()));
}

void copyMetadata(const QImage &from, QImage &to)
{
    to.setDotsPerMeterX(from.dotsPerMeterX());
    to.setDotsPerMeterY(from.dotsPerMeterY());
    to.setOffset(from.offset());
    to.setDevicePixelRatio(from.devicePixelRatio());
    if (from.colorSpace().isValid())
        to.setColorSpace(from.colorSpace());
    for (const QString &key : from.textKeys())
        to.setText(key, from.text(key));
}

} // namespace

void colorGrade(cv::Mat &pixels, const ColorPreset &settings, const QRectF &bounds, bool premultiplied,
                const GradeHotKernels *kernels)
{
    if (pixels.empty() || pixels.type() != CV_8UC4)
        return;
    gradePixels(pixels, pixels, settings, bounds, premultiplied, false, kernels ? *kernels : gradeKernels());
}

QImage colorGrade(const QImage &image, const ColorPreset &settings, const QRectF &bounds, bool mirror)
{
    if (image.isNull())
        return image;
    // The 32-bit form the pass works on: the caller's own pixels when they are in it.
    QImage source;
    bool premultiplied = false;
    if (!image.hasAlphaChannel()) {
        source = image.convertToFormat(QImage::Format_RGB32);
    } else if (image.format() == QImage::Format_ARGB32) {
        source = image;
    } else {
        source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        premultiplied = true;
    }
    if (source.isNull())
        return {};
    const QRectF extent = bounds.isEmpty() ? QRectF(0, 0, source.width(), source.height()) : bounds;
    // The neutral look changes no pixel: the picture is handed back without a copy.
    if (!mirror && makePlan(settings, extent).identity())
        return source;
    const bool converted = source.constBits() != image.constBits();
    if (converted && !mirror) {
        // A converted copy is ours to grade in place.
        cv::Mat pixels = matOf(source);
        gradePixels(pixels, pixels, settings, extent, premultiplied, false);
        return source;
    }
    // Read from the source, written to a new picture over a kept buffer (every pixel is
    // written): the caller's image is never changed.
    QImage out = context().borrowImage(source.size(), source.format());
    if (out.isNull())
        return {};
    copyMetadata(source, out);
    cv::Mat to = matOf(out);
    gradePixels(matOf(source), to, settings, extent, premultiplied, mirror);
    return out;
}

QImage colorGrade(const QImage &image, const ColorPreset &settings, const QRectF &bounds)
{
    return colorGrade(image, settings, bounds, false);
}

bool gradesNothing(const ColorPreset &preset)
{
    return makePlan(preset, QRectF(0, 0, 1, 1)).identity();
}

LinearColorMap linearColorMap(const ColorPreset &preset)
{
    const Plan plan = makePlan(preset, QRectF());
    LinearColorMap map;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            map.matrix[i][j] = plan.a[i][j];
        map.offset[i] = plan.t[i];
    }
    return map;
}

} // namespace Imaging
