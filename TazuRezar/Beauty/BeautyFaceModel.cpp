#include "Beauty/BeautyFaceModel.h"

#include "Imaging/Imaging.h"
#include "Imaging/ImagingHotPath.h"
#include "RezarCore/Async.h"

#include <QFile>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <chrono>
#include <thread>

namespace BeautyEngine::faceModel {

namespace {

const char *const predictorPath = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

} // namespace

void forceVariant(const QString &name)
{
    Imaging::hotPath::forceVariant(name);
}

const FaceHotPath *hotPath()
{
    static const FaceHotPath *path = [] {
        auto entry = reinterpret_cast<const FaceHotPath *(*)()>(Imaging::hotPath::entry("tazu_face_hot_path"));
        return entry ? entry() : nullptr;
    }();
    return path;
}

const BeautyHotKernels &kernels()
{
    static const BeautyHotKernels *k = [] {
        const FaceHotPath *p = hotPath();
        return p && p->kernels ? p->kernels : tazu_beauty_builtin_kernels();
    }();
    return *k;
}

QString variant()
{
    const FaceHotPath *p = hotPath();
    return p ? QString::fromUtf8(p->variant) : QStringLiteral("none");
}

std::shared_ptr<const Model> load(const QString &path)
{
    const FaceHotPath *hot = hotPath();
    if (!hot)
        return nullptr;
    char error[256] = {0};
    void *predictor = hot->loadPredictor(QFile::encodeName(path).constData(), error, sizeof error);
    if (!predictor)
        return nullptr;
    auto model = std::make_shared<Model>();
    model->hot = hot;
    model->predictor = predictor; // kept for the life of the process
    return model;
}

namespace {

struct Loader {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    bool finished = false;
    std::shared_ptr<const Model> model;
    std::thread worker;
};

Loader &loader()
{
    // Kept to the end of the process (the model is shared by whoever asked for it); the
    // loading thread is awaited when the application ends. The model is read in well under
    // a second; a read that takes longer than a few seconds (a machine far too busy) is not
    // waited for: the thread touches only its own file and the model's module, and a quit
    // is not held for it.
    static Loader *l = [] {
        auto *made = new Loader;
        Async::stopAtExit([made] {
            std::unique_lock lock(made->mutex);
            if (!made->worker.joinable())
                return;   // never started, or already awaited
            const bool read = made->done.wait_for(lock, std::chrono::seconds(5), [made] { return made->finished; });
            std::thread worker;
            worker.swap(made->worker);
            lock.unlock();
            if (read)
                worker.join();
            else
                worker.detach();
        });
        return made;
    }();
    return *l;
}

void startLoading()
{
    Loader &l = loader();
    std::lock_guard guard(l.mutex);
    if (l.started)
        return;
    l.started = true;
    l.worker = std::thread([] {
        auto model = load(QString::fromUtf8(predictorPath));
        Loader &l = loader();
        std::lock_guard guard(l.mutex);
        l.model = std::move(model);
        l.finished = true;
        l.done.notify_all();
    });
}

} // namespace

std::shared_ptr<const Model> get(bool wait, bool *failed)
{
    startLoading();
    Loader &l = loader();
    std::unique_lock lock(l.mutex);
    if (wait)
        l.done.wait(lock, [&] { return l.finished; });
    if (failed)
        *failed = l.finished && !l.model;
    return l.finished ? l.model : nullptr;
}

bool requested()
{
    Loader &l = loader();
    std::lock_guard guard(l.mutex);
    return l.started;
}

cv::Mat grey(const QImage &image)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    cv::Mat view(g.height(), g.width(), CV_8UC1, const_cast<uchar *>(g.constBits()), std::size_t(g.bytesPerLine()));
    return view.clone();
}

namespace {

constexpr int window = 80; // the HOG detector's window, in pixels of the picture it scans
constexpr int boxCapacity = 256;

// The enlargements that bring faces from `smallest` pixels up to the window, a pyramid step
// (6/5) apart, down to the picture's own scale (not included: the usual scan covers it, and
// the faces of an enlargement within a tenth of it).
std::vector<double> enlargements(int smallest)
{
    std::vector<double> scales;
    if (smallest <= 0 || smallest >= window)
        return scales;
    for (double s = double(window) / std::max(smallest, 20); s > 1.1; s *= 5.0 / 6.0)
        scales.push_back(s);
    return scales;
}

// A box found on a copy enlarged by `scale`, in the pixels of the picture itself.
FaceHotBox shrunk(const FaceHotBox &b, double scale)
{
    FaceHotBox out = b;
    out.left = std::lround(b.left / scale);
    out.top = std::lround(b.top / scale);
    out.right = std::lround((b.right + 1) / scale) - 1;
    out.bottom = std::lround((b.bottom + 1) / scale) - 1;
    return out;
}

// The detector's faces of one picture at its own scale only, before overlap removal.
std::vector<FaceHotBox> scanOneLevel(const Model &model, const cv::Mat &picture)
{
    const std::unique_ptr<void, void (*)(void *)> pyramid(
        model.hot->newPyramid(picture.data, picture.cols, picture.rows, picture.step), model.hot->deletePyramid);
    if (!pyramid)
        throw std::runtime_error("detector failed");
    std::vector<FaceHotBox> out(boxCapacity);
    const int n = model.hot->detectPyramidLevel(pyramid.get(), 0, out.data(), boxCapacity);
    if (n < 0)
        throw std::runtime_error("detector failed");
    out.resize(std::size_t(std::min(n, boxCapacity)));
    return out;
}

// A band of rows of an enlarged copy: it is scanned over [top, bottom) and keeps the boxes
// whose centre row lies in [ownTop, ownBottom). The owned parts of the bands tile the copy;
// each band reaches beyond its own part by what a window's features can see, so every box a
// band keeps was scanned with the same surroundings as in the whole copy. Bands start on the detector's
// 8-pixel cell grid, so their cells are the whole copy's cells.
struct Band {
    int level;
    int top, bottom, ownTop, ownBottom;
};

std::vector<Band> bandsOf(const std::vector<cv::Mat> &levels)
{
    // A box at the copy's scale is a window high, so its centre lies half a window inside it;
    // the features of a window reach two 8-pixel cells beyond it. Bands are made large next to
    // that reach, and about two for each worker over all the copies.
    constexpr int margin = window / 2 + 3 * 8;
    double pixels = 0;
    for (const cv::Mat &level : levels)
        pixels += double(level.cols) * level.rows;
    const double bandPixels = std::max(1.0e6, pixels / (2.0 * std::max(1, Imaging::context().workerCount())));
    std::vector<Band> bands;
    for (int l = 0; l < int(levels.size()); ++l) {
        const cv::Mat &level = levels[std::size_t(l)];
        const int owned = std::max(8 * margin, (int(bandPixels / std::max(1, level.cols)) + 7) / 8 * 8);
        for (int own = 0; own < level.rows; own += owned) {
            const int ownBottom = std::min(level.rows, own + owned);
            bands.push_back(Band{l, std::max(0, own - margin), std::min(level.rows, ownBottom + margin), own, ownBottom});
        }
    }
    return bands;
}

std::vector<FaceHotBox> scanBand(const Model &model, const cv::Mat &level, const Band &band, double scale)
{
    std::vector<FaceHotBox> kept;
    if (band.bottom - band.top < window || level.cols < window)
        return kept;
    for (FaceHotBox b : scanOneLevel(model, level.rowRange(band.top, band.bottom))) {
        b.top += band.top;
        b.bottom += band.top;
        const long centre = (b.top + b.bottom) / 2;
        if (centre >= band.ownTop && centre < band.ownBottom)
            kept.push_back(shrunk(b, scale));
    }
    return kept;
}

} // namespace

std::vector<FaceHotBox> detect(const Model &model, const cv::Mat &grey, bool parallel, int smallest)
{
    std::vector<FaceHotBox> boxes;
    if (grey.empty())
        return boxes;
    const std::vector<double> scales = enlargements(smallest);
    std::vector<cv::Mat> enlarged(scales.size());
    for (std::size_t i = 0; i < scales.size(); ++i)
        cv::resize(grey, enlarged[i],
                   cv::Size(int(std::lround(grey.cols * scales[i])), int(std::lround(grey.rows * scales[i]))), 0, 0,
                   cv::INTER_LINEAR);
    if (!parallel) {
        boxes.resize(boxCapacity);
        const int n = model.hot->detect(grey.data, grey.cols, grey.rows, grey.step, boxes.data(), boxCapacity);
        if (n < 0)
            throw std::runtime_error("detector failed");
        boxes.resize(std::size_t(std::min(n, boxCapacity)));
        if (scales.empty())
            return boxes;
        for (std::size_t i = 0; i < scales.size(); ++i)
            for (const FaceHotBox &b : scanOneLevel(model, enlarged[i]))
                boxes.push_back(shrunk(b, scales[i]));
        boxes.resize(std::size_t(model.hot->suppress(boxes.data(), int(boxes.size()))));
        return boxes;
    }
    // The pyramid is built once, level by level, by the first task; every other task scans one
    // level as soon as it exists, or one band of an enlarged copy. The levels shrink by 5/6
    // until the window no longer fits: this many at most.
    int levels = 0;
    for (double w = grey.cols, h = grey.rows; w >= window && h >= window; w *= 5.0 / 6.0, h *= 5.0 / 6.0)
        ++levels;
    levels = std::max(levels, 1); // the picture itself is always "scanned" (too small: no boxes)
    const std::vector<Band> bands = bandsOf(enlarged);
    const std::unique_ptr<void, void (*)(void *)> pyramid(
        model.hot->newPyramid(grey.data, grey.cols, grey.rows, grey.step), model.hot->deletePyramid);
    if (!pyramid)
        throw std::runtime_error("detector failed");
    std::mutex mutex;
    std::condition_variable grown;
    int made = 1; // levels that exist
    bool complete = false;
    std::vector<std::vector<FaceHotBox>> found(static_cast<std::size_t>(levels));
    std::vector<std::vector<FaceHotBox>> foundInBands(bands.size());
    std::atomic<bool> broken{false};
    // Tasks: the builder, the scan of the picture itself (the largest level), the bands, the
    // other levels.
    const int bandTasks = int(bands.size());
    Imaging::context().parallelFor(levels + 1 + bandTasks, [&](int task) {
        if (task == 0) {
            for (;;) {
                const int level = model.hot->pyramidDown(pyramid.get());
                std::lock_guard lock(mutex);
                if (level == -2)
                    broken = true;
                if (level < 0)
                    complete = true;
                else
                    made = level + 1;
                grown.notify_all();
                if (level < 0)
                    return;
            }
        }
        if (task >= 2 && task < 2 + bandTasks) {
            const Band &band = bands[std::size_t(task - 2)];
            try {
                foundInBands[std::size_t(task - 2)] =
                    scanBand(model, enlarged[std::size_t(band.level)], band, scales[std::size_t(band.level)]);
            } catch (const std::exception &) {
                broken = true;
            }
            return;
        }
        const int level = task == 1 ? 0 : task - 1 - bandTasks;
        {
            std::unique_lock lock(mutex);
            grown.wait(lock, [&] { return made > level || complete; });
            if (made <= level)
                return;
        }
        std::vector<FaceHotBox> out(boxCapacity);
        const int n = model.hot->detectPyramidLevel(pyramid.get(), level, out.data(), boxCapacity);
        if (n < 0) {
            broken = true;
            return;
        }
        out.resize(std::size_t(std::min(n, boxCapacity)));
        found[std::size_t(level)] = std::move(out);
    });
    if (broken)
        throw std::runtime_error("detector failed");
    for (auto &f : found)
        boxes.insert(boxes.end(), f.begin(), f.end());
    for (auto &f : foundInBands)
        boxes.insert(boxes.end(), f.begin(), f.end());
    boxes.resize(std::size_t(model.hot->suppress(boxes.data(), int(boxes.size()))));
    return boxes;
}

QRect landmarkPart(const FaceHotBox &box, QSize size)
{
    const long margin = std::max<long>(8, (box.right - box.left) / 2);
    const long x0 = std::clamp<long>(box.left - margin, 0, size.width() - 1);
    const long y0 = std::clamp<long>(box.top - margin, 0, size.height() - 1);
    const long x1 = std::clamp<long>(box.right + margin, x0, size.width() - 1);
    const long y1 = std::clamp<long>(box.bottom + margin, y0, size.height() - 1);
    return QRect(int(x0), int(y0), int(x1 - x0 + 1), int(y1 - y0 + 1));
}

namespace {

// The points of `box` in a grey picture that is the part of the whole at `origin`.
std::vector<cv::Point2d> partLandmarks(const Model &model, const cv::Mat &part, QPoint origin, const FaceHotBox &box)
{
    FaceHotBox within = box;
    within.left -= origin.x();
    within.right -= origin.x();
    within.top -= origin.y();
    within.bottom -= origin.y();
    double xy[136];
    model.hot->landmarks(model.predictor, part.data, part.cols, part.rows, part.step, &within, xy);
    std::vector<cv::Point2d> points(68);
    for (int i = 0; i < 68; ++i)
        points[std::size_t(i)] = cv::Point2d(xy[2 * i] + origin.x(), xy[2 * i + 1] + origin.y());
    return points;
}

} // namespace

std::vector<cv::Point2d> landmarks(const Model &model, const cv::Mat &grey, const FaceHotBox &box)
{
    if (grey.empty())
        return std::vector<cv::Point2d>(68);
    const QRect part = landmarkPart(box, QSize(grey.cols, grey.rows));
    return partLandmarks(model, grey(cv::Rect(part.x(), part.y(), part.width(), part.height())), part.topLeft(), box);
}

std::vector<cv::Point2d> landmarks(const Model &model, const QImage &frame, const FaceHotBox &box)
{
    if (frame.isNull())
        return std::vector<cv::Point2d>(68);
    const QRect part = landmarkPart(box, frame.size());
    return partLandmarks(model, grey(frame.copy(part)), part.topLeft(), box);
}

Observation observation(const std::vector<cv::Point2d> &p, double score, QSize size)
{
    Observation o;
    o.confidence = confidenceFromScore(score);
    o.yaw = estimateYaw(p, size);
    o.hasLandmarks = true;
    const double w = size.width(), h = size.height();
    // The box: brows to chin, as wide as it is high, centred on the contour.
    double top = 1e300, bottom = -1e300, left = 1e300, right = -1e300;
    for (int i = 17; i <= 26; ++i)
        top = std::min(top, p[std::size_t(i)].y);
    for (int i = 0; i <= 16; ++i) {
        bottom = std::max(bottom, p[std::size_t(i)].y);
        left = std::min(left, p[std::size_t(i)].x);
        right = std::max(right, p[std::size_t(i)].x);
    }
    const double side = std::max(1.0, 0.5 * ((bottom - top) + (right - left)));
    const double cx = 0.5 * (left + right), cy = 0.5 * (top + bottom);
    // In fractions, y up.
    const QRectF box((cx - side / 2) / w, 1.0 - (cy + side / 2) / h, side / w, side / h);
    o.box = box;
    auto region = [&](std::initializer_list<int> indices) {
        QList<QPointF> out;
        for (int i : indices) {
            const double fx = p[std::size_t(i)].x / w, fy = 1.0 - p[std::size_t(i)].y / h;
            out.append(QPointF((fx - box.x()) / box.width(), (fy - box.y()) / box.height()));
        }
        return out;
    };
    o.regions[0] = region({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    o.regions[1] = region({36, 37, 38, 39, 40, 41});
    o.regions[2] = region({42, 43, 44, 45, 46, 47});
    o.regions[3] = region({17, 18, 19, 20, 21});
    o.regions[4] = region({22, 23, 24, 25, 26});
    // The lower nose (wings and base) is points 2 to 6 of the list.
    o.regions[5] = region({27, 28, 31, 32, 33, 34, 35, 29});
    o.regions[6] = region({27, 28, 29, 30});
    o.regions[7] = region({27, 30, 33, 51, 62, 66, 57, 8});
    o.regions[8] = region({48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59});
    o.regions[9] = region({60, 61, 62, 63, 64, 65, 66, 67});
    return o;
}

namespace {

class DlibDetector final : public FaceDetector {
public:
    DlibDetector(std::shared_ptr<const Model> model, int smallest) : m_model(std::move(model)), m_smallest(smallest) {}

    std::optional<QList<Observation>> detect(const QImage &image) override
    {
        std::shared_ptr<const Model> model = m_model ? m_model : get(true);
        if (!model)
            return std::nullopt;
        try {
            const cv::Mat g = grey(image);
            const auto boxes = faceModel::detect(*model, g, true, m_smallest);
            QList<Observation> out;
            for (const FaceHotBox &b : boxes)
                out.append(observation(landmarks(*model, g, b), b.score, image.size()));
            return out;
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }

private:
    std::shared_ptr<const Model> m_model;
    int m_smallest;
};

} // namespace

std::shared_ptr<FaceDetector> detector(std::shared_ptr<const Model> model, int smallest)
{
    return std::make_shared<DlibDetector>(std::move(model), smallest);
}

} // namespace BeautyEngine::faceModel

namespace BeautyEngine {

float confidenceFromScore(double score)
{
    if (!std::isfinite(score))
        return 0.0f;
    // The HOG detector reports windows from its own threshold (a margin of 0) on. Faces, even
    // of 40 pixels, score above 0.8; what scores just above 0 is the odd pattern of clothes or
    // background (0.005–0.18 on the shoulders and suit of the face fixture). A confidence of
    // 0.6 is therefore put at a margin of 0.3.
    constexpr double atPointSix = 0.3;
    const double margin = score - atPointSix;
    if (margin >= 0)
        return float(0.6 + 0.4 * (1.0 - std::exp(-margin)));
    return float(0.6 * std::exp(margin));
}

std::optional<double> estimateYaw(const std::vector<cv::Point2d> &p, QSize size)
{
    if (p.size() != 68 || size.isEmpty())
        return std::nullopt;
    // A generic head in millimetres, camera axes (x right, y down, z away from the camera):
    // nose tip, chin, outer eye corners, mouth corners.
    static const std::vector<cv::Point3d> head{
        {0, 0, 0}, {0, 330, 65}, {-225, -170, 135}, {225, -170, 135}, {-150, 150, 125}, {150, 150, 125}};
    const std::vector<cv::Point2d> image{p[30], p[8], p[36], p[45], p[48], p[54]};
    const double f = std::max(size.width(), size.height());
    const cv::Matx33d camera(f, 0, size.width() / 2.0, 0, f, size.height() / 2.0, 0, 0, 1);
    cv::Mat rvec, tvec;
    try {
        if (!cv::solvePnP(head, image, camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE))
            return std::nullopt;
    } catch (const cv::Exception &) {
        return std::nullopt;
    }
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    const double yaw = std::atan2(r(0, 2), r(2, 2));
    if (!std::isfinite(yaw))
        return std::nullopt;
    return yaw;
}

} // namespace BeautyEngine
