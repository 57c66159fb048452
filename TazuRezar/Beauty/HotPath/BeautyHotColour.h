/*
 * Declares the per-row colour loops that BeautyHotKernels.cpp puts into its function table beside
 * its own skinBaseRows. The table is filled by position, so each signature here has to match the
 * pointer of the same name in BeautyHotKernels, and a changed parameter must be changed in both
 * places.
 */
#pragma once
// The colour kernels of the hot table (BeautyHotColour.cpp), for BeautyHotKernels.cpp.

#include "BeautyHotKernels.h"

namespace beautyHot {

void liveSkinRow(const float *rgb, int width, const BeautyLiveSkinWeight weights[2], const BeautyTransferTables *tables,
                 float *out0, float *out1);
// dst is read as well as written: the alpha already in each pixel is kept and, for premultiplied
// pixels, caps the colour channels, so it must be set before the call.
void storeRow(const float *rgb, int width, std::uint32_t *dst, int premultiplied, const BeautyTransferTables *tables);
void blendRow(const float *a, float *b, const float *mask, float k, int width);
void liftRow(const float *o, const float *micro, const float *local, int width, const BeautyLiftParams *p, float *out);
void shineRow(const float *o, const float *local, int width, float k, float *out);
void toneCorrectionRow(const float *o, const float *fine, const float *smooth, int width, float k, float *out);
void softenRow(const float *o, const float *base, int width, float k, float lumaRemoval, float *out);
void matrixRow(const float *rgb, int width, const float matrix[12], float *out);
void glowRow(const float *rgb, int width, float gain, float *out);
void gainRow(const float *rgb, const float *gain, int width, float *out);
void coloredRow(const float *rgb, int width, const float color[3], const BeautyTransferTables *tables, float *out);
void irisRow(const float *rgb, int width, const BeautyTransferTables *tables, float *out);
void oralRow(const float *rgb, int width, float teeth, const BeautyTransferTables *tables, float *out);
void teethRow(const float *rgb, int width, float k, float gain, const BeautyTransferTables *tables, float *out);
void decodeRow(const std::uint32_t *pixels, int width, const float *decode, float *out);

} // namespace beautyHot
