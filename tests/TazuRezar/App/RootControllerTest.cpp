/*
 * Runs the root controller against counters standing in for the camera, the sharing services and
 * the event fetch, so a test reads what the root set going from a few integers. make() wires the
 * store, the account and the controller together and has to come before appear(), which begins the
 * session check. Two clocks are in play: the refresh loop sleeps on virtual time and moves only
 * when a test advances or settles it, while gateway replies arrive through the real event loop and
 * are waited for. Tests of the cadence therefore wait for the sign-in first and move the virtual
 * clock afterwards.
 */
#include "App/CursorController.h"
// The root's rules with a real store, the local gateway and virtual time: the screen
// switch, the work after sign-in and after sign-out, the check at appearance with the
// automatic opening of the guest screen, and the event refresh cadence.

#include "App/RootController.h"

#include "App/AppCamera.h"
#include "Sharing/NuvoAccount.h"

#include "../Sharing/CloudTestSupport.h"

using namespace CloudTest;

namespace {

// Reports itself disconnected even after a connect request. The task finishes without suspending,
// so a caller that awaits it is not held up.
struct CountingCamera final : AppCamera {
    int autoConnects = 0;
    bool connected() const override { return false; }
    bool connecting() const override { return false; }
    bool reconnecting() const override { return false; }
    QString status() const override { return {}; }
    QCoro::Task<void> autoConnectIfConfigured() override
    {
        ++autoConnects;
        co_return;
    }
};

// The flag belongs to the fixture because the store is handed ownership of the window and may
// destroy it before the test looks.
struct FakeSlideshow final : SlideshowWindow {
    bool *closed;
    explicit FakeSlideshow(bool *flag) : closed(flag) {}
    void present() override {}
    void close() override { *closed = true; }
};

// The controller member hides the base fixture's folder of the same name, which is why root_path()
// spells out CloudFixture::root.
struct RootTest : CloudFixture {
    Async::VirtualTime time;
    CountingCamera camera;
    int started = 0;
    int stopped = 0;
    int fetches = 0;
    bool slideshowClosed = false;
    std::unique_ptr<NuvoAccount> account;
    std::unique_ptr<RootController> root;

    // Builds in order of dependence: the account takes the store, and the controller takes both. A
    // token is stored before any of them exists, so appear() can find it. The returned reference
    // lasts until the next make() or the teardown.
    RezarStore &make(QStringList arguments = {}, bool withToken = false)
    {
        if (withToken)
            Secrets::set(Secrets::nuvoSession, gateway.issueToken(email()));
        StoreServices services;
        services.startSharingServices = [this] { ++started; };
        services.stopSharingServices = [this] { ++stopped; };
        // Answers inside the call and without an error, so the count is final when the call
        // returns and no reply is left pending between two steps of virtual time.
        services.fetchNuvoEvents = [this](std::function<void(std::optional<QString>)> done) {
            ++fetches;
            done(std::nullopt);
        };
        services.makeSlideshowWindow = [this] { return std::make_unique<FakeSlideshow>(&slideshowClosed); };
        // The store gets an empty argument list; the switches under test go to the controller
        // alone.
        store = std::make_unique<RezarStore>(root_path(), true, std::nullopt, std::move(services), QStringList());
        account = std::make_unique<NuvoAccount>(store.get());
        this->root = std::make_unique<RootController>(store.get(), account.get(), &camera, arguments, time);
        return *store;
    }
    QString root_path() const { return CloudFixture::root.path(); }
    void TearDown() override
    {
        // Taken down in the reverse of the order in make(), since the controller holds pointers to
        // the account and the store.
        this->root.reset();
        time.settle();   // the refresh loop's cancelled sleep wakes and the loop ends
        account.reset();
        CloudFixture::TearDown();
    }
};

TEST(RootScreen, FollowsSignedInAndRezarOpen)
{
    using S = RootController::Screen;
    EXPECT_EQ(RootController::screenFor(false, false), S::signIn);
    // Being signed out outranks an open guest screen, so a leftover open flag cannot show it.
    EXPECT_EQ(RootController::screenFor(false, true), S::signIn);
    EXPECT_EQ(RootController::screenFor(true, true), S::guest);
    EXPECT_EQ(RootController::screenFor(true, false), S::workspace);
}

TEST_F(RootTest, WithoutATokenTheSignInScreenStaysAndNothingRefreshes)
{
    RezarStore &s = make();
    root->appear();
    // Two minutes is four refresh periods of thirty seconds, so a loop started by mistake would
    // have fetched by now.
    time.advance(Async::Duration(120000));
    EXPECT_EQ(root->screen(), RootController::Screen::signIn);
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(s.signedIn());
    EXPECT_TRUE(gateway.requests().isEmpty());
}

TEST_F(RootTest, ARestoredSessionSignsInStartsServicesAndOpensTheGuestScreenWhenAsked)
{
    RezarStore &s = make({}, true);
    s.setEventSetting(&EventSettings::autoLaunchRezar, true);
    root->appear();
    ASSERT_TRUE(waitUntil([&] { return s.rezarOpen(); }));
    EXPECT_EQ(root->screen(), RootController::Screen::guest);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(camera.autoConnects, 1);
}

TEST_F(RootTest, ASignInFromTheScreenDoesNotOpenTheGuestScreen)
{
    RezarStore &s = make();
    // The same setting opens the guest screen for a restored session; here it must have no effect
    // because the operator signed in by hand.
    s.setEventSetting(&EventSettings::autoLaunchRezar, true);
    root->appear();
    ASSERT_TRUE(QCoro::waitFor(account->signInNuvo(email(), password())).success);
    EXPECT_EQ(root->screen(), RootController::Screen::workspace);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(camera.autoConnects, 1);
    EXPECT_FALSE(s.rezarOpen());
}

TEST_F(RootTest, DiagnosticSwitchesKeepTheServicesOff)
{
    for (const char *argument : {"--self-test", "--intro-test", "--frame-canvas-proof"}) {
        SCOPED_TRACE(argument);
        // All passes share one fixture, so the counters are cleared for each switch. Waiting for
        // the sign-in below matters too: without it the zeros could just mean that nothing had
        // happened yet.
        started = 0;
        camera.autoConnects = 0;
        RezarStore &s = make({QString::fromUtf8(argument)}, true);
        root->appear();
        ASSERT_TRUE(waitUntil([&] { return s.signedIn(); }));
        EXPECT_EQ(started, 0);
        EXPECT_EQ(camera.autoConnects, 0);
    }
}

TEST_F(RootTest, SignOutFromTheGuestScreenCleansUp)
{
    RezarStore &s = make({}, true);
    root->appear();
    ASSERT_TRUE(waitUntil([&] { return s.signedIn(); }));
    s.showSlideshow();
    s.setRezarOpen(true);
    EXPECT_EQ(root->screen(), RootController::Screen::guest);
    // The hidden state is static, not part of this root, so the test sets it and checks it before
    // the sign-out has to undo it.
    CursorController::toggle();
    ASSERT_TRUE(CursorController::isHidden());
    s.signOutNuvo();
    EXPECT_EQ(root->screen(), RootController::Screen::signIn);
    EXPECT_FALSE(s.rezarOpen());
    EXPECT_GE(stopped, 1);
    EXPECT_TRUE(slideshowClosed);
    EXPECT_FALSE(s.hasSlideshowWindow());
    EXPECT_FALSE(CursorController::isHidden());   // leaving the guest screen shows the cursor
}

TEST_F(RootTest, RefreshRunsAtOnceThenThirtySecondsAfterEachRefresh)
{
    RezarStore &s = make({}, true);
    root->appear();
    ASSERT_TRUE(waitUntil([&] { return s.signedIn(); }));
    time.settle();
    // The sign-in may fetch more than once, so later counts are taken relative to this one.
    const int afterSignIn = fetches;
    EXPECT_GE(afterSignIn, 1);
    // Steps to one millisecond short of the period and then over it, pinning the wait at exactly
    // 30000 ms. The 60000 ms that follow hold two more periods, which takes the count from 1 to 3
    // above the base.
    time.advance(Async::Duration(29999));
    EXPECT_EQ(fetches, afterSignIn);
    time.advance(Async::Duration(1));
    EXPECT_EQ(fetches, afterSignIn + 1);
    time.advance(Async::Duration(60000));
    EXPECT_EQ(fetches, afterSignIn + 3);
    EXPECT_EQ(time.sleeperCount(), 1);   // one loop

    // A new e-mail restarts the loop at once; so does a sign-in with the same e-mail.
    s.setNuvoEmail(QStringLiteral("other@tazu.vn"));
    time.settle();
    EXPECT_EQ(fetches, afterSignIn + 4);
    // Going off and on adds two fetches, from 4 to 6 above the base, yet one sleeper remains, so
    // the earlier loop does not live on beside the new one.
    s.setSignedIn(false);
    s.setSignedIn(true);
    time.settle();
    EXPECT_EQ(fetches, afterSignIn + 6);
    EXPECT_EQ(time.sleeperCount(), 1);

    // Activation refreshes once more; without a token the loop ends.
    root->applicationBecameActive();
    EXPECT_EQ(fetches, afterSignIn + 7);
    // The loop is asleep at this point and notices the missing token only on waking, so a full
    // period has to pass before the sleeper count falls to zero.
    s.writeNuvoToken(QString());
    time.advance(Async::Duration(30000));
    EXPECT_EQ(fetches, afterSignIn + 7);
    EXPECT_EQ(time.sleeperCount(), 0);
    root->applicationBecameActive();
    EXPECT_EQ(fetches, afterSignIn + 7);
}

TEST_F(RootTest, TheAlertShowsTheLatestErrorUntilDismissed)
{
    RezarStore &s = make();
    int changes = 0;
    QObject::connect(root.get(), &RootController::alertChanged, [&] { ++changes; });
    s.setError(QStringLiteral("một"));
    s.setError(QStringLiteral("hai"));
    EXPECT_EQ(s.error(), QStringLiteral("hai"));
    root->dismissAlert();
    EXPECT_FALSE(s.error());
    // One change for each of the two errors and one for the dismissal. The second error replaces
    // the first instead of queueing behind it, so a single dismissal leaves nothing to show.
    EXPECT_EQ(changes, 3);
}

} // namespace
