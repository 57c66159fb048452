/*
 * Runs the Sony SDK wrapper against a simulated camera, from taking the lease and starting the SDK
 * through scan, connect, live view, capture and properties to cancellation and shutdown. Calls
 * that can simply be awaited go through finish() with the test's virtual clock; tests that must
 * act while a call is under way use driveTask() and pump() with an Outcome. Failures, shots and
 * frames are scripted on the camera beforehand, and its call log shows how far a request really
 * got. Many error texts are compared word for word, so a change of wording fails here.
 */
#include "SonyTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <pthread.h>

using namespace SonySdk;
using namespace std::chrono_literals;

namespace {

const QString anotherInstanceText =
    QStringLiteral("Một bản TAZU REZAR khác đang sử dụng Sony USB. Đóng kết nối ở bản đó rồi thử lại.");
const QString invalidCameraText = QStringLiteral("Máy ảnh không hợp lệ. Bấm Tìm Sony rồi chọn lại.");
const QString notGrantedText = QStringLiteral(
    "Hết giờ chờ máy ảnh cấp phiên PC Remote. Thường là đang có một bản TAZU REZAR khác mở sẵn và giữ máy ảnh — đóng "
    "bớt chỉ còn một bản. (mã SDK 0x8208)");

int countCalls(const SimulatedCamera &camera, const std::string &function)
{
    // The log is copied into a local first, so begin() and end() belong to the same list even if
    // the queue's thread adds calls meanwhile.
    const auto calls = camera.calls();
    return int(std::count_if(calls.begin(), calls.end(), [&](const auto &c) { return c.function == function; }));
}

} // namespace

// ---------------------------------------------------------------------------------------
// The lease and the start

TEST_F(SonySdkTest, OnlyOneInstanceDrivesTheCamera)
{
    ASSERT_FALSE(firstDevice().port.isEmpty());
    EXPECT_EQ(camera->initCount(), 1);

    // This wrapper lives in the same process, so the lease has to hold between wrappers and not
    // just between processes.
    std::unique_ptr<SonySDK> second = makeWrapper();
    auto refused = finish(second->scan(), &time);
    EXPECT_EQ(refused.error, anotherInstanceText);
    auto refusedConnect = finish(second->connect(SonyDevice{QString(), QStringLiteral("sdk:0"), QString()}, QString(), 1, 1), &time);
    EXPECT_EQ(refusedConnect.error, anotherInstanceText);
    EXPECT_EQ(camera->initCount(), 1);   // the second never started the SDK

    // Another process holding the lock counts the same.
    auto released = finish(sdk->disconnectAsync(), &time);
    // The lease must be free before the outside holder starts: `flock -n` gives up at once on a
    // locked file, and the test would then run without a holder.
    ASSERT_TRUE(released.ok());
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("-n"), QStringLiteral("-o"), runtime.filePath(QStringLiteral("tazu-sony-usb.lock")),
                                           QStringLiteral("sleep"), QStringLiteral("3")});
    ASSERT_TRUE(holder.waitForStarted());
    // waitForStarted() tells only that the process runs; the pause gives it time to take the lock.
    QThread::msleep(300);
    EXPECT_EQ(finish(sdk->scan(), &time).error, anotherInstanceText);
    // `-o` keeps the lock's descriptor out of the sleep process, so killing flock frees the lock
    // even if sleep is still running.
    holder.kill();
    holder.waitForFinished();

    // Once the holder lets go, the lease can be taken; the SDK is not started again.
    auto again = finish(second->scan(), &time);
    EXPECT_TRUE(again.ok()) << again.error.toStdString();
    EXPECT_EQ(camera->initCount(), 1);
    EXPECT_TRUE(QFileInfo::exists(runtime.filePath(QStringLiteral("tazu-sony-usb.lock"))));   // never deleted
}

TEST_F(SonySdkTest, StartFailures)
{
    SonySDK::Options options;
    // The parent folders do not exist, so the lock file cannot be made. That has its own text,
    // apart from the one for a lease held by another instance.
    options.leaseFile = runtime.filePath(QStringLiteral("missing/folder/tazu-sony-usb.lock"));
    options.sleeper = &time;
    SonySDK unopenable(SonySDK::makeQueue(), options);
    EXPECT_EQ(finish(unopenable.scan(), &time).error, QStringLiteral("Không mở được quyền sử dụng Sony USB."));

    camera->setAdaptersInstalled(false);
    EXPECT_EQ(finish(sdk->scan(), &time).error,
              QStringLiteral("Thiếu thư mục CrAdapter trong ứng dụng. Dựng lại bằng scripts/build."));
    // The adapters are checked before the SDK is started, hence no start is counted. The failure
    // is not remembered: the same wrapper tries afresh in each step below.
    EXPECT_EQ(camera->initCount(), 0);
    camera->setAdaptersInstalled(true);
    camera->setFailInit(true);
    EXPECT_EQ(finish(sdk->scan(), &time).error, QStringLiteral("Không nạp được Sony Camera Remote SDK."));
    camera->setFailInit(false);
    // The start works now, so the scan gets as far as listing the cameras and reports the code of
    // that step.
    camera->setEnumFailure(0x8002);
    EXPECT_EQ(finish(sdk->scan(), &time).error, QStringLiteral("Không quét được máy ảnh Sony. (mã SDK 0x8002)"));
}

// ---------------------------------------------------------------------------------------
// Scan and connect

TEST_F(SonySdkTest, ScanListsUsbCamerasOnly)
{
    camera->setCameras({
        {"ILCE-7M4", "USB", "", {0x0A, 0xFF}},
        {"ZV-E10", "Network", "net-id", {}},
        {"A1", std::string(40, 'U'), "a1-id", {}},   // type too long to read: counts as USB
        {std::string(200, 'M'), "USB", "", {}},        // model too long to read: left out
        {"A7C", "usb-c", "a7c", {}},
    });
    auto found = finish(sdk->scan(), &time);
    ASSERT_TRUE(found.ok()) << found.error.toStdString();
    EXPECT_EQ(camera->lastEnumerationTime(), 5);
    // A port holds the camera's place in the SDK's own list, gaps included: with entries 1 and 3
    // left out, the others stay sdk:0, sdk:2 and sdk:4. An empty id is replaced by its raw bytes
    // in hex, so 0x0A 0xFF becomes 0aff. The type is matched without regard to case but shown as
    // the camera gave it.
    const QList<SonyDevice> expected = {
        {QStringLiteral("ILCE-7M4 · USB"), QStringLiteral("sdk:0"), QStringLiteral("0aff")},
        {QStringLiteral("A1 · USB"), QStringLiteral("sdk:2"), QStringLiteral("a1-id")},
        {QStringLiteral("A7C · usb-c"), QStringLiteral("sdk:4"), QStringLiteral("a7c")},
    };
    EXPECT_EQ(*found.value, expected);

    camera->setCameras({});
    found = finish(sdk->scan(), &time);
    // No camera at all is a successful scan with an empty list, not an error.
    ASSERT_TRUE(found.ok());
    EXPECT_TRUE(found.value->isEmpty());
}

TEST_F(SonySdkTest, ConnectRefusesPortsThatAreNotSdkIndices)
{
    // In turn: no digits, a letter, a sign, trailing text, another prefix, a number beyond 32 bits
    // and an empty port. Each is refused before an attempt begins, so neither Connect nor the
    // daemon hook is reached.
    for (const char *port : {"sdk:", "sdk:a", "sdk:-1", "sdk:1x", "usb:001,002", "sdk:99999999999", ""}) {
        auto out = finish(sdk->connect(SonyDevice{QStringLiteral("ILCE-7M4"), QString::fromLatin1(port), QString()},
                                       QString(), 1, 3),
                          &time);
        EXPECT_EQ(out.error, invalidCameraText) << port;
    }
    EXPECT_EQ(countCalls(*camera, "Connect"), 0);
    EXPECT_EQ(daemonReleases, 0);
}

TEST_F(SonySdkTest, ConnectAttemptsWithTheirPausesInVirtualTime)
{
    const SonyDevice device = firstDevice();
    struct Case {
        int attempts;
        int failures;
        bool connected;
        int calls;
        Async::Duration elapsed;
    };
    // Zero attempts still make one. Each attempt costs 300 ms, and 1500 ms pass between two
    // attempts but not after the last: four failures take 4 * 300 + 3 * 1500 = 5700 ms, and
    // success on the third try takes 900 + 3000 = 3900 ms.
    const Case cases[] = {
        {0, 0, true, 1, 300ms},
        {0, 1, false, 1, 300ms},
        {4, 4, false, 4, 4 * 300ms + 3 * 1500ms},
        {4, 2, true, 3, 3 * 300ms + 2 * 1500ms},
    };
    for (const Case &c : cases) {
        // With nothing queued the camera connects, so scripting the failures is enough: the
        // attempt after them succeeds.
        for (int i = 0; i < c.failures; ++i)
            camera->queueConnect({ConnectOutcome::Kind::disconnected, 0x8208, 0});
        camera->clearCalls();
        daemonReleases = 0;
        // The virtual clock runs on from case to case, so the time is measured as a difference.
        const Async::Duration before = time.elapsed();
        auto out = finish(sdk->connect(device, QString(), 1.0, c.attempts), &time);
        EXPECT_EQ(out.ok(), c.connected) << out.error.toStdString();
        if (!c.connected) {
            EXPECT_EQ(out.error, notGrantedText);   // the last attempt's own text
        }
        EXPECT_EQ(countCalls(*camera, "Connect"), c.calls);
        EXPECT_EQ(daemonReleases, c.calls);
        EXPECT_EQ(time.elapsed() - before, c.elapsed);
        finish(sdk->disconnectAsync(), &time);
    }
}

TEST_F(SonySdkTest, TheCameraDaemonHookRunsOnTheQueueBeforeEachAttempt)
{
    std::string threadName;
    SonySDK::Options options;
    options.leaseFile = runtime.filePath(QStringLiteral("other.lock"));
    options.sleeper = &time;
    // The hook writes `threadName` on the queue's thread. The test reads it only after finish()
    // has seen the connect end.
    options.clearPTPCameraDaemon = [&] {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
    };
    sdk = std::make_unique<SonySDK>(SonySDK::makeQueue(), options);
    const SonyDevice device = firstDevice();
    ASSERT_TRUE(finish(sdk->connect(device, QString(), 1.0, 1), &time).ok());
    // Linux keeps at most 15 characters of a thread name; these 13 come back whole.
    EXPECT_EQ(threadName, "tazu.sony-sdk");
}

TEST_F(SonySdkTest, ConnectSetsTheSaveFolder)
{
    const SonyDevice device = firstDevice();
    const QString nested = runtime.filePath(QStringLiteral("event/session-1/originals"));
    auto out = finish(sdk->connect(device, nested, 1.0, 1), &time);
    ASSERT_TRUE(out.ok()) << out.error.toStdString();
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_EQ(camera->saveFolder(), nested.toStdString());

    auto shot = finish(sdk->capture(2.0), &time);
    ASSERT_TRUE(shot.ok()) << shot.error.toStdString();
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(*shot.value).canonicalPath(), QFileInfo(nested).canonicalFilePath());

    // A folder the camera refuses: the camera is closed again, the shim's text reported.
    camera->setSaveInfoFailure(0x8204);
    out = finish(sdk->connect(device, nested, 1.0, 1), &time);
    EXPECT_EQ(out.error, QStringLiteral("Không đặt được thư mục lưu ảnh trên máy ảnh. (mã SDK 0x8204)"));
    EXPECT_FALSE(camera->isOpen());
    // A folder that cannot be made.
    camera->setSaveInfoFailure(0);
    // An ordinary file stands where a parent folder is needed, so making the path fails whatever
    // rights the user has.
    QFile blocker(runtime.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    out = finish(sdk->connect(device, runtime.filePath(QStringLiteral("file/sub")), 1.0, 1), &time);
    EXPECT_FALSE(out.error.isEmpty());
    EXPECT_FALSE(camera->isOpen());
}

// ---------------------------------------------------------------------------------------
// Cancellation and shutdown

TEST_F(SonySdkTest, CancellingPendingCommandsEndsARunningConnectAfterItsAttempt)
{
    const SonyDevice device = firstDevice();
    camera->queueConnect({ConnectOutcome::Kind::connected, 0, 300});
    Outcome<void> out;
    auto driver = driveTask(sdk->connect(device, QString(), 2.0, 3), &out);
    // Until the first attempt waits for the camera on the queue.
    for (int i = 0; i < 2000 && countCalls(*camera, "Connect") < 1; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // The wrapper's pauses run on the virtual clock, so the attempt reaches Connect only if
        // the clock is moved to whatever is due next. The real 1 ms sleep lets the queue's thread
        // work.
        if (time.nextDue())
            time.advance(*time.nextDue());
        QThread::msleep(1);
    }
    ASSERT_EQ(countCalls(*camera, "Connect"), 1);
    sdk->cancelPendingCommands();
    pump(out, &time);
    EXPECT_TRUE(out.cancelled);
    // Three attempts were allowed and the first one even connected, yet the cancel still wins and
    // no second Connect follows.
    EXPECT_EQ(countCalls(*camera, "Connect"), 1);
    EXPECT_FALSE(camera->isOpen());   // it had connected: closed again

    // Calls made afterwards are not affected.
    EXPECT_TRUE(finish(sdk->connect(device, QString(), 2.0, 1), &time).ok());
}

TEST_F(SonySdkTest, CancellingDropsQueuedCallsOnly)
{
    const SonyDevice device = firstDevice();
    ASSERT_TRUE(finish(sdk->connect(device, QString(), 1.0, 1), &time).ok());
    ShotScript slow;
    slow.deliveryDelayMs = 300;
    camera->queueShot(slow);

    Outcome<QString> shot;
    Outcome<bool> connected;
    Outcome<QImage> frame;
    // The calls run one after another on a single queue. The slow shot occupies it, so the two
    // calls behind it are still waiting when the cancel comes.
    auto d1 = driveTask(sdk->capture(3.0), &shot);
    auto d2 = driveTask(sdk->isConnected(), &connected);
    auto d3 = driveTask(sdk->liveViewFrame(), &frame);
    // Gives the queue time to begin the capture. If the cancel came before that, the capture would
    // be dropped like the other two.
    QThread::msleep(50);
    sdk->cancelPendingCommands();
    Outcome<bool> later;
    // Made after the cancel, so it keeps its place behind the shot and gets a real answer.
    auto d4 = driveTask(sdk->isConnected(), &later);
    pump(shot, &time);
    pump(connected, &time);
    pump(frame, &time);
    pump(later, &time);
    EXPECT_TRUE(shot.ok()) << shot.error.toStdString();   // it was running: not interrupted
    EXPECT_TRUE(connected.cancelled);
    EXPECT_TRUE(frame.cancelled);
    ASSERT_TRUE(later.ok());
    EXPECT_TRUE(*later.value);
}

TEST_F(SonySdkTest, TheCallersOwnTokenDropsItsCall)
{
    Async::CancellationToken token;
    token.cancel();
    EXPECT_TRUE(finish(sdk->scan(token), &time).cancelled);
    // Checked before firstDevice() starts the SDK, so the 0 shows that the cancelled scan never
    // reached it.
    EXPECT_EQ(camera->initCount(), 0);

    // Cancelled while an attempt runs: no further attempt.
    const SonyDevice device = firstDevice();
    // Enough failures for all five attempts, so nothing but the token can stop the retries.
    for (int i = 0; i < 5; ++i)
        camera->queueConnect({ConnectOutcome::Kind::disconnected, 0x8208, 0});
    Async::CancellationToken during;
    Outcome<void> out;
    auto driver = driveTask(sdk->connect(device, QString(), 1.0, 5, during), &out);
    for (int i = 0; i < 200 && countCalls(*camera, "Connect") < 1; ++i) {
        // Small steps end the loop soon after the first Connect, before the 1500 ms pause ahead of
        // a second attempt has passed.
        time.advance(100ms);
        QThread::msleep(5);
    }
    during.cancel();
    pump(out, &time);
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(countCalls(*camera, "Connect"), 1);
}

TEST_F(SonySdkTest, AfterShutdownEveryCallEndsCancelled)
{
    const SonyDevice device = firstDevice();
    ASSERT_TRUE(finish(sdk->connect(device, QString(), 1.0, 1), &time).ok());
    sdk->cancelPendingCommands();
    sdk->shutdown();
    // shutdown() is a plain call, not a task: the SDK has already been released when it returns.
    EXPECT_EQ(countCalls(*camera, "Release"), 1);
    EXPECT_TRUE(finish(sdk->scan(), &time).cancelled);
    EXPECT_TRUE(finish(sdk->isConnected(), &time).cancelled);
    EXPECT_TRUE(finish(sdk->liveViewFrame(), &time).cancelled);
    EXPECT_TRUE(finish(sdk->capture(1.0), &time).cancelled);
    EXPECT_TRUE(finish(sdk->connect(device, QString(), 1.0, 1), &time).cancelled);
    camera->clearCalls();
    // Disconnecting is the exception: it ends normally and does not touch the camera, so it can
    // still be called after shutdown.
    EXPECT_TRUE(finish(sdk->disconnectAsync(), &time).ok());
    EXPECT_TRUE(camera->calls().empty());
    // The lease went with it.
    std::unique_ptr<SonySDK> next = makeWrapper();
    EXPECT_TRUE(finish(next->scan(), &time).ok());
}

// ---------------------------------------------------------------------------------------
// Live view, capture and properties

TEST_F(SonySdkTest, LiveViewFrames)
{
    const SonyDevice device = firstDevice();
    camera->setLiveView(320, 240, 48 * 1024);
    ASSERT_TRUE(finish(sdk->connect(device, QString(), 1.0, 1), &time).ok());
    auto frame = finish(sdk->liveViewFrame(), &time);
    ASSERT_TRUE(frame.ok()) << frame.error.toStdString();
    EXPECT_EQ(frame.value->size(), QSize(320, 240));

    struct Case {
        FrameEvent event;
        bool image;
        QString error;
    };
    // A picture that is not ready or has zero size is no error: the call succeeds with a null
    // image. The last case shows that an ordinary frame still comes through after the failures.
    const Case cases[] = {
        {FrameEvent::notReady, false, {}},
        {FrameEvent::zeroSize, false, {}},
        {FrameEvent::oversize, false, QStringLiteral("Khung live view lớn hơn bộ đệm.")},
        {FrameEvent::error, false, QStringLiteral("Máy ảnh chưa trả được khung live view. (mã SDK 0x8202)")},
        {FrameEvent::infoError, false, QStringLiteral("Không đọc được trạng thái live view. (mã SDK 0x8202)")},
        {FrameEvent::frame, true, {}},
    };
    for (const Case &c : cases) {
        camera->queueFrames(c.event);
        auto out = finish(sdk->liveViewFrame(), &time);
        EXPECT_EQ(out.error, c.error);
        // An outcome holds an image only when the call succeeded, so it is not read in the error
        // cases.
        if (c.error.isEmpty()) {
            EXPECT_EQ(!out.value->isNull(), c.image);
        }
    }
}

TEST_F(SonySdkTest, CaptureAndItsFallbackText)
{
    // A save folder so deep that the delivered path does not fit the 1,024-byte buffer.
    QString deep = runtime.path();
    // Many short folder names are used because Linux limits one name to 255 bytes but a whole path
    // to 4096. Each round adds 37 characters, so the loop ends at 1136 at most.
    while (deep.size() < 1100)
        deep += QStringLiteral("/abcdefghijklmnopqrstuvwxyz0123456789");
    const SonyDevice device = firstDevice();
    ASSERT_TRUE(finish(sdk->connect(device, deep, 1.0, 1), &time).ok());
    auto shot = finish(sdk->capture(2.0), &time);
    EXPECT_EQ(shot.error, QStringLiteral("Máy ảnh chưa gửi ảnh về máy tính."));

    // Connecting again without a disconnect is allowed and moves the save folder.
    ASSERT_TRUE(finish(sdk->connect(device, runtime.filePath(QStringLiteral("shots")), 1.0, 1), &time).ok());
    shot = finish(sdk->capture(2.0), &time);
    ASSERT_TRUE(shot.ok()) << shot.error.toStdString();
    // The shot into the deep folder was taken and numbered although its path could not be
    // returned, so this one is 00002.
    EXPECT_TRUE(shot.value->endsWith(u"/shots/DSC00002.JPG"));
    // A RAW file alone does not count as the delivered picture, so the capture waits out its 0.3
    // seconds and fails. Only the start of the text is compared, leaving room for more after it.
    ShotScript rawOnly;
    rawOnly.files = ShotScript::Files::rawOnly;
    camera->queueShot(rawOnly);
    shot = finish(sdk->capture(0.3), &time);
    EXPECT_TRUE(shot.error.startsWith(u"Máy ảnh đã chụp nhưng chưa gửi file về máy tính."));
}

TEST_F(SonySdkTest, PropertiesAndSettingThem)
{
    const SonyDevice device = firstDevice();
    // The camera has been found but not connected, which is reported as an error and not as an
    // empty list.
    EXPECT_EQ(finish(sdk->properties(), &time).error, QStringLiteral("Máy ảnh chưa kết nối."));
    ASSERT_TRUE(finish(sdk->connect(device, QString(), 1.0, 1), &time).ok());
    auto props = finish(sdk->properties(), &time);
    ASSERT_TRUE(props.ok());
    ASSERT_EQ(props.value->size(), 6);
    EXPECT_EQ((*props.value)[1].label, u"Khẩu độ");
    EXPECT_EQ((*props.value)[1].current, u"f/2.8");

    EXPECT_TRUE(finish(sdk->setProperty(PropertyCodes::fNumber, 560), &time).ok());
    // The raw number reaches the camera as given, unlike the display text that properties()
    // returns.
    EXPECT_EQ(camera->propertyValue(PropertyCodes::fNumber), 560u);
    SimulatedProperty locked;
    locked.code = PropertyCodes::iso;
    locked.valueType = 3;
    // The camera itself refuses the change, so its SDK code ends up in the text.
    locked.setFails = 0x8403;
    camera->setProperty(locked);
    EXPECT_EQ(finish(sdk->setProperty(PropertyCodes::iso, 400), &time).error,
              QStringLiteral("Máy ảnh từ chối đổi thông số. (mã SDK 0x8403)"));
}

TEST_F(SonySdkTest, ALostCameraIsReportedAsNotConnected)
{
    // qInstallMessageHandler() takes a plain function pointer, so the lambda cannot capture; it
    // can reach the list only because that is static. A static list outlives the test, so it is
    // cleared for repeated runs.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (type == QtCriticalMsg && QByteArray(context.category) == "net.tazu.rezar.SonyUSB")
            messages.append(text);
    });
    const SonyDevice device = firstDevice();
    ASSERT_TRUE(finish(sdk->connect(device, QString(), 1.0, 1), &time).ok());
    EXPECT_TRUE(*finish(sdk->isConnected(), &time).value);
    camera->unplug();
    auto after = finish(sdk->isConnected(), &time);
    // Put back before the checks below, so that a failed ASSERT_TRUE there does not leave this
    // handler in place.
    qInstallMessageHandler(previous);
    ASSERT_TRUE(after.ok());
    // A lost camera is an ordinary answer of false, not a failed call.
    EXPECT_FALSE(*after.value);
    // Exactly one message is expected, with the code in decimal: 33287 is 0x8207 in the hex form
    // that the error texts use.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Transport disconnected; SDK code=33287")});
}
