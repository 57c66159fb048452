#include "Store/StoreFiles.h"

#include "RezarCore/AtomicFile.h"
#include "RezarCore/EventPhotoArchive.h"

#include "RezarCore/ModelsCoding.h"
#include "RezarCore/ModelsCore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace StoreFiles {

namespace {

[[noreturn]] void fail(const char *sentence, const QString &path, const QString &detail = {})
{
    QString text = QString::fromUtf8(sentence).arg(QDir::toNativeSeparators(path));
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QStringLiteral(")");
    throw CoreError::message(text);
}

} // namespace

QString describe(const std::exception &e)
{
    if (const auto *core = dynamic_cast<const CoreError *>(&e))
        return core->errorDescription();
    return QString::fromUtf8(e.what());
}

QByteArray readFile(const QString &path, qint64 maximumBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("Không đọc được tệp \"%1\".", path, file.errorString());
    if (file.size() > maximumBytes)
        fail("Tệp \"%1\" quá lớn.", path);
    const QByteArray bytes = file.read(maximumBytes + 1);
    if (file.error() != QFileDevice::NoError)
        fail("Không đọc được tệp \"%1\".", path, file.errorString());
    if (bytes.size() > maximumBytes)
        fail("Tệp \"%1\" quá lớn.", path);
    return bytes;
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    const AtomicFileWrite result = writeFileAtomically(path, bytes);
    if (!result)
        fail("Không ghi được tệp \"%1\".", path, result.detail);
}

void makeFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        fail("Không tạo được thư mục \"%1\".", path);
}

void copyFolder(const QString &source, const QString &target)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isDir() || sourceInfo.isSymLink())
        fail("Không tìm thấy thư mục \"%1\".", source);
    if (QFileInfo::exists(target))
        fail("Thư mục \"%1\" đã tồn tại.", target);
    makeFolder(target);
    const QDir sourceDir(source);
    QDirIterator it(source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.isSymLink())
            continue;
        const QString destination = target + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            copyFolder(entry.filePath(), destination);
        } else if (entry.isFile()) {
            if (!QFile::copy(entry.filePath(), destination))
                fail("Không chép được tệp \"%1\".", entry.filePath());
        }
    }
}

QString eventFolder(const QString &root, const QUuid &eventID)
{
    return QDir::cleanPath(root) + QStringLiteral("/Events/") + uuidText(eventID);
}

bool liesInEventFolder(const QString &root, const QUuid &eventID, const QString &path)
{
    if (path.isEmpty() || root.isEmpty() || eventID.isNull())
        return false;
    const QString cleanRoot = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString base = cleanRoot + QStringLiteral("/Events/") + uuidText(eventID);
    // The path as stored must already be the plain form: ".." or "." would let a stored
    // path step out after it passes a prefix test.
    const QStringList parts = QDir::fromNativeSeparators(path).split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part == QStringLiteral("..") || part == QStringLiteral("."))
            return false;
    }
    const QString cleanPath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (cleanPath != base && !cleanPath.startsWith(base + QLatin1Char('/')))
        return false;
    // No component below the storage root may be a symbolic link.
    QString walked = cleanRoot;
    const QStringList below = cleanPath.mid(cleanRoot.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &component : below) {
        walked += QLatin1Char('/') + component;
        if (QFileInfo(walked).isSymLink())
            return false;
    }
    return true;
}

bool isSessionFolder(const QString &root, const QUuid &eventID, const QString &path)
{
    if (!liesInEventFolder(root, eventID, path))
        return false;
    const QString base = QDir::cleanPath(QFileInfo(root).absoluteFilePath()) + QStringLiteral("/Events/") + uuidText(eventID);
    const QFileInfo folder(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (folder.absolutePath() != base)
        return false;
    const EventPhotoFolders photoFolders(base);
    return folder.absoluteFilePath() != photoFolders.framed() && folder.absoluteFilePath() != photoFolders.unframed();
}

} // namespace StoreFiles
