#pragma once
// The printers' paper catalogues, read from their drivers and cached per printer, and the
// printer resolution built on them: which printer is the primary one, which printer a paper
// goes to, and the loaded-paper mismatch message.
//
// Thread-safe: the print job reads catalogues on the printing worker, views on the GUI
// thread. A catalogue is cached under its printer and the identity of the printer's driver
// file, so a queue made again under the same name with another driver is read afresh; the
// cache is emptied only as a whole (invalidateCache). The driver read that made a catalogue
// is kept with it and serves a job's paper geometry while that driver file stays the same.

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
    // The printer's driver as the reader gives it (blocking: the printing worker): the read
    // kept with its catalogue while the driver file is the same one, else read afresh; a
    // queue whose driver file cannot be seen (no PPD, or a queue of another server) is read
    // afresh every time, so that a job always checks the driver's own page.
    Cups::DriverInfo driver(const QString &printer);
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
        Cups::DriverInfo driver;
    };
    // Reads the printer's driver; with `keep`, caches the catalogue made of it when it
    // lists sizes.
    Cached read(const QString &printer, const QString &identity, bool keep);
    QHash<QString, Cached> m_cache;
};
