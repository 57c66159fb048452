// The photo renderer: one worker on the GUI thread, renders away from it.

#include "Render/PhotoRenderer.h"

#include "Beauty/Beauty.h"
#include "Imaging/Imaging.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <optional>
#include <vector>

PhotoRenderer::PhotoRenderer(Async::Sleeper *sleeper, QObject *parent)
    : QObject(parent), m_sleeper(sleeper ? sleeper : &Async::systemSleeper())
{
}

PhotoRenderer::~PhotoRenderer()
{
    m_alive.cancel();
}

void PhotoRenderer::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void PhotoRenderer::update(const QList<QImage> &images, const ColorPreset &preset, bool mirror, int longestSide,
                           bool reportFaces)
{
    QList<qint64> ids;
    for (const QImage &image : images)
        ids.append(image.cacheKey());
    QList<qint64> retained;
    for (const QImage &image : m_retainedSources)
        retained.append(image.cacheKey());
    if (ids != retained) {
        // The old previews belong to other photos.
        if (!m_images.isEmpty()) {
            m_images.clear();
            Q_EMIT imagesChanged();
        }
        if (!m_unprocessedImages.isEmpty()) {
            m_unprocessedImages.clear();
            Q_EMIT unprocessedImagesChanged();
        }
    }
    ++m_generation;
    m_latest->store(m_generation);
    setBusy(true);
    m_retainedSources = images;

    Request request;
    request.generation = m_generation;
    for (const QImage &image : images)
        if (!image.isNull())
            request.sources.append(image);
    request.sourceIDs = ids;
    request.preset = preset;
    request.mirror = mirror;
    request.longestSide = longestSide;
    request.reportFaces = reportFaces;
    m_pending = std::move(request);

    if (!m_workerRunning) {
        m_workerRunning = true;
        prepareEarly(*m_pending);
        work();
    }
}

void PhotoRenderer::prepareEarly(const Request &request)
{
    // What a render of these photos needs whatever the look: their reduced copies and, when
    // faces are wanted, their analyses (kept in the analysis cache). Made while the worker
    // waits out the burst; a later look-only request of the burst finds them ready.
    if (request.sourceIDs == m_preparedIDs && request.longestSide == m_preparedLimit)
        return;
    const bool analyse = request.reportFaces || request.preset.beauty.value_or(BeautySettings()).isActive();
    Early early;
    early.sourceIDs = request.sourceIDs;
    early.longestSide = request.longestSide;
    early.reduced = QtConcurrent::run([sources = request.sources, limit = request.longestSide, analyse]() {
        try {
            return reduce(sources, limit, analyse);
        } catch (...) {
            return QList<QImage>(); // the render then does it all itself
        }
    });
    m_early = std::move(early);
}

QList<QImage> PhotoRenderer::reduce(const QList<QImage> &sources, int longestSide, bool analyse)
{
    // Each photo is reduced, and with `analyse` its faces found into the analysis cache, on
    // a worker of its own.
    std::vector<QImage> reduced(std::size_t(sources.size()));
    Imaging::context().parallelFor(int(sources.size()), [&](int i) {
        QImage &copy = reduced[std::size_t(i)];
        copy = BeautyEngine::resized(sources[i], longestSide);
        if (analyse)
            BeautyEngine::analyze(copy, true);
    });
    return QList<QImage>(reduced.begin(), reduced.end());
}

std::vector<BeautyAnalysis> PhotoRenderer::analyseAll(const QList<QImage> &reduced)
{
    // The faces of all photos are found at once, each detection on a thread of its own;
    // every analysis is the one the photo gets on its own, cached the same way.
    std::vector<BeautyAnalysis> analyses(std::size_t(reduced.size()));
    Imaging::context().parallelFor(int(reduced.size()), [&](int i) {
        analyses[std::size_t(i)] = BeautyEngine::analyze(reduced[i], true);
    });
    return analyses;
}

QCoro::Task<void> PhotoRenderer::work()
{
    QPointer<PhotoRenderer> self(this);
    Async::Sleeper *sleeper = m_sleeper;
    co_await sleeper->sleep(debounce, m_alive);
    if (!self || m_alive.isCancelled())
        co_return;
    while (true) {
        if (!m_pending) {
            m_workerRunning = false;
            co_return;
        }
        Request request = std::move(*m_pending);
        m_pending.reset();
        QList<QImage> reuse;
        if (request.sourceIDs == m_preparedIDs && request.longestSide == m_preparedLimit)
            reuse = m_preparedImages;
        std::optional<Early> early = std::exchange(m_early, std::nullopt);
        if (reuse.isEmpty() && early && early->sourceIDs == request.sourceIDs && early->longestSide == request.longestSide) {
            QFuture<QList<QImage>> preparing = early->reduced;
            QList<QImage> prepared = co_await preparing;
            if (!self)
                co_return;
            m_reductions += int(prepared.size());
            reuse = prepared;
        }
        Latest latest = m_latest;
        QFuture<Rendered> rendering =
            QtConcurrent::run([request, reuse, latest]() { return render(request, reuse, latest); });
        Rendered rendered = co_await rendering;
        if (!self)
            co_return;
        m_reductions += rendered.reductions;
        if (rendered.stopped) {
            ++m_stoppedRenders;
            if (rendered.reduced.size() == request.sources.size()) {
                m_preparedIDs = request.sourceIDs;
                m_preparedLimit = request.longestSide;
                m_preparedImages = rendered.reduced;
            }
            continue; // the newer request is pending
        }
        if (request.generation == m_generation) {
            m_unprocessedImages = rendered.reduced;
            Q_EMIT unprocessedImagesChanged();
            m_images = rendered.processed;
            Q_EMIT imagesChanged();
            if (m_status != rendered.summary) {
                m_status = rendered.summary;
                Q_EMIT statusChanged();
            }
            if (m_faceCount != rendered.faceCount) {
                m_faceCount = rendered.faceCount;
                Q_EMIT faceCountChanged();
            }
            setBusy(false);
        }
        m_preparedIDs = request.sourceIDs;
        m_preparedLimit = request.longestSide;
        m_preparedImages = rendered.reduced;
    }
}

PhotoRenderer::Rendered PhotoRenderer::render(const Request &request, const QList<QImage> &reuse, const Latest &latest)
{
    Rendered out;
    // Whether a newer request superseded this one: the render then stops where it is.
    const auto superseded = [&] {
        if (latest->load(std::memory_order_relaxed) == request.generation)
            return false;
        out.stopped = true;
        return true;
    };
    const int count = int(request.sources.size());
    const BeautySettings beauty = request.preset.beauty.value_or(BeautySettings());
    const bool active = beauty.isActive();
    if (!reuse.isEmpty() && reuse.size() == count) {
        out.reduced = reuse;
    } else {
        out.reduced = reduce(request.sources, request.longestSide, request.reportFaces || active);
        out.reductions = count;
    }
    if (superseded())
        return out;
    std::vector<BeautyAnalysis> analyses;
    if (request.reportFaces || active) {
        analyses = analyseAll(out.reduced); // answered by the cache when analysed early
        if (superseded())
            return out;
    }
    for (int i = 0; i < count; ++i) {
        if (i > 0 && superseded())
            return out;
        const QImage &reduced = out.reduced[i];
        if (request.reportFaces) {
            const BeautyAnalysis &analysis = analyses[std::size_t(i)];
            out.summary = analysis.summary();
            out.faceCount = std::max(out.faceCount, int(analysis.faces.size()));
        }
        QImage image = reduced;
        if (active) {
            image = BeautyEngine::apply(reduced, beauty, analyses[std::size_t(i)].faces, BeautyEngine::Quality::still);
            if (image.isNull())
                image = reduced;
            if (superseded())
                return out;
        }
        // The grade's pass makes the mirror too.
        QImage graded = Imaging::colorGrade(image, request.preset, QRectF(0, 0, image.width(), image.height()),
                                            request.mirror);
        out.processed.append(graded.isNull() ? reduced : graded);
    }
    return out;
}
