#include "Camera/SimulatedWebcamBackend.h"

#include "RezarCore/ModelsCore.h"

#include <QFile>
#include <QPainter>

SimulatedWebcamBackend::SimulatedWebcamBackend(QObject *parent)
    : WebcamBackend(parent), m_devices{{QStringLiteral("sim-webcam-1"), QStringLiteral("Camera mô phỏng")}}
{
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        if (m_running)
            deliverFrame(testPicture(m_frameSize, ++m_frameNumber));
    });
}

QImage SimulatedWebcamBackend::testPicture(QSize size, int number)
{
    QImage image(size, QImage::Format_RGB32);
    // A left half lighter than the right, so a mirrored picture is told apart at a glance.
    image.fill(QColor(70, 110, 150));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(200, 150, 90));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(std::max(10, size.height() / 5));
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number));
    return image;
}

void SimulatedWebcamBackend::setDevices(const QList<VideoDevice> &devices)
{
    m_devices = devices;
    Q_EMIT videoInputsChanged();
}

void SimulatedWebcamBackend::plug(const VideoDevice &device)
{
    m_devices.append(device);
    Q_EMIT videoInputsChanged();
    Q_EMIT deviceConnected(device.uniqueID);
}

void SimulatedWebcamBackend::unplug(const QString &uniqueID)
{
    m_devices.removeIf([&](const VideoDevice &d) { return d.uniqueID == uniqueID; });
    if (m_opened == uniqueID)
        m_running = false;
    Q_EMIT videoInputsChanged();
    Q_EMIT deviceDisconnected(uniqueID);
}

QString SimulatedWebcamBackend::defaultVideoDevice() const
{
    if (!m_default.isEmpty())
        return m_default;
    return m_devices.isEmpty() ? QString() : m_devices.first().uniqueID;
}

void SimulatedWebcamBackend::clearSession()
{
    m_running = false;
    m_opened.clear();
    m_microphone = false;
}

void SimulatedWebcamBackend::openDevice(const QString &uniqueID)
{
    const bool present = std::any_of(m_devices.cbegin(), m_devices.cend(),
                                     [&](const VideoDevice &d) { return d.uniqueID == uniqueID; });
    if (!present)
        throw CoreError::message(QStringLiteral("Không tìm thấy camera đã chọn. Cắm lại đúng camera hoặc chọn thiết bị khác."));
    if (!m_openError.isEmpty())
        throw CoreError::message(m_openError);
    m_opened = uniqueID;
}

QCoro::Task<bool> SimulatedWebcamBackend::start()
{
    ++m_starts;
    const bool present = std::any_of(m_devices.cbegin(), m_devices.cend(),
                                     [&](const VideoDevice &d) { return d.uniqueID == m_opened; });
    m_running = !m_opened.isEmpty() && present && !m_startFails;
    co_return m_running;
}

void SimulatedWebcamBackend::stop()
{
    m_running = false;
}

void SimulatedWebcamBackend::pushFrame(const QImage &frame)
{
    if (m_running)
        deliverFrame(frame);
}

void SimulatedWebcamBackend::generateFrames(QSize size, int fps)
{
    m_frameSize = size;
    if (fps <= 0) {
        m_frameTimer.stop();
        return;
    }
    m_frameTimer.start(1000 / fps);
}

int SimulatedWebcamBackend::capturePhoto()
{
    const int id = ++m_nextPhotoID;
    const PhotoOutcome outcome = m_photoOutcomes.isEmpty() ? PhotoOutcome{} : m_photoOutcomes.dequeue();
    if (outcome.kind == PhotoOutcome::silent)
        return id;
    QMetaObject::invokeMethod(this, [this, id, outcome] {
        switch (outcome.kind) {
        case PhotoOutcome::image:
            Q_EMIT photoFinished(id, outcome.picture.isNull() ? testPicture(QSize(1280, 720), id) : outcome.picture, QString());
            break;
        case PhotoOutcome::error:
            Q_EMIT photoFinished(id, QImage(), outcome.message);
            break;
        case PhotoOutcome::unreadable:
            Q_EMIT photoFinished(id, QImage(), QString());
            break;
        case PhotoOutcome::silent:
            break;
        }
    }, Qt::QueuedConnection);
    return id;
}

int SimulatedWebcamBackend::startRecording(const QString &path)
{
    m_recordingID = ++m_nextRecordingID;
    m_recordingPath = path;
    return m_recordingID;
}

void SimulatedWebcamBackend::finishRecording(const QString &error, bool usable)
{
    if (m_recordingID == 0)
        return;
    const int id = std::exchange(m_recordingID, 0);
    QFile file(m_recordingPath);
    if (file.open(QIODevice::WriteOnly))
        file.write("simulated movie");
    file.close();
    Q_EMIT recordingFinished(id, m_recordingPath, error, usable);
}

void SimulatedWebcamBackend::stopRecording()
{
    ++m_stopRequests;
    if (m_recordingID == 0 || !m_recordingAnswers)
        return;
    QMetaObject::invokeMethod(this, [this] { finishRecording(); }, Qt::QueuedConnection);
}

WebcamBackend::MicrophoneResult SimulatedWebcamBackend::attachMicrophone()
{
    if (m_microphone)
        return MicrophoneResult::alreadyAttached;
    if (!m_microphoneAvailable)
        return MicrophoneResult::noDevice;
    m_microphone = true;
    return MicrophoneResult::attached;
}
