#pragma once
// The learned skin-retouch model: runs on a square crop around one face and carries only the
// model's smooth colour corrections back onto the full-resolution picture.
//
// The model is "SkinRetouch.onnx" in the resources folder (Resources/ beside the program, or
// the folder TAZU_RESOURCES names), run through OpenCV's DNN module. Its contract:
// - one input named "image": float32 tensor [1, 4, 512, 512] (N, C, H, W) whose four planes are
//   blue, green, red and alpha, each 8-bit value divided by 255, the face crop in sRGB — the
//   tensor form of a 512 × 512 BGRA buffer;
// - one output named "retouched" of the same shape and meaning, the crop with the skin evened.
// Only differences of at most 0.25 per channel survive (0.20 are applied), after a blur of
// radius 7 at the 512-pixel scale: the model gives a low-frequency colour correction.
// Without a model file the pipeline keeps its own tone evening.

#include "Beauty/Beauty.h"

#include <QString>

#include <opencv2/core.hpp>

#include <optional>

namespace SkinRetouch {

// The crop (top-left picture pixels) around `face` in a picture of `size`, or none when it is
// under 64 pixels wide or high.
std::optional<cv::Rect> region(const BeautyFace &face, QSize size);

// `image` (linear light, the part `roi` of a picture of `size`) with the model's correction
// for `face`; none without a model or on any failure; the input itself for a strength that is
// not finite or not above 0.
std::optional<cv::Mat> retouch(const cv::Mat &image, cv::Rect roi, QSize size, const BeautyFace &face, double strength);

// The correction between `before` and `after` (sRGB-encoded 0…1 BGR crops of one size)
// carried onto `image` (linear, covering `imageRoi`) inside `crop`; none when it cannot be made.
std::optional<cv::Mat> transferringTone(const cv::Mat &before, const cv::Mat &after, const cv::Mat &image,
                                        cv::Rect imageRoi, cv::Rect crop, double strength);

// The model file looked for, and whether it was loaded (loading happens once, at first use).
QString modelPath();
bool modelLoaded();

// For tests: loads the model at `path` in place of the resource (or none); prints the same
// lines as the first load.
void loadForTesting(const std::optional<QString> &path);

// The graph's input and output names of an ONNX file (read from its header), or none.
std::optional<std::pair<QStringList, QStringList>> onnxNames(const QString &path);

} // namespace SkinRetouch
