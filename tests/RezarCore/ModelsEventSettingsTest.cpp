#include "RezarCore/ModelsEventSettings.h"

#include <gtest/gtest.h>

namespace {

EventSettings read(const QByteArray &json)
{
    return decodeJson<EventSettings>(json);
}

QJsonObject written(const EventSettings &s)
{
    return toJsonValue(s).toObject();
}

QJsonObject standardCanvasObject()
{
    return toJsonValue(WelcomeCanvasLayout::standard(true)).toObject();
}

TEST(EventSettings, EmptyObjectReadsAsDefaultsAndWrites55Keys)
{
    const EventSettings s = read("{}");
    EXPECT_EQ(s, EventSettings());
    const QJsonObject object = written(s);
    EXPECT_EQ(object.size(), 55);
    for (const char *absent : {"eventToken", "ftpPassword", "backgroundPath", "logoPath", "welcomeCanvas",
                               "presetID", "defaultFrameID"})
        EXPECT_FALSE(object.contains(QLatin1StringView(absent))) << absent;

    // Every written key is read back: nothing is written under a name the reader ignores.
    EventSettings changed;
    QJsonObject edited = object;
    edited.insert(QStringLiteral("countdown"), 7);
    edited.insert(QStringLiteral("paperType"), QStringLiteral("x"));
    changed.countdown = 7;
    changed.paperType = QStringLiteral("x");
    EXPECT_EQ(fromJsonValue<EventSettings>(edited), changed);
}

TEST(EventSettings, Defaults)
{
    const EventSettings s;
    EXPECT_EQ(s.countdown, 3);
    EXPECT_EQ(s.videoSeconds, 10);
    EXPECT_EQ(s.gifDelay, 0.35);
    EXPECT_EQ(s.maxCopies, 4);
    EXPECT_EQ(s.pairSheet, Paper::postcard);
    EXPECT_EQ(s.stripPairSizing, StripPairSizing::fillHeight);
    EXPECT_EQ(s.welcome, QStringLiteral("Một khoảnh khắc.\nMột kỷ niệm."));
    EXPECT_EQ(s.guestPrompt, QStringLiteral("Gửi một lời chúc tới chủ nhân bữa tiệc nhé!"));
    EXPECT_EQ(s.enabledModes, CaptureMode::allCases());
    EXPECT_EQ(s.idleReturnSeconds, 90);
    EXPECT_EQ(s.readyAutoStartSeconds, 0);
    EXPECT_EQ(s.paperType, QStringLiteral("epson_premium_glossy"));
    EXPECT_EQ(s.printPresetMode, QStringLiteral("epson_vivid"));
    EXPECT_TRUE(s.cloudHTTPUpload);
    EXPECT_FALSE(s.printQR);
    EXPECT_EQ(s.cloudURL, cloudGatewayBaseURL());
    EXPECT_TRUE(s.cloudURL.startsWith(QStringLiteral("https://")));
}

TEST(EventSettings, TolerantReading)
{
    EXPECT_EQ(read(R"({"countdown": null})").countdown, 3);
    EXPECT_EQ(read(R"({"pairSheet": "4x6", "defaultPaper": "A4"})").pairSheet, Paper::postcard);
    EXPECT_EQ(read(R"({"defaultPaper": "A4"})").defaultPaper, Paper::a4);
    EXPECT_EQ(read(R"({"defaultPaper": "tabloid"})").defaultPaper, Paper::postcard);
    EXPECT_TRUE(read(R"({"enabledModes": []})").enabledModes.isEmpty());
    EXPECT_EQ(read(R"({"enabledModes": ["gif", "gif"], "defaultMode": "video"})").enabledModes,
              (QList<CaptureMode>{CaptureMode::gif, CaptureMode::gif}));
    EXPECT_EQ(read(R"({"stripPairSizing": "actualSize"})").stripPairSizing, StripPairSizing::actualSize);
    const EventSettings ids = read(R"({"presetID": "0b6f2d1e-1c1a-4c53-9f0e-51a1b2c3d4e5", "defaultFrameID": null})");
    EXPECT_EQ(ids.presetID, QUuid::fromString(u"0B6F2D1E-1C1A-4C53-9F0E-51A1B2C3D4E5"));
    EXPECT_EQ(ids.defaultFrameID, std::nullopt);
    EXPECT_EQ(read(R"({"unknownSetting": 5})"), EventSettings());
    EXPECT_FALSE(written(read(R"({"unknownSetting": 5})")).contains(QStringLiteral("unknownSetting")));
}

TEST(EventSettings, WrongValuesFailTheWholeRead)
{
    for (const char *json : {R"({"countdown": "3"})", R"({"countdown": 3.5})", R"({"mirror": 1})",
                             R"({"welcome": {}})", R"({"enabledModes": ["photo", "selfie"]})",
                             R"({"defaultMode": "Photo"})", R"({"stripPairSizing": "fill"})",
                             R"({"stripPairSizing": 0})", R"({"presetID": "not-a-uuid"})",
                             R"({"pairSheet": 4})", R"({"eventToken": 12})", R"({"backgroundPath": false})"})
        EXPECT_THROW(read(json), DecodingError) << json;
}

TEST(EventSettings, CloudURLIsTrimmedAndNeverBlank)
{
    EXPECT_EQ(read(R"({"cloudURL": "   "})").cloudURL, cloudGatewayBaseURL());
    EXPECT_EQ(read(R"({"cloudURL": ""})").cloudURL, cloudGatewayBaseURL());
    EXPECT_EQ(read(R"({"cloudURL": null})").cloudURL, cloudGatewayBaseURL());
    EXPECT_EQ(read(R"({"cloudURL": " https://my.host/upload\n"})").cloudURL, QStringLiteral("https://my.host/upload"));
}

TEST(EventSettings, SecretsAreReadButNeverWritten)
{
    const EventSettings s = read(R"({"ftpPassword": "mật-khẩu", "eventToken": "tok", "ftpUsername": "album"})");
    EXPECT_EQ(s.ftpPassword, QStringLiteral("mật-khẩu"));
    EXPECT_EQ(s.eventToken, QStringLiteral("tok"));
    const QJsonObject object = written(s);
    EXPECT_FALSE(object.contains(QStringLiteral("ftpPassword")));
    EXPECT_FALSE(object.contains(QStringLiteral("eventToken")));
    EXPECT_EQ(object.value(QStringLiteral("ftpUsername")), QStringLiteral("album"));
    const QByteArray text = encodeJson(s);
    EXPECT_FALSE(text.contains("tok"));
    EXPECT_FALSE(text.contains("mật-khẩu"));
    // Secrets take part in equality.
    EventSettings other = s;
    other.eventToken.clear();
    EXPECT_NE(other, s);
}

TEST(EventSettings, EqualityCoversTheCarriedValues)
{
    EventSettings a;
    EventSettings b;
    b.paperType = QStringLiteral("plain");
    EXPECT_NE(a, b);
}

TEST(EventSettings, WelcomeCanvasIsNormalisedWhenRead)
{
    QJsonObject canvas = standardCanvasObject();
    canvas.insert(QStringLiteral("width"), 5000);
    const EventSettings s = fromJsonValue<EventSettings>(QJsonObject{{QStringLiteral("welcomeCanvas"), canvas}});
    ASSERT_TRUE(s.welcomeCanvas.has_value());
    EXPECT_EQ(s.welcomeCanvas->width, 2400);
    EXPECT_EQ(s.unreadableWelcomeCanvas, std::nullopt);
    EXPECT_EQ(written(s).value(QStringLiteral("welcomeCanvas")).toObject().value(QStringLiteral("width")), 2400);
    EXPECT_EQ(fromJsonValue<EventSettings>(written(s)), s);
}

// A canvas that cannot be read leaves the event on the automatic layout but is kept as it
// stood, so that the next save does not lose the operator's design.
TEST(EventSettings, UnreadableWelcomeCanvasIsKeptAndWrittenBack)
{
    QJsonObject canvas = standardCanvasObject();
    canvas.remove(QStringLiteral("elements"));
    QJsonObject lockless = standardCanvasObject();
    QJsonArray elements = lockless.value(QStringLiteral("elements")).toArray();
    QJsonObject first = elements.first().toObject();
    first.remove(QStringLiteral("locked"));
    elements[0] = first;
    lockless.insert(QStringLiteral("elements"), elements);
    QJsonObject badKind = standardCanvasObject();
    elements = badKind.value(QStringLiteral("elements")).toArray();
    first = elements.first().toObject();
    first.insert(QStringLiteral("kind"), QStringLiteral("banner"));
    elements[0] = first;
    badKind.insert(QStringLiteral("elements"), elements);

    for (const QJsonValue &stored : {QJsonValue(canvas), QJsonValue(lockless), QJsonValue(badKind),
                                     QJsonValue(QStringLiteral("canvas")), QJsonValue(7)}) {
        const QJsonObject document{{QStringLiteral("welcomeCanvas"), stored}, {QStringLiteral("countdown"), 5}};
        const EventSettings s = fromJsonValue<EventSettings>(document);
        EXPECT_EQ(s.welcomeCanvas, std::nullopt);
        EXPECT_EQ(s.countdown, 5);
        ASSERT_TRUE(s.unreadableWelcomeCanvas.has_value());
        EXPECT_EQ(written(s).value(QStringLiteral("welcomeCanvas")), stored);

        // A canvas saved anew replaces the kept one in the file.
        EventSettings saved = s;
        saved.welcomeCanvas = WelcomeCanvasLayout::standard(false);
        EXPECT_EQ(written(saved).value(QStringLiteral("welcomeCanvas")), toJsonValue(*saved.welcomeCanvas));
        const EventSettings reread = fromJsonValue<EventSettings>(written(saved));
        EXPECT_EQ(reread.welcomeCanvas, saved.welcomeCanvas);
        EXPECT_EQ(reread.unreadableWelcomeCanvas, std::nullopt);
    }
    EXPECT_EQ(fromJsonValue<EventSettings>(QJsonObject{{QStringLiteral("welcomeCanvas"), QJsonValue::Null}}),
              EventSettings());
}

TEST(EventSettings, FullValueRoundTrips)
{
    EventSettings s;
    s.countdown = 10;
    s.gifDelay = 0.2;
    s.pairSheet = Paper::a6;
    s.stripPairSizing = StripPairSizing::actualSize;
    s.printOffsetY = -3.5;
    s.backgroundPath = QStringLiteral("/data/Assets/nền.png");
    s.logoPath = QString();
    s.welcomeCanvas = WelcomeCanvasLayout::standard(true);
    s.enabledModes = {CaptureMode::guestbook, CaptureMode::photo};
    s.defaultMode = CaptureMode::guestbook;
    s.presetID = QUuid::createUuid();
    s.defaultFrameID = QUuid::createUuid();
    s.cloudURL = QStringLiteral("https://self.hosted");
    s.paperRemaining = -2;
    const QJsonObject object = written(s);
    EXPECT_EQ(object.size(), 60);
    EXPECT_EQ(object.value(QStringLiteral("logoPath")), QString());
    EXPECT_EQ(object.value(QStringLiteral("enabledModes")),
              (QJsonArray{QStringLiteral("guestbook"), QStringLiteral("photo")}));
    EXPECT_EQ(object.value(QStringLiteral("pairSheet")), QStringLiteral("a6"));
    EXPECT_EQ(fromJsonValue<EventSettings>(object), s);
}

// Switching one capture mode on or off: the order kept, re-enabled modes at the end, the
// default moved to the first remaining mode, and never fewer than one distinct mode.
TEST(EventSettings, SetCaptureModeTable)
{
    using M = CaptureMode;
    const QList<CaptureMode> all{M::photo, M::gif, M::boomerang, M::video, M::guestbook};
    struct Case {
        const char *name;
        QList<CaptureMode> modes;
        CaptureMode defaultMode;
        CaptureMode mode;
        bool enabled;
        QList<CaptureMode> expectedModes;
        CaptureMode expectedDefault;
    };
    const Case cases[] = {
        {"default off", all, M::photo, M::photo, false, {M::gif, M::boomerang, M::video, M::guestbook}, M::gif},
        {"re-enabled goes last", {M::gif, M::boomerang, M::video, M::guestbook}, M::gif, M::photo, true,
         {M::gif, M::boomerang, M::video, M::guestbook, M::photo}, M::gif},
        {"other than the default", all, M::photo, M::video, false, {M::photo, M::gif, M::boomerang, M::guestbook}, M::photo},
        {"enabling one already on", {M::video, M::photo}, M::video, M::photo, true, {M::video, M::photo}, M::video},
        {"the last mode stays", {M::video}, M::video, M::video, false, {M::video}, M::video},
        {"one mode twice counts once", {M::photo, M::photo}, M::photo, M::photo, false, {M::photo, M::photo}, M::photo},
        {"every copy removed", {M::gif, M::photo, M::gif}, M::gif, M::gif, false, {M::photo}, M::photo},
        {"the other of a doubled pair", {M::gif, M::photo, M::gif}, M::photo, M::photo, false, {M::gif, M::gif}, M::gif},
        {"a mode that is off", {M::gif, M::photo}, M::gif, M::video, false, {M::gif, M::photo}, M::gif},
    };
    for (const Case &c : cases) {
        EventSettings s;
        s.enabledModes = c.modes;
        s.defaultMode = c.defaultMode;
        const EventSettings out = setCaptureMode(s, c.mode, c.enabled);
        EXPECT_EQ(out.enabledModes, c.expectedModes) << c.name;
        EXPECT_EQ(out.defaultMode, c.expectedDefault) << c.name;
        EventSettings rest = out;
        rest.enabledModes = s.enabledModes;
        rest.defaultMode = s.defaultMode;
        EXPECT_EQ(rest, s) << c.name << ": nothing else changes";
        if (!c.enabled) {
            EXPECT_EQ(canDisableCaptureMode(s, c.mode), out.enabledModes != s.enabledModes) << c.name;
        }
    }
}

} // namespace
