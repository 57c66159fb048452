// Album page figures over an open event of 5,000 sessions (one in ten a clip; the records
// share 40 framed prints of 1200 × 1800 and 4 clips), the page hosted as the workspace hosts
// it (a scroll area of 1360 × 900, 28 points of margin):
// - opening the page: from building it to its first painted frame (median of 10), beside
//   the same for an empty event;
// - scrolling: 300 steps of one screen, and a drag of the scroll bar from top to bottom in
//   300 moves; the time of the worst step, beside the same scroll with no pictures;
// - pictures after the scroll stops: until every tile in view shows its picture, beside the
//   same files decoded alone (in parallel, at the tiles' sizes);
// - no picture is decoded on the GUI thread (counter gui_decodes).

#include "GuiBenchMain.h"

#include "Album/AlbumView.h"
#include "Album/AlbumViewTile.h"
#include "Imaging/Imaging.h"
#include "Store/RezarStore.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// full() and bare() both take this count, so their album pages hold the same number of sessions
// and the two scrolls differ only in pictures.
constexpr int librarySessions = 5000;

// A store in a temporary folder, filled once by the constructor with a single selected event. With
// pictures false the records keep the same modes, names and times but carry no output or print
// path, and no media file is written.
struct Library5000 {
    Library5000(bool pictures, int sessions)
    {
        store = std::make_unique<RezarStore>(root.path(), false, false);
        // The library is edited in this local and takes effect only at setLibrary, after the last
        // record is appended, so the store is given the 5,000 sessions in one change.
        Library library = store->library();
        RezarEvent event(QStringLiteral("Tiệc cưới Minh Anh & Quốc Bảo"));
        library.events = {event};
        library.selectedEventID = event.id;
        const QString shared = root.filePath(QStringLiteral("Events/shared"));
        QDir().mkpath(shared);
        QStringList prints, clips;
        if (pictures) {
            for (int i = 0; i < 40; ++i) {
                QImage print(1200, 1800, QImage::Format_RGB32);
                QPainter p(&print);
                QLinearGradient gradient(0, 0, 1200, 1800);
                // Hues step by 9 degrees, so 40 prints go once round the 360-degree circle without
                // a repeat: print 39 starts at 351 and ends at (351 + 90) % 360 = 81.
                gradient.setColorAt(0, QColor::fromHsv((i * 9) % 360, 120, 230));
                gradient.setColorAt(1, QColor::fromHsv((i * 9 + 90) % 360, 160, 120));
                p.fillRect(print.rect(), gradient);
                p.setPen(Qt::white);
                p.setFont(QFont(QStringLiteral("DejaVu Sans"), 90));
                p.drawText(print.rect(), Qt::AlignCenter, QString::number(i));
                p.end();
                const QString path = shared + QStringLiteral("/print-%1.jpg").arg(i);
                Imaging::saveJPEG(print, path);
                prints.append(path);
            }
            for (int i = 0; i < 4; ++i) {
                const QString path = shared + QStringLiteral("/clip-%1.mp4").arg(i);
                // execute blocks until ffmpeg has exited, so a clip's encoding is over before its
                // path is listed. Two seconds at 30 frames a second make 60 frames.
                QProcess::execute(QStringLiteral("/usr/bin/ffmpeg"),
                                  {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc2=size=1920x1080:rate=30"), QStringLiteral("-t"),
                                   QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                   QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                                   QStringLiteral("yuv420p"), path});
                clips.append(path);
            }
        }
        for (int i = 0; i < sessions; ++i) {
            const bool clip = i % 10 == 9;
            // Clips fall on the indexes ending in 9 and alternate between two modes: 9 is a video,
            // 19 a guestbook entry, 29 a video again.
            const CaptureMode mode = clip ? (i % 20 == 19 ? CaptureMode::guestbook : CaptureMode::video) : CaptureMode::photo;
            const QString output = pictures ? (clip ? clips[i % 4] : prints[i % 40]) : QString();
            SessionRecord record(QUuid::createUuid(), event.id, mode, shared, output, {}, Paper::postcard, std::nullopt,
                                 std::nullopt, std::nullopt);
            if (!clip && pictures)
                record.printPath = prints[i % 40];
            // Each record is 37 seconds older than the one before it, so the list runs newest
            // first and 5,000 sessions span a little over two days.
            record.createdAt = Timestamp::fromUnixSeconds(1'790'000'000 - 37.0 * i);
            // Indexes divisible by 3 (0, 3, 6) stay without a guest name, so tiles with and
            // without one are both laid out.
            record.guestName = i % 3 ? QStringLiteral("Khách %1").arg(i) : QString();
            record.printJobs = i % 4 == 0 ? 1 : 0;
            library.sessions.append(record);
        }
        store->setLibrary(library);
    }
    // Declared before the store so that it is destroyed after it: the folder still exists while
    // the store shuts down.
    QTemporaryDir root;
    std::unique_ptr<RezarStore> store;
};

// Built on the first call and shared by the later benchmarks of the process. The callers ask for
// it before their timed loop, so writing the prints and clips is in no figure.
Library5000 &full()
{
    static Library5000 f(true, librarySessions);
    return f;
}
Library5000 &bare()
{
    static Library5000 f(false, librarySessions);
    return f;
}
Library5000 &empty()
{
    static Library5000 f(false, 0);
    return f;
}

// Notes the first paint of any widget inside the host.
class PaintWatch : public QObject {
public:
    // The filter sits on the application rather than on the host, so it also sees widgets created
    // after the watch. Make the watch before the action to be timed, or its paint can be missed.
    explicit PaintWatch(QWidget *host) : m_host(host) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The flag goes up just before the widget receives the event. Waiting code reads it after
        // processEvents returns, by which time that paint has been handled.
        if (event->type() == QEvent::Paint && watched->isWidgetType() && m_host->isAncestorOf(static_cast<QWidget *>(watched)))
            painted = true;
        return false;
    }

private:
    QWidget *m_host;
};

// The workspace's content area.
struct Host {
    // The empty area is shown and its events are run here, so that showing the window is not
    // charged to the first page opened in it.
    Host()
    {
        scroll.setWidgetResizable(true);
        scroll.resize(1360, 900);
        scroll.show();
        QCoreApplication::processEvents();
    }
    AlbumView *open(RezarStore &store)
    {
        auto *holder = new QWidget;
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(28, 28, 28, 28);
        page = new AlbumView(store, nullptr);
        layout->addWidget(page);
        // takeWidget hands ownership of the previous page back, so it has to be deleted here. On
        // the first call it returns null and the delete does nothing.
        QWidget *old = scroll.takeWidget();
        scroll.setWidget(holder);
        delete old;
        return page;
    }
    QScrollArea scroll;
    // Not owned: the page belongs to the holder inside the scroll area, and each open() replaces
    // it.
    AlbumView *page = nullptr;
};

// Gives up after two seconds without reporting it, so a paint that never comes shows up as a time
// of about 2,000 ms instead of a hang.
void untilPainted(PaintWatch &watch)
{
    QElapsedTimer limit;
    limit.start();
    while (!watch.painted && limit.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Several passes, because handling one event can queue others, such as a layout followed by a
// repaint.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void openPage(benchmark::State &state, Library5000 &library)
{
    Host host;
    for (auto _ : state) {
        PaintWatch watch(&host.scroll);
        QElapsedTimer timer;
        // The clock covers building the page, its layout and the first paint. The benchmarks use
        // manual time, so only the seconds given to SetIterationTime are reported.
        timer.start();
        host.open(*library.store);
        untilPainted(watch);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        // Let the pictures of the first screen come in before the next opening.
        MiniSessionThumbnail::decodePool().waitForDone();
        // The pool being idle does not run this thread's events; what the decodes queued for it is
        // handled here.
        settle();
        state.ResumeTiming();
    }
}

void BM_AlbumOpen5000(benchmark::State &state) { openPage(state, full()); }
// Each repetition calls the function anew with its own Host, so the aggregates are taken over ten
// separate openings.
BENCHMARK(BM_AlbumOpen5000)->UseManualTime()->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_AlbumOpenEmptyEvent(benchmark::State &state) { openPage(state, empty()); }
BENCHMARK(BM_AlbumOpenEmptyEvent)->UseManualTime()->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// One step: move the bar, run events until the step's paint went out.
double step(QScrollBar *bar, int value, QWidget *host)
{
    // An unchanged value repaints nothing, and the wait below would run to its two-second limit.
    // The step counts as 0 ms instead.
    if (bar->value() == value)
        return 0;
    PaintWatch watch(host);
    QElapsedTimer timer;
    timer.start();
    bar->setValue(value);
    // Runs the queued work of the move even when a paint comes early, so the step is charged with
    // it; untilPainted then returns at once if the paint is already noted.
    settle();
    untilPainted(watch);
    return double(timer.nsecsElapsed()) / 1e6;
}

void scroll(benchmark::State &state, Library5000 &library, bool drag)
{
    Host host;
    host.open(*library.store);
    settle();
    QScrollBar *bar = host.scroll.verticalScrollBar();
    // The counter runs on through the whole process, so only the difference belongs to this
    // scroll.
    const int guiBefore = MediaThumbnail::decodesOnGuiThread();
    double worst = 0, total = 0;
    int steps = 0;
    for (auto _ : state) {
        bar->setValue(0);
        settle();
        for (int i = 1; i <= 300; ++i) {
            // A screen per step, back to the top at the end of the album.
            const int screens = std::max(1, bar->maximum() / std::max(1, bar->pageStep()));
            // With a maximum of 9,000 and a page step of 900 there are 10 screens: step 10 lands
            // on 9,000 and step 11 is back at 0. A drag at step 150 stands at half the maximum;
            // the product is taken in 64 bits because 300 times a tall page's maximum can pass the
            // range of int.
            const int value = drag ? int(qint64(bar->maximum()) * i / 300) : (i % (screens + 1)) * bar->pageStep();
            const double ms = step(bar, value, &host.scroll);
            worst = std::max(worst, ms);
            total += ms;
            ++steps;
        }
        // The reported time is the whole scroll of 300 steps, turned from milliseconds into
        // seconds. The sums are not reset between iterations, which fits the single iteration
        // registered below.
        state.SetIterationTime(total / 1000.0);
    }
    state.counters["worst_step_ms"] = worst;
    state.counters["mean_step_ms"] = total / std::max(1, steps);
    state.counters["gui_decodes"] = MediaThumbnail::decodesOnGuiThread() - guiBefore;
    // Decodes still running would take processor time from the next benchmark.
    MiniSessionThumbnail::decodePool().waitForDone();
}

void BM_AlbumScrollScreens(benchmark::State &state) { scroll(state, full(), false); }
BENCHMARK(BM_AlbumScrollScreens)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_AlbumScrollScreensNoPictures(benchmark::State &state) { scroll(state, bare(), false); }
BENCHMARK(BM_AlbumScrollScreensNoPictures)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_AlbumScrollBarDrag(benchmark::State &state) { scroll(state, full(), true); }
BENCHMARK(BM_AlbumScrollBarDrag)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_AlbumScrollBarDragNoPictures(benchmark::State &state) { scroll(state, bare(), true); }
BENCHMARK(BM_AlbumScrollBarDragNoPictures)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The tiles in view.
QList<AlbumSessionTile *> visibleTiles(Host &host)
{
    QList<AlbumSessionTile *> list;
    const QRect view(QPoint(0, 0), host.scroll.viewport()->size());
    for (AlbumSessionTile *tile : host.page->grid()->tiles()) {
        // Both corners are mapped to the same window, so their difference is the tile's place in
        // the viewport. A tile 200 high at y = -150 still reaches 50 pixels into view and counts.
        // isVisible alone would not do, as it stays true for tiles scrolled out of sight.
        const QPoint at = tile->mapTo(host.scroll.window(), QPoint(0, 0)) - host.scroll.viewport()->mapTo(host.scroll.window(), QPoint(0, 0));
        if (tile->isVisible() && QRect(at, tile->size()).intersects(view))
            list.append(tile);
    }
    return list;
}

void BM_AlbumPicturesAfterScroll(benchmark::State &state)
{
    Host host;
    host.open(*full().store);
    settle();
    QScrollBar *bar = host.scroll.verticalScrollBar();
    int jump = 0, shown = 0;
    for (auto _ : state) {
        // A place the last iteration's decoded pictures did not cover.
        const int value = int(qint64(bar->maximum()) * (1 + (jump++ % 9)) / 10);
        step(bar, value, &host.scroll);
        // Started after the step, so the scroll itself is not part of the wait for pictures.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            const QList<AlbumSessionTile *> tiles = visibleTiles(host);
            // all_of is true for an empty list, so without the first test a grid with no tile in
            // view yet would end the wait at once.
            const bool done = !tiles.isEmpty() && std::all_of(tiles.cbegin(), tiles.cend(), [](AlbumSessionTile *t) {
                return !t->thumbnail()->isLoading();
            });
            if (done) {
                // A tile that has stopped loading may still have no image, so pictures are counted
                // separately. If five seconds pass first, the count stays at 0.
                shown = int(std::count_if(tiles.cbegin(), tiles.cend(),
                                          [](AlbumSessionTile *t) { return !t->thumbnail()->image().isNull(); }));
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["pictures_in_view"] = shown;
    // Tiles the grid holds at the end, to set against the 5,000 sessions.
    state.counters["tiles_made"] = double(host.page->grid()->tiles().size());

}
BENCHMARK(BM_AlbumPicturesAfterScroll)->UseManualTime()->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_AlbumVisibleFilesDecodedAlone(benchmark::State &state)
{
    Host host;
    host.open(*full().store);
    settle();
    QScrollBar *bar = host.scroll.verticalScrollBar();
    step(bar, bar->maximum() / 2, &host.scroll);
    QList<std::pair<SessionRecord, QSize>> work;
    for (AlbumSessionTile *tile : visibleTiles(host)) {
        // The picture's box is the thumbnail less the padding on both sides, then scaled to device
        // pixels, so the decode is asked for the size shown on the screen. With a padding of 4, a
        // width of 200 gives 192, or 384 at a ratio of 2.
        const QSize box = tile->thumbnail()->size() - QSize(2 * MediaThumbnail::padding, 2 * MediaThumbnail::padding);
        work.append({tile->record(), box * tile->devicePixelRatioF()});
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Spreads the files over Qt's global thread pool and returns when the last is decoded, so
        // the time is that of the whole batch, with no widgets or event loop involved.
        const QList<QImage> images = QtConcurrent::blockingMapped(
            work, [](const std::pair<SessionRecord, QSize> &item) { return MediaThumbnail::decode(item.first, item.second); });
        benchmark::DoNotOptimize(images);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["files"] = double(work.size());
}
BENCHMARK(BM_AlbumVisibleFilesDecodedAlone)->UseManualTime()->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runGuiBenchmarks(argc, argv); }
