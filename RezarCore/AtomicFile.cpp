#include "RezarCore/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

AtomicFileFaults::Injector &injector()
{
    static AtomicFileFaults::Injector current;
    return current;
}

int injected(AtomicFileFaults::Step step)
{
    return injector() ? injector()(step) : 0;
}

// Temporary files are "." + the target's name + ".tmp-" + six letters or digits.
const QString temporaryInfix = QStringLiteral(".tmp-");
constexpr int randomLength = 6;

QString randomSuffix()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < randomLength; ++i)
        suffix += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    return suffix;
}

bool writeAll(int fd, const QByteArray &bytes, int &error)
{
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        if ((error = injected(AtomicFileFaults::Step::write)) != 0)
            return false;
        const ssize_t n = ::write(fd, p, size_t(std::min<qint64>(left, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            error = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

namespace AtomicFileFaults {
void set(Injector replacement)
{
    injector() = std::move(replacement);
}
} // namespace AtomicFileFaults

QString describeFileError(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("ổ đĩa đã hết chỗ trống");
    case EDQUOT: return QStringLiteral("đã dùng hết hạn mức dung lượng (quota) của tài khoản");
    case EROFS: return QStringLiteral("ổ đĩa chỉ cho phép đọc");
    case EFBIG: return QStringLiteral("tệp vượt quá kích thước ổ đĩa cho phép");
    case EACCES:
    case EPERM: return QStringLiteral("không có quyền ghi vào thư mục");
    case EIO: return QStringLiteral("lỗi đọc ghi của ổ đĩa");
    case ENOENT: return QStringLiteral("thư mục không tồn tại");
    case EISDIR: return QStringLiteral("đã có một thư mục trùng tên");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool linkAtomically(const QString &existing, const QString &path)
{
    const QByteArray source = QFile::encodeName(existing);
    struct stat status {};
    if (::lstat(source.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    // Already a second name of the same file: nothing to do. (rename(2) of a link onto
    // another link of the same file does nothing at all and would leave the temporary.)
    struct stat present {};
    if (::lstat(target.constData(), &present) == 0 && present.st_dev == status.st_dev && present.st_ino == status.st_ino)
        return true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temporary =
            QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + temporaryInfix + randomSuffix());
        if (::link(source.constData(), temporary.constData()) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const int renamed = ::rename(temporary.constData(), target.constData());
        // After a rename that did nothing (the target became the same file meanwhile) the
        // temporary name is still there; after one that worked it is gone.
        ::unlink(temporary.constData());
        return renamed == 0;
    }
    return false;
}

bool isAtomicTemporaryOf(const QString &name, const QString &target)
{
    const QString prefix = QLatin1Char('.') + target + temporaryInfix;
    if (!name.startsWith(prefix) || name.size() != prefix.size() + randomLength)
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        if (!name[i].isLetterOrNumber() || name[i].unicode() > 0x7f)
            return false;
    }
    return true;
}

AtomicFileWrite writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName() + temporaryInfix + randomSuffix());
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return {AtomicFileWrite::cannotCreate, describeFileError(errno)};
    // The new file keeps the permission bits of the file it replaces (a 0600 or 0444
    // file stays so); a new file gets the usual ones.
    struct stat previous {};
    if (::lstat(target.constData(), &previous) == 0 && S_ISREG(previous.st_mode))
        ::fchmod(fd, previous.st_mode & 07777);

    auto failed = [&](int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return AtomicFileWrite{AtomicFileWrite::cannotWrite, describeFileError(error)};
    };
    int error = 0;
    if (!writeAll(fd, bytes, error))
        return failed(error);
    if ((error = injected(AtomicFileFaults::Step::sync)) != 0 || (::fdatasync(fd) != 0 && (error = errno) != 0))
        return failed(error);
    if (::close(fd) != 0) {
        error = errno;
        ::unlink(temporary.constData());
        return {AtomicFileWrite::cannotWrite, describeFileError(error)};
    }
    // rename() replaces a symbolic link at the target, never the file it points to.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        error = errno;
        ::unlink(temporary.constData());
        return {AtomicFileWrite::cannotWrite, describeFileError(error)};
    }
    // The new name reaches the disk with its folder; until it has, the save may be lost
    // with the next power cut, and that is a failure to report. (A file system that cannot
    // sync a folder at all says EINVAL: there is nothing more to be done there.)
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return {AtomicFileWrite::cannotWrite, describeFileError(errno)};
    error = injected(AtomicFileFaults::Step::syncFolder);
    if (error == 0 && ::fsync(dir) != 0 && errno != EINVAL)
        error = errno;
    ::close(dir);
    if (error != 0)
        return {AtomicFileWrite::cannotWrite, describeFileError(error)};
    return {};
}
