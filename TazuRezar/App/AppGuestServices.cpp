/*
 * Adapts the booth's printing and sharing services to the calls of the guest screen. Printing
 * calls pass straight through, while sharing adds cancellation and copes with a coordinator that
 * is gone. So that a share can be left early, GuestSharing::share starts the upload without
 * awaiting it and waits on a latch, fired by the upload's end or by the token's cancel.
 */
#include "App/AppGuestServices.h"

#include "Printing/PrintingServices.h"
#include "Sharing/SharingCoordinator.h"

#include <QCoroSignal>
#include <QLoggingCategory>

#include <memory>

Q_LOGGING_CATEGORY(lcAppGuestServices, "net.tazu.rezar.app")

// ---- Printing

QCoro::Task<std::optional<PrintPlan>> GuestPrinting::printPhoto(QImage image, Paper paper, qint64 copies,
                                                                EventSettings settings, QString root, bool dialog,
                                                                std::optional<qint64> availableSheets)
{
    co_return co_await m_printing.printService().printPhoto(std::move(image), paper, copies, std::move(settings),
                                                            std::move(root), dialog, availableSheets);
}

std::optional<QString> GuestPrinting::offlinePrinterName(Paper paper, const EventSettings &settings) const
{
    return m_printing.printService().offlinePrinterName(paper, settings);
}

QString GuestPrinting::primaryPrinter(const EventSettings &settings) const
{
    return m_printing.papers().primaryPrinter(settings);
}

// ---- Sharing

namespace {

// Fires once: when the share ends or when its token is cancelled, whichever comes first.
class ShareLatch : public QObject {
    Q_OBJECT
public:
    bool ended = false;
    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        Q_EMIT fired();
    }
    bool hasFired() const { return m_fired; }
Q_SIGNALS:
    void fired();

private:
    bool m_fired = false;
};

// Takes its arguments by value and guards both pointers, because after a cancel it can run on when
// share() has returned and destroyed the latch.
QCoro::Task<void> runShare(QPointer<SharingCoordinator> sharing, SessionRecord record, QPointer<ShareLatch> latch)
{
    if (sharing)
        co_await sharing->share(record);
    if (latch) {
        latch->ended = true;
        latch->fire();
    }
}

} // namespace

GuestSharing::GuestSharing(SharingCoordinator &sharing) : m_sharing(&sharing) {}

QCoro::Task<void> GuestSharing::share(SessionRecord record, Async::CancellationToken token)
{
    token.throwIfCancelled();
    if (!m_sharing)
        co_return;
    QPointer<SharingCoordinator> sharing = m_sharing;
    auto latch = std::make_unique<ShareLatch>();
    QPointer<ShareLatch> watched = latch.get();
    // The cancel callback posts the call instead of firing directly, and checks the pointer again
    // when it runs, as the latch may be gone by then.
    const quint64 callback = token.onCancel([watched] {
        Async::postTo(watched.data(), [watched] {
            if (watched)
                watched->fire();
        });
    });
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    runShare(sharing, record, watched);
    // A share that finished without suspending has already fired; waiting for a signal that has
    // passed would not resume.
    if (!latch->hasFired())
        co_await qCoro(latch.get(), &ShareLatch::fired);
    token.removeCallback(callback);
    // A share that reached its end counts as done, even if the token was cancelled as well.
    if (latch->ended)
        co_return;
    // Stopped: the upload may still be under way. A fresh stamp on the pending upload makes
    // its answer stale, so the record stays queued as the library filed it.
    if (sharing)
        sharing->store()->renewUploadRevision(record.id);
    qCInfo(lcAppGuestServices) << "share of a session stopped; it stays queued for upload";
    throw Async::Cancelled();
}

QCoro::Task<QString> GuestSharing::uploadForShareLink(SessionRecord record, RezarEvent event,
                                                      Async::CancellationToken token)
{
    token.throwIfCancelled();
    if (!m_sharing)
        throw CoreError::message(QStringLiteral("Vui lòng đăng nhập để tải ảnh lên album."));
    QPointer<SharingCoordinator> sharing = m_sharing;
    const QString link = co_await sharing->uploadForShareLink(std::move(record), std::move(event));
    // Unlike share(), this waits for the whole upload; a cancel in the meantime only shows here,
    // where it throws instead of returning the link.
    token.throwIfCancelled();
    co_return link;
}

std::optional<QString> GuestSharing::localShareURL(const QString &token) const
{
    return m_sharing ? m_sharing->localShareURL(token) : std::nullopt;
}

std::optional<QString> GuestSharing::localShareURL(const SessionRecord &record) const
{
    return m_sharing ? m_sharing->localShareURL(record) : std::nullopt;
}

QString GuestSharing::localSharingStatus() const
{
    return m_sharing ? m_sharing->localSharingStatus() : QStringLiteral("Đang tắt");
}

#include "AppGuestServices.moc"
