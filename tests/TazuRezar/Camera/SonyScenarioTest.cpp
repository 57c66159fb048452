// Whole sessions against the simulated camera, headless, driven the way the camera
// controller drives the wrapper: reconnection follows CameraRecoveryPolicy in virtual time.

#include "SonyTestSupport.h"

#include "Camera/SonyShim/SonySdkBackend.h"
#include "RezarCore/CameraRecoveryPolicy.h"

#include <QFileInfo>
#include <QImage>

using namespace SonySdk;
using namespace std::chrono_literals;

namespace {

QString scenario(const char *name)
{
    return QStringLiteral(TAZU_SOURCE_DIR "/tests/TazuRezar/Camera/scenarios/") + QString::fromLatin1(name);
}

struct Recovery {
    int connectAttempts = 0;
    int scans = 0;
    Async::Duration waited{0};
};

// Scans, finds the remembered camera and connects, waiting the policy's delay after each
// failure. `beforeRetry` runs before each wait (the operator plugs the cable back in).
QCoro::Task<SonyDevice> reconnect(SonySDK *sdk, Async::VirtualTime *time, QString identity, QString model, QString folder,
                                  Recovery *recovery, std::function<void(int)> beforeRetry)
{
    for (int attempt = 0;; ++attempt) {
        ++recovery->scans;
        const QList<SonyDevice> devices = co_await sdk->scan();
        if (const auto device = CameraRecoveryPolicy::replacement(devices, identity, model)) {
            ++recovery->connectAttempts;
            try {
                co_await sdk->connect(*device, folder, 1.0, 1);
                co_return *device;
            } catch (const CoreError &) {
            }
        }
        if (beforeRetry)
            beforeRetry(attempt);
        const Async::Duration delay = std::chrono::seconds(CameraRecoveryPolicy::retryDelaySeconds(attempt));
        recovery->waited += delay;
        co_await time->sleep(delay);
    }
}

} // namespace

TEST_F(SonySdkTest, HeadlessBoothSession)
{
    std::string why;
    camera = SimulatedCamera::fromScenarioFile(scenario("booth.json").toStdString(), &why);
    ASSERT_TRUE(camera) << why;
    CrSDKBridge::useSdk(camera);
    sdk = makeWrapper();
    const QString originals = runtime.filePath(QStringLiteral("session"));

    // Connect: the camera refuses twice, then grants the session.
    Recovery first;
    const Async::Duration start = time.elapsed();
    auto connected = finish(reconnect(sdk.get(), &time, QStringLiteral("0a4d34ff"), QString(), originals, &first, {}), &time);
    ASSERT_TRUE(connected.ok()) << connected.error.toStdString();
    EXPECT_EQ(connected.value->model, u"ILCE-7M4 · USB");
    EXPECT_EQ(first.connectAttempts, 3);
    EXPECT_EQ(first.waited, 1s + 2s);
    EXPECT_EQ(time.elapsed() - start, 3 * 300ms + 1s + 2s);

    // Live view: frames keep coming, each newer than the last.
    int last = 0;
    for (int i = 0; i < 10; ++i) {
        auto frame = finish(sdk->liveViewFrame(), &time);
        ASSERT_TRUE(frame.ok()) << frame.error.toStdString();
        ASSERT_FALSE(frame.value->isNull());
        EXPECT_EQ(frame.value->size(), QSize(640, 480));
        const int counter = frameCounter(*frame.value);
        EXPECT_GT(counter, last);
        last = counter;
    }

    // Three stills, each the camera's own new picture.
    QStringList paths;
    for (int shot = 1; shot <= 3; ++shot) {
        auto still = finish(sdk->capture(3.0), &time);
        ASSERT_TRUE(still.ok()) << still.error.toStdString();
        EXPECT_EQ(frameCounter(QImage(*still.value)), shot);
        EXPECT_FALSE(paths.contains(*still.value));
        paths.append(*still.value);
    }
    EXPECT_TRUE(QFileInfo::exists(originals + QStringLiteral("/DSC00002.ARW")));   // the RAW stays beside it

    // The cable comes out.
    camera->unplug();
    auto alive = finish(sdk->isConnected(), &time);
    ASSERT_TRUE(alive.ok());
    EXPECT_FALSE(*alive.value);
    EXPECT_TRUE(CameraRecoveryPolicy::shouldReconnect(*alive.value, 0, 0));
    EXPECT_FALSE(finish(sdk->capture(1.0), &time).ok());

    // Reconnect: nothing is found until the cable is back, after the first wait.
    ASSERT_TRUE(finish(sdk->disconnectAsync(), &time).ok());
    Recovery second;
    auto replug = [this](int attempt) {
        if (attempt == 1)
            camera->replug();
    };
    auto again = finish(reconnect(sdk.get(), &time, connected.value->identity, QString(), originals, &second, replug), &time);
    ASSERT_TRUE(again.ok()) << again.error.toStdString();
    EXPECT_EQ(second.scans, 3);
    EXPECT_EQ(second.waited, 1s + 2s);

    auto still = finish(sdk->capture(3.0), &time);
    ASSERT_TRUE(still.ok()) << still.error.toStdString();
    EXPECT_EQ(frameCounter(QImage(*still.value)), 4);

    sdk->cancelPendingCommands();
    sdk->shutdown();
    EXPECT_FALSE(camera->isOpen());
    EXPECT_TRUE(finish(sdk->liveViewFrame(), &time).cancelled);
    EXPECT_EQ(CrSDKBridge::retainedCallbacks(), 0);
}

TEST_F(SonySdkTest, ALateDeliveryNeverHandsTheGuestThePreviousShot)
{
    std::string why;
    camera = SimulatedCamera::fromScenarioFile(scenario("late-delivery.json").toStdString(), &why);
    ASSERT_TRUE(camera) << why;
    CrSDKBridge::useSdk(camera);
    sdk = makeWrapper();
    const QString originals = runtime.filePath(QStringLiteral("session"));
    const SonyDevice device = firstDevice();
    ASSERT_TRUE(finish(sdk->connect(device, originals, 1.0, 1), &time).ok());

    // The first shot times out; its file comes while the second shot waits.
    auto first = finish(sdk->capture(0.3), &time);
    EXPECT_TRUE(first.error.startsWith(u"Máy ảnh đã chụp nhưng chưa gửi file về máy tính.")) << first.error.toStdString();
    auto second = finish(sdk->capture(3.0), &time);
    ASSERT_TRUE(second.ok()) << second.error.toStdString();
    EXPECT_TRUE(second.value->endsWith(u"/DSC00002.JPG"));
    EXPECT_EQ(frameCounter(QImage(*second.value)), 2);
    EXPECT_TRUE(QFileInfo::exists(originals + QStringLiteral("/DSC00001.JPG")));   // kept, never handed out
}

TEST(SonySdkBackend, TheLoaderPicksTheSimulatedCameraAndItsScenario)
{
    qputenv("TAZU_CAMERA_BACKEND", "simulated");
    qputenv("TAZU_CAMERA_SCENARIO", scenario("booth.json").toUtf8());
    std::shared_ptr<Sdk> backend = loadBackend();
    auto simulated = std::dynamic_pointer_cast<SimulatedCamera>(backend);
    ASSERT_TRUE(simulated);
    EXPECT_TRUE(simulated->adaptersInstalled());
    CameraObjectList *list = nullptr;
    ASSERT_EQ(simulated->EnumCameraObjects(&list, 1), 0u);
    EXPECT_STREQ(list->GetCameraObjectInfo(0)->GetModel(), "ILCE-7M4");
    list->Release();

    // Without the simulator the vendor adapter is asked; it has no SDK in this build.
    qunsetenv("TAZU_CAMERA_BACKEND");
    qputenv("TAZU_RESOURCES", "/nonexistent");
    backend = loadBackend();
    EXPECT_FALSE(std::dynamic_pointer_cast<SimulatedCamera>(backend));
    EXPECT_FALSE(backend->adaptersInstalled());
    EXPECT_FALSE(backend->Init(0));
    qunsetenv("TAZU_RESOURCES");
    qunsetenv("TAZU_CAMERA_SCENARIO");
}
