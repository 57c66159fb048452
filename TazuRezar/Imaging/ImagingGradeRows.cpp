// The grade's row pass (ImagingGradeRows.h), in float and integer vectors of the build's
// width (ImagingHotVector.h): 4 lanes for the baseline, 8 for x86-64-v3, where the table
// look-ups are gathers.
// A block of pixels is graded lane by lane through the same chain whatever its neighbours
// are, so the result does not depend on the width the copy was built for. Between two steps
// in linear light (stage A and the vignette) a channel is carried as its position in the
// encoding table, which stands for the 8-bit value a one-pixel chain would pass on.

#include "ImagingGradeRows.h"
#include "ImagingHotVector.h"

#include <algorithm>
#include <cstring>

#ifndef TAZU_HOT_VARIANT
#define TAZU_GRADE_BUILTIN
#endif

namespace {

using namespace hotVector;

// Byte order of the 32-bit pixels in memory: blue, green, red, alpha.
constexpr int B = 0, G = 1, R = 2, A = 3;

inline bool any(vi mask)
{
#ifdef __AVX2__
    return _mm256_movemask_ps(__m256(mask)) != 0;
#else
    return _mm_movemask_ps(__m128(mask)) != 0;
#endif
}

inline vi reversed(vi v)
{
#ifdef __AVX2__
    return __builtin_shuffle(v, vi{7, 6, 5, 4, 3, 2, 1, 0});
#else
    return __builtin_shuffle(v, vi{3, 2, 1, 0});
#endif
}

inline vf columns(int x)
{
    vf v;
    for (int k = 0; k < N; ++k)
        v[k] = float(x + k); // exact: columns stay far below 2²⁴
    return v;
}

// The table position of linear light: (l·(size − 1) + ½) truncated, 0 below and for NaN,
// the last position from the top of the table on.
inline vi position(vf l, float last)
{
    vf f = l * last + 0.5f;
    f = f > 0.0f ? f : splat(0.0f);
    f = f < last ? f : splat(last);
    return __builtin_convertvector(f, vi);
}

struct Colour {
    vi r, g, b;           // encoded values, or table positions while `positions`
    bool positions = false;
};

inline void decode(const GradeRowPlan &p, const Colour &c, vf &lr, vf &lg, vf &lb)
{
    const float *table = c.positions ? p.requantised : p.toLinear;
    lr = gather(table, c.r);
    lg = gather(table, c.g);
    lb = gather(table, c.b);
}

inline void encodePositions(const GradeRowPlan &p, Colour &c, vf lr, vf lg, vf lb)
{
    const float last = float(p.encodeSize - 1);
    c.r = position(lr, last);
    c.g = position(lg, last);
    c.b = position(lb, last);
    c.positions = true;
}

inline void toEncoded(const GradeRowPlan &p, Colour &c)
{
    if (!c.positions)
        return;
    c.r = gather(p.toSrgb, c.r);
    c.g = gather(p.toSrgb, c.g);
    c.b = gather(p.toSrgb, c.b);
    c.positions = false;
}

inline void linearStep(const GradeRowPlan &p, Colour &c)
{
    vf r, g, b;
    decode(p, c, r, g, b);
    if (p.affine) {
        const vf lr = r, lg = g, lb = b;
        r = p.a[0][0] * lr + p.a[0][1] * lg + p.a[0][2] * lb + p.t[0];
        g = p.a[1][0] * lr + p.a[1][1] * lg + p.a[1][2] * lb + p.t[1];
        b = p.a[2][0] * lr + p.a[2][1] * lg + p.a[2][2] * lb + p.t[2];
    }
    if (p.tone) {
        const vf luma = p.luma[0] * r + p.luma[1] * g + p.luma[2] * b;
        const float last = float(p.toneSize - 1);
        vf f = luma * last;
        f = f > 0.0f ? f : splat(0.0f); // also NaN
        f = f < last ? f : splat(last);
        const vf gain = gather(p.tone, __builtin_convertvector(f + 0.5f, vi));
        r *= gain;
        g *= gain;
        b *= gain;
    }
    encodePositions(p, c, r, g, b);
}

inline void effectStep(const GradeRowPlan &p, Colour &c)
{
    toEncoded(p, c);
    const vi grey = (p.grey[0] * c.r + p.grey[1] * c.g + p.grey[2] * c.b + 128) >> 8;
    auto mix = [&](vi v) {
        vi m = grey + (((v - grey) * p.saturation256) >> 8);
        m = m > 0 ? m : 0;
        return m < 255 ? m : 255;
    };
    c.r = gather(p.curves, mix(c.r));
    c.g = gather(p.curves + 256, mix(c.g));
    c.b = gather(p.curves + 512, mix(c.b));
}

inline void vignetteStep(const GradeRowPlan &p, Colour &c, int x, float dy2)
{
    const vf dx = (columns(x) + 0.5f) - p.centreX;
    const vf q = (dx * dx + dy2) * p.inverseRadius2; // (d / radius)²
    const vf q1 = 1.0f + q;
    const vf falloff = 1.0f / (q1 * q1); // cos⁴ of the angle off axis
    const vf gain = 1.0f - p.intensity * (1.0f - falloff);
    vf r, g, b;
    decode(p, c, r, g, b);
    encodePositions(p, c, r * gain, g * gain, b * gain);
}

// The chain on a block of pixels starting at output column x.
inline void grade(const GradeRowPlan &p, Colour &c, int x, float dy2, bool fuseB)
{
    if (p.affine || p.tone)
        linearStep(p, c);
    if (fuseB) {
        if (p.curves)
            effectStep(p, c);
        if (p.vignette)
            vignetteStep(p, c, x, dy2);
    }
    toEncoded(p, c);
}

// A block of `n` pixels (n ≤ N) with some of them transparent, partly covered and
// premultiplied, or past the row's end: read, graded and written pixel by pixel.
void gradeSpecial(const GradeRowPlan &p, const std::uint8_t *src, std::uint8_t *dst, int width, int x, int n,
                  float dy2, bool premultiplied, bool fuseB, bool mirror)
{
    Colour c;
    c.r = c.g = c.b = vi{};
    int alpha[N] = {};
    for (int k = 0; k < n; ++k) {
        const std::uint8_t *s = src + 4 * (mirror ? width - 1 - (x + k) : x + k);
        int b = s[B], g = s[G], r = s[R];
        const int a = s[A];
        if (premultiplied && a > 0 && a < 255) {
            b = std::min(255, (b * 255 + a / 2) / a);
            g = std::min(255, (g * 255 + a / 2) / a);
            r = std::min(255, (r * 255 + a / 2) / a);
        }
        c.b[k] = b;
        c.g[k] = g;
        c.r[k] = r;
        alpha[k] = a;
    }
    grade(p, c, x, dy2, fuseB);
    for (int k = 0; k < n; ++k) {
        std::uint8_t *q = dst + 4 * (x + k);
        const int a = alpha[k];
        if (a == 0) {
            if (mirror || src != dst)
                std::memcpy(q, src + 4 * (mirror ? width - 1 - (x + k) : x + k), 4);
            continue;
        }
        int b = c.b[k], g = c.g[k], r = c.r[k];
        if (premultiplied && a < 255) {
            b = (b * a + 127) / 255;
            g = (g * a + 127) / 255;
            r = (r * a + 127) / 255;
        }
        q[B] = std::uint8_t(b);
        q[G] = std::uint8_t(g);
        q[R] = std::uint8_t(r);
        q[A] = std::uint8_t(a);
    }
}

void gradeRow(const GradeRowPlan *plan, const std::uint8_t *src, std::uint8_t *dst, int width, int y,
              int premultiplied, int fuseB, int mirror)
{
    const GradeRowPlan &p = *plan;
    const float dy = float(y) + 0.5f - p.centreY;
    const float dy2 = dy * dy;
    int x = 0;
    for (; x + N <= width; x += N) {
        vi px;
        if (mirror) {
            std::memcpy(&px, src + 4 * (width - N - x), sizeof px);
            px = reversed(px);
        } else {
            std::memcpy(&px, src + 4 * x, sizeof px);
        }
        const vi a = (px >> 24) & 0xff;
        // Opaque pixels (premultiplied), or any but the fully transparent (straight alpha),
        // need no look at their alpha.
        if (any(premultiplied ? a != 255 : a == 0)) {
            gradeSpecial(p, src, dst, width, x, N, dy2, premultiplied, fuseB, mirror);
            continue;
        }
        Colour c;
        c.b = px & 0xff;
        c.g = (px >> 8) & 0xff;
        c.r = (px >> 16) & 0xff;
        grade(p, c, x, dy2, fuseB);
        const vi out = c.b | (c.g << 8) | (c.r << 16) | (px & int(0xff000000u));
        std::memcpy(dst + 4 * x, &out, sizeof out);
    }
    if (x < width)
        gradeSpecial(p, src, dst, width, x, width - x, dy2, premultiplied, fuseB, mirror);
}

const GradeHotKernels table{gradeRow};

} // namespace

#ifdef TAZU_GRADE_BUILTIN
const GradeHotKernels *tazu_grade_builtin_kernels()
{
    return &table;
}
#else
extern "C" __attribute__((visibility("default"))) const GradeHotKernels *tazu_grade_hot_kernels()
{
    return &table;
}
#endif
