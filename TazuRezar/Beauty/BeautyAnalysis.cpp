// Face analysis: the detector's faces, filtered to those large, frontal and complete enough
// to retouch, cached per picture.

#include "Beauty/Beauty.h"
#include "Beauty/BeautyFaceModel.h"

#include <QPainter>

#include <cmath>
#include <list>
#include <mutex>

namespace {

// Turns a detector's observations into the faces that may be retouched, and remembers them per
// picture. `analyze` looks in the cache, reduces the picture, picks the test detector or the
// built-in model, filters the observations through `analyzeObservations` and stores the result.
// The cache and the detector pointer each have their own mutex, held only for the lookup or
// exchange, so detection runs unlocked and two threads may analyse the same picture at once.
double shoelace(const QList<QPointF> &points)
{
    double sum = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &a = points[i];
        const QPointF &b = points[(i + 1) % points.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(sum) / 2;
}

} // namespace

bool BeautyFace::mouthOpen() const
{
    if (innerLips.size() < 3 || outerLips.size() < 3)
        return false;
    const double outer = shoelace(outerLips);
    if (!(outer > 0)) // 0 or not a number
        return false;
    // Both areas are in the same picture fractions, so the picture's aspect ratio cancels out:
    // with an outer area of 0.02 the mouth counts as open above 0.002.
    return shoelace(innerLips) > 0.1 * outer;
}

QString BeautyAnalysis::summary() const
{
    // Tested before the empty list, because a failed analysis has no faces either.
    if (failed)
        return QStringLiteral("Chưa phân tích được khuôn mặt. Thử đổi ảnh; phần làm đẹp sẽ được bỏ qua.");
    if (faces.isEmpty())
        return QStringLiteral("Chưa thấy khuôn mặt đủ rõ. Bấm 'Đổi ảnh…' rồi chọn ảnh chân dung thật để xem trước makeup.");
    QString line = QStringLiteral("Nhận diện ") + QString::number(faces.size()) + QStringLiteral(" khuôn mặt");
    // Counts faces dropped by any acceptance test or by the limit of 12: 14 detected and 12 kept
    // gives 2.
    const qsizetype skipped = detected - faces.size();
    if (skipped <= 0)
        line += QStringLiteral(" • Sẵn sàng làm đẹp");
    else
        line += QStringLiteral(" • Bỏ qua ") + QString::number(skipped) + QStringLiteral(" mặt nhỏ hoặc nghiêng nhiều");
    return line;
}

namespace BeautyEngine {

namespace {

constexpr int cacheCountLimit = 8;
constexpr qint64 cacheCostLimit = 100663296; // 96 MiB of source pictures

struct CacheEntry {
    qint64 key;
    QImage source; // held so its identity cannot be reused while the entry lives
    BeautyAnalysis analysis;
    qint64 cost;
};

// The mutex guards both the list and `cost`, which must stay the sum of the entries' costs.
struct AnalysisCache {
    std::mutex mutex;
    std::list<CacheEntry> entries; // most recently used first
    qint64 cost = 0;

    std::optional<BeautyAnalysis> find(qint64 key)
    {
        std::lock_guard guard(mutex);
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->key == key) {
                // Splicing moves the node without invalidating `it`, so the analysis can still be
                // read, and is copied out while the lock is held.
                entries.splice(entries.begin(), entries, it);
                return it->analysis;
            }
        }
        return std::nullopt;
    }

    void store(const QImage &source, const BeautyAnalysis &analysis)
    {
        // A 4000 × 3000 picture at 4 bytes a pixel costs 48,000,000 bytes, so two fit within the
        // limit and a third evicts the oldest.
        const qint64 entryCost = qint64(source.bytesPerLine()) * source.height();
        std::lock_guard guard(mutex);
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // Another thread may have stored the same picture since this one's lookup; removing
            // that entry first keeps one entry per key and its cost counted once.
            if (it->key == source.cacheKey()) {
                cost -= it->cost;
                entries.erase(it);
                break;
            }
        }
        entries.push_front(CacheEntry{source.cacheKey(), source, analysis, entryCost});
        cost += entryCost;
        // Evict the least recently used, but never the entry just stored.
        while (entries.size() > 1 && (int(entries.size()) > cacheCountLimit || cost > cacheCostLimit)) {
            cost -= entries.back().cost;
            entries.pop_back();
        }
    }
};

AnalysisCache &cache()
{
    // Never deleted, so it stays usable while the process's other statics are being destroyed.
    static AnalysisCache *c = new AnalysisCache;
    return *c;
}

std::mutex detectorMutex;
std::shared_ptr<FaceDetector> testDetector;

// Returns a shared reference, so a detection under way keeps its detector alive when the test
// replaces it.
std::shared_ptr<FaceDetector> currentDetector()
{
    std::lock_guard guard(detectorMutex);
    return testDetector;
}

// From fractions of the box to fractions of the picture, both y up: x = 0.5 in a box starting at
// 0.2 and 0.4 wide becomes 0.4.
QList<QPointF> mapped(const QList<QPointF> &points, const QRectF &box)
{
    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF &p : points)
        out.append(QPointF(box.x() + p.x() * box.width(), box.y() + p.y() * box.height()));
    return out;
}

} // namespace

void setDetectorForTesting(std::shared_ptr<FaceDetector> detector)
{
    std::lock_guard guard(detectorMutex);
    testDetector = std::move(detector);
}

void preloadFaceModel()
{
    faceModel::get(false);
}

bool faceModelRequested()
{
    return faceModel::requested();
}

bool faceModelReady()
{
    bool failed = false;
    // Asking also starts the load, unlike `faceModelRequested`, which only reads the flag.
    return faceModel::get(false, &failed) != nullptr || failed;
}

CacheUsage cacheUsage()
{
    AnalysisCache &c = cache();
    std::lock_guard guard(c.mutex);
    return CacheUsage{int(c.entries.size()), c.cost};
}

void clearCache()
{
    AnalysisCache &c = cache();
    std::lock_guard guard(c.mutex);
    c.entries.clear();
    c.cost = 0;
}

QImage resized(const QImage &image, int longestSide)
{
    const int longer = std::max(image.width(), image.height());
    if (longer <= 0)
        return image;
    const double scale = double(longestSide) / longer;
    if (scale >= 1)
        return image;
    // Truncated, but at least 1: a 10000 × 3 picture reduced to 2000 would otherwise get a height
    // of 0.
    const int w = std::max(1, int(scale * image.width()));
    const int h = std::max(1, int(scale * image.height()));
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return image;
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(0, 0, w, h), image);
    painter.end();
    return out;
}

std::optional<cv::Mat> personMask(const QImage &)
{
    return std::nullopt;
}

int smallestFaceWidth(QSize imageSize, bool live)
{
    // dlib's HOG window is 80 × 80 pixels of the copy it scans; stills also scan enlarged
    // copies, down to faces of half that.
    const double window = live ? 80.0 : double(faceModel::stillSmallestFace);
    const int longer = std::max(imageSize.width(), imageSize.height());
    if (longer <= 0)
        return 0;
    // A 1000-pixel live frame gives 80 × 1000 / 738.46 = 108.3, so 109; a 500-pixel frame is not
    // reduced and gives 80.
    const double detectLonger = live ? std::min(double(longer), 960.0 / 1.3) : std::min(double(longer), 2000.0);
    const int found = int(std::ceil(window * longer / detectLonger));
    return live ? found : std::max(found, 45); // stills: the acceptance tests' own floor
}

BeautyAnalysis analyzeObservations(const QList<Observation> &observations, QSize fullSize)
{
    BeautyAnalysis result;
    result.detected = int(observations.size());
    for (const Observation &o : observations) {
        // This test and the two after it are written negated so that a NaN is rejected too.
        if (!(o.confidence >= 0.6f))
            continue;
        // A face without a yaw passes, and counts as frontal below.
        if (o.yaw && !(std::abs(*o.yaw) < 0.95))
            continue;
        if (!(o.box.width() * fullSize.width() >= 45))
            continue;
        if (!o.hasLandmarks)
            continue;
        const auto &r = o.regions;
        // Eyes, outer lips and contour are required; the other regions may be empty.
        if (r[1].size() < 3 || r[2].size() < 3 || r[8].size() < 6 || r[0].size() < 8)
            continue;
        BeautyFace f;
        f.bounds = o.box;
        f.contour = mapped(r[0], o.box);
        f.leftEye = mapped(r[1], o.box);
        f.rightEye = mapped(r[2], o.box);
        f.leftBrow = mapped(r[3], o.box);
        f.rightBrow = mapped(r[4], o.box);
        f.nose = mapped(r[5], o.box);
        f.noseCrest = mapped(r[6], o.box);
        f.medianLine = mapped(r[7], o.box);
        f.outerLips = mapped(r[8], o.box);
        f.innerLips = mapped(r[9], o.box);
        const double yaw = o.yaw.value_or(0.0);
        // Full strength up to a yaw of 0.35, 0.5 at 0.6 and 0 from 0.85; faces between 0.85 and
        // 0.95 are still kept, without reshaping.
        f.reshapeStrength = std::min(std::max((0.85 - std::abs(yaw)) * 2, 0.0), 1.0);
        result.faces.append(f);
        // Stops at the thirteenth accepted face, which the loop below removes; `detected` still
        // counts them all.
        if (result.faces.size() > 12)
            break;
    }
    while (result.faces.size() > 12)
        result.faces.removeLast();
    return result;
}

BeautyAnalysis analyze(const QImage &image, bool cacheResult, bool waitForModel)
{
    if (cacheResult) {
        if (auto hit = cache().find(image.cacheKey()))
            return *hit;
    }
    if (image.isNull()) {
        BeautyAnalysis failed;
        failed.failed = true;
        return failed;
    }
    const QImage reduced = resized(image, 2000);
    std::shared_ptr<FaceDetector> detector = currentDetector();
    if (!detector) {
        bool loadFailed = false;
        auto model = faceModel::get(waitForModel, &loadFailed);
        if (!model) {
            // Still loading (live frames only): no faces, not a failure, nothing cached.
            BeautyAnalysis none;
            none.failed = loadFailed;
            return none;
        }
        // Faces narrower than the acceptance tests' 45 pixels of the picture itself are not
        // looked for: on a picture that is its own detection copy the search ends there.
        const double copyScale = double(std::max(reduced.width(), reduced.height()))
                                 / std::max(1, std::max(image.width(), image.height()));
        // In pixels of the reduced copy: 45 at scale 1, 23 when a 4000-pixel picture is halved.
        // The small subtraction keeps rounding noise from raising 45 to 46.
        const int accepted = int(std::ceil(45 * copyScale - 1e-9));
        detector = faceModel::detector(model, std::max(faceModel::stillSmallestFace, accepted));
    }
    const auto observations = detector->detect(reduced);
    if (!observations) {
        BeautyAnalysis failed;
        failed.failed = true;
        return failed;
    }
    // Boxes are fractions, so those found on the copy hold for the original, whose size the
    // 45-pixel test needs.
    BeautyAnalysis result = analyzeObservations(*observations, image.size());
    // Failures have returned by now and are tried again next time; a result without faces is
    // cached.
    if (cacheResult)
        cache().store(image, result);
    return result;
}

} // namespace BeautyEngine
