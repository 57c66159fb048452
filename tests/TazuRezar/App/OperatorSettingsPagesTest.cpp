// The guest screen, sharing and security pages inside the workspace, on the booth's real
// services: screenshots at the window's default and smallest sizes, scrolled from top to
// bottom (<build>/screenshots/Workspace/settings-*), and end to end: a PIN set on the
// security page is asked for when the operator leaves the guest screen.

#include "App/App.h"
#include "App/StudioWorkspaceView.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "GuestFlow/RezarViewModel.h"
#include "Rezar/RezarView.h"
#include "Rezar/RezarViewWidgets.h"
#include "Settings/SettingsViewsScreen.h"
#include "Settings/SettingsViewsSecurity.h"
#include "Settings/SettingsViewsSharing.h"
#include "Store/Secrets.h"
#include "Store/UserDefaults.h"
#include "support/Screenshot.h"

#include "../Sharing/CloudTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace CloudTest;

namespace {

// One pass can post work that the next has to deliver, such as a layout or a deferred deletion, so
// events are pumped four times. It does not wait for timers or replies that are still to come; the
// tests use waitUntil for those.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Each page at both window sizes, from its top to its bottom.
TEST(OperatorSettingsPages, ScreenshotsAtBothWindowSizes)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Neither of these calls takes the temporary folder, so a fresh root alone would not clear an
    // earlier switch or PIN, and the security-no-pin shots depend on there being none.
    UserDefaults::open()->remove(QLatin1StringView(UserDefaults::requireKioskPINKey));
    Secrets::remove(Secrets::adminPIN);
    std::unique_ptr<BoothServices> booth = WorkspaceTest::makeBooth(root.path());
    StudioWorkspaceView workspace(*booth);
    workspace.show();
    RezarStore &store = booth->store();
    const auto shoot = [&](RezarStore::Page page, const QString &name) {
        for (const QSize size : {QSize(1360, 900), QSize(1050, 720)}) {
            workspace.resize(size);
            // The second size and the second round of the sharing page ask for the page that is
            // already current. Passing through the dashboard makes each one a real change of page.
            store.setPage(RezarStore::Page::dashboard);
            settle();
            store.setPage(page);
            settle();
            QScrollBar *bar = workspace.contentArea()->verticalScrollBar();
            // Counts the screenfuls below the first. With a maximum of 1000 and a page step of 600
            // it gives 2, so the bar stops at 0, 600 and, cut by the min below, 1000. A page that
            // fits has a maximum of 0 and is shot once. The max with 1 keeps a zero page step from
            // dividing.
            const int steps = bar->maximum() > 0 ? bar->maximum() / std::max(1, bar->pageStep()) + 1 : 0;
            for (int step = 0; step <= steps; ++step) {
                bar->setValue(std::min(bar->maximum(), step * bar->pageStep()));
                settle();
                EXPECT_FALSE(Screenshot::save(&workspace, QStringLiteral("Workspace/settings-%1-%2-%3")
                                                              .arg(name)
                                                              .arg(size.width())
                                                              .arg(step))
                                 .isEmpty());
            }
        }
    };
    shoot(RezarStore::Page::screen, QStringLiteral("screen"));
    Library library = store.library();
    // The edit is made on a copy of the library and takes effect only when setLibrary hands it
    // back. It must come before the sharing-gateway shots, which need the current event on the
    // gateway's address.
    library.events[store.eventIndex()].settings.cloudURL = cloudGatewayBaseURL();
    store.setLibrary(library);
    shoot(RezarStore::Page::sharing, QStringLiteral("sharing-gateway"));
    store.setEventSetting(&EventSettings::cloudURL, QStringLiteral("https://anh.example.vn"));
    shoot(RezarStore::Page::sharing, QStringLiteral("sharing-own-server"));
    shoot(RezarStore::Page::security, QStringLiteral("security-no-pin"));
    // Set only after the security-no-pin shots, as the same page is shot in both states.
    Secrets::setPIN(QStringLiteral("2468"));
    shoot(RezarStore::Page::security, QStringLiteral("security-pin"));
    // The stored PIN would outlast this test's folder, so it is removed at the end.
    Secrets::remove(Secrets::adminPIN);
}

// A PIN set on the security page guards the guest screen's exit.
struct SecurityToGuestScreen : CloudFixture {
    std::unique_ptr<TazuRezarApp> app;

    void SetUp() override
    {
        // The base runs first because the lines below use its root folder. The resources path
        // names an entry that is never created in that folder, and it has to be in the environment
        // before a test builds the app.
        CloudFixture::SetUp();
        UserDefaults::open()->remove(QLatin1StringView(UserDefaults::requireKioskPINKey));
        Secrets::remove(Secrets::adminPIN);
        qputenv("TAZU_RESOURCES", root.filePath(QStringLiteral("no-resources")).toUtf8());
    }
    void TearDown() override
    {
        // The app goes first, and the event passes then run what it left queued while the gateway
        // and the folder of the base fixture still exist. Only after that does the base tear them
        // down.
        app.reset();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        Secrets::remove(Secrets::adminPIN);
        qunsetenv("TAZU_RESOURCES");
        CloudFixture::TearDown();
    }
    // Null while there is no root view yet or while another kind of screen is up, so it doubles as
    // the condition for waitUntil. Ask again after every switch of screen rather than keep the
    // pointer.
    template<class T>
    T *screen()
    {
        return app->rootView() ? qobject_cast<T *>(app->rootView()->screenWidget()) : nullptr;
    }
};

// Goes round twice on one running app: with a PIN saved through the page's own controls, the exit
// is held until the right PIN is entered; with the switch off, it opens directly.
TEST_F(SecurityToGuestScreen, APINSetOnTheSecurityPageIsAskedWhenLeaving)
{
    // A saved session: the booth opens on the workspace.
    ASSERT_NO_THROW(Secrets::set(Secrets::nuvoSession, gateway.issueToken(email())));
    // The session token is stored before this, so the app finds it when it starts and no sign-in
    // form has to be played.
    app = std::make_unique<TazuRezarApp>(QStringList{QStringLiteral("TazuRezar"), QStringLiteral("--data-dir"), root.path(),
                                                     QStringLiteral("--gateway-url"), gateway.baseURL()});
    app->window()->resize(1360, 900);
    app->window()->show();
    ASSERT_TRUE(waitUntil([&] { return screen<StudioWorkspaceView>() != nullptr; }, 15000));

    app->store()->setPage(RezarStore::Page::security);
    settle();
    auto *page = qobject_cast<SecurityView *>(screen<StudioWorkspaceView>()->pageView());
    ASSERT_TRUE(page);
    // With no PIN stored there is no current one to confirm, so that field stays hidden. Saving
    // 2468 brings it out, which the check after the save relies on.
    EXPECT_TRUE(page->controls().current->isHidden());
    QTest::keyClicks(page->controls().pin, QStringLiteral("2468"));
    page->controls().save->click();
    settle();
    EXPECT_EQ(app->store()->notice(), QStringLiteral("Đã cập nhật PIN quản trị."));
    EXPECT_FALSE(page->controls().current->isHidden());

    // The guest screen: its administration button asks for that PIN.
    app->store()->setRezarOpen(true);
    ASSERT_TRUE(waitUntil([&] { return screen<RezarView>() != nullptr; }));
    // Good for this visit to the guest screen only; the second visit below fetches its model
    // again.
    RezarViewModel &guest = screen<RezarView>()->model();
    guest.operatorExit().open();
    settle();
    EXPECT_TRUE(guest.operatorExit().askPIN());
    EXPECT_TRUE(app->store()->rezarOpen());
    auto *sheet = screen<RezarView>()->findChild<RezarPINSheet *>();
    ASSERT_TRUE(sheet);
    Screenshot::save(app->window(), QStringLiteral("Workspace/settings-guest-exit-pin"));
    // The wrong PIN is tried first and must leave the guest screen open. 2468 is then entered at
    // the same prompt without calling open() again, so a failed try must not end the exit in
    // progress.
    guest.operatorExit().enterPIN(QStringLiteral("1357"));
    guest.operatorExit().unlock();
    settle();
    EXPECT_TRUE(app->store()->rezarOpen());
    guest.operatorExit().enterPIN(QStringLiteral("2468"));
    guest.operatorExit().unlock();
    ASSERT_TRUE(waitUntil([&] { return screen<StudioWorkspaceView>() != nullptr; }));
    EXPECT_FALSE(app->store()->rezarOpen());

    // With the switch off on the security page, leaving asks for nothing.
    app->store()->setPage(RezarStore::Page::security);
    settle();
    // The workspace was replaced by the guest screen and shown again, so the page is looked up
    // afresh instead of using the earlier pointer.
    page = qobject_cast<SecurityView *>(screen<StudioWorkspaceView>()->pageView());
    ASSERT_TRUE(page);
    // A click flips the switch, so this counts on it being on until now. The PIN itself stays
    // stored, which shows that the switch alone lets the operator out.
    page->controls().requirePIN->click();
    EXPECT_FALSE(UserDefaults::requireKioskPIN());
    app->store()->setRezarOpen(true);
    ASSERT_TRUE(waitUntil([&] { return screen<RezarView>() != nullptr; }));
    screen<RezarView>()->model().operatorExit().open();
    ASSERT_TRUE(waitUntil([&] { return screen<StudioWorkspaceView>() != nullptr; }));
}

} // namespace
