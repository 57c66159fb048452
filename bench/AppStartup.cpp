// Start-up of the booth to the first paint of the operator workspace: the local gateway
// already running, a stored session whose account library holds 5,000 sessions, and the
// launch intro ending at once (no brand video). Each iteration creates the application
// objects and the window, checks the session with the gateway, and waits until the
// workspace (its Overview page) has painted. Run it under scripts/with-services (the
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
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

Library libraryWithSessions(int count)
{
    Library library;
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
        file.write(LibraryFile::write(libraryWithSessions(5000)));
    }
    try {
        Secrets::set(Secrets::nuvoSession, token);
    } catch (const std::exception &e) {
        state.SkipWithError("no Secret Service (run under scripts/with-services)");
        return;
    }
    qputenv("TAZU_RESOURCES", root.filePath(QStringLiteral("none")).toUtf8());
    const QStringList arguments{QStringLiteral("TazuRezar"), QStringLiteral("--data-dir"), root.path(),
                                QStringLiteral("--gateway-url"), gateway.baseURL(), QStringLiteral("--page-printers")};
    for (auto _ : state) {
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
        if (!watcher.painted) {
            state.SkipWithError(watching ? "the workspace did not paint within 10 seconds"
                                         : "the workspace did not come within 10 seconds");
            break;
        }
        state.PauseTiming();
        app.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    Secrets::remove(Secrets::nuvoSession);
}
BENCHMARK(BM_StartupToWorkspacePaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv) { return runGuiBenchmarks(argc, argv); }
