#pragma once
// The printing subsystem as the application creates it: one worker thread for every call
// into CUPS (each with its deadline), the printer discovery, the paper catalogues and the print service, and the
// printing members of the store's services.

#include "Printing/Output.h"
#include "Printing/PrintPanel.h"
#include "Printing/PrinterDiscovery.h"
#include "Printing/PrinterPaperService.h"

#include "RezarCore/Async.h"

#include <memory>

struct StoreServices;

class PrintingSystem {
public:
    // `limits`: the deadlines of the calls into CUPS (tests set them low).
    explicit PrintingSystem(PrintPanel *panel = nullptr, Async::Clock &clock = Async::systemClock(),
                            PrinterDiscovery::Reader reader = Cups::listQueues, Cups::Limits limits = {});
    // Quitting never waits for a hung cupsd: the running call gives up at its next look at
    // cupsd (every tenth of a second) and the waiting ones are dropped. Work of that call
    // that does not wait on cupsd (laying out a large page) is finished first, so a quit
    // takes up to about a second.
    ~PrintingSystem();

    Async::SerialQueue &worker() { return m_worker; }
    PrinterDiscovery &discovery() { return m_discovery; }
    PrinterPaperService &papers() { return m_papers; }
    PrintService &printService() { return m_print; }

    // Fills the store's printing services (print, printer resolution, paper reconciling).
    void install(StoreServices &services);

private:
    Cups::Limits m_limits;
    Async::SerialQueue m_worker;
    PrinterDiscovery m_discovery;
    PrinterPaperService m_papers;
    PrintService m_print;
};
