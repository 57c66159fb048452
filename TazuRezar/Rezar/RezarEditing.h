#pragma once
// The edit step's work on the session: the slot placements and the previews.

class RezarViewModel;

namespace RezarEditing {
// One placement per photo window of the frame (shot = window modulo the shots); the first
// slot selected.
void setPlacements(RezarViewModel &model);
// Renders the edit step's previews again.
void refreshPreview(RezarViewModel &model);
} // namespace RezarEditing
