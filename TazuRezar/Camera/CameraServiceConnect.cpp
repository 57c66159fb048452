// Bringing the selected source on line and taking it off line.
//
// Qt 6.4 has no camera or microphone permission API: access counts as granted, so the
// permission step passes at once.

#include "Camera/CameraSources.h"

#include "Camera/SonySDK.h"
#include "RezarCore/CameraRecoveryPolicy.h"
#include "RezarCore/SonyProtocol.h"

#include <QDir>
#include <QFileInfo>

// Takes the selected source on line and off line, as coroutines. connect() and
// autoConnectIfConfigured() hand over to the selected source object, which calls back into
// connectWebcam() or connectSony(); disconnect() closes whatever is open. The connecting flag set
// here turns a second request away until connectWebcam() or the end of the Sony operation clears
// it. Failures are caught as text and shown as the status, not thrown to the caller. Every wait
// can outlive the service, so the shared alive flag is copied before it and tested after it.
QCoro::Task<void> CameraService::connect()
{
    if (connecting() || (m_current->sony() && m_sonyLifecycle.operation()))
        co_return;
    resetLivePreview();
    setConnecting(true);
    m_autoReconnectEnabled = true;
    co_await m_current->connect();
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
        // With no selection the default device is used. A selected device that is no longer
        // present is an error, so another camera never takes its place unasked.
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
        // Stores the ID that was really opened. A default device thereby becomes the selection,
        // which WebcamSource::autoConnect() needs before it will connect.
        setSelectedID(id);
        setConnected(running);
        setStatus(running ? name : QStringLiteral("Camera chưa khởi động được"));
        // The session was cleared above, so sound starts off and enableMicrophone() has to be
        // called again.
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
    // An empty path must stop here: QDir reads it as the current directory, and the loop would
    // then delete the files there.
    if (m_sonyInbox.isEmpty() || !inbox.exists())
        return;
    for (const QFileInfo &entry : inbox.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isFile() && !entry.isSymLink())
            QFile::remove(entry.filePath());
        else if (entry.isSymLink())
            QFile::remove(entry.filePath());   // removes the link itself, never its target
    }
}

QCoro::Task<void> CameraService::connectSony()
{
    // Dereferenced without a test. This relies on connect(), which returns early while a Sony
    // operation is running.
    const SonyOperation operation = *beginSonyOperation(Operation::connect);
    SonySource &source = *m_current->sony();
    stopSonyPreview();
    setConnected(false);
    setSonyBusy(true);
    QString failure;
    try {
        co_await awaitSonyRelease();
        operation.resumed();
        // A list from an earlier scan is reused; the camera is searched for only when none is
        // held.
        if (m_sonyDevices.isEmpty()) {
            const QList<SonyDevice> found = co_await source.list();
            operation.resumed();
            setSonyDevices(found);
            const auto remembered = CameraRecoveryPolicy::replacement(found, m_preferredSonyIdentity, m_preferredSonyModel);
            // The first camera found is taken only when no model is preferred. If one is preferred
            // but absent, the port becomes empty instead of pointing at a different camera.
            setSonyPort(remembered ? remembered->port
                                   : (m_preferredSonyModel.isEmpty() && !found.isEmpty() ? found.first().port : QString()));
        }
        const auto device = sonyDevice();
        if (!device)
            throw CoreError::message(QStringLiteral("Chưa thấy Sony đã chọn. Ứng dụng sẽ tự tìm lại camera."));
        co_await source.open(*device, operation);
        setConnected(true);
        setStatus(device->model);
    } catch (const Async::Cancelled &) {
    } catch (const CoreError &error) {
        failure = error.errorDescription();
    }
    if (!*operation.alive)
        co_return;
    if (!failure.isEmpty() && m_sonyLifecycle.isCurrent(operation.token))
        setConnected(false);
    // The preview restart is asked for after a failure too. If the source reports previewReady(),
    // the SDK preview turn then finds connected() false and starts the automatic recovery.
    endSonyOperation(operation, failure, true);
}

QCoro::Task<void> CameraService::disconnect()
{
    const auto alive = m_alive;
    resetLivePreview();
    // Read before the wait below, because the selected source can change while the Sony link is
    // being released.
    const bool webcamSession = m_current->usesWebcamSession();
    // Must be off before the link goes down, or the preview loop could treat the disconnect as a
    // lost link and reopen it.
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
    if (webcamSession)
        co_await stopWebcamSession();
}

QCoro::Task<void> CameraService::autoConnectIfConfigured()
{
    if (m_didAttemptAutoConnect)
        co_return;
    // Set before the wait, so a second call during the first attempt returns at once.
    m_didAttemptAutoConnect = true;
    m_autoReconnectEnabled = true;
    co_await m_current->autoConnect();
}

QCoro::Task<void> CameraService::enableMicrophone()
{
    // Microphone access counts as granted on this platform.
    switch (m_webcam->attachMicrophone()) {
    case WebcamBackend::MicrophoneResult::attached:
    // An attached microphone counts as success, so repeating the call does no harm. The two
    // failures throw and leave the audio flag as it was.
    case WebcamBackend::MicrophoneResult::alreadyAttached:
        setAudioEnabled(true);
        co_return;
    case WebcamBackend::MicrophoneResult::noDevice:
        throw CoreError::message(QStringLiteral("Không tìm thấy micro."));
    case WebcamBackend::MicrophoneResult::refused:
        throw CoreError::message(QStringLiteral("Không kết nối được micro."));
    }
}
