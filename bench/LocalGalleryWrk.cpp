// The Wi-Fi gallery under load: wrk (4 threads, 24 connections, 10 seconds) fetches a
// 3 MB JPEG of a gallery from the server on 127.0.0.1, one request per connection as
// phones do. Prints requests per second and the error count; the target is at least 860
// requests per second without errors.
//
// BENCH_WRK_SECONDS shortens the run (default 10).

#include "Sharing/LocalPhotoServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr auto token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A noisy photo compresses badly, so a 3 MB JPEG stays 3 MB.
QString writePhoto(const QString &path)
{
    QImage image(2320, 1640, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(int(random.bounded(256)), (x + y) % 256, int(random.bounded(256)));
    }
    image.save(path, "JPEG", 92);
    return path;
}

void LocalGalleryWrk(benchmark::State &state)
{
    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    if (wrk.isEmpty()) {
        state.SkipWithError("wrk is not installed (Debian package wrk)");
        return;
    }
    QTemporaryDir dir;
    const QString session = dir.path() + QStringLiteral("/session");
    QDir().mkpath(session);
    const QString photo = writePhoto(session + QStringLiteral("/print.jpg"));
    SessionRecord record(QUuid::createUuid(), QUuid::createUuid(), CaptureMode::photo, session, photo, {},
                         Paper::postcard, std::nullopt, std::nullopt, std::nullopt);
    record.localShareToken = QString::fromLatin1(token);

    LocalPhotoServer server;
    quint16 port = 0;
    server.setStateChanged([&](std::optional<quint16> p, std::optional<QString>) { port = p.value_or(0); });
    server.start(0, true);
    server.update({record}, QStringLiteral("Tiệc"), std::nullopt);
    while (port == 0) {
        server.waitForIdle();
        QCoreApplication::processEvents();
    }
    const QString seconds = qEnvironmentVariable("BENCH_WRK_SECONDS", QStringLiteral("10"));
    const QString url = QStringLiteral("http://127.0.0.1:%1/s/%2/anh-1.jpg").arg(port).arg(QString::fromLatin1(token));

    for (auto _ : state) {
        QProcess run;
        run.start(wrk, {QStringLiteral("-t4"), QStringLiteral("-c24"), QStringLiteral("-d") + seconds + u's',
                        QStringLiteral("--timeout"), QStringLiteral("5s"), url});
        run.waitForFinished(-1);
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        const auto rate = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
        const auto total = QRegularExpression(QStringLiteral("([0-9]+) requests in")).match(out);
        const auto socketErrors = QRegularExpression(
            QStringLiteral("Socket errors: connect ([0-9]+), read ([0-9]+), write ([0-9]+), timeout ([0-9]+)")).match(out);
        const auto non2xx = QRegularExpression(QStringLiteral("Non-2xx or 3xx responses: ([0-9]+)")).match(out);
        double errors = 0;
        if (socketErrors.hasMatch()) {
            for (int i = 1; i <= 4; ++i)
                errors += socketErrors.captured(i).toDouble();
        }
        if (non2xx.hasMatch())
            errors += non2xx.captured(1).toDouble();
        state.counters["req_per_s"] = rate.captured(1).toDouble();
        state.counters["requests"] = total.captured(1).toDouble();
        state.counters["errors"] = errors;
        state.counters["file_MB"] = double(QFileInfo(photo).size()) / 1e6;
        std::fputs(out.toUtf8().constData(), stderr);
    }
    server.stop();
    server.waitForIdle();
}

} // namespace

BENCHMARK(LocalGalleryWrk)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
