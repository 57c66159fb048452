#pragma once
// The guest screen's printing and sharing on the booth's real subsystems: the print
// service of the printing subsystem (CUPS) and the sharing coordinator (the Wi-Fi gallery,
// the cloud album and its upload queue).

#include "GuestFlow/RezarViewServices.h"

#include <QPointer>

class PrintingSystem;
class SharingCoordinator;

// Prints through the printing subsystem's one print entry.
class GuestPrinting final : public RezarPrinting {
public:
    explicit GuestPrinting(PrintingSystem &printing) : m_printing(printing) {}

    QCoro::Task<std::optional<PrintPlan>> printPhoto(QImage image, Paper paper, qint64 copies, EventSettings settings,
                                                     QString root, bool dialog,
                                                     std::optional<qint64> availableSheets) override;
    std::optional<QString> offlinePrinterName(Paper paper, const EventSettings &settings) const override;
    QString primaryPrinter(const EventSettings &settings) const override;

private:
    PrintingSystem &m_printing;
};

// Shares through the sharing coordinator. A share whose token is cancelled stops waiting at
// once and leaves the record queued for the upload queue, counting no failure: the answer
// of an upload still under way is then dropped.
class GuestSharing final : public RezarSharing {
public:
    explicit GuestSharing(SharingCoordinator &sharing);

    QCoro::Task<void> share(SessionRecord record, Async::CancellationToken token) override;
    QCoro::Task<QString> uploadForShareLink(SessionRecord record, RezarEvent event,
                                            Async::CancellationToken token) override;
    std::optional<QString> localShareURL(const QString &token) const override;
    std::optional<QString> localShareURL(const SessionRecord &record) const override;
    QString localSharingStatus() const override;

private:
    QPointer<SharingCoordinator> m_sharing;
};
