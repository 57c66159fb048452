// The local gallery's router: which response a parsed request gets from one consistent
// table of galleries.

#include "Sharing/LocalPhotoServer.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// Size of a regular file that is not a symbolic link, else none.
std::optional<quint64> regularFileSize(const QString &path)
{
    // `lstat` looks at the path itself and does not follow a link, so a symbolic link fails
    // `S_ISREG` and yields none, even when it points at a regular file.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return quint64(info.st_size);
}

} // namespace

// The checks narrow step by step: method, shape of the path, token, then the number of path parts.
// The leading slash makes the first part empty, so "/s/TOKEN" splits into 3 parts (gallery page),
// "/s/TOKEN/NAME" into 4 (logo or file) and "/s/TOKEN/NAME/save" into 5 (save page). HEAD gets the
// same Response as GET.
LocalPhotoServer::Response LocalPhotoServer::response(const Request &request, const Galleries &galleries)
{
    if (request.method != u"GET" && request.method != u"HEAD") {
        Response refused = Response::error(405);
        refused.fields.insert(QStringLiteral("Allow"), QStringLiteral("GET, HEAD"));
        return refused;
    }
    const QStringList parts = request.path.split(u'/');
    // The size test comes first because the tests after it index parts 0 to 2.
    if (parts.size() < 3 || parts.size() > 5 || !parts[0].isEmpty() || parts[1] != u"s"
        || !Gallery::validToken(parts[2]))
        return Response::error(404);
    const auto found = galleries.constFind(parts[2]);
    if (found == galleries.constEnd())
        return Response::error(404);
    const Gallery &gallery = *found;

    if (parts.size() == 3) {
        Response page;
        page.status = 200;
        page.type = QStringLiteral("text/html; charset=utf-8");
        page.data = gallery.html();
        page.length = quint64(page.data.size());
        return page;
    }
    // The logo is matched before the assets, so it hides an asset of the same name. Without a logo
    // the name goes through the ordinary lookup below.
    if (parts.size() == 4 && parts[3] == u"event-logo.png" && gallery.logoPNG) {
        Response logo;
        logo.status = 200;
        logo.type = QStringLiteral("image/png");
        logo.data = *gallery.logoPNG;
        logo.length = quint64(logo.data.size());
        logo.fields.insert(QStringLiteral("Content-Disposition"), QStringLiteral("inline; filename=\"event-logo.png\""));
        return logo;
    }
    // The requested name is only compared with the gallery's own asset names; the path on disk
    // comes from the matching asset, not from the request.
    const Asset *asset = nullptr;
    for (const Asset &candidate : gallery.assets) {
        if (candidate.name == parts[3]) {
            asset = &candidate;
            break;
        }
    }
    if (!asset)
        return Response::error(404);
    const std::optional<quint64> size = regularFileSize(asset->path);
    // An empty file is answered like a missing one, so from here on the size is at least 1.
    if (!size || *size < 1)
        return Response::error(404);

    if (parts.size() == 5) {
        if (parts[4] != u"save" || !asset->type().startsWith(u"image/"))
            return Response::error(404);
        Response page;
        page.status = 200;
        page.type = QStringLiteral("text/html; charset=utf-8");
        page.data = gallery.savePage(*asset);
        page.length = quint64(page.data.size());
        return page;
    }

    // Only the path and length are set here; the contents are not read into `data`.
    Response file;
    file.status = 200;
    file.type = asset->type();
    file.file = asset->path;
    file.fileRoot = gallery.root;
    file.length = *size;
    file.fields.insert(QStringLiteral("Accept-Ranges"), QStringLiteral("bytes"));
    file.fields.insert(QStringLiteral("Content-Disposition"),
                       (request.download ? QStringLiteral("attachment") : QStringLiteral("inline"))
                           + QStringLiteral("; filename=\"") + asset->name + u'"');
    const auto rangeHeader = request.headers.constFind(QStringLiteral("range"));
    if (rangeHeader == request.headers.constEnd())
        return file;
    const auto range = byteRange(*rangeHeader, *size);
    if (!range) {
        Response refused = Response::error(416);
        refused.fields.insert(QStringLiteral("Content-Range"), QStringLiteral("bytes */") + QString::number(*size));
        return refused;
    }
    // Both ends of the range are inclusive, hence the + 1: 0 to 499 of a 2000-byte file gives
    // length 500 and "bytes 0-499/2000".
    file.status = 206;
    file.offset = range->first;
    file.length = range->second - range->first + 1;
    file.fields.insert(QStringLiteral("Content-Range"), QStringLiteral("bytes ") + QString::number(range->first)
                                                            + u'-' + QString::number(range->second) + u'/'
                                                            + QString::number(*size));
    return file;
}
