#pragma once
// The start-up settings of the program: its short version, the command-line switches
// (each matches a whole argument exactly) and the gateway base URL.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace AppVersion {
// The project version of the build ("dev" when none is set); never empty.
QString shortVersion();
} // namespace AppVersion

namespace AppSwitches {

// The diagnostic switches that turn off session restore (and with it account isolation).
const QStringList &sessionRestoreOff();
// The switches that keep the root view from starting the sharing services and the
// camera's automatic connection after sign-in.
const QStringList &backgroundServicesOff();

bool restoresSession(const QStringList &arguments);
bool startsBackgroundServices(const QStringList &arguments);

// The gateway base URL asked for at start: the argument after "--gateway-url", else the
// environment variable TAZU_GATEWAY_URL; none when neither is given.
std::optional<QString> requestedGatewayURL(const QStringList &arguments, const QProcessEnvironment &environment);
// Makes the requested gateway URL (if any) the gateway base URL; returns the refusal text
// when it is not an https URL or plain http to a loopback host.
std::optional<QString> applyGatewayURL(const QStringList &arguments, const QProcessEnvironment &environment);

} // namespace AppSwitches
