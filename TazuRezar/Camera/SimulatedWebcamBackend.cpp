/*
 * Plays a webcam without hardware: devices, photos, failures and recordings follow from settings
 * and queued outcomes. As with a real camera, openDevice() comes before start(), and frames from
 * the timer or pushFrame() pass only while m_running is set. deliver() remembers each frame, adds
 * it to an open film and hands it to the frame handler. m_filmLock guards the film and the last
 * frame.
 */
#include "Camera/SimulatedWebcamBackend.h"

#include "Imaging/VideoToolsWriter.h"
#include "RezarCore/ModelsCore.h"

#include <QFile>
#include <QPainter>

#include <cmath>
#include <numbers>

SimulatedWebcamBackend::SimulatedWebcamBackend(QObject *parent)
    : WebcamBackend(parent), m_devices{{QStringLiteral("sim-webcam-1"), QStringLiteral("Camera mô phỏng")}}
{
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        if (m_running)
            deliver(frame(m_frameSize, ++m_frameNumber));
    });
}

SimulatedWebcamBackend::~SimulatedWebcamBackend()
{
    // A film still being written is closed, but no recordingFinished is sent for it.
    QMutexLocker locker(&m_filmLock);
    if (m_film)
        m_film->close();
}

QImage SimulatedWebcamBackend::frame(QSize size, int number) const
{
    if (m_scene.isNull() || size.isEmpty())
        return testPicture(size, number);
    // The scene a little larger than the frame, swaying slowly left and right and up and
    // down (one sway every 8 s at 30 frames a second), as people in front of a camera do.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The larger ratio makes the scene fill both sides. A 1600x1200 scene in a 1280x720 frame has
    // ratios 0.8 and 0.6, so 0.8 is taken, and with the factor 1.08 it is drawn at 1382.4x1036.8.
    const double cover = std::max(double(size.width()) / m_scene.width(), double(size.height()) / m_scene.height());
    const QSizeF drawn(m_scene.width() * cover * 1.08, m_scene.height() * cover * 1.08);
    const double phase = 2 * std::numbers::pi * number / 240.0;
    const QPointF spare((drawn.width() - size.width()) / 2, (drawn.height() - size.height()) / 2);
    // The sway stays within the spare border, so no black edge shows. In that example x runs from
    // 0 to -102.4, where the right edge lands exactly on 1280, and y from -79.2 to -237.6, which
    // still leaves the bottom at 799.2. The vertical sway has twice the pace of the horizontal
    // one.
    const QPointF origin(-spare.x() * (1 + std::sin(phase)), -spare.y() * (1 + std::sin(2 * phase) * 0.5));
    painter.drawImage(QRectF(origin, drawn), m_scene);
    return image;
}

void SimulatedWebcamBackend::deliver(const QImage &frame)
{
    {
        // The lock ends before deliverFrame(), so a frame handler can start or finish a recording
        // without blocking on it.
        QMutexLocker locker(&m_filmLock);
        m_lastFrame = frame;
        if (m_film && m_film->started())
            m_film->writePicture(frame);
    }
    deliverFrame(frame);
}

QImage SimulatedWebcamBackend::testPicture(QSize size, int number)
{
    QImage image(size, QImage::Format_RGB32);
    // A left half lighter than the right, so a mirrored picture is told apart at a glance.
    image.fill(QColor(70, 110, 150));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(200, 150, 90));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(std::max(10, size.height() / 5));
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(number));
    return image;
}

void SimulatedWebcamBackend::setDevices(const QList<VideoDevice> &devices)
{
    // Replaces the list with the general signal alone; plug() and unplug() also name the device
    // that came or went.
    m_devices = devices;
    Q_EMIT videoInputsChanged();
}

void SimulatedWebcamBackend::plug(const VideoDevice &device)
{
    m_devices.append(device);
    Q_EMIT videoInputsChanged();
    Q_EMIT deviceConnected(device.uniqueID);
}

void SimulatedWebcamBackend::unplug(const QString &uniqueID)
{
    m_devices.removeIf([&](const VideoDevice &d) { return d.uniqueID == uniqueID; });
    // The camera stops before the signals go out, so their handlers find it stopped. m_opened is
    // kept, so start() fails while the device is away and can work again once it is plugged back
    // in.
    if (m_opened == uniqueID)
        m_running = false;
    Q_EMIT videoInputsChanged();
    Q_EMIT deviceDisconnected(uniqueID);
}

QString SimulatedWebcamBackend::defaultVideoDevice() const
{
    if (!m_default.isEmpty())
        return m_default;
    return m_devices.isEmpty() ? QString() : m_devices.first().uniqueID;
}

void SimulatedWebcamBackend::clearSession()
{
    // A recording under way is left alone and can still be ended by finishRecording().
    m_running = false;
    m_opened.clear();
    m_microphone = false;
}

void SimulatedWebcamBackend::openDevice(const QString &uniqueID)
{
    const bool present = std::any_of(m_devices.cbegin(), m_devices.cend(),
                                     [&](const VideoDevice &d) { return d.uniqueID == uniqueID; });
    if (!present)
        throw CoreError::message(QStringLiteral("Không tìm thấy camera đã chọn. Cắm lại đúng camera hoặc chọn thiết bị khác."));
    // The prepared error is thrown only for a device that is present; a missing one gets the
    // message above.
    if (!m_openError.isEmpty())
        throw CoreError::message(m_openError);
    m_opened = uniqueID;
}

QCoro::Task<bool> SimulatedWebcamBackend::start()
{
    ++m_starts;
    const bool present = std::any_of(m_devices.cbegin(), m_devices.cend(),
                                     [&](const VideoDevice &d) { return d.uniqueID == m_opened; });
    m_running = !m_opened.isEmpty() && present && !m_startFails;
    co_return m_running;
}

void SimulatedWebcamBackend::stop()
{
    m_running = false;
}

void SimulatedWebcamBackend::pushFrame(const QImage &frame)
{
    if (m_running)
        deliver(frame);
}

void SimulatedWebcamBackend::generateFrames(QSize size, int fps)
{
    m_frameSize = size;
    // Stopping leaves m_frameRate at its last value, which startRecording() still uses for the
    // film.
    if (fps <= 0) {
        m_frameTimer.stop();
        return;
    }
    m_frameRate = fps;
    // Whole milliseconds: 30 frames a second gives an interval of 33 ms.
    m_frameTimer.start(1000 / fps);
}

int SimulatedWebcamBackend::capturePhoto()
{
    const int id = ++m_nextPhotoID;
    // Each photo uses up one queued outcome. A silent one returns an id that is never answered,
    // like a camera that hangs.
    const PhotoOutcome outcome = m_photoOutcomes.isEmpty() ? PhotoOutcome{} : m_photoOutcomes.dequeue();
    if (outcome.kind == PhotoOutcome::silent)
        return id;
    // Queued, so the caller has the id before photoFinished arrives with it.
    QMetaObject::invokeMethod(this, [this, id, outcome] {
        switch (outcome.kind) {
        case PhotoOutcome::image:
            // With a scene, the photo uses the current frame number and so matches the sway of the
            // preview; without one, the test picture shows the photo id.
            Q_EMIT photoFinished(id, outcome.picture.isNull() ? frame(QSize(1280, 720), m_scene.isNull() ? id : m_frameNumber)
                                                              : outcome.picture,
                                 QString());
            break;
        case PhotoOutcome::error:
            Q_EMIT photoFinished(id, QImage(), outcome.message);
            break;
        case PhotoOutcome::unreadable:
            // A null image with no message is also what QtWebcamBackend sends when a captured
            // frame cannot be converted.
            Q_EMIT photoFinished(id, QImage(), QString());
            break;
        case PhotoOutcome::silent:
            break;
        }
    }, Qt::QueuedConnection);
    return id;
}

int SimulatedWebcamBackend::startRecording(const QString &path)
{
    m_recordingID = ++m_nextRecordingID;
    m_recordingPath = path;
    // The film takes the size of the frames seen so far (even sides, at most 1920 wide).
    QImage last;
    {
        QMutexLocker locker(&m_filmLock);
        last = m_lastFrame;
    }
    QSize size = !last.isNull() ? last.size() : m_frameSize.isEmpty() ? QSize(1280, 720) : m_frameSize;
    // Scaling keeps the proportions within 1920x1080, so 2560x1920 becomes 1440x1080. Clearing the
    // lowest bit then makes sides even, 1279 becoming 1278, and the minimum of 2 keeps a one-pixel
    // side from turning into 0.
    if (size.width() > 1920)
        size = size.scaled(1920, 1080, Qt::KeepAspectRatio);
    size = QSize(std::max(2, size.width() & ~1), std::max(2, size.height() & ~1));
    auto film = std::make_unique<VideoTools::FilmWriter>();
    // A film that cannot be opened still gets an id; the failure is reported by finishRecording(),
    // where nothing counts as written.
    if (film->open(path, {size.width(), size.height(), m_frameRate, false}) != VideoTools::FilmWriter::Opened::ok)
        film.reset();
    QMutexLocker locker(&m_filmLock);
    m_film = std::move(film);
    return m_recordingID;
}

void SimulatedWebcamBackend::finishRecording(const QString &error, bool usable)
{
    if (m_recordingID == 0)
        return;
    // Clearing the id makes a second queued stop return early, so the recording is reported once.
    const int id = std::exchange(m_recordingID, 0);
    std::unique_ptr<VideoTools::FilmWriter> film;
    QImage last;
    {
        QMutexLocker locker(&m_filmLock);
        // Once the film is taken out under the lock, deliver() no longer reaches it, and the last
        // picture and the closing need no lock.
        film = std::move(m_film);
        last = m_lastFrame;
    }
    bool written = false;
    if (film) {
        // A film needs one picture at least: a recording stopped before any frame came
        // holds the picture the camera shows.
        if (film->frames() == 0)
            film->writePicture(!last.isNull() ? last : frame(QSize(1280, 720), m_frameNumber));
        written = film->close();
    }
    // Replaces the film with bytes that are no movie, yet counts it as written, so the report goes
    // out with the caller's own error and usable values.
    if (m_recordingUnreadable) {
        QFile file(m_recordingPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("damaged movie");
        written = true;
    }
    // Applies only when the caller gave no error; a given error is passed on below together with
    // its usable value, and the file is not removed.
    if (!written && error.isEmpty()) {
        QFile::remove(m_recordingPath);
        Q_EMIT recordingFinished(id, m_recordingPath, QStringLiteral("Không ghi được video."), false);
        return;
    }
    Q_EMIT recordingFinished(id, m_recordingPath, error, usable);
}

void SimulatedWebcamBackend::stopRecording()
{
    // Counts requests that get no answer too. With m_recordingAnswers off, the recording stays
    // open until finishRecording() is called directly.
    ++m_stopRequests;
    if (m_recordingID == 0 || !m_recordingAnswers)
        return;
    QMetaObject::invokeMethod(this, [this] { finishRecording(); }, Qt::QueuedConnection);
}

WebcamBackend::MicrophoneResult SimulatedWebcamBackend::attachMicrophone()
{
    // Tested before availability, so a microphone already attached is still reported as such after
    // m_microphoneAvailable turns false.
    if (m_microphone)
        return MicrophoneResult::alreadyAttached;
    if (!m_microphoneAvailable)
        return MicrophoneResult::noDevice;
    m_microphone = true;
    return MicrophoneResult::attached;
}
