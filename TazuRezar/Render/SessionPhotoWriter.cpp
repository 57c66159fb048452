// The session photo writer: process the shots at once, encode in parallel, commit last.

#include "Render/SessionPhotoWriter.h"

#include "Beauty/Beauty.h"
#include "Render/RenderFiltered.h"
#include "RezarCore/ModelsCore.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace SessionPhotoWriter {
namespace {

const QString notEnoughPhotos = QStringLiteral("Không đọc đủ ảnh để tự động lưu.");

QString photoName(int number) { return QStringLiteral("photo-%1.jpg").arg(number, 2, 10, QLatin1Char('0')); }
// The hidden file a shot is encoded into before it is moved into place.
QString stagingPath(const QString &directory, const QString &name)
{
    return QDir(directory).filePath(QStringLiteral(".") + name + QStringLiteral(".staging"));
}
QString stagingPath(const QString &directory, int number) { return stagingPath(directory, photoName(number)); }
const QString printName = QStringLiteral("print.jpg");

struct Staged {
    QStringList stagingPaths;
    QStringList finalPaths;
    QImage printImage;          // composed once every shot is processed
    QString printStaging;       // where the print was encoded meanwhile; empty when it was not
    QList<QImage> printPhotos;  // the processed shots reduced for the print, in order
    std::exception_ptr error;   // the first write failure, in shot order
    int failedAt = -1;          // index of that shot
};

// Encodes `image` into `path` on a pool worker; the future holds the failure, if any.
QFuture<std::exception_ptr> writeOnWorker(const QImage &image, const QString &path, bool mirrored)
{
    return QtConcurrent::run([image, path, mirrored]() -> std::exception_ptr {
        try {
            if (mirrored)
                Imaging::saveMirroredJPEG(image, path);
            else
                Imaging::saveJPEG(image, path);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
}

struct PrintJob {
    FrameTemplate frame;
    QList<Placement> placements;
    QString eventName;
};

void removeFiles(const QStringList &paths)
{
    for (const QString &path : paths)
        QFile::remove(path);
}

// Removes the staged files from shot `from` on, and the staged print.
void discard(const Staged &staged, int from = 0)
{
    removeFiles(staged.stagingPaths.mid(from));
    if (!staged.printStaging.isEmpty())
        QFile::remove(staged.printStaging);
}

// The longest side a shot needs in the print: no window is larger than the print, so at most
// the print's longer side times the largest zoom.
int printLimit(const FrameTemplate &frame, const QList<Placement> &placements)
{
    double zoom = 1;
    for (const Placement &p : placements)
        if (std::isfinite(p.zoom))
            zoom = std::max(zoom, std::min(p.zoom, 8.0));
    return drawablePixels(std::ceil(double(std::max(frame.effectiveWidth(), frame.effectiveHeight())) * zoom));
}

QImage reducedForPrint(const QImage &photo, int limit)
{
    return std::max(photo.width(), photo.height()) > limit ? BeautyEngine::resized(photo, limit) : photo;
}

// Processes the shots at once, each on a worker of its own: its look, then its copy for the
// print (and the caller's `eachShot`). The encodes of the shots to their staging files start
// on pool workers as soon as every shot has its look: the looks, which every later step
// waits for, have the workers to themselves first. The print is composed as soon as every
// shot is processed, and encoded to a staging file of its own while the last shots are still
// being encoded (it is put in place only once they all are, after them). The neutral look
// asks for no new pixels: mirrored, the shot's own are flipped as they are encoded, and only
// the print's copy is flipped.
Staged processAndStage(const QList<QImage> &photos, const ColorPreset &preset, bool mirror, const QString &directory,
                       const PrintJob &print, const Async::CancellationToken &token, const ShotHook &eachShot,
                       const std::function<void(const QList<QImage> &)> &allProcessed = {})
{
    const std::size_t n = std::size_t(photos.size());
    const int limit = printLimit(print.frame, print.placements);
    const bool flipWhenEncoding = mirror && Imaging::gradesNothing(preset);
    std::vector<QImage> reduced(n);
    std::vector<QFuture<std::exception_ptr>> writes(n);
    // The shots with their look whose encodes have not started yet, under `mutex`.
    std::mutex mutex;
    std::vector<QImage> toEncode(n);
    std::size_t looked = 0;
    auto startEncodes = [&] {
        for (std::size_t i = 0; i < n; ++i) {
            if (!toEncode[i].isNull())
                writes[i] = writeOnWorker(std::exchange(toEncode[i], QImage()), stagingPath(directory, int(i) + 1),
                                          flipWhenEncoding);
        }
    };
    Imaging::context().parallelFor(int(n), [&](int i) {
        if (token.isCancelled())
            return;
        QImage shot = Imaging::filtered(photos[i], preset, mirror && !flipWhenEncoding);
        if (shot.isNull())
            shot = photos[i];
        {
            const std::lock_guard lock(mutex);
            toEncode[std::size_t(i)] = shot;
            if (++looked == n)
                startEncodes();
        }
        QImage forPrint = reducedForPrint(shot, limit);
        if (flipWhenEncoding)
            forPrint = std::move(forPrint).mirrored(true, false);
        if (eachShot) {
            try {
                eachShot(i, forPrint);
            } catch (...) {
                // The caller's own work on the shot; the files are written all the same.
            }
        }
        reduced[std::size_t(i)] = std::move(forPrint);
    });
    // The shots processed before a cancellation.
    startEncodes();
    // The shots processed before a cancellation, in order (a cancelled call writes nothing).
    Staged staged;
    QList<QFuture<std::exception_ptr>> writesInOrder;
    for (std::size_t i = 0; i < n; ++i) {
        if (reduced[i].isNull())
            continue;
        staged.printPhotos.append(reduced[i]);
        staged.finalPaths.append(QDir(directory).filePath(photoName(int(i) + 1)));
        staged.stagingPaths.append(stagingPath(directory, int(i) + 1));
        writesInOrder.append(writes[i]);
    }
    QFuture<std::exception_ptr> printWrite;
    if (staged.printPhotos.size() == photos.size()) {
        if (allProcessed)
            allProcessed(staged.printPhotos);
        try {
            staged.printImage = Imaging::composite(print.frame, staged.printPhotos, print.placements, print.eventName, 1);
        } catch (...) {
            // Composed again, and its error reported, once the photos are in place.
        }
        if (!staged.printImage.isNull() && !token.isCancelled()) {
            staged.printStaging = stagingPath(directory, printName);
            printWrite = writeOnWorker(staged.printImage, staged.printStaging, false);
        }
    }
    for (int i = 0; i < writesInOrder.size(); ++i) {
        writesInOrder[i].waitForFinished();
        std::exception_ptr error = writesInOrder[i].result();
        if (error && !staged.error) {
            staged.error = error;
            staged.failedAt = i;
        }
    }
    if (!staged.printStaging.isEmpty()) {
        printWrite.waitForFinished();
        if (printWrite.result()) {
            // Written again, and its error reported, once the photos are in place.
            QFile::remove(staged.printStaging);
            staged.printStaging.clear();
        }
    }
    return staged;
}

// Moves a staged file into place, replacing what is there.
// The staged file takes the place of `path` in one step: a file already there (a retry over
// the same folder) stays until the staged one replaces it.
bool putInPlace(const QString &staging, const QString &path)
{
    return std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(path).constData()) == 0;
}

// Moves the staged photos into place (up to a failed one), then the print: the staged one, or
// composed and written now.
Result commit(Staged staged, const FrameTemplate &frame, const QList<Placement> &placements, const QString &eventName,
              const QString &directory)
{
    Result result;
    const QString notWritten = QStringLiteral("Không ghi được ảnh JPEG.");
    const int usable = staged.error ? staged.failedAt : int(staged.stagingPaths.size());
    for (int i = 0; i < usable; ++i) {
        if (!putInPlace(staged.stagingPaths[i], staged.finalPaths[i])) {
            discard(staged, i);
            throw CoreError::message(notWritten);
        }
        result.unframedPaths.append(staged.finalPaths[i]);
    }
    if (staged.error) {
        discard(staged, usable);
        std::rethrow_exception(staged.error);
    }
    result.printPhotos = std::move(staged.printPhotos);
    result.printImage = staged.printImage.isNull()
                            ? Imaging::composite(frame, result.printPhotos, placements, eventName, 1)
                            : std::move(staged.printImage);
    result.output = QDir(directory).filePath(printName);
    if (staged.printStaging.isEmpty())
        Imaging::saveJPEG(result.printImage, result.output);
    else if (!putInPlace(staged.printStaging, result.output)) {
        QFile::remove(staged.printStaging);
        throw CoreError::message(notWritten);
    }
    return result;
}

void checkInputs(const QList<QImage> &photos)
{
    if (photos.isEmpty())
        throw CoreError::message(notEnoughPhotos);
    for (const QImage &photo : photos)
        if (photo.isNull())
            throw CoreError::message(notEnoughPhotos);
}

} // namespace

Result saveNow(const QList<QImage> &photos, const ColorPreset &preset, bool mirror, const FrameTemplate &frame,
               const QList<Placement> &placements, const QString &eventName, const QString &directory,
               const Async::CancellationToken &token)
{
    checkInputs(photos);
    Staged staged = processAndStage(photos, preset, mirror, directory, {frame, placements, eventName}, token, {});
    if (token.isCancelled()) {
        discard(staged);
        throw Async::Cancelled();
    }
    return commit(std::move(staged), frame, placements, eventName, directory);
}

QCoro::Task<Result> save(QList<QImage> photos, ColorPreset preset, bool mirror, FrameTemplate frame,
                         QList<Placement> placements, QString eventName, QString directory,
                         Async::CancellationToken token,
                         std::function<void(const QList<QImage> &processed)> processed, ShotHook eachShot)
{
    checkInputs(photos);
    // The processed shots are handed on, on this thread, as soon as they are all made, while
    // they are still being encoded; the call is dropped if this call ends first.
    QObject handOver;
    bool handed = false;
    auto handOn = [&, processed, token](const QList<QImage> &shots) {
        if (handed || token.isCancelled())
            return;
        handed = true;
        processed(shots);
    };
    std::function<void(const QList<QImage> &)> allProcessed;
    if (processed)
        allProcessed = [guard = &handOver, handOn](const QList<QImage> &shots) {
            QMetaObject::invokeMethod(guard, [handOn, shots] { handOn(shots); }, Qt::QueuedConnection);
        };
    // The cancellation of the caller does not stop the processing; its result is then dropped.
    // Futures are named before they are awaited (GCC 12 may destroy a temporary awaitable twice).
    QFuture<Staged> processing = QtConcurrent::run(
        [photos, preset, mirror, directory, frame, placements, eventName, eachShot, allProcessed]() {
            return processAndStage(photos, preset, mirror, directory, {frame, placements, eventName}, {}, eachShot,
                                   allProcessed);
        });
    Staged staged = co_await processing;
    if (token.isCancelled()) {
        discard(staged);
        throw Async::Cancelled();
    }
    if (processed && !staged.error && staged.printPhotos.size() == photos.size())
        handOn(staged.printPhotos);
    struct Outcome {
        std::optional<Result> result;
        std::exception_ptr error;
    };
    QFuture<Outcome> committing = QtConcurrent::run([staged, frame, placements, eventName, directory]() {
        Outcome o;
        try {
            o.result = commit(staged, frame, placements, eventName, directory);
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    });
    Outcome outcome = co_await committing;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.result);
}

} // namespace SessionPhotoWriter
