/*
 * Turns an edited session into saved files, a store record and the done step, as one coroutine.
 * The photos are written first, then the animation for GIF and boomerang sessions, and only then
 * are the record and the model's result set. The model may be destroyed during either wait, so a
 * guarded pointer is checked after each one before the model is used again.
 */
#include "Rezar/RezarFinishing.h"

#include "Imaging/Imaging.h"
#include "Imaging/SessionPhotoWriter.h"
#include "Rezar/RezarViewModel.h"
#include "Store/RezarStore.h"

#include <QDir>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

namespace RezarFinishing {

QCoro::Task<void> finish(RezarViewModel &model)
{
    // The working flag stops a second tap while a save is running, and the result stops one after
    // it has succeeded.
    if (model.working() || model.photos().isEmpty() || model.result())
        co_return;
    QPointer<RezarViewModel> self(&model);
    model.setWorking(true);
    try {
        RezarStore &store = model.store();
        const RezarEvent current = model.event();
        const QString folder = store.sessionDirectory(model.sessionID(), current.id);
        const Async::CancellationToken token =
            model.operation() ? model.operation()->token : Async::CancellationToken();
        SessionPhotoWriter::Result written = co_await SessionPhotoWriter::save(
            model.photos(), model.preset(), current.settings.mirror, model.frame(), model.placements(),
            current.name, folder, token);
        if (!self)
            co_return;
        SessionRecord record(model.sessionID(), current.id, model.mode(), folder, written.output,
                             model.originals(), model.frame().paper, std::nullopt, std::nullopt, std::nullopt);
        record.unframedPhotos = written.unframedPaths;
        record.demo = store.demo();
        if (model.mode() == CaptureMode::gif || model.mode() == CaptureMode::boomerang) {
            const QString gifPath = QDir(folder).filePath(QStringLiteral("animation.gif"));
            const QList<QImage> frames = written.photos;
            const double delay = current.settings.gifDelay;
            const bool boomerang = model.mode() == CaptureMode::boomerang;
            // The worker gets copies of all it needs, so it never touches the model from its
            // thread. It returns its exception as a value, which is rethrown after the wait to
            // reach the same handlers as a failed save.
            QFuture<std::exception_ptr> writing = QtConcurrent::run([frames, gifPath, delay, boomerang]() {
                try {
                    Imaging::gif(frames, gifPath, delay, boomerang);
                    return std::exception_ptr();
                } catch (...) {
                    return std::current_exception();
                }
            });
            std::exception_ptr error = co_await writing;
            if (!self)
                co_return;
            if (error)
                std::rethrow_exception(error);
            record.gif = gifPath;
        }
        // Reached only when every file is written, so a failure above leaves no record and no
        // result, and the guest can finish again.
        store.addSession(record);
        model.setPrintImage(written.printImage);
        model.setOutputImage(written.printImage);
        model.setPrintPaper(model.frame().paper);
        model.setResult(record);
        model.setStep(RezarViewModel::Step::done);
        model.enterDoneScreen();
        model.setWorking(false);
    } catch (const Async::Cancelled &) {
        // A cancelled save ends without a message; only the working flag is cleared.
        if (self)
            model.setWorking(false);
    } catch (const CoreError &error) {
        if (!self)
            co_return;
        model.setMessage(QStringLiteral("Chưa lưu xong lượt chụp: ") + error.errorDescription());
        model.setWorking(false);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        model.setMessage(QStringLiteral("Chưa lưu xong lượt chụp: ") + QString::fromUtf8(error.what()));
        model.setWorking(false);
    }
}

} // namespace RezarFinishing
