/*
 * Holds one list of print queues and replaces it whole after a read by m_reader. snapshot() hands
 * out the list as it stands and may start refreshInBackground(), while devices() awaits a read of
 * its own. Both paths store into m_devices and m_lastFetch on the caller's side of the co_await.
 * devices() advances m_generation before it reads, so a background read begun earlier finds its
 * number outdated and stores nothing.
 */
#include "Printing/PrinterDiscovery.h"

#include <QPointer>

PrinterDiscovery::PrinterDiscovery(Async::SerialQueue &worker, Async::Clock &clock, Reader reader, QObject *parent)
    : QObject(parent), m_worker(worker), m_clock(clock), m_reader(std::move(reader))
{
}

QList<PrinterDevice> PrinterDiscovery::fromListing(const Cups::QueueListing &listing) const
{
    QList<PrinterDevice> devices;
    if (!listing.reachable) {
        // cupsd does not answer: the names we knew, their state unknown.
        for (const PrinterDevice &known : m_devices)
            devices.append({known.name, false, PrinterStatusText::unreadable(), false});
        return devices;
    }
    for (const Cups::QueueStatus &queue : listing.queues)
        devices.append({queue.name, queue.isOnline,
                        queue.isOnline ? PrinterStatusText::ready() : PrinterStatusText::offline(), queue.isDefault});
    return devices;
}

std::function<Cups::QueueListing()> PrinterDiscovery::boundedRead() const
{
    // The deadline runs from now, so a read waiting behind a hung one ends with it.
    const Cups::TimePoint deadline = Cups::deadlineIn(m_readLimit);
    // Holds copies of the reader and the deadline, not this object, so the read can still run on
    // the worker after the object is gone.
    return [reader = m_reader, deadline] {
        const Cups::DeadlineScope scope(deadline);
        return reader();
    };
}

bool PrinterDiscovery::due() const
{
    // Due before the first stored read, then from exactly 8000 ms on: a fetch at 10000 is due
    // again at 18000.
    return !m_lastFetch || m_clock.now() - *m_lastFetch >= refreshInterval;
}

void PrinterDiscovery::setRefreshing(bool refreshing)
{
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    Q_EMIT refreshingChanged(refreshing);
}

QList<PrinterDevice> PrinterDiscovery::snapshot(bool forceRefresh)
{
    // The flag is set before the read, so a seeding read that finds no queues is not repeated
    // here; the refresh below fills the list.
    if (!m_seeded) {
        m_seeded = true;
        // The one read on the GUI thread: a local call, never waited for long.
        const Cups::DeadlineScope scope(Cups::deadlineIn(seedLimit));
        for (const Cups::QueueStatus &queue : m_reader().queues)
            m_devices.append({queue.name, false, PrinterStatusText::checking(), false});
    }
    // A forced call during a refresh joins it and starts no second read.
    if (m_refreshing)
        return m_devices;
    if (!forceRefresh && !due())
        return m_devices;
    const quint64 generation = m_generation.advance();
    setRefreshing(true);
    refreshInBackground(generation);
    return m_devices;
}

QCoro::Task<void> PrinterDiscovery::refreshInBackground(quint64 generation)
{
    QPointer<PrinterDiscovery> self(this);
    Reader reader = m_reader;
    Cups::QueueListing listing;
    try {
        auto read = m_worker.run(boundedRead());
        listing = co_await read;
    } catch (const Async::Cancelled &) {
        // m_lastFetch stays as it was, so the next snapshot() can try again.
        if (self)
            self->setRefreshing(false);
        co_return;
    }
    if (!self)
        co_return;
    if (m_generation.isCurrent(generation)) {
        m_devices = fromListing(listing);
        // Set before the signals, so a slot that calls snapshot() unforced gets the new list
        // without starting another read. An unreachable cupsd counts as a fetch too.
        m_lastFetch = m_clock.now();
        setRefreshing(false);
        Q_EMIT devicesChanged();
    } else {
        // A newer awaited refresh has stored fresher state.
        setRefreshing(false);
    }
}

QCoro::Task<QList<PrinterDevice>> PrinterDiscovery::devices(bool forceRefresh)
{
    if (!forceRefresh && !due()) {
        const QList<PrinterDevice> cached = m_devices;
        co_return cached;
    }
    QPointer<PrinterDiscovery> self(this);
    // Started now, so a background read that is still in flight is outdated.
    m_generation.advance();
    auto read = m_worker.run(boundedRead());
    const Cups::QueueListing listing = co_await read;
    if (!self)
        throw Async::Cancelled();
    // The list is real now, so a later first snapshot() skips the read on the GUI thread.
    m_seeded = true;
    m_devices = fromListing(listing);
    m_lastFetch = m_clock.now();
    const QList<PrinterDevice> result = m_devices;
    co_return result;
}
