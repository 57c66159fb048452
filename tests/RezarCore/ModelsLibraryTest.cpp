#include "RezarCore/ModelsLibrary.h"

#include <QFile>

#include <gtest/gtest.h>

#include <variant>

namespace {

QByteArray goldenBytes()
{
    QFile file(QStringLiteral(TAZU_SOURCE_DIR "/tests/RezarCore/fixtures/library-golden.json"));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "golden library fixture is missing";
    return file.readAll();
}

QJsonObject goldenObject()
{
    return parseJsonDocument(goldenBytes()).toObject();
}

using PathStep = std::variant<const char *, int>;

// `root` with the value at `path` replaced (or, without a value, its key removed).
QJsonValue edited(const QJsonValue &root, const std::vector<PathStep> &steps, std::optional<QJsonValue> value)
{
    auto apply = [&](auto &&self, const QJsonValue &node, std::size_t i) -> QJsonValue {
        if (const int *index = std::get_if<int>(&steps[i])) {
            QJsonArray array = node.toArray();
            if (i + 1 == steps.size())
                array[*index] = *value;
            else
                array[*index] = self(self, array[*index], i + 1);
            return array;
        }
        QJsonObject object = node.toObject();
        const QLatin1StringView key(std::get<const char *>(steps[i]));
        if (i + 1 < steps.size())
            object.insert(key, self(self, object.value(key), i + 1));
        else if (value)
            object.insert(key, *value);
        else
            object.remove(key);
        return object;
    };
    return apply(apply, root, 0);
}

TEST(Library, GoldenDocumentReadsAndWritesBackExactly)
{
    const QByteArray bytes = goldenBytes();
    const Library library = decodeJson<Library>(bytes);
    EXPECT_EQ(encodeJson(library), bytes);

    // What the document holds arrived in the values.
    ASSERT_EQ(library.events.size(), 2);
    ASSERT_EQ(library.sessions.size(), 3);
    ASSERT_EQ(library.presets.size(), 10);
    EXPECT_EQ(library.selectedEventID, library.events[0].id);
    const EventSettings &s = library.events[0].settings;
    EXPECT_EQ(s.countdown, 5);
    EXPECT_EQ(s.pairSheet, Paper::photo9x13);
    EXPECT_EQ(s.defaultPaper, Paper::strip);
    EXPECT_EQ(s.enabledModes, (QList<CaptureMode>{CaptureMode::photo, CaptureMode::guestbook, CaptureMode::gif}));
    ASSERT_TRUE(s.welcomeCanvas.has_value());
    EXPECT_EQ(s.welcomeCanvas->elements.size(), 9);
    EXPECT_EQ(s.welcomeCanvas->elements.last().text, QStringLiteral("Chúc mừng hạnh phúc 💍"));
    EXPECT_EQ(s.defaultFrameID, library.events[0].templates[1].id);
    EXPECT_EQ(library.events[1].settings, EventSettings());
    ASSERT_TRUE(library.events[0].templates[1].canvas.has_value());
    EXPECT_EQ(library.events[0].templates[1].canvas->layers.size(), 6);
    EXPECT_TRUE(library.events[0].templates[2].canvas->isEmpty());
    EXPECT_EQ(library.sessions[0].printPath, std::nullopt);
    EXPECT_EQ(library.sessions[0].cloudRevision, std::nullopt);
    EXPECT_EQ(library.sessions[1].cloudRetryAt, Timestamp{757391300.75});
    EXPECT_EQ(library.sessions[1].pairSheet, Paper(Paper::postcard));
    const BeautySettings &beauty = *library.presets[8].beauty;
    EXPECT_EQ(beauty.lashStyle, BeautyLashStyle::long_);
    EXPECT_TRUE(beauty.disabledFeatures.contains(QStringLiteral("glitter")));
    EXPECT_EQ(beauty.faceLooks.size(), 3);
    EXPECT_EQ(library.presets[9].beauty, BeautySettings());
    EXPECT_EQ(library.presets[7].beauty, std::nullopt);
}

TEST(Library, OneBadNestedValueFailsTheWholeDocument)
{
    const QJsonObject golden = goldenObject();
    struct Case {
        const char *what;
        std::vector<PathStep> path;
        std::optional<QJsonValue> value;
    };
    const Case cases[] = {
        {"countdown as text", {"events", 0, "settings", "countdown"}, QStringLiteral("5")},
        {"unknown capture mode", {"events", 1, "settings", "enabledModes"}, QJsonArray{QStringLiteral("selfie")}},
        {"session mode in capitals", {"sessions", 2, "mode"}, QStringLiteral("Boomerang")},
        {"session without demo", {"sessions", 0, "demo"}, std::nullopt},
        {"session retry count as text", {"sessions", 1, "cloudRetryCount"}, QStringLiteral("4")},
        {"lash style in capitals", {"presets", 8, "beauty", "lashStyle"}, QStringLiteral("Long")},
        {"preset without softness", {"presets", 3, "softness"}, std::nullopt},
        {"layer of unknown kind", {"events", 0, "templates", 1, "canvas", "layers", 2, "kind"}, QStringLiteral("video")},
        {"slot without x", {"events", 1, "templates", 0, "slots", 0, "x"}, std::nullopt},
        {"template name as number", {"events", 0, "templates", 0, "name"}, 3},
        {"event without location", {"events", 1, "location"}, std::nullopt},
        {"event date as words", {"events", 0, "date"}, QStringLiteral("hôm nay")},
        {"library without sessions", {"sessions"}, std::nullopt},
        {"library without presets", {"presets"}, std::nullopt},
        {"version as text", {"version"}, QStringLiteral("1")},
        {"selected event not a UUID", {"selectedEventID"}, QStringLiteral("A1B2")},
    };
    for (const Case &c : cases)
        EXPECT_THROW(fromJsonValue<Library>(edited(golden, c.path, c.value)), DecodingError) << c.what;

    // A damaged welcome canvas is the one nested value that does not fail the document.
    const QJsonValue damaged = edited(golden, {"events", 0, "settings", "welcomeCanvas", "elements"}, std::nullopt);
    const Library library = fromJsonValue<Library>(damaged);
    EXPECT_EQ(library.events[0].settings.welcomeCanvas, std::nullopt);
    EXPECT_EQ(toJsonValue(library), damaged);
}

TEST(Library, SecretsOfAnOlderFileAreReadButNotWrittenBack)
{
    const QJsonObject golden = goldenObject();
    QJsonValue older = edited(golden, {"events", 0, "settings", "ftpPassword"}, QStringLiteral("mk-album-123"));
    older = edited(older, {"events", 1, "settings", "eventToken"}, QStringLiteral("evt-token-456"));
    const Library library = fromJsonValue<Library>(older);
    EXPECT_EQ(library.events[0].settings.ftpPassword, QStringLiteral("mk-album-123"));
    EXPECT_EQ(library.events[1].settings.eventToken, QStringLiteral("evt-token-456"));
    const QByteArray written = encodeJson(library);
    EXPECT_FALSE(written.contains("mk-album-123"));
    EXPECT_FALSE(written.contains("evt-token-456"));
    EXPECT_EQ(written, goldenBytes());
}

TEST(Library, OptionalAndUnknownKeys)
{
    const QJsonObject golden = goldenObject();
    for (const std::optional<QJsonValue> &absent : {std::optional<QJsonValue>(), std::optional(QJsonValue(QJsonValue::Null))}) {
        const Library library = fromJsonValue<Library>(edited(golden, {"selectedEventID"}, absent));
        EXPECT_EQ(library.selectedEventID, std::nullopt);
        EXPECT_FALSE(toJsonValue(library).toObject().contains(QStringLiteral("selectedEventID")));
    }
    EXPECT_EQ(fromJsonValue<Library>(edited(golden, {"version"}, 2)).version, 2);
    const QJsonValue extra = edited(edited(golden, {"futureField"}, true), {"sessions", 0, "rating"}, 5);
    EXPECT_EQ(toJsonValue(fromJsonValue<Library>(extra)), QJsonValue(golden));
    // Events read their settings tolerantly and their templates by the template reader.
    const Library emptySettings = fromJsonValue<Library>(edited(golden, {"events", 0, "settings"}, QJsonObject()));
    EXPECT_EQ(emptySettings.events[0].settings, EventSettings());
    EXPECT_THROW(fromJsonValue<Library>(edited(golden, {"events", 0, "settings"}, std::nullopt)), DecodingError);
}

TEST(Library, FreshLibrary)
{
    const Timestamp before = Timestamp::now();
    const Library library;
    EXPECT_EQ(library.version, 1);
    ASSERT_EQ(library.events.size(), 1);
    const RezarEvent &event = library.events.first();
    EXPECT_EQ(event.name, QStringLiteral("Sự kiện đầu tiên"));
    EXPECT_TRUE(event.location.isEmpty());
    EXPECT_EQ(event.settings, EventSettings());
    EXPECT_EQ(event.templates.size(), FrameTemplate::defaults().size());
    EXPECT_GE(event.date, before);
    EXPECT_LE(event.date, Timestamp::now());
    EXPECT_TRUE(library.sessions.isEmpty());
    ASSERT_EQ(library.presets.size(), 8);
    EXPECT_EQ(library.presets[5].name, ColorPreset::defaults()[5].name);
    EXPECT_EQ(library.selectedEventID, std::nullopt);

    const QJsonObject object = toJsonValue(library).toObject();
    EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("events"), QStringLiteral("presets"),
                                          QStringLiteral("sessions"), QStringLiteral("version")}));
    EXPECT_EQ(object.value(QStringLiteral("sessions")), QJsonArray());
    EXPECT_EQ(toJsonValue(decodeJson<Library>(encodeJson(library))), QJsonValue(object));

    const Library other;
    EXPECT_NE(other.events.first().id, event.id);
    EXPECT_NE(other.presets.first().id, library.presets.first().id);
}

TEST(RezarEvent, NewEventsAndEquality)
{
    const RezarEvent a(QStringLiteral("Hội nghị"));
    const RezarEvent b(QStringLiteral("Hội nghị"));
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNull());
    const QJsonObject object = toJsonValue(a).toObject();
    EXPECT_EQ(object.size(), 6);
    EXPECT_EQ(fromJsonValue<RezarEvent>(object), a);

    RezarEvent changed = a;
    changed.settings.readyScreen = false;
    EXPECT_NE(changed, a);
    changed = a;
    changed.templates[0].caption = QStringLiteral("khác");
    EXPECT_NE(changed, a);
}

} // namespace
