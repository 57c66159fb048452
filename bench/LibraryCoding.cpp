// Reading and writing a large library document: 50 events (each with its settings, a
// designed welcome canvas and the built-in frame templates), 1,000, 5,000 or 20,000 sessions and the
// built-in colour presets plus one with beauty settings. Besides the codec: the memory a
// load takes (also of a library at the size limit), the store's whole save, and an editor
// slider dragged across its range (how often it saves and how long the longest frame is).
#include "RezarCore/ModelsLibrary.h"
#include "Store/LibraryFile.h"
#include "Store/RezarStore.h"
#include "Store/Secrets.h"

#include "BenchLibrary.h"
#include "BenchMemory.h"
#include "BenchStats.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <malloc.h>

namespace {

const Library &sharedLibrary()
{
    static const Library library = largeLibrary();
    return library;
}

const QByteArray &sharedDocument()
{
    static const QByteArray document = encodeJson(sharedLibrary());
    return document;
}

// The library of the row's size (1,000, 5,000 or 20,000 sessions) and its document.
struct SizedLibrary {
    Library library;
    QByteArray document;
};

const SizedLibrary &libraryOfSize(int sessions)
{
    static std::map<int, SizedLibrary> made;
    auto it = made.find(sessions);
    if (it == made.end()) {
        SizedLibrary sized;
        sized.library = sessions == 5000 ? sharedLibrary() : largeLibrary(sessions);
        sized.document = encodeJson(sized.library);
        it = made.emplace(sessions, std::move(sized)).first;
    }
    return it->second;
}

double millisecondsOf(auto &&work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

// The codec beside its yardstick, in turns within each iteration so that both see the same
// load: Qt's JSON parser over the same text (QJsonDocument::fromJson, its document then
// destroyed), the decode of the library (the library then destroyed) and the encode of it.
// Reports the medians and the ratios to Qt's parse (targets: decode at most 0.8, encode at
// most 0.6).
void BM_LibraryCodecBesideQtParse(benchmark::State &state)
{
    const SizedLibrary &sized = libraryOfSize(int(state.range(0)));
    const QByteArray &document = sized.document;
    if (!JsonDocumentReader(document).parsedFast())
        state.SkipWithError("the document went to Qt's parser");
    std::vector<double> qt, decode, encode;
    for (auto _ : state) {
        qt.push_back(millisecondsOf([&] {
            const QJsonDocument parsed = QJsonDocument::fromJson(document);
            benchmark::DoNotOptimize(parsed.isObject());
        }));
        decode.push_back(millisecondsOf([&] {
            Library library = decodeJson<Library>(document);
            benchmark::DoNotOptimize(library);
            if (library.sessions.size() != state.range(0))
                state.SkipWithError("the library read back has another number of sessions");
        }));
        encode.push_back(millisecondsOf([&] {
            QByteArray bytes = encodeJson(sized.library);
            benchmark::DoNotOptimize(bytes);
        }));
    }
    const double qtMedian = median(qt);
    state.counters["documentMiB"] = double(document.size()) / (1024.0 * 1024.0);
    state.counters["qtParseMs"] = qtMedian;
    state.counters["decodeMs"] = median(decode);
    state.counters["encodeMs"] = median(encode);
    state.counters["decodeToQt"] = median(decode) / qtMedian;
    state.counters["encodeToQt"] = median(encode) / qtMedian;
}
BENCHMARK(BM_LibraryCodecBesideQtParse)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

void BM_LibraryDecode(benchmark::State &state)
{
    const QByteArray &document = libraryOfSize(int(state.range(0))).document;
    if (!JsonDocumentReader(document).parsedFast())
        state.SkipWithError("the document went to Qt's parser");
    for (auto _ : state) {
        Library library = decodeJson<Library>(document);
        benchmark::DoNotOptimize(library);
        if (library.sessions.size() != state.range(0))
            state.SkipWithError("the library read back has another number of sessions");
    }
    state.SetBytesProcessed(state.iterations() * document.size());
    state.counters["documentMiB"] = double(document.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LibraryDecode)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The yardstick: Qt's JSON parser alone over the same text, without building the values
// (what reading cost before the fast parser; the codec's own rows are measured against it).
void BM_LibraryParseOnly(benchmark::State &state)
{
    const QByteArray &document = libraryOfSize(int(state.range(0))).document;
    for (auto _ : state) {
        QJsonValue value = parseJsonDocument(document);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * document.size());
}
BENCHMARK(BM_LibraryParseOnly)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The fast parser alone (what decoding spends before it builds any value).
void BM_LibraryParseFast(benchmark::State &state)
{
    const QByteArray &document = libraryOfSize(int(state.range(0))).document;
    for (auto _ : state) {
        JsonDocumentReader reader(document);
        benchmark::DoNotOptimize(reader.root());
    }
    state.SetBytesProcessed(state.iterations() * document.size());
}
BENCHMARK(BM_LibraryParseFast)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LibraryEncode(benchmark::State &state)
{
    const Library &library = libraryOfSize(int(state.range(0))).library;
    qint64 bytes = 0;
    for (auto _ : state) {
        QByteArray document = encodeJson(library);
        bytes = document.size();
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_LibraryEncode)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// ---- The store


struct StoreOnDisk {
    QTemporaryDir dir;
    std::unique_ptr<RezarStore> store;
    StoreOnDisk()
    {
        Secrets::setBackend(std::make_unique<QuietSecrets>());
        store = std::make_unique<RezarStore>(dir.path(), false, std::nullopt, StoreServices{},
                                             QStringList{QStringLiteral("bench")});
        store->setLibrary(sharedLibrary());
        store->save();
        store->save();   // a backup exists from here on, as in use
    }
    ~StoreOnDisk()
    {
        store.reset();
        Secrets::setBackend(nullptr);
    }
};

// One save of the 5,000-session library: encoding, the backup of the previous file and the
// atomic write of the new one, flushed to the disk. Target: at most 100 ms.
void BM_StoreSave(benchmark::State &state)
{
    StoreOnDisk disk;
    for (auto _ : state) {
        if (!disk.store->save())
            state.SkipWithError("the save failed");
    }
}
BENCHMARK(BM_StoreSave)->Unit(benchmark::kMillisecond);

// A slider bound to an event setting, dragged across its range for two seconds at 60 steps
// a second. Reports the saves a second (target: at most 5), the longest frame and the time
// of each save (printed one by one).
void BM_EditorSliderDrag(benchmark::State &state)
{
    StoreOnDisk disk;
    RezarStore &store = *disk.store;
    auto inset = store.setting(&EventSettings::printInset);
    for (auto _ : state) {
        const int firstSave = store.saveCount();
        QList<double> saveTimes;
        // Each save's own time, as the store measured it.
        const auto saved = QObject::connect(&store, &RezarStore::librarySaved,
                                            [&](double milliseconds) { saveTimes.append(milliseconds); });
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 longestFrame = 0;
        int step = 0;
        QEventLoop loop;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (step > 0)
                longestFrame = std::max(longestFrame, now - lastTick);
            lastTick = now;
            if (++step > 120) {
                ticks.stop();
                QTimer::singleShot(RezarStore::coalescedSaveInterval.count() + 50, &loop, &QEventLoop::quit);
                return;
            }
            inset.set(double(step % 41));   // 0 … 40 points and back
        });
        ticks.start(16);
        loop.exec();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        QObject::disconnect(saved);
        const int saves = store.saveCount() - firstSave;
        state.counters["saves"] = saves;
        state.counters["savesPerSecond"] = double(saves) / seconds;
        state.counters["longestFrameMs"] = double(longestFrame) / 1e6;
        double longestSave = 0;
        for (qsizetype i = 0; i < saveTimes.size(); ++i) {
            std::fprintf(stderr, "save %lld during the drag: %.1f ms\n", static_cast<long long>(i + 1), saveTimes[i]);
            longestSave = std::max(longestSave, saveTimes[i]);
        }
        state.counters["longestSaveMs"] = longestSave;
        if (store.hasPendingSave())
            state.SkipWithError("the last change was not saved");
    }
}
BENCHMARK(BM_EditorSliderDrag)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- Memory of a load

// A library of the benchmark's own kind of sessions, repeated up to the size limit.
const QByteArray &documentAtTheLimit()
{
    static const QByteArray document = [] {
        const Library &base = sharedLibrary();
        const double perSession = double(encodeJson(base).size()) / double(base.sessions.size());
        Library library = base;
        QByteArray bytes = encodeJson(library);
        // Sessions are added while the text stays within the limit.
        for (;;) {
            const auto room = qsizetype(double(LibraryFile::defaultMaximumBytes - bytes.size()) / perSession);
            if (room < 1)
                break;
            const qsizetype kept = library.sessions.size();
            for (qsizetype i = 0; i < std::max<qsizetype>(room * 9 / 10, 1); ++i) {
                SessionRecord copy = base.sessions[(kept + i) % base.sessions.size()];
                copy.id = QUuid::createUuid();
                library.sessions.append(copy);
            }
            QByteArray grown = encodeJson(library);
            if (grown.size() > LibraryFile::defaultMaximumBytes) {
                library.sessions.resize(kept);
                break;
            }
            bytes = std::move(grown);
        }
        return bytes;
    }();
    return document;
}

void loadMemory(benchmark::State &state, const QByteArray &document)
{
    // Freed memory goes back to the system at once, so that the row measures the load and
    // not what earlier rows left in the allocator. (These rows run last: the setting slows
    // every large allocation down.)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    qint64 peak = 0;
    for (auto _ : state) {
        peak = peakAbove([&] {
            Library library = LibraryFile::read(document);
            benchmark::DoNotOptimize(library);
        });
    }
    state.counters["documentMiB"] = double(document.size()) / (1024.0 * 1024.0);
    state.counters["peakMiB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["peakPerDocument"] = double(peak) / double(document.size());   // target: at most 4
}

void BM_LibraryLoadMemory(benchmark::State &state)
{
    loadMemory(state, sharedDocument());
}
BENCHMARK(BM_LibraryLoadMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LibraryLoadMemoryAtTheLimit(benchmark::State &state)
{
    loadMemory(state, documentAtTheLimit());
}
BENCHMARK(BM_LibraryLoadMemoryAtTheLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
