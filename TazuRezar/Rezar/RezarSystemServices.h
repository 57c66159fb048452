#pragma once
// The system's side of the guest session engine's services: the countdown sound and the
// technician's file chooser (the booth's composition root hands them to the model; the
// cursor latch is the application's, App/CursorController).

#include "GuestFlow/RezarViewServices.h"

#include <memory>

namespace RezarServices {
// QSoundEffect playing a short sound of our own for "Pop".
std::unique_ptr<RezarSound> systemSound();
// The booth's open panel for one or more pictures: JPEG, PNG, HEIC and TIFF.
std::unique_ptr<RezarFileChooser> fileDialog();
} // namespace RezarServices
