/*
 * Runs the release check as a coroutine and leaves its outcome in fields that listeners read after
 * changed(). A check builds the manifest address, sends one request through the gateway client,
 * then updates the offer, the operator's message and the time of the last readable answer.
 * Skipping a release stores its version in the user defaults, where later automatic checks look it
 * up. Opening a release passes its web link to the replaceable opener.
 */
#include "App/UpdateChecker.h"

#include "RezarCore/ModelsCoding.h"
#include "RezarCore/ModelsEventSettings.h"
#include "Sharing/GatewayClient.h"
#include "Store/UserDefaults.h"

#include <QDesktopServices>
#include <QPointer>

namespace {
const QString skippedKey = QStringLiteral("tazu.update.skipped");
}

UpdateChecker::UpdateChecker(Async::Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_client(new GatewayClient(this)),
      m_opener([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
}

void UpdateChecker::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    Q_EMIT changed();
}

std::optional<QUrl> UpdateChecker::manifestURL(const QString &cloudURL)
{
    QString text = cloudURL.trimmed();
    if (text.isEmpty())
        text = cloudGatewayBaseURL();
    // One trailing slash is dropped, so a base that ends in "/" does not lead to "//downloads".
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    text += QStringLiteral("/downloads/version-macos.json");
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

// The texts are taken by value because the coroutine still needs them after it suspends, when the
// caller's own strings may be gone.
QCoro::Task<void> UpdateChecker::check(QString cloudURL, QString currentVersion, bool manual)
{
    // The checker may be destroyed while the request is in flight, so no member may be touched
    // after the await until this pointer has been tested.
    QPointer<UpdateChecker> self(this);
    // An automatic check 5 hours after the last finished one ends here without a signal; a manual
    // one goes on.
    if (!manual && m_lastAttempt && m_clock.now() - *m_lastAttempt < throttle)
        co_return;
    const std::optional<QUrl> address = manifestURL(cloudURL);
    if (!address)
        co_return;
    m_checking = true;
    if (manual)
        m_message.reset();
    Q_EMIT changed();

    GatewayRequest request;
    request.url = *address;
    request.timeout = manual ? std::chrono::seconds(15) : std::chrono::seconds(8);
    QCoro::Task<GatewayReply> fetching = m_client->send(std::move(request));
    const GatewayReply reply = co_await fetching;
    if (!self)
        co_return;

    // Failures are reported to a manual check only, and an earlier offer and m_lastChecked stay as
    // they were.
    if (reply.error) {
        if (manual)
            m_message = QString::fromUtf8("Không kiểm tra được: ") + *reply.error;
    } else if (reply.status != 200) {
        if (manual)
            m_message = QString::fromUtf8("Máy chủ trả về mã ") + QString::number(reply.status)
                        + QString::fromUtf8(". Chưa có file phiên bản tại ") + address->toString()
                        + QString::fromUtf8(".");
    } else {
        try {
            const AppRelease release = AppRelease::decode(reply.data.value_or(QByteArray()));
            m_lastChecked = m_clock.currentDateTime();
            if (ReleaseVersion::isNewer(release.version, currentVersion)) {
                const QString skipped = UserDefaults::open()->value(skippedKey).toString();
                // Versions are matched by exact text: with 2.1 skipped, an automatic check drops
                // 2.1 but still offers 2.2.
                if (manual || release.version != skipped)
                    m_available = release;
                else
                    m_available.reset();
                if (manual)
                    m_message = QString::fromUtf8("Đã có bản ") + release.version + QString::fromUtf8(".");
            } else {
                m_available.reset();
                if (manual)
                    m_message = QString::fromUtf8("Đang dùng bản mới nhất (") + currentVersion + QString::fromUtf8(").");
            }
        } catch (const DecodingError &e) {
            if (manual)
                m_message = QString::fromUtf8("Không kiểm tra được: tệp phiên bản không đúng định dạng (")
                            + (e.path().isEmpty() ? e.reason() : e.path() + QString::fromUtf8(": ") + e.reason())
                            + QString::fromUtf8(").");
        }
    }
    m_checking = false;
    // Also set after failed and manual requests, so each of them starts the 6 hours again.
    m_lastAttempt = m_clock.now();
    Q_EMIT changed();
}

void UpdateChecker::skip(const AppRelease &release)
{
    // One key holds one version, so skipping a newer release replaces the earlier choice.
    UserDefaults::open()->setValue(skippedKey, release.version);
    m_available.reset();
    Q_EMIT changed();
}

bool UpdateChecker::openDownloadPage(const AppRelease &release)
{
    const QUrl url(release.downloadURL, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return false;
    if (m_opener)
        m_opener(url);
    return true;
}
