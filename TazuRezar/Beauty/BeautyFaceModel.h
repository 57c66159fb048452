#pragma once
// The built-in face model: the instruction-set variant of the detector's inner loops that
// this processor runs, and the 68-point landmark model, loaded once on a worker thread.

#include "Beauty/Beauty.h"
#include "Beauty/HotPath/FaceHotPath.h"

#include <QString>

#include <opencv2/core.hpp>

#include <array>
#include <memory>
#include <vector>

namespace BeautyEngine::faceModel {

// The hot path for this processor, or null when no module could be loaded.
const FaceHotPath *hotPath();
// The beauty kernels of that module, or the engine's own baseline copy without one.
const BeautyHotKernels &kernels();
// "x86-64-v3", "x86-64", or "none".
QString variant();
// Forces a variant ("x86-64" or "x86-64-v3") of every hot loop before the first use (see
// Imaging/ImagingHotPath.h); for the benchmarks.
void forceVariant(const QString &name);

struct Model {
    const FaceHotPath *hot = nullptr;
    const void *predictor = nullptr;
};

// The model; with `wait` false a model still loading gives null. A model that failed to
// load also gives null, with `failed` set.
std::shared_ptr<const Model> get(bool wait, bool *failed = nullptr);
// Whether loading has begun.
bool requested();

// A model loaded from `path` on the calling thread (null on failure); for tests.
std::shared_ptr<const Model> load(const QString &path);

// Faces of a grey picture: boxes from the HOG detector (split across the imaging context's
// workers by pyramid level when `parallel`). The detector's window is 80 pixels; with
// `smallest` below that, faces down to `smallest` pixels are also looked for on enlarged
// copies of the picture (scanned in bands of rows on the workers when `parallel`), and the
// scan of the picture itself and its reductions is the same as without them.
std::vector<FaceHotBox> detect(const Model &model, const cv::Mat &grey, bool parallel, int smallest = 80);
// The 68 points of one box, in the grey picture's pixels (y down).
std::vector<cv::Point2d> landmarks(const Model &model, const cv::Mat &grey, const FaceHotBox &box);
// The same for a colour frame, of which only the part the model reads is made grey.
std::vector<cv::Point2d> landmarks(const Model &model, const QImage &frame, const FaceHotBox &box);
// The part of a picture of `size` pixels that the landmark model reads for `box`: the box and
// half its width around it (at least 8 pixels), within the picture.
QRect landmarkPart(const FaceHotBox &box, QSize size);

// The observation the engine tests: box, confidence, yaw and the ten regions, for the 68
// points of one face in a picture of `size` pixels.
Observation observation(const std::vector<cv::Point2d> &points, double score, QSize size);

// The 8-bit grey copy of a picture.
cv::Mat grey(const QImage &image);

// The narrowest face a still's analysis looks for, in pixels of its detection copy (at most
// 2000 pixels long): half the detector's window.
inline constexpr int stillSmallestFace = 40;

// The detector built on this model (for analyze, the tests and the benchmarks), looking for
// faces down to `smallest` pixels of the picture it is given.
std::shared_ptr<FaceDetector> detector(std::shared_ptr<const Model> model = {}, int smallest = stillSmallestFace);

} // namespace BeautyEngine::faceModel
