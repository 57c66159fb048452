#pragma once
// The live filtered camera preview. The camera offers every frame to the one
// RealtimePreviewProcessor; it renders at most 24 frames a second on its serial queue
// "tazu.beauty.live", always the newest frame offered, and hands each finished frame to the
// GUI thread, dropping frames whose look has since changed (a new generation) or that are
// 0.75 s old or older. A frame is rendered by LiveBeautyRenderer in two stages: reduce, find
// faces and steady their landmarks on that queue, then retouch (live quality) and grade on a
// second serial queue "tazu.beauty.live.finish", while the next frame's faces are looked
// for; frames are finished, and handed on, in the order they were taken. At most one
// prepared frame waits for the second stage: while one waits, the first stage takes no new
// frame (the newest frame offered is kept for it), so a second stage slower than the frame
// rate lowers the rate instead of making every frame late. Nor does the first stage prepare
// a frame only for it to wait: while the second stage is busy it starts so as to be done
// about when the second stage is free (from what each stage took lately), or at once when
// the second stage is free sooner.
//
// Threads: submit() from any thread; configure() and invalidate() from the GUI thread; renders
// on the queue only; deliveries on the delivery context's thread only. The pacing timer runs
// on the delivery context's thread (the queue has no timers) through the injected sleeper.
// Queued work holds the processor's state weakly and does nothing once it is gone.

#include "Imaging/LivePreviewFrame.h"
#include "Beauty/Beauty.h"

#include "RezarCore/Async.h"
#include "RezarCore/ModelsColorPreset.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>


// Steadies landmarks from frame to frame.
struct LiveFaceStabilizer {
    QList<BeautyFace> previous;
    QList<BeautyFace> update(const QList<BeautyFace> &faces);
};

class LiveBeautyProof;

class LiveBeautyRenderer {
public:
    explicit LiveBeautyRenderer(Async::Clock *clock = nullptr);
    ~LiveBeautyRenderer();

    // A frame between the two stages: reduced, its faces found and steadied.
    struct Prepared {
        QImage frame;
        QList<BeautyFace> faces;
        int faceCount = -1;
        bool active = false;
        double start = 0;
        std::shared_ptr<LiveBeautyProof> proof;
    };
    // The first stage; uses the face tracking (one thread at a time).
    Prepared prepare(const QImage &image, const ColorPreset &preset);
    // The second stage; keeps no state (any thread, beside the first stage of another frame).
    LivePreviewFrame finish(const Prepared &prepared, const ColorPreset &preset) const;
    // Both stages.
    LivePreviewFrame render(const QImage &image, const ColorPreset &preset);
    // Forgets the face tracking (a new generation).
    void reset();

    LiveFaceStabilizer stabilizer;
    QSizeF lastSize{0, 0};
    double lastTime = 0;
    BeautyEngine::LiveFaceFinder &finder() { return m_finder; }

private:
    Async::Clock &m_clock;
    BeautyEngine::LiveFaceFinder m_finder;
};

class RealtimePreviewProcessor {
public:
    using Render = std::function<LivePreviewFrame(const QImage &, const ColorPreset &)>;
    using Delivery = std::function<void(const LivePreviewFrame &)>;

    // `render` replaces the built-in renderer when given. Deliveries run on the thread of
    // `deliveryContext` (the application object when null). Clock and sleeper default to the
    // system's.
    explicit RealtimePreviewProcessor(Render render = {}, QObject *deliveryContext = nullptr,
                                      Async::Clock *clock = nullptr, Async::Sleeper *sleeper = nullptr);
    ~RealtimePreviewProcessor();
    RealtimePreviewProcessor(const RealtimePreviewProcessor &) = delete;
    RealtimePreviewProcessor &operator=(const RealtimePreviewProcessor &) = delete;

    void configure(const std::optional<ColorPreset> &preset, bool reset);
    void invalidate();
    void submit(const QImage &frame, Delivery deliver);

    // For tests.
    quint64 generation() const;
    std::optional<ColorPreset> preset() const;
    // Runs on the second stage's queue before each frame's second stage (tests hold it there).
    void setSecondStageHookForTesting(std::function<void()> hook);

    static bool onlyBeautyLevelsChanged(const std::optional<ColorPreset> &from, const std::optional<ColorPreset> &to);

private:
    struct State;
    struct Request;
    struct Waiting;
    static void processNext(const std::weak_ptr<State> &weak);
    static void finishFrames(const std::weak_ptr<State> &weak, std::shared_ptr<Waiting> first);
    static void complete(const std::shared_ptr<State> &state, Request request, LivePreviewFrame frame);
    static void deliverLatest(const std::weak_ptr<State> &weak);
    // Runs the first stage after `delay`; with `hold`, only if that hold of it has not ended.
    static void scheduleNext(const std::shared_ptr<State> &state, Async::Duration delay, quint64 hold = 0);

    std::shared_ptr<State> d;
    std::unique_ptr<Async::SerialQueue> m_queue;
    std::unique_ptr<Async::SerialQueue> m_finishQueue;
};
