// A guest's road through the screens on a simulation store with a one-second countdown,
// driven the way a guest drives it (taps on the screens' own buttons, the screen's ticker),
// with a screenshot at each step: welcome → frames → ready (auto start) → capture → edit;
// GIF and boomerang to the done step; the home button, the idle return and the
// administration exit.

#include "Rezar/RezarCaptureScreen.h"
#include "Rezar/RezarFramesScreen.h"
#include "Rezar/RezarKioskFrame.h"
#include "Rezar/RezarReadyScreen.h"
#include "Rezar/RezarView.h"

#include "RezarScreensBench.h"
#include "support/Screenshot.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "Store/Secrets.h"
#include "Store/UserDefaults.h"
#include "Welcome/KioskWelcomeView.h"
#include "Welcome/WelcomeCanvasEditor.h"
#include "Welcome/WelcomeCanvasEditorDocument.h"

#include <QApplication>

namespace {

using Step = RezarViewModel::Step;
using namespace Qt::StringLiterals;

class RezarWalkthrough : public RezarTest::ViewBench {
protected:
    void SetUp() override
    {
        RezarTest::ViewBench::SetUp();
        store->setDemo(true);
        camera->connectedValue = false;
        editEvent([](RezarEvent &e) {
            e.name = u"Sinh nhật bé Na 🎂"_s;
            e.templates = FrameTemplate::defaults().mid(0, 2);
            e.settings.showFrameSelector = true;
            e.settings.readyScreen = true;
            e.settings.readyAutoStartSeconds = 2;
            e.settings.countdown = 1;
            e.settings.review = true;
            e.settings.idleReturnSeconds = 30;
        });
        buildView();
    }
    void shot(const QString &name) { EXPECT_FALSE(Screenshot::save(view.get(), u"Rezar/walk/"_s + name).isEmpty()); }
    // One second of the screen's ticker, with the work it starts.
    void second()
    {
        time.advance(std::chrono::seconds(1));
        view->lifecycle().tick();
        QCoreApplication::processEvents();
    }
};

TEST_F(RezarWalkthrough, PhotoFromWelcomeToTheEditStep)
{
    ASSERT_TRUE(qobject_cast<KioskWelcomeView *>(view->stepScreen()));
    EXPECT_TRUE(cursor.hidden);
    shot(u"01-welcome"_s);
    m->session().setMode(CaptureMode::photo);
    m->choose(m->session().mode());   // the welcome screen's start
    ASSERT_EQ(m->step(), Step::frames);
    auto *frames = screen<RezarFramesScreen>();
    ASSERT_TRUE(frames);
    frames->cards().last()->click();
    shot(u"02-frames"_s);
    // The ready screen's seconds are the test's own: the real ticker, which a slow screenshot
    // lets fire in between, waits until the auto start.
    view->lifecycle().ticker().stop();
    frames->continueButton()->click();
    ASSERT_EQ(m->step(), Step::ready);
    ASSERT_TRUE(screen<RezarReadyScreen>());
    EXPECT_EQ(m->activity().readySecondsLeft(), 2);
    shot(u"03-ready"_s);
    second();
    EXPECT_EQ(m->activity().readySecondsLeft(), 1);
    second();   // the auto start
    view->lifecycle().ticker().start();
    ASSERT_EQ(m->step(), Step::capture);
    ASSERT_TRUE(screen<RezarCaptureScreen>());
    ASSERT_TRUE(runUntil([&] { return m->captureRun().countdown() == 1; }, 10, 5000));
    shot(u"04-capture-countdown"_s);
    ASSERT_TRUE(runUntil([&] { return m->session().photos().size() == 1; }, 10, 10000));
    shot(u"05-capture-after-first"_s);
    ASSERT_TRUE(runUntil([&] { return m->step() == Step::edit; }, 20, 60000));
    EXPECT_EQ(m->session().photos().size(), m->totalShots());
    shot(u"06-edit"_s);

    // Home: back to a clean welcome step.
    auto *kiosk = qobject_cast<RezarKioskFrame *>(view->stepScreen());
    ASSERT_TRUE(kiosk);
    static_cast<QAbstractButton *>(kiosk->header()->homeButton())->click();
    EXPECT_EQ(m->step(), Step::welcome);
    EXPECT_TRUE(m->session().photos().isEmpty());
    QCoreApplication::processEvents();
    shot(u"07-home"_s);
}

TEST_F(RezarWalkthrough, GifAndBoomerangReachTheDoneStep)
{
    for (CaptureMode mode : {CaptureMode::gif, CaptureMode::boomerang}) {
        m->reset();
        m->session().setMode(mode);
        m->choose(mode);
        if (m->step() == Step::frames)
            screen<RezarFramesScreen>()->continueButton()->click();
        ASSERT_EQ(m->step(), Step::ready) << mode.rawValue().toStdString();
        screen<RezarReadyScreen>()->startButton()->click();
        ASSERT_EQ(m->step(), Step::capture);
        ASSERT_TRUE(runUntil([&] { return m->step() == Step::done || m->step() == Step::edit; }, 20, 120000))
            << mode.rawValue().toStdString();
        EXPECT_EQ(m->step(), Step::done);
        QCoreApplication::processEvents();
        shot(u"08-done-"_s + mode.rawValue());
    }
}

// Guest sessions with the welcome canvas editor opened and applied between them, as an
// operator does between guests: the guest screen is left, the editor changes the event,
// the guest screen opens again on the new welcome and runs the next session.
TEST_F(RezarWalkthrough, GuestSessionsWithTheWelcomeEditorBetween)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        m->reset();
        m->session().setMode(CaptureMode::gif);
        m->choose(CaptureMode::gif);
        if (m->step() == Step::frames)
            screen<RezarFramesScreen>()->continueButton()->click();
        ASSERT_EQ(m->step(), Step::ready);
        screen<RezarReadyScreen>()->startButton()->click();
        ASSERT_TRUE(runUntil([&] { return m->step() == Step::done; }, 20, 120000));
        QCoreApplication::processEvents();

        view.reset();
        {
            WelcomeCanvasEditor editor(*store, store->currentEvent());
            editor.resize(1360, 900);
            editor.show();
            QCoreApplication::processEvents();
            editor.document().addElement(WelcomeElementKind::text);
            editor.apply();
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(store->currentEvent().settings.welcomeCanvas.has_value());
        buildView();
        ASSERT_TRUE(qobject_cast<KioskWelcomeView *>(view->stepScreen()));
        EXPECT_TRUE(qobject_cast<KioskWelcomeView *>(view->stepScreen())->showsCanvas());
    }
    shot(u"09-welcome-after-editor"_s);
}

TEST_F(RezarWalkthrough, IdleReturnFromTheFramePicker)
{
    m->choose(CaptureMode::photo);
    ASSERT_EQ(m->step(), Step::frames);
    for (int i = 0; i < 16; ++i)
        second();
    ASSERT_TRUE(m->activity().idleSecondsLeft());
    ASSERT_TRUE(view->layer("idle"));
    shot(u"09-idle-warning"_s);
    for (int i = 0; i < 16 && m->step() != Step::welcome; ++i)
        second();
    EXPECT_EQ(m->step(), Step::welcome);
    EXPECT_FALSE(view->layer("idle"));
    shot(u"10-idle-returned"_s);
}

TEST_F(RezarWalkthrough, AdministrationWithAPINAsksAndWithoutLeaves)
{
    UserDefaults::open()->setValue(u"require-kiosk-pin"_s, true);
    Secrets::setPIN(u"2468"_s);
    store->setRezarOpen(true);
    m->choose(CaptureMode::photo);
    m->operatorExit().open();
    ASSERT_TRUE(m->operatorExit().askPIN());
    ASSERT_TRUE(view->layer("pin"));
    EXPECT_FALSE(cursor.hidden);
    shot(u"11-pin-sheet"_s);
    m->operatorExit().enterPIN(u"2468"_s);
    m->operatorExit().unlock();
    EXPECT_TRUE(runUntil([&] { return !store->rezarOpen(); }, 20, 5000));
    Secrets::remove(Secrets::adminPIN);
}

} // namespace
