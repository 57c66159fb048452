#pragma once
// A hostile HTTP server on 127.0.0.1 for the cloud client's tests and benchmarks: it takes
// one connection after another, reads the request head and the body it announces, then
// hands the connection to `answer`, which writes whatever the case needs. The server is a
// plain blocking socket on a thread of its own, so that it writes as fast as the client
// takes; it counts the requests it read and the bytes it sent.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

class HostileHTTPServer {
public:
    using Answer = std::function<void(int fd)>;

    explicit HostileHTTPServer(Answer answer) : m_answer(std::move(answer))
    {
        std::signal(SIGPIPE, SIG_IGN);
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int reuse = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listen, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~HostileHTTPServer()
    {
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    HostileHTTPServer(const HostileHTTPServer &) = delete;
    HostileHTTPServer &operator=(const HostileHTTPServer &) = delete;

    QUrl url(const QString &path = QStringLiteral("/api/sessions")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port) + path);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    qint64 bytesSent() const { return m_sent; }
    int requests() const { return m_requests; }
    // Whether an answer is being written now.
    bool answering() const { return m_answering; }

    // Writes all of `bytes`; false once the client has gone or the server stops.
    bool send(int fd, const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            if (m_stopping)
                return false;
            const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
            m_sent += n;
        }
        return true;
    }

    // Writes a chunked body without end (up to `limit` bytes) after `head`, for as long as
    // the client takes it.
    void sendEndlessChunks(int fd, const QByteArray &head, qint64 limit = qint64(2) << 30)
    {
        if (!send(fd, head))
            return;
        const QByteArray chunk = QByteArray::number(1 << 20, 16) + "\r\n" + QByteArray(1 << 20, ' ') + "\r\n";
        for (qint64 written = 0; written < limit && send(fd, chunk); written += chunk.size()) {
        }
    }

    // Waits until the client closes the connection or `limit` has passed.
    static void waitForClose(int fd, std::chrono::milliseconds limit)
    {
        timeval wait{0, 100 * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[4096];
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return;
        }
    }

    static QByteArray chunkedHead(const QByteArray &status = "200 OK")
    {
        return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    }

private:
    void serve()
    {
        while (!m_stopping) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            timeval wait{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            if (readRequest(fd)) {
                ++m_requests;
                m_answering = true;
                m_answer(fd);
                m_answering = false;
            }
            ::shutdown(fd, SHUT_WR);
            // Wait for the client to close, so that nothing of the answer is lost.
            wait = timeval{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buffer[4096];
            while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(fd);
        }
    }

    // Reads a request head and the body its Content-Length announces; false when the
    // connection ended first.
    static bool readRequest(int fd)
    {
        QByteArray head;
        char buffer[64 * 1024];
        qsizetype end = -1;
        while ((end = head.indexOf("\r\n\r\n")) < 0) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            head.append(buffer, n);
        }
        qint64 body = 0;
        for (const QByteArray &line : head.left(end).split('\n')) {
            const QByteArray field = line.trimmed();
            if (field.toLower().startsWith("content-length:"))
                body = field.mid(15).trimmed().toLongLong();
        }
        qint64 rest = body - (head.size() - end - 4);
        while (rest > 0) {
            const ssize_t n = ::recv(fd, buffer, size_t(qMin<qint64>(rest, qint64(sizeof buffer))), 0);
            if (n <= 0)
                return false;
            rest -= n;
        }
        return true;
    }

    Answer m_answer;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_answering{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};
