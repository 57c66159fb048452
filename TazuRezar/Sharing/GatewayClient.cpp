#include "Sharing/GatewayClient.h"

#include "RezarCore/ModelsEventSettings.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <QCoroSignal>

namespace {

QString failureText(QNetworkReply::NetworkError error, bool timedOut, bool tooLarge, bool encoded,
                    const QString &fallback)
{
    if (tooLarge)
        return QStringLiteral("Máy chủ trả về dữ liệu quá lớn.");
    if (encoded)
        return QStringLiteral("Máy chủ trả về dữ liệu nén, không được nhận.");
    if (timedOut)
        return QStringLiteral("Máy chủ không trả lời kịp (hết thời gian chờ).");
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("Không kết nối được máy chủ. Kiểm tra mạng rồi thử lại.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Máy chủ đã ngắt kết nối trước khi trả lời.");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Máy chủ không trả lời kịp (hết thời gian chờ).");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Kết nối bảo mật tới máy chủ không hợp lệ.");
    default:
        return QStringLiteral("Lỗi mạng: ") + fallback;
    }
}

// Whether the transfer itself went right: no error, or only the one Qt gives an HTTP error
// status (the status is the answer). A connection that broke, a time-out or a protocol
// failure cut the body short.
bool transferCompleted(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return error == QNetworkReply::NoError || (code >= 201 && code <= 299 && error != QNetworkReply::ContentReSendError)
           || error == QNetworkReply::ProtocolInvalidOperationError || (code >= 401 && code <= 499);
}

// What a reply's head may hold, field names and values together.
constexpr qint64 maximumHeaderBytes = 64 * 1024;

std::optional<double> parseRetryAfter(const QByteArray &header)
{
    if (header.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double seconds = QString::fromLatin1(header).trimmed().toDouble(&ok);
    if (!ok || !(seconds >= 0))
        return std::nullopt;
    return seconds;
}

} // namespace

std::optional<QJsonObject> GatewayReply::jsonObject() const
{
    if (!data)
        return std::nullopt;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> GatewayReply::jsonString(QLatin1StringView key) const
{
    const std::optional<QJsonObject> object = jsonObject();
    if (!object)
        return std::nullopt;
    const QJsonValue value = object->value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> GatewayReply::serverError() const
{
    const std::optional<QString> text = jsonString(QLatin1StringView("error"));
    if (!text)
        return std::nullopt;
    return GatewayClient::plainServerText(*text);
}

// One request in flight: its reply, its deadline and the outcome once it is known.
class GatewayClient::Exchange : public QObject {
    Q_OBJECT
public:
    Exchange(QNetworkReply *reply, std::chrono::milliseconds timeout, qint64 maximumBytes)
        : m_reply(reply), m_maximumBytes(maximumBytes), m_windowBytes(qMax<qint64>(maximumBytes, 64 * 1024))
    {
        reply->setParent(this);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            m_reply->abort();
        });
        m_deadline.start(timeout);
        // The body is taken as it arrives and the limit checked on every arrival: a reply never
        // grows past it in memory. The network thread reads no more than a window ahead only
        // once it knows the window's size, and it hears of it only
        // when its side of the request exists: a request without a body gets that side at
        // once (the size said now reaches it), one with a body only in a call queued on this
        // thread when the request was made; until then the size said is dropped, and the
        // reply would be read as fast as the server sends, piling up in this thread's queue
        // (no readyRead comes while more data are queued) faster than it is taken. So the
        // size is said again in a call queued after that one, before this thread hands over
        // the body: the reply cannot begin before it is known.
        // A request without a body keeps one race the network layer gives no way to close: its
        // thread may send the request and meet a server on this machine before this thread
        // has said the size. Over https the handshake waits on this thread first, so only
        // plain http, which is allowed to loopback hosts alone, is exposed.
        reply->setReadBufferSize(m_windowBytes);
        QMetaObject::invokeMethod(
            this, [this] {
                if (m_reply)
                    m_reply->setReadBufferSize(m_windowBytes);
            },
            Qt::QueuedConnection);
        connect(reply, &QNetworkReply::readyRead, this, &Exchange::take);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            const QList<QNetworkReply::RawHeaderPair> &fields = m_reply->rawHeaderPairs();
            qint64 headBytes = 0;
            for (const auto &[name, value] : fields)
                headBytes += name.size() + value.size() + 4;
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            // The network layer drops every field of a head it will not keep (more than 100
            // fields, one field above 100 KiB) and goes on with none: no length, so the body
            // would be read until the server closes, which a server keeping its connection
            // never does. A head without a single field is that, as no server answers so.
            if (fields.isEmpty() || headBytes > maximumHeaderBytes
                || (length.isValid() && length.toLongLong() > m_maximumBytes)) {
                tooLarge();
                return;
            }
            // The request asks for the body as it is ("identity"); a body encoded anyway is
            // refused rather than decoded.
            const QByteArray encoding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
            if (!encoding.isEmpty() && encoding != "identity") {
                m_encoded = true;
                m_reply->abort();
            }
        });
        connect(reply, &QNetworkReply::finished, this, &Exchange::finish);
    }

    bool isDone() const { return m_done; }
    GatewayReply result;

    // Ends the exchange at once without an answer (its client goes away): whoever awaits
    // it resumes with a failure instead of waiting for ever.
    void abandon()
    {
        m_deadline.stop();
        if (m_reply) {
            m_reply->disconnect(this);
            m_reply->abort();
            delete m_reply;   // before the network manager that made it
            m_reply = nullptr;
        }
        if (m_done)
            return;
        result = GatewayReply();
        result.error = QStringLiteral("Yêu cầu đã bị huỷ.");
        m_done = true;
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();

private:
    void take()
    {
        if (m_tooLarge || m_encoded || !m_reply)
            return;
        // Read straight into the body, which has room for the whole limit from the first
        // arrival (its pages are only taken as they fill): no copy, no regrowth. One byte more
        // than is there is asked for, so that the network layer hears its buffer was emptied.
        if (m_body.capacity() <= m_maximumBytes)
            m_body.reserve(m_maximumBytes + 1);
        const qsizetype old = m_body.size();
        const qint64 want = qMin(m_reply->bytesAvailable() + 1, m_maximumBytes + 1 - old);
        m_body.resize(old + want);
        const qint64 got = m_reply->read(m_body.data() + old, want);
        m_body.resize(old + qMax<qint64>(got, 0));
        if (m_body.size() > m_maximumBytes)
            tooLarge();
    }

    void tooLarge()
    {
        if (m_tooLarge)
            return;
        m_tooLarge = true;
        m_reply->abort();
    }

    void finish()
    {
        m_deadline.stop();
        take();
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // An answer is a status line and a complete body: the transfer ended without a
        // network error and the body has the length the head announced.
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        const bool complete = transferCompleted(m_reply->error())
                              && (!length.isValid() || length.toLongLong() == m_body.size());
        if (status.isValid() && !m_timedOut && !m_tooLarge && !m_encoded && complete) {
            m_body.squeeze();
            result.data = m_body;
            result.status = status.toInt();
            result.retryAfter = parseRetryAfter(m_reply->rawHeader("Retry-After"));
        } else {
            QNetworkReply::NetworkError error = m_reply->error();
            if (m_encoded)
                error = QNetworkReply::ProtocolFailure;
            else if (error == QNetworkReply::NoError || transferCompleted(error))
                error = QNetworkReply::RemoteHostClosedError; // a body shorter than announced
            result.error = failureText(error, m_timedOut, m_tooLarge, m_encoded, m_reply->errorString());
            result.networkError = m_timedOut ? int(QNetworkReply::OperationCanceledError) : int(error);
        }
        m_done = true;
        Q_EMIT done();
        deleteLater();
    }

    QNetworkReply *m_reply;
    QTimer m_deadline;
    qint64 m_maximumBytes;
    // How much of a body the network layer reads ahead of us: the limit itself, as the body
    // of an authentication refusal (401, 407) is handed on only as far as this window.
    qint64 m_windowBytes;
    QByteArray m_body;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    bool m_encoded = false;
    bool m_done = false;
};

GatewayClient::GatewayClient(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network->setCookieJar(nullptr);
}

GatewayClient::GatewayClient(QNetworkAccessManager *network, QObject *parent) : QObject(parent), m_network(network)
{
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network->setCookieJar(nullptr);
}

GatewayClient::~GatewayClient()
{
    // Replies end before the network manager that made them. The awaiters of unfinished
    // exchanges are resumed through queued calls to the exchange, so each exchange outlives
    // the client until its call has been delivered.
    const QList<Exchange *> exchanges = findChildren<Exchange *>(Qt::FindDirectChildrenOnly);
    for (Exchange *exchange : exchanges) {
        exchange->setParent(nullptr);
        exchange->abandon();
        exchange->deleteLater();
    }
}

QString GatewayClient::plainServerText(const QString &text)
{
    static const QRegularExpression markup(QStringLiteral("<[^>]*>"));
    QString plain = text.left(16 * maximumServerTextChars);
    plain.remove(markup);
    QString kept;
    kept.reserve(plain.size());
    for (const QChar c : std::as_const(plain)) {
        const QChar::Category category = c.category();
        if (c.isSpace())
            kept += u' ';
        else if (category != QChar::Other_Control && category != QChar::Other_Format)
            kept += c;
    }
    kept = kept.simplified();
    if (kept.size() <= maximumServerTextChars)
        return kept;
    qsizetype cut = kept.lastIndexOf(u' ', maximumServerTextChars - 1);
    if (cut < maximumServerTextChars / 2)
        cut = maximumServerTextChars - 1;
    if (cut > 0 && kept.at(cut - 1).isHighSurrogate())
        --cut;
    return kept.left(cut) + QChar(0x2026);
}

QString GatewayClient::invalidURLText()
{
    return QStringLiteral("URL máy chủ không hợp lệ.");
}

QUrl GatewayClient::endpoint(const QString &base, QStringView path)
{
    QString text = base;
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    QStringView rest = path;
    while (rest.startsWith(QLatin1Char('/')))
        rest = rest.mid(1);
    text += QLatin1Char('/');
    text += rest;
    return QUrl(text, QUrl::StrictMode);
}

bool GatewayClient::allowedURL(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && isLoopbackHost(url.host()));
}

GatewayClient::Exchange *GatewayClient::start(const GatewayRequest &request)
{
    QNetworkRequest wire(request.url);
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    wire.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    wire.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    wire.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    wire.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    wire.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    if (request.transferTimeout)
        wire.setTransferTimeout(int(request.transferTimeout->count()));
    wire.setRawHeader("Accept", "application/json");
    // Bodies as they are: no compressed reply to decode past the limit.
    wire.setRawHeader("Accept-Encoding", "identity");
    if (!request.bearerToken.isEmpty())
        wire.setRawHeader("Authorization", "Bearer " + request.bearerToken.toUtf8());
    QByteArray body;
    if (request.rawBody)
        body = *request.rawBody;
    else if (request.body)
        body = QJsonDocument(*request.body).toJson(QJsonDocument::Compact);
    const bool hasBody = request.rawBody || request.body;
    QNetworkReply *reply = hasBody ? m_network->sendCustomRequest(wire, request.method, body)
                                   : m_network->sendCustomRequest(wire, request.method);
    auto *exchange = new Exchange(reply, request.timeout, m_maximumReplyBytes);
    exchange->setParent(this);
    return exchange;
}

QCoro::Task<GatewayReply> GatewayClient::send(GatewayRequest request)
{
    if (!allowedURL(request.url)) {
        GatewayReply refused;
        refused.error = invalidURLText();
        co_return refused;
    }
    QPointer<Exchange> exchange = start(request);
    co_await qCoro(exchange.data(), &Exchange::done);
    co_return exchange->result;
}

void GatewayClient::sendDetached(GatewayRequest request)
{
    if (allowedURL(request.url))
        start(request);
}

#include "GatewayClient.moc"
