#pragma once
// A Sony SDK transport whose every answer is scripted and given at once (or after a delay in
// virtual time), so the controller's rules can be run cycle by cycle.

#include "Camera/SonySDK.h"
#include "RezarCore/ModelsCore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQueue>

struct FakeSonyTransport final : SonyCameraTransport {
    // --- Script
    QList<SonyDevice> devices{{QStringLiteral("ILCE-7M4 · USB"), QStringLiteral("sdk:0"), QStringLiteral("A7M4-0001")}};
    QString scanError;
    QQueue<QString> connectErrors;      // one per connect; empty = success
    bool transportUp = true;
    // One per fetch: a frame, a null image (no picture yet) or an error text.
    struct Fetch {
        QImage frame;
        QString error;
    };
    QQueue<Fetch> fetches;
    Fetch defaultFetch;                 // when `fetches` is used up
    QList<CameraProperty> propertyList;
    QQueue<QList<CameraProperty>> propertyAnswers;   // before `propertyList`
    QString setError;
    QString captureError;
    QString captureFolder;              // where a shot is delivered (the connect's folder by default)
    QByteArray captureBytes;            // the delivered file; empty = a drawn JPEG
    int captureDelayMs = 0;
    Async::Sleeper *sleeper = nullptr;

    // --- Observation
    int scans = 0, connects = 0, disconnects = 0, fetchCount = 0, captures = 0, cancels = 0, shutdowns = 0;
    QString connectedFolder;
    SonyDevice connectedDevice;
    double lastConnectTimeout = 0;
    int lastConnectAttempts = 0;

    static QImage frame(int n)
    {
        QImage image(640, 424, QImage::Format_RGB32);
        image.fill(QColor(20 + n % 200, 80, 140));
        return image;
    }

    QCoro::Task<QList<SonyDevice>> scan(Async::CancellationToken = {}) override
    {
        ++scans;
        if (!scanError.isEmpty())
            throw CoreError::message(scanError);
        co_return QList<SonyDevice>(devices);   // (QCoro moves from what co_return names)
    }
    QCoro::Task<void> connect(SonyDevice device, QString folder, double timeout, int attempts,
                              Async::CancellationToken = {}) override
    {
        ++connects;
        lastConnectTimeout = timeout;
        lastConnectAttempts = attempts;
        if (!connectErrors.isEmpty()) {
            const QString error = connectErrors.dequeue();
            if (!error.isEmpty())
                throw CoreError::message(error);
        }
        connectedDevice = device;
        connectedFolder = folder;
        transportUp = true;
        co_return;
    }
    QCoro::Task<bool> isConnected(Async::CancellationToken = {}) override { co_return transportUp; }
    QCoro::Task<void> disconnectAsync() override
    {
        ++disconnects;
        co_return;
    }
    void shutdown() override { ++shutdowns; }
    void cancelPendingCommands() override { ++cancels; }
    QCoro::Task<QImage> liveViewFrame(Async::CancellationToken = {}) override
    {
        ++fetchCount;
        const Fetch fetch = fetches.isEmpty() ? defaultFetch : fetches.dequeue();
        if (!fetch.error.isEmpty())
            throw CoreError::message(fetch.error);
        co_return QImage(fetch.frame);
    }
    QCoro::Task<QString> capture(double, Async::CancellationToken = {}) override
    {
        ++captures;
        if (captureDelayMs > 0 && sleeper)
            co_await sleeper->sleep(std::chrono::milliseconds(captureDelayMs));
        if (!captureError.isEmpty())
            throw CoreError::message(captureError);
        const QString folder = captureFolder.isEmpty() ? connectedFolder : captureFolder;
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(QStringLiteral("DSC%1.JPG").arg(captures, 5, 10, QLatin1Char('0')));
        if (captureBytes.isEmpty()) {
            QImage shot(1200, 800, QImage::Format_RGB32);
            shot.fill(QColor(200, 100 + captures * 10, 50));
            shot.save(path, "JPEG");
        } else {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(captureBytes);
        }
        co_return path;
    }
    QCoro::Task<QList<CameraProperty>> properties(Async::CancellationToken = {}) override
    {
        if (!propertyAnswers.isEmpty())
            co_return propertyAnswers.dequeue();
        co_return QList<CameraProperty>(propertyList);
    }
    QCoro::Task<void> setProperty(quint32, quint64, Async::CancellationToken = {}) override
    {
        if (!setError.isEmpty())
            throw CoreError::message(setError);
        co_return;
    }
};
