#pragma once
// The benchmarks' large library: 50 events (each with its settings, a designed welcome
// canvas and the built-in frame templates), 5,000 sessions (or as many as asked) and the built-in colour presets
// plus one with beauty settings; and a keychain that keeps nothing, so that the secret
// store is not what is measured.

#include "RezarCore/FrameCanvas.h"
#include "RezarCore/ModelsLibrary.h"
#include "Store/Secrets.h"

#include <QString>
#include <QStringList>

// A four-shot photo session of `event`, with its folder, originals and print named as the
// booth names them (nothing on disk).
inline SessionRecord benchSession(const RezarEvent &event)
{
    const QUuid id = QUuid::createUuid();
    const QString dir = QStringLiteral("/data/Events/") + uuidText(event.id) + QLatin1Char('/') + uuidText(id);
    QStringList originals;
    for (int shot = 1; shot <= 4; ++shot)
        originals.append(dir + QStringLiteral("/original-%1.jpg").arg(shot, 2, 10, QLatin1Char('0')));
    return SessionRecord(id, event.id, CaptureMode::photo, dir, dir + QStringLiteral("/print.jpg"), originals,
                         Paper::strip, true, Paper::postcard, StripPairSizing::fillHeight);
}

inline Library largeLibrary(int sessions = 5000)
{
    Library library;
    library.events.clear();
    for (int e = 0; e < 50; ++e) {
        RezarEvent event(QStringLiteral("Sự kiện số %1").arg(e + 1));
        event.location = QStringLiteral("Hà Nội");
        event.settings.welcomeCanvas = WelcomeCanvasLayout::standard(e % 2 == 0);
        event.settings.presetID = library.presets.first().id;
        event.settings.backgroundPath = QStringLiteral("/data/Assets/nen-%1.png").arg(e);
        library.events.append(event);
    }
    ColorPreset beauty(QStringLiteral("Làm đẹp"), QStringLiteral("none"));
    beauty.beauty = BeautySettings::korean();
    library.presets.append(beauty);

    library.sessions.reserve(sessions);
    for (int i = 0; i < sessions; ++i) {
        const RezarEvent &event = library.events[i % 50];
        SessionRecord record = benchSession(event);
        const QUuid id = record.id;
        const QString dir = record.directory;
        if (i % 2 == 0) {
            QStringList photos = record.originals;
            photos.replaceInStrings(QStringLiteral("original-"), QStringLiteral("photo-"));
            record.unframedPhotos = photos;
            record.gif = dir + QStringLiteral("/animation.gif");
            record.guestName = QStringLiteral("Khách %1").arg(i);
            record.localShareToken = QString(64, QLatin1Char('a'));
            record.shareURL = QStringLiteral("https://upload.example.net/shared/f/album/") + uuidText(id);
            record.cloudPending = false;
            record.cloudRetryCount = 0;
            record.cloudRevision = QUuid::createUuid();
            record.printJobs = 1;
        }
        library.sessions.append(record);
    }
    library.selectedEventID = library.events.last().id;
    return library;
}

// A postcard of four photo windows with the QR code in its lower corner.
inline FrameTemplate qrPostcard()
{
    FrameTemplate frame;
    frame.name = QStringLiteral("Bưu thiếp QR");
    frame.paper = Paper::postcard;
    for (int i = 0; i < 4; ++i)
        frame.slots.append(PhotoSlot(0.05 + (i % 2) * 0.46, 0.05 + (i / 2) * 0.36, 0.44, 0.34));
    FrameCanvas canvas = FrameCanvas::from(frame.slots, QStringLiteral("FFFFFF"), QStringLiteral("Cảm ơn bạn"),
                                           QStringLiteral("292C28"));
    canvas.layers.append(FrameLayer(FrameLayerKind::qr, 0.7, 0.8, 0.25, 0.17));
    frame.canvas = canvas;
    return frame;
}

// The keychain is not what is measured: an in-memory one stands in.
class QuietSecrets final : public Secrets::Backend {
public:
    Secrets::ReadResult read(const QString &) override { return {}; }
    Outcome write(const QString &, const QString &) override { return {}; }
    Outcome remove(const QString &) override { return {}; }
};

