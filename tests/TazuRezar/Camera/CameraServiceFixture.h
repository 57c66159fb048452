#pragma once
// A camera controller on test parts: virtual time, the simulated webcam, a scripted Sony
// SDK transport (or the real wrapper over the simulated camera), the fake gphoto2, user
// defaults in a file of the test and an inbox folder of its own.

#include "Camera/CameraService.h"
#include "Camera/PassThroughPreviewProcessor.h"
#include "Camera/SimulatedWebcamBackend.h"
#include "CameraTestSupport.h"
#include "FakeSonyTransport.h"
#include "SonyTestSupport.h"

#include <QSettings>
#include <QSignalSpy>

class CameraServiceFixture : public ::testing::Test {
protected:
    // A controller gone with the test body cancelled its live-view loop; the loop's wake-up
    // runs here, before the virtual time that it sleeps on goes away.
    void TearDown() override { settle(); }

    std::unique_ptr<CameraService> make(bool observeHardware = true, std::shared_ptr<SonyCameraTransport> sdk = {})
    {
        CameraService::Environment env;
        env.sonySDK = sdk ? sdk : fakeSDK;
        fakeSDK->sleeper = &time;
        env.defaults = defaults();
        env.observeHardware = observeHardware;
        env.clock = &time;
        env.sleeper = &time;
        auto backend = std::make_unique<SimulatedWebcamBackend>();
        webcam = backend.get();
        env.webcam = std::move(backend);
        if (processor)
            env.livePreview = std::move(processor);
        else
            env.livePreview = std::make_unique<PassThroughPreviewProcessor>(nullptr, &time);
        env.gphoto2 = CameraTest::FakeGphoto2::program();
        env.sonyInbox = inbox.path();
        return std::make_unique<CameraService>(std::move(env));
    }

    std::shared_ptr<QSettings> defaults()
    {
        return std::make_shared<QSettings>(settingsDir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    }

    template <typename T>
    Outcome<T> run(QCoro::Task<T> task)
    {
        return finish(std::move(task), &time);
    }

    // Moves virtual time in steps of `stepMs`, processing events in between.
    void advance(int totalMs, int stepMs = 1)
    {
        for (int t = 0; t < totalMs; t += stepMs)
            time.advance(std::chrono::milliseconds(stepMs));
    }

    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            time.settle();
        }
    }

    CameraTest::FakeGphoto2 gphoto2;
    QTemporaryDir settingsDir;
    QTemporaryDir inbox;
    Async::VirtualTime time;
    std::shared_ptr<FakeSonyTransport> fakeSDK = std::make_shared<FakeSonyTransport>();
    SimulatedWebcamBackend *webcam = nullptr;
    // The live preview processor of the next make() (default: the pass-through one).
    std::unique_ptr<LivePreviewProcessor> processor;
};

// A processor that keeps every submitted frame until the test delivers it.
struct HeldPreviewProcessor final : LivePreviewProcessor {
    struct Held {
        QImage frame;
        Delivery deliver;
    };
    QList<Held> *held;
    explicit HeldPreviewProcessor(QList<Held> *held) : held(held) {}
    void configure(const std::optional<ColorPreset> &, bool) override {}
    void invalidate() override {}
    void submit(const QImage &frame, Delivery deliver) override { held->append({frame, std::move(deliver)}); }
};
