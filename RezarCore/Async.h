#pragma once
// The booth's async runtime: serial work queues, cancellation, generations, and time that
// tests can drive by hand.
//
// Who owns what across a suspension:
// - Coroutines (QCoro::Task) run on the thread that started them — the GUI thread for every
//   controller. When a coroutine is suspended, its controller may change underneath it: before
//   touching state after a co_await, it checks that its generation is still current (or its
//   token not cancelled). A stale resume publishes nothing and returns.
// - A coroutine captures its QObject owner as a QPointer (or relies on deleteLater, which
//   never runs while the coroutine is executing) and checks it after each resume; references
//   to locals stay valid, references to members of other objects do not. A lambda coroutine
//   keeps its captures in the lambda object, not in its frame: never call a capturing lambda
//   coroutine as a temporary (`[&]() -> QCoro::Task<> {…}()` dangles at its first suspension);
//   name the lambda, or pass what it needs as parameters. GCC 12 may destroy a temporary
//   awaiter that holds a lambda twice: give such awaiters a name before co_await.
// - Work handed to a SerialQueue owns its inputs by value (a QImage copy shares pixels
//   cheaply); results come back by value on the awaiting thread. A queue job never touches
//   GUI objects.
// - A CancellationToken is shared by copying it; cancel() may be called from any thread.
// - Cancelled is the one error that ends a task silently: it is thrown by throwIfCancelled()
//   and by awaiting a queue job that was dropped (cancelPending, queue destroyed). Task bodies
//   that can be cancelled catch it at their top and return.
// - Time comes from a Clock and waits from a Sleeper, both injected; VirtualTime is both,
//   for tests, and moves only when advance() is called.

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace Async {

using Duration = std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// The error a cancelled task ends on; callers end on it silently.
class Cancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// Runs `fn` on the thread of `context` through its event loop. Safe from any thread;
// does nothing when `context` is null.
void postTo(QObject *context, std::function<void()> fn);

class CancellationToken {
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;
    void throwIfCancelled() const;

    // Runs `fn` once when the token is cancelled, on the cancelling thread (at once when it
    // already is). Callbacks run one after another outside the token's lock; keep them short
    // (post, notify, or a wake at once, see Sleeper::Wake). After removeCallback returns, the
    // callback is neither running nor will it run, except when it is called by that very
    // callback (or by what it runs) on the cancelling thread: then it returns at once.
    quint64 onCancel(std::function<void()> fn) const;
    void removeCallback(quint64 id) const;

private:
    struct State;
    std::shared_ptr<State> d;
};

// A counter that invalidates the results of work started before the last advance().
class Generation {
public:
    quint64 advance() { return m_value.fetch_add(1, std::memory_order_acq_rel) + 1; }
    quint64 current() const { return m_value.load(std::memory_order_acquire); }
    bool isCurrent(quint64 value) const { return current() == value; }

private:
    std::atomic<quint64> m_value{0};
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    virtual QDateTime currentDateTime() const = 0;
};

class Sleeper {
public:
    // How a sleep ends when its token is cancelled.
    // - soon: the resume is posted to the awaiting thread's event loop.
    // - atOnce: a cancel on the awaiting thread resumes the coroutine inside cancel() (a cancel
    //   from another thread is posted as with `soon`). For an owner that cancels in its
    //   destructor, so that the waiting coroutine ends and its frame is freed with the owner
    //   even when no event loop runs after it. The coroutine then runs inside that destructor:
    //   after the wake it checks its token first and touches nothing but its locals.
    enum class Wake { soon, atOnce };

    virtual ~Sleeper() = default;
    // Resumes the awaiting coroutine on its own thread after `duration`, or when `token` is
    // cancelled (see Wake), whichever comes first. Never throws: the caller checks its token
    // after.
    virtual QCoro::Task<void> sleep(Duration duration, CancellationToken token = {}, Wake onCancel = Wake::soon) = 0;
};

Clock &systemClock();
Sleeper &systemSleeper();

// Test time: stands still until advance() moves it. Sleeping and advancing happen on one
// thread; the time itself may be read from any.
class VirtualTime final : public Clock, public Sleeper {
public:
    explicit VirtualTime(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~VirtualTime() override;

    TimePoint now() const override;
    QDateTime currentDateTime() const override;
    QCoro::Task<void> sleep(Duration duration, CancellationToken token = {}, Wake onCancel = Wake::soon) override;

    // Moves time forward by `step`. Every sleeper that falls due is resumed at its own
    // deadline, earliest first (ties in the order they began), so a sleep begun by a resumed
    // coroutine inside the step is resumed within it too. Posted events (queued resumes,
    // cancellation wake-ups) are processed after each resume and at the end.
    void advance(Duration step);
    // Runs posted events without moving time.
    void settle();

    int sleeperCount() const;
    // Time until the earliest sleeper is due; nullopt when none sleeps.
    std::optional<Duration> nextDue() const;
    // Readable from any thread (queue jobs read the clock); moved only by advance().
    Duration elapsed() const { return Duration(m_elapsed.load(std::memory_order_acquire)); }

private:
    struct Waiter;
    std::atomic<Duration::rep> m_elapsed{0};
    quint64 m_order = 0;
    std::vector<std::shared_ptr<Waiter>> m_waiters;
    QDateTime m_start;
};

// One worker thread that runs jobs one at a time, in the order they were posted. The thread
// carries the queue's label as its name.
class SerialQueue {
    struct Job {
        std::function<void()> run;    // on the worker
        std::function<void()> drop;   // instead of run, when the job is cancelled before it starts
    };

public:
    explicit SerialQueue(QString label);
    // Drops the jobs that have not started, waits for the running one, and ends the thread.
    // A queue is never destroyed by one of its own jobs.
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const QString &label() const { return m_label; }
    // True on the queue's own worker thread.
    bool isCurrent() const;

    void post(std::function<void()> job);
    // Drops every job that has not started; awaited ones end with Cancelled.
    void cancelPending();
    // Blocks the caller until every job posted before the call has run or been dropped.
    void drain();

    // co_await queue.run(fn): runs fn on the queue, resumes the awaiting coroutine on its own
    // thread with fn's result (or its exception; Cancelled when the job was dropped).
    template <typename F>
    auto run(F &&fn);

private:
    template <typename R>
    struct RunState;
    template <typename R>
    class RunAwaiter;

    void enqueue(Job job);
    void loop();

    QString m_label;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

// Process-wide workers (a decoding pool, a model loader, a service thread) are not left
// to the destruction of static objects after main returns, where they would still run
// while what they use is torn down. Whoever makes one registers how it is stopped (queued
// work dropped, running work cancelled or awaited); the stops run while the application
// object is destroyed, before main returns. Workers that use others stop first, newest
// first; then Qt's global pool is awaited; then the shared workers everybody uses (the
// imaging pool), so that nothing finishing on a first-stage worker finds them stopped.
enum class ExitStage { users, shared };
void stopAtExit(std::function<void()> stop, ExitStage stage = ExitStage::users);
// Runs every registered stop now (the application's destruction calls it; a stop may run
// again later and then finds nothing to do).
void stopProcessWorkers();

namespace detail {
// A QObject created on the awaiting thread, deleted there after the one resume it carries.
QObject *makeResumeAnchor();
void resumeOnAnchor(QObject *anchor, std::coroutine_handle<> handle);
}   // namespace detail

template <typename R>
struct SerialQueue::RunState {
    std::function<R()> fn;
    std::coroutine_handle<> handle;
    QObject *anchor = nullptr;
    std::exception_ptr error;
    bool dropped = false;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
};

template <typename R>
class SerialQueue::RunAwaiter {
public:
    RunAwaiter(SerialQueue &queue, std::function<R()> fn) : m_queue(queue), m_state(std::make_shared<RunState<R>>())
    {
        m_state->fn = std::move(fn);
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto state = m_state;
        state->handle = handle;
        state->anchor = detail::makeResumeAnchor();
        Job job;
        job.run = [state] {
            try {
                if constexpr (std::is_void_v<R>) {
                    state->fn();
                    state->value = true;
                } else {
                    state->value.emplace(state->fn());
                }
            } catch (...) {
                state->error = std::current_exception();
            }
            detail::resumeOnAnchor(state->anchor, state->handle);
        };
        job.drop = [state] {
            state->dropped = true;
            detail::resumeOnAnchor(state->anchor, state->handle);
        };
        m_queue.enqueue(std::move(job));
    }
    R await_resume()
    {
        if (m_state->dropped) throw Cancelled();
        if (m_state->error) std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<R>) return std::move(*m_state->value);
    }

private:
    SerialQueue &m_queue;
    std::shared_ptr<RunState<R>> m_state;
};

template <typename F>
auto SerialQueue::run(F &&fn)
{
    using R = std::invoke_result_t<std::decay_t<F>>;
    // std::function needs a copyable target; a shared holder keeps move-only captures working.
    auto holder = std::make_shared<std::decay_t<F>>(std::forward<F>(fn));
    return RunAwaiter<R>(*this, [holder]() -> R { return (*holder)(); });
}

}   // namespace Async
