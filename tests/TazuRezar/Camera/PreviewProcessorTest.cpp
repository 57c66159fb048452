/*
 * Checks when the pass-through preview processor hands a frame on and when it drops one, and that
 * the webcam backend refuses a device id it does not know. The preview test submits tiny frames
 * that carry their number as their red value, so the list of delivered reds tells which ones came
 * through. Results arrive only while the test pumps events, and their age is judged by a clock
 * moved by hand. The steps share one processor, so each relies on the look left by the step
 * before.
 */
#include "Camera/PassThroughPreviewProcessor.h"
#include "Camera/QtWebcamBackend.h"
#include "CameraTestSupport.h"

#include <QObject>

using namespace std::chrono_literals;

namespace {

// A clock the test sets by hand (it moves without running any event).
struct HandClock final : Async::Clock {
    Async::TimePoint at{};
    Async::TimePoint now() const override { return at; }
    QDateTime currentDateTime() const override { return {}; }
};

ColorPreset look(double exposure)
{
    ColorPreset preset;
    preset.exposure = exposure;
    return preset;
}

// `n` must lie within 0 to 255, as it is stored in the red channel and read back with qRed().
QImage numbered(int n)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(n, 0, 0));
    return image;
}

} // namespace

TEST(PassThroughPreviewProcessor, DeliversOnlyCurrentFramesOfALookOnTheGuiThread)
{
    HandClock time;
    QObject context;
    // The processor is given pointers to both objects, so they are declared first and destroyed
    // after it.
    PassThroughPreviewProcessor processor(&context, &time);
    QList<int> delivered;
    const auto deliver = [&](const LivePreviewFrame &frame) {
        EXPECT_EQ(QThread::currentThread(), context.thread());
        EXPECT_EQ(frame.faceCount, -1);
        delivered << qRed(frame.image.pixel(0, 0));
    };

    processor.submit(numbered(1), deliver);
    // The condition is never true, so this pumps for the whole 50 ms and gives an unwanted
    // delivery time to show up.
    CameraTest::pumpUntil([] { return false; }, 50);
    EXPECT_TRUE(delivered.isEmpty()) << "no look: frames are dropped";

    processor.configure(ColorPreset(), false);
    EXPECT_FALSE(processor.hasPreset()) << "a look that changes nothing is no look";

    const ColorPreset current = look(0.5);
    processor.configure(current, false);
    processor.submit(numbered(2), deliver);
    ASSERT_TRUE(CameraTest::pumpUntil([&] { return delivered.size() == 1; }));
    EXPECT_EQ(delivered.first(), 2);

    // invalidate() drops what was submitted before it.
    processor.submit(numbered(3), deliver);
    processor.invalidate();
    CameraTest::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(delivered.size(), 1);

    // A result older than 0.75 s when it reaches the GUI thread is dropped.
    processor.submit(numbered(4), deliver);
    QThread::msleep(50);   // the queue has rendered and posted it; events not yet run
    // The frame was submitted at time 0 and is now exactly 750 ms old, so the limit itself must
    // already count as too old.
    time.at += 750ms;
    CameraTest::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(delivered.size(), 1);

    // Beauty amounts change in place without dropping work; another look restarts it.
    const quint64 generation = processor.generation();
    ColorPreset softer = current;
    softer.beauty = BeautySettings();
    processor.configure(softer, false);
    EXPECT_EQ(processor.generation(), generation);
    const ColorPreset brighter = look(0.9);
    processor.configure(brighter, false);
    // Compared with the saved value, not a fixed number, because the steps above may already have
    // moved the count.
    EXPECT_EQ(processor.generation(), generation + 1);
    processor.configure(brighter, false);
    EXPECT_EQ(processor.generation(), generation + 1) << "the same look changes nothing";
    processor.configure(brighter, true);
    EXPECT_EQ(processor.generation(), generation + 2) << "reset always restarts";
}

TEST(QtWebcamBackend, OpensNothingWhenTheDeviceIsNotThere)
{
    QtWebcamBackend backend;
    // The list depends on the machine that runs the test, so nothing is asserted about it.
    const QList<VideoDevice> devices = backend.videoDevices();
    EXPECT_FALSE(backend.isRunning());
    try {
        backend.openDevice(QStringLiteral("no-such-camera"));
        // FAIL() returns from the test, so the checks after the catch run only once the open has
        // been refused.
        FAIL() << "a missing device was opened";
    } catch (const CoreError &error) {
        EXPECT_EQ(error.errorDescription(), u"Không tìm thấy camera đã chọn. Cắm lại đúng camera hoặc chọn thiết bị khác.");
    }
    EXPECT_FALSE(backend.hasPhotoOutput());
    EXPECT_EQ(backend.capturePhoto(), -1);
    backend.clearSession();
    Q_UNUSED(devices);
}
