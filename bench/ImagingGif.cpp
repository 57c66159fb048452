// Writing the animated GIF of a gif or boomerang session, on frames made like a guest's: a
// photograph enlarged to a 24-megapixel camera shot with a colour cast, mid-frequency noise
// and sensor grain, saved as a camera JPEG, decoded at a quarter and zoomed in slowly over
// 38 frames of 800 × 533.
//
//   bench_ImagingGif                       the Google benchmarks (in-memory frames)
//   bench_ImagingGif --side-by-side [--gifski PATH]
//       writes the 38 frames as PNG files, then runs, each as a whole process from the PNG
//       files to the written GIF, this program's encoder and (when given and present)
//       gifski --fast, and prints time, peak memory, size and PSNR over all frames as a
//       viewer shows them (delta frames composed onto what was shown before).
//   bench_ImagingGif --encode OUT.gif FRAME.png…   the encoder as one process
//   bench_ImagingGif --frames DIR                  the 38 frames as PNG files
//   bench_ImagingGif --measure OUT.gif FRAME.png…  size and PSNR of a written GIF
//
// PSNR is pooled: one mean squared error over every pixel of every frame.
#include "Imaging/Imaging.h"

#include "BenchProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <turbojpeg.h>

#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// The portrait of the shared test data: TAZU_TESTDATA, else beside the worktree.
QString testPicture()
{
    if (!qEnvironmentVariableIsEmpty("TAZU_TESTDATA"))
        return qEnvironmentVariable("TAZU_TESTDATA") + QStringLiteral("/astronaut.png");
    const QStringList candidates{
        QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../shared/testdata"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/../../../../shared/testdata"),
    };
    for (const QString &dir : candidates) {
        if (QFileInfo::exists(dir + QStringLiteral("/astronaut.png")))
            return QDir::cleanPath(dir + QStringLiteral("/astronaut.png"));
    }
    return candidates.last() + QStringLiteral("/astronaut.png");
}

constexpr int frameCount = 38;

// The camera shot: a 512 × 341 crop of the portrait scaled bicubic to 6000 × 4000, a colour
// gradient of ±12 levels, mid-frequency noise (σ 6 made at a quarter and scaled up
// bilinear), luma grain σ 3.5 and chroma grain σ 1.5, saved as JPEG q92 4:2:2, decoded at
// 1/4 (1500 × 1000).
cv::Mat cameraShot()
{
    const QImage portrait = QImage(testPicture()).convertToFormat(QImage::Format_RGB888);
    if (portrait.isNull())
        return {};
    const cv::Mat whole(portrait.height(), portrait.width(), CV_8UC3, const_cast<uchar *>(portrait.constBits()),
                        size_t(portrait.bytesPerLine()));
    const cv::Mat crop = whole(cv::Rect(0, (portrait.height() - 341) / 2, 512, 341));
    const int W = 6000, H = 4000;
    cv::Mat big;
    cv::resize(crop, big, cv::Size(W, H), 0, 0, cv::INTER_CUBIC);
    std::mt19937 random(20261226);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    cv::Mat mid(H / 4, W / 4, CV_32F);
    for (int y = 0; y < mid.rows; ++y)
        for (int x = 0; x < mid.cols; ++x)
            mid.at<float>(y, x) = 6.0f * normal(random);
    cv::Mat midUp;
    cv::resize(mid, midUp, cv::Size(W, H), 0, 0, cv::INTER_LINEAR);
    for (int y = 0; y < H; ++y) {
        uchar *row = big.ptr<uchar>(y);
        const float *m = midUp.ptr<float>(y);
        const float gy = 12.0f * (2.0f * y / (H - 1) - 1.0f);
        for (int x = 0; x < W; ++x) {
            const float gx = 12.0f * (2.0f * x / (W - 1) - 1.0f);
            const float luma = m[x] + 3.5f * normal(random);
            const float cast[3] = {gx, 0.5f * (gy - gx), -gy}; // red across, blue down
            for (int c = 0; c < 3; ++c) {
                const float v = row[3 * x + c] + cast[c] + luma + 1.5f * normal(random);
                row[3 * x + c] = uchar(std::clamp(std::lround(v), 0L, 255L));
            }
        }
    }
    tjhandle compress = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(compress, big.data, W, int(big.step), H, TJPF_RGB, &jpeg, &size, TJSAMP_422, 92, 0);
    tjDestroy(compress);
    big.release();
    tjhandle decompress = tjInitDecompress();
    const tjscalingfactor quarter{1, 4};
    cv::Mat shot(TJSCALED(H, quarter), TJSCALED(W, quarter), CV_8UC3);
    tjDecompress2(decompress, jpeg, size, shot.data, shot.cols, int(shot.step), shot.rows, TJPF_RGB, 0);
    tjDestroy(decompress);
    tjFree(jpeg);
    return shot;
}

// Frame k (0 … 37): the crop at (4k, 2k), 1500 − 8k wide, width × 533 / 800 high, scaled
// Lanczos to 800 × 533.
QList<QImage> guestFrames()
{
    static const QList<QImage> frames = [] {
        const cv::Mat shot = cameraShot();
        QList<QImage> list;
        for (int k = 0; k < frameCount && !shot.empty(); ++k) {
            const int width = 1500 - 8 * k, height = width * 533 / 800;
            QImage frame(800, 533, QImage::Format_RGB888);
            cv::Mat out(533, 800, CV_8UC3, frame.bits(), size_t(frame.bytesPerLine()));
            cv::resize(shot(cv::Rect(4 * k, 2 * k, width, height)), out, out.size(), 0, 0, cv::INTER_LANCZOS4);
            list.append(frame.convertToFormat(QImage::Format_RGB32));
        }
        return list;
    }();
    return frames;
}

// What a viewer shows for each frame of the GIF at `path`, in order.
QList<QImage> shownFrames(const QString &path)
{
    int error = 0;
    GifFileType *gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    QList<QImage> shown;
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        if (gif)
            DGifCloseFile(gif, &error);
        return shown;
    }
    QImage canvas(gif->SWidth, gif->SHeight, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const ColorMapObject *map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const QImage before = canvas;
        const GifImageDesc &d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor || !map || index >= map->ColorCount)
                    continue;
                const GifColorType c = map->Colors[index];
                if (d.Left + x < canvas.width() && d.Top + y < canvas.height())
                    canvas.setPixel(d.Left + x, d.Top + y, qRgb(c.Red, c.Green, c.Blue));
            }
        }
        shown.append(canvas);
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = 0; y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x)
                    if (d.Left + x < canvas.width() && d.Top + y < canvas.height())
                        canvas.setPixel(d.Left + x, d.Top + y, 0);
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        }
    }
    DGifCloseFile(gif, &error);
    return shown;
}

// PSNR over every pixel of every shown frame against its source.
double pooledPsnr(const QString &path, const QList<QImage> &sources, const QList<int> &order)
{
    const QList<QImage> shown = shownFrames(path);
    if (shown.size() != order.size())
        return 0;
    double sum = 0, n = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QImage source = sources[order[i]].convertToFormat(QImage::Format_RGB32);
        const QImage &frame = shown[i];
        for (int y = 0; y < source.height() && y < frame.height(); ++y) {
            const auto *s = reinterpret_cast<const quint32 *>(source.constScanLine(y));
            const auto *f = reinterpret_cast<const quint32 *>(frame.constScanLine(y));
            for (int x = 0; x < source.width() && x < frame.width(); ++x) {
                const int dr = qRed(s[x]) - qRed(f[x]), dg = qGreen(s[x]) - qGreen(f[x]), db = qBlue(s[x]) - qBlue(f[x]);
                sum += dr * dr + dg * dg + db * db;
                n += 3;
            }
        }
    }
    return n > 0 ? 10 * std::log10(255.0 * 255.0 / std::max(sum / n, 1e-9)) : 0;
}

void writeGif(benchmark::State &state, int sourceFrames, bool boomerang)
{
    static QTemporaryDir dir;
    const QList<QImage> frames = guestFrames().mid(0, sourceFrames);
    const QString path = dir.filePath(QStringLiteral("animation.gif"));
    for (auto _ : state)
        Imaging::gif(frames, path, 0.1, boomerang);
    const QList<int> order = Imaging::gifSequence(int(frames.size()), boomerang);
    state.counters["frames"] = double(order.size());
    state.counters["psnr_dB"] = pooledPsnr(path, frames, order);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}

// ---------------------------------------------------------------------------------------
// Whole processes, side by side.

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

Run runProcess(const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    rusage usage{};
    Run run;
    run.ok = finishProcess(startProcess(arguments), &usage);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return run;
}

int encodeMain(const QStringList &args)
{
    // --encode OUT FRAME…
    if (args.size() < 2)
        return 2;
    // The files are decoded in parallel, as the encoder works.
    QList<QImage> frames(args.size() - 1);
    Imaging::context().parallelFor(int(frames.size()), [&](int i) { frames[i] = QImage(args[i + 1]); });
    try {
        Imaging::gif(frames, args[0], 0.1, false);
    } catch (...) {
        return 1;
    }
    return 0;
}

int sideBySide(const QString &gifski)
{
    QTemporaryDir dir;
    const QList<QImage> frames = guestFrames();
    if (frames.size() != frameCount) {
        std::fprintf(stderr, "cannot make the frames from %s\n", qPrintable(testPicture()));
        return 1;
    }
    QStringList files;
    for (int k = 0; k < frameCount; ++k) {
        const QString file = dir.filePath(QStringLiteral("frame-%1.png").arg(k, 2, 10, QLatin1Char('0')));
        frames[k].save(file);
        files.append(file);
    }
    QList<int> order;
    for (int k = 0; k < frameCount; ++k)
        order.append(k);
    std::printf("38 grainy guest frames of 800 x 533, whole processes from the PNG files to the GIF\n");
    std::printf("%-16s %8s %10s %10s %10s\n", "encoder", "time_s", "peak_MiB", "size_MB", "psnr_dB");
    auto report = [&](const char *name, const Run &run, const QString &out) {
        if (!run.ok) {
            std::printf("%-16s failed\n", name);
            return;
        }
        std::printf("%-16s %8.2f %10.1f %10.2f %10.2f\n", name, run.seconds, run.peakMiB,
                    double(QFileInfo(out).size()) / 1e6, pooledPsnr(out, frames, order));
    };
    const QString ours = dir.filePath(QStringLiteral("tazu.gif"));
    report("TazuRezar", runProcess(QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--encode"), ours}
                                   + files),
           ours);
    if (gifski.isEmpty() || !QFileInfo(gifski).isExecutable()) {
        std::printf("gifski not found (%s): the project's figures alone. Install it with\n"
                    "  npm install --prefix build/bench-tools gifski@1.7.1\n",
                    gifski.isEmpty() ? "no path given" : qPrintable(gifski));
        return 0;
    }
    const QString theirs = dir.filePath(QStringLiteral("gifski.gif"));
    report("gifski --fast",
           runProcess(QStringList{gifski, QStringLiteral("--fast"), QStringLiteral("--quiet"), QStringLiteral("-o"),
                                  theirs}
                      + files),
           theirs);
    return 0;
}

} // namespace

BENCHMARK_CAPTURE(writeGif, boomerang_20_as_38, 20, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(writeGif, distinct_38, 38, false)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.value(0) == QLatin1String("--encode")) {
        QCoreApplication app(argc, argv);
        return encodeMain(args.mid(1));
    }
    if (args.value(0) == QLatin1String("--frames") && args.size() == 2) {
        // Writes the 38 frames as PNG files into a folder.
        QGuiApplication app(argc, argv);
        QDir().mkpath(args[1]);
        const QList<QImage> frames = guestFrames();
        for (qsizetype k = 0; k < frames.size(); ++k)
            frames[k].save(QDir(args[1]).filePath(QStringLiteral("frame-%1.png").arg(k, 2, 10, QLatin1Char('0'))));
        return frames.size() == frameCount ? 0 : 1;
    }
    if (args.value(0) == QLatin1String("--measure") && args.size() > 2) {
        // --measure OUT.gif FRAME…: size and pooled PSNR of a written GIF.
        QGuiApplication app(argc, argv);
        QList<QImage> sources;
        QList<int> order;
        for (qsizetype i = 2; i < args.size(); ++i) {
            sources.append(QImage(args[i]));
            order.append(int(i - 2));
        }
        std::printf("size_MB %.3f psnr_dB %.3f\n", double(QFileInfo(args[1]).size()) / 1e6,
                    pooledPsnr(args[1], sources, order));
        return 0;
    }
    if (args.value(0) == QLatin1String("--side-by-side")) {
        QGuiApplication app(argc, argv);
        const qsizetype at = args.indexOf(QStringLiteral("--gifski"));
        return sideBySide(at >= 0 ? args.value(at + 1) : QString());
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
