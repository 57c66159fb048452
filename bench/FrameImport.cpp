// Importing a 36-megapixel flat design with key-coloured windows through the Frames page's
// model, against its floor in the same run: readPicture + detectFrame + savePNG of that
// design alone (target: at most 1.3×), and against `vips copy design.png out.png` of the
// same file, timed beside each import (target: at most 1.3×; BM_VipsCopyAnchor gives the
// anchor alone and is skipped, as is that ratio, when vips is not installed). While the import runs, a 5 ms timer on the GUI
// thread records the longest gap between its ticks (target: no stall over 50 ms). The last
// row is the preview's composition at 0.4 with the picture source warm (the floor of a
// slot-slider step). BM_PageAfterImport runs the same import on the Frames page itself:
// the longest GUI gap until the imported template's preview and thumbnail have appeared,
// how long after the import they appeared, and each later slot-slider step from the
// slider's write to its redrawn preview (target: at most 33 ms), with that run's warm
// composition as the anchor.
#include "Imaging/Imaging.h"
#include "Imaging/ImagingPictures.h"
#include "Store/RezarStore.h"
#include "Store/Secrets.h"
#include "Studio/CreativeViewsFrames.h"
#include "Studio/CreativeViewsFramesView.h"
#include "Studio/FramePictureJobs.h"

#include "BenchLibrary.h"
#include "GuiBenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>

namespace {

struct Design {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("design.png"));
    Design()
    {
        QImage image(4900, 7350, QImage::Format_ARGB32);   // 36,015,000 pixels
        image.fill(QColor(120, 60, 40));
        QPainter p(&image);
        p.fillRect(QRect(300, 300, 4300, 3000), QColor(0xD3, 0xFF, 0xFF));
        p.fillRect(QRect(300, 3700, 4300, 3000), QColor(0xD3, 0xFF, 0xFF));
        p.end();
        image.save(path, "PNG");
    }
};

const Design &design()
{
    static const Design d;
    return d;
}

double floorMs(const QString &path, const QString &target)
{
    QElapsedTimer timer;
    timer.start();
    const QImage picture = Imaging::readPicture(path, 40'000'000);
    const Imaging::FrameAnalysis analysis = Imaging::detectFrame(picture, 35);
    Imaging::savePNG(analysis.image, target);
    return double(timer.nsecsElapsed()) / 1e6;
}

// `vips copy` of the design to a PNG (a decode and an encode at libvips' own settings), in
// milliseconds; negative when vips is not installed or fails.
double vipsCopyMs(const QString &path, const QString &target)
{
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    if (vips.isEmpty())
        return -1;
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(vips, {QStringLiteral("copy"), path, target});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

QCoro::Task<int> imported(FramesViewModel &model, QString path)
{
    co_await model.importDesign(path);
    co_return 0;
}

void BM_DesignImport(benchmark::State &state)
{
    Secrets::setBackend(std::make_unique<QuietSecrets>());
    const Design &d = design();
    QTemporaryDir root;
    RezarStore store(root.path(), false, std::nullopt, StoreServices{}, QStringList{QStringLiteral("bench")});
    FramesViewModel model(store);
    double floorTotal = 0, importTotal = 0, longestGap = 0, vipsTotal = 0;
    bool vips = true;
    for (auto _ : state) {
        floorTotal += floorMs(d.path, d.dir.filePath(QStringLiteral("floor.png")));
        const double anchor = vips ? vipsCopyMs(d.path, d.dir.filePath(QStringLiteral("vips.png"))) : -1;
        vips = anchor >= 0;
        if (vips)
            vipsTotal += anchor;
        Imaging::PictureSource::shared().clear();

        QElapsedTimer ticks;
        ticks.start();
        qint64 last = 0;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = ticks.nsecsElapsed();
            longestGap = std::max(longestGap, double(now - last) / 1e6);
            last = now;
        });
        timer.start();
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        auto run = [](FramesViewModel &m, QString p, bool &finished) -> QCoro::Task<> {
            co_await imported(m, p);
            finished = true;
        };
        run(model, d.path, done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        timer.stop();
        importTotal += ms;
        state.SetIterationTime(ms / 1e3);
        if (model.frame().slots.size() != 2)
            state.SkipWithError("the two windows were not found");
    }
    const double n = double(state.iterations());
    state.counters["floorMs"] = floorTotal / n;
    state.counters["importMs"] = importTotal / n;
    state.counters["ratioToFloor"] = importTotal / floorTotal;   // target: at most 1.3
    if (vips) {
        state.counters["vipsCopyMs"] = vipsTotal / n;
        state.counters["ratioToVipsCopy"] = importTotal / vipsTotal;   // target: at most 1.3
    }
    state.counters["longestGuiGapMs"] = longestGap;              // target: at most 50
}
BENCHMARK(BM_DesignImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The anchor alone: `vips copy design.png out.png` of the same design.
void BM_VipsCopyAnchor(benchmark::State &state)
{
    const Design &d = design();
    for (auto _ : state) {
        const double ms = vipsCopyMs(d.path, d.dir.filePath(QStringLiteral("vips.png")));
        if (ms < 0) {
            state.SkipWithError("vips is not installed");
            break;
        }
        state.SetIterationTime(ms / 1e3);
    }
}
BENCHMARK(BM_VipsCopyAnchor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One redraw of the preview at 0.4 with the imported overlay already decoded.
void BM_PreviewCompositeWarm(benchmark::State &state)
{
    const Design &d = design();
    const QString overlay = d.dir.filePath(QStringLiteral("overlay.png"));
    Imaging::savePNG(Imaging::detectFrame(Imaging::readPicture(d.path, 40'000'000), 35).image, overlay);
    FrameTemplate frame(QStringLiteral("Bench"), Paper::custom, false, 4900 / 300.0 * 25.4, 7350 / 300.0 * 25.4,
                        QStringLiteral("F3EDE2"), QStringLiteral("292C28"), QString(),
                        {PhotoSlot(0.06, 0.04, 0.88, 0.41), PhotoSlot(0.06, 0.5, 0.88, 0.41)});
    frame.overlayPath = overlay;
    benchmark::DoNotOptimize(Imaging::composite(frame, {}, {}, QStringLiteral("Sự kiện"), 0.4));   // warms the source
    for (auto _ : state) {
        frame.slots[0].x = frame.slots[0].x > 0.05 ? 0.04 : 0.06;   // a slider step
        QImage preview = Imaging::composite(frame, {}, {}, QStringLiteral("Sự kiện"), 0.4);
        benchmark::DoNotOptimize(preview);
    }
}
BENCHMARK(BM_PreviewCompositeWarm)->Unit(benchmark::kMillisecond);

// CPU time of the calling thread.
double guiThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The import on the page: GUI gaps until the preview and thumbnail show, then slider steps.
void BM_PageAfterImport(benchmark::State &state)
{
    Secrets::setBackend(std::make_unique<QuietSecrets>());
    const Design &d = design();
    double longestGap = 0, appearMs = 0, stepMean = 0, stepMax = 0, anchorMs = 0, stepGuiCpu = 0;
    for (auto _ : state) {
        Imaging::PictureSource::shared().clear();
        QTemporaryDir root;
        RezarStore store(root.path(), false, std::nullopt, StoreServices{}, QStringList{QStringLiteral("bench")});
        FramesView page(store, nullptr, 900);
        page.resize(1100, 1400);
        page.show();
        QCoreApplication::processEvents();
        while (page.drawing())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);

        QElapsedTimer ticks;
        ticks.start();
        qint64 last = 0;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = ticks.nsecsElapsed();
            longestGap = std::max(longestGap, double(now - last) / 1e6);
            last = now;
        });
        timer.start();
        bool done = false;
        auto run = [](FramesViewModel &m, QString p, bool &finished) -> QCoro::Task<> {
            co_await imported(m, p);
            finished = true;
        };
        run(page.model(), d.path, done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QElapsedTimer shown;
        shown.start();
        const auto thumbnailShown = [&] {
            for (FrameCarouselItem *item : page.carouselItems()) {
                if (item->id() == page.model().frame().id)
                    return item->hasThumbnail();
            }
            return false;
        };
        while (page.drawing() || !thumbnailShown())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        appearMs = double(shown.nsecsElapsed()) / 1e6;
        timer.stop();

        // Slider steps: the slot's X written through the slider's binding, timed until the
        // preview's drawing is back on the GUI thread.
        const Binding<double> x = page.model().slotValue(&PhotoSlot::x);
        const int steps = 20;
        double total = 0;
        const double cpuBefore = guiThreadCpuMs();
        for (int i = 0; i < steps; ++i) {
            QElapsedTimer step;
            step.start();
            // Waits in an event loop (not a spinning one) until the preview is back.
            QEventLoop loop;
            const QMetaObject::Connection c = QObject::connect(page.previewJob(), &FramePictureJob::ready, &loop,
                                                               &QEventLoop::quit);
            x.set(0.02 + 0.002 * i);
            loop.exec();
            QObject::disconnect(c);
            const double ms = double(step.nsecsElapsed()) / 1e6;
            total += ms;
            stepMax = std::max(stepMax, ms);
        }
        stepMean = total / steps;
        stepGuiCpu = (guiThreadCpuMs() - cpuBefore) / steps;
        // The anchor: the same preview composed directly, the source warm.
        FrameTemplate frame = page.model().frame();
        QElapsedTimer anchor;
        anchor.start();
        for (int i = 0; i < steps; ++i) {
            frame.slots[0].x = 0.02 + 0.002 * i;
            benchmark::DoNotOptimize(Imaging::composite(frame, {}, {}, store.currentEvent().name, 0.4));
        }
        anchorMs = double(anchor.nsecsElapsed()) / 1e6 / steps;
        state.SetIterationTime(appearMs / 1e3);
    }
    state.counters["longestGuiGapMs"] = longestGap;   // target: at most 50, through the preview's first appearance
    state.counters["previewAndThumbnailAfterImportMs"] = appearMs;
    state.counters["sliderStepMeanMs"] = stepMean;    // target: at most 33
    state.counters["sliderStepMaxMs"] = stepMax;
    state.counters["sliderStepGuiCpuMs"] = stepGuiCpu;   // the GUI thread's own work per step, whatever the load
    state.counters["warmCompositeMs"] = anchorMs;     // the same run's floor of a step
}
BENCHMARK(BM_PageAfterImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv);
}
