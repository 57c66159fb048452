// The beauty engine's heaviest loops (see BeautyHotKernels.h), written on float vectors of the
// build's width (BeautyHotVector.h): 4 lanes for the baseline, 8 for x86-64-v3.

#include "BeautyHotKernels.h"
#include "BeautyHotColour.h"
#include "BeautyHotVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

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

void skinBaseRows(const float *const planes[3], std::size_t stride, int width, int s, int y0, int y1, float *out,
                  std::size_t outStride)
{
    float spatial[25];
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            spatial[(dy + 2) * 5 + dx + 2] = std::exp(-float(dx * dx + dy * dy) / 3.0f);
    const int blocks = (width + N - 1) / N;
    std::vector<float> row(std::size_t(blocks) * 3 * N);
    const vf inverseRange = splat(1.0f / 0.012f), cutoff = splat(0.3f), tiny = splat(0.0001f);
    for (int y = y0; y < y1; ++y) {
        for (int b = 0; b < blocks; ++b) {
            const std::size_t x = std::size_t(b) * N + std::size_t(2 * s);
            const std::size_t centre = std::size_t(y + 2 * s) * stride + x;
            const vf cr = load(planes[0] + centre), cg = load(planes[1] + centre), cb = load(planes[2] + centre);
            vf sr = splat(0), sg = splat(0), sb = splat(0), ws = splat(0);
            for (int dy = 0; dy < 5; ++dy) {
                const std::size_t rowStart = std::size_t(y + dy * s) * stride + x - std::size_t(2 * s);
                for (int dx = 0; dx < 5; ++dx) {
                    const std::size_t at = rowStart + std::size_t(dx * s);
                    const vf nr = load(planes[0] + at), ng = load(planes[1] + at), nb = load(planes[2] + at);
                    const vf dr = nr - cr, dg = ng - cg, db = nb - cb;
                    const vf dd = dr * dr + dg * dg + db * db;
                    vf w = expNegative(dd * inverseRange) * splat(spatial[dy * 5 + dx]);
                    w = (vf)((vi)w & (dd < cutoff));
                    sr += w * nr;
                    sg += w * ng;
                    sb += w * nb;
                    ws += w;
                }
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
