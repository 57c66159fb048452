#include "RezarCore/ModelsColorPreset.h"

#include <gtest/gtest.h>

namespace {

QJsonObject presetObject(const ColorPreset &p)
{
    return toJsonValue(p).toObject();
}

TEST(ColorPreset, TwelveKeysWithoutBeautyAndRoundTrip)
{
    const ColorPreset p(QStringLiteral("Tự nhiên"), QStringLiteral("none"));
    const QJsonObject object = presetObject(p);
    EXPECT_EQ(object.size(), 12);
    EXPECT_FALSE(object.contains(QStringLiteral("beauty")));
    EXPECT_EQ(fromJsonValue<ColorPreset>(object), p);

    ColorPreset withBeauty = p;
    withBeauty.setBeautySettings(BeautySettings::korean());
    const QJsonObject full = presetObject(withBeauty);
    EXPECT_EQ(full.size(), 13);
    EXPECT_EQ(full.value(QStringLiteral("beauty")).toObject().size(), 44);
    EXPECT_EQ(fromJsonValue<ColorPreset>(full), withBeauty);
}

TEST(ColorPreset, StrictReading)
{
    const QJsonObject object = presetObject(ColorPreset(QStringLiteral("A"), QStringLiteral("none")));
    QJsonObject nullBeauty = object;
    nullBeauty.insert(QStringLiteral("beauty"), QJsonValue::Null);
    EXPECT_EQ(fromJsonValue<ColorPreset>(nullBeauty).beauty, std::nullopt);

    // Beauty settings inside a preset read tolerantly.
    QJsonObject emptyBeauty = object;
    emptyBeauty.insert(QStringLiteral("beauty"), QJsonObject());
    EXPECT_EQ(fromJsonValue<ColorPreset>(emptyBeauty).beauty, BeautySettings());

    for (const QString &key : object.keys()) {
        QJsonObject missing = object;
        missing.remove(key);
        EXPECT_THROW(fromJsonValue<ColorPreset>(missing), DecodingError) << key.toStdString();
    }
    QJsonObject badBeauty = object;
    badBeauty.insert(QStringLiteral("beauty"), QJsonObject{{QStringLiteral("lipFinish"), QStringLiteral("Matte")}});
    EXPECT_THROW(fromJsonValue<ColorPreset>(badBeauty), DecodingError);
}

TEST(ColorPreset, ChangesColor)
{
    const ColorPreset neutral = ColorPreset::defaults().first();
    EXPECT_FALSE(neutral.changesColor());
    struct Case {
        void (*edit)(ColorPreset &);
        bool changes;
    };
    const Case cases[] = {
        {[](ColorPreset &p) { p.vignette = -0.2; }, false},
        {[](ColorPreset &p) { p.softness = -1; }, false},
        {[](ColorPreset &p) { p.tint = 0.001; }, true},
        {[](ColorPreset &p) { p.shadows = -0.1; }, true},
        {[](ColorPreset &p) { p.effect = QStringLiteral("None"); }, true},
        {[](ColorPreset &p) { p.effect = QStringLiteral("CIUnknownFilter"); }, true},
        {[](ColorPreset &p) { p.warmth = 6499; }, true},
        {[](ColorPreset &p) { p.vignette = 0.01; }, true},
        {[](ColorPreset &p) { p.name = QStringLiteral("Khác"); }, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ColorPreset p = neutral;
        cases[i].edit(p);
        EXPECT_EQ(p.changesColor(), cases[i].changes) << "case " << i;
    }
}

TEST(ColorPreset, ChangesLivePreviewAndBeautySettings)
{
    const QList<ColorPreset> presets = ColorPreset::defaults();
    ColorPreset natural = presets[0];
    EXPECT_FALSE(natural.changesLivePreview());
    EXPECT_TRUE(presets[5].changesLivePreview()); // "Đen trắng": effect only

    EXPECT_EQ(natural.beautySettings(), BeautySettings());
    EXPECT_EQ(natural.beauty, std::nullopt);
    natural.setBeautySettings(BeautySettings());
    EXPECT_EQ(natural.beauty, BeautySettings());
    EXPECT_FALSE(natural.changesLivePreview());
    natural.setBeautySettings(BeautySettings::natural());
    EXPECT_TRUE(natural.changesLivePreview());
}

TEST(ColorPreset, BuiltInPresets)
{
    const QList<ColorPreset> first = ColorPreset::defaults();
    const QList<ColorPreset> second = ColorPreset::defaults();
    ASSERT_EQ(first.size(), 8);
    QSet<QUuid> ids;
    for (qsizetype i = 0; i < first.size(); ++i) {
        ids.insert(first[i].id);
        ids.insert(second[i].id);
        ColorPreset same = second[i];
        same.id = first[i].id;
        EXPECT_EQ(same, first[i]);
        EXPECT_EQ(first[i].beauty, std::nullopt);
        EXPECT_EQ(first[i].tint, 0);
    }
    EXPECT_EQ(ids.size(), 16);
    EXPECT_EQ(first[0].name, ColorPreset().name);
    EXPECT_EQ(first[1].name, QStringLiteral("Soft Studio"));
    EXPECT_EQ(first[1].softness, 0.35);
    EXPECT_EQ(first[3].vignette, 0.38);
    EXPECT_EQ(first[3].shadows, 0.12);
    EXPECT_EQ(first[4].warmth, 5500);
    EXPECT_EQ(first[4].highlights, 0.92);
    EXPECT_EQ(first[6].contrast, 1.32);
    EXPECT_EQ(first[6].effect, QStringLiteral("CIPhotoEffectNoir"));
    EXPECT_EQ(first[7].effect, QStringLiteral("CIPhotoEffectInstant"));
}

} // namespace
