// The local gateway as a child process, as scripts/run starts it: its first line names
// its address, it answers sign-in for its demo account, a fault given on the command line
// holds for its endpoint, and a new pairing prints its user code.

#include "Sharing/GatewayClient.h"

#include "CloudTestSupport.h"

#include <QCoroTask>
#include <QProcess>

using namespace CloudTest;

TEST(LocalGatewayProgram, ServesItsDemoAccountAndItsFaults)
{
    QProcess child;
    child.start(QStringLiteral(TAZU_BINARY_DIR "/tools/LocalGateway/LocalGateway"),
                {QStringLiteral("--account"), QStringLiteral("demo@tazu.vn:pw"), QStringLiteral("--fault"),
                 QStringLiteral("/api/rezar/session=503")});
    ASSERT_TRUE(child.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return child.canReadLine(); }, 5000));
    const QString first = QString::fromUtf8(child.readLine()).trimmed();
    ASSERT_TRUE(first.startsWith(QStringLiteral("listening http://127.0.0.1:"))) << first.toStdString();
    const QString base = first.mid(10);

    GatewayClient client;
    GatewayRequest login;
    login.method = "POST";
    login.url = GatewayClient::endpoint(base, u"/api/rezar/login");
    login.body = QJsonObject{{QStringLiteral("email"), QStringLiteral("demo@tazu.vn")}, {QStringLiteral("password"), QStringLiteral("pw")}};
    const GatewayReply signedIn = QCoro::waitFor(client.send(login));
    EXPECT_EQ(signedIn.status, 200);
    EXPECT_TRUE(RezarStore::accountID(signedIn.jsonString(QLatin1StringView("token")).value_or(QString())));

    GatewayRequest session;
    session.method = "POST";
    session.url = GatewayClient::endpoint(base, u"/api/rezar/session");
    session.body = QJsonObject();
    EXPECT_EQ(QCoro::waitFor(client.send(session)).status, 503);

    GatewayRequest pairing;
    pairing.method = "POST";
    pairing.url = GatewayClient::endpoint(base, u"/api/auth/device");
    pairing.body = QJsonObject();
    const GatewayReply paired = QCoro::waitFor(client.send(pairing));
    ASSERT_EQ(paired.status, 200);
    const QString code = paired.jsonString(QLatin1StringView("user_code")).value_or(QString());
    QByteArray seen;
    EXPECT_TRUE(waitUntil([&] {
        seen += child.readAllStandardOutput();
        return seen.contains("pairing " + code.toUtf8());
    }, 5000));
    child.terminate();
    child.waitForFinished(5000);
    seen += child.readAllStandardOutput();
    // One line per request, without bodies: the password never appears.
    EXPECT_TRUE(seen.contains("POST /api/rezar/login -> 200"));
    EXPECT_FALSE(seen.contains("pw"));
}
