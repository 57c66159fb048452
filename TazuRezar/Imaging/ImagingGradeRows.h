#pragma once
// The colour grade's pixel pass over one row, behind a plain C interface so that it can be
// built for more than one instruction set: it travels in the hot-path modules (see
// ImagingHotPath.h) and a baseline copy is compiled into the imaging library for when no
// module can be loaded. Every copy gives the same bytes: each value is computed by the same
// float operations in the same order, a·b + c never fused.

#include <cstddef>
#include <cstdint>

extern "C" {

// A grade prepared for the row pass (ImagingGrade.cpp makes it). Tables are the grade's own
// and outlive the pass.
struct GradeRowPlan {
    // sRGB transfer: linear light of each 8-bit value (256), the encoded value of each table
    // position (encodeSize, readable 3 bytes past its end; never decreasing from one position
    // to the next) and the linear light of that value.
    const float *toLinear;
    const std::uint8_t *toSrgb;
    const float *requantised;
    int encodeSize;
    // Stage A in linear light: colour → a·colour + t when `affine`, then the gain of `tone`
    // (toneSize entries) at the colour's luminance when `tone` is not null.
    int affine;
    float a[3][3];
    float t[3];
    float luma[3];
    const float *tone;
    int toneSize;
    // Stage B on encoded values: the effect's saturation mix toward grey (weights /256) and
    // its red, green and blue curves (3 × 256, as 32-bit values), when `curves` is not null;
    // then the vignette when `vignette`.
    const std::int32_t *curves;
    int saturation256;
    int grey[3];
    int vignette;
    float intensity, centreX, centreY, inverseRadius2;
};

struct GradeHotKernels {
    // Stage A (and stage B with `fuseB`) on `rows` rows of 32-bit pixels (bytes blue, green,
    // red, alpha), the first of them row `top` of the picture, read from `src` (left–right
    // flipped with `mirror`) into `dst`, which may be `src` when not flipped; rows are
    // `srcStride` and `dstStride` bytes apart. Partly covered premultiplied pixels are graded
    // unpremultiplied; fully transparent ones are copied as they are.
    void (*gradeRows)(const GradeRowPlan *plan, const std::uint8_t *src, std::ptrdiff_t srcStride, std::uint8_t *dst,
                      std::ptrdiff_t dstStride, int width, int top, int rows, int premultiplied, int fuseB,
                      int mirror);
};

// The baseline copy inside the imaging library.
const GradeHotKernels *tazu_grade_builtin_kernels();
}
