// The simulated booth's webcam: the backend makeWebcamBackend() gives with
// TAZU_CAMERA_BACKEND=simulated films the bundle's picture of two guests, live, and records
// real films of its frames.

#include "Beauty/Beauty.h"
#include "Camera/SimulatedWebcamBackend.h"
#include "Imaging/ImagingVideo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

namespace {

bool runUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class SimulatedWebcam : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("TAZU_RESOURCES", TAZU_SOURCE_DIR "/Resources");
        qputenv("TAZU_CAMERA_BACKEND", "simulated");
        backend = makeWebcamBackend();
        webcam = dynamic_cast<SimulatedWebcamBackend *>(backend.get());
        ASSERT_TRUE(webcam);
        backend->setFrameHandler([this](const QImage &frame) {
            QMutexLocker locker(&lock);
            frames.append(frame);
        });
        backend->openDevice(backend->defaultVideoDevice());
        ASSERT_TRUE(QCoro::waitFor(backend->start()));
    }
    void TearDown() override
    {
        backend.reset();
        qunsetenv("TAZU_RESOURCES");
        qunsetenv("TAZU_CAMERA_BACKEND");
    }
    qsizetype received()
    {
        QMutexLocker locker(&lock);
        return frames.size();
    }

    std::unique_ptr<WebcamBackend> backend;
    SimulatedWebcamBackend *webcam = nullptr;
    QMutex lock;
    QList<QImage> frames;
};

} // namespace

TEST_F(SimulatedWebcam, TheBoothsWebcamFilmsTwoGuestsMoving)
{
    ASSERT_TRUE(runUntil([&] { return received() >= 15; }, 10000)) << received();
    const QImage first = frames.first();
    const QImage later = frames.last();
    EXPECT_EQ(first.size(), QSize(1280, 720));
    EXPECT_NE(first, later);   // a live picture, not a still
    const BeautyAnalysis faces = BeautyEngine::analyze(later, false);
    EXPECT_FALSE(faces.failed);
    EXPECT_GE(faces.faces.size(), 2);

    // A still shows the guests as well.
    QSignalSpy stills(backend.get(), &WebcamBackend::photoFinished);
    backend->capturePhoto();
    ASSERT_TRUE(stills.wait(5000));
    const QImage still = stills.first().at(1).value<QImage>();
    EXPECT_GE(BeautyEngine::analyze(still, false).faces.size(), 2);
}

TEST_F(SimulatedWebcam, ARecordingIsAFilmOfTheFramesOrADamagedFileWhenScripted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(runUntil([&] { return received() >= 2; }, 10000));
    QSignalSpy finished(backend.get(), &WebcamBackend::recordingFinished);
    const QString path = dir.filePath(QStringLiteral(".capture-source.mov"));
    backend->startRecording(path);
    const qsizetype before = received();
    ASSERT_TRUE(runUntil([&] { return received() >= before + 10; }, 10000));
    backend->stopRecording();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.first().at(2).toString(), QString());
    EXPECT_TRUE(finished.first().at(3).toBool());
    const QImage picture = VideoTools::thumbnail(path);
    EXPECT_EQ(picture.size(), QSize(1000, 563));
    EXPECT_GE(BeautyEngine::analyze(picture, false).faces.size(), 2);

    webcam->setRecordingUnreadable(true);
    const QString damaged = dir.filePath(QStringLiteral("damaged.mov"));
    backend->startRecording(damaged);
    backend->stopRecording();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(QFileInfo(damaged).size() > 0);
    EXPECT_TRUE(VideoTools::thumbnail(damaged).isNull());
}
