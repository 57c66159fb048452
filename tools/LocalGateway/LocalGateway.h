#pragma once
// A local stand-in for the cloud gallery service, for tests and for scripts/run. It speaks
// HTTP/1.1 on 127.0.0.1 only (one request per connection) and answers what the booth asks
// of the service: e-mail sign-in, the session check, device pairing with its verification
// page /app/device, the account's events, the albums (sync, upload, the shared files and
// the album page behind an event's album link) and the release manifest. Accounts are demo
// accounts added by the owner; session tokens are three dot-separated parts whose middle
// part is base64url JSON {"id": <account id>, ...}, as the service issues them.
//
// For tests every endpoint can be made to misbehave (a status, a body that is not JSON, an
// answer held past the client's time-out, a dropped connection), answers can be queued per
// path, and every request is logged. More routes can be added with `route`.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

class LocalGateway : public QObject {
    Q_OBJECT
public:
    struct LoggedRequest {
        QByteArray method;
        QString path;                      // without the query, percent-decoded
        QString encodedPath;               // the same as sent, percent-encoding kept
        QUrlQuery query;
        QHash<QByteArray, QByteArray> headers;   // names in lower case
        QByteArray body;
        QDateTime receivedAt;
        int status = 0;                    // what was answered; 0 when nothing was sent

        std::optional<QJsonObject> json() const;
        QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
    };

    // One answer: a status with a body and headers, sent after `delayMs`, or a dropped
    // connection.
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
        bool drop = false;

        static Answer json(int status, const QJsonObject &object);
        static Answer notJSON(int status = 200);
        static Answer dropped();
        static Answer slow(int delayMs, Answer then);
    };

    // A lasting misbehaviour of one path: every request to it gets `answer` (for `times`
    // requests, or always when negative) instead of the normal one.
    struct Fault {
        Answer answer;
        int times = -1;
    };

    using Handler = std::function<Answer(const LoggedRequest &)>;

    explicit LocalGateway(QObject *parent = nullptr);
    ~LocalGateway() override;

    // Listens on 127.0.0.1 (port 0: any free port).
    bool listen(quint16 port = 0);
    quint16 port() const;
    QString baseURL() const;               // "http://127.0.0.1:<port>"

    // ---- Accounts and sessions
    // Adds a demo account and returns its id (a lower-case UUID).
    QString addAccount(const QString &email, const QString &password);
    // Issues a session token for an account, as a sign-in does.
    QString issueToken(const QString &email);
    void revokeToken(const QString &token);
    bool isValidToken(const QString &token) const;
    static QString makeToken(const QString &accountID);
    // Events ("albums") of an account; each object gets "tenant_id" = the account id unless
    // it has one.
    void setEvents(const QString &email, const QJsonArray &events);
    // How GET /api/events wraps the list: {"events": […]} (the default), a bare array, or
    // {"data": […]}.
    enum class ListShape { events, bare, data };
    void setListShape(ListShape shape) { m_listShape = shape; }

    // ---- Albums: POST /api/events/sync, POST /api/rezar/albums/<slug>/upload, the
    // uploaded files at GET /shared/f/<slug>/<file name> and the album page at
    // GET /gallery/<slug> (the album's link), which lists the uploaded photos
    // Sync creates the album (or links the one with that slug) among the account's events
    // and answers its gallery link and upload credentials.
    struct AlbumUpload {
        QString slug;
        QString filename;
        QByteArray contentType;   // of the part
        QByteArray bytes;
        QString account;          // e-mail
    };
    QList<AlbumUpload> albumUploads() const { return m_albumUploads; }
    // A reply to an album upload that confirms something else than what was sent.
    // A good reply's link is <base URL>/shared/f/<slug>/<file name>, served by GET there.
    enum class UploadReplyFault { none, wrongName, wrongHost, wrongPort, wrongScheme, wrongPath, noSuccess };
    void setUploadReplyFault(UploadReplyFault fault) { m_uploadReplyFault = fault; }
    // The credentials a sync hands out for new albums (empty: none in the reply).
    void setSyncCredentials(const QString &ftpUsername, const QString &ftpPassword)
    {
        m_syncUsername = ftpUsername;
        m_syncPassword = ftpPassword;
    }

    // The release manifest served at /downloads/version-macos.json; none answers 404.
    void setManifest(std::optional<QJsonObject> manifest);

    // ---- Device pairing
    struct Pairing {
        QString deviceCode;
        QString userCode;
        QDateTime expiresAt;
        int interval = 5;
        enum class State { pending, approved, denied } state = State::pending;
        QString email;                     // the approving account
        std::optional<QDateTime> lastPoll;
    };
    void setPairingTimes(int expiresInSeconds, std::optional<int> intervalSeconds);
    // Answer "slow_down" to polls that come sooner than the pairing's interval.
    void setEnforcePollInterval(bool enforce) { m_enforceInterval = enforce; }
    bool approve(const QString &userCode, const QString &email);
    bool deny(const QString &userCode);
    QList<Pairing> pairings() const { return m_pairings.values(); }
    std::optional<Pairing> pairingForUserCode(const QString &userCode) const;

    // ---- Fault injection and canned answers
    void setFault(const QString &path, Fault fault);
    void clearFaults();
    // Queues answers for the next requests to `path`, one each, before any fault.
    void enqueue(const QString &path, Answer answer);
    // A route of its own (method, path) answered by `handler` (later routes win).
    void route(const QByteArray &method, const QString &path, Handler handler);

    // ---- Request log
    QList<LoggedRequest> requests() const { return m_log; }
    QList<LoggedRequest> requests(const QString &path) const;
    void clearLog() { m_log.clear(); }

    void setMaximumBodyBytes(qint64 bytes) { m_maximumBodyBytes = bytes; }
    // Writes one line per request ("METHOD path -> status") to standard output; never
    // bodies or headers.
    void setEcho(bool echo) { m_echo = echo; }

Q_SIGNALS:
    void requestLogged(const LoggedRequest &request);

private:
    struct Connection;
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void dispatch(QTcpSocket *socket, LoggedRequest request);
    Answer answer(const LoggedRequest &request);
    void send(QTcpSocket *socket, const Answer &answer, qsizetype logIndex);

    Answer login(const LoggedRequest &request);
    Answer session(const LoggedRequest &request);
    Answer events(const LoggedRequest &request);
    Answer deviceStart(const LoggedRequest &request);
    Answer deviceToken(const LoggedRequest &request);
    Answer deviceCancel(const LoggedRequest &request);
    Answer devicePage(const LoggedRequest &request);
    Answer manifest(const LoggedRequest &request);
    Answer sync(const LoggedRequest &request);
    Answer albumUpload(const LoggedRequest &request, const QString &slug);
    Answer sharedFile(const LoggedRequest &request);
    Answer albumPage(const LoggedRequest &request);
    std::optional<QString> bearerAccount(const LoggedRequest &request) const;

    QTcpServer *m_server;
    struct Account {
        QString id;
        QString email;
        QString password;
        QJsonArray events;
    };
    QHash<QString, Account> m_accounts;      // by lower-case e-mail
    QHash<QString, QString> m_tokens;        // token -> lower-case e-mail
    QHash<QString, Pairing> m_pairings;      // by device code
    int m_expiresIn = 300;
    std::optional<int> m_interval = 5;
    bool m_enforceInterval = false;
    std::optional<QJsonObject> m_manifest;
    QHash<QString, Fault> m_faults;
    QHash<QString, QList<Answer>> m_queued;
    QList<QPair<QPair<QByteArray, QString>, Handler>> m_routes;
    QList<LoggedRequest> m_log;
    qint64 m_maximumBodyBytes = 1024 * 1024;
    ListShape m_listShape = ListShape::events;
    QList<AlbumUpload> m_albumUploads;
    UploadReplyFault m_uploadReplyFault = UploadReplyFault::none;
    QString m_syncUsername = QStringLiteral("album-upload");
    QString m_syncPassword = QStringLiteral("album-secret");
    bool m_echo = false;
};
