// The beauty engine's per-pixel colour kernels (see BeautyHotKernels.h) on 8-lane vectors.
//
// This file is built without contracting a·b + c into fused multiply-adds, and every formula
// takes its operations in the order the engine's plain float code would: each copy of the
// module (and the baseline copy in the engine) gives the same bits. Comparisons and selects
// follow std::min, std::max and std::clamp exactly (a NaN falls through them the same way).

#include "BeautyHotColour.h"
#include "BeautyHotVector.h"

#include <algorithm>

namespace beautyHot {

namespace {

typedef unsigned v8u __attribute__((vector_size(32)));

inline v8f vmax(v8f a, v8f b) // std::max(a, b)
{
    return a < b ? b : a;
}
inline v8f vmin(v8f a, v8f b) // std::min(a, b)
{
    return b < a ? b : a;
}
inline v8f clamp(v8f x, float lo, float hi) // std::clamp(x, lo, hi)
{
    return vmin(vmax(x, splat(lo)), splat(hi));
}
inline v8f clamp01(v8f x)
{
    return clamp(x, 0.0f, 1.0f);
}
inline v8f abs(v8f x)
{
    return (v8f)((v8i)x & lanes(0x7fffffff));
}
inline v8f smoothstep(float e0, float e1, v8f x)
{
    const v8f t = clamp((x - splat(e0)) / splat(e1 - e0), 0.0f, 1.0f);
    return t * t * (splat(3.0f) - splat(2.0f) * t);
}
inline v8f mix(float a, float b, v8f t)
{
    return splat(a) + splat(b - a) * t;
}

struct Rgb {
    v8f r, g, b;
};

inline v8f y601(const Rgb &c)
{
    return splat(0.299f) * c.r + splat(0.587f) * c.g + splat(0.114f) * c.b;
}
inline v8f y709(const Rgb &c)
{
    return splat(0.2126f) * c.r + splat(0.7152f) * c.g + splat(0.0722f) * c.b;
}
inline v8f maxOf(const Rgb &c) // std::max({r, g, b})
{
    return vmax(vmax(c.r, c.g), c.b);
}
inline v8f minOf(const Rgb &c) // std::min({r, g, b})
{
    return vmin(vmin(c.r, c.g), c.b);
}

// Pixels are taken eight at a time; the last block of a row may be shorter (n < 8), and then
// goes through a padded copy whose missing lanes hold `fill` (a value every formula takes on
// its fast path) and are never written back.
constexpr float fill = 0.5f;

Rgb planar(v8f a, v8f b, v8f c)
{
    const v8f r = __builtin_shuffle(__builtin_shuffle(a, b, v8i{0, 3, 6, 9, 12, 15, 0, 0}), c, v8i{0, 1, 2, 3, 4, 5, 10, 13});
    const v8f g = __builtin_shuffle(__builtin_shuffle(a, b, v8i{1, 4, 7, 10, 13, 0, 0, 0}), c, v8i{0, 1, 2, 3, 4, 8, 11, 14});
    const v8f bl = __builtin_shuffle(__builtin_shuffle(a, b, v8i{2, 5, 8, 11, 14, 0, 0, 0}), c, v8i{0, 1, 2, 3, 4, 9, 12, 15});
    return {r, g, bl};
}

Rgb loadRgb(const float *p, int n)
{
    if (n == 8)
        return planar(load(p), load(p + 8), load(p + 16));
    float t[24];
    std::fill(t, t + 24, fill);
    std::copy(p, p + 3 * n, t);
    return planar(load(t), load(t + 8), load(t + 16));
}

void storeRgb(float *p, int n, const Rgb &c)
{
    const v8f a = __builtin_shuffle(__builtin_shuffle(c.r, c.g, v8i{0, 8, 0, 1, 9, 0, 2, 10}), c.b, v8i{0, 1, 8, 3, 4, 9, 6, 7});
    const v8f b = __builtin_shuffle(__builtin_shuffle(c.r, c.g, v8i{0, 3, 11, 0, 4, 12, 0, 5}), c.b, v8i{10, 1, 2, 11, 4, 5, 12, 7});
    const v8f d = __builtin_shuffle(__builtin_shuffle(c.r, c.g, v8i{13, 0, 6, 14, 0, 7, 15, 0}), c.b, v8i{0, 13, 2, 3, 14, 5, 6, 15});
    if (n == 8) {
        store(p, a);
        store(p + 8, b);
        store(p + 16, d);
        return;
    }
    float t[24];
    store(t, a);
    store(t + 8, b);
    store(t + 16, d);
    std::copy(t, t + 3 * n, p);
}

v8f loadLanes(const float *p, int n)
{
    if (n == 8)
        return load(p);
    v8f v = splat(fill);
    for (int i = 0; i < n; ++i)
        v[i] = p[i];
    return v;
}

void storeLanes(float *p, int n, v8f v)
{
    if (n == 8) {
        store(p, v);
        return;
    }
    for (int i = 0; i < n; ++i)
        p[i] = v[i];
}

template <typename Block>
void eachBlock(int width, const Block &block)
{
    for (int x = 0; x < width; x += 8)
        block(x, std::min(8, width - x));
}

// The engine's sRGB encoding: the table over the square root inside (0, 1), the formula
// itself (lane by lane) elsewhere.
v8f encode(v8f v, const BeautyEncodeTables &t)
{
    const v8i inside = (v > splat(0.0f)) & (v < splat(1.0f));
    const v8f f = sqrt(inside ? v : splat(fill)) * splat(float(t.encodeSize));
    const v8i i = __builtin_convertvector(f, v8i);
    const v8f w = f - __builtin_convertvector(i, v8f);
    const v8f lo = gather(t.encode, i), hi = gather(t.encode + 1, i);
    v8f out = lo + (hi - lo) * w;
    for (int l = 0; l < 8; ++l)
        if (!inside[l])
            out[l] = t.encodeSlow(v[l]);
    return out;
}

// The 8-bit value whose decoding lies nearest v: a candidate from the bucket table, moved up
// past at most two thresholds.
v8i encode8(v8f v, const BeautyEncodeTables &t)
{
    const v8i inside = (v > splat(0.0f)) & (v < splat(1.0f));
    const v8f safe = inside ? v : splat(0.0f);
    const v8i k = gatherBytes(t.start, __builtin_convertvector(safe * splat(float(t.buckets)), v8i));
    // A comparison gives −1 in the lanes where it holds.
    const v8i code = k - (gather(t.thresholds, k) <= safe) - (gather(t.thresholds + 1, k) <= safe);
    return inside ? code : (v >= splat(1.0f)) & lanes(255);
}

v8f liveSkinWeight(const Rgb &c, const BeautyLiveSkinWeight &w)
{
    const v8f dr = c.r - splat(w.tone[0]), dg = c.g - splat(w.tone[1]), db = c.b - splat(w.tone[2]);
    const v8f cb = splat(0.0f) + dr * splat(-0.168736f) + dg * splat(-0.331264f) + db * splat(0.5f);
    const v8f cr = splat(0.0f) + dr * splat(0.5f) + dg * splat(-0.418688f) + db * splat(-0.081312f);
    const v8f chroma = sqrt(cb * cb + cr * cr);
    const v8f ratio = y601(c) / splat(w.toneLuma);
    return (splat(1.0f) - smoothstep(w.c0, w.c1, chroma)) * smoothstep(w.s0, w.s1, ratio);
}

} // namespace

void liveSkinRow(const float *rgb, int width, const BeautyLiveSkinWeight weights[2], const BeautyEncodeTables *tables,
                 float *out0, float *out1)
{
    eachBlock(width, [&](int x, int n) {
        Rgb c = loadRgb(rgb + 3 * x, n);
        c = {encode(c.r, *tables), encode(c.g, *tables), encode(c.b, *tables)};
        storeLanes(out0 + x, n, liveSkinWeight(c, weights[0]));
        if (out1)
            storeLanes(out1 + x, n, liveSkinWeight(c, weights[1]));
    });
}

void storeRow(const float *rgb, int width, std::uint32_t *dst, int premultiplied, const BeautyEncodeTables *tables)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb c = loadRgb(rgb + 3 * x, n);
        v8u r = (v8u)encode8(c.r, *tables), g = (v8u)encode8(c.g, *tables), b = (v8u)encode8(c.b, *tables);
        v8u old{};
        std::copy(dst + x, dst + x + n, reinterpret_cast<std::uint32_t *>(&old));
        const v8u a = old >> 24;
        if (premultiplied) {
            r = a < r ? a : r;
            g = a < g ? a : g;
            b = a < b ? a : b;
        }
        const v8u pixels = a << 24 | r << 16 | g << 8 | b;
        std::copy(reinterpret_cast<const std::uint32_t *>(&pixels), reinterpret_cast<const std::uint32_t *>(&pixels) + n,
                  dst + x);
    });
}

void blendRow(const float *a, float *b, const float *mask, float k, int width)
{
    // Each channel alone: the pixels stay interleaved and each pixel's mask is spread over its
    // three channels.
    eachBlock(width, [&](int x, int n) {
        const v8f m = clamp(loadLanes(mask + x, n) * splat(k), 0.0f, 1.0f);
        const v8f spread[3] = {__builtin_shuffle(m, v8i{0, 0, 0, 1, 1, 1, 2, 2}),
                               __builtin_shuffle(m, v8i{2, 3, 3, 3, 4, 4, 4, 5}),
                               __builtin_shuffle(m, v8i{5, 5, 6, 6, 6, 7, 7, 7})};
        float padA[24], padB[24];
        const float *pa = a + 3 * x;
        float *pb = b + 3 * x;
        if (n < 8) {
            std::fill(padA, padA + 24, fill);
            std::fill(padB, padB + 24, fill);
            std::copy(pa, pa + 3 * n, padA);
            std::copy(pb, pb + 3 * n, padB);
            pa = padA;
            pb = padB;
        }
        for (int i = 0; i < 3; ++i) {
            const v8f va = load(pa + 8 * i), vb = load(pb + 8 * i);
            store(pb + 8 * i, spread[i] > splat(0.0f) ? vb + (va - vb) * spread[i] : vb);
        }
        if (n < 8)
            std::copy(padB, padB + 3 * n, b + 3 * x);
    });
}

void liftRow(const float *o, const float *micro, const float *local, int width, const BeautyLiftParams *p, float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb ov = loadRgb(o + 3 * x, n), mv = loadRgb(micro + 3 * x, n), lv = loadRgb(local + 3 * x, n);
        const v8f gate = smoothstep(p->gate0, p->gate1, y601(ov));
        auto channel = [&](v8f oc, v8f mc, v8f lc) {
            const v8f defect = vmax(lc - mc, splat(0.0f));
            const v8f spot = smoothstep(p->spot0, p->spot1, defect) * defect;
            const v8f lift = clamp(splat(p->scale) * spot, 0.0f, p->cap) * splat(p->k) * gate;
            return clamp(oc + lift, 0.0f, 1.0f);
        };
        storeRgb(out + 3 * x, n, {channel(ov.r, mv.r, lv.r), channel(ov.g, mv.g, lv.g), channel(ov.b, mv.b, lv.b)});
    });
}

void shineRow(const float *o, const float *local, int width, float k, float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb c = loadRgb(o + 3 * x, n);
        const v8f lum = y601(c), base = y601(loadRgb(local + 3 * x, n));
        const v8f mx = maxOf(c);
        const v8f sat = mx > splat(0.001f) ? (mx - minOf(c)) / mx : splat(0.0f);
        const v8f over = vmax(splat(0.0f), lum - base - splat(0.015f));
        const v8f pale = clamp((splat(0.36f) - sat) / splat(0.30f), 0.0f, 1.0f);
        const v8f bright = clamp((lum - splat(0.42f)) / splat(0.34f), 0.0f, 1.0f);
        const v8f weight = clamp(splat(7.0f) * over, 0.0f, 1.0f) * mix(0.30f, 1, pale) * mix(0.20f, 1, bright);
        const v8f t = clamp(weight * splat(k), 0.0f, 1.0f);
        auto channel = [&](v8f v) {
            const v8f target = vmax(v - splat(0.85f) * over, splat(0.0f));
            return clamp01(v + (target - v) * t);
        };
        storeRgb(out + 3 * x, n, {channel(c.r), channel(c.g), channel(c.b)});
    });
}

void toneCorrectionRow(const float *o, const float *fine, const float *smooth, int width, float k, float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb ov = loadRgb(o + 3 * x, n), fv = loadRgb(fine + 3 * x, n), tv = loadRgb(smooth + 3 * x, n);
        const Rgb detail{ov.r - fv.r, ov.g - fv.g, ov.b - fv.b};
        const v8f edge = vmax(vmax(abs(detail.r), abs(detail.g)), abs(detail.b));
        const v8f protect = splat(1.0f) - smoothstep(0.025f, 0.09f, edge);
        const v8f l = y709(detail);
        auto channel = [&](v8f oc, v8f dc, v8f delta) {
            const v8f noise = splat(0.08f) * l + splat(0.40f) * (dc - l);
            const v8f tone = clamp(delta, -0.08f, 0.08f);
            return clamp01(oc + (tone - noise) * splat(k) * protect);
        };
        storeRgb(out + 3 * x, n, {channel(ov.r, detail.r, tv.r - fv.r), channel(ov.g, detail.g, tv.g - fv.g),
                                  channel(ov.b, detail.b, tv.b - fv.b)});
    });
}

void softenRow(const float *o, const float *base, int width, float k, float lumaRemoval, float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb ov = loadRgb(o + 3 * x, n), bv = loadRgb(base + 3 * x, n);
        const Rgb detail{ov.r - bv.r, ov.g - bv.g, ov.b - bv.b};
        const v8f l = y709(detail);
        const v8f edge = vmax(vmax(abs(detail.r), abs(detail.g)), abs(detail.b));
        const v8f protect = splat(1.0f) - smoothstep(0.035f, 0.11f, edge);
        auto channel = [&](v8f oc, v8f dc) {
            const v8f removed = (l * splat(lumaRemoval) + (dc - l) * splat(0.60f)) * splat(k) * protect;
            return clamp01(oc - removed);
        };
        storeRgb(out + 3 * x, n, {channel(ov.r, detail.r), channel(ov.g, detail.g), channel(ov.b, detail.b)});
    });
}

void matrixRow(const float *rgb, int width, const float m[12], float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb c = loadRgb(rgb + 3 * x, n);
        auto row = [&](int i) { return splat(m[3 * i]) * c.r + splat(m[3 * i + 1]) * c.g + splat(m[3 * i + 2]) * c.b + splat(m[9 + i]); };
        storeRgb(out + 3 * x, n, {row(0), row(1), row(2)});
    });
}

void glowRow(const float *rgb, int width, float gain, float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb c = loadRgb(rgb + 3 * x, n);
        const v8f scale = splat(1.0f) / (splat(1.0f) + maxOf(c) * splat(gain - 1));
        storeRgb(out + 3 * x, n,
                 {clamp01(c.r * splat(gain) * scale), clamp01(c.g * splat(gain) * scale), clamp01(c.b * splat(gain) * scale)});
    });
}

void gainRow(const float *rgb, const float *gain, int width, float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb c = loadRgb(rgb + 3 * x, n);
        const v8f g = loadLanes(gain + x, n);
        const v8i same = g == splat(1.0f);
        storeRgb(out + 3 * x, n, {same ? c.r : clamp01(c.r * g), same ? c.g : clamp01(c.g * g), same ? c.b : clamp01(c.b * g)});
    });
}

void decodeRow(const std::uint32_t *pixels, int width, const float *decode, float *out)
{
    eachBlock(width, [&](int x, int n) {
        v8i p = lanes(0);
        std::copy(pixels + x, pixels + x + n, reinterpret_cast<std::uint32_t *>(&p));
        storeRgb(out + 3 * x, n,
                 {gather(decode, (p >> 16) & lanes(255)), gather(decode, (p >> 8) & lanes(255)), gather(decode, p & lanes(255))});
    });
}

} // namespace beautyHot
