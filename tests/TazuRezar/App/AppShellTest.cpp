// Start-up switches, the launch intro's end reasons on virtual time, the release check
// against the local gateway, and the workspace rules and page texts.

#include "App/AppIntro.h"
#include "App/AppSwitches.h"
#include "App/RootController.h"
#include "App/UpdateChecker.h"
#include "App/WorkspaceModels.h"

#include "DesignSystem/StudioDesignTheme.h"
#include "RezarCore/ModelsEventSettings.h"
#include "Store/UserDefaults.h"

#include "../Sharing/CloudTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>

using namespace CloudTest;

namespace {

// A switch counts only as a whole argument in its exact case. A value joined with "=" or capital
// letters leave it without effect, and its place among the arguments does not matter.
TEST(AppSwitches, MatchWholeArgumentsExactly)
{
    EXPECT_TRUE(AppSwitches::restoresSession({QStringLiteral("TazuRezar")}));
    EXPECT_FALSE(AppSwitches::restoresSession({QStringLiteral("x"), QStringLiteral("--sign-in-proof")}));
    EXPECT_TRUE(AppSwitches::restoresSession({QStringLiteral("--sign-in-proof=1")}));
    EXPECT_TRUE(AppSwitches::restoresSession({QStringLiteral("--SIGN-IN-PROOF")}));
    EXPECT_TRUE(AppSwitches::restoresSession({QStringLiteral("--data-dir"), QStringLiteral("/tmp/x")}));
    // "--self-test" keeps the services off but restores the session.
    EXPECT_TRUE(AppSwitches::restoresSession({QStringLiteral("--self-test")}));
    EXPECT_FALSE(AppSwitches::startsBackgroundServices({QStringLiteral("--self-test")}));
    // Session restore and background services have separate lists. This switch is only in the
    // first, and "--self-test" only in the second, so each must be looked up in its own.
    EXPECT_TRUE(AppSwitches::startsBackgroundServices({QStringLiteral("--album-sync-test")}));
    EXPECT_FALSE(AppSwitches::restoresSession({QStringLiteral("--album-sync-test")}));
    // The sizes are fixed here so that a switch added to or dropped from either list has to be
    // weighed in this test too.
    EXPECT_EQ(AppSwitches::sessionRestoreOff().size(), 9);
    EXPECT_EQ(AppSwitches::backgroundServicesOff().size(), 10);
}

// An accepted address gives nullopt and becomes the process-wide gateway; a refused one gives a
// value and leaves the gateway as it was.
TEST(AppSwitches, GatewayURLIsHTTPSOrLoopback)
{
    // Kept because the calls below change a setting that other tests in the process read.
    const QString before = cloudGatewayBaseURL();
    QProcessEnvironment environment;
    // Plain http passes here only because the host is loopback; the same scheme with a public host
    // is among the refused ones below.
    environment.insert(QStringLiteral("TAZU_GATEWAY_URL"), QStringLiteral("http://127.0.0.1:8790"));
    EXPECT_EQ(AppSwitches::applyGatewayURL({}, environment), std::nullopt);
    EXPECT_EQ(cloudGatewayBaseURL(), QStringLiteral("http://127.0.0.1:8790"));
    // The command line wins over the environment.
    EXPECT_EQ(AppSwitches::applyGatewayURL({QStringLiteral("--gateway-url"), QStringLiteral("https://nuvo.example.org/")},
                                           environment),
              std::nullopt);
    // The slash at the end is dropped, so paths can be appended without doubling it.
    EXPECT_EQ(cloudGatewayBaseURL(), QStringLiteral("https://nuvo.example.org"));
    // In turn: http off loopback, a foreign scheme even on loopback, a user and password, a path,
    // and text that is no address. After each one the address accepted before must still stand.
    for (const char *refused : {"http://nuvo.example.org", "ftp://127.0.0.1", "https://u:p@x.org", "https://x.org/path", "nonsense"}) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(AppSwitches::applyGatewayURL({QStringLiteral("--gateway-url"), QString::fromUtf8(refused)}, {}));
        EXPECT_EQ(cloudGatewayBaseURL(), QStringLiteral("https://nuvo.example.org"));
    }
    // New events and the gateway test follow the setting.
    EXPECT_EQ(EventSettings().cloudURL, QStringLiteral("https://nuvo.example.org"));
    // Capitals in the host and a path after it do not matter for the match, but a leading space
    // does: the text is not trimmed first.
    EXPECT_TRUE(RezarStore::isNuvoGateway(QStringLiteral("https://NUVO.example.org/x")));
    EXPECT_FALSE(RezarStore::isNuvoGateway(QStringLiteral(" https://nuvo.example.org")));
    setCloudGatewayBaseURL(before);
    EXPECT_EQ(AppVersion::shortVersion().isEmpty(), false);
}

// ---- Intro

struct HeldPlayback final : IntroPlayback {
    using IntroPlayback::IntroPlayback;
    // Follows play() and stop(). Nothing here ends the playback by itself, so a test has to emit
    // ended() or failed(), or let the watchdog run out.
    bool playing = false;
    void play() override { playing = true; }
    void stop() override { playing = false; }
};

// Gives each test an intro on virtual time, with a playback it can steer by hand in place of a
// video player.
struct IntroTest : ::testing::Test {
    // Declared before the controller, which is built on it and so must also be destroyed before
    // it.
    Async::VirtualTime time;
    AppIntroController intro{time};
    QTemporaryDir folder;
    // Null until the intro asks the factory for a playback. It belongs to the parent it was
    // created with, so the test never deletes it.
    HeldPlayback *playback = nullptr;
    QString video;

    void SetUp() override
    {
        video = folder.filePath(QStringLiteral("intro.mp4"));
        QFile file(video);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte will do: the file has to exist for the intro to start, but the held playback
        // never reads it.
        file.write("x");
        intro.setPlaybackFactory([this](const QString &, QObject *parent) {
            playback = new HeldPlayback(parent);
            return playback;
        });
    }
    void TearDown() override
    {
        // Cancels a watchdog that may still be waiting. After a test whose intro has already ended
        // this changes nothing, as the first reason stays.
        intro.finish(AppIntroController::EndReason::skipped);
        time.settle();   // the cancelled watchdog wakes and ends
    }
};

TEST_F(IntroTest, EndReasons)
{
    using R = AppIntroController::EndReason;
    {
        AppIntroController reduced(time);
        // The video exists, so only the reduced motion flag can be what ends this one.
        reduced.start(QSize(1360, 900), true, video);
        EXPECT_EQ(reduced.endReason(), R::reducedMotion);
        EXPECT_FALSE(reduced.isPresenting());
    }
    {
        AppIntroController missing(time);
        // Motion is allowed here but the file is absent, which gives a different reason from the
        // case above.
        missing.start(QSize(1360, 900), false, folder.filePath(QStringLiteral("none.mp4")));
        EXPECT_EQ(missing.endReason(), R::unavailable);
    }
    intro.start(QSize(1360, 900), false, video);
    ASSERT_TRUE(playback);
    EXPECT_TRUE(playback->playing);
    EXPECT_TRUE(intro.isPresenting());
    // The watchdog fires at 9000 ms: at 8999 the intro still shows, and one more millisecond ends
    // it.
    time.advance(Async::Duration(8999));
    EXPECT_TRUE(intro.isPresenting());
    time.advance(Async::Duration(1));
    EXPECT_EQ(intro.endReason(), R::timeout);
    // Only the first end counts; a later start does nothing.
    intro.finish(R::skipped);
    EXPECT_EQ(intro.endReason(), R::timeout);
    intro.start(QSize(1360, 900), false, video);
    EXPECT_FALSE(intro.isPresenting());
}

// Covers the ends that come before the watchdog, and checks that its later wake-up cannot replace
// their reason.
TEST_F(IntroTest, PlayThroughFailureAndSkipEndItBeforeTheWatchdog)
{
    using R = AppIntroController::EndReason;
    intro.start(QSize(900, 1360), false, video);
    Q_EMIT playback->ended();
    EXPECT_EQ(intro.endReason(), R::completed);
    time.settle();   // the cancelled watchdog wakes through a posted event
    EXPECT_EQ(time.sleeperCount(), 0);
    // Goes past the 9000 ms limit; a watchdog left alive would have fired by now.
    time.advance(Async::Duration(10000));
    EXPECT_EQ(intro.endReason(), R::completed);

    AppIntroController failing(time);
    HeldPlayback *second = nullptr;
    // The assignment is also the returned value, so the test keeps hold of the playback the
    // controller receives.
    failing.setPlaybackFactory([&](const QString &, QObject *parent) { return second = new HeldPlayback(parent); });
    failing.start(QSize(100, 100), false, video);
    Q_EMIT second->failed();
    EXPECT_EQ(failing.endReason(), R::failed);

    AppIntroController skipped(time);
    // Ended before it ever started: the later start must neither show the intro nor change the
    // reason.
    skipped.finish(R::skipped);
    skipped.start(QSize(100, 100), false, video);
    EXPECT_EQ(skipped.endReason(), R::skipped);
}

// Here the view starts the intro and picks the video itself, so the file has to lie where the
// resources are looked up.
TEST_F(IntroTest, ReducedMotionSwitchedOnWhileItPlaysEndsIt)
{
    QDir(folder.path()).mkpath(QStringLiteral("Brand"));
    QFile::copy(video, folder.filePath(QStringLiteral("Brand/IntroLandscape.mp4")));
    qputenv("TAZU_RESOURCES", folder.path().toUtf8());
    // Set before the view is shown; with reduced motion on, the intro would end at once and there
    // would be nothing to interrupt.
    qApp->setProperty(StudioMotion::reduceMotionProperty, false);
    {
        // The inner block destroys the view before the property and the resource folder are put
        // back.
        AppIntroView view(&intro);
        view.resize(1360, 900);
        view.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(playback);
        EXPECT_TRUE(playback->playing);
        // Qt delivers the property change to the application object inside setProperty, so the
        // result can be checked without a turn of the event loop.
        qApp->setProperty(StudioMotion::reduceMotionProperty, true);
        EXPECT_EQ(intro.endReason(), AppIntroController::EndReason::reducedMotion);
        EXPECT_FALSE(intro.isPresenting());
    }
    // An invalid QVariant removes the dynamic property altogether, rather than leaving it false
    // for later tests.
    qApp->setProperty(StudioMotion::reduceMotionProperty, QVariant());
    qunsetenv("TAZU_RESOURCES");
}

TEST(IntroResource, PicksTheVideoByOrientation)
{
    QTemporaryDir resources;
    QDir(resources.path()).mkpath(QStringLiteral("Brand"));
    // Empty files are enough, since only the choice of name is tested.
    for (const char *name : {"Brand/IntroPortrait.mp4", "Brand/IntroLandscape.mp4"}) {
        QFile file(resources.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    qputenv("TAZU_RESOURCES", resources.path().toUtf8());
    Async::VirtualTime time;
    // Portrait is chosen only when the height exceeds the width, so the 800 by 800 square falls to
    // landscape.
    for (const auto &[size, expected] : {std::pair{QSize(1360, 900), "IntroLandscape.mp4"},
                                         std::pair{QSize(900, 1360), "IntroPortrait.mp4"},
                                         std::pair{QSize(800, 800), "IntroLandscape.mp4"}}) {
        AppIntroController intro(time);
        intro.setPlaybackFactory([](const QString &, QObject *parent) { return new HeldPlayback(parent); });
        // No path is passed, which makes the controller look in the resources by the given size.
        intro.start(size, false);
        EXPECT_TRUE(intro.chosenFile().endsWith(QString::fromUtf8(expected))) << intro.chosenFile().toStdString();
        // Each controller lives for one pass while the virtual time is shared, so its watchdog is
        // cancelled and allowed to end before the next one starts.
        intro.finish(AppIntroController::EndReason::skipped);
        time.settle();
    }
    qunsetenv("TAZU_RESOURCES");
}

// ---- Release check

struct UpdateTest : CloudFixture {
    Async::VirtualTime time;
    std::unique_ptr<UpdateChecker> checker;
    // The path under which the tests queue special answers and count requests; it must equal the
    // one manifestURL() builds.
    const QString manifestPath = QStringLiteral("/downloads/version-macos.json");

    void SetUp() override
    {
        CloudFixture::SetUp();
        // The skipped version is kept in the user defaults, beyond the life of a checker. One left
        // from an earlier test would hide 1.2 from automatic checks.
        UserDefaults::open()->remove(QStringLiteral("tazu.update.skipped"));
        checker = std::make_unique<UpdateChecker>(time);
    }
    // Waits until the check is over, so the outcome can be read right after the call. The default
    // version is older than the 1.2 the tests offer.
    void check(bool manual, const QString &version = QStringLiteral("1.0"))
    {
        QCoro::waitFor(checker->check(gateway.baseURL(), version, manual));
    }
    static QJsonObject manifest(const QString &version)
    {
        return {{QStringLiteral("version"), version}, {QStringLiteral("notes"), QStringLiteral("Sửa lỗi")},
                {QStringLiteral("downloadURL"), QStringLiteral("https://nuvo.example.org/tai")}};
    }
};

TEST(ManifestURL, TrimsAndDropsOneSlash)
{
    EXPECT_EQ(UpdateChecker::manifestURL(QStringLiteral("  https://a.vn/ \n"))->toString(),
              QStringLiteral("https://a.vn/downloads/version-macos.json"));
    EXPECT_EQ(UpdateChecker::manifestURL(QStringLiteral("https://a.vn//"))->toString(),
              QStringLiteral("https://a.vn//downloads/version-macos.json"));
    EXPECT_EQ(UpdateChecker::manifestURL(QString())->toString(),
              cloudGatewayBaseURL() + QStringLiteral("/downloads/version-macos.json"));
}

// The steps share one checker and build on each other: the release found in the second must
// survive the failures after it and vanish only when a check succeeds without a newer one.
TEST_F(UpdateTest, OutcomesAndTheirMessages)
{
    // 404: the manual message names the address; nothing offered.
    check(true);
    EXPECT_EQ(checker->message(), QStringLiteral("Máy chủ trả về mã 404. Chưa có file phiên bản tại ") + gateway.baseURL()
                                      + QStringLiteral("/downloads/version-macos.json."));
    gateway.setManifest(manifest(QStringLiteral("1.2")));
    check(true);
    ASSERT_TRUE(checker->available());
    EXPECT_EQ(checker->available()->version, QStringLiteral("1.2"));
    EXPECT_EQ(checker->message(), QStringLiteral("Đã có bản 1.2."));
    // A failure keeps what was offered.
    gateway.enqueue(manifestPath, LocalGateway::Answer::json(200, QJsonObject{{QStringLiteral("version"), QStringLiteral("2")}}));
    check(true);
    EXPECT_TRUE(checker->message()->startsWith(QStringLiteral("Không kiểm tra được: ")));
    EXPECT_TRUE(checker->available());
    // Two dropped connections are queued so that a repeated request meets one as well, instead of
    // getting the good manifest set above.
    gateway.enqueue(manifestPath, LocalGateway::Answer::dropped());
    gateway.enqueue(manifestPath, LocalGateway::Answer::dropped());
    check(true);
    EXPECT_TRUE(checker->message()->startsWith(QStringLiteral("Không kiểm tra được: ")));
    EXPECT_TRUE(checker->available());
    // Not newer: nothing offered.
    check(true, QStringLiteral("1.2.0"));
    EXPECT_FALSE(checker->available());
    EXPECT_EQ(checker->message(), QStringLiteral("Đang dùng bản mới nhất (1.2.0)."));
    EXPECT_FALSE(checker->checking());
}

// Follows three things across the checks: the requests that reached the gateway, the version on
// offer, and the skip kept in the user defaults.
TEST_F(UpdateTest, AutomaticChecksAreThrottledAndRespectTheSkip)
{
    gateway.setManifest(manifest(QStringLiteral("1.2")));
    check(false);
    EXPECT_TRUE(checker->available());
    EXPECT_FALSE(checker->message());   // automatic checks leave no message
    checker->skip(*checker->available());
    EXPECT_FALSE(checker->available());
    EXPECT_EQ(UserDefaults::open()->value(QStringLiteral("tazu.update.skipped")).toString(), QStringLiteral("1.2"));

    // Automatic checks are six hours apart. 5 × 60 + 59 is 359 minutes, so this check sends
    // nothing and the count stays at 1; the one at 360 minutes goes out.
    time.advance(std::chrono::minutes(5 * 60 + 59));
    check(false);
    EXPECT_EQ(gateway.requests(manifestPath).size(), 1);
    time.advance(std::chrono::minutes(1));
    check(false);
    EXPECT_EQ(gateway.requests(manifestPath).size(), 2);
    EXPECT_FALSE(checker->available());   // the skipped version
    check(true);                          // manual: always sent, offers it again
    EXPECT_EQ(gateway.requests(manifestPath).size(), 3);
    EXPECT_TRUE(checker->available());
}

TEST(DownloadPage, OnlyWebAddressesWithAHostAreOpened)
{
    UpdateChecker checker;
    QList<QUrl> opened;
    // The opener only collects addresses, so no browser starts and the test can count what would
    // have been opened.
    checker.setOpener([&](const QUrl &url) { opened.append(url); });
    AppRelease release{QStringLiteral("2"), {}, QStringLiteral("https://nuvo.example.org/tai"), {}, {}};
    EXPECT_TRUE(checker.openDownloadPage(release));
    // The same release is tried with a local file, a script, an address without a host, plain text
    // and a relative path. The list must still hold just the first, good address at the end.
    for (const char *bad : {"file:///etc/passwd", "javascript:alert(1)", "https://", "not a url", "/relative"}) {
        release.downloadURL = QString::fromUtf8(bad);
        EXPECT_FALSE(checker.openDownloadPage(release)) << bad;
    }
    EXPECT_EQ(opened.size(), 1);
}

// ---- Workspace

struct WorkspaceTest : ::testing::Test {
    QTemporaryDir root;
    // Built on the folder above it, so the folder must be declared first and outlive the store.
    RezarStore store{root.path(), false, std::nullopt, StoreServices{}, QStringList()};
    // Changes the current event on a copy of the library and stores the whole of it, so the store
    // sees every edit as a library change.
    void edit(const std::function<void(RezarEvent &)> &change)
    {
        Library library = store.library();
        change(library.events[store.eventIndex()]);
        store.setLibrary(library);
    }
};

// The flags are tested in order: the first beats all the others, either of the next two means
// connecting, even with the last one set, and only then does the last decide between ready and not
// connected.
TEST(CameraStatus, FirstMatchingRowWins)
{
    using Workspace::cameraStatus;
    EXPECT_EQ(cameraStatus(true, true, false, true).text, QStringLiteral("Đang mô phỏng"));
    EXPECT_EQ(cameraStatus(true, false, false, false).color, Theme::accent());
    EXPECT_EQ(cameraStatus(false, true, false, true).text, QStringLiteral("Đang nối camera"));
    EXPECT_EQ(cameraStatus(false, false, true, true).text, QStringLiteral("Đang nối camera"));
    EXPECT_EQ(cameraStatus(false, false, false, true), (Workspace::CameraStatus{QStringLiteral("Camera sẵn sàng"), Theme::green()}));
    EXPECT_EQ(cameraStatus(false, false, false, false), (Workspace::CameraStatus{QStringLiteral("Chưa nối camera"), Theme::muted()}));
}

// Each refusal is set up to have one cause: first no capture mode, then a mode but no frame with a
// slot. A store with its default event then opens.
TEST_F(WorkspaceTest, OpeningTheBoothNeedsAFrameWithASlotAndACaptureMode)
{
    edit([](RezarEvent &event) { event.settings.enabledModes.clear(); });
    EXPECT_FALSE(Workspace::launch(store));
    EXPECT_EQ(store.error(), Workspace::launchRefusal());
    EXPECT_FALSE(store.rezarOpen());
    // The error is cleared so that the next refusal has to set it anew; otherwise the old text
    // would satisfy the check.
    store.setError(std::nullopt);
    edit([](RezarEvent &event) {
        event.settings.enabledModes = {CaptureMode::photo};
        // Every frame loses both its slots and its canvas, so no slot can be found in either
        // place.
        for (FrameTemplate &frame : event.templates) {
            frame.slots.clear();
            frame.canvas.reset();
        }
    });
    EXPECT_FALSE(Workspace::launch(store));
    EXPECT_EQ(store.error(), Workspace::launchRefusal());
    store.setError(std::nullopt);
    RezarStore fresh(QTemporaryDir().path(), false, std::nullopt, StoreServices{}, QStringList());
    EXPECT_TRUE(Workspace::launch(fresh));
    EXPECT_TRUE(fresh.rezarOpen());
}

TEST_F(WorkspaceTest, ChoosingAnEventSavesEvenWhenItIsCurrent)
{
    store.newEvent(QStringLiteral("Tiệc cưới"), {}, Timestamp(), {}, {}, {}, true);
    const QUuid first = store.library().events[0].id;
    store.selectEvent(first);
    EXPECT_EQ(store.currentEvent().id, first);
    // With the file gone, finding it again after the second call proves that choosing the current
    // event really wrote the library.
    QFile::remove(store.libraryPath());
    store.selectEvent(first);
    EXPECT_TRUE(QFile::exists(store.libraryPath()));
}

// Takes one event from untouched to ready and builds the model afresh at each stage, since a model
// is a picture of the store at that moment.
TEST_F(WorkspaceTest, StartPageStates)
{
    // Fresh event: not linked, frames without QR, no camera.
    StartHereModel model = StartHereModel::make(store, {});
    ASSERT_EQ(model.steps.size(), 4);
    EXPECT_FALSE(model.steps[0].done);
    EXPECT_EQ(model.steps[0].buttons[0].title, QStringLiteral("Tạo dự án mới"));
    EXPECT_EQ(model.steps[0].buttons[0].action, StartHereModel::Action::newEvent);
    EXPECT_EQ(model.steps[1].buttons[0].title, QStringLiteral("Mở Máy ảnh"));
    EXPECT_TRUE(model.steps[1].buttons[0].primary);
    // The two are the unlinked project and the missing camera. A frame without a QR code is not
    // counted, as the next stage shows: the booth can be opened there without one.
    EXPECT_EQ(model.steps[3].state, QStringLiteral("Còn 2 việc ở trên chưa xong."));
    EXPECT_FALSE(model.steps[3].buttons[0].enabled);
    EXPECT_EQ(model.deliveryPill, QStringLiteral("Chưa có đường nhận ảnh"));

    // Linked, camera connected, one enabled frame without QR.
    edit([](RezarEvent &event) {
        event.settings.slug = QStringLiteral("tiec");
        event.settings.localSharingEnabled = true;
        // Only the first frame stays enabled and it loses its canvas, so the text counts 1 frame
        // and finds no QR code.
        for (qsizetype i = 0; i < event.templates.size(); ++i)
            event.templates[i].enabled = i == 0;
        event.templates[0].canvas.reset();
    });
    model = StartHereModel::make(store, {true, QStringLiteral("Sony đã nối")});
    EXPECT_TRUE(model.steps[0].done);
    EXPECT_EQ(model.steps[0].state, QStringLiteral("Album: ") + RezarStore::masterAlbumURL(store.currentEvent()));
    EXPECT_EQ(model.steps[0].buttons[0].title, QStringLiteral("Đổi sang dự án khác"));
    EXPECT_EQ(model.steps[1].state, QStringLiteral("Sony đã nối"));
    EXPECT_EQ(model.steps[2].state, QStringLiteral("1 khung đang bật nhưng chưa khung nào in mã QR"));
    EXPECT_EQ(model.steps[2].buttons[0].title, QStringLiteral("Mở Khung ảnh"));
    EXPECT_EQ(model.steps[3].state, QStringLiteral("Đủ ba bước, mở booth được rồi."));
    EXPECT_TRUE(model.steps[3].buttons[0].enabled);
    EXPECT_EQ(model.deliveryPill, QStringLiteral("Đã có đường nhận ảnh"));

    // A visible QR layer on an enabled frame's canvas.
    edit([](RezarEvent &event) {
        // A second frame is enabled and given a QR layer. The count becomes 2, and one frame with
        // a code is enough for the step to be done.
        event.templates[1].enabled = true;
        FrameCanvas canvas;
        FrameLayer photo;
        photo.kind = FrameLayerKind::photo;
        FrameLayer qr;
        qr.kind = FrameLayerKind::qr;
        canvas.layers = {photo, qr};
        event.templates[1].canvas = canvas;
    });
    model = StartHereModel::make(store, {true, QStringLiteral("Sony đã nối")});
    EXPECT_TRUE(model.qrOnPrint);
    EXPECT_TRUE(model.steps[2].done);
    EXPECT_EQ(model.steps[2].state, QStringLiteral("2 khung đang bật, đã có khung in kèm mã QR"));
    EXPECT_EQ(model.steps[2].buttons[0].title, QStringLiteral("Xem trang Khung ảnh"));
    EXPECT_FALSE(model.steps[3].done);
}

// Compares the figures of an untouched event with those after sessions, paper and settings have
// been filled in.
TEST_F(WorkspaceTest, OverviewFiguresOfTheCurrentEvent)
{
    DashboardModel model = DashboardModel::make(store, {});
    EXPECT_EQ(model.metrics[0].value, 0);
    EXPECT_EQ(model.albumFooter, QStringLiteral("0 lượt chụp trong sự kiện này"));
    EXPECT_EQ(model.status, QStringLiteral("Còn 2 việc trước khi mở booth: dự án trên web."));
    EXPECT_EQ(model.primaryTitle, QStringLiteral("Xem bốn bước"));
    EXPECT_EQ(model.metrics[3].title, QStringLiteral("Khung ảnh"));
    EXPECT_EQ(model.metrics[0].help, QStringLiteral("Mở album"));
    EXPECT_EQ(model.rows[3].detail, QStringLiteral("Chọn máy in và kiểm tra khổ giấy"));
    EXPECT_FALSE(model.rows[3].ready);
    EXPECT_TRUE(model.rows[4].ready);

    const QUuid eventID = store.currentEvent().id;
    for (int i = 0; i < 5; ++i) {
        SessionRecord record;
        record.id = QUuid::createUuid();
        // The fifth session is the newest of all but belongs elsewhere. It must be missing from
        // the count of 4, from the print sum 0 + 1 + 2 + 3 = 6 and from the newest three.
        record.eventID = i == 4 ? QUuid::createUuid() : eventID;   // one of another event
        record.createdAt = Timestamp(1000.0 + i);
        record.printJobs = i;
        if (i == 1)
            record.shareURL = QString();   // empty still counts
        // Read again on each pass, so the sessions appended before are kept.
        Library library = store.library();
        library.sessions.append(record);
        store.setLibrary(library);
    }
    edit([](RezarEvent &event) {
        // Tracking paper turns the fourth figure from frames into sheets left. The limit lies
        // between 13, which is still ready, and 12, checked at the end, which asks for new paper.
        event.settings.trackPaper = true;
        event.settings.paperRemaining = 13;
        event.settings.slug = QStringLiteral("tiec");
        event.settings.primaryPrinter = QStringLiteral("DNP");
    });
    // No camera is passed to the model below, yet everything counts as done: the demo setting
    // takes its place.
    store.setDemo(true);
    model = DashboardModel::make(store, {});
    EXPECT_EQ(model.metrics[0].value, 4);
    EXPECT_EQ(model.metrics[1].value, 0 + 1 + 2 + 3);
    EXPECT_EQ(model.metrics[2].value, 1);
    EXPECT_EQ(model.metrics[3].title, QStringLiteral("Giấy còn lại"));
    EXPECT_EQ(model.metrics[3].detail, QStringLiteral("Sẵn sàng để in"));
    ASSERT_EQ(model.latest.size(), 3);
    EXPECT_EQ(model.latest[0].printJobs, 3);   // newest first
    EXPECT_TRUE(model.allDone);
    EXPECT_EQ(model.status, QStringLiteral("Chọn khung yêu thích, sẵn sàng đón những nụ cười."));
    EXPECT_EQ(model.primaryTitle, QStringLiteral("Bắt đầu đón khách"));
    EXPECT_EQ(model.ghostTitle, QStringLiteral("Thiết lập sự kiện"));
    edit([](RezarEvent &event) { event.settings.paperRemaining = 12; });
    EXPECT_EQ(DashboardModel::make(store, {}).metrics[3].detail, QStringLiteral("Chuẩn bị thay giấy"));
}

// The overview's newest sessions are the album's first three: newest first, sessions of the
// same time in stored order, other events left out, whatever order the library keeps them in.
TEST_F(WorkspaceTest, OverviewShowsTheAlbumsThreeNewestSessions)
{
    const QUuid eventID = store.currentEvent().id;
    // The numbers are creation times in stored order. {5, 1, 4, 2, 3} must give 5, 4, 3; the last
    // list has four sessions at time 9, of which the first three stored must appear. Two lists
    // hold fewer than three sessions.
    const QList<QList<double>> orders{
        {5, 1, 4, 2, 3},
        {1, 2, 3, 4, 5},
        {3, 3, 1, 3, 2},   // three of the same time
        {2, 2},
        {7},
        {4, 9, 9, 1, 9, 9, 0},
    };
    for (const QList<double> &times : orders) {
        Library library = store.library();
        // Emptied so that each order is tested alone, without sessions from the one before.
        library.sessions.clear();
        for (qsizetype i = 0; i < times.size(); ++i) {
            SessionRecord record;
            record.id = QUuid::createUuid();
            record.eventID = eventID;
            record.createdAt = Timestamp(times[i]);
            library.sessions.append(record);
            // Time 100 is later than any in the lists, so a session of another event that slipped
            // through would come first and be noticed.
            SessionRecord other = record;   // a newer one of another event
            other.id = QUuid::createUuid();
            other.eventID = QUuid::createUuid();
            other.createdAt = Timestamp(100.0);
            library.sessions.append(other);
        }
        store.setLibrary(library);
        const DashboardModel model = DashboardModel::make(store, {});
        const QList<SessionRecord> album = store.sessions();
        ASSERT_EQ(model.latest.size(), std::min<qsizetype>(3, album.size()));
        for (qsizetype i = 0; i < model.latest.size(); ++i)
            EXPECT_EQ(model.latest[i].id, album[i].id) << "session " << i << " of " << times.size();
        // The library holds twice as many sessions as the list has times; only the half belonging
        // to the current event counts.
        EXPECT_EQ(model.metrics[0].value, times.size());
    }
}

} // namespace
