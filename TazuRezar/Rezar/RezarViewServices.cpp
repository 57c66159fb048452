// The real services of the guest session engine and the stand-ins for the subsystems that
// are not here yet.

#include "Rezar/RezarViewServices.h"

#include "Imaging/Imaging.h"
#include "Rezar/RezarEditing.h"
#include "Rezar/RezarFinishing.h"
#include "Rezar/RezarViewModel.h"
#include "Store/RezarStore.h"

#include <QDataStream>
#include <QDir>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>


#include <cmath>

Q_LOGGING_CATEGORY(lcRezarServices, "net.tazu.rezar.guest")

namespace {

// A latch of its own that leaves the system pointer alone.
class CursorStandIn final : public RezarCursor {
public:
    bool isHidden() const override { return m_hidden; }
    void hide() override { m_hidden = true; }
    void unhide() override { m_hidden = false; }

private:
    bool m_hidden = false;
};

class SilentSound final : public RezarSound {
public:
    void play(const QString &) override {}
};

// A short soft click of our own, 16-bit mono PCM in a private folder.
QByteArray popWave()
{
    const int rate = 44100;
    // 44100 * 60 / 1000 gives 2646 samples, so 60 ms of sound and 5292 bytes of PCM. Multiplying
    // first keeps the integer division exact.
    const int samples = rate * 60 / 1000;
    QByteArray pcm;
    QDataStream out(&pcm, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // The decay reaches about e^-4.2, or 1.5 % of the start, at 60 ms, so the click ends
        // almost silent instead of being cut off audibly.
        const double envelope = std::exp(-t * 70.0);
        // This falls from 900 to about 600 over the click. As it is multiplied by t again inside
        // the sine, the pitch heard falls twice as fast, to about 300 Hz.
        const double frequency = 900.0 - 5000.0 * t;
        // The peak of 12000 stays well within the 32767 limit of qint16, so the cast cannot
        // overflow.
        out << qint16(std::lround(12000.0 * envelope * std::sin(2 * M_PI * frequency * t)));
    }
    QByteArray wave;
    QDataStream w(&wave, QIODevice::WriteOnly);
    w.setByteOrder(QDataStream::LittleEndian);
    w.writeRawData("RIFF", 4);
    // The RIFF size counts everything after its own eight bytes: 36 bytes of remaining header plus
    // the samples, here 36 + 5292 = 5328.
    w << quint32(36 + pcm.size());
    w.writeRawData("WAVEfmt ", 8);
    // The fmt chunk in its fixed order: chunk length 16, format 1 (PCM), one channel, sample rate,
    // bytes per second (rate * 2), bytes per frame (2), bits per sample (16). A change to the
    // sample type or channel count must alter the last four together with the loop above.
    w << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    w.writeRawData("data", 4);
    w << quint32(pcm.size());
    wave.append(pcm);
    return wave;
}

class SystemSound final : public RezarSound {
public:
    void play(const QString &name) override
    {
        if (name != QStringLiteral("Pop"))
            return;
        // The player is created only after the file has been committed. A failure on the way
        // leaves m_effect null, so that call stays silent and the next "Pop" tries again.
        if (!m_effect) {
            if (!m_folder.isValid())
                return;
            const QString path = QDir(m_folder.path()).filePath(QStringLiteral("pop.wav"));
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(popWave()) < 0 || !file.commit())
                return;
            m_effect = std::make_unique<QSoundEffect>();
            m_effect->setSource(QUrl::fromLocalFile(path));
            m_effect->setVolume(0.6f);
        }
        m_effect->play();
    }

private:
    QTemporaryDir m_folder;   // private (0700)
    // Declared after m_folder so that it is destroyed first, before the folder and the wave file
    // in it are removed.
    std::unique_ptr<QSoundEffect> m_effect;
};

class FileDialogChooser final : public RezarFileChooser {
public:
    std::optional<QStringList> chooseImages() override
    {
        // Blocks in the dialog's own event loop until the user answers. Cancelling yields an empty
        // list, which becomes "none" below, so a caller never receives an empty selection.
        const QStringList files = QFileDialog::getOpenFileNames(
            nullptr, QString(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStringLiteral("Ảnh (*.jpg *.jpeg *.png *.heic *.heif *.tif *.tiff)"));
        if (files.isEmpty())
            return std::nullopt;
        return files;
    }
};

class ReviewDelivery final : public RezarDelivery {
public:
    // Not a coroutine itself: it hands on the task made by RezarFinishing, and the model is passed
    // by reference, so it has to outlive that task.
    QCoro::Task<void> finish(RezarViewModel &model) override { return RezarFinishing::finish(model); }
    void setPlacements(RezarViewModel &model) override { RezarEditing::setPlacements(model); }
    void refreshPreview(RezarViewModel &model) override { RezarEditing::refreshPreview(model); }
};

class SharingStandIn final : public RezarSharing {
public:
    QCoro::Task<void> share(SessionRecord record, Async::CancellationToken token) override
    {
        // The upload queue of the sharing subsystem picks the record up; it stays queued.
        qCInfo(lcRezarServices) << "session" << record.id.toString(QUuid::WithoutBraces) << "left queued for upload";
        // Cancellation is reported as an exception even though no work is done, so a cancelled
        // share does not look like a completed one.
        token.throwIfCancelled();
        co_return;
    }
    QCoro::Task<QString> uploadForShareLink(SessionRecord, RezarEvent, Async::CancellationToken token) override
    {
        token.throwIfCancelled();
        // The co_return after the throw is never reached, but it makes this function a coroutine.
        // The error therefore travels in the task and appears where the caller awaits it, not at
        // the call itself.
        throw CoreError(QStringLiteral("Vui lòng đăng nhập để tải ảnh lên album."));
        co_return QString();
    }
    std::optional<QString> localShareURL(const QString &) const override { return std::nullopt; }
    std::optional<QString> localShareURL(const SessionRecord &) const override { return std::nullopt; }
    QString localSharingStatus() const override { return QStringLiteral("Đang tắt"); }
};

class PrintingStandIn final : public RezarPrinting {
public:
    QCoro::Task<std::optional<PrintPlan>> printPhoto(QImage, Paper, qint64, EventSettings, QString, bool,
                                                     std::optional<qint64>) override
    {
        // As in uploadForShareLink, the unreachable co_return keeps this a coroutine, so the error
        // arrives when the task is awaited.
        throw CoreError(QStringLiteral("Chưa tìm thấy máy in khả dụng. Kết nối máy in qua USB/Wi-Fi trong Cài đặt "
                                       "hệ thống → Máy in & máy quét."));
        co_return std::nullopt;
    }
    std::optional<QString> offlinePrinterName(Paper, const EventSettings &) const override { return std::nullopt; }
    // Passes on the configured name as it stands, even when empty; no printer list is consulted
    // here.
    QString primaryPrinter(const EventSettings &settings) const override { return settings.primaryPrinter; }
};

} // namespace

namespace RezarServices {
std::unique_ptr<RezarCursor> cursorStandIn() { return std::make_unique<CursorStandIn>(); }
std::unique_ptr<RezarSound> systemSound() { return std::make_unique<SystemSound>(); }
std::unique_ptr<RezarSound> silentSound() { return std::make_unique<SilentSound>(); }
std::unique_ptr<RezarFileChooser> fileDialog() { return std::make_unique<FileDialogChooser>(); }
std::unique_ptr<RezarDelivery> delivery() { return std::make_unique<ReviewDelivery>(); }
std::unique_ptr<RezarSharing> sharingStandIn() { return std::make_unique<SharingStandIn>(); }
std::unique_ptr<RezarPrinting> printingStandIn() { return std::make_unique<PrintingStandIn>(); }
} // namespace RezarServices
