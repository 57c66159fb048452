/*
 * Turns the command line and environment into start-up decisions. Two lists of switches each
 * disable one behaviour, and a single match is enough. The gateway address is first looked up,
 * then handed to the gateway setting, and only a refusal produces text for the user.
 */
#include "App/AppSwitches.h"

#include "RezarCore/ModelsEventSettings.h"

#include <QCoreApplication>

namespace {

bool containsAny(const QStringList &arguments, const QStringList &switches)
{
    for (const QString &candidate : switches) {
        if (arguments.contains(candidate, Qt::CaseSensitive))
            return true;
    }
    return false;
}

} // namespace

QString AppVersion::shortVersion()
{
    // Read once, at the first call, and kept. The application version has to be set before then,
    // or "dev" stays for the whole run.
    static const QString version = [] {
        const QString text = QCoreApplication::applicationVersion();
        return text.isEmpty() ? QStringLiteral("dev") : text;
    }();
    return version;
}

// The lists overlap but differ: "--album-sync-test", for example, turns off session restore yet
// leaves the background services on, while "--self-test" does the reverse.
const QStringList &AppSwitches::sessionRestoreOff()
{
    static const QStringList switches{
        QStringLiteral("--studio-ui-proof"),   QStringLiteral("--sign-in-proof"),      QStringLiteral("--album-sync-test"),
        QStringLiteral("--https-upload-test"), QStringLiteral("--account-isolation-test"),
        QStringLiteral("--offline-sharing-test"), QStringLiteral("--intro-test"),      QStringLiteral("--canvas-test"),
        QStringLiteral("--frame-canvas-proof")};
    return switches;
}

const QStringList &AppSwitches::backgroundServicesOff()
{
    static const QStringList switches{
        QStringLiteral("--realtime-beauty-test"), QStringLiteral("--self-test"),        QStringLiteral("--welcome-proof"),
        QStringLiteral("--beauty-camera-proof"),  QStringLiteral("--studio-ui-proof"),  QStringLiteral("--sign-in-proof"),
        QStringLiteral("--offline-sharing-test"), QStringLiteral("--intro-test"),       QStringLiteral("--canvas-test"),
        QStringLiteral("--frame-canvas-proof")};
    return switches;
}

bool AppSwitches::restoresSession(const QStringList &arguments)
{
    return !containsAny(arguments, sessionRestoreOff());
}

bool AppSwitches::startsBackgroundServices(const QStringList &arguments)
{
    return !containsAny(arguments, backgroundServicesOff());
}

std::optional<QString> AppSwitches::requestedGatewayURL(const QStringList &arguments,
                                                        const QProcessEnvironment &environment)
{
    // The value must be a separate argument. A trailing "--gateway-url" falls through to the
    // environment, whereas an empty argument after it is returned as it is.
    const qsizetype at = arguments.indexOf(QStringLiteral("--gateway-url"));
    if (at >= 0 && at + 1 < arguments.size())
        return arguments[at + 1];
    const QString fromEnvironment = environment.value(QStringLiteral("TAZU_GATEWAY_URL"));
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return std::nullopt;
}

std::optional<QString> AppSwitches::applyGatewayURL(const QStringList &arguments, const QProcessEnvironment &environment)
{
    const std::optional<QString> requested = requestedGatewayURL(arguments, environment);
    // The setter runs inside this condition. No text therefore means either that nothing was
    // requested or that the address was accepted.
    if (!requested || setCloudGatewayBaseURL(*requested))
        return std::nullopt;
    return QStringLiteral("Địa chỉ máy chủ Nuvo không hợp lệ: ") + *requested
           + QStringLiteral(". Chỉ dùng https (http chỉ cho máy này). Đang dùng ") + cloudGatewayBaseURL()
           + QStringLiteral(".");
}
