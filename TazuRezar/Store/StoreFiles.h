#pragma once
// File helpers of the store: atomic writes, folder copies that never follow symbolic
// links, and the containment rule for folders that hang off the storage root's
// "Events/<event UUID>". Failures are thrown as CoreError with a Vietnamese sentence.

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <exception>

namespace StoreFiles {

// The operator text of a failure: a CoreError's sentence, else the exception's text.
QString describe(const std::exception &e);

// Reads a whole file of at most `maximumBytes`.
QByteArray readFile(const QString &path, qint64 maximumBytes);
// Writes through a temporary file in the same folder and renames it over `path`.
void writeAtomically(const QString &path, const QByteArray &bytes);
// Creates `path` with any missing parents; an existing folder is no error.
void makeFolder(const QString &path);
// Copies the folder `source` with everything in it to `target` (which must not exist yet).
// Symbolic links inside `source` are not followed and not copied.
void copyFolder(const QString &source, const QString &target);

// root/Events/<event UUID>.
QString eventFolder(const QString &root, const QUuid &eventID);
// Whether `path` is `root`/Events/<event UUID> or lies below it, written without "..",
// and none of its components below the storage root is a symbolic link.
bool liesInEventFolder(const QString &root, const QUuid &eventID, const QString &path);

// Whether `path` can be a session's own folder: a direct child of root/Events/<event UUID>
// (see liesInEventFolder) other than its two photo folders.
bool isSessionFolder(const QString &root, const QUuid &eventID, const QString &path);

} // namespace StoreFiles
