// Album uploads to the cloud gallery (through the local gateway) and uploads to a
// self-hosted server (a stub of its session endpoint): the bytes on the wire, the reply
// checks and the size bounds.

#include "Sharing/CloudClient.h"
#include "Sharing/GatewayClient.h"
#include "Sharing/HTTPSUploadVerification.h"
#include "Sharing/NuvoHTTP.h"

#include "LocalGateway.h"
#include "SharingTestSupport.h"

#include "RezarCore/ModelsEventSettings.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

using namespace SharingTest;

namespace {

// Runs the event loop until the task ends and returns its value. Use it where success is expected;
// for a task that may throw, use failure().
template<class T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The text of what a task threw, or "" when it returned. (The exception is caught inside
// a coroutine: a task that throws never ends QCoro::waitFor's loop.)
template<class T>
QCoro::Task<QString> caught(QCoro::Task<T> task)
{
    // Two exception types are turned into text. Another type would escape this coroutine too and
    // leave the waiting loop without an end, so a new kind of error needs its own branch here.
    try {
        co_await std::move(task);
    } catch (const CoreError &e) {
        co_return e.errorDescription();
    } catch (const UploadTransportError &e) {
        // The prefix keeps network errors apart from the app's own messages: a connection closed
        // by the other side, value 2 in Qt, becomes "transport:2".
        co_return QStringLiteral("transport:") + QString::number(e.networkError());
    }
    // The task's value is dropped. An empty string means it returned normally, so tests compare
    // with QString() for success.
    co_return QString();
}

// Gives the error text of a task as a plain value, so one call can be compared with the expected
// message.
template<class T>
QString failure(QCoro::Task<T> task)
{
    return QCoro::waitFor(caught(std::move(task)));
}

// A signed-in account on a local gateway and one session whose ID, time and print bytes are fixed,
// so the expected file name and body can be written out in full.
class AlbumUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gateway.listen());
        // The base URL is shared by the whole process, so TearDown has to put it back or later
        // tests would address a gateway that is gone.
        ASSERT_TRUE(setCloudGatewayBaseURL(gateway.baseURL()));
        gateway.addAccount(QStringLiteral("a@tazu.vn"), QStringLiteral("pw"));
        token = gateway.issueToken(QStringLiteral("a@tazu.vn"));
        // Must stay above the largest file the tests send plus its multipart framing; otherwise
        // the gateway's own bound would answer in place of the client's.
        gateway.setMaximumBodyBytes(100 * 1024 * 1024);
        session = dir.path() + QStringLiteral("/s");
        record = sessionRecord(session);
        // The ID and the time below fix the expected name: the first eight hex digits in lower
        // case, then 2026-01-05 14:03:09 written as 20260105_140309.
        record.id = QUuid(QStringLiteral("5E1A77C2-0B3D-4E8F-9A61-2C7D4B8E9F10"));
        record.createdAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 1, 5), QTime(14, 3, 9)));
        print = writeFile(session + QStringLiteral("/print.jpg"), pattern(4000));
        record.output = print;
    }
    void TearDown() override { setCloudGatewayBaseURL(QStringLiteral("https://nuvo.tazu.vn")); }

    // For uploads that must succeed, since run() does not cope with a throw. The refusal tests
    // pass the same call to failure() instead.
    QString upload(const QString &slug = QStringLiteral("demo-event"))
    {
        return run(NuvoHTTP::upload(record, slug, token, &client));
    }

    QTemporaryDir dir;
    LocalGateway gateway;
    GatewayClient client;
    QString token, session, print;
    SessionRecord record;
    const QString name = QStringLiteral("5e1a77c2_20260105_140309_print.jpg");
};

} // namespace

TEST_F(AlbumUpload, UploadNamesAndStamp)
{
    EXPECT_EQ(NuvoFTP::prefix(record), u"5e1a77c2_20260105_140309");
    // Set but empty, which is not the same as unset. The originals still get names here, while the
    // self-hosted upload leaves them out for the same value.
    record.unframedPhotos = QStringList{};
    // The second original does not exist on disk. It is skipped but keeps its number, so the names
    // go from _1 to _3, and the PNG is still named with .jpg.
    record.originals = {writeFile(session + QStringLiteral("/o1.jpg"), "1"), session + QStringLiteral("/gone.jpg"),
                        writeFile(session + QStringLiteral("/o3.png"), "3")};
    record.gif = writeFile(session + QStringLiteral("/a.gif"), "g");
    QStringList names;
    for (const auto &u : NuvoFTP::fileNames(record))
        names.append(u.name);
    // The order is part of the check: originals first, then the print, then the animation.
    EXPECT_EQ(names, (QStringList{QStringLiteral("5e1a77c2_20260105_140309_1.jpg"),
                                  QStringLiteral("5e1a77c2_20260105_140309_3.jpg"), name,
                                  QStringLiteral("5e1a77c2_20260105_140309_anim.gif")}));
}

TEST_F(AlbumUpload, MultipartBytesExactAndTheLink)
{
    EXPECT_EQ(upload(), gateway.baseURL() + QStringLiteral("/shared/f/demo-event/") + name);
    const auto log = gateway.requests(QStringLiteral("/api/rezar/albums/demo-event/upload"));
    ASSERT_EQ(log.size(), 1);
    const QByteArray type = log[0].header("content-type");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=TazuRezar-"));
    // "boundary=" has nine characters, so the value starts nine past its position. Taking it from
    // the header ties the body to what the header announced.
    const QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
    // Ten characters of "TazuRezar-" and the 36 of a UUID without braces.
    EXPECT_EQ(boundary.size(), 10 + 36);
    EXPECT_EQ(boundary.mid(10), boundary.mid(10).toUpper());
    // Compared byte for byte: every line break is CRLF, a blank line ends the part's headers, and
    // the closing boundary has two more hyphens and a final CRLF.
    const QByteArray expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
                                + name.toUtf8() + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + pattern(4000) + "\r\n--"
                                + boundary + "--\r\n";
    EXPECT_EQ(log[0].body, expected);
    EXPECT_EQ(log[0].header("authorization"), "Bearer " + token.toUtf8());
    // The token travels in the Authorization header alone; no cookie goes with it.
    EXPECT_TRUE(log[0].header("cookie").isEmpty());
    EXPECT_EQ(log[0].method, "POST");
    // Only the print goes up, whatever else the session has.
    ASSERT_EQ(gateway.albumUploads().size(), 1);
    EXPECT_EQ(gateway.albumUploads()[0].bytes, pattern(4000));
}

TEST_F(AlbumUpload, RepliesThatDoNotConfirmAreRefused)
{
    const QString unconfirmed = QStringLiteral("Máy chủ chưa xác nhận đúng ảnh đã gửi. App sẽ thử lại.");
    using Fault = LocalGateway::UploadReplyFault;
    // A link anywhere but at the gateway's own scheme, host and port is refused: https at
    // the plain-http gateway's address included.
    for (const auto fault : {Fault::wrongName, Fault::wrongHost, Fault::wrongPort, Fault::wrongScheme,
                             Fault::wrongPath, Fault::noSuccess}) {
        // Each fault spoils one part of an otherwise good reply. All six must end in the same
        // message, so a success status by itself never counts as an upload.
        gateway.setUploadReplyFault(fault);
        EXPECT_EQ(failure(NuvoHTTP::upload(record, QStringLiteral("demo-event"), token, &client)), unconfirmed)
            << int(fault);
    }
    // Reset so that the answers queued below are judged on their own.
    gateway.setUploadReplyFault(LocalGateway::UploadReplyFault::none);

    const QString path = QStringLiteral("/api/rezar/albums/demo-event/upload");
    struct Case {
        LocalGateway::Answer answer;
        QString text;
    } cases[] = {
        {[] {
             LocalGateway::Answer a;
             // A redirect with a target, to see whether the client goes there. Its body is plain
             // text, so the message falls back to the general one with the status code.
             a.status = 302;
             a.body = "moved";
             a.contentType = "text/plain";
             a.headers = {{"Location", "/elsewhere"}};
             return a;
         }(),
         QStringLiteral("Chưa thể tải ảnh lên album (HTTP 302). App sẽ thử lại.")},
        {LocalGateway::Answer::json(302, QJsonObject{{QStringLiteral("error"), QStringLiteral("Đã chuyển.")}}),
         QStringLiteral("Đã chuyển.")},
        {LocalGateway::Answer::notJSON(401), QStringLiteral("Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại.")},
        {LocalGateway::Answer::json(401, QJsonObject{{QStringLiteral("error"), QStringLiteral("Tài khoản bị khoá.")}}),
         QStringLiteral("Tài khoản bị khoá.")},
        {LocalGateway::Answer::notJSON(500), QStringLiteral("Chưa thể tải ảnh lên album (HTTP 500). App sẽ thử lại.")},
        {LocalGateway::Answer::json(201, QJsonObject{{QStringLiteral("success"), QStringLiteral("true")},
                                                     {QStringLiteral("filename"), name},
                                                     {QStringLiteral("url"), gateway.baseURL() + QStringLiteral("/shared/f/demo-event/") + name}}),
         QStringLiteral("Máy chủ chưa xác nhận đúng ảnh đã gửi. App sẽ thử lại.")},
        {LocalGateway::Answer::json(200, QJsonObject{{QStringLiteral("success"), true},
                                                     {QStringLiteral("filename"), name},
                                                     {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/shared/f/demo-event/") + name}}),
         QStringLiteral("Máy chủ chưa xác nhận đúng ảnh đã gửi. App sẽ thử lại.")},
    };
    // An error text in a JSON body wins over the general message: 302 and 401 both appear with and
    // without one. The last two replies look like success but are refused: in one, success is the
    // string "true" and not a boolean; in the other, the link has no port and so means port 80.
    for (const Case &c : cases) {
        // The queued answer serves one request, so it has to be placed anew before each upload.
        gateway.enqueue(path, c.answer);
        EXPECT_EQ(failure(NuvoHTTP::upload(record, QStringLiteral("demo-event"), token, &client)), c.text);
    }
    // The redirect was not followed.
    EXPECT_TRUE(gateway.requests(QStringLiteral("/elsewhere")).isEmpty());
    // No answer: the network layer's kind comes through.
    gateway.setFault(path, {LocalGateway::Answer::dropped(), -1});
    EXPECT_EQ(failure(NuvoHTTP::upload(record, QStringLiteral("demo-event"), token, &client)),
              QStringLiteral("transport:") + QString::number(QNetworkReply::RemoteHostClosedError));
}

namespace {

// Sends what the booth addresses to the cloud origin https://gallery.example to the local
// gateway instead, so that the reply checks of an https gateway run against real answers.
class CloudOriginNetwork : public QNetworkAccessManager {
public:
    // Takes the local gateway's base URL, from which the scheme, host and port of the rewritten
    // requests are read.
    explicit CloudOriginNetwork(QString local) : m_local(std::move(local)) {}

protected:
    // Qt passes every request of the manager through here, so the client under test needs no
    // change and still believes it talks to the https origin.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        // Copied so that headers and attributes, the token among them, stay as the client set
        // them.
        QNetworkRequest local(request);
        QUrl url = request.url();
        // An exact host match. Requests to other hosts pass through unchanged.
        if (url.host() == u"gallery.example") {
            const QUrl target(m_local);
            // Scheme, host and port are replaced while path and query stay, so the gateway's log
            // and its queued answers are still found under the usual path.
            url.setScheme(target.scheme());
            url.setHost(target.host());
            url.setPort(target.port());
            local.setUrl(url);
        }
        return QNetworkAccessManager::createRequest(op, local, data);
    }

private:
    QString m_local;
};

} // namespace

TEST_F(AlbumUpload, AnHttpsGatewayAcceptsOnlyHttpsLinksAtItsOwnOrigin)
{
    // Replaces the base URL set in SetUp; TearDown restores the default afterwards.
    ASSERT_TRUE(setCloudGatewayBaseURL(QStringLiteral("https://gallery.example")));
    // Declared before the client that holds a pointer to it, so it is destroyed after the client.
    CloudOriginNetwork network(gateway.baseURL());
    GatewayClient cloud(&network);
    const QString path = QStringLiteral("/api/rezar/albums/demo-event/upload");
    const QString unconfirmed = QStringLiteral("Máy chủ chưa xác nhận đúng ảnh đã gửi. App sẽ thử lại.");
    const QString tail = QStringLiteral("/shared/f/demo-event/") + name;
    // Port 443 written out is the https default and therefore the same origin. Another port, a
    // subdomain, plain http and the address the bytes really went to are all foreign.
    const struct {
        QString link;
        bool accepted;
    } cases[] = {
        {QStringLiteral("https://gallery.example") + tail, true},
        {QStringLiteral("https://gallery.example:443") + tail, true},
        {QStringLiteral("http://gallery.example") + tail, false},
        {QStringLiteral("https://gallery.example:8443") + tail, false},
        {QStringLiteral("https://cdn.gallery.example") + tail, false},
        {gateway.baseURL() + tail, false},
    };
    for (const auto &c : cases) {
        gateway.enqueue(path, LocalGateway::Answer::json(201, QJsonObject{{QStringLiteral("success"), true},
                                                                          {QStringLiteral("filename"), name},
                                                                          {QStringLiteral("url"), c.link}}));
        // An accepted link gives the empty string, so success and refusal can share one
        // comparison.
        const QString outcome = failure(NuvoHTTP::upload(record, QStringLiteral("demo-event"), token, &cloud));
        EXPECT_EQ(outcome, c.accepted ? QString() : unconfirmed) << c.link.toStdString();
    }
    // One request per link: a refused reply does not make the upload send again by itself.
    EXPECT_EQ(gateway.requests(path).size(), qsizetype(std::size(cases)));
}

TEST_F(AlbumUpload, TheLocalGatewayServesTheUploadAtItsLink)
{
    const QString link = upload();
    EXPECT_TRUE(link.startsWith(QStringLiteral("http://127.0.0.1:") + QString::number(gateway.port()) + u'/'));
    // A fresh manager that sends no token, so the link has to work for a guest who only has the
    // address.
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(link)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the loop after ten seconds if no answer comes. The check on isFinished below then tells
    // a timeout from a reply.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), u"image/jpeg");
    EXPECT_EQ(reply->readAll(), pattern(4000));
    reply->deleteLater();
}

TEST_F(AlbumUpload, ChecksBeforeAnyRequest)
{
    // The missing token is reported although the slug and the print are both fine.
    EXPECT_EQ(failure(NuvoHTTP::upload(record, QStringLiteral("demo-event"), QString(), &client)),
              QStringLiteral("Vui lòng đăng nhập để tải ảnh lên album."));
    // An empty slug, either kind of slash and 256 characters are all refused with the same
    // message, since the slug has to fit one path segment.
    for (const QString &slug : {QString(), QStringLiteral("a/b"), QStringLiteral("a\\b"), QString(256, u'a')})
        EXPECT_EQ(failure(NuvoHTTP::upload(record, slug, token, &client)),
                  QStringLiteral("Chọn album của tài khoản trước khi tải ảnh."));
    // An empty file gets the size message too: the accepted range runs from one byte up to the
    // maximum.
    writeFile(print, {});
    EXPECT_EQ(failure(NuvoHTTP::upload(record, QStringLiteral("demo-event"), token, &client)),
              QStringLiteral("Mỗi tệp ảnh cần nhỏ hơn 80 MB."));
    QFile::remove(print);
    EXPECT_EQ(failure(NuvoHTTP::upload(record, QStringLiteral("demo-event"), token, &client)),
              QStringLiteral("Chưa có ảnh hoàn tất để tải lên album. Ảnh trên máy vẫn được giữ lại."));
    // None of the refusals so far reached the gateway, so the checks run before anything is sent.
    EXPECT_TRUE(gateway.requests().isEmpty());
    // The print is still missing here. Getting that message and not the album one shows that 255
    // characters pass the slug check, and that the slug is checked before the file.
    EXPECT_EQ(failure(NuvoHTTP::upload(record, QString(255, u'a'), token, &client)),
              QStringLiteral("Chưa có ảnh hoàn tất để tải lên album. Ảnh trên máy vẫn được giữ lại."));
}

TEST_F(AlbumUpload, EightyMebibytesAreSentOneByteMoreIsNot)
{
    {
        // Resizing the file on disk avoids building the large content in memory. The inner block
        // closes the file before the upload opens it.
        QFile file(print);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(NuvoHTTP::maximumFileBytes));
    }
    EXPECT_EQ(upload(), gateway.baseURL() + QStringLiteral("/shared/f/demo-event/") + name);
    ASSERT_EQ(gateway.albumUploads().size(), 1);
    // The bound is inclusive: exactly the maximum is sent in full.
    EXPECT_EQ(gateway.albumUploads()[0].bytes.size(), NuvoHTTP::maximumFileBytes);
    {
        QFile file(print);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(NuvoHTTP::maximumFileBytes + 1));
    }
    // Forgets the accepted upload, so the empty log below speaks for the second attempt alone.
    gateway.clearLog();
    EXPECT_EQ(failure(NuvoHTTP::upload(record, QStringLiteral("demo-event"), token, &client)),
              QStringLiteral("Mỗi tệp ảnh cần nhỏ hơn 80 MB."));
    EXPECT_TRUE(gateway.requests().isEmpty());
}

TEST_F(AlbumUpload, RequestFileNameRules)
{
    const QString slug = QStringLiteral("demo-event");
    // request() builds the request without sending it. The extension is matched without regard to
    // case.
    EXPECT_NO_THROW(NuvoHTTP::request({QStringLiteral("a.PNG"), print}, slug, token));
    EXPECT_EQ(NuvoHTTP::request({QStringLiteral("a.gif"), print}, slug, token).body.count("Content-Type: image/gif"), 1);
    // The first name is well formed but has an unsupported type; the other two fail on a leading
    // hyphen and on a space.
    for (const auto &[file, text] :
         {std::pair{"a.heic", "Định dạng ảnh chưa được hỗ trợ."}, std::pair{"-a.jpg", "Tên tệp ảnh không hợp lệ."},
          std::pair{"a b.jpg", "Tên tệp ảnh không hợp lệ."}}) {
        // request() throws directly and is not a coroutine, so a plain try is enough and failure()
        // is not needed.
        try {
            NuvoHTTP::request({QString::fromUtf8(file), print}, slug, token);
            ADD_FAILURE() << file;
        } catch (const CoreError &e) {
            EXPECT_EQ(e.errorDescription(), QString::fromUtf8(text)) << file;
        }
    }
    // A slug is one path segment, escaped when needed.
    EXPECT_EQ(NuvoHTTP::request({name, print}, QStringLiteral("tiệc cưới"), token).url.path(QUrl::FullyEncoded),
              QStringLiteral("/api/rezar/albums/ti%E1%BB%87c%20c%C6%B0%E1%BB%9Bi/upload"));
}

// ---- Self-hosted server

namespace {

// Adds a second server that plays the operator's own, on top of the base's gateway, record and
// client. The same stub class serves both roles with different routes.
class SelfHosted : public AlbumUpload {
protected:
    void SetUp() override
    {
        AlbumUpload::SetUp();
        ASSERT_TRUE(server.listen());
        // Files travel as base64, which grows them by a third: 64 MiB become about 85.3 MiB. The
        // limit has to leave room for that, or the largest allowed session would fail at the stub.
        server.setMaximumBodyBytes(200 * 1024 * 1024);
        // The handler reads the reply member on each request, so a test changes the next answer by
        // assigning to it.
        server.route("POST", QStringLiteral("/api/sessions"), [this](const LocalGateway::LoggedRequest &) {
            return reply;
        });
    }
    // For uploads that must succeed. Album name and link are empty unless given, which is how the
    // test below checks that they are left out.
    QString send(const QString &album = {}, const QString &albumURL = {})
    {
        return run(CloudClient::upload(record, server.baseURL(), QStringLiteral("k3y"), album, albumURL, &client));
    }

    LocalGateway server;
    // The default answer carries just a link, which is enough for this kind of server; no file
    // name has to come back.
    LocalGateway::Answer reply = LocalGateway::Answer::json(201, QJsonObject{{QStringLiteral("url"), QStringLiteral("https://photos.example/s/1")}});
};

} // namespace

TEST_F(SelfHosted, ServerURLsAccepted)
{
    // Https is accepted with a port and a base path. Plain http is accepted for this machine
    // alone.
    for (const char *good : {"https://photos.example", "https://x.example:9/base/", "http://127.0.0.1:8787",
                             "http://localhost"})
        EXPECT_NO_THROW(CloudClient::baseURL(QString::fromLatin1(good))) << good;
    // A user name in the URL is refused with or without a password, and the loopback exception
    // covers one exact address, not its whole range.
    for (const char *bad : {"http://photos.example", "ftp://127.0.0.1", "https://u:p@x.example", "https://u@x.example",
                            "not a url", "", "http://127.0.0.2"}) {
        try {
            CloudClient::baseURL(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const CoreError &e) {
            EXPECT_EQ(e.errorDescription(),
                      QStringLiteral("Nhập URL máy chủ HTTPS, hoặc http://127.0.0.1:8787 để thử trên máy này."));
        }
    }
}

TEST_F(SelfHosted, OneJSONDocumentOfAllFilesInPathOrder)
{
    // Written and listed before a.jpg, so the sorted order checked below cannot come from the
    // order of the list.
    const QString z = writeFile(session + QStringLiteral("/z.jpg"), "zz/");
    const QString a = writeFile(session + QStringLiteral("/a.jpg"), "aa");
    // The print is also the record's output, yet it must appear once among the files.
    record.originals = {z, a, print};
    record.gif = writeFile(session + QStringLiteral("/m.gif"), "gif");
    EXPECT_EQ(send(QStringLiteral("album-user"), QStringLiteral("https://photos.example/gallery/x")),
              u"https://photos.example/s/1");
    const auto log = server.requests(QStringLiteral("/api/sessions"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].header("authorization"), "Bearer k3y");
    EXPECT_EQ(log[0].header("content-type"), "application/json");
    // Checked on the raw bytes, because parsing would hide that slashes are escaped. Switching to
    // a writer that leaves them plain would break this line.
    EXPECT_TRUE(log[0].body.contains("\"album_url\":\"https:\\/\\/photos.example\\/gallery\\/x\""));
    EXPECT_TRUE(log[0].body.startsWith("{\"album\":\"album-user\",\"album_url\""));
    const QJsonObject body = *log[0].json();
    EXPECT_EQ(body.value(QLatin1StringView("id")).toString(), uuidText(record.id));
    EXPECT_EQ(body.value(QLatin1StringView("event_id")).toString(), uuidText(record.eventID));
    QStringList names;
    for (const QJsonValue &f : body.value(QLatin1StringView("files")).toArray())
        names.append(f.toObject().value(QLatin1StringView("name")).toString());
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("m.gif"), QStringLiteral("print.jpg"),
                                  QStringLiteral("z.jpg")}));
    // Index 3 is z.jpg, the last in path order; its content must survive the base64 round trip.
    EXPECT_EQ(QByteArray::fromBase64(body.value(QLatin1StringView("files")).toArray()[3].toObject().value(
                  QLatin1StringView("data")).toString().toLatin1()),
              "zz/");

    // Empty album fields are left out; an empty list of unframed photos hides the originals.
    record.unframedPhotos = QStringList{};
    // Without this, index 0 in the log would still be the first request.
    server.clearLog();
    send();
    const QJsonObject second = *server.requests(QStringLiteral("/api/sessions"))[0].json();
    EXPECT_FALSE(second.contains(QLatin1StringView("album")));
    EXPECT_FALSE(second.contains(QLatin1StringView("album_url")));
    EXPECT_EQ(second.value(QLatin1StringView("files")).toArray().size(), 2);   // print.jpg, m.gif
}

TEST_F(SelfHosted, SixtyFourMebibytesAndTheReplies)
{
    {
        QFile file(print);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The print alone fills the allowance exactly, which is still accepted.
        ASSERT_TRUE(file.resize(CloudClient::maximumSessionBytes));
    }
    EXPECT_EQ(send(), u"https://photos.example/s/1");
    // One more byte in a second file goes over, so the bound is on the session's total and not on
    // a single file.
    writeFile(session + QStringLiteral("/extra.jpg"), "1");
    record.originals = {session + QStringLiteral("/extra.jpg")};
    server.clearLog();
    EXPECT_EQ(failure(CloudClient::upload(record, server.baseURL(), QStringLiteral("k"), {}, {}, &client)),
              QStringLiteral("Lượt chụp trên 64 MB. Xuất thủ công từ Album hoặc rút ngắn video."));
    EXPECT_TRUE(server.requests().isEmpty());
    // Back under the bound, or the size message would hide the reply checks that follow.
    writeFile(print, "small");

    const QString refused = QStringLiteral("Máy chủ từ chối tải ảnh (HTTP %1). Kiểm tra URL và khóa truy cập.");
    struct Case {
        LocalGateway::Answer answer;
        QString text;
    } cases[] = {
        {LocalGateway::Answer::json(403, {}), refused.arg(403)},
        {LocalGateway::Answer::json(302, {}), refused.arg(302)},
        {LocalGateway::Answer::json(200, QJsonObject{{QStringLiteral("url"), QStringLiteral("ftp://x/1")}}),
         QStringLiteral("Máy chủ không trả về liên kết tải ảnh hợp lệ.")},
        {LocalGateway::Answer::json(200, QJsonObject{{QStringLiteral("link"), QStringLiteral("https://x/1")}}),
         QStringLiteral("Máy chủ không trả về liên kết tải ảnh hợp lệ.")},
    };
    // A status outside success gives the refusal with its code. A 200 is not enough either: the
    // link must be there under "url", and an ftp one does not count.
    for (const Case &c : cases) {
        reply = c.answer;
        EXPECT_EQ(failure(CloudClient::upload(record, server.baseURL(), QStringLiteral("k"), {}, {}, &client)), c.text);
    }
    EXPECT_EQ(failure(CloudClient::upload(record, server.baseURL(), QString(), {}, {}, &client)),
              QStringLiteral("Chưa lưu khóa truy cập máy chủ trong Keychain."));
    // With the output file missing the upload has to fail, but the wording is left open.
    record.output = session + QStringLiteral("/missing.jpg");
    EXPECT_FALSE(failure(CloudClient::upload(record, server.baseURL(), QStringLiteral("k"), {}, {}, &client)).isEmpty());
}

// ---- The upload self-test

TEST(HTTPSUploadVerification, InterceptsTheGatewayHostAndPasses)
{
    // These tests have no fixture to set the base URL, so they cannot rely on what another test
    // left behind.
    ASSERT_TRUE(setCloudGatewayBaseURL(QStringLiteral("https://nuvo.tazu.vn")));
    // The self-test reports by printing. The captured text is checked below and also shown when an
    // assertion fails.
    testing::internal::CaptureStdout();
    const int code = HTTPSUploadVerification::run();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("https://nuvo.tazu.vn/shared/f/demo-event/"), std::string::npos) << out;
    EXPECT_NE(out.find("PASS"), std::string::npos) << out;
    // The list is read through the class and not an instance, since the network object used by the
    // self-test is out of reach here.
    const auto seen = UploadCaptureNetwork::seen();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].request.url().path(), u"/api/rezar/albums/demo-event/upload");
    EXPECT_TRUE(seen[0].body.startsWith("--TazuRezar-"));
    // Without its own flag the self-test does not run and returns no exit code, so a normal start
    // can go on.
    EXPECT_EQ(HTTPSUploadVerification::runIfRequested({QStringLiteral("--demo")}), std::nullopt);
}

TEST(HTTPSUploadVerification, ABodyWithoutFileNameIsRefusedByTheUpload)
{
    UploadCaptureNetwork network;
    GatewayClient client(&network);
    GatewayRequest request;
    request.method = "POST";
    request.url = QUrl(QStringLiteral("https://nuvo.tazu.vn/api/rezar/albums/demo-event/upload"));
    // A body with no multipart header, so the capturing network has no file name to find in it.
    request.rawBody = QByteArray("no name here");
    const GatewayReply reply = QCoro::waitFor(client.send(request));
    // The status still says success; what is missing is the file name. The upload compares the
    // returned name with the one it sent, so a reply like this cannot pass as confirmed.
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.jsonString(QLatin1StringView("filename")), QString());
}
