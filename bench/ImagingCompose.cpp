// A postcard print (1200 × 1800, "Together", 2 × 2 windows) from four 6000 × 4000 camera
// JPEGs with a non-neutral colour grade, from the files to the encoded "print.jpg":
// decoding (in parallel, scaled down by the decoder), grading the printed pixels,
// composing and writing. The print as the booth makes it composes each photo as soon as its
// decoding ends (compositeFromFiles), beside the same print made in turn (every photo
// decoded, then composed) and the decoding alone, its floor.
//
// The whole print as a process of its own (bench_print_once OUT FILE…, linked with the imaging
// library alone) is timed beside its anchor, four `djpeg -scale 1/4` of the same files run at once, in pairs;
// the row is skipped when djpeg (libjpeg-turbo-progs) is not installed.
//
// The originals are made once before timing: a photograph enlarged to 6000 × 4000 with
// fine noise like a camera's, turned and tinted differently for each shot, saved as
// 4:2:0 JPEG at quality 92.
//
// Then a preview at scale 0.4 (the frame picker's thumbnail, and the edit screen's preview
// with four photos) of a classic frame whose overlay is a 36-megapixel PNG design, read
// from its file as the booth reads it, against the same composition with the overlay
// handed in memory (the anchor: the drawing alone), and one request to the warm picture
// source on its own.
#include "Imaging/Imaging.h"
#include "Imaging/ImagingPictures.h"

#include "RezarCore/ModelsColorPreset.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "BenchPrint.h"
#include "BenchProcess.h"
#include "BenchStats.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The portrait of the shared test data: $TAZU_TESTDATA, else the folder the build names.
QString testPicture()
{
    const QString dir = qEnvironmentVariableIsEmpty("TAZU_TESTDATA") ? QStringLiteral(TAZU_BENCH_TESTDATA)
                                                                     : qEnvironmentVariable("TAZU_TESTDATA");
    return dir + QStringLiteral("/astronaut.png");
}

void writeCameraJpeg(const QImage &image, const QString &path)
{
    tjhandle tj = tjInitCompress();
    unsigned char *out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(), TJPF_BGRX, &out,
                &size, TJSAMP_420, 92, 0);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(reinterpret_cast<const char *>(out), qint64(size));
    tjFree(out);
    tjDestroy(tj);
}

const QList<QString> &originals()
{
    static const QList<QString> paths = [] {
        QList<QString> list;
        const QImage source(testPicture());
        if (source.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(testPicture()));
            std::exit(1);
        }
        for (int shot = 0; shot < 4; ++shot) {
            QImage big = source.convertToFormat(QImage::Format_RGB32)
                             .copy(0, 85, 512, 341)
                             .scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (shot % 2)
                big = big.mirrored(true, false);
            QRandomGenerator random(shot + 1);
            for (int y = 0; y < big.height(); ++y) {
                auto *row = reinterpret_cast<quint32 *>(big.scanLine(y));
                for (int x = 0; x < big.width(); ++x) {
                    const int n = int(random.bounded(13)) - 6;
                    const quint32 p = row[x];
                    auto ch = [&](int shift, int tint) {
                        return quint32(std::clamp(int((p >> shift) & 0xFF) + n + tint, 0, 255)) << shift;
                    };
                    row[x] = 0xFF000000u | ch(16, shot * 6) | ch(8, 0) | ch(0, -shot * 6);
                }
            }
            const QString path = folder().filePath(QStringLiteral("original-%1.jpg").arg(shot + 1, 2, 10, QLatin1Char('0')));
            writeCameraJpeg(big, path);
            list.append(path);
        }
        return list;
    }();
    return paths;
}

ColorPreset preset(const char *name)
{
    return benchPreset(name);
}

void composePostcard(benchmark::State &state, const char *presetName)
{
    const QList<QString> &paths = originals();
    const ColorPreset grade = (preset(presetName));
    const QString out = folder().filePath(QStringLiteral("print.jpg"));
    for (auto _ : state)
        printFiles(paths, grade, out);
    const QImage check(out);
    state.counters["print_w"] = check.width();
    state.counters["print_h"] = check.height();
}

// The same print made in turn: every photo decoded, then the print composed from them.
void composePostcardInTurn(benchmark::State &state)
{
    const QList<QString> &paths = originals();
    const FrameTemplate frame = FrameTemplate::defaults()[3];
    const ColorPreset grade = (preset("Vintage Warm"));
    const QString out = folder().filePath(QStringLiteral("print-in-turn.jpg"));
    for (auto _ : state) {
        const QList<QImage> photos = Imaging::loadPhotosForPrint(paths, frame, {}, 1.0);
        const QImage print = Imaging::composite(frame, photos, {}, benchEventName(), 1.0, std::nullopt, &grade);
        Imaging::saveJPEG(print, out);
    }
}

// The print and its floor, the decoding alone, in pairs: the time is the print's, `ratio` the
// median of print ÷ decoding over the pairs (steadier than two rows on a busy machine).
void postcardBesideDecoding(benchmark::State &state)
{
    const QList<QString> &paths = originals();
    const FrameTemplate frame = FrameTemplate::defaults()[3];
    const ColorPreset grade = (preset("Vintage Warm"));
    const QString out = folder().filePath(QStringLiteral("print.jpg"));
    PairedTimes pairs;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(Imaging::loadPhotosForPrint(paths, frame, {}, 1.0).first().constBits());
        const double decoding = double(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        printFiles(paths, grade, out);
        const double print = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(print);
        pairs.add(print, decoding);
    }
    pairs.report(state, "print_ms", "decode_ms");
}

// Seconds for the processes of `commands` started at once to end; negative when one failed.
double runAtOnce(const QList<QStringList> &commands)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<pid_t> children;
    for (const QStringList &command : commands)
        children.push_back(startProcess(command));
    bool ok = true;
    for (const pid_t child : children)
        ok = finishProcess(child) && ok;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return ok ? seconds : -1;
}

// The whole print as a process (start, decoding, composing, writing, exit) beside four
// `djpeg -scale 1/4` of the same files at once, in pairs: the time is the print's, and
// `ratio` the median of print ÷ djpeg over the pairs.
void wholeProcess(benchmark::State &state)
{
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        state.SkipWithError("djpeg not found (Debian: libjpeg-turbo-progs)");
        return;
    }
    const QList<QString> &paths = originals();
    QStringList print{QStringLiteral(TAZU_BENCH_PRINT_ONCE), folder().filePath(QStringLiteral("process-print.jpg"))};
    print += paths;
    QList<QStringList> decodes;
    for (int k = 0; k < paths.size(); ++k)
        decodes.append(QStringList{djpeg, QStringLiteral("-scale"), QStringLiteral("1/4"), QStringLiteral("-outfile"),
                                   folder().filePath(QStringLiteral("djpeg-%1.ppm").arg(k)), paths[k]});
    PairedTimes pairs;
    for (auto _ : state) {
        const double floor = runAtOnce(decodes);
        const double seconds = runAtOnce({print});
        if (floor <= 0 || seconds <= 0) {
            state.SkipWithError("a process failed");
            return;
        }
        state.SetIterationTime(seconds);
        pairs.add(seconds, floor);
    }
    pairs.report(state, "print_ms", "djpeg4_ms");
}

void decodeOnly(benchmark::State &state)
{
    const QList<QString> &paths = originals();
    const FrameTemplate frame = FrameTemplate::defaults()[3];
    for (auto _ : state) {
        const QList<QImage> photos = Imaging::loadPhotosForPrint(paths, frame, {}, 1.0);
        benchmark::DoNotOptimize(photos.first().constBits());
        state.counters["decoded_w"] = photos.first().width();
    }
}

// The parts on their own: composing with the grade from decoded photos, and encoding.
void composeOnly(benchmark::State &state)
{
    const FrameTemplate frame = FrameTemplate::defaults()[3];
    const QList<QImage> photos = Imaging::loadPhotosForPrint(originals(), frame, {}, 1.0);
    const ColorPreset grade = (preset("Vintage Warm"));
    for (auto _ : state) {
        const QImage print = Imaging::composite(frame, photos, {}, QStringLiteral("x"), 1.0, std::nullopt, &grade);
        benchmark::DoNotOptimize(print.constBits());
    }
    qint64 bytes = 0;
    for (const QString &path : originals())
        bytes += QFileInfo(path).size();
    state.counters["original_MB"] = double(bytes) / 4 / 1e6;
}

void encodeOnly(benchmark::State &state)
{
    const FrameTemplate frame = FrameTemplate::defaults()[3];
    const QImage print = Imaging::composite(frame, Imaging::loadPhotosForPrint(originals(), frame, {}, 1.0), {},
                                            QStringLiteral("x"), 1.0);
    const QString out = folder().filePath(QStringLiteral("encoded.jpg"));
    for (auto _ : state)
        Imaging::saveJPEG(print, out);
}

// One original on one thread: whole, and scaled by the decoder as the print needs it.
void decodeOne(benchmark::State &state)
{
    const QSize atLeast = state.range(0) ? QSize(1026, 684) : QSize();
    for (auto _ : state) {
        const QImage image = Imaging::readJPEG(originals().first(), atLeast);
        benchmark::DoNotOptimize(image.constBits());
        state.counters["decoded_w"] = image.width();
    }
}

// A frame design of 4900 × 7350 (36 megapixels, the postcard's shape) with its four windows
// transparent and a fine pattern elsewhere, saved as PNG.
const QString &overlayDesign()
{
    static const QString path = [] {
        const QString file = folder().filePath(QStringLiteral("overlay-36mp.png"));
        const FrameTemplate frame = FrameTemplate::defaults()[3];
        QImage design(4900, 7350, QImage::Format_ARGB32);
        for (int y = 0; y < design.height(); ++y) {
            auto *row = reinterpret_cast<quint32 *>(design.scanLine(y));
            for (int x = 0; x < design.width(); ++x)
                row[x] = 0xFF000000u | quint32((x * 7 + y) & 0xFF) << 16 | quint32((y * 3) & 0xFF) << 8
                         | quint32((x ^ y) & 0xFF);
        }
        {
            QPainter p(&design);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (const PhotoSlot &slot : frame.slots)
                p.fillRect(QRectF(slot.x * design.width(), slot.y * design.height(), slot.width * design.width(),
                                  slot.height * design.height()),
                           Qt::transparent);
        }
        design.save(file, "PNG");
        // A design saved a while ago: the source trusts the file's stamp alone (a file
        // written in the last two seconds also has its bytes compared at each request).
        QFile saved(file);
        saved.open(QIODevice::ReadWrite);
        saved.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        return file;
    }();
    return path;
}

QList<QImage> previewPhotos(bool withPhotos)
{
    QList<QImage> photos;
    if (withPhotos)
        for (int shot = 0; shot < 4; ++shot) {
            QImage photo(1500, 1000, QImage::Format_RGB32);
            photo.fill(QColor::fromHsv(shot * 80, 120, 200));
            photos.append(photo);
        }
    return photos;
}

// The preview with the overlay named by the frame and read from its file (the picture
// source warm: one composition is made before timing).
void overlayFromFile(benchmark::State &state)
{
    FrameTemplate frame = FrameTemplate::defaults()[3];
    frame.overlayPath = overlayDesign();
    const QList<QImage> photos = previewPhotos(state.range(0) != 0);
    const QString name = QStringLiteral("Tiệc cưới An & Bình");
    QImage preview = Imaging::composite(frame, photos, {}, name, 0.4);
    for (auto _ : state) {
        preview = Imaging::composite(frame, photos, {}, name, 0.4);
        benchmark::DoNotOptimize(preview.constBits());
    }
    state.counters["preview_w"] = preview.width();
}

// The anchor: the same composition with the overlay already decoded. The frame without its
// overlay path and without texts (a classic frame with an overlay draws none), then the
// overlay stretched over the whole preview, as composition draws it.
void overlayInMemory(benchmark::State &state)
{
    FrameTemplate frame = FrameTemplate::defaults()[3];
    frame.overlayPath = std::nullopt;
    frame.caption.clear();
    QImage overlay = Imaging::readPicture(overlayDesign(), 40'000'000);
    overlay = overlay.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QList<QImage> photos = previewPhotos(state.range(0) != 0);
    QImage preview;
    for (auto _ : state) {
        preview = Imaging::composite(frame, photos, {}, QString(), 0.4);
        QPainter painter(&preview);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        painter.drawImage(QRectF(0, 0, preview.width(), preview.height()), overlay);
        painter.end();
        benchmark::DoNotOptimize(preview.constBits());
    }
    state.counters["preview_w"] = preview.width();
}

// One request for the design to the warm picture source: what a composition pays for its
// overlay besides the drawing (the file's status and a look-up).
void warmSourceRequest(benchmark::State &state)
{
    Imaging::PictureSource &source = Imaging::PictureSource::shared();
    source.picture(overlayDesign(), 40'000'000);
    for (auto _ : state) {
        const QImage picture = source.picture(overlayDesign(), 40'000'000);
        benchmark::DoNotOptimize(picture.constBits());
    }
}

} // namespace

BENCHMARK(warmSourceRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK(overlayInMemory)->ArgName("photos")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(overlayFromFile)->ArgName("photos")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(decodeOne)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(composeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(encodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(composePostcard, vintage_warm, "Vintage Warm")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(composePostcard, soft_studio, "Soft Studio")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(composePostcardInTurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(decodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(postcardBesideDecoding)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(wholeProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    originals();
    overlayDesign();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
