#pragma once
// The edit step's work on the session: the slot placements, the previews and the print
// preview composed from them.

#include "Imaging/Imaging.h"
#include "RezarCore/ModelsTemplate.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class RezarViewModel;

namespace RezarEditing {
// The preview is the print at this fraction of its pixel size.
inline constexpr double previewScale = 0.55;
// The renderer works at this longest image side.
inline constexpr int renderLongestSide = 1600;

// One placement per photo slot of the frame's own slot list (also for a frame with a
// layered canvas): slot i shows shot i modulo the shots (0 without shots), filling the
// slot; the first slot selected.
void setPlacements(RezarViewModel &model);
// Asks the session's renderer for new previews of the shots with the session's look, the
// event's mirror and, when guest beauty is offered, face counting. Returns at once.
void refreshPreview(RezarViewModel &model);

// The preview's pixel size: the print's, times previewScale, truncated.
QSize previewSize(const FrameTemplate &frame);
// The print as the current choices compose it, at previewSize, without a QR code: the
// layered canvas when the frame has one with layers, else the classic layout with the
// event's name (slots without photos as numbered placeholders).
QImage composePreview(const FrameTemplate &frame, const QList<QImage> &images, const QList<Placement> &placements,
                      const QString &eventName);
} // namespace RezarEditing
