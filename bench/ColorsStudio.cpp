// The Colours page under load, on a 6000 × 4000 photo made from the face fixture with the
// skin group at 1.
//
// - SliderDrag: the smoothing slider dragged across its range in 2 s (a mouse move every
//   16 ms). Counters: longest_gui_frame_ms, the longest gap between two turns of the GUI
//   thread's event loop during the drag (target ≤ 16.7); last_preview_ms, from the last
//   move to the published preview of its value; render_alone_ms, the same run's render of
//   that photo and draft from one request to its preview (the anchor: the target is
//   last_preview_ms ≤ 100 + 1.5 × render_alone_ms); stopped_renders, superseded renders
//   that stopped between stages; long_turns, turns over 16.7 ms; longest_move_ms, the
//   longest handling of one mouse move; longest_gui_cpu_ms, the most CPU time the GUI
//   thread spent in one turn (a turn much longer than that waited for a core: on a loaded
//   machine the renderer's workers and other programs take them all).
// - LiveViewfinder: the pane's viewfinder on the simulated webcam fed at 30 frames a second
//   with the face fixture and the landed live processor. Counters: delivered_per_second
//   (the processor's deliveries; it caps them at 24), painted_per_second (distinct frames
//   the viewfinder painted), painted_share (target ≥ 0.95).

#include "GuiBenchMain.h"

#include "CameraViews/CameraPreview.h"
#include "Camera/CameraService.h"
#include "Render/RealtimeLivePreview.h"
#include "Camera/SimulatedWebcamBackend.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "Render/PhotoRenderer.h"
#include "Store/RezarStore.h"
#include "Studio/CreativeViewsColorsView.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>

#include <time.h>

namespace {

QImage bigPhoto()
{
    const QImage face(QStringLiteral(TAZU_BENCH_TESTDATA "/astronaut.png"));
    QImage photo(6000, 4000, QImage::Format_RGB32);
    photo.fill(QColor(90, 100, 110));
    QPainter p(&photo);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(1500, 0, 4000, 4000), face);
    return photo;
}

ColorPreset skinAtOne()
{
    ColorPreset preset;
    BeautySettings beauty;
    beauty.enabled = true;
    for (const BeautyFeature f : BeautyFeature::Group(BeautyFeature::Group::skin).features())
        beauty.setLevel(f, 1);
    preset.beauty = beauty;
    return preset;
}

bool pumpUntil(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

void SliderDrag(benchmark::State &state)
{
    QTemporaryDir dir;
    RezarStore store(dir.path(), false, false, StoreServices{}, QStringList{QStringLiteral("bench")});
    const QImage photo = bigPhoto();
    double longestFrame = 0, lastPreview = 0, alone = 0, stopped = 0, turns = 0, moveMs = 0, cpuMs = 0;
    for (auto _ : state) {
        ColorsView view(store, nullptr, 900, false);
        view.resize(1100, 900);
        view.show();
        ColorsViewModel &model = view.model();
        model.storeSettings(skinAtOne().beautySettings());
        model.setPhoto(photo);
        PhotoRenderer &renderer = view.pane()->renderer();
        pumpUntil([&] { return !renderer.busy() && !model.countingFaces(); });

        // The anchor: one request of this photo and draft, to its preview.
        model.setLevel(BeautyFeature::smoothing, 0.5);
        QElapsedTimer single;
        single.start();
        pumpUntil([&] { return !renderer.busy(); });
        alone = double(single.elapsed());

        auto *slider = view.findChild<StudioSlider *>(QStringLiteral("smoothing"));
        if (!slider) {
            state.SkipWithError("no smoothing slider");
            return;
        }
        const int stoppedBefore = renderer.stoppedRenders();
        const QPoint start(2, slider->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, start, slider->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &press);
        QElapsedTimer drag;
        drag.start();
        QElapsedTimer turn;
        turn.start();
        double longest = 0;
        qint64 nextMove = 0;
        int longTurns = 0;
        while (drag.elapsed() < 2000) {
            timespec c0{}, c1{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
            cpuMs = std::max(cpuMs, (c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6);
            longest = std::max(longest, turn.nsecsElapsed() / 1e6);
            if (turn.nsecsElapsed() > 16'700'000)
                ++longTurns;
            if (drag.elapsed() >= nextMove) {
                const double t = std::min(1.0, drag.elapsed() / 2000.0);
                const QPoint at(int(2 + t * (slider->width() - 4)), slider->height() / 2);
                QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                QElapsedTimer handling;
                handling.start();
                QCoreApplication::sendEvent(slider, &move);
                moveMs = std::max(moveMs, handling.nsecsElapsed() / 1e6);
                nextMove += 16;
                longest = std::max(longest, turn.nsecsElapsed() / 1e6);
            }
            turn.restart();
        }
        const QPoint end(slider->width() - 2, slider->height() / 2);
        QMouseEvent last(QEvent::MouseMove, end, slider->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &last);
        QMouseEvent release(QEvent::MouseButtonRelease, end, slider->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &release);
        QElapsedTimer settle;
        settle.start();
        pumpUntil([&] { return !renderer.busy(); });
        lastPreview = double(settle.elapsed());
        longestFrame = longest;
        stopped = renderer.stoppedRenders() - stoppedBefore;
        turns = longTurns;
    }
    state.counters["longest_gui_frame_ms"] = longestFrame;
    state.counters["last_preview_ms"] = lastPreview;
    state.counters["render_alone_ms"] = alone;
    state.counters["preview_target_ms"] = 100 + 1.5 * alone;
    state.counters["stopped_renders"] = stopped;
    state.counters["long_turns"] = turns;
    state.counters["longest_move_ms"] = moveMs;
    state.counters["longest_gui_cpu_ms"] = cpuMs;
}
BENCHMARK(SliderDrag)->Unit(benchmark::kMillisecond)->Iterations(1);

// The landed live processor, counting what it delivers.
class CountingProcessor final : public LivePreviewProcessor {
public:
    explicit CountingProcessor(QObject *context) : m_inner(context, nullptr, nullptr) {}
    void configure(const std::optional<ColorPreset> &preset, bool reset) override { m_inner.configure(preset, reset); }
    void invalidate() override { m_inner.invalidate(); }
    void submit(const QImage &frame, Delivery deliver) override
    {
        m_inner.submit(frame, [this, deliver = std::move(deliver)](const LivePreviewFrame &f) {
            ++delivered;
            deliver(f);
        });
    }
    std::atomic<int> delivered{0};

private:
    RealtimeLivePreview m_inner;
};

// Counts the distinct frames a viewfinder paints.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(FilteredCameraPreview *preview) : m_preview(preview) { preview->installEventFilter(this); }
    int painted = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_preview && event->type() == QEvent::Paint) {
            const qint64 key = m_preview->frame().cacheKey();
            if (!m_preview->frame().isNull() && key != m_lastKey) {
                m_lastKey = key;
                ++painted;
            }
        }
        return false;
    }

private:
    FilteredCameraPreview *m_preview;
    qint64 m_lastKey = 0;
};

void LiveViewfinder(benchmark::State &state)
{
    QTemporaryDir dir;
    qputenv("TAZU_CAMERA_BACKEND", "simulated");
    RezarStore store(dir.path(), false, false, StoreServices{}, QStringList{QStringLiteral("bench")});
    QObject context;
    auto counting = std::make_unique<CountingProcessor>(&context);
    CountingProcessor *processor = counting.get();
    CameraService::Environment environment;
    environment.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    environment.observeHardware = false;
    environment.livePreview = std::move(counting);
    CameraService camera(std::move(environment));
    camera.chooseSource(CameraService::Source::webcam);
    bool connected = false;
    [](CameraService &c, bool &d) -> QCoro::Task<void> {
        co_await c.connect();
        d = true;
    }(camera, connected);
    if (!pumpUntil([&] { return connected && camera.connected(); })) {
        state.SkipWithError("the simulated webcam did not connect");
        return;
    }
    const QImage face = QImage(QStringLiteral(TAZU_BENCH_TESTDATA "/astronaut.png")).scaled(1280, 720, Qt::KeepAspectRatio);
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(33);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        if (auto *webcam = dynamic_cast<SimulatedWebcamBackend *>(&camera.webcam()))
            webcam->pushFrame(face);
    });
    feeder.start();

    ColorsView view(store, &camera, 900, false);
    view.resize(1100, 900);
    view.show();
    view.model().storeSettings(skinAtOne().beautySettings());
    view.model().setLive(true);
    pumpUntil([&] { return qobject_cast<FilteredCameraPreview *>(view.pane()->surface()->content()) != nullptr; });
    auto *preview = qobject_cast<FilteredCameraPreview *>(view.pane()->surface()->content());
    if (!preview) {
        state.SkipWithError("no filtered viewfinder");
        return;
    }
    pumpUntil([&] { return processor->delivered > 10; }, 30000);
    double seconds = 0;
    int delivered = 0, painted = 0;
    for (auto _ : state) {
        PaintCounter counter(preview);
        const int before = processor->delivered;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        seconds += timer.elapsed() / 1000.0;
        delivered += processor->delivered - before;
        painted += counter.painted;
    }
    state.counters["delivered_per_second"] = delivered / seconds;
    state.counters["painted_per_second"] = painted / seconds;
    state.counters["painted_share"] = delivered ? double(painted) / delivered : 0;
    feeder.stop();
}
BENCHMARK(LiveViewfinder)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv);
}
