// The sign-in screen's rules: the method switch starting and cancelling the pairing, the
// e-mail sign-in with its submit rule, and the credential keyboard.

#include "SignInTestSupport.h"

using Field = SignInController::Field;

namespace {

// Runs two pairings in one session: the first is dropped by switching to e-mail, the second is
// approved, so a cancelled run must not disturb the one after it.
TEST_F(SignInTest, OpensOnThePhoneMethodAndEachSwitchMakesOrDropsACode)
{
    screen->appear();
    EXPECT_TRUE(screen->useQR());
    EXPECT_EQ(login->phase(), NuvoDeviceSignIn::Phase::creating);
    // While the code is still being created, another one can't be requested.
    EXPECT_FALSE(screen->newCodeEnabled());
    ASSERT_TRUE(waitUntil([&] { return login->phase() == NuvoDeviceSignIn::Phase::waiting; }));
    screen->setUseQR(false);
    EXPECT_EQ(login->phase(), NuvoDeviceSignIn::Phase::idle);
    EXPECT_EQ(screen->focus(), Field::email);
    // The phase turns idle at once, but the cancel request reaches the gateway later, so its
    // arrival has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return gateway.requests(QStringLiteral("/api/auth/device/cancel")).size() == 1; }));
    screen->setUseQR(true);
    ASSERT_TRUE(waitUntil([&] { return login->phase() == NuvoDeviceSignIn::Phase::waiting; }));
    // One request from appear() and one from switching back; the cancel call has its own path and
    // is not counted.
    EXPECT_EQ(gateway.requests(QStringLiteral("/api/auth/device")).size(), 2);

    // Approving on the phone signs the store in.
    ASSERT_TRUE(gateway.approve(login->pairing()->user_code, email()));
    time.settle();   // the first run's cancelled sleep ends
    time.advance(Async::Duration(5000));
    ASSERT_TRUE(waitUntil([&] { return store->signedIn(); }));
    EXPECT_EQ(store->nuvoEmail(), email());
}

TEST_F(SignInTest, EmailSignInTrimsTheAddressKeepsThePasswordAndReportsFailures)
{
    screen->setUseQR(false);
    screen->setEmail(QStringLiteral("   "));
    screen->setPassword(QStringLiteral("x"));
    EXPECT_FALSE(screen->canSubmit());
    screen->setEmail(QStringLiteral(" \tdemo@tazu.vn\t "));
    screen->setPassword(QStringLiteral(" sai "));
    EXPECT_TRUE(screen->canSubmit());
    // The form could already be submitted here, yet Return in the e-mail field only moves the
    // focus and sends nothing.
    screen->returnPressed(Field::email);
    EXPECT_EQ(screen->focus(), Field::password);
    EXPECT_TRUE(gateway.requests().isEmpty());
    screen->returnPressed(Field::password);
    // Checked before any wait lets the reply in: the busy state is set synchronously and blocks a
    // second submit.
    EXPECT_TRUE(screen->working());
    EXPECT_FALSE(screen->canSubmit());
    ASSERT_TRUE(waitUntil([&] { return !screen->working(); }));
    const auto login = gateway.requests(QStringLiteral("/api/rezar/login"));
    ASSERT_EQ(login.size(), 1);
    // The spaces and tabs around the address are gone, while the password " sai " arrives with
    // both its spaces.
    EXPECT_EQ(login[0].json()->value(QLatin1StringView("email")).toString(), email());
    EXPECT_EQ(login[0].json()->value(QLatin1StringView("password")).toString(), QStringLiteral(" sai "));
    EXPECT_EQ(screen->message(), QStringLiteral("Email hoặc mật khẩu không đúng."));
    // A rejected sign-in clears only the password, which is why canSubmit() is false below and the
    // retry sets no e-mail again.
    EXPECT_TRUE(screen->password().isEmpty());
    EXPECT_EQ(screen->focus(), Field::password);
    EXPECT_FALSE(screen->canSubmit());

    screen->setPassword(password());
    screen->signIn();
    ASSERT_TRUE(waitUntil([&] { return store->signedIn(); }));
    EXPECT_EQ(store->notice(), QStringLiteral("Đã đăng nhập demo@tazu.vn."));
}

TEST_F(SignInTest, CredentialKeyboardTypesIntoTheFocusedField)
{
    EXPECT_EQ(screen->typingField(), Field::email);   // no focus: the e-mail
    screen->toggleShift();
    screen->insert(screen->keyRows()[1][0]);   // "A" while shifted
    // The rows are read again after the first insert, since their labels follow the shift state;
    // index 4 of z x c v b is "b".
    screen->insert(screen->keyRows()[2][4]);   // "b" after the one-shot shift
    EXPECT_EQ(screen->email(), QStringLiteral("Ab"));
    screen->toggleShift();
    screen->toggleSymbols();
    EXPECT_EQ(screen->keyRows()[1][0], QStringLiteral("@"));
    screen->insert(QStringLiteral("@"));
    EXPECT_FALSE(screen->shifted());
    screen->toggleSymbols();
    EXPECT_EQ(screen->keyRows()[0][0], QStringLiteral("q"));
    EXPECT_EQ(screen->keyRows()[0].size(), 10);
    EXPECT_EQ(screen->keyRows()[1].size(), 9);
    EXPECT_EQ(screen->keyRows()[2].size(), 7);

    screen->setFocus(Field::password);
    screen->backspace();   // empty: nothing
    screen->insert(QStringLiteral("e\u0301"));
    screen->insert(QStringLiteral("👍🏽"));
    // The emoji with its skin tone is four UTF-16 units, and one backspace removes them all,
    // leaving the "e" with its combining accent whole.
    screen->backspace();
    EXPECT_EQ(screen->password(), QStringLiteral("e\u0301"));
    screen->toggleShift();
    screen->backspace();   // delete leaves shift on
    EXPECT_TRUE(screen->shifted());
    EXPECT_EQ(screen->email(), QStringLiteral("Ab@"));

    // Blocks are the panel less 80 (600 gives 520, 400 gives 320) until the wide panel stops at
    // 580; ten keys fit each time, as 10 × 30 = 300 within 320.
    for (const auto &[panel, key, block] : {std::tuple{600.0, 42.0, 520.0}, std::tuple{1000.0, 46.0, 580.0},
                                            std::tuple{400.0, 30.0, 320.0}}) {
        EXPECT_EQ(SignInController::keyWidth(panel), key);
        EXPECT_EQ(SignInController::keyboardWidth(panel), block);
    }
}

} // namespace
