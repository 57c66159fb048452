#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignSurfaces.h"

#include "DesignSystemTestSupport.h"
#include "support/Screenshot.h"

#include <QAccessible>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace DesignSystemTest;

namespace {

StudioButtonSurface surface(bool filled, bool destructive = false)
{
    StudioButtonSurface s;
    s.filled = filled;
    s.destructive = destructive;
    return s;
}

// ---- The surface rules --------------------------------------------------------------

TEST(StudioButtonSurface, PrimaryAndSecondaryLooks)
{
    auto primary = surface(true);
    EXPECT_EQ(primary.fillColor(), Theme::action());
    EXPECT_EQ(primary.textColor(), QColor(Qt::white));
    EXPECT_EQ(primary.borderColor().alpha(), 0);
    auto secondary = surface(false);
    EXPECT_EQ(secondary.fillColor(), Theme::panel());
    EXPECT_EQ(secondary.textColor(), Theme::ink());
    EXPECT_EQ(secondary.borderColor(), Theme::line());
    EXPECT_EQ(secondary.borderWidth(), 1);
}

TEST(StudioButtonSurface, DisabledButtons)
{
    for (bool filled : {true, false}) {
        auto s = surface(filled);
        s.enabled = false;
        s.hovered = true;
        s.pressed = true;
        EXPECT_EQ(s.fillColor(), Theme::withOpacity(Theme::line(), 0.55));
        EXPECT_EQ(s.textColor(), Theme::muted());
        EXPECT_EQ(s.ringColor().alpha(), 0);
    }
    auto primary = surface(true);
    primary.enabled = false;
    EXPECT_EQ(primary.borderColor().alpha(), 0);
    auto secondary = surface(false);
    secondary.enabled = false;
    EXPECT_EQ(secondary.borderColor(), Theme::line());
    EXPECT_EQ(secondary.borderWidth(), 1);
}

TEST(StudioButtonSurface, DestructiveButtons)
{
    auto secondary = surface(false, true);
    EXPECT_EQ(secondary.fillColor(), Theme::panel());
    EXPECT_EQ(secondary.textColor(), Theme::danger());
    EXPECT_EQ(secondary.borderColor(), Theme::line());
    auto primary = surface(true, true);
    EXPECT_EQ(primary.fillColor(), Theme::danger());
    EXPECT_EQ(primary.textColor(), QColor(Qt::white));
    primary.hovered = true;
    EXPECT_EQ(primary.fillColor(), QColor(0xAA, 0x34, 0x2E));
    primary.pressed = true;
    EXPECT_EQ(primary.fillColor(), QColor(0x9B, 0x30, 0x2B));
}

TEST(StudioButtonSurface, PressedWinsOverHovered)
{
    auto s = surface(true);
    s.hovered = true;
    EXPECT_EQ(s.fillColor(), QColor(0xB8, 0x49, 0x30));
    s.pressed = true;
    EXPECT_EQ(s.fillColor(), QColor(0xA9, 0x3F, 0x29));
    auto unfilled = surface(false);
    unfilled.hovered = true;
    EXPECT_EQ(unfilled.fillColor(), Theme::background());
    unfilled.pressed = true;
    EXPECT_EQ(unfilled.fillColor(), Theme::line());
}

TEST(StudioButtonSurface, FocusBorderAndRing)
{
    auto s = surface(true);
    s.focused = true;
    EXPECT_EQ(s.borderColor(), Theme::action());
    EXPECT_EQ(s.borderWidth(), 2);
    EXPECT_EQ(s.ringColor(), Theme::withOpacity(Theme::action(), 0.25));
    StudioButtonSurface tab;
    tab.plain = true;
    tab.selected = true;
    EXPECT_EQ(tab.borderColor().alpha(), 0) << "an unfocused selected tab has no border";
    tab.focused = true;
    EXPECT_EQ(tab.borderColor(), Theme::action());
    EXPECT_GT(tab.ringColor().alpha(), 0);
    StudioButtonSurface plain;
    plain.plain = true;
    EXPECT_EQ(plain.fillColor().alpha(), 0);
    EXPECT_EQ(plain.borderColor().alpha(), 0);
}

TEST(NavigationFeedback, FillsAndLabel)
{
    StudioNavigationStyle::NavigationFeedback f;
    EXPECT_EQ(f.fillColor().alpha(), 0);
    EXPECT_NEAR(f.labelColor().alphaF(), 0.75, 0.01);
    f.hovered = true;
    EXPECT_NEAR(f.fillColor().alphaF(), 0.06, 0.01);
    f.hovered = false;
    f.selected = true;
    EXPECT_NEAR(f.fillColor().alphaF(), 0.11, 0.01);
    EXPECT_EQ(f.labelColor(), QColor(Qt::white));
    f.pressed = true;
    EXPECT_NEAR(f.fillColor().alphaF(), 0.17, 0.01);
    EXPECT_EQ(f.borderColor().alpha(), 0);
    f.focused = true;
    EXPECT_EQ(f.borderColor(), Theme::peach());
}

// ---- Metrics ------------------------------------------------------------------------

TEST(StudioButtons, Metrics)
{
    StyledButton compact(SecondaryStyle{StudioControlSize::compact, false}, QStringLiteral("Đổi ảnh"));
    EXPECT_EQ(compact.sizeHint().height(), 32);
    StyledButton regular(SecondaryStyle{}, QStringLiteral("Đổi ảnh"));
    EXPECT_EQ(regular.sizeHint().height(), 42);
    const qreal regularText = QFontMetricsF(StudioFont::system(13, QFont::Medium)).horizontalAdvance(QStringLiteral("Đổi ảnh"));
    const qreal compactText = QFontMetricsF(StudioFont::system(12, QFont::Medium)).horizontalAdvance(QStringLiteral("Đổi ảnh"));
    EXPECT_NEAR(regular.sizeHint().width(), regularText + 2 * 16, 1.0) << "16 points of padding each side";
    EXPECT_NEAR(compact.sizeHint().width(), compactText + 2 * 11, 1.0) << "11 points of padding each side";
    EXPECT_EQ(compact.surface()->radius, 8);
    EXPECT_EQ(regular.surface()->radius, 10);

    for (const char *symbol : {"xmark", "trash", "arrow.up.left.and.arrow.down.right"}) {
        StyledButton icon(StudioIconStyle{30}, ButtonLabel{{}, QString::fromLatin1(symbol)});
        EXPECT_EQ(icon.sizeHint(), QSize(30, 30));
        EXPECT_EQ(icon.surface()->radius, 8);
    }
    StyledButton tab(StudioTabStyle{false, false, false}, QStringLiteral("Môi"));
    StyledButton compactTab(StudioTabStyle{false, true, false}, QStringLiteral("Môi"));
    EXPECT_EQ(tab.sizeHint().height(), 36);
    EXPECT_EQ(compactTab.sizeHint().height(), 32);
    EXPECT_EQ(tab.sizeHint().width() - compactTab.sizeHint().width(), 12);

    StyledButton round(TouchRoundButtonStyle{64, Qt::white, Theme::ink()}, ButtonLabel{{}, QStringLiteral("xmark")});
    EXPECT_EQ(round.sizeHint(), QSize(64, 64));
    StyledButton touch(TouchPrimaryStyle{std::nullopt, 70}, QStringLiteral("BẮT ĐẦU"));
    EXPECT_EQ(touch.sizeHint().height(), 70);
    EXPECT_EQ(touch.sizeHint().width(),
              64 + QFontMetrics(StudioFont::system(20, QFont::Bold)).horizontalAdvance(QStringLiteral("BẮT ĐẦU")));
    StyledButton small(TouchSecondaryStyle{20}, QStringLiteral("Chụp lại"));
    EXPECT_GE(small.sizeHint().height(), 32 + QFontMetrics(StudioFont::system(18, QFont::Bold)).height())
        << "minHeight never makes it smaller than its content";
}

TEST(StudioButtons, ExpandsOrKeepsItsWidth)
{
    Host host;
    auto *box = new QWidget;
    box->setFixedWidth(220);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    auto *expanding = new StyledButton(PrimaryStyle{StudioControlSize::regular, true},
                                       QStringLiteral("Đồng bộ toàn bộ album sự kiện lên đám mây"));
    auto *short1 = new StyledButton(PrimaryStyle{StudioControlSize::regular, true}, QStringLiteral("Mở"));
    l->addWidget(expanding);
    l->addWidget(short1);
    host.add(box);
    auto *keeps = host.add(new StyledButton(PrimaryStyle{}, QStringLiteral("Đồng bộ toàn bộ album sự kiện lên đám mây")));
    host.show(QSize(700, 300));
    EXPECT_EQ(expanding->width(), 220);
    EXPECT_EQ(short1->width(), 220);
    EXPECT_EQ(keeps->width(), keeps->sizeHint().width());
    EXPECT_GT(keeps->width(), 220);
}

// ---- States driven by events ------------------------------------------------------------

TEST(StudioButtons, HoverPressAndRelease)
{
    ReducedMotion reduced(true);
    Host host;
    auto *button = host.add(new StyledButton(PrimaryStyle{}, QStringLiteral("Mở màn hình khách")));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    host.show();
    const QPoint edge(4, button->height() / 2);
    EXPECT_TRUE(near(pixelOf(host, button, edge), Theme::action()));

    enter(button);
    EXPECT_TRUE(button->isHovered());
    EXPECT_EQ(button->hoverProgress(), 1) << "reduced motion: at once";
    EXPECT_TRUE(near(pixelOf(host, button, edge), QColor(0xB8, 0x49, 0x30)));

    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(button->surface()->pressed);
    EXPECT_TRUE(near(pixelOf(host, button, edge), QColor(0xA9, 0x3F, 0x29))) << "pressed wins over hovered";
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(button->surface()->pressed);

    leave(button);
    EXPECT_FALSE(button->isHovered());
    EXPECT_TRUE(near(pixelOf(host, button, edge), Theme::action()));

    button->setEnabled(false);
    enter(button);
    EXPECT_TRUE(near(pixelOf(host, button, edge), over(Theme::withOpacity(Theme::line(), 0.55), Theme::background())));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(clicked.count(), 1) << "a disabled button does not act";
    Screenshot::save(host.window.get(), QStringLiteral("DesignSystem/primary-disabled-hovered"));
}

TEST(StudioButtons, HoverAnimatesFor120MillisecondsUnlessMotionIsReduced)
{
    ReducedMotion motion(false);
    Host host;
    auto *button = host.add(new StyledButton(SecondaryStyle{}, QStringLiteral("Xuất sự kiện")));
    host.show();
    enter(button);
    EXPECT_TRUE(button->isHovered());
    EXPECT_LT(button->hoverProgress(), 1.0) << "the hover fill eases in";
    QTest::qWait(60);
    const qreal mid = button->hoverProgress();
    EXPECT_GT(mid, 0.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->hoverProgress() >= 1.0; }, 1000));
    EXPECT_TRUE(near(button->surface()->fillColor(button->hoverProgress()), Theme::background()));
    leave(button);
    EXPECT_GT(button->hoverProgress(), 0.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->hoverProgress() <= 0.0; }, 1000));
}

TEST(StudioButtons, KeyboardFocusShowsBorderAndRingOutsideTheControl)
{
    ReducedMotion reduced(true);
    Host host;
    auto *first = host.add(new StyledButton(SecondaryStyle{}, QStringLiteral("Hủy")));
    auto *second = host.add(new StyledButton(SecondaryStyle{}, QStringLiteral("Lưu")));
    host.show();
    first->setFocus(Qt::TabFocusReason);
    QSignalSpy clicked(second, &QAbstractButton::clicked);
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_FALSE(first->surface()->focused);
    EXPECT_TRUE(second->surface()->focused);
    EXPECT_EQ(second->geometry().size(), second->sizeHint()) << "the ring changes no layout size";
    // The border, 2 points of action inside the edge; the ring 3 to 5 points outside.
    EXPECT_TRUE(near(pixelOf(host, second, QPoint(second->width() / 2, 0)), Theme::action(), 8));
    EXPECT_TRUE(near(pixelOf(host, second, QPoint(second->width() / 2, -4)),
                     over(Theme::withOpacity(Theme::action(), 0.25), Theme::background()), 8));
    EXPECT_TRUE(near(pixelOf(host, first, QPoint(first->width() / 2, -4)), Theme::background(), 2));
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1);
    Screenshot::save(host.window.get(), QStringLiteral("DesignSystem/secondary-focus"));
}

TEST(StudioButtons, MenuChromeNeverLooksPressed)
{
    ReducedMotion reduced(true);
    Host host;
    auto *menu = new QMenu;
    menu->addAction(QStringLiteral("4 × 6 in"));
    auto *button = host.add(new StyledButton(StudioMenuChrome{}, QStringLiteral("Khổ giấy")));
    button->setMenu(menu);
    host.show();
    enter(button);
    button->setDown(true);
    EXPECT_FALSE(button->surface()->pressed);
    EXPECT_EQ(button->surface()->fillColor(), Theme::background());
    button->setDown(false);
    delete menu;
}

TEST(StudioButtons, TabsAndNavigationRows)
{
    ReducedMotion reduced(true);
    Host host;
    auto *tab = host.add(new StyledButton(StudioTabStyle{true, false, false}, QStringLiteral("Khung ảnh")));
    auto *row = host.add(new StyledButton(StudioNavigationStyle{true}, ButtonLabel{QStringLiteral("Sự kiện"), QStringLiteral("calendar")}));
    host.show();
    EXPECT_EQ(tab->surface()->fillColor(), Theme::action());
    EXPECT_EQ(tab->surface()->textColor(), QColor(Qt::white));
    tab->setButtonStyle(StudioTabStyle{false, false, false});
    EXPECT_EQ(tab->surface()->fillColor().alpha(), 0);
    EXPECT_EQ(tab->surface()->textColor(), Theme::ink());
    EXPECT_FALSE(row->surface().has_value()) << "sidebar rows use their own feedback";
    enter(row);
    EXPECT_EQ(row->hoverProgress(), 1) << "sidebar rows do not animate";
}

TEST(TouchButtons, PrimaryDefaultsToAccentAndFadesWhenDisabled)
{
    ReducedMotion reduced(true);
    Host host;
    auto *button = host.add(new StyledButton(TouchPrimaryStyle{std::nullopt, 64}, QStringLiteral("BẮT ĐẦU")));
    auto *off = host.add(new StyledButton(TouchPrimaryStyle{Theme::green(), 64}, QStringLiteral("IN NGAY")));
    off->setEnabled(false);
    host.show();
    const QPoint edge(8, 32);
    EXPECT_TRUE(near(pixelOf(host, button, edge), Theme::accent()));
    EXPECT_TRUE(near(pixelOf(host, off, edge), over(Theme::withOpacity(Theme::green(), 0.35), Theme::background())));
    // No shadow under the disabled one: the page just below it is untouched.
    EXPECT_TRUE(near(pixelOf(host, off, QPoint(off->width() / 2, off->height() + 3)), Theme::background(), 1));
    EXPECT_FALSE(near(pixelOf(host, button, QPoint(button->width() / 2, button->height() + 3)), Theme::background(), 1))
        << "an accent shadow under the enabled one";
    Screenshot::save(host.window.get(), QStringLiteral("DesignSystem/touch-primary"));
}

TEST(TouchButtons, ReducedMotionChangesTheFillAtOnceWithoutShrinking)
{
    ReducedMotion reduced(true);
    Host host;
    auto *button = host.add(new StyledButton(TouchPrimaryStyle{std::nullopt, 64}, QStringLiteral("TIẾP TỤC")));
    host.show();
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(button->pressProgress(), 1);
    EXPECT_EQ(button->pressScale(), 1);
    // The fill at 82 %, over its own accent shadow.
    const QColor under = over(Theme::withOpacity(Theme::accent(), 0.18), Theme::background());
    EXPECT_TRUE(near(pixelOf(host, button, QPoint(8, 32)), over(Theme::withOpacity(Theme::accent(), 0.82), under), 12));
    EXPECT_FALSE(near(pixelOf(host, button, QPoint(8, 32)), Theme::accent(), 4));
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(button->pressProgress(), 0);
}

TEST(TouchButtons, PressShrinksWithASpring)
{
    ReducedMotion motion(false);
    Host host;
    auto *pill = host.add(new StyledButton(TouchSecondaryStyle{56}, QStringLiteral("Chụp lại")));
    auto *round = host.add(new StyledButton(TouchRoundButtonStyle{56, Qt::white, Theme::ink()}, ButtonLabel{{}, QStringLiteral("xmark")}));
    host.show();
    QTest::mousePress(pill, Qt::LeftButton, {}, pill->rect().center());
    QTest::mousePress(round, Qt::LeftButton, {}, round->rect().center());
    EXPECT_LT(pill->pressProgress(), 1);
    QTest::qWait(700); // the spring settles (it overshoots on the way)
    EXPECT_DOUBLE_EQ(pill->pressScale(), 0.98);
    EXPECT_DOUBLE_EQ(round->pressScale(), 0.96);
    QTest::mouseRelease(pill, Qt::LeftButton, {}, pill->rect().center());
    QTest::mouseRelease(round, Qt::LeftButton, {}, round->rect().center());
    QTest::qWait(700);
    EXPECT_DOUBLE_EQ(pill->pressScale(), 1);
    EXPECT_DOUBLE_EQ(round->pressScale(), 1);
}

TEST(TouchButtons, DisabledSecondaryKeepsItsBorderAndRoundFadesAll)
{
    ReducedMotion reduced(true);
    Host host;
    auto *pill = host.add(new StyledButton(TouchSecondaryStyle{56}, QStringLiteral("Chụp lại")));
    auto *round = host.add(new StyledButton(TouchRoundButtonStyle{56, Qt::white, Theme::ink()}, ButtonLabel{{}, QStringLiteral("xmark")}));
    pill->setEnabled(false);
    round->setEnabled(false);
    host.show();
    // The border's pixel (1.8 points at the edge) stays line-coloured at full strength.
    EXPECT_TRUE(near(pixelOf(host, pill, QPoint(pill->width() / 2, 0)), Theme::line(), 12));
    const QColor roundEdge = pixelOf(host, round, QPoint(round->width() / 2, 0));
    EXPECT_FALSE(near(roundEdge, Theme::line(), 4)) << "the round border fades with the rest";
}

// ---- Names people typed, on buttons, actions and menu entries ---------------------------

// What a name reads as where it is shown: the accessible name Qt gives the control (its
// text with the shortcut marks taken out, as it is drawn).
QString shownName(QAccessibleInterface *item) { return item ? item->text(QAccessible::Name) : QString(); }

const char *const typedNames[] = {"Tiệc cưới Minh & Lan", "R&D", "A && B", "Tiệc &", "&Đầu năm", "Không có dấu và"};

TEST(StudioTextOfNames, MenuEntriesAndPushButtonsShowTheNameAsTypedAndMarkNoShortcut)
{
    for (const char *typed : typedNames) {
        const QString name = QString::fromUtf8(typed);
        SCOPED_TRACE(typed);
        Host host;
        QMenu menu(host.window.get());
        QAction *entry = menu.addAction(StudioText::actionText(name));
        auto *push = host.add(new QPushButton(StudioText::actionText(name)));
        host.show();
        EXPECT_TRUE(QKeySequence::mnemonic(entry->text()).isEmpty());
        EXPECT_TRUE(push->shortcut().isEmpty());
        QAccessibleInterface *menuItems = QAccessible::queryAccessibleInterface(&menu);
        ASSERT_TRUE(menuItems);
        ASSERT_EQ(menuItems->childCount(), 1);
        EXPECT_EQ(shownName(menuItems->child(0)), name);
        EXPECT_EQ(shownName(QAccessible::queryAccessibleInterface(push)), name);
    }
}

TEST(StudioTextOfNames, PaintedButtonsKeepTheNameAndTakeNoShortcutFromIt)
{
    for (const char *typed : typedNames) {
        const QString name = QString::fromUtf8(typed);
        SCOPED_TRACE(typed);
        // Made with the name, and renamed to it.
        for (const bool renamed : {false, true}) {
            Host host;
            auto *button = host.add(new StyledButton(SecondaryStyle{}, renamed ? QStringLiteral("Chưa đặt tên") : name));
            if (renamed)
                button->setLabel(ButtonLabel{name, QStringLiteral("plus")});
            host.show();
            EXPECT_EQ(button->label().text, name);
            EXPECT_EQ(button->text(), name);
            EXPECT_TRUE(button->shortcut().isEmpty());
        }
    }
}

} // namespace
