/*
 * Carries out the account requests and applies their outcome to the store. `nuvoRequest` builds
 * each request; `verifyNuvoSession` and `signInNuvo` await it and then check that this object and
 * the store still exist. Both ways of signing in, by e-mail and with a token handed over, follow
 * one order: check the token, check the keychain, open the account's library, write the token and
 * read it back, remember the e-mail, and mark the store signed in.
 */
#include "Sharing/NuvoAccount.h"

#include "RezarCore/ModelsEventSettings.h"
#include "RezarCore/Async.h"
#include "Store/RezarStore.h"
#include "Store/Secrets.h"
#include "Store/UserDefaults.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcCloud, "net.tazu.rezar.cloud")

QString unreadableText()
{
    return QStringLiteral("Máy chủ trả về dữ liệu không đọc được.");
}

// The address goes both to the running store and to the saved settings.
void rememberEmail(RezarStore *store, const QString &email)
{
    store->setNuvoEmail(email);
    UserDefaults::open()->setValue(QStringLiteral("nuvo-email"), email);
}

} // namespace

NuvoAccount::NuvoAccount(RezarStore *store, QObject *parent)
    : QObject(parent), m_store(store), m_client(new GatewayClient(this))
{
}

QString NuvoAccount::notSavedText()
{
    return QStringLiteral("Không lưu được phiên đăng nhập trên máy tính.");
}

QString NuvoAccount::lockedKeychainText()
{
    return QStringLiteral("Keychain đang khóa. Hãy mở khóa Keychain rồi đăng nhập lại.");
}

std::optional<QString> NuvoAccount::keychainRefusal()
{
    // The token lives only in the keychain: while it is locked, no session is taken.
    if (Secrets::availability() == Secrets::Availability::locked)
        return lockedKeychainText();
    return std::nullopt;
}

std::optional<QString> NuvoAccount::storedSessionProblem() const
{
    if (!m_store)
        return std::nullopt;
    const Secrets::ReadResult stored = m_store->readNuvoSession();
    // Only a locked keychain is reported; other read errors yield none, like a successful read.
    if (stored.status == Secrets::ReadResult::error && stored.cause == Secrets::Failure::locked)
        return lockedKeychainText();
    return std::nullopt;
}

QString NuvoAccount::expiredSessionText()
{
    return QStringLiteral("Phiên đăng nhập đã hết hiệu lực.");
}

QCoro::Task<GatewayReply> NuvoAccount::nuvoRequest(QString path, QByteArray method, std::optional<QJsonObject> body,
                                                   bool authorized)
{
    GatewayRequest request;
    request.method = std::move(method);
    request.url = QUrl(cloudGatewayBaseURL() + path, QUrl::StrictMode);
    request.body = std::move(body);
    request.timeout = std::chrono::seconds(15);
    // The token is read when the request is built, so a later change of the stored token does not
    // affect a request already under way.
    if (authorized && m_store)
        request.bearerToken = m_store->readNuvoToken();
    // A bad URL comes back as an ordinary reply with `error` set, without anything being sent, so
    // callers need just one error path.
    if (!request.url.isValid()) {
        GatewayReply invalid;
        invalid.error = GatewayClient::invalidURLText();
        co_return invalid;
    }
    QCoro::Task<GatewayReply> sending = m_client->send(std::move(request));
    co_return co_await sending;
}

QCoro::Task<bool> NuvoAccount::verifyNuvoSession()
{
    // The object or the store can be destroyed while the reply is pending, so both are checked
    // again after the await before any member is used.
    QPointer<NuvoAccount> self(this);
    RezarStore *store = m_store;
    if (!store)
        co_return false;
    const QString token = store->readNuvoToken();
    if (token.isEmpty()) {
        store->setSignedIn(false);
        co_return false;
    }
    // A token that could not be read when the store started (a locked keyring) may belong
    // to an account whose library is not the one loaded: never check a session while
    // another account's library is on screen.
    if (store->isolateAccounts() && RezarStore::accountID(token) != store->accountLibraryID())
        store->selectAccountLibrary(token);
    QCoro::Task<GatewayReply> checking =
        nuvoRequest(QString::fromUtf8("/api/rezar/session"), QByteArrayLiteral("POST"), QJsonObject(), true);
    const GatewayReply reply = co_await checking;
    if (!self || !m_store)
        co_return false;
    // The answer belongs to the token that was sent. If another one has been stored meanwhile, or
    // it was removed, the answer must not change the store.
    if (m_store->readNuvoToken() != token)
        co_return false;
    // Only these statuses end the session. A timeout or a 500 falls through to
    // `setSignedIn(true)`, so the booth keeps its session while the gateway cannot be reached.
    if (reply.status == 401 || reply.status == 403 || reply.status == 409) {
        qCInfo(lcCloud) << "session refused with status" << reply.status;
        m_store->signOutNuvo();
        const std::optional<QString> text = reply.serverError();
        m_store->setError(text.value_or(expiredSessionText()));
        co_return false;
    }
    m_store->setSignedIn(true);
    co_return true;
}

QCoro::Task<NuvoAccount::SignInResult> NuvoAccount::signInNuvo(QString email, QString password)
{
    QPointer<NuvoAccount> self(this);
    QJsonObject body;
    body.insert(QString::fromUtf8("email"), email);
    body.insert(QString::fromUtf8("password"), password);
    QCoro::Task<GatewayReply> sending =
        nuvoRequest(QString::fromUtf8("/api/rezar/login"), QByteArrayLiteral("POST"), std::move(body), false);
    const GatewayReply reply = co_await sending;
    if (!self || !m_store)
        co_return SignInResult{false, unreadableText()};
    if (reply.error)
        co_return SignInResult{false, *reply.error};
    const std::optional<QJsonObject> object = reply.jsonObject();
    if (!object)
        co_return SignInResult{false, unreadableText()};
    const QJsonValue tokenValue = object->value(QLatin1StringView("token"));
    const QString token = tokenValue.isString() ? tokenValue.toString() : QString();
    // A status of 200 is not enough: the token must also yield an account ID, because the library
    // is chosen by it. Otherwise the reply is treated as a failed sign-in below.
    if (reply.status == 200 && tokenValue.isString() && RezarStore::accountID(token)) {
        // Checked before `selectAccountLibrary`, so that a locked keychain leaves the current
        // library in place.
        if (const std::optional<QString> refusal = keychainRefusal())
            co_return SignInResult{false, *refusal};
        m_store->selectAccountLibrary(token);
        // Reading the token back confirms that it was really kept. On failure the keychain is
        // asked again, since it may have been locked since the check above.
        if (!m_store->writeNuvoToken(token) || m_store->readNuvoToken() != token)
            co_return SignInResult{false, keychainRefusal().value_or(notSavedText())};
        // The typed address is the fallback; the one in the server's reply wins when it is a
        // string.
        QString accountEmail = email;
        const QJsonValue user = object->value(QLatin1StringView("user"));
        if (user.isObject() && user.toObject().value(QLatin1StringView("email")).isString())
            accountEmail = user.toObject().value(QLatin1StringView("email")).toString();
        rememberEmail(m_store, accountEmail);
        m_store->setSignedIn(true);
        co_return SignInResult{true, QString::fromUtf8("Đã đăng nhập ") + accountEmail + QString::fromUtf8(".")};
    }
    // The server's own message is preferred; the status number is shown only when there is none.
    if (const std::optional<QString> error = reply.serverError())
        co_return SignInResult{false, *error};
    co_return SignInResult{false, QString::fromUtf8("Đăng nhập thất bại (HTTP ") + QString::number(reply.status)
                                      + QString::fromUtf8(").")};
}

// Runs without suspending and returns the reason for a refusal. The token and address are checked
// before anything in the store changes.
std::optional<QString> NuvoAccount::acceptNuvoDeviceSession(const QString &token, const QString &email)
{
    if (!m_store)
        return notSavedText();
    if (!RezarStore::accountID(token) || email.isEmpty())
        return QStringLiteral("Phiên đăng nhập không hợp lệ.");
    if (const std::optional<QString> refusal = keychainRefusal())
        return refusal;
    m_store->selectAccountLibrary(token);
    if (!m_store->writeNuvoToken(token) || m_store->readNuvoToken() != token)
        return keychainRefusal().value_or(notSavedText());
    rememberEmail(m_store, email);
    QPointer<RezarStore> store = m_store;
    // Signing in is posted rather than done here, so it happens after this call has returned. By
    // then the store may be gone or hold another token, hence the guarded pointer and the second
    // comparison.
    Async::postTo(m_store, [store, token] {
        if (store && store->readNuvoToken() == token)
            store->setSignedIn(true);
    });
    m_store->setNotice(QStringLiteral("Đã đăng nhập ") + email + QStringLiteral("."));
    return std::nullopt;
}
