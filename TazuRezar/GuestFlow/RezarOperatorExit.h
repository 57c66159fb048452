#pragma once
// The operator's way out of guest mode, without widgets: the PIN pad, the PIN as typed, its
// error, and the pad's lock after too many wrong PINs. The guest model owns it and leaves
// guest mode when it asks (`exitAsked`); the PIN sheet shows it and forwards the operator's
// keys to it.

#include "GuestFlow/RezarAssign.h"
#include "RezarCore/Async.h"

#include <QDateTime>
#include <QObject>
#include <QString>

class RezarOperatorExit : public QObject {
    Q_OBJECT

public:
    static constexpr int attemptsBeforeLock = 5;
    static constexpr int lockSeconds = 30;

    // The pad's state and the rules that need only it.
    struct State {
        bool askPIN = false;
        QString pin;
        QString pinError;
        int attempts = 0;
        QDateTime lockedUntil = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);

        bool lockedAt(const QDateTime &now) const { return now < lockedUntil; }
        // After a wrong PIN counted in `attempts`: the pad locks (and counts from 0 again).
        bool mustLock() const { return attempts >= attemptsBeforeLock; }
    };

    explicit RezarOperatorExit(Async::Clock &clock, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    bool askPIN() const { return m_state.askPIN; }
    QString pin() const { return m_state.pin; }
    QString pinError() const { return m_state.pinError; }
    int attempts() const { return m_state.attempts; }
    QDateTime lockedUntil() const { return m_state.lockedUntil; }

    // Whether the operator's settings ask for the PIN to leave guest mode.
    static bool requireKioskPIN();
    // Whether a PIN counts as stored (an unreadable stored PIN counts as stored).
    static bool pinStored();

    // The administration button: the PIN pad when a PIN is asked for and stored, else
    // straight out of guest mode.
    void open();
    // The PIN pad on screen (what `open` shows when a PIN guards the exit).
    void askForPIN();
    // The PIN as the operator typed it so far.
    void enterPIN(const QString &pin);
    // The pad's "Mở cài đặt": out of guest mode with the right PIN (or when none guards the
    // exit); a wrong one is counted, and the fifth locks the pad for 30 seconds; a PIN that
    // cannot be read back decides nothing and counts no attempt.
    void unlock();
    // The pad's "Quay lại": closed, the typed PIN and its error gone.
    void close();

Q_SIGNALS:
    void askPINChanged();
    void pinChanged();
    void pinErrorChanged();
    void attemptsChanged();
    void lockedUntilChanged();
    // The operator may leave guest mode now.
    void exitAsked();

private:
    void leave();

    Async::Clock &m_clock;
    State m_state;
};
