#include "RezarCore/Async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

using namespace std::chrono_literals;
using Async::Duration;

namespace {

std::string currentThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Processes events until `done` or a real-time limit, so a broken resume fails instead of hanging.
template <typename Pred>
bool pumpUntil(Pred done, int limitMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

}   // namespace

TEST(SerialQueue, RunsJobsInOrderOnItsNamedThreadAndResumesOnTheAwaitingThread)
{
    Async::SerialQueue queue(QStringLiteral("tazu.test-queue-long-label"));
    std::vector<int> order;
    std::mutex orderMutex;
    for (int i = 0; i < 50; ++i)
        queue.post([&, i] {
            std::lock_guard lock(orderMutex);
            order.push_back(i);
        });

    const auto gui = std::this_thread::get_id();
    std::thread::id resumedOn;
    std::string workerName;
    int result = 0;
    bool finished = false;
    auto taskBody = [&]() -> QCoro::Task<void> {
        result = co_await queue.run([&] {
            workerName = currentThreadName();
            return 42;
        });
        resumedOn = std::this_thread::get_id();
        finished = true;
    };
    auto task = taskBody();
    ASSERT_TRUE(pumpUntil([&] { return finished; }));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(resumedOn, gui);
    EXPECT_EQ(workerName, "tazu.test-queue");   // the label, cut to the 15 bytes Linux keeps
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}

TEST(SerialQueue, ExceptionsOfAJobReachTheAwaiter)
{
    Async::SerialQueue queue(QStringLiteral("tazu.test"));
    QString caught;
    bool finished = false;
    auto taskBody = [&]() -> QCoro::Task<void> {
        try {
            co_await queue.run([]() -> void { throw std::runtime_error("disk gone"); });
        } catch (const std::runtime_error &e) {
            caught = QString::fromUtf8(e.what());
        }
        finished = true;
    };
    auto task = taskBody();
    ASSERT_TRUE(pumpUntil([&] { return finished; }));
    EXPECT_EQ(caught, QStringLiteral("disk gone"));
}

TEST(SerialQueue, CancelPendingDropsWaitingJobsAndTheirAwaitersEndCancelled)
{
    Async::SerialQueue queue(QStringLiteral("tazu.test"));
    std::mutex gate;
    gate.lock();   // holds the first job, so the others wait behind it
    std::atomic<int> ran{0};
    std::atomic<bool> started{false};
    queue.post([&] {
        started = true;
        std::lock_guard lock(gate);
        ++ran;
    });
    queue.post([&] { ++ran; });
    while (!started) std::this_thread::yield();

    bool cancelled = false, finished = false;
    auto taskBody = [&]() -> QCoro::Task<void> {
        try {
            co_await queue.run([&] { ++ran; });
        } catch (const Async::Cancelled &) {
            cancelled = true;
        }
        finished = true;
    };
    auto task = taskBody();
    queue.cancelPending();
    gate.unlock();
    queue.drain();
    ASSERT_TRUE(pumpUntil([&] { return finished; }));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(ran.load(), 1);   // only the job that had started
}

TEST(SerialQueue, DrainWaitsForEveryEarlierJob)
{
    Async::SerialQueue queue(QStringLiteral("tazu.test"));
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i)
        queue.post([&] {
            std::this_thread::sleep_for(1ms);
            ++ran;
        });
    queue.drain();
    EXPECT_EQ(ran.load(), 20);
}

TEST(SerialQueue, DestroyingTheQueueEndsAwaitersCancelled)
{
    auto queue = std::make_unique<Async::SerialQueue>(QStringLiteral("tazu.test"));
    std::mutex gate;
    gate.lock();
    queue->post([&] { std::lock_guard lock(gate); });
    bool cancelled = false, finished = false;
    auto taskBody = [&]() -> QCoro::Task<void> {
        try {
            co_await queue->run([] { return 1; });
        } catch (const Async::Cancelled &) {
            cancelled = true;
        }
        finished = true;
    };
    auto task = taskBody();
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        gate.unlock();
    });
    queue.reset();   // drops the waiting job, then waits for the running one
    releaser.join();
    ASSERT_TRUE(pumpUntil([&] { return finished; }));
    EXPECT_TRUE(cancelled);
}

TEST(CancellationToken, CallbacksRunOnceAndCanBeRemoved)
{
    Async::CancellationToken token;
    Async::CancellationToken copy = token;   // copies share one state
    int first = 0, removed = 0;
    token.onCancel([&] { ++first; });
    const quint64 id = token.onCancel([&] { ++removed; });
    token.removeCallback(id);
    EXPECT_FALSE(copy.isCancelled());
    copy.cancel();
    copy.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(removed, 0);
    int late = 0;
    token.onCancel([&] { ++late; });   // already cancelled: runs at once
    EXPECT_EQ(late, 1);
    EXPECT_THROW(token.throwIfCancelled(), Async::Cancelled);
    EXPECT_NO_THROW(Async::CancellationToken().throwIfCancelled());
}

// Callbacks run outside the token's lock: one may remove a later callback (which then does
// not run) or register another (which runs at once), and a callback running on one thread
// holds up a removal on another until it has finished.
TEST(CancellationToken, CallbacksMayTouchTheirTokenAndRemovalWaitsForARunningOne)
{
    Async::CancellationToken token;
    int later = 0, added = 0;
    quint64 laterID = 0;
    token.onCancel([&] {
        token.removeCallback(laterID);
        token.onCancel([&] { ++added; });
    });
    laterID = token.onCancel([&] { ++later; });
    token.cancel();
    EXPECT_EQ(later, 0);
    EXPECT_EQ(added, 1);

    Async::CancellationToken slow;
    std::atomic<bool> entered{false}, finished{false};
    const quint64 id = slow.onCancel([&] {
        entered = true;
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    std::thread canceller([slow] { slow.cancel(); });
    while (!entered) std::this_thread::yield();
    slow.removeCallback(id);
    EXPECT_TRUE(finished);
    canceller.join();
}

// A sleep asked to wake at once ends inside a cancel on its own thread; one left to wake soon,
// or cancelled from another thread, ends on the event loop. Either way it ends on its thread.
TEST(Sleeper, ACancelWakesAtOnceOnlyWhenAskedAndOnTheSleepersThread)
{
    using Wake = Async::Sleeper::Wake;
    Async::VirtualTime time;
    struct Case {
        const char *name;
        Async::Sleeper *sleeper;
        Wake wake;
        bool fromOtherThread;
        bool wokeInsideCancel;
    };
    const Case cases[] = {
        {"virtual, at once", &time, Wake::atOnce, false, true},
        {"virtual, soon", &time, Wake::soon, false, false},
        {"virtual, at once, other thread", &time, Wake::atOnce, true, false},
        {"system, at once", &Async::systemSleeper(), Wake::atOnce, false, true},
        {"system, soon", &Async::systemSleeper(), Wake::soon, false, false},
        {"system, at once, other thread", &Async::systemSleeper(), Wake::atOnce, true, false},
    };
    for (const Case &c : cases) {
        Async::CancellationToken token;
        bool woke = false;
        std::thread::id wokeOn;
        auto body = [&]() -> QCoro::Task<void> {
            co_await c.sleeper->sleep(60s, token, c.wake);
            woke = true;
            wokeOn = std::this_thread::get_id();
        };
        auto task = body();
        if (c.fromOtherThread)
            std::thread([token] { token.cancel(); }).join();
        else
            token.cancel();
        EXPECT_EQ(woke, c.wokeInsideCancel) << c.name;
        ASSERT_TRUE(pumpUntil([&] { return woke; })) << c.name;
        EXPECT_EQ(wokeOn, std::this_thread::get_id()) << c.name;
        EXPECT_EQ(time.sleeperCount(), 0) << c.name;
    }
}

TEST(Generation, OnlyTheLatestValueIsCurrent)
{
    Async::Generation generation;
    const quint64 first = generation.advance();
    EXPECT_TRUE(generation.isCurrent(first));
    const quint64 second = generation.advance();
    EXPECT_FALSE(generation.isCurrent(first));
    EXPECT_TRUE(generation.isCurrent(second));
}

TEST(VirtualTime, SleepersWakeAtTheirDeadlinesInOrderWithinOneStep)
{
    Async::VirtualTime time;
    std::vector<std::pair<QString, qint64>> log;
    auto note = [&](const QString &what) {
        log.emplace_back(what, std::chrono::duration_cast<Duration>(time.now().time_since_epoch()).count());
    };
    auto aBody = [&]() -> QCoro::Task<void> {
        co_await time.sleep(300ms);
        note(QStringLiteral("a"));
        co_await time.sleep(300ms);   // begun inside the step, due inside it too
        note(QStringLiteral("a2"));
    };
    auto a = aBody();
    auto bBody = [&]() -> QCoro::Task<void> {
        co_await time.sleep(500ms);
        note(QStringLiteral("b"));
    };
    auto b = bBody();
    auto cBody = [&]() -> QCoro::Task<void> {
        co_await time.sleep(300ms);   // same deadline as a: wakes after it
        note(QStringLiteral("c"));
    };
    auto c = cBody();
    EXPECT_EQ(time.sleeperCount(), 3);
    EXPECT_EQ(time.nextDue(), std::optional<Duration>(300ms));

    time.advance(299ms);
    EXPECT_TRUE(log.empty());
    time.advance(400ms);
    const std::vector<std::pair<QString, qint64>> expected = {
        {QStringLiteral("a"), 300}, {QStringLiteral("c"), 300}, {QStringLiteral("b"), 500}, {QStringLiteral("a2"), 600}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(time.elapsed(), 699ms);
    EXPECT_EQ(time.sleeperCount(), 0);
    EXPECT_EQ(time.currentDateTime(), QDateTime(QDate(2026, 1, 1), QTime(12, 0, 0, 699), Qt::UTC));
}

TEST(VirtualTime, CancellingWakesASleeperWithoutMovingTime)
{
    Async::VirtualTime time;
    Async::CancellationToken token;
    bool woke = false;
    auto taskBody = [&]() -> QCoro::Task<void> {
        co_await time.sleep(15s, token);
        woke = true;
    };
    auto task = taskBody();
    time.advance(1s);
    EXPECT_FALSE(woke);
    std::thread([token] { token.cancel(); }).join();   // from another thread
    time.settle();
    EXPECT_TRUE(woke);
    EXPECT_EQ(time.elapsed(), 1s);
    EXPECT_EQ(time.sleeperCount(), 0);

    bool immediate = false;   // an already cancelled token does not sleep at all
    auto againBody = [&]() -> QCoro::Task<void> {
        co_await time.sleep(15s, token);
        immediate = true;
    };
    auto again = againBody();
    EXPECT_TRUE(immediate);
}

TEST(SystemSleeper, SleepsAndWakesEarlyOnCancel)
{
    bool slept = false;
    auto shortSleepBody = [&]() -> QCoro::Task<void> {
        co_await Async::systemSleeper().sleep(20ms);
        slept = true;
    };
    auto shortSleep = shortSleepBody();
    EXPECT_FALSE(slept);
    ASSERT_TRUE(pumpUntil([&] { return slept; }));

    Async::CancellationToken token;
    bool woke = false;
    QElapsedTimer timer;
    timer.start();
    auto longSleepBody = [&]() -> QCoro::Task<void> {
        co_await Async::systemSleeper().sleep(60s, token);
        woke = true;
    };
    auto longSleep = longSleepBody();
    std::thread([token] {
        std::this_thread::sleep_for(10ms);
        token.cancel();
    }).detach();
    ASSERT_TRUE(pumpUntil([&] { return woke; }));
    EXPECT_LT(timer.elapsed(), 30000);
}

TEST(PostTo, RunsOnTheContextsThread)
{
    QObject context;
    std::thread::id ranOn;
    std::thread([&] { Async::postTo(&context, [&] { ranOn = std::this_thread::get_id(); }); }).join();
    ASSERT_TRUE(pumpUntil([&] { return ranOn != std::thread::id(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    Async::postTo(nullptr, [] { FAIL(); });   // a gone context: nothing runs
    QCoreApplication::processEvents();
}

// The stops of the process's workers: those that use others first, newest first; the
// shared ones last, after the global pool's running work has ended.
TEST(ProcessWorkers, UsersStopNewestFirstThenTheGlobalPoolEndsThenTheSharedOnes)
{
    // Shared state: the stops stay registered, and the application's own end runs them again.
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> order;
        std::atomic<bool> globalWorkDone{false};
        void add(std::string what)
        {
            std::lock_guard lock(mutex);
            order.push_back(std::move(what));
        }
    };
    auto seen = std::make_shared<Seen>();
    Async::stopAtExit([seen] { seen->add(seen->globalWorkDone ? "shared, after the global pool" : "shared, too early"); },
                      Async::ExitStage::shared);
    Async::stopAtExit([seen] { seen->add("first user"); });
    Async::stopAtExit([seen] { seen->add("second user"); });
    QThreadPool::globalInstance()->start([seen] {
        std::this_thread::sleep_for(50ms);
        seen->globalWorkDone = true;
    });
    Async::stopProcessWorkers();
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->order, (std::vector<std::string>{"second user", "first user", "shared, after the global pool"}));
}
