// Stills from every source and timed recordings from the webcam.
//
// Webcam stills and recordings are answered by the backend's signals; each answer is
// matched to its own request id, and exactly one of the answer or the time-out completes a
// waiting call. Qt has no maximum recording duration, so a timer stops the recording at its
// length (and once more 5 s later); a recording that never reports its file fails the call
// 20 s after its length, and no new recording starts while the movie output still records.

#include "Camera/CameraSources.h"

#include "Camera/SonySDK.h"
#include "Imaging/Imaging.h"

#include <QFileInfo>
#include <QImageReader>


using namespace std::chrono_literals;

// Shared by captureWebcam(), its time-out and the backend's answer. Whichever finishes first
// empties m_photoWait, fills in the result, sets `done` and wakes the caller, which still holds
// its own reference after the slot is emptied.
struct CameraService::PhotoWait {
    int requestID = 0;
    bool done = false;
    QImage image;
    QString error;
    Async::CancellationToken timeout;
};

struct CameraService::MovieWait {
    int requestID = 0;
    bool done = false;
    QString path;
    QString error;
    Async::CancellationToken timers;
};

QCoro::Task<QImage> CameraService::capture(std::optional<QString> saveOriginalTo)
{
    // Not a coroutine itself: the selected source's task is passed on, so the source is fixed at
    // the moment of the call.
    return m_current->capture(std::move(saveOriginalTo));
}

// --- Webcam ----------------------------------------------------------------------------------

QCoro::Task<QImage> CameraService::captureWebcam()
{
    // A local copy, because after a suspension the controller may be gone and its members must not
    // be read before this flag is checked.
    const auto alive = m_alive;
    if (!m_webcam->isRunning() || m_photoWait)
        throw CoreError::message(QStringLiteral("Camera chưa sẵn sàng."));
    // Without a photo output the newest preview frame serves as the still, so it is at most 1000
    // pixels wide.
    if (!m_webcam->hasPhotoOutput()) {
        const QImage frame = latestFrame();
        if (frame.isNull())
            throw CoreError::message(QStringLiteral("Chưa có hình ảnh từ camera."));
        co_return frame;
    }
    const auto wait = std::make_shared<PhotoWait>();
    m_photoWait = wait;
    wait->requestID = m_webcam->capturePhoto();
    photoTimeout(wait);
    // m_webcamWaiters is shared with recordings and wakeAll() resumes everyone, so a finished
    // recording also wakes this call; only its own `done` ends the wait.
    while (!wait->done) {
        co_await m_webcamWaiters.wait();
        if (!*alive)
            throw Async::Cancelled();
    }
    wait->timeout.cancel();
    if (wait->image.isNull())
        throw CoreError::message(wait->error);
    co_return wait->image;
}

QCoro::Task<void> CameraService::photoTimeout(std::shared_ptr<PhotoWait> wait)
{
    const auto alive = m_alive;
    co_await m_sleeper.sleep(12s, wait->timeout);
    if (!*alive || wait->done || m_photoWait != wait)
        co_return;
    // The slot is emptied before wakeAll(), which resumes the caller at once; a new still started
    // from there must find it free. A late backend answer then matches no request and is dropped.
    m_photoWait.reset();
    wait->error = QStringLiteral("Camera không trả ảnh sau 12 giây. Kiểm tra kết nối rồi chụp lại.");
    wait->done = true;
    m_webcamWaiters.wakeAll();
}

void CameraService::webcamPhotoFinished(int requestID, const QImage &image, const QString &error)
{
    const std::shared_ptr<PhotoWait> wait = m_photoWait;
    if (!wait || wait->requestID != requestID)
        return;
    m_photoWait.reset();
    wait->image = image;
    // captureWebcam() takes a null image as failure, so a null image without a text gets one here.
    if (image.isNull())
        wait->error = error.isEmpty() ? QStringLiteral("Camera trả dữ liệu ảnh không hợp lệ.") : error;
    wait->done = true;
    wait->timeout.cancel();
    m_webcamWaiters.wakeAll();
}

QCoro::Task<QString> CameraService::record(QString path, int seconds)
{
    const auto alive = m_alive;
    // m_movieWait alone is not enough: after a failed wait it is empty while the backend may still
    // be recording.
    if (!m_webcam->isRunning() || !m_webcam->hasMovieOutput() || m_movieWait || m_webcam->isRecording())
        throw CoreError::message(QStringLiteral("Camera chưa sẵn sàng quay video."));
    const auto wait = std::make_shared<MovieWait>();
    m_movieWait = wait;
    wait->requestID = m_webcam->startRecording(path);
    // Kept after m_movieWait is emptied, so the timers can still stop their own recording but not
    // a later one, which has replaced this id.
    m_movieRequestID = wait->requestID;
    setRecording(true);
    movieTimers(wait, seconds);
    while (!wait->done) {
        co_await m_webcamWaiters.wait();
        if (!*alive)
            throw Async::Cancelled();
    }
    wait->timers.cancel();
    if (!wait->error.isEmpty())
        throw CoreError::message(wait->error);
    co_return wait->path;
}

// For 10 seconds: stop at 10, stop again at 15 if still recording, fail the call at 30. A negative
// length counts as 0.
QCoro::Task<void> CameraService::movieTimers(std::shared_ptr<MovieWait> wait, int seconds)
{
    const auto alive = m_alive;
    // `*alive` comes first, so a destroyed controller's m_movieRequestID is not read.
    const auto current = [&] { return *alive && m_movieRequestID == wait->requestID; };
    co_await m_sleeper.sleep(std::chrono::seconds(std::max(seconds, 0)), wait->timers);
    if (!current() || wait->timers.isCancelled())
        co_return;
    if (m_webcam->isRecording())
        m_webcam->stopRecording();
    co_await m_sleeper.sleep(5s, wait->timers);
    if (!current() || wait->timers.isCancelled())
        co_return;
    if (m_webcam->isRecording())
        m_webcam->stopRecording();
    co_await m_sleeper.sleep(15s, wait->timers);
    if (!current() || wait->done || m_movieWait != wait)
        co_return;
    m_movieWait.reset();
    setRecording(false);
    wait->error = QStringLiteral("Hết thời gian chờ lưu video. Kiểm tra camera và dung lượng ổ đĩa.");
    wait->done = true;
    m_webcamWaiters.wakeAll();
}

void CameraService::webcamRecordingFinished(int requestID, const QString &path, const QString &error, bool usable)
{
    const std::shared_ptr<MovieWait> wait = m_movieWait;
    if (!wait || wait->requestID != requestID)
        return;
    m_movieWait.reset();
    setRecording(false);
    wait->path = path;
    // An error fails the call only when the file is unusable; a recording cut short but usable is
    // returned as a success.
    if (!error.isEmpty() && !usable)
        wait->error = error;
    wait->done = true;
    wait->timers.cancel();
    m_webcamWaiters.wakeAll();
}

// Only asks the backend to stop; a waiting record() returns once webcamRecordingFinished() reports
// the file.
void CameraService::stopRecording()
{
    if (m_webcam->isRecording())
        m_webcam->stopRecording();
}

// --- Sony ------------------------------------------------------------------------------------

QImage CameraService::decodeDelivered(const QString &file) const
{
    QImage image = Imaging::readJPEG(file);
    if (image.isNull()) {
        QImageReader reader(file);
        // Multiplied in 64 bits: 60000 × 40000 is 2.4 billion, more than an int holds. An unknown
        // or too large size leaves the image null.
        const QSize size = reader.size();
        // Size-checked before it is decoded: a camera file never needs more than 200 MP.
        if (size.isValid() && qint64(size.width()) * size.height() <= 200'000'000)
            image = reader.read();
    }
    return image;
}

QCoro::Task<QImage> CameraService::captureSony(std::optional<QString> saveOriginalTo)
{
    // Both refusals come before any flag is set, so they have nothing to undo.
    if (!m_autoReconnectEnabled)
        throw CoreError::message(QStringLiteral("Sony đã ngắt. Kết nối camera trước khi chụp."));
    const auto begun = beginSonyOperation(Operation::capture);
    if (!begun)
        throw CoreError::message(QStringLiteral("Camera đang bận kết nối hoặc xử lý ảnh. Vui lòng chờ rồi chụp lại."));
    const SonyOperation operation = *begun;
    const auto &alive = operation.alive;
    SonySource &source = *m_current->sony();
    stopSonyPreview();
    setSonyBusy(true);

    // Kept and rethrown at the end: co_await is not allowed inside a catch block, and the
    // operation must be finished on failure too.
    std::exception_ptr failure;
    QImage image;
    bool transportFailed = false;
    try {
        co_await awaitSonyRelease();
        operation.resumed();
        co_await source.prepareShot(operation);
        // Read after the suspensions above, during which the link or the device list may have
        // changed.
        const auto device = sonyDevice();
        if (!connected() || !device)
            throw CoreError::message(QStringLiteral("Sony chưa kết nối PC Remote."));
        image = co_await source.shoot(*device, saveOriginalTo, operation, transportFailed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        throw Async::Cancelled();

    // Only a transport failure puts the link in doubt. The camera is then asked, a failed question
    // counts as no, and the answer is published if the operation is still current after that wait.
    if (failure && transportFailed && m_sonyLifecycle.isCurrent(operation.token)) {
        bool answer = false;
        try {
            answer = co_await source.linkUp();
        } catch (...) {
            answer = false;
        }
        if (!*alive)
            throw Async::Cancelled();
        if (m_sonyLifecycle.isCurrent(operation.token))
            setConnected(answer);
        // Rethrown only to reach the error's text for the log; the empty handler keeps other types
        // from skipping the clean-up below.
        try {
            std::rethrow_exception(failure);
        } catch (const CoreError &error) {
            qCCritical(cameraLog, "Capture failed: %s", qUtf8Printable(error.errorDescription()));
        } catch (...) {
        }
    }
    // Taken before the operation is finished, so a shot that was overtaken does not restart the
    // live view.
    const bool current = m_sonyLifecycle.isCurrent(operation.token);
    finishSonyOperation(operation.token);
    if (current)
        startSonyPreview();
    if (failure)
        std::rethrow_exception(failure);
    co_return image;
}
