#pragma once
// Helpers of the sharing tests: session folders with real files, raw HTTP exchanges over
// loopback sockets, and a running local gallery server.

#include "Sharing/LocalPhotoServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace SharingTest {

inline const QString token = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
inline const QString otherToken = QStringLiteral("fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210");

// Bytes 0, 1, 2, … 255, 0, … so any part of a file is recognisable.
inline QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

inline QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    return QFileInfo(path).absoluteFilePath();
}

inline SessionRecord sessionRecord(const QString &directory, CaptureMode mode = CaptureMode::photo)
{
    SessionRecord record(QUuid::createUuid(), QUuid::createUuid(), mode, directory, QString(), {}, Paper::postcard,
                         std::nullopt, std::nullopt, std::nullopt);
    record.localShareToken = token;
    return record;
}

// One HTTP exchange as a phone makes it: connect, send the bytes (in pieces when asked),
// read until the server closes.
struct Exchange {
    QByteArray reply;
    bool closed = false;   // the server closed the connection

    QByteArray head() const { return reply.left(reply.indexOf("\r\n\r\n") + 4); }
    QByteArray body() const { return reply.mid(reply.indexOf("\r\n\r\n") + 4); }
    int status() const { return reply.mid(9, 3).toInt(); }
    QByteArray field(const QByteArray &name) const
    {
        for (const QByteArray &line : head().split('\n')) {
            if (line.startsWith(name + ": "))
                return line.mid(name.size() + 2).trimmed();
        }
        return {};
    }
};

inline Exchange exchange(quint16 port, const QList<QByteArray> &pieces, int timeoutMs = 5000)
{
    Exchange result;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(timeoutMs)) {
        // A server that resets the connection at once can end it before the client has
        // seen it established.
        result.closed = true;
        return result;
    }
    for (const QByteArray &piece : pieces) {
        socket.write(piece);
        socket.waitForBytesWritten(timeoutMs);
        if (pieces.size() > 1)
            QTest::qWait(20);
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
        if (!socket.waitForReadyRead(100) && socket.state() != QAbstractSocket::ConnectedState)
            break;
        result.reply += socket.readAll();
    }
    result.reply += socket.readAll();
    result.closed = socket.state() != QAbstractSocket::ConnectedState;
    return result;
}

inline Exchange get(quint16 port, const QByteArray &target, const QByteArray &extra = {},
                    const QByteArray &method = "GET")
{
    return exchange(port, {method + ' ' + target + " HTTP/1.1\r\nHost: booth\r\n" + extra + "\r\n"});
}

// A server on 127.0.0.1 with a free port, waited for until it listens.
class RunningServer {
public:
    RunningServer() : RunningServer(LocalPhotoServer::Options{}) {}
    explicit RunningServer(LocalPhotoServer::Options options) : server(std::move(options))
    {
        server.setStateChanged([this](std::optional<quint16> p, std::optional<QString> e) {
            reports.append({p, e});
            port = p.value_or(0);
        });
        server.start(0, true);
        EXPECT_TRUE(QTest::qWaitFor([this] { return port != 0; }, 5000));
    }
    void update(const QList<SessionRecord> &records, const QString &title = QStringLiteral("Tiệc cưới"),
                const std::optional<QString> &logo = std::nullopt)
    {
        server.update(records, title, logo);
        server.waitForIdle();
    }

    quint16 port = 0;
    QList<std::pair<std::optional<quint16>, std::optional<QString>>> reports;
    LocalPhotoServer server;
};

} // namespace SharingTest
