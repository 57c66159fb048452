/*
 * Sends a session's framed print to an album and returns its link once the reply passes every
 * check. The upload coroutine picks the print out of the names built by NuvoFTP, has the request
 * function check the inputs and build the multipart body in memory, and sends that body through
 * the given client. The reply is then matched against the same slug and file name. A failed check
 * throws at once, so no later step sees a bad value.
 */
#include "Sharing/NuvoHTTP.h"

#include "RezarCore/ModelsEventSettings.h"
#include "Sharing/GatewayClient.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

namespace NuvoHTTP {

namespace {

// Being noreturn, it lets callers go on after a failed check without another branch, as when the
// optional file contents are dereferenced.
[[noreturn]] void fail(const QString &text)
{
    throw CoreError::message(text);
}

// The whole file, at most `limit` bytes; none when it is larger (it is not read then).
std::optional<QByteArray> readWhole(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Không đọc được tệp ảnh: ") + file.errorString());
    if (file.size() > limit)
        return std::nullopt;
    // Asking for one byte more than the limit reveals a file that grew after the size check: it is
    // refused instead of being sent cut off.
    QByteArray bytes = file.read(limit + 1);
    // An empty result can mean an empty file or a failed read; only the error state tells them
    // apart.
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Không đọc được tệp ảnh: ") + file.errorString());
    if (bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

// Whether `link` lies at the gateway's own origin: the same scheme, host and port as the
// gateway base URL, which must itself be https, or plain http on a loopback host.
bool atGatewayOrigin(const QUrl &link, const QUrl &gateway)
{
    const QString scheme = gateway.scheme().toLower();
    const bool secure = scheme == u"https";
    if (!secure && !(scheme == u"http" && isLoopbackHost(gateway.host())))
        return false;
    // Filling in the default port makes an implied and a written one equal: under https, a link
    // without a port and one naming 443 both compare as 443.
    const int defaultPort = secure ? 443 : 80;
    return link.scheme().toLower() == scheme && !link.host().isEmpty() && link.host() == gateway.host()
           && link.port(defaultPort) == gateway.port(defaultPort);
}

} // namespace

// Token and slug are checked before the file is opened, so a missing sign-in costs no disk read.
// The token is only tested here; the upload coroutine puts it into the wire request.
Request request(const NuvoFTP::Upload &file, const QString &slug, const QString &token)
{
    if (token.isEmpty())
        fail(QStringLiteral("Vui lòng đăng nhập để tải ảnh lên album."));
    // The slug becomes a single path segment, so separators are refused. The limit counts UTF-8
    // bytes, not characters: 128 two-byte letters make 256 bytes and are too long.
    if (slug.isEmpty() || slug.contains(u'/') || slug.contains(u'\\') || slug.toUtf8().size() > 255)
        fail(QStringLiteral("Chọn album của tài khoản trước khi tải ảnh."));
    QUrl url = GatewayClient::endpoint(cloudGatewayBaseURL(), u"api/rezar/albums");
    // The path is read and written decoded, so a percent sign in the slug stands for itself and is
    // not taken as the start of an escape.
    url.setPath(url.path(QUrl::FullyDecoded) + u'/' + slug + QStringLiteral("/upload"), QUrl::DecodedMode);

    const std::optional<QByteArray> read = readWhole(file.path, maximumFileBytes);
    // An empty file gets the same message as one that is too large. Exactly 83,886,080 bytes still
    // pass.
    if (!read || read->isEmpty())
        fail(QStringLiteral("Mỗi tệp ảnh cần nhỏ hơn 80 MB."));
    const QByteArray &bytes = *read;
    // The type follows the upload name, not the local path or the file's contents.
    const QString extension = QFileInfo(file.name).suffix().toLower();
    QByteArray type;
    if (extension == u"jpg" || extension == u"jpeg")
        type = "image/jpeg";
    else if (extension == u"png")
        type = "image/png";
    else if (extension == u"gif")
        type = "image/gif";
    else
        fail(QStringLiteral("Định dạng ảnh chưa được hỗ trợ."));
    // The name goes unescaped between quotes in the part header below, so quotes, spaces and
    // non-ASCII letters are refused. One leading letter or digit plus up to 119 more characters
    // allows 120.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.-]{0,119}$"));
    if (!pattern.match(file.name).hasMatch())
        fail(QStringLiteral("Tên tệp ảnh không hợp lệ."));

    Request built;
    built.url = url;
    // The image is not searched for the boundary; a fresh UUID makes a match inside it practically
    // impossible.
    built.boundary = QStringLiteral("TazuRezar-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray boundary = built.boundary.toUtf8();
    built.contentType = "multipart/form-data; boundary=" + boundary;
    // The extra 512 bytes cover both boundaries and the part headers, whose length is bounded by
    // the name limit, so the buffer need not grow when the image is appended.
    built.body.reserve(bytes.size() + 512);
    built.body += "--" + boundary + "\r\n";
    built.body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + file.name.toUtf8() + "\"\r\n";
    built.body += "Content-Type: " + type + "\r\n\r\n";
    built.body += bytes;
    // The line break before the closing boundary belongs to the delimiter and not to the image.
    built.body += "\r\n--" + boundary + "--\r\n";
    return built;
}

// The arguments are taken by value because they are needed again after the await. The transport is
// a raw pointer and must stay alive until the send has finished.
QCoro::Task<QString> upload(SessionRecord record, QString slug, QString token, GatewayClient *transport)
{
    const QString printName = NuvoFTP::prefix(record) + QStringLiteral("_print.jpg");
    QList<NuvoFTP::Upload> kept;
    // fileNames leaves out files that do not exist, so a missing print ends in an empty list and
    // the error below.
    for (const NuvoFTP::Upload &u : NuvoFTP::fileNames(record)) {
        if (u.name == printName)
            kept.append(u);
    }
    if (kept.isEmpty())
        fail(QStringLiteral("Chưa có ảnh hoàn tất để tải lên album. Ảnh trên máy vẫn được giữ lại."));
    std::optional<QString> link;
    for (const NuvoFTP::Upload &entry : std::as_const(kept)) {
        const Request built = request(entry, slug, token);
        GatewayRequest wire;
        wire.method = "POST";
        wire.url = built.url;
        wire.bearerToken = token;
        wire.rawBody = built.body;
        wire.contentType = built.contentType;
        wire.transferTimeout = std::chrono::seconds(90);
        wire.timeout = std::chrono::seconds(180);
        const GatewayReply reply = co_await transport->send(wire);
        if (!reply.answered())
            throw UploadTransportError(reply.networkError, reply.error.value_or(QString()));
        const int status = reply.status;
        if (status < 200 || status > 299) {
            QString message = status == 401 ? QStringLiteral("Phiên đăng nhập đã hết hạn. Vui lòng đăng nhập lại.")
                                            : QStringLiteral("Chưa thể tải ảnh lên album (HTTP ") + QString::number(status)
                                                  + QStringLiteral("). App sẽ thử lại.");
            // The service's own error text wins over both prepared messages, including the one for
            // 401.
            if (const auto error = reply.serverError())
                message = *error;
            fail(message);
        }
        // A missing body is parsed as empty data, which is a parse error and fails here.
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(reply.data.value_or(QByteArray()), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            fail(QStringLiteral("Máy chủ trả về dữ liệu không đọc được: ") + parseError.errorString());
        const QJsonObject object = document.object();
        const QUrl url(object.value(QLatin1StringView("url")).toString(), QUrl::StrictMode);
        // Comparing with a JSON true means that the text "true" or the number 1 does not count as
        // success. The path is compared decoded, so a slug that arrives percent-encoded still
        // matches.
        const bool confirmed = document.isObject() && object.value(QLatin1StringView("success")) == QJsonValue(true)
                               && object.value(QLatin1StringView("filename")).isString()
                               && object.value(QLatin1StringView("filename")).toString() == entry.name
                               && object.value(QLatin1StringView("url")).isString() && url.isValid()
                               && atGatewayOrigin(url, QUrl(cloudGatewayBaseURL()))
                               && url.path(QUrl::FullyDecoded) == QStringLiteral("/shared/f/") + slug + u'/' + entry.name;
        if (!confirmed)
            fail(QStringLiteral("Máy chủ chưa xác nhận đúng ảnh đã gửi. App sẽ thử lại."));
        if (entry.name == printName)
            link = object.value(QLatin1StringView("url")).toString();
    }
    if (!link)
        fail(QStringLiteral("Chưa nhận được đường dẫn tải ảnh."));
    co_return *link;
}

} // namespace NuvoHTTP
