#include "Sharing/GatewayClient.h"

#include "RezarCore/ModelsEventSettings.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoroSignal>

namespace {

QString failureText(QNetworkReply::NetworkError error, bool timedOut, bool tooLarge, const QString &fallback)
{
    if (tooLarge)
        return QStringLiteral("Máy chủ trả về dữ liệu quá lớn.");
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

// One request in flight: its reply, its deadline and the outcome once it is known.
class GatewayClient::Exchange : public QObject {
    Q_OBJECT
public:
    Exchange(QNetworkReply *reply, std::chrono::milliseconds timeout, qint64 maximumBytes)
        : m_reply(reply), m_maximumBytes(maximumBytes)
    {
        reply->setParent(this);
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            m_reply->abort();
        });
        m_deadline.start(timeout);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > m_maximumBytes)
                tooLarge();
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            if (received > m_maximumBytes)
                tooLarge();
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
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && !m_timedOut && !m_tooLarge) {
            result.data = m_reply->readAll();
            result.status = status.toInt();
            result.retryAfter = parseRetryAfter(m_reply->rawHeader("Retry-After"));
        } else {
            result.error = failureText(m_reply->error(), m_timedOut, m_tooLarge, m_reply->errorString());
        }
        m_done = true;
        Q_EMIT done();
        deleteLater();
    }

    QNetworkReply *m_reply;
    QTimer m_deadline;
    qint64 m_maximumBytes;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    bool m_done = false;
};

GatewayClient::GatewayClient(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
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
    wire.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    wire.setRawHeader("Accept", "application/json");
    if (!request.bearerToken.isEmpty())
        wire.setRawHeader("Authorization", "Bearer " + request.bearerToken.toUtf8());
    QByteArray body;
    if (request.body)
        body = QJsonDocument(*request.body).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = request.body ? m_network->sendCustomRequest(wire, request.method, body)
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
