// The Wi-Fi gallery under load: wrk (4 threads, 24 connections, 10 seconds) fetches a
// 3 MB JPEG of a gallery from the server on 127.0.0.1, one request per connection as
// phones do. Prints requests per second and the error count; the target is at least 860
// requests per second without errors.
//
// Beside the rate it prints the CPU time each request cost wrk (its four threads) and the
// server (this process: the server thread, the main thread only waits), which say more than
// the rate on a busy machine, where wrk and the server share the cores with everything else.
//
// BENCH_WRK_SECONDS shortens the run (default 10); BENCH_WRK_CPUS (a taskset CPU list, for
// example "4-7") runs wrk on those CPUs, to keep it apart from the server (start this
// program itself under taskset on others).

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

#include <sys/resource.h>

namespace {

constexpr auto token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

double cpuSeconds(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

    const QString cpus = qEnvironmentVariable("BENCH_WRK_CPUS");

    for (auto _ : state) {
        QProcess run;
        QStringList arguments{QStringLiteral("-t4"), QStringLiteral("-c24"), QStringLiteral("-d") + seconds + u's',
                              QStringLiteral("--timeout"), QStringLiteral("5s"), url};
        QString program = wrk;
        if (!cpus.isEmpty()) {
            arguments = QStringList{QStringLiteral("-c"), cpus, wrk} + arguments;
            program = QStandardPaths::findExecutable(QStringLiteral("taskset"));
        }
        const double serverBefore = cpuSeconds(RUSAGE_SELF);
        const double wrkBefore = cpuSeconds(RUSAGE_CHILDREN);
        run.start(program, arguments);
        run.waitForFinished(-1);
        const double serverCPU = cpuSeconds(RUSAGE_SELF) - serverBefore;
        const double wrkCPU = cpuSeconds(RUSAGE_CHILDREN) - wrkBefore;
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
        const double requests = std::max(1.0, total.captured(1).toDouble());
        state.counters["server_cpu_ms_per_req"] = serverCPU * 1000 / requests;
        state.counters["wrk_cpu_ms_per_req"] = wrkCPU * 1000 / requests;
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
