#pragma once
// The beauty engine's heaviest per-pixel loops, behind a plain C interface so that they can be
// built for more than one instruction set: they travel in the face hot-path modules (see
// FaceHotPath.h) next to the detector, and a baseline copy is compiled into the engine for
// when no module can be loaded. Pictures are float rows; strides count floats.

#include <cstddef>

extern "C" {

struct BeautyHotKernels {
    // Rows y0…y1 of the edge-preserving skin base: a 5 × 5 grid of taps `spacing` pixels
    // apart, each weighted exp(−(dx² + dy²)/3) · exp(−d·d/0.012) (0 when d·d ≥ 0.3).
    // `planes` are the red, green and blue planes of the picture padded by 2·spacing on every
    // side and by at least 8 more columns on the right; row y of the output is centred on
    // padded row y + 2·spacing. `out` is interleaved RGB.
    void (*skinBaseRows)(const float *const planes[3], std::size_t planeStride, int width, int spacing, int y0,
                         int y1, float *out, std::size_t outStride);
};

// The baseline copy inside the engine.
const BeautyHotKernels *tazu_beauty_builtin_kernels();
}
