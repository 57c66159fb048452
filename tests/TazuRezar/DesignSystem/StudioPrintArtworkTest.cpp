#include "DesignSystem/StudioPrintArtwork.h"

#include <QAccessible>
#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

TEST(StudioPrintArtwork, ExamplesAreTwoSmallPrintsMadeOnce)
{
    const QList<QImage> &first = StudioPrintArtwork::examples();
    const QList<QImage> &again = StudioPrintArtwork::examples();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(first[0].cacheKey(), again[0].cacheKey());
    // Both templates print on 2 × 6 inch strips (600 × 1800): 180 × 540 at 0.3.
    EXPECT_EQ(first[0].size(), QSize(180, 540));
    EXPECT_EQ(first[1].size(), QSize(180, 540));
    // The sample photos fill the windows: the strip's middle is not its background.
    EXPECT_NE(first[0].pixelColor(90, 150), first[0].pixelColor(5, 150));
}

TEST(StudioPrintArtwork, SideFollowsTheLimitingDimension)
{
    EXPECT_DOUBLE_EQ(StudioPrintArtwork::side(QSizeF(800, 400)), 0.83 * 400);
    EXPECT_DOUBLE_EQ(StudioPrintArtwork::side(QSizeF(200, 900)), 0.95 * 200);
}

TEST(StudioPrintArtwork, DrawsBothPrintsTiltedInItsFrame)
{
    StudioPrintArtwork artwork;
    artwork.resize(520, 560);
    const QImage shot = artwork.grab().toImage();
    const QString dir = QStringLiteral(TAZU_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    shot.save(dir + QStringLiteral("/studio-print-artwork.png"));
    // Something is drawn left and right of the centre (the two prints) but not in the
    // frame's corners.
    QImage plain(520, 560, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::transparent);
    {
        QPainter p(&plain);
        StudioPrintArtwork::paint(p, QSizeF(520, 560));
    }
    EXPECT_EQ(plain.pixelColor(2, 2).alpha(), 0);
    EXPECT_GT(plain.pixelColor(200, 280).alpha(), 200);
    EXPECT_GT(plain.pixelColor(330, 280).alpha(), 200);
}

// Decoration only: assistive technology is told nothing of it.
TEST(StudioPrintArtwork, IsHiddenFromAccessibility)
{
    StudioPrintArtwork artwork;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&artwork);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().invisible);
    EXPECT_FALSE(accessible->state().focusable);
    EXPECT_EQ(accessible->role(), QAccessible::NoRole);
    EXPECT_TRUE(accessible->text(QAccessible::Name).isEmpty());
}
