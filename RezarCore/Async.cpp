#include "RezarCore/Async.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <future>

#include <pthread.h>

namespace Async {

// ---- posting ----

void postTo(QObject *context, std::function<void()> fn)
{
    if (!context || !fn) return;
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

namespace detail {

QObject *makeResumeAnchor()
{
    // One anchor per thread that awaits, alive as long as the thread: a resume posted to it
    // never meets a deleted object.
    thread_local std::unique_ptr<QObject> anchor;
    if (!anchor) anchor = std::make_unique<QObject>();
    return anchor.get();
}

void resumeOnAnchor(QObject *anchor, std::coroutine_handle<> handle)
{
    postTo(anchor, [handle] { handle.resume(); });
}

}   // namespace detail

// ---- cancellation ----

struct CancellationToken::State {
    std::mutex mutex;
    std::condition_variable callbackDone;
    std::atomic<bool> cancelled{false};
    quint64 nextId = 1;
    std::vector<std::pair<quint64, std::function<void()>>> callbacks;
    quint64 running = 0;   // the callback cancel() is running, 0 when none
    std::thread::id canceller;
};

CancellationToken::CancellationToken() : d(std::make_shared<State>()) {}

void CancellationToken::cancel() const
{
    std::unique_lock lock(d->mutex);
    if (d->cancelled.exchange(true, std::memory_order_acq_rel)) return;
    d->canceller = std::this_thread::get_id();
    // One at a time and outside the lock, so that a callback may wake a coroutine that
    // removes its own callback or touches this token again.
    while (!d->callbacks.empty()) {
        auto entry = std::move(d->callbacks.front());
        d->callbacks.erase(d->callbacks.begin());
        d->running = entry.first;
        lock.unlock();
        entry.second();
        entry.second = nullptr;   // its captures go outside the lock too
        lock.lock();
        d->running = 0;
        d->callbackDone.notify_all();
    }
}

bool CancellationToken::isCancelled() const { return d->cancelled.load(std::memory_order_acquire); }

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled()) throw Cancelled();
}

quint64 CancellationToken::onCancel(std::function<void()> fn) const
{
    {
        std::lock_guard lock(d->mutex);
        if (!d->cancelled.load(std::memory_order_acquire)) {
            const quint64 id = d->nextId++;
            d->callbacks.emplace_back(id, std::move(fn));
            return id;
        }
    }
    fn();
    return 0;
}

void CancellationToken::removeCallback(quint64 id) const
{
    if (id == 0) return;
    std::unique_lock lock(d->mutex);
    std::erase_if(d->callbacks, [id](const auto &entry) { return entry.first == id; });
    // A callback running on another thread is waited for; on the cancelling thread the
    // caller is that callback (or runs inside it) and cannot wait for itself.
    if (d->canceller != std::this_thread::get_id())
        d->callbackDone.wait(lock, [&] { return d->running != id; });
}

// ---- system time ----

namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    QDateTime currentDateTime() const override { return QDateTime::currentDateTime(); }
};

struct SleepState {
    std::coroutine_handle<> handle;
    CancellationToken token;
    quint64 callback = 0;
    bool done = false;
};

// The cancel callback of a sleep: wakes it at once when asked to and the cancel comes from
// the sleeper's own thread after the sleep began (`armed`, set there once the callback is
// registered: a token cancelled meanwhile has the resume posted, never run inside
// await_suspend), else posts `wake` to `anchor`.
std::function<void()> cancelWake(Sleeper::Wake onCancel, QObject *anchor, std::shared_ptr<bool> armed,
                                 std::function<void()> wake)
{
    const std::thread::id sleeperThread = std::this_thread::get_id();
    return [onCancel, anchor, armed = std::move(armed), wake = std::move(wake), sleeperThread] {
        if (onCancel == Sleeper::Wake::atOnce && std::this_thread::get_id() == sleeperThread && *armed)
            wake();
        else
            postTo(anchor, wake);
    };
}

// Resumes a sleeper once, whichever of its timer and its token comes first. Runs on the
// sleeper's own thread.
void wakeSleeper(const std::shared_ptr<SleepState> &state)
{
    if (state->done) return;
    state->done = true;
    state->token.removeCallback(state->callback);
    state->handle.resume();
}

class SystemSleepAwaiter {
public:
    SystemSleepAwaiter(Duration duration, CancellationToken token, Sleeper::Wake onCancel)
        : m_duration(duration), m_onCancel(onCancel)
    {
        m_state->token = std::move(token);
    }
    bool await_ready() const noexcept { return m_duration.count() <= 0 || m_state->token.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto state = m_state;
        state->handle = handle;
        QObject *anchor = detail::makeResumeAnchor();
        QTimer::singleShot(m_duration, Qt::PreciseTimer, anchor, [state] { wakeSleeper(state); });
        auto armed = std::make_shared<bool>(false);
        state->callback = state->token.onCancel(cancelWake(m_onCancel, anchor, armed, [state] { wakeSleeper(state); }));
        *armed = true;
    }
    void await_resume() const noexcept {}

private:
    Duration m_duration;
    Sleeper::Wake m_onCancel;
    std::shared_ptr<SleepState> m_state = std::make_shared<SleepState>();
};

class SystemSleeper final : public Sleeper {
public:
    QCoro::Task<void> sleep(Duration duration, CancellationToken token, Wake onCancel) override
    {
        SystemSleepAwaiter awaiter(duration, std::move(token), onCancel);   // named: see VirtualTime::sleep
        co_await awaiter;
    }
};

}   // namespace

Clock &systemClock()
{
    static SystemClock clock;
    return clock;
}

Sleeper &systemSleeper()
{
    static SystemSleeper sleeper;
    return sleeper;
}

// ---- virtual time ----

struct VirtualTime::Waiter {
    VirtualTime *owner = nullptr;
    Duration due{0};
    quint64 order = 0;
    std::coroutine_handle<> handle;
    CancellationToken token;
    quint64 callback = 0;
    bool done = false;

    void wake()
    {
        if (done) return;
        done = true;
        token.removeCallback(callback);
        if (owner) std::erase_if(owner->m_waiters, [this](const auto &w) { return w.get() == this; });
        // The waiter list no longer holds this one; keep it alive through the resume.
        handle.resume();
    }
};

namespace {

class VirtualSleepAwaiter {
public:
    VirtualSleepAwaiter(std::function<void(std::coroutine_handle<>)> suspend, bool ready)
        : m_suspend(std::move(suspend)), m_ready(ready)
    {
    }
    bool await_ready() const noexcept { return m_ready; }
    void await_suspend(std::coroutine_handle<> handle) { m_suspend(handle); }
    void await_resume() const noexcept {}

private:
    std::function<void(std::coroutine_handle<>)> m_suspend;
    bool m_ready;
};

}   // namespace

VirtualTime::VirtualTime(QDateTime start) : m_start(std::move(start)) {}

VirtualTime::~VirtualTime()
{
    // Sleepers left behind stay suspended; their tokens no longer reach them.
    for (auto &w : m_waiters) {
        w->done = true;
        w->owner = nullptr;
        w->token.removeCallback(w->callback);
    }
}

TimePoint VirtualTime::now() const { return TimePoint(elapsed()); }

QDateTime VirtualTime::currentDateTime() const { return m_start.addMSecs(elapsed().count()); }

QCoro::Task<void> VirtualTime::sleep(Duration duration, CancellationToken token, Wake onCancel)
{
    const bool ready = duration.count() <= 0 || token.isCancelled();
    // The awaiter is a named local: GCC 12 destroys a temporary holding a copy of the token
    // inside a co_await expression twice.
    VirtualSleepAwaiter awaiter(
        [this, duration, token, onCancel](std::coroutine_handle<> handle) {
            auto waiter = std::make_shared<Waiter>();
            waiter->owner = this;
            waiter->due = elapsed() + duration;
            waiter->order = m_order++;
            waiter->handle = handle;
            waiter->token = token;
            m_waiters.push_back(waiter);
            QObject *anchor = detail::makeResumeAnchor();
            auto armed = std::make_shared<bool>(false);
            waiter->callback = token.onCancel(cancelWake(onCancel, anchor, armed, [waiter] { waiter->wake(); }));
            *armed = true;
        },
        ready);
    co_await awaiter;
}

void VirtualTime::settle()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void VirtualTime::advance(Duration step)
{
    const Duration target = elapsed() + std::max(step, Duration(0));
    settle();
    for (;;) {
        auto next = std::min_element(m_waiters.begin(), m_waiters.end(), [](const auto &a, const auto &b) {
            return a->due != b->due ? a->due < b->due : a->order < b->order;
        });
        if (next == m_waiters.end() || (*next)->due > target) break;
        std::shared_ptr<Waiter> waiter = *next;
        m_elapsed.store(std::max(elapsed(), waiter->due).count(), std::memory_order_release);
        waiter->wake();
        settle();
    }
    m_elapsed.store(target.count(), std::memory_order_release);
    settle();
}

int VirtualTime::sleeperCount() const { return int(m_waiters.size()); }

std::optional<Duration> VirtualTime::nextDue() const
{
    if (m_waiters.empty()) return std::nullopt;
    Duration due = m_waiters.front()->due;
    for (const auto &w : m_waiters) due = std::min(due, w->due);
    return due - elapsed();
}

// ---- process-wide workers ----

namespace {

struct ExitStops {
    std::mutex mutex;
    std::vector<std::function<void()>> users;
    std::vector<std::function<void()>> shared;
    bool hooked = false;
};

ExitStops &exitStops()
{
    // Never destroyed: it is read while the application object goes away.
    static ExitStops *stops = new ExitStops;
    return *stops;
}

void runStops(std::vector<std::function<void()>> &stops, std::mutex &mutex)
{
    std::vector<std::function<void()>> copy;
    {
        std::lock_guard lock(mutex);
        copy = stops;
    }
    for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        (*it)();
}

}   // namespace

void stopAtExit(std::function<void()> stop, ExitStage stage)
{
    if (!stop) return;
    ExitStops &stops = exitStops();
    std::lock_guard lock(stops.mutex);
    (stage == ExitStage::shared ? stops.shared : stops.users).push_back(std::move(stop));
    if (!stops.hooked) {
        stops.hooked = true;
        qAddPostRoutine(stopProcessWorkers);
    }
}

void stopProcessWorkers()
{
    ExitStops &stops = exitStops();
    runStops(stops.users, stops.mutex);
    QThreadPool::globalInstance()->waitForDone();
    runStops(stops.shared, stops.mutex);
    std::lock_guard lock(stops.mutex);
    stops.hooked = false;   // a later registration hooks the next application's end
}

// ---- serial queue ----

SerialQueue::SerialQueue(QString label) : m_label(std::move(label))
{
    m_thread = std::thread([this] { loop(); });
}

SerialQueue::~SerialQueue()
{
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_jobs);
    }
    m_wake.notify_all();
    for (auto &job : dropped)
        if (job.drop) job.drop();
    if (isCurrent()) qFatal("SerialQueue %s destroyed by its own job", qPrintable(m_label));
    if (m_thread.joinable()) m_thread.join();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

void SerialQueue::post(std::function<void()> job) { enqueue(Job{std::move(job), {}}); }

void SerialQueue::enqueue(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_jobs.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    if (job.drop) job.drop();
}

void SerialQueue::cancelPending()
{
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_jobs);
    }
    for (auto &job : dropped)
        if (job.drop) job.drop();
}

void SerialQueue::drain()
{
    if (isCurrent()) return;   // a job cannot wait for itself
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    enqueue(Job{[done] { done->set_value(); }, [done] { done->set_value(); }});
    finished.wait();
}

void SerialQueue::loop()
{
    // Linux thread names hold 15 bytes.
    const QByteArray name = m_label.toUtf8().left(15);
    pthread_setname_np(pthread_self(), name.constData());

    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty()) break;   // stopping
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job.run();
        job = {};   // the job's captures are released outside the lock
        lock.lock();
    }
}

}   // namespace Async
