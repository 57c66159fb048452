// Whole sessions of the controller, headless: the Sony SDK source through the real wrapper
// and shim over the simulated camera, the simulated webcam and the fake gphoto2. (The
// viewfinders on screen: tests/TazuRezar/CameraViews/.)

#include "CameraEndToEndFixture.h"

#include <QFileInfo>

#include <set>

using Source = CameraService::Source;
using namespace std::chrono_literals;

namespace {

// Every combination of the link's flags the controller announces, with its source; the ones
// the controller's map of combinations does not allow are kept as text.
class LinkWatch {
public:
    // The watch must not outlive the camera it refers to. Create it before the first step of a
    // session, or earlier combinations go unseen.
    explicit LinkWatch(CameraService &camera) : m_camera(camera)
    {
        // The connections belong to m_context, so they end with the watch; a camera that is closed
        // later, as in TearDown(), no longer calls into it.
        for (auto signal : {&CameraService::connectedChanged, &CameraService::connectingChanged,
                            &CameraService::reconnectingChanged, &CameraService::sonyBusyChanged,
                            &CameraService::recordingChanged, &CameraService::sourceChanged})
            QObject::connect(&camera, signal, &m_context, [this] { look(); });
        // The starting combination has no signal of its own, so it is read here once.
        look();
    }
    std::set<int> seen() const { return m_seen; }
    QStringList impossible() const { return m_impossible; }

private:
    // Reads all flags together at every signal. If two flags change one after the other with a
    // signal each, the combination in between is recorded too, and an impossible one is caught
    // even if it lasts only for that moment.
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
    // The rows show where the sources differ: sonyBusy is refused for the webcam, and connecting
    // together with reconnecting is allowed for the webcam but refused for both Sony sources, with
    // or without sonyBusy.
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
    // Without the second argument make() would use the scripted transport, and neither the wrapper
    // nor the simulated camera would take part.
    camera = make(true, realSDK());
    LinkWatch watch(*camera);
    camera->chooseSource(Source::sony);
    auto connected = drive(camera->connect());
    ASSERT_TRUE(connected.ok());
    ASSERT_TRUE(camera->connected()) << camera->status().toStdString();
    EXPECT_EQ(camera->status(), u"ILCE-7M4 · USB");
    EXPECT_EQ(camera->sonyProperties().size(), 6);

    int frames = 0;
    // The signal also counts as a change when the picture is null, so only real pictures are added
    // to the count.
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
    // The loss must be noticed before the camera is plugged in again, otherwise there might be
    // nothing to recover from. It may show as reconnecting or as no longer connected, so either
    // ends the wait.
    ASSERT_TRUE(driveUntil([&] { return camera->reconnecting() || !camera->connected(); }));
    simulated->replug();
    // The status suffix proves that the controller recovered by itself, as the test does not call
    // connect() again. The limit is real time in milliseconds; the pauses between attempts run on
    // virtual time, which driveUntil() moves ahead when idle.
    ASSERT_TRUE(driveUntil([&] { return camera->status().endsWith(u" • đã tự kết nối lại") && camera->connected(); }, 30000))
        << camera->status().toStdString();
    // Counting restarts, so that frames from before the unplugging cannot satisfy the wait.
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
    // Pushed frames reach latestFrame() asynchronously through the preview processor, so the test
    // waits for one before it looks at the size: 1280 px wide going in, 1000 px coming out.
    ASSERT_TRUE(driveUntil([&] { return !camera->latestFrame().isNull(); }));
    EXPECT_EQ(camera->latestFrame().width(), 1000);
    auto shot = drive(camera->capture());
    ASSERT_TRUE(shot.ok());

    webcam->unplug(QStringLiteral("sim-webcam-1"));
    settle();
    EXPECT_FALSE(camera->connected());
    // A capture without a camera ends at once with an error; it does not wait for the camera to
    // return.
    EXPECT_EQ(drive(camera->capture()).error, u"Camera chưa sẵn sàng.");
    // The same identifier comes back, and the controller must connect to it on its own before the
    // next capture.
    webcam->plug({QStringLiteral("sim-webcam-1"), QStringLiteral("Camera mô phỏng")});
    ASSERT_TRUE(driveUntil([&] { return camera->connected(); }));
    EXPECT_TRUE(drive(camera->capture()).ok());
    EXPECT_EQ(watch.impossible(), QStringList());
}

TEST_F(CameraEndToEnd, Gphoto2ConnectPreviewsCapture)
{
    // The fake program will deliver two files for one shot, a raw file and then a JPEG.
    gphoto2.write(QStringLiteral("capture.files"), "ARW\nJPG\n");
    // The saved source has to be in the defaults before make(), because autoConnectIfConfigured()
    // relies on it and the test never calls chooseSource(). make() opens the same settings file.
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
    // The raw file is kept beside the original in a folder named after it: original-01.jpg gives
    // original-01-sony.
    EXPECT_TRUE(QFileInfo(session.filePath(QStringLiteral("original-01-sony/camera-001.ARW"))).isFile());
    // Set back to zero so that only a frame arriving after the shot counts.
    frames = 0;
    ASSERT_TRUE(driveUntil([&] { return frames >= 1; })) << "the live view comes back after the shot";
    EXPECT_EQ(watch.impossible(), QStringList());
}

// --- The viewfinders -------------------------------------------------------------------------
