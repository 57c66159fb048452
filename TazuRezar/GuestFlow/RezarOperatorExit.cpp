/*
 * Holds the state of the PIN pad and decides when the operator may leave guest mode. open() either
 * raises the pad or emits exitAsked at once. While the pad is up, enterPIN() stores what is typed
 * and unlock() gives the verdict. State changes go through rezarAssign together with the signal
 * that belongs to the field.
 */
#include "GuestFlow/RezarOperatorExit.h"

#include "RezarCore/ModelsCore.h"
#include "Store/Secrets.h"
#include "Store/UserDefaults.h"

RezarOperatorExit::RezarOperatorExit(Async::Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

bool RezarOperatorExit::requireKioskPIN() { return UserDefaults::requireKioskPIN(); }

bool RezarOperatorExit::pinStored()
{
    const Secrets::ReadResult stored = Secrets::read(Secrets::adminPIN);
    // An unreadable item counts as stored: the exit fails closed.
    return !stored.ok() || !stored.valueOrEmpty().isEmpty();
}

void RezarOperatorExit::open()
{
    if (requireKioskPIN() && pinStored())
        askForPIN();
    else
        Q_EMIT exitAsked();
}

void RezarOperatorExit::askForPIN() { rezarAssign(this, m_state.askPIN, true, &RezarOperatorExit::askPINChanged); }

void RezarOperatorExit::enterPIN(const QString &pin) { rezarAssign(this, m_state.pin, pin, &RezarOperatorExit::pinChanged); }

void RezarOperatorExit::close()
{
    rezarAssign(this, m_state.askPIN, false, &RezarOperatorExit::askPINChanged);
    enterPIN({});
    rezarAssign(this, m_state.pinError, QString(), &RezarOperatorExit::pinErrorChanged);
}

void RezarOperatorExit::leave()
{
    rezarAssign(this, m_state.askPIN, false, &RezarOperatorExit::askPINChanged);
    enterPIN({});
}

void RezarOperatorExit::unlock()
{
    // The setting and the stored PIN are read again here, since either may have changed while the
    // pad was open. With no PIN in force the exit is granted without a comparison.
    if (!requireKioskPIN() || !pinStored()) {
        leave();
        Q_EMIT exitAsked();
        return;
    }
    const QDateTime now = m_clock.currentDateTime();
    // While the pad is locked the typed PIN is neither compared nor counted.
    if (m_state.lockedAt(now)) {
        rezarAssign(this, m_state.pinError, QStringLiteral("Nhập sai nhiều lần. Hãy đợi 30 giây rồi thử lại."),
               &RezarOperatorExit::pinErrorChanged);
        return;
    }
    bool correct = false;
    try {
        correct = Secrets::checkPIN(m_state.pin);
    } catch (const CoreError &error) {
        // The stored PIN could not be read: no decision, no wrong attempt.
        rezarAssign(this, m_state.pinError, error.errorDescription(), &RezarOperatorExit::pinErrorChanged);
        return;
    }
    if (correct) {
        leave();
        rezarAssign(this, m_state.attempts, 0, &RezarOperatorExit::attemptsChanged);
        Q_EMIT exitAsked();
        return;
    }
    rezarAssign(this, m_state.attempts, m_state.attempts + 1, &RezarOperatorExit::attemptsChanged);
    enterPIN({});
    rezarAssign(this, m_state.pinError, QStringLiteral("PIN không đúng."), &RezarOperatorExit::pinErrorChanged);
    // A fifth miss at 10:00:00 locks the pad until 10:00:30, when lockedAt() turns false. The
    // count restarts at 0, so the next lock takes five more misses.
    if (m_state.mustLock()) {
        rezarAssign(this, m_state.lockedUntil, now.addSecs(lockSeconds), &RezarOperatorExit::lockedUntilChanged);
        rezarAssign(this, m_state.attempts, 0, &RezarOperatorExit::attemptsChanged);
    }
}
