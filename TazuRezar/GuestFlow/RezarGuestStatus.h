#pragma once
// What the guest screen tells the guest about its work, without widgets: whether a long task
// runs (`working`), the message banner, the progress line under it, and the handle of the
// running task. At most one long task runs at a time (capture, retake, import, finishing);
// its handle stays after it ends, so a later cancel reaches nothing.
// The guest model owns it; its tasks change it and the screens observe it.

#include "GuestFlow/RezarAssign.h"
#include "RezarCore/Async.h"

#include <QObject>
#include <QString>

#include <optional>

class RezarGuestStatus : public QObject {
    Q_OBJECT

public:
    // The handle of the running task: cancelling it wakes its waits.
    struct Operation {
        Async::CancellationToken token;
        QString kind;   // "capture", "retake", "import", "finish", "print"
    };

    explicit RezarGuestStatus(QObject *parent = nullptr) : QObject(parent) {}

    bool working() const { return m_working; }
    QString message() const { return m_message; }
    QString progressNote() const { return m_progressNote; }
    const std::optional<Operation> &operation() const { return m_operation; }

    // The running task cancelled (its handle stays), then a new one of `kind` is the operation.
    Operation startOperation(const QString &kind)
    {
        cancelOperation();
        return takeOverOperation(kind);
    }
    // A new task of `kind` becomes the operation; the one it replaces is not cancelled.
    Operation takeOverOperation(const QString &kind)
    {
        Operation operation;
        operation.kind = kind;
        m_operation = operation;
        Q_EMIT operationChanged();
        return operation;
    }
    void cancelOperation()
    {
        if (m_operation)
            m_operation->token.cancel();
    }

    // The engine's setters; the screens never call them (the surface check in CI holds them
    // to that) but the message banner's close button, which asks for `dismissMessage`.
    void setWorking(bool working) { rezarAssign(this, m_working, working, &RezarGuestStatus::workingChanged); }
    void setMessage(const QString &message) { rezarAssign(this, m_message, message, &RezarGuestStatus::messageChanged); }
    void setProgressNote(const QString &note) { rezarAssign(this, m_progressNote, note, &RezarGuestStatus::progressNoteChanged); }
    void dismissMessage() { setMessage({}); }

Q_SIGNALS:
    void workingChanged();
    void messageChanged();
    void progressNoteChanged();
    void operationChanged();

private:
    bool m_working = false;
    QString m_message;
    QString m_progressNote;
    std::optional<Operation> m_operation;
};
