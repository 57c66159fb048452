#pragma once
// The guest screen's live viewfinder on the camera's own surface: mirrored as the event
// asks, and following the guest's live look (beauty level, makeup switch, filter, capture
// mode) for as long as it is shown.

class CameraService;
class QWidget;
class RezarViewModel;

namespace RezarLiveSurface {
QWidget *make(CameraService *camera, bool mirrored, RezarViewModel &model, QWidget *parent);
}
