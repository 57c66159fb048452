#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"

#include "DesignSystemTestSupport.h"
#include "support/Screenshot.h"

#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace DesignSystemTest;

namespace {

QList<StudioSegment> features()
{
    return {StudioSegment::of(QStringLiteral("skin"), QStringLiteral("Da")),
            StudioSegment::of(QStringLiteral("eyes"), QStringLiteral("Mắt")),
            StudioSegment::of(QStringLiteral("lips"), QStringLiteral("Môi")),
            StudioSegment::of(QStringLiteral("makeup"), QStringLiteral("Trang điểm"))};
}

bool selectedLook(StyledButton *b) { return std::get<StudioTabStyle>(b->buttonStyle()).selected; }

TEST(StudioSegmentedPicker, ArrowKeysMoveSelectionAndFocusTogether)
{
    ReducedMotion reduced(true);
    Host host;
    auto *picker = host.add(new StudioSegmentedPicker(QStringLiteral("Nhóm"), features(), QStringLiteral("eyes")));
    host.show();
    QSignalSpy changed(picker, &StudioSegmentedPicker::selectionChanged);
    EXPECT_FALSE(picker->focusedValue().has_value());
    EXPECT_TRUE(selectedLook(picker->segments()[1]));
    EXPECT_TRUE(picker->segments()[1]->isChecked()) << "the selected trait";

    picker->segments()[1]->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(picker->focusedValue(), QVariant(QStringLiteral("eyes")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(picker->selection(), QVariant(QStringLiteral("lips")));
    EXPECT_EQ(picker->focusedValue(), QVariant(QStringLiteral("lips")));
    EXPECT_TRUE(picker->segments()[2]->hasFocus());
    EXPECT_TRUE(selectedLook(picker->segments()[2]));
    EXPECT_FALSE(selectedLook(picker->segments()[1]));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.last().first(), QVariant(QStringLiteral("lips")));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(picker->selection(), QVariant(QStringLiteral("makeup")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(picker->selection(), QVariant(QStringLiteral("makeup"))) << "no wrap-around at the end";
    EXPECT_EQ(changed.count(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(picker->selection(), QVariant(QStringLiteral("makeup"))) << "up and down do nothing";
    EXPECT_TRUE(picker->segments()[3]->hasFocus());

    for (int i = 0; i < 5; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(picker->selection(), QVariant(QStringLiteral("skin")));
    EXPECT_TRUE(picker->segments()[0]->hasFocus());
    EXPECT_EQ(changed.count(), 5);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(changed.count(), 5) << "no wrap-around at the start";
    Screenshot::save(host.window.get(), QStringLiteral("DesignSystem/picker-keyboard"));
}

TEST(StudioSegmentedPicker, PressSelectsAndFocuses)
{
    ReducedMotion reduced(true);
    Host host;
    auto *picker = host.add(new StudioSegmentedPicker(QStringLiteral("Nhóm"), features(), QStringLiteral("skin")));
    host.show();
    QSignalSpy changed(picker, &StudioSegmentedPicker::selectionChanged);
    QTest::mouseClick(picker->segments()[3], Qt::LeftButton);
    EXPECT_EQ(picker->selection(), QVariant(QStringLiteral("makeup")));
    EXPECT_EQ(picker->focusedValue(), QVariant(QStringLiteral("makeup")));
    EXPECT_TRUE(picker->segments()[3]->hasFocus());
    EXPECT_EQ(changed.count(), 1);
    // The caller's own change is drawn but not echoed back.
    picker->setSelection(QStringLiteral("lips"));
    EXPECT_TRUE(selectedLook(picker->segments()[2]));
    EXPECT_EQ(changed.count(), 1);
}

TEST(StudioSegmentedPicker, UnmatchedSelectionDrawsNothingSelectedAndArrowsDoNothing)
{
    Host host;
    auto *picker = host.add(new StudioSegmentedPicker(QStringLiteral("Nhóm"), features(), QStringLiteral("shape")));
    host.show();
    QSignalSpy changed(picker, &StudioSegmentedPicker::selectionChanged);
    for (StyledButton *b : picker->segments())
        EXPECT_FALSE(selectedLook(b));
    QTest::keyClick(picker, Qt::Key_Right);
    QTest::keyClick(picker, Qt::Key_Left);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(picker->selection(), QVariant(QStringLiteral("shape")));
}

TEST(StudioSegmentedPicker, Metrics)
{
    Host host;
    const QList<StudioSegment> three{StudioSegment::of(1, QStringLiteral("Một")), StudioSegment::of(2, QStringLiteral("Hai")),
                                     StudioSegment::of(3, QStringLiteral("Ba mươi"))};
    auto *regular = host.add(new StudioSegmentedPicker(QStringLiteral("Số"), three, 1));
    auto *equal = new StudioSegmentedPicker(QStringLiteral("Số"), three, 2);
    equal->setEqualWidths(true);
    equal->setCompact(true);
    equal->setFixedWidth(306);
    host.add(equal);
    host.show(QSize(500, 200));
    EXPECT_EQ(regular->height(), 42) << "36-point segments on a track 3 points larger";
    EXPECT_EQ(regular->segments()[0]->geometry().topLeft(), QPoint(3, 3));
    EXPECT_EQ(regular->segments()[1]->x() - regular->segments()[0]->geometry().right() - 1, 3);
    EXPECT_EQ(equal->height(), 38);
    for (StyledButton *b : equal->segments()) {
        EXPECT_EQ(b->height(), 32);
        EXPECT_EQ(b->width(), 98);
    }
}

TEST(StudioSegmentedPicker, TrackHugsItsSegmentsUnlessWidthsAreEqual)
{
    Host host;
    // Placed without an alignment in a wide column, as a settings page lays out its rows.
    auto *natural = host.add(new StudioSegmentedPicker(QStringLiteral("Nhóm"), features(), QStringLiteral("eyes")),
                             Qt::Alignment());
    auto *equal = new StudioSegmentedPicker(QStringLiteral("Nhóm"), features(), QStringLiteral("eyes"));
    equal->setEqualWidths(true);
    host.add(equal, Qt::Alignment());
    host.show(QSize(900, 200));
    EXPECT_EQ(natural->width(), natural->sizeHint().width());
    StyledButton *last = natural->segments().last();
    EXPECT_EQ(natural->width() - (last->geometry().right() + 1), 3) << "3 points of track after the last segment";
    const QImage img = host.grab();
    const QPoint beyond = natural->mapTo(host.window.get(), QPoint(natural->width() + 20, natural->height() / 2));
    EXPECT_TRUE(near(img.pixelColor(beyond), Theme::background(), 1)) << "no track beyond the segments";
    EXPECT_EQ(equal->width(), 900 - 48) << "equal widths take all the width offered";
    for (StyledButton *b : equal->segments())
        EXPECT_LE(std::abs(b->width() - equal->segments().first()->width()), 1);
}

TEST(StudioSlider, StepsAndAccessibilityValue)
{
    Host host;
    auto *stepped = host.add(new StudioSlider(QStringLiteral("Độ sáng"), 0, 1, 0.1));
    auto *free = host.add(new StudioSlider(QStringLiteral("Độ mịn"), 0, 1));
    stepped->setFixedWidth(220);
    free->setFixedWidth(220);
    host.show();
    EXPECT_EQ(stepped->height(), 22);
    QSignalSpy changed(stepped, &StudioSlider::valueChanged);
    stepped->setValue(0.34);
    EXPECT_NEAR(stepped->value(), 0.3, 1e-9);
    EXPECT_EQ(changed.count(), 0);
    stepped->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stepped, Qt::Key_Right);
    EXPECT_NEAR(stepped->value(), 0.4, 1e-9);
    EXPECT_EQ(changed.count(), 1);
    QTest::keyClick(stepped, Qt::Key_End);
    EXPECT_DOUBLE_EQ(stepped->value(), 1.0);
    QTest::keyClick(stepped, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(stepped->value(), 1.0);
    QTest::mouseClick(stepped, Qt::LeftButton, {}, QPoint(10 + int(200 * 0.57), 11));
    EXPECT_NEAR(stepped->value(), 0.6, 1e-9) << "only values on the grid";

    free->setValue(0.537);
    EXPECT_DOUBLE_EQ(free->value(), 0.537);
    free->setValue(0.5);
    EXPECT_EQ(free->accessibilityValue(), QStringLiteral("0.50"));
    free->setValueLabel(QStringLiteral("50 %"));
    EXPECT_EQ(free->accessibilityValue(), QStringLiteral("50 %"));
    EXPECT_EQ(free->accessibleName(), QStringLiteral("Độ mịn"));
    free->setValue(7);
    EXPECT_DOUBLE_EQ(free->value(), 1.0);
}

TEST(StudioTextFieldStyle, EnabledDisabledAndFocused)
{
    Host host;
    auto *field = host.add(new QLineEdit);
    auto *off = host.add(new QLineEdit);
    for (QLineEdit *f : {field, off}) {
        StudioTextFieldStyle::apply(f);
        f->setText(QStringLiteral("Đám cưới Hà & Phúc"));
        f->setFixedWidth(240);
    }
    off->setEnabled(false);
    host.show();
    EXPECT_GE(field->height(), 34);
    EXPECT_EQ(field->font().pixelSize(), 13);
    const QPoint inside(field->width() - 6, field->height() / 2);
    EXPECT_TRUE(near(pixelOf(host, field, inside), Theme::panel()));
    EXPECT_TRUE(near(pixelOf(host, off, inside), Theme::background()));
    EXPECT_EQ(off->palette().color(QPalette::Disabled, QPalette::Text), Theme::muted());
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Text), Theme::ink());
    EXPECT_TRUE(near(pixelOf(host, field, QPoint(field->width() / 2, 0)), Theme::line(), 6));
    field->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(near(pixelOf(host, field, QPoint(field->width() / 2, 1)), Theme::action(), 8)) << "2-point action border";
    EXPECT_TRUE(near(pixelOf(host, field, QPoint(field->width() / 2, -3)), Theme::background(), 1)) << "no outer ring";
    QTest::keyClick(field, Qt::Key_End); // tab focus selected the whole text
    QTest::keyClicks(field, QStringLiteral(" 2026"));
    EXPECT_EQ(field->text(), QStringLiteral("Đám cưới Hà & Phúc 2026"));
    Screenshot::save(host.window.get(), QStringLiteral("DesignSystem/text-fields"));
}

} // namespace
