#pragma once
// What the guest session engine asks of its neighbours, each behind a small interface so
// the engine runs headless in tests and tools: the camera, the second half of the guest
// screen (finishing, placements, previews), the cloud share of a session, the countdown
// sound, the mouse cursor and the technician's file chooser.
//
// Everything is called on the GUI thread. Coroutines resume there too.

#include "RezarCore/Async.h"
#include "RezarCore/ModelsLibrary.h"
#include "RezarCore/ModelsSession.h"
#include "RezarCore/PrinterPaperCatalog.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class RezarViewModel;
class RezarStore;

// The camera controller as the guest screen uses it.
class RezarCamera {
public:
    enum class Source { webcam, sony, sonyLegacy };

    virtual ~RezarCamera() = default;
    virtual Source source() const = 0;
    virtual bool connected() const = 0;
    virtual bool recording() const = 0;
    // One still; with a path, the camera's own file is left there when the source gives one.
    // Throws CoreError with the camera's sentence.
    virtual QCoro::Task<QImage> capture(std::optional<QString> saveOriginalTo) = 0;
    // Records a clip of at most `seconds` into `path`; returns the file's path.
    virtual QCoro::Task<QString> record(QString path, int seconds) = 0;
    virtual void stopRecording() = 0;
    // Throws CoreError when the microphone cannot be used.
    virtual QCoro::Task<void> enableMicrophone() = 0;
    // The newest live frame (a copy of the reference, taken under the camera's lock).
    virtual QImage latestFrame() const = 0;
};

// The review and delivery half of the guest screen (tests put fakes in its place).
class RezarDelivery {
public:
    virtual ~RezarDelivery() = default;
    // Writes the finished session, adds its record and moves to the done step; returns at
    // once while the model is working, without photos, or when a record exists.
    virtual QCoro::Task<void> finish(RezarViewModel &model) = 0;
    // One placement per photo window of the frame (shot = window modulo the shots).
    virtual void setPlacements(RezarViewModel &model) = 0;
    // Renders the edit step's previews again.
    virtual void refreshPreview(RezarViewModel &model) = 0;
};

// Sharing as the guest screen uses it: the cloud album and the booth's own Wi-Fi gallery.
class RezarSharing {
public:
    virtual ~RezarSharing() = default;
    // The cloud share of one finished session, with the upload queue's retry bookkeeping.
    // Never throws except Async::Cancelled; the outcome is recorded in the library.
    virtual QCoro::Task<void> share(SessionRecord record, Async::CancellationToken token) = 0;
    // Uploads the session to the event's cloud album and returns its share link. Throws
    // CoreError ("Vui lòng đăng nhập để tải ảnh lên album." without a cloud session) or the
    // network's error; Async::Cancelled when the token is cancelled.
    virtual QCoro::Task<QString> uploadForShareLink(SessionRecord record, RezarEvent event,
                                                    Async::CancellationToken token) = 0;
    // The Wi-Fi gallery's guest link of a gallery token; none while local sharing is off,
    // the server has no port or the token is not valid.
    virtual std::optional<QString> localShareURL(const QString &token) const = 0;
    // The Wi-Fi gallery's link of one session of the current event; none when it has none.
    virtual std::optional<QString> localShareURL(const SessionRecord &record) const = 0;
    // One line on the Wi-Fi gallery ("Đang tắt", "Sẵn sàng nhận ảnh qua Wi-Fi"…).
    virtual QString localSharingStatus() const = 0;
};

// Printing as the guest screen uses it.
class RezarPrinting {
public:
    virtual ~RezarPrinting() = default;
    // The one way a picture is printed: the printer, loaded paper, online and paper-counter
    // checks, the strip pairing and the job. Returns the plan of the queued job, none when
    // the print panel was cancelled; throws CoreError with the operator's sentence. Books no
    // paper and changes no record.
    virtual QCoro::Task<std::optional<PrintPlan>> printPhoto(QImage image, Paper paper, qint64 copies,
                                                             EventSettings settings, QString root, bool dialog,
                                                             std::optional<qint64> availableSheets) = 0;
    // The printer a one-copy print of `paper` would go to, when the cached printer list
    // reports it offline (never waits for a refresh).
    virtual std::optional<QString> offlinePrinterName(Paper paper, const EventSettings &settings) const = 0;
    // The settings' primary printer, else the default printer, else the first, else empty.
    virtual QString primaryPrinter(const EventSettings &settings) const = 0;
};

// Short system sounds by name ("Pop").
class RezarSound {
public:
    virtual ~RezarSound() = default;
    virtual void play(const QString &name) = 0;
};

// The process-wide mouse cursor latch.
class RezarCursor {
public:
    virtual ~RezarCursor() = default;
    virtual bool isHidden() const = 0;
    virtual void hide() = 0;
    virtual void unhide() = 0;
};

// A modal chooser of several image files; none when it was cancelled.
class RezarFileChooser {
public:
    virtual ~RezarFileChooser() = default;
    virtual std::optional<QStringList> chooseImages() = 0;
};

// The real implementations.
namespace RezarServices {
// The cursor when none is given (headless tools): a latch of its own that never hides the
// system pointer. The application hands in its process-wide latch.
std::unique_ptr<RezarCursor> cursorStandIn();
// QSoundEffect playing a short sound of our own for "Pop".
std::unique_ptr<RezarSound> systemSound();
// A sound that stays silent (headless tools).
std::unique_ptr<RezarSound> silentSound();
// QFileDialog limited to JPEG, PNG, HEIC and TIFF.
std::unique_ptr<RezarFileChooser> fileDialog();
// The review and delivery half: finishing (RezarFinishing) and the edit step's placements
// and previews (RezarEditing).
std::unique_ptr<RezarDelivery> delivery();
// Sharing when none is given (headless tools): the record stays queued for upload as the
// store left it, no cloud link, no Wi-Fi gallery.
std::unique_ptr<RezarSharing> sharingStandIn();
// Printing when none is given (headless tools): no printer.
std::unique_ptr<RezarPrinting> printingStandIn();
} // namespace RezarServices
