// The Sony link: one operation at a time, releases in order, scan, choice of camera,
// reopening and automatic recovery, the live-view loop and the exposure settings.

#include "Camera/CameraSources.h"

#include "Camera/SonySDK.h"
#include "RezarCore/CameraRecoveryPolicy.h"
#include "RezarCore/SonyProtocol.h"


using namespace std::chrono_literals;

// --- Operations ------------------------------------------------------------------------------

void CameraService::requireSonyOperation(const Token &token, Source backend) const
{
    // An operation holds only while its source is still selected and its token is current.
    // Cancelled has its own empty handler in the callers, so a superseded operation ends without a
    // message over the newer status.
    if (source() != backend || !m_sonyLifecycle.isCurrent(token))
        throw Async::Cancelled();
}

std::optional<CameraService::SonyOperation> CameraService::beginSonyOperation(Operation operation)
{
    const auto begun = m_sonyLifecycle.begin(operation);
    if (!begun)
        return std::nullopt;
    // The alive flag and the source are copied at the start, so later steps can compare them with
    // the state after a wait.
    return SonyOperation{this, m_alive, *begun, source()};
}

bool CameraService::endSonyOperation(const SonyOperation &operation, const QString &failure, bool restartPreview)
{
    // Tested through the operation's own copy before any member is touched, since the service may
    // be gone by now.
    if (!*operation.alive)
        return false;
    reportSonyFailure(operation.token, failure);
    // Read before the operation is finished below. An operation cut short by releaseSonySession()
    // has an outdated token, so it neither reports its failure nor restarts the preview.
    const bool current = m_sonyLifecycle.isCurrent(operation.token);
    finishSonyOperation(operation.token);
    if (current && restartPreview)
        startSonyPreview();
    return true;
}

void CameraService::finishSonyOperation(const Token &token)
{
    // When finish() declines the token, the flags stay untouched, because they may already belong
    // to a newer operation.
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

QCoro::Task<QList<CameraProperty>> CameraService::readPropertiesOrEmpty(SonyDevice device)
{
    try {
        co_return co_await m_current->sony()->properties(device);
    } catch (const CoreError &) {
        // A failed read of the settings gives an empty list, so it does not undo a link that has
        // just been opened.
        co_return QList<CameraProperty>();
    }
}

void CameraService::releaseSonySession()
{
    // Comes first, so that the interrupted operation finds its token outdated when it resumes. The
    // busy flags are therefore cleared at the end of this method and not left to that operation.
    m_sonyLifecycle.invalidate();
    stopSonyPreview();
    m_sonySDK->cancelPendingCommands();
    m_sony.renewCommandGeneration();
    // The task is not awaited and runs on by itself. The counter is raised before the call, so
    // awaitSonyRelease() called right afterwards already waits for this release.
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
    // This copy keeps the transport alive through the waits below, even if the service is
    // destroyed meanwhile.
    const std::shared_ptr<SonyCameraTransport> sdk = m_sonySDK;
    // Release 3 with one release done waits, as 1 + 1 < 3; once release 2 is done, 2 + 1 < 3 fails
    // and it goes on.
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
    // Wakes later releases as well as callers of awaitSonyRelease(). Each tests its own number
    // again in a loop, so an early wake-up is harmless.
    m_releaseWaiters.wakeAll();
}

QCoro::Task<void> CameraService::awaitSonyRelease()
{
    const auto alive = m_alive;
    // The target is fixed on entry: releases requested later do not lengthen this wait.
    const quint64 target = m_releasesRequested;
    while (m_releasesDone < target) {
        co_await m_releaseWaiters.wait();
        if (!*alive)
            throw Async::Cancelled();
    }
}

QCoro::Task<void> CameraService::scanSony()
{
    SonySource *source = m_current->sony();
    if (!source)
        co_return;
    const auto begun = beginSonyOperation(Operation::scan);
    if (!begun)
        co_return;
    const SonyOperation operation = *begun;
    stopSonyPreview();
    // A scan leaves the camera off line on purpose: with this flag off startSonyPreview() does
    // nothing, and connect() sets it again.
    m_autoReconnectEnabled = false;
    setConnected(false);
    setSonyFrame(QImage());
    setSonyProperties({});
    setSonyBusy(true);
    QString failure;
    try {
        co_await awaitSonyRelease();
        operation.resumed();
        // A scan does not pass through releaseSonySession(), so an SDK link that is still open has
        // to be closed here before the search.
        co_await m_sonySDK->disconnectAsync();
        operation.resumed();
        const QList<SonyDevice> found = co_await source->list();
        operation.resumed();
        setSonyDevices(found);
        const auto remembered = CameraRecoveryPolicy::replacement(found, m_preferredSonyIdentity, m_preferredSonyModel);
        // Unlike connectSony(), this falls back to the first camera found even if another model is
        // preferred. It only fills in the choice; connecting is left to a later call.
        setSonyPort(remembered ? remembered->port : (found.isEmpty() ? QString() : found.first().port));
        setStatus(found.isEmpty() ? QStringLiteral("Chưa thấy Sony USB. Bật PC Remote trên máy và kiểm tra cáp.")
                                  : QStringLiteral("Đã tìm thấy ") + QString::number(found.size())
                                        + QStringLiteral(" máy Sony. Chọn máy rồi Kết nối."));
    } catch (const Async::Cancelled &) {
    } catch (const CoreError &error) {
        failure = error.errorDescription();
    }
    endSonyOperation(operation, failure, false);
}

void CameraService::selectSonyPort(const QString &port)
{
    // The choice is fixed while an operation runs, and choosing the same port again must not drop
    // a working link.
    if (!m_current->sony() || m_sonyLifecycle.operation() || port == m_sonyPort)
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

QCoro::Task<void> CameraService::reopenSony(SonyOperation operation)
{
    // Works inside the caller's operation, either a recovery or the preparation of a shot. It
    // throws on failure and leaves ending the operation to that caller.
    co_await awaitSonyRelease();
    operation.resumed();
    co_await m_sonySDK->disconnectAsync();
    operation.resumed();
    const QList<SonyDevice> found = co_await m_sonySDK->scan();
    operation.resumed();
    setSonyDevices(found);
    auto device = CameraRecoveryPolicy::replacement(found, m_preferredSonyIdentity, m_preferredSonyModel);
    // Without a preferred model a camera is accepted only if it is the sole one. With two found
    // the choice would be a guess, so the error below is raised.
    if (!device && m_preferredSonyModel.isEmpty() && found.size() == 1)
        device = found.first();
    if (!device)
        throw CoreError::message(QStringLiteral("Chưa thấy đúng Sony đã chọn. Ứng dụng sẽ tự tìm lại camera."));
    setSonyPort(device->port);
    // Has to come before connecting, so that no file delivered over the new link is deleted.
    emptySonyInbox();
    co_await m_sonySDK->connect(*device, m_sonyInbox, 8, 1);
    operation.resumed();
    setConnected(true);
    rememberSony(*device);
    // The old list belonged to the lost session. It is emptied here and not read again in this
    // method.
    setSonyProperties({});
    setSonyPreviewStatus(QStringLiteral("Đang khởi động lại live view…"));
}

QCoro::Task<bool> CameraService::recoverSonyConnection(QString reason)
{
    // False covers both an attempt that was not allowed and one that failed; the SDK preview turn
    // counts either as a failed attempt.
    if (!m_current->recoversLink() || !m_autoReconnectEnabled)
        co_return false;
    const auto begun = beginSonyOperation(Operation::recover);
    if (!begun)
        co_return false;
    const SonyOperation operation = *begun;
    const auto &alive = operation.alive;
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
        co_await reopenSony(operation);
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
    } else if (!failure.isEmpty() && m_sonyLifecycle.isCurrent(operation.token)) {
        setStatus(QStringLiteral("Sony đang ngoại tuyến. Ứng dụng sẽ tự thử lại: ") + failure);
        qCCritical(cameraLog, "Recovery failed: %s", qUtf8Printable(failure));
    }
    // Not endSonyOperation() with a preview restart: this runs inside the preview loop, and
    // startSonyPreview() would give out a new loop ID and so end the calling loop. For the same
    // reason stopSonyPreview() is not called above.
    finishSonyOperation(operation.token);
    co_return restored;
}

void CameraService::shutdownSony()
{
    if (m_shutDown)
        return;
    // Makes a second call return at once and also keeps startSonyPreview() from starting a loop
    // from now on.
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
    // The new ID makes a running loop fail loopIsCurrent(), and the cancel ends its sleep early. A
    // fresh token is needed afterwards, as the next loop would otherwise start with a cancelled
    // one.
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
    SonySource *source = m_current->sony();
    if (!source || !m_autoReconnectEnabled || m_shutDown || !source->previewReady())
        return;
    sonyPreviewLoop(source->kind(), m_sonyPreviewID);
}

bool CameraService::loopIsCurrent(Source backend, const QUuid &loopID) const
{
    return source() == backend && m_sonyPreviewID == loopID;
}

QCoro::Task<void> CameraService::sonyPreviewLoop(Source backend, QUuid loopID)
{
    // The last frame time starts at now, so a stall is counted from the start of the loop.
    PreviewLoop loop{this, m_alive, m_sonyPreviewCancel, backend, loopID, 0, 0, m_clock.now()};
    SonySource &source = *sourceObject(backend).sony();

    for (;;) {
        if (loop.ended() || !m_autoReconnectEnabled)
            co_return;
        if (m_sonyLifecycle.operation()) {
            // Time spent in an operation must not count as a stall. After an operation of 20 s the
            // next turn sees a gap of about 0.1 s.
            loop.lastFrame = m_clock.now();
            co_await m_sleeper.sleep(100ms, loop.cancel);
            continue;
        }
        QString failure;
        try {
            // False ends the loop and true starts the next turn. Only an exception reaches the
            // error count below.
            if (!co_await source.previewTurn(loop))
                co_return;
            continue;
        } catch (const Async::Cancelled &) {
            co_return;
        } catch (const CoreError &error) {
            failure = error.errorDescription();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (loop.ended())
            co_return;
        // Counts failures in a row; the sources set it back to 0 after a successful turn.
        ++loop.errors;
        setSonyPreviewStatus(QStringLiteral("Live view đang tải lại… (") + QString::number(loop.errors)
                             + QStringLiteral("/5)"));
        qCCritical(cameraLog, "Preview error %d: %s", loop.errors, qUtf8Printable(failure));
        source.previewFailed(loop);
        co_await m_sleeper.sleep(600ms, loop.cancel);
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
    // Without a live look the frame is shown at once. Otherwise it goes through the live preview
    // and is shown when the result is delivered.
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
        // The loop ID is compared as well as the source: after a restart on the same camera, a
        // frame still being processed for the old loop is dropped.
        if (!*alive || source() != backend || !connected() || m_sonyPreviewID != loopID)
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
    // The property is moved into a parameter passed by value, so the coroutine keeps its own copy
    // for as long as it runs.
    return readSonyProperties(std::make_pair(std::move(property), choice));
}

// Writes `write` first when given, then reads the whole list again.
QCoro::Task<void> CameraService::readSonyProperties(std::optional<std::pair<CameraProperty, qint64>> write)
{
    SonySource *source = m_current->sony();
    if (!source || !connected())
        co_return;
    const auto device = sonyDevice();
    if (!device)
        co_return;
    const auto begun = beginSonyOperation(Operation::settings);
    if (!begun)
        co_return;
    const SonyOperation operation = *begun;
    setSonyBusy(true);
    stopSonyPreview();
    QString failure;
    try {
        if (write) {
            // The write comes first, so the list shown afterwards holds what the camera reports
            // and not what was asked for.
            co_await source->writeProperty(write->first, write->second, *device);
            operation.resumed();
        }
        const QList<CameraProperty> properties = co_await source->properties(*device);
        operation.resumed();
        setSonyProperties(properties);
    } catch (const Async::Cancelled &) {
    } catch (const CoreError &error) {
        failure = error.errorDescription();
    }
    // The preview was stopped above, so its restart is requested whether the settings step worked
    // or failed.
    endSonyOperation(operation, failure, true);
}
