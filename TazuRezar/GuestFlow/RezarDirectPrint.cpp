// The print drawer's direct print: the guest-facing checks and the print task.

#include "GuestFlow/RezarViewModel.h"

#include "Store/RezarStore.h"

#include <QPointer>

namespace {

QString number(qint64 value) { return QString::number(value); }

} // namespace

int RezarViewModel::directPrintCopiesLimit() const
{
    return int(std::clamp<qint64>(settings().maxCopies, 1, 1 << 20));
}

bool RezarViewModel::directPrintAvailable() const
{
    return m_deliveryState.directPrintIdle() && !m_working;
}

void RezarViewModel::lowerDirectPrintCopies()
{
    if (!m_deliveryState.canLowerCopies())
        return;
    setDirectPrintCopies(m_deliveryState.directPrintCopies - 1);
    setPrintSuccessNotice(std::nullopt);
}

void RezarViewModel::raiseDirectPrintCopies()
{
    if (!m_deliveryState.canRaiseCopies(directPrintCopiesLimit()))
        return;
    setDirectPrintCopies(m_deliveryState.directPrintCopies + 1);
    setPrintSuccessNotice(std::nullopt);
}

void RezarViewModel::setDirectPrintRunning(bool running)
{
    assign(m_deliveryState.directPrintRunning, running, &RezarViewModel::directPrintRunningChanged);
}

QUuid RezarViewModel::shownSessionKey() const { return m_result ? m_result->id : m_sessionID; }

void RezarViewModel::printDirectly()
{
    if (m_printImage.isNull()) {
        setMessage(QStringLiteral("Lượt này không có bản in (video và lời chúc chỉ tải về bằng mã QR)."));
        return;
    }
    // One print at a time: also while an earlier session's print is still being sent, and
    // while the automatic print of the finish runs.
    if (!directPrintAvailable())
        return;
    const EventSettings settings = currentPrintSettings();
    EventSettings resolved = settings;
    resolved.primaryPrinter = m_printing->primaryPrinter(settings);
    const PrintPlan plan(m_printPaper, m_deliveryState.directPrintCopies, resolved);
    if (const std::optional<qint64> left = m_store.paperLeft(); left && *left < plan.sheets) {
        setMessage(QStringLiteral("Chỉ còn ") + number(*left) + QStringLiteral(" tờ giấy nhưng lệnh này cần ")
                   + number(plan.sheets) + QStringLiteral(" tờ. Nhờ nhân viên nạp thêm giấy nhé."));
        return;
    }
    if (const std::optional<QString> offline = m_printing->offlinePrinterName(m_printPaper, settings)) {
        setMessage(QStringLiteral("Máy in ") + *offline
                   + QStringLiteral(" đang ngoại tuyến. Nhờ nhân viên kiểm tra nguồn và dây cáp rồi in lại — ảnh của "
                                    "bạn đã được lưu."));
        return;
    }
    setDirectPrinting(true);
    setPrintSuccessNotice(std::nullopt);
    // The session is taken now: the sheets go onto its record even when the next session
    // has started by the time the printer accepted the job.
    directPrintTask(m_printImage, m_printPaper, m_deliveryState.directPrintCopies, settings,
                    m_result ? std::optional<QUuid>(m_result->id) : std::nullopt);
}

QCoro::Task<void> RezarViewModel::directPrintTask(QImage image, Paper paper, int copies, EventSettings settings,
                                                  std::optional<QUuid> sessionID)
{
    QPointer<RezarViewModel> self(this);
    QPointer<RezarStore> store(&m_store);
    RezarPrinting *printing = m_printing;
    const QUuid shown = shownSessionKey();
    setDirectPrintRunning(true);
    // A short pause lets the drawer show that the print is being sent; it is never cut short.
    co_await m_sleeper->sleep(Async::Duration(60));
    if (!self || !store)
        co_return;

    std::optional<PrintPlan> plan;
    std::optional<QString> failure;
    try {
        plan = co_await printing->printPhoto(image, paper, copies, settings, store->root(), false, store->paperLeft());
    } catch (const Async::Cancelled &) {
    } catch (const CoreError &error) {
        failure = error.errorDescription();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // A job the printer accepted is booked even when the guest screen moved on or went away.
    std::optional<SessionRecord> stored;
    if (plan && store)
        stored = store->bookSheets(sessionID, plan->sheets);
    if (!self)
        co_return;
    // What the guest sees belongs to the session the print was for: another session on the
    // screen by now gets neither the notice nor the failure.
    if (shownSessionKey() == shown) {
        if (failure) {
            setPrintSuccessNotice(std::nullopt);
            setMessage(QStringLiteral("Chưa thể in: ") + *failure);
        } else if (plan) {
            if (stored)
                setResult(stored);
            const QString notice =
                paper == Paper::strip && plan->stripsPerSheet == 2
                    ? QStringLiteral("Đã xếp hàng ") + number(plan->sheets) + QStringLiteral(" tờ (")
                          + number(plan->deliveredCopies) + QStringLiteral(" dải 2 × 6). Kiểm tra máy in để nhận ảnh.")
                    : QStringLiteral("Đã xếp hàng ") + number(plan->sheets) + QStringLiteral(" bản khổ ")
                          + paper.shortTitle() + QStringLiteral(". Kiểm tra máy in để nhận ảnh.");
            setPrintSuccessNotice(notice);
            setMessage(QString());
        }
    }
    setDirectPrintRunning(false);
    setDirectPrinting(false);
}
