#pragma once
// The beauty engine's heaviest per-pixel loops, behind a plain C interface so that they can be
// built for more than one instruction set: they travel in the face hot-path modules (see
// FaceHotPath.h) next to the detector, and a baseline copy is compiled into the engine for
// when no module can be loaded. Pictures are float rows; strides count floats. Colour rows are
// interleaved linear RGB.

#include <cstddef>
#include <cstdint>

extern "C" {

// The engine's sRGB transfer tables (BeautyLinear.cpp), which the colour loops read.
struct BeautyTransferTables {
    // Encoding of v in (0, 1) by the square root of v: f = √v · size, i = ⌊f⌋,
    // encode[i] + (encode[i + 1] − encode[i]) · (f − i). Other values go through encodeSlow.
    const float *encode;
    int size;
    float (*encodeSlow)(float);
    // Decoding the same way, by v itself (f = v · size); decodeSlow outside (0, 1).
    const float *decode;
    float (*decodeSlow)(float);
    // 8-bit encoding of v in (0, 1): bucket b = (the bits of v >> 15) − firstBucket (0 when
    // below), k = start[b], then one more when thresholds[k] is at or below v; 0 at or below 0
    // (and NaN), 255 from 1 up. `start` is readable 3 bytes past its last bucket.
    const std::uint8_t *start;
    int firstBucket;
    const float *thresholds;
    // The same for one value (the engine's own function).
    std::uint8_t (*encode8)(float);
};

// One weight of the live skin gate over sRGB-encoded colour:
// (1 − smoothstep(c0, c1, chroma distance to the tone)) · smoothstep(s0, s1, luma / toneLuma).
struct BeautyLiveSkinWeight {
    float tone[3];
    float toneLuma, c0, c1, s0, s1;
};

// The spot lift of the blemish and wrinkle kernels.
struct BeautyLiftParams {
    float k, gate0, gate1, spot0, spot1, scale, cap;
};

struct BeautyHotKernels {
    // Rows y0…y1 of the edge-preserving skin base: a 5 × 5 grid of taps `spacing` pixels
    // apart, each weighted exp(−(dx² + dy²)/3) · exp(−d·d/0.012) (0 when d·d ≥ 0.3).
    // `planes` are the red, green and blue planes of the picture padded by 2·spacing on every
    // side and by at least 8 more columns on the right; row y of the output is centred on
    // padded row y + 2·spacing. `out` is interleaved RGB.
    void (*skinBaseRows)(const float *const planes[3], std::size_t planeStride, int width, int spacing, int y0,
                         int y1, float *out, std::size_t outStride);

    // The colour kernels, one row of `width` pixels at a time (see the engine's kernels for
    // their formulas). Every copy gives the same bits as the plain float formulas.
    // The live skin weights of the sRGB encoding of `rgb` for weights[0] into out0 and, when
    // out1 is not null, for weights[1] into out1.
    void (*liveSkinRow)(const float *rgb, int width, const BeautyLiveSkinWeight weights[2],
                        const BeautyTransferTables *tables, float *out0, float *out1);
    // `rgb` encoded to 8 bits into the 32-bit pixels `dst` (0xAARRGGBB), keeping their alpha;
    // premultiplied pixels get no channel above their alpha.
    void (*storeRow)(const float *rgb, int width, std::uint32_t *dst, int premultiplied,
                     const BeautyTransferTables *tables);
    // b becomes b + (a − b)·m where m = clamp(mask·k, 0, 1) is above 0.
    void (*blendRow)(const float *a, float *b, const float *mask, float k, int width);
    void (*liftRow)(const float *o, const float *micro, const float *local, int width, const BeautyLiftParams *params,
                    float *out);
    void (*shineRow)(const float *o, const float *local, int width, float k, float *out);
    void (*toneCorrectionRow)(const float *o, const float *fine, const float *smooth, int width, float k, float *out);
    void (*softenRow)(const float *o, const float *base, int width, float k, float lumaRemoval, float *out);
    // out = M·rgb + t, `matrix` = the nine entries of M by rows, then t.
    void (*matrixRow)(const float *rgb, int width, const float matrix[12], float *out);
    // out = clamp01(rgb · gain · 1/(1 + max(rgb)·(gain − 1))).
    void (*glowRow)(const float *rgb, int width, float gain, float *out);
    // out = rgb where gain is 1, else clamp01(rgb · gain).
    void (*gainRow)(const float *rgb, const float *gain, int width, float *out);
    // The colour blend mode: hue and saturation of `color` (sRGB-encoded), luminosity of each
    // pixel's encoding, clipped into gamut, decoded.
    void (*coloredRow)(const float *rgb, int width, const float color[3], const BeautyTransferTables *tables,
                       float *out);
    // The mouth and eye weights and the teeth colour on the sRGB encoding of `rgb` (see the
    // engine's irisWeight, oralContent and naturalTeeth).
    void (*irisRow)(const float *rgb, int width, const BeautyTransferTables *tables, float *out);
    void (*oralRow)(const float *rgb, int width, float teeth, const BeautyTransferTables *tables, float *out);
    void (*teethRow)(const float *rgb, int width, float k, float gain, const BeautyTransferTables *tables,
                     float *out);
    // The 32-bit pixels (0xAARRGGBB) decoded channel by channel through `decode` (256 entries).
    void (*decodeRow)(const std::uint32_t *pixels, int width, const float *decode, float *out);
};

// The baseline copy inside the engine.
const BeautyHotKernels *tazu_beauty_builtin_kernels();
}
