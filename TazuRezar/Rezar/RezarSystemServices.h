#pragma once
// The system's side of the guest session engine's services: the mouse cursor, the countdown
// sound and the technician's file chooser (the guest screen's shell hands them to the model).

#include "GuestFlow/RezarViewServices.h"

#include <memory>

namespace RezarServices {
// The cursor through CursorController.
std::unique_ptr<RezarCursor> systemCursor();
// QSoundEffect playing a short sound of our own for "Pop".
std::unique_ptr<RezarSound> systemSound();
// QFileDialog limited to JPEG, PNG, HEIC and TIFF.
std::unique_ptr<RezarFileChooser> fileDialog();
} // namespace RezarServices
