// Typing on the events page, in the workspace, over a library of 300 events (each with its
// settings and the built-in frame templates, ten sessions each) whose open event keeps its
// photo copies in a folder of 20,000 entries: 40 characters typed into the name field at 20
// a second. Reports each keystroke's handling, layout and paint (`longestKeystrokeMs`,
// target 16 ms; the editors' saves are coalesced and never run inside a keystroke), the
// longest time the GUI thread was held (`longestStallMs`; a save may be in it) and the
// longest save (`longestSaveMs`), whether the page object and the field's focus stayed, and
// whether the list's row of the open event shows the typed name.

#include "BenchWorkspace.h"
#include "GuiBenchMain.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "Settings/SettingsViewsEvents.h"

#include <QDir>
#include <QFile>
#include <QLabel>

namespace {

constexpr int eventCount = 300;
constexpr int photoLocationEntries = 20000;

// The photo location: a folder of 20,000 pictures (empty files).
struct PhotoLocation {
    QTemporaryDir dir;
    PhotoLocation()
    {
        for (int i = 0; i < photoLocationEntries; ++i) {
            QFile file(dir.filePath(QStringLiteral("anh-%1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
            file.open(QIODevice::WriteOnly);
        }
    }
};

Library eventsLibrary(const QString &photoLocation)
{
    Library library;
    library.events.clear();
    for (int e = 0; e < eventCount; ++e) {
        RezarEvent event(QStringLiteral("Sự kiện số %1").arg(e + 1));
        event.location = e % 3 == 0 ? QString() : QStringLiteral("Hà Nội");
        event.settings.slug = QStringLiteral("su-kien-%1").arg(e + 1);
        library.events.append(event);
        for (int s = 0; s < 10; ++s)
            library.sessions.append(benchSession(event));
    }
    library.events.last().settings.instantExportPath = photoLocation;
    library.selectedEventID = library.events.last().id;
    return library;
}

struct Workspace {
    PhotoLocation photos;
    BenchWorkspace workspace{eventsLibrary(photos.dir.path()), RezarStore::Page::events};
};

void BM_EventsPageTyping(benchmark::State &state)
{
    Workspace setup;
    BenchWorkspace &workspace = setup.workspace;
    RezarStore &store = workspace.store();
    auto *page = qobject_cast<EventsView *>(workspace.view->pageView());
    if (!page) {
        state.SkipWithError("the events page is not shown");
        return;
    }
    StudioBoundTextField *field = page->controls().name;
    const QString typed = QStringLiteral("Tiệc cưới Minh Anh & Quốc Bảo, Hà Nội 26");   // 40 characters
    QWidget *window = workspace.view.get();
    for (auto _ : state) {
        emptyField(field);
        GuiWatch watch(store);
        const Keystrokes keys = typeAtTwentyASecond(field, typed, [window] {
            // What the keystroke set going: the workspace's refresh of its top bar, the layout
            // requests and the paint of everything that changed. (The store's coalesced save is
            // posted too; it runs after the keystroke, in the event loop, and shows in the stall.)
            QCoreApplication::sendPostedEvents(window, QEvent::MetaCall);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        });

        const QList<EventsView::EventRow> &rows = page->controls().rows;
        const bool rowShowsName = !rows.isEmpty() && rows.first().name->text() == typed;
        state.counters["longestKeystrokeMs"] = keys.longestMs;
        state.counters["meanKeystrokeMs"] = keys.meanMs;
        state.counters["targetKeystrokeMs"] = 16;
        state.counters["longestStallMs"] = watch.longestStallMs();
        state.counters["longestSaveMs"] = watch.longestSaveMs();
        state.counters["samePage"] = workspace.view->pageView() == page ? 1 : 0;
        state.counters["fieldKeptFocus"] = field->hasFocus() ? 1 : 0;
        state.counters["rowShowsName"] = rowShowsName ? 1 : 0;
        if (store.currentEvent().name != typed)
            state.SkipWithError("the field did not store the typed name");
    }
}
BENCHMARK(BM_EventsPageTyping)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv);
}
