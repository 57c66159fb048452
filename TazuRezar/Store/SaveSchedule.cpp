#include "Store/SaveSchedule.h"

#include <QPointer>

SaveSchedule::SaveSchedule(QObject *context, std::function<void()> write) : m_context(context), m_write(std::move(write))
{
}

// A save waiting in its sleep wakes inside cancel() and ends there: its frame goes with the
// schedule, whether or not an event loop runs after it. (A run still queued goes with the
// posted call when the context is destroyed.)
SaveSchedule::~SaveSchedule() { m_cancel.cancel(); }

void SaveSchedule::setTiming(Async::Clock &clock, Async::Sleeper &sleeper)
{
    m_clock = &clock;
    m_sleeper = &sleeper;
}

void SaveSchedule::schedule()
{
    m_pending = true;
    if (m_running)
        return;
    m_running = true;
    QMetaObject::invokeMethod(m_context, [this] { run(); }, Qt::QueuedConnection);
}

void SaveSchedule::written()
{
    m_pending = false;
    m_lastWrite = m_clock->now();
}

QCoro::Task<void> SaveSchedule::run()
{
    QPointer<QObject> context(m_context);
    const Async::CancellationToken cancel = m_cancel;
    while (m_pending) {
        const Async::TimePoint due = m_lastWrite ? *m_lastWrite + interval : m_clock->now();
        const auto wait = std::chrono::duration_cast<Async::Duration>(due - m_clock->now());
        if (wait.count() <= 0) {
            m_write();
            break;
        }
        Async::Sleeper &sleeper = *m_sleeper;
        co_await sleeper.sleep(wait, cancel, Async::Sleeper::Wake::atOnce);
        // Woken by the destructor: nothing but the locals may be touched.
        if (cancel.isCancelled() || !context)
            co_return;
    }
    m_running = false;
}
