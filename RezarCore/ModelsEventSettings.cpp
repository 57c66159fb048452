#include "RezarCore/ModelsEventSettings.h"

#include <QStringList>
#include <QUrl>

#ifndef TAZU_GATEWAY_BASE_URL
#define TAZU_GATEWAY_BASE_URL "https://nuvo.tazu.vn"
#endif

namespace {

QString &gatewayBaseURL()
{
    static QString value = QStringLiteral(TAZU_GATEWAY_BASE_URL);
    return value;
}

} // namespace

QString cloudGatewayBaseURL()
{
    return gatewayBaseURL();
}

bool isLoopbackHost(const QString &host)
{
    const QString lower = host.toLower();
    if (lower == u"localhost" || lower == u"::1" || lower == u"[::1]")
        return true;
    const QStringList parts = lower.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts[0] != u"127")
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255 || part.isEmpty() || part.size() > 3)
            return false;
    }
    return true;
}

bool isAcceptableGatewayURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString path = url.path();
    if (!path.isEmpty() && path != u"/")
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    return scheme == u"http" && isLoopbackHost(url.host());
}

bool setCloudGatewayBaseURL(const QString &text)
{
    if (!isAcceptableGatewayURL(text))
        return false;
    QString value = text;
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    gatewayBaseURL() = value;
    return true;
}

namespace {
constexpr QLatin1StringView welcomeCanvasKey("welcomeCanvas");
}

void EventSettings::codeWelcomeCanvas(EventSettings &self, JsonObjectReader &reader)
{
    self.welcomeCanvas.reset();
    self.unreadableWelcomeCanvas.reset();
    const std::optional<JsonNode> it = reader.find(welcomeCanvasKey);
    if (!it || it->isNull())
        return;
    try {
        // A failure here must not end the read of the settings, so the canvas is read in
        // a context of its own.
        JsonContext own(reader.context().options());
        self.welcomeCanvas = JsonCodec<WelcomeCanvasLayout>::decode(*it, own).normalized();
    } catch (const DecodingError &) {
        self.unreadableWelcomeCanvas = it->toQJsonValue();
    }
}

void EventSettings::finishReading(EventSettings &self, JsonObjectReader &)
{
    const QString trimmed = self.cloudURL.trimmed();
    self.cloudURL = trimmed.isEmpty() ? cloudGatewayBaseURL() : trimmed;
}

qsizetype distinctCaptureModes(const EventSettings &settings)
{
    qsizetype count = 0;
    for (const CaptureMode mode : CaptureMode::allCases())
        count += settings.enabledModes.contains(mode) ? 1 : 0;
    return count;
}

bool canDisableCaptureMode(const EventSettings &settings, CaptureMode mode)
{
    return settings.enabledModes.contains(mode) && distinctCaptureModes(settings) >= 2;
}

EventSettings setCaptureMode(EventSettings settings, CaptureMode mode, bool enabled)
{
    QList<CaptureMode> &modes = settings.enabledModes;
    if (enabled) {
        if (!modes.contains(mode))
            modes.append(mode);
        return settings;
    }
    if (distinctCaptureModes(settings) < 2)
        return settings;
    modes.removeAll(mode);
    if (settings.defaultMode == mode && !modes.isEmpty())
        settings.defaultMode = modes.first();
    return settings;
}
