// Merging ten 10-second 1080p clips (30 fps, with sound) into the 1280 × 720 film, beside
// /usr/bin/ffmpeg doing the same work in the same run: each clip fitted into 1280 × 720 and
// padded, 30 frames a second, joined, encoded with the same settings (libx264 veryfast,
// crf 20, keyframes every 30 frames, two B-frames, AAC 128 kb/s at 48 kHz) and the same
// (automatic) thread count.

#include "Imaging/VideoToolsMerge.h"

#include <benchmark/benchmark.h>

#include "CoreBenchMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/AwaitTask.h"

namespace {

// Makes the two benchmarks' shared input and times the same join twice, once through
// VideoTools::merge and once through the command-line tool. The ten clips are one generated file
// and nine copies of it, so each input costs the same to decode. Both benchmarks fetch them
// through clips() before starting their timers, which keeps the generation out of the results.
// Each pass reports its own wall time and then deletes its film.
struct Clips {
    Clips()
    {
        const QString first = dir.filePath(QStringLiteral("clip-0.mp4"));
        // Both lavfi sources are endless, so "-t 10" is what ends the clip. execute() blocks until
        // the tool exits, so the copying below starts after the file is written.
        QProcess::execute(QStringLiteral("/usr/bin/ffmpeg"),
                          {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=size=1920x1080:rate=30"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:sample_rate=48000"), QStringLiteral("-t"), QStringLiteral("10"),
                           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                           QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                           QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), first});
        paths.append(first);
        for (int i = 1; i < 10; ++i) {
            const QString path = dir.filePath(QStringLiteral("clip-%1.mp4").arg(i));
            QFile::copy(first, path);
            paths.append(path);
        }
    }
    // Owns the files on disk: its destructor removes the folder, so the entries in paths are
    // usable only while this object lives.
    QTemporaryDir dir;
    QStringList paths;
};

Clips &clips()
{
    // Built on the first call and kept until the program exits, so repetitions and the second
    // benchmark reuse the same files.
    static Clips c;
    return c;
}

void BM_MergeTenClips(benchmark::State &state)
{
    Clips &c = clips();
    for (auto _ : state) {
        const QString out = c.dir.filePath(QStringLiteral("film.mp4"));
        QElapsedTimer timer;
        timer.start();
        // The lambda captures nothing and takes its arguments by value: they are copied into the
        // coroutine's frame and stay valid across the suspension at co_await.
        awaitTask([](QStringList paths, QString out) -> QCoro::Task<bool> {
            co_await VideoTools::merge(paths, out);
            co_return true;
        }(c.paths, out));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QFile::remove(out);
    }
}
BENCHMARK(BM_MergeTenClips)->UseManualTime()->Iterations(1)->Repetitions(2)->Unit(benchmark::kSecond);

void BM_FFmpegToolSameWork(benchmark::State &state)
{
    Clips &c = clips();
    QStringList arguments{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    QString graph, inputs;
    for (int i = 0; i < c.paths.size(); ++i) {
        arguments << QStringLiteral("-i") << c.paths[i];
        // arg(i) fills each %1, so clip 0 reads [0:v] and [0:a] and yields [v0] and [a0]. concat
        // needs matching size, pixel shape and format from its inputs. A 1920 × 1080 clip scales
        // to exactly 1280 × 720, so the padding adds nothing here.
        graph += QStringLiteral("[%1:v]scale=1280:720:force_original_aspect_ratio=decrease,pad=1280:720:(ow-iw)/2:(oh-ih)/2,"
                                "fps=30,setsar=1,format=yuv420p[v%1];[%1:a]aresample=48000,aformat=channel_layouts=stereo[a%1];")
                     .arg(i);
        inputs += QStringLiteral("[v%1][a%1]").arg(i);
    }
    // The pads must come clip by clip, video before sound: [v0][a0][v1][a1] and so on up to
    // [v9][a9], with n=10.
    graph += inputs + QStringLiteral("concat=n=%1:v=1:a=1[v][a]").arg(c.paths.size());
    const QString out = c.dir.filePath(QStringLiteral("tool.mp4"));
    arguments << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map") << QStringLiteral("[v]")
              << QStringLiteral("-map") << QStringLiteral("[a]") << QStringLiteral("-c:v") << QStringLiteral("libx264")
              << QStringLiteral("-preset") << QStringLiteral("veryfast") << QStringLiteral("-crf") << QStringLiteral("20")
              << QStringLiteral("-g") << QStringLiteral("30") << QStringLiteral("-bf") << QStringLiteral("2")
              << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("128k")
              << QStringLiteral("-ar") << QStringLiteral("48000") << out;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The measured time includes starting the process and waiting for its exit.
        const int status = QProcess::execute(QStringLiteral("/usr/bin/ffmpeg"), arguments);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (status != 0)
            state.SkipWithError("ffmpeg failed");
        QFile::remove(out);
    }
}
BENCHMARK(BM_FFmpegToolSameWork)->UseManualTime()->Iterations(1)->Repetitions(2)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) { return runCoreBenchmarks(argc, argv); }
