// The viewfinder views over a camera controller on test parts: the surface picks the plain or
// the filtered preview for the source and the look, and the views show the live frame
// (mirrored when asked), or the waiting overlay while a Sony camera has no frame.

#include "TazuRezar/Camera/CameraEndToEndFixture.h"

#include "CameraViews/CameraPreview.h"
#include "support/Screenshot.h"

using Source = CameraService::Source;

class CameraViewfinder : public CameraServiceFixture {};

namespace {

// How far `shot` (a view of `size` showing `frame` filling it) is from the frame, mirrored or
// not: the mean difference in grey over a grid of points.
double distance(const QImage &shot, const QImage &frame, bool mirrored)
{
    const double scale = std::max(double(shot.width()) / frame.width(), double(shot.height()) / frame.height());
    const double offsetX = (shot.width() - frame.width() * scale) / 2, offsetY = (shot.height() - frame.height() * scale) / 2;
    double total = 0;
    int count = 0;
    for (int i = 1; i < 12; ++i) {
        for (int j = 1; j < 12; ++j) {
            const int x = shot.width() * i / 12, y = shot.height() * j / 12;
            int fx = int((x - offsetX) / scale), fy = int((y - offsetY) / scale);
            if (mirrored)
                fx = frame.width() - 1 - fx;
            fx = std::clamp(fx, 0, frame.width() - 1);
            fy = std::clamp(fy, 0, frame.height() - 1);
            total += std::abs(qGray(shot.pixel(x, y)) - qGray(frame.pixel(fx, fy)));
            ++count;
        }
    }
    return total / count;
}

} // namespace

TEST_F(CameraViewfinder, FilteredWebcamViewfinderGetsProcessedFramesOnlyWhileTheWebcamIsTheSource)
{
    HeldPreviewProcessor::List held;
    processor = std::make_unique<HeldPreviewProcessor>(&held);
    auto camera = make();
    ASSERT_TRUE(run(camera->connect()).ok());

    // A neutral look: the plain preview, and nothing is submitted.
    CameraSurface surface(camera.get(), false, ColorPreset());
    surface.resize(320, 180);
    surface.show();
    EXPECT_NE(qobject_cast<CameraPreview *>(surface.content()), nullptr);
    webcam->pushFrame(SimulatedWebcamBackend::testPicture(QSize(640, 360), 1));
    ASSERT_TRUE(CameraTest::pumpUntil([&] { return !camera->latestFrame().isNull(); }));
    EXPECT_EQ(held.size(), 0);

    // A look that changes the picture: the filtered view takes the feed.
    ColorPreset warm;
    warm.warmth = 5000;
    surface.setPreset(warm);
    auto *filtered = qobject_cast<FilteredCameraPreview *>(surface.content());
    ASSERT_NE(filtered, nullptr);
    // (Frames are pushed one at a time: the frame queue keeps only the newest waiting one.)
    webcam->pushFrame(SimulatedWebcamBackend::testPicture(QSize(640, 360), 2));
    ASSERT_TRUE(CameraTest::pumpUntil([&] { return held.size() >= 1; }));
    webcam->pushFrame(SimulatedWebcamBackend::testPicture(QSize(640, 360), 3));
    ASSERT_TRUE(CameraTest::pumpUntil([&] { return held.size() >= 2; }));
    held.takeFirst().deliver({SimulatedWebcamBackend::testPicture(QSize(64, 36), 2), -1, 0});
    EXPECT_FALSE(filtered->frame().isNull());

    // The source becomes a Sony camera: a webcam frame still in the processor is dropped.
    filtered->clearFrame();
    camera->chooseSource(CameraService::Source::sony);
    settle();
    auto *sonyView = qobject_cast<FilteredCameraPreview *>(surface.content());
    ASSERT_NE(sonyView, nullptr);
    held.takeFirst().deliver({SimulatedWebcamBackend::testPicture(QSize(64, 36), 3), -1, 0});
    EXPECT_TRUE(sonyView->frame().isNull());
    surface.hide();
    EXPECT_FALSE(camera->livePreset().has_value()) << "a hidden viewfinder gives the look up";
}

TEST_F(CameraEndToEnd, ViewfindersShowTheMirroredLiveFrame)
{
    camera = make(true, realSDK());
    // The webcam preview: the test picture's light half is on the left; mirrored, on the right.
    ASSERT_TRUE(drive(camera->connect()).ok());
    webcam->pushFrame(SimulatedWebcamBackend::testPicture(QSize(1280, 720), 7));
    ASSERT_TRUE(driveUntil([&] { return !camera->latestFrame().isNull(); }));
    CameraPreview plain(camera.get(), true);
    plain.resize(480, 270);
    const QImage plainShot = Screenshot::grab(&plain);
    Screenshot::save(&plain, QStringLiteral("CameraViews/camera-preview-mirrored"));
    EXPECT_GT(qRed(plainShot.pixel(400, 135)), 150) << "the left half shows on the right";
    EXPECT_LT(qRed(plainShot.pixel(80, 135)), 120);

    // The Sony viewfinders with the simulated camera's live view.
    camera->chooseSource(Source::sony);
    ASSERT_TRUE(drive(camera->connect()).ok());
    ASSERT_TRUE(driveUntil([&] { return camera->sonyHasPreview(); }));
    FilteredCameraPreview filtered(camera.get(), true);
    filtered.resize(480, 320);
    ASSERT_TRUE(driveUntil([&] { return !filtered.frame().isNull(); }));
    camera->stopSonyPreview();   // the frame stands still while it is compared
    const QImage filteredShot = Screenshot::grab(&filtered);
    Screenshot::save(&filtered, QStringLiteral("CameraViews/filtered-preview-sony-mirrored"));
    EXPECT_LT(distance(filteredShot, filtered.frame(), true), 12);
    EXPECT_GT(distance(filteredShot, filtered.frame(), false), 2 * distance(filteredShot, filtered.frame(), true));

    CameraSurface surface(camera.get(), true);
    surface.resize(640, 420);
    surface.show();
    ASSERT_TRUE(driveUntil([&] {
        auto *view = qobject_cast<FilteredCameraPreview *>(surface.content());
        return view && !view->frame().isNull();
    }));
    EXPECT_FALSE(surface.waitingOverlayShown());
    camera->stopSonyPreview();
    Screenshot::save(&surface, QStringLiteral("CameraViews/camera-surface-sony-mirrored"));
    const auto *shown = qobject_cast<FilteredCameraPreview *>(surface.content());
    const QImage surfaceShot = Screenshot::grab(&surface);
    EXPECT_LT(distance(surfaceShot, shown->frame(), true), 12);
    EXPECT_GT(distance(surfaceShot, shown->frame(), false), 2 * distance(surfaceShot, shown->frame(), true));

    // No frame yet: the waiting overlay with the live-view status.
    drive(camera->disconnect());
    EXPECT_TRUE(surface.waitingOverlayShown());
    Screenshot::save(&surface, QStringLiteral("CameraViews/camera-surface-sony-waiting"));
}
