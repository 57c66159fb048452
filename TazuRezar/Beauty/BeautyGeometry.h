#pragma once
// Face reshape: one warp per face (larger eyes, lifted outer corners, slimmer face, cheekbones
// and jaw, narrower nose, taller forehead, fuller or narrower lips, longer chin), applied as
// a displacement map: every output pixel samples the input at its own position plus the sum
// of smooth local displacements around the face's landmarks, limited to 9 % of the face width.

#include "Beauty/Beauty.h"

#include <optional>

namespace BeautyGeometry {

// Whether any of the ten shape levels is above 0.
bool hasShapeLevels(const BeautySettings &settings);

// `image` (linear light, the part `roi` of a picture of `size`) reshaped for `face` with the
// (already effective) settings. Returns the rectangle of `image` that may have changed (outside
// it `image` is untouched), or nothing when the face or the settings give nothing to do.
std::optional<cv::Rect> apply(cv::Mat &image, cv::Rect roi, QSize size, const BeautyFace &face,
                              const BeautySettings &settings);

// The displacement (y-up picture pixels) at picture position `p` (y up), or none when the face
// is refused; for tests.
struct Field;
std::shared_ptr<const Field> field(QSize size, const BeautyFace &face, const BeautySettings &settings);
QPointF displacement(const Field &field, QPointF p);

} // namespace BeautyGeometry
