#include "Settings/PrinterSettingsView.h"
// The whole window end to end against the local gateway: the intro ends at once (no brand
// video here), the sign-in screen shows a pairing code, approving it on the "phone" opens
// the workspace; the e-mail way signs in too; the Start and Overview pages and the menu
// commands. Screenshots of each screen at 1360 × 900 go to <build>/screenshots/App.

#include "Album/AlbumViewMasterQR.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "App/App.h"
#include "App/AppGuestServices.h"

#include "App/StudioWorkspaceView.h"
#include "App/WorkspacePages.h"
#include "SharingViews/SignInView.h"
#include "Store/Secrets.h"
#include "support/Screenshot.h"

#include "../Sharing/CloudTestSupport.h"
#include "WorkspaceTestSupport.h"

#include <QAction>
#include <QMenuBar>

using namespace CloudTest;

namespace {

struct AppWindowTest : CloudFixture {
    std::unique_ptr<TazuRezarApp> app;

    void SetUp() override
    {
        CloudFixture::SetUp();
        UserDefaults::open()->remove(QStringLiteral("require-kiosk-pin"));
        Secrets::remove(Secrets::adminPIN);
        qputenv("TAZU_RESOURCES", root.filePath(QStringLiteral("no-resources")).toUtf8());
    }
    void TearDown() override
    {
        app.reset();
        // Cancelled sleeps and late replies of the closed window end their tasks.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        qunsetenv("TAZU_RESOURCES");
        CloudFixture::TearDown();
    }
    void launch()
    {
        app = std::make_unique<TazuRezarApp>(QStringList{QStringLiteral("TazuRezar"), QStringLiteral("--data-dir"), root.path(),
                                                         QStringLiteral("--gateway-url"), gateway.baseURL()});
        app->window()->resize(1360, 900);
        app->window()->show();
        ASSERT_TRUE(waitUntil([&] { return app->rootView() != nullptr; }));
    }
    template<class T>
    T *screen()
    {
        return app->rootView() ? qobject_cast<T *>(app->rootView()->screenWidget()) : nullptr;
    }
    QAction *action(const QString &title)
    {
        for (QAction *menu : app->window()->menuBar()->actions()) {
            for (QAction *item : menu->menu()->actions()) {
                if (item->text() == title)
                    return item;
            }
        }
        return nullptr;
    }
    void shoot(const QString &name) { EXPECT_FALSE(Screenshot::save(app->window(), QStringLiteral("App/") + name).isEmpty()); }
};

TEST_F(AppWindowTest, PhoneSignInOpensTheWorkspace)
{
    gateway.setEvents(email(), QJsonArray{QJsonObject{{QStringLiteral("slug"), QStringLiteral("tiec-cuoi")},
                                                      {QStringLiteral("name"), QStringLiteral("Tiệc cưới An & Bình")}}});
    gateway.setManifest(QJsonObject{{QStringLiteral("version"), QStringLiteral("9.1")},
                                    {QStringLiteral("notes"), QStringLiteral("Sửa lỗi in dải ảnh.")},
                                    {QStringLiteral("downloadURL"), QStringLiteral("https://nuvo.example.org/tai")}});
    launch();
    EXPECT_EQ(app->intro()->endReason(), AppIntroController::EndReason::unavailable);
    ASSERT_TRUE(screen<SignInView>());
    NuvoDeviceSignIn *login = screen<SignInView>()->controller()->deviceLogin();
    ASSERT_TRUE(waitUntil([&] { return login->phase() == NuvoDeviceSignIn::Phase::waiting; }));
    shoot(QStringLiteral("sign-in-qr"));
    // The brand panel takes at most 480 of the 1360.
    EXPECT_EQ(app->window()->findChild<QWidget *>(QStringLiteral("signIn.brandPanel"))->width(), 480);
    ASSERT_TRUE(gateway.approve(login->pairing()->user_code, email()));
    ASSERT_TRUE(waitUntil([&] { return screen<StudioWorkspaceView>() != nullptr; }, 15000));
    EXPECT_EQ(app->store()->nuvoEmail(), email());
    EXPECT_EQ(app->store()->notice(), QStringLiteral("Đã đăng nhập demo@tazu.vn."));
    // A fresh library without a linked album opens on the Start page.
    app->store()->setPage(RezarStore::Page::start);
    QCoreApplication::processEvents();
    shoot(QStringLiteral("start"));
    app->store()->setPage(RezarStore::Page::dashboard);
    // The workspace's automatic release check finds the newer release: the badge shows.
    ASSERT_TRUE(waitUntil([&] { return screen<StudioWorkspaceView>()->updates()->available().has_value(); }));
    EXPECT_EQ(gateway.requests(QStringLiteral("/downloads/version-macos.json")).size(), 1);
    QCoreApplication::processEvents();
    shoot(QStringLiteral("overview"));
    // The guest-screen page holds the welcome canvas card.
    app->store()->setPage(RezarStore::Page::screen);
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->window()->findChild<QWidget *>(QStringLiteral("welcome.canvas.open")));
    shoot(QStringLiteral("guest-screen-page"));
    // The printers page is the printing settings of the real queues.
    app->store()->setPage(RezarStore::Page::printers);
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->window()->findChild<PrinterSettingsView *>());
    QCoreApplication::processEvents();
    shoot(QStringLiteral("printers-page"));
    app->store()->setPage(RezarStore::Page::dashboard);
    QCoreApplication::processEvents();
    app->store()->setEventField(&RezarEvent::name, QStringLiteral("Tiệc cưới thân mật của gia đình Nguyễn Văn An và Trần Thị Bình tại "
                                                                  "khu vườn ven sông Hồng, Hà Nội"));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    shoot(QStringLiteral("overview-long-name"));
    app->window()->resize(1050, 720);
    QCoreApplication::processEvents();
    shoot(QStringLiteral("overview-smallest"));
    app->window()->resize(1360, 900);

    // Menu commands: Cmd-2 switches the page; Cmd-B opens the guest screen and, with no
    // PIN stored, leaves it again.
    action(QStringLiteral("Sự kiện"))->trigger();
    EXPECT_EQ(app->store()->page(), RezarStore::Page::events);
    // Every page command of the table lands on the page it names.
    for (const WorkspacePage &row : WorkspacePages::all()) {
        if (row.commandTitle.isEmpty())
            continue;
        QAction *command = action(row.commandTitle);
        ASSERT_TRUE(command) << row.commandTitle.toStdString();
        EXPECT_EQ(command->shortcut(), row.shortcut);
        command->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(app->store()->page(), row.page);
        EXPECT_EQ(WorkspaceTest::viewProblem(screen<StudioWorkspaceView>()->pageView(), row.page), QString())
            << row.commandTitle.toStdString();
    }
    action(QStringLiteral("Sự kiện"))->trigger();
    action(QStringLiteral("Mở màn hình khách"))->trigger();
    EXPECT_TRUE(app->store()->rezarOpen());
    ASSERT_TRUE(screen<RezarView>());
    // The guest screen finishes sessions on the booth's own printing and sharing.
    EXPECT_TRUE(dynamic_cast<GuestPrinting *>(&screen<RezarView>()->model().printing()));
    EXPECT_TRUE(dynamic_cast<GuestSharing *>(&screen<RezarView>()->model().sharing()));
    shoot(QStringLiteral("guest-welcome"));
    // The guest album's code is the events page's master album QR sheet; its close hides it.
    screen<RezarView>()->model().doneDrawers().openMasterQR();
    QCoreApplication::processEvents();
    auto *qrSheet = screen<RezarView>()->findChild<MasterAlbumQRSheet *>();
    ASSERT_TRUE(qrSheet);
    shoot(QStringLiteral("guest-master-qr"));
    qrSheet->closeButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen<RezarView>()->model().doneDrawers().showsMasterQR());
    QAction *leave = action(QStringLiteral("Thoát màn hình khách"));
    ASSERT_TRUE(leave);
    EXPECT_TRUE(leave->isEnabled());
    // With a PIN stored the command is disabled and does nothing even when triggered.
    Secrets::setPIN(QStringLiteral("2468"));
    Q_EMIT app->store()->rezarOpenChanged();   // the menu is rebuilt
    EXPECT_FALSE(leave->isEnabled());
    leave->trigger();
    EXPECT_TRUE(app->store()->rezarOpen());
    Secrets::remove(Secrets::adminPIN);
    Q_EMIT app->store()->rezarOpenChanged();
    leave->trigger();
    EXPECT_FALSE(app->store()->rezarOpen());
    ASSERT_TRUE(screen<StudioWorkspaceView>());

    // Signing out returns to the sign-in screen.
    app->store()->signOutNuvo();
    ASSERT_TRUE(waitUntil([&] { return screen<SignInView>() != nullptr; }));
}

TEST_F(AppWindowTest, EmailSignInAndTheRestoredSession)
{
    launch();
    SignInController *form = screen<SignInView>()->controller();
    form->setUseQR(false);
    QCoreApplication::processEvents();
    shoot(QStringLiteral("sign-in-email"));
    form->setEmail(email());
    form->setPassword(password());
    form->signIn();
    ASSERT_TRUE(waitUntil([&] { return screen<StudioWorkspaceView>() != nullptr; }));
    app.reset();
    QCoreApplication::processEvents();

    // The next start restores the session from the secret store.
    launch();
    ASSERT_TRUE(waitUntil([&] { return screen<StudioWorkspaceView>() != nullptr; }));
    EXPECT_EQ(gateway.requests(QStringLiteral("/api/rezar/session")).size(), 1);
}

} // namespace
