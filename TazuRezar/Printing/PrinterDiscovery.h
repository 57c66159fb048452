#pragma once
// Which print queues exist, whether each is ready and which is the default, without ever
// making the GUI wait: one list of PrinterDevice values, handed out at once (the snapshot),
// refreshed on the printing worker at most every 8 seconds (or when forced), announced with
// devicesChanged ("tazu.printerDevicesChanged"), plus an awaited variant for the moment a
// print job needs fresh state.
//
// GUI thread only. A refresh reads the queues with one cupsGetDests2 on the worker; a
// generation counter drops a background result when a newer read has started since. Every
// read has a deadline counted from when it was asked for: a hung cupsd makes a refresh end
// "Chưa đọc được trạng thái" within it, also when it waited behind another call.

#include "Printing/CupsDriver.h"

#include "RezarCore/Async.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

struct PrinterDevice {
    QString name;
    bool isOnline = false;
    QString statusText;
    bool isDefault = false;

    QString id() const { return name; }
    friend bool operator==(const PrinterDevice &, const PrinterDevice &) = default;
};

namespace PrinterStatusText {
inline QString ready() { return QStringLiteral("Sẵn sàng"); }
inline QString offline() { return QStringLiteral("Ngoại tuyến"); }
inline QString checking() { return QStringLiteral("Đang kiểm tra…"); }
inline QString unreadable() { return QStringLiteral("Chưa đọc được trạng thái"); }
} // namespace PrinterStatusText

class PrinterDiscovery : public QObject {
    Q_OBJECT
public:
    // Reads the queues (blocking); runs on `worker`, except the seeding read.
    using Reader = std::function<Cups::QueueListing()>;

    PrinterDiscovery(Async::SerialQueue &worker, Async::Clock &clock, Reader reader = Cups::listQueues,
                     QObject *parent = nullptr);

    // The current list at once; starts a background refresh when one is due or forced and
    // none is in flight. The first call seeds the list with the queue names, each "checking".
    QList<PrinterDevice> snapshot(bool forceRefresh = false);
    // Fresh state when a refresh is due or forced: reads on the worker and awaits it.
    QCoro::Task<QList<PrinterDevice>> devices(bool forceRefresh = false);

    // Whether a background refresh is in flight (the printers page's "scanning").
    bool isRefreshing() const { return m_refreshing; }

    static constexpr Async::Duration refreshInterval{8000};
    // The seeding read on the GUI thread gives up after this.
    static constexpr std::chrono::milliseconds seedLimit{2000};
    // A read on the worker ends this long after it was asked for, waiting included.
    void setReadLimit(std::chrono::milliseconds limit) { m_readLimit = limit; }

Q_SIGNALS:
    // A background refresh stored its result ("tazu.printerDevicesChanged").
    void devicesChanged();
    void refreshingChanged(bool refreshing);

private:
    QList<PrinterDevice> fromListing(const Cups::QueueListing &listing) const;
    bool due() const;
    std::function<Cups::QueueListing()> boundedRead() const;
    QCoro::Task<void> refreshInBackground(quint64 generation);
    void setRefreshing(bool refreshing);

    Async::SerialQueue &m_worker;
    Async::Clock &m_clock;
    Reader m_reader;
    bool m_seeded = false;
    QList<PrinterDevice> m_devices;
    bool m_refreshing = false;
    std::optional<Async::TimePoint> m_lastFetch;
    Async::Generation m_generation;
    std::chrono::milliseconds m_readLimit = Cups::Limits().request;
};
