// The local gateway's album page, the address behind the event's album link and master
// album QR code: it lists the album's uploaded photos with links that serve them, keeps the
// text it got from outside as text, and names no album for a code that cannot be one.

#include "Sharing/GatewayClient.h"
#include "Sharing/NuvoFTP.h"
#include "Sharing/NuvoHTTP.h"

#include "CloudTestSupport.h"
#include "SharingTestSupport.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>

using namespace CloudTest;

namespace {

struct Fetched {
    int status = 0;
    QByteArray type;
    QByteArray body;
};

struct AlbumPage : CloudFixture {
    QNetworkAccessManager network;
    QString token;

    void SetUp() override
    {
        CloudFixture::SetUp();
        token = gateway.issueToken(email());
    }
    Fetched get(const QString &url)
    {
        QNetworkRequest request{QUrl(url, QUrl::StrictMode)};
        return finish(network.get(request));
    }
    Fetched postFile(const QString &slug, const QByteArray &filename, const QByteArray &bytes)
    {
        QNetworkRequest request(QUrl(gateway.baseURL() + QStringLiteral("/api/rezar/albums/") + slug + QStringLiteral("/upload")));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setRawHeader("Content-Type", "multipart/form-data; boundary=B");
        const QByteArray body = "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename
                                + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + bytes + "\r\n--B--\r\n";
        return finish(network.post(request, body));
    }
    Fetched finish(QNetworkReply *reply)
    {
        std::unique_ptr<QNetworkReply> owned(reply);
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, 10000));
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
    }
    // A request target exactly as written (a browser would resolve dot segments first).
    Fetched rawGet(const QByteArray &target)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, gateway.port());
        EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray reply;
        EXPECT_TRUE(waitUntil([&] {
            reply += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, 5000));
        reply += socket.readAll();
        return {reply.mid(9, 3).toInt(), QByteArray(), reply.mid(reply.indexOf("\r\n\r\n") + 4)};
    }
    // The event of the gateway with this album code, as the booth keeps it.
    static RezarEvent gatewayEvent(const QString &slug)
    {
        RezarEvent event(QStringLiteral("Tiệc demo"));
        event.settings.cloudURL = cloudGatewayBaseURL();
        event.settings.slug = slug;
        return event;
    }
    // The links of the page's list.
    static QStringList links(const QByteArray &page)
    {
        QStringList found;
        static const QRegularExpression href(QStringLiteral("<a href=\"([^\"]*)\""));
        for (auto it = href.globalMatch(QString::fromUtf8(page)); it.hasNext();)
            found.append(it.next().captured(1));
        return found;
    }
};

} // namespace

// The booth's own album link, with the photo its upload put there.
TEST_F(AlbumPage, TheEventsAlbumLinkListsTheUploadedPhoto)
{
    gateway.setEvents(email(), QJsonArray{QJsonObject{{QStringLiteral("slug"), QStringLiteral("tiec-demo")},
                                                      {QStringLiteral("name"), QStringLiteral("Tiệc demo")}}});
    const QString link = RezarStore::masterAlbumURL(gatewayEvent(QStringLiteral("tiec-demo")));
    ASSERT_EQ(link, gateway.baseURL() + QStringLiteral("/gallery/tiec-demo"));

    // A new album: the page is there, and says it has no photo yet.
    Fetched empty = get(link);
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.type, "text/html; charset=utf-8");
    EXPECT_TRUE(empty.body.contains("<h1>Tiệc demo</h1>"));
    EXPECT_TRUE(empty.body.contains("Album chưa có ảnh nào."));
    EXPECT_TRUE(links(empty.body).isEmpty());

    QTemporaryDir dir;
    SessionRecord record = SharingTest::sessionRecord(dir.path());
    record.output = SharingTest::writeFile(dir.filePath(QStringLiteral("print.jpg")), SharingTest::pattern(3000));
    GatewayClient client;
    const QString shared = QCoro::waitFor(NuvoHTTP::upload(record, QStringLiteral("tiec-demo"), token, &client));
    const QString name = NuvoFTP::prefix(record) + QStringLiteral("_print.jpg");

    const Fetched page = get(link);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("1 ảnh")) << page.body.toStdString();
    ASSERT_EQ(links(page.body), QStringList{QStringLiteral("/shared/f/tiec-demo/") + name});
    EXPECT_TRUE(page.body.contains("<img src=\"/shared/f/tiec-demo/" + name.toUtf8() + "\""));
    EXPECT_EQ(gateway.baseURL() + links(page.body).first(), shared);
    const Fetched photo = get(gateway.baseURL() + links(page.body).first());
    EXPECT_EQ(photo.status, 200);
    EXPECT_EQ(photo.body, SharingTest::pattern(3000));

    // An album nobody made and nothing was uploaded to is not found.
    EXPECT_EQ(get(gateway.baseURL() + QStringLiteral("/gallery/khong-co")).status, 404);
}

// The album's name and the files' names come from outside: on the page they are text, and
// each link still serves its file.
TEST_F(AlbumPage, NamesFromOutsideStayText)
{
    gateway.setEvents(email(), QJsonArray{QJsonObject{{QStringLiteral("slug"), QStringLiteral("vui")},
                                                      {QStringLiteral("name"), QStringLiteral("<b>Tiệc & \"vui\"</b>")}}});
    const QByteArray odd = "a&b <i>c</i> #1?.jpg";
    ASSERT_EQ(postFile(QStringLiteral("vui"), odd, "odd bytes").status, 201);
    ASSERT_EQ(postFile(QStringLiteral("vui"), "plain.jpg", "first").status, 201);
    ASSERT_EQ(postFile(QStringLiteral("vui"), "plain.jpg", "second").status, 201);   // replaces the first

    const Fetched page = get(gateway.baseURL() + QStringLiteral("/gallery/vui"));
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("<h1>&lt;b&gt;Tiệc &amp; &quot;vui&quot;&lt;/b&gt;</h1>")) << page.body.toStdString();
    EXPECT_TRUE(page.body.contains("a&amp;b &lt;i&gt;c&lt;/i&gt; #1?.jpg"));
    EXPECT_FALSE(page.body.contains("<b>"));
    EXPECT_FALSE(page.body.contains("<i>"));
    EXPECT_TRUE(page.body.contains("2 ảnh"));
    const QStringList listed = links(page.body);
    ASSERT_EQ(listed.size(), 2);   // newest first, one entry per name
    EXPECT_EQ(get(gateway.baseURL() + listed[0]).body, "second");
    EXPECT_EQ(get(gateway.baseURL() + listed[1]).body, "odd bytes");
}

// A code that cannot name an album is refused before anything is looked up by it.
TEST_F(AlbumPage, CodesThatCannotBeAnAlbumAreNotFound)
{
    // Albums under the names a crafted code would reach.
    QJsonArray albums;
    for (const char *slug : {"..", ".", "a/b", "a\\b", "a\nb"})
        albums.append(QJsonObject{{QStringLiteral("slug"), QString::fromLatin1(slug)}, {QStringLiteral("name"), QStringLiteral("lộ")}});
    gateway.setEvents(email(), albums);
    const char *const targets[] = {"/gallery/", "/gallery/..", "/gallery/%2E%2E", "/gallery/.", "/gallery/a%2Fb",
                                   "/gallery/a/b", "/gallery/a%5Cb", "/gallery/a%0Ab", "/gallery/a%00b"};
    for (const char *target : targets) {
        SCOPED_TRACE(target);
        const Fetched page = rawGet(target);
        EXPECT_EQ(page.status, 404);
        EXPECT_FALSE(page.body.contains("lộ"));
    }
    const QString longest = QString(255, u'a');
    gateway.setEvents(email(), QJsonArray{QJsonObject{{QStringLiteral("slug"), longest}, {QStringLiteral("name"), longest}},
                                          QJsonObject{{QStringLiteral("slug"), longest + u'a'}, {QStringLiteral("name"), longest}}});
    EXPECT_EQ(get(gateway.baseURL() + QStringLiteral("/gallery/") + longest).status, 200);
    EXPECT_EQ(get(gateway.baseURL() + QStringLiteral("/gallery/") + longest + u'a').status, 404);
    // A page is read only.
    QNetworkRequest request(QUrl(gateway.baseURL() + QStringLiteral("/gallery/") + longest));
    EXPECT_EQ(finish(network.post(request, QByteArray("x"))).status, 405);
}
