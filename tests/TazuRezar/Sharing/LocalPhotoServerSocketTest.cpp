// The local gallery server over real sockets on 127.0.0.1: raw request bytes in, the
// exact reply bytes out, with its limits and timers shortened.

#include "SharingTestSupport.h"

#include <QHostAddress>
#include <QScopeGuard>
#include <QThread>

#include <csignal>

using namespace SharingTest;

namespace {

// Each test publishes a record with update on a RunningServer, sends bytes to its port with get,
// exchange or a bare socket, and checks the reply or the way the connection ends. The fixture's
// print, photo and clip become anh-1.jpg, anh-2.jpg and anh-3.mov. A request needs the update
// before it, since a server without galleries answers 404. Timeouts and the peer address are
// replaced through Options, which have to be set before the server is built.
class LocalPhotoServerSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        session = dir.path() + QStringLiteral("/session");
        // The three files have different sizes, 3000, 5000 and 10 bytes, so a Content-Length alone
        // tells which one was served.
        print = writeFile(session + QStringLiteral("/print.jpg"), pattern(3000));
        photo = writeFile(session + QStringLiteral("/a.jpg"), pattern(5000));
        clip = writeFile(session + QStringLiteral("/clip.mov"), pattern(10));
        record = sessionRecord(session);
        record.output = print;
        record.originals = {photo};
        record.gif = clip;   // served as the third asset (video/quicktime by extension)
    }

    QString base() const { return QStringLiteral("/s/") + token; }
    // Builds the path as raw bytes without any encoding, so a test decides exactly what goes over
    // the wire.
    QByteArray target(const QString &rest = {}) const { return (base() + rest).toUtf8(); }

    QTemporaryDir dir;
    QString session, print, photo, clip;
    SessionRecord record;
};

} // namespace

TEST_F(LocalPhotoServerSocket, TheExample206ByteForByte)
{
    RunningServer running;
    running.update({record});
    // Both ends of a range count, so 0-99 is 100 bytes out of the 5000 of the photo.
    const Exchange reply = get(running.port, target(QStringLiteral("/anh-2.jpg")), "Range: bytes=0-99\r\n");
    // The fields are in alphabetical order and the comparison is exact, so a field added, dropped
    // or moved in the server has to be changed here too.
    const QByteArray expected =
        "HTTP/1.1 206 Partial Content\r\n"
        "Accept-Ranges: bytes\r\n"
        "Cache-Control: no-store\r\n"
        "Connection: close\r\n"
        "Content-Disposition: inline; filename=\"anh-2.jpg\"\r\n"
        "Content-Length: 100\r\n"
        "Content-Range: bytes 0-99/5000\r\n"
        "Content-Security-Policy: default-src 'none'; img-src 'self'; media-src 'self'; style-src 'unsafe-inline'; "
        "frame-ancestors 'none'; base-uri 'none'; form-action 'none'\r\n"
        "Content-Type: image/jpeg\r\n"
        "Referrer-Policy: no-referrer\r\n"
        "X-Content-Type-Options: nosniff\r\n"
        "\r\n"
        + pattern(100);
    EXPECT_EQ(reply.reply, expected);
    EXPECT_TRUE(reply.closed);
}

TEST_F(LocalPhotoServerSocket, WireTable)
{
    RunningServer running;
    running.update({record});
    // Each request holds its own line ends, so broken ones can be sent as they are. Pages have
    // length -1 because their size follows their text; the loop still compares it with the body
    // received.
    struct Case {
        QByteArray request;
        int status;
        QByteArray type;
        qint64 length;   // -1: not checked
    } cases[] = {
        {"GET " + target() + " HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", -1},
        {"GET " + target(QStringLiteral("/anh-1.jpg")) + " HTTP/1.1\r\n\r\n", 200, "image/jpeg", 3000},
        {"GET " + target(QStringLiteral("/anh-3.mov")) + " HTTP/1.1\r\n\r\n", 200, "video/quicktime", 10},
        {"GET " + target(QStringLiteral("/anh-1.jpg/save")) + " HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", -1},
        {"GET " + target(QStringLiteral("/anh-3.mov/save")) + " HTTP/1.1\r\n\r\n", 404, "text/plain; charset=utf-8", 0},
        {"GET " + target(QStringLiteral("/anh-1.jpg/other")) + " HTTP/1.1\r\n\r\n", 404, "text/plain; charset=utf-8", 0},
        {"GET " + target(QStringLiteral("/")) + " HTTP/1.1\r\n\r\n", 404, "text/plain; charset=utf-8", 0},
        {"GET " + target(QStringLiteral("/anh-9.jpg")) + " HTTP/1.1\r\n\r\n", 404, "text/plain; charset=utf-8", 0},
        {"GET " + target(QStringLiteral("/event-logo.png")) + " HTTP/1.1\r\n\r\n", 404, "text/plain; charset=utf-8", 0},
        {"GET /s/" + token.toUpper().toUtf8() + " HTTP/1.1\r\n\r\n", 404, "text/plain; charset=utf-8", 0},
        {"GET /s/" + otherToken.toUtf8() + " HTTP/1.1\r\n\r\n", 404, "text/plain; charset=utf-8", 0},
        {"GET / HTTP/1.1\r\n\r\n", 404, "text/plain; charset=utf-8", 0},
        {"GET /x" + target() + " HTTP/1.1\r\n\r\n", 404, "text/plain; charset=utf-8", 0},
        {"POST " + target() + " HTTP/1.1\r\n\r\n", 405, "text/plain; charset=utf-8", 0},
        {"get " + target() + " HTTP/1.1\r\n\r\n", 405, "text/plain; charset=utf-8", 0},
        {"GET " + target() + " HTTP/2\r\n\r\n", 400, "text/plain; charset=utf-8", 0},
        {"GET " + target() + "\r\n\r\n", 400, "text/plain; charset=utf-8", 0},
        {"GET  " + target() + "  HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", -1},
        {"GET //s HTTP/1.1\r\n\r\n", 400, "text/plain; charset=utf-8", 0},
        {"GET /s/%00 HTTP/1.1\r\n\r\n", 400, "text/plain; charset=utf-8", 0},
        {"GET /s/%5C HTTP/1.1\r\n\r\n", 400, "text/plain; charset=utf-8", 0},
        {"GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400, "text/plain; charset=utf-8", 0},
        {"GET / HTTP/1.1\r\nHost: a\r\nHOST: b\r\n\r\n", 400, "text/plain; charset=utf-8", 0},
    };
    // Some rules the rows fix: the method is case-sensitive, so "get" is 405; extra spaces in the
    // request line are accepted; a version of HTTP/2 or none is 400; a path starting with two
    // slashes, or decoding to a zero byte (%00) or a backslash (%5C), is 400; the same field twice
    // is 400 even when its case differs. A trailing slash or a save page for a video is just 404.
    for (const Case &c : cases) {
        const Exchange reply = exchange(running.port, {c.request});
        EXPECT_EQ(reply.status(), c.status) << c.request.toStdString();
        EXPECT_EQ(reply.field("Content-Type"), c.type) << c.request.toStdString();
        EXPECT_EQ(reply.field("Connection"), "close");
        if (c.length >= 0) {
            EXPECT_EQ(reply.field("Content-Length").toLongLong(), c.length) << c.request.toStdString();
        }
        // The body must be exactly as long as announced, also for the empty error replies.
        EXPECT_EQ(reply.body().size(), reply.field("Content-Length").toLongLong()) << c.request.toStdString();
        EXPECT_TRUE(reply.closed);
        // HTTP asks a 405 reply to name the methods that are allowed.
        if (c.status == 405) {
            EXPECT_EQ(reply.field("Allow"), "GET, HEAD");
        }
    }
    EXPECT_EQ(get(running.port, target(QStringLiteral("/anh-1.jpg"))).body(), pattern(3000));
}

TEST_F(LocalPhotoServerSocket, DispositionAndRanges)
{
    RunningServer running;
    running.update({record});
    // The query has to be download=1 and nothing else: with &a=b after it, the file is shown
    // inline again.
    EXPECT_EQ(get(running.port, target(QStringLiteral("/anh-2.jpg?download=1"))).field("Content-Disposition"),
              "attachment; filename=\"anh-2.jpg\"");
    EXPECT_EQ(get(running.port, target(QStringLiteral("/anh-2.jpg?download=1&a=b"))).field("Content-Disposition"),
              "inline; filename=\"anh-2.jpg\"");

    struct Case {
        QByteArray range;
        int status;
        QByteArray contentRange;
        QByteArray body;
    } cases[] = {
        {"bytes=0-", 206, "bytes 0-9/10", pattern(10)},
        {"bytes=5-100", 206, "bytes 5-9/10", pattern(10).mid(5)},
        {"bytes=-3", 206, "bytes 7-9/10", pattern(10).mid(7)},
        {"bytes=-30", 206, "bytes 0-9/10", pattern(10)},
        {"bytes=10-", 416, "bytes */10", {}},
        {"bytes=0-1,4-5", 416, "bytes */10", {}},
        {"bytes=-0", 416, "bytes */10", {}},
        {"bytes=3-2", 416, "bytes */10", {}},
        {"items=0-1", 416, "bytes */10", {}},
    };
    // On the 10-byte clip, 5-100 is cut to 5-9, -3 means the last three bytes, 7-9, and -30 is
    // longer than the file and gives the whole of it, still as 206. 10- starts just past the last
    // byte, 9, and is refused. So are two ranges at once, an empty suffix, a reversed range and a
    // unit other than bytes.
    for (const Case &c : cases) {
        const Exchange reply = get(running.port, target(QStringLiteral("/anh-3.mov")), "Range: " + c.range + "\r\n");
        EXPECT_EQ(reply.status(), c.status) << c.range.toStdString();
        EXPECT_EQ(reply.field("Content-Range"), c.contentRange) << c.range.toStdString();
        EXPECT_EQ(reply.body(), c.body) << c.range.toStdString();
        // A refused range sends no file, so the fields that describe one are left out.
        if (c.status == 416) {
            EXPECT_TRUE(reply.field("Accept-Ranges").isEmpty());
            EXPECT_TRUE(reply.field("Content-Disposition").isEmpty());
        }
    }
    // Pages ignore a Range header.
    const Exchange page = get(running.port, target(), "Range: bytes=0-1\r\n");
    EXPECT_EQ(page.status(), 200);
    // More than the two bytes asked for, so the range was not applied.
    EXPECT_GT(page.body().size(), 2);
}

TEST_F(LocalPhotoServerSocket, HeadGivesTheFieldsOfGetWithoutBody)
{
    RunningServer running;
    running.update({record});
    for (const QString &rest : {QString(), QStringLiteral("/anh-2.jpg"), QStringLiteral("/anh-1.jpg/save")}) {
        // The suffix range makes HEAD go through the range code too: for the 5000-byte photo it
        // means bytes 4970-4999.
        for (const QByteArray &range : {QByteArray(), QByteArray("Range: bytes=-30\r\n")}) {
            const Exchange getReply = get(running.port, target(rest), range);
            const Exchange headReply = get(running.port, target(rest), range, "HEAD");
            // The whole HEAD reply is compared with the head of the GET reply, so one stray body
            // byte would fail it. Content-Length still gives the size that GET would send.
            EXPECT_EQ(headReply.reply, getReply.head()) << rest.toStdString();
            // Without a body in the GET reply, the comparison above would show nothing.
            EXPECT_FALSE(getReply.body().isEmpty());
        }
    }
}

TEST_F(LocalPhotoServerSocket, HeadArrivingInPiecesAndTheSizeLimit)
{
    RunningServer running;
    running.update({record});
    const QByteArray request = "GET " + target() + " HTTP/1.1\r\nHost: booth\r\n\r\n";
    QList<QByteArray> pieces;
    // Pieces of 7 bytes can split the request line, a field or the blank line at the end, so the
    // server has to join reads before it looks for the end.
    for (qsizetype i = 0; i < request.size(); i += 7)
        pieces.append(request.mid(i, 7));
    EXPECT_EQ(exchange(running.port, pieces).status(), 200);

    // A head of exactly 16384 bytes is read; one byte more is refused, even though its end
    // marker arrives in the same read.
    const QByteArray start = "GET " + target() + " HTTP/1.1\r\nX-Fill: ";
    // The limit counts the head without its end marker: start and fill add up to maximumHeadBytes,
    // and the four bytes \r\n\r\n come on top. The extra "a" two lines below makes it one too
    // many.
    const QByteArray fits = start + QByteArray(LocalPhotoServer::maximumHeadBytes - start.size(), 'a');
    EXPECT_EQ(exchange(running.port, {fits + "\r\n\r\n"}).status(), 200);
    EXPECT_EQ(exchange(running.port, {fits + "a\r\n\r\n"}).status(), 431);
    // No end marker within the window.
    const Exchange tooLong = exchange(running.port, {QByteArray(40000, 'a')});
    EXPECT_EQ(tooLong.status(), 431);
    EXPECT_EQ(tooLong.field("Content-Length"), "0");
    // Bytes after the head are never read: a second request on the same connection is
    // not answered.
    const Exchange two = exchange(running.port, {request + request});
    // Counts status lines: a second answer would bring a second "HTTP/1.1 ".
    EXPECT_EQ(two.reply.count("HTTP/1.1 "), 1);
}

TEST_F(LocalPhotoServerSocket, StreamsLargeFilesWhole)
{
    // 3 MiB and 17 bytes, too long for a single small write and not a round size, so an error in
    // the last piece would show.
    const QByteArray big = pattern(3 * 1024 * 1024 + 17);
    writeFile(print, big);
    RunningServer running;
    running.update({record});
    EXPECT_EQ(get(running.port, target(QStringLiteral("/anh-1.jpg"))).body(), big);
    const Exchange part = get(running.port, target(QStringLiteral("/anh-1.jpg")), "Range: bytes=262000-1000000\r\n");
    EXPECT_EQ(part.status(), 206);
    // Both ends count, so 262000-1000000 is 738001 bytes.
    EXPECT_EQ(part.body(), big.mid(262000, 1000000 - 262000 + 1));
}

TEST_F(LocalPhotoServerSocket, FilesThatChangedAfterTheUpdate)
{
    // The file lies in the temporary directory but outside the session folder.
    const QString outside = writeFile(dir.path() + QStringLiteral("/outside.jpg"), pattern(50));
    RunningServer running;
    // The gallery is made from the files as they are now; the requests below show that each file
    // is looked at again when it is served.
    running.update({record});
    // Emptied: 404. Replaced by a link to a file outside the session: 404. Deleted: the
    // save page answers 404 too.
    writeFile(clip, {});
    EXPECT_EQ(get(running.port, target(QStringLiteral("/anh-3.mov"))).status(), 404);
    // The photo has to go first, because QFile::link does not replace an existing file.
    QFile::remove(photo);
    ASSERT_TRUE(QFile::link(outside, photo));
    EXPECT_EQ(get(running.port, target(QStringLiteral("/anh-2.jpg"))).status(), 404);
    QFile::remove(print);
    EXPECT_EQ(get(running.port, target(QStringLiteral("/anh-1.jpg/save"))).status(), 404);
    // The page still lists them until the next update.
    EXPECT_TRUE(get(running.port, target()).body().contains("anh-1.jpg"));
}

TEST_F(LocalPhotoServerSocket, OnlyPrivatePeersAreAnswered)
{
    for (const auto &[peer, answered] : {std::pair{"203.0.113.5", false}, std::pair{"192.168.1.20", true},
                                         std::pair{"::ffff:10.0.0.5", true}, std::pair{"2001:db8::1", false}}) {
        LocalPhotoServer::Options options;
        const QHostAddress address{QString::fromLatin1(peer)};
        options.peerAddress = [address](const QHostAddress &) { return address; };
        RunningServer running(options);
        running.update({record});
        const Exchange reply = get(running.port, target());
        // A peer that is turned away gets no bytes at all, not even an error status.
        EXPECT_EQ(!reply.reply.isEmpty(), answered) << peer;
        EXPECT_TRUE(reply.closed) << peer;
    }
}

TEST_F(LocalPhotoServerSocket, TheTwentyFifthConnectionIsClosedUnanswered)
{
    RunningServer running;
    running.update({record});
    // The list keeps the sockets alive; a socket that is destroyed would close its connection and
    // free a place.
    std::vector<std::unique_ptr<QTcpSocket>> open;
    for (int i = 0; i < LocalPhotoServer::maximumConnections; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), running.port);
        ASSERT_TRUE(socket->waitForConnected(2000));
        open.push_back(std::move(socket));
    }
    // waitForConnected may return before the server has accepted the connection, since the system
    // completes it first. The pause lets the server take and count them before one more arrives.
    QThread::msleep(200);
    running.server.waitForIdle();
    const Exchange refused = get(running.port, target());
    EXPECT_TRUE(refused.reply.isEmpty());
    EXPECT_TRUE(refused.closed);

    // One finishes (its peer leaves); the next one is served.
    open.front()->abort();
    open.erase(open.begin());
    // The server needs a moment to notice that the peer left; until then the place still counts as
    // taken.
    QThread::msleep(200);
    running.server.waitForIdle();
    EXPECT_EQ(get(running.port, target()).status(), 200);
}

TEST_F(LocalPhotoServerSocket, HeadTimerClosesWithoutReply)
{
    LocalPhotoServer::Options options;
    // Far shorter than the 5000 ms given to exchange below, so the server's timer is what ends the
    // connection.
    options.headTimeoutMs = 300;
    RunningServer running(options);
    running.update({record});
    QElapsedTimer clock;
    clock.start();
    // The blank line is missing, so the head never becomes complete.
    const Exchange reply = exchange(running.port, {"GET " + target() + " HTTP/1.1\r\n"}, 5000);
    EXPECT_TRUE(reply.reply.isEmpty());
    EXPECT_TRUE(reply.closed);
    // The lower bound shows that the server did wait, with 50 ms to spare under the 300 ms timer;
    // the upper one stays clear of the 5000 ms.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 4000);
}

// A reader that stops taking bytes is cut off (reset) once a write has waited the write
// timer's time; it never sees the body end as if complete.
TEST_F(LocalPhotoServerSocket, WriteTimerResetsAStalledReader)
{
    // The file has to be larger than what the socket buffers on both sides can hold, or the server
    // would finish writing and never stall.
    const qint64 size = 64 * LocalPhotoServer::chunkBytes;
    writeFile(print, pattern(size));
    LocalPhotoServer::Options options;
    options.writeTimeoutMs = 300;
    RunningServer running(options);
    running.update({record});
    QTcpSocket reader;
    // Qt stops reading from the system once 4096 bytes are waiting, so the connection fills up.
    reader.setReadBufferSize(4096);
    reader.connectToHost(QStringLiteral("127.0.0.1"), running.port);
    ASSERT_TRUE(reader.waitForConnected(2000));
    reader.write("GET " + target(QStringLiteral("/anh-1.jpg")) + " HTTP/1.1\r\n\r\n");
    reader.waitForBytesWritten(1000);
    // Sleeping runs no event loop, so nothing is read for five times the write timer.
    QThread::msleep(1500);
    running.server.waitForIdle();
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    // Now reads what was still under way until the connection ends; the 10 second limit keeps the
    // test from hanging if it never does.
    while (reader.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 10000) {
        reader.waitForReadyRead(100);
        received += reader.readAll();
    }
    // Bytes can still be waiting in the socket after it is disconnected, so they are read as well.
    received += reader.readAll();
    EXPECT_NE(reader.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(reader.error(), QAbstractSocket::RemoteHostClosedError);
    // Qt gives the error above for an ordinary close too, so this is the check that the file was
    // cut short.
    EXPECT_LT(received.size(), size);
}

// Phones that leave in the middle of a download (a reset while the file streams) end
// only their own connection: the process is never taken down by a broken pipe, also where
// nothing else in it has set SIGPIPE aside (Qt's client sockets do; the listener does not).
TEST_F(LocalPhotoServerSocket, ReadersLeavingMidFileEndOnlyTheirConnection)
{
    // The default action of SIGPIPE ends the process, so one unguarded write to a closed
    // connection would take the whole test program down.
    struct sigaction standard {}, before {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &standard, &before);
    // Declared before the server, so the server is gone by the time the old handling comes back,
    // also when an ASSERT leaves early.
    const auto restore = qScopeGuard([&] { ::sigaction(SIGPIPE, &before, nullptr); });
    // Sixteen chunks take several writes, so the server can still be sending when a reader leaves.
    writeFile(print, pattern(16 * LocalPhotoServer::chunkBytes));
    RunningServer running;
    running.update({record});
    // 40 rounds of 20 readers make 800 broken downloads; whether a write meets a closed connection
    // depends on timing, so it is tried many times.
    for (int round = 0; round < 40; ++round) {
        std::vector<std::unique_ptr<QTcpSocket>> readers;
        for (int i = 0; i < 20; ++i) {
            auto reader = std::make_unique<QTcpSocket>();
            reader->connectToHost(QStringLiteral("127.0.0.1"), running.port);
            ASSERT_TRUE(reader->waitForConnected(2000));
            reader->write("GET " + target(QStringLiteral("/anh-1.jpg")) + " HTTP/1.1\r\n\r\n");
            reader->waitForBytesWritten(1000);
            readers.push_back(std::move(reader));
        }
        for (std::size_t i = 0; i < readers.size(); ++i) {
            // Some leave before a byte came, the others after a part of the file.
            if (i % 2) {
                readers[i]->waitForReadyRead(1000);
                // read returns at most what has arrived, so the number is an upper limit: 20000
                // bytes for reader 1 in the first round, growing with reader and round to vary the
                // moment of leaving.
                readers[i]->read(qint64(i) * 20000 * (round + 1));
            }
            // abort closes at once, without reading the rest of the file.
            readers[i]->abort();
        }
    }
    running.server.waitForIdle();
    // A normal reply shows that the process lives and that the places of the lost readers are free
    // again.
    EXPECT_EQ(get(running.port, target()).status(), 200);
}

TEST_F(LocalPhotoServerSocket, StopClosesEverythingAndReports)
{
    RunningServer running;
    running.update({record});
    QTcpSocket waiting;
    waiting.connectToHost(QStringLiteral("127.0.0.1"), running.port);
    ASSERT_TRUE(waiting.waitForConnected(2000));
    // An unfinished request line keeps the connection open and waiting when stop is called.
    waiting.write("GET / HT");
    waiting.waitForBytesWritten(1000);
    QThread::msleep(100);

    // A second start while listening changes nothing and reports nothing.
    const qsizetype before = running.reports.size();
    running.server.start(0, true);
    running.server.waitForIdle();
    // Runs the events waiting in this thread, so that an unwanted report still in the queue would
    // be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(running.reports.size(), before);

    running.server.stop();
    running.server.waitForIdle();
    // The socket may already know that it was closed. waitForDisconnected returns false in that
    // state, so the state is checked first.
    EXPECT_TRUE(waiting.state() == QAbstractSocket::UnconnectedState || waiting.waitForDisconnected(3000));
    // The half request gets no answer, not even an error.
    EXPECT_EQ(waiting.readAll(), QByteArray());
    EXPECT_TRUE(QTest::qWaitFor([&] { return running.reports.size() == before + 1; }, 3000));
    // Stopping is reported once, with neither a port nor an error.
    EXPECT_EQ(running.reports.back(), (std::pair<std::optional<quint16>, std::optional<QString>>{}));

    // Restarted: the galleries were emptied by the stop.
    running.port = 0;
    // The port was set to 0 just before, so the wait below ends with the port of this start and
    // not with the old one.
    running.server.start(0, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.port != 0; }, 3000));
    EXPECT_EQ(get(running.port, target()).status(), 404);
}

TEST_F(LocalPhotoServerSocket, PortInUseIsReported)
{
    // This server has to be listening already, as its port is the one the second server asks for.
    RunningServer first;
    LocalPhotoServer second;
    std::optional<QString> error;
    // The port is ignored here; the error alone is kept, and the wait below ends when one is
    // reported.
    second.setStateChanged([&](std::optional<quint16>, std::optional<QString> e) { error = e; });
    second.start(first.port, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return error.has_value(); }, 3000));
    EXPECT_TRUE(error->startsWith(QStringLiteral("Chưa mở được chia sẻ Wi-Fi: "))) << error->toStdString();
    // The fixed text has to be followed by a reason, so a message that ends after the colon fails.
    EXPECT_GT(error->size(), QStringLiteral("Chưa mở được chia sẻ Wi-Fi: ").size());
}
