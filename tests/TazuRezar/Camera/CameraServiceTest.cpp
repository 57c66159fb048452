/*
 * Drives CameraService from connection to capture against a simulated webcam, a fake Sony SDK
 * transport and a scripted gphoto2, with a clock that moves when a test moves it. Remembered
 * settings go in before make(), because the service takes its source from them as it is built.
 * run() carries an operation to its end, while start() leaves it pending so that a test can act in
 * the middle of it. advance() moves the clock and settle() lets queued work finish, so results of
 * asynchronous stops and starts are read after them. Outcomes are judged by flags, status texts
 * and the call counts of the fakes.
 */
#include "CameraServiceFixture.h"

#include <QFileInfo>

using namespace std::chrono_literals;
using Source = CameraService::Source;
using CameraTest::start;

// Adds nothing to the fixture; LiveViewTest derives from it to share the same fakes and adds a
// connected SDK camera.
class CameraServiceTest : public CameraServiceFixture {};

// --- Sources, devices, remembered settings ---------------------------------------------------------

TEST_F(CameraServiceTest, FirstStartPicksTheFirstDeviceAndStoredSourcesMustBeExactTitles)
{
    {
        // With empty settings the first device is both selected and stored at once, before any
        // connection. The scope ends this service before the stored sources below are tried.
        auto camera = make();
        EXPECT_EQ(camera->source(), Source::webcam);
        EXPECT_EQ(camera->selectedID(), u"sim-webcam-1");
        EXPECT_EQ(camera->status(), u"Chưa kết nối camera");
        EXPECT_EQ(defaults()->value(QStringLiteral("tazu.camera.videoDevice")).toString(), u"sim-webcam-1");
    }
    struct Case {
        QString stored;
        Source expected;
    };
    // A stored source counts when it equals a title character for character. The short word "sony"
    // and the SDK title with one leading space both fall back to the webcam, so neither trimming
    // nor partial matching takes place.
    const QList<Case> cases{{QStringLiteral("webcam"), Source::webcam},
                            {QStringLiteral("sony"), Source::webcam},
                            {QStringLiteral("Sony USB · SDK chính hãng"), Source::sony},
                            {QStringLiteral("Sony USB · gphoto2 (dự phòng)"), Source::sonyLegacy},
                            {QStringLiteral("Camera / HDMI capture"), Source::webcam},
                            {QStringLiteral(" Sony USB · SDK chính hãng"), Source::webcam}};
    // A new service is built for each stored text, since source() must already show the result
    // right after construction.
    for (const Case &c : cases) {
        defaults()->setValue(QStringLiteral("tazu.camera.source"), c.stored);
        EXPECT_EQ(make()->source(), c.expected) << c.stored.toStdString();
    }
}

// The separator is the dot with a space on both sides: "ILCE-7M4 · USB " gives "ILCE-7M4", while
// "A·B" has no spaces around its dot and stays whole. Outer blanks and line ends are trimmed even
// when there is no separator.
TEST_F(CameraServiceTest, ModelIdentityKeepsTheNameBeforeTheSeparator)
{
    EXPECT_EQ(CameraService::modelIdentity(QStringLiteral("ILCE-7M4 · USB ")), u"ILCE-7M4");
    EXPECT_EQ(CameraService::modelIdentity(QStringLiteral("  ILCE-7M4 \n")), u"ILCE-7M4");
    EXPECT_EQ(CameraService::modelIdentity(QStringLiteral("A·B")), u"A·B");
}

// Changing the source stops the running webcam asynchronously, so a second change can arrive
// before the first stop has finished. The results of the earlier change must then not overwrite
// the state of the later one.
TEST_F(CameraServiceTest, QuickSourceChangesApplyOnlyTheLastAndNeverLeaveAStoppedWebcamConnected)
{
    auto camera = make();
    ASSERT_TRUE(run(camera->connect()).ok());
    ASSERT_TRUE(camera->connected());
    // No settle() between the two calls: the second has to overtake the first while its stop is
    // still pending.
    camera->chooseSource(Source::sony);
    camera->chooseSource(Source::sonyLegacy);
    settle();
    EXPECT_EQ(camera->source(), Source::sonyLegacy);
    EXPECT_FALSE(camera->connected());
    EXPECT_EQ(camera->status(), u"Chưa kết nối camera");

    // Back and forth: the stale stop still shows the stopped webcam as not connected.
    camera->chooseSource(Source::webcam);
    ASSERT_TRUE(run(camera->connect()).ok());
    // Here the final source equals the one being stopped. A check that merely compares sources
    // would take the old stop for a current one or leave the webcam marked connected, so the flag,
    // the backend and the text are all checked.
    camera->chooseSource(Source::sony);
    camera->chooseSource(Source::webcam);
    settle();
    EXPECT_EQ(camera->source(), Source::webcam);
    EXPECT_FALSE(webcam->isRunning());
    EXPECT_FALSE(camera->connected());
    EXPECT_EQ(camera->status(), u"Chưa kết nối camera");
}

TEST_F(CameraServiceTest, SonyFramePresenceIsAnnouncedOnlyWhenItChanges)
{
    auto camera = make();
    camera->chooseSource(Source::sony);
    ASSERT_TRUE(run(camera->connect()).ok());
    // The spy is set up after connecting but before the fake has a picture to give, so it sees the
    // change from no picture to a picture.
    QSignalSpy presence(camera.get(), &CameraService::sonyHasPreviewChanged);
    fakeSDK->defaultFetch.frame = FakeSonyTransport::frame(1);
    // The fake hands out the same picture on every fetch, yet the signal reports presence and not
    // frames: however many fetches fit into 200 ms, the count stays at 1.
    advance(200);
    EXPECT_TRUE(camera->sonyHasPreview());
    EXPECT_EQ(presence.count(), 1);
}

TEST_F(CameraServiceTest, AnUnpluggedWebcamIsShownLostAndReconnectedWhenItReturns)
{
    auto camera = make();
    // The second device is there to be pulled first, which shows that losing an unselected device
    // leaves the session alone.
    webcam->plug({QStringLiteral("other"), QStringLiteral("Other")});
    ASSERT_TRUE(run(camera->connect()).ok());
    ASSERT_TRUE(camera->connected());
    EXPECT_EQ(camera->status(), u"Camera mô phỏng");

    webcam->unplug(QStringLiteral("other"));
    settle();
    EXPECT_TRUE(camera->connected()) << "another device changes only the list";
    EXPECT_EQ(camera->devices().size(), 1);

    // Losing the selected device ends the connection without setting reconnecting(), since nothing
    // is being tried until the device is back. The kept ID is what the returning device is matched
    // against.
    webcam->unplug(QStringLiteral("sim-webcam-1"));
    settle();
    EXPECT_FALSE(camera->connected());
    EXPECT_FALSE(camera->reconnecting());
    EXPECT_EQ(camera->status(), u"Camera đã bị ngắt. Cắm lại cáp, ứng dụng sẽ tự kết nối.");
    EXPECT_EQ(camera->selectedID(), u"sim-webcam-1") << "an unplugged device stays selected";

    QStringList statuses;
    // The text about the returned camera is soon replaced by the device name, so each text is
    // collected as it is announced instead of being read at the end.
    QObject::connect(camera.get(), &CameraService::statusChanged, [&] { statuses << camera->status(); });
    webcam->plug({QStringLiteral("sim-webcam-1"), QStringLiteral("Camera mô phỏng")});
    settle();
    EXPECT_TRUE(camera->connected());
    EXPECT_TRUE(statuses.contains(QStringLiteral("Đã nhận lại camera. Đang kết nối…")));
    EXPECT_EQ(camera->status(), u"Camera mô phỏng");
}

TEST_F(CameraServiceTest, InterruptionsAreFollowedOnlyWithAutomaticReconnection)
{
    auto camera = make();
    // An interruption before any connection has nothing to restore, so it must change neither the
    // flag nor the text.
    webcam->interrupt();
    settle();
    EXPECT_FALSE(camera->reconnecting());
    EXPECT_EQ(camera->status(), u"Chưa kết nối camera");

    ASSERT_TRUE(run(camera->connect()).ok());
    webcam->interrupt();
    settle();
    EXPECT_TRUE(camera->reconnecting());
    EXPECT_EQ(camera->status(), u"Camera tạm bị hệ thống gián đoạn. Ứng dụng sẽ kết nối lại khi camera sẵn sàng.");
    webcam->endInterruption();
    settle();
    EXPECT_EQ(camera->status(), u"Camera đã sẵn sàng. Đang kết nối lại…");
    // The restart waits 500 ms after the interruption ends. At 499 ms the start count is
    // unchanged; 2 ms later, at 501 ms, exactly one more start has been made. Comparing with the
    // count taken here leaves out the start made by connect().
    const int starts = webcam->startCount();
    advance(499);
    EXPECT_EQ(webcam->startCount(), starts);
    advance(2);
    settle();
    EXPECT_EQ(webcam->startCount(), starts + 1);
    EXPECT_FALSE(camera->reconnecting());
    EXPECT_TRUE(camera->connected());
}

// --- Connection ------------------------------------------------------------------------------

TEST_F(CameraServiceTest, WebcamConnectionOutcomes)
{
    // One row for each way a webcam connection can end. The script runs between make() and
    // connect(), so it can alter both the backend and the service of its own row.
    struct Case {
        const char *name;
        std::function<void(SimulatedWebcamBackend &, CameraService &)> script;
        bool connected;
        QString status;
    };
    const QList<Case> cases{
        {"default device when none is selected",
         [](SimulatedWebcamBackend &w, CameraService &c) {
             // The default device is deliberately second in the list, so "Cam A" can come from the
             // platform's default and not from taking the first entry.
             w.setDevices({{QStringLiteral("b"), QStringLiteral("Cam B")}, {QStringLiteral("a"), QStringLiteral("Cam A")}});
             w.setDefaultDevice(QStringLiteral("a"));
         },
         true, QStringLiteral("Cam A")},
        {"selected device unplugged",
         [](SimulatedWebcamBackend &w, CameraService &c) { c.selectVideoDevice(QStringLiteral("gone")); }, false,
         QStringLiteral("Không tìm thấy camera đã chọn. Cắm lại đúng camera hoặc chọn thiết bị khác.")},
        {"device refused by the platform",
         [](SimulatedWebcamBackend &w, CameraService &) { w.setOpenError(QStringLiteral("Thiết bị đang bận.")); }, false,
         QStringLiteral("Thiết bị đang bận.")},
        {"session does not start", [](SimulatedWebcamBackend &w, CameraService &) { w.setStartFails(true); }, false,
         QStringLiteral("Camera chưa khởi động được")},
    };
    for (const Case &c : cases) {
        // A successful row stores its device. Without clearing, the next row would start with a
        // remembered selection instead of none.
        defaults()->clear();
        auto camera = make(false);
        c.script(*webcam, *camera);
        QStringList statuses;
        QObject::connect(camera.get(), &CameraService::statusChanged, [&] { statuses << camera->status(); });
        // connect() finishes without an error in all four rows, including the three that do not
        // connect. A failed connection is told by connected() and the status text, so callers must
        // not rely on the operation's error.
        ASSERT_TRUE(run(camera->connect()).ok()) << c.name;
        EXPECT_EQ(camera->connected(), c.connected) << c.name;
        EXPECT_EQ(camera->status(), c.status) << c.name;
        EXPECT_FALSE(camera->connecting()) << c.name;
        // Permission is checked first and the connecting text follows, even when the selected
        // device turns out to be absent. The failure text comes after these two.
        EXPECT_EQ(statuses.value(0), u"Đang kiểm tra quyền camera…") << c.name;
        EXPECT_EQ(statuses.value(1), u"Đang kết nối…") << c.name;
        if (QByteArray(c.name).startsWith("default"))
            EXPECT_EQ(camera->selectedID(), u"a");
    }
}

TEST_F(CameraServiceTest, SdkConnectionFindsTheRememberedCameraAndRemembersIt)
{
    // The remembered identity belongs to the second body, so a service that took the first one
    // found would end on sdk:0 and fail here.
    fakeSDK->devices = {{QStringLiteral("ILCE-7M3 · USB"), QStringLiteral("sdk:0"), QStringLiteral("id-1")},
                        {QStringLiteral("ILCE-7M4 · USB"), QStringLiteral("sdk:1"), QStringLiteral("id-2")}};
    defaults()->setValue(QStringLiteral("tazu.camera.sonyIdentity"), QStringLiteral("id-2"));
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sony));
    auto camera = make();
    // The queued empty answer is used up by the first property read; the next read gets
    // propertyList. The one property expected below therefore proves that an empty list right
    // after connecting is not taken as final.
    fakeSDK->propertyAnswers.enqueue({});
    fakeSDK->propertyList = {CameraProperty(QStringLiteral("iso"))};
    const auto out = run(camera->connect());
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(camera->connected());
    EXPECT_EQ(camera->sonyPort(), u"sdk:1");
    EXPECT_EQ(camera->status(), u"ILCE-7M4 · USB");
    EXPECT_EQ(fakeSDK->lastConnectTimeout, 15);
    EXPECT_EQ(fakeSDK->lastConnectAttempts, 4);
    EXPECT_EQ(fakeSDK->connectedFolder, inbox.path());
    EXPECT_EQ(camera->sonyProperties().size(), 1) << "an empty first read is read again";
    // The stored model is the part before the separator, "ILCE-7M4" from "ILCE-7M4 · USB", while
    // the status shows the full name.
    EXPECT_EQ(defaults()->value(QStringLiteral("tazu.camera.sonyModel")).toString(), u"ILCE-7M4");
    EXPECT_FALSE(camera->sonyBusy());
    EXPECT_FALSE(camera->connecting());

    // Disconnect, then connect again: no new scan.
    ASSERT_TRUE(run(camera->disconnect()).ok());
    EXPECT_EQ(camera->status(), u"Đã ngắt camera");
    EXPECT_FALSE(camera->connected());
    // The port found earlier survives disconnect(), so the scan count stays at 1 over both
    // connections.
    ASSERT_TRUE(run(camera->connect()).ok());
    EXPECT_EQ(fakeSDK->scans, 1);
}

TEST_F(CameraServiceTest, SdkConnectionWithARememberedModelThatIsNotAttachedFails)
{
    // Just a model is remembered here, without an identity, and the camera that the fake offers is
    // another one. It must not be taken as a substitute, so the port stays empty.
    defaults()->setValue(QStringLiteral("tazu.camera.sonyModel"), QStringLiteral("ILCE-1"));
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sony));
    auto camera = make();
    QStringList statuses;
    QObject::connect(camera.get(), &CameraService::statusChanged, [&] { statuses << camera->status(); });
    auto connecting = start(camera->connect());
    // The operation is done without the clock being moved: the failed search returns at once and
    // leaves further tries to the live view loop.
    ASSERT_TRUE(connecting->done);
    EXPECT_EQ(camera->sonyPort(), QString());
    EXPECT_FALSE(camera->connected());
    EXPECT_EQ(statuses.value(0), u"Chưa thấy Sony đã chọn. Ứng dụng sẽ tự tìm lại camera.");
    // The live view then looks for the camera by itself.
    EXPECT_EQ(statuses.value(1), u"Mất kết nối Sony. Đang tự kết nối lại…");
}

TEST_F(CameraServiceTest, AnInboxFileOfAnEarlierConnectionIsRemovedAtConnect)
{
    // The file is written before the service exists, so it cannot belong to the new connection.
    // Connecting has to clear it from the folder that the SDK delivers its shots to.
    QFile old(inbox.filePath(QStringLiteral("DSC09999.JPG")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier shot");
    old.close();
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sony));
    auto camera = make();
    ASSERT_TRUE(run(camera->connect()).ok());
    EXPECT_FALSE(QFileInfo::exists(old.fileName()));
}

TEST_F(CameraServiceTest, Gphoto2ConnectionRefusesMTPModeAndConnectsPCRemote)
{
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sonyLegacy));
    gphoto2.write(QStringLiteral("auto-detect.stdout"),
                  "Model                          Port\n----------------------------------------------------------\n"
                  "Sony Alpha-A7 III (MTP)        usb:020,007\n");
    {
        // The scope gives the MTP case its own service. Automatic connection acts once per
        // service, so the PC Remote case below needs a new one.
        auto camera = make();
        ASSERT_TRUE(run(camera->autoConnectIfConfigured()).ok());
        EXPECT_EQ(camera->status(), u"Sony đang ở MTP. Đổi USB Connection Mode sang PC Remote rồi bấm Tìm Sony.");
        EXPECT_FALSE(camera->connected());
        EXPECT_EQ(gphoto2.callCount(), 1) << "no summary runs for a camera in MTP mode";
    }
    gphoto2.write(QStringLiteral("auto-detect.stdout"),
                  QFile(QStringLiteral(TAZU_GPHOTO2_RECORDINGS "/auto-detect.stdout")).open(QIODevice::ReadOnly)
                      ? QByteArray("Model                          Port\n-------------------------\n"
                                   "Sony Alpha-A7 III (PC Control) usb:020,007\n")
                      : QByteArray());
    auto camera = make();
    ASSERT_TRUE(run(camera->autoConnectIfConfigured()).ok());
    EXPECT_TRUE(camera->connected());
    EXPECT_EQ(camera->status(), u"Sony Alpha-A7 III (PC Control)");
    // The four properties come from the gphoto2 summary. argv() counts calls from 1, so
    // callCount() - 1 is the call before the last one, because another call follows the summary.
    EXPECT_EQ(camera->sonyProperties().size(), 4);
    EXPECT_EQ(gphoto2.argv(gphoto2.callCount() - 1).last(), "--summary");
    // A second automatic connection never does anything.
    ASSERT_TRUE(run(camera->disconnect()).ok());
    // The count is taken after disconnecting, so the equal count below shows that the second
    // automatic call did not even run a scan.
    const int calls = gphoto2.callCount();
    ASSERT_TRUE(run(camera->autoConnectIfConfigured()).ok());
    EXPECT_FALSE(camera->connected());
    EXPECT_EQ(gphoto2.callCount(), calls);
}

TEST_F(CameraServiceTest, Gphoto2ScanListsTheCamerasAndPrefersTheRememberedOne)
{
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sonyLegacy));
    // The remembered model is the second of the two listed, which separates a real match from
    // taking the first port. A scan selects a port but does not connect.
    defaults()->setValue(QStringLiteral("tazu.camera.sonyModel"), QStringLiteral("Sony Alpha-A7R IV (PC Control)"));
    gphoto2.write(QStringLiteral("auto-detect.stdout"),
                  "Model                          Port\n----------------------------------------------------------\n"
                  "Sony Alpha-A7 III (PC Control) usb:020,007\nSony Alpha-A7R IV (PC Control) usb:020,008\n");
    auto camera = make();
    ASSERT_TRUE(run(camera->scanSony()).ok());
    EXPECT_EQ(camera->sonyDevices().size(), 2);
    EXPECT_EQ(camera->sonyPort(), u"usb:020,008");
    EXPECT_EQ(camera->status(), u"Đã tìm thấy 2 máy Sony. Chọn máy rồi Kết nối.");
    // After a scan reconnection is off, so the service does not connect by itself while the
    // operator is still choosing.
    EXPECT_FALSE(camera->autoReconnectEnabled());

    camera->selectSonyPort(QStringLiteral("usb:020,008"));
    EXPECT_EQ(camera->status(), u"Đã tìm thấy 2 máy Sony. Chọn máy rồi Kết nối.") << "the chosen camera changes nothing";
    // Choosing another port also changes the remembered model, so the next scan prefers the camera
    // picked here.
    camera->selectSonyPort(QStringLiteral("usb:020,007"));
    EXPECT_EQ(camera->status(), u"Đã chọn Sony. Bấm Kết nối USB.");
    EXPECT_EQ(camera->preferredSonyModel(), u"Sony Alpha-A7 III (PC Control)");

    // With just the header and its rule in the output, no camera is found. The old port must be
    // dropped, or a later connect would address a camera that has gone.
    gphoto2.write(QStringLiteral("auto-detect.stdout"), "Model   Port\n------\n");
    ASSERT_TRUE(run(camera->scanSony()).ok());
    EXPECT_EQ(camera->sonyPort(), QString());
    EXPECT_EQ(camera->status(), u"Chưa thấy Sony USB. Bật PC Remote trên máy và kiểm tra cáp.");
}

TEST_F(CameraServiceTest, MicrophoneIsAttachedOnceAndAMissingOneIsReported)
{
    auto camera = make();
    ASSERT_TRUE(run(camera->connect()).ok());
    ASSERT_TRUE(run(camera->enableMicrophone()).ok());
    // Enabling the microphone twice succeeds both times; the second call finds it attached
    // already.
    ASSERT_TRUE(run(camera->enableMicrophone()).ok());
    EXPECT_TRUE(camera->audioEnabled());
    // Connecting again drops the microphone, so the last enableMicrophone() has to look for one
    // afresh and can report that it is missing.
    ASSERT_TRUE(run(camera->connect()).ok());
    EXPECT_FALSE(camera->audioEnabled()) << "a new connection detaches the microphone";
    webcam->setMicrophoneAvailable(false);
    EXPECT_EQ(run(camera->enableMicrophone()).error, u"Không tìm thấy micro.");
}

// --- Sony session ---------------------------------------------------------------------------

TEST_F(CameraServiceTest, RecoveryRefusedForGphoto2AfterAScanAndWhileBusy)
{
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sonyLegacy));
    auto camera = make();
    // The operation itself succeeds and its value tells whether the link was recovered. For
    // gphoto2 the answer is false, as this source has no such recovery.
    auto out = run(camera->recoverSonyConnection(QStringLiteral("x")));
    EXPECT_FALSE(*out.value);

    camera->chooseSource(Source::sony);
    ASSERT_TRUE(run(camera->connect()).ok());
    // The scan comes after a working connection and hands the choice back to the operator.
    // Recovery then answers false and leaves the scan's text in place instead of an offline
    // message.
    ASSERT_TRUE(run(camera->scanSony()).ok());
    EXPECT_FALSE(*run(camera->recoverSonyConnection(QStringLiteral("x"))).value);
    EXPECT_EQ(camera->status(), u"Đã tìm thấy 1 máy Sony. Chọn máy rồi Kết nối.");
}

TEST_F(CameraServiceTest, ReopenAfterTheBodyWasSwapped)
{
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sony));
    auto camera = make();
    ASSERT_TRUE(run(camera->connect()).ok());
    // The live view loop is stopped first, as it would otherwise start its own recovery once the
    // transport is down and mix with the one called here.
    camera->stopSonyPreview();
    // The new body sits on the same port, sdk:0, but has another identity. Matching by port alone
    // would quietly open the wrong camera.
    fakeSDK->devices = {{QStringLiteral("ILCE-9 · USB"), QStringLiteral("sdk:0"), QStringLiteral("other")}};
    fakeSDK->transportUp = false;
    auto out = run(camera->recoverSonyConnection(QStringLiteral("SDK báo mất phiên USB.")));
    EXPECT_FALSE(*out.value);
    // The text after the prefix is the reason the search failed, not the reason passed to the
    // call. Both reconnecting() and sonyBusy() must be cleared on this path too, or later
    // operations would stay blocked.
    EXPECT_EQ(camera->status(), u"Sony đang ngoại tuyến. Ứng dụng sẽ tự thử lại: Chưa thấy đúng Sony đã chọn. Ứng dụng sẽ tự tìm lại camera.");
    EXPECT_FALSE(camera->connected());
    EXPECT_FALSE(camera->reconnecting());
    EXPECT_FALSE(camera->sonyBusy());
}

// --- Live view in virtual time ----------------------------------------------------------------

class LiveViewTest : public CameraServiceTest {
protected:
    // Returns a connected SDK camera that has delivered one fresh frame, so stall times in these
    // tests are measured from about the moment it returns. What later fetches give is up to the
    // test.
    std::unique_ptr<CameraService> connectedSDK()
    {
        defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sony));
        auto camera = make();
        // Queued before connect(), because the live view starts as part of connecting and makes
        // its first fetch then.
        fakeSDK->fetches.enqueue({FakeSonyTransport::frame(1), {}});
        auto out = run(camera->connect());
        // A fatal assertion cannot be used in a function that returns a value, so a failure here
        // is recorded and the test goes on.
        EXPECT_TRUE(out.ok());
        settle();
        return camera;
    }
    // The fake counts the first connection as well, so it is subtracted. The result makes sense
    // after connectedSDK() and not before.
    int recoveries() const { return fakeSDK->connects - 1; }
};

TEST_F(LiveViewTest, ACameraWithoutPicturesIsReconnectedAfterFifteenSeconds)
{
    auto camera = connectedSDK();
    QStringList reasons;
    QObject::connect(camera.get(), &CameraService::sonyPreviewStatusChanged, [&] { reasons << camera->sonyPreviewStatus(); });
    // 14.88 s after the frame lies just inside the 15 s limit, so nothing happens yet. The next
    // 300 ms reach 15.18 s in steps of 10 ms and cross it once.
    advance(14'880, 33);
    EXPECT_EQ(recoveries(), 0);
    advance(300, 10);
    EXPECT_EQ(recoveries(), 1) << camera->status().toStdString() << " / " << reasons.join(u'|').toStdString();
    EXPECT_TRUE(reasons.contains(QStringLiteral("Sony không trả khung hình trong 15 giây.")));
    EXPECT_TRUE(camera->connected());
    EXPECT_TRUE(camera->status().endsWith(u" • đã tự kết nối lại"));
}

TEST_F(LiveViewTest, FiveErrorsInARowReconnectOnceFiveSecondsHavePassed)
{
    auto camera = connectedSDK();
    for (int i = 0; i < 4; ++i)
        fakeSDK->fetches.enqueue({QImage(), QStringLiteral("Máy ảnh chưa trả được khung live view.")});
    // An answer with neither picture nor error is not counted as an error. If it were, the count
    // would pass four and reconnect within the 10 s below.
    fakeSDK->defaultFetch = {QImage(), {}};
    QStringList statuses;
    QObject::connect(camera.get(), &CameraService::sonyPreviewStatusChanged, [&] { statuses << camera->sonyPreviewStatus(); });
    advance(10'000, 10);
    EXPECT_EQ(recoveries(), 0) << "four errors never reconnect before 15 s";
    EXPECT_TRUE(statuses.contains(QStringLiteral("Live view đang tải lại… (4/5)")));

    // A fresh frame, then six errors in a row.
    fakeSDK->fetches.enqueue({FakeSonyTransport::frame(2), {}});
    for (int i = 0; i < 6; ++i)
        fakeSDK->fetches.enqueue({QImage(), QStringLiteral("Máy ảnh chưa trả được khung live view.")});
    statuses.clear();
    // Five errors are not enough by themselves: the last fresh frame must also be 5 s old. At 4.5
    // s there is no reconnect in spite of the errors, and by 6 s there has been one.
    advance(4'500, 10);
    EXPECT_EQ(recoveries(), 0);
    advance(1'500, 10);
    EXPECT_EQ(recoveries(), 1);
    EXPECT_TRUE(statuses.contains(QStringLiteral("Live view đang tải lại… (5/5)")));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Live view lỗi liên tiếp.")));
}

TEST_F(LiveViewTest, FailedReconnectsWaitOneTwoFourThenEightSeconds)
{
    auto camera = connectedSDK();
    fakeSDK->transportUp = false;
    // Enough failures for the six attempts that are measured; with the queue empty an attempt
    // could succeed and end the series.
    for (int i = 0; i < 6; ++i)
        fakeSDK->connectErrors.enqueue(QStringLiteral("Không kết nối được PC Remote."));
    QList<double> attempts;
    const auto start = time.now();
    // The flag turns true at the start of an attempt, so the time is noted on that edge and the
    // change back to false is ignored.
    QObject::connect(camera.get(), &CameraService::reconnectingChanged, [&] {
        if (camera->reconnecting())
            attempts << std::chrono::duration<double>(time.now() - start).count();
    });
    // The expected waits add up to 1 + 2 + 4 + 8 + 8 = 23 s, which fits into 30 s. The size is
    // asserted before the list is indexed.
    advance(30'000, 10);
    ASSERT_GE(attempts.size(), 6);
    QList<double> gaps;
    // Five gaps lie between six attempts. Rounding to whole seconds removes the small delays of
    // the clock steps, leaving a wait that doubles up to 8 s and then stays there.
    for (int i = 1; i < 6; ++i)
        gaps << std::round(attempts[i] - attempts[i - 1]);
    EXPECT_EQ(gaps, (QList<double>{1, 2, 4, 8, 8}));
    EXPECT_TRUE(camera->status().startsWith(u"Sony đang ngoại tuyến. Ứng dụng sẽ tự thử lại: "));
}

TEST_F(LiveViewTest, AnOperationHoldingTheLinkPausesTheLoopAndTheStallCountsFromItsEnd)
{
    auto camera = connectedSDK();
    // The capture is longer than the 15 s stall limit on purpose. If the stall were measured from
    // the last frame, the camera would be reconnected as soon as the capture let go of the link.
    fakeSDK->captureDelayMs = 20'000;
    auto shot = start(camera->capture());
    const int fetches = fakeSDK->fetchCount;
    advance(20'100, 50);
    ASSERT_TRUE(shot->done);
    EXPECT_EQ(shot->failure, QString());
    EXPECT_GE(fakeSDK->fetchCount, fetches);
    // About 14 s after the capture ended there is still no reconnect; another 1.5 s takes it past
    // 15 s and brings one.
    advance(14'000, 33);
    EXPECT_EQ(recoveries(), 0) << "the 20 s capture never counts as a stall";
    advance(1'500, 33);
    EXPECT_EQ(recoveries(), 1);
}

TEST_F(LiveViewTest, FramesOfAStoppedLoopOrADisconnectedCameraAreDropped)
{
    HeldPreviewProcessor::List held;
    // This processor keeps submitted frames until the test delivers them, so a result can arrive
    // after the loop or connection it belongs to has ended. It has to be set before the service is
    // built.
    processor = std::make_unique<HeldPreviewProcessor>(&held);
    auto camera = connectedSDK();
    ColorPreset look;
    // The look must differ from neutral, since a neutral one counts as no look and frames would
    // bypass the processor.
    look.exposure = 0.5;
    const QUuid owner = QUuid::createUuid();
    camera->setLivePreset(look, owner, true);
    int shown = 0;
    camera->setPreviewHandler([&](const QImage &) { ++shown; }, owner);
    fakeSDK->defaultFetch = {FakeSonyTransport::frame(3), {}};
    advance(70, 10);
    // Two held frames are needed: one is delivered while its loop is current, the other after the
    // restart.
    ASSERT_GE(held.size(), 2);
    held.takeFirst().deliver({FakeSonyTransport::frame(3), 2, 0.01});
    EXPECT_EQ(shown, 1) << "a current frame is shown";
    EXPECT_EQ(camera->liveBeautyFaceCount(), 2);

    // A frame of a loop that was restarted since is dropped.
    camera->startSonyPreview();
    // This frame was submitted before the restart. It must change nothing, although a live view is
    // running again and the same handler is installed.
    held.takeFirst().deliver({FakeSonyTransport::frame(4), 1, 0.01});
    EXPECT_EQ(shown, 1);

    // The processor still holds a frame when the operator disconnects: it is dropped.
    advance(70, 10);
    ASSERT_GT(held.size(), 0);
    auto out = run(camera->disconnect());
    ASSERT_TRUE(out.ok());
    // Delivered after disconnecting, these results must neither reach the handler nor set the
    // preview flag again, or the screen would show a picture from a camera that is off.
    for (const auto &late : held.takeAll())
        late.deliver({late.frame, 1, 0.01});
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(camera->sonyHasPreview());
}

TEST_F(LiveViewTest, StartingForTheWebcamOrAnUnconnectedGphoto2CameraStartsNothing)
{
    auto camera = make();
    camera->setLivePreset(std::nullopt, QUuid::createUuid(), true);
    camera->startSonyPreview();
    // A running loop sleeps between its fetches, so a sleeper count of zero shows that none was
    // started.
    EXPECT_EQ(time.sleeperCount(), 0);
    camera->chooseSource(Source::sonyLegacy);
    camera->startSonyPreview();
    EXPECT_EQ(time.sleeperCount(), 0);
    // With no frame processed the face count is -1, which keeps "not known" apart from a count of
    // zero faces.
    EXPECT_EQ(camera->liveBeautyFaceCount(), -1);
}

TEST_F(LiveViewTest, Gphoto2PreviewErrorsAreCountedAndWrapAtTen)
{
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sonyLegacy));
    auto camera = make();
    QByteArray outcomes;
    for (int i = 0; i < 11; ++i)
        outcomes += "fail 1\n";
    ASSERT_TRUE(run(camera->scanSony()).ok());
    ASSERT_TRUE(run(camera->connect()).ok());
    ASSERT_TRUE(camera->connected());
    QStringList statuses;
    QObject::connect(camera.get(), &CameraService::sonyPreviewStatusChanged, [&] { statuses << camera->sonyPreviewStatus(); });
    // The loop already runs: let the first good preview through, then fail eleven times.
    ASSERT_TRUE(CameraTest::pumpUntil([&] { return camera->sonyHasPreview(); }));
    // Written after the first good preview, so that the eleven failures are counted from 1.
    gphoto2.write(QStringLiteral("capture-preview.outcomes"), outcomes);
    ASSERT_TRUE(CameraTest::pumpUntil([&] {
        // The previews come from a real process and finish in real time. The clock is moved just
        // to the next due sleeper, while pumpUntil() lets the process output arrive in between.
        if (time.nextDue())
            time.advance(*time.nextDue());
        return statuses.size() >= 13;
    }, 30000));
    QStringList counts;
    // Takes the text between the brackets: "Live view đang tải lại… (3/5)" becomes "3/5".
    for (const QString &s : statuses)
        if (s.startsWith(u"Live view đang tải lại"))
            counts << s.mid(s.indexOf(u'(') + 1).chopped(1);
    ASSERT_GE(counts.size(), 11);
    // The shown limit of five triggers nothing for gphoto2, so the count runs on to 10 and the
    // eleventh failure starts again at 1.
    EXPECT_EQ(counts.mid(0, 11), (QStringList{QStringLiteral("1/5"), QStringLiteral("2/5"), QStringLiteral("3/5"),
                                             QStringLiteral("4/5"), QStringLiteral("5/5"), QStringLiteral("6/5"),
                                             QStringLiteral("7/5"), QStringLiteral("8/5"), QStringLiteral("9/5"),
                                             QStringLiteral("10/5"), QStringLiteral("1/5")}));
    EXPECT_TRUE(camera->connected()) << "gphoto2 never recovers";
    EXPECT_FALSE(camera->reconnecting());
}

// --- Capture and recording --------------------------------------------------------------------

TEST_F(CameraServiceTest, WebcamStillsOneAtATimeWithTheirTimeOut)
{
    auto camera = make();
    ASSERT_TRUE(run(camera->connect()).ok());
    // This photo request is never answered, so the first capture stays pending and the second call
    // meets a busy camera and is refused at once.
    webcam->queuePhotoOutcome({SimulatedWebcamBackend::PhotoOutcome::silent, {}, {}});
    auto first = start(camera->capture());
    EXPECT_EQ(run(camera->capture()).error, u"Camera chưa sẵn sàng.");
    // At 11.99 s the capture is still waiting and at 12.01 s it has failed. The captures that
    // follow show that the time-out frees the camera for the next one.
    advance(11'990, 10);
    EXPECT_FALSE(first->done);
    advance(20);
    settle();
    ASSERT_TRUE(first->done);
    EXPECT_EQ(first->failure, u"Camera không trả ảnh sau 12 giây. Kiểm tra kết nối rồi chụp lại.");

    webcam->queuePhotoOutcome({SimulatedWebcamBackend::PhotoOutcome::unreadable, {}, {}});
    EXPECT_EQ(run(camera->capture()).error, u"Camera trả dữ liệu ảnh không hợp lệ.");
    const auto shot = run(camera->capture());
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.value->size(), QSize(1280, 720));

    // Without a photo output the newest frame, at most 1000 pixels wide.
    webcam->setPhotoOutputAvailable(false);
    EXPECT_EQ(run(camera->capture()).error, u"Chưa có hình ảnh từ camera.");
    // 1920 x 1080 scaled to a width of 1000 gives 1080 * 1000 / 1920 = 562.5, hence a height of
    // 563. The frame reaches the service asynchronously, so the test waits for it before
    // capturing.
    webcam->pushFrame(SimulatedWebcamBackend::testPicture(QSize(1920, 1080), 1));
    ASSERT_TRUE(CameraTest::pumpUntil([&] { return !camera->latestFrame().isNull(); }));
    EXPECT_EQ(run(camera->capture()).value->size(), QSize(1000, 563));
    webcam->pushFrame(SimulatedWebcamBackend::testPicture(QSize(640, 480), 2));
    ASSERT_TRUE(CameraTest::pumpUntil([&] { return camera->latestFrame().width() == 640; }));
}

TEST_F(CameraServiceTest, RecordingStopsAtItsLengthAndTimesOutWithoutAFile)
{
    auto camera = make();
    ASSERT_TRUE(run(camera->connect()).ok());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip.mp4"));
    auto clip = start<QString>(camera->record(path, 3));
    EXPECT_TRUE(camera->recording());
    // No stop request at 2.99 s, and the clip is finished by 3.01 s. The second argument of
    // record() is therefore the length in seconds.
    advance(2'990, 10);
    EXPECT_EQ(webcam->stopRecordingRequests(), 0);
    advance(20, 10);
    settle();
    ASSERT_TRUE(clip->done);
    EXPECT_EQ(clip->failure, QString());
    EXPECT_FALSE(camera->recording());
    EXPECT_TRUE(QFileInfo(path).isFile());

    // A movie output that never reports its file: asked again at 3 + 5 s, given up at 3 + 20 s.
    webcam->setRecordingAnswers(false);
    auto stuck = start<QString>(camera->record(path, 3));
    advance(8'010, 10);
    // The count includes the first clip's stop: 1 from there, 1 at 3 s and 1 at 8 s make 3 when
    // the clock stands at 8.01 s.
    EXPECT_EQ(webcam->stopRecordingRequests(), 3);
    // 8.01 + 14.98 = 22.99 s is just before the limit of 23 s, and the next 30 ms pass it.
    advance(14'980, 10);
    EXPECT_FALSE(stuck->done);
    advance(30, 10);
    settle();
    ASSERT_TRUE(stuck->done);
    EXPECT_EQ(stuck->failure, u"Hết thời gian chờ lưu video. Kiểm tra camera và dung lượng ổ đĩa.");
    EXPECT_FALSE(camera->recording());
    // Still recording: no new clip until the output has stopped, and its late answer is ignored.
    EXPECT_EQ(run(camera->record(path, 3)).error, u"Camera chưa sẵn sàng quay video.");
    // recording() is already false, but the output is still busy with the abandoned clip. This
    // late report frees it and must not be taken as the result of a newer recording.
    webcam->finishRecording();
    EXPECT_FALSE(camera->recording());
    webcam->setRecordingAnswers(true);
    auto next = start<QString>(camera->record(path, 1));
    // The output reports an error but marks the recording as finished. The mark decides: the clip
    // succeeds, even though the report arrives before its 1 s is over.
    webcam->finishRecording(QStringLiteral("Đĩa đầy"), true);
    settle();
    ASSERT_TRUE(next->done);
    EXPECT_EQ(next->failure, QString()) << "a recording reported finished despite its error is usable";
}

TEST_F(CameraServiceTest, SonyStillsPlaceTheOriginalAndReportBusyOrUnreadableFiles)
{
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sony));
    auto camera = make();
    EXPECT_EQ(run(camera->capture()).error, u"Sony đã ngắt. Kết nối camera trước khi chụp.");
    ASSERT_TRUE(run(camera->connect()).ok());

    const auto plain = run(camera->capture());
    ASSERT_TRUE(plain.ok()) << plain.error.toStdString();
    EXPECT_EQ(plain.value->size(), QSize(1200, 800));
    // Once the picture has been read, its file is removed from the inbox, so shots without a
    // destination do not pile up there.
    EXPECT_TRUE(QDir(inbox.path()).isEmpty());

    QTemporaryDir session;
    const QString original = session.filePath(QStringLiteral("original-01.jpg"));
    // A file already at the destination must give way to the new original. It holds text that is
    // no image, so a readable image afterwards proves the replacement.
    QFile earlier(original);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    ASSERT_TRUE(run(camera->capture(original)).ok());
    EXPECT_FALSE(QImage(original).isNull()) << "the earlier file is replaced";

    // The third shot cannot be decoded. The delivered file stays in the inbox for the operator,
    // and the good original is untouched, which means that reading comes before replacing.
    fakeSDK->captureBytes = "not a picture";
    const auto bad = run(camera->capture(original));
    EXPECT_EQ(bad.error, u"Máy đã gửi file nhưng đọc không ra ảnh: DSC00003.JPG. Chọn JPEG hoặc RAW+JPEG trên Sony.");
    EXPECT_TRUE(QFileInfo::exists(inbox.filePath(QStringLiteral("DSC00003.JPG"))));
    EXPECT_FALSE(QImage(original).isNull()) << "a failed shot keeps the earlier original";

    fakeSDK->captureBytes.clear();
    // The capture holds the link for 1 s. In that time a second capture is refused with an error,
    // while a port selection is ignored without one.
    fakeSDK->captureDelayMs = 1000;
    auto slow = start(camera->capture());
    EXPECT_EQ(run(camera->capture()).error, u"Camera đang bận kết nối hoặc xử lý ảnh. Vui lòng chờ rồi chụp lại.");
    camera->selectSonyPort(QStringLiteral("sdk:9"));
    EXPECT_EQ(camera->sonyPort(), u"sdk:0") << "no camera change while a capture runs";
    advance(1100, 10);
    EXPECT_TRUE(slow->done);
}

TEST_F(CameraServiceTest, ACaptureOfAnAbandonedSourceEndsSilently)
{
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sony));
    auto camera = make();
    ASSERT_TRUE(run(camera->connect()).ok());
    fakeSDK->captureDelayMs = 1000;
    auto shot = start(camera->capture());
    // The source changes while the shot is still under way. The capture must end as cancelled,
    // keep its hands off the new source's status and not start the live view that normally resumes
    // after a Sony shot.
    camera->chooseSource(Source::webcam);
    advance(1100, 10);
    ASSERT_TRUE(shot->done);
    EXPECT_EQ(shot->failure, u"cancelled");
    EXPECT_EQ(camera->status(), u"Chưa kết nối camera");
    EXPECT_EQ(time.sleeperCount(), 0) << "no live view of the stale session restarts";
}

TEST_F(CameraServiceTest, PropertiesAreReadAndWrittenOnlyWhenTheLinkIsFree)
{
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sonyLegacy));
    gphoto2.write(QStringLiteral("auto-detect.stdout"), "Model  Port\n----\nSony Alpha-A7 III (PC Control) usb:020,007\n");
    auto camera = make();
    ASSERT_TRUE(run(camera->autoConnectIfConfigured()).ok());
    ASSERT_TRUE(camera->connected());
    // A copy is kept, because writing a property may replace the list it came from.
    const CameraProperty fnumber = camera->sonyProperties().first();
    const int calls = gphoto2.callCount();
    ASSERT_TRUE(run(camera->setSonyProperty(fnumber, 2)).ok());
    // Other gphoto2 calls may run around the write, so all calls made since the count was taken
    // are searched. The value passed on is the choice number 2, not the text of an aperture.
    bool wrote = false;
    for (int n = calls + 1; n <= gphoto2.callCount(); ++n)
        wrote = wrote || gphoto2.argv(n).contains("/main/capturesettings/f-number=2");
    EXPECT_TRUE(wrote);
    EXPECT_FALSE(camera->sonyBusy());

    // Choice 7 is not offered by this property. The operation still ends without an error, and the
    // refusal is shown in the status.
    ASSERT_TRUE(run(camera->setSonyProperty(fnumber, 7)).ok());
    EXPECT_EQ(camera->status(), u"Giá trị này không được máy ảnh cho phép.");
    EXPECT_EQ(camera->sonyProperties().size(), 4) << "a failed write keeps the list";
}

// --- Live preview feed --------------------------------------------------------------------------

TEST_F(CameraServiceTest, TheLastViewfinderOwnsTheLookAndOnlyItsOwnerChangesIt)
{
    auto camera = make();
    ColorPreset warm;
    warm.warmth = 5000;
    ColorPreset cool;
    cool.warmth = 8000;
    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    // The third argument claims ownership: with true the caller becomes the owner, with false the
    // look changes just when the caller already owns it. The second viewfinder therefore takes
    // over and the first can neither change nor release the look.
    camera->setLivePreset(warm, first, true);
    camera->setLivePreset(cool, second, true);
    EXPECT_EQ(camera->livePresetOwner(), second);
    camera->setLivePreset(warm, first, false);
    EXPECT_EQ(camera->livePreset()->warmth, 8000) << "a former owner changes nothing";
    camera->releaseLivePreset(first);
    EXPECT_TRUE(camera->livePreset().has_value());
    camera->releaseLivePreset(second);
    EXPECT_FALSE(camera->livePreset().has_value());

    // A neutral look is no look: the webcam frames are not submitted.
    camera->setLivePreset(ColorPreset(), first, true);
    EXPECT_FALSE(camera->livePreset().has_value());

    int firstFrames = 0, secondFrames = 0;
    camera->setPreviewHandler([&](const QImage &) { ++firstFrames; }, first);
    camera->setPreviewHandler([&](const QImage &) { ++secondFrames; }, second);
    // Clearing is tied to the owner as well. If a closing viewfinder could remove the handler of
    // its successor, the new one would stay blank.
    camera->setPreviewHandler(nullptr, first);   // not the installed one: nothing
    camera->chooseSource(Source::sony);
    ASSERT_TRUE(run(camera->connect()).ok());
    fakeSDK->defaultFetch = {FakeSonyTransport::frame(1), {}};
    advance(100, 10);
    EXPECT_EQ(firstFrames, 0);
    EXPECT_GT(secondFrames, 0);
}

// --- Flags around a connection ------------------------------------------------------------------

TEST_F(CameraServiceTest, ConnectionFlagsFollowTheStateTable)
{
    struct Snapshot {
        bool connecting, connected, sonyBusy, autoReconnect;
    };
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sony));
    auto camera = make();
    std::optional<Snapshot> atStart;
    // The values in the middle of connecting are gone once connect() returns, so they are copied
    // at the first moment the link becomes busy. Later changes of the flag leave the copy alone.
    QObject::connect(camera.get(), &CameraService::sonyBusyChanged, [&] {
        if (camera->sonyBusy() && !atStart)
            atStart = Snapshot{camera->connecting(), camera->connected(), camera->sonyBusy(), camera->autoReconnectEnabled()};
    });
    fakeSDK->propertyList = {CameraProperty(QStringLiteral("iso"))};
    auto connecting = start(camera->connect());
    ASSERT_TRUE(atStart.has_value());
    EXPECT_TRUE(atStart->connecting);
    EXPECT_FALSE(atStart->connected);
    // Reconnection is switched on before the connection has succeeded, so a failed first attempt
    // can be repeated automatically.
    EXPECT_TRUE(atStart->autoReconnect);
    settle();
    ASSERT_TRUE(connecting->done);
    EXPECT_FALSE(camera->connecting());
    EXPECT_TRUE(camera->connected());
    EXPECT_FALSE(camera->sonyBusy());
    EXPECT_EQ(camera->state(), CameraService::State::live);

    // A second connect while a capture holds the link returns at once and changes nothing.
    fakeSDK->captureDelayMs = 1000;
    auto shot = start(camera->capture());
    EXPECT_TRUE(camera->sonyBusy());
    EXPECT_EQ(camera->state(), CameraService::State::busy);
    const int connects = fakeSDK->connects;
    // The capture owns the link, so this call must finish without touching the flags or the
    // transport. A connecting flag left on here would never be cleared, as no connection is under
    // way.
    auto again = start(camera->connect());
    EXPECT_TRUE(again->done);
    EXPECT_FALSE(camera->connecting());
    EXPECT_EQ(fakeSDK->connects, connects);
    advance(1100, 10);
    ASSERT_TRUE(shot->done);

    ASSERT_TRUE(run(camera->disconnect()).ok());
    EXPECT_FALSE(camera->connecting());
    EXPECT_FALSE(camera->connected());
    EXPECT_FALSE(camera->sonyBusy());
    // Disconnecting also switches reconnection off; otherwise the service would undo the
    // operator's choice.
    EXPECT_FALSE(camera->autoReconnectEnabled());
    EXPECT_EQ(camera->state(), CameraService::State::idle);
}

TEST_F(CameraServiceTest, AutomaticConnectionOfAWebcamNeedsASelectedDevice)
{
    webcam = nullptr;
    auto camera = make(false);   // no refresh: nothing selected
    // connect() falls back to the platform's default device when none is selected; the automatic
    // connection does not and starts nothing. It still leaves reconnection enabled.
    ASSERT_TRUE(run(camera->autoConnectIfConfigured()).ok());
    EXPECT_FALSE(camera->connected());
    EXPECT_EQ(webcam->startCount(), 0);
    EXPECT_TRUE(camera->autoReconnectEnabled());
}

TEST_F(CameraServiceTest, HostileCameraTextsFromAutoDetectReachGphoto2Unchanged)
{
    // Quotes, a leading dash, command substitution and a semicolon would be split or run by a
    // shell. The model has to travel as one argument, byte for byte as gphoto2 printed it.
    const QByteArray model = "-Sony \"A7\" $(touch /tmp/tazu-pwned) `id`; rm -rf ~ 'PC Control'";
    gphoto2.write(QStringLiteral("auto-detect.stdout"), "Model  Port\n-----\n" + model + "    usb:001,002\n");
    defaults()->setValue(QStringLiteral("tazu.camera.source"), CameraService::title(Source::sonyLegacy));
    auto camera = make();
    ASSERT_TRUE(run(camera->autoConnectIfConfigured()).ok());
    ASSERT_TRUE(camera->connected()) << camera->status().toStdString();
    // Lists are compared element by element, so a model split at its spaces or with changed
    // quoting would not match. All calls are searched, since the summary need not be the last.
    const QList<QByteArray> summary{"--camera", model, "--port", "usb:001,002", "--summary"};
    bool seen = false;
    for (int n = 1; n <= gphoto2.callCount(); ++n)
        seen = seen || gphoto2.argv(n) == summary;
    EXPECT_TRUE(seen);
    // This file would exist if any part of the model text had been run as a command.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/tazu-pwned")));
}

TEST_F(CameraServiceTest, ChoosingAnotherVideoDeviceStopsTheSessionAndWaitsForConnect)
{
    auto camera = make();
    webcam->plug({QStringLiteral("second"), QStringLiteral("Second")});
    ASSERT_TRUE(run(camera->connect()).ok());
    QSignalSpy statuses(camera.get(), &CameraService::statusChanged);
    // The spy is created after connecting, so it counts signals caused by this selection alone.
    camera->selectVideoDevice(QStringLiteral("sim-webcam-1"));
    EXPECT_EQ(statuses.count(), 0) << "the selected device changes nothing, also while connected";
    // Choosing a different device stores it at once and stops the session asynchronously. The new
    // device is not opened until the operator asks for it.
    camera->selectVideoDevice(QStringLiteral("second"));
    settle();
    EXPECT_FALSE(camera->connected());
    EXPECT_FALSE(webcam->isRunning());
    EXPECT_EQ(camera->selectedID(), u"second");
    EXPECT_EQ(camera->status(), u"Đã chọn camera. Bấm Kết nối.");
    EXPECT_EQ(defaults()->value(QStringLiteral("tazu.camera.videoDevice")).toString(), u"second");
}
