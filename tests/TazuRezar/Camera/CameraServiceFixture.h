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

#include <QElapsedTimer>
#include <QSettings>
#include <QThread>
#include <QSignalSpy>

#include <mutex>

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

    // The real SDK wrapper over the shim (and whatever camera the bridge uses), on virtual time.
    std::shared_ptr<SonySDK> realSDK()
    {
        SonySDK::Options options;
        options.leaseFile = settingsDir.filePath(QStringLiteral("tazu-sony-usb.lock"));
        options.sleeper = &time;
        return std::make_shared<SonySDK>(SonySDK::makeQueue(), options);
    }

    // Pumps events, moving virtual time to the next sleeper whenever nothing else happens.
    bool driveUntil(const std::function<bool()> &done, int limitMs = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        int idle = 0;
        while (!done() && timer.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (done())
                break;
            if (time.nextDue() && ++idle > 2) {
                time.advance(*time.nextDue());
                idle = 0;
            } else {
                QThread::usleep(300);
            }
        }
        return done();
    }

    template <typename T>
    Outcome<T> drive(QCoro::Task<T> task)
    {
        Outcome<T> out;
        auto driver = driveTask(std::move(task), &out);
        EXPECT_TRUE(driveUntil([&] { return out.done; }));
        return out;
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

// A processor that keeps every submitted frame until the test delivers it. Webcam frames are
// submitted from the frame queue, so the list is guarded.
struct HeldPreviewProcessor final : LivePreviewProcessor {
    struct Held {
        QImage frame;
        Delivery deliver;
    };
    struct List {
        mutable std::mutex lock;
        QList<Held> items;
        qsizetype size() const
        {
            std::lock_guard guard(lock);
            return items.size();
        }
        Held takeFirst()
        {
            std::lock_guard guard(lock);
            return items.takeFirst();
        }
        QList<Held> takeAll()
        {
            std::lock_guard guard(lock);
            return std::exchange(items, {});
        }
    };
    List *held;
    explicit HeldPreviewProcessor(List *held) : held(held) {}
    void configure(const std::optional<ColorPreset> &, bool) override {}
    void invalidate() override {}
    void submit(const QImage &frame, Delivery deliver) override
    {
        std::lock_guard guard(held->lock);
        held->items.append({frame, std::move(deliver)});
    }
};
