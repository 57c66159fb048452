// Face analysis of live frames: detection on a worker, landmarks on every frame.

#include "Beauty/Beauty.h"
#include "Beauty/BeautyFaceModel.h"

#include "Imaging/Imaging.h"
#include "RezarCore/Async.h"

#include <QElapsedTimer>

#include <opencv2/imgproc.hpp>

#include <mutex>

namespace BeautyEngine {

namespace {

// How much the detection copy of a live frame is reduced: a 105-pixel face stays above the
// detector's 80-pixel window.
constexpr double liveReduction = 1.3;

// A face followed from frame to frame: its detector box, stated relative to the bounding box
// of its landmarks so that the next frame's box follows the points.
struct Track {
    FaceHotBox box;
    double left = 0, top = 0, right = 0, bottom = 0; // offsets in units of the landmark box size
    bool related = false;
};

cv::Rect2d pointsBox(const std::vector<cv::Point2d> &points)
{
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto &p : points) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return cv::Rect2d(x0, y0, std::max(1.0, x1 - x0), std::max(1.0, y1 - y0));
}

} // namespace

struct LiveFaceFinder::State {
    std::mutex mutex;
    std::condition_variable idle;
    bool busy = false;
    std::optional<std::vector<FaceHotBox>> fresh;
    int detections = 0;
    double seconds = 0;
    std::vector<Track> tracks; // used by the analysing thread only
    std::unique_ptr<Async::SerialQueue> queue;
};

LiveFaceFinder::LiveFaceFinder() : d(std::make_shared<State>())
{
    d->queue = std::make_unique<Async::SerialQueue>(QStringLiteral("tazu.beauty.detect"));
}

LiveFaceFinder::~LiveFaceFinder()
{
    // The queue ends here, on the owner's thread: its running job finishes first.
    std::unique_ptr<Async::SerialQueue> queue;
    {
        std::lock_guard guard(d->mutex);
        queue = std::move(d->queue);
    }
    queue.reset();
}

void LiveFaceFinder::reset()
{
    d->tracks.clear();
    std::lock_guard guard(d->mutex);
    d->fresh.reset();
}

void LiveFaceFinder::waitForDetection()
{
    std::unique_lock lock(d->mutex);
    d->idle.wait(lock, [&] { return !d->busy; });
}

int LiveFaceFinder::detections() const
{
    std::lock_guard guard(d->mutex);
    return d->detections;
}

double LiveFaceFinder::detectionSeconds() const
{
    std::lock_guard guard(d->mutex);
    return d->seconds;
}

BeautyAnalysis LiveFaceFinder::analyze(const QImage &frame)
{
    bool failed = false;
    const auto model = faceModel::get(false, &failed);
    if (!model) {
        BeautyAnalysis none;
        none.failed = failed;
        return none;
    }
    {
        std::lock_guard guard(d->mutex);
        if (d->fresh) {
            d->tracks.clear();
            for (const FaceHotBox &b : *d->fresh)
                d->tracks.push_back(Track{b});
            d->fresh.reset();
        }
        if (!d->busy && d->queue) {
            // The worker makes its own grey, reduced copy of the frame (shared, not copied here).
            d->busy = true;
            std::weak_ptr<State> weak = d;
            d->queue->post([weak, model, frame] {
                QElapsedTimer timer;
                timer.start();
                std::vector<FaceHotBox> boxes;
                try {
                    const cv::Mat grey = faceModel::grey(frame);
                    cv::Mat reduced;
                    cv::resize(grey, reduced, cv::Size(), 1 / liveReduction, 1 / liveReduction, cv::INTER_AREA);
                    const double sx = double(grey.cols) / reduced.cols, sy = double(grey.rows) / reduced.rows;
                    boxes = faceModel::detect(*model, reduced, false);
                    for (FaceHotBox &b : boxes) {
                        b.left = long(std::lround(b.left * sx));
                        b.right = long(std::lround(b.right * sx));
                        b.top = long(std::lround(b.top * sy));
                        b.bottom = long(std::lround(b.bottom * sy));
                    }
                } catch (const std::exception &) {
                    boxes.clear();
                }
                const double seconds = timer.nsecsElapsed() / 1e9;
                if (auto s = weak.lock()) {
                    std::lock_guard guard(s->mutex);
                    s->fresh = std::move(boxes);
                    s->busy = false;
                    s->detections += 1;
                    s->seconds += seconds;
                    s->idle.notify_all();
                }
            });
        }
    }
    // The faces' landmarks are independent of each other: found at once, each on a grey copy
    // of the part of the frame the model reads.
    std::vector<std::vector<cv::Point2d>> found(d->tracks.size());
    Imaging::context().parallelFor(int(found.size()), [&](int i) {
        found[std::size_t(i)] = faceModel::landmarks(*model, frame, d->tracks[std::size_t(i)].box);
    });
    QList<Observation> observations;
    std::vector<Track> next;
    for (std::size_t i = 0; i < d->tracks.size(); ++i) {
        Track &t = d->tracks[i];
        const auto &points = found[i];
        observations.append(faceModel::observation(points, t.box.score, frame.size()));
        const cv::Rect2d lb = pointsBox(points);
        if (!t.related) {
            t.left = (t.box.left - lb.x) / lb.width;
            t.right = (t.box.right - (lb.x + lb.width)) / lb.width;
            t.top = (t.box.top - lb.y) / lb.height;
            t.bottom = (t.box.bottom - (lb.y + lb.height)) / lb.height;
            t.related = true;
        }
        Track moved = t;
        moved.box.left = long(std::lround(lb.x + t.left * lb.width));
        moved.box.right = long(std::lround(lb.x + lb.width + t.right * lb.width));
        moved.box.top = long(std::lround(lb.y + t.top * lb.height));
        moved.box.bottom = long(std::lround(lb.y + lb.height + t.bottom * lb.height));
        next.push_back(moved);
    }
    d->tracks = std::move(next);
    return analyzeObservations(observations, frame.size());
}

} // namespace BeautyEngine
