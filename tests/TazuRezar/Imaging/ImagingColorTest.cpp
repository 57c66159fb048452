#include "Imaging/ImagingColor.h"

#include <gtest/gtest.h>

#include <QtConcurrent>

namespace {

struct HexCase {
    const char16_t *text;
    quint32 value;
};

class HexColorTable : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexColorTable, ReadsTheFirstSixHexDigits)
{
    const HexCase c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(hexColorValue(text), c.value) << text.toStdString();
    const QColor color = colorFromHex(text);
    EXPECT_EQ(color.spec(), QColor::Rgb);
    EXPECT_EQ(color.red(), int((c.value >> 16) & 0xFF));
    EXPECT_EQ(color.green(), int((c.value >> 8) & 0xFF));
    EXPECT_EQ(color.blue(), int(c.value & 0xFF));
    EXPECT_EQ(color.alpha(), 255);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HexColorTable,
    ::testing::Values(HexCase{u"1A2B3C", 0x1A2B3C}, HexCase{u"#1A2B3C", 0x1A2B3C}, HexCase{u"1a2b3c", 0x1A2B3C},
                      HexCase{u"1A-2B-3C", 0x1A2B3C}, HexCase{u" 1A 2B 3C ", 0x1A2B3C}, HexCase{u"", 0xF3EDE2},
                      HexCase{u"#", 0xF3EDE2}, HexCase{u"zzz", 0xF3EDE2}, HexCase{u"none", 0x00000E},
                      HexCase{u"FFF", 0x000FFF}, HexCase{u"FFAABBCC", 0xFFAABB}, HexCase{u"0x123456", 0x012345},
                      HexCase{u"F3EDE2", 0xF3EDE2}, HexCase{u"000000", 0x000000}, HexCase{u"ffffff", 0xFFFFFF},
                      HexCase{u"ĐỎ B64C2F", 0xB64C2F}, HexCase{u"１２３", 0xF3EDE2}, HexCase{u"g1h2", 0x000012}));

// The text is walked by user-perceived characters:
// a digit carrying a combining mark, a variation selector or a keycap is one character
// that is not in "0123456789abcdefABCDEF", so it is dropped like any other.
INSTANTIATE_TEST_SUITE_P(
    Characters, HexColorTable,
    ::testing::Values(HexCase{u"1A2B3C\u0301", 0x01A2B3}, HexCase{u"a\u0301bc", 0x000BC},
                      HexCase{u"1\uFE0F\u20E3 23456", 0x023456}, HexCase{u"\u00E1", 0xF3EDE2},
                      HexCase{u"e\u0301", 0xF3EDE2}, HexCase{u"Đ12 34 56 78", 0x123456},
                      HexCase{u"\U0001F3A8 #B64C2F", 0xB64C2F}));

TEST(HexColor, ShortTextsAreNumbersNotExpanded)
{
    const QColor c = colorFromHex(u"FFF");
    EXPECT_EQ(c.red(), 0);
    EXPECT_EQ(c.green(), 15);
    EXPECT_EQ(c.blue(), 255);
}

TEST(HexColor, ColourIsOpaqueSrgbWithExactComponents)
{
    const QColor c = colorFromHex(u"FFBE46");
    EXPECT_DOUBLE_EQ(c.redF(), 1.0);
    EXPECT_FLOAT_EQ(c.greenF(), 190.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.blueF(), 70.0f / 255.0f);
    EXPECT_EQ(c.alphaF(), 1.0f);
}

TEST(HexColor, WritesTheStoredForm)
{
    EXPECT_EQ(hexFromColor(colorFromHex(u"#b64c2f")), QStringLiteral("B64C2F"));
    EXPECT_EQ(hexFromColor(QColor(0, 0, 14)), QStringLiteral("00000E"));
}

TEST(HexColor, SafeFromManyThreads)
{
    QList<int> inputs(200);
    std::iota(inputs.begin(), inputs.end(), 0);
    const QList<quint32> values = QtConcurrent::blockingMapped(inputs, [](int i) {
        return hexColorValue(QString::asprintf("#%06X", i * 4099));
    });
    for (int i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(values[i], quint32(i * 4099));
}

} // namespace
