/*
 * Signs in through a QR code: `run` asks the server for a device code, publishes the pairing to
 * show, and polls until the phone approves, the code expires or the server refuses. The token and
 * e-mail then go to the caller's accept function, which decides whether the session is kept.
 * Phase, message, pairing and expiry are the shared state, announced through `changed`. `start`
 * and `cancel` invalidate an earlier run by advancing the generation and cancelling its token, and
 * the run checks both after each await.
 */
#include "Sharing/NuvoDeviceSignIn.h"

#include "Sharing/GatewayClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace {

QString generalFailure()
{
    return QStringLiteral("Chưa kết nối được máy chủ. Kiểm tra mạng hoặc đăng nhập bằng email.");
}

QString notEnabledText()
{
    return QStringLiteral("Đăng nhập QR chưa được bật trên máy chủ. Anh chị có thể đăng nhập bằng email.");
}

QString notCreatedText()
{
    return QStringLiteral("Chưa tạo được phiên đăng nhập. Kiểm tra mạng hoặc đăng nhập bằng email.");
}

QString expiredText()
{
    return QStringLiteral("Mã QR đã hết hạn. Chạm Tạo mã mới để tiếp tục.");
}

bool sameOrigin(const QUrl &page, const QUrl &base)
{
    return page.scheme() == base.scheme() && page.host() == base.host() && page.port() == base.port()
           && page.userName().isEmpty() && page.password().isEmpty() && page.path() == u"/app/device"
           && !page.hasFragment();
}

// Rounds to whole milliseconds: 2.5 becomes 2500.
Async::Duration seconds(double value)
{
    return Async::Duration(qint64(std::llround(value * 1000)));
}

} // namespace

// Checks only presence and types; ranges, code formats and the origin are left to `valid`. One
// missing or mistyped required field rejects the whole reply.
std::optional<NuvoDeviceSignIn::Pairing> NuvoDeviceSignIn::Pairing::decode(const QByteArray &json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto string = [&object](const char *key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1StringView(key));
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    };
    const auto integer = [&object](const char *key) -> std::optional<qint64> {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (!value.isDouble())
            return std::nullopt;
        const double number = value.toDouble();
        // JSON numbers arrive as doubles: 300.0 passes and 300.5 does not. The bound of 1e15 lies
        // below 2^53, so the conversion to an integer is exact.
        if (number != std::floor(number) || std::abs(number) > 1e15)
            return std::nullopt;
        return qint64(number);
    };
    Pairing pairing;
    const auto deviceCode = string("device_code");
    const auto userCode = string("user_code");
    const auto page = string("verification_uri");
    const auto complete = string("verification_uri_complete");
    const auto expiresIn = integer("expires_in");
    if (!deviceCode || !userCode || !page || !complete || !expiresIn)
        return std::nullopt;
    pairing.device_code = *deviceCode;
    pairing.user_code = *userCode;
    pairing.verification_uri = QUrl(*page, QUrl::StrictMode);
    pairing.verification_uri_complete = QUrl(*complete, QUrl::StrictMode);
    if (!pairing.verification_uri.isValid() || !pairing.verification_uri_complete.isValid())
        return std::nullopt;
    pairing.expires_in = *expiresIn;
    // A missing or null interval is allowed and leaves the field empty, which lets `run` use its
    // default. One that is present but not a whole number rejects the reply.
    if (object.contains(QLatin1StringView("interval")) && !object.value(QLatin1StringView("interval")).isNull()) {
        pairing.interval = integer("interval");
        if (!pairing.interval)
            return std::nullopt;
    }
    return pairing;
}

NuvoDeviceSignIn::NuvoDeviceSignIn(QString baseURL, GatewayClient *client, bool proof, Async::Clock &clock,
                                   Async::Sleeper &sleeper, QObject *parent)
    : QObject(parent), m_baseURL(std::move(baseURL)), m_client(client ? client : new GatewayClient(this)),
      m_isProof(proof), m_clock(clock), m_sleeper(sleeper)
{
    // Proof mode shows a fixed pairing without contacting the server. No device code is stored, so
    // `cancelRemote` has nothing to send, and `start` returns at once.
    if (m_isProof) {
        Pairing demo;
        demo.user_code = QStringLiteral("ABCD-EFGH");
        demo.verification_uri = GatewayClient::endpoint(m_baseURL, u"app/device");
        demo.verification_uri_complete = QUrl(m_baseURL + QStringLiteral("/app/device?user_code=ABCD-EFGH"));
        demo.expires_in = 300;
        demo.interval = 2;
        m_pairing = demo;
        m_expiresAt = m_clock.currentDateTime().addSecs(300);
        m_phase = Phase::waiting;
    }
}

NuvoDeviceSignIn::~NuvoDeviceSignIn()
{
    m_token.cancel();
}

bool NuvoDeviceSignIn::valid(const Pairing &pairing, const QUrl &baseURL)
{
    static const QRegularExpression deviceCode(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    static const QRegularExpression userCode(QStringLiteral("^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$"));
    if (pairing.expires_in < 1 || pairing.expires_in > 600)
        return false;
    if (pairing.interval && (*pairing.interval < 1 || *pairing.interval > 60))
        return false;
    if (!deviceCode.match(pairing.device_code).hasMatch() || !userCode.match(pairing.user_code).hasMatch())
        return false;
    if (!sameOrigin(pairing.verification_uri, baseURL) || !sameOrigin(pairing.verification_uri_complete, baseURL))
        return false;
    // The plain page must carry no query, while the complete one must carry a single `user_code`
    // item equal to the code shown. The QR code and the typed code therefore lead to the same
    // sign-in.
    if (pairing.verification_uri.hasQuery())
        return false;
    const QUrlQuery query(pairing.verification_uri_complete);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    return items.size() == 1 && items[0].first == u"user_code" && items[0].second == pairing.user_code;
}

QString NuvoDeviceSignIn::countdownText(double remainingSeconds)
{
    // Fractions are cut off, so 65.9 seconds shows as 1:05 and 0.4 seconds already counts as
    // expired.
    const qint64 remaining = qint64(std::trunc(remainingSeconds));
    if (remaining < 1)
        return QStringLiteral("Mã đã hết hạn");
    return QStringLiteral("Mã còn hiệu lực %1:%2").arg(remaining / 60).arg(remaining % 60, 2, 10, QLatin1Char('0'));
}

void NuvoDeviceSignIn::publish(Phase phase, const QString &message)
{
    m_phase = phase;
    m_message = message;
    Q_EMIT changed();
}

void NuvoDeviceSignIn::start(Accept accept)
{
    if (m_isProof)
        return;
    // Ends the previous run and releases its device code first. `cancel` publishes the idle phase,
    // so listeners see idle before creating.
    cancel();
    const quint64 generation = m_generation.advance();
    // The old token stays cancelled, so a new run needs a fresh one.
    m_token = Async::CancellationToken();
    publish(Phase::creating, QStringLiteral("Đang tạo mã QR…"));
    m_accept = std::move(accept);
    // `run` copies `m_token` and `m_accept` as it starts, so both must be set before this call.
    // The returned task is not kept; the coroutine carries on by itself.
    run(generation);
}

// Advancing the generation makes a suspended run stale, so it returns at its next check without
// publishing over the idle state.
void NuvoDeviceSignIn::cancel()
{
    m_generation.advance();
    m_token.cancel();
    cancelRemote();
    m_pairing.reset();
    m_expiresAt.reset();
    publish(Phase::idle, QString());
}

void NuvoDeviceSignIn::cancelRemote()
{
    // The code is set only while the server may still hold an open sign-in for it. It is cleared
    // before sending, so a repeated call does not cancel the same code twice.
    if (!m_deviceCode)
        return;
    const QString code = *m_deviceCode;
    m_deviceCode.reset();
    GatewayRequest request;
    request.method = "POST";
    request.url = GatewayClient::endpoint(m_baseURL, u"api/auth/device/cancel");
    request.body = QJsonObject{{QStringLiteral("device_code"), code}};
    request.timeout = std::chrono::seconds(5);
    // Nobody waits for the answer, and the local state does not depend on it.
    m_client->sendDetached(std::move(request));
}

// Used for failures before and after a code exists; before that, `cancelRemote` does nothing.
void NuvoDeviceSignIn::fail(const QString &message)
{
    cancelRemote();
    m_pairing.reset();
    m_expiresAt.reset();
    publish(Phase::failed, message);
}

QCoro::Task<GatewayReply> NuvoDeviceSignIn::request(QString path, QJsonObject body)
{
    GatewayRequest request;
    request.method = "POST";
    request.url = GatewayClient::endpoint(m_baseURL, path);
    request.body = std::move(body);
    request.timeout = std::chrono::seconds(15);
    QCoro::Task<GatewayReply> sending = m_client->send(std::move(request));
    co_return co_await sending;
}

QCoro::Task<void> NuvoDeviceSignIn::run(quint64 generation)
{
    // The run keeps its own copies of the token and the accept function (taken before the
    // first suspension): coroutine parameters of class type are avoided here.
    const Async::CancellationToken token = m_token;
    const Accept accept = m_accept;
    QPointer<NuvoDeviceSignIn> self(this);
    // (A macro rather than a lambda: a lambda in a coroutine must not capture its
    // parameters by reference.)
#define stale() (!self || token.isCancelled() || !m_generation.isCurrent(generation))

    QCoro::Task<GatewayReply> creating = request(QString::fromUtf8("api/auth/device"), QJsonObject());
    const GatewayReply created = co_await creating;
    // The macro tests `self` first, because after the object is destroyed neither the generation
    // nor another member may be touched.
    if (stale())
        co_return;
    if (created.error) {
        fail(generalFailure());
        co_return;
    }
    if (created.status != 200) {
        if (created.status == 404 || created.status == 405)
            fail(notEnabledText());
        else if (created.status == 429)
            fail(QString::fromUtf8("Đã tạo nhiều mã liên tiếp. Chờ một phút rồi thử lại."));
        else
            fail(notCreatedText());
        co_return;
    }
    // A missing body becomes an empty array, which fails to parse and ends in the same failure.
    const std::optional<Pairing> pairing = Pairing::decode(created.data.value_or(QByteArray()));
    if (!pairing) {
        fail(generalFailure());
        co_return;
    }
    if (!valid(*pairing, QUrl(m_baseURL))) {
        fail(QString::fromUtf8("Máy chủ trả về mã QR không hợp lệ."));
        co_return;
    }
    // Stored only after validation. From here on `cancel` and `fail` also tell the server to drop
    // the code.
    m_deviceCode = pairing->device_code;
    m_pairing = pairing;
    // The expiry is measured on the local clock from the moment the reply is handled, so the
    // server's clock does not matter.
    m_expiresAt = m_clock.currentDateTime().addSecs(pairing->expires_in);
    publish(Phase::waiting, QString::fromUtf8("Quét QR bằng camera điện thoại để đăng nhập."));
    // Five seconds between polls when the server names no interval.
    double interval = pairing->interval ? std::max<double>(1, double(*pairing->interval)) : 5;

    for (;;) {
        if (m_clock.currentDateTime() >= *m_expiresAt) {
            fail(expiredText());
            co_return;
        }
        // Arguments of class type stay out of co_await expressions: GCC 12 destroys a
        // copied argument there twice. The task is made first, then awaited.
        QCoro::Task<void> sleeping = m_sleeper.sleep(seconds(interval), token);
        co_await sleeping;
        if (stale())
            co_return;
        // Checked again because the code can run out during the sleep; an expired code is not
        // polled.
        if (m_clock.currentDateTime() >= *m_expiresAt) {
            fail(expiredText());
            co_return;
        }
        QJsonObject poll;
        poll.insert(QString::fromUtf8("device_code"), pairing->device_code);
        QCoro::Task<GatewayReply> polling = request(QString::fromUtf8("api/auth/device/token"), std::move(poll));
        const GatewayReply reply = co_await polling;
        if (stale())
            co_return;
        if (reply.error) {
            m_message = QString::fromUtf8("Mạng gián đoạn. Đang chờ kết nối lại…");
            Q_EMIT changed();
            // A dropped connection doubles the wait up to 30 seconds: 5, 10, 20, 30. The longer
            // wait stays in force after the network returns.
            interval = std::clamp(interval * 2, 2.0, 30.0);
            continue;
        }
        const QJsonObject object = reply.jsonObject().value_or(QJsonObject());
        const QString errorText = reply.serverError().value_or(QString());
        const double retryAfter = reply.retryAfter.value_or(0);
        if (reply.status == 200) {
            const QJsonValue tokenValue = object.value(QLatin1StringView("token"));
            const QJsonValue user = object.value(QLatin1StringView("user"));
            const QJsonValue email = user.isObject() ? user.toObject().value(QLatin1StringView("email")) : QJsonValue();
            // A 200 without a non-empty token and e-mail is not a success; it goes on to the error
            // checks below.
            if (tokenValue.isString() && !tokenValue.toString().isEmpty() && email.isString()
                && !email.toString().isEmpty()) {
                m_phase = Phase::saving;
                Q_EMIT changed();
                // Without an accept function nobody can keep the session, so that counts as a
                // refusal.
                const std::optional<QString> refused = accept ? accept(tokenValue.toString(), email.toString())
                                                              : std::optional<QString>(notCreatedText());
                // The accept function is outside code that may cancel or destroy this object, so
                // the state is checked again before it is used.
                if (stale())
                    co_return;
                if (refused) {
                    // The device code is still set here, so `fail` also cancels it on the server.
                    fail(*refused);
                    co_return;
                }
                // Clearing the code without `cancelRemote` matters: a later `cancel` or `start`
                // must not send a cancel request for a sign-in that has been completed.
                m_deviceCode.reset();
                m_pairing.reset();
                m_expiresAt.reset();
                publish(Phase::finished, QString::fromUtf8("Đã đăng nhập."));
                co_return;
            }
        }
        // The normal answer while waiting; the interval stays as it is.
        if (errorText == u"authorization_pending") {
            m_message = QString::fromUtf8("Đang chờ xác nhận trên điện thoại…");
            Q_EMIT changed();
            continue;
        }
        if (errorText == u"slow_down") {
            const QJsonValue replyInterval = object.value(QLatin1StringView("interval"));
            const double s = replyInterval.isDouble() ? std::floor(replyInterval.toDouble()) : 0;
            // Takes the longest of interval + 5, the server's interval and its retry delay, capped
            // at 60. From 5 seconds, with a server interval of 12 and no retry delay, the next
            // wait is 12; with neither given it is 10.
            interval = std::min(std::max(std::max(interval + 5, s), retryAfter), 60.0);
            continue;
        }
        if (errorText == u"access_denied") {
            fail(QString::fromUtf8("Đã từ chối đăng nhập trên điện thoại. Anh chị có thể tạo mã mới."));
            co_return;
        }
        if (errorText == u"expired_token") {
            fail(QString::fromUtf8("Mã QR đã hết hạn hoặc đã dùng. Chạm Tạo mã mới để thử lại."));
            co_return;
        }
        // Reached only when no known error text matched, so a 429 with "slow_down" is handled
        // above. The wait grows by at least 5 seconds, up to the cap of 60.
        if (reply.status == 429 || reply.status >= 500) {
            interval = std::min(std::max(interval + 5, retryAfter), 60.0);
            m_message = QString::fromUtf8("Máy chủ đang bận. Đang thử lại…");
            Q_EMIT changed();
            continue;
        }
        // Whatever is left ends the run, including a 200 without usable credentials and an unknown
        // error text.
        fail(reply.status == 404 || reply.status == 405 ? notEnabledText() : notCreatedText());
        co_return;
    }
#undef stale
}
