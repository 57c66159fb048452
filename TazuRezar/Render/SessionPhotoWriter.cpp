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
#include <exception>
#include <vector>

namespace SessionPhotoWriter {
namespace {

const QString notEnoughPhotos = QStringLiteral("Không đọc đủ ảnh để tự động lưu.");

QString photoName(int number) { return QStringLiteral("photo-%1.jpg").arg(number, 2, 10, QLatin1Char('0')); }
// The hidden file a shot is encoded into before it is moved into place.
QString stagingPath(const QString &directory, int number)
{
    return QDir(directory).filePath(QStringLiteral(".") + photoName(number) + QStringLiteral(".staging"));
}

struct Staged {
    QList<QImage> processed;
    QStringList stagingPaths;
    QStringList finalPaths;
    QImage printImage;          // composed once every shot is processed
    QList<QImage> printPhotos;  // the reduced shots it was composed from
    std::exception_ptr error;   // the first write failure, in shot order
    int failedAt = -1;          // index of that shot
};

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

// The longest side a shot needs in the print: no window is larger than the print, so at most
// the print's longer side times the largest zoom.
int printLimit(const FrameTemplate &frame, const QList<Placement> &placements)
{
    double zoom = 1;
    for (const Placement &p : placements)
        if (std::isfinite(p.zoom))
            zoom = std::max(zoom, std::min(p.zoom, 8.0));
    return int(std::ceil(std::max(frame.effectiveWidth(), frame.effectiveHeight()) * zoom));
}

QImage reducedForPrint(const QImage &photo, int limit)
{
    return std::max(photo.width(), photo.height()) > limit ? BeautyEngine::resized(photo, limit) : photo;
}

// The shots reduced to what the print can show at full sharpness, each on a worker of its own.
QList<QImage> forPrint(const QList<QImage> &photos, const FrameTemplate &frame, const QList<Placement> &placements)
{
    const int limit = printLimit(frame, placements);
    std::vector<QImage> reduced(std::size_t(photos.size()));
    Imaging::context().parallelFor(int(photos.size()),
                                   [&](int i) { reduced[std::size_t(i)] = reducedForPrint(photos[i], limit); });
    return QList<QImage>(reduced.begin(), reduced.end());
}

// Processes the shots at once, each on a worker of its own: its look, then its encode to its
// staging file started on a pool worker, then its copy for the print (and the caller's
// `eachShot`). The print is composed as soon as every shot is processed, while the last ones
// are still being encoded (it is written only once they all are).
Staged processAndStage(const QList<QImage> &photos, const ColorPreset &preset, bool mirror, const QString &directory,
                       const PrintJob &print, const Async::CancellationToken &token, const ShotHook &eachShot)
{
    const std::size_t n = std::size_t(photos.size());
    const int limit = printLimit(print.frame, print.placements);
    std::vector<QImage> processed(n), reduced(n);
    std::vector<QFuture<std::exception_ptr>> writes(n);
    Imaging::context().parallelFor(int(n), [&](int i) {
        if (token.isCancelled())
            return;
        QImage shot = Imaging::filtered(photos[i], preset, mirror);
        if (shot.isNull())
            shot = photos[i];
        const QString staging = stagingPath(directory, i + 1);
        writes[std::size_t(i)] = QtConcurrent::run([shot, staging]() -> std::exception_ptr {
            try {
                Imaging::saveJPEG(shot, staging);
                return nullptr;
            } catch (...) {
                return std::current_exception();
            }
        });
        reduced[std::size_t(i)] = reducedForPrint(shot, limit);
        if (eachShot) {
            try {
                eachShot(i, shot);
            } catch (...) {
                // The caller's own work on the shot; the files are written all the same.
            }
        }
        processed[std::size_t(i)] = std::move(shot);
    });
    // The shots processed before a cancellation, in order (a cancelled call writes nothing).
    Staged staged;
    QList<QFuture<std::exception_ptr>> writesInOrder;
    for (std::size_t i = 0; i < n; ++i) {
        if (processed[i].isNull())
            continue;
        staged.processed.append(processed[i]);
        staged.finalPaths.append(QDir(directory).filePath(photoName(int(i) + 1)));
        staged.stagingPaths.append(stagingPath(directory, int(i) + 1));
        writesInOrder.append(writes[i]);
    }
    if (staged.processed.size() == photos.size()) {
        try {
            staged.printPhotos = QList<QImage>(reduced.begin(), reduced.end());
            staged.printImage = Imaging::composite(print.frame, staged.printPhotos, print.placements, print.eventName, 1);
        } catch (...) {
            // Composed again, and its error reported, once the photos are in place.
            staged.printPhotos.clear();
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
    return staged;
}

// Moves the staged photos into place (up to a failed one), then composes and writes the print.
Result commit(Staged staged, const FrameTemplate &frame, const QList<Placement> &placements, const QString &eventName,
              const QString &directory)
{
    Result result;
    const int usable = staged.error ? staged.failedAt : int(staged.processed.size());
    for (int i = 0; i < usable; ++i) {
        QFile::remove(staged.finalPaths[i]);
        if (!QFile::rename(staged.stagingPaths[i], staged.finalPaths[i])) {
            removeFiles(staged.stagingPaths.mid(i));
            throw CoreError::message(QStringLiteral("Không ghi được ảnh JPEG."));
        }
        result.unframedPaths.append(staged.finalPaths[i]);
    }
    if (staged.error) {
        removeFiles(staged.stagingPaths.mid(usable));
        std::rethrow_exception(staged.error);
    }
    result.photos = staged.processed;
    if (staged.printImage.isNull()) {
        result.printPhotos = forPrint(result.photos, frame, placements);
        result.printImage = Imaging::composite(frame, result.printPhotos, placements, eventName, 1);
    } else {
        result.printPhotos = std::move(staged.printPhotos);
        result.printImage = std::move(staged.printImage);
    }
    result.output = QDir(directory).filePath(QStringLiteral("print.jpg"));
    Imaging::saveJPEG(result.printImage, result.output);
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
        removeFiles(staged.stagingPaths);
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
    // The cancellation of the caller does not stop the processing; its result is then dropped.
    // Futures are named before they are awaited (GCC 12 may destroy a temporary awaitable twice).
    QFuture<Staged> processing =
        QtConcurrent::run([photos, preset, mirror, directory, frame, placements, eventName, eachShot]() {
            return processAndStage(photos, preset, mirror, directory, {frame, placements, eventName}, {}, eachShot);
        });
    Staged staged = co_await processing;
    if (token.isCancelled()) {
        removeFiles(staged.stagingPaths);
        throw Async::Cancelled();
    }
    if (processed && !staged.error)
        processed(staged.processed);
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
