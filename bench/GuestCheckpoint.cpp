// The guest session's photo checkpoint and the edit step's renderer on full-size shots.
//
// Checkpoint: four 6000 × 4000 shots through a non-neutral grade (beauty off) written as
// photo-01…04.jpg and print.jpg, then filed into the event photo folders (target 0.5 s).
// Printed beside it, its floor in the same run: the four full-size JPEG writes alone, one
// after another and four at once, and the copies into the event photo folders; and one
// shot's processing alone.
// Renderer: the same four shots at 1600 px: the first render including the 100 ms debounce
// (target 0.25 s) and a look-only change (target 0.15 s); and, without a target, the same
// with guest beauty at medium.

#include "Beauty/Beauty.h"
#include "Imaging/Imaging.h"
#include "Render/PhotoRenderer.h"
#include "Render/RenderFiltered.h"
#include "Render/SessionPhotoWriter.h"
#include "RezarCore/Models.h"
#include "Store/RezarStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

namespace {

QList<QImage> &shots()
{
    static QList<QImage> images = [] {
        QList<QImage> list;
        const QImage face(QStringLiteral(TAZU_BENCH_TESTDATA "/astronaut.png"));
        for (int i = 0; i < 4; ++i) {
            QImage image(6000, 4000, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient g(0, 0, 6000, 4000);
            g.setColorAt(0, QColor(40 + 30 * i, 90, 160));
            g.setColorAt(1, QColor(230, 200 - 20 * i, 120));
            p.fillRect(image.rect(), g);
            if (!face.isNull())
                p.drawImage(QRect(1500 + 300 * i, 500, 2800, 2800), face);
            list.append(image);
        }
        return list;
    }();
    return images;
}

ColorPreset grade()
{
    ColorPreset preset(QStringLiteral("Ấm"), QStringLiteral("none"));
    preset.exposure = 0.3;
    preset.contrast = 1.1;
    preset.saturation = 1.15;
    preset.warmth = 5600;
    preset.vignette = 0.4;
    return preset;
}

struct Fixture {
    QTemporaryDir root;
    std::unique_ptr<RezarStore> store;
    FrameTemplate frame;
    QList<Placement> placements;
    Fixture()
    {
        store = std::make_unique<RezarStore>(root.path(), false, false);
        frame = store->currentEvent().templates.first();
        for (int i = 0; i < frame.effectiveSlots().size(); ++i)
            placements.append(Placement::defaultFor(i % 4));
    }
    SessionRecord record(const QString &folder, const SessionPhotoWriter::Result &written, const QUuid &id) const
    {
        SessionRecord r(id, store->currentEvent().id, CaptureMode::photo, folder, written.output, {}, frame.paper,
                        std::nullopt, std::nullopt, std::nullopt);
        r.unframedPhotos = written.unframedPaths;
        return r;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_Checkpoint(benchmark::State &state)
{
    Fixture &f = fixture();
    const QList<QImage> &images = shots();
    for (auto _ : state) {
        const QUuid id = QUuid::createUuid();
        const QString folder = f.store->sessionDirectory(id);
        const auto written = SessionPhotoWriter::saveNow(images, grade(), true, f.frame, f.placements,
                                                         QStringLiteral("Tiệc"), folder);
        f.store->archivePhotos(f.record(folder, written, id));
    }
}

// One shot's processing as the checkpoint does it (grade and mirror, beauty off), for the
// share of the checkpoint it takes.
void BM_ShotProcessing(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Imaging::filtered(shots()[0], grade(), true));
}

void BM_FloorJPEGOneAfterAnother(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state)
        for (int i = 0; i < 4; ++i)
            Imaging::saveJPEG(shots()[i], dir.filePath(QStringLiteral("p%1.jpg").arg(i)));
}

void BM_FloorJPEGFourAtOnce(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] { Imaging::saveJPEG(shots()[i], dir.filePath(QStringLiteral("p%1.jpg").arg(i))); });
        for (auto &t : threads)
            t.join();
    }
}

void BM_FloorArchiveCopies(benchmark::State &state)
{
    Fixture &f = fixture();
    const QUuid id = QUuid::createUuid();
    const QString folder = f.store->sessionDirectory(id);
    const auto written = SessionPhotoWriter::saveNow(shots(), grade(), false, f.frame, f.placements,
                                                     QStringLiteral("Tiệc"), folder);
    const SessionRecord record = f.record(folder, written, id);
    for (auto _ : state)
        f.store->archivePhotos(record);
}

void waitIdle(PhotoRenderer &renderer)
{
    while (renderer.busy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(200);
    }
}

// The booth loads the face model when its live preview starts, long before the edit step;
// the renderer rows start with it loaded.
void loadFaceModel()
{
    BeautyEngine::preloadFaceModel();
    while (!BeautyEngine::faceModelReady())
        QThread::msleep(5);
}

void renderBench(benchmark::State &state, std::optional<BeautySettings> beauty, bool lookChange)
{
    loadFaceModel();
    ColorPreset preset = grade();
    preset.beauty = beauty;
    for (auto _ : state) {
        PhotoRenderer renderer;
        if (lookChange) {
            state.PauseTiming();
            renderer.update(shots(), preset, true, 1600, true);
            waitIdle(renderer);
            preset.exposure = preset.exposure > 0.3 ? 0.3 : 0.4;
            state.ResumeTiming();
        }
        renderer.update(shots(), preset, true, 1600, true);
        waitIdle(renderer);
    }
}

void BM_RendererFirst(benchmark::State &state) { renderBench(state, std::nullopt, false); }
void BM_RendererLookChange(benchmark::State &state) { renderBench(state, std::nullopt, true); }
BeautySettings mediumGuestBeauty()
{
    BeautySettings b = BeautySettings::natural().activated().scaled(1.0);
    b.enabled = true;
    return b;
}
void BM_RendererFirstGuestBeautyMedium(benchmark::State &state) { renderBench(state, mediumGuestBeauty(), false); }
void BM_RendererLookChangeGuestBeautyMedium(benchmark::State &state) { renderBench(state, mediumGuestBeauty(), true); }

} // namespace

BENCHMARK(BM_Checkpoint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ShotProcessing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FloorJPEGOneAfterAnother)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FloorJPEGFourAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FloorArchiveCopies)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RendererFirst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RendererLookChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RendererFirstGuestBeautyMedium)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RendererLookChangeGuestBeautyMedium)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
