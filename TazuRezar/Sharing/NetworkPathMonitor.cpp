/*
 * Turns Qt's reachability levels into usable, not usable or unknown and passes them to a callback.
 * `start` reports the current state once and then follows the change signal until `cancel`,
 * another `start` or destruction of the monitor.
 */
#include "Sharing/NetworkPathMonitor.h"

#include <QNetworkInformation>
#include <QObject>
#include <QPointer>

namespace {

std::optional<bool> usable(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Unknown: return std::nullopt;
    case QNetworkInformation::Reachability::Disconnected: return false;
    // A network without internet access still counts as usable.
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online: return true;
    }
    return std::nullopt;
}

class SystemPathMonitor final : public NetworkPathMonitor {
public:
    void start(std::function<void(std::optional<bool>)> update) override
    {
        // Drops the earlier subscription, so a second `start` replaces the first callback.
        cancel();
        m_context = std::make_unique<QObject>();
        QNetworkInformation *info = QNetworkInformation::instance();
        if (!info && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            info = QNetworkInformation::instance();
        if (!info) {
            update(std::nullopt);
            return;
        }
        // The connection is tied to the context object: resetting `m_context` disconnects it.
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, m_context.get(),
                         [update](QNetworkInformation::Reachability r) { update(usable(r)); });
        update(usable(info->reachability()));
    }
    void cancel() override { m_context.reset(); }

private:
    std::unique_ptr<QObject> m_context;
};

} // namespace

std::unique_ptr<NetworkPathMonitor> NetworkPathMonitor::system()
{
    return std::make_unique<SystemPathMonitor>();
}
