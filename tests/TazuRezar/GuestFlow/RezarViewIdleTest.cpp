// Idle return, the activity monitor, the operator PIN exit and the guest beauty level.

#include "RezarTestSupport.h"

#include "GuestFlow/RezarActivityMonitor.h"
#include "Store/Secrets.h"
#include "Store/UserDefaults.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

using Step = RezarViewModel::Step;
using Level = RezarViewModel::BeautyLevel;

namespace {

// A window that counts the presses it receives.
class PressCounter : public QWindow {
public:
    // Read at the end of the monitor test. A value of 1 there shows that the press counted as
    // activity and still arrived at its window.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

// The bench stands on the done step with a 60 s idle limit and a clock that has just been
// restarted. The warning covers the last 15 seconds, so in these tests it opens at 45 s and the
// return to welcome comes at 60 s.
class RezarViewIdle : public RezarTest::Bench {
protected:
    void SetUp() override
    {
        Bench::SetUp();
        edit([](EventSettings &s) { s.idleReturnSeconds = 60; });
        model->setStep(Step::done);
        // Comes last, so the idle period is measured from here with the new limit and step already
        // in place. The second counts in the tests below all start from this point.
        model->activity().noteActivity();
    }
    // Ticks once a second for `seconds` seconds, recording the warning shown after each.
    QList<std::optional<int>> tickFor(int seconds, int stepMs = 1000)
    {
        // The tick count is an integer division: 600 seconds at 10000 ms gives 60 ticks, 50
        // seconds at the default step gives 50. The list has one entry per tick, so last() may be
        // used only when at least one tick ran.
        QList<std::optional<int>> shown;
        for (int i = 0; i < seconds * 1000 / stepMs; ++i) {
            time.advance(Async::Duration(stepMs));
            // checkIdle does the work of a tick: it reads the time passed, updates the warning and
            // performs the return. The clock is moved first, so the value recorded belongs to the
            // end of the step.
            model->activity().checkIdle();
            shown.append(model->activity().idleSecondsLeft());
        }
        return shown;
    }
};

// Walks one idle period across its borders. Seconds left are rounded up: 14.2 shows as 15, and
// 14.0 as 14. The warning opens on the exact time left and not on the rounded number.
TEST_F(RezarViewIdle, WarningFromFortyFiveSecondsAndReturnAtSixty)
{
    const auto shown = tickFor(44);
    // EXPECT_FALSE on the optional asks whether a value is there at all. A warning showing 0 would
    // fail here too.
    EXPECT_FALSE(shown.last());
    time.advance(Async::Duration(800));   // 44.8 s: 15.2 left shows 16? no: above the window
    model->activity().checkIdle();
    EXPECT_FALSE(model->activity().idleSecondsLeft());
    time.advance(Async::Duration(200));   // 45 s
    model->activity().checkIdle();
    EXPECT_EQ(model->activity().idleSecondsLeft(), 15);
    time.advance(Async::Duration(800));   // 14.2 s left shows 15
    model->activity().checkIdle();
    EXPECT_EQ(model->activity().idleSecondsLeft(), 15);
    time.advance(Async::Duration(200));
    model->activity().checkIdle();
    EXPECT_EQ(model->activity().idleSecondsLeft(), 14);
    // 46 s have passed by now, so 13 more ticks lead to 59 s and the last warning value, 1. The
    // step must still be done at that point, because the return belongs to the 60th second.
    tickFor(13);
    EXPECT_EQ(model->activity().idleSecondsLeft(), 1);
    EXPECT_EQ(model->step(), Step::done);
    time.advance(Async::Duration(1000));
    model->activity().checkIdle();
    EXPECT_EQ(model->step(), Step::welcome);
    EXPECT_FALSE(model->activity().idleSecondsLeft());
}

TEST_F(RezarViewIdle, ShortIdleTimeWarnsFromTheFirstTickAndOffNeverReturns)
{
    // A limit of 10 s is shorter than the 15 s warning window, so there is no quiet part: after
    // one tick 10 - 1 = 9 seconds are left and shown.
    edit([](EventSettings &s) { s.idleReturnSeconds = 10; });
    EXPECT_EQ(tickFor(1).last(), 9);
    edit([](EventSettings &s) { s.idleReturnSeconds = 0; });
    EXPECT_FALSE(tickFor(1).last());   // a shown warning goes at the next tick
    // 60 ticks of 10 s, ten minutes in all. With the limit at 0 the return never comes, however
    // long the booth stands.
    tickFor(600, 10000);
    EXPECT_EQ(model->step(), Step::done);
    // A negative limit has to behave like 0. If it were used as a time, the period would be over
    // at the first tick and the step would change to welcome.
    edit([](EventSettings &s) { s.idleReturnSeconds = -5; });
    tickFor(100, 10000);
    EXPECT_EQ(model->step(), Step::done);
}

// Each row sets one condition that must stop the idle clock, then removes it. The rows share one
// model and run in order, so a release has to put back exactly what its hold changed, or the next
// row would start with a clock that is still held.
TEST_F(RezarViewIdle, EachConditionHoldsTheClock)
{
    struct Case {
        const char *name;
        std::function<void()> hold;
        std::function<void()> release;
    };
    const QList<Case> cases = {
        {"welcome", [&] { model->setStep(Step::welcome); }, [&] { model->setStep(Step::done); }},
        {"capture", [&] { model->setStep(Step::capture); }, [&] { model->setStep(Step::done); }},
        {"qr drawer", [&] { model->doneDrawers().open(RezarViewModel::DoneDrawer::qr); },
         [&] { model->doneDrawers().open(RezarViewModel::DoneDrawer::none); }},
        {"working", [&] { model->status().setWorking(true); }, [&] { model->status().setWorking(false); }},
        {"direct print", [&] { model->directPrint().setFlagged(true); }, [&] { model->directPrint().setFlagged(false); }},
        {"pin sheet", [&] { model->operatorExit().askForPIN(); }, [&] { model->operatorExit().close(); }},
        {"master qr", [&] { model->doneDrawers().openMasterQR(); }, [&] { model->doneDrawers().closeMasterQR(); }},
        {"recording", [&] { camera->recordingValue = true; }, [&] { camera->recordingValue = false; }},
        {"progress", [&] { model->status().setProgressNote(QStringLiteral("…")); }, [&] { model->status().setProgressNote({}); }},
    };
    for (const Case &c : cases) {
        // 50 s bring up the warning with 10 s left. The hold is therefore applied while a warning
        // is showing, and the next tick has to remove it.
        tickFor(50);
        ASSERT_TRUE(model->activity().idleSecondsLeft()) << c.name;
        // Taken before the hold, so a new session started by the hold itself or by the ticks after
        // it would show up in the comparison.
        const QUuid session = model->session().sessionID();
        c.hold();
        tickFor(1);
        EXPECT_FALSE(model->activity().idleSecondsLeft()) << c.name;
        // Twice the 60 s limit. If the condition only hid the warning and let the time run on, the
        // return would happen within these ticks.
        tickFor(120);
        EXPECT_EQ(model->session().sessionID(), session) << c.name;   // no reset
        EXPECT_FALSE(model->activity().idleSecondsLeft()) << c.name;
        c.release();
        // A fresh period starts at the first tick that counts again.
        EXPECT_FALSE(tickFor(44).last()) << c.name;
        // 44 + 1 = 45 s after the release the warning opens at 15, so none of the 121 held seconds
        // was counted.
        EXPECT_EQ(tickFor(1).last(), 15) << c.name;
        // Closes the warning just shown and starts the next row from zero. Without it the 50 ticks
        // at the top of the loop would run past the limit and return to welcome.
        model->activity().noteActivity();
    }
    // The other steps on which the clock runs, besides done. After 46 s the warning shows 60 - 46
    // = 14 on each of them.
    for (Step step : {Step::frames, Step::guest, Step::ready, Step::edit}) {
        model->setStep(step);
        model->activity().noteActivity();
        EXPECT_EQ(tickFor(46).last(), 14) << int(step);
    }
}

TEST_F(RezarViewIdle, ActivityClosesTheWarningAndRearmsTheAutoStart)
{
    edit([](EventSettings &s) { s.readyAutoStartSeconds = 7; });
    model->setStep(Step::ready);
    model->activity().noteActivity();
    tickFor(50);
    // Stands for an auto-start countdown that has run down from 7 to 2. The activity below must
    // set it back to the full 7 from the settings, so that a guest who touches the screen isn't
    // rushed into the capture.
    model->activity().setReadySecondsLeft(2);
    ASSERT_TRUE(model->activity().idleSecondsLeft());
    model->activity().noteActivity();
    EXPECT_FALSE(model->activity().idleSecondsLeft());
    EXPECT_EQ(model->activity().readySecondsLeft(), 7);
    // Together with the 50 s before the activity this makes 94 s, well past the limit. That no
    // warning shows proves that the period was restarted and the warning not just hidden.
    EXPECT_FALSE(tickFor(44).last());
}

TEST_F(RezarViewIdle, AStepChangeCountsAsActivity)
{
    tickFor(50);
    ASSERT_TRUE(model->activity().idleSecondsLeft());
    // No noteActivity call follows: the step change itself has to close the warning and restart
    // the period.
    model->setStep(Step::edit);
    EXPECT_FALSE(model->activity().idleSecondsLeft());
    EXPECT_FALSE(tickFor(44).last());
}

TEST_F(RezarViewIdle, LeavingFromTheWarningKeepsModeAndFrame)
{
    // Mode and frame are set by hand, so that finding them again after the return can't be the
    // result of a fallback to default values.
    const FrameTemplate frame = RezarTest::frameWithSlots(2);
    model->session().setFrame(frame);
    model->session().setMode(CaptureMode::gif);
    tickFor(50);
    // Goes to welcome at once, with 10 s of the warning still to run, and needs no further tick to
    // do so.
    model->activity().leaveFromIdleWarning();
    EXPECT_EQ(model->step(), Step::welcome);
    EXPECT_FALSE(model->activity().idleSecondsLeft());
    EXPECT_EQ(model->session().mode(), CaptureMode::gif);
    EXPECT_EQ(model->session().frame().id, frame.id);
}

TEST_F(RezarViewIdle, TheMonitorCountsPressesKeysAndWheelsAndPassesThemOn)
{
    // Installed before any event is sent. From here real Qt events, and not direct noteActivity
    // calls, are what has to close the warning.
    model->activity().startInputMonitor();
    ASSERT_TRUE(model->activity().inputMonitorInstalled());
    PressCounter button;
    button.resize(40, 40);
    button.show();
    struct Case {
        const char *name;
        std::function<void()> send;
        bool counts;
    };
    const QList<Case> cases = {
        {"press", [&] { QTest::mouseClick(&button, Qt::LeftButton); }, true},
        {"key", [&] { QTest::keyClick(&button, Qt::Key_A); }, true},
        {"move", [&] { QTest::mouseMove(&button, QPoint(3, 3)); }, false},
        {"wheel",
         [&] {
             // Built by hand and sent directly to the window. sendEvent delivers before it
             // returns, so the warning can be checked right after it.
             QWheelEvent wheel(QPointF(2, 2), QPointF(2, 2), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(&button, &wheel);
         },
         true},
    };
    for (const Case &c : cases) {
        tickFor(50);
        ASSERT_TRUE(model->activity().idleSecondsLeft()) << c.name;
        c.send();
        // The warning must be gone exactly when the row is marked as counting. A mouse move leaves
        // it open, since a pointer that merely drifts would otherwise keep the booth from ever
        // returning.
        EXPECT_EQ(!model->activity().idleSecondsLeft().has_value(), c.counts) << c.name;
        // Needed after the move row, which leaves its warning open at 50 s. Another 50 ticks on
        // top of that would pass the limit and change the step.
        model->activity().noteActivity();
    }
    EXPECT_EQ(button.presses, 1);   // the press reached the window
    // Asks the classifier directly about types the rows don't check separately. Only the start of
    // a touch, press or key stroke counts, and the releases don't, so one click is one activity.
    EXPECT_TRUE(RezarActivityMonitor::isActivity(QEvent::TouchBegin));
    EXPECT_FALSE(RezarActivityMonitor::isActivity(QEvent::MouseButtonRelease));
    EXPECT_FALSE(RezarActivityMonitor::isActivity(QEvent::KeyRelease));
    tickFor(50);
    // Stopping the monitor with a warning open also has to clear it. Otherwise it would stay on
    // screen with no input able to close it.
    model->activity().stopInputMonitor();
    EXPECT_FALSE(model->activity().inputMonitorInstalled());
    EXPECT_FALSE(model->activity().idleSecondsLeft());
}

// ---- Operator PIN

class RezarViewPIN : public RezarTest::PinBench {
protected:
    // Types and confirms in one go. enterPIN only fills the field; the comparison, the attempt
    // count and the lock belong to unlock.
    void enter(const QString &pin)
    {
        model->operatorExit().enterPIN(pin);
        model->operatorExit().unlock();
    }
};

TEST_F(RezarViewPIN, WithoutAPINOrWithoutTheRequirementTheButtonLeavesAtOnce)
{
    // The cursor starts hidden, so the single unhide counted below comes from leaving.
    cursor.hidden = true;
    model->operatorExit().open();
    EXPECT_FALSE(model->operatorExit().askPIN());
    EXPECT_FALSE(store->rezarOpen());
    EXPECT_EQ(cursor.unhides, 1);

    // The second half has a stored PIN but the requirement switched off in the user defaults.
    // Either one missing is enough for open() to leave without the sheet.
    Secrets::setPIN(QStringLiteral("2468"));
    UserDefaults::open()->setValue(QStringLiteral("require-kiosk-pin"), false);
    store->setRezarOpen(true);
    model->operatorExit().open();
    EXPECT_FALSE(store->rezarOpen());
}

TEST_F(RezarViewPIN, CorrectAndWrongEntriesWithTheLock)
{
    Secrets::setPIN(QStringLiteral("2468"));
    model->operatorExit().open();
    ASSERT_TRUE(model->operatorExit().askPIN());
    // A wrong entry empties the field, so the operator starts afresh. The fifth one also starts
    // the 30 s lock.
    for (int i = 1; i <= 5; ++i) {
        enter(QStringLiteral("1111"));
        EXPECT_EQ(model->operatorExit().pinError(), QStringLiteral("PIN không đúng.")) << i;
        EXPECT_TRUE(model->operatorExit().pin().isEmpty());
    }
    // The count returns to 0 as the lock begins, so five new tries are available once it ends.
    EXPECT_EQ(model->operatorExit().attempts(), 0);
    // One millisecond before the lock ends. Even the correct PIN is refused here, with the waiting
    // message, and isn't compared.
    time.advance(Async::Duration(29999));
    enter(QStringLiteral("2468"));
    EXPECT_EQ(model->operatorExit().pinError(), QStringLiteral("Nhập sai nhiều lần. Hãy đợi 30 giây rồi thử lại."));
    EXPECT_TRUE(store->rezarOpen());
    EXPECT_EQ(model->operatorExit().pin(), QStringLiteral("2468"));   // kept during the lock
    time.advance(Async::Duration(1));                   // exactly 30 s: checked again
    enter(QStringLiteral("1111"));
    EXPECT_EQ(model->operatorExit().pinError(), QStringLiteral("PIN không đúng."));
    EXPECT_EQ(model->operatorExit().attempts(), 1);
    // 1 + 3 = 4 attempts, one short of a new lock, so the correct PIN that follows is still
    // checked and accepted.
    for (int i = 0; i < 3; ++i)
        enter(QStringLiteral("abcd"));   // not a PIN: a wrong one
    EXPECT_EQ(model->operatorExit().attempts(), 4);
    enter(QStringLiteral("2468"));
    EXPECT_FALSE(model->operatorExit().askPIN());
    EXPECT_FALSE(store->rezarOpen());
    EXPECT_EQ(model->operatorExit().attempts(), 0);
    EXPECT_EQ(model->operatorExit().pinError(), QStringLiteral("PIN không đúng."));   // kept after success
}

TEST_F(RezarViewPIN, BackClearsAndACorrectPINWhileWorkingOnlyClosesTheSheet)
{
    Secrets::setPIN(QStringLiteral("2468"));
    model->operatorExit().open();
    // A confirmed wrong entry leaves an error text, and the next line leaves two typed digits.
    // Both have to be gone after close(), so the next opening shows a clean sheet.
    enter(QStringLiteral("1"));
    model->operatorExit().enterPIN(QStringLiteral("12"));
    model->operatorExit().close();
    EXPECT_FALSE(model->operatorExit().askPIN());
    EXPECT_TRUE(model->operatorExit().pin().isEmpty());
    EXPECT_TRUE(model->operatorExit().pinError().isEmpty());
    model->operatorExit().open();
    // With a task running, the correct PIN still closes the sheet but the guest view stays open,
    // so the task isn't cut off by the exit.
    model->status().setWorking(true);
    enter(QStringLiteral("2468"));
    EXPECT_FALSE(model->operatorExit().askPIN());
    EXPECT_TRUE(store->rezarOpen());
}

// A secret store that answers every call with a failure. The read reports an error, which is a
// different answer from having no PIN, and the exit must not confuse the two.
class FailingSecrets final : public Secrets::Backend {
public:
    Secrets::ReadResult read(const QString &) override
    {
        Secrets::ReadResult r;
        r.status = Secrets::ReadResult::error;
        r.failure = QStringLiteral("locked");
        return r;
    }
    Outcome write(const QString &, const QString &) override { return {Status::failed, 1, {}}; }
    Outcome remove(const QString &) override { return {Status::failed, 1, {}}; }
};

TEST_F(RezarViewPIN, AnUnreadablePINFailsClosed)
{
    Secrets::setBackend(std::make_unique<FailingSecrets>());
    model->operatorExit().open();
    // The sheet has to open although nobody can tell whether a PIN exists. Treating the failed
    // read as no PIN would let a guest out of the booth view.
    ASSERT_TRUE(model->operatorExit().askPIN());
    enter(QStringLiteral("2468"));
    EXPECT_EQ(model->operatorExit().pinError(), QStringLiteral("Không đọc được mã PIN đã lưu. Hãy thử lại."));
    EXPECT_TRUE(model->operatorExit().askPIN());
    EXPECT_TRUE(store->rezarOpen());
    // A failed read isn't the operator's mistake, so it doesn't bring the lock any closer.
    EXPECT_EQ(model->operatorExit().attempts(), 0);
}

// ---- Guest beauty

class RezarViewBeauty : public RezarTest::Bench {
protected:
    // The two amounts are chosen for the strong level: 0.5 × 1.45 = 0.725 stays below the cap,
    // while 0.8 × 1.45 = 1.16 runs into it and becomes 1.
    ColorPreset presetWithBeauty(bool active)
    {
        ColorPreset preset(QStringLiteral("Mịn"), QStringLiteral("none"));
        BeautySettings beauty;
        beauty.enabled = active;
        beauty.smoothing = 0.5;
        beauty.slimFace = 0.8;
        preset.beauty = beauty;
        return preset;
    }
};

TEST_F(RezarViewBeauty, RebaseOnAnActivePresetChoosesMedium)
{
    const ColorPreset preset = presetWithBeauty(true);
    model->guestBeauty().rebaseOn(preset, true);
    EXPECT_EQ(model->guestBeauty().level(), Level::medium);
    ASSERT_TRUE(model->session().preset().beauty);
    // Medium has the factor 1.0, so the session gets the preset's own activated amounts without
    // any change in strength.
    EXPECT_EQ(*model->session().preset().beauty, preset.beauty->activated().scaled(1.0));
    EXPECT_TRUE(model->session().preset().beauty->enabled);
    // Strong: × 1.45, capped at 1.
    model->guestBeauty().chooseLevel(Level::strong);
    EXPECT_DOUBLE_EQ(model->session().preset().beauty->smoothing, 0.725);
    EXPECT_DOUBLE_EQ(model->session().preset().beauty->slimFace, 1.0);
    model->guestBeauty().chooseLevel(Level::light);
    // Worked out from the base and not from the strong level chosen before: 0.5 × 0.55 = 0.275.
    // Scaling the current value would give 0.725 × 0.55, and repeated choices would drift.
    EXPECT_DOUBLE_EQ(model->session().preset().beauty->smoothing, 0.5 * 0.55);
    // Off: every level 0 and switched off.
    model->guestBeauty().chooseLevel(Level::off);
    EXPECT_FALSE(model->session().preset().beauty->enabled);
    EXPECT_EQ(model->session().preset().beauty->smoothing, 0);
    EXPECT_EQ(model->session().preset().beauty->slimFace, 0);
    // A rebase without reset keeps the level.
    model->guestBeauty().chooseLevel(Level::light);
    // The new preset has its beauty switched off, which would suggest the level off. With the
    // second argument false the guest's own choice, light, wins.
    model->guestBeauty().rebaseOn(presetWithBeauty(false), false);
    EXPECT_EQ(model->guestBeauty().level(), Level::light);
}

TEST_F(RezarViewBeauty, NoBeautyAnywhereGivesTheNaturalBaseSwitchedOff)
{
    ColorPreset plain(QStringLiteral("Gốc"), QStringLiteral("none"));
    ASSERT_FALSE(store->preset().beauty && false);
    // The beauty is removed from every preset in the library too, so that no other preset can
    // serve as the base. What remains is the built-in natural one.
    Library library = store->library();
    for (ColorPreset &p : library.presets)
        p.beauty.reset();
    store->setLibrary(library);
    model->guestBeauty().rebaseOn(plain, true);
    EXPECT_EQ(model->guestBeauty().level(), Level::off);
    // The base is filled in although the level is off, so a guest who picks a level later has
    // amounts to scale.
    EXPECT_EQ(model->guestBeauty().base(), BeautySettings::natural().activated());
    ASSERT_TRUE(model->session().preset().beauty);
    EXPECT_FALSE(model->session().preset().beauty->enabled);
    EXPECT_EQ(model->session().preset().beauty->smoothing, 0);
}

TEST_F(RezarViewBeauty, DisallowedGuestBeautyLeavesThePresetAlone)
{
    edit([](EventSettings &s) { s.allowGuestBeauty = false; });
    ColorPreset preset = presetWithBeauty(true);
    model->session().setPreset(preset);
    // With guest beauty disallowed, choosing a level must not write to the session: the preset
    // keeps the amounts it was given.
    model->guestBeauty().chooseLevel(Level::strong);
    EXPECT_EQ(model->session().preset().beauty, preset.beauty);
    EXPECT_FALSE(model->guestBeauty().canPreview());
}

TEST_F(RezarViewBeauty, FaceLooksInOrderAndTheActiveTarget)
{
    const QList<BeautyMakeupLook> looks = BeautyMakeupLook::looks();
    // Stops the test before looks[1] is read from a list that is too short.
    ASSERT_GE(looks.size(), 2);
    model->guestBeauty().rebaseOn(presetWithBeauty(true), true);
    // Face 2 is named before face 0, while the expected value below is built in the order 0, 2.
    // The result must not depend on the order of the choices.
    model->guestBeauty().setFaceLooks({{2, looks[1].name}, {0, looks[0].name}});
    model->guestBeauty().apply();
    BeautySettings expected = presetWithBeauty(true).beauty->activated();
    expected.setLook(looks[0].name, 0);
    expected.setLook(looks[1].name, 2);
    expected = expected.scaled(1.0);
    expected.enabled = true;
    EXPECT_EQ(model->session().preset().beauty->faceLooks, expected.faceLooks);
    // Unknown whole-group look is ignored.
    model->guestBeauty().setLook(QStringLiteral("không có"));
    model->guestBeauty().apply();
    EXPECT_EQ(model->session().preset().beauty->faceLooks, expected.faceLooks);
    // The renderer reports no faces: the whole group.
    model->guestBeauty().chooseLookTarget(2);
    EXPECT_EQ(model->guestBeauty().activeTarget(), -1);
}

TEST_F(RezarViewBeauty, MovingPicturesAreNeverRetouched)
{
    model->guestBeauty().rebaseOn(presetWithBeauty(true), true);
    model->session().setMode(CaptureMode::video);
    // Video drops the beauty from the live preset only for as long as the mode lasts. Back in
    // photo mode it is there again without a new rebase, so the guest's choice has survived.
    EXPECT_FALSE(model->guestBeauty().livePreset().beauty);
    EXPECT_FALSE(model->guestBeauty().canPreview());
    model->session().setMode(CaptureMode::photo);
    EXPECT_TRUE(model->guestBeauty().livePreset().beauty);
    EXPECT_TRUE(model->guestBeauty().canPreview());
    // Raw values have to convert back to the same level for all levels, or a level carried as its
    // raw value would return as another one.
    for (Level level : RezarViewModel::allBeautyLevels)
        EXPECT_EQ(RezarGuestBeauty::levelFromRawValue(RezarGuestBeauty::rawValue(level)), level);
    EXPECT_EQ(RezarGuestBeauty::title(Level::strong), QStringLiteral("Đậm"));
}

} // namespace
