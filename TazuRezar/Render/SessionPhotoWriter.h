#pragma once
// SessionPhotoWriter: the finished pictures of one guest session in its folder — every shot
// through the session's look as "photo-%02d.jpg" and the framed print as "print.jpg", JPEG
// at quality 96 and 300 dpi. Keeps no state; a second call replaces the files.
//
// Shots are processed at once, each on a worker (beauty, mirror, grade: Imaging::filtered);
// each processed shot is encoded on its own parallel worker into a hidden staging file while
// the others are processed. Only when every shot is processed and the caller's token is not
// cancelled are the staged files moved into place, so a cancelled call writes nothing.
// The full-size processed shots live only in their files: what the writer hands on is each
// shot reduced to what the print can show (the neutral look mirrored is then never made at
// full size: the shot's own pixels are flipped as they are encoded).

#include "Imaging/Imaging.h"
#include "RezarCore/Async.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include <qcoro/qcorotask.h>

namespace SessionPhotoWriter {

struct Result {
    QImage printImage;         // the composed print as written
    QString output;            // path of "print.jpg"
    QStringList unframedPaths; // the photo files, photo-01.jpg first
    QList<QImage> printPhotos; // the processed shots as the print was composed from them
                               // (reduced to what the print can show at full sharpness)
};

// Called on a worker with each processed shot, reduced as in `printPhotos`, as soon as it
// is made (shots at once, in any order).
using ShotHook = std::function<void(int index, const QImage &processed)>;

// Throws CoreError "Không đọc đủ ảnh để tự động lưu." for no photos or a null one (nothing
// written), the writers' errors, or Async::Cancelled when `token` was cancelled while the
// shots were processed (nothing written). Call from the GUI thread. `processed`, when
// given, receives the processed shots (as `printPhotos`) on the GUI thread as soon as they
// are all made, while they are still being encoded, put in place and the print written
// (work that needs only the processed shots can start then; a failure to write them is
// still reported by the call); `eachShot`, when given, is called for each shot on its
// worker.
QCoro::Task<Result> save(QList<QImage> photos, ColorPreset preset, bool mirror, FrameTemplate frame,
                         QList<Placement> placements, QString eventName, QString directory,
                         Async::CancellationToken token = {},
                         std::function<void(const QList<QImage> &processed)> processed = {},
                         ShotHook eachShot = {});

// The same, blocking the calling thread (tools and benchmarks).
Result saveNow(const QList<QImage> &photos, const ColorPreset &preset, bool mirror, const FrameTemplate &frame,
               const QList<Placement> &placements, const QString &eventName, const QString &directory,
               const Async::CancellationToken &token = {});

} // namespace SessionPhotoWriter
