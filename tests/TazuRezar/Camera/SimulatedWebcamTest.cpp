// The simulated booth's webcam: the backend makeWebcamBackend() gives with
// TAZU_CAMERA_BACKEND=simulated films the bundle's picture of two guests, live, and records
// real films of its frames. (That the face finder sees the two guests in its frames, stills
// and films is checked with the beauty engine, in tests/TazuRezar/Beauty/.)

#include "SimulatedWebcamFixture.h"

#include "Imaging/ImagingVideo.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using SimulatedWebcamTesting::SimulatedWebcam;
using SimulatedWebcamTesting::runUntil;

TEST_F(SimulatedWebcam, TheBoothsWebcamFilmsTwoGuestsMoving)
{
    ASSERT_TRUE(runUntil([&] { return received() >= 15; }, 10000)) << received();
    const QImage first = frames.first();
    const QImage later = frames.last();
    EXPECT_EQ(first.size(), QSize(1280, 720));
    EXPECT_NE(first, later);   // a live picture, not a still

    // A still is a picture of the scene at the frame size.
    QSignalSpy stills(backend.get(), &WebcamBackend::photoFinished);
    backend->capturePhoto();
    ASSERT_TRUE(stills.wait(5000));
    EXPECT_EQ(stills.first().at(1).value<QImage>().size(), QSize(1280, 720));
}

TEST_F(SimulatedWebcam, ARecordingIsAFilmOfTheFramesOrADamagedFileWhenScripted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(runUntil([&] { return received() >= 2; }, 10000));
    QSignalSpy finished(backend.get(), &WebcamBackend::recordingFinished);
    const QString path = dir.filePath(QStringLiteral(".capture-source.mov"));
    recordTenFrames(path, finished);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(finished.first().at(2).toString(), QString());
    EXPECT_TRUE(finished.first().at(3).toBool());
    const QImage picture = VideoTools::thumbnail(path);
    EXPECT_EQ(picture.size(), QSize(1000, 563));

    webcam->setRecordingUnreadable(true);
    const QString damaged = dir.filePath(QStringLiteral("damaged.mov"));
    backend->startRecording(damaged);
    backend->stopRecording();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(QFileInfo(damaged).size() > 0);
    EXPECT_TRUE(VideoTools::thumbnail(damaged).isNull());
}
