#include "DesignSystem/StudioDesignSurfaces.h"

#include "DesignSystem/StudioDesignPainting.h"

#include "DesignSystemTestSupport.h"
#include "support/Screenshot.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

using namespace DesignSystemTest;

namespace {

TEST(Card, PaddingFillAndABorderCentredOnTheOutline)
{
    Host host;
    auto *content = new QWidget;
    content->setFixedSize(200, 60);
    auto *card = host.add(new Card(content));
    host.show(QSize(400, 200));
    EXPECT_EQ(card->size(), QSize(244, 104)) << "22 points of padding on every side";
    EXPECT_EQ(content->geometry().topLeft(), QPoint(22, 22));
    const QImage img = host.grab();
    auto at = [&](int x, int y) { return img.pixelColor(card->mapTo(host.window.get(), QPoint(x, y))); };
    const int mid = card->width() / 2;
    EXPECT_TRUE(near(at(mid, 30), Theme::panel(), 1));
    // The 1-point border straddles the top edge: half over the white fill, half over the
    // page, so both rows of pixels take half of the line colour.
    const QColor halfInside = over(Theme::withOpacity(Theme::line(), 0.5), Theme::panel());
    const QColor halfOutside = over(Theme::withOpacity(Theme::line(), 0.5), Theme::background());
    EXPECT_TRUE(near(at(mid, 0), halfInside, 4)) << at(mid, 0).name().toStdString();
    EXPECT_TRUE(near(at(mid, -1), halfOutside, 4)) << at(mid, -1).name().toStdString();
    EXPECT_FALSE(near(at(mid, -1), Theme::background(), 4)) << "half of the border lies outside the card";
    EXPECT_TRUE(near(at(mid, -3), Theme::background(), 2));
    // The ink shadow, 4 points down, shows faintly under the bottom edge.
    const QColor below = at(mid, card->height() + 4);
    EXPECT_LT(below.lightness(), Theme::background().lightness());
    Screenshot::save(host.window.get(), QStringLiteral("DesignSystem/card"));
}

// The large panels' shadow is drawn from a small one stretched in its middle: it must be
// the blurred shadow of the whole shape, wider and taller, narrow on one side only, at
// both scales and at a fractional position.
TEST(RoundedShadow, TheSameAsTheBlurredShapeAtAnySize)
{
    struct Case {
        QRectF rect;
        qreal corner, blur, dpr;
    };
    const Case cases[] = {
        {QRectF(40, 40, 900, 700), 20, 12, 1},
        {QRectF(40, 40, 900, 700), 20, 12, 2},
        {QRectF(40.5, 39.5, 600, 90), 20, 12, 1},
        {QRectF(40, 40, 70, 500), 8, 4, 1},
        {QRectF(40, 40, 60, 60), 20, 12, 1},   // small: drawn whole
    };
    for (const Case &c : cases) {
        const QSize size = (c.rect.adjusted(-40, -40, 40, 40).size().toSize() + QSize(40, 40)) * c.dpr;
        auto draw = [&](bool rounded) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.dpr);
            image.fill(Qt::white);
            QPainter p(&image);
            if (rounded)
                StudioPaint::paintRoundedShadow(p, c.rect, c.corner, Qt::black, c.blur, QPointF(0, 4));
            else
                StudioPaint::paintShadow(p, StudioPaint::continuousRect(c.rect, c.corner), Qt::black, c.blur,
                                         QPointF(0, 4));
            return image;
        };
        const QImage whole = draw(false), rounded = draw(true);
        int worst = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x)
                worst = std::max(worst, std::abs(qRed(whole.pixel(x, y)) - qRed(rounded.pixel(x, y))));
        }
        EXPECT_LE(worst, 2) << c.rect.width() << "x" << c.rect.height() << " at " << c.dpr;
        EXPECT_LT(qRed(rounded.pixel(QPointF(c.rect.center() * c.dpr).toPoint())), 40) << "the shadow is there";
    }
}

TEST(Pill, DotTextAndCapsuleAtItsOwnWidth)
{
    Host host;
    // Placed without alignment in a wide column: the pill keeps its own width.
    auto *pill = host.add(new Pill(QStringLiteral("Sẵn sàng"), Theme::green()), Qt::Alignment());
    auto *narrow = host.add(new Pill(QStringLiteral("Giấy còn ít: hãy nạp thêm giấy vào máy in"), Theme::danger()));
    narrow->setFixedWidth(120);
    host.show(QSize(600, 200));
    const QFontMetricsF fm(StudioFont::system(12, QFont::Medium));
    EXPECT_NEAR(pill->width(), 11 + 6 + 7 + fm.horizontalAdvance(QStringLiteral("Sẵn sàng")) + 11, 1.0);
    EXPECT_EQ(pill->height(), int(std::ceil(8 + fm.height() + 8)));
    const QImage img = host.grab();
    auto at = [&](QWidget *w, int x, int y) { return img.pixelColor(w->mapTo(host.window.get(), QPoint(x, y))); };
    // The dot: 6 points, 11 points from the left, in the pill's colour.
    EXPECT_TRUE(near(at(pill, 14, pill->height() / 2), Theme::green(), 30));
    // The capsule: the colour at 8 % over the page.
    EXPECT_TRUE(near(at(pill, 5, pill->height() / 2), over(Theme::withOpacity(Theme::green(), 0.08), Theme::background()), 2));
    EXPECT_TRUE(near(at(pill, pill->width() + 6, pill->height() / 2), Theme::background(), 1)) << "no capsule beyond it";
    EXPECT_EQ(narrow->width(), 120) << "a narrower pill truncates its text on one line";
    EXPECT_EQ(narrow->height(), pill->height());
}

TEST(SectionHeading, TitleAndOptionalSubtitle)
{
    Host host;
    auto *full = host.add(new SectionHeading(QStringLiteral("Tổng quan sự kiện"), QStringLiteral("Máy ảnh, khung, máy in.")),
                          Qt::Alignment());
    auto *bare = host.add(new SectionHeading(QStringLiteral("Máy in")), Qt::Alignment());
    host.show(QSize(600, 300));
    EXPECT_EQ(full->width(), 600 - 48) << "the full width offered";
    EXPECT_EQ(full->titleLabel()->font().pixelSize(), 28);
    EXPECT_EQ(full->titleLabel()->font().weight(), QFont::Bold);
    EXPECT_NEAR(full->titleLabel()->font().letterSpacing(), -0.8, 0.02);
    EXPECT_EQ(full->titleLabel()->palette().color(QPalette::WindowText), Theme::ink());
    EXPECT_EQ(full->subtitleLabel()->font().pixelSize(), 14);
    EXPECT_EQ(full->subtitleLabel()->font().weight(), QFont::Normal);
    EXPECT_EQ(full->subtitleLabel()->palette().color(QPalette::WindowText), Theme::muted());
    EXPECT_EQ(full->subtitleLabel()->y() - full->titleLabel()->geometry().bottom() - 1, 7);
    EXPECT_FALSE(bare->subtitleLabel()->isVisible());
    EXPECT_EQ(bare->height(), bare->titleLabel()->height()) << "no gap below a title without subtitle";
}

} // namespace
