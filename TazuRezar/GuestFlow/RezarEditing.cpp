/*
 * Fills the frame's slots with shots, requests previews from the renderer and composes the reduced
 * print. The composition takes its images and placements as arguments, so it reads no session
 * state.
 */
#include "GuestFlow/RezarEditing.h"

#include "GuestFlow/RezarViewModel.h"

namespace RezarEditing {

void setPlacements(RezarViewModel &model)
{
    const int slots = int(model.session().frame().slots.size());
    const int shots = int(model.session().photos().size());
    QList<Placement> placements;
    placements.reserve(slots);
    for (int i = 0; i < slots; ++i) {
        Placement p;
        // Shots repeat when there are fewer than slots: 5 slots and 3 shots give 0, 1, 2, 0, 1.
        // The test avoids a modulo by zero.
        p.photo = shots > 0 ? i % shots : 0;
        placements.append(p);
    }
    model.session().setPlacements(placements);
    model.session().setSelectedSlot(0);
}

void refreshPreview(RezarViewModel &model)
{
    const EventSettings &settings = model.settings();
    model.renderer().update(model.session().photos(), model.session().preset(), settings.mirror, renderLongestSide,
                            settings.allowGuestBeauty);
}

QSize previewSize(const FrameTemplate &frame)
{
    return QSize(drawablePixels(frame.effectiveWidth() * previewScale),
                 drawablePixels(frame.effectiveHeight() * previewScale));
}

QImage composePreview(const FrameTemplate &frame, const QList<QImage> &images, const QList<Placement> &placements,
                      const QString &eventName)
{
    const QSize size = previewSize(frame);
    // A canvas without layers takes the classic path. The canvas call needs the pixel size and the
    // scale, which must agree; the classic one gets only the scale.
    if (frame.canvas && !frame.canvas->isEmpty())
        return Imaging::compositeCanvas(frame, *frame.canvas, images, placements, size.width(), size.height(),
                                        previewScale, std::nullopt, eventName);
    return Imaging::composite(frame, images, placements, eventName, previewScale);
}

} // namespace RezarEditing
