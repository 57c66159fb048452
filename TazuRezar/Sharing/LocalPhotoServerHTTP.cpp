// The wire format of the local gallery: request heads, byte ranges, response heads and
// the private-address rule. Plain functions over bytes and text (the fuzz target links
// this file alone).

#include "Sharing/LocalPhotoServer.h"

#include <QStringDecoder>

#include <algorithm>
#include <cctype>

namespace {

// Decimal digits with an optional leading sign; no value on anything else or overflow.
std::optional<qint64> signedDecimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Reached with empty text or a lone sign, neither of which is a number.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Tested before multiplying, since signed overflow is undefined. With 922337203685477580
        // read so far, a next digit 7 gives exactly the maximum and passes, while 8 is refused.
        // The sign is applied at the end, so the most negative 64-bit value cannot be read.
        if (value > (std::numeric_limits<qint64>::max() - (c - u'0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

// Unsigned 64-bit decimal (an optional "+" allowed, as the platform's parser does).
std::optional<quint64> unsignedDecimal(QStringView text)
{
    // Removes one plus sign at most; a second one, or a minus, fails the digit test in the loop.
    if (text.startsWith(u'+'))
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The same test before the multiplication as above; here an overflow would wrap silently
        // to a small number.
        if (value > (std::numeric_limits<quint64>::max() - (c - u'0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Percent-decoding that fails on a broken escape or on bytes that are not UTF-8.
std::optional<QString> percentDecoded(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        // An escape needs two more bytes after the percent sign, so text ending in "%4" is
        // refused.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        // fromHex() skips characters that are not hex digits instead of failing, so both are
        // checked first. The cast is needed because isxdigit() is undefined for negative char
        // values.
        if (!std::isxdigit(uchar(utf8[i + 1])) || !std::isxdigit(uchar(utf8[i + 2])))
            return std::nullopt;
        bytes.append(QByteArray::fromHex(utf8.mid(i + 1, 2)));
        // Together with the loop's own step this passes the whole escape. Decoded bytes are not
        // scanned again, so "%2541" yields "%41" and not "A".
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoded only once all bytes are collected, because one character may span several escapes,
    // as in "%C3%A9". The conversion runs when the result becomes a QString, so hasError() means
    // something only after this line.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// Strips the two characters HTTP allows around a field value, and no other white space. Blank text
// gives an empty string.
QString trimmedSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin).toString();
}

} // namespace

std::optional<LocalPhotoServer::Request> LocalPhotoServer::Request::parse(QByteArrayView head)
{
    if (head.size() > maximumHeadBytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(head);
    if (decoder.hasError())
        return std::nullopt;

    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Runs of spaces count as one separator. The request line must still give exactly three
    // pieces: method, target and version.
    const QStringList pieces = lines.value(0).split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() != 3 || (pieces[2] != u"HTTP/1.0" && pieces[2] != u"HTTP/1.1"))
        return std::nullopt;
    const QString &target = pieces[1];
    // Accepts a plain path only. A full URL or "*" fails the first test, and a target such as
    // "//host/x", which can be read as naming a host, fails the second.
    if (!target.startsWith(u'/') || target.startsWith(u"//"))
        return std::nullopt;

    Request request;
    const qsizetype question = target.indexOf(u'?');
    // The query is cut off before decoding, so an escaped question mark stays in the path:
    // "/a%3Fb?download=1" gives the path "/a?b".
    const std::optional<QString> path = percentDecoded(question < 0 ? QStringView(target)
                                                                    : QStringView(target).first(question));
    // Tested on the decoded path, so that "%00" and "%5C" are caught as well as the raw
    // characters.
    if (!path || path->contains(QChar(0)) || path->contains(u'\\'))
        return std::nullopt;
    request.path = *path;
    const QStringList queryParts = target.split(u'?');
    // The query is compared undecoded and as a whole. A further parameter or a second question
    // mark leaves the flag false, but the request itself remains valid.
    request.download = queryParts.size() == 2 && queryParts[1] == u"download=1";
    request.method = pieces[0];

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            return std::nullopt;
        const QString name = line.first(colon).toLower();
        // A repeated field, in whatever letter case, rejects the whole head, so there is never a
        // choice between two values of one name.
        if (request.headers.contains(name))
            return std::nullopt;
        request.headers.insert(name, trimmedSpacesAndTabs(QStringView(line).sliced(colon + 1)));
    }
    return request;
}

// Returns the first and last byte positions, both inclusive, so the number of bytes is last -
// first + 1. No value covers malformed ranges and ranges outside the file alike.
std::optional<std::pair<quint64, quint64>> LocalPhotoServer::byteRange(QStringView value, quint64 size)
{
    // An empty file has no last byte, and size - 1 below would wrap around. A comma means several
    // ranges, which are not supported.
    if (size == 0 || !value.startsWith(u"bytes=") || value.contains(u','))
        return std::nullopt;
    const QStringView rest = value.sliced(6);
    const qsizetype dash = rest.indexOf(u'-');
    if (dash < 0 || rest.indexOf(u'-', dash + 1) >= 0)
        return std::nullopt;
    const QStringView first = rest.first(dash);
    const QStringView second = rest.sliced(dash + 1);
    const quint64 last = size - 1;
    if (!first.isEmpty()) {
        const std::optional<quint64> a = unsignedDecimal(first);
        // The start must lie inside the file, whereas an end beyond it is merely cut back. For
        // 1000 bytes, "bytes=900-5000" gives 900 to 999, "bytes=200-" gives 200 to 999, and
        // "bytes=1000-" gives nothing.
        if (!a || *a >= size)
            return std::nullopt;
        quint64 end = last;
        if (!second.isEmpty()) {
            const std::optional<quint64> b = unsignedDecimal(second);
            if (!b)
                return std::nullopt;
            end = std::min(*b, last);
        }
        // Refuses a reversed range such as "bytes=500-400", whose length would otherwise wrap
        // around.
        if (end < *a)
            return std::nullopt;
        return std::pair{*a, end};
    }
    if (second.isEmpty())
        return std::nullopt;
    const std::optional<quint64> n = unsignedDecimal(second);
    if (!n || *n == 0)
        return std::nullopt;
    // With no start, the number counts bytes from the end. For 1000 bytes, "bytes=-300" gives 700
    // to 999, and "bytes=-5000" is cut to the whole file, which keeps the subtraction from
    // wrapping.
    const quint64 k = std::min(*n, size);
    return std::pair{size - k, last};
}

bool LocalPhotoServer::isPrivateIPv4(QStringView text)
{
    QList<qint64> numbers;
    for (const QStringView piece : text.split(u'.', Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> n = signedDecimal(piece))
            numbers.append(*n);
    }
    if (numbers.size() != 4)
        return false;
    // The numbers were read with a sign and without an upper bound, so the range of an address
    // byte is enforced here.
    for (const qint64 n : std::as_const(numbers)) {
        if (n < 0 || n > 255)
            return false;
    }
    const qint64 a = numbers[0];
    const qint64 b = numbers[1];
    return a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168)
           || (a == 169 && b == 254);
}

QString LocalPhotoServer::reasonPhrase(int status)
{
    switch (status) {
    case 200: return QStringLiteral("OK");
    case 206: return QStringLiteral("Partial Content");
    case 400: return QStringLiteral("Bad Request");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 416: return QStringLiteral("Range Not Satisfiable");
    case 431: return QStringLiteral("Request Header Fields Too Large");
    case 503: return QStringLiteral("Service Unavailable");
    // A status without an entry above still gets a valid status line; add a case when a route
    // starts to use a new one.
    default: return QStringLiteral("Error");
    }
}

QByteArray LocalPhotoServer::head(const Response &response)
{
    // Starts from the route's own fields; the inserts below replace entries of the same name, so a
    // route cannot override them. Keys are case-sensitive here, so a route that used
    // "content-type" would add a second line instead.
    QMap<QString, QString> fields = response.fields;
    fields.insert(QStringLiteral("Content-Type"), response.type);
    // Taken from the response as given, not computed from its data or file. Whoever fills the
    // response must set it to the number of body bytes; the default 0 suits the empty error
    // responses.
    fields.insert(QStringLiteral("Content-Length"), QString::number(response.length));
    fields.insert(QStringLiteral("Connection"), QStringLiteral("close"));
    fields.insert(QStringLiteral("Cache-Control"), QStringLiteral("no-store"));
    fields.insert(QStringLiteral("Referrer-Policy"), QStringLiteral("no-referrer"));
    fields.insert(QStringLiteral("X-Content-Type-Options"), QStringLiteral("nosniff"));
    // Allows what the gallery pages use: images and videos from this server and the embedded style
    // block. Scripts, outside fonts and forms are blocked, so a page that needs one must change
    // this policy too.
    fields.insert(QStringLiteral("Content-Security-Policy"),
                  QStringLiteral("default-src 'none'; img-src 'self'; media-src 'self'; style-src 'unsafe-inline'; "
                                 "frame-ancestors 'none'; base-uri 'none'; form-action 'none'"));
    QString text = QStringLiteral("HTTP/1.1 ") + QString::number(response.status) + u' '
                   + reasonPhrase(response.status) + QStringLiteral("\r\n");
    // QMap orders by UTF-16 code units, which is code-point order for these names.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        text += it.key() + QStringLiteral(": ") + it.value() + QStringLiteral("\r\n");
    // The empty line ends the head, and the body follows directly. Field values are written
    // unchanged, so they must not contain line breaks.
    text += QStringLiteral("\r\n");
    return text.toUtf8();
}
