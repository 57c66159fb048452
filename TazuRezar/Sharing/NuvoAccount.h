#pragma once
// The booth's cloud account seam: JSON requests to the gallery gateway, the e-mail
// sign-in, taking over a token obtained by the phone sign-in, and the check of a restored
// session. The state it changes (signedIn, nuvoEmail, error, notice, the token and the
// account's library) lives in the store; this object only carries out the requests.
// Every answer that arrives after the stored token changed is dropped, so a late answer
// never signs another account in or out. Lives on the GUI thread.

#include "Sharing/GatewayClient.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include "Store/RezarStore.h"

class NuvoAccount : public QObject {
    Q_OBJECT
public:
    struct SignInResult {
        bool success = false;
        QString message;
    };

    explicit NuvoAccount(RezarStore *store, QObject *parent = nullptr);

    // One JSON request to the gateway base URL + `path`, 15 seconds at most; with
    // `authorized`, the stored token as Bearer when there is one.
    QCoro::Task<GatewayReply> nuvoRequest(QString path, QByteArray method, std::optional<QJsonObject> body,
                                          bool authorized);

    // Checks the stored session: signs the store in unless the gateway refuses it (401,
    // 403, 409: signed out, `error` set). With no token: signed out, false.
    QCoro::Task<bool> verifyNuvoSession();
    // E-mail sign-in; on success the store is signed in to the account's library.
    QCoro::Task<SignInResult> signInNuvo(QString email, QString password);
    // Takes over the token of a phone sign-in; none on success, else the message.
    std::optional<QString> acceptNuvoDeviceSession(const QString &token, const QString &email);

    GatewayClient *client() const { return m_client; }
    RezarStore *store() const { return m_store; }

    static QString expiredSessionText();   // "Phiên đăng nhập đã hết hiệu lực."
    // "Keychain đang khóa. Hãy mở khóa Keychain rồi đăng nhập lại."
    static QString lockedKeychainText();
    // Why a stored session cannot be used although there may be one: the sentence above
    // while the keychain is locked, else none.
    std::optional<QString> storedSessionProblem() const;

private:
    // The reason a session token cannot be kept, checked before the account's library is
    // opened; none when it can be stored.
    static std::optional<QString> keychainRefusal();
    static QString notSavedText();

    QPointer<RezarStore> m_store;
    GatewayClient *m_client;
};
