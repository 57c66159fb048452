#include "DesignSystem/StudioPrintArtwork.h"

#include "DesignSystem/StudioDesignTheme.h"

#include <QAccessible>
#include <QDir>
#include <QPainter>
#include <QTransform>

#include <cmath>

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

namespace {

int colourDistance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The share of the flat-coloured pixels of `print` that show in `shot` where a print drawn
// `height` high, centred at `centre` and turned by `degrees` (positive clockwise) puts them;
// only the print's columns from `fromU` to `toU` are looked at.
double shareShown(const QImage &shot, const QImage &print, QPointF centre, double height, double degrees, int fromU,
                  int toU)
{
    const double scale = height / print.height();
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(degrees);
    t.scale(scale, scale);
    t.translate(-print.width() / 2.0, -print.height() / 2.0);
    int looked = 0, shown = 0;
    for (int v = 6; v < print.height() - 6; v += 6)
        for (int u = std::max(fromU, 6); u < std::min(toU, print.width() - 6); u += 6) {
            const QColor c = print.pixelColor(u, v);
            bool flat = true;
            for (int dv = -4; dv <= 4 && flat; dv += 2)
                for (int du = -4; du <= 4 && flat; du += 2)
                    flat = colourDistance(print.pixelColor(u + du, v + dv), c) < 12;
            if (!flat)
                continue;
            const QPoint at = t.map(QPointF(u + 0.5, v + 0.5)).toPoint();
            if (!shot.rect().contains(at))
                continue;
            ++looked;
            if (colourDistance(shot.pixelColor(at), c) < 40)
                ++shown;
        }
    return looked > 50 ? double(shown) / looked : 0;
}

} // namespace

// Example 0 stands on the left, 0.91 × s high, turned 13° counter-clockwise and 8 points up;
// example 1 on the right, s high, turned 10° clockwise and 10 points down, on top of it.
TEST(StudioPrintArtwork, PrintsStandTiltedInTheirOrder)
{
    const QSizeF size(520, 560);
    QImage shot(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    {
        QPainter p(&shot);
        StudioPrintArtwork::paint(p, size);
    }
    const QList<QImage> &prints = StudioPrintArtwork::examples();
    const double s = StudioPrintArtwork::side(size);
    const double h0 = 0.91 * s, h1 = s;
    const double w0 = h0 * prints[0].width() / prints[0].height(), w1 = h1 * prints[1].width() / prints[1].height();
    const double left = size.width() / 2 - (w0 + w1 - 0.08 * s) / 2;
    const QPointF c0(left + w0 / 2, size.height() / 2 - 8), c1(left + w0 - 0.08 * s + w1 / 2, size.height() / 2 + 10);
    const int width = prints[0].width();
    // Example 0 away from where example 1 covers it; example 1 everywhere, its left edge
    // lying over example 0.
    EXPECT_GT(shareShown(shot, prints[0], c0, h0, -13, 0, width * 2 / 3), 0.9);
    EXPECT_GT(shareShown(shot, prints[1], c1, h1, 10, 0, width), 0.9);
    EXPECT_GT(shareShown(shot, prints[1], c1, h1, 10, 0, width / 8), 0.9);
    // Untilted, swapped or turned the other way, they would not show there.
    EXPECT_LT(shareShown(shot, prints[1], c1, h1, 0, 0, width), 0.7);
    EXPECT_LT(shareShown(shot, prints[0], c0, h0, 13, 0, width * 2 / 3), 0.7);
    EXPECT_LT(shareShown(shot, prints[1], c0, h0, -13, 0, width * 2 / 3), 0.7);
}

// The glow and the ring reach past the frame: a host lays out a frame widget and the
// showcase follows it, larger than the frame by its overflow, and draws past the frame.
TEST(StudioPrintArtwork, FollowsItsFrameAndDrawsPastIt)
{
    // In a frame twice as wide as high, s = 0.83 × H: the ring (1.55 × s) reaches past the
    // top and bottom edges.
    const QSize size(800, 400);
    const double s = StudioPrintArtwork::side(QSizeF(size));
    const int overflow = StudioPrintArtwork::overflow(QSizeF(size));
    EXPECT_GE(overflow, int(std::ceil(1.55 * s / 2 - size.height() / 2.0)));
    EXPECT_LE(overflow, int(std::ceil(1.55 * s / 2 - size.height() / 2.0)) + 2);

    QWidget host;
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, Theme::sidebar());
    host.setPalette(pal);
    host.setAutoFillBackground(true);
    host.resize(1000, 700);
    auto *frame = new QWidget(&host);
    frame->setGeometry(QRect(QPoint(100, 150), size));
    auto *artwork = new StudioPrintArtwork;
    artwork->follow(frame);
    EXPECT_EQ(artwork->parentWidget(), &host);
    EXPECT_EQ(artwork->geometry(), frame->geometry().adjusted(-overflow, -overflow, overflow, overflow));
    EXPECT_EQ(artwork->frame(), QRectF(overflow, overflow, size.width(), size.height()));
    host.show();
    const QImage shot = host.grab().toImage();
    shot.save(QStringLiteral(TAZU_BINARY_DIR "/screenshots/studio-print-artwork-overflow.png"));
    const QColor background = Theme::sidebar();
    const int cx = 100 + size.width() / 2, top = 150;
    // The glow reaches 0.625 × s from the centre, a few points past the top edge; the ring
    // 0.775 × s; between them only the background shows.
    const int glow = 200 - int(std::floor(0.625 * s)); // negative: above the frame
    const int ring = 200 - int(std::round(0.775 * s));
    EXPECT_GT(colourDistance(shot.pixelColor(cx, top + glow + 2), background), 6);
    EXPECT_LT(colourDistance(shot.pixelColor(cx, top + (glow + ring) / 2), background), 4);
    int brightest = 0;
    for (int y = top + ring - 2; y <= top + ring + 2; ++y)
        brightest = std::max(brightest, colourDistance(shot.pixelColor(cx, y), background));
    EXPECT_GT(brightest, 12);

    // It moves, resizes, hides and stops with its frame.
    frame->setGeometry(QRect(QPoint(150, 100), size));
    EXPECT_EQ(artwork->geometry(), frame->geometry().adjusted(-overflow, -overflow, overflow, overflow));
    frame->hide();
    EXPECT_FALSE(artwork->isVisible());
    frame->show();
    EXPECT_TRUE(artwork->isVisible());
    artwork->follow(nullptr);
    EXPECT_EQ(artwork->frame(), QRectF(artwork->rect()));
}
