// Guest screen figures:
// - entering the frame picker with the 13 built-in templates (thumbnails composed, the
//   screen painted), beside the 13 thumbnail compositions alone as the floor;
// - painting one 960 × 540 live frame into the capture screen's viewfinder at 1360 × 900
//   (the GUI thread's share of showing a webcam), beside a bare QPainter::drawImage of the
//   same frame, without clip or shadow, as the floor.

#include "GuiBenchMain.h"
#include "CameraViews/CameraPreview.h"
#include "Camera/CameraService.h"
#include "Camera/SimulatedWebcamBackend.h"
#include "Imaging/Imaging.h"
#include "Render/RealtimeLivePreview.h"
#include "Rezar/RezarCaptureScreen.h"
#include "Rezar/RezarFramesScreen.h"
#include "Rezar/RezarView.h"
#include "GuestFlow/RezarViewModel.h"
#include "Store/RezarStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

namespace {

// A connected camera whose newest frame is a fixed picture; next() hands a new frame of
// the same picture (as a webcam does 30 times a second), so nothing painted from the
// previous one can be reused.
class FixedCamera final : public RezarCamera {
public:
    // copy() makes a deep copy, so the two images hold equal pixels but have different cacheKey()
    // values; a plain copy would share both the data and the key.
    explicit FixedCamera(QImage frame) : m_frame(std::move(frame)), m_other(m_frame.copy()) {}
    // Swapping exchanges the two image handles without copying pixels, so the call adds almost
    // nothing to the timed loop. The key alternates between two values, and consecutive frames
    // never share one.
    void next() { std::swap(m_frame, m_other); }
    Source source() const override { return Source::webcam; }
    bool connected() const override { return true; }
    bool recording() const override { return false; }
    QCoro::Task<QImage> capture(std::optional<QString>) override { co_return m_frame; }
    QCoro::Task<QString> record(QString path, int) override { co_return path; }
    void stopRecording() override {}
    QCoro::Task<void> enableMicrophone() override { co_return; }
    QImage latestFrame() const override { return m_frame; }

private:
    QImage m_frame;
    QImage m_other;
};

struct Fixture {
    Fixture()
    {
        store = std::make_unique<RezarStore>(root.path(), false, false);
        // This is a local copy; the edits below reach the store through setLibrary().
        Library library = store->library();
        RezarEvent event(QStringLiteral("Tiệc cưới Minh Anh & Quốc Bảo"));
        event.templates = FrameTemplate::defaults();
        // Tests presence, not value: BENCH_MIRROR=0 still turns mirroring on.
        event.settings.mirror = qEnvironmentVariableIsSet("BENCH_MIRROR");
        library.events = {event};
        library.selectedEventID = event.id;
        store->setLibrary(library);
        store->setSignedIn(true);
        // Ignoring the aspect ratio makes the frame exactly 960 × 540 whatever the shape of the
        // demo photo.
        QImage frame = Imaging::demoPhoto(1).scaled(960, 540, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        camera = std::make_unique<FixedCamera>(frame.convertToFormat(QImage::Format_RGB32));
        RezarViewModel::Services services;
        // A borrowed pointer: the fixture keeps ownership of the camera, which has to outlive the
        // model.
        services.camera = camera.get();
        model = std::make_unique<RezarViewModel>(*store, services);
        parts = RezarView::withStandIns({});
    }
    // Members are destroyed in reverse order, so the model goes before the camera and store it was
    // given, and the temporary folder goes last, after the store that was opened on it. Keep this
    // order when adding members.
    QTemporaryDir root;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<FixedCamera> camera;
    std::unique_ptr<RezarViewModel> model;
    RezarView::Parts parts;
};

Fixture &fixture()
{
    // Built on the first call, which comes from a running benchmark and so after main has created
    // the QApplication. Later benchmarks get the same object, so a change one of them makes to the
    // model is seen by the next.
    static Fixture f;
    return f;
}

void BM_FramePickerEnter(benchmark::State &state)
{
    Fixture &f = fixture();
    const int count = int(f.store->enabledFrames().size());
    QImage target(1360, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Building and destroying the screen are both inside the timed loop, so each iteration
        // pays for a fresh entry and not for a repaint of an existing screen.
        RezarFramesScreen screen(*f.model, [] { return true; });
        screen.resize(1360, 720);
        // The target is reused, so it is cleared first; otherwise translucent parts would blend
        // over the previous iteration's picture.
        target.fill(Qt::transparent);
        screen.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["templates"] = count;
}
BENCHMARK(BM_FramePickerEnter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_FramePickerThumbnailsAlone(benchmark::State &state)
{
    Fixture &f = fixture();
    const QList<FrameTemplate> frames = f.store->enabledFrames();
    const QString name = f.model->event().name;
    for (auto _ : state)
        for (const FrameTemplate &frame : frames)
            benchmark::DoNotOptimize(RezarFramesScreen::thumbnail(frame, name).constBits());
    state.counters["templates"] = frames.size();
}
BENCHMARK(BM_FramePickerThumbnailsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_CaptureViewfinderFrame(benchmark::State &state)
{
    Fixture &f = fixture();
    // The model is shared through the fixture, so the step is put back to welcome at the end.
    f.model->setStep(RezarViewModel::Step::capture);
    RezarCaptureScreen screen(*f.model, f.parts);
    screen.resize(1360, 900);
    screen.show();
    // Lets the events queued by show() run before the loop, so that they are not timed and the
    // geometry read below is settled.
    QCoreApplication::processEvents();
    QImage target(1360, 900, QImage::Format_ARGB32_Premultiplied);
    // One new live frame: the viewfinder repaints with everything over it.
    QWidget *viewfinder = reinterpret_cast<QWidget *>(screen.viewfinder());
    // geometry() is relative to the parent widget, while render() below takes the region in the
    // screen's coordinates. The two agree as long as the viewfinder sits directly in the screen.
    const QRect area = viewfinder->geometry();
    for (auto _ : state) {
        f.camera->next();
        screen.render(&target, area.topLeft(), QRegion(area));
        benchmark::DoNotOptimize(target.constBits());
    }
    screen.hide();
    f.model->setStep(RezarViewModel::Step::welcome);
}
BENCHMARK(BM_CaptureViewfinderFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same with the booth's own live picture: the camera controller's surface over the
// simulated webcam, each iteration a new 960 × 540 frame pushed through the controller
// (the wait for it to arrive is not timed).
void BM_CaptureViewfinderCameraSurface(benchmark::State &state)
{
    Fixture &f = fixture();
    QTemporaryDir folder;
    CameraService::Environment env;
    env.observeHardware = false;
    // Settings go to an ini file in the temporary folder, so the run does not touch the user's
    // own.
    env.defaults = std::make_shared<QSettings>(folder.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    env.sonyInbox = folder.filePath(QStringLiteral("inbox"));
    auto webcam = std::make_unique<SimulatedWebcamBackend>();
    // Taken before the move below empties the unique_ptr; it stays a non-owning handle for pushing
    // frames.
    SimulatedWebcamBackend *backend = webcam.get();
    env.webcam = std::move(webcam);
    env.livePreview = std::make_unique<RealtimeLivePreview>(nullptr, nullptr, nullptr);
    CameraService service(std::move(env));
    backend->openDevice(QStringLiteral("sim-webcam-1"));
    backend->start();
    // Two images with equal pixels and different cache keys. push() recognises arrival by the key,
    // so with a single image its wait would end at once on the frame already there.
    const QImage frames[2] = {f.camera->latestFrame(), f.camera->latestFrame().copy()};
    auto push = [&](const QImage &frame) {
        backend->pushFrame(frame);
        QElapsedTimer clock;
        clock.start();
        // The event loop does not run during this wait, so the frame has to arrive without it.
        // After 2 seconds the wait gives up without an error, and the caller carries on with
        // whatever frame the service has.
        while (service.latestFrame().cacheKey() != frame.cacheKey() && clock.elapsed() < 2000)
            QThread::yieldCurrentThread();
        // Runs what the arrival queued for the GUI thread before the caller paints.
        QCoreApplication::processEvents();
    };
    // Starts with frames[1] because the loop starts with frames[0]: the order is 1, 0, 1, 0, so
    // the first timed paint also gets a new key.
    push(frames[1]);

    RezarView::Parts parts;
    parts.liveViewfinder = [&service, &f](RezarViewModel &, QWidget *parent) -> QWidget * {
        // The surface points to the local service; the screen is declared after the service and is
        // therefore destroyed before it.
        return new CameraSurface(&service, f.model->settings().mirror, std::nullopt, parent);
    };
    parts = RezarView::withStandIns(parts);
    f.model->setStep(RezarViewModel::Step::capture);
    RezarCaptureScreen screen(*f.model, parts);
    screen.resize(1360, 900);
    screen.show();
    QCoreApplication::processEvents();
    QImage target(1360, 900, QImage::Format_ARGB32_Premultiplied);
    QWidget *viewfinder = reinterpret_cast<QWidget *>(screen.viewfinder());
    const QRect area = viewfinder->geometry();
    int next = 0;
    for (auto _ : state) {
        // Keeps the push and its wait out of the measured time, leaving the painting.
        state.PauseTiming();
        push(frames[next]);
        next = 1 - next;
        state.ResumeTiming();
        screen.render(&target, area.topLeft(), QRegion(area));
        benchmark::DoNotOptimize(target.constBits());
    }
    screen.hide();
    f.model->setStep(RezarViewModel::Step::welcome);
}
BENCHMARK(BM_CaptureViewfinderCameraSurface)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_CaptureViewfinderFloor(benchmark::State &state)
{
    Fixture &f = fixture();
    const QImage frame = f.camera->latestFrame();
    QImage target(1360, 900, QImage::Format_ARGB32_Premultiplied);
    // Margins of 16 and 12 on each side: 1360 - 2 × 16 = 1328 and 900 - 2 × 12 = 876. The 960 ×
    // 540 frame is stretched to fill this, about 1.38 times across and 1.62 times down, so the
    // floor includes scaling.
    const QRectF area(16, 12, 1328, 876);
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(area, frame);
        // Ends painting before the pixels are read; the painter's destructor would run only after
        // that read.
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_CaptureViewfinderFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv) { return runGuiBenchmarks(argc, argv); }
