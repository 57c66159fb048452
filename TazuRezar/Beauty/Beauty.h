#pragma once
// The beauty engine: which faces a picture holds (face analysis), the soft masks of their
// regions, the skin kernels and skin operations, and the staged retouch, makeup and reshape
// pipeline that every renderer calls through `BeautyEngine::apply`.
//
// Coordinates. Face boxes and landmark points are fractions 0…1 of the analysed picture
// with the origin at the bottom-left and y growing upward. Masks are single-channel float
// matrices (CV_32FC1, values 0…1) stored row by row from the TOP row, like every picture;
// a mask asked for a rectangle `roi` (top-left pixel coordinates) covers only that part of
// the picture.
//
// Pixel work runs on float linear light (sRGB primaries, CV_32FC3, channels red, green,
// blue) limited to each face's region; pixels outside every face region are returned
// bit for bit.
//
// All functions are stateless apart from the process-wide analysis cache and the face
// model, which are safe to use from several threads at once.

#include "RezarCore/ModelsBeauty.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct BeautyHotKernels; // HotPath/BeautyHotKernels.h

// One accepted face.
struct BeautyFace {
    QRectF bounds; // x = min x, y = min y (bottom edge), width, height; fractions, y up
    QList<QPointF> contour;
    QList<QPointF> leftEye;
    QList<QPointF> rightEye;
    QList<QPointF> leftBrow;
    QList<QPointF> rightBrow;
    QList<QPointF> nose;
    QList<QPointF> noseCrest;
    QList<QPointF> medianLine;
    QList<QPointF> outerLips;
    QList<QPointF> innerLips;
    double reshapeStrength = 1; // 1 = frontal, falls to 0 as the head turns

    // Whether the inner-lip polygon covers more than a tenth of the outer one.
    bool mouthOpen() const;

    friend bool operator==(const BeautyFace &, const BeautyFace &) = default;
};

// The faces of one picture.
struct BeautyAnalysis {
    QList<BeautyFace> faces; // at most 12, in the detector's order
    int detected = 0;        // faces the detector reported before any was rejected
    bool failed = false;     // the detector itself failed (or its model could not be loaded)

    // The status line shown to the operator.
    QString summary() const;
};

namespace BeautyEngine {

// ---------------------------------------------------------------------------------------
// Face analysis.

// What a face detector reports for one face, before the engine's acceptance tests. The
// box and the points are fractions of the picture given to the detector (y up); the
// points of each region are fractions of the box, as the platform detectors deliver them.
struct Observation {
    QRectF box;
    float confidence = 0;
    std::optional<double> yaw; // radians
    bool hasLandmarks = false;
    // Regions in this order: contour, leftEye, rightEye, leftBrow, rightBrow, nose,
    // noseCrest, medianLine, outerLips, innerLips; an absent region is an empty list.
    std::array<QList<QPointF>, 10> regions;
};

class FaceDetector {
public:
    virtual ~FaceDetector() = default;
    // The faces of `image` (already reduced by the caller); no value when detection failed.
    virtual std::optional<QList<Observation>> detect(const QImage &image) = 0;
};

// Replaces the detector used by `analyze` (null restores the built-in one). For tests.
void setDetectorForTesting(std::shared_ptr<FaceDetector> detector);

// The built-in face model: dlib's HOG face detector and the 68-point shape predictor.
// Loading starts on a worker thread at the first call of any of these and happens once.
void preloadFaceModel();
// Whether the model has finished loading (successfully or not); never waits.
bool faceModelReady();
// Whether anything has asked for the model yet (nothing reads it before the first look
// with faces in it).
bool faceModelRequested();

// The faces of `image`. With `cacheResult`, answers from and fills the process-wide cache
// keyed by the picture's identity (`QImage::cacheKey`). With `waitForModel` false (the live
// preview), a model still loading gives no faces and no failure.
BeautyAnalysis analyze(const QImage &image, bool cacheResult, bool waitForModel = true);

// The engine's acceptance tests on a detector's observations for a picture of `fullSize`.
BeautyAnalysis analyzeObservations(const QList<Observation> &observations, QSize fullSize);

// Face analysis of live frames: the HOG detector runs on a reduced copy (the smallest face the
// live path must find, 105 pixels of a 960-pixel frame, stays above the detector's 80-pixel
// window) on a worker of its own that never holds up a frame; between its answers the faces'
// own landmarks of the previous frame carry their boxes. Used by one thread at a time.
class LiveFaceFinder {
public:
    LiveFaceFinder();
    ~LiveFaceFinder();
    LiveFaceFinder(const LiveFaceFinder &) = delete;
    LiveFaceFinder &operator=(const LiveFaceFinder &) = delete;

    // The faces of one frame. Before the model has loaded there are none (not a failure).
    BeautyAnalysis analyze(const QImage &frame);
    // Forgets the tracked faces (a new scene).
    void reset();
    // Waits until no detection is running (tests and benchmarks).
    void waitForDetection();
    // Detections finished so far and the time they took, in seconds.
    int detections() const;
    double detectionSeconds() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

// Entries and bytes held by the analysis cache (for tests).
struct CacheUsage {
    int entries = 0;
    qint64 bytes = 0;
};
CacheUsage cacheUsage();
void clearCache();

// `image` scaled to at most `longestSide` on its longer side (the same image when it is
// already small enough).
QImage resized(const QImage &image, int longestSide);

// The person mask of `image`: no segmentation model exists here, so there is never one.
std::optional<cv::Mat> personMask(const QImage &image);

// The yaw (radians, positive when the face turns toward the picture's left) of a face
// from its 68 landmark points in pixels, against a generic head model.
std::optional<double> estimateYaw(const std::vector<cv::Point2d> &points68, QSize imageSize);

// The detection's score (SVM margin, 0 = the detector's own threshold) as a confidence:
// 0.6 at a margin of 0.3, toward 1 for strong detections, toward 0 below.
float confidenceFromScore(double score);

// The smallest face width, in pixels of the full picture, the two analysis paths find:
// stills detect on a copy of at most 2000 pixels, the live preview on its 960-pixel frame.
int smallestFaceWidth(QSize imageSize, bool live);

// ---------------------------------------------------------------------------------------
// Region masks.

enum class Region {
    skin, lips, cheeks, eyes, teeth, underEye, eyelid, eyeliner, brows, contourShade,
    contourLight, nasolabial, lashes, eyelidCrease, highlight, noseShadow, lipCore, iris
};
inline constexpr int regionCount = 18;
QString regionName(Region region);

enum class Quality { still, live };

// The soft mask of one region of one face for a picture of `size`, over `roi` (the whole
// picture when empty).
cv::Mat mask(const BeautyFace &face, Region region, QSize size, BeautyLashStyle lashStyle, cv::Rect roi = {});
// The outline of the whole face, forehead included (fractions).
QList<QPointF> outline(const BeautyFace &face, QSize size);
double area(const QList<QPointF> &points);
QPointF center(const QList<QPointF> &points);

// Working bitmap size and blur radius of a region (exposed for tests).
QSize maskWorkingSize(Region region, QSize size);
double maskBlurRadius(Region region, const BeautyFace &face, QSize size);

// Protection and coverage masks.
cv::Mat featurePunchout(const QList<BeautyFace> &faces, QSize size, cv::Rect roi = {});
cv::Mat portraitCoverage(const BeautyFace &face, QSize size, cv::Rect roi = {});
cv::Mat mouthInteriorProtection(const QList<BeautyFace> &faces, QSize size, cv::Rect roi = {});
// `linear` is the picture (or a part of it) in linear light.
cv::Mat oralContentMask(const cv::Mat &linear, bool teeth);
// Working bitmap size of the two masks above (exposed for tests).
QSize protectionWorkingSize(QSize size);

// ---------------------------------------------------------------------------------------
// Skin operations, on linear-light pictures (CV_32FC3). A strength that is not finite or
// not above 0 returns the input itself (same data); above 1 counts as 1.

// Two points (pixels, y up, relative to the picture's origin) on the upper cheeks, or none.
QList<QPointF> skinSamplePoints(const BeautyFace &face, QSize size);
// The mean skin colour (sRGB-encoded, 0…1) of the picture (`linear`, which covers the
// picture rectangle `roi` of a picture of `size`; empty roi = all of it), or none.
std::optional<cv::Vec3f> skinTone(const cv::Mat &linear, const BeautyFace &face, QSize size, cv::Rect roi = {});
cv::Mat evenTone(const cv::Mat &image, double strength, double faceWidth);
cv::Mat softenSkinTexture(const cv::Mat &image, double strength, double faceWidth);
cv::Mat balanceSkinTone(const cv::Mat &image, const cv::Mat &mask, double strength, double faceWidth);
cv::Mat brightenSkin(const cv::Mat &image, double strength);
cv::Mat realtimeSkinGate(const cv::Mat &image, const cv::Vec3f &sample, double faceWidth);

// The per-pixel kernels, exposed for the reference tests. All images CV_32FC3 linear,
// single weights CV_32FC1.
namespace kernels {
// `table` chooses the copy of the loop for the kernels of the hot table (default: the one this
// processor runs; for the tests).
cv::Mat skinBase(const cv::Mat &image, double spacing, const BeautyHotKernels *table = nullptr);
cv::Mat toneCorrection(const cv::Mat &o, const cv::Mat &fine, const cv::Mat &smooth, double k,
                       const BeautyHotKernels *table = nullptr);
cv::Mat skinSoften(const cv::Mat &o, const cv::Mat &base, double k, const BeautyHotKernels *table = nullptr);
cv::Mat skinToneBalance(const cv::Mat &o, const cv::Mat &local, const cv::Mat &localCoverage,
                        const cv::Mat &reference, const cv::Mat &referenceCoverage, double k);
// The common gain skinToneBalance gives each pixel (1 where the coverage is thin).
cv::Mat skinToneGain(const cv::Mat &local, const cv::Mat &localCoverage, const cv::Mat &reference,
                     const cv::Mat &referenceCoverage, double k);
// o times the gain, clamped to 0…1.
cv::Mat applyGain(const cv::Mat &o, const cv::Mat &gain, const BeautyHotKernels *table = nullptr);
cv::Mat blemishRemoval(const cv::Mat &o, const cv::Mat &micro, const cv::Mat &local, double k,
                       const BeautyHotKernels *table = nullptr);
cv::Mat wrinkleSoftening(const cv::Mat &o, const cv::Mat &micro, const cv::Mat &local, double k,
                         const BeautyHotKernels *table = nullptr);
cv::Mat shineControl(const cv::Mat &o, const cv::Mat &local, double k, const BeautyHotKernels *table = nullptr);
cv::Mat skinGlow(const cv::Mat &o, double k, const BeautyHotKernels *table = nullptr);
cv::Mat irisWeight(const cv::Mat &o, const BeautyHotKernels *table = nullptr);
cv::Mat oralContent(const cv::Mat &o, double teeth, const BeautyHotKernels *table = nullptr);
cv::Mat naturalTeeth(const cv::Mat &o, double k, const BeautyHotKernels *table = nullptr);
cv::Mat liveSkin(const cv::Mat &p, const cv::Vec3f &tone, double exclusion, const BeautyHotKernels *table = nullptr);
// liveSkin at exclusions 0 and 1 in one pass.
void liveSkinBoth(const cv::Mat &p, const cv::Vec3f &tone, cv::Mat &strict, cv::Mat &tolerant,
                  const BeautyHotKernels *table = nullptr);
} // namespace kernels

// Gaussian blur of `image` (edges continued outward) with standard deviation `radius`;
// large radii run on a reduced copy.
cv::Mat blur(const cv::Mat &image, double radius);
// cv::GaussianBlur with OpenCV's kernel size and replicated edges, split across OpenCV's workers
// (the same pixels as one call).
void gaussianBlur(const cv::Mat &source, cv::Mat &out, double sigmaX, double sigmaY);

// ---------------------------------------------------------------------------------------
// The pipeline.

using Trace = std::function<void(const QString &label, const QImage &image)>;

// `image` retouched for `faces` with `settings`; the input itself when the settings are
// not active or there are no faces. Never fails.
QImage apply(const QImage &image, const BeautySettings &settings, const QList<BeautyFace> &faces,
             Quality quality, const Trace &trace = {});

// The rectangle (top-left pixels) of a picture of `size` that the pipeline may change for
// `face`: the face with its skin blur, neck and reshape margins.
cv::Rect faceRegion(const BeautyFace &face, QSize size, Quality quality);

} // namespace BeautyEngine
