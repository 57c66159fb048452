// The three transports of the camera controller: a webcam or HDMI capture device, a Sony
// camera through the Sony SDK, and a Sony camera through gphoto2. This file is the one place
// that names the sources: their titles, the objects made for them, and what each transport
// does in the steps where they differ.

#include "Camera/CameraSources.h"

#include "Camera/CameraFiles.h"
#include "Camera/SonySDK.h"
#include "RezarCore/CameraRecoveryPolicy.h"

#include <QFileInfo>

using namespace std::chrono_literals;

// --- Titles and objects ------------------------------------------------------------------------

QString CameraService::title(Source source)
{
    // Every source needs a case here; a value outside the enumeration falls through to an empty
    // title.
    switch (source) {
    case Source::webcam:
        return QStringLiteral("Camera / HDMI capture");
    case Source::sony:
        return QStringLiteral("Sony USB · SDK chính hãng");
    case Source::sonyLegacy:
        return QStringLiteral("Sony USB · gphoto2 (dự phòng)");
    }
    return {};
}

std::array<std::unique_ptr<CameraService::SourceObject>, 3> CameraService::makeSources(CameraService &camera)
{
    // In the order of allSources.
    return {std::make_unique<WebcamSource>(camera), std::make_unique<SdkSource>(camera),
            std::make_unique<GphotoSource>(camera)};
}

CameraService::Source CameraService::WebcamSource::kind() const { return Source::webcam; }
CameraService::Source CameraService::SdkSource::kind() const { return Source::sony; }
CameraService::Source CameraService::GphotoSource::kind() const { return Source::sonyLegacy; }

// Which flags of the link occur together on each source (see CameraService.h).
bool CameraService::isPossible(Source source, Link link)
{
    using F = LinkFlag;
    // sonyBusy belongs to the Sony operations, so it never goes with a webcam.
    if (source == Source::webcam)
        return !link.testFlag(F::sonyBusy);
    // testFlags() is true only if both flags are set. Connecting with sonyBusy is possible, but
    // connecting together with reconnecting is not.
    return !link.testFlags(F::connecting | F::reconnecting);
}

// --- Webcam --------------------------------------------------------------------------------------

QCoro::Task<void> CameraService::WebcamSource::connect()
{
    return c.connectWebcam();
}

// Connects only if a device was selected before. connectWebcam() could fall back to the default
// camera, but at start-up none is opened without a choice.
QCoro::Task<void> CameraService::WebcamSource::autoConnect()
{
    // Camera access counts as granted on this platform.
    if (!c.m_selectedID.isEmpty())
        co_await c.connect();
}

QCoro::Task<QImage> CameraService::WebcamSource::capture(std::optional<QString>)
{
    // The path for the original is ignored: the webcam capture takes no such argument.
    return c.captureWebcam();
}

// --- Both Sony transports --------------------------------------------------------------------------

QCoro::Task<void> CameraService::SonySource::connect()
{
    return c.connectSony();
}

QCoro::Task<QImage> CameraService::SonySource::capture(std::optional<QString> saveOriginalTo)
{
    return c.captureSony(std::move(saveOriginalTo));
}

// --- Sony SDK ------------------------------------------------------------------------------------

QCoro::Task<void> CameraService::SdkSource::autoConnect()
{
    // No scan is needed first, as connectSony() lists the cameras itself when it holds none.
    co_await c.connect();
}

QCoro::Task<QList<SonyDevice>> CameraService::SdkSource::list()
{
    return c.m_sonySDK->scan();
}

QCoro::Task<QList<CameraProperty>> CameraService::SdkSource::properties(SonyDevice)
{
    // The device argument is unused, because the SDK transport works on the link it has open.
    return c.m_sonySDK->properties();
}

QCoro::Task<void> CameraService::SdkSource::writeProperty(CameraProperty property, qint64 choice, SonyDevice)
{
    // The cast keeps the bit pattern of a negative choice: -1 is passed as 18446744073709551615.
    return c.m_sonySDK->setProperty(property.code, quint64(choice));
}

QCoro::Task<void> CameraService::SdkSource::open(SonyDevice device, SonyOperation operation)
{
    CameraService &camera = c;
    camera.emptySonyInbox();
    co_await camera.m_sonySDK->connect(device, camera.m_sonyInbox, 15, 4);
    operation.resumed();
    // Done only after the link is up, so a failed attempt does not change which camera is
    // remembered.
    camera.rememberSony(device);
    // An empty first read is read once more after 1.2 s.
    for (int read = 0; read < 2; ++read) {
        // The pause comes only before the second read. If that one is empty too, the camera stays
        // connected with an empty list.
        if (read > 0) {
            co_await camera.m_sleeper.sleep(std::chrono::milliseconds(1200));
            operation.resumed();
        }
        const QList<CameraProperty> properties = co_await camera.readPropertiesOrEmpty(device);
        operation.resumed();
        camera.setSonyProperties(properties);
        if (!properties.isEmpty())
            break;
    }
}

QCoro::Task<void> CameraService::SdkSource::prepareShot(SonyOperation operation)
{
    CameraService &camera = c;
    const bool transportUp = co_await camera.m_sonySDK->isConnected();
    operation.resumed();
    // Both views are tested: connected() is the service's own flag, while isConnected() asks the
    // transport, which may have lost the link since.
    if (!camera.connected() || !transportUp) {
        camera.setConnected(false);
        camera.setReconnecting(true);
        // Reopens within the shot's own operation. recoverSonyConnection() would try to begin a
        // second one.
        co_await camera.reopenSony(operation);
        if (!*operation.alive)
            throw Async::Cancelled();
    }
}

QCoro::Task<bool> CameraService::SdkSource::linkUp()
{
    return c.m_sonySDK->isConnected();
}

QCoro::Task<QImage> CameraService::SdkSource::shoot(SonyDevice, std::optional<QString> saveOriginalTo,
                                                    SonyOperation operation, bool &transportFailed)
{
    CameraService &camera = c;
    QString delivered;
    try {
        delivered = co_await camera.m_sonySDK->capture(20);
    } catch (const CoreError &) {
        // Set only when the capture call itself fails, so the caller can tell that from a file
        // that arrived but cannot be decoded. The variable is a reference and must outlive the
        // wait.
        transportFailed = true;
        throw;
    }
    operation.resumed();
    const QImage image = camera.decodeDelivered(delivered);
    // An unreadable file is not deleted here; it stays in the inbox under the name given in the
    // message.
    if (image.isNull())
        throw CoreError::message(QStringLiteral("Máy đã gửi file nhưng đọc không ra ảnh: ")
                                 + QFileInfo(delivered).fileName()
                                 + QStringLiteral(". Chọn JPEG hoặc RAW+JPEG trên Sony."));
    // The earlier original is replaced only by a complete copy; a failed copy leaves the
    // delivered file in the inbox.
    if (saveOriginalTo)
        CameraFiles::replaceWithCopy(delivered, *saveOriginalTo);
    // Deleted last, after decoding and any copy, because until then it is the only original.
    QFile::remove(delivered);
    co_return image;
}

QCoro::Task<bool> CameraService::SdkSource::previewTurn(PreviewLoop &loop)
{
    CameraService &camera = c;
    const auto secondsSince = [&camera](Async::TimePoint t) {
        return std::chrono::duration<double>(camera.m_clock.now() - t).count();
    };
    const bool transportUp = co_await camera.m_sonySDK->isConnected();
    if (loop.ended())
        co_return false;
    // Seconds since the last real picture, or since the last recovery or operation, whichever is
    // latest.
    const double stall = secondsSince(loop.lastFrame);
    const bool needed = !camera.connected() || CameraRecoveryPolicy::shouldReconnect(transportUp, loop.errors, stall)
        || CameraRecoveryPolicy::shouldRecoverStalledPreview(stall);
    if (needed) {
        // The first matching cause is named: a lost transport comes before a stall. With the
        // transport up, a gap of 16 s gives the second text, and the last one covers whatever else
        // led here.
        const QString reason = !transportUp ? QStringLiteral("SDK báo mất phiên USB.")
            : stall >= 15                   ? QStringLiteral("Sony không trả khung hình trong 15 giây.")
                                            : QStringLiteral("Live view lỗi liên tiếp.");
        const bool restored = co_await camera.recoverSonyConnection(reason);
        if (loop.ended())
            co_return false;
        if (restored) {
            // The attempts are not reset here, only when a frame arrives. A link that reopens but
            // sends no picture therefore keeps its longer delay.
            loop.errors = 0;
            loop.lastFrame = camera.m_clock.now();
        } else {
            ++loop.attempts;
        }
        // The index starts at 0: the first failed attempt gives 1 - 1 = 0 and the third gives 2. A
        // restore with no failed attempt gives -1, which is raised to 0.
        const int delay = CameraRecoveryPolicy::retryDelaySeconds(std::max(loop.attempts - 1, 0));
        co_await camera.m_sleeper.sleep(std::chrono::seconds(delay), loop.cancel);
        co_return true;
    }
    // An operation may have begun while isConnected() was awaited. No picture is requested then,
    // and the loop pauses until the operation ends.
    if (camera.m_sonyLifecycle.operation())
        co_return true;
    const QImage frame = co_await camera.m_sonySDK->liveViewFrame();
    if (loop.ended())
        co_return false;
    // An empty frame is not an error, but it does not renew the last frame time. A run of empty
    // frames thus grows into a stall and leads to recovery.
    if (!frame.isNull()) {
        camera.publishSonyPreview(frame, loop.backend);
        loop.lastFrame = camera.m_clock.now();
        camera.setSonyPreviewStatus(QStringLiteral("Live view SDK chính hãng"));
        loop.errors = 0;
        loop.attempts = 0;
    }
    // A pause of 33 ms limits the preview to about 30 frames a second.
    co_await camera.m_sleeper.sleep(33ms, loop.cancel);
    co_return true;
}

// --- Sony through gphoto2 --------------------------------------------------------------------------

QCoro::Task<void> CameraService::GphotoSource::autoConnect()
{
    CameraService &camera = c;
    const auto alive = camera.m_alive;
    // The scan fills in the port and the device list that connectSony() then reuses. It also turns
    // automatic reconnection off, which connect() turns on again.
    co_await camera.scanSony();
    if (*alive && !camera.m_sonyPort.isEmpty())
        co_await camera.connect();
}

QCoro::Task<QList<SonyDevice>> CameraService::GphotoSource::list()
{
    return c.m_sony.detect();
}

QCoro::Task<QList<CameraProperty>> CameraService::GphotoSource::properties(SonyDevice device)
{
    return c.m_sony.properties(device);
}

QCoro::Task<void> CameraService::GphotoSource::writeProperty(CameraProperty property, qint64 choice, SonyDevice device)
{
    return c.m_sony.set(property, choice, device);
}

QCoro::Task<void> CameraService::GphotoSource::open(SonyDevice device, SonyOperation operation)
{
    CameraService &camera = c;
    // Tested before any command is sent: a model name without this text means the wrong USB mode,
    // and the message tells the user what to change.
    if (!device.model.contains(QStringLiteral("PC Control")))
        throw CoreError::message(QStringLiteral("Sony đang ở MTP. Đổi USB Connection Mode sang PC Remote rồi bấm Tìm Sony."));
    const QStringList arguments{QStringLiteral("--camera"), device.model, QStringLiteral("--port"), device.port,
                                QStringLiteral("--summary")};
    // The answer itself is not used; the command only has to succeed, as an exception here makes
    // the connection fail.
    co_await camera.m_sony.command(arguments, 20);
    operation.resumed();
    const QList<CameraProperty> properties = co_await camera.readPropertiesOrEmpty(device);
    operation.resumed();
    camera.setSonyProperties(properties);
}

QCoro::Task<QImage> CameraService::GphotoSource::shoot(SonyDevice device, std::optional<QString> saveOriginalTo,
                                                       SonyOperation operation, bool &)
{
    // gphoto2 saves the original itself, so the path is passed on. The transport flag has no name
    // here and stays as the caller set it.
    const QImage image = co_await c.m_sony.capture(device, saveOriginalTo);
    operation.resumed();
    co_return image;
}

bool CameraService::GphotoSource::previewReady() const
{
    // Both are needed to start the loop, so a failed connection leaves no preview running on this
    // source.
    return c.connected() && c.sonyDevice();
}

QCoro::Task<bool> CameraService::GphotoSource::previewTurn(PreviewLoop &loop)
{
    CameraService &camera = c;
    const auto device = camera.sonyDevice();
    if (!device) {
        // A missing device is not counted as an error; the loop just looks again after 200 ms.
        co_await camera.m_sleeper.sleep(200ms, loop.cancel);
        co_return true;
    }
    const QImage frame = co_await camera.m_sony.preview(*device);
    if (loop.ended())
        co_return false;
    camera.publishSonyPreview(frame, loop.backend);
    camera.setSonyPreviewStatus(QStringLiteral("Preview gphoto2 • tốc độ tùy model/firmware"));
    loop.errors = 0;
    co_await camera.m_sleeper.sleep(200ms, loop.cancel);
    co_return true;
}

void CameraService::GphotoSource::previewFailed(PreviewLoop &loop)
{
    // This source starts no recovery from its preview, so the count only feeds the status text and
    // the log. The tenth failure in a row sets it to 0, and the next one is shown as 1.
    if (loop.errors >= 10)
        loop.errors = 0;
}
