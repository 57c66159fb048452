#pragma once
// SaveSchedule: when the store writes editor changes. The first change is written at the
// next turn of the event loop, later ones at most once per interval while changes keep
// coming, the last change always. It only times the writes; the writing is its owner's
// (`write`, called on the owner's thread).

#include "RezarCore/Async.h"

#include <QObject>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class SaveSchedule {
public:
    static constexpr Async::Duration interval{250};

    // `context` is the object on whose thread `write` runs; the schedule does nothing once
    // it is gone.
    SaveSchedule(QObject *context, std::function<void()> write);
    ~SaveSchedule();

    // Tests drive the schedule in virtual time.
    void setTiming(Async::Clock &clock, Async::Sleeper &sleeper);

    // A change waits to be written.
    void schedule();
    bool pending() const { return m_pending; }
    // A write took the pending changes: they are no longer pending, and the next write
    // waits one interval from now.
    void written();
    // That write failed: the changes are pending again. They are not retried on their own
    // (the disk may stay full for a while); the next change, the quit and the switch of
    // library try once more.
    void failed() { m_pending = true; }
    // The changes left were dealt with otherwise (another library was loaded).
    void drop() { m_pending = false; }

private:
    QCoro::Task<void> run();

    QObject *m_context;
    std::function<void()> m_write;
    Async::Clock *m_clock = &Async::systemClock();
    Async::Sleeper *m_sleeper = &Async::systemSleeper();
    bool m_pending = false;
    bool m_running = false;
    std::optional<Async::TimePoint> m_lastWrite;
    Async::CancellationToken m_cancel;
};
