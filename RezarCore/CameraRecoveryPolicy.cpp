/*
 * Stateless rules: thresholds on errors and silence decide on a rebuild, a clamped table lookup
 * gives the wait, and a scan list is matched against the remembered camera.
 */
#include "RezarCore/CameraRecoveryPolicy.h"

#include <algorithm>

namespace CameraRecoveryPolicy {

bool shouldReconnect(bool transportConnected, int consecutiveErrors, double secondsWithoutFrame)
{
    if (!transportConnected)
        return true;
    // Both limits must be met: five errors at 4.9 seconds change nothing, five at 5.0 do.
    return secondsWithoutFrame >= 5.0 && consecutiveErrors > 4;
}

bool shouldRecoverStalledPreview(double secondsWithoutFrame)
{
    return secondsWithoutFrame >= 15.0;
}

int retryDelaySeconds(int attempt)
{
    return retryDelays[std::size_t(std::clamp(attempt, 0, int(retryDelays.size()) - 1))];
}

std::optional<SonyDevice> replacement(const QList<SonyDevice> &devices, const QString &identity, const QString &model)
{
    if (!identity.isEmpty()) {
        for (const SonyDevice &device : devices)
            if (device.identity == identity)
                return device;
        // No fallback to the model, or another unit of the same model could be taken for the
        // remembered one.
        return std::nullopt;
    }
    std::optional<SonyDevice> match;
    for (const SonyDevice &device : devices) {
        const QString name = device.model.section(QStringLiteral(" · "), 0, 0).trimmed();
        if (name != model)
            continue;
        if (match)
            return std::nullopt;   // two cameras of that model: neither can be told to be ours
        match = device;
    }
    return match;
}

} // namespace CameraRecoveryPolicy
