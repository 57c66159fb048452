// The local gallery's wire format without sockets: request heads, byte ranges, the
// private-address rule and the response head.

#include "Sharing/LocalPhotoServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

// The text ends at its first NUL, so a case can hold a raw byte such as \xff but not a raw zero,
// which has to be written %00.
std::optional<LocalPhotoServer::Request> parse(const char *head)
{
    return LocalPhotoServer::Request::parse(QByteArray(head));
}

} // namespace

TEST(LocalPhotoServerRequest, ParsesMethodPathQueryAndHeaders)
{
    // One head covers several steps at once: %20 becomes a space in the path, the query is split
    // off, header names are looked up in lower case, and the spaces and tabs around a value are
    // trimmed. The closing line break leaves an empty last line, which is accepted.
    const auto request = parse("GET /s/abc%20d?download=1 HTTP/1.1\r\nHost: x\r\nRange:  \tbytes=0-1 \t\r\n");
    // Stops the test here on a refused head, since the lines below dereference the optional.
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, u"GET");
    EXPECT_EQ(request->path, u"/s/abc d");
    EXPECT_TRUE(request->download);
    EXPECT_EQ(request->headers.value(QStringLiteral("host")), u"x");
    EXPECT_EQ(request->headers.value(QStringLiteral("range")), u"bytes=0-1");
}

TEST(LocalPhotoServerRequest, TableOfHeads)
{
    // A valid request line has three pieces: a method, a path starting with a single slash, and
    // HTTP/1.0 or HTTP/1.1. The path is judged after percent decoding, so %00 and %5C are refused
    // like the characters they stand for. Header names are compared without case, which makes
    // "Host" and "hOST" a refused duplicate.
    struct Case {
        const char *head;
        bool valid;
    } cases[] = {
        {"GET / HTTP/1.0", true},
        {"get / HTTP/1.1", true},                       // parsed; the router refuses it
        {"GET  /s/x   HTTP/1.1", true},                 // empty pieces dropped
        {"GET / HTTP/2", false},
        {"GET /", false},
        {"GET / HTTP/1.1 extra", false},
        {"", false},
        {"GET x HTTP/1.1", false},
        {"GET //evil HTTP/1.1", false},
        {"GET /a%00b HTTP/1.1", false},
        {"GET /a%5Cb HTTP/1.1", false},
        {"GET /a%5cb HTTP/1.1", false},
        {"GET /a\\b HTTP/1.1", false},
        {"GET /a%zz HTTP/1.1", false},
        {"GET /a%4 HTTP/1.1", false},
        {"GET /a%ff HTTP/1.1", false},                  // not UTF-8 once decoded
        {"GET /a%C3%A1 HTTP/1.1", true},
        {"GET / HTTP/1.1\r\nNoColon", false},
        {"GET / HTTP/1.1\r\nHost: a\r\nhOST: b", false},
        {"GET / HTTP/1.1\r\n\r\nHost: a", true},         // empty lines are skipped
        {"GET /\xff HTTP/1.1", false},                  // invalid UTF-8
    };
    // The head is printed with a failure because the rows have no names.
    for (const Case &c : cases)
        EXPECT_EQ(bool(parse(c.head)), c.valid) << c.head;
}

TEST(LocalPhotoServerRequest, DownloadOnlyForTheExactQuery)
{
    // The query has to equal "download=1" as a whole; a longer query that merely starts with it
    // does not count. The results are dereferenced unchecked, so these heads must stay parseable.
    EXPECT_TRUE(parse("GET /a?download=1 HTTP/1.1")->download);
    EXPECT_FALSE(parse("GET /a?download=1&a=b HTTP/1.1")->download);
    EXPECT_FALSE(parse("GET /a?download=0 HTTP/1.1")->download);
    EXPECT_FALSE(parse("GET /a?download=1?x HTTP/1.1")->download);
    EXPECT_FALSE(parse("GET /a HTTP/1.1")->download);
}

TEST(LocalPhotoServerRequest, HeadSizeLimit)
{
    // The fixed part is 19 bytes long, so the filler is maximumHeadBytes - 19 and the head lands
    // exactly on the limit. That size still parses, and one byte more is refused.
    QByteArray head = "GET / HTTP/1.1\r\nX: ";
    head.append(QByteArray(LocalPhotoServer::maximumHeadBytes - head.size(), 'a'));
    EXPECT_TRUE(LocalPhotoServer::Request::parse(head));
    head.append('a');
    EXPECT_FALSE(LocalPhotoServer::Request::parse(head));
}

TEST(LocalPhotoServerRange, TableOfRanges)
{
    using Range = std::optional<std::pair<quint64, quint64>>;
    // Expected pairs are the first and last byte, both included. With size 10, "bytes=5-100" is
    // cut to 5..9, "bytes=-3" means the last three bytes, 10 - 3 = 7 to 9, and "bytes=-30" starts
    // at 0 because the suffix is longer than the file. A start at or past the size gives nothing,
    // so an empty file has no range. The 20-digit numbers do not fit in 64 bits and are refused,
    // even as an end position that could have been cut to the size.
    struct Case {
        const char *value;
        quint64 size;
        Range expected;
    } cases[] = {
        {"bytes=0-", 10, std::pair<quint64, quint64>{0, 9}},
        {"bytes=5-100", 10, std::pair<quint64, quint64>{5, 9}},
        {"bytes=-3", 10, std::pair<quint64, quint64>{7, 9}},
        {"bytes=-30", 10, std::pair<quint64, quint64>{0, 9}},
        {"bytes=0-99", 5000, std::pair<quint64, quint64>{0, 99}},
        {"bytes=9-9", 10, std::pair<quint64, quint64>{9, 9}},
        {"bytes=10-", 10, std::nullopt},
        {"bytes=0-1,4-5", 10, std::nullopt},
        {"bytes=-0", 10, std::nullopt},
        {"bytes=3-2", 10, std::nullopt},
        {"items=0-1", 10, std::nullopt},
        {"bytes=-", 10, std::nullopt},
        {"bytes=1-2-3", 10, std::nullopt},
        {"bytes=a-2", 10, std::nullopt},
        {"bytes=1-b", 10, std::nullopt},
        {"bytes=0-", 0, std::nullopt},
        {"bytes=99999999999999999999-", 10, std::nullopt},
        {"bytes=0-99999999999999999999", 10, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LocalPhotoServer::byteRange(QString::fromLatin1(c.value), c.size), c.expected) << c.value;
}

TEST(LocalPhotoServerAddress, PrivateRule)
{
    // The 172 block runs from 172.16 to 172.31, so both of its edges are here and their outer
    // neighbours 172.15 and 172.32 are in the public list. Link-local 169.254 and loopback count
    // as private too.
    const char *privateAddresses[] = {"192.168.1.20", "10.0.0.5",  "172.16.0.1", "172.31.255.255",
                                      "169.254.3.4",  "127.0.0.1", "10..0.0.1",  "10.0.0.1.x"};
    // The rule is for IPv4 text, so the IPv6 loopback and link-local addresses fail it. So do an
    // octet above 255, three or five numbers, a sign and the empty text.
    const char *publicAddresses[] = {"172.15.0.1", "172.32.0.1", "192.169.0.1", "169.253.0.1", "8.8.8.8",
                                     "100.64.0.1", "10.0.0.256", "10.0.0",      "10.0.0.1.5",  "::1",
                                     "fe80::1",    "",           "-10.0.0.1"};
    for (const char *a : privateAddresses)
        EXPECT_TRUE(LocalPhotoServer::isPrivateIPv4(QString::fromLatin1(a))) << a;
    for (const char *a : publicAddresses)
        EXPECT_FALSE(LocalPhotoServer::isPrivateIPv4(QString::fromLatin1(a))) << a;
}

TEST(LocalPhotoServerHead, FieldsSortedWithHardening)
{
    LocalPhotoServer::Response refused = LocalPhotoServer::Response::error(405);
    // Inserted last but expected first below, because the fields go out in the order of their
    // names.
    refused.fields.insert(QStringLiteral("Allow"), QStringLiteral("GET, HEAD"));
    // The whole head is compared byte for byte, so a field added to the server or a changed policy
    // needs the same change here. The empty line at the end closes the head.
    EXPECT_EQ(LocalPhotoServer::head(refused),
              QByteArray("HTTP/1.1 405 Method Not Allowed\r\n"
                         "Allow: GET, HEAD\r\n"
                         "Cache-Control: no-store\r\n"
                         "Connection: close\r\n"
                         "Content-Length: 0\r\n"
                         "Content-Security-Policy: default-src 'none'; img-src 'self'; media-src 'self'; "
                         "style-src 'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'\r\n"
                         "Content-Type: text/plain; charset=utf-8\r\n"
                         "Referrer-Policy: no-referrer\r\n"
                         "X-Content-Type-Options: nosniff\r\n\r\n"));
    // A status without a phrase of its own falls back to "Error".
    EXPECT_EQ(LocalPhotoServer::reasonPhrase(299), u"Error");
    EXPECT_EQ(LocalPhotoServer::reasonPhrase(431), u"Request Header Fields Too Large");
}

// The fuzzing corpus of the head parser: every file parses or is refused without harm,
// a parsed head always has an absolute path, and without galleries it is routed to nothing.
TEST(LocalPhotoServerHeadCorpus, ReplaysWithoutCrashing)
{
    // The source directory is a string literal joined to the path at compile time, so the test
    // finds the corpus from whatever directory it is run in.
    QDirIterator it(QStringLiteral(TAZU_SOURCE_DIR "/tests/fuzz/head-corpus"), QDir::Files);
    int files = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ++files;
        // The parser takes the head without the blank line that ends it. A corpus file can hold
        // more than that, so it is cut there; without a blank line the whole file is the head. The
        // view points into bytes, which lives until the end of the loop body.
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        const QByteArrayView head = end >= 0 ? QByteArrayView(bytes).first(end) : QByteArrayView(bytes);
        if (const auto request = LocalPhotoServer::Request::parse(head)) {
            EXPECT_TRUE(request->path.startsWith(u'/')) << it.fileName().toStdString();
            EXPECT_FALSE(request->path.contains(u'\\'));
            // Decoded before it is split ("/%2f" is "//"): whatever the path, a booth without
            // galleries serves nothing.
            static const LocalPhotoServer::Galleries none;
            const LocalPhotoServer::Response routed = LocalPhotoServer::response(*request, none);
            EXPECT_TRUE(routed.status == 404 || routed.status == 405) << it.fileName().toStdString();
            EXPECT_FALSE(routed.file);
            // The range text comes from the corpus and can be anything, so its result is dropped;
            // reaching the next line is the check.
            if (const auto range = request->headers.constFind(QStringLiteral("range")); range != request->headers.constEnd())
                (void)LocalPhotoServer::byteRange(*range, 5000);
        }
    }
    // A wrong or empty directory would skip the loop and pass without testing anything; this lower
    // bound makes that a failure.
    EXPECT_GE(files, 8);
}
