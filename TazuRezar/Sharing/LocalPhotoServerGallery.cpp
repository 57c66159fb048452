// What a guest sees on the Wi-Fi gallery: the files of a session offered under public
// names, the gallery page, the save page of a photo and the event logo.

#include "Sharing/LocalPhotoServer.h"

#include "Store/RezarStore.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>

namespace {

// Caps the candidates examined, not the files offered: an entry that make() later drops still uses
// up one of the 80 places.
constexpr int maximumCandidates = 80;
constexpr int logoLongestSide = 600;
// Logos larger than this are not decoded (checked from the image header).
constexpr qint64 maximumLogoPixels = 100'000'000;
// 67,108,864 bytes, compared with the size on disk before the image reader touches the file.
constexpr qint64 maximumLogoFileBytes = 64 * 1024 * 1024;

// An absolute path with symbolic links resolved; a path that does not exist is only
// cleaned (its parent resolved when that exists).
QString resolvedPath(const QString &path)
{
    const QFileInfo info(path);
    // canonicalFilePath() returns an empty string for a file that does not exist, which leads to
    // the fallbacks below. With a folder /a/link pointing to /b, a missing /a/link/x.jpg becomes
    // /b/x.jpg, so it can still be compared with a resolved root.
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!parent.isEmpty())
        return parent + u'/' + info.fileName();
    return QDir::cleanPath(info.absoluteFilePath());
}

QString escaped(QString text)
{
    // The ampersand has to go first. If it came later it would escape the ampersands that the
    // other replacements put in, and a less-than sign would show up on the page as the literal
    // text of its entity.
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'"', QStringLiteral("&quot;"))
        .replace(u'\'', QStringLiteral("&#39;"));
}

const QString &styleSheet()
{
    // Built once and then shared by reference. The rules are embedded in each page, which the
    // content security policy in head() permits through its inline style source; a linked style
    // sheet would fall under that policy's style rule and be refused.
    static const QString css = QStringLiteral(
        "*{box-sizing:border-box}"
        "body{margin:0 auto;max-width:680px;padding:28px 16px 48px;background:#fff3ec;color:#49352f;"
        "font-family:-apple-system,BlinkMacSystemFont,Arial,sans-serif}"
        "header{text-align:center;margin-bottom:24px}"
        ".event-logo{display:block;max-width:200px;max-height:96px;width:auto;height:auto;margin:0 auto 16px;"
        "object-fit:contain;background:transparent}"
        "h1{font-size:28px;margin:12px 0}"
        "p{line-height:1.6;color:#78645b}"
        "article{margin:20px 0;background:#fff;border-radius:20px;border:1px solid #e9dad2;overflow:hidden}"
        "img,video{display:block;width:100%;height:auto;background:#35251f}"
        ".bar{display:flex;flex-wrap:wrap;justify-content:space-between;align-items:center;gap:12px;padding:18px;"
        "font-size:14px}"
        ".actions{display:flex;flex-wrap:wrap;gap:8px}"
        "a{display:inline-block;border-radius:12px;padding:12px 16px;text-decoration:none;font-weight:700}"
        ".primary{background:#b64c2f;color:#fff}"
        ".secondary{background:#f7e7df;color:#49352f}"
        "aside{background:#fff;border:1px solid #e9dad2;border-radius:16px;padding:18px;margin:18px 0}"
        "aside p:last-child{margin-bottom:0}"
        "aside strong{font-size:17px}"
        ".save-image{border-radius:16px;-webkit-touch-callout:default}"
        ".hint,details{font-size:14px;line-height:1.6}"
        ".text-link{padding:0;color:#b64c2f}"
        "summary{cursor:pointer;font-weight:600}"
        "footer{text-align:center;font-size:12px;color:#78645b;margin-top:32px}");
    return css;
}

} // namespace

QString LocalPhotoServer::Asset::type() const
{
    // Taken from the resolved path and lower-cased, so IMG.JPG counts as jpg. html() also uses the
    // result to choose between an image and a video element.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"jpg" || extension == u"jpeg")
        return QStringLiteral("image/jpeg");
    if (extension == u"png")
        return QStringLiteral("image/png");
    if (extension == u"gif")
        return QStringLiteral("image/gif");
    if (extension == u"mp4")
        return QStringLiteral("video/mp4");
    // Of the extensions that make() admits, mov is the one left at this point. An extension added
    // to the set there needs its own branch above, or it is sent as QuickTime and shown as a
    // video.
    return QStringLiteral("video/quicktime");
}

bool LocalPhotoServer::Gallery::validToken(QStringView token)
{
    // The store holds the rule for what a token looks like, so the gallery has no second
    // definition to keep in step.
    return RezarStore::isValidShareToken(token.toString());
}

std::optional<LocalPhotoServer::Gallery> LocalPhotoServer::Gallery::make(const SessionRecord &record,
                                                                         const QString &title,
                                                                         std::optional<QByteArray> logoPNG)
{
    if (!record.localShareToken || !validToken(*record.localShareToken))
        return std::nullopt;
    // The root must be in resolved form because candidates are compared with it after their own
    // links are resolved. A session folder that does not exist gives an empty string, and then
    // there is no gallery.
    const QString root = QFileInfo(record.directory).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;

    // Pairs of file path and caption. Their order is the order on the page, and when two entries
    // lead to the same file the earlier one keeps its caption.
    QList<std::pair<QString, QString>> candidates;
    const QString print = root + QStringLiteral("/print.jpg");
    if (QFileInfo::exists(print))
        candidates.append({print, QStringLiteral("Ảnh có khung")});
    // This compares plain text, so an output path that reaches print.jpg by another spelling gets
    // past it. Such an entry is dropped in the loop below, where both resolve to the same path and
    // the framed print has come first.
    const bool listed = std::any_of(candidates.cbegin(), candidates.cend(),
                                    [&](const auto &c) { return c.first == record.output; });
    if (!listed)
        candidates.append({record.output, record.mode == CaptureMode::photo ? QStringLiteral("Ảnh của bạn")
                                                                            : QStringLiteral("Ảnh động / video")});
    // When the record has a list of unframed photos it replaces the originals completely, even if
    // that list is empty; the two are not merged.
    const QStringList photos = record.unframedPhotos ? *record.unframedPhotos : record.originals;
    // Captions count positions in the list, not files offered. If the second of three photos is
    // missing, the page shows numbers 1 and 3.
    for (qsizetype i = 0; i < photos.size(); ++i)
        candidates.append({photos[i], QStringLiteral("Ảnh ") + QString::number(i + 1)});
    if (record.gif)
        candidates.append({*record.gif, QStringLiteral("Ảnh động GIF")});

    // Keep this set in step with Asset::type(), which treats whatever it does not recognise as
    // QuickTime video.
    static const QSet<QString> extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                          QStringLiteral("gif"), QStringLiteral("mov"), QStringLiteral("mp4")};
    Gallery gallery;
    QSet<QString> seen;
    // The GIF is the last candidate, so it is the first to fall beyond the limit: a print, an
    // output and 78 photos already make 80.
    for (qsizetype i = 0; i < std::min<qsizetype>(candidates.size(), maximumCandidates); ++i) {
        const QString path = resolvedPath(candidates[i].first);
        // The links are resolved before this test, so a link inside the session folder that points
        // elsewhere is dropped. The slash after the root matters: without it, root /data/s1 would
        // also accept /data/s10/a.jpg.
        if (!path.startsWith(root + u'/'))
            continue;
        if (seen.contains(path))
            continue;
        // Recorded before the extension and file checks, because the size of this set supplies the
        // public number. A listed file that is still missing therefore holds its number already,
        // and the names after it do not shift when it appears.
        seen.insert(path);
        const QString extension = QFileInfo(path).suffix().toLower();
        if (!extensions.contains(extension))
            continue;
        // Drops folders, missing files and files of zero bytes, for instance one that has been
        // created but not yet written.
        const QFileInfo info(path);
        if (!info.isFile() || info.size() <= 0)
            continue;
        // The number counts distinct paths inside the root, including dropped ones, so names are
        // unique but may have gaps: after print.jpg as anh-1.jpg and a missing output, the next
        // photo is anh-3. The name consists of fixed text, digits and a listed extension, so it
        // can go into links without escaping.
        gallery.assets.append(Asset{QStringLiteral("anh-") + QString::number(seen.size()) + u'.' + extension,
                                    candidates[i].second, path});
    }
    if (gallery.assets.isEmpty())
        return std::nullopt;
    gallery.token = *record.localShareToken;
    gallery.title = title;
    gallery.logoPNG = std::move(logoPNG);
    gallery.root = root;
    return gallery;
}

// Frames both kinds of page. The gallery title is escaped here, but heading and body are inserted
// as markup, so callers must escape any outside text they put into them.
QByteArray LocalPhotoServer::Gallery::page(const QString &heading, const QString &body) const
{
    QString html = QStringLiteral("<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\">"
                                  "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1,viewport-fit=cover\">"
                                  "<title>")
                   + escaped(title) + QStringLiteral(" · Ảnh của bạn</title><style>\n") + styleSheet()
                   + QStringLiteral("\n</style></head><body><header>");
    // Without a logo the element is left out, so the browser does not ask for an image that the
    // gallery does not have. The token needs no escaping because make() has validated it.
    if (logoPNG)
        html += QStringLiteral("<img class=\"event-logo\" src=\"/s/") + token
                + QStringLiteral("/event-logo.png\" alt=\"Logo sự kiện\">");
    html += QStringLiteral("<h1>") + heading + QStringLiteral("</h1><p>") + escaped(title)
            + QStringLiteral("</p></header>") + body
            + QStringLiteral("<footer>Ảnh được gửi trực tiếp từ booth qua Wi-Fi.<br>Giữ kết nối Wi-Fi đến khi lưu "
                             "xong.</footer></body></html>");
    // The text is encoded as UTF-8, as the charset in the page head promises. Vietnamese letters
    // take several bytes, so a body length must come from this array and not from the number of
    // characters.
    return html.toUtf8();
}

QByteArray LocalPhotoServer::Gallery::html() const
{
    QString body = QStringLiteral(
        "<aside><strong>Lưu vào ứng dụng Ảnh trên iPhone</strong><p>Nhấn giữ trực tiếp ảnh rồi chọn <b>Lưu vào "
        "Ảnh</b> hoặc <b>Lưu hình ảnh</b>. Bạn cũng có thể bấm <b>Lưu vào Ảnh</b> bên dưới để mở hướng dẫn.</p>"
        "<p><b>Tải tệp</b> lưu vào mục Tải về / ứng dụng Tệp.</p></aside><main>");
    // Asset names and captions go into the markup unescaped. That holds because make() builds them
    // from fixed text and numbers; a caption taken from a record or a user would have to pass
    // through escaped() first.
    for (const Asset &asset : assets) {
        const QString link = QStringLiteral("/s/") + token + u'/' + asset.name;
        const bool video = asset.type().startsWith(u"video/");
        body += QStringLiteral("<article>");
        if (video)
            body += QStringLiteral("<video src=\"") + link + QStringLiteral("\" controls playsinline preload=\"metadata\"></video>");
        else
            body += QStringLiteral("<img src=\"") + link + QStringLiteral("\" alt=\"") + asset.title
                    + QStringLiteral("\" loading=\"lazy\">");
        body += QStringLiteral("<div class=\"bar\"><strong>") + asset.title + QStringLiteral("</strong><div class=\"actions\">");
        // A video links straight to its file, since the save page is built around pressing and
        // holding an image. A GIF has an image type and therefore gets the save page.
        if (video)
            body += QStringLiteral("<a class=\"primary\" href=\"") + link + QStringLiteral("\">Mở video</a>");
        else
            body += QStringLiteral("<a class=\"primary\" href=\"") + link + QStringLiteral("/save\">Lưu vào Ảnh</a>");
        // The query must stay exactly this text, because Request::parse() sets its download flag
        // for no other spelling.
        body += QStringLiteral("<a class=\"secondary\" href=\"") + link
                + QStringLiteral("?download=1\" download>Tải tệp</a></div></div></article>");
    }
    body += QStringLiteral("</main>");
    return page(QStringLiteral("Khoảnh khắc của bạn"), body);
}

QByteArray LocalPhotoServer::Gallery::savePage(const Asset &asset) const
{
    // The plain link, without the download query, serves both the large image and the link to the
    // original, so the guest presses on the full file and not on a reduced copy.
    const QString link = QStringLiteral("/s/") + token + u'/' + asset.name;
    const QString body =
        QStringLiteral("<nav><a class=\"secondary\" href=\"/s/") + token + QStringLiteral("\">‹ Quay lại bộ ảnh</a></nav>\n")
        + QStringLiteral("<aside><strong>Nhấn giữ ảnh bên dưới</strong><p>Trên iPhone, chọn <b>Lưu vào Ảnh</b> hoặc "
                         "<b>Lưu hình ảnh</b> trong menu vừa mở. Ảnh sẽ nằm trong ứng dụng <b>Ảnh</b>.</p><p>Trên "
                         "Android, nhấn giữ ảnh rồi chọn <b>Tải hình ảnh xuống</b>.</p></aside>\n")
        + QStringLiteral("<img class=\"save-image\" src=\"") + link + QStringLiteral("\" alt=\"") + asset.title
        + QStringLiteral(" — nhấn giữ để lưu\" loading=\"eager\">\n")
        + QStringLiteral("<p class=\"hint\">Ảnh được giữ nguyên chất lượng. Nếu khó nhấn giữ, bấm <a class=\"text-link\" href=\"")
        + link + QStringLiteral("\">Mở ảnh gốc</a> rồi nhấn giữ ảnh.</p>\n")
        + QStringLiteral("<details><summary>Ảnh đã tải vào Tệp?</summary><p>Mở ảnh trong ứng dụng Tệp, bấm Chia sẻ "
                         "rồi chọn Lưu hình ảnh để thêm vào Ảnh.</p></details>");
    return page(QStringLiteral("Lưu ảnh vào điện thoại"), body);
}

std::optional<QByteArray> LocalPhotoServer::logoThumbnailPNG(const QString &path)
{
    // A missing file reports size 0 and passes this test; it is turned away below, when the reader
    // finds no valid size.
    if (QFileInfo(path).size() > maximumLogoFileBytes)
        return std::nullopt;
    QImageReader reader(path);
    // Must be set before read(), which then applies the orientation stored in the file. The size
    // taken from the header may still be the unrotated one, but the pixel count is the same either
    // way.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The product is computed in 64 bits because 50,000 by 50,000 is 2,500,000,000, more than an
    // int holds. A format that cannot report its size without decoding is refused too.
    if (!size.isValid() || qint64(size.width()) * size.height() > maximumLogoPixels)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Shrinks but never enlarges: 1200 by 300 becomes 600 by 150, while 400 by 200 stays as it is.
    if (std::max(image.width(), image.height()) > logoLongestSide)
        image = image.scaled(logoLongestSide, logoLongestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}
