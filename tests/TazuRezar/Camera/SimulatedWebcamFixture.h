/*
 * Opens the webcam backend before each test, gathers the frames it hands out and can film a short
 * recording of them. The frame handler is installed before the device is opened and started, so
 * the first frames are not missed. The handler and the tests share the frame list under a mutex,
 * and tests wait by processing events until a condition holds or a time limit passes.
 */
#pragma once
// The simulated booth's webcam as makeWebcamBackend() gives it with
// TAZU_CAMERA_BACKEND=simulated, started, its frames collected.

#include "Camera/SimulatedWebcamBackend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>

#include <qcoro/qcorotask.h>

#include <functional>

namespace SimulatedWebcamTesting {

inline bool runUntil(const std::function<bool()> &done, int ms)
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
        // The members below `backend` are destroyed before it, so it is dropped here while the
        // list and mutex its handler uses still exist.
        backend.reset();
        qunsetenv("TAZU_RESOURCES");
        qunsetenv("TAZU_CAMERA_BACKEND");
    }
    qsizetype received()
    {
        QMutexLocker locker(&lock);
        return frames.size();
    }
    // Films ten frames or more to `path`; `finished` (of recordingFinished) holds the end.
    void recordTenFrames(const QString &path, QSignalSpy &finished)
    {
        backend->startRecording(path);
        const qsizetype before = received();
        // Only frames after the start count. A failed ASSERT leaves just this helper, so callers
        // check HasFatalFailure().
        ASSERT_TRUE(runUntil([&] { return received() >= before + 10; }, 10000));
        backend->stopRecording();
        ASSERT_TRUE(finished.wait(5000));
    }

    std::unique_ptr<WebcamBackend> backend;
    SimulatedWebcamBackend *webcam = nullptr;
    QMutex lock;
    QList<QImage> frames;
};

} // namespace SimulatedWebcamTesting
