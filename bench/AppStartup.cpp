// Start-up of the booth to the first paint of the operator workspace: the local gateway
// already running, a stored session whose account library holds 1,000, 5,000 or 20,000
// sessions, and the launch intro ending at once (no brand video). Each iteration creates
// the application objects and the window, checks the session with the gateway, and waits
// until the workspace (its Overview page) has painted. Beside it the floor: the same
// library.json read and parsed by Qt, and a bare window of the same size painted for the
// first time. Each row also tells whether the start wrote library.json (it should not: the
// library is already as the booth keeps it). Run it under scripts/with-services (the
// session token lives in the Secret Service).

#include "BenchLibrary.h"
#include "GuiBenchMain.h"
#include "App/App.h"
#include "App/StudioWorkspaceView.h"
#include "RezarCore/ModelsLibrary.h"
#include "Store/LibraryFile.h"
#include "Store/Secrets.h"

#include "LocalGateway.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

Library libraryWithSessions(int count)
{
    Library library;
    // The paper the private cupsd's printers offer, as the booth keeps it after fitting the
    // event to them: the start has nothing to change.
    library.events.first().settings.defaultPaper = Paper::postcard100x148;
    const RezarEvent &event = library.events.first();
    library.sessions.reserve(count);
    for (int i = 0; i < count; ++i) {
        SessionRecord record = benchSession(event);
        record.createdAt = Timestamp(700000000.0 + i);
        record.printJobs = i % 3;
        if (i % 2 == 0)
            record.shareURL = QStringLiteral("https://upload.example.net/shared/f/album/") + uuidText(record.id);
        library.sessions.append(record);
    }
    return library;
}

// Whether the watched widget has painted.
class PaintWatcher : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Processes events until the widget has painted or ten seconds have passed.
bool waitForPaint(PaintWatcher &watcher)
{
    QDeadlineTimer deadline(10000);
    while (!watcher.painted && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return watcher.painted;
}

void BM_Floor_ReadParseAndBareWindowPaint(benchmark::State &state)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("library.json"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(LibraryFile::write(libraryWithSessions(int(state.range(0)))));
    }
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        benchmark::DoNotOptimize(document.isObject());
        QWidget window;
        window.resize(1360, 900);
        PaintWatcher watcher;
        window.installEventFilter(&watcher);
        window.show();
        if (!waitForPaint(watcher)) {
            state.SkipWithError("the bare window did not paint within 10 seconds");
            break;
        }
    }
}
BENCHMARK(BM_Floor_ReadParseAndBareWindowPaint)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(5);

void BM_StartupToWorkspacePaint(benchmark::State &state)
{
    LocalGateway gateway;
    gateway.listen();
    gateway.addAccount(QStringLiteral("demo@tazu.vn"), QStringLiteral("pw"));
    const QString token = gateway.issueToken(QStringLiteral("demo@tazu.vn"));
    const QString account = *RezarStore::accountID(token);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("accounts/") + account);
    QDir().mkpath(folder);
    {
        QFile file(folder + QStringLiteral("/library.json"));
        file.open(QIODevice::WriteOnly);
        file.write(LibraryFile::write(libraryWithSessions(int(state.range(0)))));
    }
    const QString libraryPath = folder + QStringLiteral("/library.json");
    int writes = 0;
    try {
        Secrets::set(Secrets::nuvoSession, token);
    } catch (const std::exception &e) {
        state.SkipWithError("no Secret Service (run under scripts/with-services)");
        return;
    }
    qputenv("TAZU_RESOURCES", root.filePath(QStringLiteral("none")).toUtf8());
    const QStringList arguments{QStringLiteral("TazuRezar"), QStringLiteral("--data-dir"), root.path(),
                                QStringLiteral("--gateway-url"), gateway.baseURL(), QStringLiteral("--page-printers")};
    // One start to the workspace's first paint; an error text when it did not come.
    auto start = [&](bool timed) -> const char * {
        auto app = std::make_unique<TazuRezarApp>(arguments);
        app->store()->setPage(RezarStore::Page::dashboard);
        app->window()->resize(1360, 900);
        app->window()->show();
        PaintWatcher watcher;
        bool watching = false;
        QDeadlineTimer deadline(10000);
        while (!watcher.painted && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!watching && app->rootView()) {
                if (auto *workspace = qobject_cast<StudioWorkspaceView *>(app->rootView()->screenWidget())) {
                    workspace->installEventFilter(&watcher);
                    for (QWidget *child : workspace->findChildren<QWidget *>())
                        child->installEventFilter(&watcher);
                    watching = true;
                }
            }
        }
        if (timed)
            state.PauseTiming();
        app.reset();
        QCoreApplication::processEvents();
        if (timed)
            state.ResumeTiming();
        if (!watcher.painted)
            return watching ? "the workspace did not paint within 10 seconds" : "the workspace did not come within 10 seconds";
        return nullptr;
    };
    // The first start of the process also loads what every later one finds ready (plugins,
    // fonts, the printer list): it is made once before the timed ones, so that every row
    // measures the same kind of start.
    const QDateTime writtenBefore = QFileInfo(libraryPath).lastModified();
    if (const char *error = start(false)) {
        state.SkipWithError(error);
        return;
    }
    if (QFileInfo(libraryPath).lastModified() != writtenBefore)
        ++writes;
    for (auto _ : state) {
        const QDateTime before = QFileInfo(libraryPath).lastModified();
        if (const char *error = start(true)) {
            state.SkipWithError(error);
            break;
        }
        state.PauseTiming();
        if (QFileInfo(libraryPath).lastModified() != before)
            ++writes;
        state.ResumeTiming();
    }
    state.counters["library_writes"] = writes;
    Secrets::remove(Secrets::nuvoSession);
}
BENCHMARK(BM_StartupToWorkspacePaint)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(5);

} // namespace

int main(int argc, char **argv) { return runGuiBenchmarks(argc, argv); }
