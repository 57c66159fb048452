/*
 * Serves HTTP on the loopback address from accounts, tokens, pairings and faults kept in its
 * members. A connection carries one request: onReadable collects bytes until head and body are
 * complete, dispatch chooses a queued answer, a fault or the regular answer() and logs the
 * request, and send writes the reply and closes. Tokens come from issueToken, and bearerAccount
 * turns one back into the lower-case e-mail that keys m_accounts. A pairing starts in deviceStart,
 * is decided through approve or deny, often from devicePage, and is settled when deviceToken is
 * polled.
 */
#include "LocalGateway.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <cstdio>

namespace {

// Applies while the blank line that ends the head has not arrived: 16384 bytes without it are
// still kept, one more is answered with 431.
constexpr qsizetype maximumHeadBytes = 16 * 1024;
// The state of a half-read request is kept in dynamic properties of the socket, so it disappears
// with the socket and needs no table to clean up.
const char *const bufferProperty = "gatewayBuffer";

// Tests can choose any status for an answer, so a code not listed here still gets a phrase and the
// status line keeps its three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Draws each character independently from the system generator, so characters can repeat. The
// alphabet must not be empty.
QString randomText(qsizetype length, QStringView alphabet)
{
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        text.append(alphabet[QRandomGenerator::system()->bounded(int(alphabet.size()))]);
    return text;
}

// Turns <, >, & and the double quote into entities, so the result fits both in text and inside a
// double-quoted attribute.
QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QJsonObject errorObject(const QString &error)
{
    return QJsonObject{{QStringLiteral("error"), error}};
}

} // namespace

// Gives nothing for an empty body, for malformed JSON and for valid JSON that is not an object,
// such as an array. Callers therefore need a single check.
std::optional<QJsonObject> LocalGateway::LoggedRequest::json() const
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Leaves the content type at the default of Answer; notJSON is the one that overrides it.
LocalGateway::Answer LocalGateway::Answer::json(int status, const QJsonObject &object)
{
    Answer answer;
    answer.status = status;
    answer.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return answer;
}

// An HTML body under a status of the caller's choice, for checking how a client copes when the
// reply cannot be parsed as JSON.
LocalGateway::Answer LocalGateway::Answer::notJSON(int status)
{
    Answer answer;
    answer.status = status;
    answer.body = "<html><body>Bad gateway</body></html>";
    answer.contentType = "text/html; charset=utf-8";
    return answer;
}

// No reply at all: send aborts the connection, and the request is logged with status 0.
LocalGateway::Answer LocalGateway::Answer::dropped()
{
    Answer answer;
    answer.drop = true;
    return answer;
}

// Wraps any other answer, since only the delay is changed: slow(200, dropped()) cuts the
// connection after 200 ms.
LocalGateway::Answer LocalGateway::Answer::slow(int delayMs, Answer then)
{
    then.delayMs = delayMs;
    return then;
}

// The server object is a child of the gateway and is freed with it. The signal is connected here,
// before listen can be called, so no connection is missed.
LocalGateway::LocalGateway(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LocalGateway::onConnection);
}

LocalGateway::~LocalGateway() = default;

bool LocalGateway::listen(quint16 port)
{
    // Port 0 lets the system pick a free port, which port() then reports. The result is false when
    // the port is already in use.
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 LocalGateway::port() const
{
    return m_server->serverPort();
}

QString LocalGateway::baseURL() const
{
    // Useful only after listen has succeeded, because the port reads 0 before that.
    return QStringLiteral("http://127.0.0.1:") + QString::number(port());
}

// ---- Accounts

QString LocalGateway::addAccount(const QString &email, const QString &password)
{
    Account account;
    account.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    account.email = email;
    account.password = password;
    // Accounts are found by lower-case e-mail, while the spelling given is kept for replies.
    // Adding the same e-mail again replaces the account, with a new id and no events; tokens refer
    // to the e-mail and then lead to the new account.
    m_accounts.insert(email.toLower(), account);
    return account.id;
}

// Builds a string with the three dot-separated parts of a JWT. Nothing here decodes it again: a
// token counts because the whole string is a key in m_tokens. The random "n" claim and the fresh
// UUID make two tokens for one account differ.
QString LocalGateway::makeToken(const QString &accountID)
{
    const QJsonObject claims{{QStringLiteral("id"), accountID},
                             {QStringLiteral("n"), randomText(12, u"abcdefghijklmnopqrstuvwxyz0123456789")}};
    // JWT parts use the URL alphabet of Base64 without the closing "=" signs.
    const auto options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const QByteArray header = QByteArrayLiteral("{\"alg\":\"none\",\"typ\":\"JWT\"}").toBase64(options);
    const QByteArray middle = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(options);
    const QByteArray signature =
        QCryptographicHash::hash(middle + QUuid::createUuid().toByteArray(), QCryptographicHash::Sha256)
            .toBase64(options);
    return QString::fromLatin1(header + '.' + middle + '.' + signature);
}

// Returns an empty string for an unknown e-mail. Earlier tokens of the account stay valid, so
// several devices can be signed in together.
QString LocalGateway::issueToken(const QString &email)
{
    const auto it = m_accounts.constFind(email.toLower());
    if (it == m_accounts.constEnd())
        return QString();
    const QString token = makeToken(it->id);
    m_tokens.insert(token, email.toLower());
    return token;
}

void LocalGateway::revokeToken(const QString &token)
{
    // The next request with this token gets 401 from session and events. An unknown token is
    // ignored.
    m_tokens.remove(token);
}

bool LocalGateway::isValidToken(const QString &token) const
{
    return m_tokens.contains(token);
}

void LocalGateway::setEvents(const QString &email, const QJsonArray &events)
{
    const auto it = m_accounts.find(email.toLower());
    if (it == m_accounts.end())
        return;
    // The new list replaces the old one. A tenant_id already present is kept, so a test can supply
    // an event of another tenant; a value that is not an object becomes an object holding just the
    // tenant_id.
    QJsonArray stamped;
    for (const QJsonValue &value : events) {
        QJsonObject object = value.toObject();
        if (!object.contains(QLatin1StringView("tenant_id")))
            object.insert(QStringLiteral("tenant_id"), it->id);
        stamped.append(object);
    }
    it->events = stamped;
}

void LocalGateway::setManifest(std::optional<QJsonObject> manifest)
{
    // Without a manifest the download path answers 404.
    m_manifest = std::move(manifest);
}

// ---- Pairing

void LocalGateway::setPairingTimes(int expiresInSeconds, std::optional<int> intervalSeconds)
{
    // Read when a pairing starts, so pairings already under way keep their times. Without an
    // interval the reply leaves the field out, and deviceStart counts with 5 seconds.
    m_expiresIn = expiresInSeconds;
    m_interval = intervalSeconds;
}

std::optional<LocalGateway::Pairing> LocalGateway::pairingForUserCode(const QString &userCode) const
{
    // A linear search, because m_pairings is keyed by device code. The caller gets a copy,
    // whatever the state or expiry of the pairing; changes to it do not reach the stored one.
    for (const Pairing &pairing : m_pairings) {
        if (pairing.userCode == userCode)
            return pairing;
    }
    return std::nullopt;
}

bool LocalGateway::approve(const QString &userCode, const QString &email)
{
    if (!m_accounts.contains(email.toLower()))
        return false;
    for (Pairing &pairing : m_pairings) {
        // A decision is final: a pairing already approved or denied does not match, nor does one
        // past its expiry. Approval just records the state and the account; the token is made when
        // the booth next polls deviceToken.
        if (pairing.userCode == userCode && pairing.state == Pairing::State::pending
            && pairing.expiresAt > QDateTime::currentDateTimeUtc()) {
            pairing.state = Pairing::State::approved;
            pairing.email = email.toLower();
            return true;
        }
    }
    return false;
}

bool LocalGateway::deny(const QString &userCode)
{
    for (Pairing &pairing : m_pairings) {
        // Needs no account and does not look at the expiry, since deviceToken tests the expiry
        // before the denial.
        if (pairing.userCode == userCode && pairing.state == Pairing::State::pending) {
            pairing.state = Pairing::State::denied;
            return true;
        }
    }
    return false;
}

// ---- Faults

void LocalGateway::setFault(const QString &path, Fault fault)
{
    // One fault per path; a new one replaces the old. A positive count in times is used up by
    // requests, 0 turns the fault off and a negative count keeps it on.
    m_faults.insert(path, std::move(fault));
}

void LocalGateway::clearFaults()
{
    // Clears the queued answers too. Handlers added with route stay.
    m_faults.clear();
    m_queued.clear();
}

void LocalGateway::enqueue(const QString &path, Answer answer)
{
    // Queued answers are used once each, in the order added, and come before any fault on the same
    // path.
    m_queued[path].append(std::move(answer));
}

void LocalGateway::route(const QByteArray &method, const QString &path, Handler handler)
{
    // Prepended so that the latest handler for a method and path is found first. Handlers also
    // come before the built-in paths, but after queued answers and faults.
    m_routes.prepend({{method, path}, std::move(handler)});
}

QList<LocalGateway::LoggedRequest> LocalGateway::requests(const QString &path) const
{
    // Copies in order of arrival, so the caller's list does not change when more requests come in.
    QList<LoggedRequest> matching;
    for (const LoggedRequest &request : m_log) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

// ---- HTTP

void LocalGateway::onConnection()
{
    // One newConnection signal may stand for several waiting connections, hence the loop.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Frees the socket once the connection ends; otherwise it would stay until the server is
        // destroyed.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    }
}

// Runs whenever bytes arrive and starts again from the stored state: gatewayBuffer holds what was
// read so far, gatewayNeed the full request size once the head is known, and gatewayDone that an
// answer was chosen.
void LocalGateway::onReadable(QTcpSocket *socket)
{
    // The connection has had its one request. Late bytes are read and dropped, so a second request
    // on the same connection gets no answer.
    if (socket->property("gatewayDone").toBool()) {
        socket->readAll();
        return;
    }
    // Once the head is known, the body stays in the socket's own buffer until it is
    // complete, so a large upload is not copied again on every read.
    const qint64 need = socket->property("gatewayNeed").toLongLong();
    // The size is 0 until a head has been parsed, and then this test does not hold anything back.
    // With 1200 bytes needed and 500 in the buffer, the method returns until 700 are waiting in
    // the socket.
    if (need > 0 && socket->property(bufferProperty).toByteArray().size() + socket->bytesAvailable() < need)
        return;
    QByteArray buffer = socket->property(bufferProperty).toByteArray() + socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffer.size() > maximumHeadBytes) {
            socket->setProperty("gatewayDone", true);
            send(socket, Answer::json(431, errorObject(QStringLiteral("request head too large"))), -1);
            return;
        }
        socket->setProperty(bufferProperty, buffer);
        return;
    }
    // Split at the line feed; the carriage return left at the end of each line is removed by the
    // trimmed() calls.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    LoggedRequest request;
    // value(0) is valid even for an empty list. Single spaces separate the parts, so a doubled
    // space makes four of them and gives 400.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        socket->setProperty("gatewayDone", true);
        send(socket, Answer::json(400, errorObject(QStringLiteral("bad request"))), -1);
        return;
    }
    request.method = requestLine[0];
    const QUrl target(QString::fromLatin1(requestLine[1]));
    // The decoded path is what routes, faults and the log compare: "/gallery/a%20b" becomes
    // "/gallery/a b". The encoded form is kept beside it, since decoding loses the difference
    // between "%2F" and a slash.
    request.path = target.path();
    request.encodedPath = target.path(QUrl::FullyEncoded);
    request.query = QUrlQuery(target);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Splits at the first colon, so a value may contain more of them. A line without a name
        // before the colon is skipped, and names are stored in lower case for lookup.
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Starts as true because a request without a Content-Length header does not touch it and
    // counts as having an empty body.
    bool lengthOK = true;
    const qint64 length = request.headers.contains("content-length")
                              ? request.headers.value("content-length").toLongLong(&lengthOK)
                              : 0;
    // A chunked body has no length known in advance, so any Transfer-Encoding is refused along
    // with an unreadable or negative length.
    if (!lengthOK || length < 0 || request.headers.contains("transfer-encoding")) {
        socket->setProperty("gatewayDone", true);
        send(socket, Answer::json(411, errorObject(QStringLiteral("length required"))), -1);
        return;
    }
    // Judged by the declared length, so an oversized upload is refused without waiting for its
    // body.
    if (length > m_maximumBodyBytes) {
        socket->setProperty("gatewayDone", true);
        send(socket, Answer::json(413, errorObject(QStringLiteral("body too large"))), -1);
        return;
    }
    if (buffer.size() - (headEnd + 4) < length) {
        socket->setProperty(bufferProperty, buffer);
        // The 4 is the blank line "\r\n\r\n": a head of 196 bytes and a body of 1000 make 196 + 4
        // + 1000 = 1200.
        socket->setProperty("gatewayNeed", headEnd + 4 + length);
        return;
    }
    request.body = buffer.mid(headEnd + 4, length);
    request.receivedAt = QDateTime::currentDateTimeUtc();
    // Set before dispatch, because a delayed answer leaves the socket open and further bytes must
    // not start the request again.
    socket->setProperty("gatewayDone", true);
    socket->setProperty(bufferProperty, QVariant());
    dispatch(socket, std::move(request));
}

// Chooses the answer in a fixed order: queued, fault, regular. In the first two cases answer() is
// not called, so the request changes no state; a login met by a fault, for example, issues no
// token.
void LocalGateway::dispatch(QTcpSocket *socket, LoggedRequest request)
{
    Answer reply;
    auto queued = m_queued.find(request.path);
    // The list of a path stays in the table after its last answer is taken, so it has to be tested
    // for being empty as well.
    if (queued != m_queued.end() && !queued->isEmpty()) {
        reply = queued->takeFirst();
    } else if (auto fault = m_faults.find(request.path); fault != m_faults.end() && fault->times != 0) {
        reply = fault->answer;
        // With times at 2, two requests get the fault and the third is answered normally. A
        // negative count is left as it is.
        if (fault->times > 0)
            --fault->times;
    } else {
        reply = answer(request);
    }
    request.status = reply.drop ? 0 : reply.status;
    // Logged with its status before anything is sent, so a delayed request appears in the log as
    // soon as it is complete.
    m_log.append(request);
    const qsizetype index = m_log.size() - 1;
    if (m_echo) {
        std::fprintf(stdout, "%s %s -> %d\n", request.method.constData(), qPrintable(request.path), request.status);
        // Flushed so that the line is seen at once when stdout is a pipe or a file.
        std::fflush(stdout);
    }
    Q_EMIT requestLogged(m_log.last());
    if (reply.delayMs > 0) {
        // The client may hang up during the delay, and the socket is then deleted. The guarded
        // pointer turns null in that case and the answer is dropped. The reply is captured by
        // value because this call has ended by the time the timer fires.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(reply.delayMs, this, [this, guarded, reply, index] {
            if (guarded)
                send(guarded, reply, index);
        });
        return;
    }
    send(socket, reply, index);
}

void LocalGateway::send(QTcpSocket *socket, const Answer &answer, qsizetype)
{
    if (answer.drop) {
        // Closes at once without writing a byte, so the client sees a broken connection instead of
        // a status.
        socket->abort();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    head += "Content-Type: " + answer.contentType + "\r\n";
    // Counts bytes of the encoded body, not characters: a letter such as "Đ" takes two in UTF-8.
    head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\nConnection: close\r\n";
    // Extra headers are added after the fixed ones and do not replace them.
    for (const auto &[name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head + answer.body);
    // Closes after the written bytes have gone out, unlike abort(), which would discard them.
    socket->disconnectFromHost();
}

// Handlers set by tests are tried first, then the built-in paths. For most of these a known path
// with the wrong method gives 405, and an unknown path falls through to 404.
LocalGateway::Answer LocalGateway::answer(const LoggedRequest &request)
{
    for (const auto &[key, handler] : std::as_const(m_routes)) {
        if (key.first == request.method && key.second == request.path)
            return handler(request);
    }
    const QString &path = request.path;
    const bool post = request.method == "POST";
    if (path == u"/api/rezar/login")
        return post ? login(request) : Answer::json(405, errorObject(QStringLiteral("method not allowed")));
    if (path == u"/api/rezar/session")
        return post ? session(request) : Answer::json(405, errorObject(QStringLiteral("method not allowed")));
    if (path == u"/api/events")
        return request.method == "GET" ? events(request) : Answer::json(405, errorObject(QStringLiteral("method not allowed")));
    if (path == u"/api/events/sync")
        return post ? sync(request) : Answer::json(405, errorObject(QStringLiteral("method not allowed")));
    if (path.startsWith(u"/api/rezar/albums/") && path.endsWith(u"/upload")) {
        // 18 is the length of "/api/rezar/albums/" and 7 that of "/upload". For
        // "/api/rezar/albums/ab-12/upload", 30 characters long, mid(18, 5) gives "ab-12". An empty
        // slug, or one with a slash in it, matches no album and goes on to the 404.
        const QString slug = path.mid(18, path.size() - 18 - 7);
        if (!slug.isEmpty() && !slug.contains(u'/'))
            return post ? albumUpload(request, slug) : Answer::json(405, errorObject(QStringLiteral("method not allowed")));
    }
    if (path.startsWith(u"/shared/f/"))
        return sharedFile(request);
    if (path.startsWith(u"/gallery/"))
        return albumPage(request);
    if (path == u"/api/auth/device")
        return post ? deviceStart(request) : Answer::json(405, errorObject(QStringLiteral("method not allowed")));
    if (path == u"/api/auth/device/token")
        return post ? deviceToken(request) : Answer::json(405, errorObject(QStringLiteral("method not allowed")));
    if (path == u"/api/auth/device/cancel")
        return post ? deviceCancel(request) : Answer::json(405, errorObject(QStringLiteral("method not allowed")));
    // Handed over for any method, because the page tells GET from POST itself.
    if (path == u"/app/device")
        return devicePage(request);
    if (path == u"/downloads/version-macos.json")
        return manifest(request);
    return Answer::json(404, errorObject(QStringLiteral("not found")));
}

// Returns the lower-case e-mail behind the token, ready to use as a key in m_accounts. A missing
// header, another scheme and an unknown or revoked token all give nothing, which callers answer
// with 401.
std::optional<QString> LocalGateway::bearerAccount(const LoggedRequest &request) const
{
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer "))
        return std::nullopt;
    // Skips the 7 characters of "Bearer ".
    const QString token = QString::fromUtf8(authorization.mid(7)).trimmed();
    const auto it = m_tokens.constFind(token);
    if (it == m_tokens.constEnd())
        return std::nullopt;
    return *it;
}

LocalGateway::Answer LocalGateway::login(const LoggedRequest &request)
{
    const std::optional<QJsonObject> body = request.json();
    if (!body)
        return Answer::json(400, errorObject(QStringLiteral("Yêu cầu không hợp lệ.")));
    const QString email = body->value(QLatin1StringView("email")).toString();
    const QString password = body->value(QLatin1StringView("password")).toString();
    if (email.isEmpty() || password.isEmpty())
        return Answer::json(400, errorObject(QStringLiteral("Thiếu email hoặc mật khẩu.")));
    const auto it = m_accounts.constFind(email.toLower());
    // An unknown account and a wrong password get the same status and text, so the reply does not
    // tell which it was. The password is compared exactly, the e-mail without regard to case.
    if (it == m_accounts.constEnd() || it->password != password)
        return Answer::json(401, errorObject(QStringLiteral("Email hoặc mật khẩu không đúng.")));
    const QString token = issueToken(it->email);
    return Answer::json(200, QJsonObject{{QStringLiteral("token"), token},
                                         {QStringLiteral("user"), QJsonObject{{QStringLiteral("email"), it->email},
                                                                              {QStringLiteral("id"), it->id}}}});
}

LocalGateway::Answer LocalGateway::session(const LoggedRequest &request)
{
    const std::optional<QString> email = bearerAccount(request);
    if (!email)
        return Answer::json(401, errorObject(QStringLiteral("Phiên đăng nhập đã hết hiệu lực.")));
    // issueToken stores a token only for an e-mail with an account, so this lookup finds one. The
    // token in use stays valid and no new one is made.
    const Account &account = m_accounts[*email];
    return Answer::json(200, QJsonObject{{QStringLiteral("ok"), true},
                                         {QStringLiteral("user"), QJsonObject{{QStringLiteral("email"), account.email},
                                                                              {QStringLiteral("id"), account.id}}}});
}

LocalGateway::Answer LocalGateway::events(const LoggedRequest &request)
{
    const std::optional<QString> email = bearerAccount(request);
    if (!email)
        return Answer::json(401, errorObject(QStringLiteral("Phiên đăng nhập đã hết hạn.")));
    const QJsonArray &list = m_accounts[*email].events;
    // The same list can be sent under "events", under "data" or as a bare array, so a client can
    // be tried against each shape.
    switch (m_listShape) {
    case ListShape::events:
        return Answer::json(200, QJsonObject{{QStringLiteral("events"), list}});
    case ListShape::data:
        return Answer::json(200, QJsonObject{{QStringLiteral("data"), list}});
    case ListShape::bare: {
        // Answer::json takes an object, so the array is serialised by hand; status and content
        // type keep the defaults of Answer.
        Answer bare;
        bare.body = QJsonDocument(list).toJson(QJsonDocument::Compact);
        return bare;
    }
    }
    // Reached only if the setting holds a value outside the three cases.
    return Answer::json(500, errorObject(QStringLiteral("list shape")));
}

LocalGateway::Answer LocalGateway::deviceStart(const LoggedRequest &)
{
    Pairing pairing;
    // Eight 32-bit numbers fill all 32 bytes, which is why the array can start uninitialised. In
    // Base64 without padding they make a device code of 43 characters.
    const QByteArray random = [] {
        QByteArray bytes(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 8);
        return bytes;
    }();
    pairing.deviceCode =
        QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Leaves out I, O, 0 and 1, which are easily confused when the code is read from a screen. The
    // result looks like "K7QM-2XRD"; devicePage upper-cases what is typed so that it matches.
    const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    pairing.userCode = randomText(4, alphabet) + QLatin1Char('-') + randomText(4, alphabet);
    pairing.expiresAt = QDateTime::currentDateTimeUtc().addSecs(m_expiresIn);
    pairing.interval = m_interval.value_or(5);
    m_pairings.insert(pairing.deviceCode, pairing);
    const QString page = baseURL() + QStringLiteral("/app/device");
    QJsonObject reply{{QStringLiteral("device_code"), pairing.deviceCode},
                      {QStringLiteral("user_code"), pairing.userCode},
                      {QStringLiteral("verification_uri"), page},
                      {QStringLiteral("verification_uri_complete"), page + QStringLiteral("?user_code=") + pairing.userCode},
                      {QStringLiteral("expires_in"), m_expiresIn}};
    // Left out when no interval was set, so that a client has to fall back on its own default.
    if (m_interval)
        reply.insert(QStringLiteral("interval"), *m_interval);
    return Answer::json(200, reply);
}

// Polled by the booth until the pairing is settled. The checks go from expiry to denial to
// approval, so an approval not collected in time is lost. A settled pairing is erased, and polling
// it again gives expired_token.
LocalGateway::Answer LocalGateway::deviceToken(const LoggedRequest &request)
{
    // A body that is not a JSON object counts as an empty one; its empty code matches no pairing
    // and ends in expired_token.
    const QString code = request.json().value_or(QJsonObject()).value(QLatin1StringView("device_code")).toString();
    const auto it = m_pairings.find(code);
    if (it == m_pairings.end())
        return Answer::json(400, errorObject(QStringLiteral("expired_token")));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (now >= it->expiresAt) {
        m_pairings.erase(it);
        return Answer::json(400, errorObject(QStringLiteral("expired_token")));
    }
    if (it->state == Pairing::State::denied) {
        m_pairings.erase(it);
        return Answer::json(400, errorObject(QStringLiteral("access_denied")));
    }
    if (it->state == Pairing::State::approved) {
        // Copied before the erase, which makes the iterator invalid. Erasing first also means that
        // one approval yields one token.
        const QString email = it->email;
        m_pairings.erase(it);
        const QString token = issueToken(email);
        return Answer::json(200, QJsonObject{{QStringLiteral("token"), token},
                                             {QStringLiteral("user"),
                                              QJsonObject{{QStringLiteral("email"), m_accounts[email].email}}}});
    }
    // Allows 250 ms of timer jitter: at an interval of 5 seconds a poll after 4700 ms is too soon,
    // one after 4750 ms is not. The first poll has no predecessor and passes.
    const bool tooSoon = m_enforceInterval && it->lastPoll && it->lastPoll->msecsTo(now) < it->interval * 1000 - 250;
    // Updated for an early poll too, so the next wait is counted from that one.
    it->lastPoll = now;
    if (tooSoon) {
        // Each early poll adds 5 seconds, from 5 to 10 and so on, up to 60. The new value is sent
        // along so that the client can follow it.
        it->interval = qMin(it->interval + 5, 60);
        return Answer::json(400, QJsonObject{{QStringLiteral("error"), QStringLiteral("slow_down")},
                                             {QStringLiteral("interval"), it->interval}});
    }
    return Answer::json(400, errorObject(QStringLiteral("authorization_pending")));
}

LocalGateway::Answer LocalGateway::deviceCancel(const LoggedRequest &request)
{
    const QString code = request.json().value_or(QJsonObject()).value(QLatin1StringView("device_code")).toString();
    // An unknown or already removed code is ignored and still answered with ok, so cancelling
    // twice does no harm. A later poll gets expired_token.
    m_pairings.remove(code);
    return Answer::json(200, QJsonObject{{QStringLiteral("ok"), true}});
}

// GET shows the form, with the code from the link filled in; POST takes the decision and shows the
// same form with a note on the result. Refusals are told in the note too, under status 200.
LocalGateway::Answer LocalGateway::devicePage(const LoggedRequest &request)
{
    QString note;
    QString userCode = request.query.queryItemValue(QStringLiteral("user_code"), QUrl::FullyDecoded);
    if (request.method == "POST") {
        // A form sends a space as "+", which QUrlQuery leaves alone. The replacement comes before
        // percent-decoding, so a real plus sign, sent as "%2B", survives.
        const QUrlQuery form(QString::fromUtf8(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
        userCode = form.queryItemValue(QStringLiteral("user_code"), QUrl::FullyDecoded).trimmed().toUpper();
        const QString email = form.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded).trimmed();
        const QString password = form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
        const QString decision = form.queryItemValue(QStringLiteral("decision"), QUrl::FullyDecoded);
        const auto account = m_accounts.constFind(email.toLower());
        // The order decides which note appears: unknown code, then denial, which asks for no
        // password, then the credentials, and last the approval. approve() can still refuse here
        // when the pairing has expired or was already decided.
        if (!pairingForUserCode(userCode)) {
            note = QStringLiteral("Không tìm thấy mã này hoặc mã đã hết hạn.");
        } else if (decision == u"deny") {
            deny(userCode);
            note = QStringLiteral("Đã từ chối đăng nhập cho booth.");
        } else if (account == m_accounts.constEnd() || account->password != password) {
            note = QStringLiteral("Email hoặc mật khẩu không đúng.");
        } else if (approve(userCode, email)) {
            note = QStringLiteral("Đã cho phép. Booth sẽ tự đăng nhập trong giây lát.");
        } else {
            note = QStringLiteral("Mã này không còn chờ xác nhận.");
        }
    } else if (request.method != "GET") {
        return Answer::json(405, errorObject(QStringLiteral("method not allowed")));
    }
    QString html = QStringLiteral(
        "<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Đăng nhập booth</title></head><body style=\"font-family:sans-serif;max-width:28em;margin:2em auto\">"
        "<h1>Đăng nhập booth</h1>");
    if (!note.isEmpty())
        html += QStringLiteral("<p><strong>") + htmlEscaped(note) + QStringLiteral("</strong></p>");
    // The code comes from the request, so it is escaped before it goes into the value attribute.
    html += QStringLiteral(
                "<p>Đối chiếu mã trên màn hình booth trước khi cho phép.</p>"
                "<form method=\"post\" action=\"/app/device\">"
                "<p><label>Mã <input name=\"user_code\" value=\"")
            + htmlEscaped(userCode)
            + QStringLiteral("\" autocomplete=\"off\"></label></p>"
                             "<p><label>Email <input name=\"email\" type=\"email\"></label></p>"
                             "<p><label>Mật khẩu <input name=\"password\" type=\"password\"></label></p>"
                             "<p><button name=\"decision\" value=\"approve\">Cho phép</button> "
                             "<button name=\"decision\" value=\"deny\">Từ chối</button></p></form></body></html>");
    Answer page;
    page.status = 200;
    // Encoded as UTF-8 to match the charset named in the page and in the content type.
    page.body = html.toUtf8();
    page.contentType = "text/html; charset=utf-8";
    return page;
}

LocalGateway::Answer LocalGateway::manifest(const LoggedRequest &)
{
    if (!m_manifest)
        return Answer::json(404, errorObject(QStringLiteral("not found")));
    // The stored object is sent as it was given, without any check of its fields.
    return Answer::json(200, *m_manifest);
}
