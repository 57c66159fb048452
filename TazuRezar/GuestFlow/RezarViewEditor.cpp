// The edit step's operations on the session: previews, photo assignment, the filter and
// frame choices and the finish button's task.

#include "GuestFlow/RezarViewModel.h"

#include <QPointer>

namespace {

// The finish button's task: finish() awaited on the GUI thread. The model may go away
// meanwhile; finish() itself checks for that after every suspension.
QCoro::Task<void> awaitFinish(RezarDelivery *delivery, QPointer<RezarViewModel> model)
{
    if (!model)
        co_return;
    co_await delivery->finish(*model);
}

} // namespace

void RezarViewModel::refreshPreview() { m_delivery->refreshPreview(*this); }

void RezarViewModel::assignPhoto(int shot)
{
    if (m_session->selectedSlot() < 0 || m_session->selectedSlot() >= m_session->placements().size())
        return;
    QList<Placement> placements = m_session->placements();
    placements[m_session->selectedSlot()].photo = shot;
    m_session->setPlacements(placements);
}

void RezarViewModel::chooseFilter(const ColorPreset &chosen)
{
    ColorPreset look = chosen;
    if (!chosen.beauty && m_session->preset().beauty)
        look.beauty = m_session->preset().beauty;
    m_session->setPreset(look);
    m_guestBeauty->rebaseOn(chosen, false);
    refreshPreview();
}

void RezarViewModel::chooseFrame(const FrameTemplate &chosen)
{
    m_session->setFrame(chosen);
    m_delivery->setPlacements(*this);
}

bool RezarViewModel::editorBusy() const { return m_status->working() || m_renderer->busy(); }

void RezarViewModel::finishFromEditor()
{
    if (editorBusy())
        return;
    m_status->takeOverOperation(QStringLiteral("finish"));
    awaitFinish(m_delivery, QPointer<RezarViewModel>(this));
}
