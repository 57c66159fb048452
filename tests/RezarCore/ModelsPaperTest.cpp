#include "RezarCore/ModelsPaper.h"

#include <gtest/gtest.h>

namespace {

Paper readPaper(const QJsonValue &v)
{
    return fromJsonValue<Paper>(v);
}

TEST(Paper, EveryRawValueRoundTrips)
{
    ASSERT_EQ(Paper::allCases().size(), 20);
    for (Paper p : Paper::allCases()) {
        const QJsonValue written = toJsonValue(p);
        EXPECT_EQ(written.toString(), p.rawValue());
        EXPECT_EQ(readPaper(written), p) << p.rawValue().toStdString();
        EXPECT_EQ(Paper::fromRawValue(p.rawValue()), p);
        EXPECT_EQ(p.id(), p.rawValue());
    }
}

struct AliasCase {
    const char *text;
    Paper::Value expected;
};

class PaperAliases : public ::testing::TestWithParam<AliasCase> {};

TEST_P(PaperAliases, ReadsTolerantly)
{
    const AliasCase c = GetParam();
    EXPECT_EQ(readPaper(QString::fromUtf8(c.text)).rawValue(), Paper(c.expected).rawValue()) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, PaperAliases, ::testing::Values(
    AliasCase{"4x6", Paper::postcard}, AliasCase{"4R", Paper::postcard}, AliasCase{"10X15", Paper::postcard},
    AliasCase{"Postcard", Paper::postcard}, AliasCase{"A4", Paper::a4}, AliasCase{"HAGAKI", Paper::postcard100x148},
    AliasCase{"S8R", Paper::photo20x30}, AliasCase{"card", Paper::miniCard}, AliasCase{"cardsize", Paper::card54x86},
    AliasCase{"card54x86", Paper::card54x86}, AliasCase{"CARD54X86", Paper::card54x86},
    AliasCase{"3.5x5", Paper::photo9x13}, AliasCase{"3,5x5", Paper::postcard},
    AliasCase{" 4x6", Paper::postcard}, AliasCase{"4 x 6", Paper::postcard}, AliasCase{"2 × 6", Paper::postcard},
    AliasCase{"2x6", Paper::strip}, AliasCase{"3x8", Paper::stripWide}, AliasCase{"wallet", Paper::miniWallet},
    AliasCase{"2x3", Paper::miniWallet}, AliasCase{"lsize", Paper::photo89x119}, AliasCase{"selphyc", Paper::card54x86},
    AliasCase{"5.4x8.6", Paper::card54x86}, AliasCase{"selphyp", Paper::postcard100x148}, AliasCase{"5x7", Paper::photo13x18},
    AliasCase{"6r", Paper::photo15x20}, AliasCase{"8x10", Paper::photo20x25}, AliasCase{"4x4", Paper::square10x10},
    AliasCase{"5x5", Paper::square12x12}, AliasCase{"6x6", Paper::square15x15}, AliasCase{"stripwide", Paper::stripWide},
    AliasCase{"", Paper::postcard}, AliasCase{"letter", Paper::postcard}, AliasCase{"CUSTOM", Paper::custom}));

TEST(Paper, NonStringFails)
{
    EXPECT_THROW(readPaper(QJsonValue(4)), DecodingError);
    EXPECT_THROW(readPaper(QJsonValue(QJsonValue::Null)), DecodingError);
    EXPECT_THROW(readPaper(QJsonObject()), DecodingError);
}

TEST(Paper, SizeTables)
{
    EXPECT_EQ(Paper(Paper::custom).width(), 1200);
    EXPECT_EQ(Paper(Paper::custom).height(), 1800);
    EXPECT_EQ(Paper(Paper::custom).mmSize(), (SizeF{102, 152}));
    EXPECT_EQ(Paper(Paper::custom).printSizePoints(), (SizeF{288, 432}));
    EXPECT_EQ(Paper(Paper::strip).width(), 600);
    EXPECT_EQ(Paper(Paper::strip).mmSize().width, 51);
    EXPECT_EQ(Paper(Paper::miniWallet).width(), 708);
    EXPECT_EQ(Paper(Paper::photo13x18).printSizePoints().height, 504.4);
    for (Paper p : Paper::allCases()) {
        EXPECT_EQ(p.isStrip(), p == Paper::strip || p == Paper::stripWide);
        EXPECT_LE(p.width(), p.height());
    }
}

TEST(Paper, Texts)
{
    EXPECT_EQ(Paper(Paper::card54x86).title(), QStringLiteral("Thẻ 5,4 × 8,6 cm (SELPHY khổ C)"));
    EXPECT_EQ(Paper(Paper::stripWide).title(), QStringLiteral("Dải 3 × 8 inch (7.5 × 20 cm)"));
    EXPECT_EQ(Paper(Paper::postcard).dimensionsDescription(),
              QStringLiteral("Chuẩn 4R / Postcard: 102 × 152 mm (1200 × 1800 px @ 300 dpi)"));
    EXPECT_EQ(Paper(Paper::a4).shortTitle(), QStringLiteral("A4"));
    EXPECT_EQ(Paper(Paper::custom).dimensionsDescription(), QStringLiteral("Khổ tùy biến tự do theo kích thước thiết kế"));
}

TEST(PaperGroup, PapersAndTitles)
{
    const auto groups = Paper::Group::allCases();
    ASSERT_EQ(groups.size(), 6);
    EXPECT_EQ(groups[0], Paper::Group::strips);
    EXPECT_EQ(groups[3], Paper::Group::mini);
    const QList<Paper> popular = Paper::Group(Paper::Group::popular).papers();
    ASSERT_EQ(popular.size(), 8);
    EXPECT_EQ(popular.first(), Paper::photo89x119);
    EXPECT_EQ(popular.last(), Paper::photo20x30);
    EXPECT_EQ(Paper::Group::fromRawValue(QStringLiteral("Tùy chỉnh tự do")), Paper::Group(Paper::Group::custom));
    EXPECT_FALSE(Paper::Group::fromRawValue(QStringLiteral("custom")).has_value());
    EXPECT_EQ(Paper::Group(Paper::Group::mini).papers(),
              (QList<Paper>{Paper::card54x86, Paper::miniWallet, Paper::miniCard}));
    int total = 0;
    for (auto g : groups)
        total += int(g.papers().size());
    EXPECT_EQ(total, 20);
}

} // namespace
