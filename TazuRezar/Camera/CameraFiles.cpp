/*
 * Replaces picture files through a temporary neighbour and reads camera files out of a folder
 * without following links. Both replace functions write the new content aside and rename it over
 * the destination, and they throw CoreError on failure. On the reading side, regularFiles gives
 * the candidate names and readRegularFile opens one of them; it checks the type again because the
 * entry may have changed since the listing.
 */
#include "Camera/CameraFiles.h"

#include "RezarCore/ModelsCore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(cameraFilesLog, "net.tazu.rezar.camera")

namespace CameraFiles {

namespace {

// Closes the descriptor on every return path; a negative value means the open failed and there is
// nothing to close.
struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

void replaceWithCopy(const QString &source, const QString &destination)
{
    const QFileInfo info(destination);
    // The temporary file must share the destination's folder, since rename cannot cross file
    // systems. The random part keeps two simultaneous copies apart.
    const QString temporary = info.dir().filePath(QStringLiteral(".") + info.fileName() + u'.'
                                                  + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                  + QStringLiteral(".tmp"));
    const bool copied = QFile::copy(source, temporary);
    if (!copied || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destination).constData()) != 0) {
        QFile::remove(temporary);
        throw CoreError::message(QStringLiteral("Không chép được ảnh gốc vào ") + destination);
    }
}

void replaceWithBytes(const QByteArray &bytes, const QString &destination)
{
    // QSaveFile puts its data in place only at commit; leaving early by the throw keeps the
    // earlier file.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw CoreError::message(QStringLiteral("Không chép được ảnh gốc vào ") + destination);
}

QStringList regularFiles(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    QStringList names;
    const QDir dir(canonical);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                             QDir::Name)) {
        // lstat describes a link itself rather than its target, so links fail the regular-file
        // test.
        struct stat info {};
        if (::lstat(QFile::encodeName(dir.filePath(name)).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
            names.append(name);
            continue;
        }
        qCWarning(cameraFilesLog) << "camera folder: ignored an entry that is not a regular file:" << name;
    }
    return names;
}

std::optional<QByteArray> readRegularFile(const QString &folder, const QString &name, qint64 maximumBytes)
{
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return std::nullopt;
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    Fd dir{::open(QFile::encodeName(canonical).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0)
        return std::nullopt;
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer. fstat then examines the
    // opened file itself, so swapping the name afterwards changes nothing.
    Fd file{::openat(dir.fd, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        qCWarning(cameraFilesLog) << "camera folder: refused to open" << name << "(not a regular file)";
        return std::nullopt;
    }
    if (info.st_size > maximumBytes)
        return std::nullopt;
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    // A read may return fewer bytes than asked or be interrupted by a signal, hence the loop. If
    // the file shrank, read returns 0 and truncate drops the unfilled tail.
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

} // namespace CameraFiles
