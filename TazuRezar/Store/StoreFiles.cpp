/*
 * Reads, writes, copies and removes files and folders, and decides whether a path belongs to an
 * event's part of the storage root. Reading, writing, copying and folder making throw a CoreError
 * with a sentence naming the path, while removals and path tests answer with a bool or stay
 * silent. HeldFolder works from an open descriptor instead of a path, so a folder reached once
 * stays the same folder even if its name is later moved or replaced by a link. The path tests
 * build on each other: a session folder must first lie in its event's folder, and both compare
 * absolute, cleaned paths below "Events".
 */
#include "Store/StoreFiles.h"

#include "RezarCore/AtomicFile.h"
#include "RezarCore/EventPhotoArchive.h"

#include "RezarCore/ModelsCoding.h"
#include "RezarCore/ModelsCore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StoreFiles {

namespace {

// `sentence` is UTF-8 with one %1 for the path. The detail is appended after that substitution, so
// a percent sign in it is left as it is.
[[noreturn]] void fail(const char *sentence, const QString &path, const QString &detail = {})
{
    QString text = QString::fromUtf8(sentence).arg(QDir::toNativeSeparators(path));
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QStringLiteral(")");
    throw CoreError::message(text);
}

// Takes the error as a value, since cleanup calls between the failure and this one may overwrite
// errno.
[[noreturn]] void failCopy(const QString &source, int error)
{
    fail("Không chép được tệp \"%1\".", source, describeFileError(error));
}

} // namespace

QString describe(const std::exception &e)
{
    // A CoreError carries its sentence in errorDescription(); other exceptions offer only what(),
    // read here as UTF-8.
    if (const auto *core = dynamic_cast<const CoreError *>(&e))
        return core->errorDescription();
    return QString::fromUtf8(e.what());
}

// Returns the whole file or throws; a file over `maximumBytes` is refused, never cut short.
QByteArray readFile(const QString &path, qint64 maximumBytes)
{
    // Opened without waiting (a FIFO would block the open itself), then refused unless it
    // is a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail("Không đọc được tệp \"%1\".", path, describeFileError(errno));
    QFile file;
    // Once this open succeeds the QFile owns the descriptor and closes it on every later throw;
    // until then it must be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail("Không đọc được tệp \"%1\".", path, file.errorString());
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        fail("Không đọc được tệp \"%1\".", path, QStringLiteral("không phải một tệp thông thường"));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Refuses by the reported size before anything is read into memory.
    if (qint64(status.st_size) > maximumBytes)
        fail("Tệp \"%1\" quá lớn.", path);
    // One byte more than allowed is asked for, because the file may grow after its size was taken.
    // With a limit of 100, a file now holding 150 bytes yields 101 and is refused below, where
    // reading just 100 would pass for a complete file.
    const QByteArray bytes = file.read(maximumBytes + 1);
    if (file.error() != QFileDevice::NoError)
        fail("Không đọc được tệp \"%1\".", path, file.errorString());
    if (bytes.size() > maximumBytes)
        fail("Tệp \"%1\" quá lớn.", path);
    return bytes;
}

// `names` are the file names of the atomic writer's targets. Looks at the folder itself, not its
// subfolders, and ignores a file that cannot be removed.
void removeStaleTemporaries(const QString &folder, const QStringList &names)
{
    // Only the writer's own hidden temporaries: any other name may be the operator's own
    // file ("library.json.backup", say).
    const QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // QDir::Files also lists links that point to files, so they are sorted out here.
        if (entry.isSymLink() || !entry.isFile())
            continue;
        const QString name = entry.fileName();
        if (std::any_of(names.cbegin(), names.cend(), [&](const QString &target) { return isAtomicTemporaryOf(name, target); }))
            QFile::remove(entry.filePath());
    }
}

namespace {

// Removes `name` in the folder `parent` with everything in it, following no link.
bool removeTree(int parent, const QByteArray &name)
{
    // Opening relative to the parent's descriptor keeps the walk inside the tree even if a folder
    // above is renamed meanwhile. A plain file or a link fails this open and is unlinked below as
    // a single entry.
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Something already gone counts as removed, here and after each unlink.
        if (errno == ENOENT)
            return true;
        if (errno != ENOTDIR && errno != ELOOP)
            return false;
        return ::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT;   // a file or a link
    }
    // From here the stream owns the descriptor, and closedir closes both.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // The names are gathered before anything is deleted, since changing a folder while readdir
    // walks it may skip entries.
    QList<QByteArray> children;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            children.append(QByteArray(entry->d_name));
    }
    bool removed = true;
    // The recursive call stands before `&& removed` so that it still runs after an earlier
    // failure: one stubborn child does not spare its siblings, yet the result stays false.
    for (const QByteArray &child : std::as_const(children))
        removed = removeTree(::dirfd(dir), child) && removed;
    ::closedir(dir);
    return (::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT) && removed;
}

} // namespace

// Steps down from `root` one component at a time. The root itself may be reached through a link,
// but a component that is a link ends the walk. On any failure the result holds -1, which the
// other methods answer with nothing or false.
HeldFolder HeldFolder::open(const QString &root, const QStringList &components)
{
    int fd = ::open(QFile::encodeName(QDir::cleanPath(QFileInfo(root).absoluteFilePath())).constData(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QString &component : components) {
        if (fd < 0)
            break;
        // The next folder is opened before its parent is closed, because the parent's descriptor
        // is what the name is looked up in.
        const int next = ::openat(fd, QFile::encodeName(component).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return HeldFolder(fd);
}

// The source is left at -1, so exactly one object closes the descriptor.
HeldFolder::HeldFolder(HeldFolder &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept
{
    // Without this test a move onto itself would close the descriptor and then keep its number.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

HeldFolder::~HeldFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// `missing` becomes true only when no such name exists. A refused name, a file, a link or a denied
// folder leaves it false, so the caller can tell an absent folder from one that could not be
// opened.
HeldFolder HeldFolder::child(const QString &name, bool *missing) const
{
    if (missing)
        *missing = false;
    // A slash or ".." would lead out of the held folder.
    if (m_fd < 0 || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QStringLiteral(".")
        || name == QStringLiteral(".."))
        return HeldFolder();
    const int fd = ::openat(m_fd, QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && missing)
        *missing = errno == ENOENT;
    return HeldFolder(fd);
}

// Gives names only, without "." and "..", in the order the file system lists them. An unreadable
// folder gives an empty list, just like an empty one.
QStringList HeldFolder::entryNames() const
{
    QStringList names;
    if (m_fd < 0)
        return names;
    // A listing of its own: the held descriptor keeps its place.
    const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

// Removes a file, a link or a whole folder tree. True also when the name did not exist; false may
// leave part of a tree behind.
bool HeldFolder::removeEntry(const QString &name) const
{
    if (m_fd < 0 || name.isEmpty() || name.contains(QLatin1Char('/')) || name == QStringLiteral(".")
        || name == QStringLiteral(".."))
        return false;
    return removeTree(m_fd, QFile::encodeName(name));
}

// Turns the writer's result into an exception, so callers need not check one.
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
    // The folder is looked at again after mkpath, so a return means that it is there.
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        fail("Không tạo được thư mục \"%1\".", path);
}

// Copies into a hidden temporary in the target folder, flushes it, and only then gives it a name,
// so a half-written copy never shows under its final name. `nameFor` is asked with 0, 1, 2 and so
// on until a name is free, so it must vary with the attempt. Returns the path of the copy.
QString copyIntoFolder(const QString &source, const QString &folder, const std::function<QString(int attempt)> &nameFor,
                       const Async::CancellationToken &cancel)
{
    struct Descriptor {
        int fd = -1;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever.
    const Descriptor in{::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0)
        fail("Không chép được tệp \"%1\".", source, describeFileError(errno));
    struct stat status {};
    if (::fstat(in.fd, &status) != 0 || !S_ISREG(status.st_mode))
        fail("Không chép được tệp \"%1\".", source, QStringLiteral("không phải một tệp thông thường"));
    ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);

    const QByteArray dir = QFile::encodeName(QDir::cleanPath(folder));
    QByteArray temporary;
    Descriptor out;
    // O_EXCL makes sure the temporary is a new file; a name already taken gets a fresh UUID, and
    // any other error ends the loop with errno kept for the message.
    for (int attempt = 0; attempt < 100 && out.fd < 0; ++attempt) {
        temporary = dir + "/.copy-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + ".part";
        out.fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (out.fd < 0 && errno != EEXIST)
            break;
    }
    if (out.fd < 0)
        fail("Không chép được tệp \"%1\".", source, describeFileError(errno));
    // Runs on every exit from here, cancellation included. After a successful link it drops the
    // second name of the same file, leaving just the final one.
    auto discard = qScopeGuard([&] { ::unlink(temporary.constData()); });
    // The new name reaches the disk with its folder (where the file system can say so).
    const auto named = [&dir](const QByteArray &target) {
        const int folderFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0) {
            ::fsync(folderFd);
            ::close(folderFd);
        }
        return QFile::decodeName(target);
    };

    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        // Asked once per block of at most 1 MiB, so a long copy can be stopped midway.
        cancel.throwIfCancelled();
        const ssize_t n = ::read(in.fd, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failCopy(source, errno);
        if (n == 0)
            break;
        // write may take less than it was given: of 1048576 bytes it may store 4096, and the next
        // round goes on from there.
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::write(out.fd, buffer.constData() + done, size_t(n - done));
            if (written < 0 && errno == EINTR)
                continue;
            // A write of zero bytes sets no errno and would repeat without end, so it is reported
            // as a full disk.
            if (written <= 0)
                failCopy(source, written < 0 ? errno : ENOSPC);
            done += written;
        }
    }
    // The contents must be on disk before the name appears, or a power loss could leave a named
    // but incomplete file.
    if (::fdatasync(out.fd) != 0)
        failCopy(source, errno);
    // close can still report a failed write. The field is reset before the throw, so that the
    // destructor does not close the same number twice.
    const int closing = ::close(out.fd);
    out.fd = -1;
    if (closing != 0)
        failCopy(source, errno);

    // The copy takes a free name: link(2) never replaces an existing file. A file system
    // without hard links gets the name reserved exclusively first and the copy moved onto
    // that reservation.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString name = nameFor(attempt);
        const QByteArray target = dir + '/' + QFile::encodeName(name);
        if (::link(temporary.constData(), target.constData()) == 0)
            return named(target);
        if (errno == EEXIST)
            continue;
        // These three errors are taken to mean that hard links are not available here; anything
        // else is a real failure.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
            failCopy(source, errno);
        const int reserved = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (reserved < 0 && errno == EEXIST)
            continue;
        if (reserved < 0)
            failCopy(source, errno);
        ::close(reserved);
        if (::rename(temporary.constData(), target.constData()) != 0) {
            // Saved first, since the unlink that gives up the reservation may change errno.
            const int error = errno;
            ::unlink(target.constData());
            failCopy(source, error);
        }
        // The rename consumed the temporary's name, so there is nothing left to discard.
        discard.dismiss();
        return named(target);
    }
    failCopy(source, EEXIST);
}

// Copies the tree by calling itself for each subfolder. The target must not exist yet, so nothing
// is merged or overwritten; links and special files are left out.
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

// Only builds the path: nothing is created, and a relative root stays relative.
QString eventFolder(const QString &root, const QUuid &eventID)
{
    return QDir::cleanPath(root) + QStringLiteral("/Events/") + uuidText(eventID);
}

// True for the event's folder itself and anything below it. The path need not exist, since a
// missing component is no link.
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
    // The slash matters: for a base ending in "/Events/ab", a path under "/Events/abc" shares the
    // prefix but is another folder.
    if (cleanPath != base && !cleanPath.startsWith(base + QLatin1Char('/')))
        return false;
    // No component below the storage root may be a symbolic link.
    QString walked = cleanRoot;
    // With root "/data" and path "/data/Events/x/a.jpg", mid(6) leaves "Events/x/a.jpg", and the
    // loop tests "/data/Events", then "/data/Events/x", then the file. The root itself is not
    // tested.
    const QStringList below = cleanPath.mid(cleanRoot.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &component : below) {
        walked += QLatin1Char('/') + component;
        if (QFileInfo(walked).isSymLink())
            return false;
    }
    return true;
}

// The wider test: any event counts, and a path that reaches the events folder through a link
// counts too. Dots are resolved here instead of refused.
bool liesInEventsFolder(const QString &root, const QString &path)
{
    if (path.isEmpty() || root.isEmpty())
        return false;
    const auto inside = [](const QString &candidate, const QString &folder) {
        return !candidate.isEmpty() && !folder.isEmpty()
               && (candidate == folder || candidate.startsWith(folder + QLatin1Char('/')));
    };
    const QString events = QDir::cleanPath(QFileInfo(root).absoluteFilePath()) + QStringLiteral("/Events");
    const QFileInfo file(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (inside(file.absoluteFilePath(), events))
        return true;
    // Through links: the real folder the name would be created in, against the real events
    // folder. Walks up to the nearest folder that exists.
    const QString realEvents = QFileInfo(events).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist, and then no link can lead into
    // it.
    if (realEvents.isEmpty())
        return false;
    QString rest = file.fileName();
    QFileInfo folder(file.absolutePath());
    // If "/link" points to "/data/Events" and the path is "/link/new/a.jpg" with "new" missing,
    // `rest` grows from "a.jpg" to "new/a.jpg" and `folder` becomes "/link". Resolved and joined,
    // that gives "/data/Events/new/a.jpg", which is inside.
    while (!folder.exists() && !folder.isRoot()) {
        rest = folder.fileName() + QLatin1Char('/') + rest;
        folder = QFileInfo(folder.absolutePath());
    }
    const QString realFolder = folder.canonicalFilePath();
    if (realFolder.isEmpty())
        return false;
    return inside(QDir::cleanPath(realFolder + QLatin1Char('/') + rest), realEvents);
}

// Accepts just the direct children of the event's folder, except its two photo folders. The
// event's folder itself fails because its parent is "Events", and anything deeper fails the same
// comparison. Goes by the path alone and does not check that a folder is there.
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
