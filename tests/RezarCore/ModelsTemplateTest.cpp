#include "RezarCore/ModelsTemplate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

FrameTemplate templateOn(Paper paper, bool landscape, std::optional<double> mmW = {}, std::optional<double> mmH = {})
{
    FrameTemplate t;
    t.paper = paper;
    t.isLandscape = landscape;
    t.customWidthMm = mmW;
    t.customHeightMm = mmH;
    return t;
}

TEST(PhotoSlot, StrictJsonAndClamp)
{
    const PhotoSlot slot(0.1, 0.2, 0.3, 0.4);
    const QJsonObject object = toJsonValue(slot).toObject();
    EXPECT_EQ(object.keys().size(), 5);
    EXPECT_EQ(fromJsonValue<PhotoSlot>(object), slot);
    for (const char *key : {"id", "x", "y", "width", "height"}) {
        QJsonObject missing = object;
        missing.remove(QLatin1StringView(key));
        EXPECT_THROW(fromJsonValue<PhotoSlot>(missing), DecodingError) << key;
    }
    EXPECT_NE(PhotoSlot(0.1, 0.2, 0.3, 0.4), slot);   // same geometry, other id

    struct Case {
        PhotoSlot in;
        double x, y, w, h;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case table[] = {
        {PhotoSlot(0.98, 0.2, 0.5, 0.3), 0.5, 0.2, 0.5, 0.3},
        {PhotoSlot(0.1, 0.1, 0.01, 0.3), 0.1, 0.1, 0.05, 0.3},
        {PhotoSlot(0.2, 0.1, 3, 0.3), 0, 0.1, 1, 0.3},
        {PhotoSlot(-0.4, 0.1, 0.2, 0.3), 0, 0.1, 0.2, 0.3},
        {PhotoSlot(nan, nan, nan, nan), 0, 0, 0.05, 0.05},
        {PhotoSlot(0.5, 2, 0.2, std::numeric_limits<double>::infinity()), 0.5, 0, 0.2, 1},
    };
    for (const Case &c : table) {
        PhotoSlot s = c.in;
        s.clamp();
        EXPECT_DOUBLE_EQ(s.x, c.x);
        EXPECT_DOUBLE_EQ(s.y, c.y);
        EXPECT_DOUBLE_EQ(s.width, c.w);
        EXPECT_DOUBLE_EQ(s.height, c.h);
    }
}

TEST(FrameTemplate, WritesOnlyPresentOptionalsAndRoundTrips)
{
    FrameTemplate t(QStringLiteral("Thử"), Paper::strip, false, std::nullopt, std::nullopt, QStringLiteral("F3EDE2"),
                    QStringLiteral("292C28"), QStringLiteral("cap"), {PhotoSlot(0.1, 0.1, 0.8, 0.2)});
    QJsonObject object = toJsonValue(t).toObject();
    for (const char *key : {"customWidthMm", "customHeightMm", "overlayPath", "sourceImagePath", "canvas"})
        EXPECT_FALSE(object.contains(QLatin1StringView(key))) << key;
    EXPECT_EQ(object.keys().size(), 9);
    EXPECT_EQ(fromJsonValue<FrameTemplate>(object), t);

    t.customWidthMm = 150;
    t.overlayPath = QStringLiteral("/tmp/overlay.png");
    t.canvas = FrameCanvas::from(t.slots, t.background, t.caption, t.ink);
    object = toJsonValue(t).toObject();
    EXPECT_EQ(object.keys().size(), 12);
    EXPECT_EQ(fromJsonValue<FrameTemplate>(object), t);
}

TEST(FrameTemplate, TolerantReading)
{
    const FrameTemplate a = fromJsonValue<FrameTemplate>(QJsonObject());
    const FrameTemplate b = fromJsonValue<FrameTemplate>(QJsonObject());
    EXPECT_EQ(a.name, QStringLiteral("Khung ảnh"));
    EXPECT_EQ(a.paper, Paper::postcard);
    EXPECT_FALSE(a.isLandscape);
    EXPECT_EQ(a.background, QStringLiteral("F3EDE2"));
    EXPECT_EQ(a.ink, QStringLiteral("292C28"));
    EXPECT_EQ(a.caption, QStringLiteral("a moment to keep."));
    EXPECT_TRUE(a.enabled);
    EXPECT_TRUE(a.slots.isEmpty());
    EXPECT_FALSE(a.canvas.has_value());
    EXPECT_NE(a.id, b.id);

    EXPECT_THROW(fromJsonValue<FrameTemplate>(QJsonObject{{QStringLiteral("enabled"), QStringLiteral("yes")}}),
                 DecodingError);
    EXPECT_TRUE(fromJsonValue<FrameTemplate>(QJsonObject{{QStringLiteral("enabled"), QJsonValue::Null}}).enabled);
    EXPECT_EQ(fromJsonValue<FrameTemplate>(QJsonObject{{QStringLiteral("paper"), QStringLiteral("4R")}}).paper,
              Paper::postcard);
    EXPECT_EQ(fromJsonValue<FrameTemplate>(QJsonObject{{QStringLiteral("paper"), QStringLiteral("2x6")}}).paper,
              Paper::strip);
    EXPECT_THROW(fromJsonValue<FrameTemplate>(QJsonObject{{QStringLiteral("paper"), 4}}), DecodingError);
    // A slot or canvas inside still reads strictly.
    EXPECT_THROW(fromJsonValue<FrameTemplate>(QJsonObject{{QStringLiteral("slots"), QJsonArray{QJsonObject()}}}),
                 DecodingError);
    EXPECT_THROW(fromJsonValue<FrameTemplate>(QJsonObject{{QStringLiteral("canvas"), QJsonObject()}}), DecodingError);
}

struct SizeCase {
    const char *name;
    FrameTemplate t;
    qint64 width, height;
};

class EffectiveSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(EffectiveSize, Pixels)
{
    const SizeCase c = GetParam();
    EXPECT_EQ(c.t.effectiveWidth(), c.width) << c.name;
    EXPECT_EQ(c.t.effectiveHeight(), c.height) << c.name;
}

const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Table, EffectiveSize, ::testing::Values(
    SizeCase{"postcard", templateOn(Paper::postcard, false), 1200, 1800},
    SizeCase{"postcard turned", templateOn(Paper::postcard, true), 1800, 1200},
    SizeCase{"strip turned", templateOn(Paper::strip, true), 1800, 600},
    SizeCase{"custom 150x100", templateOn(Paper::custom, false, 150, 100), 1771, 1181},
    SizeCase{"custom 150x100 turned", templateOn(Paper::custom, true, 150, 100), 1181, 1771},
    SizeCase{"custom unset", templateOn(Paper::custom, false), 1200, 1800},
    SizeCase{"custom unset turned", templateOn(Paper::custom, true), 1800, 1200},
    SizeCase{"custom zero width", templateOn(Paper::custom, false, 0, 100), 1200, 1181},
    SizeCase{"custom negative and nan", templateOn(Paper::custom, false, -5, nan), 1200, 1800},
    // A present, positive size is counted, however large: only an unset one falls back.
    SizeCase{"custom infinite and beyond qint64", templateOn(Paper::custom, false, std::numeric_limits<double>::infinity(), 1e300),
             std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
    SizeCase{"custom beyond int", templateOn(Paper::custom, false, 363640564, 100), 4294967291, 1181},
    SizeCase{"custom beyond int turned", templateOn(Paper::custom, true, 363640564, 1e308),
             std::numeric_limits<qint64>::max(), 4294967291},
    SizeCase{"custom below a pixel", templateOn(Paper::custom, false, 0.05, 100), 0, 1181},
    SizeCase{"mm ignored off custom", templateOn(Paper::a4, false, 150, 100), 2480, 3508}));

TEST(FrameTemplate, DrawablePixelsKeepIntsRange)
{
    const struct {
        double pixels;
        int drawable;
    } table[] = {
        {1771, 1771},
        {1771.9, 1771},
        {0, 0},
        {-3, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {4294967291.0, std::numeric_limits<int>::max()},
        {double(std::numeric_limits<qint64>::max()), std::numeric_limits<int>::max()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()},
    };
    for (const auto &c : table)
        EXPECT_EQ(drawablePixels(c.pixels), c.drawable) << c.pixels;
}

TEST(FrameTemplate, SizeTexts)
{
    EXPECT_EQ(templateOn(Paper::custom, false, 150, 100).effectiveTitle(), QStringLiteral("Tùy chỉnh: 15.0 × 10.0 cm"));
    EXPECT_EQ(templateOn(Paper::custom, true, 150, 100).effectiveTitle(), QStringLiteral("Tùy chỉnh: 15.0 × 10.0 cm"));
    EXPECT_EQ(templateOn(Paper::custom, false).effectiveTitle(), QStringLiteral("Tùy chỉnh: 10.2 × 15.2 cm"));
    EXPECT_EQ(templateOn(Paper::custom, false, 0, 100).effectiveTitle(), QStringLiteral("Tùy chỉnh: 0.0 × 10.0 cm"));
    EXPECT_EQ(templateOn(Paper::custom, false, 150, 100).effectiveDimensionsDescription(),
              QStringLiteral("Tùy chỉnh tự do: 15.0 × 10.0 cm / 150 × 100 mm (1771 × 1181 px @ 300 dpi)"));
    EXPECT_EQ(templateOn(Paper::postcard, true).effectiveTitle(), QStringLiteral("10 × 15 cm (Khổ ngang)"));
    EXPECT_EQ(templateOn(Paper::postcard, false).effectiveTitle(), QStringLiteral("10 × 15 cm"));
    EXPECT_EQ(templateOn(Paper::postcard, true).effectiveDimensionsDescription(),
              QStringLiteral("Ảnh 10 × 15 cm (4R • 4 × 6 inch) • Xoay ngang (152 × 102 mm • 1800 × 1200 px @ 300 dpi)"));
    EXPECT_EQ(templateOn(Paper::a5, false).effectiveDimensionsDescription(), Paper(Paper::a5).dimensionsDescription());
}

TEST(FrameTemplate, PreviewSlotAspect)
{
    FrameTemplate strip = templateOn(Paper::strip, false);
    EXPECT_DOUBLE_EQ(strip.previewSlotAspect(), 600.0 / 1800.0);
    strip.slots = {PhotoSlot(0.065, 0.025, 0.87, 0.258)};
    EXPECT_NEAR(strip.previewSlotAspect(), (0.87 * 600) / (0.258 * 1800), 1e-12);
    EXPECT_NEAR(strip.previewSlotAspect(), 1.124, 0.001);
    strip.canvas = FrameCanvas{{FrameLayer(FrameLayerKind::photo, 0, 0, 1, 1)}, QStringLiteral("FFFFFF")};
    EXPECT_NEAR(strip.previewSlotAspect(), 1.124, 0.001);   // the classic slots still decide
    strip.slots = {PhotoSlot(0.1, 0.1, 0, 0.2)};
    EXPECT_DOUBLE_EQ(strip.previewSlotAspect(), 600.0 / 1800.0);
}

TEST(FrameTemplate, EffectiveSlots)
{
    FrameTemplate t;
    t.slots = {PhotoSlot(0.1, 0.1, 0.3, 0.3)};
    EXPECT_EQ(t.effectiveSlots(), t.slots);
    t.canvas = FrameCanvas();
    EXPECT_EQ(t.effectiveSlots(), t.slots);   // empty canvas: classic slots
    t.canvas->layers = {FrameLayer(FrameLayerKind::text, 0.1, 0.1, 0.5, 0.1)};
    EXPECT_TRUE(t.effectiveSlots().isEmpty());
    FrameLayer hidden(FrameLayerKind::photo, 0.1, 0.1, 0.2, 0.2);
    hidden.hidden = true;
    t.canvas->layers.append(hidden);
    t.canvas->layers.append(FrameLayer(FrameLayerKind::photo, 0.5, 0.6, 0.2, 0.3));
    t.canvas->layers.append(FrameLayer(FrameLayerKind::photo, 3, 0.1, 0.2, 0.3));
    const QList<PhotoSlot> first = t.effectiveSlots();
    const QList<PhotoSlot> second = t.effectiveSlots();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ((std::array{first[0].x, first[0].y, first[0].width, first[0].height}), (std::array{0.5, 0.6, 0.2, 0.3}));
    EXPECT_DOUBLE_EQ(first[1].x, 0.98);
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_EQ(first[0].x, second[0].x);
}

TEST(BuiltInTemplates, ListAndSlots)
{
    const QList<FrameTemplate> list = FrameTemplate::defaults();
    ASSERT_EQ(list.size(), 13);
    EXPECT_EQ(list.first().name, QStringLiteral("The Classic"));
    EXPECT_EQ(list.last().name, QStringLiteral("Mini Wallet 6×9"));
    const int counts[] = {3, 4, 3, 4, 2, 3, 1, 2, 4, 4, 1, 1, 2};
    const std::pair<qint64, qint64> sizes[] = {{600, 1800}, {600, 1800}, {600, 1800}, {1200, 1800}, {1200, 1800},
                                         {1200, 1800}, {1200, 1800}, {1800, 1200}, {1200, 1200}, {1500, 2100},
                                         {1500, 2100}, {1800, 2400}, {708, 1063}};
    int windows = 0;
    for (int i = 0; i < 13; ++i) {
        const FrameTemplate &t = list[i];
        EXPECT_TRUE(t.enabled);
        EXPECT_FALSE(t.canvas || t.overlayPath || t.sourceImagePath || t.customWidthMm || t.customHeightMm);
        EXPECT_EQ(t.effectiveSlots(), t.slots);
        EXPECT_EQ(t.slots.size(), counts[i]) << t.name.toStdString();
        EXPECT_EQ(std::make_pair(t.effectiveWidth(), t.effectiveHeight()), sizes[i]) << t.name.toStdString();
        windows += int(t.slots.size());
        for (const PhotoSlot &s : t.slots) {
            PhotoSlot clamped = s;
            clamped.clamp();
            EXPECT_EQ(clamped, s);
        }
        const QJsonObject object = toJsonValue(t).toObject();
        for (const char *key : {"customWidthMm", "customHeightMm", "overlayPath", "sourceImagePath", "canvas"})
            EXPECT_FALSE(object.contains(QLatin1StringView(key)));
        EXPECT_EQ(fromJsonValue<FrameTemplate>(object), t);
    }
    EXPECT_EQ(windows, 34);
}

TEST(BuiltInTemplates, ExactValues)
{
    const QList<FrameTemplate> list = FrameTemplate::defaults();
    const FrameTemplate &classic = list[0];
    EXPECT_EQ(classic.slots[1].y, 0.30200000000000005);
    EXPECT_EQ(classic.slots[2].y, 0.5790000000000001);
    EXPECT_EQ(list[3].slots[2].y, 0.43700000000000006);   // Together, bottom-left
    EXPECT_EQ(list[3].slots[1].x, 0.522);
    EXPECT_EQ(list[5].slots[1].y, 0.32999999999999996);   // Triple Postcard
    EXPECT_EQ(list[9].slots[3].y, 0.43500000000000005);   // Grand 13×18
    EXPECT_EQ(list[9].slots[3].x, 0.52);
    EXPECT_EQ(list[8].slots[3].x, 0.52);
    EXPECT_EQ(list[1].slots[3].y, 0.655);
    EXPECT_EQ(list[7].paper, Paper::postcard);
    EXPECT_TRUE(list[7].isLandscape);
    EXPECT_EQ(list[1].caption, QStringLiteral("LIFE 4 CUTS • 2026"));
    EXPECT_EQ(list[11].background, QStringLiteral("1E231D"));
    EXPECT_EQ(list[11].ink, QStringLiteral("EAEED6"));
}

TEST(BuiltInTemplates, IdsAreFreshAndTheClassicSetIsShared)
{
    const QList<FrameTemplate> a = FrameTemplate::defaults();
    const QList<FrameTemplate> b = FrameTemplate::defaults();
    for (int i = 0; i < 13; ++i) {
        EXPECT_NE(a[i].id, b[i].id);
        EXPECT_NE(a[i].slots.first().id, b[i].slots.first().id);
    }
    EXPECT_NE(a, b);
    EXPECT_EQ(a[0].slots, a[2].slots);   // The Classic and After Hours share set A, ids included
    EXPECT_NE(a[0].background, a[2].background);
    QSet<QUuid> ids;
    for (const FrameTemplate &t : a)
        ids.insert(t.id);
    EXPECT_EQ(ids.size(), 13);
}

} // namespace

// A stored template keeps its stored id; one stored without an id draws a fresh one (each
// its own), as a new template would.
TEST(FrameTemplateCoding, TheStoredIdIsKeptAndAMissingOneIsDrawn)
{
    const QUuid stored = QUuid::createUuid();
    const QByteArray withId = "{\"id\":\"" + uuidText(stored).toUtf8() + "\",\"name\":\"Khung\"}";
    EXPECT_EQ(decodeJson<FrameTemplate>(withId).id, stored);
    const QByteArray withoutId = "{\"name\":\"Khung\"}";
    const FrameTemplate first = decodeJson<FrameTemplate>(withoutId);
    const FrameTemplate second = decodeJson<FrameTemplate>(withoutId);
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.name, QStringLiteral("Khung"));
    // Everything else starts from the defaults of a new template.
    FrameTemplate fresh;
    fresh.id = first.id;
    fresh.name = first.name;
    EXPECT_EQ(first, fresh);
}
