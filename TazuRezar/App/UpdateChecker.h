#pragma once
// The release check: fetches the release manifest from the current event's server
// address, compares its version with the running one and offers a newer release (unless
// the operator skipped that version; a manual check offers it anyway). Automatic checks
// reach the network at most once every 6 hours per checker. Lives on the GUI thread.

#include "RezarCore/AppRelease.h"
#include "RezarCore/Async.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

class GatewayClient;

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    static constexpr Async::Duration throttle{21600 * 1000};

    explicit UpdateChecker(Async::Clock &clock = Async::systemClock(), QObject *parent = nullptr);

    const std::optional<AppRelease> &available() const { return m_available; }
    bool checking() const { return m_checking; }
    std::optional<QDateTime> lastChecked() const { return m_lastChecked; }
    const std::optional<QString> &message() const { return m_message; }
    void setMessage(std::optional<QString> message);

    static std::optional<QUrl> manifestURL(const QString &cloudURL);

    QCoro::Task<void> check(QString cloudURL, QString currentVersion, bool manual);
    void skip(const AppRelease &release);
    // Opens the release's page in the web browser when it is an http or https URL with a
    // host; any other text does nothing. Returns whether it was opened.
    bool openDownloadPage(const AppRelease &release);
    // What opens a web page (the default browser unless replaced).
    void setOpener(std::function<void(const QUrl &)> opener) { m_opener = std::move(opener); }
    GatewayClient *client() const { return m_client; }

Q_SIGNALS:
    void changed();

private:
    Async::Clock &m_clock;
    GatewayClient *m_client;
    std::function<void(const QUrl &)> m_opener;
    std::optional<AppRelease> m_available;
    bool m_checking = false;
    std::optional<QDateTime> m_lastChecked;
    std::optional<QString> m_message;
    std::optional<Async::TimePoint> m_lastAttempt;
};
