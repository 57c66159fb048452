// The guestbook prompt of the capture page, in the workspace over the benchmarks' large
// library (50 events, 5,000 sessions): 40 characters typed at 20 a second. Reports each
// keystroke's handling and paint (`longestKeystrokeMs`, target 16 ms unless a save runs in
// it; a save never runs inside a keystroke, the editors' saves are coalesced), the saves a
// second (target at most 5), the longest time the GUI thread was held (`longestStallMs`,
// target: one save plus at most 16 ms), whether the page object stayed the same and whether
// the last text reached the disk. The anchor in the same run: one save of that library
// alone (BM_GuestbookPromptSaveAlone).

#include "BenchWorkspace.h"
#include "GuiBenchMain.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "Settings/SettingsViewsCapture.h"
#include "Store/LibraryFile.h"

#include <QFile>

namespace {

struct Workspace : BenchWorkspace {
    Workspace() : BenchWorkspace(largeLibrary(), RezarStore::Page::capture) {}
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
        emptyField(field);
        const int firstSave = store.saveCount();
        GuiWatch watch(store);
        const Keystrokes keys = typeAtTwentyASecond(field, typed, [field] { field->repaint(); });
        const double seconds = watch.seconds();

        const int saves = store.saveCount() - firstSave;
        QFile file(store.libraryPath());
        const bool onDisk = file.open(QIODevice::ReadOnly) &&
                            LibraryFile::read(file.readAll()).events[store.eventIndex()].settings.guestPrompt == typed;
        state.counters["saves"] = saves;
        state.counters["savesPerSecond"] = saves / seconds;
        state.counters["longestKeystrokeMs"] = keys.longestMs;
        state.counters["longestStallMs"] = watch.longestStallMs();
        state.counters["longestSaveMs"] = watch.longestSaveMs();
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
