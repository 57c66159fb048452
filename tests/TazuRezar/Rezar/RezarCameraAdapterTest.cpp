// A photo session through the adapter over the camera controller on the simulated webcam.

#include "TazuRezar/GuestFlow/RezarTestSupport.h"

#include "Camera/CameraService.h"
#include "Camera/SimulatedWebcamBackend.h"
#include "Imaging/ImagingVideo.h"
#include "Render/RealtimeLivePreview.h"
#include "Rezar/RezarCameraAdapter.h"
#include "Rezar/RezarLiveSurface.h"

#include <QWidget>

#include <QSettings>

namespace {

// Adds connecting to the bench. Each test makes its own service and its own view model on the
// bench's store, so the bench's own model plays no part.
class RezarCameraAdapterTest : public RezarTest::Bench {
protected:
    // Connects the controller as the operator's connect button does.
    void connect(CameraService &service)
    {
        bool connected = false;
        // The coroutine keeps its captures in this lambda object, so the lambda has a name and
        // stays alive until the wait below has ended. Calling a temporary lambda would leave the
        // coroutine with dangling references after its first suspension.
        auto connecting = [&]() -> QCoro::Task<void> {
            co_await service.connect();
            connected = true;
        };
        // The task starts at once and is not awaited, since a test body is no coroutine. The flag
        // tells when it has finished.
        connecting();
        ASSERT_TRUE(runUntil([&] { return connected; }, 10, 20000));
        // A finished connect need not be a successful one, so the state is checked apart from the
        // flag, with the service's status as the explanation.
        ASSERT_TRUE(service.connected()) << service.status().toStdString();
    }
};

// The simulated webcam's controller, its source chosen (connect() connects it).
std::unique_ptr<CameraService> connectedWebcam(QTemporaryDir &settings)
{
    // Set before the service is built below. The variable belongs to the whole process and stays
    // set after the test.
    qputenv("TAZU_CAMERA_BACKEND", "simulated");
    CameraService::Environment environment;
    // The settings live in a file in the test's temporary folder, apart from the user's own. The
    // callers declare that folder before the service, so it is removed after the service is gone.
    environment.defaults =
        std::make_shared<QSettings>(settings.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    environment.observeHardware = false;
    environment.livePreview = std::make_unique<RealtimeLivePreview>(nullptr, nullptr, nullptr);
    // The environment owns the live preview through a unique pointer, so it can only be moved into
    // the service.
    auto service = std::make_unique<CameraService>(std::move(environment));
    service->chooseSource(CameraService::Source::webcam);
    return service;
}

TEST_F(RezarCameraAdapterTest, APhotoSessionOnTheSimulatedWebcam)
{
    QTemporaryDir settings;
    std::unique_ptr<CameraService> owned = connectedWebcam(settings);
    CameraService &service = *owned;
    // An ASSERT inside connect() only leaves connect(). This wrapper also ends the test, which
    // would make no sense without a camera.
    ASSERT_NO_FATAL_FAILURE(connect(service));
    if (auto *simulated = dynamic_cast<SimulatedWebcamBackend *>(&service.webcam()))
        simulated->generateFrames(QSize(1280, 720), 30);

    // Declared after the service it refers to and before the view model that gets its address, so
    // the three are destroyed in the reverse order.
    RezarCameraAdapter adapter(service);
    EXPECT_EQ(adapter.source(), RezarCamera::Source::webcam);
    EXPECT_TRUE(adapter.connected());
    RezarViewModel::Services services;
    services.camera = &adapter;
    services.sound = &sound;
    services.cursor = &cursor;
    // The same bench object serves as clock and sleeper, so the time that is read and the time
    // that is waited for cannot drift apart.
    services.clock = &time;
    services.sleeper = &time;
    RezarViewModel session(*store, services);
    // With review on, the session is expected to stop at the edit step once the photos are taken.
    edit([](EventSettings &s) { s.review = true; });
    session.session().setFrame(RezarTest::frameWithSlots(2));
    session.beginCapture();
    ASSERT_TRUE(runUntil([&] { return !session.status().working(); }, 20, 60000));
    EXPECT_TRUE(session.status().message().isEmpty()) << session.status().message().toStdString();
    EXPECT_EQ(session.step(), RezarViewModel::Step::edit);
    // Two slots need two photos. The size is asserted, not just expected, because the lines below
    // index into the lists.
    ASSERT_EQ(session.session().photos().size(), 2);
    EXPECT_FALSE(session.session().photos()[0].isNull());
    EXPECT_TRUE(QFileInfo::exists(session.session().originals()[1]));
    bool disconnected = false;
    auto disconnecting = [&]() -> QCoro::Task<void> {
        co_await service.disconnect();
        disconnected = true;
    };
    // Started like the connect above. The wait lets the coroutine finish before the service and
    // the flag it refers to go out of scope.
    disconnecting();
    runUntil([&] { return disconnected; }, 10, 20000);
}

// The ready screen's live view shows the guest's look as it changes: beauty level, makeup
// switch, and no retouching in video mode.
TEST_F(RezarCameraAdapterTest, TheLiveViewFollowsTheGuestsLook)
{
    QTemporaryDir settings;
    // This test never connects the service; it only reads the preset that the surface hands to it.
    std::unique_ptr<CameraService> service = connectedWebcam(settings);
    edit([](EventSettings &s) { s.allowGuestBeauty = true; });
    RezarViewModel::Services services;
    services.sound = &sound;
    services.cursor = &cursor;
    services.clock = &time;
    services.sleeper = &time;
    RezarViewModel session(*store, services);
    ColorPreset look = session.session().preset();
    BeautySettings beauty;
    // The levels scale the base, and a base of zeros would look the same at every level. A
    // smoothing of 0.5 makes each change visible in the preset.
    beauty.smoothing = 0.5;
    beauty.enabled = true;
    look.beauty = beauty;
    session.guestBeauty().rebaseOn(look, true);

    QWidget window;
    window.resize(640, 400);
    // The window is the parent and is declared after the service and the session, so the surface
    // is destroyed before both of them.
    QWidget *surface = RezarLiveSurface::make(service.get(), false, session, &window);
    surface->resize(640, 400);
    window.show();
    settle(5);
    // What the camera's live preview is given: the capture preset, none when it changes nothing.
    const auto expected = [&]() -> std::optional<ColorPreset> {
        // Computed afresh on each call, so the comparison always uses the guest's current choice.
        const ColorPreset live = session.guestBeauty().livePreset();
        return live.changesLivePreview() ? std::optional(live) : std::nullopt;
    };
    // A preset must be there at the start. Two empty values would also compare equal and prove
    // nothing.
    ASSERT_TRUE(service->livePreset());
    EXPECT_EQ(service->livePreset(), expected());

    struct Case {
        const char *name;
        std::function<void()> change;
    };
    // The cases build on each other and their order matters: makeup is switched off while the
    // level is strong, and light is chosen with makeup still off. Each step has to differ from the
    // one before it.
    const QList<Case> cases = {
        {"off", [&] { session.guestBeauty().chooseLevel(RezarViewModel::BeautyLevel::off); }},
        {"strong", [&] { session.guestBeauty().chooseLevel(RezarViewModel::BeautyLevel::strong); }},
        {"makeup off", [&] { session.guestBeauty().chooseMakeup(false); }},
        {"light", [&] { session.guestBeauty().chooseLevel(RezarViewModel::BeautyLevel::light); }},
        {"video", [&] { session.session().setMode(CaptureMode::video); }},
    };
    for (const Case &c : cases) {
        // Kept to prove that the preset really changed. Comparing with expected() alone would also
        // pass if a choice had no effect on either side.
        const std::optional<ColorPreset> before = service->livePreset();
        c.change();
        settle(2);
        EXPECT_NE(service->livePreset(), before) << c.name;
        EXPECT_EQ(service->livePreset(), expected()) << c.name;
    }
    // Moving pictures are graded, never retouched.
    EXPECT_FALSE(service->livePreset() && service->livePreset()->beauty) << "video";
}

// A video session films the simulated webcam's frames: the done screen shows the clip's
// first picture and the kept clip is a film a player opens.
TEST_F(RezarCameraAdapterTest, AVideoSessionOnTheSimulatedWebcamRecordsARealClip)
{
    QTemporaryDir settings;
    std::unique_ptr<CameraService> owned = connectedWebcam(settings);
    CameraService &service = *owned;
    // Required here, while the photo test merely skips its frame setup, because the second half
    // needs the simulated backend to damage a recording.
    auto *simulated = dynamic_cast<SimulatedWebcamBackend *>(&service.webcam());
    ASSERT_TRUE(simulated);
    ASSERT_NO_FATAL_FAILURE(connect(service));
    // The clip's first picture is later expected in exactly this size, which ties the film to
    // these frames.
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
    session.session().setMode(CaptureMode::video);
    session.beginCapture();
    ASSERT_TRUE(runUntil([&] { return !session.status().working(); }, 20, 60000));
    EXPECT_TRUE(session.status().message().isEmpty()) << session.status().message().toStdString();
    // A video session ends on the done screen; there is no edit step to wait at. Step and result
    // are asserted because the lines below use the result.
    ASSERT_EQ(session.step(), RezarViewModel::Step::done);
    ASSERT_TRUE(session.session().result());
    EXPECT_TRUE(session.session().result()->output.endsWith(QStringLiteral("/video.mov")));
    EXPECT_FALSE(session.session().outputImage().isNull());
    const QImage first = VideoTools::thumbnail(session.session().result()->output);
    EXPECT_EQ(first.size(), QSize(640, 360));
    // A lower limit in bytes, so that an empty or nearly empty file does not pass as a film.
    EXPECT_GT(QFileInfo(session.session().result()->output).size(), 1000);

    // A damaged recording still ends on the done screen, with the guest told.
    simulated->setRecordingUnreadable(true);
    session.reset();
    // The mode is chosen again after the reset, so the second run does not depend on what the
    // reset leaves behind.
    session.session().setMode(CaptureMode::video);
    session.beginCapture();
    ASSERT_TRUE(runUntil([&] { return !session.status().working(); }, 20, 60000));
    EXPECT_EQ(session.step(), RezarViewModel::Step::done);
    // The opposite of the good run above: no picture to show, and a message for the guest.
    EXPECT_TRUE(session.session().outputImage().isNull());
    EXPECT_FALSE(session.status().message().isEmpty());
}

} // namespace
