#pragma once
// The one camera controller of the booth. A QObject on the GUI thread with one NOTIFY
// signal per published field; views read the fields and call the operations, nothing else
// writes them.
//
// Three sources: a webcam or HDMI capture device (WebcamBackend), a Sony camera on USB
// through the Sony SDK transport, and a Sony camera through gphoto2 (SonyUSB).
//
// Rules across suspensions: every coroutine runs on the GUI thread; after each co_await a
// Sony operation checks its lifecycle token and the source (requireSonyOperation), the
// live-view loop checks its loop id, and webcam work checks the source selection, so a
// stale resume publishes nothing. Async::Cancelled ends an operation silently.
//
// Threads: the webcam frame handler runs where the backend delivers frames and hands the
// frame to the serial queue "tazu.frames", which keeps only the newest waiting frame; the
// fields shared with it (latest frame, live preset, preview handler) are guarded by `m_lock`,
// held only for reads and writes. Sony SDK calls run on the transport's queue, gphoto2 on
// "tazu.sony-usb".

#include "Imaging/LivePreviewProcessor.h"
#include "Camera/SonyUSB.h"
#include "Camera/WebcamBackend.h"
#include "RezarCore/Async.h"
#include "RezarCore/CameraSessionLifecycle.h"
#include "RezarCore/ModelsCore.h"
#include "RezarCore/ModelsColorPreset.h"
#include "RezarCore/SonyCameraProperties.h"

#include <QImage>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <array>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class SonyCameraTransport;

Q_DECLARE_LOGGING_CATEGORY(cameraLog)

class CameraService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int liveBeautyFaceCount READ liveBeautyFaceCount NOTIFY liveBeautyFaceCountChanged)
    Q_PROPERTY(QString selectedID READ selectedID NOTIFY selectedIDChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
    Q_PROPERTY(bool audioEnabled READ audioEnabled NOTIFY audioEnabledChanged)
    Q_PROPERTY(Source source READ source NOTIFY sourceChanged)
    Q_PROPERTY(QString sonyPort READ sonyPort NOTIFY sonyPortChanged)
    Q_PROPERTY(bool sonyHasPreview READ sonyHasPreview NOTIFY sonyHasPreviewChanged)
    Q_PROPERTY(bool sonyBusy READ sonyBusy NOTIFY sonyBusyChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY reconnectingChanged)
    Q_PROPERTY(QString sonyPreviewStatus READ sonyPreviewStatus NOTIFY sonyPreviewStatusChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    // Stored by their titles ("tazu.camera.source").
    enum class Source { webcam, sony, sonyLegacy };
    Q_ENUM(Source)
    static QString title(Source source);
    // Exactly one of the three titles, byte for byte; anything else gives none.
    static std::optional<Source> sourceFromTitle(const QString &title);
    static constexpr std::array allSources{Source::webcam, Source::sony, Source::sonyLegacy};

    // One summary of the flags, for views that want a single state.
    enum class State { idle, connecting, live, busy, lost };
    Q_ENUM(State)

    // The condition of the link, stored once: the five published flags `connected`,
    // `connecting`, `reconnecting`, `sonyBusy` and `recording` are read from it, and each
    // assignment announces its own flag. The flags overlap; these combinations occur:
    //   webcam  every combination without sonyBusy: connecting with connected (a running
    //           session connected again) or with reconnecting (a recovered session connected
    //           again); reconnecting with or without connected (a lost device, an
    //           interruption); recording with connected, and with any of the others when the
    //           session is lost or rebuilt during a recording.
    //   Sony    sonyBusy throughout an operation, with connecting (connect), with reconnecting
    //           (a recovery, a shot that reopens the link) and with connected (a shot or a
    //           settings change on a live link, a recovery once the link is open again); one
    //           operation at a time, so never connecting with reconnecting. An operation ends
    //           by clearing sonyBusy, connecting and reconnecting in that order, so connecting
    //           or reconnecting stand alone for a moment. recording only as the rest of a
    //           webcam recording that was running when the source changed.
    enum class LinkFlag : quint8 { connected = 0x1, connecting = 0x2, reconnecting = 0x4, sonyBusy = 0x8, recording = 0x10 };
    Q_DECLARE_FLAGS(Link, LinkFlag)
    Link link() const { return m_link; }
    // Whether `link` is one of the combinations above for `source`.
    static bool isPossible(Source source, Link link);

    using PreviewHandler = std::function<void(const QImage &)>;

    // What the controller is built on. Every member left empty gets the program's own:
    // the Sony SDK transport on "tazu.sony-sdk", the user defaults, the system clock and
    // sleeper, the webcam of makeWebcamBackend(), the pass-through live preview processor
    // (frames shown as taken; the booth hands in the beauty renderer), gphoto2 as found on
    // the system, and the inbox in the user's private runtime folder.
    struct Environment {
        std::shared_ptr<SonyCameraTransport> sonySDK;
        std::shared_ptr<QSettings> defaults;
        bool observeHardware = true;
        Async::Clock *clock = nullptr;
        Async::Sleeper *sleeper = nullptr;
        std::unique_ptr<WebcamBackend> webcam;
        std::unique_ptr<LivePreviewProcessor> livePreview;
        QString gphoto2;
        QString sonyInbox;
    };

    explicit CameraService(QObject *parent = nullptr);
    explicit CameraService(Environment environment, QObject *parent = nullptr);
    ~CameraService() override;

    // --- Published state ------------------------------------------------------------------
    int liveBeautyFaceCount() const { return m_liveBeautyFaceCount; }
    QList<VideoDevice> devices() const { return m_devices; }
    QString selectedID() const { return m_selectedID; }
    bool connected() const { return m_link.testFlag(LinkFlag::connected); }
    QString status() const { return m_status; }
    bool recording() const { return m_link.testFlag(LinkFlag::recording); }
    bool audioEnabled() const { return m_audioEnabled; }
    Source source() const;
    QList<SonyDevice> sonyDevices() const { return m_sonyDevices; }
    QString sonyPort() const { return m_sonyPort; }
    QList<CameraProperty> sonyProperties() const { return m_sonyProperties; }
    // The newest Sony live-view frame (announced by sonyFrameChanged).
    QImage sonyFrame() const { return m_sonyFrame; }
    bool sonyHasPreview() const { return m_sonyHasPreview; }
    bool sonyBusy() const { return m_link.testFlag(LinkFlag::sonyBusy); }
    bool connecting() const { return m_link.testFlag(LinkFlag::connecting); }
    bool reconnecting() const { return m_link.testFlag(LinkFlag::reconnecting); }
    QString sonyPreviewStatus() const { return m_sonyPreviewStatus; }
    State state() const;
    // The listed Sony camera on `sonyPort`.
    std::optional<SonyDevice> sonyDevice() const;
    QString preferredSonyModel() const { return m_preferredSonyModel; }
    QString preferredSonyIdentity() const { return m_preferredSonyIdentity; }
    bool autoReconnectEnabled() const { return m_autoReconnectEnabled; }
    QString sonyInbox() const { return m_sonyInbox; }
    // The newest webcam frame, at most 1000 pixels wide.
    QImage latestFrame() const;

    // --- Sources and devices ----------------------------------------------------------------
    void refresh();
    void selectVideoDevice(const QString &uniqueID);
    void chooseSource(Source source);
    static QString modelIdentity(const QString &model);

    // --- Connection -------------------------------------------------------------------------
    QCoro::Task<void> connect();
    QCoro::Task<void> disconnect();
    QCoro::Task<void> autoConnectIfConfigured();
    // Throws CoreError when no microphone can be attached.
    QCoro::Task<void> enableMicrophone();

    // --- Sony session -----------------------------------------------------------------------
    QCoro::Task<void> scanSony();
    void selectSonyPort(const QString &port);
    void shutdownSony();
    QCoro::Task<bool> recoverSonyConnection(QString reason);

    // --- Live view --------------------------------------------------------------------------
    void startSonyPreview();
    void stopSonyPreview();
    void resetLivePreview();

    // --- Capture and recording ----------------------------------------------------------------
    // One still; for the Sony sources the camera's file is left at `saveOriginalTo`.
    QCoro::Task<QImage> capture(std::optional<QString> saveOriginalTo = std::nullopt);
    // Records `seconds` of the webcam into `path`; returns the finished file.
    QCoro::Task<QString> record(QString path, int seconds);
    void stopRecording();

    // --- Sony properties ----------------------------------------------------------------------
    QCoro::Task<void> reloadSonyProperties();
    QCoro::Task<void> setSonyProperty(CameraProperty property, qint64 choice);

    // --- Live preview feed ------------------------------------------------------------------
    void setLivePreset(const std::optional<ColorPreset> &preset, const QUuid &owner, bool claim);
    void releaseLivePreset(const QUuid &owner);
    // With a handler: the one receiver of shown frames from now on. Without: removed only
    // when `owner` installed it.
    void setPreviewHandler(PreviewHandler handler, const QUuid &owner);
    std::optional<ColorPreset> livePreset() const;
    QUuid livePresetOwner() const { return m_livePresetOwner; }

    WebcamBackend &webcam() const { return *m_webcam; }
    SonyUSB &sonyUSB() { return m_sony; }
    SonyCameraTransport &sonySDK() const { return *m_sonySDK; }

    // The webcam frame path, also called by the backend's frame handler: scales the frame to
    // at most 1000 pixels wide, keeps it as the newest and, with a look and a receiver, hands
    // it to the live preview processor.
    void processWebcamFrame(const QImage &frame);

    // Texts shown by the controller.
    static QString notConnectedText();

Q_SIGNALS:
    void liveBeautyFaceCountChanged();
    void devicesChanged();
    void selectedIDChanged();
    void connectedChanged();
    void statusChanged();
    void recordingChanged();
    void audioEnabledChanged();
    void sourceChanged();
    void sonyDevicesChanged();
    void sonyPortChanged();
    void sonyPropertiesChanged();
    void sonyFrameChanged();
    void sonyHasPreviewChanged();
    void sonyBusyChanged();
    void connectingChanged();
    void reconnectingChanged();
    void sonyPreviewStatusChanged();
    void stateChanged();
    // A new webcam frame is ready (latestFrame()); at most one notice waits at a time.
    void webcamFrameChanged();

private:
    // Coroutines of the controller waiting for something that another one finishes (a
    // release of the Sony link, a webcam answer). wakeAll() resumes them at once, on the GUI
    // thread; the controller's destructor wakes them too, and they find it gone.
    class Waiters {
    public:
        auto wait()
        {
            struct Awaiter {
                Waiters &waiters;
                bool await_ready() const noexcept { return false; }
                void await_suspend(std::coroutine_handle<> handle) { waiters.m_waiting.push_back(handle); }
                void await_resume() const noexcept {}
            };
            return Awaiter{*this};
        }
        void wakeAll()
        {
            const std::vector<std::coroutine_handle<>> waiting = std::exchange(m_waiting, {});
            for (std::coroutine_handle<> handle : waiting)
                handle.resume();
        }

    private:
        std::vector<std::coroutine_handle<>> m_waiting;
    };

    // A webcam still or recording that a caller waits for.
    struct PhotoWait;
    struct MovieWait;
    using Token = CameraSessionLifecycle::Token;
    using Operation = CameraSessionLifecycle::Operation;

    // Setters of the published fields: store and announce (every assignment).
    void setLiveBeautyFaceCount(int value);
    void setDevices(const QList<VideoDevice> &value);
    void setSelectedID(const QString &value);
    void setLinkFlag(LinkFlag flag, bool value);
    void setConnected(bool value) { setLinkFlag(LinkFlag::connected, value); }
    void setStatus(const QString &value);
    void setRecording(bool value) { setLinkFlag(LinkFlag::recording, value); }
    void setAudioEnabled(bool value);
    void setSource(Source value);
    void setSonyDevices(const QList<SonyDevice> &value);
    void setSonyPort(const QString &value);
    void setSonyProperties(const QList<CameraProperty> &value);
    void setSonyFrame(const QImage &value);
    void setSonyBusy(bool value) { setLinkFlag(LinkFlag::sonyBusy, value); }
    void setConnecting(bool value) { setLinkFlag(LinkFlag::connecting, value); }
    void setReconnecting(bool value) { setLinkFlag(LinkFlag::reconnecting, value); }
    void setSonyPreviewStatus(const QString &value);
    void announceState();

    void observeHardware();
    void applySource(Source source);
    QCoro::Task<void> stopWebcamSession();
    QCoro::Task<void> handleVideoDeviceChange(QString uniqueID, bool connectedNotice);
    void handleSessionInterrupted();
    QCoro::Task<void> handleSessionRecovered();
    void rememberSony(const SonyDevice &device);

    // --- Sources ------------------------------------------------------------------------------
    // One object per transport, made once for the controller's life (Camera/CameraSources.h);
    // `m_current` is the selected one, so the selected source is stored once.
    class SourceObject;
    class WebcamSource;
    class SonySource;
    class SdkSource;
    class GphotoSource;
    struct SonyOperation;
    struct PreviewLoop;
    static std::array<std::unique_ptr<SourceObject>, 3> makeSources(CameraService &camera);
    SourceObject &sourceObject(Source source) const;

    QCoro::Task<void> connectWebcam();
    QCoro::Task<void> connectSony();
    // The start every Sony operation shares: none when another operation holds the camera.
    std::optional<SonyOperation> beginSonyOperation(Operation operation);
    // The end it shares: a failure shown while the operation is current, the operation's
    // flags cleared, and the live view started again when `restartPreview` and the operation
    // was current. False when the controller is gone.
    bool endSonyOperation(const SonyOperation &operation, const QString &failure, bool restartPreview);
    void requireSonyOperation(const Token &token, Source backend) const;
    // Shows a failure of a Sony operation when the operation is still current.
    void reportSonyFailure(const Token &token, const QString &failure);
    // The camera's settings; a failed read is an empty list.
    QCoro::Task<QList<CameraProperty>> readPropertiesOrEmpty(SonyDevice device);
    void showProcessedFrame(const LivePreviewFrame &frame);
    void finishSonyOperation(const Token &token);
    void releaseSonySession();
    QCoro::Task<void> runSonyRelease(quint64 number);
    QCoro::Task<void> awaitSonyRelease();
    QCoro::Task<void> reopenSony(SonyOperation operation);
    void emptySonyInbox();

    QCoro::Task<void> sonyPreviewLoop(Source backend, QUuid loopID);
    bool loopIsCurrent(Source backend, const QUuid &loopID) const;
    void publishSonyPreview(const QImage &image, Source backend);

    QCoro::Task<QImage> captureWebcam();
    QCoro::Task<void> photoTimeout(std::shared_ptr<PhotoWait> wait);
    QCoro::Task<void> movieTimers(std::shared_ptr<MovieWait> wait, int seconds);
    void webcamPhotoFinished(int requestID, const QImage &image, const QString &error);
    void webcamRecordingFinished(int requestID, const QString &path, const QString &error, bool usable);
    QCoro::Task<QImage> captureSony(std::optional<QString> saveOriginalTo);
    QImage decodeDelivered(const QString &file) const;

    QCoro::Task<void> readSonyProperties(std::optional<std::pair<CameraProperty, qint64>> write);

    // --- Construction ---------------------------------------------------------------------------
    std::shared_ptr<SonyCameraTransport> m_sonySDK;
    std::shared_ptr<QSettings> m_defaults;
    Async::Clock &m_clock;
    Async::Sleeper &m_sleeper;
    std::unique_ptr<WebcamBackend> m_webcam;
    std::unique_ptr<LivePreviewProcessor> m_livePreview;
    SonyUSB m_sony;
    QString m_sonyInbox;
    std::array<std::unique_ptr<SourceObject>, 3> m_sources;
    SourceObject *m_current = nullptr;

    // --- Published -----------------------------------------------------------------------------
    int m_liveBeautyFaceCount = -1;
    QList<VideoDevice> m_devices;
    QString m_selectedID;
    QString m_status;
    bool m_audioEnabled = false;
    QList<SonyDevice> m_sonyDevices;
    QString m_sonyPort;
    QList<CameraProperty> m_sonyProperties;
    QImage m_sonyFrame;
    bool m_sonyHasPreview = false;
    QString m_sonyPreviewStatus;
    Link m_link;
    State m_lastState = State::idle;

    // --- Guarded by m_lock (shared with the frame queue) -------------------------------------
    mutable std::mutex m_lock;
    QImage m_latestFrame;
    std::optional<ColorPreset> m_livePreset;
    PreviewHandler m_previewHandler;
    QUuid m_previewOwner;
    QImage m_pendingFrame;          // the newest frame not yet taken by the frame queue
    bool m_frameJobQueued = false;
    bool m_frameNoticeQueued = false;

    // --- GUI thread -------------------------------------------------------------------------------
    QUuid m_livePresetOwner;
    QString m_preferredSonyModel;
    QString m_preferredSonyIdentity;
    CameraSessionLifecycle m_sonyLifecycle;
    QUuid m_sonyPreviewID = QUuid::createUuid();
    QUuid m_sourceSelectionID = QUuid::createUuid();
    // The running live-view loop is told to stop through its token (a new one per loop).
    Async::CancellationToken m_sonyPreviewCancel;
    // Releases of the Sony link run one after another: number n waits for n − 1.
    quint64 m_releasesRequested = 0;
    quint64 m_releasesDone = 0;
    Waiters m_releaseWaiters;
    Waiters m_webcamWaiters;
    bool m_didAttemptAutoConnect = false;
    bool m_autoReconnectEnabled = false;
    bool m_shutDown = false;

    // Webcam still and recording bookkeeping.
    std::shared_ptr<PhotoWait> m_photoWait;
    std::shared_ptr<MovieWait> m_movieWait;
    int m_movieRequestID = 0;

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Async::SerialQueue m_frameQueue{QStringLiteral("tazu.frames")};
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CameraService::Link)
