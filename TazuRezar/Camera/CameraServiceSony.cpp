// The Sony link: one operation at a time, releases in order, scan, choice of camera,
// reopening and automatic recovery, the live-view loop and the exposure settings.

#include "Camera/CameraService.h"

#include "Camera/SonySDK.h"
#include "RezarCore/CameraRecoveryPolicy.h"
#include "RezarCore/SonyProtocol.h"


using namespace std::chrono_literals;

// --- Operations ------------------------------------------------------------------------------

void CameraService::requireSonyOperation(const Token &token, Source backend) const
{
    if (m_source != backend || !m_sonyLifecycle.isCurrent(token))
        throw Async::Cancelled();
}

// After a suspension: the controller still exists and the operation is still current, else
// Async::Cancelled (the controller is not touched when it is gone).
void CameraService::requireResumed(const CameraService *self, const std::shared_ptr<bool> &alive, const Token &token,
                                   Source backend)
{
    if (!*alive)
        throw Async::Cancelled();
    self->requireSonyOperation(token, backend);
}

void CameraService::finishSonyOperation(const Token &token)
{
    if (!m_sonyLifecycle.finish(token))
        return;
    setSonyBusy(false);
    setConnecting(false);
    setReconnecting(false);
}

void CameraService::reportSonyFailure(const Token &token, const QString &failure)
{
    if (!failure.isEmpty() && m_sonyLifecycle.isCurrent(token))
        setStatus(failure);
}

QCoro::Task<QList<SonyDevice>> CameraService::listSonyCameras(Source backend)
{
    if (backend == Source::sony)
        co_return co_await m_sonySDK->scan();
    co_return co_await m_sony.detect();
}

QCoro::Task<QList<CameraProperty>> CameraService::readPropertiesOrEmpty(Source backend, SonyDevice device)
{
    try {
        if (backend == Source::sony)
            co_return co_await m_sonySDK->properties();
        co_return co_await m_sony.properties(device);
    } catch (const CoreError &) {
        co_return QList<CameraProperty>();
    }
}

void CameraService::releaseSonySession()
{
    m_sonyLifecycle.invalidate();
    stopSonyPreview();
    m_sonySDK->cancelPendingCommands();
    m_sony.renewCommandGeneration();
    runSonyRelease(++m_releasesRequested);
    setSonyBusy(false);
    setConnecting(false);
    setReconnecting(false);
}

// Release number n waits for release n − 1, lets the queued gphoto2 commands run out, then
// closes the SDK link.
QCoro::Task<void> CameraService::runSonyRelease(quint64 number)
{
    const auto alive = m_alive;
    const std::shared_ptr<SonyCameraTransport> sdk = m_sonySDK;
    while (m_releasesDone + 1 < number) {
        co_await m_releaseWaiters.wait();
        if (!*alive)
            co_return;
    }
    co_await m_sony.drain();
    if (!*alive)
        co_return;
    co_await sdk->disconnectAsync();
    if (!*alive)
        co_return;
    m_releasesDone = number;
    m_releaseWaiters.wakeAll();
}

QCoro::Task<void> CameraService::awaitSonyRelease()
{
    const auto alive = m_alive;
    const quint64 target = m_releasesRequested;
    while (m_releasesDone < target) {
        co_await m_releaseWaiters.wait();
        if (!*alive)
            throw Async::Cancelled();
    }
}

QCoro::Task<void> CameraService::scanSony()
{
    if (m_source == Source::webcam)
        co_return;
    const auto begun = m_sonyLifecycle.begin(Operation::scan);
    if (!begun)
        co_return;
    const auto alive = m_alive;
    const Token token = *begun;
    const Source backend = m_source;
    stopSonyPreview();
    m_autoReconnectEnabled = false;
    setConnected(false);
    setSonyFrame(QImage());
    setSonyProperties({});
    setSonyBusy(true);
    QString failure;
    try {
        co_await awaitSonyRelease();
        requireResumed(this, alive, token, backend);
        co_await m_sonySDK->disconnectAsync();
        requireResumed(this, alive, token, backend);
        const QList<SonyDevice> found = co_await listSonyCameras(backend);
        requireResumed(this, alive, token, backend);
        setSonyDevices(found);
        const auto remembered = CameraRecoveryPolicy::replacement(found, m_preferredSonyIdentity, m_preferredSonyModel);
        setSonyPort(remembered ? remembered->port : (found.isEmpty() ? QString() : found.first().port));
        setStatus(found.isEmpty() ? QStringLiteral("Chưa thấy Sony USB. Bật PC Remote trên máy và kiểm tra cáp.")
                                  : QStringLiteral("Đã tìm thấy ") + QString::number(found.size())
                                        + QStringLiteral(" máy Sony. Chọn máy rồi Kết nối."));
    } catch (const Async::Cancelled &) {
    } catch (const CoreError &error) {
        failure = error.errorDescription();
    }
    if (!*alive)
        co_return;
    reportSonyFailure(token, failure);
    finishSonyOperation(token);
}

void CameraService::selectSonyPort(const QString &port)
{
    if (m_source == Source::webcam || m_sonyLifecycle.operation() || port == m_sonyPort)
        return;
    releaseSonySession();
    m_autoReconnectEnabled = false;
    setSonyPort(port);
    setConnected(false);
    setSonyFrame(QImage());
    setSonyProperties({});
    if (const auto device = sonyDevice())
        rememberSony(*device);
    setStatus(QStringLiteral("Đã chọn Sony. Bấm Kết nối USB."));
}

QCoro::Task<void> CameraService::reopenSony(Token token)
{
    const auto alive = m_alive;
    co_await awaitSonyRelease();
    requireResumed(this, alive, token, Source::sony);
    co_await m_sonySDK->disconnectAsync();
    requireResumed(this, alive, token, Source::sony);
    const QList<SonyDevice> found = co_await m_sonySDK->scan();
    requireResumed(this, alive, token, Source::sony);
    setSonyDevices(found);
    auto device = CameraRecoveryPolicy::replacement(found, m_preferredSonyIdentity, m_preferredSonyModel);
    if (!device && m_preferredSonyModel.isEmpty() && found.size() == 1)
        device = found.first();
    if (!device)
        throw CoreError::message(QStringLiteral("Chưa thấy đúng Sony đã chọn. Ứng dụng sẽ tự tìm lại camera."));
    setSonyPort(device->port);
    emptySonyInbox();
    co_await m_sonySDK->connect(*device, m_sonyInbox, 8, 1);
    requireResumed(this, alive, token, Source::sony);
    setConnected(true);
    rememberSony(*device);
    setSonyProperties({});
    setSonyPreviewStatus(QStringLiteral("Đang khởi động lại live view…"));
}

QCoro::Task<bool> CameraService::recoverSonyConnection(QString reason)
{
    if (m_source != Source::sony || !m_autoReconnectEnabled)
        co_return false;
    const auto begun = m_sonyLifecycle.begin(Operation::recover);
    if (!begun)
        co_return false;
    const auto alive = m_alive;
    const Token token = *begun;
    setReconnecting(true);
    setSonyBusy(true);
    setConnected(false);
    setSonyFrame(QImage());
    setStatus(QStringLiteral("Mất kết nối Sony. Đang tự kết nối lại…"));
    setSonyPreviewStatus(reason);
    qCInfo(cameraLog, "Recovery started: %s", qUtf8Printable(reason));
    QString failure;
    bool restored = false;
    try {
        co_await reopenSony(token);
        if (!*alive)
            co_return false;
        restored = true;
    } catch (const Async::Cancelled &) {
        if (!*alive)
            co_return false;
    } catch (const CoreError &error) {
        if (!*alive)
            co_return false;
        failure = error.errorDescription();
    }
    if (restored) {
        const auto device = sonyDevice();
        setStatus((device ? device->model : m_preferredSonyModel) + QStringLiteral(" • đã tự kết nối lại"));
        qCInfo(cameraLog, "Sony session restored");
    } else if (!failure.isEmpty() && m_sonyLifecycle.isCurrent(token)) {
        setStatus(QStringLiteral("Sony đang ngoại tuyến. Ứng dụng sẽ tự thử lại: ") + failure);
        qCCritical(cameraLog, "Recovery failed: %s", qUtf8Printable(failure));
    }
    finishSonyOperation(token);
    co_return restored;
}

void CameraService::shutdownSony()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_sonyPreviewCancel.cancel();
    m_sonySDK->cancelPendingCommands();
    m_sony.renewCommandGeneration();
    m_sony.shutdown();
    m_sonySDK->shutdown();
}

// --- Live view -------------------------------------------------------------------------------

void CameraService::stopSonyPreview()
{
    m_sonyPreviewID = QUuid::createUuid();
    m_sonyPreviewCancel.cancel();
    m_sonyPreviewCancel = Async::CancellationToken();
}

void CameraService::resetLivePreview()
{
    m_livePreview->invalidate();
    if (m_liveBeautyFaceCount != -1)
        setLiveBeautyFaceCount(-1);
}

void CameraService::startSonyPreview()
{
    stopSonyPreview();
    resetLivePreview();
    if (m_source == Source::webcam || !m_autoReconnectEnabled || m_shutDown)
        return;
    if (m_source == Source::sonyLegacy && (!m_connected || !sonyDevice()))
        return;
    sonyPreviewLoop(m_source, m_sonyPreviewID);
}

bool CameraService::loopIsCurrent(Source backend, const QUuid &loopID) const
{
    return m_source == backend && m_sonyPreviewID == loopID;
}

QCoro::Task<void> CameraService::sonyPreviewLoop(Source backend, QUuid loopID)
{
    const auto alive = m_alive;
    const Async::CancellationToken cancel = m_sonyPreviewCancel;
    const auto ended = [&] { return !*alive || cancel.isCancelled() || !loopIsCurrent(backend, loopID); };
    const auto secondsSince = [this](Async::TimePoint t) {
        return std::chrono::duration<double>(m_clock.now() - t).count();
    };
    int errors = 0;
    int attempts = 0;
    Async::TimePoint lastFrame = m_clock.now();

    for (;;) {
        if (ended() || !m_autoReconnectEnabled)
            co_return;
        if (m_sonyLifecycle.operation()) {
            lastFrame = m_clock.now();
            co_await m_sleeper.sleep(100ms, cancel);
            continue;
        }
        QString failure;
        try {
            if (backend == Source::sony) {
                const bool transportUp = co_await m_sonySDK->isConnected();
                if (!*alive || cancel.isCancelled())
                    co_return;
                if (ended())
                    co_return;
                const double stall = secondsSince(lastFrame);
                const bool needed = !m_connected || CameraRecoveryPolicy::shouldReconnect(transportUp, errors, stall)
                    || CameraRecoveryPolicy::shouldRecoverStalledPreview(stall);
                if (needed) {
                    const QString reason = !transportUp ? QStringLiteral("SDK báo mất phiên USB.")
                        : stall >= 15                   ? QStringLiteral("Sony không trả khung hình trong 15 giây.")
                                                        : QStringLiteral("Live view lỗi liên tiếp.");
                    const bool restored = co_await recoverSonyConnection(reason);
                    if (ended())
                        co_return;
                    if (restored) {
                        errors = 0;
                        lastFrame = m_clock.now();
                    } else {
                        ++attempts;
                    }
                    const int delay = CameraRecoveryPolicy::retryDelaySeconds(std::max(attempts - 1, 0));
                    co_await m_sleeper.sleep(std::chrono::seconds(delay), cancel);
                    continue;
                }
                if (m_sonyLifecycle.operation())
                    continue;
                const QImage frame = co_await m_sonySDK->liveViewFrame();
                if (ended())
                    co_return;
                if (!frame.isNull()) {
                    publishSonyPreview(frame, backend);
                    lastFrame = m_clock.now();
                    setSonyPreviewStatus(QStringLiteral("Live view SDK chính hãng"));
                    errors = 0;
                    attempts = 0;
                }
                co_await m_sleeper.sleep(33ms, cancel);
                continue;
            }
            const auto device = sonyDevice();
            if (!device) {
                co_await m_sleeper.sleep(200ms, cancel);
                continue;
            }
            const QImage frame = co_await m_sony.preview(*device);
            if (ended())
                co_return;
            publishSonyPreview(frame, backend);
            setSonyPreviewStatus(QStringLiteral("Preview gphoto2 • tốc độ tùy model/firmware"));
            errors = 0;
            co_await m_sleeper.sleep(200ms, cancel);
            continue;
        } catch (const Async::Cancelled &) {
            co_return;
        } catch (const CoreError &error) {
            failure = error.errorDescription();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (ended())
            co_return;
        ++errors;
        setSonyPreviewStatus(QStringLiteral("Live view đang tải lại… (") + QString::number(errors) + QStringLiteral("/5)"));
        qCCritical(cameraLog, "Preview error %d: %s", errors, qUtf8Printable(failure));
        if (backend == Source::sonyLegacy && errors >= 10)
            errors = 0;
        co_await m_sleeper.sleep(600ms, cancel);
    }
}

void CameraService::publishSonyPreview(const QImage &image, Source backend)
{
    if (image.isNull())
        return;
    bool filtered = false;
    {
        std::lock_guard guard(m_lock);
        filtered = m_livePreset.has_value();
    }
    if (!filtered) {
        setSonyFrame(image);
        PreviewHandler handler;
        {
            std::lock_guard guard(m_lock);
            handler = m_previewHandler;
        }
        if (handler)
            handler(image);
        return;
    }
    const auto alive = m_alive;
    const QUuid loopID = m_sonyPreviewID;
    m_livePreview->submit(image, [this, alive, backend, loopID](const LivePreviewFrame &frame) {
        if (!*alive || m_source != backend || !m_connected || m_sonyPreviewID != loopID)
            return;
        setSonyFrame(frame.image);
        showProcessedFrame(frame);
    });
}

// --- Exposure settings ------------------------------------------------------------------------

QCoro::Task<void> CameraService::reloadSonyProperties()
{
    return readSonyProperties(std::nullopt);
}

QCoro::Task<void> CameraService::setSonyProperty(CameraProperty property, qint64 choice)
{
    return readSonyProperties(std::make_pair(std::move(property), choice));
}

// Writes `write` first when given, then reads the whole list again.
QCoro::Task<void> CameraService::readSonyProperties(std::optional<std::pair<CameraProperty, qint64>> write)
{
    if (m_source == Source::webcam || !m_connected)
        co_return;
    const auto device = sonyDevice();
    if (!device)
        co_return;
    const auto begun = m_sonyLifecycle.begin(Operation::settings);
    if (!begun)
        co_return;
    const auto alive = m_alive;
    const Token token = *begun;
    const Source backend = m_source;
    setSonyBusy(true);
    stopSonyPreview();
    QString failure;
    try {
        if (write) {
            if (backend == Source::sony)
                co_await m_sonySDK->setProperty(write->first.code, quint64(write->second));
            else
                co_await m_sony.set(write->first, write->second, *device);
            requireResumed(this, alive, token, backend);
        }
        QList<CameraProperty> properties;
        if (backend == Source::sony)
            properties = co_await m_sonySDK->properties();
        else
            properties = co_await m_sony.properties(*device);
        requireResumed(this, alive, token, backend);
        setSonyProperties(properties);
    } catch (const Async::Cancelled &) {
    } catch (const CoreError &error) {
        failure = error.errorDescription();
    }
    if (!*alive)
        co_return;
    reportSonyFailure(token, failure);
    const bool current = m_sonyLifecycle.isCurrent(token);
    finishSonyOperation(token);
    if (current)
        startSonyPreview();
}
