// The simulated booth films two guests that the face finder sees: in its live frames, its
// stills and the films it records (the booth's live beauty and retouching are tried on them).

#include "TazuRezar/Camera/SimulatedWebcamFixture.h"

#include "Beauty/Beauty.h"
#include "Imaging/ImagingVideo.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using SimulatedWebcamTesting::SimulatedWebcam;
using SimulatedWebcamTesting::runUntil;

TEST_F(SimulatedWebcam, TheFaceFinderSeesTheTwoGuests)
{
    ASSERT_TRUE(runUntil([&] { return received() >= 15; }, 10000)) << received();
    const BeautyAnalysis faces = BeautyEngine::analyze(frames.last(), false);
    EXPECT_FALSE(faces.failed);
    EXPECT_GE(faces.faces.size(), 2);

    QSignalSpy stills(backend.get(), &WebcamBackend::photoFinished);
    backend->capturePhoto();
    ASSERT_TRUE(stills.wait(5000));
    EXPECT_GE(BeautyEngine::analyze(stills.first().at(1).value<QImage>(), false).faces.size(), 2) << "still";

    QTemporaryDir dir;
    QSignalSpy finished(backend.get(), &WebcamBackend::recordingFinished);
    const QString path = dir.filePath(QStringLiteral(".capture-source.mov"));
    recordTenFrames(path, finished);
    if (HasFatalFailure())
        return;
    EXPECT_GE(BeautyEngine::analyze(VideoTools::thumbnail(path), false).faces.size(), 2) << "film";
}
