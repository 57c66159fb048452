#pragma once
// The camera controller's three transports, each an object that holds what differs between
// them; the controller keeps what they share (the published fields, the Sony operation
// lifecycle, the release of the link, the live-view loop's pacing and errors).
//
// Private to the camera library. The objects are made once by the controller and live as
// long as it does; they keep no state of their own. Their coroutines resume only through
// SonyOperation::resumed() or PreviewLoop::ended(), which check that the controller still
// exists before anything of it (or of the source object) is touched.

#include "Camera/CameraService.h"

struct CameraService::SonyOperation {
    CameraService *camera = nullptr;
    std::shared_ptr<bool> alive;
    Token token;
    Source backend;

    // After a suspension: the controller still exists and the operation is still current, else
    // Async::Cancelled.
    void resumed() const
    {
        if (!*alive)
            throw Async::Cancelled();
        camera->requireSonyOperation(token, backend);
    }
};

// One run of the live-view loop: its identity and the counts it keeps between frames.
struct CameraService::PreviewLoop {
    CameraService *camera = nullptr;
    std::shared_ptr<bool> alive;
    Async::CancellationToken cancel;
    Source backend;
    QUuid id;
    int errors = 0;
    int attempts = 0;
    Async::TimePoint lastFrame;

    bool ended() const { return !*alive || cancel.isCancelled() || !camera->loopIsCurrent(backend, id); }
};

class CameraService::SourceObject {
public:
    explicit SourceObject(CameraService &camera) : c(camera) {}
    virtual ~SourceObject() = default;
    SourceObject(const SourceObject &) = delete;
    SourceObject &operator=(const SourceObject &) = delete;

    virtual Source kind() const = 0;
    // The webcam session belongs to this source: its device changes, interruptions and frames.
    virtual bool usesWebcamSession() const { return false; }
    // The Sony link of this source, with its operations, releases and live-view loop; none for
    // the webcam.
    virtual SonySource *sony() { return nullptr; }
    // The link is reopened by the controller itself when it is lost.
    virtual bool recoversLink() const { return false; }

    virtual QCoro::Task<void> connect() = 0;
    // The connection made at start when the source was configured before.
    virtual QCoro::Task<void> autoConnect() = 0;
    virtual QCoro::Task<QImage> capture(std::optional<QString> saveOriginalTo) = 0;

protected:
    CameraService &c;
};

class CameraService::WebcamSource final : public SourceObject {
public:
    using SourceObject::SourceObject;
    Source kind() const override;
    bool usesWebcamSession() const override { return true; }
    QCoro::Task<void> connect() override;
    QCoro::Task<void> autoConnect() override;
    QCoro::Task<QImage> capture(std::optional<QString> saveOriginalTo) override;
};

// What the two Sony transports have in common, and the steps in which they differ.
class CameraService::SonySource : public SourceObject {
public:
    using SourceObject::SourceObject;
    SonySource *sony() override { return this; }
    QCoro::Task<void> connect() override;
    QCoro::Task<QImage> capture(std::optional<QString> saveOriginalTo) override;

    virtual QCoro::Task<QList<SonyDevice>> list() = 0;
    virtual QCoro::Task<QList<CameraProperty>> properties(SonyDevice device) = 0;
    virtual QCoro::Task<void> writeProperty(CameraProperty property, qint64 choice, SonyDevice device) = 0;
    // The part of a connect that opens this transport to `device` and reads its settings.
    virtual QCoro::Task<void> open(SonyDevice device, SonyOperation operation) = 0;
    // Before a shot: the link is checked and reopened when it needs to be.
    virtual QCoro::Task<void> prepareShot(SonyOperation operation) = 0;
    // Whether the transport's own link answers as open (asked after a shot it refused).
    virtual QCoro::Task<bool> linkUp() = 0;
    // One shot; `transportFailed` is set when the transport itself refused it.
    virtual QCoro::Task<QImage> shoot(SonyDevice device, std::optional<QString> saveOriginalTo,
                                      SonyOperation operation, bool &transportFailed) = 0;
    // Whether a live-view loop may start now.
    virtual bool previewReady() const = 0;
    // One turn of the live-view loop; false when the loop has ended.
    virtual QCoro::Task<bool> previewTurn(PreviewLoop &loop) = 0;
    // After a failed turn was counted.
    virtual void previewFailed(PreviewLoop &) {}
};

class CameraService::SdkSource final : public SonySource {
public:
    using SonySource::SonySource;
    Source kind() const override;
    bool recoversLink() const override { return true; }
    QCoro::Task<void> autoConnect() override;
    QCoro::Task<QList<SonyDevice>> list() override;
    QCoro::Task<QList<CameraProperty>> properties(SonyDevice device) override;
    QCoro::Task<void> writeProperty(CameraProperty property, qint64 choice, SonyDevice device) override;
    QCoro::Task<void> open(SonyDevice device, SonyOperation operation) override;
    QCoro::Task<void> prepareShot(SonyOperation operation) override;
    QCoro::Task<bool> linkUp() override;
    QCoro::Task<QImage> shoot(SonyDevice device, std::optional<QString> saveOriginalTo, SonyOperation operation,
                              bool &transportFailed) override;
    bool previewReady() const override { return true; }
    QCoro::Task<bool> previewTurn(PreviewLoop &loop) override;
};

class CameraService::GphotoSource final : public SonySource {
public:
    using SonySource::SonySource;
    Source kind() const override;
    QCoro::Task<void> autoConnect() override;
    QCoro::Task<QList<SonyDevice>> list() override;
    QCoro::Task<QList<CameraProperty>> properties(SonyDevice device) override;
    QCoro::Task<void> writeProperty(CameraProperty property, qint64 choice, SonyDevice device) override;
    QCoro::Task<void> open(SonyDevice device, SonyOperation operation) override;
    QCoro::Task<void> prepareShot(SonyOperation) override { co_return; }
    // gphoto2 keeps no link between its commands: the camera counts as open while connected.
    QCoro::Task<bool> linkUp() override { co_return c.connected(); }
    QCoro::Task<QImage> shoot(SonyDevice device, std::optional<QString> saveOriginalTo, SonyOperation operation,
                              bool &transportFailed) override;
    bool previewReady() const override;
    QCoro::Task<bool> previewTurn(PreviewLoop &loop) override;
    void previewFailed(PreviewLoop &loop) override;
};
