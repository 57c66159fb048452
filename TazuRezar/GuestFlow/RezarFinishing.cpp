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

// Ends the task silently when its model went away or its operation was cancelled.
void stillWanted(const QPointer<RezarViewModel> &self, const Async::CancellationToken &token)
{
    if (!self)
        throw Async::Cancelled();
    token.throwIfCancelled();
}

const SessionRecord *libraryCopy(const RezarStore &store, const QUuid &id)
{
    for (const SessionRecord &record : store.library().sessions)
        if (record.id == id)
            return &record;
    return nullptr;
}

// What the steps after the done screen need of the finished session.
struct Delivered {
    SessionRecord record;   // as the library stores it
    QImage print;           // the final print
    Paper paper;
    CaptureMode mode;
};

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

QCoro::Task<void> finish(RezarViewModel &model)
{
    if (model.working() || model.photos().isEmpty() || model.result())
        co_return;
    QPointer<RezarViewModel> self(&model);
    QPointer<RezarStore> store(&model.store());
    model.setWorking(true);
    const Async::CancellationToken token =
        model.operation() ? model.operation()->token : Async::CancellationToken();

    std::optional<Delivered> delivered;
    std::optional<QString> failure;
    try {
        const RezarEvent event = model.event();
        const QUuid sessionID = model.sessionID();
        const FrameTemplate frame = model.frame();
        const QList<Placement> placements = model.placements();
        const CaptureMode mode = model.mode();
        const QString folder = store->sessionDirectory(sessionID, event.id);

        model.setProgressNote(processingNote);
        const EventSettings atStart = model.settings();
        // The GIF is written from the processed shots while the writer puts its files in
        // place and composes the print, and while the QR code is looked for and composed.
        const bool animated = mode.makesGif();
        const bool boomerang = mode == CaptureMode::boomerang;
        std::optional<QFuture<Outcome<bool>>> gifWork;
        const QString gifPath =
            QDir(folder).filePath(boomerang ? QStringLiteral("boomerang.gif") : QStringLiteral("animation.gif"));
        const bool makesGIF = animated || atStart.createGIF;
        const double delay = boomerang ? boomerangDelay : atStart.gifDelay;
        // Each GIF frame is made from its shot on the shot's worker as soon as it is processed.
        const auto shotFrames = std::make_shared<std::vector<std::optional<QImage>>>(std::size_t(model.photos().size()));
        auto startGIF = [&gifWork, gifPath, delay, boomerang, shotFrames](const QList<QImage> &processed) {
            gifWork = offGuiThread<bool>([photos = processed, gifPath, delay, boomerang, shotFrames] {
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
        };
        // Named before it is awaited (GCC 12 may destroy temporaries of an awaited call twice).
        const std::function<void(const QList<QImage> &)> onProcessed =
            makesGIF ? std::function<void(const QList<QImage> &)>(startGIF) : nullptr;
        const SessionPhotoWriter::ShotHook eachShot =
            makesGIF ? SessionPhotoWriter::ShotHook([shotFrames](int i, const QImage &shot) {
                (*shotFrames)[std::size_t(i)] = gifFrames({shot}).value(0);
            })
                     : nullptr;
        QCoro::Task<SessionPhotoWriter::Result> writing =
            SessionPhotoWriter::save(model.photos(), model.preset(), atStart.mirror, frame, placements, event.name,
                                     folder, token, onProcessed, eachShot);
        SessionPhotoWriter::Result written = co_await std::move(writing);
        if (makesGIF && !gifWork)
            startGIF(written.printPhotos);
        stillWanted(self, token);
        model.setProgressNote({});

        const EventSettings settings = model.settings();
        const bool strip = frame.paper == Paper::strip;
        SessionRecord record(sessionID, event.id, mode, folder, written.output, model.originals(), frame.paper,
                             strip ? std::optional(settings.pairStrips) : std::nullopt,
                             strip ? std::optional(settings.pairSheet) : std::nullopt,
                             strip ? std::optional(settings.stripPairSizing) : std::nullopt);
        record.unframedPhotos = written.unframedPaths;
        record.guestName = firstGraphemes(model.guest(), 100);
        // The pictures are filed into the event's photo folders on a worker while the GIF and
        // the print with its QR code are made, and while the record is stored; a failure there
        // never stops the session from being kept, and is told once the record is stored.
        std::optional<QString> filingError;
        std::optional<QFuture<Outcome<std::optional<QString>>>> filing;
        try {
            filing = offGuiThread<std::optional<QString>>(
                [work = store->photoFiling(record)] { return work.file(); });
        } catch (const CoreError &error) {
            filingError = describe(error);
        }

        auto gifIsIn = [&] {
            record.gif = gifPath;
            if (animated)
                record.output = gifPath;
        };
        record.demo = store->demo();

        // The QR link of the print.
        std::optional<QString> qrLink;
        const bool wantsQR =
            mode == CaptureMode::photo && frame.canvas && frame.canvas->hasQRLayer() && !store->demo();
        if (wantsQR) {
            RezarViewModel::FinishLink won;
            won.sessionID = sessionID;
            if (model.finishLink() && model.finishLink()->sessionID == sessionID)
                won = *model.finishLink();
            if (settings.cloudEnabled) {
                if (!won.uploadTried) {
                    // The upload carries the GIF: it is finished first.
                    if (co_await finished(gifWork))
                        gifIsIn();
                    stillWanted(self, token);
                    model.setProgressNote(uploadingNote);
                    std::optional<QString> link;
                    bool uploadFailed = false;
                    try {
                        link = co_await model.sharing().uploadForShareLink(record, event, token);
                    } catch (const Async::Cancelled &) {
                        throw;
                    } catch (const std::exception &error) {
                        qCInfo(lcRezarFinishing) << "share link upload failed:" << describe(error);
                        uploadFailed = true;
                    }
                    stillWanted(self, token);
                    model.setProgressNote({});
                    if (uploadFailed)
                        store->setError(uploadFailedText);
                    won.uploadTried = true;
                    won.shareURL = link;
                    model.setFinishLink(won);
                }
                if (won.shareURL) {
                    record.shareURL = won.shareURL;
                    qrLink = RezarDoneLinks::shareable(won.shareURL);
                }
            }
            if (!qrLink && settings.localSharingEnabled) {
                if (!won.localShareToken) {
                    won.localShareToken = RezarStore::newShareToken();
                    model.setFinishLink(won);
                }
                record.localShareToken = won.localShareToken;
                qrLink = RezarDoneLinks::shareable(model.sharing().localShareURL(*won.localShareToken));
            }
        }

        QImage finalPrint = written.printImage;
        std::optional<QFuture<Outcome<QImage>>> qrWork;
        const QString qrPath = QDir(folder).filePath(QStringLiteral("print-qr.jpg"));
        if (qrLink) {
            // Composed from the same reduced shots as the writer's print.
            qrWork = offGuiThread<QImage>([frame, photos = written.printPhotos, placements, link = *qrLink,
                                           eventName = event.name, qrPath] {
                QImage print = Imaging::compositeCanvas(frame, *frame.canvas, photos, placements,
                                                        drawablePixels(frame.effectiveWidth()),
                                                        drawablePixels(frame.effectiveHeight()), 1, link,
                                                        eventName);
                Imaging::saveJPEG(print, qrPath);
                return print;
            });
        }
        // Failures are reported in the order of the steps: the GIF's before the print's.
        if (co_await finished(gifWork))
            gifIsIn();
        stillWanted(self, token);
        if (qrWork) {
            QFuture<Outcome<QImage>> work = *qrWork;
            Outcome<QImage> outcome = co_await work;
            stillWanted(self, token);
            finalPrint = outcome.take();
            record.printPath = qrPath;
        }
        model.setProgressNote({});

        if (mode == CaptureMode::photo)
            model.setOutputImage(finalPrint);
        else
            model.setOutputImage(written.printPhotos.isEmpty() ? QImage() : written.printPhotos.first());
        model.setPrintImage(finalPrint);
        model.setPrintPaper(frame.paper);

        // The record is stored while the pictures are still being filed (the library's save
        // and the copies wait on the disk, not on each other); the session is delivered once
        // both are done. A storing failure is told before a filing one: the record is kept
        // whatever the filing did.
        std::optional<QString> storingError;
        try {
            store->addFiledSession(record, std::nullopt);
        } catch (const std::exception &error) {
            // A record the library holds is kept: the session is delivered and the operator
            // told what could not be written.
            if (!libraryCopy(*store, record.id))
                throw;
            storingError = describe(error);
        }
        if (filing) {
            QFuture<Outcome<std::optional<QString>>> work = *filing;
            Outcome<std::optional<QString>> outcome = co_await work;
            stillWanted(self, token);
            try {
                filingError = outcome.take();
            } catch (const CoreError &error) {
                filingError = describe(error);
            }
        }
        if (const std::optional<QString> error = storingError ? storingError : filingError)
            store->setError(*error);
        delivered = Delivered{*libraryCopy(*store, record.id), finalPrint, frame.paper, mode};
        model.setResult(delivered->record);
        model.setStep(RezarViewModel::Step::done);
        model.enterDoneScreen();
        letGoOffGuiThread(std::move(written));
    } catch (const Async::Cancelled &) {
    } catch (const std::exception &error) {
        failure = describe(error);
    }
    if (!delivered) {
        if (!self)
            co_return;
        if (failure)
            model.setMessage(notSavedPrefix + *failure);
        model.setProgressNote({});
        model.setWorking(false);
        co_return;
    }

    // The automatic print. A job the printer took is booked whatever happened meanwhile.
    if (delivered->mode == CaptureMode::photo && model.settings().autoPrint && !store->demo()) {
        std::optional<PrintPlan> plan;
        std::optional<QString> printFailure;
        try {
            plan = co_await model.printing().printPhoto(delivered->print, delivered->paper, model.settings().copies,
                                                        model.currentPrintSettings(), store->root(), false,
                                                        store->paperLeft());
        } catch (const std::exception &error) {
            printFailure = describe(error);
        }
        std::optional<SessionRecord> booked;
        if (plan && store)
            booked = store->bookSheets(delivered->record.id, plan->sheets);
        if (!self)
            co_return;
        if (printFailure)
            model.setMessage(printFailedPrefix + *printFailure);
        if (plan) {
            if (booked) {
                delivered->record = *booked;
                model.setResult(*booked);
            }
            model.setDirectPrintCopies(1);
        }
    }
    model.setWorking(false);

    // The cloud share, when no cloud link was made for the QR code; the done screen is
    // usable meanwhile. Cancelled by the next session, a reset or the idle return: the
    // record then stays queued for the upload queue.
    if (token.isCancelled() || !store)
        co_return;
    if (model.settings().cloudEnabled && !delivered->record.shareURL) {
        try {
            co_await model.shareSession(delivered->record, token);
        } catch (const std::exception &) {
        }
    }
}

} // namespace RezarFinishing
