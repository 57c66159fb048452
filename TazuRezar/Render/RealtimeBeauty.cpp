#include "Render/RealtimeBeauty.h"

#include "Beauty/LiveBeautyProof.h"
#include "Imaging/Imaging.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace {

constexpr double slotSeconds = 1.0 / 24.0;
constexpr double maximumAgeSeconds = 0.75;

double seconds(Async::TimePoint t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

double iou(const QRectF &a, const QRectF &b)
{
    const QRectF i = a.intersected(b);
    const double inter = i.isEmpty() ? 0 : i.width() * i.height();
    return inter / std::max(a.width() * a.height() + b.width() * b.height() - inter, 0.000001);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Stabiliser.

QList<BeautyFace> LiveFaceStabilizer::update(const QList<BeautyFace> &faces)
{
    QList<BeautyFace> candidates = previous;
    QList<BeautyFace> out;
    for (const BeautyFace &face : faces) {
        if (candidates.isEmpty()) {
            out.append(face);
            continue;
        }
        qsizetype best = 0;
        double bestOverlap = -1;
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const double o = iou(candidates[i].bounds, face.bounds);
            if (o > bestOverlap) {
                bestOverlap = o;
                best = i;
            }
        }
        if (!(bestOverlap > 0.75)) {
            out.append(face);
            continue;
        }
        const BeautyFace old = candidates.takeAt(best);
        BeautyFace blended = face;
        const double limit = 0.035 * face.bounds.width();
        auto blend = [&](QList<QPointF> BeautyFace::*list) {
            const QList<QPointF> &n = face.*list;
            const QList<QPointF> &o = old.*list;
            if (n.size() != o.size())
                return;
            for (qsizetype i = 0; i < n.size(); ++i) {
                const QPointF d = n[i] - o[i];
                if (!(std::hypot(d.x(), d.y()) < limit))
                    return;
            }
            QList<QPointF> mixed;
            for (qsizetype i = 0; i < n.size(); ++i)
                mixed.append(0.75 * n[i] + 0.25 * o[i]);
            blended.*list = mixed;
        };
        for (auto list : {&BeautyFace::contour, &BeautyFace::leftEye, &BeautyFace::rightEye, &BeautyFace::leftBrow,
                          &BeautyFace::rightBrow, &BeautyFace::nose, &BeautyFace::noseCrest, &BeautyFace::medianLine,
                          &BeautyFace::outerLips, &BeautyFace::innerLips})
            blend(list);
        out.append(blended);
    }
    previous = out;
    return out;
}

// ---------------------------------------------------------------------------------------
// Renderer.

LiveBeautyRenderer::LiveBeautyRenderer(Async::Clock *clock) : m_clock(clock ? *clock : Async::systemClock()) {}

void LiveBeautyRenderer::reset()
{
    stabilizer.previous.clear();
    lastSize = QSizeF(0, 0);
    lastTime = 0;
    m_finder.reset();
}

LiveBeautyRenderer::~LiveBeautyRenderer() = default;

LiveBeautyRenderer::Prepared LiveBeautyRenderer::prepare(const QImage &image, const ColorPreset &preset)
{
    Prepared p;
    p.start = seconds(m_clock.now());
    const BeautySettings beauty = preset.beauty.value_or(BeautySettings());
    p.active = beauty.isActive();
    p.frame = BeautyEngine::resized(image, p.active ? 960 : 1280);
    if (p.active) {
        if (QSizeF(p.frame.size()) != lastSize || p.start - lastTime > 0.3)
            stabilizer.previous.clear();
        if (QSizeF(p.frame.size()) != lastSize)
            m_finder.reset(); // its boxes are in the old frame's pixels
        const BeautyAnalysis analysis = m_finder.analyze(p.frame);
        p.faces = stabilizer.update(analysis.faces);
        p.proof = LiveBeautyProof::claim(p.faces);
        p.faceCount = analysis.failed ? -2 : int(p.faces.size());
    } else {
        stabilizer.previous.clear();
        p.proof = LiveBeautyProof::claim({});
    }
    lastSize = QSizeF(p.frame.size());
    lastTime = p.start;
    return p;
}

LivePreviewFrame LiveBeautyRenderer::finish(const Prepared &p, const ColorPreset &preset) const
{
    QImage result = p.frame;
    if (p.active)
        result = BeautyEngine::apply(p.frame, preset.beauty.value_or(BeautySettings()), p.faces,
                                     BeautyEngine::Quality::live, p.proof ? p.proof->trace() : BeautyEngine::Trace());
    QImage graded = Imaging::colorGrade(result, preset, QRectF(0, 0, p.frame.width(), p.frame.height()));
    if (graded.isNull())
        graded = p.frame;
    if (p.proof)
        p.proof->finish(p.frame, graded, preset, p.faces);
    return LivePreviewFrame{graded, p.faceCount, seconds(m_clock.now()) - p.start};
}

LivePreviewFrame LiveBeautyRenderer::render(const QImage &image, const ColorPreset &preset)
{
    return finish(prepare(image, preset), preset);
}

// ---------------------------------------------------------------------------------------
// Processor.

struct RealtimePreviewProcessor::Request {
    QImage source;
    ColorPreset preset;
    quint64 generation = 0;
    double submitted = 0;
    Delivery deliver;
};

// A frame between the stages.
struct RealtimePreviewProcessor::Waiting {
    LiveBeautyRenderer::Prepared prepared;
    Request request;
};

struct RealtimePreviewProcessor::State {
    using Request = RealtimePreviewProcessor::Request;
    using Waiting = RealtimePreviewProcessor::Waiting;

    mutable std::mutex lock;
    std::optional<ColorPreset> preset;
    quint64 generation = 0;
    std::optional<Request> pending;
    bool running = false;
    std::optional<std::pair<Request, LivePreviewFrame>> completed;
    bool deliveryScheduled = false;
    bool alive = true;                   // false once the processor is being destroyed
    Async::SerialQueue *queue = nullptr; // valid while alive
    Async::SerialQueue *finishQueue = nullptr; // the second stage's; valid while alive
    bool finishing = false;              // the second stage has a frame
    double secondStageTaken = 0;         // when it took that frame
    std::shared_ptr<Waiting> waiting;    // the one frame prepared while it was busy
    // The first stage waits for the second: for `waiting` to be taken, or, when its frame
    // would only wait, until the second stage is about to be free. Each hold has its number,
    // so that the timer of a hold already ended starts nothing.
    bool firstStageHeld = false;
    quint64 hold = 0;
    // What each stage took lately, in seconds (none until a frame has gone through it).
    std::optional<double> firstStageSeconds;
    std::optional<double> secondStageSeconds;
    std::function<void()> secondStageHook;

    // Touched only on the queue.
    qint64 renderedGeneration = -1;
    std::unique_ptr<LiveBeautyRenderer> renderer;

    Render customRender;
    QPointer<QObject> context;
    Async::Clock *clock = nullptr;
    Async::Sleeper *sleeper = nullptr;

    double now() const { return seconds(clock->now()); }

    // How long the first stage should wait before it takes a frame so that the frame is
    // prepared when the second stage is about to be free, rather than prepared at once
    // to wait (and grow older) behind the frame in the second stage. Under the lock.
    double firstStageLead() const
    {
        if (!finishing || !firstStageSeconds || !secondStageSeconds)
            return 0;
        return secondStageTaken + *secondStageSeconds - *firstStageSeconds - now();
    }
    quint64 holdFirstStage()
    {
        firstStageHeld = true;
        return ++hold;
    }
    // Lets a held first stage go on; under the lock.
    void releaseFirstStage(const std::weak_ptr<State> &self)
    {
        if (!firstStageHeld || !alive || !queue)
            return;
        firstStageHeld = false;
        queue->post([self] { processNext(self); });
    }
};

namespace {

// A stage's recent time: mostly what it took before, so that one frame does not move it far.
void track(std::optional<double> &estimate, double seconds)
{
    estimate = estimate ? 0.7 * *estimate + 0.3 * seconds : seconds;
}

} // namespace

RealtimePreviewProcessor::RealtimePreviewProcessor(Render render, QObject *deliveryContext, Async::Clock *clock,
                                                   Async::Sleeper *sleeper)
    : d(std::make_shared<State>()), m_queue(std::make_unique<Async::SerialQueue>(QStringLiteral("tazu.beauty.live"))),
      m_finishQueue(std::make_unique<Async::SerialQueue>(QStringLiteral("tazu.beauty.live.finish")))
{
    d->customRender = std::move(render);
    d->context = deliveryContext ? deliveryContext : QCoreApplication::instance();
    d->clock = clock ? clock : &Async::systemClock();
    d->sleeper = sleeper ? sleeper : &Async::systemSleeper();
    d->renderer = std::make_unique<LiveBeautyRenderer>(d->clock);
    d->queue = m_queue.get();
    d->finishQueue = m_finishQueue.get();
}

RealtimePreviewProcessor::~RealtimePreviewProcessor()
{
    {
        std::lock_guard guard(d->lock);
        d->alive = false;
        d->pending.reset();
        d->completed.reset();
        d->queue = nullptr;
        d->finishQueue = nullptr;
    }
    m_queue.reset();       // waits for a frame's first stage in progress
    m_finishQueue.reset(); // then for a second stage
}

bool RealtimePreviewProcessor::onlyBeautyLevelsChanged(const std::optional<ColorPreset> &from,
                                                       const std::optional<ColorPreset> &to)
{
    if (!from || !to)
        return false;
    const BeautySettings oldBeauty = from->beauty.value_or(BeautySettings());
    const BeautySettings newBeauty = to->beauty.value_or(BeautySettings());
    if (!oldBeauty.isActive() || !newBeauty.isActive())
        return false;
    ColorPreset copy = *to;
    BeautySettings levels = newBeauty;
    for (BeautyFeature f : BeautyFeature::allCases())
        levels.setLevel(f, oldBeauty.level(f));
    copy.beauty = levels;
    return copy == *from;
}

void RealtimePreviewProcessor::configure(const std::optional<ColorPreset> &preset, bool reset)
{
    std::optional<ColorPreset> next;
    if (preset && preset->changesLivePreview())
        next = preset;
    // The landmark model is large: it is read the first time a look asks for faces, in the
    // background, so that the preview has it by the time the frames need it.
    if (next && next->beauty && next->beauty->isActive())
        BeautyEngine::preloadFaceModel();
    std::lock_guard guard(d->lock);
    if (next == d->preset && !reset)
        return;
    if (next != d->preset && !reset && next && onlyBeautyLevelsChanged(d->preset, next)) {
        d->preset = next;
        if (d->pending)
            d->pending->preset = *next;
        return;
    }
    d->preset = next;
    ++d->generation;
    d->pending.reset();
    d->completed.reset();
}

void RealtimePreviewProcessor::invalidate()
{
    std::lock_guard guard(d->lock);
    ++d->generation;
    d->pending.reset();
    d->completed.reset();
}

quint64 RealtimePreviewProcessor::generation() const
{
    std::lock_guard guard(d->lock);
    return d->generation;
}

std::optional<ColorPreset> RealtimePreviewProcessor::preset() const
{
    std::lock_guard guard(d->lock);
    return d->preset;
}

void RealtimePreviewProcessor::setSecondStageHookForTesting(std::function<void()> hook)
{
    std::lock_guard guard(d->lock);
    d->secondStageHook = std::move(hook);
}

void RealtimePreviewProcessor::submit(const QImage &frame, Delivery deliver)
{
    bool wasRunning = false;
    {
        std::lock_guard guard(d->lock);
        if (!d->preset || !d->alive)
            return;
        d->pending = State::Request{frame, *d->preset, d->generation, d->now(), std::move(deliver)};
        wasRunning = d->running;
        d->running = true;
        if (!wasRunning) {
            std::weak_ptr<State> weak = d;
            d->queue->post([weak] { processNext(weak); });
        }
    }
}

// Keeps a finished frame of the current look for the delivery thread.
void RealtimePreviewProcessor::complete(const std::shared_ptr<State> &s, Request request, LivePreviewFrame frame)
{
    std::lock_guard guard(s->lock);
    if (request.generation != s->generation)
        return;
    s->completed.emplace(std::move(request), std::move(frame));
    if (!s->deliveryScheduled) {
        s->deliveryScheduled = true;
        std::weak_ptr<State> weak = s;
        Async::postTo(s->context.data(), [weak] { deliverLatest(weak); });
    }
}

void RealtimePreviewProcessor::processNext(const std::weak_ptr<State> &weak)
{
    const std::shared_ptr<State> s = weak.lock();
    if (!s)
        return;
    State::Request request;
    Async::Duration lead{0};
    quint64 hold = 0;
    {
        std::lock_guard guard(s->lock);
        if (!s->pending) {
            s->running = false;
            return;
        }
        if (s->waiting) {
            // A prepared frame still waits for the second stage: the newest frame offered
            // stays pending until the second stage takes that one.
            s->holdFirstStage();
            return;
        }
        // When a frame prepared now would wait for the second stage, the first stage starts
        // later, on the newest frame offered by then (at once if the second stage is free
        // sooner): every millisecond a prepared frame waits is added to its age.
        lead = Async::Duration(qint64(std::floor(s->firstStageLead() * 1000)));
        if (lead.count() > 0) {
            hold = s->holdFirstStage();
        } else {
            request = std::move(*s->pending);
            s->pending.reset();
        }
    }
    if (hold) {
        scheduleNext(s, lead, hold);
        return;
    }
    const double start = s->now();
    if (qint64(request.generation) != s->renderedGeneration) {
        s->renderer->reset();
        s->renderedGeneration = qint64(request.generation);
    }
    if (s->customRender) {
        LivePreviewFrame frame = s->customRender(request.source, request.preset);
        complete(s, std::move(request), std::move(frame));
    } else {
        // The second stage runs on its own queue while this one takes the next frame.
        auto frame = std::make_shared<Waiting>();
        frame->prepared = s->renderer->prepare(request.source, request.preset);
        frame->request = std::move(request);
        std::lock_guard guard(s->lock);
        track(s->firstStageSeconds, s->now() - start);
        if (!s->alive || !s->finishQueue)
            return;
        if (s->finishing) {
            s->waiting = std::move(frame);
        } else {
            s->finishing = true;
            s->secondStageTaken = s->now();
            s->finishQueue->post([weak, frame] { finishFrames(weak, frame); });
        }
    }
    const double wait = start + slotSeconds - s->now();
    const auto delay = Async::Duration(wait > 0 ? qint64(std::ceil(wait * 1000 - 1e-6)) : 0);
    scheduleNext(s, delay);
}

// The second stage: finishes `first`, then the frame that was prepared meanwhile, if any,
// until none waits. Taking the waiting frame, or running out of frames, lets a held first
// stage go on.
void RealtimePreviewProcessor::finishFrames(const std::weak_ptr<State> &weak, std::shared_ptr<Waiting> first)
{
    std::shared_ptr<Waiting> frame = std::move(first);
    while (frame) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        std::function<void()> hook;
        {
            std::lock_guard guard(state->lock);
            hook = state->secondStageHook;
        }
        if (hook)
            hook();
        LivePreviewFrame finished = state->renderer->finish(frame->prepared, frame->request.preset);
        complete(state, std::move(frame->request), std::move(finished));
        std::lock_guard guard(state->lock);
        const double took = state->now() - state->secondStageTaken;
        // A longer time counts at once, up to four times the last estimate: underrated, it
        // would have the next frame prepared early to wait; overrated, the stages run one
        // after the other until it shrinks again, so a one-off stall (the face model's first
        // load) must not count in full.
        if (!state->secondStageSeconds)
            state->secondStageSeconds = took;
        else if (took > *state->secondStageSeconds)
            state->secondStageSeconds = std::min(took, 4 * *state->secondStageSeconds);
        else
            track(state->secondStageSeconds, took);
        frame = std::exchange(state->waiting, nullptr);
        if (!state->alive)
            frame.reset();
        if (frame)
            state->secondStageTaken = state->now();
        else
            state->finishing = false;
        state->releaseFirstStage(weak);
    }
}

namespace {

// Waits on the sleeper, then runs `then`; `done` is called last, to release the task that
// holds this coroutine (never from inside it: a task is released only after it has ended).
QCoro::Task<void> sleepThenRun(Async::Sleeper *sleeper, Async::Duration delay, std::function<void()> then,
                               std::function<void()> done)
{
    co_await sleeper->sleep(delay);
    then();
    done();
}

} // namespace

void RealtimePreviewProcessor::scheduleNext(const std::shared_ptr<State> &s, Async::Duration delay, quint64 hold)
{
    std::weak_ptr<State> weak = s;
    auto post = [weak, hold] {
        const auto state = weak.lock();
        if (!state)
            return;
        std::lock_guard guard(state->lock);
        if (!hold) {
            if (state->alive && state->queue)
                state->queue->post([weak] { processNext(weak); });
        } else if (state->hold == hold) {
            state->releaseFirstStage(weak);
        }
    };
    if (delay.count() <= 0) {
        post();
        return;
    }
    // The pacing wait runs on the delivery thread, through the injected sleeper. The task is
    // kept until the coroutine has finished and is released from the event loop afterwards.
    Async::Sleeper *sleeper = s->sleeper;
    QPointer<QObject> context = s->context;
    Async::postTo(context.data(), [sleeper, delay, post, context] {
        auto holder = std::make_shared<std::optional<QCoro::Task<void>>>();
        holder->emplace(sleepThenRun(sleeper, delay, post, [holder, context] {
            Async::postTo(context.data(), [holder] { holder->reset(); });
        }));
    });
}

void RealtimePreviewProcessor::deliverLatest(const std::weak_ptr<State> &weak)
{
    const std::shared_ptr<State> s = weak.lock();
    if (!s)
        return;
    std::optional<std::pair<State::Request, LivePreviewFrame>> taken;
    quint64 generation = 0;
    {
        std::lock_guard guard(s->lock);
        taken = std::move(s->completed);
        s->completed.reset();
        s->deliveryScheduled = false;
        generation = s->generation;
    }
    if (!taken || taken->first.generation != generation)
        return;
    if (!(s->now() - taken->first.submitted < maximumAgeSeconds))
        return;
    if (taken->first.deliver)
        taken->first.deliver(taken->second);
}
