#pragma once
// The webcam through Qt Multimedia: QMediaDevices for the device list (comings and goings
// found by comparing the list before and after each videoInputsChanged), one
// QMediaCaptureSession with a QCamera, a QImageCapture, a QMediaRecorder and a QVideoSink
// whose frames go to the frame handler. Qt has no interruption of a session; camera errors
// are reported as runtime errors.

#include "Camera/WebcamBackend.h"

#include <QMediaDevices>

#include <memory>

class QAudioInput;
class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QMediaRecorder;
class QVideoSink;

class QtWebcamBackend final : public WebcamBackend {
    Q_OBJECT

public:
    explicit QtWebcamBackend(QObject *parent = nullptr);
    ~QtWebcamBackend() override;

    QList<VideoDevice> videoDevices() const override;
    QString defaultVideoDevice() const override;
    void clearSession() override;
    void openDevice(const QString &uniqueID) override;
    QCoro::Task<bool> start() override;
    void stop() override;
    bool isRunning() const override;
    bool hasPhotoOutput() const override;
    bool hasMovieOutput() const override;
    int capturePhoto() override;
    int startRecording(const QString &path) override;
    void stopRecording() override;
    bool isRecording() const override;
    MicrophoneResult attachMicrophone() override;

private:
    void devicesChanged();

    QMediaDevices m_mediaDevices;
    QList<VideoDevice> m_known;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    QCamera *m_camera = nullptr;
    QImageCapture *m_imageCapture = nullptr;
    QMediaRecorder *m_recorder = nullptr;
    QAudioInput *m_audio = nullptr;
    int m_recordingID = 0;
    int m_nextRecordingID = 0;
    QString m_recordingError;
};
