/*
 * Wraps the blocking camera shim as awaitable jobs on one serial queue. Each public call takes a
 * copy of the current command token, builds a job with run() and awaits it; the job body calls the
 * shim and turns a failure code into a CoreError before another shim call can replace the failure
 * text. scan() and connect() go through startLocked(), which takes the file lock before it starts
 * the shim. The ports scan() hands out are indexes into the shim's latest list, so connect() has
 * to use a device from the latest scan. shutdown() and the destructor post a closing job and drain
 * the queue.
 */
#include "Camera/SonySDK.h"

#include "Camera/SonyShim/CrSDKBridge.h"
#include "RezarCore/CameraPrivateFolder.h"
#include "RezarCore/ModelsCore.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSonyUSB, "net.tazu.rezar.SonyUSB")

using namespace std::chrono_literals;

namespace {

// The shim's text of the call that just failed, or `fallback` when it gave none. Runs on
// the queue, right after the failing call.
CoreError shimError(const char16_t *fallback)
{
    // The shim returns the full length of its text even when it did not fit and nothing was
    // copied. A text of 600 bytes therefore returns 600 here, the buffer grows to 601 and the
    // second call copies it.
    std::vector<char> text(512);
    int32_t n = tazu_sony_last_error(text.data(), int32_t(text.size()));
    if (n >= int32_t(text.size())) {
        text.resize(std::size_t(n) + 1);
        n = tazu_sony_last_error(text.data(), int32_t(text.size()));
    }
    // No text, or one that still does not fit because it changed between the two calls, gives the
    // fallback.
    if (n <= 0 || n >= int32_t(text.size()))
        return CoreError::message(QString::fromUtf16(fallback));
    return CoreError::message(QString::fromUtf8(text.data(), n));
}

QString textFrom(const std::vector<char> &buffer)
{
    // strnlen keeps the read inside the buffer even when no NUL was written.
    return QString::fromUtf8(buffer.data(), qsizetype(strnlen(buffer.data(), buffer.size())));
}

// One token that is cancelled when either of two is; the links go when it goes.
class EitherToken {
public:
    EitherToken(const Async::CancellationToken &a, const Async::CancellationToken &b) : m_a(a), m_b(b)
    {
        // The callbacks capture a copy of the token and not `this`, so they do not depend on this
        // object's lifetime.
        const Async::CancellationToken target = m_token;
        m_idA = m_a.onCancel([target] { target.cancel(); });
        m_idB = m_b.onCancel([target] { target.cancel(); });
    }
    ~EitherToken()
    {
        // The command token serves many calls. Without the removal, each connect would leave its
        // callback behind on it.
        m_a.removeCallback(m_idA);
        m_b.removeCallback(m_idB);
    }
    EitherToken(const EitherToken &) = delete;
    EitherToken &operator=(const EitherToken &) = delete;
    const Async::CancellationToken &token() const { return m_token; }

private:
    Async::CancellationToken m_token;
    Async::CancellationToken m_a, m_b;
    quint64 m_idA = 0, m_idB = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Lease

QString SonyUSBLease::defaultFile()
{
    const std::optional<std::string> root = CameraPrivateFolder::root();
    // The empty name makes acquire() throw instead of locking a file in some other place that
    // other instances would not look at.
    if (!root)
        return {};
    return QString::fromStdString(*root) + QStringLiteral("/tazu-sony-usb.lock");
}

void SonyUSBLease::acquire()
{
    // flock belongs to the open file, so opening it a second time in this process would be refused
    // by our own lock.
    if (m_descriptor >= 0)
        return;
    const QByteArray path = QFile::encodeName(m_file);
    // O_NOFOLLOW refuses a symbolic link in place of the lock file. O_CLOEXEC keeps the descriptor
    // out of started programs, which could otherwise hold the lock after this process ended.
    const int fd = path.isEmpty() ? -1 : ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw CoreError::message(QStringLiteral("Không mở được quyền sử dụng Sony USB."));
    // LOCK_NB fails at once; a waiting lock would block the whole queue.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw CoreError::message(
            QStringLiteral("Một bản TAZU REZAR khác đang sử dụng Sony USB. Đóng kết nối ở bản đó rồi thử lại."));
    }
    // Stored only once the lock is ours, so held() cannot report a file that was merely opened.
    m_descriptor = fd;
}

void SonyUSBLease::release()
{
    // Disconnecting, shutdown and both destructors all come here, so a repeated release has to do
    // nothing.
    if (m_descriptor < 0)
        return;
    ::flock(m_descriptor, LOCK_UN);
    ::close(m_descriptor);
    m_descriptor = -1;
}

// ---------------------------------------------------------------------------------------
// Wrapper

SonySDK::SonySDK(std::shared_ptr<Async::SerialQueue> queue) : SonySDK(std::move(queue), Options{}) {}

// The sleeper is kept by reference and must outlive this object. Nothing is locked or started
// until the first scan or connect.
SonySDK::SonySDK(std::shared_ptr<Async::SerialQueue> queue, Options options)
    : m_queue(std::move(queue)),
      m_sleeper(options.sleeper ? *options.sleeper : Async::systemSleeper()),
      m_clearPTPCameraDaemon(std::move(options.clearPTPCameraDaemon)),
      m_usbLease(options.leaseFile.isEmpty() ? SonyUSBLease::defaultFile() : options.leaseFile)
{
}

SonySDK::~SonySDK()
{
    // Jobs of this wrapper that are still queued meet `m_stopped`; none is posted later.
    m_queue->post([this] {
        m_stopped = true;
        // The shim's state is shared by the whole process, so a wrapper that did not start it
        // leaves it running. After shutdown() the flag is already false.
        if (m_started)
            tazu_sony_stop();
        m_started = false;
        m_usbLease.release();
    });
    // The job above uses `this`, so the queue has to be drained before the members are destroyed.
    m_queue->drain();
}

std::shared_ptr<Async::SerialQueue> SonySDK::makeQueue()
{
    return std::make_shared<Async::SerialQueue>(QString::fromLatin1(queueLabel));
}

bool SonySDK::adaptersInstalled()
{
    return tazu_sony_adapters_installed() == 1;
}

Async::CancellationToken SonySDK::commandToken() const
{
    std::lock_guard lock(m_commandLock);
    return m_commandCancellation;
}

void SonySDK::cancelPendingCommands()
{
    // Cancels the calls made so far and installs a fresh token. Without the new one, each later
    // command would start out cancelled.
    std::lock_guard lock(m_commandLock);
    m_commandCancellation.cancel();
    m_commandCancellation = Async::CancellationToken();
}

// `generation` is the command token as it was when the call was made. Jobs with `cancellable`
// false ignore both tokens, which suits steps that must run or that check cancellation themselves;
// a stopped wrapper still refuses them.
template <typename F>
auto SonySDK::run(bool cancellable, const Async::CancellationToken &call, const Async::CancellationToken &generation, F body)
{
    if (cancellable)
        call.throwIfCancelled();
    return m_queue->run([this, cancellable, call, generation, body = std::move(body)]() mutable {
        // Looked at again when the job's turn comes. With one live view call running and two
        // queued, cancelPendingCommands() lets the first finish and ends the other two here.
        if (cancellable && (call.isCancelled() || generation.isCancelled()))
            throw Async::Cancelled();
        if (m_stopped)
            throw Async::Cancelled();
        return body();
    });
}

void SonySDK::startLocked()
{
    // Taken before the m_started test because disconnectAsync() gives the lease back but leaves
    // the shim started; the next scan has to claim it again.
    m_usbLease.acquire();
    if (m_started)
        return;
    if (!adaptersInstalled())
        throw CoreError::message(QStringLiteral("Thiếu thư mục CrAdapter trong ứng dụng. Dựng lại bằng scripts/build."));
    if (tazu_sony_start() != 1)
        throw shimError(u"Không nạp được Sony Camera Remote SDK.");
    m_started = true;
}

int SonySDK::portIndex(const QString &port)
{
    if (!port.startsWith(u"sdk:"))
        return -1;
    const QStringView digits = QStringView(port).mid(4);
    if (digits.isEmpty())
        return -1;
    // toInt() alone would accept a sign. "sdk:12" gives 12, while "sdk:", "sdk:+3" and "sdk:1a"
    // give -1.
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return -1;
    bool ok = false;
    const int index = digits.toInt(&ok);
    // Digits too large for an int, as in "sdk:99999999999", also end as -1.
    return ok ? index : -1;
}

QCoro::Task<QList<SonyDevice>> SonySDK::scan(Async::CancellationToken token)
{
    auto job = run(true, token, commandToken(), [this] {
        startLocked();
        const int32_t n = tazu_sony_scan(5);
        if (n < 0)
            throw shimError(u"Không quét được máy ảnh Sony.");
        QList<SonyDevice> devices;
        // The port keeps the shim's own index, so skipped entries leave gaps: with a network
        // camera at 0 and a USB one at 1, the only result is "sdk:1".
        for (int32_t i = 0; i < n; ++i) {
            std::vector<char> model(128, 0);
            if (tazu_sony_model(i, model.data(), int32_t(model.size())) != 1)
                continue;
            std::vector<char> type(32, 0);
            // A camera whose connection type cannot be read counts as USB and stays in the list.
            const QString typeText = tazu_sony_connection_type(i, type.data(), int32_t(type.size())) == 1
                                         ? textFrom(type)
                                         : QStringLiteral("USB");
            if (!typeText.toUpper().contains(u"USB"))
                continue;
            // The shim's longest hex identity is 1024 characters, from 512 bytes, and fits here
            // with its NUL.
            std::vector<char> identity(2048, 0);
            const QString identityText =
                tazu_sony_identity(i, identity.data(), int32_t(identity.size())) == 1 ? textFrom(identity) : QString();
            devices.append(SonyDevice{textFrom(model) + QStringLiteral(" · ") + typeText,
                                      QStringLiteral("sdk:") + QString::number(i), identityText});
        }
        return devices;
    });
    co_return co_await job;
}

// Only a refused or unanswered connection is tried again. A bad port, a folder problem or a
// cancellation leaves the loop at once as an exception.
QCoro::Task<void> SonySDK::connect(SonyDevice device, QString saveOriginalsTo, double timeoutSeconds, int attempts,
                                   Async::CancellationToken token)
{
    // Read once for the whole operation, so cancelPendingCommands() during any attempt or pause
    // ends all the remaining attempts too.
    const Async::CancellationToken generation = commandToken();
    const EitherToken either(token, generation);
    const Async::CancellationToken cancelled = either.token();

    auto prepare = run(true, token, generation, [this, port = device.port] {
        startLocked();
        const int index = portIndex(port);
        if (index < 0)
            throw CoreError::message(QStringLiteral("Máy ảnh không hợp lệ. Bấm Tìm Sony rồi chọn lại."));
        return index;
    });
    const int index = co_await prepare;

    // Zero or a negative number still means one attempt. Three failing attempts wait 3 × 300 ms
    // and 2 × 1500 ms, 3.9 s in all besides the connect calls.
    const int total = std::max(attempts, 1);
    for (int attempt = 1; attempt <= total; ++attempt) {
        cancelled.throwIfCancelled();
        auto releaseDaemon = run(false, token, generation, [this] {
            if (m_clearPTPCameraDaemon)
                m_clearPTPCameraDaemon();
        });
        co_await releaseDaemon;
        auto pause = m_sleeper.sleep(300ms, cancelled);
        co_await pause;
        cancelled.throwIfCancelled();

        // One attempt; std::nullopt when it connected and the folder is set.
        auto attemptJob = run(false, token, generation, [index, timeoutSeconds, saveOriginalsTo, cancelled]() -> std::optional<CoreError> {
            if (tazu_sony_connect(index, timeoutSeconds) != 1)
                return shimError(u"Không kết nối được PC Remote.");
            // A cancellation can arrive while the shim is blocked connecting. The session just
            // opened is closed again, as no caller would own it.
            if (cancelled.isCancelled()) {
                tazu_sony_disconnect();
                throw Async::Cancelled();
            }
            // With no folder given, the shim picks a private one itself at the first capture.
            if (saveOriginalsTo.isEmpty())
                return std::nullopt;
            if (!QDir().mkpath(saveOriginalsTo)) {
                tazu_sony_disconnect();
                throw CoreError::message(QStringLiteral("Không tạo được thư mục nhận ảnh: ") + saveOriginalsTo);
            }
            const QByteArray folder = QFile::encodeName(QFileInfo(saveOriginalsTo).absoluteFilePath());
            if (tazu_sony_set_save_folder(folder.constData(), "") == 1)
                return std::nullopt;
            // The text has to be read before disconnecting, because tazu_sony_disconnect() clears
            // it.
            const CoreError refused = shimError(u"Không đặt được thư mục nhận ảnh Sony.");
            tazu_sony_disconnect();
            throw refused;
        });
        const std::optional<CoreError> failure = co_await attemptJob;
        if (!failure)
            co_return;
        if (attempt == total)
            throw *failure;
        auto between = m_sleeper.sleep(1500ms, cancelled);
        co_await between;
    }
}

QCoro::Task<bool> SonySDK::isConnected(Async::CancellationToken token)
{
    auto job = run(true, token, commandToken(), [] {
        const int32_t c = tazu_sony_connected();
        if (c == 0)
            qCCritical(lcSonyUSB, "Transport disconnected; SDK code=%u", tazu_sony_disconnect_code());
        return c != 0;
    });
    co_return co_await job;
}

QCoro::Task<void> SonySDK::disconnectAsync()
{
    // Not cancellable, so cancelPendingCommands() cannot drop it. The camera is closed before the
    // lease goes, so another instance does not get the lock while the session is still open.
    try {
        auto job = run(false, {}, commandToken(), [this] {
            tazu_sony_disconnect();
            m_usbLease.release();
        });
        co_await job;
    } catch (...) {
        // Nothing to report: after shutdown there is nothing left to close.
    }
}

void SonySDK::shutdown()
{
    m_queue->post([this] {
        // Stays set for good: each job that runs after this one ends with Async::Cancelled.
        m_stopped = true;
        tazu_sony_stop();
        m_usbLease.release();
        m_started = false;
    });
    m_queue->drain();
}

QCoro::Task<QImage> SonySDK::liveViewFrame(Async::CancellationToken token)
{
    auto job = run(true, token, commandToken(), [this] {
        const int32_t size = tazu_sony_live_view_size();
        if (size < 0)
            throw shimError(u"Không đọc được trạng thái live view Sony.");
        if (size == 0)
            return QImage();
        // Grown when needed and not shrunk, so successive frames reuse the memory.
        if (m_frameBuffer.size() < std::size_t(size))
            m_frameBuffer.assign(std::size_t(size), 0);
        uint32_t width = 0, height = 0;
        const int32_t r = tazu_sony_live_view(m_frameBuffer.data(), uint32_t(m_frameBuffer.size()), &width, &height);
        // The frame grew between the size call and this one. The shim leaves no text for this
        // case, so it gets its own message.
        if (r == -2)
            throw CoreError::message(QStringLiteral("Khung live view lớn hơn bộ đệm."));
        if (r == 0)
            return QImage();
        if (r < 0)
            throw shimError(u"Máy ảnh chưa trả được khung live view.");
        // Only the bytes of this frame are decoded; the rest of the buffer may hold the tail of a
        // larger earlier one.
        const auto bytes = std::min<std::size_t>(std::size_t(r), m_frameBuffer.size());
        return QImage::fromData(m_frameBuffer.data(), int(bytes), "JPEG");
    });
    co_return co_await job;
}

QCoro::Task<QString> SonySDK::capture(double timeoutSeconds, Async::CancellationToken token)
{
    auto job = run(true, token, commandToken(), [timeoutSeconds] {
        std::vector<char> path(1024, 0);
        // Both 0 (no usable file) and -1 (not taken or disconnected) are failures here. The wait
        // occupies the queue, so live view calls queue up behind it.
        if (tazu_sony_capture(path.data(), int32_t(path.size()), timeoutSeconds) != 1)
            throw shimError(u"Máy ảnh chưa gửi ảnh về máy tính.");
        return textFrom(path);
    });
    co_return co_await job;
}

QCoro::Task<QList<CameraProperty>> SonySDK::properties(Async::CancellationToken token)
{
    auto job = run(true, token, commandToken(), [] {
        std::vector<char> text(65536, 0);
        const int32_t n = tazu_sony_properties(text.data(), int32_t(text.size()));
        if (n < 0)
            throw shimError(u"Không đọc được thông số từ máy ảnh.");
        // n is the length of the JSON without its NUL.
        return SonyCameraProperties::decode(QByteArray(text.data(), n));
    });
    co_return co_await job;
}

QCoro::Task<void> SonySDK::setProperty(quint32 code, quint64 value, Async::CancellationToken token)
{
    auto job = run(true, token, commandToken(), [code, value] {
        if (tazu_sony_set_property(code, value) != 1)
            throw shimError(u"Máy ảnh không nhận giá trị mới.");
    });
    co_await job;
}
