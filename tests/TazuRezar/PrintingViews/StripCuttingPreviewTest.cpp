/*
 * Checks the card that shows where a sheet with two photo strips is cut. The first test goes
 * through a table of sheet and sizing pairs and compares the drawing's size, the cut positions,
 * the hint and the visible labels with expected values in the drawing's own points. The second
 * grabs the card as an image and finds the dashed line by its pixels, then changes sheet and
 * sizing on the live card to see that it follows.
 */
#include "PrintingViews/StripCuttingPreview.h"

#include "support/Screenshot.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// isVisibleTo() asks whether a label would show if the card did, so hidden labels are left out
// even when the card itself is not on screen.
QStringList labelTexts(const QWidget &card)
{
    QStringList texts;
    for (const QLabel *label : card.findChildren<QLabel *>())
        if (label->isVisibleTo(&card))
            texts.append(label->text());
    return texts;
}

TEST(StripCuttingPreview, CardsOfTheThreeLayouts)
{
    struct Case {
        Paper::Value sheet;
        StripPairSizing::Value sizing;
        QSizeF drawing;
        QList<double> vertical, horizontal;
        bool hint;
        const char *screenshot;
    };
    // Filling the height makes each strip a third as wide as it is long: 168 / 3 = 56, so the cuts
    // fall at 56 and 112 and 8 points remain. At actual size the strips run from 12 to 60 and from
    // 60 to 108, 48 wide, and from 12 to 156, 144 long.
    const Case cases[] = {
        {Paper::postcard, StripPairSizing::fillHeight, {120, 180}, {60}, {}, false, "Printing/cutting-postcard"},
        {Paper::photo13x18, StripPairSizing::fillHeight, {120, 168}, {56, 112}, {}, true, "Printing/cutting-13x18-fill"},
        {Paper::photo13x18, StripPairSizing::actualSize, {120, 168}, {12, 60, 108}, {12, 156}, false,
         "Printing/cutting-13x18-actual"},
    };
    for (const Case &c : cases) {
        StripCuttingPreview card(c.sheet, c.sizing);
        card.resize(460, 220);
        EXPECT_EQ(card.drawingSize(), c.drawing);
        const QList<double> vertical = card.verticalCuts(), horizontal = card.horizontalCuts();
        ASSERT_EQ(vertical.size(), c.vertical.size());
        for (qsizetype i = 0; i < vertical.size(); ++i)
            EXPECT_NEAR(vertical[i], c.vertical[i], 0.01);
        ASSERT_EQ(horizontal.size(), c.horizontal.size());
        for (qsizetype i = 0; i < horizontal.size(); ++i)
            EXPECT_NEAR(horizontal[i], c.horizontal[i], 0.01);
        EXPECT_EQ(card.showsFullLengthHint(), c.hint);
        const QString path = Screenshot::save(&card, QString::fromUtf8(c.screenshot));
        EXPECT_FALSE(path.isEmpty());
        const QStringList texts = labelTexts(card);
        EXPECT_TRUE(texts.contains(QStringLiteral("Sơ đồ cắt · ") + Paper(c.sheet).shortTitle()));
        EXPECT_TRUE(texts.contains(StripPairLayout(c.sheet, c.sizing).cuttingDescription()));
        EXPECT_EQ(texts.contains(QStringLiteral("Bật in tràn lề và để Thu lề = 0 để ảnh chạy hết chiều dài tờ.")), c.hint);
    }
}

TEST(StripCuttingPreview, DrawsDashedCutsWhereTheLayoutCuts)
{
    StripCuttingPreview card(Paper::postcard, StripPairSizing::fillHeight);
    card.resize(460, 220);
    const QImage image = Screenshot::grab(&card);
    // The drawing sits 14 points in; along the middle cut at 60 points the dashes alternate
    // with the strips' colour, beside it the colour is even.
    const int y0 = (image.height() - 180) / 2;
    // Counts brightness jumps of more than 12 between neighbouring pixels down 60 rows of column
    // x.
    auto dashes = [&](int x) {
        int changes = 0;
        for (int y = y0 + 5; y < y0 + 65; ++y) // above the strips' labels
            changes += std::abs(qGray(image.pixel(x, y)) - qGray(image.pixel(x, y + 1))) > 12;
        return changes;
    };
    // The line may land a pixel to either side of 60, so the best of three columns counts.
    EXPECT_GT(std::max({dashes(14 + 59), dashes(14 + 60), dashes(14 + 61)}), 10);
    EXPECT_LT(dashes(14 + 30), 3);
    EXPECT_LT(dashes(14 + 90), 3);

    // Changing an input redraws the card with the new layout.
    card.setSheet(Paper::photo13x18);
    card.setSizing(StripPairSizing::actualSize);
    EXPECT_EQ(card.verticalCuts().size(), 3);
    EXPECT_EQ(card.horizontalCuts().size(), 2);
    EXPECT_FALSE(card.showsFullLengthHint());
    EXPECT_TRUE(labelTexts(card).contains(StripPairLayout(Paper::photo13x18, StripPairSizing::actualSize).cuttingDescription()));
}

} // namespace
