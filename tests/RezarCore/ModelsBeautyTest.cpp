#include "RezarCore/ModelsBeauty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

using F = BeautyFeature;

BeautySettings read(const QByteArray &json)
{
    return decodeJson<BeautySettings>(json);
}

// Settings with every level 0 except the given ones.
BeautySettings withLevels(std::initializer_list<std::pair<F::Value, double>> levels, bool enabled = true)
{
    BeautySettings s;
    s.enabled = enabled;
    for (const auto &[feature, level] : levels)
        s.setLevel(feature, level);
    return s;
}

TEST(BeautySettings, WritesAll44KeysAndEmptyObjectReadsAsDefaults)
{
    const QJsonObject object = toJsonValue(BeautySettings()).toObject();
    EXPECT_EQ(object.size(), 44);
    EXPECT_EQ(object.value(QStringLiteral("disabledFeatures")), QJsonArray());
    EXPECT_EQ(object.value(QStringLiteral("faceLooks")), QJsonArray());
    EXPECT_EQ(object.value(QStringLiteral("lashStyle")), QStringLiteral("natural"));
    EXPECT_EQ(object.value(QStringLiteral("lipFinish")), QStringLiteral("satin"));
    for (BeautyFeature f : BeautyFeature::allCases())
        EXPECT_TRUE(object.contains(f.rawValue())) << f.rawValue().toStdString();
    EXPECT_EQ(read("{}"), BeautySettings());
}

TEST(BeautySettings, TolerantReadingKeepsDefaults)
{
    const BeautySettings s = read(R"({"enabled": true, "smoothing": 0.5, "intensity": null, "makeupEnabled": null})");
    BeautySettings expected;
    expected.enabled = true;
    expected.smoothing = 0.5;
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.intensity, 1);
    EXPECT_TRUE(s.makeupEnabled);
    EXPECT_EQ(s.lipColor, QStringLiteral("B83E5A"));
    EXPECT_EQ(read(R"({"lashStyle": "volume"})").lashStyle, BeautyLashStyle::volume);
    EXPECT_EQ(read(R"({"lashStyle": "long"})").lashStyle, BeautyLashStyle::long_);
}

TEST(BeautySettings, WrongValuesFailTheRead)
{
    for (const char *json : {R"({"lashStyle": "Volume"})", R"({"lipFinish": "gloss"})", R"({"lipColor": 5})",
                             R"({"smoothing": "0.5"})", R"({"faceLooks": [{}]})", R"({"disabledFeatures": "blush"})",
                             R"({"enabled": 1})"})
        EXPECT_THROW(read(json), DecodingError) << json;
}

TEST(BeautySettings, UnknownDisabledFeatureIsKeptAndHasNoEffect)
{
    BeautySettings s = read(R"({"enabled": true, "blush": 0.4, "smoothing": 0.3,
                               "disabledFeatures": ["blush", "sparkle"]})");
    EXPECT_EQ(s.disabledFeatures, (QSet<QString>{QStringLiteral("blush"), QStringLiteral("sparkle")}));
    EXPECT_FALSE(s.isEnabled(F::blush));
    EXPECT_TRUE(s.isEnabled(F::smoothing));
    const BeautySettings e = s.effective();
    EXPECT_EQ(e.blush, 0);
    EXPECT_EQ(e.smoothing, 0.3);
    EXPECT_EQ(e.disabledFeatures, s.disabledFeatures);
    EXPECT_EQ(read(encodeJson(s)), s);

    s.setEnabled(F::blush, true);
    EXPECT_EQ(s.disabledFeatures, QSet<QString>{QStringLiteral("sparkle")});
    EXPECT_EQ(s.blush, 0.4);
}

TEST(BeautySettings, ScaledLimitsEveryLevel)
{
    struct Case {
        double level, factor, expected;
    };
    const Case cases[] = {
        {0.5, 0.5, 0.25}, {2.0, 0.5, 1}, {-0.3, 0.5, 0}, {inf, 0.5, 0}, {nan, 0.5, 0},
        {0.5, -1, 0},     {0.8, 1, 0.8}, {1.5, 1, 1},    {0.5, 0, 0},   {-inf, 2, 0},
    };
    for (const Case &c : cases) {
        const BeautySettings s = withLevels({{F::mouthWidth, c.level}}).scaled(c.factor);
        EXPECT_EQ(s.mouthWidth, c.expected) << c.level << " × " << c.factor;
    }
    // A factor that is not finite leaves even out-of-range levels as they are.
    for (double factor : {nan, inf, -inf}) {
        const BeautySettings s = withLevels({{F::smoothing, 2.0}, {F::blush, -1}}).scaled(factor);
        EXPECT_EQ(s.smoothing, 2.0);
        EXPECT_EQ(s.blush, -1);
    }
    // Fields other than the levels are copied.
    BeautySettings s = withLevels({{F::lipstick, 0.4}});
    s.intensity = 0.3;
    s.faceLooks = {QStringLiteral("Mộc")};
    const BeautySettings half = s.scaled(0.5);
    EXPECT_EQ(half.intensity, 0.3);
    EXPECT_EQ(half.faceLooks, s.faceLooks);
    EXPECT_EQ(half.lipstick, 0.2);
}

TEST(BeautySettings, EffectiveLevels)
{
    struct Case {
        double intensity, expected;
    };
    for (const Case &c : {Case{0.5, 0.3}, Case{1.5, 0.6}, Case{1, 0.6}, Case{0, 0}, Case{-1, 0}, Case{nan, 0},
                          Case{inf, 0}}) {
        BeautySettings s = withLevels({{F::smoothing, 0.6}}, false);
        s.intensity = c.intensity;
        const BeautySettings e = s.effective();
        EXPECT_DOUBLE_EQ(e.smoothing, c.expected) << c.intensity;
        EXPECT_EQ(e.intensity, 1);
        EXPECT_FALSE(e.enabled);
        EXPECT_EQ(e.effective(), e) << "effective is idempotent";
    }
}

TEST(BeautySettings, MakeupSwitchZeroesExactlyTheTwelveMakeupFeatures)
{
    BeautySettings s;
    s.enabled = true;
    s.makeupEnabled = false;
    for (BeautyFeature f : BeautyFeature::allCases())
        s.setLevel(f, 0.5);
    const BeautySettings e = s.effective();
    int zeroed = 0;
    for (BeautyFeature f : BeautyFeature::allCases()) {
        EXPECT_EQ(e.level(f), f.isMakeup() ? 0 : 0.5) << f.rawValue().toStdString();
        zeroed += e.level(f) == 0;
    }
    EXPECT_EQ(zeroed, 12);
    EXPECT_EQ(e.irisColor, 0);
    EXPECT_EQ(e.smoothing, 0.5);
    EXPECT_EQ(e.mouthWidth, 0.5);
}

TEST(BeautySettings, IsActive)
{
    EXPECT_FALSE(BeautySettings().isActive());
    EXPECT_FALSE(withLevels({{F::smoothing, 0.5}}, false).isActive());
    EXPECT_TRUE(withLevels({{F::smoothing, 0.5}}).isActive());

    BeautySettings lipstickOnly = withLevels({{F::lipstick, 0.5}});
    lipstickOnly.makeupEnabled = false;
    EXPECT_FALSE(lipstickOnly.isActive());

    BeautySettings looks;
    looks.enabled = true;
    looks.intensity = 0;
    looks.faceLooks = {QString(), QStringLiteral("Mộc")};
    EXPECT_TRUE(looks.isActive());
    BeautySettings noMakeup = looks;
    noMakeup.makeupEnabled = false;
    EXPECT_FALSE(noMakeup.isActive());
    BeautySettings emptyEntries = looks;
    emptyEntries.faceLooks = {QString(), QString()};
    EXPECT_FALSE(emptyEntries.isActive());

    BeautySettings disabled = withLevels({{F::smoothing, 0.5}});
    disabled.setEnabled(F::smoothing, false);
    EXPECT_FALSE(disabled.isActive());
}

TEST(BeautySettings, Activated)
{
    BeautySettings noMakeup;
    noMakeup.makeupEnabled = false;
    noMakeup.disabledFeatures = {QStringLiteral("blush")};
    noMakeup.lipColor = QStringLiteral("000000");
    BeautySettings expected = BeautySettings::natural();
    expected.makeupEnabled = false;
    expected.disabledFeatures = {QStringLiteral("blush")};
    EXPECT_EQ(noMakeup.activated(), expected);

    BeautySettings tiny = withLevels({{F::lipstick, 0.01}}, false);
    tiny.intensity = 0;
    BeautySettings tinyExpected = tiny;
    tinyExpected.enabled = true;
    EXPECT_EQ(tiny.activated(), tinyExpected);

    EXPECT_EQ(withLevels({{F::smoothing, -0.5}}, false).activated(), BeautySettings::natural());
    EXPECT_EQ(withLevels({{F::smoothing, nan}}, false).activated(), BeautySettings::natural());
}

TEST(BeautySettings, FaceLooks)
{
    BeautySettings s;
    s.setLook(QStringLiteral("Mộc"), 2);
    EXPECT_EQ(s.faceLooks, (QStringList{QString(), QString(), QStringLiteral("Mộc")}));
    EXPECT_EQ(s.look(2), QStringLiteral("Mộc"));
    EXPECT_EQ(s.look(1), std::nullopt);
    EXPECT_EQ(s.look(3), std::nullopt);
    EXPECT_EQ(s.look(-1), std::nullopt);
    s.setLook(std::nullopt, 2);
    EXPECT_TRUE(s.faceLooks.isEmpty());

    s.faceLooks = {QStringLiteral("Tiệc tối")};
    s.setLook(QStringLiteral("Cổ điển"), 31);
    ASSERT_EQ(s.faceLooks.size(), 32);
    EXPECT_EQ(s.faceLooks.first(), QStringLiteral("Tiệc tối"));
    EXPECT_EQ(s.faceLooks.last(), QStringLiteral("Cổ điển"));
    const QStringList before = s.faceLooks;
    s.setLook(QStringLiteral("Mộc"), 32);
    s.setLook(QStringLiteral("Mộc"), -1);
    EXPECT_EQ(s.faceLooks, before);
}

TEST(BeautyFeature, GroupsCoverEveryFeatureOnceInSliderOrder)
{
    ASSERT_EQ(BeautyFeature::allCases().size(), 32);
    const QList<BeautyFeature> eyes = BeautyFeature::Group(BeautyFeature::Group::eyes).features();
    EXPECT_EQ(eyes, (QList<BeautyFeature>{F::eyeEnlargement, F::eyeTilt, F::eyeBrightening, F::darkCircles,
                                          F::irisColor, F::doubleEyelid, F::mascara, F::eyeliner, F::eyeshadow,
                                          F::eyebrow}));
    QSet<QString> seen;
    int total = 0;
    for (BeautyFeature::Group g : BeautyFeature::Group::allCases()) {
        for (BeautyFeature f : g.features()) {
            EXPECT_EQ(f.group(), g) << f.rawValue().toStdString();
            seen.insert(f.rawValue());
            ++total;
        }
    }
    EXPECT_EQ(total, 32);
    EXPECT_EQ(seen.size(), 32);

    int geometry = 0, makeup = 0, skin = 0;
    for (BeautyFeature f : BeautyFeature::allCases()) {
        geometry += f.isGeometry();
        makeup += f.isMakeup();
        skin += f.isSkinWide();
        // keyPath reaches the field of the same name: its JSON key holds the value set.
        BeautySettings s;
        s.setLevel(f, 0.75);
        EXPECT_EQ(toJsonValue(s).toObject().value(f.rawValue()).toDouble(), 0.75) << f.rawValue().toStdString();
    }
    EXPECT_EQ(geometry, 10);
    EXPECT_EQ(makeup, 12);
    EXPECT_EQ(skin, 6);
    EXPECT_EQ(BeautyFeature(F::irisColor).title(), QStringLiteral("Màu tròng mắt"));
    EXPECT_EQ(BeautyFeature::Group(BeautyFeature::Group::lips).title(), QStringLiteral("Môi & răng"));
    EXPECT_EQ(BeautyFeature::Group(BeautyFeature::Group::makeup).shortTitle(), QStringLiteral("Khối"));
    EXPECT_EQ(BeautyFeature::fromRawValue(u"Smoothing"), std::nullopt);
}

TEST(BeautyStyles, FourStylesWithTheirSettings)
{
    const QList<BeautyStyle> styles = BeautySettings::styles();
    ASSERT_EQ(styles.size(), 4);
    EXPECT_EQ(styles[0].settings, BeautySettings::natural());
    EXPECT_EQ(styles[1].settings, BeautySettings::glow());
    EXPECT_EQ(styles[2].settings, BeautySettings::korean());
    EXPECT_EQ(styles[3].settings, BeautySettings::party());
    EXPECT_EQ(styles[2].name, QStringLiteral("Hàn Quốc"));
    EXPECT_EQ(styles[3].detail, QStringLiteral("Makeup đậm cho ảnh in buổi tối"));
    for (const BeautyStyle &style : styles) {
        EXPECT_TRUE(style.settings.enabled);
        EXPECT_TRUE(style.settings.faceLooks.isEmpty());
        EXPECT_EQ(style.settings.lashStyle, BeautyLashStyle::natural);
        EXPECT_EQ(style.settings.contour, 0);
        EXPECT_EQ(style.settings.irisColor, 0);
        EXPECT_EQ(style.settings.eyebrowColor, QStringLiteral("4A3328"));
    }
    EXPECT_EQ(BeautySettings::korean().lipFinish, BeautyLipFinish::ombre);
    EXPECT_EQ(BeautySettings::party().lipFinish, BeautyLipFinish::matte);
    EXPECT_EQ(BeautySettings::glow().lipColor, QStringLiteral("E26D85"));
    EXPECT_EQ(BeautySettings::korean().foreheadHeight, 0.06);
    EXPECT_EQ(BeautySettings::party().blushColor, QStringLiteral("DF8291"));
    EXPECT_EQ(BeautySettings::natural().highlighter, 0.1);
}

// Sums of the level columns of the published tables: a typo in one built-in value shows.
TEST(BeautyStyles, LevelSumsMatchTheTables)
{
    auto sum = [](const BeautySettings &s) {
        double total = 0;
        for (double l : s.levels())
            total += l;
        return total;
    };
    EXPECT_NEAR(sum(BeautySettings::natural()), 3.57, 1e-9);
    EXPECT_NEAR(sum(BeautySettings::glow()), 5.69, 1e-9);
    EXPECT_NEAR(sum(BeautySettings::korean()), 7.29, 1e-9);
    EXPECT_NEAR(sum(BeautySettings::party()), 7.29, 1e-9);
    const double lookSums[] = {0, 1.42, 1.94, 2.1, 2.89, 2.22};
    const QList<BeautyMakeupLook> looks = BeautyMakeupLook::looks();
    for (qsizetype i = 0; i < looks.size(); ++i)
        EXPECT_NEAR(sum(looks[i].applied(BeautySettings())), lookSums[i], 1e-9) << looks[i].name.toStdString();
}

TEST(BeautyMakeupLooks, TableAndFirstLookWithoutMakeup)
{
    const QList<BeautyMakeupLook> looks = BeautyMakeupLook::looks();
    ASSERT_EQ(looks.size(), 6);
    QStringList names;
    for (const BeautyMakeupLook &l : looks)
        names.append(l.name);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Mộc"), QStringLiteral("Hàng ngày"), QStringLiteral("Trong veo"),
                                  QStringLiteral("Đào sương"), QStringLiteral("Tiệc tối"), QStringLiteral("Cổ điển")}));
    EXPECT_EQ(BeautyMakeupLook::looks(), looks);
    EXPECT_EQ(looks[0], BeautyMakeupLook(QStringLiteral("Mộc"), QStringLiteral("Không trang điểm, chỉ giữ phần làm da")));
    EXPECT_EQ(looks[5].lashStyle, BeautyLashStyle::catEye);
    EXPECT_EQ(looks[5].lipColor, QStringLiteral("B5202F"));
}

TEST(BeautyMakeupLooks, AppliedCopiesTheSeventeenValues)
{
    const BeautyMakeupLook party = BeautyMakeupLook::looks()[4];
    const BeautySettings natural = BeautySettings::natural();
    const BeautySettings r = party.applied(natural);
    BeautySettings expected = natural;
    expected.eyeshadow = 0.36;
    expected.eyeshadowColor = QStringLiteral("7E5470");
    expected.eyeliner = 0.32;
    expected.mascara = 0.34;
    expected.lashStyle = BeautyLashStyle::volume;
    expected.doubleEyelid = 0.16;
    expected.eyebrow = 0.3;
    expected.eyebrowColor = QStringLiteral("3C2A22");
    expected.lipstick = 0.52;
    expected.lipColor = QStringLiteral("C33849");
    expected.lipFinish = BeautyLipFinish::matte;
    expected.lipGloss = 0.05;
    expected.blush = 0.24;
    expected.blushColor = QStringLiteral("DF8291");
    expected.highlighter = 0.2;
    expected.contour = 0.22;
    expected.noseShadow = 0.18;
    EXPECT_EQ(r, expected);
    EXPECT_EQ(r.smoothing, 0.45);
    EXPECT_EQ(r.irisColor, 0);

    BeautySettings disabled = natural;
    disabled.disabledFeatures = {QStringLiteral("lipstick"), QStringLiteral("smoothing"), QStringLiteral("irisColor")};
    disabled.faceLooks = {QStringLiteral("Mộc")};
    for (const BeautyMakeupLook &look : BeautyMakeupLook::looks()) {
        const BeautySettings applied = look.applied(disabled);
        EXPECT_EQ(applied.disabledFeatures, QSet<QString>{QStringLiteral("smoothing")});
        EXPECT_TRUE(applied.faceLooks.isEmpty());
        EXPECT_TRUE(look.matches(applied)) << look.name.toStdString();
    }
}

TEST(BeautyMakeupLooks, MatchesIsExact)
{
    const QList<BeautyMakeupLook> looks = BeautyMakeupLook::looks();
    EXPECT_TRUE(looks[0].matches(BeautySettings()));
    EXPECT_FALSE(looks[0].matches(BeautySettings::natural()));

    const BeautySettings worn = looks[1].applied(BeautySettings::glow());
    ASSERT_TRUE(looks[1].matches(worn));
    BeautySettings off = worn;
    off.lipstick += 0.001;
    EXPECT_FALSE(looks[1].matches(off));
    off = worn;
    off.faceLooks = {QString()};
    EXPECT_FALSE(looks[1].matches(off));
    off = worn;
    off.setEnabled(F::eyeliner, false);
    EXPECT_FALSE(looks[1].matches(off));

    auto firstMatch = [&](const BeautySettings &s) -> QString {
        for (const BeautyMakeupLook &l : looks) {
            if (l.matches(s))
                return l.name;
        }
        return QString();
    };
    EXPECT_EQ(firstMatch(BeautySettings()), QStringLiteral("Mộc"));
    EXPECT_EQ(firstMatch(BeautySettings::glow()), QString());
    EXPECT_EQ(firstMatch(BeautySettings::korean()), QString());
    EXPECT_EQ(firstMatch(BeautySettings::party()), QString());
}

TEST(BeautyEnums, TitlesAndDetails)
{
    EXPECT_EQ(BeautyLashStyle::allCases().size(), 4);
    EXPECT_EQ(BeautyLashStyle(BeautyLashStyle::long_).rawValue(), QStringLiteral("long"));
    EXPECT_EQ(BeautyLashStyle(BeautyLashStyle::catEye).title(), QStringLiteral("Đuôi dài"));
    EXPECT_EQ(BeautyLipFinish(BeautyLipFinish::ombre).detail(), QStringLiteral("Đậm giữa môi, nhạt dần ra viền"));
    EXPECT_EQ(toJsonValue(BeautyLipFinish(BeautyLipFinish::matte)), QJsonValue(QStringLiteral("matte")));
}

} // namespace
