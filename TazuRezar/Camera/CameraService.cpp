// The controller's state, its sources and video devices, and the webcam's comings and goings.

#include "Camera/CameraSources.h"

#include "Camera/PassThroughPreviewProcessor.h"
#include "Camera/SonySDK.h"
#include "RezarCore/CameraPrivateFolder.h"
#include "Store/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>

Q_LOGGING_CATEGORY(cameraLog, "net.tazu.rezar.CameraSession")

namespace {

// The stored value is the source's title text, so changing a title makes an earlier setting
// unknown and the first source is used instead.
const QString sourceKey = QStringLiteral("tazu.camera.source");
const QString videoDeviceKey = QStringLiteral("tazu.camera.videoDevice");
const QString sonyModelKey = QStringLiteral("tazu.camera.sonyModel");
const QString sonyIdentityKey = QStringLiteral("tazu.camera.sonyIdentity");

// An empty result means that no private folder could be had.
QString defaultInbox()
{
    if (const auto folder = CameraPrivateFolder::folder("tazu-sony-sdk"))
        return QString::fromStdString(*folder);
    return {};
}

} // namespace

// Only an exact match counts; the constructor keeps its default source when this returns none.
std::optional<CameraService::Source> CameraService::sourceFromTitle(const QString &text)
{
    for (Source source : allSources) {
        if (title(source) == text)
            return source;
    }
    return std::nullopt;
}

QString CameraService::notConnectedText()
{
    return QStringLiteral("Chưa kết nối camera");
}

CameraService::CameraService(QObject *parent) : CameraService(Environment{}, parent) {}

// Anything the environment leaves unset gets its real counterpart, so a test can replace single
// parts such as the clock or the webcam. The saved source, device and Sony choice are restored
// here, but nothing is connected yet.
CameraService::CameraService(Environment environment, QObject *parent)
    : QObject(parent),
      m_defaults(environment.defaults ? environment.defaults : std::shared_ptr<QSettings>(UserDefaults::open())),
      m_clock(environment.clock ? *environment.clock : Async::systemClock()),
      m_sleeper(environment.sleeper ? *environment.sleeper : Async::systemSleeper()),
      m_webcam(environment.webcam ? std::move(environment.webcam) : makeWebcamBackend()),
      m_livePreview(environment.livePreview ? std::move(environment.livePreview)
                                            : std::make_unique<PassThroughPreviewProcessor>(this, &m_clock)),
      m_sony(environment.gphoto2),
      m_sonyInbox(environment.sonyInbox.isEmpty() ? defaultInbox() : environment.sonyInbox),
      m_sources(makeSources(*this)),
      m_current(m_sources.front().get()),
      m_status(notConnectedText())
{
    if (environment.sonySDK) {
        m_sonySDK = std::move(environment.sonySDK);
    } else {
        SonySDK::Options options;
        options.sleeper = &m_sleeper;
        m_sonySDK = std::make_shared<SonySDK>(SonySDK::makeQueue(), options);
    }

    // The pointer is set directly instead of through setSource, which would also emit signals.
    if (const auto stored = sourceFromTitle(m_defaults->value(sourceKey).toString()))
        m_current = &sourceObject(*stored);
    setSelectedID(m_defaults->value(videoDeviceKey).toString());
    m_preferredSonyModel = m_defaults->value(sonyModelKey).toString();
    m_preferredSonyIdentity = m_defaults->value(sonyIdentityKey).toString();
    // Seeds the comparison in announceState, so the first stateChanged reports a real change.
    m_lastState = state();

    // Frames come from the backend's thread; the frame queue takes only the newest waiting one.
    m_webcam->setFrameHandler([this](const QImage &frame) {
        {
            // If frame A queues a job and B and C arrive before it runs, they only replace the
            // pending frame, and the job processes C. A slow filter therefore skips frames instead
            // of building up a backlog.
            std::lock_guard guard(m_lock);
            m_pendingFrame = frame;
            if (m_frameJobQueued)
                return;
            m_frameJobQueued = true;
        }
        m_frameQueue.post([this] {
            QImage next;
            {
                // The frame is taken and the flag cleared under one lock. A frame arriving after
                // this point queues a new job, so the last one is not left waiting.
                std::lock_guard guard(m_lock);
                next = std::exchange(m_pendingFrame, QImage());
                m_frameJobQueued = false;
            }
            if (!next.isNull())
                processWebcamFrame(next);
        });
    });
    QObject::connect(m_webcam.get(), &WebcamBackend::photoFinished, this,
                     [this](int id, const QImage &image, const QString &error) { webcamPhotoFinished(id, image, error); });
    QObject::connect(m_webcam.get(), &WebcamBackend::recordingFinished, this,
                     [this](int id, const QString &path, const QString &error, bool usable) {
                         webcamRecordingFinished(id, path, error, usable);
                     });

    // Without this flag no devices are listed here and the hot-plug signals stay unconnected.
    if (environment.observeHardware)
        observeHardware();
}

// The order matters. The alive flag falls before the waiters are woken, because resumed coroutines
// test it before touching the controller. The frame handler is removed before the queue is
// drained, so no further job that uses this object gets posted.
CameraService::~CameraService()
{
    *m_alive = false;
    // Coroutines waiting for a release or a webcam answer end now, finding the controller gone.
    m_releaseWaiters.wakeAll();
    m_webcamWaiters.wakeAll();
    m_sonyPreviewCancel.cancel();
    m_webcam->clearSession();
    m_webcam->setFrameHandler({});
    m_frameQueue.drain();
}

void CameraService::observeHardware()
{
    refresh();
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { shutdownSony(); });
    QObject::connect(m_webcam.get(), &WebcamBackend::deviceConnected, this,
                     [this](const QString &id) { handleVideoDeviceChange(id, true); });
    QObject::connect(m_webcam.get(), &WebcamBackend::deviceDisconnected, this,
                     [this](const QString &id) { handleVideoDeviceChange(id, false); });
    QObject::connect(m_webcam.get(), &WebcamBackend::sessionInterrupted, this, [this] { handleSessionInterrupted(); });
    // The end of an interruption and a runtime error share one recovery path, which decides by
    // itself whether a reconnect is needed.
    QObject::connect(m_webcam.get(), &WebcamBackend::interruptionEnded, this, [this] { handleSessionRecovered(); });
    QObject::connect(m_webcam.get(), &WebcamBackend::runtimeError, this, [this] { handleSessionRecovered(); });
}

// --- Published fields -----------------------------------------------------------------------

#define CAMERA_SETTER(name, type, member, signal)                                                                      \
    void CameraService::name(type value)                                                                             \
    {                                                                                                                  \
        member = value;                                                                                                \
        Q_EMIT signal();                                                                                               \
        announceState();                                                                                               \
    }

// These setters do not compare values, so a field's signal also fires when an equal value is set;
// only stateChanged is filtered, in announceState.
CAMERA_SETTER(setLiveBeautyFaceCount, int, m_liveBeautyFaceCount, liveBeautyFaceCountChanged)
CAMERA_SETTER(setDevices, const QList<VideoDevice> &, m_devices, devicesChanged)
CAMERA_SETTER(setStatus, const QString &, m_status, statusChanged)
CAMERA_SETTER(setAudioEnabled, bool, m_audioEnabled, audioEnabledChanged)
CAMERA_SETTER(setSonyDevices, const QList<SonyDevice> &, m_sonyDevices, sonyDevicesChanged)
CAMERA_SETTER(setSonyPort, const QString &, m_sonyPort, sonyPortChanged)
CAMERA_SETTER(setSonyProperties, const QList<CameraProperty> &, m_sonyProperties, sonyPropertiesChanged)
CAMERA_SETTER(setSonyPreviewStatus, const QString &, m_sonyPreviewStatus, sonyPreviewStatusChanged)

#undef CAMERA_SETTER

void CameraService::setLinkFlag(LinkFlag flag, bool value)
{
    // The flag changes before its signal goes out, so a listener that reads it back sees the new
    // value. The overall state is announced last.
    m_link.setFlag(flag, value);
    switch (flag) {
    case LinkFlag::connected:
        Q_EMIT connectedChanged();
        break;
    case LinkFlag::connecting:
        Q_EMIT connectingChanged();
        break;
    case LinkFlag::reconnecting:
        Q_EMIT reconnectingChanged();
        break;
    case LinkFlag::sonyBusy:
        Q_EMIT sonyBusyChanged();
        break;
    case LinkFlag::recording:
        Q_EMIT recordingChanged();
        break;
    }
    announceState();
}

void CameraService::setSource(Source value)
{
    m_current = &sourceObject(value);
    Q_EMIT sourceChanged();
    announceState();
}

CameraService::Source CameraService::source() const
{
    return m_current->kind();
}

// The position in allSources is used as the index into m_sources, so makeSources must build the
// objects in that same order, and source must be one of allSources.
CameraService::SourceObject &CameraService::sourceObject(Source source) const
{
    const auto at = std::find(allSources.begin(), allSources.end(), source);
    return *m_sources[std::size_t(at - allSources.begin())];
}

// Saves the choice at once, also when it is empty, so the next start restores it.
void CameraService::setSelectedID(const QString &value)
{
    m_selectedID = value;
    m_defaults->setValue(videoDeviceKey, value);
    Q_EMIT selectedIDChanged();
}

// sonyFrameChanged fires for each frame, but sonyHasPreviewChanged only when the picture appears
// or disappears.
void CameraService::setSonyFrame(const QImage &value)
{
    m_sonyFrame = value;
    Q_EMIT sonyFrameChanged();
    const bool present = !value.isNull();
    if (present != m_sonyHasPreview) {
        m_sonyHasPreview = present;
        Q_EMIT sonyHasPreviewChanged();
    }
}

// Derived from the link flags, with the first match winning. While a reconnect runs, reconnecting
// and connecting may both be set, and the result is lost rather than connecting.
CameraService::State CameraService::state() const
{
    if (reconnecting())
        return State::lost;
    if (connecting())
        return State::connecting;
    if (sonyBusy())
        return State::busy;
    return connected() ? State::live : State::idle;
}

// Several flags can change without altering the derived state, so listeners hear only of real
// transitions. The new state is stored before the signal, which keeps a nested call from
// announcing it twice.
void CameraService::announceState()
{
    const State now = state();
    if (now == m_lastState)
        return;
    m_lastState = now;
    Q_EMIT stateChanged();
}

std::optional<SonyDevice> CameraService::sonyDevice() const
{
    for (const SonyDevice &device : m_sonyDevices) {
        if (device.port == m_sonyPort)
            return device;
    }
    return std::nullopt;
}

// Copying a QImage shares its pixels, so the lock is held only briefly.
QImage CameraService::latestFrame() const
{
    std::lock_guard guard(m_lock);
    return m_latestFrame;
}

// --- Sources and devices ----------------------------------------------------------------------

void CameraService::refresh()
{
    setDevices(m_webcam->videoDevices());
    // A remembered camera stays selected even when it is absent from the list, which lets
    // handleVideoDeviceChange recognise it once it is plugged in. Only an empty selection falls to
    // the first device.
    if (!m_selectedID.isEmpty())
        return;
    setSelectedID(m_devices.isEmpty() ? QString() : m_devices.first().uniqueID);
}

void CameraService::selectVideoDevice(const QString &uniqueID)
{
    if (uniqueID == m_selectedID)
        return;
    if (!connected()) {
        setSelectedID(uniqueID);
        setStatus(QStringLiteral("Đã chọn camera. Bấm Kết nối."));
        return;
    }
    setStatus(QStringLiteral("Đang đổi camera…"));
    // The coroutine gets everything as parameters because captures would die with the temporary
    // lambda, while parameters live in the coroutine's frame. The shared alive flag is tested
    // after the wait, before self is used again.
    [](CameraService *self, std::shared_ptr<bool> alive, QString id) -> QCoro::Task<void> {
        co_await self->stopWebcamSession();
        if (!*alive)
            co_return;
        self->setConnected(false);
        self->setSelectedID(id);
        self->setStatus(QStringLiteral("Đã chọn camera. Bấm Kết nối."));
    }(this, m_alive, uniqueID);
}

void CameraService::chooseSource(Source source)
{
    const QUuid selection = QUuid::createUuid();
    // A new ID is taken even when the source stays the same. Choosing Sony and then the webcam
    // again thus marks a switch still pending in the coroutine below as superseded.
    m_sourceSelectionID = selection;
    if (source == this->source())
        return;
    // Only a connected webcam has a session to stop first; the other cases switch at once.
    if (!m_current->usesWebcamSession() || !connected()) {
        applySource(source);
        return;
    }
    setStatus(QStringLiteral("Đang ngắt camera cũ…"));
    [](CameraService *self, std::shared_ptr<bool> alive, QUuid selection, Source source) -> QCoro::Task<void> {
        co_await self->stopWebcamSession();
        if (!*alive)
            co_return;
        if (self->m_sourceSelectionID == selection) {
            self->setConnected(false);
            self->applySource(source);
        } else if (self->m_current->usesWebcamSession() && !self->m_webcam->isRunning() && self->connected()) {
            // A later choice kept the webcam, but its session is stopped now: never show it as
            // connected.
            self->setConnected(false);
            self->setStatus(notConnectedText());
        }
    }(this, m_alive, selection, source);
}

// The preview and the Sony session are released while the old source is still current. After that,
// everything describing the old link is cleared, so no device, property or frame of it shows under
// the new source.
void CameraService::applySource(Source source)
{
    resetLivePreview();
    releaseSonySession();
    setSource(source);
    // While this is off, the interruption and recovery handlers return without acting.
    m_autoReconnectEnabled = false;
    m_defaults->setValue(sourceKey, title(source));
    setConnected(false);
    setSonyFrame(QImage());
    setSonyDevices({});
    setSonyPort(QString());
    setSonyProperties({});
    setSonyPreviewStatus(QString());
    setStatus(notConnectedText());
}

QCoro::Task<void> CameraService::stopWebcamSession()
{
    // Qt Multimedia stops its session without blocking, on the GUI thread that owns it.
    if (m_webcam->isRunning())
        m_webcam->stop();
    // Nothing is awaited here, so stop has been called by the time the caller continues.
    co_return;
}

// The ID is taken by value because the coroutine can outlive the signal's argument. The list is
// refreshed for any device, but only the selected one changes the link. With nothing selected,
// refresh may pick the camera just plugged in, which is then connected straight away.
QCoro::Task<void> CameraService::handleVideoDeviceChange(QString uniqueID, bool cameBack)
{
    const auto alive = m_alive;
    refresh();
    if (!m_current->usesWebcamSession() || uniqueID != m_selectedID)
        co_return;
    if (cameBack) {
        if (connected())
            co_return;
        setStatus(QStringLiteral("Đã nhận lại camera. Đang kết nối…"));
        co_await connect();
        co_return;
    }
    // This branch only tidies up after the unplugging; the new connection is made by a later call
    // with cameBack set.
    if (m_autoReconnectEnabled) {
        setReconnecting(true);
        setStatus(QStringLiteral("Camera đã bị ngắt. Cắm lại cáp, ứng dụng sẽ tự kết nối."));
        co_await stopWebcamSession();
        if (!*alive)
            co_return;
        // connected falls before reconnecting, so the state goes from lost to idle; the other way
        // round it would briefly show live.
        setConnected(false);
        setReconnecting(false);
    } else {
        setConnected(false);
        setStatus(QStringLiteral("Camera đã bị ngắt."));
    }
}

// Only marks the link as lost. connected is left as it was, and handleSessionRecovered later stops
// the old session if it still counts as connected.
void CameraService::handleSessionInterrupted()
{
    if (!m_current->usesWebcamSession() || !m_autoReconnectEnabled)
        return;
    setReconnecting(true);
    setStatus(QStringLiteral("Camera tạm bị hệ thống gián đoạn. Ứng dụng sẽ kết nối lại khi camera sẵn sàng."));
}

QCoro::Task<void> CameraService::handleSessionRecovered()
{
    const auto alive = m_alive;
    if (!m_current->usesWebcamSession() || !m_autoReconnectEnabled || m_selectedID.isEmpty())
        co_return;
    // A healthy link needs nothing. An interrupted one may still have connected set, which is why
    // reconnecting is tested as well.
    if (!reconnecting() && connected())
        co_return;
    // Connecting makes no sense while the selected camera is unplugged; its return is handled by
    // handleVideoDeviceChange.
    const QList<VideoDevice> present = m_webcam->videoDevices();
    if (std::none_of(present.cbegin(), present.cend(), [&](const VideoDevice &d) { return d.uniqueID == m_selectedID; }))
        co_return;
    setReconnecting(true);
    setStatus(QStringLiteral("Camera đã sẵn sàng. Đang kết nối lại…"));
    // The controller may be destroyed or the link may change during this half second, so both are
    // examined again afterwards.
    co_await m_sleeper.sleep(std::chrono::milliseconds(500));
    if (!*alive)
        co_return;
    // A session still counted as connected is stopped first, so that connect starts from a
    // disconnected state.
    if (connected()) {
        co_await stopWebcamSession();
        if (!*alive)
            co_return;
        setConnected(false);
    }
    co_await connect();
    if (!*alive)
        co_return;
    // Reached whether or not connect succeeded, so the state does not stay lost after a failed
    // attempt.
    setReconnecting(false);
}

// Keeps the part before the first separator: "Model A · USB" becomes "Model A". Text without a
// separator is only trimmed.
QString CameraService::modelIdentity(const QString &model)
{
    return model.section(QStringLiteral(" · "), 0, 0).trimmed();
}

// Writes the same two keys the constructor reads, so the preferred camera survives a restart.
void CameraService::rememberSony(const SonyDevice &device)
{
    m_preferredSonyModel = modelIdentity(device.model);
    m_preferredSonyIdentity = device.identity;
    m_defaults->setValue(sonyModelKey, m_preferredSonyModel);
    m_defaults->setValue(sonyIdentityKey, m_preferredSonyIdentity);
}
