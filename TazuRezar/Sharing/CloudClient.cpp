/*
 * Packs a session's files into one JSON body, posts it through a GatewayClient and returns the
 * link found in the reply. upload() checks the address with baseURL(), then calls body(), which
 * takes its list from filePaths(). Failures are thrown: UploadTransportError when no answer came,
 * otherwise a CoreError with a message, so a caller can tell them apart.
 */
#include "Sharing/CloudClient.h"

#include "Sharing/GatewayClient.h"
#include "Sharing/NuvoHTTP.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace CloudClient {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw CoreError::message(text);
}

} // namespace

QUrl baseURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Plain http passes only for these two host spellings, and a user name or password inside the
    // URL is refused for either scheme.
    const bool accepted = url.isValid() && !url.host().isEmpty() && url.userName().isEmpty()
                          && url.password().isEmpty()
                          && (scheme == u"https"
                              || (scheme == u"http" && (url.host() == u"127.0.0.1" || url.host() == u"localhost")));
    if (!accepted)
        fail(QStringLiteral("Nhập URL máy chủ HTTPS, hoặc http://127.0.0.1:8787 để thử trên máy này."));
    return url;
}

QStringList filePaths(const SessionRecord &record)
{
    QStringList paths{record.output};
    // A set unframedPhotos replaces the originals even when its list is empty.
    paths += record.unframedPhotos ? *record.unframedPhotos : record.originals;
    const QString print = QDir(record.directory).filePath(QStringLiteral("print.jpg"));
    // Only the print is optional on disk; another listed file that is missing makes body() throw.
    if (QFileInfo::exists(print))
        paths.append(print);
    if (record.gif)
        paths.append(*record.gif);
    paths.removeDuplicates();
    std::sort(paths.begin(), paths.end());
    return paths;
}

QByteArray body(const SessionRecord &record, const QString &eventID, const QString &album, const QString &albumURL)
{
    QJsonArray files;
    qint64 total = 0;
    for (const QString &path : filePaths(record)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Không đọc được tệp của lượt chụp: ") + QFileInfo(path).fileName());
        // The size is added before reading, so a file that breaks the limit is never loaded. The
        // limit counts raw bytes: exactly 64 MiB passes and grows to about 85 MiB as Base64.
        total += file.size();
        if (total > maximumSessionBytes)
            fail(QStringLiteral("Lượt chụp trên 64 MB. Xuất thủ công từ Album hoặc rút ngắn video."));
        const QByteArray bytes = file.readAll();
        // readAll() returns what it got even after an error, so without this check a truncated
        // file could be sent.
        if (file.error() != QFileDevice::NoError)
            fail(QStringLiteral("Không đọc được tệp của lượt chụp: ") + QFileInfo(path).fileName());
        files.append(QJsonObject{{QStringLiteral("name"), QFileInfo(path).fileName()},
                                 {QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}});
    }
    QJsonObject object{{QStringLiteral("id"), uuidText(record.id)},
                       {QStringLiteral("event_id"), eventID},
                       {QStringLiteral("files"), files}};
    if (!album.isEmpty())
        object.insert(QStringLiteral("album"), album);
    if (!albumURL.isEmpty())
        object.insert(QStringLiteral("album_url"), albumURL);
    // A "/" only ever occurs inside JSON strings.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).replace("/", "\\/");
}

QCoro::Task<QString> upload(SessionRecord record, QString base, QString token, QString album, QString tokenURL,
                            GatewayClient *transport)
{
    QUrl endpoint = baseURL(base);
    QString path = endpoint.path(QUrl::FullyDecoded);
    if (!path.endsWith(u'/'))
        path += u'/';
    // The path is read and set decoded, so escapes are not encoded twice. A base path of "/app"
    // gives "/app/api/sessions", an empty one "/api/sessions".
    endpoint.setPath(path + QStringLiteral("api/sessions"), QUrl::DecodedMode);
    if (token.isEmpty())
        fail(QStringLiteral("Chưa lưu khóa truy cập máy chủ trong Keychain."));
    GatewayRequest wire;
    wire.method = "POST";
    wire.url = endpoint;
    wire.bearerToken = token;
    wire.rawBody = body(record, uuidText(record.eventID), album, tokenURL);
    wire.contentType = "application/json";
    // This deadline covers the whole exchange, sending included, and progress does not extend it;
    // the transfer timeout is Qt's own limit on a stalled transfer.
    wire.timeout = std::chrono::seconds(120);
    wire.transferTimeout = std::chrono::seconds(120);
    const GatewayReply reply = co_await transport->send(wire);
    if (!reply.answered())
        throw UploadTransportError(reply.networkError, reply.error.value_or(QString()));
    // The client does not follow redirects, so a 301 or 302 also ends here as a refusal.
    if (reply.status < 200 || reply.status > 299)
        fail(QStringLiteral("Máy chủ từ chối tải ảnh (HTTP ") + QString::number(reply.status)
             + QStringLiteral("). Kiểm tra URL và khóa truy cập."));
    QJsonParseError parseError{};
    // A missing body is parsed as empty, which is a parse error and throws below.
    const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        fail(QStringLiteral("Máy chủ trả về dữ liệu không đọc được: ") + parseError.errorString());
    const QJsonValue link = document.object().value(QLatin1StringView("url"));
    if (document.isObject() && link.isString()) {
        const QUrl url(link.toString(), QUrl::StrictMode);
        // Unlike the server address, the link may use http for any host; it is returned exactly as
        // the server wrote it.
        if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http"))
            co_return link.toString();
    }
    fail(QStringLiteral("Máy chủ không trả về liên kết tải ảnh hợp lệ."));
}

} // namespace CloudClient
