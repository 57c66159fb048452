/*
 * Resolves which printer a paper goes to and what that printer's driver offers. catalog() and
 * driver() look in m_cache under the printer's name, accept an entry only when its driver identity
 * still matches, and otherwise go through read(). m_mutex guards the cache alone and is released
 * while a driver is read, so two threads may read the same printer at once and the later insert
 * wins.
 */
#include "Printing/PrinterPaperService.h"

PrinterPaperService::PrinterPaperService(PrinterDiscovery &discovery, DriverReader reader, DriverIdentity identity)
    : m_discovery(discovery), m_reader(std::move(reader)), m_identity(std::move(identity))
{
}

PrinterPaperService::Cached PrinterPaperService::read(const QString &printer, const QString &identity, bool keep)
{
    // The result for an empty name or an unknown driver: no sizes, and a family built from the
    // name alone.
    Cached read{identity, PrinterPaperCatalog(PrinterFamily(QString(), printer), {}), Cups::DriverInfo()};
    if (!printer.isEmpty())
        read.driver = m_reader(printer);
    if (!read.driver.known)
        return read;
    QList<DriverPaperSize> sizes;
    for (const Cups::DriverPaper &paper : read.driver.papers)
        sizes.append(paper.size);
    read.catalog = PrinterPaperCatalog(PrinterFamily(read.driver.model, printer), sizes);
    if (keep && !sizes.isEmpty()) {
        std::lock_guard lock(m_mutex);
        m_cache.insert(printer, read);
    }
    return read;
}

PrinterPaperCatalog PrinterPaperService::catalog(const QString &printer)
{
    // Taken before the read: if the driver file changes in between, the entry is kept under the
    // old identity and the next lookup misses it.
    const QString identity = printer.isEmpty() || !m_identity ? QString() : m_identity(printer);
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_cache.constFind(printer);
        // Two empty identities match here, so a printer without one keeps its cached catalogue
        // until invalidateCache(); driver() skips the cache in that case.
        if (found != m_cache.cend() && found->identity == identity)
            return found->catalog;
    }
    return read(printer, identity, true).catalog;
}

Cups::DriverInfo PrinterPaperService::driver(const QString &printer)
{
    const QString identity = printer.isEmpty() || !m_identity ? QString() : m_identity(printer);
    if (!identity.isEmpty()) {
        std::lock_guard lock(m_mutex);
        const auto found = m_cache.constFind(printer);
        if (found != m_cache.cend() && found->identity == identity)
            return found->driver;
    }
    // Without an identity the read only checks this job: the catalogue stays as it was.
    return read(printer, identity, !identity.isEmpty()).driver;
}

void PrinterPaperService::invalidateCache()
{
    std::lock_guard lock(m_mutex);
    m_cache.clear();
}

QString PrinterPaperService::primaryPrinter(const EventSettings &settings)
{
    // A printer set by the operator wins without a look at its state.
    if (!settings.primaryPrinter.isEmpty())
        return settings.primaryPrinter;
    const QList<PrinterDevice> devices = m_discovery.snapshot(false);
    for (const PrinterDevice &device : devices) {
        if (device.isOnline)
            return device.name;
    }
    // With none online, as just after seeding when each queue is still "checking", the first in
    // the list is taken.
    return devices.isEmpty() ? QString() : devices.first().name;
}

QString PrinterPaperService::printer(Paper paper, const EventSettings &settings)
{
    if (paper == Paper::strip && !settings.stripPrinter.isEmpty())
        return settings.stripPrinter;
    return primaryPrinter(settings);
}

std::optional<QString> PrinterPaperService::loadedPaperMismatchMessage(Paper paper, const EventSettings &settings)
{
    // Also true for papers other than strips, which printer() sends to the primary printer, and
    // when both settings name the same queue.
    const bool stripOnPrimary = printer(paper, settings) == primaryPrinter(settings);
    if (LoadedPaperPolicy::allows(paper, settings, stripOnPrimary))
        return std::nullopt;
    if (paper != Paper::strip)
        return QStringLiteral("Máy chính đang khai báo giấy ") + settings.defaultPaper.shortTitle()
               + QStringLiteral(", không phải ") + paper.shortTitle()
               + QStringLiteral(". Thay giấy và cập nhật “Giấy đang nạp máy chính” trước khi in.");
    return QStringLiteral("Máy in dải đang dùng chung máy chính, nhưng tờ ghép ") + settings.pairSheet.shortTitle()
           + QStringLiteral(" khác giấy đang nạp ") + settings.defaultPaper.shortTitle()
           + QStringLiteral(". Chọn cùng một khổ hoặc dùng máy in dải riêng.");
}
