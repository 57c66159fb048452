#pragma once
// The one HTTP client of the booth's cloud requests (the gallery gateway, the release
// manifest). Every request goes out without cookies and without following redirects, so
// a 3xx reply is handled as the reply itself and a body (a password) never travels on to
// another host; TLS errors are never ignored; nothing is answered from a cache. A JSON
// body is sent as "application/json"; the Bearer header only when a token is given.
// Plain http is refused except to loopback hosts.
//
// A request yields exactly one of two shapes: an answer (bytes, HTTP status, no error),
// whatever its status, or no answer (no bytes, status 0, the failure in the system's
// words). A reply counts as an answer only when its transfer ended without a network error
// and its body is complete. The body is taken as it arrives and a reply larger than the
// client's limit is cut off as a failure at once, before it is decoded; so is a head above
// 64 KiB, or one whose fields the network layer dropped (over 100 fields, or one field over
// 100 KiB). Bodies are asked for unencoded; a compressed one is refused, never decoded.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

struct GatewayRequest {
    QByteArray method = "GET";
    QUrl url;
    std::optional<QJsonObject> body;     // sent as compact JSON when present
    QString bearerToken;                 // "Authorization: Bearer <token>" only when not empty
    std::chrono::milliseconds timeout{15000};
    // A body of other bytes (an upload), sent with `contentType`; wins over `body`.
    std::optional<QByteArray> rawBody;
    QByteArray contentType = "application/json";
    // Longest pause without any data moving; none: only the overall `timeout` applies.
    std::optional<std::chrono::milliseconds> transferTimeout;
};

struct GatewayReply {
    std::optional<QByteArray> data;
    int status = 0;
    std::optional<QString> error;
    std::optional<double> retryAfter;    // the "Retry-After" header in seconds, when numeric
    // Without an answer: the network layer's error (QNetworkReply::NetworkError); the
    // client's own deadline counts as OperationCanceledError.
    int networkError = 0;

    bool answered() const { return !error.has_value(); }
    // The body parsed as a JSON object, none when it is absent, not JSON or not an object.
    std::optional<QJsonObject> jsonObject() const;
    // The string member `key` of the body's JSON object, none when there is no such string.
    std::optional<QString> jsonString(QLatin1StringView key) const;
    // The server's own "error" text as the operator sees it: short and plain (see
    // GatewayClient::plainServerText); none when the body has no such string.
    std::optional<QString> serverError() const;
};

class GatewayClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 defaultMaximumReplyBytes = 8 * 1024 * 1024;

    explicit GatewayClient(QObject *parent = nullptr);
    // Sends through `network` (kept by the caller, outliving the client) instead of a
    // manager of its own; it gets the same no-cookie, no-redirect policy.
    explicit GatewayClient(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~GatewayClient() override;

    // `base` (an origin, maybe with a trailing "/") followed by `path`, joined with
    // exactly one "/". An unparsable result is an invalid URL.
    static QUrl endpoint(const QString &base, QStringView path);
    // Whether a request may be sent to `url`: https, or http to a loopback host.
    static bool allowedURL(const QUrl &url);

    // Sends one request and waits for its outcome (on the calling thread's event loop).
    QCoro::Task<GatewayReply> send(GatewayRequest request);
    // Sends one request whose outcome nobody waits for.
    void sendDetached(GatewayRequest request);

    void setMaximumReplyBytes(qint64 bytes) { m_maximumReplyBytes = bytes; }

    // A text a server sent for the operator, made fit to show: markup and control or format
    // characters removed, white space collapsed, at most `maximumServerTextChars` characters
    // (cut at a word, with "…").
    static QString plainServerText(const QString &text);
    static constexpr qsizetype maximumServerTextChars = 300;

    // The texts of failures without an answer.
    static QString invalidURLText();   // "URL máy chủ không hợp lệ."

private:
    class Exchange;
    Exchange *start(const GatewayRequest &request);

    QNetworkAccessManager *m_network;
    qint64 m_maximumReplyBytes = defaultMaximumReplyBytes;
};
