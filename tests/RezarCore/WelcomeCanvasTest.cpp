#include "RezarCore/WelcomeCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using K = WelcomeElementKind;
constexpr double inf = std::numeric_limits<double>::infinity();

struct GeometryCase {
    K::Value kind;
    double x, y, width, height;
    double ex, ey, ew, eh;
};

class ElementGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(ElementGeometry, Normalised)
{
    const GeometryCase c = GetParam();
    const WelcomeCanvasElement e = WelcomeCanvasElement(c.kind, c.x, c.y, c.width, c.height).normalized();
    // Limits such as 1 − width are computed, so compare within rounding.
    EXPECT_NEAR(e.x, c.ex, 1e-12);
    EXPECT_NEAR(e.y, c.ey, 1e-12);
    EXPECT_NEAR(e.width, c.ew, 1e-12);
    EXPECT_NEAR(e.height, c.eh, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Table, ElementGeometry, ::testing::Values(
    GeometryCase{K::text, 0.1, 0.2, 0.01, 0.1, 0.1, 0.2, 0.04, 0.1},
    GeometryCase{K::startButton, 0.1, 0.2, 0.1, 0.03, 0.1, 0.2, 0.2, 0.065},
    GeometryCase{K::text, 0.9, 0.2, 0.4, 0.1, 0.6, 0.2, 0.4, 0.1},
    GeometryCase{K::text, -0.2, 0.2, 0.4, 0.1, 0, 0.2, 0.4, 0.1},
    GeometryCase{K::title, 0.1, 0, 0.4, 0.1, 0.1, 0.11, 0.4, 0.1},
    GeometryCase{K::logo, 0.1, 0, 0.4, 0.1, 0.1, 0.02, 0.4, 0.1},
    GeometryCase{K::text, 0.1, 0.9, 0.4, 0.5, 0.1, 0.44, 0.4, 0.5},
    GeometryCase{K::hint, 0.1, 0.05, 0.4, 0.83, 0.1, 0.11, 0.4, 0.83},
    GeometryCase{K::hint, 0.1, 0.7, 0.4, 0.83, 0.1, 0.11, 0.4, 0.83},
    GeometryCase{K::text, 0.1, 0.2, 3, 2, 0.06, 0.11, 0.94, 0.83},
    GeometryCase{K::text, NAN, inf, NAN, -inf, 0.3, 0.4, 0.4, 0.1},
    GeometryCase{K::logo, NAN, NAN, inf, NAN, 0.3, 0.04, 0.4, 0.1}));

TEST(WelcomeCanvasElement, NormalisesTheOtherFields)
{
    WelcomeCanvasElement e(K::text, 0.1, 0.2, 0.3, 0.1, 5);
    e.opacity = 0;
    EXPECT_EQ(e.normalized().fontSize, 10);
    EXPECT_EQ(e.normalized().opacity, 0.1);
    e.fontSize = 500;
    e.opacity = NAN;
    EXPECT_EQ(e.normalized().fontSize, 160);
    EXPECT_EQ(e.normalized().opacity, 1);

    WelcomeCanvasElement start(K::startButton, 0.3, 0.6, 0.3, 0.1);
    start.opacity = 0.3;
    start.hidden = true;
    EXPECT_EQ(start.normalized().opacity, 0.6);
    EXPECT_FALSE(start.normalized().hidden);
    WelcomeCanvasElement hint(K::hint, 0.3, 0.6, 0.3, 0.1);
    hint.hidden = true;
    hint.locked = true;
    EXPECT_TRUE(hint.normalized().hidden);
    EXPECT_TRUE(hint.normalized().locked);

    e.text = QString(2500, QLatin1Char('a'));
    EXPECT_EQ(e.normalized().text.size(), 2000);
    // Emoji (one with a skin-tone modifier, one family sequence) count as one character each.
    const QString family = QStringLiteral("👨‍👩‍👧");
    const QString wave = QStringLiteral("👋🏽");
    QString emoji;
    for (int i = 0; i < 2500; ++i)
        emoji += (i % 2) ? family : wave;
    e.text = emoji;
    const QString cut = e.normalized().text;
    EXPECT_EQ(cut.size(), 1000 * family.size() + 1000 * wave.size());
    EXPECT_TRUE(emoji.startsWith(cut));

    e.color = QStringLiteral("#cf5839");
    e.fill = QStringLiteral("12345G");
    EXPECT_EQ(e.normalized().color, QStringLiteral("CF5839"));
    EXPECT_EQ(e.normalized().fill, QStringLiteral("CF5839"));
    e.color = QStringLiteral("white");
    e.fill.clear();
    EXPECT_EQ(e.normalized().color, QStringLiteral("FFFFFF"));
    EXPECT_EQ(e.normalized().fill, QString());
}

TEST(WelcomeCanvasElement, Hex)
{
    const QString fb = QStringLiteral("FB0000");
    const std::pair<const char *, const char *> cases[] = {
        {"#cf5839", "CF5839"}, {" a1b2c3 ", "A1B2C3"}, {"##12ab34# ", "12AB34"}, {"cf583", "FB0000"},
        {"red", "FB0000"},     {"\tcf5839", "FB0000"}, {"cf 5839", "FB0000"},   {"", "FB0000"},
        {"0xcf5839", "FB0000"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(WelcomeCanvasElement::hex(QString::fromUtf8(in), fb), QString::fromUtf8(out)) << in;
}

TEST(WelcomeCanvasElement, MovedSnapsStrictlyToTheCentre)
{
    const WelcomeCanvasElement near(K::text, 0.335, 0.2, 0.32, 0.1);
    EXPECT_DOUBLE_EQ(near.moved(0, 0, true).x, 0.34);
    EXPECT_DOUBLE_EQ(near.moved(0, 0, false).x, 0.335);
    EXPECT_DOUBLE_EQ(WelcomeCanvasElement(K::text, 0.32, 0.2, 0.32, 0.1).moved(0, 0, true).x, 0.32);
    // Vertical snap uses the height; a move is normalised.
    const WelcomeCanvasElement e(K::text, 0.1, 0.4, 0.2, 0.2);
    EXPECT_DOUBLE_EQ(e.moved(0, 0.005, true).y, 0.4);
    EXPECT_DOUBLE_EQ(e.moved(-1, 0, true).x, 0);
    EXPECT_DOUBLE_EQ(e.moved(0, 5, false).y, 0.74);
}

TEST(WelcomeCanvasLayout, ElementRules)
{
    const WelcomeCanvasLayout standard = WelcomeCanvasLayout::standard(true);

    // 45 elements: only the first 40 are looked at; the start button is the 41st, so the
    // 40th gives way to the standard start button at the end.
    QList<WelcomeCanvasElement> many;
    for (int i = 0; i < 40; ++i)
        many.append(WelcomeCanvasElement(K::text, 0.1, 0.2, 0.2, 0.1));
    many.append(WelcomeCanvasElement(K::startButton, 0.1, 0.2, 0.3, 0.1));
    for (int i = 0; i < 4; ++i)
        many.append(WelcomeCanvasElement(K::hint, 0.1, 0.2, 0.2, 0.1));
    const WelcomeCanvasLayout cut = WelcomeCanvasLayout(many).normalized();
    ASSERT_EQ(cut.elements.size(), 40);
    EXPECT_EQ(cut.elements[38].id, many[38].id);
    EXPECT_EQ(cut.elements[39].kind, K::startButton);
    EXPECT_NE(cut.elements[39].id, many[40].id);
    EXPECT_DOUBLE_EQ(cut.elements[39].x, 0.34);
    EXPECT_DOUBLE_EQ(cut.elements[39].y, 0.64);

    // Duplicate ids and second start buttons are dropped; order is kept.
    WelcomeCanvasElement a(K::title, 0.1, 0.2, 0.2, 0.1);
    WelcomeCanvasElement copy(K::hint, 0.5, 0.5, 0.2, 0.1);
    copy.id = a.id;
    WelcomeCanvasElement start1(K::startButton, 0.1, 0.5, 0.3, 0.1);
    WelcomeCanvasElement start2(K::startButton, 0.5, 0.5, 0.3, 0.1);
    WelcomeCanvasElement b(K::text, 0.1, 0.3, 0.2, 0.1);
    const WelcomeCanvasLayout cleaned = WelcomeCanvasLayout({a, copy, start1, start2, b}).normalized();
    ASSERT_EQ(cleaned.elements.size(), 3);
    EXPECT_EQ(cleaned.elements[0], a.normalized());
    EXPECT_EQ(cleaned.elements[1].id, start1.id);
    EXPECT_EQ(cleaned.elements[2].id, b.id);

    // No start button: the standard one is appended last.
    const WelcomeCanvasLayout added = WelcomeCanvasLayout({a}).normalized();
    ASSERT_EQ(added.elements.size(), 2);
    EXPECT_EQ(added.elements[1].kind, K::startButton);
    EXPECT_TRUE(added.elements[1].bold);
    EXPECT_EQ(added.elements[1].fontSize, 24);
    EXPECT_EQ(standard.normalized(), standard);
}

TEST(WelcomeCanvasLayout, SizeAndDimming)
{
    struct Case {
        double width, height, dimming, ew, eh, ed;
    };
    for (const Case &c : {Case{500, 600, 0.9, 600, 600, 0.85}, Case{3000, inf, -1, 2400, 800, 0},
                          Case{NAN, 2400, NAN, 1200, 2400, 0.54}, Case{1000, 700, 0.3, 1000, 700, 0.3}}) {
        WelcomeCanvasLayout l = WelcomeCanvasLayout::standard(false);
        l.width = c.width;
        l.height = c.height;
        l.dimming = c.dimming;
        const WelcomeCanvasLayout n = l.normalized();
        EXPECT_EQ(n.width, c.ew);
        EXPECT_EQ(n.height, c.eh);
        EXPECT_EQ(n.dimming, c.ed);
    }
}

TEST(WelcomeCanvasLayout, Standard)
{
    for (bool showModes : {true, false}) {
        const WelcomeCanvasLayout l = WelcomeCanvasLayout::standard(showModes);
        ASSERT_EQ(l.elements.size(), 8);
        EXPECT_EQ(l.width, 1200);
        EXPECT_EQ(l.height, 800);
        EXPECT_EQ(l.dimming, 0.54);
        const double s = showModes ? 0.7 : 0.64;
        EXPECT_EQ(l.elements[4].kind, K::modes);
        EXPECT_DOUBLE_EQ(l.elements[5].y, s);
        EXPECT_DOUBLE_EQ(l.elements[6].y, s + 0.11);
        EXPECT_DOUBLE_EQ(l.elements[7].y, s + 0.17);
        EXPECT_EQ(l.elements[2].fontSize, 72);
        EXPECT_TRUE(l.elements[2].bold);
        for (const WelcomeCanvasElement &e : l.elements)
            EXPECT_EQ(e.normalized(), e) << e.kind.rawValue().toStdString();
    }
    EXPECT_NE(WelcomeCanvasLayout::standard(true).elements[0].id, WelcomeCanvasLayout::standard(true).elements[0].id);
}

TEST(WelcomeCanvasLayout, StrictJson)
{
    const WelcomeCanvasLayout l = WelcomeCanvasLayout::standard(true);
    const QJsonObject object = toJsonValue(l).toObject();
    EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("dimming"), QStringLiteral("elements"),
                                          QStringLiteral("height"), QStringLiteral("width")}));
    const QJsonObject element = object.value(QStringLiteral("elements")).toArray().first().toObject();
    EXPECT_EQ(element.size(), 15);
    EXPECT_EQ(fromJsonValue<WelcomeCanvasLayout>(object), l);

    for (const QString &key : object.keys()) {
        QJsonObject missing = object;
        missing.remove(key);
        EXPECT_THROW(fromJsonValue<WelcomeCanvasLayout>(missing), DecodingError) << key.toStdString();
    }
    for (const QString &key : element.keys()) {
        QJsonObject bad = object;
        QJsonArray elements = bad.value(QStringLiteral("elements")).toArray();
        QJsonObject e = elements.first().toObject();
        e.remove(key);
        elements[0] = e;
        bad.insert(QStringLiteral("elements"), elements);
        EXPECT_THROW(fromJsonValue<WelcomeCanvasLayout>(bad), DecodingError) << key.toStdString();
    }
    QJsonObject badKind = object;
    QJsonArray elements = badKind.value(QStringLiteral("elements")).toArray();
    QJsonObject e = elements.first().toObject();
    e.insert(QStringLiteral("kind"), QStringLiteral("banner"));
    elements[0] = e;
    badKind.insert(QStringLiteral("elements"), elements);
    EXPECT_THROW(fromJsonValue<WelcomeCanvasLayout>(badKind), DecodingError);

    // Out-of-range numbers are read as they are.
    QJsonObject wide = object;
    wide.insert(QStringLiteral("width"), 5000);
    EXPECT_EQ(fromJsonValue<WelcomeCanvasLayout>(wide).width, 5000);
}

TEST(WelcomeEnums, TitlesAndRawValues)
{
    ASSERT_EQ(K::allCases().size(), 9);
    EXPECT_EQ(WelcomeElementKind(K::startButton).displayTitle(), QStringLiteral("Nút bắt đầu"));
    EXPECT_EQ(WelcomeElementKind(K::title).displayTitle(), QStringLiteral("Lời chào chính"));
    EXPECT_EQ(WelcomeElementKind(K::albumButton).rawValue(), QStringLiteral("albumButton"));
    EXPECT_EQ(WelcomeTextAlignment::fromRawValue(u"right"), WelcomeTextAlignment(WelcomeTextAlignment::right));
    EXPECT_EQ(WelcomeTextAlignment::fromRawValue(u"leading"), std::nullopt);
}

} // namespace
