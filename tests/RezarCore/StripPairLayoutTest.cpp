#include "RezarCore/StripPairLayout.h"

#include "support/CommaLocale.h"

#include <gtest/gtest.h>

namespace {

struct LayoutCase {
    Paper::Value sheet;
    StripPairSizing::Value sizing;
    QRectF left, right;
    QList<double> cuts;
    const char *descriptionStart;
};

class StripPairLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(StripPairLayouts, PlacesStripsCutsAndWords)
{
    const LayoutCase c = GetParam();
    const StripPairLayout layout(c.sheet, c.sizing);
    ASSERT_EQ(layout.strips.size(), 2);
    EXPECT_EQ(layout.sheet, Paper(c.sheet));
    for (const auto &[got, want] : {std::pair{layout.strips[0], c.left}, std::pair{layout.strips[1], c.right}}) {
        EXPECT_NEAR(got.x(), want.x(), 0.01);
        EXPECT_NEAR(got.y(), want.y(), 0.01);
        EXPECT_NEAR(got.width(), want.width(), 0.01);
        EXPECT_NEAR(got.height(), want.height(), 0.01);
    }
    const QList<double> cuts = layout.cutPositions();
    ASSERT_EQ(cuts.size(), c.cuts.size());
    for (qsizetype i = 0; i < cuts.size(); ++i)
        EXPECT_NEAR(cuts[i], c.cuts[i], 0.01);
    EXPECT_TRUE(layout.cuttingDescription().startsWith(QString::fromUtf8(c.descriptionStart)))
        << layout.cuttingDescription().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, StripPairLayouts, ::testing::Values(
    LayoutCase{Paper::postcard, StripPairSizing::fillHeight, {0, 0, 600, 1800}, {600, 0, 600, 1800}, {600},
               "Hai dải 5.1 × 15.2 cm sát nhau, phủ kín tờ. Cắt một đường dọc chính giữa là được hai dải."},
    LayoutCase{Paper::postcard, StripPairSizing::actualSize, {0, 0, 600, 1800}, {600, 0, 600, 1800}, {600},
               "Hai dải 5.1 × 15.2 cm sát nhau, phủ kín tờ."},
    LayoutCase{Paper::photo13x18, StripPairSizing::fillHeight, {0, 0, 700, 2100}, {700, 0, 700, 2100}, {700, 1400},
               "Hai dải 5.9 × 17.8 cm chạy hết chiều dài giấy, sát mép trái. Chỉ cắt 2 đường dọc: giữa hai dải và "
               "bỏ phần giấy dư khoảng 8.5 mm ở mép phải. Không cần cắt đầu/cuối hoặc mép trái."},
    LayoutCase{Paper::photo13x18, StripPairSizing::actualSize, {150, 150, 600, 1800}, {750, 150, 600, 1800},
               {150, 750, 1350},
               "Hai dải 5.1 × 15.3 cm giữ kích thước gốc. Cắt giữa, xén lề hai bên và đầu/cuối. Dùng khi cần dải "
               "chuẩn 2 × 6 inch cho dao cắt hoặc bao ảnh."},
    // The height limits the scale on 100 × 148 mm: 1748 / 1800.
    LayoutCase{Paper::postcard100x148, StripPairSizing::fillHeight, {0, 0, 582.67, 1748}, {582.67, 0, 582.67, 1748},
               {582.67, 1165.33}, "Hai dải 4.9 × 14.8 cm chạy hết chiều dài giấy, sát mép trái. Chỉ cắt 2 đường dọc: "
               "giữa hai dải và bỏ phần giấy dư khoảng 1.3 mm"},
    LayoutCase{Paper::postcard100x148, StripPairSizing::actualSize, {7.83, 0, 582.67, 1748}, {590.5, 0, 582.67, 1748},
               {7.83, 590.5, 1173.17}, "Hai dải 4.9 × 14.8 cm chạy hết chiều dài giấy"},
    // The strip paper itself as the sheet: the width limits the scale to 0.5.
    LayoutCase{Paper::strip, StripPairSizing::fillHeight, {0, 450, 300, 900}, {300, 450, 300, 900}, {300},
               "Hai dải 2.5 × 7.6 cm giữ kích thước gốc."},
    LayoutCase{Paper::square15x15, StripPairSizing::fillHeight, {0, 0, 600, 1800}, {600, 0, 600, 1800}, {600, 1200},
               "Hai dải 5.1 × 15.2 cm chạy hết chiều dài giấy, sát mép trái. Chỉ cắt 2 đường dọc: giữa hai dải và "
               "bỏ phần giấy dư khoảng 50.7 mm ở mép phải."}));

TEST(StripPairLayout, Margins)
{
    const StripPairLayout actual(Paper::photo13x18, StripPairSizing::actualSize);
    EXPECT_DOUBLE_EQ(actual.sideMargin(), 150);
    EXPECT_DOUBLE_EQ(actual.endMargin(), 150);
    EXPECT_DOUBLE_EQ(actual.trailingMargin(), 150);
    const StripPairLayout fill(Paper::photo13x18, StripPairSizing::fillHeight);
    EXPECT_DOUBLE_EQ(fill.sideMargin(), 0);
    EXPECT_DOUBLE_EQ(fill.endMargin(), 0);
    EXPECT_DOUBLE_EQ(fill.trailingMargin(), 100);
}

TEST(StripPairLayout, DescriptionIgnoresTheLocale)
{
    const QString before = StripPairLayout(Paper::photo13x18, StripPairSizing::fillHeight).cuttingDescription();
    CommaLocale comma;
    ASSERT_TRUE(comma.active()) << "no comma-decimal locale is installed (scripts/install-deps makes them)";
    EXPECT_EQ(StripPairLayout(Paper::photo13x18, StripPairSizing::fillHeight).cuttingDescription(), before);
    EXPECT_TRUE(before.contains(QStringLiteral("8.5 mm")));
}

TEST(StripPairSizing, DecodesOnlyExactRawValues)
{
    EXPECT_EQ(StripPairSizing::fromRawValue(u"actualSize"), StripPairSizing(StripPairSizing::actualSize));
    EXPECT_EQ(StripPairSizing::fromRawValue(u"ActualSize"), std::nullopt);
    EXPECT_EQ(StripPairSizing::fromRawValue(u"fillheight"), std::nullopt);
}

} // namespace
