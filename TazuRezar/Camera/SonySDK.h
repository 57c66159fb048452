#pragma once
// The asynchronous face of the Sony SDK shim for the camera controller.
//
// Every shim call runs on one serial queue ("tazu.sony-sdk"), one at a time, and is awaited
// by the caller on its own (GUI) thread. Calls still queued are dropped at once by
// cancelPendingCommands() or by the caller's own token; a call already running is not
// interrupted (connect looks at the tokens again between its attempts). After shutdown()
// every call ends with Async::Cancelled. Shim failures become CoreError with the shim's
// text, or the wrapper's fallback text when the failing call gave none.
//
// Only one instance of the program drives the Sony camera: scan and connect first take an
// exclusive advisory lock on "tazu-sony-usb.lock" in the private per-user runtime folder;
// it is held until disconnectAsync() or shutdown().
//
// The pauses between connect attempts are waited on the caller's thread through the
// injected sleeper, so tests run them in virtual time; between attempts the queue may serve
// other calls (the controller admits one Sony operation at a time, so none are waiting).

#include "RezarCore/Async.h"
#include "RezarCore/SonyCameraProperties.h"

#include <QImage>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcSonyUSB)

// The camera controller's view of the Sony SDK source. `token` is the caller's own
// cancellation of one call.
class SonyCameraTransport {
public:
    virtual ~SonyCameraTransport() = default;

    virtual QCoro::Task<QList<SonyDevice>> scan(Async::CancellationToken token = {}) = 0;
    // `saveOriginalsTo`: the folder the camera delivers its files into; empty = none given.
    virtual QCoro::Task<void> connect(SonyDevice device, QString saveOriginalsTo, double timeoutSeconds, int attempts,
                                      Async::CancellationToken token = {}) = 0;
    virtual QCoro::Task<bool> isConnected(Async::CancellationToken token = {}) = 0;
    virtual QCoro::Task<void> disconnectAsync() = 0;
    virtual void shutdown() = 0;
    virtual void cancelPendingCommands() = 0;
    // A null image when the camera has no frame yet.
    virtual QCoro::Task<QImage> liveViewFrame(Async::CancellationToken token = {}) = 0;
    // The path of the delivered JPEG.
    virtual QCoro::Task<QString> capture(double timeoutSeconds, Async::CancellationToken token = {}) = 0;
    virtual QCoro::Task<QList<CameraProperty>> properties(Async::CancellationToken token = {}) = 0;
    virtual QCoro::Task<void> setProperty(quint32 code, quint64 value, Async::CancellationToken token = {}) = 0;
};

// The exclusive claim on the camera: an advisory lock on a file that is never deleted.
class SonyUSBLease {
public:
    explicit SonyUSBLease(QString file) : m_file(std::move(file)) {}
    ~SonyUSBLease() { release(); }
    SonyUSBLease(const SonyUSBLease &) = delete;
    SonyUSBLease &operator=(const SonyUSBLease &) = delete;

    // The lock file in the private runtime folder; empty when there is no such folder.
    static QString defaultFile();

    const QString &file() const { return m_file; }
    bool held() const { return m_descriptor >= 0; }
    // Throws CoreError when the file cannot be opened or another process holds the lock.
    void acquire();
    void release();

private:
    QString m_file;
    int m_descriptor = -1;
};

class SonySDK final : public SonyCameraTransport {
public:
    static constexpr const char *queueLabel = "tazu.sony-sdk";

    struct Options {
        QString leaseFile;                    // empty: SonyUSBLease::defaultFile()
        Async::Sleeper *sleeper = nullptr;    // null: the system sleeper
        // Runs on the queue before every connect attempt: the place where a system camera
        // daemon that grabs the body would be asked to let go. On Linux there is none to
        // stop and no process is ever killed; empty = nothing to do.
        std::function<void()> clearPTPCameraDaemon;
    };

    explicit SonySDK(std::shared_ptr<Async::SerialQueue> queue);
    SonySDK(std::shared_ptr<Async::SerialQueue> queue, Options options);
    ~SonySDK() override;

    static std::shared_ptr<Async::SerialQueue> makeQueue();
    static bool adaptersInstalled();

    QCoro::Task<QList<SonyDevice>> scan(Async::CancellationToken token = {}) override;
    QCoro::Task<void> connect(SonyDevice device, QString saveOriginalsTo, double timeoutSeconds, int attempts,
                              Async::CancellationToken token = {}) override;
    QCoro::Task<bool> isConnected(Async::CancellationToken token = {}) override;
    QCoro::Task<void> disconnectAsync() override;
    void shutdown() override;
    void cancelPendingCommands() override;
    QCoro::Task<QImage> liveViewFrame(Async::CancellationToken token = {}) override;
    QCoro::Task<QString> capture(double timeoutSeconds, Async::CancellationToken token = {}) override;
    QCoro::Task<QList<CameraProperty>> properties(Async::CancellationToken token = {}) override;
    QCoro::Task<void> setProperty(quint32 code, quint64 value, Async::CancellationToken token = {}) override;

    // The number part of an "sdk:<n>" port; -1 when the port is not of that form.
    static int portIndex(const QString &port);

private:
    template <typename F>
    auto run(bool cancellable, const Async::CancellationToken &call, const Async::CancellationToken &generation, F body);
    Async::CancellationToken commandToken() const;
    void startLocked();   // on the queue

    std::shared_ptr<Async::SerialQueue> m_queue;
    Async::Sleeper &m_sleeper;
    std::function<void()> m_clearPTPCameraDaemon;
    // Touched only on the queue.
    SonyUSBLease m_usbLease;
    std::vector<quint8> m_frameBuffer;
    bool m_started = false;
    bool m_stopped = false;

    mutable std::mutex m_commandLock;
    Async::CancellationToken m_commandCancellation;
};
