// The guestbook prompt of the capture page, in the workspace over the benchmarks' large
// library (50 events, 5,000 sessions): 40 characters typed at 20 a second. Reports each
// keystroke's handling and paint (`longestKeystrokeMs`, target 16 ms unless a save runs in
// it; a save never runs inside a keystroke, the editors' saves are coalesced), the saves a
// second (target at most 5), the longest time the GUI thread was held (`longestStallMs`,
// target: one save plus at most 16 ms), whether the page object stayed the same and whether
// the last text reached the disk. The anchor in the same run: one save of that library
// alone (BM_GuestbookPromptSaveAlone).

#include "BenchLibrary.h"
#include "GuiBenchMain.h"

#include "App/BoothServices.h"
#include "App/StudioWorkspaceView.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "Settings/SettingsViewsCapture.h"
#include "Store/LibraryFile.h"
#include "Store/RezarStore.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

namespace {

struct Workspace {
    QTemporaryDir dir;
    std::unique_ptr<BoothServices> booth;
    std::unique_ptr<StudioWorkspaceView> view;
    Workspace()
    {
        Secrets::setBackend(std::make_unique<QuietSecrets>());
        BoothServices::Options options;
        options.storageRoot = dir.path();
        options.restoreSession = false;
        options.arguments = QStringList{QStringLiteral("TazuRezar")};
        options.sharing.port = 0;
        options.sharing.loopbackOnly = true;
        booth = std::make_unique<BoothServices>(std::move(options));
        Library library = largeLibrary();
        for (RezarEvent &event : library.events)
            event.settings.cloudURL.clear();   // no release check leaves this machine
        booth->store().setLibrary(library);
        booth->store().save();
        booth->store().save();
        view = std::make_unique<StudioWorkspaceView>(*booth);
        view->resize(1360, 900);
        view->show();
        booth->store().setPage(RezarStore::Page::capture);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    ~Workspace()
    {
        view.reset();
        QCoreApplication::processEvents();
        booth.reset();
        Secrets::setBackend(nullptr);
    }
    RezarStore &store() { return booth->store(); }
};

void BM_GuestbookPromptTyping(benchmark::State &state)
{
    Workspace workspace;
    RezarStore &store = workspace.store();
    auto *page = qobject_cast<CaptureSettingsView *>(workspace.view->pageView());
    if (!page) {
        state.SkipWithError("the capture page is not shown");
        return;
    }
    StudioBoundTextField *field = page->controls().prompt;
    const QString typed = QStringLiteral("Chúc hai bạn trăm năm hạnh phúc, mãi yêu");   // 40 characters
    for (auto _ : state) {
        field->setFocus();
        field->selectAll();
        QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &erase);
        QEventLoop settle;
        QTimer::singleShot(RezarStore::coalescedSaveInterval.count() * 2, &settle, &QEventLoop::quit);
        settle.exec();

        const int firstSave = store.saveCount();
        QList<double> saveTimes;
        const auto saved = QObject::connect(&store, &RezarStore::librarySaved,
                                            [&](double milliseconds) { saveTimes.append(milliseconds); });
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        double longestStall = 0, longestKey = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestStall = std::max(longestStall, (now - lastTick) / 1e6);
            lastTick = now;
        });
        ticker.start(1);
        qsizetype next = 0;
        QEventLoop typing;
        QTimer keys;
        keys.setTimerType(Qt::PreciseTimer);
        QObject::connect(&keys, &QTimer::timeout, [&] {
            if (next == typed.size()) {
                keys.stop();
                QTimer::singleShot(RezarStore::coalescedSaveInterval.count() + 100, &typing, &QEventLoop::quit);
                return;
            }
            QElapsedTimer key;
            key.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(typed[next++]));
            QCoreApplication::sendEvent(field, &press);
            field->repaint();
            longestKey = std::max(longestKey, key.nsecsElapsed() / 1e6);
        });
        keys.start(50);
        typing.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        ticker.stop();
        QObject::disconnect(saved);

        const int saves = store.saveCount() - firstSave;
        double longestSave = 0;
        for (const double t : saveTimes)
            longestSave = std::max(longestSave, t);
        QFile file(store.libraryPath());
        const bool onDisk = file.open(QIODevice::ReadOnly) &&
                            LibraryFile::read(file.readAll()).events[store.eventIndex()].settings.guestPrompt == typed;
        state.counters["saves"] = saves;
        state.counters["savesPerSecond"] = saves / seconds;
        state.counters["longestKeystrokeMs"] = longestKey;
        state.counters["longestStallMs"] = longestStall;
        state.counters["longestSaveMs"] = longestSave;
        state.counters["samePage"] = workspace.view->pageView() == page ? 1 : 0;
        state.counters["lastTextOnDisk"] = onDisk ? 1 : 0;
        if (store.currentEvent().settings.guestPrompt != typed)
            state.SkipWithError("the field did not store the typed text");
    }
}
BENCHMARK(BM_GuestbookPromptTyping)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The anchor: one save of the same library, alone.
void BM_GuestbookPromptSaveAlone(benchmark::State &state)
{
    Workspace workspace;
    for (auto _ : state) {
        if (!workspace.store().save())
            state.SkipWithError("the save failed");
    }
}
BENCHMARK(BM_GuestbookPromptSaveAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv);
}
