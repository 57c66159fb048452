// The cloud session against the local gateway: e-mail sign-in and its failure texts, the
// check of a restored session, taking over a phone sign-in token, and stale answers.

#include "Sharing/NuvoAccount.h"

#include "CloudTestSupport.h"

#include <QCoroTask>
#include <QFileInfo>

using namespace CloudTest;

namespace {

// A server's "error" text of five million characters: shown short and plain.
QString hugeServerText()
{
    // The piece is 20 characters long, and 20 * 250000 gives the five million. Its tags let the
    // tests see that markup is handled as well as length.
    return QStringLiteral("<b>server</b> error ").repeated(250000);
}

struct NuvoAccountTest : CloudFixture {
    // Runs an event loop until the coroutine has finished, so a test can read the result like that
    // of a plain call.
    NuvoAccount::SignInResult signIn(NuvoAccount &account, const QString &mail, const QString &pass)
    {
        return QCoro::waitFor(account.signInNuvo(mail, pass));
    }
};

TEST_F(NuvoAccountTest, EmailSignInStoresTheTokenAndSwitchesToTheAccountLibrary)
{
    RezarStore &s = makeStore();
    NuvoAccount account(&s);
    const auto result = signIn(account, email(), password());
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, QStringLiteral("Đã đăng nhập demo@tazu.vn."));
    EXPECT_TRUE(s.signedIn());
    EXPECT_EQ(s.nuvoEmail(), email());
    EXPECT_EQ(UserDefaults::open()->value(QStringLiteral("nuvo-email")).toString(), email());
    EXPECT_EQ(s.accountLibraryID(), accountID);
    // The gateway issued the token, so it is asked whether the stored one is valid instead of
    // comparing it with a fixed text.
    EXPECT_TRUE(gateway.isValidToken(s.readNuvoToken()));
    // Never in a plain file.
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("nuvo-session"))));
    // The log shows what really went out: one login, with the password in the JSON body and no
    // authorization header, as there is no session yet.
    const auto login = gateway.requests(QStringLiteral("/api/rezar/login"));
    ASSERT_EQ(login.size(), 1);
    EXPECT_EQ(login[0].json()->value(QLatin1StringView("password")).toString(), password());
    EXPECT_FALSE(login[0].headers.contains("authorization"));
}

TEST_F(NuvoAccountTest, EmailSignInFailuresCarryTheirTexts)
{
    RezarStore &s = makeStore();
    NuvoAccount account(&s);
    // A well-formed token for another account. In the 201 row it shows that a usable token is
    // still not taken when the status is not 200.
    const QString otherToken = LocalGateway::makeToken(QStringLiteral("0a6b1c2d-0000-4000-8000-000000000001"));
    struct Case {
        // A row without an answer is handled by the gateway's own login code, which turns down the
        // wrong password by itself.
        const char *name;
        std::optional<LocalGateway::Answer> answer;
        QString password;
        QString expected;
    };
    // The server's own text is preferred when there is one, after plainServerText has shortened
    // it. Otherwise the message names the HTTP status, or says that the reply could not be read. A
    // token that names no account fails even with status 200.
    const Case cases[] = {
        {"wrong password", std::nullopt, QStringLiteral("sai"), QStringLiteral("Email hoặc mật khẩu không đúng.")},
        {"500 not JSON", LocalGateway::Answer::notJSON(500), password(), QStringLiteral("Máy chủ trả về dữ liệu không đọc được.")},
        {"201 with a token", LocalGateway::Answer::json(201, QJsonObject{{QStringLiteral("token"), otherToken}}), password(),
         QStringLiteral("Đăng nhập thất bại (HTTP 201).")},
        {"token without account", LocalGateway::Answer::json(200, QJsonObject{{QStringLiteral("token"), QStringLiteral("abc")}}),
         password(), QStringLiteral("Đăng nhập thất bại (HTTP 200).")},
        {"refused with a text", LocalGateway::Answer::json(403, QJsonObject{{QStringLiteral("error"), QStringLiteral("Tài khoản bị khoá.")}}),
         password(), QStringLiteral("Tài khoản bị khoá.")},
        {"refused with a huge text", LocalGateway::Answer::json(403, QJsonObject{{QStringLiteral("error"), hugeServerText()}}),
         password(), GatewayClient::plainServerText(hugeServerText())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A queued answer serves one request, and each row signs in once, so nothing is left over
        // for the next row.
        if (c.answer)
            gateway.enqueue(QStringLiteral("/api/rezar/login"), *c.answer);
        const auto result = signIn(account, email(), c.password);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, c.expected);
        // The store is shared by the rows, so a token kept by mistake in one of them would show
        // here.
        EXPECT_FALSE(s.signedIn());
        EXPECT_TRUE(s.readNuvoToken().isEmpty());
    }
    // A count of -1 keeps the fault in place instead of using it up. For a dropped connection the
    // test asks for some text, not for a particular one.
    gateway.setFault(QStringLiteral("/api/rezar/login"), {LocalGateway::Answer::dropped(), -1});
    const auto dropped = signIn(account, email(), password());
    EXPECT_FALSE(dropped.success);
    EXPECT_FALSE(dropped.message.isEmpty());
}

TEST_F(NuvoAccountTest, AReplyWithoutUserTakesTheTypedEmail)
{
    RezarStore &s = makeStore();
    NuvoAccount account(&s);
    // The reply has a token but no user object. The token is issued for email() while another
    // address is typed, so the result shows that the stored address comes from the typed text and
    // not from the token.
    gateway.enqueue(QStringLiteral("/api/rezar/login"),
                    LocalGateway::Answer::json(200, QJsonObject{{QStringLiteral("token"), gateway.issueToken(email())}}));
    const auto result = signIn(account, QStringLiteral("typed@tazu.vn"), password());
    EXPECT_TRUE(result.success);
    EXPECT_EQ(s.nuvoEmail(), QStringLiteral("typed@tazu.vn"));
}

TEST_F(NuvoAccountTest, SessionCheckKeepsTheSessionUnlessTheGatewayRefusesIt)
{
    // A refusal by the gateway (401, 403, 409) ends the session, with the server's text or a
    // standard one. Trouble that says nothing about the session (500, 429, no answer) keeps it and
    // shows no error, so a bad network does not sign the user out.
    struct Case {
        const char *name;
        std::optional<LocalGateway::Answer> answer;
        bool kept;
        QString error;
    };
    const Case cases[] = {
        {"valid", std::nullopt, true, {}},
        {"401 with text", LocalGateway::Answer::json(401, QJsonObject{{QStringLiteral("error"), QStringLiteral("Đã đăng xuất ở nơi khác.")}}),
         false, QStringLiteral("Đã đăng xuất ở nơi khác.")},
        {"401 with a huge text", LocalGateway::Answer::json(401, QJsonObject{{QStringLiteral("error"), hugeServerText()}}),
         false, GatewayClient::plainServerText(hugeServerText())},
        {"403", LocalGateway::Answer::json(403, {}), false, QStringLiteral("Phiên đăng nhập đã hết hiệu lực.")},
        {"409 not JSON", LocalGateway::Answer::notJSON(409), false, QStringLiteral("Phiên đăng nhập đã hết hiệu lực.")},
        {"500", LocalGateway::Answer::json(500, {}), true, {}},
        {"429", LocalGateway::Answer::json(429, {}), true, {}},
        {"no answer", LocalGateway::Answer::dropped(), true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RezarStore &s = makeStore();
        NuvoAccount account(&s);
        ASSERT_TRUE(signIn(account, email(), password()).success);
        // Signing in has already set this flag. It is cleared, along with the error, so that the
        // values checked below can only come from the session check.
        s.setSignedIn(false);
        s.setError(std::nullopt);
        // Set after the sign-in and for the session path alone, so the login above is answered
        // normally.
        if (c.answer)
            gateway.setFault(QStringLiteral("/api/rezar/session"), {*c.answer, -1});
        EXPECT_EQ(QCoro::waitFor(account.verifyNuvoSession()), c.kept);
        EXPECT_EQ(s.signedIn(), c.kept);
        EXPECT_EQ(s.error().value_or(QString()), c.error);
        // The token stays or goes together with the session; a refused one must not be left for
        // the next start.
        EXPECT_EQ(s.readNuvoToken().isEmpty(), !c.kept);
        // The fault has no end of its own and would otherwise carry over into the next row.
        gateway.clearFaults();
    }
}

TEST_F(NuvoAccountTest, WithoutATokenNothingIsAsked)
{
    RezarStore &s = makeStore();
    NuvoAccount account(&s);
    EXPECT_FALSE(QCoro::waitFor(account.verifyNuvoSession()));
    EXPECT_FALSE(s.signedIn());
    // The empty log shows that the check returned before reaching the network, rather than being
    // refused there.
    EXPECT_TRUE(gateway.requests().isEmpty());
}

TEST_F(NuvoAccountTest, ASignOutDuringTheCheckWins)
{
    RezarStore &s = makeStore();
    NuvoAccount account(&s);
    ASSERT_TRUE(signIn(account, email(), password()).success);
    s.setSignedIn(false);
    // The answer is held back for 300 ms and would confirm the session, so without the sign-out in
    // between the check would succeed.
    gateway.enqueue(QStringLiteral("/api/rezar/session"), LocalGateway::Answer::slow(300, LocalGateway::Answer::json(200, {})));
    auto check = account.verifyNuvoSession();
    // Waits until the request has arrived, which puts the sign-out between the request and its
    // answer. Signing out earlier would test the case without a token instead.
    ASSERT_TRUE(waitUntil([&] { return gateway.requests(QStringLiteral("/api/rezar/session")).size() == 1; }));
    s.signOutNuvo();
    EXPECT_FALSE(QCoro::waitFor(std::move(check)));
    EXPECT_FALSE(s.signedIn());
}

TEST_F(NuvoAccountTest, ATokenReadableOnlyLaterSwitchesToItsLibraryBeforeTheCheck)
{
    // The store started while the token could not be read: it loaded the guest library.
    RezarStore &s = makeStore();
    ASSERT_FALSE(s.accountLibraryID());
    // Written straight to the secret storage after the store was made, so the store has not seen
    // it and still has no account library.
    Secrets::set(Secrets::nuvoSession, gateway.issueToken(email()));
    NuvoAccount account(&s);
    bool libraryAtRequest = false;
    // Notes the library at the moment the request is logged. The state after the check could not
    // tell whether the switch came before the request or after the answer, and the order is the
    // point here.
    QObject::connect(&gateway, &LocalGateway::requestLogged, &gateway,
            [&](const LocalGateway::LoggedRequest &) { libraryAtRequest = s.accountLibraryID() == accountID; });
    EXPECT_TRUE(QCoro::waitFor(account.verifyNuvoSession()));
    EXPECT_TRUE(libraryAtRequest);
    EXPECT_EQ(s.accountLibraryID(), accountID);
}

TEST_F(NuvoAccountTest, PhoneTokenIsTakenOverOrRefused)
{
    RezarStore &s = makeStore();
    NuvoAccount account(&s);
    // Both a malformed token and a good token without an address are refused with the same text,
    // and neither is stored.
    EXPECT_EQ(account.acceptNuvoDeviceSession(QStringLiteral("not-a-token"), email()),
              QStringLiteral("Phiên đăng nhập không hợp lệ."));
    const QString token = gateway.issueToken(email());
    EXPECT_EQ(account.acceptNuvoDeviceSession(token, QString()), QStringLiteral("Phiên đăng nhập không hợp lệ."));
    EXPECT_TRUE(s.readNuvoToken().isEmpty());

    // No value means the token was taken. The notice and the library change within the call, while
    // signedIn follows once the event loop runs, so the two are checked apart.
    EXPECT_EQ(account.acceptNuvoDeviceSession(token, email()), std::nullopt);
    EXPECT_EQ(s.notice(), QStringLiteral("Đã đăng nhập demo@tazu.vn."));
    EXPECT_EQ(s.accountLibraryID(), accountID);
    EXPECT_FALSE(s.signedIn());   // published from a queued task
    EXPECT_TRUE(waitUntil([&] { return s.signedIn(); }));

    // A sign-out before the queued task runs wins.
    s.signOutNuvo();
    EXPECT_EQ(account.acceptNuvoDeviceSession(gateway.issueToken(email()), email()), std::nullopt);
    s.signOutNuvo();
    // Gives the queued task, and whatever it posts in turn, a chance to run. Without this the last
    // check would pass merely because the task was still waiting.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.signedIn());
}

TEST_F(NuvoAccountTest, SignOutForgetsTheAccount)
{
    RezarStore &s = makeStore();
    NuvoAccount account(&s);
    ASSERT_TRUE(signIn(account, email(), password()).success);
    // Put in by hand so that there is an album list for the sign-out to clear.
    s.setNuvoAlbums({RezarStore::KnownNuvoEvent{QStringLiteral("A"), QStringLiteral("a"), {}, {}, {}}});
    s.signOutNuvo();
    EXPECT_FALSE(s.signedIn());
    EXPECT_TRUE(s.nuvoEmail().isEmpty());
    // The address is kept both in the store and in the settings; left in the settings, it would
    // outlive the sign-out.
    EXPECT_FALSE(UserDefaults::open()->contains(QStringLiteral("nuvo-email")));
    EXPECT_TRUE(s.readNuvoToken().isEmpty());
    EXPECT_TRUE(s.nuvoAlbums().isEmpty());
    EXPECT_FALSE(s.accountLibraryID());
}

} // namespace
