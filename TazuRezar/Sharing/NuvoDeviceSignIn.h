#pragma once
// Phone sign-in: asks the gateway for a pairing code, publishes it for the QR panel and
// polls until the operator allowed (or refused) the sign-in on a phone, keeping to the
// service's interval, its slow-down requests and Retry-After; then hands the token and
// the e-mail to the owner's accept function. The device code is dropped at the service
// whenever a run ends without success (once). Waits run on the injected clock and sleeper.
// Lives on the GUI thread.

#include "RezarCore/Async.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class GatewayClient;
struct GatewayReply;

class NuvoDeviceSignIn : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, creating, waiting, saving, finished, failed };
    Q_ENUM(Phase)

    struct Pairing {
        QString device_code;
        QString user_code;
        QUrl verification_uri;
        QUrl verification_uri_complete;
        qint64 expires_in = 0;
        std::optional<qint64> interval;

        // Decodes the service's reply; none when a required key is missing or mistyped.
        static std::optional<Pairing> decode(const QByteArray &json);
    };

    // (token, e-mail) → none when the token was taken, else the message that fails the run.
    using Accept = std::function<std::optional<QString>(const QString &token, const QString &email)>;

    // `baseURL`: the gateway base URL. `client` none: one of its own. With `proof` the
    // object shows a fixed demonstration pairing and never talks to the service.
    NuvoDeviceSignIn(QString baseURL, GatewayClient *client = nullptr, bool proof = false,
                     Async::Clock &clock = Async::systemClock(), Async::Sleeper &sleeper = Async::systemSleeper(),
                     QObject *parent = nullptr);
    ~NuvoDeviceSignIn() override;

    Phase phase() const { return m_phase; }
    const std::optional<Pairing> &pairing() const { return m_pairing; }
    std::optional<QDateTime> expiresAt() const { return m_expiresAt; }
    QString message() const { return m_message; }
    Async::Clock &clock() const { return m_clock; }

    void start(Accept accept);
    void cancel();

    // Whether a pairing reply can be trusted against `baseURL`.
    static bool valid(const Pairing &pairing, const QUrl &baseURL);
    // The countdown line for `remainingSeconds` ("Mã còn hiệu lực 4:59", "Mã đã hết hạn").
    static QString countdownText(double remainingSeconds);

Q_SIGNALS:
    void changed();

private:
    struct Failure {
        QString message;
    };
    QCoro::Task<void> run(quint64 generation);
    QCoro::Task<GatewayReply> request(QString path, QJsonObject body);
    void fail(const QString &message);
    void cancelRemote();
    void publish(Phase phase, const QString &message);

    QString m_baseURL;
    GatewayClient *m_client;
    bool m_isProof;
    Async::Clock &m_clock;
    Async::Sleeper &m_sleeper;

    Phase m_phase = Phase::idle;
    std::optional<Pairing> m_pairing;
    std::optional<QDateTime> m_expiresAt;
    QString m_message;
    std::optional<QString> m_deviceCode;
    Async::Generation m_generation;
    Async::CancellationToken m_token;
    Accept m_accept;
};
