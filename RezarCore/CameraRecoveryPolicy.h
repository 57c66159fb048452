#pragma once
// When a Sony link is rebuilt, how long to wait between tries, and how the remembered
// camera is found again in a fresh scan. Pure rules; a comparison with NaN is false, so a
// NaN time without frames never triggers a rule by itself.

#include "RezarCore/SonyCameraProperties.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace CameraRecoveryPolicy {

inline constexpr std::array<int, 4> retryDelays{1, 2, 4, 8};

bool shouldReconnect(bool transportConnected, int consecutiveErrors, double secondsWithoutFrame);
bool shouldRecoverStalledPreview(double secondsWithoutFrame);
// 1, 2, 4, 8 seconds for attempts 0, 1, 2, 3 and above; a negative attempt counts as 0.
int retryDelaySeconds(int attempt);
// With an identity: the first device carrying it exactly (the model is not consulted).
// Without: the one device whose model name (before " · ", trimmed) equals `model`.
std::optional<SonyDevice> replacement(const QList<SonyDevice> &devices, const QString &identity, const QString &model);

} // namespace CameraRecoveryPolicy
