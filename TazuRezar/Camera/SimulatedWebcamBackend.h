#pragma once
// A webcam that exists only in software, for tests, the camera probe and the simulated
// booth: its devices are plugged and unplugged by hand, its frames are pushed by the caller
// (or drawn by a timer, of a scene picture when one is set), and the outcome of each still,
// recording, start and microphone request is scripted. A recording is a real H.264 film of
// the frames delivered while it runs. Answers arrive through the event loop, as the real
// ones do.

#include "Camera/WebcamBackend.h"

#include <QMutex>
#include <QQueue>
#include <QTimer>

#include <memory>

namespace VideoTools {
class FilmWriter;
}

class SimulatedWebcamBackend final : public WebcamBackend {
    Q_OBJECT

public:
    struct PhotoOutcome {
        enum Kind { image, error, unreadable, silent } kind = image;
        QImage picture;      // for `image`: null gives a drawn test picture
        QString message;     // for `error`
    };

    explicit SimulatedWebcamBackend(QObject *parent = nullptr);
    ~SimulatedWebcamBackend() override;

    // --- Script -----------------------------------------------------------------------------
    // One built-in device "sim-webcam-1" ("Camera mô phỏng") is present at the start.
    void setDevices(const QList<VideoDevice> &devices);
    void plug(const VideoDevice &device);
    void unplug(const QString &uniqueID);
    void setDefaultDevice(const QString &uniqueID) { m_default = uniqueID; }
    void setOpenError(const QString &message) { m_openError = message; }
    void setStartFails(bool fails) { m_startFails = fails; }
    void setPhotoOutputAvailable(bool available) { m_photoOutputAvailable = available; }
    void setMovieOutputAvailable(bool available) { m_movieOutputAvailable = available; }
    void queuePhotoOutcome(PhotoOutcome outcome) { m_photoOutcomes.enqueue(std::move(outcome)); }
    void setMicrophoneAvailable(bool available) { m_microphoneAvailable = available; }
    // A recording's stop is answered only when this is true (default); false simulates a
    // movie output that never reports its file.
    void setRecordingAnswers(bool answers) { m_recordingAnswers = answers; }
    void interrupt() { Q_EMIT sessionInterrupted(); }
    void endInterruption() { Q_EMIT interruptionEnded(); }
    void fail(const QString &message) { Q_EMIT runtimeError(message); }
    // Hands a frame to the frame handler on the calling thread, while the session runs.
    void pushFrame(const QImage &frame);
    // Draws frames of `size` at `fps` while the session runs (0 stops): numbered test
    // pictures, or the scene when one is set.
    void generateFrames(QSize size, int fps);
    // A picture the camera films from now on: drawn frames and stills show it, drifting
    // slowly as a live picture does. A null picture goes back to the test pictures.
    void setScene(const QImage &scene) { m_scene = scene; }
    // Frame `number` of the scene (or the test picture) at `size`.
    QImage frame(QSize size, int number) const;
    // A drawn test picture with `number` in it.
    static QImage testPicture(QSize size, int number);
    // The next recordings leave a file no player can read (a damaged movie).
    void setRecordingUnreadable(bool unreadable) { m_recordingUnreadable = unreadable; }

    // --- What happened ------------------------------------------------------------------------
    QString openedDevice() const { return m_opened; }
    bool microphoneAttached() const { return m_microphone; }
    int photoRequests() const { return m_nextPhotoID; }
    int startCount() const { return m_starts; }
    int stopRecordingRequests() const { return m_stopRequests; }
    // Answers the running recording now, as a movie output does when it stops by itself.
    void finishRecording(const QString &error = {}, bool usable = true);

    // --- WebcamBackend ------------------------------------------------------------------------
    QList<VideoDevice> videoDevices() const override { return m_devices; }
    QString defaultVideoDevice() const override;
    void clearSession() override;
    void openDevice(const QString &uniqueID) override;
    QCoro::Task<bool> start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    bool hasPhotoOutput() const override { return !m_opened.isEmpty() && m_photoOutputAvailable; }
    bool hasMovieOutput() const override { return !m_opened.isEmpty() && m_movieOutputAvailable; }
    int capturePhoto() override;
    int startRecording(const QString &path) override;
    void stopRecording() override;
    bool isRecording() const override { return m_recordingID != 0; }
    MicrophoneResult attachMicrophone() override;

private:
    QList<VideoDevice> m_devices;
    QString m_default;
    QString m_opened;
    QString m_openError;
    bool m_startFails = false;
    bool m_running = false;
    bool m_photoOutputAvailable = true;
    bool m_movieOutputAvailable = true;
    bool m_microphoneAvailable = true;
    bool m_microphone = false;
    bool m_recordingAnswers = true;
    int m_starts = 0;
    int m_stopRequests = 0;
    int m_nextPhotoID = 0;
    int m_nextRecordingID = 0;
    int m_recordingID = 0;
    QString m_recordingPath;
    QQueue<PhotoOutcome> m_photoOutcomes;
    QTimer m_frameTimer;
    QSize m_frameSize;
    int m_frameRate = 30;
    int m_frameNumber = 0;
    QImage m_scene;
    bool m_recordingUnreadable = false;
    // The running recording's film and the newest frame; frames may come from any thread.
    QMutex m_filmLock;
    QImage m_lastFrame;
    std::unique_ptr<VideoTools::FilmWriter> m_film;

    void deliver(const QImage &frame);
};
