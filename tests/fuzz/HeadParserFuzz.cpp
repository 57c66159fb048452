// libFuzzer target for the local gallery's request-head parser and range reader: the
// bytes as a connection would hand them over (the head before CR LF CR LF, at most the
// search window), then the Range value of any parsed head against a few file sizes.

#include "Sharing/LocalPhotoServer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data),
                               qsizetype(std::min<size_t>(size, LocalPhotoServer::headSearchBytes)));
    const qsizetype end = bytes.indexOf(QByteArrayView("\r\n\r\n"));
    const QByteArrayView head = end >= 0 ? bytes.first(end) : bytes;
    const auto request = LocalPhotoServer::Request::parse(head);
    if (!request)
        return 0;
    // The path is decoded before it is split, so "/%2f" is "//": a path no route has (the
    // router answers 404), not a fault. What must hold is an absolute path without a
    // backslash or NUL.
    if (!request->path.startsWith(u'/') || request->path.contains(u'\\') || request->path.contains(QChar(0)))
        __builtin_trap();
    const auto range = request->headers.constFind(QStringLiteral("range"));
    if (range != request->headers.constEnd()) {
        for (const quint64 fileSize : {quint64(0), quint64(1), quint64(10), quint64(5000), ~quint64(0)}) {
            if (const auto r = LocalPhotoServer::byteRange(*range, fileSize); r && (r->first > r->second || r->second >= fileSize))
                __builtin_trap();
        }
    }
    (void)LocalPhotoServer::isPrivateIPv4(request->headers.value(QStringLiteral("host")));
    return 0;
}
