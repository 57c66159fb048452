#pragma once
// File helpers of the store: atomic writes, folder copies that never follow symbolic
// links, and the containment rule for folders that hang off the storage root's
// "Events/<event UUID>". Failures are thrown as CoreError with a Vietnamese sentence.

#include "RezarCore/Async.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <functional>

namespace StoreFiles {

// The operator text of a failure: a CoreError's sentence, else the exception's text.
QString describe(const std::exception &e);

// Reads a whole regular file of at most `maximumBytes` (a FIFO or a device is refused, so
// that reading never waits for a writer).
QByteArray readFile(const QString &path, qint64 maximumBytes);
// Removes, in `folder`, the temporary files that an interrupted atomic write of one of
// `names` left behind: the writer's own hidden names, nothing else.
void removeStaleTemporaries(const QString &folder, const QStringList &names);

// A folder held open, so that what is removed in it later is removed there even when its
// path has been replaced in the meantime (by a link, say). Move-only.
class HeldFolder {
public:
    HeldFolder() = default;
    // Opens root/<components…>; no component is followed when it is a symbolic link. An
    // invalid handle when the folder does not exist or cannot be opened.
    static HeldFolder open(const QString &root, const QStringList &components);
    HeldFolder(HeldFolder &&other) noexcept;
    HeldFolder &operator=(HeldFolder &&other) noexcept;
    ~HeldFolder();
    bool isOpen() const { return m_fd >= 0; }
    // The folder `name` inside this one, not followed when it is a symbolic link. Invalid
    // when it cannot be opened; `missing` tells whether that is because there is none.
    HeldFolder child(const QString &name, bool *missing = nullptr) const;
    // The names of the entries in the folder (no "." and "..").
    QStringList entryNames() const;
    // Removes the entry `name` with everything in it; symbolic links inside are removed,
    // never followed. True when nothing of it is left (also when there was none).
    bool removeEntry(const QString &name) const;

private:
    explicit HeldFolder(int fd) : m_fd(fd) {}
    int m_fd = -1;
};
// Writes through a temporary file in the same folder and renames it over `path`.
void writeAtomically(const QString &path, const QByteArray &bytes);
// Creates `path` with any missing parents; an existing folder is no error.
void makeFolder(const QString &path);
// Copies the file `source` into the existing folder `folder` under the first of the names
// `nameFor(0)`, `nameFor(1)`… that is free, and answers the copy's path. The source is
// opened without waiting and taken only when it is a regular file (a FIFO is refused at
// once, never waited for). The bytes go to a hidden temporary file in `folder` and are
// flushed to the disk; only the complete copy takes its name, and it never replaces a file
// (a name taken meanwhile moves on to the next one). On any failure, and when `cancel` is
// cancelled (then Async::Cancelled is thrown), nothing is left in `folder`.
QString copyIntoFolder(const QString &source, const QString &folder, const std::function<QString(int attempt)> &nameFor,
                       const Async::CancellationToken &cancel);
// Copies the folder `source` with everything in it to `target` (which must not exist yet).
// Symbolic links inside `source` are not followed and not copied.
void copyFolder(const QString &source, const QString &target);

// root/Events/<event UUID>.
QString eventFolder(const QString &root, const QUuid &eventID);
// Whether `path` is `root`/Events/<event UUID> or lies below it, written without "..",
// and none of its components below the storage root is a symbolic link.
bool liesInEventFolder(const QString &root, const QUuid &eventID, const QString &path);

// Whether `path` is root/Events or lies below it, where every event keeps its guests' files:
// as written, or once the symbolic links of its folder are followed (the file itself need
// not exist yet).
bool liesInEventsFolder(const QString &root, const QString &path);

// Whether `path` can be a session's own folder: a direct child of root/Events/<event UUID>
// (see liesInEventFolder) other than its two photo folders.
bool isSessionFolder(const QString &root, const QUuid &eventID, const QString &path);

} // namespace StoreFiles
