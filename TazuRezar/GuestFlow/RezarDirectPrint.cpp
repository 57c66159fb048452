// The print drawer's direct print: the guest-facing checks and the print task.

#include "GuestFlow/RezarDirectPrint.h"

#include "GuestFlow/RezarViewModel.h"
#include "Store/RezarStore.h"

#include <QPointer>

namespace {

QString number(qint64 value) { return QString::number(value); }

} // namespace

RezarDirectPrint::RezarDirectPrint(RezarViewModel &model, QObject *parent) : QObject(parent), m_model(model) {}

int RezarDirectPrint::copiesLimit() const
{
    return int(std::clamp<qint64>(m_model.settings().maxCopies, 1, 1 << 20));
}

bool RezarDirectPrint::available() const
{
    return idle() && !m_model.status().working();
}

void RezarDirectPrint::lowerCopies()
{
    if (!canLowerCopies())
        return;
    setCopies(m_copies - 1);
    setNotice(std::nullopt);
}

void RezarDirectPrint::raiseCopies()
{
    if (!canRaiseCopies())
        return;
    setCopies(m_copies + 1);
    setNotice(std::nullopt);
}

QUuid RezarDirectPrint::shownSessionKey() const
{
    const RezarGuestSession &session = m_model.session();
    return session.result() ? session.result()->id : session.sessionID();
}

void RezarDirectPrint::print()
{
    const RezarGuestSession &session = m_model.session();
    if (session.printImage().isNull()) {
        m_model.status().setMessage(QStringLiteral("Lượt này không có bản in (video và lời chúc chỉ tải về bằng mã QR)."));
        return;
    }
    // One print at a time: also while an earlier session's print is still being sent, and
    // while the automatic print of the finish runs.
    if (!available())
        return;
    const EventSettings settings = m_model.currentPrintSettings();
    EventSettings resolved = settings;
    resolved.primaryPrinter = m_model.printing().primaryPrinter(settings);
    const PrintPlan plan(session.printPaper(), m_copies, resolved);
    if (const std::optional<qint64> left = m_model.store().paperLeft(); left && *left < plan.sheets) {
        m_model.status().setMessage(QStringLiteral("Chỉ còn ") + number(*left) + QStringLiteral(" tờ giấy nhưng lệnh này cần ")
                   + number(plan.sheets) + QStringLiteral(" tờ. Nhờ nhân viên nạp thêm giấy nhé."));
        return;
    }
    if (const std::optional<QString> offline = m_model.printing().offlinePrinterName(session.printPaper(), settings)) {
        m_model.status().setMessage(QStringLiteral("Máy in ") + *offline
                   + QStringLiteral(" đang ngoại tuyến. Nhờ nhân viên kiểm tra nguồn và dây cáp rồi in lại — ảnh của "
                                    "bạn đã được lưu."));
        return;
    }
    setFlagged(true);
    setNotice(std::nullopt);
    // The session is taken now: the sheets go onto its record even when the next session
    // has started by the time the printer accepted the job.
    printTask(session.printImage(), session.printPaper(), m_copies, settings,
                    session.result() ? std::optional<QUuid>(session.result()->id) : std::nullopt);
}

QCoro::Task<void> RezarDirectPrint::printTask(QImage image, Paper paper, int copies, EventSettings settings,
                                              std::optional<QUuid> sessionID)
{
    QPointer<RezarDirectPrint> self(this);
    QPointer<RezarStore> store(&m_model.store());
    RezarPrinting *printing = &m_model.printing();
    const QUuid shown = shownSessionKey();
    setRunning(true);
    // A short pause lets the drawer show that the print is being sent; it is never cut short.
    co_await m_model.sleeper().sleep(Async::Duration(60));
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
            setNotice(std::nullopt);
            m_model.status().setMessage(QStringLiteral("Chưa thể in: ") + *failure);
        } else if (plan) {
            if (stored)
                m_model.session().setResult(stored);
            const QString notice =
                paper == Paper::strip && plan->stripsPerSheet == 2
                    ? QStringLiteral("Đã xếp hàng ") + number(plan->sheets) + QStringLiteral(" tờ (")
                          + number(plan->deliveredCopies) + QStringLiteral(" dải 2 × 6). Kiểm tra máy in để nhận ảnh.")
                    : QStringLiteral("Đã xếp hàng ") + number(plan->sheets) + QStringLiteral(" bản khổ ")
                          + paper.shortTitle() + QStringLiteral(". Kiểm tra máy in để nhận ảnh.");
            setNotice(notice);
            m_model.status().setMessage(QString());
        }
    }
    setRunning(false);
    setFlagged(false);
}
