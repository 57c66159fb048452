/*
 * Finds or makes the base folder, then at most one named level below it, and sends both through
 * the same make-then-verify step. mkdir accepts an entry that already exists, so the check on the
 * opened directory decides whether the path is used. The first failure ends the chain with an
 * empty result.
 */
#include "RezarCore/CameraPrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CameraPrivateFolder {
namespace {

void fail(std::string *error, const std::string &path, const char *why)
{
    if (error)
        *error = path + ": " + why;
}

// True when `path` is a directory of this user that nobody else can enter; a directory of
// ours with looser bits is tightened. Never follows a link at the last component.
bool privateDirectory(const std::string &path, std::string *error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(error, path, std::strerror(errno));
        return false;
    }
    // fstat and fchmod work on the open descriptor, so the directory that was checked is the one
    // tightened, even if the path is renamed meanwhile. Mode 0755 & 077 leaves 055 and is reset to
    // 0700.
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (!ok)
        fail(error, path, "not a directory");
    else if (st.st_uid != ::geteuid()) {
        fail(error, path, "owned by another user");
        ok = false;
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        fail(error, path, "cannot be made private");
        ok = false;
    }
    ::close(fd);
    return ok;
}

bool makePrivate(const std::string &path, std::string *error)
{
    // EEXIST covers a folder left by an earlier run, but also a foreign entry, hence the check
    // below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        fail(error, path, std::strerror(errno));
        return false;
    }
    return privateDirectory(path, error);
}

bool usableRuntimeDir(const char *dir)
{
    if (!dir || dir[0] != '/')
        return false;
    struct stat st {};
    // lstat looks at a link itself, so a link to a private directory is refused.
    return ::lstat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

std::optional<std::string> root(std::string *error)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base;
    if (usableRuntimeDir(runtime)) {
        base = std::string(runtime) + "/tazu-rezar";
    } else {
        base = "/tmp/tazu-rezar-" + std::to_string(::geteuid());
    }
    if (!makePrivate(base, error))
        return std::nullopt;
    return base;
}

std::optional<std::string> child(const std::string &parent, const std::string &name, std::string *error)
{
    // Each of these names would resolve to `parent` itself, above it, or more than one level down.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        fail(error, name, "not a folder name");
        return std::nullopt;
    }
    const std::string path = parent + "/" + name;
    if (!makePrivate(path, error))
        return std::nullopt;
    return path;
}

std::optional<std::string> folder(const std::string &name, std::string *error)
{
    const std::optional<std::string> base = root(error);
    if (!base)
        return std::nullopt;
    return child(*base, name, error);
}

} // namespace CameraPrivateFolder
