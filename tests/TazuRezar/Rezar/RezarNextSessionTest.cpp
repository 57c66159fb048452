// The next session: where startNextSession leads, what it clears and keeps, and the
// drawer's three buttons.

#include "Rezar/RezarNextSession.h"

#include "TazuRezar/GuestFlow/RezarTestSupport.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

namespace {

using Step = RezarViewModel::Step;
using DoneDrawer = RezarViewModel::DoneDrawer;
using namespace Qt::StringLiterals;

// A fixture that builds a finished session through the model's setters, with no real capture,
// upload or print. The tests then call startNextSession, or press a drawer button, and compare the
// state before and after.
class RezarNextSession : public RezarTest::Bench {
protected:
    // A finished session on the done screen, with the guest's choices made.
    void finishedSession()
    {
        // This helper sets the mode to photo and the step to done on each call, so a test that
        // needs another mode or step must set it afterwards.
        model->session().setMode(CaptureMode::photo);
        model->setStep(Step::done);
        model->session().setPhotos({QImage(8, 8, QImage::Format_RGB32)});
        model->session().setOriginals({u"/tmp/original-01.jpg"_s});
        // The record carries the current session's ID and the current event's ID, so it stands as
        // this session's own result until the next session drops it.
        SessionRecord record(model->session().sessionID(), store->currentEvent().id, CaptureMode::photo, {}, {}, {},
                             Paper::postcard, std::nullopt, std::nullopt, std::nullopt);
        model->session().setResult(record);
        QImage print(8, 8, QImage::Format_RGB32);
        print.fill(Qt::red);
        model->session().setOutputImage(print);
        model->session().setPrintImage(print);
        model->status().setMessage(u"Ảnh đã lưu; chưa in được. "_s);
        model->status().setProgressNote(u"Đang tải ảnh lên…"_s);
        model->session().setGuest(u"An"_s);
        // Only the name of the neutral preset is changed, so the copy keeps the neutral ID. A
        // check for leftovers therefore has to look at the name as well as the ID.
        ColorPreset filter = RezarViewModel::neutralPreset();
        filter.name = u"Phim cũ"_s;
        model->session().setPreset(filter);
        model->guestBeauty().chooseLevel(RezarViewModel::BeautyLevel::strong);
        model->guestBeauty().setLook(u"Tiệc tối"_s);
        model->guestBeauty().setFaceLooks({{1, u"Cổ điển"_s}});
        model->directPrint().setFlagged(true);
        model->directPrint().setNotice(u"Đã gửi 2 tờ tới máy in."_s);
        // Two copies differ from the 5 and 3 used in the clearing test, so a count left over from
        // this session cannot pass there.
        model->directPrint().setCopies(2);
        // This choice is meant to outlive the session, while the drawer opened on the next line is
        // meant to close with it.
        model->doneDrawers().chooseQrNetwork(true);
        model->doneDrawers().open(DoneDrawer::nextConfirm);
    }
    // The tests compare frames by ID; the name only makes them readable. A disabled frame is still
    // part of the event but must not be offered to the guest.
    FrameTemplate frame(const QString &name, bool enabled = true)
    {
        FrameTemplate f = RezarTest::frameWithSlots(2, name);
        f.enabled = enabled;
        return f;
    }
};

TEST_F(RezarNextSession, RoutesByTheEnabledFrames)
{
    struct Case {
        const char *name;
        int enabled;            // enabled frames A, B… (a disabled frame "Tắt" always follows)
        bool selector;
        std::optional<int> defaultFrame;   // index among A, B…; -1: the disabled frame
        bool readyScreen;
        Step step;
        std::optional<int> frame;          // the frame chosen; none: the last session's frame kept
    };
    // With no enabled frame the guest goes back to welcome. A single enabled frame is taken at
    // once, even with the selector on. With two, the selector wins over a default; with it off,
    // the default is used if enabled, otherwise the first frame. A chosen frame leads to the ready
    // step, or straight to capture when the ready screen is off.
    const QList<Case> cases = {
        {"no frame", 0, true, std::nullopt, true, Step::welcome, std::nullopt},
        {"one frame, selector on", 1, true, std::nullopt, true, Step::ready, 0},
        {"two frames, selector on", 2, true, 1, true, Step::frames, std::nullopt},
        {"two frames, selector off, default B", 2, false, 1, true, Step::ready, 1},
        {"two frames, selector off, default disabled", 2, false, -1, true, Step::ready, 0},
        {"two frames, selector off, no default", 2, false, std::nullopt, true, Step::ready, 0},
        {"one frame, no ready screen", 1, true, std::nullopt, false, Step::capture, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<FrameTemplate> frames;
        // For two enabled frames the loop makes A (i = 0) and B (i = 1). For none the list stays
        // empty, and the event holds only the disabled frame.
        for (int i = 0; i < c.enabled; ++i)
            frames.append(frame(QString(QChar(u'A' + i))));
        const FrameTemplate off = frame(u"Tắt"_s, false);
        editEvent([&](RezarEvent &event) {
            event.templates = frames;
            event.templates.append(off);
            event.settings.showFrameSelector = c.selector;
            event.settings.readyScreen = c.readyScreen;
            // A value of 1 picks B's ID, -1 picks the disabled frame's ID, and no value leaves the
            // event without a default. The index is used only after the negative case is ruled
            // out, so it must stay below the number of enabled frames.
            event.settings.defaultFrameID = !c.defaultFrame ? std::nullopt
                                            : *c.defaultFrame < 0 ? std::optional<QUuid>(off.id)
                                                                  : std::optional<QUuid>(frames[*c.defaultFrame].id);
        });
        // This frame is not among the event's templates. Finding its ID afterwards shows that the
        // welcome and frames routes left the session's frame alone.
        const FrameTemplate previous = frame(u"Lượt trước"_s);
        model->session().setFrame(previous);
        // Each row needs this again, because the row before it has moved the model away from the
        // done step and cleared the session.
        finishedSession();
        model->startNextSession();
        EXPECT_EQ(model->step(), c.step);
        EXPECT_EQ(model->session().frame().id, c.frame ? frames[*c.frame].id : previous.id);
        // finishedSession left a message behind, so an empty one proves it was cleared, and the
        // text for the missing frame proves it was replaced.
        if (c.enabled == 0)
            EXPECT_EQ(model->status().message(), u"Chưa có khung phù hợp với máy in. Nhờ nhân viên kiểm tra khổ giấy."_s);
        else
            EXPECT_TRUE(model->status().message().isEmpty());
        // The last row ends on the capture step, so capture is cancelled before the next row or
        // the teardown.
        model->cancelCapture();
        settle(10);
    }
}

TEST_F(RezarNextSession, ClearsTheSessionAndKeepsModeAndPlacements)
{
    editEvent([&](RezarEvent &event) {
        event.templates = {frame(u"A"_s), frame(u"B"_s)};
        // The count is set above the limit on purpose: the two numbers show at which moment the
        // limit is applied.
        event.settings.copies = 5;
        event.settings.maxCopies = 3;
    });
    finishedSession();
    // This comes after finishedSession, which sets photo. A kept gif can then be told from a mode
    // that was merely set back to photo.
    model->session().setMode(CaptureMode::gif);
    // Two entries make a kept list differ from a cleared one.
    const QList<Placement> placements = {Placement(), Placement()};
    model->session().setPlacements(placements);
    model->session().setPrintPaper(Paper::strip);
    const QUuid before = model->session().sessionID();
    // The operation starts before the next session does, and its token is held here so that the
    // cancellation can be seen afterwards.
    const RezarViewModel::Operation share = model->status().startOperation(u"finish"_s);

    model->startNextSession();

    EXPECT_TRUE(share.token.isCancelled());   // the last session's share ends (it stays queued)
    EXPECT_EQ(model->step(), Step::frames);
    EXPECT_TRUE(model->session().photos().isEmpty());
    EXPECT_TRUE(model->session().originals().isEmpty());
    EXPECT_FALSE(model->session().result());
    EXPECT_TRUE(model->session().outputImage().isNull());
    EXPECT_TRUE(model->session().printImage().isNull());
    EXPECT_TRUE(model->status().message().isEmpty());
    EXPECT_TRUE(model->status().progressNote().isEmpty());
    EXPECT_TRUE(model->session().guest().isEmpty());
    EXPECT_EQ(model->captureRun().countdown(), 0);
    EXPECT_NE(model->session().sessionID(), before);
    EXPECT_FALSE(model->directPrint().flagged());
    EXPECT_FALSE(model->directPrint().notice());
    EXPECT_EQ(model->directPrint().copies(), 5);   // limited when the done screen opens
    EXPECT_EQ(model->doneDrawers().active(), DoneDrawer::none);
    // The event's look, and beauty started again from it.
    EXPECT_EQ(model->session().preset().id, store->preset().id);
    // The ID check alone could not tell the old filter from a store preset that shares the neutral
    // ID, so the name is checked too.
    EXPECT_NE(model->session().preset().name, u"Phim cũ"_s);
    EXPECT_NE(model->guestBeauty().look(), std::optional<QString>(u"Tiệc tối"_s));
    EXPECT_TRUE(model->guestBeauty().faceLooks().isEmpty());
    EXPECT_EQ(model->guestBeauty().lookTarget(), -1);
    // These values are read first, then beauty is rebased on the store's preset by hand. If
    // nothing changes, startNextSession had already left beauty in that state, and the test need
    // not know the preset's own numbers.
    const auto level = model->guestBeauty().level();
    const auto look = model->guestBeauty().look();
    const bool makeup = model->guestBeauty().makeup();
    model->guestBeauty().rebaseOn(store->preset(), true);
    EXPECT_EQ(model->guestBeauty().level(), level);
    EXPECT_EQ(model->guestBeauty().look(), look);
    EXPECT_EQ(model->guestBeauty().makeup(), makeup);
    // Kept: the mode, the placements, the paper and the QR choice.
    EXPECT_EQ(model->session().mode(), CaptureMode::gif);
    EXPECT_EQ(model->session().placements(), placements);
    EXPECT_EQ(model->session().printPaper(), Paper::strip);
    EXPECT_TRUE(model->doneDrawers().qrUsesInternet());

    // Opening the done screen applies the limit: 5 copies asked for with at most 3 allowed gives
    // 3.
    model->enterDoneScreen();
    EXPECT_EQ(model->directPrint().copies(), 3);
}

// Guestbook mode is kept although the guest's name is cleared, and with one enabled frame the
// route is still the ready step rather than a step that asks for the name.
TEST_F(RezarNextSession, AGuestbookSessionDoesNotAskForTheNameAgain)
{
    editEvent([&](RezarEvent &event) { event.templates = {frame(u"A"_s)}; });
    finishedSession();
    model->session().setMode(CaptureMode::guestbook);
    model->startNextSession();
    EXPECT_EQ(model->step(), Step::ready);
    EXPECT_TRUE(model->session().guest().isEmpty());
    EXPECT_EQ(model->session().mode(), CaptureMode::guestbook);
}

// While work is running the call must be refused as a whole. The token, step, session ID, result
// and print flag are all checked, so a start that stopped halfway would show.
TEST_F(RezarNextSession, DoesNothingWhileWorking)
{
    finishedSession();
    model->status().setWorking(true);
    const QUuid before = model->session().sessionID();
    const RezarViewModel::Operation running = model->status().startOperation(u"print"_s);
    model->startNextSession();
    EXPECT_FALSE(running.token.isCancelled());
    EXPECT_EQ(model->step(), Step::done);
    EXPECT_EQ(model->session().sessionID(), before);
    EXPECT_TRUE(model->session().result());
    EXPECT_TRUE(model->directPrint().flagged());
    model->status().setWorking(false);
}

// ---- The drawer

class RezarNextSessionDrawerTest : public RezarNextSession {
protected:
    void SetUp() override
    {
        // Set before the base fixture and the drawer are built, so code that reads the property
        // during construction already finds it.
        qApp->setProperty("tazuReduceMotion", true);
        RezarNextSession::SetUp();
        // Two enabled frames send Start to the frame selector, which gives the three buttons three
        // different end steps: frames, welcome and done.
        editEvent([&](RezarEvent &event) { event.templates = {frame(u"A"_s), frame(u"B"_s)}; });
        finishedSession();
        drawer = std::make_unique<RezarNextSessionDrawer>(*model);
        // No host lays the drawer out here, so it gets a width by hand and its own hinted height.
        // Clicks are aimed by the button geometry that results.
        drawer->resize(408, drawer->sizeHint().height());
        drawer->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The drawer was built on the model, so it goes before the base fixture is torn down.
        drawer.reset();
        RezarNextSession::TearDown();
    }
    // A mouse click at the button's centre passes through normal event handling, so a disabled
    // button ignores it. The pending events are then processed before the test looks at the model.
    void click(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCoreApplication::processEvents();
    }
    std::unique_ptr<RezarNextSessionDrawer> drawer;
};

TEST_F(RezarNextSessionDrawerTest, StartOpensTheNextSession)
{
    const QUuid before = model->session().sessionID();
    click(drawer->startButton());
    EXPECT_EQ(model->doneDrawers().active(), DoneDrawer::none);
    EXPECT_EQ(model->step(), Step::frames);
    EXPECT_NE(model->session().sessionID(), before);
    EXPECT_EQ(model->session().mode(), CaptureMode::photo);
}

// Going to welcome also ends the session: a new ID and no result, just as with Start, but without
// choosing a frame.
TEST_F(RezarNextSessionDrawerTest, WelcomeResetsToTheWelcomeStep)
{
    const QUuid before = model->session().sessionID();
    click(drawer->welcomeButton());
    EXPECT_EQ(model->doneDrawers().active(), DoneDrawer::none);
    EXPECT_EQ(model->step(), Step::welcome);
    EXPECT_NE(model->session().sessionID(), before);
    EXPECT_FALSE(model->session().result());
}

// The values checked here are the ones finishedSession set, so any clearing or any return to the
// event's defaults would show.
TEST_F(RezarNextSessionDrawerTest, StayOnlyClosesTheDrawer)
{
    const QUuid before = model->session().sessionID();
    click(drawer->stayButton());
    EXPECT_EQ(model->doneDrawers().active(), DoneDrawer::none);
    EXPECT_EQ(model->step(), Step::done);
    EXPECT_EQ(model->session().sessionID(), before);
    EXPECT_TRUE(model->session().result());
    EXPECT_FALSE(model->session().printImage().isNull());
    EXPECT_EQ(model->session().preset().name, u"Phim cũ"_s);
    EXPECT_EQ(model->directPrint().copies(), 2);
}

// The drawer already exists when the working flag changes, so its buttons have to follow the live
// status in both directions without being rebuilt.
TEST_F(RezarNextSessionDrawerTest, WhileWorkingOnlyStayIsOffered)
{
    model->status().setWorking(true);
    EXPECT_FALSE(drawer->startButton()->isEnabled());
    EXPECT_FALSE(drawer->welcomeButton()->isEnabled());
    EXPECT_TRUE(drawer->stayButton()->isEnabled());
    Screenshot::save(drawer.get(), u"Rezar/next-session-drawer-working"_s);
    click(drawer->startButton());
    EXPECT_EQ(model->step(), Step::done);
    EXPECT_EQ(model->doneDrawers().active(), DoneDrawer::nextConfirm);
    model->status().setWorking(false);
    EXPECT_TRUE(drawer->startButton()->isEnabled());
    EXPECT_TRUE(drawer->welcomeButton()->isEnabled());
}

// A host may destroy the drawer from within activeChanged, while the button's click is still being
// handled. The model must still reach the button's step, so the handler cannot rely on the drawer
// once it has closed.
TEST_F(RezarNextSessionDrawerTest, AHostMayDeleteTheDrawerAsItCloses)
{
    struct Case {
        QAbstractButton *(RezarNextSessionDrawer::*button)() const;
        Step step;
    };
    for (const Case &c : {Case{&RezarNextSessionDrawer::startButton, Step::frames},
                          Case{&RezarNextSessionDrawer::welcomeButton, Step::welcome},
                          Case{&RezarNextSessionDrawer::stayButton, Step::done}}) {
        // The session is rebuilt for each button because the one before closed the drawer and may
        // have ended the session. It also comes before the connection below, since opening
        // nextConfirm changes the active drawer too and the slot would then run too early.
        finishedSession();
        drawer = std::make_unique<RezarNextSessionDrawer>(*model);
        drawer->show();
        const auto closing = QObject::connect(&model->doneDrawers(), &RezarDoneDrawers::activeChanged, [this] {
            drawer.reset();
        });
        ((*drawer).*c.button)()->click();
        // The lambda is tied to no receiver object, so it has to be disconnected by hand, or it
        // would delete the next round's drawer when finishedSession reopens it.
        QObject::disconnect(closing);
        EXPECT_FALSE(drawer);
        EXPECT_EQ(model->step(), c.step);
        model->cancelCapture();
    }
}

} // namespace
