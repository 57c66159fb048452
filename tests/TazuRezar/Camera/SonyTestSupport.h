/*
 * Lets a plain test body run a coroutine: finish starts driveTask, which writes the result or the
 * failure into an Outcome, and pump turns the event loop until that Outcome is done. SonySdkTest
 * builds on this with a simulated camera, a virtual clock and a temporary folder that its wrapper
 * shares. A test that wants another camera installs it with CrSDKBridge::useSdk and then builds a
 * new wrapper with makeWrapper.
 */
#pragma once
// Runs the wrapper's tasks to their end in tests: events are pumped, virtual time is moved
// to the next sleeper whenever nothing else can happen, and a real-time limit turns a hang
// into a failure.

#include "Camera/SonySDK.h"
#include "Camera/SonyShim/CrSDKBridge.h"
#include "Camera/SonyShim/SimulatedCamera.h"
#include "RezarCore/Async.h"
#include "RezarCore/ModelsCore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>

inline int frameCounter(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return SonySdk::SimulatedCamera::frameCounter(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()));
}

template <typename T>
struct Outcome {
    // A void task has no result to store, and std::optional<void> does not compile, so a bool
    // stands for "returned normally".
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    QString error;            // a CoreError's sentence
    bool cancelled = false;   // ended with Async::Cancelled
    bool done = false;

    bool ok() const { return done && error.isEmpty() && !cancelled; }
};

template <typename T>
QCoro::Task<void> driveTask(QCoro::Task<T> task, Outcome<T> *out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value = true;
        } else {
            out->value = co_await std::move(task);
        }
    } catch (const CoreError &e) {
        out->error = e.errorDescription();
    } catch (const Async::Cancelled &) {
        out->cancelled = true;
    }
    // Reached after a result, a CoreError or a cancellation. An exception of another type skips
    // it, so pump reports such a task as one that did not end.
    out->done = true;
}

// Pumps until `out` is done; moves `time` (when given) to its next sleeper while idle.
template <typename T>
void pump(Outcome<T> &out, Async::VirtualTime *time, int limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    int idle = 0;
    while (!out.done && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (out.done)
            break;
        // With a sleeper waiting, three rounds pass with a 1 ms sleep each and the fourth moves
        // the clock. The pause gives work on other threads a chance to deliver before virtual time
        // jumps past a time-out.
        if (time && time->nextDue() && ++idle > 3) {
            time->advance(*time->nextDue());
            idle = 0;
        } else {
            QThread::msleep(1);
        }
    }
    ASSERT_TRUE(out.done) << "the task did not end";
}

template <typename T>
Outcome<T> finish(QCoro::Task<T> task, Async::VirtualTime *time = nullptr)
{
    Outcome<T> out;
    auto driver = driveTask(std::move(task), &out);
    pump(out, time);
    return out;
}

class SonySdkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        camera = SonySdk::SimulatedCamera::standard();
        CrSDKBridge::useSdk(camera);
        CrSDKBridge::setReleasePauseMilliseconds(10);
        sdk = makeWrapper();
    }

    void TearDown() override
    {
        // The wrapper goes first, since it holds pointers to this fixture's clock and counter. The
        // release pause is global to the bridge, so it is put back for later tests.
        sdk.reset();
        tazu_sony_stop();
        CrSDKBridge::setReleasePauseMilliseconds(250);
    }

    std::unique_ptr<SonySDK> makeWrapper()
    {
        SonySDK::Options options;
        options.leaseFile = runtime.filePath(QStringLiteral("tazu-sony-usb.lock"));
        options.sleeper = &time;
        options.clearPTPCameraDaemon = [this] { ++daemonReleases; };
        return std::make_unique<SonySDK>(SonySDK::makeQueue(), options);
    }

    SonyDevice firstDevice()
    {
        auto found = finish(sdk->scan(), &time);
        EXPECT_TRUE(found.ok()) << found.error.toStdString();
        // A failed or empty scan gives a default device. The empty list records no failure here,
        // so it shows up later when the test connects.
        return found.value && !found.value->isEmpty() ? found.value->first() : SonyDevice{};
    }

    QTemporaryDir runtime;
    Async::VirtualTime time;
    std::shared_ptr<SonySdk::SimulatedCamera> camera;
    std::unique_ptr<SonySDK> sdk;
    std::atomic<int> daemonReleases{0};
};
