// Beauty speed: live frames (960 × 540, all levels at 1, makeup on; two faces about 250 and
// 105 pixels wide, or a group of six of about 120), the live processor offered 30 frames a
// second, and still beauty with analysis, the face search going down to 40 pixels of the
// detection copy (as the booth does) or held at the detector's 80-pixel window.
//
//   bench_BeautyLive [--variant=x86-64|x86-64-v3] [benchmark options]
//
// Prints the dlib hot-path variant in use. Run it under `taskset -c 0-7` for 8 workers.

#include "Beauty/Beauty.h"
#include "Beauty/BeautyFaceModel.h"
#include "Imaging/Imaging.h"
#include "Render/RealtimeBeauty.h"

#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

QImage astronaut()
{
    static const QImage img(QStringLiteral(TAZU_BENCH_TESTDATA "/astronaut.png"));
    return img.convertToFormat(QImage::Format_RGB32);
}

// The astronaut's face box in her own picture (pixels, y down).
QRectF faceBox()
{
    static const QRectF box = [] {
        const QImage img = astronaut();
        const auto a = BeautyEngine::analyze(img, false);
        if (a.faces.isEmpty())
            return QRectF(180, 70, 100, 100);
        const QRectF b = a.faces[0].bounds;
        return QRectF(b.x() * img.width(), (1 - b.bottom()) * img.height(), b.width() * img.width(),
                      b.height() * img.height());
    }();
    return box;
}

// Draws the fixture so that its face is `width` pixels wide with its centre at `centre`.
void drawFace(QPainter &p, double width, QPointF centre)
{
    const QRectF box = faceBox();
    const double s = width / box.width();
    const QPointF origin = centre - box.center() * s;
    p.drawImage(QRectF(origin, QSizeF(astronaut().width() * s, astronaut().height() * s)), astronaut());
}

// Draws only the fixture's head (its face box and half of it around), so that the faces
// of a group do not cover each other.
void drawHead(QPainter &p, double width, QPointF centre)
{
    const QRectF box = faceBox();
    const double s = width / box.width();
    const QRectF head = box.adjusted(-box.width() / 2, -box.height() / 2, box.width() / 2, box.height() / 2)
                            .intersected(QRectF(astronaut().rect()));
    const QPointF origin = centre + (head.topLeft() - box.center()) * s;
    p.drawImage(QRectF(origin, head.size() * s), astronaut(), head);
}

enum class Group { two, six };

QImage liveFrame(Group group = Group::two)
{
    QImage frame(960, 540, QImage::Format_RGB32);
    frame.fill(QColor(90, 100, 110));
    QPainter p(&frame);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (group == Group::two) {
        drawFace(p, 250, QPointF(300, 260));
        drawFace(p, 105, QPointF(760, 250));
    } else {
        // Two rows of three, about 120 pixels each (the live path finds faces from 105).
        for (int i = 0; i < 6; ++i)
            drawHead(p, 120 + 4 * (i % 3), QPointF(165 + (i % 3) * 315, 140 + (i / 3) * 260));
    }
    return frame;
}

QImage still(int width, int height, double faceWidth)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(90, 100, 110));
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    drawFace(p, faceWidth, QPointF(width * 0.5, height * 0.42));
    return img;
}

ColorPreset allAtOne()
{
    ColorPreset p;
    p.exposure = 0.1;
    BeautySettings s;
    s.enabled = true;
    s.makeupEnabled = true;
    for (BeautyFeature f : BeautyFeature::allCases())
        s.setLevel(f, 1);
    p.beauty = s;
    return p;
}

double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * (v.size() - 1) + 0.5))];
}

void LiveFrame(benchmark::State &state, Group group)
{
    const QImage frame = liveFrame(group);
    const ColorPreset preset = allAtOne();
    LiveBeautyRenderer renderer;
    // Warm up: the model, the first detection.
    for (int i = 0; i < 5; ++i) {
        renderer.render(frame, preset);
        renderer.finder().waitForDetection();
    }
    const int detectionsBefore = renderer.finder().detections();
    const double detectionSecondsBefore = renderer.finder().detectionSeconds();
    std::vector<double> times;
    int faces = 0, fewest = 99;
    QElapsedTimer wall;
    wall.start();
    for (auto _ : state) {
        for (int i = 0; i < 300; ++i) {
            QElapsedTimer t;
            t.start();
            const LivePreviewFrame out = renderer.render(frame, preset);
            times.push_back(t.nsecsElapsed() / 1e6);
            faces = out.faceCount;
            fewest = std::min(fewest, out.faceCount);
            benchmark::DoNotOptimize(out.image.constBits());
        }
    }
    const double seconds = wall.nsecsElapsed() / 1e9;
    const int detections = renderer.finder().detections() - detectionsBefore;
    state.counters["median_ms"] = percentile(times, 0.5);
    state.counters["p95_ms"] = percentile(times, 0.95);
    state.counters["faces"] = faces;
    state.counters["faces_fewest"] = fewest;
    state.counters["detect_ms"] =
        detections > 0 ? 1000 * (renderer.finder().detectionSeconds() - detectionSecondsBefore) / detections : 0;
    state.counters["detections_per_s"] = detections / seconds;
}

// dlib alone on a live frame: the HOG scan of the whole 960 × 540 frame, and the 68 points of
// one face, in the variant this process loaded.
void DlibHog(benchmark::State &state)
{
    const auto model = BeautyEngine::faceModel::get(true);
    const cv::Mat grey = BeautyEngine::faceModel::grey(liveFrame());
    std::size_t found = 0;
    for (auto _ : state)
        found = BeautyEngine::faceModel::detect(*model, grey, false).size();
    state.counters["faces"] = double(found);
}

void DlibLandmarks(benchmark::State &state)
{
    const auto model = BeautyEngine::faceModel::get(true);
    const cv::Mat grey = BeautyEngine::faceModel::grey(liveFrame());
    const auto boxes = BeautyEngine::faceModel::detect(*model, grey, false);
    if (boxes.empty()) {
        state.SkipWithError("no face");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(BeautyEngine::faceModel::landmarks(*model, grey, boxes.front()));
}

// Where one live frame's time goes: the stages of the pipeline, one line each.
void LiveStages(benchmark::State &state)
{
    const QImage frame = liveFrame();
    const BeautySettings s = allAtOne().beauty.value();
    const auto analysis = BeautyEngine::analyze(frame, false);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qint64 last = 0;
        BeautyEngine::apply(frame, s, analysis.faces, BeautyEngine::Quality::live, [&](const QString &label, const QImage &) {
            const qint64 now = t.nsecsElapsed();
            std::printf("  %-20s %7.2f ms\n", qPrintable(label), (now - last) / 1e6);
            last = t.nsecsElapsed();
        });
        std::printf("  total %.2f ms, %d faces\n", t.nsecsElapsed() / 1e6, int(analysis.faces.size()));
        QElapsedTimer plain;
        timespec c0{}, c1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
        plain.start();
        BeautyEngine::apply(frame, s, analysis.faces, BeautyEngine::Quality::live);
        const double wall = plain.nsecsElapsed() / 1e6;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
        const double cpu = (c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6;
        std::printf("  without the trace %.2f ms, %.2f ms of processor time (OpenCV threads %d)\n", wall, cpu,
                    cv::getNumThreads());
    }
}

// One live frame's retouch alone (the pipeline of the two faces, no analysis, no grade): the
// figure to compare under callgrind, where wall times mean nothing.
void LiveApply(benchmark::State &state)
{
    const QImage frame = liveFrame();
    const BeautySettings s = allAtOne().beauty.value();
    const auto analysis = BeautyEngine::analyze(frame, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(BeautyEngine::apply(frame, s, analysis.faces, BeautyEngine::Quality::live).constBits());
    state.counters["faces"] = double(analysis.faces.size());
}

// The live processor offered 30 frames a second for twelve seconds: the frames handed on in
// each second and the oldest one handed on (from its offer to its delivery). Beside them the
// rate the machine allows, from one live frame's median time rendered here, in the same run
// and on the same cores: every second after the first hands on at least 0.8 of the lesser
// of 24 and that rate, and no frame is older than a quarter of a second.
void ProcessorAt30fps(benchmark::State &state, Group group)
{
    const QImage frame = liveFrame(group);
    const ColorPreset preset = allAtOne();
    for (auto _ : state) {
        std::vector<double> times;
        {
            LiveBeautyRenderer renderer;
            for (int i = 0; i < 5; ++i) {   // the model, the first detections
                renderer.render(frame, preset);
                renderer.finder().waitForDetection();
            }
            for (int i = 0; i < 30; ++i) {
                QElapsedTimer t;
                t.start();
                renderer.render(frame, preset);
                times.push_back(t.nsecsElapsed() / 1e6);
            }
        }
        const double median = percentile(times, 0.5);
        const double allowed = std::min(24.0, 1000.0 / median);
        RealtimePreviewProcessor processor;
        processor.configure(preset, false);
        constexpr int seconds = 12;
        std::vector<int> perSecond(seconds, 0);
        double oldest = 0;
        QElapsedTimer clock;
        clock.start();
        QTimer offer;
        offer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&offer, &QTimer::timeout, [&] {
            const qint64 offered = clock.nsecsElapsed();
            processor.submit(frame, [&, offered](const LivePreviewFrame &) {
                const qint64 now = clock.nsecsElapsed();
                const int second = int(now / 1000000000);
                if (second < seconds)
                    ++perSecond[std::size_t(second)];
                oldest = std::max(oldest, (now - offered) / 1e6);
            });
        });
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        offer.start(33);
        loop.exec();
        offer.stop();
        int fewest = 1000, total = 0;
        std::printf("  live frame median %.1f ms: allowed %.1f a second, target >= %.1f\n  handed on each second:",
                    median, allowed, 0.8 * allowed);
        for (int i = 0; i < seconds; ++i) {
            std::printf(" %d", perSecond[std::size_t(i)]);
            if (i > 0)
                fewest = std::min(fewest, perSecond[std::size_t(i)]);
            total += perSecond[std::size_t(i)];
        }
        std::printf("\n  oldest handed on %.0f ms (target <= 250)\n", oldest);
        state.counters["delivered_per_s"] = double(total) / seconds;
        state.counters["fewest_per_s"] = fewest;
        state.counters["target_per_s"] = 0.8 * allowed;
        state.counters["oldest_ms"] = oldest;
        state.counters["meets"] = fewest >= 0.8 * allowed && oldest <= 250 ? 1 : 0;
    }
}

// Arguments: width, height, and the narrowest face looked for on the detection copy: 40 as
// the booth does (down to 40 pixels of the copy, and not under the 45 pixels of the still that
// the acceptance tests ask), or 80, the detector's window alone.
void StillBeauty(benchmark::State &state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const bool held = state.range(2) >= 80;
    const QImage img = still(width, height, width * 0.12);
    const BeautySettings s = allAtOne().beauty.value();
    BeautyEngine::setDetectorForTesting(
        held ? BeautyEngine::faceModel::detector(BeautyEngine::faceModel::get(true), 80) : nullptr);
    int faces = 0;
    for (auto _ : state) {
        const QImage copy = img.copy(); // a new picture: nothing cached
        const auto analysis = BeautyEngine::analyze(copy, false);
        faces = int(analysis.faces.size());
        const QImage out = BeautyEngine::apply(copy, s, analysis.faces, BeautyEngine::Quality::still);
        benchmark::DoNotOptimize(out.constBits());
    }
    BeautyEngine::setDetectorForTesting(nullptr);
    state.counters["faces"] = faces;
}

} // namespace

int main(int argc, char **argv)
{
    Imaging::keepWorkingBuffers(); // as the booth does
    QCoreApplication app(argc, argv);
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--variant=", 10) == 0)
            BeautyEngine::faceModel::forceVariant(QString::fromUtf8(argv[i] + 10));
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    // TAZU_BENCH_OPENCV_THREADS sets how many workers OpenCV's loops use (default: all).
    if (const int threads = qEnvironmentVariableIntValue("TAZU_BENCH_OPENCV_THREADS"); threads > 0)
        cv::setNumThreads(threads);
    std::printf("dlib hot path: %s, workers: %d\n", qPrintable(BeautyEngine::faceModel::variant()),
                Imaging::context().workerCount());
    BeautyEngine::faceModel::get(true);
    benchmark::RegisterBenchmark("LiveFrame/960x540/all-levels/faces-250-105", LiveFrame, Group::two)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LiveFrame/960x540/all-levels/six-faces-120", LiveFrame, Group::six)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DlibHog/960x540", DlibHog)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DlibLandmarks/one-face", DlibLandmarks)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("LiveStages", LiveStages)->Iterations(6)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LiveApply", LiveApply)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Processor/offered-30fps/12s", ProcessorAt30fps, Group::two)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Processor/offered-30fps/12s/six-faces", ProcessorAt30fps, Group::six)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StillBeauty/analysis-included", StillBeauty)
        ->ArgNames({"w", "h", "smallest"})
        ->Args({6000, 4000, 80})->Args({6000, 4000, 40})->Args({1600, 1067, 80})->Args({1600, 1067, 40})
        ->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
