// Finishing a photo session from the camera's files, warm and in process: four camera-size
// JPEG files (6000 × 4000) decoded at once, then the session writer (every shot through
// "Vintage Warm" as photo-NN.jpg and the framed print.jpg, JPEG at quality 96) with the GIF
// made beside it, then the print with its QR code ("print-qr.jpg"), in the order of the
// finishing step. Counters: the time of each part. The session's pictures are freed after each
// timed run, as the booth frees them only when the next session starts.
//
// Beside it, in the same run, the anchor: the same four files decoded and written again as
// quality-96 JPEG, four at once (one thread each), as a row of its own and paired with each
// finishing run. Target: the finishing row ≤ 1.5× the anchor (counter x_anchor), for a smooth
// set of pictures (slow gradients) and a grainy one (every pixel drawn at random around a
// gradient, as a high-ISO shot), both made the same way on every run.

#include "GuestFlow/RezarFinishing.h"
#include "Imaging/Imaging.h"
#include "Render/SessionPhotoWriter.h"
#include "RezarCore/ModelsColorPreset.h"
#include "RezarCore/ModelsTemplate.h"

#include "BenchLibrary.h"
#include "GuiBenchMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <functional>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int shotWidth = 6000, shotHeight = 4000;

enum class Set { smooth, grainy };

QImage shot(Set set, int n)
{
    QImage image(shotWidth, shotHeight, QImage::Format_RGB32);
    std::uint32_t state = 2024u + std::uint32_t(n);
    for (int y = 0; y < shotHeight; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < shotWidth; ++x) {
            int r = 60 + 160 * x / shotWidth, g = 70 + 20 * n + 120 * y / shotHeight, b = 200 - 120 * x / shotWidth;
            if (set == Set::grainy) {
                state = state * 1664525u + 1013904223u;
                r += int((state >> 8) & 63) - 32;
                g += int((state >> 16) & 63) - 32;
                b += int((state >> 24) & 63) - 32;
            }
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

// What a camera writes: quality 92, chroma halved both ways.
void writeCameraFile(const QImage &image, const QString &path)
{
    tjhandle tj = tjInitCompress();
    unsigned char *bytes = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(tj, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(),
                                   TJPF_BGRX, &bytes, &size, TJSAMP_420, 92, 0);
    QFile file(path);
    if (failed || !file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char *>(bytes), qint64(size)) != qint64(size))
        qFatal("the camera file %s was not written", qPrintable(path));
    tjFree(bytes);
    tjDestroy(tj);
}

struct CameraFiles {
    QTemporaryDir dir;
    QStringList paths;
};

const CameraFiles &cameraFiles(Set set)
{
    static std::map<Set, std::unique_ptr<CameraFiles>> made;
    std::unique_ptr<CameraFiles> &files = made[set];
    if (!files) {
        files = std::make_unique<CameraFiles>();
        for (int n = 0; n < 4; ++n) {
            files->paths.append(files->dir.filePath(QStringLiteral("DSC0%1.JPG").arg(n + 1)));
            writeCameraFile(shot(set, n), files->paths.last());
        }
    }
    return *files;
}

// Runs body(0) … body(3) on four threads of their own.
template<class Body>
void fourAtOnce(const Body &body)
{
    std::array<std::thread, 4> threads;
    for (int i = 0; i < 4; ++i)
        threads[std::size_t(i)] = std::thread([&body, i] { body(i); });
    for (std::thread &t : threads)
        t.join();
}

QList<QImage> decodeAll(const QStringList &paths)
{
    QList<QImage> shots(paths.size());
    fourAtOnce([&](int i) { shots[i] = Imaging::readJPEG(paths[i]); });
    for (const QImage &s : shots)
        if (s.isNull())
            qFatal("a camera file did not decode");
    return shots;
}

ColorPreset vintageWarm()
{
    for (const ColorPreset &p : ColorPreset::defaults())
        if (p.name == QLatin1String("Vintage Warm"))
            return p;
    qFatal("no Vintage Warm preset");
}

// Where a finishing run spends its time, summed over the timed runs.
struct Steps {
    double decode = 0, writer = 0, afterWriter = 0;
} steps;

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What a finished session still holds when its done screen shows: the booth keeps the shots
// in the session until the next one starts, and gives the writer's pictures back on a worker.
// Freeing them is no part of the finishing, so it happens after the timed run.
struct Held {
    QList<QImage> shots;
    SessionPhotoWriter::Result written;
};

// In the finishing step's order: the GIF's frames are made from each shot as it is processed
// and the GIF is written once they all are, while the writer encodes; the print with its QR
// code is composed from the writer's reduced shots once the writer is done.
Held finishOnce(const QStringList &paths, const QString &out)
{
    static const FrameTemplate frame = qrPostcard();
    static const ColorPreset preset = vintageWarm();
    static const QString event = QStringLiteral("Tiệc");
    static const QString link = QStringLiteral("http://192.168.1.20:8788/s/") + QStringLiteral("k3Jd9sQw2LmN7pXz");
    QList<Placement> placements;
    for (int i = 0; i < 4; ++i)
        placements.append(Placement::defaultFor(i));
    auto start = std::chrono::steady_clock::now();
    QList<QImage> shots = decodeAll(paths);
    steps.decode += msSince(start);
    start = std::chrono::steady_clock::now();
    std::vector<QImage> frames(std::size_t(shots.size()));
    std::thread gif;
    const std::function<void(const QList<QImage> &)> processed = [&](const QList<QImage> &) {
        gif = std::thread([&] {
            Imaging::gif(QList<QImage>(frames.begin(), frames.end()), QDir(out).filePath(QStringLiteral("animation.gif")),
                         0.5, false);
        });
    };
    const SessionPhotoWriter::ShotHook eachShot = [&](int i, const QImage &shot) {
        frames[std::size_t(i)] = RezarFinishing::gifFrames({shot}).value(0);
    };
    SessionPhotoWriter::Result written = QCoro::waitFor(
        SessionPhotoWriter::save(shots, preset, false, frame, placements, event, out, {}, processed, eachShot));
    steps.writer += msSince(start);
    start = std::chrono::steady_clock::now();
    const QImage print = Imaging::compositeCanvas(frame, *frame.canvas, written.printPhotos, placements,
                                                  drawablePixels(frame.effectiveWidth()),
                                                  drawablePixels(frame.effectiveHeight()), 1, link, event);
    Imaging::saveJPEG(print, QDir(out).filePath(QStringLiteral("print-qr.jpg")));
    if (gif.joinable())
        gif.join();
    else
        qFatal("the GIF was not started");
    steps.afterWriter += msSince(start);
    return Held{std::move(shots), std::move(written)};
}

void anchorOnce(const QStringList &paths, const QString &out)
{
    fourAtOnce([&](int i) {
        const QImage image = Imaging::readJPEG(paths[i]);
        Imaging::saveJPEG(image, QDir(out).filePath(QStringLiteral("anchor-%1.jpg").arg(i + 1)));
    });
}

double seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The anchor alone.
void anchor(benchmark::State &state, Set set)
{
    const CameraFiles &files = cameraFiles(set);
    QTemporaryDir out;
    anchorOnce(files.paths, out.path()); // warm
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        anchorOnce(files.paths, out.path());
        state.SetIterationTime(seconds(start));
    }
}

// Each timed finishing run is paired with an anchor run just before it, so that both see the
// same load of the machine; x_anchor is the ratio of their sums.
void finish(benchmark::State &state, Set set)
{
    const CameraFiles &files = cameraFiles(set);
    QTemporaryDir out;
    // Warm: the buffers and tables of a booth that has run before.
    anchorOnce(files.paths, out.path());
    finishOnce(files.paths, out.path());
    steps = {};
    double finishing = 0, anchored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = std::chrono::steady_clock::now();
        anchorOnce(files.paths, out.path());
        anchored += seconds(start);
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        Held held = finishOnce(files.paths, out.path());
        const double s = seconds(start);
        state.SetIterationTime(s);
        finishing += s;
        state.PauseTiming();
        held = {};
        state.ResumeTiming();
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["anchor_ms"] = 1000 * anchored / n;
    state.counters["x_anchor"] = finishing / anchored;
    state.counters["decode_ms"] = steps.decode / n;
    state.counters["writer_ms"] = steps.writer / n;
    state.counters["qr_gif_after_writer_ms"] = steps.afterWriter / n;
    steps = {};
}

} // namespace

BENCHMARK_CAPTURE(anchor, smooth, Set::smooth)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(finish, smooth, Set::smooth)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(anchor, grainy, Set::grainy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(finish, grainy, Set::grainy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char **argv) { return runGuiBenchmarks(argc, argv); }
