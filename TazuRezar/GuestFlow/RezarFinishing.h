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

#include "Imaging/Imaging.h"
#include "Render/SessionPhotoWriter.h"
#include "RezarCore/Async.h"
#include "RezarCore/Models.h"
#include "RezarCore/ModelsSession.h"
#include "RezarCore/PrinterPaperCatalog.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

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

// The outcome of work done off the GUI thread: a value or what it threw.
template<class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    T take()
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

// One finishing of the model's session, as its steps in order; finish() makes one and runs it.
class Run {
public:
    explicit Run(RezarViewModel &model);
    QCoro::Task<void> run();

private:
    // The task starts: nothing when the model works, has no photos or is finished already.
    bool begin();
    // The writer: the processed photos and the print in the session folder, the GIF started
    // beside it from each processed shot.
    QCoro::Task<void> writePictures();
    void startGIF(const QList<QImage> &processed);
    // The session's record, and its pictures being filed into the event's photo folders.
    void makeRecord();
    // The link the print's QR code carries: the cloud link of the session's upload (tried once
    // per session, the GIF finished first) or its Wi-Fi gallery token; none without a QR layer.
    QCoro::Task<std::optional<QString>> winQRLink();
    // The print composed again with its QR code; the GIF finished first.
    QCoro::Task<void> composeFinalPrint(std::optional<QString> qrLink);
    // Whether the GIF was made (waited for once); it becomes the record's GIF, and the output
    // of an animated session.
    QCoro::Task<bool> gifDone();
    // What the done screen shows and prints.
    void showPictures();
    // The record stored and the filing waited for, either failure told; then the done step.
    QCoro::Task<void> storeAndDeliver();
    // A failure before the done step: the guest is told, and the session can be finished again.
    void fail(const std::optional<QString> &failure);
    // The automatic print, its sheets booked on the record.
    QCoro::Task<void> printAutomatically();
    // The cloud share of a session that got no cloud link for its QR code.
    QCoro::Task<void> shareInBackground();
    // Ends the task silently when the model went away or the operation was cancelled.
    void stillWanted() const;

    RezarViewModel &m_model;
    QPointer<RezarViewModel> m_self;
    QPointer<RezarStore> m_store;
    Async::CancellationToken m_token;
    RezarEvent m_event;
    QUuid m_sessionID;
    FrameTemplate m_frame;
    QList<Placement> m_placements;
    CaptureMode m_mode = CaptureMode::photo;
    QString m_folder;
    QString m_gifPath;
    double m_gifDelay = 0;
    std::shared_ptr<std::vector<std::optional<QImage>>> m_shotFrames;
    std::optional<QFuture<Outcome<bool>>> m_gifWork;
    SessionPhotoWriter::Result m_written;
    SessionRecord m_record;
    std::optional<QFuture<Outcome<std::optional<QString>>>> m_filing;
    std::optional<QString> m_filingError;
    QImage m_finalPrint;
    std::optional<SessionRecord> m_delivered;   // as the library stores it
};

// The GIF frames of the processed photos: each 800 pixels wide, its height in proportion
// (at least 1), transparent where the photo is. A photo without pixels gives no frame.
QList<QImage> gifFrames(const QList<QImage> &photos);

} // namespace RezarFinishing
