#pragma once
// The booth's own Wi-Fi gallery: a small read-only HTTP/1.1 server on the booth's private
// networks. Phones on the same Wi-Fi open "http://<address>:<port>/s/<token>" and get the
// session's gallery page, a save page per photo, the event logo and the session's files
// (with single byte ranges, so videos play).
//
// Rules of the wire:
//  - only peers with a private IPv4 address (or IPv4 mapped into IPv6) are answered; any
//    other peer is disconnected without a reply;
//  - GET and HEAD only, routes under /s/<64 lower-case hex digits>; everything else is an
//    empty 404;
//  - one request per connection ("Connection: close"), at most 24 connections, request
//    heads of at most 16384 bytes (431 beyond), 15 s to receive the head, 30 s per write;
//  - files are streamed from the page cache with at most a chunk of 262144 bytes waiting
//    unsent in the socket; pages are built in memory; every response carries the same
//    hardening fields.
//
// Threads: all listener, socket, timer and file work runs on one thread named
// "net.tazu.rezar.local-photo-server". `start`, `stop` and `update` only post to it and
// return; `stateChanged` is delivered on the thread that created the server.

#include "RezarCore/ModelsSession.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QHostAddress;
class QObject;
class QThread;
class LocalPhotoServerWorker;

class LocalPhotoServer {
public:
    static constexpr qsizetype maximumHeadBytes = 16384;
    // The head's end marker may lie right after a head of the maximum size.
    static constexpr qsizetype headSearchBytes = maximumHeadBytes + 4;
    static constexpr qint64 chunkBytes = 262144;
    static constexpr int maximumConnections = 24;

    // One parsed request head.
    struct Request {
        QString method;     // as sent (case kept)
        QString path;       // the target up to the first "?", percent-decoded
        bool download = false;   // the query is exactly "download=1"
        QHash<QString, QString> headers;   // lower-cased names, trimmed values

        // Parses the bytes before CR LF CR LF; no request when they are not a valid head.
        static std::optional<Request> parse(QByteArrayView head);
    };

    struct Response {
        int status = 404;
        QString type = QStringLiteral("text/plain; charset=utf-8");
        QByteArray data;              // body from memory (pages, logo)
        std::optional<QString> file;  // body read from this file
        QString fileRoot;             // the folder the file must lie in
        quint64 offset = 0;
        quint64 length = 0;           // Content-Length
        QMap<QString, QString> fields;

        static Response error(int status) { Response r; r.status = status; return r; }
    };

    struct Asset {
        QString name;    // "anh-<n>.<ext>", the public name in links
        QString title;   // caption on the page
        QString path;    // the file, symbolic links resolved
        QString type() const;   // MIME type by extension
    };

    struct Gallery {
        QString token;
        QString title;
        QList<Asset> assets;
        std::optional<QByteArray> logoPNG;
        QString root;    // the session folder, symbolic links resolved

        // The guest content of one session; none without a valid token or servable file.
        static std::optional<Gallery> make(const SessionRecord &record, const QString &title,
                                           std::optional<QByteArray> logoPNG);
        static bool validToken(QStringView token);
        QByteArray html() const;
        QByteArray savePage(const Asset &asset) const;

    private:
        QByteArray page(const QString &heading, const QString &body) const;
    };

    using Galleries = QHash<QString, Gallery>;
    using StateCallback = std::function<void(std::optional<quint16> port, std::optional<QString> error)>;

    // Limits that tests shorten, and the peer address as the server sees it (tests put a
    // public address in front of a loopback connection).
    struct Options {
        int headTimeoutMs = 15000;
        int writeTimeoutMs = 30000;
        std::function<QHostAddress(const QHostAddress &)> peerAddress;
    };

    LocalPhotoServer();
    explicit LocalPhotoServer(Options options);
    ~LocalPhotoServer();
    LocalPhotoServer(const LocalPhotoServer &) = delete;
    LocalPhotoServer &operator=(const LocalPhotoServer &) = delete;

    // Listens on 127.0.0.1 (loopbackOnly) or every IPv4 interface; nothing when already
    // listening. Port 0 takes a free port.
    void start(quint16 port, bool loopbackOnly);
    // Closes the listener and every connection, empties the galleries, then reports
    // (none, none).
    void stop();
    // Rebuilds the galleries from the records (a later record wins a repeated token).
    void update(const QList<SessionRecord> &records, const QString &title, const std::optional<QString> &logoPath);
    // Called on the creating thread: (port, none) when listening, (none, text) when the
    // listener could not open or failed, (none, none) after a stop.
    void setStateChanged(StateCallback callback);
    // Waits until the server thread has done everything posted so far (tests).
    void waitForIdle();

    static std::optional<std::pair<quint64, quint64>> byteRange(QStringView value, quint64 size);
    static bool isPrivateIPv4(QStringView text);
    // The router over one consistent gallery table.
    static Response response(const Request &request, const Galleries &galleries);
    // The status line and header fields (with the hardening fields), sorted by name.
    static QByteArray head(const Response &response);
    static QString reasonPhrase(int status);
    // What the operator reads when the listener cannot open or fails later: the fixed
    // prefix and the reason in the booth's words (the system's own text goes to the log).
    static QString listenerFailure(QAbstractSocket::SocketError error, quint16 port);
    // The event logo as a PNG whose longer side is at most 600 pixels, orientation
    // applied; none when the file cannot be read or decoded.
    static std::optional<QByteArray> logoThumbnailPNG(const QString &path);

private:
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_context;   // on the creating thread; receives the reports
    LocalPhotoServerWorker *m_worker = nullptr;   // lives on m_thread
};
