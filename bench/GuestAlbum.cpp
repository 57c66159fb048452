// Event album figures over a library of 5,000 sessions of the current event:
// - opening the album: the body built for the library (sessions sorted newest first, the
//   master album code made) and shown in a 436-point wide scroll area 1,000 points high,
//   with the tiles of the rows in view made; beside the store's sorted session list alone
//   as the floor;
// - one scroll step of a screen height through the middle of the album (tiles made and
//   given up);
// - the album read again, as after every change of the library.
// The sessions carry no files: the thumbnails' decoding runs off the GUI thread and is not
// part of these figures.

#include "GuiBenchMain.h"
#include "Rezar/RezarAlbumDrawer.h"
#include "GuestFlow/RezarViewModel.h"
#include "Store/RezarStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

constexpr int librarySessions = 5000;

struct Fixture {
    Fixture()
    {
        store = std::make_unique<RezarStore>(root.path(), false, false);
        Library library = store->library();
        RezarEvent event(QStringLiteral("Tiệc cưới Minh Anh & Quốc Bảo"));
        event.settings.cloudEnabled = true;
        library.events = {event};
        library.selectedEventID = event.id;
        for (int i = 0; i < librarySessions; ++i) {
            SessionRecord record(QUuid::createUuid(), event.id, i % 3 ? CaptureMode::photo : CaptureMode::gif,
                                 root.filePath(QStringLiteral("none")), root.filePath(QStringLiteral("none/print.jpg")),
                                 {}, Paper::strip, std::nullopt, std::nullopt, std::nullopt);
            record.createdAt = Timestamp::fromUnixSeconds(1'790'000'000 - 37.0 * i);
            record.printJobs = i % 4 == 0 ? 1 : 0;
            library.sessions.append(record);
        }
        store->setLibrary(library);
        store->setSignedIn(true);
        model = std::make_unique<RezarViewModel>(*store, RezarViewModel::Services());
    }
    QTemporaryDir root;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<RezarViewModel> model;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The album body in a scroll area the size of the drawer's, shown, its first rows made.
struct ShownAlbum {
    explicit ShownAlbum(RezarViewModel &model) : body(new RezarAlbumDrawerBody(model))
    {
        scroll.setWidgetResizable(true);
        scroll.setWidget(body);
        scroll.resize(436, 1000);
        scroll.show();
        settle();
    }
    QScrollArea scroll;
    RezarAlbumDrawerBody *body;
};

void BM_AlbumSessionsFloor(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        QList<SessionRecord> sessions = f.store->sessions();
        benchmark::DoNotOptimize(sessions);
    }
}
BENCHMARK(BM_AlbumSessionsFloor)->Unit(benchmark::kMillisecond);

void BM_AlbumOpen(benchmark::State &state)
{
    Fixture &f = fixture();
    qsizetype tiles = 0;
    for (auto _ : state) {
        ShownAlbum album(*f.model);
        tiles = album.body->grid()->tiles().size();
    }
    state.counters["tiles"] = double(tiles);
}
BENCHMARK(BM_AlbumOpen)->Unit(benchmark::kMillisecond);

void BM_AlbumScrollStep(benchmark::State &state)
{
    Fixture &f = fixture();
    ShownAlbum album(*f.model);
    QScrollArea &scroll = album.scroll;
    RezarAlbumDrawerBody *body = album.body;
    QScrollBar *bar = scroll.verticalScrollBar();
    const int middle = bar->maximum() / 2;
    int step = 0;
    for (auto _ : state) {
        bar->setValue(middle + (step++ % 20) * 1000);
        settle();
    }
    state.counters["tiles"] = double(body->grid()->tiles().size());
}
BENCHMARK(BM_AlbumScrollStep)->Unit(benchmark::kMillisecond);

void BM_AlbumFollowsTheLibrary(benchmark::State &state)
{
    Fixture &f = fixture();
    ShownAlbum album(*f.model);
    for (auto _ : state) {
        album.body->refresh();
        settle();
    }
}
BENCHMARK(BM_AlbumFollowsTheLibrary)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runGuiBenchmarks(argc, argv); }
