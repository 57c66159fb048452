// The cloud client against a hostile HTTP server on 127.0.0.1: a reply without a length
// that never ends, a head of many large fields, a body cut short, compressed bodies (one a
// bomb). The server is a plain blocking socket on a thread of its own, so that it writes as
// fast as the client takes.

#include "Sharing/GatewayClient.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

namespace {

// Answers one connection after another: reads a request head (and drops its body), then
// calls `answer` with the connection.
class HostileServer {
public:
    using Answer = std::function<void(int fd)>;

    explicit HostileServer(Answer answer) : m_answer(std::move(answer))
    {
        std::signal(SIGPIPE, SIG_IGN);
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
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
    ~HostileServer()
    {
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/api/sessions").arg(m_port)); }
    qint64 bytesSent() const { return m_sent; }

    // Writes all of `bytes`; false once the client has gone.
    bool send(int fd, const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
            m_sent += n;
        }
        return true;
    }

private:
    void serve()
    {
        while (!m_stopping) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            QByteArray head;
            char buffer[4096];
            while (!head.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                head.append(buffer, n);
            }
            m_answer(fd);
            ::shutdown(fd, SHUT_WR);
            // Wait for the client to close, so that nothing of the answer is lost.
            timeval wait{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(fd);
        }
    }

    Answer m_answer;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

GatewayReply ask(GatewayClient &client, const QUrl &url)
{
    GatewayRequest request;
    request.method = "POST";
    request.url = url;
    request.body = QJsonObject();
    request.timeout = std::chrono::milliseconds(20000);
    return QCoro::waitFor(client.send(std::move(request)));
}

QByteArray gzip(const QByteArray &data)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

TEST(GatewayHostileServer, AnEndlessReplyIsCutOffAsItArrives)
{
    HostileServer server([&server](int fd) {
        if (!server.send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"))
            return;
        // The head first, then up to 2 GB, for as long as the client takes it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const QByteArray chunk(1 << 20, ' ');
        for (int i = 0; i < 2048 && server.send(fd, chunk); ++i) {
        }
    });
    GatewayClient client;
    GatewayRequest request;
    request.method = "POST";
    request.url = server.url();
    request.body = QJsonObject();
    request.timeout = std::chrono::milliseconds(20000);
    QCoro::Task<GatewayReply> sending = client.send(std::move(request));
    QElapsedTimer clock;
    clock.start();
    while (server.bytesSent() < 1024 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The head has reached the client; its thread takes part until the body begins.
    while (clock.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The client's thread busy for a while: the network layer holds at most its read buffer
    // meanwhile, and the rest waits in the kernel's buffers; it never reads on unbounded.
    const qint64 at = server.bytesSent();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const qint64 meanwhile = server.bytesSent() - at;
    const GatewayReply reply = QCoro::waitFor(std::move(sending));
    EXPECT_LT(meanwhile, 48 * 1024 * 1024) << meanwhile;
    EXPECT_FALSE(reply.answered());
    EXPECT_EQ(reply.error, QStringLiteral("Máy chủ trả về dữ liệu quá lớn."));
    EXPECT_FALSE(reply.data);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(GatewayHostileServer, AnOversizedHeadIsNoAnswer)
{
    // Ninety fields of 1 000 bytes: within what the network layer parses, beyond our 64 KiB.
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n";
    for (int i = 0; i < 90; ++i)
        head += "X-Pad-" + QByteArray::number(i) + ": " + QByteArray(1000, 'p') + "\r\n";
    head += "\r\n{}";
    HostileServer server([&](int fd) { (void)fd, server.send(fd, head); });
    GatewayClient client;
    const GatewayReply reply = ask(client, server.url());
    EXPECT_FALSE(reply.answered());
    EXPECT_EQ(reply.status, 0);
}

TEST(GatewayHostileServer, ABodyCutShortOrEncodedIsNoAnswer)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        bool answered;
    };
    const QByteArray json = R"({"url":"https://gallery.example/s/abc"})";
    const QByteArray bomb = gzip(QByteArray(64 * 1024 * 1024, '\0'));
    const Case cases[] = {
        {"complete", "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json, true},
        {"cut after the status line", "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n" + json, false},
        {"gzip", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + QByteArray::number(gzip(json).size())
                     + "\r\n\r\n" + gzip(json),
         false},
        {"gzip bomb", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + QByteArray::number(bomb.size())
                          + "\r\n\r\n" + bomb,
         false},
        {"an error status is an answer", "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer server([&](int fd) { server.send(fd, c.bytes); });
        GatewayClient client;
        const GatewayReply reply = ask(client, server.url());
        EXPECT_EQ(reply.answered(), c.answered) << (reply.error ? reply.error->toStdString() : std::string());
        if (!c.answered) {
            EXPECT_FALSE(reply.data);
            EXPECT_EQ(reply.status, 0);
        }
    }
}

TEST(GatewayServerText, IsShortAndPlain)
{
    EXPECT_EQ(GatewayClient::plainServerText(QStringLiteral("Album đã đầy.")), QStringLiteral("Album đã đầy."));
    EXPECT_EQ(GatewayClient::plainServerText(QStringLiteral("<b>Lỗi</b>\n\tmáy\u202E chủ\u0007")),
              QStringLiteral("Lỗi máy chủ"));
    const QString huge = QStringLiteral("lỗi ").repeated(100000);
    const QString shown = GatewayClient::plainServerText(huge);
    EXPECT_LE(shown.size(), GatewayClient::maximumServerTextChars + 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("lỗi lỗi")));
}

} // namespace
