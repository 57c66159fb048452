/*
 * Builds a camera preview that starts with the guest's live preset and reads it again when the
 * session's preset or mode changes.
 */
#include "Rezar/RezarLiveSurface.h"

#include "CameraViews/CameraPreview.h"
#include "GuestFlow/RezarViewModel.h"

namespace RezarLiveSurface {

QWidget *make(CameraService *camera, bool mirrored, RezarViewModel &model, QWidget *parent)
{
    auto *surface = new CameraSurface(camera, mirrored, model.guestBeauty().livePreset(), parent);
    const auto follow = [surface, &model] { surface->setPreset(model.guestBeauty().livePreset()); };
    // With the surface as context, both connections end when it is deleted; the model must outlive
    // it.
    QObject::connect(&model.session(), &RezarGuestSession::presetChanged, surface, follow);
    QObject::connect(&model.session(), &RezarGuestSession::modeChanged, surface, follow);
    return surface;
}

} // namespace RezarLiveSurface
