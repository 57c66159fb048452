// Signing in while the login keyring is locked: the session token lives only in the
// keyring, so the booth says so in its own words, keeps what the operator typed, and finds
// the stored session again once the keyring is open. Runs in a keyring of its own.

#include "Sharing/NuvoAccount.h"
#include "Sharing/SignInController.h"
#include "SharingViews/SignInView.h"

#include "TazuRezar/Sharing/CloudTestSupport.h"
#include "support/PrivateKeyring.h"
#include "support/Screenshot.h"

#include <QLabel>

using namespace CloudTest;

namespace {

const QString lockedText = QStringLiteral("Keychain đang khóa. Hãy mở khóa Keychain rồi đăng nhập lại.");

TEST(SignInLockedKeyring, SaysSoKeepsTheAccountAndKeepsTheToken)
{
    PrivateKeyring::runInOwnServices(QStringLiteral("SignInLockedKeyringInner.*"));
}

struct SignInLockedKeyringInner : CloudFixture {};

TEST_F(SignInLockedKeyringInner, DISABLED_InAKeyringOfItsOwn)
{
    if (!PrivateKeyring::insideOwnServices())
        GTEST_SKIP() << "run by SignInLockedKeyring.SaysSoKeepsTheAccountAndKeepsTheToken";
    // A session kept from an earlier start, then the keyring locks (a kiosk's auto login).
    const QString stored = gateway.issueToken(email());
    Secrets::set(Secrets::nuvoSession, stored);
    PrivateKeyring::runCommand("TAZU_KEYRING_LOCK");

    RezarStore &s = makeStore(true);
    Async::VirtualTime time;
    NuvoAccount account(&s);
    auto *login = new NuvoDeviceSignIn(gateway.baseURL(), account.client(), false, time, time);
    auto screen = std::make_unique<SignInController>(&account, login);
    login->setParent(screen.get());

    // The sign-in screen says why the stored session is not used, on both methods.
    EXPECT_EQ(screen->keychainNotice(), lockedText);
    {
        SignInView view(screen.get());
        view.resize(1360, 900);
        view.show();
        QCoreApplication::processEvents();
        bool shown = false;
        for (const QLabel *label : view.findChildren<QLabel *>())
            shown = shown || (label->isVisible() && label->text() == lockedText);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(Screenshot::save(&view, QStringLiteral("Sharing/sign-in-keychain-locked")).isEmpty());
        screen->disappear();
    }

    // The e-mail sign-in is refused in the same words; the account typed stays, the
    // library of the signed-out booth stays open, nothing is signed in.
    screen->setUseQR(false);
    screen->setEmail(email());
    screen->setPassword(password());
    screen->signIn();
    ASSERT_TRUE(waitUntil([&] { return !screen->working(); }, 10000));
    EXPECT_EQ(screen->message(), lockedText);
    EXPECT_EQ(screen->email(), email());
    EXPECT_FALSE(s.signedIn());
    EXPECT_FALSE(s.accountLibraryID());
    // The phone sign-in too.
    EXPECT_EQ(account.acceptNuvoDeviceSession(gateway.issueToken(email()), email()), std::optional(lockedText));
    EXPECT_FALSE(s.accountLibraryID());

    // The token stayed in the keyring, and is found once it is open.
    PrivateKeyring::runCommand("TAZU_KEYRING_UNLOCK");
    EXPECT_EQ(s.readNuvoToken(), stored);
    SignInController after(&account, nullptr);
    EXPECT_TRUE(after.keychainNotice().isEmpty());
}

} // namespace
