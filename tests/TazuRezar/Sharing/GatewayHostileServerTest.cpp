// The cloud client against a hostile HTTP server on 127.0.0.1 (support/HostileHTTPServer.h):
// a reply without a length that never ends, a head of many large fields, a body cut short,
// compressed bodies (one a bomb).

#include "Sharing/GatewayClient.h"

#include "HostileRequests.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "bench/BenchMemory.h"

#include <zlib.h>

#include <thread>

namespace {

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
    HostileHTTPServer server([&server](int fd) {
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

QString tooLargeText()
{
    return QStringLiteral("Máy chủ trả về dữ liệu quá lớn.");
}

TEST(GatewayHostileServer, AnEndlessReplyToEveryKindOfRequestIsRefusedWithoutBeingHeld)
{
    // The server stops at 512 MB: a client that reads on past its limit takes all of it.
    HostileHTTPServer server(
        [&server](int fd) { server.sendEndlessChunks(fd, HostileHTTPServer::chunkedHead(), qint64(512) << 20); });
    UploadSession session;
    GatewayClient client;
    for (const RequestKind &kind : requestKinds) {
        // A few rounds: whether the network layer reads ahead depends on how the threads meet.
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(kind.name) + " round " + std::to_string(round));
            const qint64 sentBefore = server.bytesSent();
            QElapsedTimer clock;
            clock.start();
            QString text;
            const qint64 held = peakAbove([&] { text = sendKind(kind, client, server, session); });
            EXPECT_EQ(text, tooLargeText());
            EXPECT_LT(clock.elapsed(), 10000);
            // With a body the network layer knows the size before the reply begins, so it
            // reads no further ahead than the kernel's socket buffers hold and this process
            // keeps the limit (8 MiB) and a chunk. A request without one may meet this server
            // before the size reaches the network thread (see GatewayClient): it is refused
            // all the same, but what it holds meanwhile is the network layer's.
            if (kind.method != "GET") {
                EXPECT_LT(held, qint64(64) << 20);
                EXPECT_LT(server.bytesSent() - sentBefore, qint64(64) << 20);
            }
            waitUntil([&] { return !server.answering(); });
        }
    }
}

// A head the network layer drops (over 100 fields, or a field over 100 KiB), then a body,
// with the connection kept open, as a server that keeps connections does, until the client
// closes it.
void sendDroppedHead(HostileHTTPServer &server, int fd, const QByteArray &fields)
{
    if (server.send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n" + fields
                            + "\r\n{}"))
        HostileHTTPServer::waitForClose(fd, std::chrono::seconds(30));
}

TEST(GatewayHostileServer, AHeadTheNetworkLayerDropsIsRefusedAtOnce)
{
    QByteArray manyFields;
    for (int i = 0; i < 101; ++i)
        manyFields += "X-Field-" + QByteArray::number(i) + ": " + QByteArray(20, 'f') + "\r\n";
    const QByteArray hugeField = "X-Huge: " + QByteArray(128 * 1024, 'h') + "\r\n";
    for (const auto &[name, fields] : {std::pair{"101 fields", manyFields}, std::pair{"a 128 KiB field", hugeField}}) {
        SCOPED_TRACE(name);
        HostileHTTPServer server([&server, &fields = fields](int fd) { sendDroppedHead(server, fd, fields); });
        UploadSession session;
        GatewayClient client;
        for (const RequestKind &kind : requestKinds) {
            SCOPED_TRACE(kind.name);
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(sendKind(kind, client, server, session, std::chrono::seconds(15)), tooLargeText());
            EXPECT_LT(clock.elapsed(), 3000);
        }
    }
}

TEST(GatewayHostileServer, AnOversizedHeadIsNoAnswer)
{
    // Ninety fields of 1 000 bytes: within what the network layer parses, beyond our 64 KiB.
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n";
    for (int i = 0; i < 90; ++i)
        head += "X-Pad-" + QByteArray::number(i) + ": " + QByteArray(1000, 'p') + "\r\n";
    head += "\r\n{}";
    HostileHTTPServer server([&](int fd) { (void)fd, server.send(fd, head); });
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
        HostileHTTPServer server([&](int fd) { server.send(fd, c.bytes); });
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
