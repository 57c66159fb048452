#include "RezarCore/ModelsEventSettings.h"

#ifndef TAZU_GATEWAY_BASE_URL
#define TAZU_GATEWAY_BASE_URL "https://nuvo.tazu.vn"
#endif

QString cloudGatewayBaseURL()
{
    return QStringLiteral(TAZU_GATEWAY_BASE_URL);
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
