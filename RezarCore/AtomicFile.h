#pragma once
// Writing a whole file so that no reader ever sees half of it: the bytes go to a temporary
// file beside the target, which is renamed into place only when every byte was written.

#include <QByteArray>
#include <QString>

struct AtomicFileWrite {
    enum Status { written, cannotCreate, cannotWrite };
    Status status = written;
    QString detail;   // the system's description of a failure

    explicit operator bool() const { return status == written; }
};

// The file is written unbuffered, so a short write (a full disk) is seen before the rename:
// a buffered save can commit a cut-off file and report success.
AtomicFileWrite writeFileAtomically(const QString &path, const QByteArray &bytes);
