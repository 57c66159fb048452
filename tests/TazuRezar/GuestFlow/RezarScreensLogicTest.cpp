// The guest screens' derived values and their event rules, headless: the ready screen's
// auto start, the capture screen's prompt and counter, the kiosk frame's compact rule,
// the banner order, the appear rules and the cursor rules.

#include "GuestFlow/RezarViewLifecycle.h"
#include "GuestFlow/RezarViewReady.h"

#include "RezarTestSupport.h"

namespace {

using Step = RezarViewModel::Step;
using namespace RezarScreens;
using namespace Qt::StringLiterals;

// Checks the free functions of RezarScreens and the RezarViewLifecycle object against a real model
// that runs on fakes and virtual time. A test sets event settings or model state, then reads the
// derived text, flag or step straight from the function, without building a screen. The auto start
// tests give the seconds by hand through tickReadyAutoStart, while the lifecycle tests go through
// appear, tick and disappear. Bench sets up the store, model, camera and cursor anew for each
// test, so state carries over between the stages of one test but not between tests.
class RezarScreensLogic : public RezarTest::Bench {
protected:
    // The settings go in before choose, because choose is what enters the ready step and arms the
    // count from them. A failed ASSERT in here leaves only this helper, so the calling test still
    // runs on.
    void enterReady(qint64 seconds)
    {
        edit([&](EventSettings &s) {
            s.readyScreen = true;
            s.readyAutoStartSeconds = seconds;
        });
        model->choose(CaptureMode::boomerang);
        ASSERT_EQ(model->step(), Step::ready);
    }
};

TEST_F(RezarScreensLogic, AutoStartCountsDownAndStartsAtTheLastTick)
{
    // enterReady picks boomerang, which records from the live view, so the fake camera needs a
    // frame before the last tick starts the capture.
    camera->liveFrame = camera->shot(1);
    enterReady(3);
    EXPECT_EQ(model->activity().readySecondsLeft(), 3);
    tickReadyAutoStart(*model);
    EXPECT_EQ(model->activity().readySecondsLeft(), 2);
    tickReadyAutoStart(*model);
    EXPECT_EQ(model->activity().readySecondsLeft(), 1);
    EXPECT_EQ(model->step(), Step::ready);
    tickReadyAutoStart(*model);
    // The count never shows zero: it goes 3, 2, 1 and then has no value, in the same tick that
    // moves the step to capture.
    EXPECT_FALSE(model->activity().readySecondsLeft());
    EXPECT_EQ(model->step(), Step::capture);
}

TEST_F(RezarScreensLogic, AutoStartOfOneSecondStartsAtTheFirstTickAndNoneBelowOne)
{
    camera->liveFrame = camera->shot(1);
    // Zero and a negative number both mean no auto start: no count is armed, so the five ticks
    // find nothing to run down and the guest stays on the ready step.
    for (qint64 seconds : {0, -4}) {
        enterReady(seconds);
        EXPECT_FALSE(model->activity().readySecondsLeft());
        for (int i = 0; i < 5; ++i)
            tickReadyAutoStart(*model);
        EXPECT_EQ(model->step(), Step::ready) << seconds;
        EXPECT_FALSE(model->activity().readySecondsLeft());
        // Back to welcome, so that the next enterReady enters the ready step anew instead of
        // finding the model already there.
        model->setStep(Step::welcome);
    }
    // The smallest value that arms: the count shows 1 and the first tick already starts the
    // capture.
    enterReady(1);
    EXPECT_EQ(model->activity().readySecondsLeft(), 1);
    tickReadyAutoStart(*model);
    EXPECT_EQ(model->step(), Step::capture);
}

TEST_F(RezarScreensLogic, EachPauseHoldsTheCountAndActivityRearmsIt)
{
    enterReady(5);
    tickReadyAutoStart(*model);
    ASSERT_EQ(model->activity().readySecondsLeft(), 4);
    // Each entry pairs a name for the failure output with a switch that turns one pause on or off.
    // The camera entry inverts its argument, since the pause is on while the camera is not
    // connected.
    const std::vector<std::pair<const char *, std::function<void(bool)>>> pauses{
        {"working", [&](bool on) { model->status().setWorking(on); }},
        {"PIN sheet", [&](bool on) { on ? model->operatorExit().askForPIN() : model->operatorExit().close(); }},
        {"camera lost", [&](bool on) { camera->connectedValue = !on; }},
    };
    for (const auto &[name, set] : pauses) {
        set(true);
        // Six ticks are more than the four seconds left, so a count that ran on during the pause
        // would have reached the start and changed the step, not just the number.
        for (int i = 0; i < 6; ++i)
            tickReadyAutoStart(*model);
        EXPECT_EQ(model->activity().readySecondsLeft(), 4) << name;
        EXPECT_EQ(model->step(), Step::ready) << name;
        set(false);
    }
    // The idle warning pauses it as well.
    edit([](EventSettings &s) { s.idleReturnSeconds = 20; });
    // Activity puts the count back to 5 and the tick takes it to 4, so the idle pause is checked
    // from the same value as the other three.
    model->activity().noteActivity();
    tickReadyAutoStart(*model);
    ASSERT_EQ(model->activity().readySecondsLeft(), 4);
    // Half of the twenty idle seconds pass on the virtual clock. That is late enough for the
    // warning to show and too early for the return to the start. No ticker runs in this test, so
    // checkIdle is called by hand.
    time.advance(std::chrono::seconds(10));
    model->activity().checkIdle();
    ASSERT_TRUE(model->activity().idleSecondsLeft());
    tickReadyAutoStart(*model);
    EXPECT_EQ(model->activity().readySecondsLeft(), 4);
    // Activity re-arms the full count, which then runs on.
    model->activity().noteActivity();
    EXPECT_EQ(model->activity().readySecondsLeft(), 5);
    tickReadyAutoStart(*model);
    EXPECT_EQ(model->activity().readySecondsLeft(), 4);
}

TEST_F(RezarScreensLogic, LeavingTheReadyStepClearsTheCountWithoutStarting)
{
    enterReady(2);
    model->setStep(Step::welcome);
    // The count is read only after a tick, the point by which it must be gone. The second tick
    // then runs without a count on another step and must not start anything.
    tickReadyAutoStart(*model);
    EXPECT_FALSE(model->activity().readySecondsLeft());
    tickReadyAutoStart(*model);
    EXPECT_EQ(model->step(), Step::welcome);
    EXPECT_EQ(camera->captures, 0);
}

TEST_F(RezarScreensLogic, ModeTexts)
{
    // These two numbers come back in the expected texts: 3 in the countdown of photo and GIF, 25
    // in the length of video and guestbook.
    edit([](EventSettings &s) {
        s.countdown = 3;
        s.videoSeconds = 25;
    });
    // longHint tells whether the hint opens with the viewfinder sentence. The rows where it is
    // false also have their viewfinder aspect checked.
    struct Case {
        CaptureMode mode;
        QString detail, title, symbol;
        bool longHint;
    };
    const QList<Case> cases{
        {CaptureMode::photo, u"4 ảnh · Đếm ngược 3 giây"_s, u"Chụp ảnh"_s, u"camera.fill"_s, true},
        {CaptureMode::gif, u"4 ảnh · Đếm ngược 3 giây"_s, u"Chụp ảnh"_s, u"camera.fill"_s, true},
        {CaptureMode::boomerang, u"20 khung hình · Phát xuôi và ngược"_s, u"Bắt đầu Boomerang"_s,
         u"camera.fill"_s, false},
        {CaptureMode::video, u"Quay tối đa 25 giây"_s, u"Bắt đầu quay"_s, u"video.fill"_s, false},
        {CaptureMode::guestbook, u"Tối đa 25 giây · Có thu âm lời chúc"_s, u"Bắt đầu ghi lời chúc"_s,
         u"video.fill"_s, false},
    };
    for (const Case &c : cases) {
        model->session().setMode(c.mode);
        // The "4 ảnh" of the table is replaced by the model's own shot count, so the test does not
        // depend on the session's frame: with 7 shots the text would read "7 ảnh · Đếm ngược 3
        // giây". Rows without that text pass through unchanged.
        const int shots = model->totalShots();
        QString detail = c.detail;
        detail.replace(u"4 ảnh"_s, QString::number(shots) + u" ảnh"_s);
        EXPECT_EQ(readyModeDetail(*model), detail);
        EXPECT_EQ(readyStartTitle(c.mode), c.title);
        EXPECT_EQ(readyStartSymbol(c.mode), c.symbol);
        EXPECT_EQ(readyHint(c.mode).startsWith(u"Khung ngắm"_s), c.longHint);
        // Boomerang, video and guestbook share the fixed 3:2 viewfinder.
        if (!c.longHint) {
            EXPECT_DOUBLE_EQ(readyViewfinderAspect(*model), 1.5);
        }
    }
    EXPECT_EQ(readyAutoStartLine(7), u"Tự bắt đầu sau 7 giây — chạm màn hình nếu cần thêm thời gian."_s);
}

TEST_F(RezarScreensLogic, BackFromReadyFollowsTheFlow)
{
    // With two frames to choose from and the selector on, the way back leads to the frame choice.
    // Switching the selector off below sends the same session back to welcome, and the button's
    // title changes with it.
    editEvent([](RezarEvent &e) {
        e.templates = {RezarTest::frameWithSlots(2, u"A"_s), RezarTest::frameWithSlots(3, u"B"_s)};
        e.settings.showFrameSelector = true;
    });
    model->session().setMode(CaptureMode::photo);
    EXPECT_EQ(readyBackTitle(*model), u"Đổi khung"_s);
    EXPECT_EQ(readyBackStep(*model), Step::frames);
    editEvent([](RezarEvent &e) { e.settings.showFrameSelector = false; });
    EXPECT_EQ(readyBackTitle(*model), u"Quay lại"_s);
    EXPECT_EQ(readyBackStep(*model), Step::welcome);
    model->session().setMode(CaptureMode::video);
    EXPECT_EQ(readyBackTitle(*model), u"Quay lại"_s);
}

TEST_F(RezarScreensLogic, PosePromptsCycleBySixAndTheRetakePromptWins)
{
    const QStringList expected{u"Tạo dáng thật tự nhiên nào! 😊"_s, u"Cười tươi hoặc thả tim nhé! ✌️"_s,
                               u"Tạo dáng nhí nhố hoặc cực ngầu! 😎"_s, u"Khoảnh khắc rạng rỡ nhất! ✨"_s,
                               u"Tạo dáng cùng bạn bè nào! 🎉"_s, u"Tỏa sáng hết mình nhé! 💖"_s};
    // Seven shots: the seventh (index 6) is back at the first prompt.
    edit([](EventSettings &s) { s.extraShots = 3; });
    // Four slots plus the three extra shots give the seven shots asserted below.
    model->session().setFrame(RezarTest::frameWithSlots(4));
    model->session().setMode(CaptureMode::photo);
    ASSERT_EQ(model->totalShots(), 7);
    camera->liveFrame = camera->shot(1);
    QStringList seen;
    QStringList counters;
    // The hook runs inside each shot, while the model's shot index still points at it. Prompt and
    // counter are therefore read as the guest sees them at that moment.
    camera->duringCapture = [&] {
        seen.append(currentPosePrompt(*model));
        counters.append(captureSecondLine(*model));
    };
    model->beginCapture();
    // Virtual time moves 20 ms per round, and the wait gives up after 20 seconds of real time.
    ASSERT_TRUE(runUntil([&] { return camera->captures >= model->totalShots(); }, 20, 20000));
    ASSERT_GE(seen.size(), 7);
    for (int i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], expected[i % 6]) << i;
        EXPECT_EQ(counters[i], u"Ảnh "_s + QString::number(i + 1) + u" trên "_s + QString::number(model->totalShots())
                                   + u" ảnh"_s);
    }
    // The last shot is followed by saving, so the run is cancelled and given real time to wind
    // down before the session's mode is changed under it.
    model->status().cancelOperation();
    settle(50);

    // Modes without shots.
    struct Case {
        CaptureMode mode;
        QString prompt;
    };
    // These modes have one fixed prompt each and no "shot x of y" line, so the second line is
    // empty.
    for (const Case &c : QList<Case>{{CaptureMode::video, u"Hãy là chính mình và tỏa sáng trước ống kính! ✨"_s},
                                     {CaptureMode::boomerang, u"Nhúc nhích hoặc làm động tác lặp đi lặp lại nhé! 🔄"_s}}) {
        model->session().setMode(c.mode);
        EXPECT_EQ(currentPosePrompt(*model), c.prompt);
        EXPECT_TRUE(captureSecondLine(*model).isEmpty());
    }
    model->session().setMode(CaptureMode::guestbook);
    edit([](EventSettings &s) { s.guestPrompt = QString(); });
    EXPECT_EQ(currentPosePrompt(*model), u"Hãy chia sẻ lời chúc và cảm xúc của bạn nhé!"_s);
    // Only an empty prompt falls back to the default text. Spaces count as a prompt and are shown
    // as stored, without trimming.
    edit([](EventSettings &s) { s.guestPrompt = u"   "_s; });
    EXPECT_EQ(currentPosePrompt(*model), u"   "_s);
}

TEST_F(RezarScreensLogic, RetakeShowsItsPromptAndNote)
{
    camera->liveFrame = camera->shot(1);
    model->session().setMode(CaptureMode::photo);
    QList<QImage> shots;
    // A retake replaces one shot of a full set, so the session first gets as many photos as the
    // model asks for.
    for (int i = 0; i < model->totalShots(); ++i)
        shots.append(camera->shot(i));
    model->session().setPhotos(shots);
    model->setStep(Step::edit);
    edit([](EventSettings &s) { s.countdown = 3; });
    // The index counts from zero while the guest's text counts from one, so index 1 reads "ảnh 2".
    // Virtual time stands still afterwards, which holds the run in its three second countdown with
    // retakingIndex set.
    model->retakeShot(1);
    ASSERT_TRUE(model->captureRun().retakingIndex());
    EXPECT_EQ(currentPosePrompt(*model), u"Chụp lại ảnh 2 thôi nào! 📸"_s);
    EXPECT_EQ(captureSecondLine(*model), u"Chỉ chụp lại tấm này, các tấm khác giữ nguyên"_s);
    model->status().cancelOperation();
    settle(50);
}

TEST_F(RezarScreensLogic, CounterNeverAboveTheTotalAndTheStopAndRetakeRules)
{
    model->session().setMode(CaptureMode::photo);
    const int total = model->totalShots();
    // With no photo taken yet the counter already names the shot to come, so it starts at 1 and
    // not at 0.
    EXPECT_EQ(captureSecondLine(*model), u"Ảnh 1 trên "_s + QString::number(total) + u" ảnh"_s);
    // Photos all in while the shot index stays at the last: the counter says total.
    QList<QImage> shots;
    for (int i = 0; i < total; ++i)
        shots.append(camera->shot(i));
    model->session().setPhotos(shots);
    EXPECT_TRUE(captureShowsRetakeAll(*model));
    EXPECT_TRUE(captureShowsStop(*model));
    model->status().setWorking(true);
    EXPECT_FALSE(captureShowsRetakeAll(*model));
    EXPECT_FALSE(captureShowsStop(*model));   // the checkpoint runs to its end
    model->status().setWorking(false);
    EXPECT_TRUE(captureShowsStop(*model));    // failed: a way off the step again
    // With fewer photos than the total, working means that shooting is still going on and not the
    // checkpoint, so the stop control stays while retaking everything is not offered.
    model->session().setPhotos({shots.first()});
    EXPECT_FALSE(captureShowsRetakeAll(*model));
    model->status().setWorking(true);
    EXPECT_TRUE(captureShowsStop(*model));
    // Recording a clip hides the stop control.
    model->status().setWorking(false);
    model->session().setMode(CaptureMode::video);
    camera->recordingValue = true;
    EXPECT_FALSE(captureShowsStop(*model));
    // The camera still reports a recording here, yet the stop control is back: the rule looks at
    // the mode as well as at the camera.
    model->session().setMode(CaptureMode::boomerang);
    EXPECT_TRUE(captureShowsStop(*model));

    // The seconds left over the whole countdown: 3 of 3 is a full ring, 1 of 3 a third. A
    // countdown of zero gives 1.0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(countdownFraction(3, 3), 1.0);
    EXPECT_NEAR(countdownFraction(1, 3), 1.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(countdownFraction(1, 0), 1.0);
}

TEST_F(RezarScreensLogic, CompactExactlyBelow1180AndTheStatusLine)
{
    // The limit itself is not compact, and 1179.5 is, so the width must be compared as a fraction
    // and not rounded to 1180 first.
    EXPECT_FALSE(headerCompact(1180));
    EXPECT_TRUE(headerCompact(1179.5));
    EXPECT_TRUE(headerCompact(900));
    // The first argument is simulation, the second the camera connection. Simulation wins even
    // when a camera is connected.
    EXPECT_EQ(footerStatusText(true, true), u"CHẾ ĐỘ MÔ PHỎNG"_s);
    EXPECT_EQ(footerStatusText(false, true), u"MÁY ẢNH SẴN SÀNG"_s);
    EXPECT_EQ(footerStatusText(false, false), u"CHƯA KẾT NỐI MÁY ẢNH"_s);
    for (Step step : RezarViewModel::allSteps) {
        model->setStep(step);
        EXPECT_EQ(headerShowsHome(*model), step != Step::welcome && step != Step::capture);
    }
    // The frames step shows the home button when idle, so hiding it here can only come from the
    // working state.
    model->setStep(Step::frames);
    model->status().setWorking(true);
    EXPECT_FALSE(headerShowsHome(*model));
    model->status().setWorking(false);
}

TEST_F(RezarScreensLogic, ProgressBannerHidesTheMessageUntilItIsEmptied)
{
    EXPECT_EQ(banner(*model), Banner::none);
    model->status().setMessage(u"Lỗi"_s);
    EXPECT_EQ(banner(*model), Banner::message);
    // The message is not lost while progress covers it: once the note is emptied, the banner shows
    // it again without a new setMessage.
    model->status().setProgressNote(u"Đang lưu…"_s);
    EXPECT_EQ(banner(*model), Banner::progress);
    model->status().setProgressNote({});
    EXPECT_EQ(banner(*model), Banner::message);
}

TEST_F(RezarScreensLogic, AppearPicksFrameAndModeWithTheirFallbacks)
{
    // Two usable frames, one that is switched off and one that is enabled but has no slots, so
    // that both reasons for passing over a frame are covered.
    FrameTemplate a = RezarTest::frameWithSlots(2, u"A"_s), b = RezarTest::frameWithSlots(2, u"B"_s),
                  off = RezarTest::frameWithSlots(2, u"Off"_s), empty = RezarTest::frameWithSlots(0, u"Trống"_s);
    off.enabled = false;
    struct Case {
        QList<FrameTemplate> templates;
        std::optional<QUuid> defaultID;
        QString expected;
    };
    // The default frame wins if it is in the list, enabled and has slots. Otherwise the first
    // usable frame is taken: with off, A and B and off as default, that is A. If only a disabled
    // frame exists it is used all the same, and an empty list ends on the first built-in frame.
    const QList<Case> cases{
        {{a, b}, b.id, u"B"_s},
        {{a, b}, off.id, u"A"_s},
        {{off, a, b}, off.id, u"A"_s},
        {{empty, b}, empty.id, u"B"_s},
        {{off}, std::nullopt, u"Off"_s},
        {{}, std::nullopt, FrameTemplate::defaults().first().name},
    };
    RezarViewLifecycle life(*model, cursor);
    for (const Case &c : cases) {
        editEvent([&](RezarEvent &e) {
            e.templates = c.templates;
            e.settings.defaultFrameID = c.defaultID;
        });
        life.appear(false, false);
        EXPECT_EQ(model->session().frame().name, c.expected);
        // Each appear is paired with a disappear, so the next round starts from a closed screen.
        life.disappear();
    }
    struct ModeCase {
        QList<CaptureMode> enabled;
        CaptureMode defaultMode, before, expected;
    };
    // An enabled default mode wins over the session's mode. A default that is not enabled gives
    // way to the first enabled mode, here boomerang. With no mode enabled the session keeps what
    // it had, here video.
    for (const ModeCase &c : QList<ModeCase>{
             {{CaptureMode::photo, CaptureMode::gif}, CaptureMode::gif, CaptureMode::photo, CaptureMode::gif},
             {{CaptureMode::boomerang, CaptureMode::gif}, CaptureMode::photo, CaptureMode::photo, CaptureMode::boomerang},
             {{}, CaptureMode::photo, CaptureMode::video, CaptureMode::video},
         }) {
        edit([&](EventSettings &s) {
            s.enabledModes = c.enabled;
            s.defaultMode = c.defaultMode;
        });
        model->session().setMode(c.before);
        life.appear(true, true);
        EXPECT_EQ(model->session().mode(), c.expected);
        EXPECT_FALSE(model->activity().windowed());
        life.disappear();
    }
    // The second argument of appear is the full screen state: false marks the activity as
    // windowed, and a later fullScreenChanged corrects it without a new appear.
    life.appear(true, false);
    EXPECT_TRUE(model->activity().windowed());
    life.fullScreenChanged(true);
    EXPECT_FALSE(model->activity().windowed());
    life.disappear();
}

TEST_F(RezarScreensLogic, CursorFollowsThePINSheetAndTheApplication)
{
    RezarViewLifecycle life(*model, cursor);
    // Set before appear, which hides the cursor at once. It stays hidden only while the setting is
    // on, the application is active and the PIN sheet is closed.
    edit([](EventSettings &s) { s.hideCursor = true; });
    life.appear(true, true);
    EXPECT_TRUE(cursor.hidden);
    EXPECT_TRUE(model->activity().inputMonitorInstalled());
    model->operatorExit().askForPIN();
    EXPECT_FALSE(cursor.hidden);
    model->operatorExit().close();
    EXPECT_TRUE(cursor.hidden);
    life.applicationActiveChanged(false);
    EXPECT_FALSE(cursor.hidden);
    // The sheet opens while the application is inactive, so two reasons to show the cursor
    // overlap. Coming back removes just one of them, and the cursor hides only when the sheet
    // closes too.
    model->operatorExit().askForPIN();
    life.applicationActiveChanged(true);
    EXPECT_FALSE(cursor.hidden);   // the sheet is open
    model->operatorExit().close();
    EXPECT_TRUE(cursor.hidden);
    // Disappear gives the cursor back although the setting is still on, and takes the input
    // monitor away.
    life.disappear();
    EXPECT_FALSE(cursor.hidden);
    EXPECT_FALSE(model->activity().inputMonitorInstalled());

    // With the setting off, the same events that hid the cursor above must leave it visible.
    edit([](EventSettings &s) { s.hideCursor = false; });
    life.appear(true, true);
    model->operatorExit().askForPIN();
    model->operatorExit().close();
    life.applicationActiveChanged(true);
    EXPECT_FALSE(cursor.hidden);
    life.disappear();
}

TEST_F(RezarScreensLogic, TickerRunsIdleThenAutoStartAndStepsCountAsActivity)
{
    RezarViewLifecycle life(*model, cursor);
    life.appear(true, true);
    EXPECT_TRUE(life.ticker().isActive());
    enterReady(4);
    // The ticker is checked only for being active. The seconds are given by hand, so the count
    // goes from 4 to 3 without waiting in real time.
    life.tick();
    EXPECT_EQ(model->activity().readySecondsLeft(), 3);
    model->setStep(Step::welcome);   // counts as activity, then the tick clears the count
    life.tick();
    EXPECT_FALSE(model->activity().readySecondsLeft());
    life.disappear();
    EXPECT_FALSE(life.ticker().isActive());
}

TEST_F(RezarScreensLogic, LeavingWhileCapturingCancelsAndStopsTheRecording)
{
    RezarViewLifecycle life(*model, cursor);
    life.appear(true, true);
    camera->liveFrame = camera->shot(1);
    // Without the ready screen, choose goes straight into the capture, and the five second
    // countdown keeps it working until disappear, since no virtual time passes in between.
    edit([](EventSettings &s) {
        s.countdown = 5;
        s.readyScreen = false;
    });
    model->choose(CaptureMode::photo);
    ASSERT_TRUE(model->status().working());
    life.disappear();
    // The cancelled operation ends asynchronously, so the working state is awaited and not read
    // right after disappear.
    EXPECT_TRUE(runUntil([&] { return !model->status().working(); }));
}

} // namespace
