#pragma once
// The printers' paper catalogues, read from their drivers and cached per printer, and the
// printer resolution built on them: which printer is the primary one, which printer a paper
// goes to, and the loaded-paper mismatch message.
//
// Thread-safe: the print job reads catalogues on the printing worker, views on the GUI
// thread. A catalogue is cached under its printer and the identity of the printer's driver
// file, so a queue made again under the same name with another driver is read afresh; the
// cache is emptied only as a whole (invalidateCache).

#include "Printing/CupsDriver.h"
#include "Printing/PrinterDiscovery.h"

#include "RezarCore/PrinterPaperCatalog.h"

#include <QHash>

#include <functional>
#include <mutex>

class PrinterPaperService {
public:
    using DriverReader = std::function<Cups::DriverInfo(const QString &printer)>;
    // What tells one driver file of a queue from another (Cups::driverIdentity).
    using DriverIdentity = std::function<QString(const QString &printer)>;

    explicit PrinterPaperService(PrinterDiscovery &discovery, DriverReader reader = Cups::readDriver,
                                 DriverIdentity identity = Cups::driverIdentity);

    // The printer's catalogue; an unknown printer gives an empty one (its family guessed from
    // its name), not cached, nor is a driver that lists no size.
    PrinterPaperCatalog catalog(const QString &printer);
    void invalidateCache();

    // GUI thread (they read the discovery snapshot, never waiting).
    QString primaryPrinter(const EventSettings &settings);
    QString printer(Paper paper, const EventSettings &settings);
    std::optional<QString> loadedPaperMismatchMessage(Paper paper, const EventSettings &settings);

private:
    PrinterDiscovery &m_discovery;
    DriverReader m_reader;
    DriverIdentity m_identity;
    std::mutex m_mutex;
    struct Cached {
        QString identity;
        PrinterPaperCatalog catalog;
    };
    QHash<QString, Cached> m_cache;
};
