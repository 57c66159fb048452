// The system's cursor, sound and file dialog for the guest session engine.

#include "Rezar/RezarSystemServices.h"

#include "DesignSystem/StudioFilePanel.h"

#include <QDataStream>
#include <QDir>
#include <QApplication>
#include <QSaveFile>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>

namespace {

// A short soft click of our own, 16-bit mono PCM in a private folder.
QByteArray popWave()
{
    // 60 ms at 44100 Hz gives 2646 samples, so 5292 bytes of PCM and 5336 bytes with the 44-byte
    // header.
    const int rate = 44100;
    const int samples = rate * 60 / 1000;
    QByteArray pcm;
    QDataStream out(&pcm, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        const double envelope = std::exp(-t * 70.0);
        // The phase is 2π(900t − 5000t²), so the pitch heard falls twice as fast as this term
        // does: from 900 Hz to 300 Hz at 60 ms. By then the envelope is down to about 0.015, so
        // the cut at the end makes no step in the sound.
        const double frequency = 900.0 - 5000.0 * t;
        out << qint16(std::lround(12000.0 * envelope * std::sin(2 * M_PI * frequency * t)));
    }
    QByteArray wave;
    QDataStream w(&wave, QIODevice::WriteOnly);
    w.setByteOrder(QDataStream::LittleEndian);
    w.writeRawData("RIFF", 4);
    // A RIFF size leaves out its own 8-byte chunk header: 44 − 8 = 36, plus 5292 gives 5328.
    w << quint32(36 + pcm.size());
    w.writeRawData("WAVEfmt ", 8);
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
        // The first "Pop" writes the file and makes the effect, later ones just replay it. A
        // failure returns with m_effect still null, so the next call tries again.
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
    // Declared after m_folder so that it is destroyed first: the effect is gone before the folder
    // with its file is removed.
    std::unique_ptr<QSoundEffect> m_effect;
};

class FileDialogChooser final : public RezarFileChooser {
public:
    std::optional<QStringList> chooseImages() override
    {
        return StudioFilePanel::choose(
            QApplication::activeWindow(),
            {StudioFilePanel::Kind::openFiles, QStringLiteral("Chọn ảnh"),
             {QStringLiteral("Ảnh (*.jpg *.jpeg *.png *.heic *.heif *.tif *.tiff)")},
             QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)});
    }
};

} // namespace

namespace RezarServices {
std::unique_ptr<RezarSound> systemSound() { return std::make_unique<SystemSound>(); }
std::unique_ptr<RezarFileChooser> fileDialog() { return std::make_unique<FileDialogChooser>(); }
} // namespace RezarServices
