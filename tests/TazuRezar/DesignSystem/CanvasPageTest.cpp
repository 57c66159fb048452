#include "DesignSystem/StudioCanvasPage.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

StudioCanvasPage::Look lookOf(qreal outline)
{
    StudioCanvasPage::Look look;
    look.shadowSpread = 14;
    look.shadowDrop = 6;
    look.shadowOpacity = 0.12;
    look.outlineOpacity = outline;
    look.selected = Qt::red;
    look.unselected = Qt::white;
    return look;
}

// The page of 100 × 80 drawn in white at (40, 40) of a light grey picture.
QImage drawn(const StudioCanvasPage::Look &look)
{
    StudioCanvasPage page(look, [](QPainter &p, QSizeF size) { p.fillRect(QRectF(QPointF(0, 0), size), Qt::white); });
    page.setSize(QSizeF(100, 80));
    QImage image(180, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 200, 200));
    QPainter p(&image);
    p.translate(40, 40);
    page.paint(&p, nullptr, nullptr);
    return image;
}

} // namespace

TEST(CanvasPage, TheShadowFallsBelowThePageAndTheOutlineIsTheLooksOwn)
{
    const QImage plain = drawn(lookOf(0));
    const QImage outlined = drawn(lookOf(0.14));
    const QColor grey(200, 200, 200);
    EXPECT_EQ(plain.pixelColor(90, 80), QColor(Qt::white));
    // The shadow darkens the stage below the page, more than beside it, and not far away.
    EXPECT_LT(plain.pixelColor(90, 125).lightness(), grey.lightness() - 4);
    EXPECT_LT(plain.pixelColor(90, 125).lightness(), plain.pixelColor(145, 80).lightness());
    EXPECT_EQ(plain.pixelColor(90, 170), grey);
    // The outline: a darker pixel row just above the page's top edge, only where the look has it.
    EXPECT_LT(outlined.pixelColor(90, 39).lightness(), plain.pixelColor(90, 39).lightness() - 10);
    EXPECT_EQ(outlined.pixelColor(90, 41), QColor(Qt::white));
    // What the item may paint covers all of it.
    StudioCanvasPage page(lookOf(0.14), {});
    page.setSize(QSizeF(100, 80));
    EXPECT_TRUE(page.boundingRect().contains(QRectF(-8, -8, 116, 80 + 6 + 8)));
}

TEST(CanvasPage, BoxesFollowEachLayoutAndABoxUnderItsGestureGoesOnlyAfterIt)
{
    QGraphicsScene scene;
    auto *page = new StudioCanvasPage(lookOf(0), {});
    scene.addItem(page);
    page->setSize(QSizeF(300, 200));
    QGraphicsView view(&scene);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.setSceneRect(QRectF(0, 0, 300, 200));
    view.resize(320, 220);
    view.show();
    QApplication::processEvents();

    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    int made = 0;
    auto options = [&] {
        ++made;
        return page->boxOptions();
    };
    auto layOut = [&](const QList<QUuid> &ids) {
        page->beginBoxes();
        qreal x = 10;
        for (const QUuid &id : ids) {
            page->placeBox(id, QRectF(x, 10, 80, 60), id == a, id == a, options);
            x += 100;
        }
        page->endBoxes();
    };
    layOut({a, b});
    ASSERT_EQ(page->boxes().size(), 2);
    EXPECT_TRUE(page->boxes()[0]->isSelectedLook());
    EXPECT_EQ(page->boxes()[1]->rect(), QRectF(110, 10, 80, 60));
    // Laid out again in the other order: the same boxes, b now below a.
    layOut({b, a});
    EXPECT_EQ(made, 2);
    EXPECT_EQ(page->boxes()[0]->rect(), QRectF(10, 10, 80, 60));
    EXPECT_FALSE(page->boxes()[0]->isSelectedLook());

    // a's item goes while the mouse holds a's box: hidden until the gesture ends, then gone.
    QWidget *viewport = view.viewport();
    const QPoint onA = view.mapFromScene(QPointF(140, 40));
    QMouseEvent press(QEvent::MouseButtonPress, onA, viewport->mapToGlobal(onA), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    ASSERT_TRUE(scene.mouseGrabberItem());
    layOut({b});
    EXPECT_EQ(page->boxes().size(), 1);
    EXPECT_EQ(page->childItems().size(), 2);
    QMouseEvent release(QEvent::MouseButtonRelease, onA, viewport->mapToGlobal(onA), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    layOut({b});
    EXPECT_EQ(page->childItems().size(), 1);
    // An item that comes back gets a new box.
    layOut({b, a});
    EXPECT_EQ(made, 3);
    EXPECT_EQ(page->boxes().size(), 2);
}
