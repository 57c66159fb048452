// The beauty engine's heaviest loops (see BeautyHotKernels.h), written on float vectors of the
// build's width (Imaging/ImagingHotVector.h): 4 lanes for the baseline, 8 for x86-64-v3.

#include "BeautyHotKernels.h"
#include "BeautyHotColour.h"
#include "Imaging/ImagingHotVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <memory>
#include <vector>

namespace {

using namespace hotVector;
using namespace beautyHot;

// exp(−t) for t ≥ 0 (t below 87): 2^x with x = −t·log2 e, split into a whole power (built in
// the exponent bits) and a remainder in [−0.5, 0.5] taken by its Taylor series to the 6th
// power (relative error below 2e-7).
inline vf expNegative(vf t)
{
    const vf x = t * splat(-1.44269504089f);
    const vi whole = -__builtin_convertvector(splat(0.5f) - x, vi); // round(x), x ≤ 0
    const vf f = x - __builtin_convertvector(whole, vf);
    vf p = splat(1.5403530393e-4f);
    p = p * f + splat(1.3333558146e-3f);
    p = p * f + splat(9.6181291076e-3f);
    p = p * f + splat(5.5504108665e-2f);
    p = p * f + splat(2.4022650696e-1f);
    p = p * f + splat(6.9314718056e-1f);
    p = p * f + splat(1.0f);
    const vi scale = (whole + 127) << 23;
    return p * (vf)scale;
}

// The taps of one half of the 5 × 5 grid (in steps of the spacing): the rest of the centre row
// to the right, and the two rows below. Every tap of the other half is one of these seen from
// its far end: the tap of pixel p at −d is the tap of pixel p − d at +d, with the colour
// differences negated and so the same weight. Each such weight is found once, for both pixels.
struct Offset {
    int dy, dx;
};
constexpr Offset halfGrid[12] = {{0, 1},  {0, 2},  {1, -2}, {1, -1}, {1, 0},  {1, 1},
                                 {1, 2},  {2, -2}, {2, -1}, {2, 0},  {2, 1},  {2, 2}};

// The range and spatial weight of a tap whose colour differs from the centre's by (dr, dg, db).
inline vf tapWeight(vf dr, vf dg, vf db, vf spatial)
{
    const vf dd = dr * dr + dg * dg + db * db;
    const vf w = expNegative(dd * splat(1.0f / 0.012f)) * spatial;
    return (vf)((vi)w & (dd < splat(0.3f)));
}

void skinBaseRows(const float *const planes[3], std::size_t stride, int width, int s, int y0, int y1, float *out,
                  std::size_t outStride)
{
    float spatial[25];
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            spatial[(dy + 2) * 5 + dx + 2] = std::exp(-float(dx * dx + dy * dy) / 3.0f);
    const int blocks = (width + N - 1) / N, span = blocks * N;
    // Which half-grid tap each of the 25 is (−1: the centre) and from which end it is seen.
    int pairOf[25];
    bool reversed[25];
    std::ptrdiff_t taps[25];
    for (int t = 0; t < 25; ++t) {
        const int dy = t / 5 - 2, dx = t % 5 - 2;
        taps[t] = std::ptrdiff_t(dy * s) * std::ptrdiff_t(stride) + dx * s;
        pairOf[t] = -1;
        for (int e = 0; e < 12; ++e) {
            if ((halfGrid[e].dy == dy && halfGrid[e].dx == dx) || (halfGrid[e].dy == -dy && halfGrid[e].dx == -dx)) {
                pairOf[t] = e;
                reversed[t] = halfGrid[e].dy != dy || halfGrid[e].dx != dx;
            }
        }
    }
    // The rows are taken in s interleaved sequences y, y + s, y + 2s…, so a pair's weight waits
    // at most two steps for its second pixel: three rows of pair weights per half-grid tap,
    // columns −2s … span + 2s.
    const std::size_t pairRow = std::size_t(span + 4 * s), pairSlot = 12 * pairRow;
    std::unique_ptr<float[]> pairs(new float[3 * pairSlot]);
    std::vector<float> row(std::size_t(blocks) * 3 * N);
    const vf tiny = splat(0.0001f), cutoff = splat(0.3f);
    // The centre differs from itself by nothing (or is not a number, which the cut-off drops).
    const vf centreWeight = expNegative(splat(0)) * splat(spatial[12]);
    const auto at = [&](int c, int y) { return planes[c] + std::ptrdiff_t(y + 2 * s) * std::ptrdiff_t(stride) + 2 * s; };

    // The weights of half-grid tap e for row y (output coordinates) into slot `slot`, for every
    // column its two pixels need: x and x − dx·s for x in 0 … span.
    const auto findPairs = [&](int y, int slot, int e) {
        const Offset o = halfGrid[e];
        const int lo = std::min(0, -o.dx * s), end = span + std::max(0, -o.dx * s);
        const std::ptrdiff_t step = std::ptrdiff_t(o.dy * s) * std::ptrdiff_t(stride) + o.dx * s;
        const float *c[3] = {at(0, y), at(1, y), at(2, y)};
        float *w = pairs.get() + std::size_t(slot) * pairSlot + std::size_t(e) * pairRow + 2 * s;
        const vf sw = splat(spatial[(o.dy + 2) * 5 + o.dx + 2]);
        for (int q = lo;; q += N) {
            const int x = std::min(q, end - N); // the last block may overlap the one before
            const vf cr = load(c[0] + x), cg = load(c[1] + x), cb = load(c[2] + x);
            const vf nr = load(c[0] + x + step), ng = load(c[1] + x + step), nb = load(c[2] + x + step);
            store(w + x, tapWeight(nr - cr, ng - cg, nb - cb, sw));
            if (x == end - N)
                break;
        }
    };

    const int sequences = std::min(s, y1 - y0);
    for (int first = y0; first < y0 + sequences; ++first) {
        const int count = (y1 - first + s - 1) / s;
        // Steps −2 and −1 hold only the pairs whose second pixel is in this band.
        for (int k = -2; k < count; ++k) {
            const int y = first + k * s;
            for (int e = 0; e < 12; ++e)
                if (k >= 0 || (halfGrid[e].dy >= -k && k + halfGrid[e].dy < count))
                    findPairs(y, (k + 3) % 3, e);
            if (k < 0)
                continue;
            const float *weights[25];
            for (int t = 0; t < 25; ++t) {
                if (pairOf[t] < 0)
                    continue;
                const Offset o = halfGrid[pairOf[t]];
                const int from = reversed[t] ? k - o.dy : k, shift = reversed[t] ? -o.dx * s : 0;
                weights[t] = pairs.get() + std::size_t((from + 3) % 3) * pairSlot +
                             std::size_t(pairOf[t]) * pairRow + 2 * s + shift;
            }
            const float *c[3] = {at(0, y), at(1, y), at(2, y)};
            for (int b = 0; b < blocks; ++b) {
                const int x = b * N;
                const vf cr = load(c[0] + x), cg = load(c[1] + x), cb = load(c[2] + x);
                vf sr = splat(0), sg = splat(0), sb = splat(0), ws = splat(0);
                // In grid order, so the sums round as they would with every weight found here.
                for (int t = 0; t < 25; ++t) {
                    const vf nr = load(c[0] + x + taps[t]), ng = load(c[1] + x + taps[t]), nb = load(c[2] + x + taps[t]);
                    vf w;
                    if (t != 12) {
                        w = load(weights[t] + x);
                    } else {
                        const vf dr = nr - cr, dg = ng - cg, db = nb - cb; // 0, or not a number
                        w = (vf)((vi)centreWeight & (dr * dr + dg * dg + db * db < cutoff));
                    }
                    sr += w * nr;
                    sg += w * ng;
                    sb += w * nb;
                    ws += w;
                }
                const vf d = ws > tiny ? ws : tiny;
                sr /= d;
                sg /= d;
                sb /= d;
                store(&row[std::size_t(b) * 3 * N], sr);
                store(&row[std::size_t(b) * 3 * N + N], sg);
                store(&row[std::size_t(b) * 3 * N + 2 * N], sb);
            }
            float *o = out + std::size_t(y) * outStride;
            for (int x = 0; x < width; ++x) {
                const float *block = &row[std::size_t(x / N) * 3 * N + std::size_t(x % N)];
                o[3 * x] = block[0];
                o[3 * x + 1] = block[N];
                o[3 * x + 2] = block[2 * N];
            }
        }
    }
}

const BeautyHotKernels table{skinBaseRows,      liveSkinRow, storeRow,         blendRow,
                             liftRow,           shineRow,    toneCorrectionRow, softenRow,
                             matrixRow,         glowRow,     gainRow,          coloredRow,
                             irisRow,           oralRow,     teethRow,         decodeRow};

} // namespace

#ifdef TAZU_HOT_VARIANT
extern "C" const BeautyHotKernels *tazu_beauty_hot_kernels()
{
    return &table;
}
#else
const BeautyHotKernels *tazu_beauty_builtin_kernels()
{
    return &table;
}
#endif
