// The beauty engine's per-pixel colour kernels (see BeautyHotKernels.h) on float vectors (see
// Imaging/ImagingHotVector.h).
//
// This file is built without contracting a·b + c into fused multiply-adds, and every formula
// takes its operations in the order the engine's plain float code would: each copy of the
// module (and the baseline copy in the engine) gives the same bits. Comparisons and selects
// follow std::min, std::max and std::clamp exactly (a NaN falls through them the same way).

#include "BeautyHotColour.h"
#include "Imaging/ImagingHotVector.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace beautyHot {

using namespace hotVector;

namespace {

#ifdef __AVX2__
// The byte table[index] in every lane (the table must be readable 3 bytes past every index).
inline vi gatherBytes(const std::uint8_t *table, vi index)
{
    // Each gather reads four bytes starting at its index, and the mask keeps the lowest one, which
    // is table[index] on little-endian x86.
    return (vi)_mm256_i32gather_epi32(reinterpret_cast<const int *>(table), (__m256i)index, 1) & 0xFF;
}
#endif

inline vf vmax(vf a, vf b) // std::max(a, b)
{
    // Operand order decides what a NaN does: the comparison is false, so the first argument comes
    // back. A NaN in a stays, and a NaN in b is dropped in favour of a. Swapping the arguments at
    // a call changes results.
    return a < b ? b : a;
}
inline vf vmin(vf a, vf b) // std::min(a, b)
{
    return b < a ? b : a;
}
inline vf clamp(vf x, float lo, float hi) // std::clamp(x, lo, hi)
{
    // A NaN in x fails both comparisons and comes out as NaN, so clamping does not remove it.
    return vmin(vmax(x, splat(lo)), splat(hi));
}
inline vf clamp01(vf x)
{
    return clamp(x, 0.0f, 1.0f);
}
inline vf abs(vf x)
{
    // Clearing the sign bit gives the absolute value without a comparison, for −0 and NaN as well.
    return (vf)((vi)x & lanes(0x7fffffff));
}
inline vf smoothstep(float e0, float e1, vf x)
{
    // The edges must differ: with e0 equal to e1 this divides by zero, and x at the edge gives
    // 0/0, a NaN that the clamp lets through.
    const vf t = clamp((x - splat(e0)) / splat(e1 - e0), 0.0f, 1.0f);
    return t * t * (splat(3.0f) - splat(2.0f) * t);
}
inline vf smoothstep(vf e0, vf e1, vf x)
{
    const vf t = clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (splat(3.0f) - splat(2.0f) * t);
}
inline vf mix(vf a, vf b, vf t)
{
    return a + (b - a) * t;
}
inline vf mix(float a, float b, vf t)
{
    return splat(a) + splat(b - a) * t;
}

struct Rgb {
    vf r, g, b;
};

inline vf y601(const Rgb &c)
{
    return splat(0.299f) * c.r + splat(0.587f) * c.g + splat(0.114f) * c.b;
}
inline vf y709(const Rgb &c)
{
    return splat(0.2126f) * c.r + splat(0.7152f) * c.g + splat(0.0722f) * c.b;
}
inline vf maxOf(const Rgb &c) // std::max({r, g, b})
{
    return vmax(vmax(c.r, c.g), c.b);
}
inline vf minOf(const Rgb &c) // std::min({r, g, b})
{
    return vmin(vmin(c.r, c.g), c.b);
}

// Pixels are taken N at a time; the last block of a row may be shorter (n < N), and then
// goes through a padded copy whose missing lanes hold `fill` (a value every formula takes on
// its fast path) and are never written back.
constexpr float fill = 0.5f;

// N interleaved pixels (three vectors a, b, c) as three planes, and back.
#ifdef __AVX2__
inline __attribute__((always_inline)) Rgb planar(vf a, vf b, vf c)
{
    // Shuffle indices 0–7 pick from the first operand and 8–15 from the second. Red sits at flat
    // positions 0, 3, 6, … 21: the inner shuffle takes the six that lie in a and b, and the outer
    // one adds positions 18 and 21, which are lanes 2 and 5 of c (indices 10 and 13). The trailing
    // zeros of the inner index lists are placeholders that the outer shuffle replaces.
    return {__builtin_shuffle(__builtin_shuffle(a, b, vi{0, 3, 6, 9, 12, 15, 0, 0}), c, vi{0, 1, 2, 3, 4, 5, 10, 13}),
            __builtin_shuffle(__builtin_shuffle(a, b, vi{1, 4, 7, 10, 13, 0, 0, 0}), c, vi{0, 1, 2, 3, 4, 8, 11, 14}),
            __builtin_shuffle(__builtin_shuffle(a, b, vi{2, 5, 8, 11, 14, 0, 0, 0}), c, vi{0, 1, 2, 3, 4, 9, 12, 15})};
}
inline __attribute__((always_inline)) void interleaved(const Rgb &c, vf out[3])
{
    // The inner shuffle sets red and green in their final lanes and leaves gaps (index 0) where
    // blue belongs; the outer one fills them. Here the result is r0 g0 b0 r1 g1 b1 r2 g2, with b0
    // and b1 coming from indices 8 and 9.
    out[0] = __builtin_shuffle(__builtin_shuffle(c.r, c.g, vi{0, 8, 0, 1, 9, 0, 2, 10}), c.b, vi{0, 1, 8, 3, 4, 9, 6, 7});
    out[1] = __builtin_shuffle(__builtin_shuffle(c.r, c.g, vi{0, 3, 11, 0, 4, 12, 0, 5}), c.b, vi{10, 1, 2, 11, 4, 5, 12, 7});
    out[2] = __builtin_shuffle(__builtin_shuffle(c.r, c.g, vi{13, 0, 6, 14, 0, 7, 15, 0}), c.b, vi{0, 13, 2, 3, 14, 5, 6, 15});
}
// A pixel's value over its three channels, for the three vectors of interleaved pixels.
inline __attribute__((always_inline)) void spread(vf m, vf out[3])
{
    out[0] = __builtin_shuffle(m, vi{0, 0, 0, 1, 1, 1, 2, 2});
    out[1] = __builtin_shuffle(m, vi{2, 3, 3, 3, 4, 4, 4, 5});
    out[2] = __builtin_shuffle(m, vi{5, 5, 6, 6, 6, 7, 7, 7});
}
#else
inline __attribute__((always_inline)) Rgb planar(vf a, vf b, vf c)
{
    return {__builtin_shuffle(__builtin_shuffle(a, b, vi{0, 3, 6, 0}), c, vi{0, 1, 2, 5}),
            __builtin_shuffle(__builtin_shuffle(a, b, vi{1, 4, 7, 0}), c, vi{0, 1, 2, 6}),
            __builtin_shuffle(__builtin_shuffle(a, b, vi{2, 5, 0, 0}), c, vi{0, 1, 4, 7})};
}
inline __attribute__((always_inline)) void interleaved(const Rgb &c, vf out[3])
{
    out[0] = __builtin_shuffle(__builtin_shuffle(c.r, c.g, vi{0, 4, 0, 1}), c.b, vi{0, 1, 4, 3});
    // This vector is g1 b1 r2 g2, two pairs that share no pixel, so each pair is built on its own
    // and then joined.
    out[1] = __builtin_shuffle(__builtin_shuffle(c.g, c.b, vi{1, 5, 0, 0}), __builtin_shuffle(c.r, c.g, vi{2, 6, 0, 0}),
                               vi{0, 1, 4, 5});
    out[2] = __builtin_shuffle(__builtin_shuffle(c.r, c.g, vi{0, 3, 7, 0}), c.b, vi{6, 1, 2, 7});
}
inline __attribute__((always_inline)) void spread(vf m, vf out[3])
{
    out[0] = __builtin_shuffle(m, vi{0, 0, 0, 1});
    out[1] = __builtin_shuffle(m, vi{1, 1, 2, 2});
    out[2] = __builtin_shuffle(m, vi{2, 3, 3, 3});
}
#endif

inline __attribute__((always_inline)) Rgb loadRgb(const float *p, int n)
{
    if (n == N)
        return planar(load(p), load(p + N), load(p + 2 * N));
    // A full-vector load would read past the end of a short block, so only the 3n floats that
    // exist are copied and the rest keeps the padding.
    float t[3 * N];
    std::fill(t, t + 3 * N, fill);
    std::copy(p, p + 3 * n, t);
    return planar(load(t), load(t + N), load(t + 2 * N));
}

inline __attribute__((always_inline)) void storeRgb(float *p, int n, const Rgb &c)
{
    vf v[3];
    interleaved(c, v);
    if (n == N) {
        for (int i = 0; i < 3; ++i)
            store(p + i * N, v[i]);
        return;
    }
    // The whole block goes to a local buffer first, so that memory after the row's last pixel
    // stays untouched.
    float t[3 * N];
    for (int i = 0; i < 3; ++i)
        store(t + i * N, v[i]);
    std::copy(t, t + 3 * n, p);
}

inline __attribute__((always_inline)) vf loadLanes(const float *p, int n)
{
    if (n == N)
        return load(p);
    vf v = splat(fill);
    for (int i = 0; i < n; ++i)
        v[i] = p[i];
    return v;
}

inline __attribute__((always_inline)) void storeLanes(float *p, int n, vf v)
{
    if (n == N) {
        store(p, v);
        return;
    }
    for (int i = 0; i < n; ++i)
        p[i] = v[i];
}

template <typename Block>
void eachBlock(int width, const Block &block)
{
    // Width 19 with N = 8 gives blocks at 0 and 8 with n = 8, then one at 16 with n = 3; a width
    // of zero gives none. Blocks run one after another from left to right, so a kernel that loads
    // all its inputs before it stores can write over its own input row.
    for (int x = 0; x < width; x += N)
        block(x, std::min(N, width - x));
}

// The engine's sRGB transfer: inside (0, 1) the table over the square root of v (encoding) or
// over v (decoding), elsewhere the formula itself, lane by lane.
template <bool root>
inline __attribute__((always_inline)) vf transfer(vf v, const float *table, int size, float (*formula)(float))
{
    // A NaN fails both comparisons and so counts as outside, together with 0, 1 and everything
    // beyond them.
    const vi inside = (v > splat(0.0f)) & (v < splat(1.0f));
    vf f = inside ? v : splat(fill);
    if constexpr (root)
        f = sqrt(f);
    f *= splat(float(size));
    // The conversion truncates, so i is the entry below and w the fraction towards the next one.
    // With a size of 1000, v = 0.0625 lands on entry 250 when encoding (root 0.25) but on 62 with
    // w = 0.5 when decoding.
    const vi i = __builtin_convertvector(f, vi);
    const vf w = f - __builtin_convertvector(i, vf);
    // The second gather reads entry i + 1, so the table needs at least size + 1 entries for values
    // just under 1.
    const vf lo = gather(table, i), hi = gather(table + 1, i);
    vf out = lo + (hi - lo) * w;
    // Outside lanes take the formula of the original v, not of the replaced value, which
    // overwrites the interpolated result.
    for (int l = 0; l < N; ++l)
        if (!inside[l])
            out[l] = formula(v[l]);
    return out;
}
inline vf encode(vf v, const BeautyTransferTables &t)
{
    return transfer<true>(v, t.encode, t.size, t.encodeSlow);
}
inline vf decode(vf v, const BeautyTransferTables &t)
{
    return transfer<false>(v, t.decode, t.size, t.decodeSlow);
}

#ifdef __AVX2__
// The 8-bit value whose decoding lies nearest v: the count of thresholds below the start of v's
// bucket, and one more when v is past the bucket's threshold.
inline __attribute__((always_inline)) vi encode8(vf v, const BeautyTransferTables &t)
{
    const vi inside = (v > splat(0.0f)) & (v < splat(1.0f));
    // Zero replaces outside values before their bits are used as an index; the bits of a negative,
    // large or NaN value would point outside the start table.
    const vf safe = inside ? v : splat(0.0f);
    // The bits of positive floats sort in the same order as their values. Dropping the low 15
    // leaves the exponent and eight mantissa bits, so each power of two is cut into 256 equal
    // buckets: 0.5 gives 32256 and 1.0 gives 32512 before firstBucket is subtracted.
    vi bucket = ((vi)safe >> 15) - lanes(t.firstBucket);
    // Values below the first bucket, zero included, share bucket 0.
    bucket = bucket < lanes(0) ? lanes(0) : bucket;
    const vi k = gatherBytes(t.start, bucket);
    // A comparison gives −1 in the lanes where it holds.
    const vi code = k - (gather(t.thresholds, k) <= safe);
    // Outside lanes give 255 from 1 upwards and 0 otherwise, which covers negative values and NaN.
    return inside ? code : (v >= splat(1.0f)) & lanes(255);
}
#endif

inline __attribute__((always_inline)) vf liveSkinWeight(const Rgb &c, const BeautyLiveSkinWeight &w)
{
    const vf dr = c.r - splat(w.tone[0]), dg = c.g - splat(w.tone[1]), db = c.b - splat(w.tone[2]);
    // The weights of each chroma row sum to zero, so adding the same amount to all three channels
    // leaves the distance practically unchanged; brightness is judged by the ratio alone. Working
    // on differences from the tone makes a pixel of exactly that tone give a chroma of 0.
    const vf cb = splat(0.0f) + dr * splat(-0.168736f) + dg * splat(-0.331264f) + db * splat(0.5f);
    const vf cr = splat(0.0f) + dr * splat(0.5f) + dg * splat(-0.418688f) + db * splat(-0.081312f);
    const vf chroma = sqrt(cb * cb + cr * cr);
    // toneLuma must not be zero, as it divides every pixel's luma.
    const vf ratio = y601(c) / splat(w.toneLuma);
    // The two factors multiply, so a pixel needs both a chroma near the tone and enough brightness
    // relative to it; failing either one brings the weight to 0.
    return (splat(1.0f) - smoothstep(w.c0, w.c1, chroma)) * smoothstep(w.s0, w.s1, ratio);
}

} // namespace

void liveSkinRow(const float *rgb, int width, const BeautyLiveSkinWeight weights[2], const BeautyTransferTables *tables,
                 float *out0, float *out1)
{
    eachBlock(width, [&](int x, int n) {
        Rgb c = loadRgb(rgb + 3 * x, n);
        // The weights are taken on encoded values, so the tone they compare with has to be encoded
        // too. Encoding once here serves both outputs.
        c = {encode(c.r, *tables), encode(c.g, *tables), encode(c.b, *tables)};
        storeLanes(out0 + x, n, liveSkinWeight(c, weights[0]));
        // out1 may be null, and then weights[1] is not read.
        if (out1)
            storeLanes(out1 + x, n, liveSkinWeight(c, weights[1]));
    });
}

void storeRow(const float *rgb, int width, std::uint32_t *dst, int premultiplied, const BeautyTransferTables *tables)
{
#ifdef __AVX2__
    eachBlock(width, [&](int x, int n) {
        const Rgb c = loadRgb(rgb + 3 * x, n);
        // The unsigned type matters below: the shift that extracts alpha must bring in zeros,
        // which a signed shift would not do for alpha of 128 and more.
        vu r = (vu)encode8(c.r, *tables), g = (vu)encode8(c.g, *tables), b = (vu)encode8(c.b, *tables);
        vu old{};
        // The destination is read before it is written because its alpha is kept; only the colour
        // is replaced. In a short block the lanes beyond n stay zero and are not copied back.
        std::copy(dst + x, dst + x + n, reinterpret_cast<std::uint32_t *>(&old));
        const vu a = old >> 24;
        // A premultiplied colour may not exceed its alpha, so the channels are capped, not
        // multiplied: with alpha 128, a red of 200 becomes 128 and a red of 90 stays.
        if (premultiplied) {
            r = a < r ? a : r;
            g = a < g ? a : g;
            b = a < b ? a : b;
        }
        const vu pixels = a << 24 | r << 16 | g << 8 | b;
        std::copy(reinterpret_cast<const std::uint32_t *>(&pixels), reinterpret_cast<const std::uint32_t *>(&pixels) + n,
                  dst + x);
    });
#else
    // Without gathers, the table look-ups go faster one value at a time.
    for (int x = 0; x < width; ++x) {
        const std::uint32_t a = dst[x] >> 24;
        std::uint32_t c[3];
        for (int i = 0; i < 3; ++i) {
            c[i] = tables->encode8(rgb[3 * x + i]);
            if (premultiplied)
                c[i] = std::min(c[i], a);
        }
        dst[x] = a << 24 | c[0] << 16 | c[1] << 8 | c[2];
    }
#endif
}

void blendRow(const float *a, float *b, const float *mask, float k, int width)
{
    // Each channel alone: the pixels stay interleaved and each pixel's mask is spread over its
    // three channels.
    eachBlock(width, [&](int x, int n) {
        vf m[3];
        spread(clamp(loadLanes(mask + x, n) * splat(k), 0.0f, 1.0f), m);
        float padA[3 * N], padB[3 * N];
        const float *pa = a + 3 * x;
        float *pb = b + 3 * x;
        // Both inputs of a short block go through padded copies, and the result lands in padB, so
        // the vector loads and stores below stay within bounds; the 3n real floats are copied back
        // after the loop.
        if (n < N) {
            std::fill(padA, padA + 3 * N, fill);
            std::fill(padB, padB + 3 * N, fill);
            std::copy(pa, pa + 3 * n, padA);
            std::copy(pb, pb + 3 * n, padB);
            pa = padA;
            pb = padB;
        }
        for (int i = 0; i < 3; ++i) {
            const vf va = load(pa + N * i), vb = load(pb + N * i);
            // Where the mask is zero, b keeps its exact bits: the formula would turn an infinity
            // or NaN in a into a NaN even at weight 0. A NaN mask also fails the comparison and
            // leaves b alone.
            store(pb + N * i, m[i] > splat(0.0f) ? vb + (va - vb) * m[i] : vb);
        }
        if (n < N)
            std::copy(padB, padB + 3 * n, b + 3 * x);
    });
}

void liftRow(const float *o, const float *micro, const float *local, int width, const BeautyLiftParams *p, float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb ov = loadRgb(o + 3 * x, n), mv = loadRgb(micro + 3 * x, n), lv = loadRgb(local + 3 * x, n);
        // The gate comes from the luma of the original pixel and is shared by its channels, while
        // the defect is measured for each channel separately.
        const vf gate = smoothstep(p->gate0, p->gate1, y601(ov));
        auto channel = [&](vf oc, vf mc, vf lc) {
            // Only a channel where micro is darker than local counts: local 0.50 against micro
            // 0.46 gives 0.04, the reverse gives 0. With non-negative scale and k, the row can
            // therefore lighten but not darken, apart from the final clamp.
            const vf defect = vmax(lc - mc, splat(0.0f));
            const vf spot = smoothstep(p->spot0, p->spot1, defect) * defect;
            // The cap limits the scaled spot before k and the gate are applied, so a k above 1 can
            // lift by more than the cap.
            const vf lift = clamp(splat(p->scale) * spot, 0.0f, p->cap) * splat(p->k) * gate;
            return clamp(oc + lift, 0.0f, 1.0f);
        };
        storeRgb(out + 3 * x, n, {channel(ov.r, mv.r, lv.r), channel(ov.g, mv.g, lv.g), channel(ov.b, mv.b, lv.b)});
    });
}

void shineRow(const float *o, const float *local, int width, float k, float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb c = loadRgb(o + 3 * x, n);
        const vf lum = y601(c), base = y601(loadRgb(local + 3 * x, n));
        const vf mx = maxOf(c);
        // The test guards near-black pixels, where the division could be 0/0. The division still
        // runs in every lane, and the select drops its result there.
        const vf sat = mx > splat(0.001f) ? (mx - minOf(c)) / mx : splat(0.0f);
        // Only brightness more than 0.015 above the local base counts as excess. Zero is the first
        // argument, so a NaN excess becomes 0.
        const vf over = vmax(splat(0.0f), lum - base - splat(0.015f));
        const vf pale = clamp((splat(0.36f) - sat) / splat(0.30f), 0.0f, 1.0f);
        const vf bright = clamp((lum - splat(0.42f)) / splat(0.34f), 0.0f, 1.0f);
        // Colourful or dim pixels are held back but not excluded: the two factors bottom out at
        // 0.30 and 0.20. A grey pixel of 0.8 over a base of 0.7 has an excess of 0.085 and both
        // factors at 1, so its weight is 0.595.
        const vf weight = clamp(splat(7.0f) * over, 0.0f, 1.0f) * mix(0.30f, 1, pale) * mix(0.20f, 1, bright);
        const vf t = clamp(weight * splat(k), 0.0f, 1.0f);
        auto channel = [&](vf v) {
            // The same amount comes off each channel, 85% of the excess. For the grey pixel above
            // with k = 1 the target is about 0.728, and the result about 0.757.
            const vf target = vmax(v - splat(0.85f) * over, splat(0.0f));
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
        // The strongest channel difference decides for the whole pixel, so an edge visible in one
        // channel protects all three: full effect up to 0.025, none from 0.09.
        const vf edge = vmax(vmax(abs(detail.r), abs(detail.g)), abs(detail.b));
        const vf protect = splat(1.0f) - smoothstep(0.025f, 0.09f, edge);
        const vf l = y709(detail);
        auto channel = [&](vf oc, vf dc, vf delta) {
            // Detail splits into its luma l and the colour part dc − l; 8% of the first and 40% of
            // the second are removed, so colour noise is reduced far more than texture.
            const vf noise = splat(0.08f) * l + splat(0.40f) * (dc - l);
            const vf tone = clamp(delta, -0.08f, 0.08f);
            // The tone shift and the noise removal share one strength and one protection. A grey
            // detail of 0.02 with a tone shift of 0.05 changes the pixel by (0.05 − 0.0016) · k.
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
        const vf l = y709(detail);
        const vf edge = vmax(vmax(abs(detail.r), abs(detail.g)), abs(detail.b));
        // Detail up to 0.035 is softened fully and detail from 0.11 is left as it is, which keeps
        // edges sharp.
        const vf protect = splat(1.0f) - smoothstep(0.035f, 0.11f, edge);
        auto channel = [&](vf oc, vf dc) {
            // lumaRemoval sets how much of the brightness detail goes, while the colour detail
            // loses a fixed 60%; k scales both.
            const vf removed = (l * splat(lumaRemoval) + (dc - l) * splat(0.60f)) * splat(k) * protect;
            return clamp01(oc - removed);
        };
        storeRgb(out + 3 * x, n, {channel(ov.r, detail.r), channel(ov.g, detail.g), channel(ov.b, detail.b)});
    });
}

void matrixRow(const float *rgb, int width, const float m[12], float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb c = loadRgb(rgb + 3 * x, n);
        // m holds three rows of three factors, followed by the three offsets at 9 to 11. The
        // result is not clamped, so it can leave 0..1.
        auto row = [&](int i) { return splat(m[3 * i]) * c.r + splat(m[3 * i + 1]) * c.g + splat(m[3 * i + 2]) * c.b + splat(m[9 + i]); };
        storeRgb(out + 3 * x, n, {row(0), row(1), row(2)});
    });
}

void glowRow(const float *rgb, int width, float gain, float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb c = loadRgb(rgb + 3 * x, n);
        // The scale rolls the gain off as the brightest channel rises, so a maximum of 1 stays 1.
        // With gain 1.5 a maximum of 0.5 becomes 0.5 · 1.5 · 0.8 = 0.6. One scale for all channels
        // keeps their ratios.
        const vf scale = splat(1.0f) / (splat(1.0f) + maxOf(c) * splat(gain - 1));
        storeRgb(out + 3 * x, n,
                 {clamp01(c.r * splat(gain) * scale), clamp01(c.g * splat(gain) * scale), clamp01(c.b * splat(gain) * scale)});
    });
}

void gainRow(const float *rgb, const float *gain, int width, float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb c = loadRgb(rgb + 3 * x, n);
        const vf g = loadLanes(gain + x, n);
        // A gain of exactly 1 passes the pixel through unclamped, so values above 1 survive there;
        // with any other gain they are cut to 1.
        const vi same = g == splat(1.0f);
        storeRgb(out + 3 * x, n, {same ? c.r : clamp01(c.r * g), same ? c.g : clamp01(c.g * g), same ? c.b : clamp01(c.b * g)});
    });
}

void coloredRow(const float *rgb, int width, const float color[3], const BeautyTransferTables *tables, float *out)
{
    // The non-separable colour blend mode on encoded values.
    auto lum = [](vf r, vf g, vf b) { return splat(0.3f) * r + splat(0.59f) * g + splat(0.11f) * b; };
    const float colorLum = 0.3f * color[0] + 0.59f * color[1] + 0.11f * color[2];
    eachBlock(width, [&](int x, int n) {
        const Rgb p = loadRgb(rgb + 3 * x, n);
        // The colour moved to the pixel's luminosity…
        const vf d = lum(encode(p.r, *tables), encode(p.g, *tables), encode(p.b, *tables)) - splat(colorLum);
        Rgb c{splat(color[0]) + d, splat(color[1]) + d, splat(color[2]) + d};
        // …and brought into gamut around it.
        const vf l = lum(c.r, c.g, c.b), lowest = minOf(c), highest = maxOf(c);
        // Both masks, l and the extremes are taken before the loop changes c, so all three
        // channels scale by the same factors. The 1e-6 margin keeps the selected lanes from
        // dividing by nearly zero.
        const vi under = (lowest < splat(0.0f)) & (l - lowest > splat(1e-6f));
        const vi over = (highest > splat(1.0f)) & (highest - l > splat(1e-6f));
        for (vf *v : {&c.r, &c.g, &c.b}) {
            *v = under ? l + (*v - l) * l / (l - lowest) : *v;
            *v = over ? l + (*v - l) * (splat(1.0f) - l) / (highest - l) : *v;
        }
        storeRgb(out + 3 * x, n, {decode(c.r, *tables), decode(c.g, *tables), decode(c.b, *tables)});
    });
}

Rgb encoded(const float *rgb, int n, const BeautyTransferTables &t)
{
    const Rgb c = loadRgb(rgb, n);
    return {encode(c.r, t), encode(c.g, t), encode(c.b, t)};
}

void irisRow(const float *rgb, int width, const BeautyTransferTables *tables, float *out)
{
    eachBlock(width, [&](int x, int n) {
        const vf lum = y601(encoded(rgb + 3 * x, n, *tables));
        // The product forms a band: 0 up to a luma of 0.05, 1 from 0.14 to 0.42, and 0 again from
        // 0.60. A luma of 0.51 gives 0.5.
        storeLanes(out + x, n, (splat(1.0f) - smoothstep(0.42f, 0.60f, lum)) * smoothstep(0.05f, 0.14f, lum));
    });
}

void oralRow(const float *rgb, int width, float teeth, const BeautyTransferTables *tables, float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb c = encoded(rgb + 3 * x, n, *tables);
        const vf lum = y601(c);
        // Dividing by luma makes redness relative to brightness; the floor of 0.1 stops dark
        // pixels from turning tiny differences into large values.
        const vf redness = (c.r - c.g) / vmax(splat(0.1f), lum);
        const vf yellow = smoothstep(0.025f, 0.14f, c.g - c.b);
        // Yellowish pixels may be redder before they stop counting as teeth. For encoded (0.70,
        // 0.62, 0.48) redness is about 0.127: past the start of 0.10 for a neutral pixel, but
        // under the 0.24 that applies here, so tooth stays 1.
        const vf redStart = mix(0.10f, 0.24f, yellow), redEnd = mix(0.26f, 0.44f, yellow);
        const vf tooth = smoothstep(0.18f, 0.38f, lum) * (splat(1.0f) - smoothstep(redStart, redEnd, redness))
                         * (splat(1.0f) - smoothstep(0.08f, 0.25f, c.b - c.r));
        // The last factor removes what already counts as tooth, so pigment is 0 once tooth reaches
        // 0.50.
        const vf pigment = smoothstep(0.025f, 0.12f, redness) * smoothstep(0.06f, 0.18f, lum)
                           * (splat(1.0f) - smoothstep(0.15f, 0.50f, tooth));
        // teeth chooses the output: 0 gives pigment, 1 gives tooth, and values between blend them.
        storeLanes(out + x, n, mix(pigment, tooth, splat(teeth)));
    });
}

void teethRow(const float *rgb, int width, float k, float gain, const BeautyTransferTables *tables, float *out)
{
    eachBlock(width, [&](int x, int n) {
        const Rgb c = encoded(rgb + 3 * x, n, *tables);
        // Green rises towards red only where red is higher, which reduces yellow without darkening
        // anything for a non-negative k.
        const vf g2 = c.g + (vmax(c.g, c.r) - c.g) * splat(0.48f) * splat(k);
        // Blue aims at a mix that uses the already raised green, so g2 must come first. With k =
        // 1, encoded (0.8, 0.7, 0.5) gives g2 = 0.748 and b2 of about 0.66.
        const vf b2 = c.b + (vmax(c.b, splat(0.35f) * c.r + splat(0.65f) * g2) - c.b) * splat(0.60f) * splat(k);
        const Rgb d{decode(c.r, *tables), decode(g2, *tables), decode(b2, *tables)};
        // The gain applies to decoded values with the same roll-off as in glowRow, so a brightest
        // channel of 1 is not pushed further.
        const vf scale = splat(1.0f) / (splat(1.0f) + maxOf(d) * splat(gain - 1));
        storeRgb(out + 3 * x, n,
                 {clamp01(d.r * splat(gain) * scale), clamp01(d.g * splat(gain) * scale), clamp01(d.b * splat(gain) * scale)});
    });
}

void decodeRow(const std::uint32_t *pixels, int width, const float *decode, float *out)
{
    eachBlock(width, [&](int x, int n) {
        vi p = lanes(0);
        std::copy(pixels + x, pixels + x + n, reinterpret_cast<std::uint32_t *>(&p));
        // Masking after each shift drops the higher channels and any copied sign bits, so the
        // indices stay within 0..255 and the table needs 256 entries. Alpha is ignored. Lanes
        // missing from a short block look up entry 0 and are not stored.
        storeRgb(out + 3 * x, n,
                 {gather(decode, (p >> 16) & lanes(255)), gather(decode, (p >> 8) & lanes(255)), gather(decode, p & lanes(255))});
    });
}

} // namespace beautyHot
