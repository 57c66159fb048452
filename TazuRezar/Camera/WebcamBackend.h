#pragma once
// The webcam or HDMI capture device as the camera controller sees it: the list of video
// devices with their comings and goings, one capture session (one device input with a
// still output, a movie output and a frame output, and optionally the microphone), stills
// and recordings answered by signals. Everything but the frame handler is used on the GUI
// thread.
//
// Implementations: QtWebcamBackend (Qt Multimedia) and SimulatedWebcamBackend (scriptable,
// for tests, the probe and the simulated booth). makeWebcamBackend() picks one; the
// variable TAZU_CAMERA_BACKEND=simulated forces the simulated one.

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

struct VideoDevice {
    QString uniqueID;
    QString localizedName;

    friend bool operator==(const VideoDevice &, const VideoDevice &) = default;
};

class WebcamBackend : public QObject {
    Q_OBJECT

public:
    // Receives every video frame of the running session, on a thread of the backend's
    // choosing; it must not block.
    using FrameHandler = std::function<void(const QImage &)>;

    enum class MicrophoneResult { attached, alreadyAttached, noDevice, refused };

    using QObject::QObject;
    ~WebcamBackend() override = default;

    // The video devices in the platform's order.
    virtual QList<VideoDevice> videoDevices() const = 0;
    // The platform's default video device; empty when there is none.
    virtual QString defaultVideoDevice() const = 0;

    // Removes every input and output (the microphone too) and leaves the session stopped.
    virtual void clearSession() = 0;
    // Makes the device the session's input and adds the still, movie and frame outputs the
    // session can take. Throws CoreError with the platform's text when the device cannot be
    // opened, or the booth's text when the session cannot take it.
    virtual void openDevice(const QString &uniqueID) = 0;
    // Starts the session; true when it runs.
    virtual QCoro::Task<bool> start() = 0;
    // Stops the session; inputs and outputs stay.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    virtual bool hasPhotoOutput() const = 0;
    virtual bool hasMovieOutput() const = 0;
    // Takes a still; photoFinished() answers with the returned id.
    virtual int capturePhoto() = 0;
    // Records every input of the session into `path`; recordingFinished() answers with the
    // returned id.
    virtual int startRecording(const QString &path) = 0;
    virtual void stopRecording() = 0;
    virtual bool isRecording() const = 0;

    virtual MicrophoneResult attachMicrophone() = 0;

    void setFrameHandler(FrameHandler handler) { m_frameHandler = std::move(handler); }

Q_SIGNALS:
    // The device list changed; connected/disconnected name each device that came or went.
    void videoInputsChanged();
    void deviceConnected(const QString &uniqueID);
    void deviceDisconnected(const QString &uniqueID);
    // The system took the session away for a while, gave it back, or it failed.
    void sessionInterrupted();
    void interruptionEnded();
    void runtimeError(const QString &message);
    // `image` is null when the still failed; then `error` says why ("" when the data were
    // unreadable).
    void photoFinished(int requestID, const QImage &image, const QString &error);
    // `usable` is true when the file at `path` is complete, also when `error` is set.
    void recordingFinished(int requestID, const QString &path, const QString &error, bool usable);

protected:
    void deliverFrame(const QImage &frame) const
    {
        if (m_frameHandler)
            m_frameHandler(frame);
    }

private:
    FrameHandler m_frameHandler;
};

// The backend of this machine: the simulated one when TAZU_CAMERA_BACKEND is "simulated"
// (or `simulated` is true), filming the bundle's "SimulatedCamera/guests.jpg" at 1280 × 720
// and 30 frames a second, else Qt Multimedia.
std::unique_ptr<WebcamBackend> makeWebcamBackend(bool simulated = false);
