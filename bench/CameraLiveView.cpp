// The camera's live view and still capture on the simulated Sony camera, in real time,
// through the booth's own controller, SDK wrapper and shim.
//
// - LiveViewThroughFeed: frames from the live-view loop (33 ms pause after each fetch)
//   through a live look to the preview processor and its delivery; counters: frames a
//   second delivered, and the latency in camera frames (the camera's newest frame number
//   minus the delivered one's, at delivery; 0 or 1 means at most one frame behind).
// - CaptureThroughController: capture() of the controller, from the call to the returned
//   image, including the shim's 250 ms shutter press, the camera's delivery and the decode.
// - CaptureTransportOnly: the wrapper's capture alone (press and delivery, no decode).
// - Decode24MP: decoding a 6000 × 4000 camera JPEG whole.
// The controller's own share of a still is CaptureThroughController − CaptureTransportOnly
// − the decode of the delivered JPEG (DecodeDelivered, of the simulated camera's file).

#include "Camera/CameraService.h"
#include "Camera/PassThroughPreviewProcessor.h"
#include "Camera/SimulatedWebcamBackend.h"
#include "Camera/SonySDK.h"
#include "Camera/SonyShim/CrSDKBridge.h"
#include "Camera/SonyShim/SimulatedCamera.h"
#include "Imaging/Imaging.h"
#include "Render/RealtimeLivePreview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

namespace {

struct Rig {
    QTemporaryDir folder;
    std::shared_ptr<SonySdk::SimulatedCamera> simulated = SonySdk::SimulatedCamera::standard();
    std::shared_ptr<SonySDK> sdk;
    std::unique_ptr<CameraService> camera;

    Rig()
    {
        CrSDKBridge::useSdk(simulated);
        SonySDK::Options options;
        options.leaseFile = folder.filePath(QStringLiteral("lease"));
        sdk = std::make_shared<SonySDK>(SonySDK::makeQueue(), options);
        CameraService::Environment env;
        env.sonySDK = sdk;
        env.defaults = std::make_shared<QSettings>(folder.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
        env.webcam = std::make_unique<SimulatedWebcamBackend>();
        env.sonyInbox = folder.filePath(QStringLiteral("inbox"));
        env.livePreview = std::make_unique<RealtimeLivePreview>(nullptr, nullptr, nullptr);
        camera = std::make_unique<CameraService>(std::move(env));
        camera->chooseSource(CameraService::Source::sony);
        run(camera->connect());
    }
    ~Rig()
    {
        camera->shutdownSony();
        camera.reset();
        tazu_sony_stop();
    }

    template <typename Pred>
    static void pumpUntil(Pred done, int limitMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    static void run(QCoro::Task<void> task)
    {
        bool done = false;
        auto body = [](QCoro::Task<void> task, bool *done) -> QCoro::Task<void> {
            co_await std::move(task);
            *done = true;
        };
        auto driver = body(std::move(task), &done);
        pumpUntil([&] { return done; });
    }
    template <typename T>
    static T result(QCoro::Task<T> task)
    {
        std::optional<T> value;
        auto body = [](QCoro::Task<T> task, std::optional<T> *value) -> QCoro::Task<void> {
            value->emplace(co_await std::move(task));
        };
        auto driver = body(std::move(task), &value);
        pumpUntil([&] { return value.has_value(); });
        return value.value_or(T());
    }
};

int frameNumber(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return SonySdk::SimulatedCamera::frameCounter(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()));
}

void LiveViewThroughFeed(benchmark::State &state)
{
    Rig rig;
    ColorPreset look;
    look.exposure = 0.3;
    const QUuid owner = QUuid::createUuid();
    rig.camera->setLivePreset(look, owner, true);
    int delivered = 0;
    int worstLag = 0;
    rig.camera->setPreviewHandler(
        [&](const QImage &image) {
            ++delivered;
            const int shown = frameNumber(image);
            const int newest = int(rig.simulated->framesServed());
            if (shown >= 0)
                worstLag = std::max(worstLag, newest - shown);
        },
        owner);
    Rig::pumpUntil([&] { return delivered > 5; });
    double seconds = 0;
    int frames = 0;
    for (auto _ : state) {
        const int before = delivered;
        QElapsedTimer timer;
        timer.start();
        Rig::pumpUntil([&] { return timer.elapsed() >= 2000; }, 2000);
        seconds += timer.nsecsElapsed() / 1e9;
        frames += delivered - before;
    }
    state.counters["frames_per_second"] = frames / seconds;
    state.counters["latency_frames"] = worstLag;
}
BENCHMARK(LiveViewThroughFeed)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void CaptureThroughController(benchmark::State &state)
{
    Rig rig;
    for (auto _ : state) {
        const QImage image = Rig::result(rig.camera->capture());
        benchmark::DoNotOptimize(image.width());
    }
}
BENCHMARK(CaptureThroughController)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void CaptureTransportOnly(benchmark::State &state)
{
    Rig rig;
    rig.camera->stopSonyPreview();
    QString file;
    for (auto _ : state) {
        file = Rig::result(rig.sdk->capture(20));
        state.PauseTiming();
        QFile::remove(file);
        state.ResumeTiming();
    }
}
BENCHMARK(CaptureTransportOnly)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodeDelivered(benchmark::State &state)
{
    Rig rig;
    rig.camera->stopSonyPreview();
    const QString file = Rig::result(rig.sdk->capture(20));
    for (auto _ : state)
        benchmark::DoNotOptimize(Imaging::readJPEG(file).width());
}
BENCHMARK(DecodeDelivered)->Unit(benchmark::kMillisecond);

void Decode24MP(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("24mp.jpg"));
    QImage picture = SimulatedWebcamBackend::testPicture(QSize(6000, 4000), 24);
    picture.save(file, "JPEG", 92);
    for (auto _ : state)
        benchmark::DoNotOptimize(Imaging::readJPEG(file).width());
}
BENCHMARK(Decode24MP)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
