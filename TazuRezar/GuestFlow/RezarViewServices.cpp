// The guest session engine's own services: the review half and the stand-ins used when
// none is given.

#include "GuestFlow/RezarViewServices.h"

#include "GuestFlow/RezarEditing.h"
#include "GuestFlow/RezarFinishing.h"
#include "GuestFlow/RezarViewModel.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRezarServices, "net.tazu.rezar.guest")

namespace {

class SilentSound final : public RezarSound {
public:
    void play(const QString &) override {}
};

// Only remembers the last request and never touches the real pointer. It starts as visible.
class CursorLatch final : public RezarCursor {
public:
    bool isHidden() const override { return m_hidden; }
    void hide() override { m_hidden = true; }
    void unhide() override { m_hidden = false; }

private:
    bool m_hidden = false;
};

// Answers as if the choice had been dismissed, so importPhotos() returns without changing the
// session.
class NoChooser final : public RezarFileChooser {
public:
    std::optional<QStringList> chooseImages() override { return std::nullopt; }
};

// Keeps no state: each call goes straight to the finishing or editing functions with the caller's
// model. A retake reaches the preview refresh this way, and an import its placements.
class ReviewDelivery final : public RezarDelivery {
public:
    QCoro::Task<void> finish(RezarViewModel &model) override { return RezarFinishing::finish(model); }
    void setPlacements(RezarViewModel &model) override { RezarEditing::setPlacements(model); }
    void refreshPreview(RezarViewModel &model) override { RezarEditing::refreshPreview(model); }
};

class SharingStandIn final : public RezarSharing {
public:
    QCoro::Task<void> share(SessionRecord record, Async::CancellationToken token) override
    {
        // The upload queue of the sharing subsystem picks the record up; it stays queued.
        qCInfo(lcRezarServices) << "session" << record.id.toString(QUuid::WithoutBraces) << "left queued for upload";
        // Comes after the log line, so a cancelled call is logged too before the task ends with
        // the cancellation.
        token.throwIfCancelled();
        co_return;
    }
    QCoro::Task<QString> uploadForShareLink(SessionRecord, RezarEvent, Async::CancellationToken token) override
    {
        // Cancellation is tested first, so a cancelled upload ends as cancelled and not with the
        // sign-in message.
        token.throwIfCancelled();
        throw CoreError(QStringLiteral("Vui lòng đăng nhập để tải ảnh lên album."));
        // Never reached, but it makes the function a coroutine: the exception is then kept in the
        // task and rethrown to whoever awaits it, not thrown out of the call itself.
        co_return QString();
    }
    std::optional<QString> localShareURL(const QString &) const override { return std::nullopt; }
    std::optional<QString> localShareURL(const SessionRecord &) const override { return std::nullopt; }
    QString localSharingStatus() const override { return QStringLiteral("Đang tắt"); }
};

// Printing always fails with a message for the guest, while the printer queries still answer
// without throwing.
class PrintingStandIn final : public RezarPrinting {
public:
    QCoro::Task<std::optional<PrintPlan>> printPhoto(QImage, Paper, qint64, EventSettings, QString, bool,
                                                     std::optional<qint64>) override
    {
        throw CoreError(QStringLiteral("Chưa tìm thấy máy in khả dụng. Kết nối máy in qua USB/Wi-Fi trong Cài đặt "
                                       "hệ thống → Máy in & máy quét."));
        // Unreachable as well, and needed for the same reason as in uploadForShareLink().
        co_return std::nullopt;
    }
    std::optional<QString> offlinePrinterName(Paper, const EventSettings &) const override { return std::nullopt; }
    // Hands back the configured name as it is, without checking that such a printer exists.
    QString primaryPrinter(const EventSettings &settings) const override { return settings.primaryPrinter; }
};

} // namespace

namespace RezarServices {
std::unique_ptr<RezarSound> silentSound() { return std::make_unique<SilentSound>(); }
std::unique_ptr<RezarCursor> cursorStandIn() { return std::make_unique<CursorLatch>(); }
std::unique_ptr<RezarFileChooser> noChooser() { return std::make_unique<NoChooser>(); }
std::unique_ptr<RezarDelivery> delivery() { return std::make_unique<ReviewDelivery>(); }
std::unique_ptr<RezarSharing> sharingStandIn() { return std::make_unique<SharingStandIn>(); }
std::unique_ptr<RezarPrinting> printingStandIn() { return std::make_unique<PrintingStandIn>(); }
} // namespace RezarServices
