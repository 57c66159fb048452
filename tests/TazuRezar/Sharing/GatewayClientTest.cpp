// The cloud HTTP client against the local gateway on 127.0.0.1: what goes on the wire
// (JSON, Bearer only with a token, no cookies) and how every kind of answer or failure
// comes back (statuses, non-JSON, redirects not followed, time-outs, dropped connections).

#include "Sharing/GatewayClient.h"

#include "LocalGateway.h"

#include <QCoroTask>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Drives a GatewayClient against a local gateway and checks both ends of an exchange: the
// GatewayReply that comes back and the request log the gateway kept. A test builds a request with
// post(), hands it to run(), then reads gateway.requests(path). Answers other than the gateway's
// own are scripted first, with enqueue() or setFault(). The gateway has to listen before post() is
// called, since post() takes the base URL from it. googletest builds a new fixture for each test,
// so logs, scripted answers and a lowered reply limit do not carry over.
struct GatewayClientTest : ::testing::Test {
    LocalGateway gateway;
    GatewayClient client;

    void SetUp() override { ASSERT_TRUE(gateway.listen()); }

    // waitFor runs a nested event loop until the coroutine ends, so network events are still
    // delivered while the test reads as straight-line code.
    GatewayReply run(GatewayRequest request) { return QCoro::waitFor(client.send(std::move(request))); }

    // The default body is an empty JSON object, and an empty token stands for a request without an
    // Authorization header.
    GatewayRequest post(const QString &path, QJsonObject body = {}, QString token = {})
    {
        GatewayRequest request;
        request.method = "POST";
        request.url = GatewayClient::endpoint(gateway.baseURL(), path);
        request.body = std::move(body);
        request.bearerToken = std::move(token);
        request.timeout = std::chrono::milliseconds(2000);
        return request;
    }
};

TEST_F(GatewayClientTest, SendsJSONAndTheBearerHeaderOnlyWithAToken)
{
    gateway.addAccount(QStringLiteral("a@tazu.vn"), QStringLiteral("pw"));
    const QString token = gateway.issueToken(QStringLiteral("a@tazu.vn"));

    const GatewayReply signedIn = run(post(QStringLiteral("/api/rezar/session"), {}, token));
    EXPECT_TRUE(signedIn.answered());
    EXPECT_EQ(signedIn.status, 200);
    const GatewayReply anonymous = run(post(QStringLiteral("/api/rezar/session")));
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_EQ(anonymous.jsonString(QLatin1StringView("error")), QStringLiteral("Phiên đăng nhập đã hết hiệu lực."));

    const auto log = gateway.requests(QStringLiteral("/api/rezar/session"));
    // An assertion that ends the test, because log[0] and log[1] are indexed below; they follow
    // the sending order, signed in first.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].header("authorization"), "Bearer " + token.toUtf8());
    // Looks for the key itself, so a header sent with an empty value would fail too.
    EXPECT_FALSE(log[1].headers.contains("authorization"));
    EXPECT_EQ(log[0].header("content-type"), "application/json");
    EXPECT_EQ(log[0].json(), QJsonObject());
}

TEST_F(GatewayClientTest, EveryKindOfFaultHasOneOfTheTwoShapes)
{
    // The status decides most expectations: non-zero means answered with data, 0 means no data and
    // a non-empty error text. JSON is a separate column because a 500 with a plain body is still
    // an answer, yet has no JSON object.
    struct Case {
        const char *name;
        LocalGateway::Answer answer;
        int status;          // 0: no answer
        bool json;
    };
    LocalGateway::Answer redirect = LocalGateway::Answer::json(307, {});
    // The target is another port, so a client that followed it would not come back with the 307
    // itself.
    redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://127.0.0.1:1/elsewhere")));
    LocalGateway::Answer limited = LocalGateway::Answer::json(429, QJsonObject{{QStringLiteral("error"), QStringLiteral("busy")}});
    limited.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("7")));
    const Case cases[] = {
        {"401", LocalGateway::Answer::json(401, QJsonObject{{QStringLiteral("error"), QStringLiteral("x")}}), 401, true},
        {"403", LocalGateway::Answer::json(403, {}), 403, true},
        {"409", LocalGateway::Answer::json(409, {}), 409, true},
        {"429", limited, 429, true},
        {"500 not JSON", LocalGateway::Answer::notJSON(500), 500, false},
        {"503", LocalGateway::Answer::json(503, {}), 503, true},
        {"200 not JSON", LocalGateway::Answer::notJSON(200), 200, false},
        {"redirect not followed", redirect, 307, true},
        {"dropped", LocalGateway::Answer::dropped(), 0, false},
        {"past the time-out", LocalGateway::Answer::slow(1500, LocalGateway::Answer::json(200, {})), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A lasting fault: the network stack may retry a dropped exchange once.
        gateway.setFault(QStringLiteral("/api/rezar/login"), {c.answer, -1});
        GatewayRequest request = post(QStringLiteral("/api/rezar/login"), QJsonObject{{QStringLiteral("email"), QStringLiteral("e")}});
        // Shorter than the 1500 ms the slow answer waits, so that case ends with status 0 although
        // a 200 was on its way.
        request.timeout = std::chrono::milliseconds(400);
        const GatewayReply reply = run(request);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.answered(), c.status != 0);
        EXPECT_EQ(reply.data.has_value(), c.status != 0);
        if (c.status == 0) {
            ASSERT_TRUE(reply.error);
            EXPECT_FALSE(reply.error->isEmpty());
        }
        EXPECT_EQ(reply.jsonObject().has_value(), c.json);
        // The fault was set to last, so it is removed before the next case.
        gateway.clearFaults();
    }
    // The redirect's target was never asked.
    EXPECT_EQ(gateway.requests(QStringLiteral("/elsewhere")).size(), 0);
    // The loop does not look at Retry-After; here the header's "7" has to come back as the number
    // 7.0.
    gateway.enqueue(QStringLiteral("/x"), limited);
    EXPECT_EQ(run(post(QStringLiteral("/x"))).retryAfter, 7.0);
}

TEST_F(GatewayClientTest, CookiesAreNeitherKeptNorSent)
{
    LocalGateway::Answer withCookie = LocalGateway::Answer::json(200, {});
    // Path=/ covers the second request's path, so a client with a working cookie jar would send
    // the cookie back there.
    withCookie.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("sid=abc; Path=/")));
    gateway.enqueue(QStringLiteral("/api/rezar/session"), withCookie);
    run(post(QStringLiteral("/api/rezar/session")));
    run(post(QStringLiteral("/api/rezar/session")));
    const auto log = gateway.requests(QStringLiteral("/api/rezar/session"));
    ASSERT_EQ(log.size(), 2);
    // Only the second request can tell: the first left before the cookie existed.
    EXPECT_FALSE(log[1].headers.contains("cookie"));
}

TEST_F(GatewayClientTest, PlainHTTPOnlyToLoopbackAndOversizedRepliesAreFailures)
{
    // https may go to an outside host and plain http only to loopback; another scheme is refused
    // even on loopback, as is a URL without scheme and host.
    EXPECT_TRUE(GatewayClient::allowedURL(QUrl(QStringLiteral("https://nuvo.example.org/api"))));
    EXPECT_TRUE(GatewayClient::allowedURL(QUrl(QStringLiteral("http://127.0.0.1:9/api"))));
    EXPECT_TRUE(GatewayClient::allowedURL(QUrl(QStringLiteral("http://localhost/api"))));
    EXPECT_FALSE(GatewayClient::allowedURL(QUrl(QStringLiteral("http://nuvo.example.org/api"))));
    EXPECT_FALSE(GatewayClient::allowedURL(QUrl(QStringLiteral("ftp://127.0.0.1/"))));
    EXPECT_FALSE(GatewayClient::allowedURL(QUrl(QStringLiteral("/relative"))));

    GatewayRequest refused;
    // Plain http to a host that is not loopback. Comparing the exact text tells a refusal by the
    // URL rule from a failed connection.
    refused.url = QUrl(QStringLiteral("http://192.0.2.1/api"));
    const GatewayReply reply = run(refused);
    EXPECT_EQ(reply.error, GatewayClient::invalidURLText());

    // The padded object is at least 510 bytes, well over 64, so the reply counts as unanswered
    // despite its status 200.
    client.setMaximumReplyBytes(64);
    LocalGateway::Answer big = LocalGateway::Answer::json(200, QJsonObject{{QStringLiteral("pad"), QString(500, QLatin1Char('x'))}});
    gateway.enqueue(QStringLiteral("/big"), big);
    EXPECT_FALSE(run(post(QStringLiteral("/big"))).answered());
}

TEST(GatewayEndpoint, JoinsWithExactlyOneSlash)
{
    // The slash comes from the path here and from the base below; both must give the same URL.
    EXPECT_EQ(GatewayClient::endpoint(QStringLiteral("https://a.b"), u"/api/x").toString(), QStringLiteral("https://a.b/api/x"));
    EXPECT_EQ(GatewayClient::endpoint(QStringLiteral("https://a.b/"), u"api/x").toString(), QStringLiteral("https://a.b/api/x"));
}

} // namespace
