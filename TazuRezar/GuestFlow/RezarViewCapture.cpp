// The capture sequence: countdown, shots of the photo, GIF and boomerang modes, the photo
// checkpoint, the recording road of the video and guestbook modes, cancel and the done
// screen's controls.

#include "GuestFlow/RezarViewModel.h"

#include "Imaging/ImagingVideo.h"
#include "Render/SessionPhotoWriter.h"
#include "RezarCore/ModelsText.h"
#include "Store/RezarStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QScopeGuard>

Q_LOGGING_CATEGORY(lcRezarCapture, "net.tazu.rezar.capture")

namespace {
// Pads the number to two digits, so shot 1 becomes original-01.jpg and the names sort in shot
// order up to 99.
QString originalName(int number) { return QStringLiteral("original-%1.jpg").arg(number, 2, 10, QLatin1Char('0')); }
} // namespace

// Puts the work indicators back to rest after a cancelled or failed capture. The message is left
// alone, so an error set just before the call stays on screen.
void RezarViewModel::endTask()
{
    m_captureRun->setCountdown(0);
    m_status->setWorking(false);
    m_captureRun->setFlash(false);
    m_status->setProgressNote({});
}

QCoro::Task<void> RezarViewModel::pause(Async::Duration duration, const Async::CancellationToken &token)
{
    co_await m_sleeper->sleep(duration, token);
    // Checked again after the wait, so a token cancelled by then ends the caller here however the
    // sleep itself returned.
    token.throwIfCancelled();
}

void RezarViewModel::beginCapture()
{
    // Tested before anything is cleared: a refused press keeps the previous photos, result and
    // step.
    if (const std::optional<QString> refusal = captureRefusal()) {
        m_status->setMessage(*refusal);
        return;
    }
    if (m_status->working())
        return;
    // This also cancels the handle of the previous task. A recording's share may still be running
    // with working already false, and the next capture stops it here.
    const Operation operation = m_status->startOperation(QStringLiteral("capture"));
    m_session->setPhotos({});
    m_session->setOriginals({});
    m_session->setResult(std::nullopt);
    m_session->setPrintImage({});
    // The id must be new before the task starts, because captureTask() derives the session folder
    // from it.
    m_session->setSessionID(QUuid::createUuid());
    m_captureRun->setShot(0);
    m_status->setMessage({});
    m_status->setProgressNote({});
    m_finishing = false;
    setStep(Step::capture);
    // Has to come before the call below. A QCoro task runs at once up to its first suspension, so
    // a capture that fails early has already set working back to false when the call returns.
    m_status->setWorking(true);
    captureTask(operation);
}

// Returns the text to show the guest, or nullopt when capture may start. Sign-in is tested first,
// so its message wins when the camera is missing too.
std::optional<QString> RezarViewModel::captureRefusal() const
{
    if (!m_store.signedIn())
        return QStringLiteral("Vui lòng đăng nhập để sử dụng app.");
    if (!cameraAvailable())
        return QStringLiteral("Chưa kết nối camera. Hãy dùng nút Nhập ảnh từ máy ảnh hoặc trở lại cài đặt để "
                              "kết nối.");
    return std::nullopt;
}

// Publishes each value before sleeping one second on it, so a countdown of 3 shows 3, 2, 1 and
// then 0. A cancel leaves as an exception with the number still set; captureTask() clears it
// through endTask().
QCoro::Task<void> RezarViewModel::tick(Async::CancellationToken token)
{
    QPointer<RezarViewModel> self(this);
    const qint64 n = settings().countdown;
    if (n <= 0) {
        m_captureRun->setCountdown(0);
        co_return;
    }
    Async::Sleeper *sleeper = m_sleeper;
    // The cap of 3600 keeps a very large setting within int for setCountdown().
    for (qint64 value = std::min<qint64>(n, 3600); value >= 1; --value) {
        token.throwIfCancelled();
        m_captureRun->setCountdown(int(value));
        if (settings().sound)
            m_sound->play(QStringLiteral("Pop"));
        co_await sleeper->sleep(Async::Duration(1000), token);
        // A destroyed model is reported as a cancellation. The handler in captureTask() then finds
        // its own pointer null and returns without touching a member.
        if (!self)
            throw Async::Cancelled();
        token.throwIfCancelled();
    }
    m_captureRun->setCountdown(0);
}

// Carries a session from the first countdown to the edit or done step. The operation is taken by
// value because the coroutine outlives the local in beginCapture(), and a reference would dangle
// after the first suspension.
QCoro::Task<void> RezarViewModel::captureTask(Operation operation)
{
    // The model can be destroyed during any co_await. This pointer turns null then, so it is
    // checked after each wait before a member is used.
    QPointer<RezarViewModel> self(this);
    const Async::CancellationToken token = operation.token;
    try {
        if (!m_store.signedIn())
            throw CoreError::message(QStringLiteral("Phiên sử dụng đã hết hiệu lực. Vui lòng đăng nhập lại."));
        const QString folder = m_store.sessionDirectory(m_session->sessionID(), std::nullopt);
        if (m_session->mode().recordsVideo()) {
            co_await recordingRoad(operation, folder);
            co_return;
        }
        // Boomerang gets one countdown ahead of the whole burst; the countdown inside the loop
        // depends on printsFrame().
        if (m_session->mode() == CaptureMode::boomerang) {
            co_await tick(token);
            if (!self)
                co_return;
        }
        const int total = totalShots();
        for (int i = 0; i < total; ++i) {
            token.throwIfCancelled();
            m_captureRun->setShot(i);
            if (m_session->mode().printsFrame()) {
                co_await tick(token);
                if (!self)
                    co_return;
            }
            const QString target = QDir(folder).filePath(originalName(i + 1));
            QImage image;
            if (m_store.demo()) {
                image = Imaging::demoPhoto(i);
            } else if (m_session->mode() == CaptureMode::boomerang) {
                // Boomerang samples the live picture instead of triggering a capture, with a 100
                // ms pause after each frame.
                image = m_camera ? m_camera->latestFrame() : QImage();
                if (image.isNull())
                    throw CoreError::message(QStringLiteral("Camera chưa có khung hình để ghi Boomerang."));
            } else {
                if (!m_camera)
                    throw CoreError::message(QStringLiteral("Chưa kết nối camera. Hãy dùng nút Nhập ảnh từ máy ảnh "
                                                            "hoặc trở lại cài đặt để kết nối."));
                image = co_await m_camera->capture(target);
                if (!self)
                    co_return;
            }
            // If the capture has already written the target, that file is kept and not encoded
            // over. Demo pictures and boomerang frames exist only in memory and are written here.
            if (!QFileInfo::exists(target))
                Imaging::saveJPEG(image, target);
            m_session->appendShot(target, image);
            if (m_session->mode() == CaptureMode::boomerang) {
                co_await pause(Async::Duration(100), token);
                if (!self)
                    co_return;
            } else {
                // The flash shows for 100 ms and a 250 ms gap follows. It is switched off before
                // the token is checked; if the sleep itself throws, endTask() in the handler
                // switches it off.
                m_captureRun->setFlash(true);
                co_await m_sleeper->sleep(Async::Duration(100), token);
                if (!self)
                    co_return;
                m_captureRun->setFlash(false);
                token.throwIfCancelled();
                co_await pause(Async::Duration(250), token);
                if (!self)
                    co_return;
            }
        }
        // From here the session is written whatever the guest presses.
        m_finishing = true;
        // Placements are filled in before the checkpoint, which hands them to the photo writer.
        m_delivery->setPlacements(*this);
        if (m_session->mode() == CaptureMode::photo && settings().review) {
            m_status->setProgressNote(QStringLiteral("Đang tự động lưu ảnh…"));
            co_await savePhotoCheckpoint(token);
            if (!self)
                co_return;
            m_finishing = false;
            m_status->setProgressNote({});
            // Cleared before the edit step appears, since editorBusy() makes the finish button do
            // nothing while working is true.
            m_status->setWorking(false);
            setStep(Step::edit);
        } else {
            // working ends here but m_finishing stays true until finish() returns, so
            // cancelCapture() still has no effect in between.
            m_status->setWorking(false);
            co_await m_delivery->finish(*this);
            if (!self)
                co_return;
            m_finishing = false;
            // A session that could not be finished waits on the edit step, whose finish
            // button tries again; the message says what went wrong.
            if (!m_session->result() && !token.isCancelled() && m_step == Step::capture)
                setStep(Step::edit);
        }
    } catch (const Async::Cancelled &) {
        // A cancel is not an error: no message is set, and the step is left as cancelCapture()
        // chose it.
        if (!self)
            co_return;
        m_finishing = false;
        endTask();
    } catch (const CoreError &error) {
        if (!self)
            co_return;
        m_finishing = false;
        m_status->setMessage(error.errorDescription());
        endTask();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_finishing = false;
        m_status->setMessage(QString::fromUtf8(error.what()));
        endTask();
    }
}

// Writes the shots with the current look and archives their record before the guest edits
// anything. It sets no session result; that is left to the finish.
QCoro::Task<void> RezarViewModel::savePhotoCheckpoint(Async::CancellationToken token)
{
    QPointer<RezarViewModel> self(this);
    // A copy, so the folder, mirror setting, name and event id all come from one event even if the
    // current one changes during the wait.
    const RezarEvent current = event();
    const QString folder = m_store.sessionDirectory(m_session->sessionID(), current.id);
    SessionPhotoWriter::Result written = co_await SessionPhotoWriter::save(
        m_session->photos(), m_session->preset(), current.settings.mirror, m_session->frame(), m_session->placements(), current.name, folder, token);
    if (!self)
        throw Async::Cancelled();
    SessionRecord record(m_session->sessionID(), current.id, m_session->mode(), folder, written.output, m_session->originals(), m_session->frame().paper,
                         std::nullopt, std::nullopt, std::nullopt);
    record.unframedPhotos = written.unframedPaths;
    m_store.archivePhotos(record);
}

void RezarViewModel::enterDoneScreen()
{
    const EventSettings &s = settings();
    // The lower bound is applied last: 5 copies with a maximum of 3 gives 3, and a 0 in either
    // setting gives 1.
    m_directPrint->setCopies(int(std::max<qint64>(1, std::min(s.copies, s.maxCopies))));
    m_directPrint->setNotice(std::nullopt);
    m_doneDrawers->chooseQrTab(0);
    m_doneDrawers->close();
    m_activity->noteActivity();
}

// Cancels the token and moves the screen at once: back to edit for a retake, else to the ready
// screen, else to frames or welcome. The task itself unwinds later, when its wait wakes.
void RezarViewModel::cancelCapture()
{
    // Once the last shot is in, the session is written to its end.
    if (m_finishing)
        return;
    m_status->cancelOperation();
    m_captureRun->setCountdown(0);
    m_status->setProgressNote({});
    if (m_captureRun->retakingIndex()) {
        setStep(Step::edit);
    } else if (settings().readyScreen) {
        setStep(Step::ready);
        // The auto-start countdown begins anew. A setting below 1 gives none, and a huge one is
        // capped at 1048576 before it is narrowed to int.
        const qint64 seconds = settings().readyAutoStartSeconds;
        m_activity->setReadySecondsLeft(seconds >= 1 ? std::optional<int>(int(std::min<qint64>(seconds, 1 << 20)))
                                         : std::nullopt);
    } else {
        bool hasFrames = false;
        for (const FlowStep &entry : stepFlow())
            hasFrames = hasFrames || entry.step == Step::frames;
        setStep(hasFrames ? Step::frames : Step::welcome);
    }
}

// ---- Video and guestbook

QCoro::Task<void> RezarViewModel::recordingRoad(Operation operation, QString folder)
{
    QPointer<RezarViewModel> self(this);
    const Async::CancellationToken token = operation.token;
    RezarCamera *camera = m_camera;
    if (!camera)
        throw CoreError::message(QStringLiteral("Camera chưa sẵn sàng quay video."));
    if (m_session->mode().asksForMicrophone()) {
        // The microphone is enabled ahead of the countdown, so waiting for it cannot fall between
        // the last number and the start of the recording.
        co_await camera->enableMicrophone();
        if (!self)
            co_return;
        token.throwIfCancelled();
    }
    co_await tick(token);
    if (!self)
        co_return;
    // Recording under another name in the same folder means the kept name appears only once
    // record() has returned, by a rename within that folder.
    const QString temporary = QDir(folder).filePath(QStringLiteral(".capture-source.mov"));
    // The temporary file never outlives this road.
    auto removeTemporary = qScopeGuard([temporary] { QFile::remove(temporary); });
    const int seconds = int(std::clamp<qint64>(settings().videoSeconds, 0, 3600));
    co_await camera->record(temporary, seconds);
    if (!self)
        co_return;
    const QString kept = QDir(folder).filePath(m_session->mode() == CaptureMode::guestbook ? QStringLiteral("guestbook.mov")
                                                                                : QStringLiteral("video.mov"));
    // QFile::rename() does not overwrite, so an existing clip with the kept name has to go first.
    if (QFileInfo::exists(kept))
        QFile::remove(kept);
    QFile moving(temporary);
    if (!moving.rename(kept))
        throw CoreError::message(moving.errorString().isEmpty() ? QStringLiteral("Không lưu được video.")
                                                                : moving.errorString());
    // A cancel noticed here comes after the rename: the clip stays in the session folder, but no
    // record is added and the done step is not shown.
    token.throwIfCancelled();
    const RezarEvent current = event();
    SessionRecord record(m_session->sessionID(), current.id, m_session->mode(), folder, kept, {}, m_session->frame().paper, std::nullopt,
                         std::nullopt, std::nullopt);
    record.guestName = firstGraphemes(m_session->guest(), 100);
    m_session->setOutputImage(VideoTools::thumbnail(kept));
    m_session->setPrintImage({});
    m_store.addSession(record);
    // The store may have queued the record for upload; show what it keeps.
    for (const SessionRecord &stored : m_store.library().sessions)
        if (stored.id == record.id) {
            record = stored;
            break;
        }
    // The result is in place before the step changes, so whatever reacts to the done step already
    // finds it.
    m_session->setResult(record);
    setStep(Step::done);
    m_status->setWorking(false);
    enterDoneScreen();
    // A clip no player reads shows no preview; the guest is told, the file stays.
    if (m_session->outputImage().isNull())
        m_status->setMessage(QStringLiteral("Không mở được video vừa quay. Tệp video vẫn được giữ trong thư mục lượt chụp."));
    // Comes last, with working already false, so the done screen can be used during the upload. A
    // cancelled share ends in the Cancelled handler of captureTask().
    if (current.settings.cloudEnabled)
        co_await shareSession(record, token);
}

QCoro::Task<void> RezarViewModel::shareSession(SessionRecord record, Async::CancellationToken token)
{
    // Taken as a local reference because the guard below may run after the model is gone and must
    // not go through it. The store has to outlive this task.
    RezarStore &store = m_store;
    store.setBusy(true);
    // Busy is cleared however the share ends (cancelled: the record stays queued).
    auto clearBusy = qScopeGuard([&store] { store.setBusy(false); });
    try {
        co_await m_sharing->share(record, token);
    } catch (const Async::Cancelled &) {
        qCInfo(lcRezarCapture) << "share of a session stopped; it stays queued for upload";
        // Passed on so that captureTask() ends as cancelled instead of carrying on as if the share
        // had completed.
        throw;
    }
}
