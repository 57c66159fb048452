// Carrying a frame with a 23,000,000-byte PNG overlay out and back in as a ".tazuframe"
// file (the file just under the 30 MB import limit), against its floor in the same run:
// the four file transfers (read the overlay, write the frame file, read it back, write the
// overlay into Assets) with the project's atomic writer, plus one Base64 encode and one
// decode. Prints the ratio (target: at most 2) and the peak memory of export and import.
#include "Imaging/Imaging.h"
#include "RezarCore/AtomicFile.h"
#include "RezarCore/PortableFrame.h"

#include "BenchMemory.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

constexpr qsizetype overlayBytes = 23'000'000;

struct Fixture {
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("root"));
    QString overlay = root + QStringLiteral("/Assets/overlay.png");
    FrameTemplate frame;

    Fixture()
    {
        QDir().mkpath(root + QStringLiteral("/Assets"));
        // Noise does not compress: a picture of a little under 23 MB as PNG, then padded
        // after its end to exactly 23,000,000 bytes (readers stop at the end chunk).
        QImage noise(2700, 2800, QImage::Format_RGB888);
        QRandomGenerator random(7);
        for (int y = 0; y < noise.height(); ++y)
            random.fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.bytesPerLine() / 4);
        QFile file(overlay);
        file.open(QIODevice::WriteOnly);
        noise.save(&file, "PNG");
        if (file.size() < overlayBytes)
            file.write(QByteArray(overlayBytes - file.size(), '\0'));
        file.resize(overlayBytes);
        file.close();
        frame.slots = {PhotoSlot(0.1, 0.1, 0.8, 0.8)};
        frame.overlayPath = overlay;
    }
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

double floorMs(const Fixture &f, const QString &carried, const QString &stored)
{
    QElapsedTimer timer;
    timer.start();
    const QByteArray overlay = readAll(f.overlay);
    const QByteArray text = "{\"overlay\":\"" + overlay.toBase64() + "\"}";
    writeFileAtomically(carried, text);
    const QByteArray back = readAll(carried);
    const QByteArray decoded = QByteArray::fromBase64(back.mid(12, back.size() - 14));
    writeFileAtomically(stored, decoded);
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_FrameFileExportImport(benchmark::State &state)
{
    Fixture f;
    const QString carried = f.dir.filePath(QStringLiteral("carried.tazuframe"));
    const QString stored = f.root + QStringLiteral("/Assets/floor.png");
    auto overlayCheck = [](const QByteArray &bytes) {
        const std::optional<QSize> size = Imaging::pictureHeaderSize(bytes);
        return size && qint64(size->width()) * size->height() <= 40'000'000;
    };
    double floorTotal = 0, realTotal = 0;
    qint64 fileBytes = 0;
    for (auto _ : state) {
        floorTotal += floorMs(f, carried, stored);
        QElapsedTimer timer;
        timer.start();
        PortableFrame::exportFrame(f.frame, f.root, carried);
        const FrameTemplate imported = PortableFrame::importFrame(carried, f.root, overlayCheck);
        realTotal += double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        fileBytes = QFileInfo(carried).size();
        QFile::remove(*imported.overlayPath);
    }
    const qint64 peak = peakAbove([&] {
        PortableFrame::exportFrame(f.frame, f.root, carried);
        const FrameTemplate imported = PortableFrame::importFrame(carried, f.root, overlayCheck);
        QFile::remove(*imported.overlayPath);
    });
    if (fileBytes > PortableFrame::largestFileBytes)
        state.SkipWithError("the frame file is over the import limit");
    const double n = double(state.iterations());
    state.counters["fileBytes"] = double(fileBytes);
    state.counters["floorMs"] = floorTotal / n;
    state.counters["frameFileMs"] = realTotal / n;
    state.counters["ratioToFloor"] = realTotal / floorTotal;   // target: at most 2
    state.counters["peakMiB"] = double(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FrameFileExportImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

BENCHMARK_MAIN();
