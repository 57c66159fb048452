/*
 * Drives a webcam through one capture session that lives as long as the backend, and chooses
 * between this backend and the simulated one. openDevice() creates the camera, photo and recorder
 * objects and wires them to the session, start() then activates the camera, and clearSession()
 * detaches and deletes them. openDevice() overwrites the object pointers, so clearSession()
 * belongs before each reopening. Photos and recordings are answered later by signals carrying the
 * id that the starting call returned.
 */
#include "Camera/QtWebcamBackend.h"

#include "Camera/SimulatedWebcamBackend.h"
#include "Imaging/Imaging.h"
#include "RezarCore/ModelsCore.h"
#include "RezarCore/ResourcesDirectory.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QDir>
#include <QFileInfo>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaRecorder>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <qcoro/qcorosignal.h>

#include <chrono>

namespace {

QList<VideoDevice> listDevices()
{
    QList<VideoDevice> devices;
    for (const QCameraDevice &device : QMediaDevices::videoInputs())
        devices.append({QString::fromUtf8(device.id()), device.description()});
    return devices;
}

} // namespace

std::unique_ptr<WebcamBackend> makeWebcamBackend(bool simulated)
{
    if (simulated || qEnvironmentVariable("TAZU_CAMERA_BACKEND") == u"simulated") {
        // The simulated booth films the guests of the bundle's scene picture, live.
        auto webcam = std::make_unique<SimulatedWebcamBackend>();
        webcam->setScene(Imaging::readPicture(
            QDir(resourcesDirectory()).filePath(QStringLiteral("SimulatedCamera/guests.jpg")), 4096 * 4096));
        // The timer starts ticking here, but no frame is delivered until start() has set the
        // simulated camera running.
        webcam->generateFrames(QSize(1280, 720), 30);
        return webcam;
    }
    return std::make_unique<QtWebcamBackend>();
}

QtWebcamBackend::QtWebcamBackend(QObject *parent)
    : WebcamBackend(parent), m_known(listDevices()), m_session(std::make_unique<QMediaCaptureSession>()),
      m_sink(std::make_unique<QVideoSink>())
{
    connect(&m_mediaDevices, &QMediaDevices::videoInputsChanged, this, &QtWebcamBackend::devicesChanged);
    // Frames are converted where the sink delivers them, never on the GUI thread's queue.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame &frame) {
                // A frame that cannot be converted gives a null image and is skipped, so the frame
                // handler receives only real pictures.
                const QImage image = frame.toImage();
                if (!image.isNull())
                    deliverFrame(image);
            },
            Qt::DirectConnection);
}

QtWebcamBackend::~QtWebcamBackend()
{
    // The camera, photo, recorder and audio objects are children of this object and would
    // otherwise outlive m_session and m_sink, which are members and go first.
    clearSession();
}

void QtWebcamBackend::devicesChanged()
{
    const QList<VideoDevice> now = listDevices();
    // The new list is stored before any signal goes out, so a handler that leads back here
    // compares against the current state. With A and B before and B and C now, A is reported as
    // disconnected, then C as connected.
    const QList<VideoDevice> before = std::exchange(m_known, now);
    Q_EMIT videoInputsChanged();
    for (const VideoDevice &device : before) {
        if (!now.contains(device))
            Q_EMIT deviceDisconnected(device.uniqueID);
    }
    for (const VideoDevice &device : now) {
        if (!before.contains(device))
            Q_EMIT deviceConnected(device.uniqueID);
    }
}

QList<VideoDevice> QtWebcamBackend::videoDevices() const
{
    return listDevices();
}

QString QtWebcamBackend::defaultVideoDevice() const
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    return device.isNull() ? QString() : QString::fromUtf8(device.id());
}

void QtWebcamBackend::clearSession()
{
    m_session->setCamera(nullptr);
    m_session->setImageCapture(nullptr);
    m_session->setRecorder(nullptr);
    m_session->setVideoSink(nullptr);
    m_session->setAudioInput(nullptr);
    // std::exchange empties the pointer before the destructor runs, so a slot reached during
    // deletion already sees no camera.
    delete std::exchange(m_camera, nullptr);
    delete std::exchange(m_imageCapture, nullptr);
    delete std::exchange(m_recorder, nullptr);
    delete std::exchange(m_audio, nullptr);
}

void QtWebcamBackend::openDevice(const QString &uniqueID)
{
    QCameraDevice chosen;
    for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
        if (QString::fromUtf8(device.id()) == uniqueID)
            chosen = device;
    }
    // Also reached when the device was unplugged after the caller read the list, since the devices
    // are listed afresh above.
    if (chosen.isNull())
        throw CoreError::message(QStringLiteral("Không tìm thấy camera đã chọn. Cắm lại đúng camera hoặc chọn thiết bị khác."));
    m_camera = new QCamera(chosen, this);
    if (m_camera->error() != QCamera::NoError)
        throw CoreError::message(m_camera->errorString());
    connect(m_camera, &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString &message) { Q_EMIT runtimeError(message); });
    m_session->setCamera(m_camera);

    m_imageCapture = new QImageCapture(this);
    m_session->setImageCapture(m_imageCapture);
    connect(m_imageCapture, &QImageCapture::imageAvailable, this,
            [this](int id, const QVideoFrame &frame) { Q_EMIT photoFinished(id, frame.toImage(), QString()); });
    connect(m_imageCapture, &QImageCapture::errorOccurred, this,
            [this](int id, QImageCapture::Error, const QString &message) { Q_EMIT photoFinished(id, QImage(), message); });

    m_recorder = new QMediaRecorder(this);
    m_session->setRecorder(m_recorder);
    // The message is only kept here; the state handler below sends it with the file path, so a
    // recording ends in a single signal.
    connect(m_recorder, &QMediaRecorder::errorOccurred, this,
            [this](QMediaRecorder::Error, const QString &message) { m_recordingError = message; });
    connect(m_recorder, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
        // An id of 0 means no recording is awaiting its report. Taking the id with std::exchange
        // keeps a repeated stop from reporting the same recording twice.
        if (state != QMediaRecorder::StoppedState || m_recordingID == 0)
            return;
        const int id = std::exchange(m_recordingID, 0);
        // The recorder may write to another location than the one requested, so the path is asked
        // of it.
        const QString path = m_recorder->actualLocation().toLocalFile();
        const QString error = std::exchange(m_recordingError, QString());
        // The last value says whether the film can be used: true without an error, and after an
        // error true only if a file exists at the path.
        Q_EMIT recordingFinished(id, path, error, error.isEmpty() || QFileInfo::exists(path));
    });

    m_session->setVideoSink(m_sink.get());
}

QCoro::Task<bool> QtWebcamBackend::start()
{
    if (!m_camera)
        co_return false;
    m_camera->start();
    // Activation is asynchronous, so the coroutine waits up to 5 s for the change. clearSession()
    // may run meanwhile, which is why m_camera is tested again afterwards; a timeout gives false
    // unless the camera is active by then.
    if (!m_camera->isActive())
        co_await qCoro(m_camera, &QCamera::activeChanged, std::chrono::milliseconds(5000));
    co_return m_camera && m_camera->isActive();
}

void QtWebcamBackend::stop()
{
    if (m_camera)
        m_camera->stop();
}

bool QtWebcamBackend::isRunning() const
{
    return m_camera && m_camera->isActive();
}

bool QtWebcamBackend::hasPhotoOutput() const
{
    return m_imageCapture != nullptr;
}

bool QtWebcamBackend::hasMovieOutput() const
{
    return m_recorder != nullptr;
}

int QtWebcamBackend::capturePhoto()
{
    return m_imageCapture ? m_imageCapture->capture() : -1;
}

int QtWebcamBackend::startRecording(const QString &path)
{
    // Ids start at 1 because 0 stands for no recording. The recorder must exist, so openDevice()
    // has to have succeeded first. The old error is cleared so that it is not reported with this
    // film.
    m_recordingID = ++m_nextRecordingID;
    m_recordingError.clear();
    m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
    m_recorder->record();
    return m_recordingID;
}

void QtWebcamBackend::stopRecording()
{
    // Only asks for the stop; recordingFinished follows from the state handler set up in
    // openDevice().
    if (m_recorder)
        m_recorder->stop();
}

bool QtWebcamBackend::isRecording() const
{
    return m_recorder && m_recorder->recorderState() == QMediaRecorder::RecordingState;
}

WebcamBackend::MicrophoneResult QtWebcamBackend::attachMicrophone()
{
    if (m_audio)
        return MicrophoneResult::alreadyAttached;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return MicrophoneResult::noDevice;
    m_audio = new QAudioInput(device, this);
    m_session->setAudioInput(m_audio);
    return MicrophoneResult::attached;
}
