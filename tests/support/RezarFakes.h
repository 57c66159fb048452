#pragma once
// Fakes of the guest session engine's neighbours: a scriptable camera, a counting sound,
// a cursor latch, a file chooser with a fixed answer, and sharing and printing services that
// work in virtual time.

#include "TazuRezar/GuestFlow/RezarViewServices.h"

#include "RezarCore/ModelsCore.h"
#include "RezarCore/ModelsEventSettings.h"
#include "RezarCore/ModelsSession.h"
#include "support/TestMedia.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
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
    bool damagedClip = false;   // the clip's file holds bytes no player reads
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
        if (damagedClip) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write("damaged movie");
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
// The share-link upload answers `uploadLink` (or throws `uploadFailure`) after the same
// time; the Wi-Fi gallery answers `localBase` + "/s/" + token while `localBase` is set.
class Sharing final : public RezarSharing {
public:
    explicit Sharing(Async::Sleeper *sleeper) : m_sleeper(sleeper) {}
    int milliseconds = 5000;
    int started = 0;
    int finished = 0;
    int cancelled = 0;
    QString uploadLink = QStringLiteral("https://album.example.test/s/session");
    std::optional<QString> uploadFailure;
    int uploads = 0;
    std::optional<QString> localBase;
    QString status = QStringLiteral("Đang tắt");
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
    QCoro::Task<QString> uploadForShareLink(SessionRecord, RezarEvent, Async::CancellationToken token) override
    {
        ++uploads;
        co_await m_sleeper->sleep(Async::Duration(milliseconds), token);
        token.throwIfCancelled();
        if (uploadFailure)
            throw CoreError(*uploadFailure);
        // A copy: GCC 12 moves from a member named in co_return.
        const QString link = uploadLink;
        co_return link;
    }
    std::optional<QString> localShareURL(const QString &token) const override
    {
        if (!localBase || token.size() != 64)
            return std::nullopt;
        return *localBase + QStringLiteral("/s/") + token;
    }
    std::optional<QString> localShareURL(const SessionRecord &record) const override
    {
        if (!record.localShareToken)
            return std::nullopt;
        return localShareURL(*record.localShareToken);
    }
    QString localSharingStatus() const override { return status; }

private:
    Async::Sleeper *m_sleeper;
};

// A printer that queues every job after `milliseconds` of virtual time (or throws
// `failure`); the plan follows the copies and the strip pairing like the real one.
class Printing final : public RezarPrinting {
public:
    explicit Printing(Async::Sleeper *sleeper) : m_sleeper(sleeper) {}
    int milliseconds = 0;
    std::optional<QString> failure;
    std::optional<QString> offline;
    QString printer = QStringLiteral("DS-RX1");
    struct Job {
        QImage image;
        Paper paper;
        qint64 copies;
        bool dialog;
        std::optional<qint64> availableSheets;
    };
    QList<Job> jobs;
    QCoro::Task<std::optional<PrintPlan>> printPhoto(QImage image, Paper paper, qint64 copies, EventSettings settings,
                                                     QString, bool dialog,
                                                     std::optional<qint64> availableSheets) override
    {
        if (milliseconds > 0)
            co_await m_sleeper->sleep(Async::Duration(milliseconds), Async::CancellationToken());
        if (failure)
            throw CoreError(*failure);
        jobs.append({image, paper, copies, dialog, availableSheets});
        const qint64 limited = std::max<qint64>(1, std::min<qint64>(copies, settings.maxCopies));
        const qint64 perSheet = paper == Paper::strip && settings.pairStrips ? 2 : 1;
        const qint64 sheets = (limited + perSheet - 1) / perSheet;
        co_return PrintPlan(printer, sheets, perSheet, sheets * perSheet);
    }
    std::optional<QString> offlinePrinterName(Paper, const EventSettings &) const override { return offline; }
    QString primaryPrinter(const EventSettings &settings) const override
    {
        return settings.primaryPrinter.isEmpty() ? printer : settings.primaryPrinter;
    }

private:
    Async::Sleeper *m_sleeper;
};

} // namespace RezarFakes
