#pragma once
// Finishing a guest session: the processed photos and print in the session folder, the
// animated GIF, the print composed again with its QR code, the session record in the
// library, the done step, the automatic print with its paper booking and, last, the cloud
// share of the session.
//
// finish() runs on the GUI thread and suspends while the pictures are written (off the GUI
// thread), while the share link is uploaded, while the printer takes the job and while the
// session is shared. Every failure before the done step ends in one place: the guest sees
// "Chưa lưu xong lượt chụp: " and the error, `working` and the progress line are cleared and
// the session can be finished again over the same folder.

#include "RezarCore/ModelsSession.h"
#include "RezarCore/PrinterPaperCatalog.h"

#include <QImage>
#include <QList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>

class RezarStore;
class RezarViewModel;

namespace RezarFinishing {

// Width of every GIF frame, whatever the camera's resolution.
constexpr int gifFrameWidth = 800;
// Seconds per frame of a boomerang, whatever the event's GIF delay says.
constexpr double boomerangDelay = 0.1;

// Writes the finished session, adds its record and moves to the done step; returns at once
// while the model is working, without photos, or when a record exists.
QCoro::Task<void> finish(RezarViewModel &model);

// The GIF frames of the processed photos: each 800 pixels wide, its height in proportion
// (at least 1), transparent where the photo is. A photo without pixels gives no frame.
QList<QImage> gifFrames(const QList<QImage> &photos);

} // namespace RezarFinishing
