// The layers that draw a control's shadow and focus ring outside its rectangle: whatever
// order a control is made, hidden, shown and moved in, its layer is shown exactly when the
// control is, over the control's rectangle plus the layer's reach, in the control's parent.

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSurfaces.h"

#include "DesignSystemTestSupport.h"

#include <QLabel>

#include <functional>

#include <gtest/gtest.h>

using namespace DesignSystemTest;

namespace {

QList<OutsetLayer *> layersOf(QWidget *control)
{
    QList<OutsetLayer *> found;
    if (QWidget *parent = control->parentWidget()) {
        for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            auto *layer = dynamic_cast<OutsetLayer *>(child);
            if (layer && layer->control() == control)
                found.append(layer);
        }
    }
    return found;
}

// Empty when the control's one layer is where the control is and shown exactly when it is.
QString layerProblem(QWidget *control)
{
    const QList<OutsetLayer *> layers = layersOf(control);
    if (layers.size() != 1)
        return QStringLiteral("%1 layers beside the control").arg(layers.size());
    OutsetLayer *layer = layers.first();
    if (layer->isVisible() != control->isVisible())
        return QStringLiteral("layer %1 while the control is %2")
            .arg(QLatin1String(layer->isVisible() ? "shown" : "hidden"), QLatin1String(control->isVisible() ? "shown" : "hidden"));
    if (control->isVisible() && !layer->geometry().contains(control->geometry()))
        return QStringLiteral("layer at %1,%2 %3×%4 does not cover the control at %5,%6")
            .arg(layer->x()).arg(layer->y()).arg(layer->width()).arg(layer->height())
            .arg(control->x()).arg(control->y());
    return {};
}

// A control with a layer below (a card's shadow) and one with a layer above (a button's
// focus ring), each put through one order of events.
TEST(OutsetLayer, FollowsTheControlsVisibilityWhateverTheOrder)
{
    struct Case {
        const char *name;
        std::function<QWidget *()> make;
    };
    const Case controls[] = {
        {"card", [] { return static_cast<QWidget *>(new Card(new QLabel(QStringLiteral("Nội dung")))); }},
        {"button", [] { return static_cast<QWidget *>(new StyledButton(PrimaryStyle{}, QStringLiteral("Nhập"))); }},
    };
    struct Order {
        const char *name;
        bool shownAtEnd;
        // Puts the control (made without a parent) on `host`, which `show` shows, and
        // `other` a second shown panel of the window.
        std::function<void(QWidget *control, Host &host, QWidget *other)> run;
    };
    const Order orders[] = {
        {"hidden before the first show", false,
         [](QWidget *c, Host &host, QWidget *) {
             host.add(c);
             c->hide();
             host.show(QSize(700, 500));
         }},
        {"moved, then hidden before the first show", false,
         [](QWidget *c, Host &host, QWidget *) {
             host.add(c);
             c->setVisible(true);
             c->move(40, 30);
             c->setVisible(false);
             host.show(QSize(700, 500));
         }},
        {"hidden after the first show", false,
         [](QWidget *c, Host &host, QWidget *) {
             host.add(c);
             host.show(QSize(700, 500));
             c->hide();
         }},
        {"hidden before the first show, shown again", true,
         [](QWidget *c, Host &host, QWidget *) {
             host.add(c);
             c->hide();
             host.show(QSize(700, 500));
             c->show();
         }},
        {"hidden and shown again before the first show", true,
         [](QWidget *c, Host &host, QWidget *) {
             host.add(c);
             c->hide();
             c->show();
             host.show(QSize(700, 500));
         }},
        {"reparented while hidden, stays hidden", false,
         [](QWidget *c, Host &host, QWidget *other) {
             host.add(c);
             c->hide();
             host.show(QSize(700, 500));
             c->setParent(other);
         }},
        {"reparented while hidden, then shown", true,
         [](QWidget *c, Host &host, QWidget *other) {
             host.add(c);
             c->hide();
             host.show(QSize(700, 500));
             c->setParent(other);
             c->move(20, 20);
             c->show();
         }},
        {"reparented into a hidden panel before it is shown", true,
         [](QWidget *c, Host &host, QWidget *other) {
             other->hide();
             host.show(QSize(700, 500));
             c->setParent(other);
             c->move(10, 10);
             other->show();
         }},
        {"moved from a panel never shown into a shown one, without a show", false,
         [](QWidget *c, Host &host, QWidget *other) {
             QWidget unshown;
             c->setParent(&unshown);
             host.show(QSize(700, 500));
             c->setParent(other);
         }},
    };
    for (const Case &control : controls) {
        for (const Order &order : orders) {
            Host host;
            auto *other = new QWidget;
            other->setMinimumSize(300, 200);
            host.add(other);
            QWidget *c = control.make();
            order.run(c, host, other);
            Host::settle();
            EXPECT_EQ(c->isVisible(), order.shownAtEnd) << control.name << ", " << order.name;
            EXPECT_EQ(layerProblem(c).toStdString(), "") << control.name << ", " << order.name;
        }
    }
}

} // namespace
