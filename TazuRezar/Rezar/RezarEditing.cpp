/*
 * Fills the session's slot placements from its frame and shots, and asks the renderer for new
 * previews.
 */
#include "Rezar/RezarEditing.h"

#include "Rezar/RezarViewModel.h"

#include <algorithm>

namespace RezarEditing {

void setPlacements(RezarViewModel &model)
{
    const int windows = int(model.frame().effectiveSlots().size());
    // At least 1, so the modulo below never divides by zero; four windows and three shots give
    // photos 0, 1, 2, 0.
    const int shots = std::max<int>(1, int(model.photos().size()));
    QList<Placement> placements;
    for (int i = 0; i < windows; ++i) {
        Placement p;
        p.photo = i % shots;
        placements.append(p);
    }
    model.setPlacements(placements);
    model.setSelectedSlot(0);
}

void refreshPreview(RezarViewModel &model)
{
    model.renderer().update(model.photos(), model.preset(), model.settings().mirror, 1600,
                            model.settings().allowGuestBeauty);
}

} // namespace RezarEditing
