// The finishing pipeline of a photo, GIF or boomerang session.

#include "GuestFlow/RezarFinishing.h"

#include "Imaging/Imaging.h"
#include "Render/SessionPhotoWriter.h"
#include "GuestFlow/RezarDoneLinks.h"
#include "GuestFlow/RezarViewModel.h"
#include "RezarCore/ModelsText.h"
#include "Store/RezarStore.h"

#include <QColorSpace>
#include <QDir>
#include <QLoggingCategory>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <opencv2/imgproc.hpp>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcRezarFinishing, "net.tazu.rezar.finishing")

namespace RezarFinishing {

namespace {

const QString notSavedPrefix = QStringLiteral("Chưa lưu xong lượt chụp: ");
const QString printFailedPrefix = QStringLiteral("Ảnh đã lưu; chưa in được. ");
const QString processingNote = QStringLiteral("Đang xử lý ảnh…");
const QString uploadingNote = QStringLiteral("Đang tải ảnh lên để tạo mã QR trên bản in…");
const QString uploadFailedText = QStringLiteral(
    "Chưa tải được ảnh lên nên bản in này không có mã QR. Ảnh vẫn được lưu và sẽ tự tải lại sau.");

QString describe(const std::exception &error) { return QString::fromUtf8(error.what()); }

template<class T, class Fn>
QFuture<Outcome<T>> offGuiThread(Fn fn)
{
    return QtConcurrent::run([fn = std::move(fn)]() mutable {
        Outcome<T> outcome;
        try {
            outcome.value = fn();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

const SessionRecord *libraryCopy(const RezarStore &store, const QUuid &id)
{
    for (const SessionRecord &record : store.library().sessions)
        if (record.id == id)
            return &record;
    return nullptr;
}

// Waits for work started off the GUI thread (once); rethrows its failure. False when none
// was started or it was waited for already.
QCoro::Task<bool> finished(std::optional<QFuture<Outcome<bool>>> &work)
{
    if (!work)
        co_return false;
    QFuture<Outcome<bool>> running = *work;
    work.reset();
    Outcome<bool> outcome = co_await running;
    outcome.take();
    co_return true;
}

// Gives the writer's pictures back on a worker: the done screen does not wait for tens of
// megabytes of print copies to be freed.
void letGoOffGuiThread(SessionPhotoWriter::Result &&written)
{
    class LetGo : public QRunnable {
    public:
        explicit LetGo(SessionPhotoWriter::Result written) : m_written(std::move(written)) {}
        void run() override { m_written = {}; }

    private:
        SessionPhotoWriter::Result m_written;
    };
    QThreadPool::globalInstance()->start(new LetGo(std::move(written)));
}

} // namespace

QList<QImage> gifFrames(const QList<QImage> &photos)
{
    QList<QImage> frames(photos.size());
    Imaging::context().parallelFor(int(photos.size()), [&](int i) {
        const QImage &photo = photos[i];
        if (photo.isNull() || photo.width() <= 0 || photo.height() <= 0)
            return;
        const int height = std::max(1, int(double(photo.height()) * gifFrameWidth / photo.width()));
        // Opaque 32-bit pixels already are premultiplied ARGB: read in place.
        const QImage source = photo.format() == QImage::Format_RGB32
                                  ? photo
                                  : photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage frame(gifFrameWidth, height, QImage::Format_ARGB32_Premultiplied);
        if (frame.isNull())
            return;
        frame.fill(Qt::transparent);
        cv::Mat from(source.height(), source.width(), CV_8UC4, const_cast<uchar *>(source.constBits()),
                     size_t(source.bytesPerLine()));
        cv::Mat to(frame.height(), frame.width(), CV_8UC4, frame.bits(), size_t(frame.bytesPerLine()));
        // A larger photo is first averaged down by the largest whole factor that keeps it at
        // least the frame's size (the fast box filter; the last few rows and columns that do
        // not fill a whole box, under 1 % of the photo, are left out), then area-resampled to
        // the frame: the general area filter is slow on large pictures.
        const int factor = std::min(from.cols / gifFrameWidth, from.rows / height);
        cv::Mat reduced;
        if (factor >= 2) {
            const cv::Mat whole = from(cv::Rect(0, 0, from.cols - from.cols % factor, from.rows - from.rows % factor));
            cv::resize(whole, reduced, cv::Size(whole.cols / factor, whole.rows / factor), 0, 0, cv::INTER_AREA);
            from = reduced;
        }
        cv::resize(from, to, to.size(), 0, 0, from.cols > to.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
        frame.setColorSpace(QColorSpace::SRgb);
        frames[i] = frame;
    });
    frames.removeIf([](const QImage &frame) { return frame.isNull(); });
    return frames;
}

// ---- One finishing run, step by step

Run::Run(RezarViewModel &model) : m_model(model), m_self(&model), m_store(&model.store()) {}

bool Run::begin()
{
    RezarGuestSession &session = m_model.session();
    if (m_model.status().working() || session.photos().isEmpty() || session.result())
        return false;
    m_model.status().setWorking(true);
    m_token = m_model.status().operation() ? m_model.status().operation()->token : Async::CancellationToken();
    return true;
}

void Run::stillWanted() const
{
    if (!m_self)
        throw Async::Cancelled();
    m_token.throwIfCancelled();
}

void Run::startGIF(const QList<QImage> &processed)
{
    m_gifWork = offGuiThread<bool>([photos = processed, gifPath = m_gifPath, delay = m_gifDelay,
                                    boomerang = m_mode == CaptureMode::boomerang, shotFrames = m_shotFrames] {
        const bool ready = shotFrames->size() == std::size_t(photos.size())
                           && std::all_of(shotFrames->begin(), shotFrames->end(),
                                          [](const std::optional<QImage> &f) { return f.has_value(); });
        QList<QImage> frames;
        if (ready) {
            for (const std::optional<QImage> &f : *shotFrames)
                if (!f->isNull())
                    frames.append(*f);
        } else {
            frames = gifFrames(photos);
        }
        Imaging::gif(frames, gifPath, delay, boomerang);
        return true;
    });
}

QCoro::Task<void> Run::writePictures()
{
    const RezarGuestSession &session = m_model.session();
    m_event = m_model.event();
    m_sessionID = session.sessionID();
    m_frame = session.frame();
    m_placements = session.placements();
    m_mode = session.mode();
    m_folder = m_store->sessionDirectory(m_sessionID, m_event.id);
    m_model.status().setProgressNote(processingNote);
    const EventSettings atStart = m_model.settings();
    // The GIF is written from the processed shots while the writer puts its files in place
    // and composes the print, and while the QR code is looked for and composed.
    const bool boomerang = m_mode == CaptureMode::boomerang;
    m_gifPath = QDir(m_folder).filePath(boomerang ? QStringLiteral("boomerang.gif") : QStringLiteral("animation.gif"));
    const bool makesGIF = m_mode.makesGif() || atStart.createGIF;
    m_gifDelay = boomerang ? boomerangDelay : atStart.gifDelay;
    // Each GIF frame is made from its shot on the shot's worker as soon as it is processed.
    const QList<QImage> photos = m_model.session().photos();
    m_shotFrames = std::make_shared<std::vector<std::optional<QImage>>>(std::size_t(photos.size()));
    // Named before it is awaited (GCC 12 may destroy temporaries of an awaited call twice).
    const std::function<void(const QList<QImage> &)> onProcessed =
        makesGIF ? std::function<void(const QList<QImage> &)>([this](const QList<QImage> &processed) {
            startGIF(processed);
        })
                 : nullptr;
    const SessionPhotoWriter::ShotHook eachShot =
        makesGIF ? SessionPhotoWriter::ShotHook([shotFrames = m_shotFrames](int i, const QImage &shot) {
            (*shotFrames)[std::size_t(i)] = gifFrames({shot}).value(0);
        })
                 : nullptr;
    QCoro::Task<SessionPhotoWriter::Result> writing =
        SessionPhotoWriter::save(photos, m_model.session().preset(), atStart.mirror, m_frame, m_placements,
                                 m_event.name, m_folder, m_token, onProcessed, eachShot);
    m_written = co_await std::move(writing);
    if (makesGIF && !m_gifWork)
        startGIF(m_written.printPhotos);
    stillWanted();
    m_model.status().setProgressNote({});
}

void Run::makeRecord()
{
    const EventSettings settings = m_model.settings();
    const bool strip = m_frame.paper == Paper::strip;
    m_record = SessionRecord(m_sessionID, m_event.id, m_mode, m_folder, m_written.output, m_model.session().originals(),
                             m_frame.paper, strip ? std::optional(settings.pairStrips) : std::nullopt,
                             strip ? std::optional(settings.pairSheet) : std::nullopt,
                             strip ? std::optional(settings.stripPairSizing) : std::nullopt);
    m_record.unframedPhotos = m_written.unframedPaths;
    m_record.guestName = firstGraphemes(m_model.session().guest(), 100);
    // The pictures are filed into the event's photo folders on a worker while the GIF and the
    // print with its QR code are made, and while the record is stored; a failure there never
    // stops the session from being kept, and is told once the record is stored.
    try {
        m_filing = offGuiThread<std::optional<QString>>([work = m_store->photoFiling(m_record)] { return work.file(); });
    } catch (const CoreError &error) {
        m_filingError = describe(error);
    }
    m_record.demo = m_store->demo();
}

QCoro::Task<bool> Run::gifDone()
{
    QCoro::Task<bool> waiting = finished(m_gifWork);
    if (!co_await std::move(waiting))
        co_return false;
    m_record.gif = m_gifPath;
    if (m_mode.makesGif())
        m_record.output = m_gifPath;
    co_return true;
}

QCoro::Task<std::optional<QString>> Run::winQRLink()
{
    const bool wantsQR =
        m_mode == CaptureMode::photo && m_frame.canvas && m_frame.canvas->hasQRLayer() && !m_store->demo();
    if (!wantsQR)
        co_return std::nullopt;
    const EventSettings settings = m_model.settings();
    std::optional<RezarViewModel::FinishLink> &kept = m_model.m_finishLink;
    RezarViewModel::FinishLink won;
    won.sessionID = m_sessionID;
    if (kept && kept->sessionID == m_sessionID)
        won = *kept;
    std::optional<QString> qrLink;
    if (settings.cloudEnabled) {
        if (!won.uploadTried) {
            // The upload carries the GIF: it is finished first.
            QCoro::Task<bool> gif = gifDone();
            co_await std::move(gif);
            stillWanted();
            m_model.status().setProgressNote(uploadingNote);
            std::optional<QString> link;
            bool uploadFailed = false;
            try {
                link = co_await m_model.sharing().uploadForShareLink(m_record, m_event, m_token);
            } catch (const Async::Cancelled &) {
                throw;
            } catch (const std::exception &error) {
                qCInfo(lcRezarFinishing) << "share link upload failed:" << describe(error);
                uploadFailed = true;
            }
            stillWanted();
            m_model.status().setProgressNote({});
            if (uploadFailed)
                m_store->setError(uploadFailedText);
            won.uploadTried = true;
            won.shareURL = link;
            kept = won;
        }
        if (won.shareURL) {
            m_record.shareURL = won.shareURL;
            qrLink = RezarDoneLinks::shareable(won.shareURL);
        }
    }
    if (!qrLink && settings.localSharingEnabled) {
        if (!won.localShareToken) {
            won.localShareToken = RezarStore::newShareToken();
            kept = won;
        }
        m_record.localShareToken = won.localShareToken;
        qrLink = RezarDoneLinks::shareable(m_model.sharing().localShareURL(*won.localShareToken));
    }
    co_return qrLink;
}

QCoro::Task<void> Run::composeFinalPrint(std::optional<QString> qrLink)
{
    m_finalPrint = m_written.printImage;
    std::optional<QFuture<Outcome<QImage>>> qrWork;
    const QString qrPath = QDir(m_folder).filePath(QStringLiteral("print-qr.jpg"));
    if (qrLink) {
        // Composed from the same reduced shots as the writer's print.
        qrWork = offGuiThread<QImage>([frame = m_frame, photos = m_written.printPhotos, placements = m_placements,
                                       link = *qrLink, eventName = m_event.name, qrPath] {
            QImage print = Imaging::compositeCanvas(frame, *frame.canvas, photos, placements,
                                                    drawablePixels(frame.effectiveWidth()),
                                                    drawablePixels(frame.effectiveHeight()), 1, link, eventName);
            Imaging::saveJPEG(print, qrPath);
            return print;
        });
    }
    // Failures are reported in the order of the steps: the GIF's before the print's.
    QCoro::Task<bool> gif = gifDone();
    co_await std::move(gif);
    stillWanted();
    if (qrWork) {
        QFuture<Outcome<QImage>> work = *qrWork;
        Outcome<QImage> outcome = co_await work;
        stillWanted();
        m_finalPrint = outcome.take();
        m_record.printPath = qrPath;
    }
    m_model.status().setProgressNote({});
}

void Run::showPictures()
{
    RezarGuestSession &session = m_model.session();
    if (m_mode == CaptureMode::photo)
        session.setOutputImage(m_finalPrint);
    else
        session.setOutputImage(m_written.printPhotos.isEmpty() ? QImage() : m_written.printPhotos.first());
    session.setPrintImage(m_finalPrint);
    session.setPrintPaper(m_frame.paper);
}

QCoro::Task<void> Run::storeAndDeliver()
{
    // The record is stored while the pictures are still being filed (the library's save and
    // the copies wait on the disk, not on each other); the session is delivered once both are
    // done. A storing failure is told before a filing one: the record is kept whatever the
    // filing did.
    std::optional<QString> storingError;
    try {
        m_store->addFiledSession(m_record, std::nullopt);
    } catch (const std::exception &error) {
        // A record the library holds is kept: the session is delivered and the operator told
        // what could not be written.
        if (!libraryCopy(*m_store, m_record.id))
            throw;
        storingError = describe(error);
    }
    if (m_filing) {
        QFuture<Outcome<std::optional<QString>>> work = *m_filing;
        Outcome<std::optional<QString>> outcome = co_await work;
        stillWanted();
        try {
            m_filingError = outcome.take();
        } catch (const CoreError &error) {
            m_filingError = describe(error);
        }
    }
    if (const std::optional<QString> error = storingError ? storingError : m_filingError)
        m_store->setError(*error);
    m_delivered = *libraryCopy(*m_store, m_record.id);
    m_model.session().setResult(m_delivered);
    m_model.setStep(RezarViewModel::Step::done);
    m_model.enterDoneScreen();
    letGoOffGuiThread(std::move(m_written));
}

void Run::fail(const std::optional<QString> &failure)
{
    if (failure)
        m_model.status().setMessage(notSavedPrefix + *failure);
    m_model.status().setProgressNote({});
    m_model.status().setWorking(false);
}

QCoro::Task<void> Run::printAutomatically()
{
    if (m_mode != CaptureMode::photo || !m_model.settings().autoPrint || m_store->demo())
        co_return;
    // A job the printer took is booked whatever happened meanwhile.
    std::optional<PrintPlan> plan;
    std::optional<QString> printFailure;
    try {
        plan = co_await m_model.printing().printPhoto(m_finalPrint, m_frame.paper, m_model.settings().copies,
                                                      m_model.currentPrintSettings(), m_store->root(), false,
                                                      m_store->paperLeft());
    } catch (const std::exception &error) {
        printFailure = describe(error);
    }
    std::optional<SessionRecord> booked;
    if (plan && m_store)
        booked = m_store->bookSheets(m_delivered->id, plan->sheets);
    if (!m_self)
        co_return;
    if (printFailure)
        m_model.status().setMessage(printFailedPrefix + *printFailure);
    if (plan) {
        if (booked) {
            m_delivered = *booked;
            m_model.session().setResult(*booked);
        }
        m_model.directPrint().setCopies(1);
    }
}

QCoro::Task<void> Run::shareInBackground()
{
    // Cancelled by the next session, a reset or the idle return: the record then stays queued
    // for the upload queue.
    if (m_token.isCancelled() || !m_store)
        co_return;
    if (m_model.settings().cloudEnabled && !m_delivered->shareURL) {
        try {
            co_await m_model.shareSession(*m_delivered, m_token);
        } catch (const std::exception &) {
        }
    }
}

QCoro::Task<void> Run::run()
{
    if (!begin())
        co_return;
    std::optional<QString> failure;
    try {
        QCoro::Task<void> writing = writePictures();
        co_await std::move(writing);
        makeRecord();
        QCoro::Task<std::optional<QString>> linking = winQRLink();
        const std::optional<QString> qrLink = co_await std::move(linking);
        QCoro::Task<void> composing = composeFinalPrint(qrLink);
        co_await std::move(composing);
        showPictures();
        QCoro::Task<void> storing = storeAndDeliver();
        co_await std::move(storing);
    } catch (const Async::Cancelled &) {
    } catch (const std::exception &error) {
        failure = describe(error);
    }
    if (!m_delivered) {
        if (m_self)
            fail(failure);
        co_return;
    }
    QCoro::Task<void> printing = printAutomatically();
    co_await std::move(printing);
    if (!m_self)
        co_return;
    m_model.status().setWorking(false);
    // The cloud share, when no cloud link was made for the QR code; the done screen is usable
    // meanwhile.
    QCoro::Task<void> sharing = shareInBackground();
    co_await std::move(sharing);
}

QCoro::Task<void> finish(RezarViewModel &model)
{
    Run run(model);
    QCoro::Task<void> running = run.run();
    co_await std::move(running);
}

} // namespace RezarFinishing
