// The beauty engine's heaviest loops (see BeautyHotKernels.h), written on 8-lane float vectors
// so that the compiler maps them onto whatever the build's instruction set offers: two SSE
// registers for the baseline, one AVX register for x86-64-v3.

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
inline v8f expNegative(v8f t)
{
    const v8f x = t * splat(-1.44269504089f);
    const v8i whole = -__builtin_convertvector(splat(0.5f) - x, v8i); // round(x), x ≤ 0
    const v8f f = x - __builtin_convertvector(whole, v8f);
    v8f p = splat(1.5403530393e-4f);
    p = p * f + splat(1.3333558146e-3f);
    p = p * f + splat(9.6181291076e-3f);
    p = p * f + splat(5.5504108665e-2f);
    p = p * f + splat(2.4022650696e-1f);
    p = p * f + splat(6.9314718056e-1f);
    p = p * f + splat(1.0f);
    const v8i scale = (whole + 127) << 23;
    return p * (v8f)scale;
}

void skinBaseRows(const float *const planes[3], std::size_t stride, int width, int s, int y0, int y1, float *out,
                  std::size_t outStride)
{
    float spatial[25];
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            spatial[(dy + 2) * 5 + dx + 2] = std::exp(-float(dx * dx + dy * dy) / 3.0f);
    const int blocks = (width + 7) / 8;
    std::vector<float> row(std::size_t(blocks) * 24);
    const v8f inverseRange = splat(1.0f / 0.012f), cutoff = splat(0.3f), tiny = splat(0.0001f);
    for (int y = y0; y < y1; ++y) {
        for (int b = 0; b < blocks; ++b) {
            const std::size_t x = std::size_t(b) * 8 + std::size_t(2 * s);
            const std::size_t centre = std::size_t(y + 2 * s) * stride + x;
            const v8f cr = load(planes[0] + centre), cg = load(planes[1] + centre), cb = load(planes[2] + centre);
            v8f sr = splat(0), sg = splat(0), sb = splat(0), ws = splat(0);
            for (int dy = 0; dy < 5; ++dy) {
                const std::size_t rowStart = std::size_t(y + dy * s) * stride + x - std::size_t(2 * s);
                for (int dx = 0; dx < 5; ++dx) {
                    const std::size_t at = rowStart + std::size_t(dx * s);
                    const v8f nr = load(planes[0] + at), ng = load(planes[1] + at), nb = load(planes[2] + at);
                    const v8f dr = nr - cr, dg = ng - cg, db = nb - cb;
                    const v8f dd = dr * dr + dg * dg + db * db;
                    v8f w = expNegative(dd * inverseRange) * splat(spatial[dy * 5 + dx]);
                    w = (v8f)((v8i)w & (dd < cutoff));
                    sr += w * nr;
                    sg += w * ng;
                    sb += w * nb;
                    ws += w;
                }
            }
            const v8f d = ws > tiny ? ws : tiny;
            sr /= d;
            sg /= d;
            sb /= d;
            std::memcpy(&row[std::size_t(b) * 24], &sr, sizeof sr);
            std::memcpy(&row[std::size_t(b) * 24 + 8], &sg, sizeof sg);
            std::memcpy(&row[std::size_t(b) * 24 + 16], &sb, sizeof sb);
        }
        float *o = out + std::size_t(y) * outStride;
        for (int x = 0; x < width; ++x) {
            const float *block = &row[std::size_t(x / 8) * 24 + std::size_t(x % 8)];
            o[3 * x] = block[0];
            o[3 * x + 1] = block[8];
            o[3 * x + 2] = block[16];
        }
    }
}

const BeautyHotKernels table{skinBaseRows,      liveSkinRow, storeRow,         blendRow,
                             liftRow,           shineRow,    toneCorrectionRow, softenRow,
                             matrixRow,         glowRow,     gainRow,          coloredRow,
                             decodeRow};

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
