#pragma once
// Fakes of the guest session engine's neighbours: a scriptable camera, a counting sound,
// a cursor latch, a file chooser with a fixed answer and a sharing service that uploads in
// virtual time.

#include "TazuRezar/Rezar/RezarViewServices.h"

#include "RezarCore/ModelsCore.h"
#include "support/TestMedia.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <functional>
#include <optional>

namespace RezarFakes {

class Camera final : public RezarCamera {
public:
    explicit Camera(Async::Sleeper *sleeper) : m_sleeper(sleeper) {}

    Source sourceValue = Source::webcam;
    bool connectedValue = true;
    bool recordingValue = false;
    // Capture: the camera's own file is left at the given path when true.
    bool leavesFile = true;
    std::optional<QString> captureFailure;
    int captureMilliseconds = 0;      // time a capture takes (virtual)
    int captures = 0;
    QColor shotColor = QColor(200, 60, 40);
    // Recording.
    std::optional<QString> recordFailure;
    int records = 0;
    int recordSeconds = -1;
    bool writesClip = true;
    std::optional<QString> microphoneFailure;
    int microphoneRequests = 0;
    QImage liveFrame;
    std::function<void()> duringCapture;   // runs while a capture is under way

    Source source() const override { return sourceValue; }
    bool connected() const override { return connectedValue; }
    bool recording() const override { return recordingValue; }

    QImage shot(int number) const
    {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(shotColor);
        QPainter p(&image);
        p.fillRect(20 * (number % 20), 10, 40, 40, Qt::white);
        return image;
    }

    QCoro::Task<QImage> capture(std::optional<QString> saveOriginalTo) override
    {
        const int number = ++captures;
        if (captureMilliseconds > 0)
            co_await m_sleeper->sleep(Async::Duration(captureMilliseconds));
        if (duringCapture)
            duringCapture();
        if (captureFailure)
            throw CoreError::message(*captureFailure);
        QImage image = shot(number);
        if (leavesFile && saveOriginalTo) {
            // The camera's own file: a JPEG with a marker comment the tests can recognise.
            QImage file = image;
            file.setText(QStringLiteral("Description"), QStringLiteral("camera-file"));
            file.save(*saveOriginalTo, "JPEG", 80);
        }
        co_return image;
    }

    QCoro::Task<QString> record(QString path, int seconds) override
    {
        ++records;
        recordSeconds = seconds;
        if (recordFailure)
            throw CoreError::message(*recordFailure);
        recordingValue = true;
        if (writesClip) {
            TestMedia::Clip clip;
            clip.width = 160;
            clip.height = 120;
            clip.frames = 5;
            clip.fps = 10;
            TestMedia::writeClip(path, clip);
        }
        co_await m_sleeper->sleep(Async::Duration(1000 * std::max(seconds, 0)));
        recordingValue = false;
        co_return path;
    }

    void stopRecording() override {}

    QCoro::Task<void> enableMicrophone() override
    {
        ++microphoneRequests;
        if (microphoneFailure)
            throw CoreError::message(*microphoneFailure);
        co_return;
    }

    QImage latestFrame() const override { return liveFrame; }

private:
    Async::Sleeper *m_sleeper;
};

class Sound final : public RezarSound {
public:
    QStringList played;
    std::function<void()> onPlay;
    void play(const QString &name) override
    {
        played.append(name);
        if (onPlay)
            onPlay();
    }
};

class Cursor final : public RezarCursor {
public:
    bool hidden = false;
    int unhides = 0;
    bool isHidden() const override { return hidden; }
    void hide() override { hidden = true; }
    void unhide() override
    {
        if (hidden)
            ++unhides;
        hidden = false;
    }
};

class Chooser final : public RezarFileChooser {
public:
    std::optional<QStringList> answer;
    int asked = 0;
    std::optional<QStringList> chooseImages() override
    {
        ++asked;
        return answer;
    }
};

// An upload that takes `milliseconds` of virtual time; counts finished and cancelled shares.
class Sharing final : public RezarSharing {
public:
    explicit Sharing(Async::Sleeper *sleeper) : m_sleeper(sleeper) {}
    int milliseconds = 5000;
    int started = 0;
    int finished = 0;
    int cancelled = 0;
    QCoro::Task<void> share(SessionRecord, Async::CancellationToken token) override
    {
        ++started;
        co_await m_sleeper->sleep(Async::Duration(milliseconds), token);
        if (token.isCancelled()) {
            ++cancelled;
            throw Async::Cancelled();
        }
        ++finished;
    }

private:
    Async::Sleeper *m_sleeper;
};

} // namespace RezarFakes
