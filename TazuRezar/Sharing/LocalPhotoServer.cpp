// The local gallery's thread: the listener, the connections, their timers and files.
// Everything below LocalPhotoServer's public operations runs on the server thread, in the
// order of events a connection goes through: read the head (15 s) → write the head and any
// in-memory body → stream the file part, one chunk per drained write (30 s per write) →
// finished, exactly once.

#include "Sharing/LocalPhotoServer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <climits>

#include <fcntl.h>
#include <pthread.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLocalServer, "net.tazu.rezar.sharing.local-photo-server")

namespace {

// Receives the state reports on the thread that created the server.
class ReportContext : public QObject {
public:
    LocalPhotoServer::StateCallback callback;
};

sigset_t brokenPipe()
{
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGPIPE);
    return set;
}

// Opens an asset for reading: no symbolic link, a regular file of at least one byte whose
// real path lies inside `root`. -1 otherwise.
int openAsset(const QString &path, const QString &root)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 1;
    if (ok) {
        char target[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        ok = length > 0 && size_t(length) < sizeof target && !root.isEmpty()
             && QFile::decodeName(QByteArray(target, length)).startsWith(root + u'/');
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// One accepted connection. It owns the socket descriptor and talks to it directly, so a
// file's bytes go from the page cache to the socket without passing through this process
// (sendfile); the socket takes the next chunk once less than a chunk waits unsent.
class LocalHTTPConnection : public QObject {
public:
    using Respond = std::function<LocalPhotoServer::Response(const LocalPhotoServer::Request &)>;

    LocalHTTPConnection(int fd, const LocalPhotoServer::Options &options, Respond respond,
                        std::function<void(const QUuid &)> finished)
        : m_id(QUuid::createUuid()), m_fd(fd), m_options(options), m_respond(std::move(respond)),
          m_finished(std::move(finished)), m_readable(fd, QSocketNotifier::Read),
          m_writable(QSocketNotifier::Write)
    {
        // The read notifier is on from here (start() follows at once); the write notifier
        // gets the socket only when a response first waits for room.
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { finish(false); });
        QObject::connect(&m_readable, &QSocketNotifier::activated, this, [this] { receive(); });
        // The write notifier stays on while a response waits for room (it fires only once
        // the socket takes more) and goes off when the connection finishes.
        QObject::connect(&m_writable, &QSocketNotifier::activated, this, [this] { write(); });
    }
    ~LocalHTTPConnection() override { finish(false); }

    QUuid id() const { return m_id; }

    void start()
    {
        m_timer.start(m_options.headTimeoutMs);
        m_readable.setEnabled(true);
        receive();
    }

    void finish(bool orderly)
    {
        if (m_closed)
            return;
        m_closed = true;
        m_timer.stop();
        m_readable.setEnabled(false);
        m_writable.setEnabled(false);
        if (m_file >= 0)
            ::close(m_file);
        m_file = -1;
        if (!orderly) {
            // Cancelled: the peer sees a reset, never a body cut short as if complete.
            const linger reset{1, 0};
            ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(m_fd);
        m_finished(m_id);
    }

private:
    void receive()
    {
        if (m_closed || !m_reading)
            return;
        while (m_buffer.size() < LocalPhotoServer::headSearchBytes) {
            char bytes[LocalPhotoServer::headSearchBytes];
            const ssize_t n = ::recv(m_fd, bytes, size_t(LocalPhotoServer::headSearchBytes - m_buffer.size()), 0);
            if (n > 0) {
                m_buffer.append(bytes, n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n < 0 && errno == EINTR)
                continue;
            // The peer closed before a complete head, or the connection failed.
            if (m_buffer.indexOf("\r\n\r\n") < 0) {
                finish(false);
                return;
            }
            break;
        }
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end >= 0 && end <= LocalPhotoServer::maximumHeadBytes) {
            stopReading();
            const auto request = LocalPhotoServer::Request::parse(QByteArrayView(m_buffer).first(end));
            if (!request)
                send(LocalPhotoServer::Response::error(400), false);
            else
                send(m_respond(*request), request->method == u"HEAD");
            return;
        }
        if (end >= 0 || m_buffer.size() >= LocalPhotoServer::headSearchBytes) {
            stopReading();
            send(LocalPhotoServer::Response::error(431), false);
        }
    }

    void stopReading()
    {
        m_reading = false;
        m_readable.setEnabled(false);
    }

    void send(LocalPhotoServer::Response response, bool headOnly)
    {
        if (response.file && !headOnly) {
            m_file = openAsset(*response.file, response.fileRoot);
            if (m_file < 0)
                response = LocalPhotoServer::Response::error(404);
            m_position = off_t(response.offset);
        }
        m_pending = LocalPhotoServer::head(response);
        if (!headOnly)
            m_pending += response.data;
        m_remaining = m_file >= 0 ? response.length : 0;
        // The head goes out in one segment with the file's first bytes.
        m_pendingFlags = MSG_NOSIGNAL | (m_remaining > 0 ? MSG_MORE : 0);
        m_timer.start(m_options.writeTimeoutMs);
        write();
    }

    // Continues whatever write is in flight: the head and in-memory body, then the file
    // chunk by chunk; waits for the socket to take more when it is full.
    void write()
    {
        if (m_closed)
            return;
        while (m_written < m_pending.size()) {
            const ssize_t n = ::send(m_fd, m_pending.constData() + m_written, size_t(m_pending.size() - m_written),
                                     m_pendingFlags);
            if (n >= 0) {
                m_written += n;
                continue;
            }
            waitWhenFull();
            return;
        }
        // The file: as much as the socket takes in one call (it takes at most about a chunk
        // beyond what has left), then a wait until less than a chunk waits unsent. Each write
        // that moves bytes restarts the write timer.
        bool moved = false;
        while (m_remaining > 0 && m_file >= 0) {
            const ssize_t n = ::sendfile(m_fd, m_file, &m_position, size_t(std::min<quint64>(m_remaining, 1 << 30)));
            if (n > 0) {
                m_remaining -= quint64(n);
                moved = true;
                continue;
            }
            if (n == 0) {
                finish(false);   // the file is shorter than it was
                return;
            }
            if (moved)
                m_timer.start(m_options.writeTimeoutMs);
            waitWhenFull();
            return;
        }
        finish(true);
    }

    // After a failed write: true (and waiting) when the socket is only full, else the
    // connection is finished.
    bool waitWhenFull()
    {
        if (errno == EPIPE) {
            const sigset_t pipe = brokenPipe();
            const timespec now {};
            ::sigtimedwait(&pipe, nullptr, &now);
            errno = EPIPE;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            if (!m_writable.isValid())
                m_writable.setSocket(m_fd);
            m_writable.setEnabled(true);
            return true;
        }
        finish(false);
        return false;
    }

    QUuid m_id;
    int m_fd;
    const LocalPhotoServer::Options &m_options;
    Respond m_respond;
    std::function<void(const QUuid &)> m_finished;
    QSocketNotifier m_readable;
    QSocketNotifier m_writable;
    QTimer m_timer;
    QByteArray m_buffer;
    QByteArray m_pending;
    int m_pendingFlags = MSG_NOSIGNAL;
    qsizetype m_written = 0;
    int m_file = -1;
    off_t m_position = 0;
    quint64 m_remaining = 0;
    bool m_reading = true;
    bool m_closed = false;
};

// The listener hands over each accepted descriptor as it is.
class LocalListener : public QTcpServer {
public:
    std::function<void(int)> accepted;

protected:
    void incomingConnection(qintptr fd) override { accepted(int(fd)); }
};

class LocalPhotoServerWorker : public QObject {
public:
    LocalPhotoServerWorker(LocalPhotoServer::Options options, ReportContext *context)
        : m_options(std::move(options)), m_context(context)
    {
    }
    ~LocalPhotoServerWorker() override { stopOnQueue(); }

    void start(quint16 port, bool loopbackOnly)
    {
        if (m_listener)
            return;
        auto listener = std::make_unique<LocalListener>();
        listener->accepted = [this](int fd) { accept(fd); };
        if (!listener->listen(loopbackOnly ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::AnyIPv4),
                              port)) {
            qCWarning(lcLocalServer) << "listen on port" << port << "failed:" << listener->errorString();
            report(std::nullopt, LocalPhotoServer::listenerFailure(listener->serverError(), port));
            return;
        }
        QTcpServer *raw = listener.get();
        QObject::connect(raw, &QTcpServer::acceptError, this, [this, raw, port](QAbstractSocket::SocketError error) {
            if (m_listener.get() != raw)
                return;
            qCWarning(lcLocalServer) << "the listener failed:" << raw->errorString();
            const QString text = LocalPhotoServer::listenerFailure(error, port);
            stopOnQueue();
            report(std::nullopt, text);
        });
        m_listener = std::move(listener);
        report(m_listener->serverPort(), std::nullopt);
    }

    void stop()
    {
        stopOnQueue();
        report(std::nullopt, std::nullopt);
    }

    void update(const QList<SessionRecord> &records, const QString &title, const std::optional<QString> &logoPath)
    {
        const std::optional<QByteArray> logo = eventLogoPNG(logoPath);
        LocalPhotoServer::Galleries galleries;
        for (const SessionRecord &record : records) {
            if (auto gallery = LocalPhotoServer::Gallery::make(record, title, logo))
                galleries.insert(gallery->token, std::move(*gallery));
        }
        m_galleries = std::move(galleries);
    }

private:
    void accept(int fd)
    {
        if (m_clients.size() >= LocalPhotoServer::maximumConnections || !peerIsPrivate(fd)) {
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(fd);
            return;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // The socket counts as writable again once less than a chunk waits unsent, so each
        // chunk leaves on this thread as it is written. Without the limit the kernel buffers
        // the whole file at once and sends it out bit by bit from the peer's acknowledgements,
        // on the reader's time.
        const int unsentLimit = int(LocalPhotoServer::chunkBytes);
        ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsentLimit, sizeof unsentLimit);
        auto *connection = new LocalHTTPConnection(
            fd, m_options,
            [this](const LocalPhotoServer::Request &request) { return LocalPhotoServer::response(request, m_galleries); },
            [this](const QUuid &id) {
                if (LocalHTTPConnection *c = m_clients.take(id))
                    c->deleteLater();
            });
        connection->setParent(this);
        m_clients.insert(connection->id(), connection);
        connection->start();
    }

    bool peerIsPrivate(int fd) const
    {
        sockaddr_storage storage {};
        socklen_t size = sizeof storage;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&storage), &size) != 0)
            return false;
        QHostAddress peer(reinterpret_cast<const sockaddr *>(&storage));
        if (m_options.peerAddress)
            peer = m_options.peerAddress(peer);
        bool ipv4 = false;
        const quint32 value = peer.toIPv4Address(&ipv4);
        return ipv4 && LocalPhotoServer::isPrivateIPv4(QHostAddress(value).toString());
    }

    void stopOnQueue()
    {
        m_listener.reset();
        m_galleries.clear();
        const QList<LocalHTTPConnection *> open = m_clients.values();
        QList<LocalHTTPConnection *> taken;
        for (LocalHTTPConnection *connection : open)
            taken.append(m_clients.take(connection->id()));
        for (LocalHTTPConnection *connection : std::as_const(taken)) {
            connection->finish(false);
            connection->deleteLater();
        }
    }

    std::optional<QByteArray> eventLogoPNG(const std::optional<QString> &path)
    {
        if (!path || path->isEmpty()) {
            m_cachedLogo.reset();
            return std::nullopt;
        }
        const QFileInfo info(*path);
        const std::optional<QDateTime> modified =
            info.exists() ? std::optional(info.lastModified()) : std::nullopt;
        if (m_cachedLogo && m_cachedLogo->path == *path && m_cachedLogo->modified == modified)
            return m_cachedLogo->data;
        m_cachedLogo = CachedLogo{*path, modified, LocalPhotoServer::logoThumbnailPNG(*path)};
        return m_cachedLogo->data;
    }

    void report(std::optional<quint16> port, std::optional<QString> error)
    {
        ReportContext *context = m_context;
        QMetaObject::invokeMethod(
            context,
            [context, port, error] {
                if (context->callback)
                    context->callback(port, error);
            },
            Qt::QueuedConnection);
    }

    struct CachedLogo {
        QString path;
        std::optional<QDateTime> modified;
        std::optional<QByteArray> data;
    };

    LocalPhotoServer::Options m_options;
    ReportContext *m_context;
    std::unique_ptr<LocalListener> m_listener;
    LocalPhotoServer::Galleries m_galleries;
    std::optional<CachedLogo> m_cachedLogo;
    QHash<QUuid, LocalHTTPConnection *> m_clients;
};

LocalPhotoServer::LocalPhotoServer() : LocalPhotoServer(Options{}) {}

LocalPhotoServer::LocalPhotoServer(Options options)
    : m_thread(std::make_unique<QThread>()), m_context(std::make_unique<ReportContext>())
{
    m_thread->setObjectName(QStringLiteral("net.tazu.rezar.local-photo-server"));
    m_worker = new LocalPhotoServerWorker(std::move(options), static_cast<ReportContext *>(m_context.get()));
    m_worker->moveToThread(m_thread.get());
    m_thread->start(QThread::LowPriority);
    // sendfile() has no MSG_NOSIGNAL: a phone that resets the connection in the middle of a
    // file would raise SIGPIPE, whose default ends the whole program. The server thread
    // blocks it (before anything else runs there) and drops it when a write meets EPIPE.
    QMetaObject::invokeMethod(
        m_worker,
        [] {
            const sigset_t pipe = brokenPipe();
            ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        },
        Qt::QueuedConnection);
}

LocalPhotoServer::~LocalPhotoServer()
{
    LocalPhotoServerWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void LocalPhotoServer::start(quint16 port, bool loopbackOnly)
{
    LocalPhotoServerWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, port, loopbackOnly] { worker->start(port, loopbackOnly); },
                              Qt::QueuedConnection);
}

void LocalPhotoServer::stop()
{
    LocalPhotoServerWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->stop(); }, Qt::QueuedConnection);
}

void LocalPhotoServer::update(const QList<SessionRecord> &records, const QString &title,
                              const std::optional<QString> &logoPath)
{
    LocalPhotoServerWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, records, title, logoPath] { worker->update(records, title, logoPath); },
        Qt::QueuedConnection);
}

void LocalPhotoServer::setStateChanged(StateCallback callback)
{
    static_cast<ReportContext *>(m_context.get())->callback = std::move(callback);
}

void LocalPhotoServer::waitForIdle()
{
    QMetaObject::invokeMethod(m_worker, [] {}, Qt::BlockingQueuedConnection);
}

QString LocalPhotoServer::listenerFailure(QAbstractSocket::SocketError error, quint16 port)
{
    const QString number = QString::number(port);
    QString reason;
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        // The 15-second sharing loop starts the server again, so it recovers on its own.
        reason = QStringLiteral("cổng ") + number
                 + QStringLiteral(" đang được một chương trình khác trên máy này dùng. Đóng chương trình đó, booth sẽ tự "
                                  "thử lại sau ít giây.");
        break;
    case QAbstractSocket::SocketAccessError:
        reason = QStringLiteral("hệ thống không cho phép mở cổng ") + number + QStringLiteral(".");
        break;
    case QAbstractSocket::SocketAddressNotAvailableError:
        reason = QStringLiteral("máy chưa có địa chỉ mạng để mở cổng ") + number + QStringLiteral(".");
        break;
    case QAbstractSocket::SocketResourceError:
        reason = QStringLiteral("máy đang mở quá nhiều kết nối; đóng bớt chương trình rồi thử lại.");
        break;
    default:
        reason = QStringLiteral("lỗi mạng của hệ thống (mã ") + QString::number(int(error)) + QStringLiteral(").");
        break;
    }
    return QStringLiteral("Chưa mở được chia sẻ Wi-Fi: ") + reason;
}
