// Writing the animated GIF of a boomerang session: 20 frames 800 × 600 written as 38
// (0 … 19 … 1), and 38 frames that all differ. The PSNR of the written frames against
// their sources is reported beside the time.
//
// The frames are made once before timing: a photograph enlarged and panned slowly, as a
// camera shot downscaled to 800 pixels looks, with fine noise.
#include "Imaging/Imaging.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cmath>

namespace {

QString testPicture()
{
    const QString dir = qEnvironmentVariableIsEmpty("TAZU_TESTDATA")
                            ? QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../shared/testdata")
                            : qEnvironmentVariable("TAZU_TESTDATA");
    return dir + QStringLiteral("/astronaut.png");
}

QList<QImage> makeFrames(int count)
{
    const QImage big = QImage(testPicture())
                           .convertToFormat(QImage::Format_RGB32)
                           .scaled(1400, 1400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QList<QImage> frames;
    QRandomGenerator random(11);
    for (int i = 0; i < count; ++i) {
        const int dx = int(std::lround(200 * std::sin(i * 0.16))), dy = int(std::lround(120 * std::cos(i * 0.11)));
        QImage frame = big.copy(200 + dx, 250 + dy, 1000, 750).scaled(800, 600, Qt::IgnoreAspectRatio,
                                                                       Qt::SmoothTransformation);
        for (int y = 0; y < frame.height(); ++y) {
            auto *row = reinterpret_cast<quint32 *>(frame.scanLine(y));
            for (int x = 0; x < frame.width(); ++x) {
                const int n = int(random.bounded(5)) - 2;
                const quint32 p = row[x];
                auto ch = [&](int shift) { return quint32(std::clamp(int((p >> shift) & 0xFF) + n, 0, 255)) << shift; };
                row[x] = 0xFF000000u | ch(16) | ch(8) | ch(0);
            }
        }
        frames.append(frame);
    }
    return frames;
}

// PSNR over all written frames against the frames they stand for.
double psnr(const QString &path, const QList<QImage> &sources, const QList<int> &order)
{
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.toLocal8Bit().constData(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != order.size())
        return 0;
    double sum = 0, n = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &image = gif->SavedImages[i];
        const ColorMapObject *map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const QImage &source = sources[order[i]];
        for (int y = 0; y < image.ImageDesc.Height; ++y) {
            const auto *row = reinterpret_cast<const quint32 *>(source.constScanLine(y));
            for (int x = 0; x < image.ImageDesc.Width; ++x) {
                const GifColorType c = map->Colors[image.RasterBits[y * image.ImageDesc.Width + x]];
                const quint32 p = row[x];
                const double dr = c.Red - int((p >> 16) & 0xFF), dg = c.Green - int((p >> 8) & 0xFF),
                             db = c.Blue - int(p & 0xFF);
                sum += dr * dr + dg * dg + db * db;
                n += 3;
            }
        }
    }
    DGifCloseFile(gif, &error);
    return 10 * std::log10(255.0 * 255.0 / (sum / n));
}

void writeGif(benchmark::State &state, int sourceFrames, bool boomerang)
{
    static QTemporaryDir dir;
    const QList<QImage> frames = makeFrames(sourceFrames);
    const QString path = dir.filePath(QStringLiteral("animation.gif"));
    for (auto _ : state)
        Imaging::gif(frames, path, 0.1, boomerang);
    const QList<int> order = Imaging::gifSequence(sourceFrames, boomerang);
    state.counters["frames"] = double(order.size());
    state.counters["psnr_dB"] = psnr(path, frames, order);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}

} // namespace

BENCHMARK_CAPTURE(writeGif, boomerang_20_as_38, 20, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(writeGif, distinct_38, 38, false)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
