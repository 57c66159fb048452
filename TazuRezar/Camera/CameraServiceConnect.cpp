// Bringing the selected source on line and taking it off line.
//
// Qt 6.4 has no camera or microphone permission API: access counts as granted, so the
// permission step passes at once.

#include "Camera/CameraService.h"

#include "Camera/SonySDK.h"
#include "RezarCore/CameraRecoveryPolicy.h"
#include "RezarCore/SonyProtocol.h"

#include <QDir>
#include <QFileInfo>

QCoro::Task<void> CameraService::connect()
{
    if (m_connecting || (m_source != Source::webcam && m_sonyLifecycle.operation()))
        co_return;
    resetLivePreview();
    setConnecting(true);
    const Source backend = m_source;
    m_autoReconnectEnabled = true;
    if (backend == Source::webcam)
        co_await connectWebcam();
    else
        co_await connectSony(backend);
}

QCoro::Task<void> CameraService::connectWebcam()
{
    const auto alive = m_alive;
    setStatus(QStringLiteral("Đang kiểm tra quyền camera…"));
    const QString selected = m_selectedID;
    setStatus(QStringLiteral("Đang kết nối…"));
    m_webcam->stop();
    m_webcam->clearSession();
    QString failure;
    try {
        const QString id = selected.isEmpty() ? m_webcam->defaultVideoDevice() : selected;
        const QList<VideoDevice> present = m_webcam->videoDevices();
        const auto device = std::find_if(present.cbegin(), present.cend(),
                                         [&](const VideoDevice &d) { return d.uniqueID == id; });
        if (id.isEmpty() || device == present.cend())
            throw CoreError::message(
                QStringLiteral("Không tìm thấy camera đã chọn. Cắm lại đúng camera hoặc chọn thiết bị khác."));
        const QString name = device->localizedName;
        m_webcam->openDevice(id);
        const bool running = co_await m_webcam->start();
        if (!*alive)
            co_return;
        setSelectedID(id);
        setConnected(running);
        setStatus(running ? name : QStringLiteral("Camera chưa khởi động được"));
        setAudioEnabled(false);
    } catch (const CoreError &error) {
        failure = error.errorDescription();
    }
    if (!failure.isEmpty()) {
        m_webcam->clearSession();
        setConnected(false);
        setStatus(failure);
    }
    setConnecting(false);
}

void CameraService::emptySonyInbox()
{
    // Files of an earlier connection never pass for a new shot. Only regular files are
    // removed; links are never followed.
    QDir inbox(m_sonyInbox);
    if (m_sonyInbox.isEmpty() || !inbox.exists())
        return;
    for (const QFileInfo &entry : inbox.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isFile() && !entry.isSymLink())
            QFile::remove(entry.filePath());
        else if (entry.isSymLink())
            QFile::remove(entry.filePath());   // removes the link itself, never its target
    }
}

QCoro::Task<void> CameraService::connectSony(Source backend)
{
    const auto alive = m_alive;
    const Token token = *m_sonyLifecycle.begin(Operation::connect);
    stopSonyPreview();
    setConnected(false);
    setSonyBusy(true);
    QString failure;
    try {
        co_await awaitSonyRelease();
        requireResumed(this, alive, token, backend);
        if (m_sonyDevices.isEmpty()) {
            const QList<SonyDevice> found = co_await listSonyCameras(backend);
            requireResumed(this, alive, token, backend);
            setSonyDevices(found);
            const auto remembered = CameraRecoveryPolicy::replacement(found, m_preferredSonyIdentity, m_preferredSonyModel);
            setSonyPort(remembered ? remembered->port
                                   : (m_preferredSonyModel.isEmpty() && !found.isEmpty() ? found.first().port : QString()));
        }
        const auto device = sonyDevice();
        if (!device)
            throw CoreError::message(QStringLiteral("Chưa thấy Sony đã chọn. Ứng dụng sẽ tự tìm lại camera."));
        if (backend == Source::sony) {
            emptySonyInbox();
            co_await m_sonySDK->connect(*device, m_sonyInbox, 15, 4);
            requireResumed(this, alive, token, backend);
            rememberSony(*device);
            // An empty first read is read once more after 1.2 s.
            for (int read = 0; read < 2; ++read) {
                if (read > 0) {
                    co_await m_sleeper.sleep(std::chrono::milliseconds(1200));
                    requireResumed(this, alive, token, backend);
                }
                const QList<CameraProperty> properties = co_await readPropertiesOrEmpty(backend, *device);
                requireResumed(this, alive, token, backend);
                setSonyProperties(properties);
                if (!properties.isEmpty())
                    break;
            }
        } else {
            if (!device->model.contains(QStringLiteral("PC Control")))
                throw CoreError::message(
                    QStringLiteral("Sony đang ở MTP. Đổi USB Connection Mode sang PC Remote rồi bấm Tìm Sony."));
            const QStringList arguments{QStringLiteral("--camera"), device->model, QStringLiteral("--port"), device->port,
                                        QStringLiteral("--summary")};
            co_await m_sony.command(arguments, 20);
            requireResumed(this, alive, token, backend);
            const QList<CameraProperty> properties = co_await readPropertiesOrEmpty(backend, *device);
            requireResumed(this, alive, token, backend);
            setSonyProperties(properties);
        }
        setConnected(true);
        setStatus(device->model);
    } catch (const Async::Cancelled &) {
    } catch (const CoreError &error) {
        failure = error.errorDescription();
    }
    if (!*alive)
        co_return;
    if (!failure.isEmpty() && m_sonyLifecycle.isCurrent(token))
        setConnected(false);
    reportSonyFailure(token, failure);
    const bool current = m_sonyLifecycle.isCurrent(token);
    finishSonyOperation(token);
    if (current)
        startSonyPreview();
}

QCoro::Task<void> CameraService::disconnect()
{
    const auto alive = m_alive;
    resetLivePreview();
    const Source noted = m_source;
    m_autoReconnectEnabled = false;
    releaseSonySession();
    setConnected(false);
    setSonyFrame(QImage());
    setSonyProperties({});
    setSonyPreviewStatus(QString());
    setStatus(QStringLiteral("Đã ngắt camera"));
    co_await awaitSonyRelease();
    if (!*alive)
        co_return;
    if (noted == Source::webcam)
        co_await stopWebcamSession();
}

QCoro::Task<void> CameraService::autoConnectIfConfigured()
{
    if (m_didAttemptAutoConnect)
        co_return;
    const auto alive = m_alive;
    m_didAttemptAutoConnect = true;
    m_autoReconnectEnabled = true;
    switch (m_source) {
    case Source::sony:
        co_await connect();
        break;
    case Source::sonyLegacy:
        co_await scanSony();
        if (*alive && !m_sonyPort.isEmpty())
            co_await connect();
        break;
    case Source::webcam:
        // Camera access counts as granted on this platform.
        if (!m_selectedID.isEmpty())
            co_await connect();
        break;
    }
}

QCoro::Task<void> CameraService::enableMicrophone()
{
    // Microphone access counts as granted on this platform.
    switch (m_webcam->attachMicrophone()) {
    case WebcamBackend::MicrophoneResult::attached:
    case WebcamBackend::MicrophoneResult::alreadyAttached:
        setAudioEnabled(true);
        co_return;
    case WebcamBackend::MicrophoneResult::noDevice:
        throw CoreError::message(QStringLiteral("Không tìm thấy micro."));
    case WebcamBackend::MicrophoneResult::refused:
        throw CoreError::message(QStringLiteral("Không kết nối được micro."));
    }
}
