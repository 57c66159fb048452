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
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLocalServer, "net.tazu.rezar.sharing.local-photo-server")

namespace {

// Receives the state reports on the thread that created the server.
class ReportContext : public QObject {
public:
    LocalPhotoServer::StateCallback callback;
};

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
        const QString real = QFileInfo(QStringLiteral("/proc/self/fd/") + QString::number(fd)).symLinkTarget();
        ok = !root.isEmpty() && real.startsWith(root + u'/');
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class LocalHTTPConnection : public QObject {
public:
    using Respond = std::function<LocalPhotoServer::Response(const LocalPhotoServer::Request &)>;

    LocalHTTPConnection(QTcpSocket *socket, const LocalPhotoServer::Options &options, Respond respond,
                        std::function<void(const QUuid &)> finished)
        : m_id(QUuid::createUuid()), m_socket(socket), m_options(options), m_respond(std::move(respond)),
          m_finished(std::move(finished))
    {
        m_socket->setParent(this);
        // Qt's own read buffer never holds more than the head may need.
        m_socket->setReadBufferSize(LocalPhotoServer::headSearchBytes);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { finish(false); });
    }

    QUuid id() const { return m_id; }

    void start()
    {
        m_timer.start(m_options.headTimeoutMs);
        QObject::connect(m_socket, &QTcpSocket::readyRead, this, [this] { receive(); });
        QObject::connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_writing && m_socket->bytesToWrite() == 0)
                sendChunk();
        });
        QObject::connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { finish(false); });
        QObject::connect(m_socket, &QTcpSocket::disconnected, this, [this] { finish(false); });
        receive();
    }

    void finish(bool orderly)
    {
        if (m_closed)
            return;
        m_closed = true;
        m_writing = false;
        m_timer.stop();
        if (m_file) {
            m_file->close();
            m_file.reset();
        }
        QObject::disconnect(m_socket, nullptr, this, nullptr);
        if (orderly && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->disconnectFromHost();
        else
            m_socket->abort();
        m_finished(m_id);
    }

private:
    void receive()
    {
        if (m_closed || m_reading == false)
            return;
        const qint64 room = LocalPhotoServer::headSearchBytes - m_buffer.size();
        if (room > 0)
            m_buffer.append(m_socket->read(room));
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end >= 0 && end <= LocalPhotoServer::maximumHeadBytes) {
            m_reading = false;
            const auto request = LocalPhotoServer::Request::parse(QByteArrayView(m_buffer).first(end));
            if (!request)
                send(LocalPhotoServer::Response::error(400), false);
            else
                send(m_respond(*request), request->method == u"HEAD");
            return;
        }
        if (end >= 0 || m_buffer.size() >= LocalPhotoServer::headSearchBytes) {
            m_reading = false;
            send(LocalPhotoServer::Response::error(431), false);
        }
    }

    void send(LocalPhotoServer::Response response, bool headOnly)
    {
        if (response.file && !headOnly) {
            const int fd = openAsset(*response.file, response.fileRoot);
            auto file = std::make_unique<QFile>();
            if (fd < 0 || !file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)
                || !file->seek(qint64(response.offset))) {
                if (fd >= 0 && !file->isOpen())
                    ::close(fd);
                response = LocalPhotoServer::Response::error(404);
            } else {
                m_file = std::move(file);
            }
        }
        QByteArray bytes = LocalPhotoServer::head(response);
        if (!headOnly)
            bytes += response.data;
        m_remaining = m_file ? response.length : 0;
        m_timer.start(m_options.writeTimeoutMs);
        m_writing = true;
        if (m_socket->write(bytes) != bytes.size())
            finish(false);
    }

    void sendChunk()
    {
        if (m_closed)
            return;
        if (m_remaining == 0 || !m_file) {
            finish(true);
            return;
        }
        const QByteArray chunk = m_file->read(qint64(std::min<quint64>(m_remaining, LocalPhotoServer::chunkBytes)));
        if (chunk.isEmpty()) {
            finish(false);
            return;
        }
        m_remaining -= quint64(chunk.size());
        m_timer.start(m_options.writeTimeoutMs);
        if (m_socket->write(chunk) != chunk.size())
            finish(false);
    }

    QUuid m_id;
    QTcpSocket *m_socket;
    const LocalPhotoServer::Options &m_options;
    Respond m_respond;
    std::function<void(const QUuid &)> m_finished;
    QByteArray m_buffer;
    std::unique_ptr<QFile> m_file;
    quint64 m_remaining = 0;
    QTimer m_timer;
    bool m_reading = true;
    bool m_writing = false;
    bool m_closed = false;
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
        auto listener = std::make_unique<QTcpServer>();
        listener->setMaxPendingConnections(LocalPhotoServer::maximumConnections + 8);
        if (!listener->listen(loopbackOnly ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::AnyIPv4),
                              port)) {
            report(std::nullopt, QStringLiteral("Chưa mở được chia sẻ Wi-Fi: ") + listener->errorString());
            return;
        }
        QTcpServer *raw = listener.get();
        QObject::connect(raw, &QTcpServer::newConnection, this, [this, raw] { accept(raw); });
        QObject::connect(raw, &QTcpServer::acceptError, this, [this, raw] {
            if (m_listener.get() != raw)
                return;
            const QString text = QStringLiteral("Chưa mở được chia sẻ Wi-Fi: ") + raw->errorString();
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
    void accept(QTcpServer *listener)
    {
        while (listener->hasPendingConnections()) {
            QTcpSocket *socket = listener->nextPendingConnection();
            if (!socket)
                return;
            if (m_clients.size() >= LocalPhotoServer::maximumConnections || !peerIsPrivate(*socket)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto *connection = new LocalHTTPConnection(
                socket, m_options,
                [this](const LocalPhotoServer::Request &request) {
                    return LocalPhotoServer::response(request, m_galleries);
                },
                [this](const QUuid &id) {
                    if (LocalHTTPConnection *c = m_clients.take(id))
                        c->deleteLater();
                });
            connection->setParent(this);
            m_clients.insert(connection->id(), connection);
            connection->start();
        }
    }

    bool peerIsPrivate(const QTcpSocket &socket) const
    {
        QHostAddress peer = socket.peerAddress();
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
    std::unique_ptr<QTcpServer> m_listener;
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
