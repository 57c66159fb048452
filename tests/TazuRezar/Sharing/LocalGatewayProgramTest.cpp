// The local gateway as a child process, as scripts/run starts it: its first line names
// its address, it answers sign-in for its demo account, a fault given on the command line
// holds for its endpoint, a new pairing prints its user code, and the link of an album
// upload serves the photo.

#include "Sharing/GatewayClient.h"
#include "Sharing/NuvoHTTP.h"

#include "CloudTestSupport.h"

#include <QCoroTask>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace CloudTest;

// Each test launches the built gateway program, waits up to five seconds for its first output
// line, cuts the base address out of it and then talks HTTP to that address. The address is known
// only once that line is read, so no request can be built before it. The first test sends a login,
// a faulted session call and a pairing, then stops the child and checks its collected output. The
// second logs in for a token, points the cloud base URL setting at the child, uploads a JPEG and
// fetches it back with curl.
TEST(LocalGatewayProgram, ServesItsDemoAccountAndItsFaults)
{
    QProcess child;
    // The account is passed as email:password and the fault as path=status, so this child answers
    // 503 on /api/rezar/session. TAZU_BINARY_DIR has to be a string literal, because it is joined
    // to the path at compile time.
    child.start(QStringLiteral(TAZU_BINARY_DIR "/tools/LocalGateway/LocalGateway"),
                {QStringLiteral("--account"), QStringLiteral("demo@tazu.vn:pw"), QStringLiteral("--fault"),
                 QStringLiteral("/api/rezar/session=503")});
    ASSERT_TRUE(child.waitForStarted(5000));
    // canReadLine turns true only when a full line has arrived, so the read below cannot return
    // half an address.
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
    // A reply without a token becomes an empty string here, which accountID then has to judge.
    EXPECT_TRUE(RezarStore::accountID(signedIn.jsonString(QLatin1StringView("token")).value_or(QString())));

    GatewayRequest session;
    session.method = "POST";
    session.url = GatewayClient::endpoint(base, u"/api/rezar/session");
    session.body = QJsonObject();
    // The login above got 200 from the same child, so this 503 shows the fault stays with the path
    // it was given for.
    EXPECT_EQ(QCoro::waitFor(client.send(session)).status, 503);

    GatewayRequest pairing;
    pairing.method = "POST";
    pairing.url = GatewayClient::endpoint(base, u"/api/auth/device");
    pairing.body = QJsonObject();
    const GatewayReply paired = QCoro::waitFor(client.send(pairing));
    ASSERT_EQ(paired.status, 200);
    const QString code = paired.jsonString(QLatin1StringView("user_code")).value_or(QString());
    // Reading standard output drains it, so the pieces are added up; the login's log line may come
    // in the same piece as the pairing line and is checked later.
    QByteArray seen;
    EXPECT_TRUE(waitUntil([&] {
        seen += child.readAllStandardOutput();
        return seen.contains("pairing " + code.toUtf8());
    }, 5000));
    // The child has to end before the last read, so that what it wrote up to its exit is in seen
    // as well.
    child.terminate();
    child.waitForFinished(5000);
    seen += child.readAllStandardOutput();
    // One line per request, without bodies: the password never appears.
    EXPECT_TRUE(seen.contains("POST /api/rezar/login -> 200"));
    // The search covers the output after the first line, which was read separately above.
    EXPECT_FALSE(seen.contains("pw"));
}

// A guest's QR opens the photo: the program confirms an album upload with a link at its own
// address, and that link serves the uploaded print to an ordinary client (curl).
TEST(LocalGatewayProgram, TheShareLinkOfAnUploadServesThePhoto)
{
    QProcess child;
    child.start(QStringLiteral(TAZU_BINARY_DIR "/tools/LocalGateway/LocalGateway"),
                {QStringLiteral("--account"), QStringLiteral("demo@tazu.vn:pw")});
    ASSERT_TRUE(child.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return child.canReadLine(); }, 5000));
    const QString base = QString::fromUtf8(child.readLine()).trimmed().mid(10);
    // The old address is kept before the setting is changed, so that the guard below can put it
    // back for later tests.
    const QString previous = cloudGatewayBaseURL();
    ASSERT_TRUE(setCloudGatewayBaseURL(base));
    // The guard also runs when an ASSERT leaves the test early. It is declared after child, so it
    // is destroyed first and can still stop the process.
    auto restore = qScopeGuard([&] {
        setCloudGatewayBaseURL(previous);
        child.terminate();
        child.waitForFinished(5000);
    });

    GatewayClient client;
    GatewayRequest login;
    login.method = "POST";
    login.url = GatewayClient::endpoint(base, u"/api/rezar/login");
    login.body = QJsonObject{{QStringLiteral("email"), QStringLiteral("demo@tazu.vn")}, {QStringLiteral("password"), QStringLiteral("pw")}};
    // A failed login is not checked by status: it ends as an empty token, which the next line
    // stops.
    const QString token = QCoro::waitFor(client.send(login)).jsonString(QLatin1StringView("token")).value_or(QString());
    ASSERT_FALSE(token.isEmpty());

    QTemporaryDir dir;
    QImage picture(600, 400, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before saving.
    picture.fill(QColor(0xB6, 0x4C, 0x2F));
    const QString print = dir.filePath(QStringLiteral("print.jpg"));
    ASSERT_TRUE(picture.save(print, "JPEG", 90));
    QFile printFile(print);
    ASSERT_TRUE(printFile.open(QIODevice::ReadOnly));
    // JPEG loses detail, so the later comparison uses the bytes of the saved file and not the
    // pixels of picture.
    const QByteArray sent = printFile.readAll();
    SessionRecord record(QUuid::createUuid(), QUuid::createUuid(), CaptureMode::photo, dir.path(), print, {},
                         Paper::postcard, std::nullopt, std::nullopt, std::nullopt);

    const QString link = QCoro::waitFor(NuvoHTTP::upload(record, QStringLiteral("tiec-demo"), token, &client));
    // The expected link is built from the same record, so the random ids in it do not matter:
    // base, album name, the record's prefix, then _print.jpg.
    EXPECT_EQ(link, base + QStringLiteral("/shared/f/tiec-demo/") + NuvoFTP::prefix(record) + QStringLiteral("_print.jpg"));

    const QString fetched = dir.filePath(QStringLiteral("fetched.jpg"));
    QProcess curl;
    // With -f an HTTP error gives a non-zero exit code. The body goes to the file through -o,
    // which leaves just the content type from -w on standard output. Curl's own limit of 10
    // seconds ends before the 15 second wait.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-fsS"), QStringLiteral("--max-time"), QStringLiteral("10"),
                                        QStringLiteral("-o"), fetched, QStringLiteral("-w"), QStringLiteral("%{content_type}"), link});
    ASSERT_TRUE(curl.waitForFinished(15000));
    EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    EXPECT_EQ(curl.readAllStandardOutput(), "image/jpeg");
    QFile got(fetched);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), sent);

    // Another name in the album is not there.
    QProcess missing;
    // Here -f is left out, so curl prints the 404 as its status code instead of failing on it.
    missing.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                           QStringLiteral("-w"), QStringLiteral("%{http_code}"),
                                           base + QStringLiteral("/shared/f/tiec-demo/other_print.jpg")});
    ASSERT_TRUE(missing.waitForFinished(15000));
    EXPECT_EQ(missing.readAllStandardOutput(), "404");
}
