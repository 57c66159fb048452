// The local gateway's album endpoints: event synchronisation, the album upload, the
// uploaded files behind the share links and the album page behind the event's album link.

#include "LocalGateway.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

// The one shape of error body these endpoints send as JSON; the HTTP status beside it tells the
// failures apart.
QJsonObject failure(const QString &text)
{
    return QJsonObject{{QStringLiteral("error"), text}};
}

// The one part of a multipart/form-data body: its file name, type and bytes.
struct Part {
    QString filename;
    QByteArray contentType;
    QByteArray bytes;
};

// Reads one fixed layout rather than multipart in general: a part named "file" with exactly the
// two header lines Content-Disposition and Content-Type, in that order. Anything else gives
// nullopt, which albumUpload() answers with 400 before it records anything.
std::optional<Part> singlePart(const QByteArray &contentType, const QByteArray &body)
{
    const qsizetype at = contentType.indexOf("boundary=");
    if (!contentType.startsWith("multipart/form-data") || at < 0)
        return std::nullopt;
    // "boundary=" is 9 characters long, and the rest of the header is taken as it stands:
    // "boundary=abc" gives the delimiter "--abc". Quotes or a further parameter would become part
    // of the delimiter, and the body would then fail the next check.
    const QByteArray boundary = "--" + contentType.mid(at + 9);
    if (!body.startsWith(boundary + "\r\n") || !body.endsWith("\r\n" + boundary + "--\r\n"))
        return std::nullopt;
    const qsizetype headEnd = body.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    // The head lies between the delimiter's line break (the 2) and the first blank line. With
    // "--abc" it starts at byte 7 and is headEnd - 7 bytes long.
    const QByteArray head = body.mid(boundary.size() + 2, headEnd - boundary.size() - 2);
    // The file name may be empty but cannot contain a quote; the type needs at least one
    // character. A third header line breaks the match.
    static const QRegularExpression disposition(
        QStringLiteral("^Content-Disposition: form-data; name=\"file\"; filename=\"([^\"]*)\"\r\nContent-Type: (.+)$"));
    const auto match = disposition.match(QString::fromUtf8(head));
    if (!match.hasMatch())
        return std::nullopt;
    Part part;
    part.filename = match.captured(1);
    part.contentType = match.captured(2).toUtf8();
    const qsizetype start = headEnd + 4;
    // The 6 counts the line break before the closing delimiter (2) and the "--" and line break
    // after it (4). With "--abc", a 100-byte body and start at 80, the file is 100 - 80 - 5 - 6 =
    // 9 bytes. Cutting by length keeps line breaks inside the picture's bytes.
    part.bytes = body.mid(start, body.size() - start - boundary.size() - 6);
    return part;
}

// The segments of a path as sent, each percent-decoded once, so that an encoded "/" stays
// inside its segment.
QStringList segments(const QString &encodedPath)
{
    // The split has to come before the decoding: "/gallery/a%2Fb" gives "", "gallery" and "a/b",
    // where decoding first would give four parts. The leading "/" accounts for the empty first
    // part.
    QStringList parts = encodedPath.split(u'/');
    for (QString &part : parts)
        part = QUrl::fromPercentEncoding(part.toUtf8());
    return parts;
}

// An album code that may name an album: what the booth's upload accepts (not empty, at
// most 255 bytes, no "/" or "\"), without control characters or dot names.
bool usableAlbumCode(const QString &code)
{
    // The limit counts UTF-8 bytes, not characters: 85 letters of three bytes each just fit, 86
    // make 258 and are refused.
    if (code.isEmpty() || code.toUtf8().size() > 255 || code == u"." || code == u"..")
        return false;
    for (const QChar c : code) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Encodes "/" as well, so a name stays one segment of the link and segments() gets the same text
// back. The result is pure ASCII, which is why Latin-1 is enough.
QString pathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Escapes the title itself but inserts the body as given, so callers must escape every piece of
// text they put into the body.
LocalGateway::Answer htmlPage(int status, const QString &title, const QString &body)
{
    LocalGateway::Answer page;
    page.status = status;
    page.contentType = "text/html; charset=utf-8";
    // A page of pictures only: nothing runs, nothing is loaded from elsewhere.
    page.headers = {{QByteArrayLiteral("Content-Security-Policy"),
                     QByteArrayLiteral("default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; base-uri 'none'; "
                                       "form-action 'none'; frame-ancestors 'none'")},
                    {QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff")},
                    {QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer")}};
    page.body = (QStringLiteral("<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\">"
                                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>")
                 + title.toHtmlEscaped()
                 + QStringLiteral("</title><style>body{font-family:sans-serif;margin:1.5em auto;max-width:60em;padding:0 1em;"
                                  "color:#49352F;background:#FFF3EC}ul{list-style:none;padding:0;display:flex;"
                                  "flex-wrap:wrap;gap:1em}li{background:#fff;border-radius:12px;padding:.6em;width:14em}"
                                  "img{width:100%;border-radius:8px}a{color:#B64C2F;word-break:break-all}</style></head><body>")
                 + body + QStringLiteral("</body></html>"))
                    .toUtf8();
    return page;
}

} // namespace

LocalGateway::Answer LocalGateway::albumPage(const LoggedRequest &request)
{
    if (request.method != "GET")
        return Answer::json(405, failure(QStringLiteral("method not allowed")));
    // /gallery/<album code>: the album's uploaded photos, newest first, each a link to the
    // file that its share link serves.
    const QStringList parts = segments(request.encodedPath);   // "", "gallery", the code
    // Any other number of segments leaves the code empty, which the next check turns into the 404
    // page; "/gallery/a/" has four.
    const QString code = parts.size() == 3 ? parts[2] : QString();
    if (!usableAlbumCode(code))
        return htmlPage(404, QStringLiteral("Không tìm thấy album"), QStringLiteral("<h1>Không tìm thấy album</h1>"));
    // Unset means that no event has this code; an empty string means an event without a name. The
    // difference decides between the 404 and a page titled with the code.
    std::optional<QString> name;
    for (const Account &account : std::as_const(m_accounts)) {
        for (const QJsonValue &event : account.events) {
            const QJsonObject object = event.toObject();
            // The first match is kept. The accounts are in a hash without a defined order, so when
            // two of them have the same code, either name may be shown.
            if (!name && object.value(QLatin1StringView("slug")).toString() == code)
                name = object.value(QLatin1StringView("name")).toString();
        }
    }
    // Points into m_albumUploads, so that list must not change until the page is built.
    QList<const AlbumUpload *> photos;
    QSet<QString> seen;
    // Walking backwards meets the latest upload of each name first, and `seen` drops the older
    // ones: uploads a, b, a are listed as the second a, then b. sharedFile() picks the same
    // upload, so each picture agrees with its link.
    for (auto it = m_albumUploads.crbegin(); it != m_albumUploads.crend(); ++it) {
        if (it->slug == code && !seen.contains(it->filename)) {
            seen.insert(it->filename);
            photos.append(&*it);
        }
    }
    // Either source is enough for a page: a synced album without photos, or photos whose code is
    // in no account's events.
    if (!name && photos.isEmpty())
        return htmlPage(404, QStringLiteral("Không tìm thấy album"), QStringLiteral("<h1>Không tìm thấy album</h1>"));
    const QString title = name && !name->isEmpty() ? *name : code;
    QString body = QStringLiteral("<h1>") + title.toHtmlEscaped() + QStringLiteral("</h1>");
    if (photos.isEmpty()) {
        body += QStringLiteral("<p>Album chưa có ảnh nào. Ảnh của khách sẽ hiện ở đây sau khi booth tải lên.</p>");
        return htmlPage(200, title, body);
    }
    body += QStringLiteral("<p>") + QString::number(photos.size()) + QStringLiteral(" ảnh</p><ul>");
    for (const AlbumUpload *photo : std::as_const(photos)) {
        // Without a host, the address resolves to the origin the page came from, as the img-src
        // 'self' in htmlPage() requires.
        const QString link = (QStringLiteral("/shared/f/") + pathSegment(code) + u'/' + pathSegment(photo->filename))
                                 .toHtmlEscaped();
        const QString shown = photo->filename.toHtmlEscaped();
        body += QStringLiteral("<li><a href=\"") + link + QStringLiteral("\">");
        // Other types get the link with the file name only.
        if (photo->contentType.startsWith("image/"))
            body += QStringLiteral("<img src=\"") + link + QStringLiteral("\" alt=\"") + shown + QStringLiteral("\"><br>");
        body += shown + QStringLiteral("</a></li>");
    }
    body += QStringLiteral("</ul>");
    return htmlPage(200, title, body);
}

// Repeating a sync is harmless: a known slug is found again, not added twice, and its stored name
// stays even if the request brings another. Both cases answer 201.
LocalGateway::Answer LocalGateway::sync(const LoggedRequest &request)
{
    const std::optional<QString> email = bearerAccount(request);
    if (!email)
        return Answer::json(401, failure(QStringLiteral("Phiên đăng nhập đã hết hạn.")));
    const std::optional<QJsonObject> body = request.json();
    if (!body)
        return Answer::json(400, failure(QStringLiteral("Dữ liệu gửi lên không hợp lệ.")));
    const QString name = body->value(QLatin1StringView("name")).toString();
    const QString slug = body->value(QLatin1StringView("slug")).toString();
    if (name.isEmpty() || slug.isEmpty())
        return Answer::json(422, failure(QStringLiteral("Thiếu tên hoặc mã album.")));
    // A reference, so that the append below changes the stored account and not a copy.
    Account &account = m_accounts[*email];
    QJsonObject album;
    qsizetype index = -1;
    for (qsizetype i = 0; i < account.events.size(); ++i) {
        if (account.events[i].toObject().value(QLatin1StringView("slug")).toString() == slug) {
            album = account.events[i].toObject();
            index = i;
            break;
        }
    }
    if (index < 0) {
        // Only a new album takes the credentials set at this moment; later calls of
        // setSyncCredentials() leave existing albums as they are.
        album = QJsonObject{{QStringLiteral("tenant_id"), account.id},
                            {QStringLiteral("slug"), slug},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("eventToken"), QStringLiteral("evt-") + slug},
                            {QStringLiteral("ftp_username"), m_syncUsername},
                            {QStringLiteral("ftp_password"), m_syncPassword}};
        account.events.append(album);
    }
    QJsonObject reply{{QStringLiteral("success"), true},
                      {QStringLiteral("galleryUrl"), baseURL() + QStringLiteral("/gallery/") + slug}};
    // An event given through setEvents() may lack these fields. The token is then left out of the
    // reply, while the two credentials are sent as empty strings.
    const QString token = album.value(QLatin1StringView("eventToken")).toString();
    if (!token.isEmpty())
        reply.insert(QStringLiteral("eventToken"), token);
    reply.insert(QStringLiteral("ftpUsername"), album.value(QLatin1StringView("ftp_username")).toString());
    reply.insert(QStringLiteral("ftpPassword"), album.value(QLatin1StringView("ftp_password")).toString());
    return Answer::json(201, reply);
}

LocalGateway::Answer LocalGateway::albumUpload(const LoggedRequest &request, const QString &slug)
{
    const std::optional<QString> email = bearerAccount(request);
    if (!email)
        return Answer::json(401, failure(QStringLiteral("Phiên đăng nhập đã hết hạn.")));
    const std::optional<Part> part = singlePart(request.header("content-type"), request.body);
    if (!part)
        return Answer::json(400, failure(QStringLiteral("Tệp tải lên không hợp lệ.")));
    // Recorded before the reply fault is applied, so an upload with a false confirmation still
    // appears in albumUploads(), on the album page and under its true link. A repeated name is
    // added as another entry. The slug need not belong to an event.
    m_albumUploads.append({slug, part->filename, part->contentType, part->bytes, *email});
    // The link is at this gateway's own address, where sharedFile() serves it.
    QUrl link(baseURL());
    QString path = QStringLiteral("/shared/f/") + slug + u'/' + part->filename;
    QString filename = part->filename;
    bool success = true;
    // Each fault falsifies one item of the reply and leaves the rest correct, so a test can tell
    // which check of the client caught it.
    switch (m_uploadReplyFault) {
    case UploadReplyFault::none: break;
    case UploadReplyFault::wrongName: filename = QStringLiteral("other.jpg"); break;
    case UploadReplyFault::wrongHost: link.setHost(QStringLiteral("elsewhere.example")); break;
    // Port 1 differs from the gateway's own unless it listens there itself; then 2 is used.
    case UploadReplyFault::wrongPort: link.setPort(link.port() == 1 ? 2 : 1); break;
    case UploadReplyFault::wrongScheme: link.setScheme(QStringLiteral("https")); break;
    case UploadReplyFault::wrongPath: path = QStringLiteral("/shared/f/other-album/") + part->filename; break;
    case UploadReplyFault::noSuccess: success = false; break;
    }
    // Set after the switch because wrongPath replaces the path. The path is given decoded and
    // encoded on output: "50%.jpg" is sent as "50%25.jpg", which segments() turns back.
    link.setPath(path);
    return Answer::json(201, QJsonObject{{QStringLiteral("success"), success},
                                         {QStringLiteral("filename"), filename},
                                         {QStringLiteral("url"), link.toString(QUrl::FullyEncoded)}});
}

LocalGateway::Answer LocalGateway::sharedFile(const LoggedRequest &request)
{
    if (request.method != "GET")
        return Answer::json(405, failure(QStringLiteral("method not allowed")));
    // /shared/f/<slug>/<file name>: the newest upload of that name into that album.
    const QStringList parts = segments(request.encodedPath);   // "", "shared", "f", slug, name
    // Only the count and the last two segments are checked here, so the caller must pass on only
    // paths under /shared/f/.
    if (parts.size() == 5 && !parts[3].isEmpty() && !parts[4].isEmpty()) {
        for (auto it = m_albumUploads.crbegin(); it != m_albumUploads.crend(); ++it) {
            if (it->slug == parts[3] && it->filename == parts[4]) {
                // The status stays at the default 200, but the type has to be replaced, since an
                // Answer is JSON by default.
                Answer file;
                file.body = it->bytes;
                file.contentType = it->contentType.isEmpty() ? QByteArray("application/octet-stream") : it->contentType;
                return file;
            }
        }
    }
    return Answer::json(404, failure(QStringLiteral("not found")));
}
