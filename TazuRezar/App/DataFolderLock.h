#pragma once
// One booth per data folder. Two copies of the program on the same folder would each hold
// the library in memory and save it over the other's changes, and fight over the Wi-Fi
// port; so the program takes a lock file in the data folder before the store is made and
// keeps it until it ends. A lock left by a copy that died (its process is gone) is taken
// over; a lock of a running copy is never treated as stale, however old it is. Copies on
// other data folders are not affected. The camera's own USB claim is a separate lock.

#include <QString>

#include <memory>

class QLockFile;

class DataFolderLock {
public:
    enum class State {
        held,          // this copy holds the folder
        busy,          // another running copy holds it: this copy must not open the library
        unavailable,   // no lock file can be made there (read-only folder, say): the store
                       // then reports its own save failures, and nothing can be overwritten
    };

    // The lock file inside the data folder.
    static QString lockPath(const QString &root);

    // Tries once, at once; makes the folder when it is missing.
    explicit DataFolderLock(const QString &root);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    State state() const { return m_state; }
    // What the operator is told when the folder is busy.
    QString refusal() const;
    // Tells the refusal on standard error and, when there is a display, in a box that waits
    // for the operator (never a box on the offscreen or minimal platforms).
    void tellRefusal() const;

private:
    QString m_root;
    std::unique_ptr<QLockFile> m_lock;
    State m_state = State::unavailable;
};
