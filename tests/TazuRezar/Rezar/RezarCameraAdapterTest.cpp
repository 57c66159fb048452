// A photo session through the adapter over the camera controller on the simulated webcam.

#include "RezarTestSupport.h"

#include "Camera/CameraService.h"
#include "Camera/SimulatedWebcamBackend.h"
#include "Imaging/ImagingVideo.h"
#include "Rezar/RezarCameraAdapter.h"

#include <QSettings>

namespace {

class RezarCameraAdapterTest : public RezarTest::Bench {};

TEST_F(RezarCameraAdapterTest, APhotoSessionOnTheSimulatedWebcam)
{
    qputenv("TAZU_CAMERA_BACKEND", "simulated");
    QTemporaryDir settings;
    CameraService::Environment environment;
    environment.defaults =
        std::make_shared<QSettings>(settings.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    environment.observeHardware = false;
    CameraService service(std::move(environment));
    service.chooseSource(CameraService::Source::webcam);
    bool connected = false;
    auto connecting = [&]() -> QCoro::Task<void> {
        co_await service.connect();
        connected = true;
    };
    connecting();
    ASSERT_TRUE(runUntil([&] { return connected; }, 10, 20000));
    ASSERT_TRUE(service.connected()) << service.status().toStdString();
    if (auto *simulated = dynamic_cast<SimulatedWebcamBackend *>(&service.webcam()))
        simulated->generateFrames(QSize(1280, 720), 30);

    RezarCameraAdapter adapter(service);
    EXPECT_EQ(adapter.source(), RezarCamera::Source::webcam);
    EXPECT_TRUE(adapter.connected());
    RezarViewModel::Services services;
    services.camera = &adapter;
    services.sound = &sound;
    services.cursor = &cursor;
    services.clock = &time;
    services.sleeper = &time;
    RezarViewModel session(*store, services);
    edit([](EventSettings &s) { s.review = true; });
    session.setFrame(RezarTest::frameWithSlots(2));
    session.beginCapture();
    ASSERT_TRUE(runUntil([&] { return !session.working(); }, 20, 60000));
    EXPECT_TRUE(session.message().isEmpty()) << session.message().toStdString();
    EXPECT_EQ(session.step(), RezarViewModel::Step::edit);
    ASSERT_EQ(session.photos().size(), 2);
    EXPECT_FALSE(session.photos()[0].isNull());
    EXPECT_TRUE(QFileInfo::exists(session.originals()[1]));
    bool disconnected = false;
    auto disconnecting = [&]() -> QCoro::Task<void> {
        co_await service.disconnect();
        disconnected = true;
    };
    disconnecting();
    runUntil([&] { return disconnected; }, 10, 20000);
}

// A video session films the simulated webcam's frames: the done screen shows the clip's
// first picture and the kept clip is a film a player opens.
TEST_F(RezarCameraAdapterTest, AVideoSessionOnTheSimulatedWebcamRecordsARealClip)
{
    QTemporaryDir settings;
    CameraService::Environment environment;
    environment.defaults =
        std::make_shared<QSettings>(settings.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    environment.observeHardware = false;
    auto webcam = std::make_unique<SimulatedWebcamBackend>();
    SimulatedWebcamBackend *simulated = webcam.get();
    environment.webcam = std::move(webcam);
    CameraService service(std::move(environment));
    service.chooseSource(CameraService::Source::webcam);
    bool connected = false;
    auto connecting = [&]() -> QCoro::Task<void> {
        co_await service.connect();
        connected = true;
    };
    connecting();
    ASSERT_TRUE(runUntil([&] { return connected; }, 10, 20000));
    ASSERT_TRUE(service.connected()) << service.status().toStdString();
    simulated->generateFrames(QSize(640, 360), 30);

    RezarCameraAdapter adapter(service);
    RezarViewModel::Services services;
    services.camera = &adapter;
    services.sound = &sound;
    services.cursor = &cursor;
    services.clock = &time;
    services.sleeper = &time;
    RezarViewModel session(*store, services);
    edit([](EventSettings &s) { s.videoSeconds = 1; });
    session.setMode(CaptureMode::video);
    session.beginCapture();
    ASSERT_TRUE(runUntil([&] { return !session.working(); }, 20, 60000));
    EXPECT_TRUE(session.message().isEmpty()) << session.message().toStdString();
    ASSERT_EQ(session.step(), RezarViewModel::Step::done);
    ASSERT_TRUE(session.result());
    EXPECT_TRUE(session.result()->output.endsWith(QStringLiteral("/video.mov")));
    EXPECT_FALSE(session.outputImage().isNull());
    const QImage first = VideoTools::thumbnail(session.result()->output);
    EXPECT_EQ(first.size(), QSize(640, 360));
    EXPECT_GT(QFileInfo(session.result()->output).size(), 1000);

    // A damaged recording still ends on the done screen, with the guest told.
    simulated->setRecordingUnreadable(true);
    session.reset();
    session.setMode(CaptureMode::video);
    session.beginCapture();
    ASSERT_TRUE(runUntil([&] { return !session.working(); }, 20, 60000));
    EXPECT_EQ(session.step(), RezarViewModel::Step::done);
    EXPECT_TRUE(session.outputImage().isNull());
    EXPECT_FALSE(session.message().isEmpty());
}

} // namespace
