// Phone pairing against the local gateway in process, with its waits on virtual time:
// the interval rules (pending, slow_down, Retry-After, busy, lost network), approval,
// refusal, expiry, the cancel request sent once, and the checks of a pairing reply.

#include "Sharing/NuvoDeviceSignIn.h"

#include "Sharing/GatewayClient.h"

#include "CloudTestSupport.h"

using namespace CloudTest;

namespace {

const QString tokenPath = QStringLiteral("/api/auth/device/token");
const QString cancelPath = QStringLiteral("/api/auth/device/cancel");

// In the device flow a poll that brings no token is an HTTP 400 with its reason in "error", even
// when the reason is just "not yet". Hence the default status.
LocalGateway::Answer polled(const QString &error, int status = 400)
{
    return LocalGateway::Answer::json(status, QJsonObject{{QStringLiteral("error"), error}});
}

// Requests really travel to the gateway through the event loop, while the waits between polls pass
// on a virtual clock. The tests therefore use waitUntil for network results and time.advance for
// intervals, and minutes of polling take no real time.
struct DeviceSignInTest : CloudFixture {
    // Declared before login, which works with it, so that it is destroyed after it.
    Async::VirtualTime time;
    std::unique_ptr<NuvoDeviceSignIn> login;
    // One entry for each call of the accept function, so a test can check both the values and the
    // number of calls.
    QList<QPair<QString, QString>> accepted;
    // What the accept function returns: empty takes the token, a text refuses it with that
    // message.
    std::optional<QString> acceptAnswer;

    void SetUp() override
    {
        // The base comes first because login needs the gateway's address.
        CloudFixture::SetUp();
        login = std::make_unique<NuvoDeviceSignIn>(gateway.baseURL(), nullptr, false, time, time);
    }
    void TearDown() override
    {
        // A run still sleeping ends once its cancelled sleep wakes.
        login.reset();
        time.settle();
        CloudFixture::TearDown();
    }

    // Starts a run and returns once it sleeps before its first poll or has failed. A failed ASSERT
    // in here leaves this helper but not the test that called it.
    void begin()
    {
        login->start([this](const QString &token, const QString &mail) {
            accepted.append({token, mail});
            return acceptAnswer;
        });
        // The phase alone is not enough: nextWait() and poll() need a sleeper to be registered. A
        // failed creation has no sleeper, so it ends the wait through its own condition.
        ASSERT_TRUE(waitUntil([&] { return login->phase() != NuvoDeviceSignIn::Phase::creating && time.sleeperCount() > 0
                                           || login->phase() == NuvoDeviceSignIn::Phase::failed; }));
    }
    // Seconds until the next poll.
    double nextWait() const { return time.nextDue() ? double(time.nextDue()->count()) / 1000 : -1; }
    // Lets the next poll go out and its answer come back.
    void poll()
    {
        const qsizetype before = gateway.requests(tokenPath).size();
        time.advance(*time.nextDue());
        // Two waits, because the request reaches the gateway before its answer is back. The run
        // has dealt with the answer when it sleeps again, fails or finishes; checking before that
        // would see the old message and interval.
        ASSERT_TRUE(waitUntil([&] { return gateway.requests(tokenPath).size() > before; }));
        ASSERT_TRUE(waitUntil([&] { return time.sleeperCount() > 0 || login->phase() == NuvoDeviceSignIn::Phase::failed
                                           || login->phase() == NuvoDeviceSignIn::Phase::finished; }));
    }
};

TEST_F(DeviceSignInTest, ShowsAValidCodeAndSignsInOnceThePhoneApproves)
{
    // The code lives for 300 seconds and is polled every 3.
    gateway.setPairingTimes(300, 3);
    begin();
    ASSERT_EQ(login->phase(), NuvoDeviceSignIn::Phase::waiting);
    ASSERT_TRUE(login->pairing());
    EXPECT_EQ(login->message(), QStringLiteral("Quét QR bằng camera điện thoại để đăng nhập."));
    // An exact comparison works because the virtual clock stands still until a test moves it.
    EXPECT_EQ(login->expiresAt(), time.currentDateTime().addSecs(300));
    EXPECT_EQ(nextWait(), 3);
    const QString code = login->pairing()->user_code;

    poll();
    EXPECT_EQ(login->message(), QStringLiteral("Đang chờ xác nhận trên điện thoại…"));
    // A pending answer changes the message but leaves the interval alone.
    EXPECT_EQ(nextWait(), 3);
    // Stands in for the phone; the run learns of it at its next poll.
    ASSERT_TRUE(gateway.approve(code, email()));
    poll();
    EXPECT_EQ(login->phase(), NuvoDeviceSignIn::Phase::finished);
    EXPECT_EQ(login->message(), QStringLiteral("Đã đăng nhập."));
    EXPECT_FALSE(login->pairing());
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_TRUE(gateway.isValidToken(accepted[0].first));
    EXPECT_EQ(accepted[0].second, email());
    // Success drops nothing at the service.
    QCoreApplication::processEvents();
    EXPECT_TRUE(gateway.requests(cancelPath).isEmpty());
    EXPECT_EQ(gateway.requests(tokenPath)[0].json()->value(QLatin1StringView("device_code")).toString().size(), 43);
}

TEST_F(DeviceSignInTest, IntervalFollowsTheServiceRules)
{
    // The interval carries over from one step to the next, so the order of the rows matters.
    struct Step {
        LocalGateway::Answer answer;
        double wait;       // seconds before the following poll
        // Null where the message is not checked.
        const char *message;
    };
    LocalGateway::Answer slowWithInterval = LocalGateway::Answer::json(
        400, QJsonObject{{QStringLiteral("error"), QStringLiteral("slow_down")}, {QStringLiteral("interval"), 28}});
    LocalGateway::Answer slowWithRetry = polled(QStringLiteral("slow_down"));
    slowWithRetry.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("40")));
    LocalGateway::Answer busy = LocalGateway::Answer::json(503, {});
    busy.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("120")));
    // From 5 seconds, a bare slow_down adds 5 at a time: 10, 15, 20. The next would be 25, but the
    // reply names 28; then 33, but Retry-After asks for 40. A pending answer keeps the 40. The
    // busy server asks for 120 and gets the ceiling of 60, where the plain 429 stays.
    const Step steps[] = {
        {polled(QStringLiteral("slow_down")), 10, "Quét QR bằng camera điện thoại để đăng nhập."},
        {polled(QStringLiteral("slow_down")), 15, nullptr},
        {polled(QStringLiteral("slow_down")), 20, nullptr},
        {slowWithInterval, 28, nullptr},
        {slowWithRetry, 40, nullptr},
        {polled(QStringLiteral("authorization_pending")), 40, "Đang chờ xác nhận trên điện thoại…"},
        {busy, 60, "Máy chủ đang bận. Đang thử lại…"},
        {LocalGateway::Answer::json(429, {}), 60, "Máy chủ đang bận. Đang thử lại…"},
    };
    // The polls below add up to 5 + 10 + 15 + 20 + 28 + 40 + 40 + 60 = 218 seconds, so the code
    // must live longer than that; 600 leaves room for more rows.
    gateway.setPairingTimes(600, std::nullopt);
    begin();
    EXPECT_EQ(nextWait(), 5);   // no interval given
    for (const Step &step : steps) {
        // Queued before the poll, because poll() returns only after the answer has been handled.
        gateway.enqueue(tokenPath, step.answer);
        poll();
        EXPECT_EQ(login->phase(), NuvoDeviceSignIn::Phase::waiting);
        EXPECT_EQ(nextWait(), step.wait);
        if (step.message)
            EXPECT_EQ(login->message(), QString::fromUtf8(step.message));
    }
}

TEST_F(DeviceSignInTest, LostNetworkDoublesTheIntervalUpToThirtySeconds)
{
    // From 5 the waits double to 10 and 20, then 40 is cut to 30 and stays there. From 1 they
    // double three times without reaching the limit.
    for (const auto &[start, expected] : {std::pair{5, std::vector<double>{10, 20, 30, 30}},
                                          std::pair{1, std::vector<double>{2, 4, 8}}}) {
        gateway.setPairingTimes(600, start);
        // Kept for the whole round, so each poll in it loses its connection.
        gateway.setFault(tokenPath, {LocalGateway::Answer::dropped(), -1});
        begin();
        for (double wait : expected) {
            poll();
            EXPECT_EQ(login->phase(), NuvoDeviceSignIn::Phase::waiting);
            EXPECT_EQ(login->message(), QStringLiteral("Mạng gián đoạn. Đang chờ kết nối lại…"));
            EXPECT_EQ(nextWait(), wait);
        }
        gateway.clearFaults();
        login->cancel();
        // Lets the cancelled sleep end, so that the next begin() does not find the old run's
        // sleeper and take it for the new one.
        time.settle();
    }
}

TEST_F(DeviceSignInTest, RefusalExpiryAndOtherEndsFailTheRunAndDropTheCodeOnce)
{
    // Whatever ends the run, the outcome has the same shape: the failed phase with its own text,
    // no pairing and no expiry left to show, and one cancel request for the code.
    struct Case {
        const char *name;
        std::optional<LocalGateway::Answer> answer;   // none: wait past the expiry
        QString message;
    };
    const Case cases[] = {
        {"denied", polled(QStringLiteral("access_denied")), QStringLiteral("Đã từ chối đăng nhập trên điện thoại. Anh chị có thể tạo mã mới.")},
        {"expired token", polled(QStringLiteral("expired_token")), QStringLiteral("Mã QR đã hết hạn hoặc đã dùng. Chạm Tạo mã mới để thử lại.")},
        {"404", LocalGateway::Answer::json(404, {}), QStringLiteral("Đăng nhập QR chưa được bật trên máy chủ. Anh chị có thể đăng nhập bằng email.")},
        {"token without e-mail",
         LocalGateway::Answer::json(200, QJsonObject{{QStringLiteral("token"), QStringLiteral("a.b.c")},
                                                     {QStringLiteral("user"), QJsonObject{{QStringLiteral("email"), QString()}}}}),
         QStringLiteral("Chưa tạo được phiên đăng nhập. Kiểm tra mạng hoặc đăng nhập bằng email.")},
        {"code expired", std::nullopt, QStringLiteral("Mã QR đã hết hạn. Chạm Tạo mã mới để tiếp tục.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cancel requests are counted per row, so those of the row before must go.
        gateway.clearLog();
        // With 12 seconds to live and a poll every 5, polls fall at 5 and 10 and the next step, at
        // 15, is past the end.
        gateway.setPairingTimes(12, 5);
        begin();
        if (c.answer) {
            // This one answer decides the row at its first poll, well before the code runs out.
            gateway.enqueue(tokenPath, *c.answer);
            poll();
        } else {
            // Nothing is queued and nobody approves, so these two polls leave the run waiting.
            poll();
            poll();   // 10 s
            // The clock is moved directly because poll() insists on a token request, and an
            // expired run has no reason to send one.
            time.advance(Async::Duration(5000));   // 15 s: past the 12 s
            ASSERT_TRUE(waitUntil([&] { return login->phase() == NuvoDeviceSignIn::Phase::failed; }));
        }
        EXPECT_EQ(login->phase(), NuvoDeviceSignIn::Phase::failed);
        EXPECT_EQ(login->message(), c.message);
        EXPECT_FALSE(login->pairing());
        EXPECT_FALSE(login->expiresAt());
        // The cancel request goes out on its own after the run has failed, so it has to be waited
        // for.
        ASSERT_TRUE(waitUntil([&] { return gateway.requests(cancelPath).size() == 1; }));
        login->cancel();   // nothing left to drop
        // Gives a second cancel request the chance to show up before the count is checked again.
        QCoreApplication::processEvents();
        EXPECT_EQ(gateway.requests(cancelPath).size(), 1);
    }
}

TEST_F(DeviceSignInTest, TheAcceptFunctionCanRefuseTheToken)
{
    // The gateway approves and hands out a token, but the run still fails when the accept function
    // returns a text, and that text becomes the message.
    acceptAnswer = QStringLiteral("Phiên đăng nhập không hợp lệ.");
    begin();
    ASSERT_TRUE(gateway.approve(login->pairing()->user_code, email()));
    poll();
    EXPECT_EQ(login->phase(), NuvoDeviceSignIn::Phase::failed);
    EXPECT_EQ(login->message(), QStringLiteral("Phiên đăng nhập không hợp lệ."));
}

TEST_F(DeviceSignInTest, CancelAndRestartDropTheOldCodeOnce)
{
    begin();
    // Copied now, because the restart replaces the pairing.
    const QString first = login->pairing()->device_code;
    // Started again while the first run is still asleep. Nobody approves a code in this test, so
    // this accept function has nothing to take.
    login->start([](const QString &, const QString &) { return std::nullopt; });
    // Checked before the event loop runs again, so start() itself has to set this text.
    EXPECT_EQ(login->message(), QStringLiteral("Đang tạo mã QR…"));
    ASSERT_TRUE(waitUntil([&] { return login->phase() == NuvoDeviceSignIn::Phase::waiting; }));
    ASSERT_TRUE(waitUntil([&] { return gateway.requests(cancelPath).size() == 1; }));
    EXPECT_EQ(gateway.requests(cancelPath)[0].json()->value(QLatin1StringView("device_code")).toString(), first);
    // The old run's sleep ends without polling.
    time.advance(Async::Duration(5000));
    // One token request has to come from the new run; the count after the next round of events
    // shows that the old run did not add a second.
    ASSERT_TRUE(waitUntil([&] { return gateway.requests(tokenPath).size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(gateway.requests(tokenPath).size(), 1);

    // The first call drops the new code and the second finds nothing to drop, so the total becomes
    // two: one for each code.
    login->cancel();
    login->cancel();
    EXPECT_EQ(login->phase(), NuvoDeviceSignIn::Phase::idle);
    // Unlike a failure, a cancel leaves no text behind.
    EXPECT_TRUE(login->message().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return gateway.requests(cancelPath).size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(gateway.requests(cancelPath).size(), 2);
}

TEST_F(DeviceSignInTest, CreationFailuresHaveTheirTexts)
{
    const QString path = QStringLiteral("/api/auth/device");
    // The status picks the text: 405 means pairing is not offered, 429 that too many codes were
    // made, and 500 gets the general failure. A 200 that is not JSON or lacks fields is no usable
    // pairing and is reported as a failed connection.
    const std::pair<LocalGateway::Answer, QString> cases[] = {
        {LocalGateway::Answer::json(405, {}), QStringLiteral("Đăng nhập QR chưa được bật trên máy chủ. Anh chị có thể đăng nhập bằng email.")},
        {LocalGateway::Answer::json(429, {}), QStringLiteral("Đã tạo nhiều mã liên tiếp. Chờ một phút rồi thử lại.")},
        {LocalGateway::Answer::json(500, {}), QStringLiteral("Chưa tạo được phiên đăng nhập. Kiểm tra mạng hoặc đăng nhập bằng email.")},
        {LocalGateway::Answer::notJSON(200), QStringLiteral("Chưa kết nối được máy chủ. Kiểm tra mạng hoặc đăng nhập bằng email.")},
        {LocalGateway::Answer::json(200, QJsonObject{{QStringLiteral("device_code"), QStringLiteral("x")}}),
         QStringLiteral("Chưa kết nối được máy chủ. Kiểm tra mạng hoặc đăng nhập bằng email.")},
    };
    for (const auto &[answer, text] : cases) {
        gateway.enqueue(path, answer);
        // The same object is restarted after each failure. start() must leave the failed phase at
        // once, or begin() would return with the result of the row before.
        begin();
        EXPECT_EQ(login->phase(), NuvoDeviceSignIn::Phase::failed);
        EXPECT_EQ(login->message(), text);
    }
}

TEST(DevicePairingValidation, RefusesWhatCannotBeTrusted)
{
    const QUrl base(QStringLiteral("https://nuvo.example.org"));
    // A pairing that passes, as the base for the rows below.
    NuvoDeviceSignIn::Pairing good;
    good.device_code = QString(43, QLatin1Char('A'));
    good.user_code = QStringLiteral("ABCD-EFGH");
    good.verification_uri = QUrl(QStringLiteral("https://nuvo.example.org/app/device"));
    good.verification_uri_complete = QUrl(QStringLiteral("https://nuvo.example.org/app/device?user_code=ABCD-EFGH"));
    good.expires_in = 300;
    good.interval = 5;
    // This must hold first: it shows that each refusal below comes from the one field that was
    // edited.
    EXPECT_TRUE(NuvoDeviceSignIn::valid(good, base));
    using Edit = std::function<void(NuvoDeviceSignIn::Pairing &)>;
    const auto page = [](const char *text) { return QUrl(QString::fromUtf8(text)); };
    // The pages must match the expected address as written: even port 443, the default for https,
    // is refused when spelled out, and so is a trailing slash. The complete address may carry the
    // user code as its single query item, and it must be the same code as in user_code. The
    // numbers and lengths lie one step outside what is accepted, such as 601 seconds or 42 and 44
    // characters around 43.
    const std::pair<const char *, Edit> refused[] = {
        {"expires 0", [](auto &p) { p.expires_in = 0; }},
        {"expires 601", [](auto &p) { p.expires_in = 601; }},
        {"interval 0", [](auto &p) { p.interval = 0; }},
        {"interval 61", [](auto &p) { p.interval = 61; }},
        {"device code 42", [](auto &p) { p.device_code.chop(1); }},
        {"device code 44", [](auto &p) { p.device_code.append(QLatin1Char('A')); }},
        {"user code with I", [](auto &p) { p.user_code = QStringLiteral("ABCI-EFGH"); }},
        {"user code with 0", [](auto &p) { p.user_code = QStringLiteral("ABC0-EFGH"); }},
        {"lower case", [](auto &p) { p.user_code = QStringLiteral("abcd-efgh"); }},
        {"other host", [&](auto &p) { p.verification_uri = page("https://evil.example.org/app/device"); }},
        {"port written out", [&](auto &p) { p.verification_uri = page("https://nuvo.example.org:443/app/device"); }},
        {"user info", [&](auto &p) { p.verification_uri = page("https://u:p@nuvo.example.org/app/device"); }},
        {"fragment", [&](auto &p) { p.verification_uri = page("https://nuvo.example.org/app/device#x"); }},
        {"trailing slash", [&](auto &p) { p.verification_uri = page("https://nuvo.example.org/app/device/"); }},
        {"query on the plain page", [&](auto &p) { p.verification_uri = page("https://nuvo.example.org/app/device?a=1"); }},
        {"second query item", [&](auto &p) { p.verification_uri_complete = page("https://nuvo.example.org/app/device?user_code=ABCD-EFGH&x=1"); }},
        {"other user code", [&](auto &p) { p.verification_uri_complete = page("https://nuvo.example.org/app/device?user_code=ABCD-EFGJ"); }},
    };
    for (const auto &[name, edit] : refused) {
        SCOPED_TRACE(name);
        // A fresh copy for each row, so that the edits do not add up.
        NuvoDeviceSignIn::Pairing pairing = good;
        edit(pairing);
        EXPECT_FALSE(NuvoDeviceSignIn::valid(pairing, base));
    }
}

TEST(DevicePairingCountdown, ReadsMinutesAndSeconds)
{
    // 299 seconds are 4 * 60 + 59. Fractions are cut off, not rounded: 59.5 reads 0:59, and 0.9
    // leaves no whole second and already reads as expired.
    EXPECT_EQ(NuvoDeviceSignIn::countdownText(299), QStringLiteral("Mã còn hiệu lực 4:59"));
    EXPECT_EQ(NuvoDeviceSignIn::countdownText(60), QStringLiteral("Mã còn hiệu lực 1:00"));
    EXPECT_EQ(NuvoDeviceSignIn::countdownText(59.5), QStringLiteral("Mã còn hiệu lực 0:59"));
    EXPECT_EQ(NuvoDeviceSignIn::countdownText(0.9), QStringLiteral("Mã đã hết hạn"));
}

} // namespace
