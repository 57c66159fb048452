// The grade's row pass (ImagingGradeRows.h), its arithmetic in float and integer vectors of
// the build's width (ImagingHotVector.h): 4 lanes for the baseline, 8 for x86-64-v3.
// A block of pixels is graded lane by lane through the same chain whatever its neighbours
// are, so the result does not depend on the width the copy was built for. Between two steps
// in linear light (stage A and the vignette) a channel is carried as its position in the
// encoding table, which stands for the 8-bit value a one-pixel chain would pass on.
//
// Camera pictures of smooth scenes are mostly blocks of one colour (most pixels repeat their
// left neighbour). Such a block goes through stage A once, its result kept for the band of
// rows by colour; only what depends on the column (the vignette) is taken lane by lane, and
// its encoding is looked up once when the block's lowest and highest table positions encode
// alike. Both give the bytes of the lane-by-lane chain: stage A is a function of the colour
// alone, and the encoding table never decreases.

#include "ImagingGradeRows.h"
#include "ImagingHotVector.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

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

inline bool all(vi mask)
{
#ifdef __AVX2__
    return _mm256_movemask_ps(__m256(mask)) == 0xff;
#else
    return _mm_movemask_ps(__m128(mask)) == 0xf;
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

// A run of blocks of N pixels: their colour between the steps, channel by channel. Each step
// goes over the whole run: its arithmetic a block at a time, its table look-ups one value
// at a time over the whole run (single loads keep several look-ups in flight, where a
// gather waits for all of its lanes).
constexpr int runBlocks = 8;
constexpr int runSize = runBlocks * N;

struct Run {
    int blocks = 0;
    int column[runBlocks];                 // output column of each block's first pixel
    vi pixels[runBlocks];                  // the pixels as read (their alpha is kept)
    alignas(32) std::int32_t c[3][runSize]; // red, green, blue: encoded, or table positions while `positions`
    alignas(32) float l[3][runSize];        // linear light
    alignas(32) std::int32_t index[runSize];
    alignas(32) float gain[runSize];
    bool positions = false;
};

// out[k] = table[in[k]] for the first n; `out` may be `in`. Kept as single loads.
template<class Table, class Out>
__attribute__((noinline, optimize("no-tree-vectorize"))) void lookUp(const Table *table, const std::int32_t *in,
                                                                     Out *out, int n)
{
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const Out a = Out(table[in[k]]), b = Out(table[in[k + 1]]), c = Out(table[in[k + 2]]),
                  d = Out(table[in[k + 3]]);
        out[k] = a;
        out[k + 1] = b;
        out[k + 2] = c;
        out[k + 3] = d;
    }
    for (; k < n; ++k)
        out[k] = Out(table[in[k]]);
}

inline vi at(const std::int32_t *lanes, int block)
{
    vi v;
    std::memcpy(&v, lanes + block * N, sizeof v);
    return v;
}
template<class T, class V>
inline void put(T *lanes, int block, V v)
{
    std::memcpy(lanes + block * N, &v, sizeof v);
}

// Linear light of the run's colour into `l`.
void decode(const GradeRowPlan &p, Run &run)
{
    const int n = run.blocks * N;
    const float *table = run.positions ? p.requantised : p.toLinear;
    for (int ch = 0; ch < 3; ++ch)
        lookUp(table, run.c[ch], run.l[ch], n);
}

// The table position of linear light `l` in every lane.
inline vi positionOf(vf l, float last)
{
    vf f = l * last + 0.5f;
    f = f > 0.0f ? f : splat(0.0f); // also NaN
    f = f < last ? f : splat(last);
    return __builtin_convertvector(f, vi);
}

// Table positions of `l` (scaled by `gain` when given) into `c`.
void encodePositions(const GradeRowPlan &p, Run &run, const float *gain)
{
    const float last = float(p.encodeSize - 1);
    for (int i = 0; i < run.blocks; ++i) {
        const vf gi = gain ? load(gain + i * N) : splat(1.0f);
        for (int ch = 0; ch < 3; ++ch) {
            vf l = load(run.l[ch] + i * N);
            if (gain)
                l *= gi;
            put(run.c[ch], i, positionOf(l, last));
        }
    }
    run.positions = true;
}

void toEncoded(const GradeRowPlan &p, Run &run)
{
    if (!run.positions)
        return;
    for (int ch = 0; ch < 3; ++ch)
        lookUp(p.toSrgb, run.c[ch], run.c[ch], run.blocks * N);
    run.positions = false;
}

void linearStep(const GradeRowPlan &p, Run &run)
{
    decode(p, run);
    float *r = run.l[0], *g = run.l[1], *b = run.l[2];
    if (p.affine) {
        for (int i = 0; i < run.blocks; ++i) {
            const vf lr = load(r + i * N), lg = load(g + i * N), lb = load(b + i * N);
            store(r + i * N, p.a[0][0] * lr + p.a[0][1] * lg + p.a[0][2] * lb + p.t[0]);
            store(g + i * N, p.a[1][0] * lr + p.a[1][1] * lg + p.a[1][2] * lb + p.t[1]);
            store(b + i * N, p.a[2][0] * lr + p.a[2][1] * lg + p.a[2][2] * lb + p.t[2]);
        }
    }
    if (p.tone) {
        const float last = float(p.toneSize - 1);
        for (int i = 0; i < run.blocks; ++i) {
            const vf luma = p.luma[0] * load(r + i * N) + p.luma[1] * load(g + i * N) + p.luma[2] * load(b + i * N);
            vf f = luma * last;
            f = f > 0.0f ? f : splat(0.0f); // also NaN
            f = f < last ? f : splat(last);
            put(run.index, i, __builtin_convertvector(f + 0.5f, vi));
        }
        lookUp(p.tone, run.index, run.gain, run.blocks * N);
        encodePositions(p, run, run.gain);
        return;
    }
    encodePositions(p, run, nullptr);
}

void effectStep(const GradeRowPlan &p, Run &run)
{
    toEncoded(p, run);
    for (int i = 0; i < run.blocks; ++i) {
        const vi r = at(run.c[0], i), g = at(run.c[1], i), b = at(run.c[2], i);
        const vi grey = (p.grey[0] * r + p.grey[1] * g + p.grey[2] * b + 128) >> 8;
        auto mix = [&](vi v) {
            vi m = grey + (((v - grey) * p.saturation256) >> 8);
            m = m > 0 ? m : 0;
            return m < 255 ? m : 255;
        };
        put(run.c[0], i, mix(r));
        put(run.c[1], i, mix(g));
        put(run.c[2], i, mix(b));
    }
    for (int ch = 0; ch < 3; ++ch)
        lookUp(p.curves + 256 * ch, run.c[ch], run.c[ch], run.blocks * N);
}

// The vignette's gain on the block of N pixels starting at `column`.
inline vf vignetteGain(const GradeRowPlan &p, int column, float dy2)
{
    vf x = splat(float(column));
    for (int k = 0; k < N; ++k)
        x[k] += float(k); // exact: columns stay far below 2²⁴
    const vf dx = (x + 0.5f) - p.centreX;
    const vf q = (dx * dx + dy2) * p.inverseRadius2; // (d / radius)²
    const vf q1 = 1.0f + q;
    const vf falloff = 1.0f / (q1 * q1); // cos⁴ of the angle off axis
    return 1.0f - p.intensity * (1.0f - falloff);
}

void vignetteStep(const GradeRowPlan &p, Run &run, float dy2)
{
    for (int i = 0; i < run.blocks; ++i)
        store(run.gain + i * N, vignetteGain(p, run.column[i], dy2));
    decode(p, run);
    encodePositions(p, run, run.gain);
}

// The chain on the run; its encoded colour is left in `c`.
void grade(const GradeRowPlan &p, Run &run, float dy2, bool fuseB)
{
    run.positions = false;
    if (p.affine || p.tone)
        linearStep(p, run);
    if (fuseB) {
        if (p.curves)
            effectStep(p, run);
        if (p.vignette)
            vignetteStep(p, run, dy2);
    }
    toEncoded(p, run);
}

// A block of `n` pixels (n ≤ N) with some of them transparent, partly covered and
// premultiplied, or past the row's end: read, graded and written pixel by pixel.
void gradeSpecial(const GradeRowPlan &p, const std::uint8_t *src, std::uint8_t *dst, int width, int x, int n,
                  float dy2, bool premultiplied, bool fuseB, bool mirror)
{
    Run run;
    run.blocks = 1;
    run.column[0] = x;
    int alpha[N] = {};
    for (int k = 0; k < N; ++k) {
        int b = 0, g = 0, r = 0, a = 0;
        if (k < n) {
            const std::uint8_t *s = src + 4 * (mirror ? width - 1 - (x + k) : x + k);
            b = s[B], g = s[G], r = s[R], a = s[A];
            if (premultiplied && a > 0 && a < 255) {
                b = std::min(255, (b * 255 + a / 2) / a);
                g = std::min(255, (g * 255 + a / 2) / a);
                r = std::min(255, (r * 255 + a / 2) / a);
            }
        }
        run.c[0][k] = r;
        run.c[1][k] = g;
        run.c[2][k] = b;
        alpha[k] = a;
    }
    grade(p, run, dy2, fuseB);
    for (int k = 0; k < n; ++k) {
        std::uint8_t *q = dst + 4 * (x + k);
        const int a = alpha[k];
        if (a == 0) {
            if (mirror || src != dst)
                std::memcpy(q, src + 4 * (mirror ? width - 1 - (x + k) : x + k), 4);
            continue;
        }
        int r = run.c[0][k], g = run.c[1][k], b = run.c[2][k];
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

// Grades the run of plain blocks and writes it.
void flush(const GradeRowPlan &p, Run &run, std::uint8_t *dst, float dy2, bool fuseB)
{
    if (run.blocks == 0)
        return;
    grade(p, run, dy2, fuseB);
    for (int i = 0; i < run.blocks; ++i) {
        const vi out = at(run.c[2], i) | (at(run.c[1], i) << 8) | (at(run.c[0], i) << 16)
                       | (run.pixels[i] & int(0xff000000u));
        std::memcpy(dst + 4 * run.column[i], &out, sizeof out);
    }
    run.blocks = 0;
}

// What a band of rows keeps: stage A's results for the colours of the one-colour blocks met
// (a table indexed by a hash of the colour, each entry the colour and its three channels as
// stage A leaves them, table positions), and the vignette's gain on the whole blocks of the
// row at hand, made for the row at once.
struct Memo {
    static constexpr int bits = 11;
    static constexpr int size = 1 << bits;
    std::uint32_t colour[size];
    std::int32_t c[size][3];
    std::unique_ptr<float[]> gain;

    explicit Memo(int width) : gain(std::make_unique<float[]>(std::size_t(width) + N))
    {
        std::fill(std::begin(colour), std::end(colour), 0xffffffffu); // no colour has these top bits
    }
    static int slot(std::uint32_t colour) { return int((colour * 2654435761u) >> (32 - bits)); }
};

// Every lane the least of the lanes of `v`.
inline vi lowest(vi v)
{
    auto least = [](vi a, vi b) { return a < b ? a : b; };
#ifdef __AVX2__
    v = least(v, __builtin_shuffle(v, vi{4, 5, 6, 7, 0, 1, 2, 3}));
    v = least(v, __builtin_shuffle(v, vi{2, 3, 0, 1, 6, 7, 4, 5}));
    return least(v, __builtin_shuffle(v, vi{1, 0, 3, 2, 5, 4, 7, 6}));
#else
    v = least(v, __builtin_shuffle(v, vi{2, 3, 0, 1}));
    return least(v, __builtin_shuffle(v, vi{1, 0, 3, 2}));
#endif
}

// A block of N opaque (or straight-alpha) pixels `px` of one colour, at column `x`, graded
// and written to `dst` (the row's first pixel).
__attribute__((noinline)) void gradeUniform(const GradeRowPlan &p, vi px, std::uint8_t *dst, int x, bool fuseB, Memo *memo)
{
    const std::uint32_t colour = std::uint32_t(px[0]) & 0xffffffu;
    int c[3] = {int(colour >> 16), int((colour >> 8) & 0xff), int(colour & 0xff)};
    bool positions = false;
    if (p.affine || p.tone) {
        const int slot = Memo::slot(colour);
        if (memo->colour[slot] != colour) {
            Run one;
            one.blocks = 1;
            for (int ch = 0; ch < 3; ++ch)
                put(one.c[ch], 0, lanes(c[ch]));
            linearStep(p, one);
            memo->colour[slot] = colour;
            for (int ch = 0; ch < 3; ++ch)
                memo->c[slot][ch] = one.c[ch][0];
        }
        for (int ch = 0; ch < 3; ++ch)
            c[ch] = memo->c[slot][ch];
        positions = true;
    }
    if (fuseB && p.curves) {
        // As effectStep, on the block's one colour.
        if (positions) {
            for (int ch = 0; ch < 3; ++ch)
                c[ch] = p.toSrgb[c[ch]];
            positions = false;
        }
        const int grey = (p.grey[0] * c[0] + p.grey[1] * c[1] + p.grey[2] * c[2] + 128) >> 8;
        for (int ch = 0; ch < 3; ++ch) {
            const int m = std::clamp(grey + (((c[ch] - grey) * p.saturation256) >> 8), 0, 255);
            c[ch] = p.curves[256 * ch + m];
        }
    }
    const vi alpha = px & int(0xff000000u);
    if (!(fuseB && p.vignette)) {
        for (int ch = 0; ch < 3; ++ch)
            c[ch] = positions ? p.toSrgb[c[ch]] : c[ch];
        const vi written = alpha | ((c[0] << 16) | (c[1] << 8) | c[2]);
        std::memcpy(dst + 4 * x, &written, sizeof written);
        return;
    }
    // As vignetteStep, lane by lane from the block's one colour. On one side of the centre the
    // gain, and so each channel's table position, only falls (or only rises) along the block:
    // its end lanes hold the lowest and the highest position. When each channel's lowest and
    // highest position encode alike, so do all of its lanes (the table never decreases).
    const vf gain = load(memo->gain.get() + x);
    const float last = float(p.encodeSize - 1);
    const bool oneSided = (float(x) + 0.5f) - p.centreX >= 0.0f || ((float(x) + float(N - 1)) + 0.5f) - p.centreX <= 0.0f;
    vi at[3];
    int value[3];
    bool alike = true;
    for (int ch = 0; ch < 3; ++ch) {
        const float l = positions ? p.requantised[c[ch]] : p.toLinear[c[ch]];
        at[ch] = positionOf(splat(l) * gain, last);
        int lo = at[ch][0], hi = at[ch][N - 1];
        if (!oneSided) {
            lo = lowest(at[ch])[0];
            hi = -lowest(-at[ch])[0];
        }
        value[ch] = p.toSrgb[lo];
        alike = alike && value[ch] == p.toSrgb[hi];
    }
    vi written;
    if (alike) {
        written = alpha | ((value[0] << 16) | (value[1] << 8) | value[2]);
    } else {
        written = alpha;
        for (int k = 0; k < N; ++k)
            written[k] |= (p.toSrgb[at[0][k]] << 16) | (p.toSrgb[at[1][k]] << 8) | p.toSrgb[at[2][k]];
    }
    std::memcpy(dst + 4 * x, &written, sizeof written);
}

void gradeRow(const GradeRowPlan &p, const std::uint8_t *src, std::uint8_t *dst, int width, int y, bool premultiplied,
              bool fuseB, bool mirror, Memo *memo)
{
    const float dy = float(y) + 0.5f - p.centreY;
    const float dy2 = dy * dy;
    if (fuseB && p.vignette) {
        for (int x = 0; x + N <= width; x += N)
            store(memo->gain.get() + x, vignetteGain(p, x, dy2));
    }
    Run run;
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
        if (all(px == lanes(px[0]))) {
            gradeUniform(p, px, dst, x, fuseB, memo);
            continue;
        }
        const int i = run.blocks++;
        put(run.c[0], i, (px >> 16) & 0xff);
        put(run.c[1], i, (px >> 8) & 0xff);
        put(run.c[2], i, px & 0xff);
        run.pixels[i] = px;
        run.column[i] = x;
        if (run.blocks == runBlocks)
            flush(p, run, dst, dy2, fuseB);
    }
    flush(p, run, dst, dy2, fuseB);
    if (x < width)
        gradeSpecial(p, src, dst, width, x, width - x, dy2, premultiplied, fuseB, mirror);
}

void gradeRows(const GradeRowPlan *plan, const std::uint8_t *src, std::ptrdiff_t srcStride, std::uint8_t *dst,
               std::ptrdiff_t dstStride, int width, int top, int rows, int premultiplied, int fuseB, int mirror)
{
    const std::unique_ptr<Memo> memo = std::make_unique<Memo>(width);
    for (int r = 0; r < rows; ++r)
        gradeRow(*plan, src + r * srcStride, dst + r * dstStride, width, top + r, premultiplied, fuseB, mirror,
                 memo.get());
}

const GradeHotKernels table{gradeRows};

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
