#pragma once
// Writing a whole file so that no reader ever sees half of it: the bytes go to a temporary
// file beside the target, are flushed to the disk, and the temporary file is renamed into
// place only when every byte was written and synced.

#include <QByteArray>
#include <QString>

#include <functional>

struct AtomicFileWrite {
    // cannotWrite also when the new file is in place but its folder could not be flushed to
    // the disk: the change may not survive a power cut, so the save counts as failed.
    enum Status { written, cannotCreate, cannotWrite };
    Status status = written;
    QString detail;   // the cause of a failure, in the operator's words where it is a common one

    explicit operator bool() const { return status == written; }
};

// Every write is checked (a full disk is seen before the rename) and so is the flush to the
// disk, the file's and then its folder's: a file the disk did not keep is a failure, not a
// success. The new file keeps the permission bits of a regular file it replaces. A symbolic
// link at `path` is replaced by the file; its target is never written.
AtomicFileWrite writeFileAtomically(const QString &path, const QByteArray &bytes);

// Makes `path` a second name of the regular file `existing` (a hard link), replacing what
// `path` was atomically (a link there is replaced, never followed). False, with nothing
// changed, when `existing` is no regular file or the file system has no hard links: the
// caller copies instead. Leaves no temporary behind, also when `path` already names the
// same file.
bool linkAtomically(const QString &existing, const QString &path);

// Whether `name` is a temporary file that writing `target` (a file name without folder)
// leaves behind when the process is killed before the rename.
bool isAtomicTemporaryOf(const QString &name, const QString &target);

// The operator's words for a system error number: no space left, quota, read-only disk…
QString describeFileError(int error);

// Faults injected into the writer by tests: called before each step with the step, it
// returns a system error number to fail that step with, or 0 to let it run.
namespace AtomicFileFaults {
enum class Step { write, sync, syncFolder };
using Injector = std::function<int(Step)>;
void set(Injector injector);   // an empty injector removes it
} // namespace AtomicFileFaults
