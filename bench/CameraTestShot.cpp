// The camera page's test shot: a 6000 × 4000 shot under a beauty preset (the face fixture on
// a warm gradient), the mirror switched on the page. Measured per toggle, from the click to
// the regraded picture shown: `regradeMs`; the longest time the GUI thread was held meanwhile
// (a 1 ms timer's largest gap): `guiHeldMs`. Anchor in the same run: the same
// Imaging::filtered call on the same graded copy alone (BM_TestShotGradeAlone).
// Target: regradeMs within 50 ms of the anchor, guiHeldMs under 50 ms.

#include "GuiBenchMain.h"

#include "Camera/CameraService.h"
#include "Camera/PassThroughPreviewProcessor.h"
#include "Camera/SimulatedWebcamBackend.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "Render/RenderFiltered.h"
#include "Settings/SettingsViewsCamera.h"
#include "Store/RezarStore.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace {

QImage bigShot()
{
    static const QImage shot = [] {
        const QImage face(QStringLiteral(TAZU_BENCH_TESTDATA "/astronaut.png"));
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient warm(0, 4000, 6000, 0);
        warm.setColorAt(0, QColor(220, 160, 100));
        warm.setColorAt(1, QColor(60, 80, 150));
        painter.fillRect(image.rect(), warm);
        if (!face.isNull())
            painter.drawImage(QRect(1500, 500, 3000, 3000), face);
        return image;
    }();
    return shot;
}

ColorPreset beautyPreset()
{
    ColorPreset preset(QStringLiteral("Da sáng"), QStringLiteral("warm"));
    preset.beauty = BeautySettings::natural().activated();
    return preset;
}

struct Booth {
    QTemporaryDir dir;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<CameraService> camera;
    Booth()
    {
        store = std::make_unique<RezarStore>(dir.path() + QStringLiteral("/root"), false, false);
        Library library = store->library();
        const ColorPreset preset = beautyPreset();
        library.presets.append(preset);
        library.events[0].settings.presetID = preset.id;
        store->setLibrary(library);
        store->save();
        CameraService::Environment env;
        env.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        env.observeHardware = false;
        env.webcam = std::make_unique<SimulatedWebcamBackend>();
        env.livePreview = std::make_unique<PassThroughPreviewProcessor>(nullptr);
        env.sonyInbox = dir.filePath(QStringLiteral("inbox"));
        camera = std::make_unique<CameraService>(std::move(env));
    }
};

bool waitFor(CameraSettingsView &page, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!(page.gradedGeneration() == page.gradeGeneration() && !page.gradedPhoto().isNull()) && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return timer.elapsed() < ms;
}

void BM_TestShotMirrorToggle(benchmark::State &state)
{
    Booth booth;
    CameraSettingsView page(*booth.store, *booth.camera);
    page.resize(1126, 900);
    page.show();
    page.setTestPhoto(bigShot());
    if (!waitFor(page)) {
        state.SkipWithError("the first grade did not finish");
        return;
    }
    double worstHeld = 0, totalRegrade = 0, worstRegrade = 0;
    int toggles = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 lastTick = 0;
        double held = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            held = std::max(held, (now - lastTick) / 1e6);
            lastTick = now;
        });
        clock.start();
        ticker.start();
        page.controls().mirror->click();
        lastTick = clock.nsecsElapsed();
        held = std::max(held, lastTick / 1e6);
        waitFor(page);
        const double regrade = clock.nsecsElapsed() / 1e6;
        ticker.stop();
        worstHeld = std::max(worstHeld, held);
        totalRegrade += regrade;
        worstRegrade = std::max(worstRegrade, regrade);
        ++toggles;
    }
    state.counters["regradeMs"] = totalRegrade / std::max(1, toggles);
    state.counters["regradeWorstMs"] = worstRegrade;
    state.counters["guiHeldMs"] = worstHeld;
    state.counters["gradedSide"] = std::max(page.gradedPhoto().width(), page.gradedPhoto().height());
}
BENCHMARK(BM_TestShotMirrorToggle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The anchor: the same call on the same copy, alone.
void BM_TestShotGradeAlone(benchmark::State &state)
{
    const QImage copy = CameraSettingsView::gradingCopy(bigShot());
    const ColorPreset preset = beautyPreset();
    bool mirror = false;
    Imaging::filtered(copy, preset, mirror);   // faces analysed once, as on the page
    for (auto _ : state) {
        mirror = !mirror;
        benchmark::DoNotOptimize(Imaging::filtered(copy, preset, mirror));
    }
    state.counters["gradedSide"] = std::max(copy.width(), copy.height());
}
BENCHMARK(BM_TestShotGradeAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv);
}
