/*
 * Saves one live beauty rendering to disk when a request file asks for it. The request is a JSON
 * file named after this process in a private runtime folder; claim() tests it against the current
 * faces, takes it by renaming, and returns an object bound to the requested output directory. The
 * callback from trace() then gathers intermediate images in m_stages, and finish() writes them
 * with the raw and final pictures, the preset and a JSON summary. So the order is claim, trace
 * while rendering, then finish.
 */
#include "Beauty/LiveBeautyProof.h"

#include "Imaging/Imaging.h"
#include "RezarCore/ModelsCoding.h"
#include "RezarCore/ModelsCore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 maximumRequestBytes = 64 * 1024;

// The content of a request file, or none when it is not a regular file of a sane size or
// cannot be read. Links are not followed.
std::optional<QByteArray> readRequest(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from hanging if the name turns out to be a FIFO with no writer.
    // The checks below use fstat on this descriptor, so they describe the very file that is read.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maximumRequestBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, n);
        // The size is tested again because the file can grow after fstat. Exactly 65536 bytes (16
        // full buffers) still pass; one byte more refuses the request.
        if (data.size() > maximumRequestBytes) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return data;
}

// Valid JSON whose top level is not an object, such as [1], is refused just like malformed or
// empty input.
std::optional<QJsonObject> parse(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Makes `path` (absolute) with every missing folder; the folders made here get mode 0700 and
// the last one is opened without following a link. False when it cannot be made.
bool makePrivateFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        // For /a/b this tries /a, then /a/b. EEXIST counts as success, so folders already there
        // keep their mode; it also lets a plain file through, which the O_DIRECTORY open below
        // catches for the last part.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    const int fd = ::open(QFile::encodeName(clean).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// QSaveFile writes to a temporary file and renames it on commit, so a reader finds either the old
// content or the whole new one. A failure at any step throws, which finish() turns into error.txt.
void writeAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw CoreError::message(QStringLiteral("Không ghi được tệp ") + QFileInfo(path).fileName() + QStringLiteral("."));
}

QJsonArray pairs(const QList<QPointF> &points)
{
    QJsonArray out;
    for (const QPointF &p : points)
        out.append(QJsonArray{p.x(), p.y()});
    return out;
}

} // namespace

QString appVersionShort()
{
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? QStringLiteral("dev") : v;
}

QString LiveBeautyProof::requestFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    const QString folder = runtime + QStringLiteral("/TazuRezar");
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // mkdir also accepts a folder that was already there, so what stands at the path is checked: a
    // real directory, not a link, owned by this user, with no group or other permission bits. Mode
    // 0700 passes; 0750 leaves 050 and gives an empty result.
    struct stat st{};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0)
        return {};
    return folder;
}

// Returns a plain file path, not a URL, or an empty string when the folder is refused. The process
// id lets several running instances each have their own request: process 4242 looks for
// tazu-beauty-4242.request.json.
QString LiveBeautyProof::requestURL()
{
    const QString folder = requestFolder();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/tazu-beauty-") + QString::number(QCoreApplication::applicationPid())
           + QStringLiteral(".request.json");
}

// Returns null when there is nothing to do. Until the rename, every early return leaves the
// request file in place, so a later call with other faces can still satisfy it.
std::unique_ptr<LiveBeautyProof> LiveBeautyProof::claim(const QList<BeautyFace> &faces)
{
    const QString path = requestURL();
    if (path.isEmpty())
        return nullptr;
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return nullptr; // no request: the usual case
    if (!S_ISREG(st.st_mode))
        return nullptr; // a link or anything but a plain file is refused
    const auto data = readRequest(path);
    if (!data)
        return nullptr;
    const auto request = parse(*data);
    if (!request)
        return nullptr;
    // Only a JSON true counts; 1 or "true" is treated as false.
    const bool requireOpenMouth = request->value(QLatin1String("requireOpenMouth")).isBool()
                                  && request->value(QLatin1String("requireOpenMouth")).toBool();
    if (requireOpenMouth && std::none_of(faces.begin(), faces.end(), [](const BeautyFace &f) { return f.mouthOpen(); }))
        return nullptr;
    const QJsonValue minimum = request->value(QLatin1String("minimumFaceWidth"));
    if (minimum.isDouble()) {
        const double m = minimum.toDouble();
        // One face must meet both conditions. With a minimum of 200 and an open mouth required, a
        // closed face 300 wide beside an open one 100 wide does not match.
        const bool found = std::any_of(faces.begin(), faces.end(), [&](const BeautyFace &f) {
            return f.bounds.width() >= m && (!requireOpenMouth || f.mouthOpen());
        });
        if (!found)
            return nullptr;
    }
    const QString claimed = path + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The rename takes the request: if two callers race for it, the second finds the old name gone
    // and gets null. The random suffix keeps the new name from colliding with another claim.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(claimed).constData()) != 0)
        return nullptr;
    std::unique_ptr<LiveBeautyProof> proof;
    // The file may have been replaced between the first read and the rename, so the directory
    // comes from the claimed copy. From here the request is used up: the copy is unlinked even if
    // it is unreadable or its directory is not absolute or cannot be made.
    if (const auto again = readRequest(claimed)) {
        if (const auto object = parse(*again)) {
            const QJsonValue dir = object->value(QLatin1String("directory"));
            if (dir.isString() && dir.toString().startsWith(QLatin1Char('/')) && makePrivateFolder(dir.toString()))
                proof = std::make_unique<LiveBeautyProof>(QDir::cleanPath(dir.toString()));
        }
    }
    ::unlink(QFile::encodeName(claimed).constData());
    return proof;
}

BeautyEngine::Trace LiveBeautyProof::trace()
{
    // The callback holds a bare this, so the object must outlive every use of it. Each label later
    // becomes a file name in finish().
    return [this](const QString &label, const QImage &image) { m_stages.append({label, image}); };
}

void LiveBeautyProof::finish(const QImage &raw, const QImage &rendered, const ColorPreset &preset,
                             const QList<BeautyFace> &faces)
{
    const QDir dir(m_directory);
    try {
        Imaging::savePNG(raw, dir.filePath(QStringLiteral("raw.png")));
        Imaging::savePNG(rendered, dir.filePath(QStringLiteral("display.png")));
        writeAtomically(dir.filePath(QStringLiteral("preset.json")), encodeJson(preset));
        for (const auto &[label, image] : m_stages) {
            // Cuts each stage from its top left corner to the size of the raw picture, so a larger
            // working image loses its extra right and bottom edge. A null stage stays null and is
            // skipped.
            const QImage stage = image.copy(0, 0, raw.width(), raw.height());
            if (stage.isNull())
                continue;
            Imaging::savePNG(stage, dir.filePath(label + QStringLiteral(".png")));
        }
        QJsonArray faceList;
        for (const BeautyFace &f : faces) {
            QJsonObject o;
            o.insert(QStringLiteral("mouthOpen"), f.mouthOpen());
            o.insert(QStringLiteral("bounds"),
                     QJsonArray{f.bounds.x(), f.bounds.y(), f.bounds.width(), f.bounds.height()});
            o.insert(QStringLiteral("innerLips"), pairs(f.innerLips));
            o.insert(QStringLiteral("outerLips"), pairs(f.outerLips));
            faceList.append(o);
        }
        QJsonObject summary;
        summary.insert(QStringLiteral("pid"), qint64(QCoreApplication::applicationPid()));
        summary.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        summary.insert(QStringLiteral("version"), appVersionShort());
        summary.insert(QStringLiteral("source"),
                       QSettings(QStringLiteral("net.tazu"), QStringLiteral("TazuRezar"))
                           .value(QStringLiteral("tazu.camera.source"))
                           .toString());
        // This platform has no system video effects: they are never on.
        summary.insert(QStringLiteral("studioLight"), false);
        summary.insert(QStringLiteral("portraitEffect"), false);
        summary.insert(QStringLiteral("faces"), faceList);
        // Written last, so in a fresh directory its presence means that the steps before it went
        // through without throwing.
        writeAtomically(dir.filePath(QStringLiteral("complete.json")), QJsonDocument(summary).toJson(QJsonDocument::Indented));
    } catch (const std::exception &e) {
        // Failures stop here and are not passed to the caller; the reason goes to error.txt, with
        // the CoreError description preferred over what(). Files written before the failure stay.
        QString text = QString::fromUtf8(e.what());
        if (const auto *core = dynamic_cast<const CoreError *>(&e))
            text = core->errorDescription();
        QFile error(dir.filePath(QStringLiteral("error.txt")));
        if (error.open(QIODevice::WriteOnly | QIODevice::Truncate))
            error.write(text.toUtf8());
    }
}
