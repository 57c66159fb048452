// Whole sessions of the controller, headless: the Sony SDK source through the real wrapper
// and shim over the simulated camera, the simulated webcam and the fake gphoto2; then the
// viewfinders on screen (off screen).

#include "CameraServiceFixture.h"

#include "Camera/CameraPreview.h"
#include "support/Screenshot.h"

#include <QFileInfo>

#include <set>

using Source = CameraService::Source;
using namespace std::chrono_literals;

class CameraEndToEnd : public CameraServiceFixture {
protected:
    void SetUp() override
    {
        simulated = SonySdk::SimulatedCamera::standard();
        CrSDKBridge::useSdk(simulated);
        CrSDKBridge::setReleasePauseMilliseconds(10);
    }
    void TearDown() override
    {
        camera.reset();
        settle();
        tazu_sony_stop();
        CrSDKBridge::setReleasePauseMilliseconds(250);
    }

    std::shared_ptr<SonySdk::SimulatedCamera> simulated;
    std::unique_ptr<CameraService> camera;
};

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

// Every combination of the link's flags the controller announces, with its source; the ones
// the controller's map of combinations does not allow are kept as text.
class LinkWatch {
public:
    explicit LinkWatch(CameraService &camera) : m_camera(camera)
    {
        for (auto signal : {&CameraService::connectedChanged, &CameraService::connectingChanged,
                            &CameraService::reconnectingChanged, &CameraService::sonyBusyChanged,
                            &CameraService::recordingChanged, &CameraService::sourceChanged})
            QObject::connect(&camera, signal, &m_context, [this] { look(); });
        look();
    }
    std::set<int> seen() const { return m_seen; }
    QStringList impossible() const { return m_impossible; }

private:
    void look()
    {
        const CameraService::Link link = m_camera.link();
        m_seen.insert(int(link));
        if (!CameraService::isPossible(m_camera.source(), link))
            m_impossible << CameraService::title(m_camera.source()) + QStringLiteral(": 0x")
                    + QString::number(int(link), 16);
    }
    CameraService &m_camera;
    QObject m_context;
    std::set<int> m_seen;
    QStringList m_impossible;
};

} // namespace

TEST(CameraLink, TheMapOfCombinationsTellsEachSourceApart)
{
    using F = CameraService::LinkFlag;
    using L = CameraService::Link;
    const struct {
        Source source;
        L link;
        bool possible;
    } cases[] = {
        {Source::webcam, L(), true},
        {Source::webcam, F::connected | F::recording, true},
        {Source::webcam, F::connected | F::reconnecting | F::recording, true},
        {Source::webcam, L(F::recording), true},
        {Source::webcam, F::connecting | F::reconnecting, true},
        {Source::webcam, F::connected | F::sonyBusy, false},
        {Source::webcam, F::connecting | F::reconnecting | F::recording, true},
        {Source::sony, F::connecting | F::sonyBusy, true},
        {Source::sony, F::connected | F::reconnecting | F::sonyBusy, true},
        {Source::sony, L(F::reconnecting), true},
        {Source::sonyLegacy, F::connected | F::sonyBusy, true},
        {Source::sony, F::connecting | F::reconnecting, false},
        {Source::sonyLegacy, F::connecting | F::reconnecting | F::sonyBusy, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CameraService::isPossible(c.source, c.link), c.possible)
            << CameraService::title(c.source).toStdString() << " 0x" << std::hex << int(c.link);
}

TEST_F(CameraEndToEnd, SonySdkConnectStreamCaptureUnplugRecoverCapture)
{
    camera = make(true, realSDK());
    LinkWatch watch(*camera);
    camera->chooseSource(Source::sony);
    auto connected = drive(camera->connect());
    ASSERT_TRUE(connected.ok());
    ASSERT_TRUE(camera->connected()) << camera->status().toStdString();
    EXPECT_EQ(camera->status(), u"ILCE-7M4 · USB");
    EXPECT_EQ(camera->sonyProperties().size(), 6);

    int frames = 0;
    QObject::connect(camera.get(), &CameraService::sonyFrameChanged, [&] { frames += !camera->sonyFrame().isNull(); });
    ASSERT_TRUE(driveUntil([&] { return frames >= 5; }));
    EXPECT_EQ(camera->sonyPreviewStatus(), u"Live view SDK chính hãng");
    const int first = frameCounter(camera->sonyFrame());
    EXPECT_GE(first, 0);

    QTemporaryDir session;
    const QString original = session.filePath(QStringLiteral("original-01.jpg"));
    auto shot = drive(camera->capture(original));
    ASSERT_TRUE(shot.ok()) << shot.error.toStdString();
    EXPECT_FALSE(QImage(original).isNull());
    EXPECT_TRUE(QDir(inbox.path()).entryList(QDir::Files).isEmpty()) << "the delivered file left the inbox";

    simulated->unplug();
    ASSERT_TRUE(driveUntil([&] { return camera->reconnecting() || !camera->connected(); }));
    simulated->replug();
    ASSERT_TRUE(driveUntil([&] { return camera->status().endsWith(u" • đã tự kết nối lại") && camera->connected(); }, 30000))
        << camera->status().toStdString();
    frames = 0;
    ASSERT_TRUE(driveUntil([&] { return frames >= 3; }));

    auto again = drive(camera->capture(session.filePath(QStringLiteral("original-02.jpg"))));
    ASSERT_TRUE(again.ok()) << again.error.toStdString();
    EXPECT_FALSE(QImage(session.filePath(QStringLiteral("original-02.jpg"))).isNull());
    EXPECT_EQ(watch.impossible(), QStringList());
    EXPECT_GE(watch.seen().size(), 5u) << "connect, live, shot, recovery and their ends each show";
}

TEST_F(CameraEndToEnd, WebcamConnectFramesCaptureUnplugReplugCapture)
{
    camera = make();
    LinkWatch watch(*camera);
    auto connected = drive(camera->connect());
    ASSERT_TRUE(camera->connected());
    for (int i = 1; i <= 3; ++i)
        webcam->pushFrame(SimulatedWebcamBackend::testPicture(QSize(1280, 720), i));
    ASSERT_TRUE(driveUntil([&] { return !camera->latestFrame().isNull(); }));
    EXPECT_EQ(camera->latestFrame().width(), 1000);
    auto shot = drive(camera->capture());
    ASSERT_TRUE(shot.ok());

    webcam->unplug(QStringLiteral("sim-webcam-1"));
    settle();
    EXPECT_FALSE(camera->connected());
    EXPECT_EQ(drive(camera->capture()).error, u"Camera chưa sẵn sàng.");
    webcam->plug({QStringLiteral("sim-webcam-1"), QStringLiteral("Camera mô phỏng")});
    ASSERT_TRUE(driveUntil([&] { return camera->connected(); }));
    EXPECT_TRUE(drive(camera->capture()).ok());
    EXPECT_EQ(watch.impossible(), QStringList());
}

TEST_F(CameraEndToEnd, Gphoto2ConnectPreviewsCapture)
{
    gphoto2.write(QStringLiteral("capture.files"), "ARW\nJPG\n");
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sonyLegacy));
    camera = make();
    LinkWatch watch(*camera);
    ASSERT_TRUE(drive(camera->autoConnectIfConfigured()).ok());
    ASSERT_TRUE(camera->connected()) << camera->status().toStdString();
    int frames = 0;
    QObject::connect(camera.get(), &CameraService::sonyFrameChanged, [&] { ++frames; });
    ASSERT_TRUE(driveUntil([&] { return frames >= 3; }));
    EXPECT_EQ(camera->sonyPreviewStatus(), u"Preview gphoto2 • tốc độ tùy model/firmware");
    QTemporaryDir session;
    const QString original = session.filePath(QStringLiteral("original-01.jpg"));
    auto shot = drive(camera->capture(original));
    ASSERT_TRUE(shot.ok()) << shot.error.toStdString();
    EXPECT_TRUE(QFileInfo(session.filePath(QStringLiteral("original-01-sony/camera-001.ARW"))).isFile());
    frames = 0;
    ASSERT_TRUE(driveUntil([&] { return frames >= 1; })) << "the live view comes back after the shot";
    EXPECT_EQ(watch.impossible(), QStringList());
}

// --- The viewfinders -------------------------------------------------------------------------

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
    Screenshot::save(&plain, QStringLiteral("Camera/camera-preview-mirrored"));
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
    Screenshot::save(&filtered, QStringLiteral("Camera/filtered-preview-sony-mirrored"));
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
    Screenshot::save(&surface, QStringLiteral("Camera/camera-surface-sony-mirrored"));
    const auto *shown = qobject_cast<FilteredCameraPreview *>(surface.content());
    const QImage surfaceShot = Screenshot::grab(&surface);
    EXPECT_LT(distance(surfaceShot, shown->frame(), true), 12);
    EXPECT_GT(distance(surfaceShot, shown->frame(), false), 2 * distance(surfaceShot, shown->frame(), true));

    // No frame yet: the waiting overlay with the live-view status.
    drive(camera->disconnect());
    EXPECT_TRUE(surface.waitingOverlayShown());
    Screenshot::save(&surface, QStringLiteral("Camera/camera-surface-sony-waiting"));
}
