#include "RezarCore/SonyCameraProperties.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using namespace SonyCameraProperties;

TEST(SonyCameraProperties, DecodesTheShimsTextExactly)
{
    // The shim's own form: no blanks, keys in order, values zero-extended from their width.
    const QByteArray json =
        "[{\"code\":261,\"key\":\"mode\",\"type\":4098,\"current\":1,\"writable\":true,\"values\":[1,2,3,4]},"
        "{\"code\":259,\"key\":\"shutter\",\"type\":6,\"current\":65786,\"writable\":true,\"values\":[]},"
        "{\"code\":257,\"key\":\"exposure\",\"type\":8194,\"current\":64536,\"writable\":true,\"values\":[64536,0,300]},"
        "{\"code\":9,\"key\":\"focus\",\"type\":8,\"current\":18446744073709551615,\"writable\":false,\"values\":[18446744073709551614]}]";
    const QList<CameraProperty> props = decode(json);
    ASSERT_EQ(props.size(), 4);

    EXPECT_EQ(props[0].key, u"mode");
    EXPECT_EQ(props[0].code, 261u);
    EXPECT_EQ(props[0].label, u"Chế độ chụp");
    EXPECT_EQ(props[0].current, u"M · Chỉnh tay");
    EXPECT_FALSE(props[0].readOnly);
    ASSERT_EQ(props[0].choices.size(), 4);
    EXPECT_EQ(props[0].choices[2], (CameraChoice{3, QStringLiteral("A · Ưu tiên khẩu")}));

    // Writable but with no values to choose: read-only, 1/250.
    EXPECT_EQ(props[1].label, u"Tốc độ màn trập");
    EXPECT_EQ(props[1].current, u"1/250");
    EXPECT_TRUE(props[1].readOnly);
    EXPECT_TRUE(props[1].choices.isEmpty());

    EXPECT_EQ(props[2].current, u"-1.0 EV");
    EXPECT_EQ(props[2].currentValue, 64536);
    EXPECT_EQ(props[2].choices[1].title, u"±0 EV");
    EXPECT_EQ(props[2].choices[2].title, u"+0.3 EV");

    // A key outside the table: its own label, plain decimals, and the full 64 bits kept.
    EXPECT_EQ(props[3].label, u"focus");
    EXPECT_EQ(props[3].current, u"18446744073709551615");
    EXPECT_EQ(props[3].currentValue, -1);
    EXPECT_TRUE(props[3].readOnly);
    EXPECT_EQ(props[3].choices[0].index, -2);
    EXPECT_EQ(props[3].choices[0].title, u"18446744073709551614");
}

TEST(SonyCameraProperties, AcceptsAnyLayoutAndKeyOrderAndIgnoresExtraKeys)
{
    const QString json = QStringLiteral(
        " [ {\n \"values\" : [ 400 , 16777215 ] , \"writable\":false, \"extra\": {\"a\":[1,2,{\"b\":null}]},"
        " \"current\": 400, \"type\": 6, \"key\": \"iso\", \"code\": 260 } ]\n");
    const QList<CameraProperty> props = decode(json);
    ASSERT_EQ(props.size(), 1);
    EXPECT_EQ(props[0].current, u"ISO 400");
    EXPECT_EQ(props[0].choices[1].title, u"ISO AUTO");
    EXPECT_TRUE(props[0].readOnly);
    EXPECT_TRUE(decode(QStringLiteral("[]")).isEmpty());
}

TEST(SonyCameraProperties, OneBadObjectEmptiesTheWholeResult)
{
    const QString good = QStringLiteral("{\"code\":1,\"key\":\"iso\",\"type\":6,\"current\":1,\"writable\":true,\"values\":[1]}");
    const QStringList bad = {
        QStringLiteral("{\"code\":1,\"key\":\"iso\",\"type\":6,\"current\":1,\"values\":[1]}"),          // no writable
        QStringLiteral("{\"code\":1,\"key\":\"iso\",\"type\":6,\"current\":1,\"writable\":1,\"values\":[1]}"),
        QStringLiteral("{\"code\":4294967296,\"key\":\"iso\",\"type\":6,\"current\":1,\"writable\":true,\"values\":[]}"),
        QStringLiteral("{\"code\":1,\"key\":\"iso\",\"type\":6,\"current\":18446744073709551616,\"writable\":true,\"values\":[]}"),
        QStringLiteral("{\"code\":1,\"key\":\"iso\",\"type\":6,\"current\":-1,\"writable\":true,\"values\":[]}"),
        QStringLiteral("{\"code\":1,\"key\":\"iso\",\"type\":6,\"current\":1.5,\"writable\":true,\"values\":[]}"),
        QStringLiteral("{\"code\":1,\"key\":\"iso\",\"type\":6,\"current\":1e3,\"writable\":true,\"values\":[]}"),
        QStringLiteral("{\"code\":1,\"key\":\"iso\",\"type\":6,\"current\":1,\"current\":\"x\",\"writable\":true,\"values\":[]}"),
        QStringLiteral("{\"code\":1,\"key\":7,\"type\":6,\"current\":1,\"writable\":true,\"values\":[]}"),
        QStringLiteral("{\"code\":1,\"key\":\"iso\",\"type\":6,\"current\":1,\"writable\":true,\"values\":[\"1\"]}"),
        QStringLiteral("{\"code\":1,\"key\":\"iso\",\"type\":6,\"current\":1,\"writable\":true,\"values\":{}}"),
        QStringLiteral("7"),
    };
    ASSERT_EQ(decode(QLatin1Char('[') + good + QLatin1Char(']')).size(), 1);
    for (const QString &object : bad)
        EXPECT_TRUE(decode(QLatin1Char('[') + good + QLatin1Char(',') + object + QLatin1Char(']')).isEmpty())
            << object.toStdString();
    for (const char *text : {"", "{}", "[", "[1,]", "[" /* cut */, "[] []", "null", "\"[]\""})
        EXPECT_TRUE(decode(QByteArray(text)).isEmpty()) << text;
    EXPECT_TRUE(decode(QLatin1Char('[') + good).isEmpty());

    // A repeated key: the last one counts. Nesting deeper than 64 levels is refused.
    const QString repeated = QStringLiteral(
        "[{\"code\":1,\"key\":\"iso\",\"type\":6,\"current\":\"x\",\"current\":800,\"writable\":true,\"values\":[]}]");
    ASSERT_EQ(decode(repeated).size(), 1);
    EXPECT_EQ(decode(repeated)[0].current, u"ISO 800");
    const auto nested = [&](int depth) {
        return QStringLiteral("[{\"code\":1,\"key\":\"iso\",\"type\":6,\"current\":1,\"writable\":true,\"values\":[],")
            + QStringLiteral("\"extra\":") + QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']'))
            + QStringLiteral("}]");
    };
    EXPECT_EQ(decode(nested(60)).size(), 1);
    EXPECT_TRUE(decode(nested(70)).isEmpty());
}

TEST(SonyCameraProperties, LabelsAndTitles)
{
    struct Case { const char *key; std::uint64_t value; const char16_t *title; };
    const Case cases[] = {
        {"fnumber", 280, u"f/2.8"},
        {"fnumber", 1600, u"f/16.0"},
        {"iso", 0xFFFFFF, u"ISO AUTO"},
        {"iso", 0x1FFFFFF, u"ISO AUTO"},
        {"iso", 400, u"ISO 400"},
        {"iso", 0x1000190, u"ISO 400"},
        {"exposure", 0xFC18, u"-1.0 EV"},
        {"exposure", 0, u"±0 EV"},
        {"exposure", 0x10000, u"±0 EV"},
        {"exposure", 300, u"+0.3 EV"},
        {"shutter", 0, u"Bulb"},
        {"shutter", 0xFFFF, u"Bulb"},
        {"shutter", 0x10000, u"Bulb"},
        {"shutter", (1u << 16) | 250, u"1/250"},
        {"shutter", (25u << 16) | 10, u"2.5\""},
        {"shutter", (30u << 16) | 1, u"30\""},
        {"whitebalance", 0x0000, u"Tự động (AWB)"},
        {"whitebalance", 0x0104, u"Tùy chỉnh"},
        {"whitebalance", 0x0050, u"Giá trị 0x0050"},
        {"whitebalance", 0x12345, u"Giá trị 0x12345"},
        {"mode", 0x8053, u"Video · M"},
        {"mode", 0x0010, u"Chế độ 0x0010"},
        {"focus", 12345, u"12345"},
    };
    // Titles never follow the process locale.
    std::setlocale(LC_ALL, "vi_VN.UTF-8");
    for (const Case &c : cases)
        EXPECT_EQ(title(QString::fromLatin1(c.key), c.value), QString::fromUtf16(c.title)) << c.key << " " << c.value;
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(label(QStringLiteral("whitebalance")), u"Cân bằng trắng");
    EXPECT_EQ(label(QStringLiteral("exposure")), u"Bù sáng");
    EXPECT_EQ(label(QStringLiteral("ISO")), u"ISO");
    EXPECT_EQ(label(QStringLiteral("Mode")), u"Mode");
}

} // namespace
