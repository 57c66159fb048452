// The idle warning, the PIN sheet and the beauty row: they show the model and forward taps.

#include "TazuRezar/GuestFlow/RezarTestSupport.h"

#include "Rezar/RezarViewWidgets.h"
#include "Store/Secrets.h"
#include "Store/UserDefaults.h"
#include "support/Screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using Level = RezarViewModel::BeautyLevel;

namespace {

// Each test puts one widget on the bench's model and checks both directions: what the model holds
// appears in the widget, and a click or key on the widget changes the model. The idle test runs on
// virtual time, so it steps the clock and then calls checkIdle() by hand instead of waiting. The
// PIN test also changes the model behind the sheet's back, so the sheet has to follow changes it
// did not start.
class RezarViewWidgets : public RezarTest::PinBench {};

TEST_F(RezarViewWidgets, IdleWarningShowsTheSecondsAndForwardsItsButtons)
{
    edit([](EventSettings &s) { s.idleReturnSeconds = 60; });
    model->setStep(RezarViewModel::Step::done);
    model->activity().noteActivity();
    // 48 of the 60 idle seconds pass, so checkIdle() leaves 60 − 48 = 12 on the count.
    time.advance(Async::Duration(48000));
    model->activity().checkIdle();
    ASSERT_EQ(model->activity().idleSecondsLeft(), 12);
    RezarIdleWarningView view(*model);
    view.resize(1024, 720);
    view.show();
    EXPECT_EQ(view.seconds(), 12);
    EXPECT_FALSE(Screenshot::save(&view, QStringLiteral("Rezar/idle-warning")).isEmpty());
    // A tap on the backdrop notes activity.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 10));
    // The count is an optional: the tap empties it, and the view shows the empty value as 0.
    EXPECT_FALSE(model->activity().idleSecondsLeft());
    EXPECT_EQ(view.seconds(), 0);
    // Counted from the tap, 50 of the 60 seconds are gone, so the warning is due again before its
    // button is pressed.
    time.advance(Async::Duration(50000));
    model->activity().checkIdle();
    const auto buttons = view.findChildren<QAbstractButton *>();
    ASSERT_EQ(buttons.size(), 2);
    buttons[1]->click();   // "Xong rồi, về màn hình chào"
    EXPECT_EQ(model->step(), RezarViewModel::Step::welcome);
}

TEST_F(RezarViewWidgets, PINSheetWithAnErrorAndLocked)
{
    Secrets::setPIN(QStringLiteral("2468"));
    model->operatorExit().open();
    RezarPINSheet sheet(*model);
    QTest::keyClicks(sheet.field(), QStringLiteral("1111"));
    EXPECT_EQ(model->operatorExit().pin(), QStringLiteral("1111"));
    EXPECT_EQ(sheet.field()->echoMode(), QLineEdit::Password);
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("PIN không đúng."));
    EXPECT_TRUE(sheet.field()->text().isEmpty());
    EXPECT_FALSE(Screenshot::save(&sheet, QStringLiteral("Rezar/pin-sheet-error")).isEmpty());
    // With the typed 1111 this makes five wrong tries in a row.
    for (int i = 0; i < 4; ++i) {
        model->operatorExit().enterPIN(QStringLiteral("0000"));
        model->operatorExit().unlock();
    }
    // The right PIN is refused too while the lock lasts: the message stays and the guest screen is
    // still open.
    model->operatorExit().enterPIN(QStringLiteral("2468"));
    model->operatorExit().unlock();
    EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("Nhập sai nhiều lần. Hãy đợi 30 giây rồi thử lại."));
    EXPECT_FALSE(Screenshot::save(&sheet, QStringLiteral("Rezar/pin-sheet-locked")).isEmpty());
    EXPECT_TRUE(store->rezarOpen());
}

TEST_F(RezarViewWidgets, BeautyRowSetsTheLevelAndTheMakeupSwitch)
{
    RezarReadyBeautyRow row(*model);
    ASSERT_EQ(row.levelButtons().size(), 4);
    EXPECT_TRUE(row.levelButtons()[0]->isChecked());
    EXPECT_FALSE(row.makeupSwitch()->isEnabled());   // off: the switch is disabled
    EXPECT_EQ(row.levelButtons()[2]->accessibleName(), QStringLiteral("Làm đẹp trực tiếp: Vừa"));
    row.levelButtons()[2]->click();
    EXPECT_EQ(model->guestBeauty().level(), Level::medium);
    EXPECT_TRUE(row.levelButtons()[2]->isChecked());
    EXPECT_FALSE(row.levelButtons()[0]->isChecked());
    ASSERT_TRUE(row.makeupSwitch()->isEnabled());
    // The starting value is read, not assumed, so the checks hold whichever way the switch begins.
    const bool before = model->guestBeauty().makeup();
    row.makeupSwitch()->click();
    EXPECT_EQ(model->guestBeauty().makeup(), !before);
    // The choice must also reach the session's preset, whose beauty part is optional and is
    // checked before it is read.
    ASSERT_TRUE(model->session().preset().beauty);
    EXPECT_EQ(model->session().preset().beauty->makeupEnabled, !before);
    row.makeupSwitch()->click();
    EXPECT_FALSE(Screenshot::save(&row, QStringLiteral("Rezar/ready-beauty-row")).isEmpty());
}

} // namespace
