// Retake of one shot and the technician import of picture files.

#include "GuestFlow/RezarViewModel.h"

#include "Store/RezarStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

// Retake and import both take their file names from here, so a shot's file depends only on its
// number. The number counts from one and is padded to two digits: 3 gives original-03.jpg, while
// 100 keeps all three digits.
QString originalName(int number) { return QStringLiteral("original-%1.jpg").arg(number, 2, 10, QLatin1Char('0')); }

// The old original of a retaken shot, set aside while the new one is taken.
class SetAside {
public:
    // Holds the old file by renaming it, so the target name is free for the new shot. Exactly one
    // of restore() and discard() takes effect; whichever runs first clears m_held and turns the
    // other into a no-op.
    explicit SetAside(QString path) : m_path(std::move(path)), m_aside(asideName(m_path))
    {
        // QFile::rename does not overwrite, so a leftover under the aside name must go first or
        // the move would fail.
        QFile::remove(m_aside);
        // True only when there was a file and it was really moved. Otherwise restore() and
        // discard() leave the disk alone.
        m_held = QFileInfo::exists(m_path) && QFile::rename(m_path, m_aside);
    }
    // Covers every way out of the scope before discard(): an exception, a cancellation or an early
    // co_return in the retake.
    ~SetAside() { restore(); }
    // Puts the old file back (the new one, if any, is dropped).
    void restore()
    {
        if (!m_held)
            return;
        // The new file has to be removed before the rename, which fails on an existing target.
        QFile::remove(m_path);
        QFile::rename(m_aside, m_path);
        m_held = false;
    }
    // The new original is in place: the old one goes.
    void discard()
    {
        if (!m_held)
            return;
        QFile::remove(m_aside);
        m_held = false;
    }

private:
    static QString asideName(const QString &path)
    {
        const QFileInfo info(path);
        // The aside file stays in the same folder, so the rename never crosses file systems. For
        // example, original-02.jpg becomes .original-02.jpg.previous.
        return info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".previous"));
    }
    // Must stay declared before m_aside: members are initialised in this order, and asideName()
    // reads m_path after the constructor argument has been moved away.
    QString m_path;
    QString m_aside;
    bool m_held = false;
};

// The image of a file the technician chose: JPEG, PNG, TIFF (Qt) or HEIC (libheif); null
// when it cannot be read or its header gives more than 120 megapixels.
QImage readImportImage(const QString &path)
{
    // The booth's one picture reader: regular files only, opened without blocking, the size
    // checked from the header; HEIC through libheif.
    const QImage image = Imaging::readPicture(path, RezarViewModel::maximumImportPixels);
    if (image.isNull())
        return {};
    // Whatever format the reader returned, callers get one of two 32-bit formats, and alpha is
    // kept only where the picture has it.
    return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                   : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace


// ---- Retake

void RezarViewModel::retakeShot(int index)
{
    if (!cameraAvailable()) {
        m_status->setMessage(QStringLiteral("Chưa kết nối camera. Nhờ nhân viên hỗ trợ giúp bạn nhé."));
        return;
    }
    if (m_status->working())
        return;
    // Checked before any state changes, so a stale index leaves the step and the status as they
    // were.
    if (index < 0 || index >= m_session->photos().size())
        return;
    const Operation operation = m_status->startOperation(QStringLiteral("retake"));
    m_status->setWorking(true);
    m_status->setMessage({});
    m_status->setProgressNote({});
    m_captureRun->setRetakingIndex(index);
    m_captureRun->setShot(index);
    setStep(Step::capture);
    // The task is not awaited here. It takes the operation by value, so its token outlives this
    // function.
    retakeTask(operation, index);
}

// Takes one shot again and swaps it into the session. The old file is given up only once the new
// one is stored; cancellation and errors lead back to the edit step through finishWith.
QCoro::Task<void> RezarViewModel::retakeTask(Operation operation, int index)
{
    // The model can be destroyed while the coroutine is suspended, so self is tested after each
    // co_await before any member is touched.
    QPointer<RezarViewModel> self(this);
    const Async::CancellationToken token = operation.token;
    // The shared ending for cancellation and errors; nullopt sets no message. It captures this, so
    // callers test self first.
    auto finishWith = [this](const std::optional<QString> &message) {
        if (message)
            m_status->setMessage(*message);
        endTask();
        setStep(Step::edit);
        m_captureRun->setRetakingIndex(std::nullopt);
    };
    try {
        const QString folder = m_store.sessionDirectory(m_session->sessionID(), std::nullopt);
        co_await tick(token);
        if (!self)
            co_return;
        const QString target = QDir(folder).filePath(originalName(index + 1));
        // Declared outside the inner block because the session needs the picture after the old
        // file has been dealt with.
        QImage image;
        {
            // The old original is kept aside until the new shot is stored.
            SetAside old(target);
            if (m_store.demo()) {
                image = Imaging::demoPhoto(index);
            } else {
                // Tested again because the tick above suspended, and the camera may have gone
                // since retakeShot() checked it.
                if (!m_camera)
                    throw CoreError::message(QStringLiteral("Chưa kết nối camera. Nhờ nhân viên hỗ trợ giúp bạn nhé."));
                image = co_await m_camera->capture(target);
                if (!self)
                    co_return;
            }
            // A cancellation that arrived during the capture throws here, while the old original
            // can still be put back.
            token.throwIfCancelled();
            // A demo picture has no file yet, so it is always written. A camera shot is written
            // only when the capture left nothing at the target.
            if (m_store.demo() || !QFileInfo::exists(target))
                Imaging::saveJPEG(image, target);
            old.discard();
        }
        // Runs after discard(), so a failing checkpoint below no longer brings the old shot back;
        // the session keeps the new one.
        m_session->replaceShot(index, target, image);
        m_status->setProgressNote(QStringLiteral("Đang cập nhật ảnh đã lưu…"));
        co_await savePhotoCheckpoint(token);
        if (!self)
            co_return;
        m_status->setProgressNote({});
        m_captureRun->setFlash(true);
        co_await pause(Async::Duration(100), token);
        if (!self)
            co_return;
        m_captureRun->setFlash(false);
        m_status->setWorking(false);
        setStep(Step::edit);
        m_delivery->refreshPreview(*this);
        m_captureRun->setRetakingIndex(std::nullopt);
    } catch (const Async::Cancelled &) {
        if (self)
            finishWith(std::nullopt);
    } catch (const CoreError &error) {
        if (self)
            finishWith(error.errorDescription());
    } catch (const std::exception &error) {
        if (self)
            finishWith(QString::fromUtf8(error.what()));
    }
}

// ---- Technician import

void RezarViewModel::importPhotos()
{
    if (!m_store.signedIn()) {
        m_status->setMessage(QStringLiteral("Vui lòng đăng nhập để sử dụng app."));
        return;
    }
    // A running task keeps its session.
    if (m_status->working())
        return;
    const std::optional<QStringList> chosen = m_chooser->chooseImages();
    if (!chosen)
        return;
    // The new ID is made only after files were chosen, so a dismissed chooser leaves the shown
    // session untouched.
    m_session->setSessionID(QUuid::createUuid());
    QString folder;
    try {
        folder = m_store.sessionDirectory(m_session->sessionID(), std::nullopt);
    } catch (const CoreError &error) {
        m_status->setMessage(error.errorDescription());
        return;
    } catch (const std::exception &error) {
        m_status->setMessage(QString::fromUtf8(error.what()));
        return;
    }
    m_session->setPhotos({});
    m_session->setOriginals({});
    // Choices beyond maximumImportFiles are dropped without a message; a shorter list passes
    // whole.
    const QStringList files = chosen->mid(0, maximumImportFiles);
    for (int p = 0; p < files.size(); ++p) {
        const QImage image = readImportImage(files[p]);
        // One unreadable file does not stop the import; only when none could be read does the
        // check after the loop report it.
        if (image.isNull())
            continue;
        const QString target = QDir(folder).filePath(originalName(p + 1));
        try {
            Imaging::saveJPEG(image, target);
        } catch (const CoreError &error) {
            m_status->setMessage(error.errorDescription());
            return;
        }
        // Appended only after the save succeeded, so a shot added here has its file on disk.
        m_session->appendShot(target, image);
    }
    if (m_session->photos().isEmpty()) {
        m_status->setMessage(QStringLiteral("Không đọc được ảnh đã chọn."));
        return;
    }
    m_delivery->setPlacements(*this);
    setStep(Step::edit);
    // Makes a second import or a retake return early while the checkpoint is being saved.
    m_status->setWorking(true);
    m_status->setProgressNote(QStringLiteral("Đang tự động lưu ảnh…"));
    const Operation operation = m_status->startOperation(QStringLiteral("import"));
    importTask(operation);
}

// Saves the imported shots while the edit step is already open. A failure only adds a message: the
// pictures stay in the session, and working is cleared so that the guest can go on.
QCoro::Task<void> RezarViewModel::importTask(Operation operation)
{
    QPointer<RezarViewModel> self(this);
    try {
        co_await savePhotoCheckpoint(operation.token);
        if (!self)
            co_return;
        m_status->setWorking(false);
        m_status->setProgressNote({});
    } catch (const Async::Cancelled &) {
        if (!self)
            co_return;
        m_status->setWorking(false);
        m_status->setProgressNote({});
    } catch (const CoreError &error) {
        if (!self)
            co_return;
        m_status->setMessage(QStringLiteral("Chưa lưu đủ ảnh: ") + error.errorDescription());
        m_status->setWorking(false);
        m_status->setProgressNote({});
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_status->setMessage(QStringLiteral("Chưa lưu đủ ảnh: ") + QString::fromUtf8(error.what()));
        m_status->setWorking(false);
        m_status->setProgressNote({});
    }
}
