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
    if (m_selectedSlot < 0 || m_selectedSlot >= m_placements.size())
        return;
    QList<Placement> placements = m_placements;
    placements[m_selectedSlot].photo = shot;
    setPlacements(placements);
}

void RezarViewModel::chooseFilter(const ColorPreset &chosen)
{
    ColorPreset look = chosen;
    if (!chosen.beauty && m_preset.beauty)
        look.beauty = m_preset.beauty;
    setPreset(look);
    rebaseBeauty(chosen, false);
    refreshPreview();
}

void RezarViewModel::chooseFrame(const FrameTemplate &chosen)
{
    setFrame(chosen);
    m_delivery->setPlacements(*this);
}

bool RezarViewModel::editorBusy() const { return m_working || m_renderer->busy(); }

void RezarViewModel::finishFromEditor()
{
    if (editorBusy())
        return;
    Operation operation;
    operation.kind = QStringLiteral("finish");
    m_operation = operation;
    Q_EMIT operationChanged();
    awaitFinish(m_delivery, QPointer<RezarViewModel>(this));
}
