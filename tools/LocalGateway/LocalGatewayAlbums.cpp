// The local gateway's album endpoints: event synchronisation, the album upload and the
// uploaded files behind the share links.

#include "LocalGateway.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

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

std::optional<Part> singlePart(const QByteArray &contentType, const QByteArray &body)
{
    const qsizetype at = contentType.indexOf("boundary=");
    if (!contentType.startsWith("multipart/form-data") || at < 0)
        return std::nullopt;
    const QByteArray boundary = "--" + contentType.mid(at + 9);
    if (!body.startsWith(boundary + "\r\n") || !body.endsWith("\r\n" + boundary + "--\r\n"))
        return std::nullopt;
    const qsizetype headEnd = body.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QByteArray head = body.mid(boundary.size() + 2, headEnd - boundary.size() - 2);
    static const QRegularExpression disposition(
        QStringLiteral("^Content-Disposition: form-data; name=\"file\"; filename=\"([^\"]*)\"\r\nContent-Type: (.+)$"));
    const auto match = disposition.match(QString::fromUtf8(head));
    if (!match.hasMatch())
        return std::nullopt;
    Part part;
    part.filename = match.captured(1);
    part.contentType = match.captured(2).toUtf8();
    const qsizetype start = headEnd + 4;
    part.bytes = body.mid(start, body.size() - start - boundary.size() - 6);
    return part;
}

} // namespace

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
    m_albumUploads.append({slug, part->filename, part->contentType, part->bytes, *email});
    // The link is at this gateway's own address, where sharedFile() serves it.
    QUrl link(baseURL());
    QString path = QStringLiteral("/shared/f/") + slug + u'/' + part->filename;
    QString filename = part->filename;
    bool success = true;
    switch (m_uploadReplyFault) {
    case UploadReplyFault::none: break;
    case UploadReplyFault::wrongName: filename = QStringLiteral("other.jpg"); break;
    case UploadReplyFault::wrongHost: link.setHost(QStringLiteral("elsewhere.example")); break;
    case UploadReplyFault::wrongPort: link.setPort(link.port() == 1 ? 2 : 1); break;
    case UploadReplyFault::wrongScheme: link.setScheme(QStringLiteral("https")); break;
    case UploadReplyFault::wrongPath: path = QStringLiteral("/shared/f/other-album/") + part->filename; break;
    case UploadReplyFault::noSuccess: success = false; break;
    }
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
    const QStringList parts = request.path.mid(10).split(u'/');
    if (parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty()) {
        for (auto it = m_albumUploads.crbegin(); it != m_albumUploads.crend(); ++it) {
            if (it->slug == parts[0] && it->filename == parts[1]) {
                Answer file;
                file.body = it->bytes;
                file.contentType = it->contentType.isEmpty() ? QByteArray("application/octet-stream") : it->contentType;
                return file;
            }
        }
    }
    return Answer::json(404, failure(QStringLiteral("not found")));
}
