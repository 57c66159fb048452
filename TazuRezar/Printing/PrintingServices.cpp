/*
 * Builds the printing subsystem around one worker and connects it to the store through callbacks.
 * install() fills the store's function members with lambdas that forward to the print service, the
 * paper service and the discovery. A print request runs as a coroutine whose outcome comes back
 * through its completion callback. The lambdas hold plain pointers to members of PrintingSystem,
 * so they must not be called once it is destroyed.
 */
#include "Printing/PrintingServices.h"

#include "Store/StoreServices.h"

#include "RezarCore/ModelsCore.h"

namespace {

// Everything but the service is taken by value, since the caller returns at the first suspension
// while the coroutine still needs its arguments.
QCoro::Task<void> printForStore(PrintService &print, QImage image, Paper paper, qint64 copies, EventSettings settings,
                                QString root, bool dialog, std::optional<qint64> available,
                                StoreServices::PrintCompletion done)
{
    std::optional<PrintPlan> plan;
    try {
        plan = co_await print.printPhoto(std::move(image), paper, copies, std::move(settings), std::move(root), dialog,
                                         available);
    } catch (const Async::Cancelled &) {
        // A cancelled print ends silently: done is not called, so the store gets neither a plan
        // nor an error.
        co_return;
    } catch (const CoreError &e) {
        done(std::nullopt, e.errorDescription());
        co_return;
    } catch (const std::exception &e) {
        done(std::nullopt, QString::fromUtf8(e.what()));
        co_return;
    }
    done(plan, std::nullopt);
}

} // namespace

PrintingSystem::PrintingSystem(PrintPanel *panel, Async::Clock &clock, PrinterDiscovery::Reader reader,
                               Cups::Limits limits)
    : m_limits(std::move(limits)), m_worker(QStringLiteral("net.tazu.rezar.printing")),
      m_discovery(m_worker, clock, std::move(reader)), m_papers(m_discovery),
      m_print(m_worker, m_discovery, m_papers, panel)
{
    // Posted first on the serial queue, so the limits are set on the worker's thread before any
    // later call into CUPS runs there.
    m_worker.post([limits = m_limits] { Cups::setThreadLimits(limits); });
    m_discovery.setReadLimit(m_limits.request);
    m_print.setJobLimit(m_limits.job);
}

PrintingSystem::~PrintingSystem()
{
    // The order matters: the flag tells the running call to give up, the waiting ones are dropped,
    // and only then does drain() wait. The members are destroyed after that, the worker after
    // those that refer to it.
    m_limits.stop->store(true);
    m_worker.cancelPending();
    m_worker.drain();
}

void PrintingSystem::install(StoreServices &services)
{
    PrintService *print = &m_print;
    PrinterPaperService *papers = &m_papers;
    PrinterDiscovery *discovery = &m_discovery;
    services.printPhoto = [print](const QImage &image, Paper paper, qint64 copies, const EventSettings &settings,
                                  const QString &root, bool dialog, std::optional<qint64> available,
                                  StoreServices::PrintCompletion done) {
        printForStore(*print, image, paper, copies, settings, root, dialog, available, std::move(done));
    };
    services.primaryPrinter = [papers](const EventSettings &settings) { return papers->primaryPrinter(settings); };
    services.printerForPaper = [papers](Paper paper, const EventSettings &settings) {
        return papers->printer(paper, settings);
    };
    services.printerSupports = [papers](const QString &printer, Paper paper, bool pairStrips, Paper pairSheet) {
        // Reads the driver on the calling thread when the catalogue is not cached.
        return papers->catalog(printer).supports(paper, pairStrips, pairSheet);
    };
    services.reconcilePapers = [papers](const EventSettings &settings, const QString &primary, const QString &strip) {
        return PrinterPaperCatalog::reconcile(settings, papers->catalog(primary), papers->catalog(strip));
    };
    services.loadedPaperAllows = [](Paper paper, const EventSettings &settings, bool stripUsesPrimaryPrinter) {
        return LoadedPaperPolicy::allows(paper, settings, stripUsesPrimaryPrinter);
    };
    // Counts offline queues too, and may start a background refresh.
    services.installedPrinterCount = [discovery] { return int(discovery->snapshot(false).size()); };
}
