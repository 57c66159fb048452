#include "Rezar/RezarLiveSurface.h"

#include "CameraViews/CameraPreview.h"
#include "GuestFlow/RezarViewModel.h"

namespace RezarLiveSurface {

QWidget *make(CameraService *camera, bool mirrored, RezarViewModel &model, QWidget *parent)
{
    auto *surface = new CameraSurface(camera, mirrored, model.captureLivePreset(), parent);
    const auto follow = [surface, &model] { surface->setPreset(model.captureLivePreset()); };
    QObject::connect(&model, &RezarViewModel::presetChanged, surface, follow);
    QObject::connect(&model, &RezarViewModel::modeChanged, surface, follow);
    return surface;
}

} // namespace RezarLiveSurface
