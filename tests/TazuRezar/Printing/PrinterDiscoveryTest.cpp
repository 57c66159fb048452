/*
 * Checks how the printer list is cached and refreshed, using a scripted listing and a virtual
 * clock. A snapshot answers at once from what is stored and may start a refresh on the worker,
 * while the awaited call delivers its list through a coroutine. Tests close a gate to keep a
 * refresh in flight, change the listing or the clock, then open the gate and wait for the refresh
 * to end. The gate has to be open before the worker is drained.
 */
#include "Printing/PrinterDiscovery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// A scripted printing system: the listing it answers, and a gate that holds reads on the
// worker until the test opens it.
struct ScriptedQueues {
    // Guards all the fields below, which the test thread changes while the worker reads them.
    std::mutex mutex;
    std::condition_variable opened;
    bool holding = false;
    int reads = 0;
    Cups::QueueListing listing;

    // The read is counted before it waits, so a held read already shows in the count. The listing
    // is copied after the gate opens, so a held read returns what was set in the meantime, not
    // what was there when it began.
    Cups::QueueListing read()
    {
        std::unique_lock lock(mutex);
        ++reads;
        // The seeding read runs on the GUI thread and is never held.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            opened.wait(lock, [&] { return !holding; });
        return listing;
    }
    void hold()
    {
        std::lock_guard lock(mutex);
        holding = true;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            holding = false;
        }
        // Notifying after the inner scope has ended lets the woken reader take the mutex without
        // first blocking on it.
        opened.notify_all();
    }
    void set(Cups::QueueListing l)
    {
        std::lock_guard lock(mutex);
        listing = std::move(l);
    }
    int readCount()
    {
        std::lock_guard lock(mutex);
        return reads;
    }
};

class Discovery : public ::testing::Test {
protected:
    Discovery()
    {
        queues.set({true, {{QStringLiteral("A"), false, false}, {QStringLiteral("B"), true, true}}});
    }
    ~Discovery() override
    {
        // A read still held at the gate would never finish, so the gate is opened before the
        // worker is drained.
        queues.release();
        worker.drain();
    }

    // Waits for the background refresh to end (stored or dropped).
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] { return !discovery.isRefreshing(); }));
    }

    ScriptedQueues queues;
    Async::VirtualTime time;
    Async::SerialQueue worker{QStringLiteral("test.printing")};
    // Declared last because it uses the worker, the clock and, through the lambda, the queues. It
    // is destroyed first, while they still exist.
    PrinterDiscovery discovery{worker, time, [this] { return queues.read(); }};
};

TEST_F(Discovery, FirstSnapshotSeedsCheckingAndStartsOneRefresh)
{
    QSignalSpy changed(&discovery, &PrinterDiscovery::devicesChanged);
    QSignalSpy refreshing(&discovery, &PrinterDiscovery::refreshingChanged);
    queues.hold();
    const QList<PrinterDevice> first = discovery.snapshot();
    ASSERT_EQ(first.size(), 2);
    for (const PrinterDevice &d : first) {
        // The seeding read already knows that B is online and the default, yet neither is shown
        // until a refresh has confirmed it.
        EXPECT_FALSE(d.isOnline);
        EXPECT_FALSE(d.isDefault);
        EXPECT_EQ(d.statusText, QStringLiteral("Đang kiểm tra…"));
    }
    EXPECT_TRUE(discovery.isRefreshing());
    EXPECT_EQ(discovery.snapshot(), first);
    EXPECT_EQ(discovery.snapshot(true), first); // forced while one runs: nothing new
    queues.release();
    settle();
    EXPECT_EQ(queues.readCount(), 2); // the seeding read and one refresh
    EXPECT_EQ(changed.count(), 1);
    // One signal when the refresh starts and one when it ends.
    EXPECT_EQ(refreshing.count(), 2);
    const QList<PrinterDevice> fresh = discovery.snapshot();
    EXPECT_EQ(fresh, (QList<PrinterDevice>{{QStringLiteral("A"), false, QStringLiteral("Ngoại tuyến"), false},
                                           {QStringLiteral("B"), true, QStringLiteral("Sẵn sàng"), true}}));
}

TEST_F(Discovery, RefreshesAtMostEveryEightSecondsFromTheStoredResult)
{
    queues.hold();
    discovery.snapshot();
    // The clock moves while the read is held, so the refresh starts at 0 and is stored at 3. The
    // next requests come at 8 and 12, when the result is 5 and 9 seconds old; only the second
    // passes the limit of eight.
    time.advance(std::chrono::seconds(3)); // the refresh takes three seconds
    queues.release();
    settle();
    const int afterFirst = queues.readCount();
    time.advance(std::chrono::seconds(5)); // 8 s after it started, 5 s after it was stored
    discovery.snapshot();
    EXPECT_FALSE(discovery.isRefreshing());
    time.advance(std::chrono::seconds(4)); // 9 s after it was stored
    discovery.snapshot();
    EXPECT_TRUE(discovery.isRefreshing());
    settle();
    EXPECT_EQ(queues.readCount(), afterFirst + 1);
}

TEST_F(Discovery, AwaitedRefreshDropsTheBackgroundResult)
{
    discovery.snapshot();
    settle();
    QSignalSpy changed(&discovery, &PrinterDiscovery::devicesChanged);
    QSignalSpy refreshing(&discovery, &PrinterDiscovery::refreshingChanged);
    queues.hold();
    discovery.snapshot(true);
    ASSERT_TRUE(discovery.isRefreshing());
    // The held background read will return this listing too, so the dropped result is recognised
    // by the missing signal and not by its content.
    queues.set(Cups::QueueListing{true, QList<Cups::QueueStatus>{Cups::QueueStatus{QStringLiteral("A"), true, false}}});
    std::optional<QList<PrinterDevice>> awaited;
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine. It is
    // therefore stored in a variable that outlives the suspended call.
    auto awaitDevices = [&]() -> QCoro::Task<void> { awaited = co_await discovery.devices(true); };
    awaitDevices();
    queues.release();
    ASSERT_TRUE(waitUntil([&] { return awaited.has_value(); }));
    settle();
    EXPECT_EQ(changed.count(), 0);          // the background result was dropped
    EXPECT_EQ(refreshing.count(), 2);       // and the in-flight flag cleared
    EXPECT_EQ(*awaited, (QList<PrinterDevice>{{QStringLiteral("A"), true, QStringLiteral("Sẵn sàng"), false}}));
    const QList<PrinterDevice> now = discovery.snapshot();
    EXPECT_EQ(now.size(), 1) << discovery.isRefreshing();
    EXPECT_EQ(now, *awaited);
}

TEST_F(Discovery, AwaitedRefreshUsesTheCacheWhileFresh)
{
    std::optional<QList<PrinterDevice>> awaited;
    auto awaitDevices = [&](bool force) -> QCoro::Task<void> { awaited = co_await discovery.devices(force); };
    awaitDevices(false);
    ASSERT_TRUE(waitUntil([&] { return awaited.has_value(); }));
    const int reads = queues.readCount();
    awaited.reset();
    // Seven seconds is still inside the limit of eight. The next check runs without processing
    // events, so the answer must arrive within the call itself.
    time.advance(std::chrono::seconds(7));
    awaitDevices(false);
    EXPECT_TRUE(awaited.has_value()); // at once, from the cache
    EXPECT_EQ(queues.readCount(), reads);
    awaited.reset();
    awaitDevices(true);
    ASSERT_TRUE(waitUntil([&] { return awaited.has_value(); }));
    EXPECT_EQ(queues.readCount(), reads + 1);
}

TEST_F(Discovery, UnreachableSystemKeepsTheNamesUnread)
{
    discovery.snapshot();
    settle();
    // The first value says that the system could not be read, which differs from a successful read
    // with no queues. The known names stay, but B loses both its online state and its default
    // mark.
    queues.set({false, {}});
    discovery.snapshot(true);
    settle();
    EXPECT_EQ(discovery.snapshot(), (QList<PrinterDevice>{{QStringLiteral("A"), false, QStringLiteral("Chưa đọc được trạng thái"), false},
                                                          {QStringLiteral("B"), false, QStringLiteral("Chưa đọc được trạng thái"), false}}));
}

} // namespace
