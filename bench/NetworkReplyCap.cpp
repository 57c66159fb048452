// The cloud client against a server on 127.0.0.1 that answers every request with a chunked
// body without end (up to 2 GB, as fast as the client takes it): each row sends one kind of
// request 20 times (GET, the sign-in POST with its JSON body, a PUT with a JSON body, the
// self-hosted upload of a session's files) and prints, for every run, the peak resident
// memory of the process while the request ran, the memory before it, how long it took to be
// refused and how many bytes the server got out. A second set of rows blocks the thread
// for 2 s once the reply has begun (a busy GUI thread), the worst case for a client that
// leaves the reading to the network layer. Every run must be refused with
// "Máy chủ trả về dữ liệu quá lớn."; the row fails otherwise.
//
// Run: bench_NetworkReplyCap [--benchmark_filter=…]

#include "BenchMemory.h"

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "CoreBenchMain.h"

#include <malloc.h>

#include <cstdio>
#include <thread>

#include "TazuRezar/Sharing/HostileRequests.h"

namespace {

void BM_EndlessReply(benchmark::State &state)
{
    const RequestKind &kind = requestKinds[state.range(0)];
    const int blockMs = int(state.range(1));
    HostileHTTPServer server([&server](int fd) { server.sendEndlessChunks(fd, HostileHTTPServer::chunkedHead()); });
    UploadSession session;
    GatewayClient client;
    int run = 0;
    int refused = 0;
    double worstPeak = 0;
    double worstGrowth = 0;
    for (auto _ : state) {
        ++run;
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");   // resets the high-water mark of the resident set
        clear.close();
        const double before = double(statusKiB("VmRSS:")) / 1024;
        const qint64 sentBefore = server.bytesSent();
        QElapsedTimer clock;
        clock.start();
        QString text;
        // The thread stops taking events once the body has begun to arrive.
        QTimer blocker;
        blocker.setInterval(1);
        QObject::connect(&blocker, &QTimer::timeout, [&] {
            if (server.bytesSent() - sentBefore > 2 * 1024 * 1024) {
                blocker.stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(blockMs));
            }
        });
        if (blockMs > 0)
            blocker.start();
        text = sendKind(kind, client, server, session);
        const qint64 ms = clock.elapsed();
        const double peak = double(statusKiB("VmHWM:")) / 1024;
        const double sent = double(server.bytesSent() - sentBefore) / (1024 * 1024);
        if (text == QStringLiteral("Máy chủ trả về dữ liệu quá lớn."))
            ++refused;
        worstPeak = std::max(worstPeak, peak);
        worstGrowth = std::max(worstGrowth, peak - before);
        std::fprintf(stderr, "%s%s run %2d: peak %6.1f MB (before %5.1f, +%5.1f), %5lld ms, %7.1f MB sent: %s\n",
                     kind.name, blockMs ? " blocked" : "", run, peak, before, peak - before, qlonglong(ms), sent,
                     qPrintable(text.isEmpty() ? QStringLiteral("answered") : text));
        // Let the server see the connection close before the next run.
        waitUntil([&] { return !server.answering(); }, 3000);
    }
    state.counters["peak_MB"] = worstPeak;
    state.counters["growth_MB"] = worstGrowth;
    state.counters["refused"] = refused;
    state.SetLabel(kind.name);
    if (refused != run)
        state.SkipWithError("a reply without end was not refused as too large");
}

BENCHMARK(BM_EndlessReply)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 2000}})
    ->ArgNames({"kind", "block_ms"})   // kind: GET, POST, PUT, upload
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runCoreBenchmarks(argc, argv); }
