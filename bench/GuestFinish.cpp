// From the last shot of a guest session to its done screen, on a real store holding the
// 5,000-session library, the real writer, imaging and Wi-Fi gallery server (addresses
// injected); beauty and automatic print off, review off.
//
// Photo session: four 6000 × 4000 shots, a layered postcard frame with a QR layer, local
// sharing and GIF on: until the done step shows with "print-qr.jpg" written and the Wi-Fi
// code of the QR drawer made (target 1.5 s). GIF session of the same shots: until its done
// step (target: at most the photo session's). Also, without a target: the boomerang of
// twenty 1920 × 1080 live frames and the photo session with guest beauty at medium.
//
// Each run reports its breakdown as counters (the writer, what follows it up to the done
// step, the library save inside it, the Wi-Fi code). Printed beside it, the steps alone
// and the anchor of the same run: the four full-size JPEG writes (one after another and
// four at once) and one save of the library.

#include "App/AppGuestServices.h"
#include "Imaging/Imaging.h"
#include "Render/SessionPhotoWriter.h"
#include "GuestFlow/RezarDoneLinks.h"
#include "GuestFlow/RezarEditing.h"
#include "GuestFlow/RezarFinishing.h"
#include "GuestFlow/RezarViewModel.h"
#include "Sharing/SharingCoordinator.h"
#include "Store/RezarStore.h"

#include "BenchLibrary.h"
#include "GuiBenchMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

namespace {

// Four full-size shots: a warm gradient with the face fixture in a different place each.
const QList<QImage> &bigShots()
{
    static const QList<QImage> shots = [] {
        const QImage face(QStringLiteral(TAZU_BENCH_TESTDATA "/astronaut.png"));
        QList<QImage> list;
        for (int n = 0; n < 4; ++n) {
            QImage shot(6000, 4000, QImage::Format_RGB32);
            QPainter painter(&shot);
            QLinearGradient warm(0, 4000, 6000, 0);
            warm.setColorAt(0, QColor(220, 150 + 10 * n, 100));
            warm.setColorAt(1, QColor(60, 80, 140 + 20 * n));
            painter.fillRect(shot.rect(), warm);
            if (!face.isNull())
                painter.drawImage(QRect(900 + 700 * n, 400, 3000, 3000), face);
            list.append(shot);
        }
        return list;
    }();
    return shots;
}

// Twenty live frames of a boomerang.
const QList<QImage> &liveFrames()
{
    static const QList<QImage> frames = [] {
        QList<QImage> list;
        for (int n = 0; n < 20; ++n) {
            QImage frame(1920, 1080, QImage::Format_RGB32);
            frame.fill(QColor(40 + 8 * n, 120, 200 - 5 * n));
            QPainter(&frame).fillRect(60 * n, 300, 200, 200, Qt::white);
            list.append(frame);
        }
        return list;
    }();
    return frames;
}

BeautySettings mediumBeauty()
{
    BeautySettings b = BeautySettings::natural().activated().scaled(RezarGuestBeauty::factor(RezarViewModel::BeautyLevel::medium));
    b.enabled = true;
    return b;
}

struct Booth {
    QTemporaryDir dir;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<SharingCoordinator> sharing;
    std::unique_ptr<GuestSharing> guestSharing;
    std::unique_ptr<RezarViewModel> model;

    Booth()
    {
        Secrets::setBackend(std::make_unique<QuietSecrets>());
        store = std::make_unique<RezarStore>(dir.path(), false, std::nullopt, StoreServices{},
                                             QStringList{QStringLiteral("bench")});
        Library library = largeLibrary();
        RezarEvent &event = library.events.last();
        event.templates = {qrPostcard()};
        EventSettings &s = event.settings;
        s.review = false;
        s.createGIF = true;
        s.gifDelay = 0.5;
        s.localSharingEnabled = true;
        s.cloudEnabled = false;
        s.autoPrint = false;
        s.allowGuestBeauty = false;
        s.instantExportPath.clear();
        store->setLibrary(library);
        store->save();
        store->setSignedIn(true);
        SharingCoordinator::Options options;
        options.addresses = [] { return QList<LocalNetworkAddress>{{QStringLiteral("wlan0"), QStringLiteral("192.168.1.20")}}; };
        options.port = 0;
        options.loopbackOnly = true;
        sharing = std::make_unique<SharingCoordinator>(store.get(), options);
        sharing->syncLocalSharing();
        while (!store->localSharingPort())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        guestSharing = std::make_unique<GuestSharing>(*sharing);
        RezarViewModel::Services services;
        services.sharing = guestSharing.get();
        services.sound = nullptr;
        model = std::make_unique<RezarViewModel>(*store, services);
    }
    ~Booth()
    {
        model.reset();
        sharing.reset();
        store.reset();
        Secrets::setBackend(nullptr);
    }

    // The session as the capture sequence leaves it after its last shot.
    void lastShot(CaptureMode mode, const QList<QImage> &shots, std::optional<BeautySettings> beauty)
    {
        model->reset();
        model->session().setMode(mode);
        model->session().setFrame(store->currentEvent().templates.first());
        ColorPreset preset = RezarViewModel::neutralPreset();
        preset.beauty = beauty;
        model->session().setPreset(preset);
        model->session().setPhotos(shots);
        QStringList originals;
        for (int i = 0; i < shots.size(); ++i)
            originals.append(QStringLiteral("/camera/original-%1.jpg").arg(i + 1));
        model->session().setOriginals(originals);
        RezarEditing::setPlacements(*model);
        model->setStep(RezarViewModel::Step::capture);
    }

    void forgetSession()
    {
        QDir(store->sessionDirectory(model->session().sessionID())).removeRecursively();
    }
};

Booth &booth()
{
    static Booth b;
    return b;
}

void finishRun(benchmark::State &state, CaptureMode mode, const QList<QImage> &shots,
               std::optional<BeautySettings> beauty, bool wifiCode)
{
    Booth &b = booth();
    double writer = 0, afterWriter = 0, save = 0, code = 0;
    for (auto _ : state) {
        b.lastShot(mode, shots, beauty);
        // The session started seconds before its last shot: what the last session left (its
        // pictures being given back) and what this one's start set going (the heap giving
        // that memory back) are over by then.
        QThreadPool::globalInstance()->waitForDone();
        QElapsedTimer clock;
        qint64 writerEnd = -1;
        const auto progress = QObject::connect(&b.model->status(), &RezarGuestStatus::progressNoteChanged, [&] {
            if (b.model->status().progressNote().isEmpty() && writerEnd < 0)
                writerEnd = clock.nsecsElapsed();
        });
        double saved = 0;
        const auto saves = QObject::connect(b.store.get(), &RezarStore::librarySaved, [&](double ms) { saved += ms; });
        clock.start();
        RezarFinishing::finish(*b.model);
        while (b.model->step() != RezarViewModel::Step::done && b.model->status().message().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const qint64 doneAt = clock.nsecsElapsed();
        qint64 codeAt = doneAt;
        if (wifiCode) {
            const std::optional<QString> link = RezarDoneLinks::currentQRLink(*b.model);
            const QImage image = link ? Imaging::qr(*link) : QImage();
            codeAt = clock.nsecsElapsed();
            if (image.isNull() || !b.model->session().result() || !b.model->session().result()->printPath)
                state.SkipWithError("no Wi-Fi code or no print-qr.jpg");
        }
        QObject::disconnect(progress);
        QObject::disconnect(saves);
        if (!b.model->status().message().isEmpty()) {
            state.SkipWithError(b.model->status().message().toStdString().c_str());
            break;
        }
        state.SetIterationTime(double(codeAt) / 1e9);
        writer += double(writerEnd) / 1e6;
        afterWriter += double(doneAt - writerEnd) / 1e6;
        save += saved;
        code += double(codeAt - doneAt) / 1e6;
        while (b.model->status().working())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        b.forgetSession();
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["writer_ms"] = writer / n;
    state.counters["gif_qr_record_ms"] = afterWriter / n;
    state.counters["library_save_ms"] = save / n;
    state.counters["wifi_code_ms"] = code / n;
}

void BM_PhotoSessionToDone(benchmark::State &state) { finishRun(state, CaptureMode::photo, bigShots(), std::nullopt, true); }
void BM_GifSessionToDone(benchmark::State &state) { finishRun(state, CaptureMode::gif, bigShots(), std::nullopt, false); }
void BM_BoomerangToDone(benchmark::State &state)
{
    finishRun(state, CaptureMode::boomerang, liveFrames(), std::nullopt, false);
}
void BM_PhotoSessionGuestBeautyMedium(benchmark::State &state)
{
    finishRun(state, CaptureMode::photo, bigShots(), mediumBeauty(), true);
}

// ---- The steps alone

void BM_StepWriter(benchmark::State &state)
{
    QTemporaryDir dir;
    const FrameTemplate frame = qrPostcard();
    QList<Placement> placements;
    for (int i = 0; i < 4; ++i)
        placements.append(Placement::defaultFor(i));
    for (auto _ : state)
        SessionPhotoWriter::saveNow(bigShots(), RezarViewModel::neutralPreset(), false, frame, placements,
                                    QStringLiteral("Tiệc"), dir.path());
}

void BM_StepGif(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state)
        Imaging::gif(RezarFinishing::gifFrames(bigShots()), dir.filePath(QStringLiteral("animation.gif")), 0.5, false);
}

void BM_StepQRPrint(benchmark::State &state)
{
    QTemporaryDir dir;
    const FrameTemplate frame = qrPostcard();
    QList<Placement> placements;
    for (int i = 0; i < 4; ++i)
        placements.append(Placement::defaultFor(i));
    const QString link = QStringLiteral("http://192.168.1.20:8788/s/") + RezarStore::newShareToken();
    for (auto _ : state) {
        const QImage print = Imaging::compositeCanvas(frame, *frame.canvas, bigShots(), placements, frame.effectiveWidth(),
                                                      frame.effectiveHeight(), 1, link, QStringLiteral("Tiệc"));
        Imaging::saveJPEG(print, dir.filePath(QStringLiteral("print-qr.jpg")));
    }
}

// ---- The anchor

void BM_AnchorJPEGOneAfterAnother(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state)
        for (int i = 0; i < 4; ++i)
            Imaging::saveJPEG(bigShots()[i], dir.filePath(QStringLiteral("photo-%1.jpg").arg(i)));
}

void BM_AnchorJPEGFourAtOnce(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        std::vector<std::thread> writers;
        for (int i = 0; i < 4; ++i)
            writers.emplace_back([&, i] { Imaging::saveJPEG(bigShots()[i], dir.filePath(QStringLiteral("photo-%1.jpg").arg(i))); });
        for (std::thread &writer : writers)
            writer.join();
    }
}

void BM_AnchorLibrarySave(benchmark::State &state)
{
    Booth &b = booth();
    for (auto _ : state)
        if (!b.store->save())
            state.SkipWithError("the save failed");
}

} // namespace

BENCHMARK(BM_PhotoSessionToDone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_GifSessionToDone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_BoomerangToDone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PhotoSessionGuestBeautyMedium)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_StepWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StepGif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StepQRPrint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AnchorJPEGOneAfterAnother)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AnchorJPEGFourAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AnchorLibrarySave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char **argv) { return runGuiBenchmarks(argc, argv); }
