// One press of the edit step's fine tuning on the selected slot's placement.

#include "GuestFlow/RezarSlotAdjust.h"

#include <algorithm>
#include <cmath>

namespace RezarTuning {

Placement adjusted(const Placement &placement, Adjustment adjustment)
{
    Placement p = placement;
    switch (adjustment) {
    case Adjustment::zoomOut:
        p.zoom = std::max(minimumZoom, std::round(p.zoom * 10 - 2) / 10);
        break;
    case Adjustment::zoomIn:
        p.zoom = std::min(maximumZoom, std::round(p.zoom * 10 + 2) / 10);
        break;
    // The print turns a photo counter-clockwise for a positive rotation: the clockwise
    // arrow takes 5 degrees off, the counter-clockwise arrow adds 5.
    case Adjustment::rotateLeft:
        p.rotation = std::min(maximumRotation, p.rotation + 5);
        break;
    case Adjustment::rotateRight:
        p.rotation = std::max(-maximumRotation, p.rotation - 5);
        break;
    case Adjustment::mirror:
        p.mirrored = !p.mirrored;
        break;
    case Adjustment::reset:
        p = Placement::defaultFor(placement.photo);
        break;
    }
    return p;
}

} // namespace RezarTuning

void RezarViewModel::adjustSelectedSlot(SlotAdjustment adjustment)
{
    const int slot = m_session->selectedSlot();
    if (slot < 0 || slot >= m_session->placements().size())
        return;
    QList<Placement> placements = m_session->placements();
    placements[slot] = RezarTuning::adjusted(placements[slot], adjustment);
    m_session->setPlacements(placements);
}
