/*
 * Exercises the welcome canvas editor's document without any widget. The document works on its own
 * draft of an event: edits change the draft and record undo steps, while selection and zoom are
 * kept outside that history. Drags, resizes and slider moves send many values between their start
 * and end but make one step. Nothing reaches the store until apply(), which validates the draft,
 * saves it, and on failure leaves the library alone and sets an error text.
 */
#include "Welcome/WelcomeCanvasEditorDocument.h"

#include "Store/RezarStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "WelcomeTestSupport.h"

using namespace WelcomeTest;

namespace {

using K = WelcomeElementKind;


// Returns a copy, so an element fetched before an edit keeps its old values and can serve as the
// reference afterwards. Empty when no element has that kind.
std::optional<WelcomeCanvasElement> firstOf(const WelcomeCanvasEditorDocument &doc, WelcomeElementKind kind)
{
    for (const auto &e : doc.layout().elements)
        if (e.kind == kind) return e;
    return std::nullopt;
}

// Size in pixels of the board the gestures happen on. Translations are divided by it: 60 pixels
// across are 0.1 of the width, 20 pixels down are 0.05 of the height.
const QSizeF board(600, 400);

}   // namespace

TEST(WelcomeCanvasEditorDocument, OpensOnTheStandardLayoutWithTheTitleSelected)
{
    RezarEvent event = sampleEvent();
    WelcomeCanvasEditorDocument doc(event);
    ASSERT_TRUE(doc.selected());
    EXPECT_EQ(doc.selected()->kind, K::title);
    EXPECT_TRUE(firstOf(doc, K::modes).has_value());
    EXPECT_FALSE(event.settings.welcomeCanvas.has_value());   // the event itself is untouched
    // showModes follows the selector and the number of modes: the start button sits higher without chips
    event.settings.enabledModes = {CaptureMode::photo};
    WelcomeCanvasEditorDocument single(event);
    EXPECT_DOUBLE_EQ(firstOf(single, K::startButton)->y, 0.64);
    EXPECT_DOUBLE_EQ(firstOf(doc, K::startButton)->y, 0.7);

    // A layout without a title opens with nothing selected; no other element is chosen in its
    // place.
    event.settings.welcomeCanvas = WelcomeCanvasLayout({WelcomeCanvasElement(K::startButton, 0.3, 0.5, 0.3, 0.1)});
    WelcomeCanvasEditorDocument noTitle(event);
    EXPECT_FALSE(noTitle.selected().has_value());
}

TEST(WelcomeCanvasEditorDocument, HistoryIsCappedAndRedoEndsAtTheNextEdit)
{
    WelcomeCanvasEditorDocument doc(sampleEvent());
    const RezarEvent start = doc.draft();
    // Each value differs from the one before, so each call records a step. The 81st pushes the
    // oldest state out of a history of 80.
    for (int i = 0; i < 81; ++i) doc.setDimming(0.01 * (i + 1));
    EXPECT_EQ(doc.undoCount(), 80);
    // 80 of these calls undo something and the remaining 20 find an empty history and do nothing.
    // The oldest state left is the one after the first edit, with dimming 0.01.
    for (int i = 0; i < 100; ++i) doc.undo();
    EXPECT_EQ(doc.undoCount(), 0);
    EXPECT_EQ(doc.redoCount(), 80);
    EXPECT_NE(doc.draft(), start);   // the state before the first edit is gone
    EXPECT_DOUBLE_EQ(doc.layout().dimming, 0.01);
    doc.redo();
    EXPECT_EQ(doc.redoCount(), 79);
    // A new edit after an undo drops the 79 steps that could still be redone.
    doc.setDimming(0.5);
    EXPECT_EQ(doc.redoCount(), 0);

    // The selection survives an undo that keeps its element and goes when the element goes.
    doc.addElement(K::text);
    // addElement selects what it adds. The first undo below takes back the dimming and the text
    // element stays; the second takes back the adding itself, so its id may no longer be selected.
    const QUuid added = *doc.selectedID();
    doc.setDimming(0.2);
    doc.undo();
    EXPECT_EQ(doc.selectedID(), added);
    doc.undo();
    EXPECT_FALSE(doc.selectedID().has_value());
}

TEST(WelcomeCanvasEditorDocument, AddLimitsRatiosTemplatesAndZoom)
{
    WelcomeCanvasEditorDocument doc(sampleEvent());
    EXPECT_FALSE(doc.canAdd(K::title));   // already on the canvas
    EXPECT_TRUE(doc.canAdd(K::text));
    const int before = doc.undoCount();
    doc.addElement(K::title);
    EXPECT_EQ(doc.undoCount(), before);   // ignored, nothing recorded
    while (doc.layout().elements.size() < 39) doc.addElement(K::text);
    EXPECT_TRUE(doc.canAdd(K::text));
    doc.addElement(K::text);
    EXPECT_EQ(doc.layout().elements.size(), 40);
    EXPECT_FALSE(doc.canAdd(K::text));
    doc.addElement(K::text);
    EXPECT_EQ(doc.layout().elements.size(), 40);
    EXPECT_EQ(doc.layout().elements.last().text, QStringLiteral("Văn bản của bạn"));

    struct Ratio {
        double w, h;
        const char *label;
    };
    // Width over height decides: 0.8 is portrait, a square counts as 3:2, 1.65 is still 3:2 and
    // about 1.71 is 16:9. The label is not simply the nearest ratio, as 1.65 lies closer to 16:9
    // (1.78) than to 3:2 (1.5).
    for (const Ratio &r : {Ratio{1000, 1000, "3:2"}, Ratio{1200, 700, "16:9"}, Ratio{1650, 1000, "3:2"}, Ratio{800, 1000, "9:16"}}) {
        WelcomeCanvasEditorDocument d(sampleEvent());
        RezarEvent e = d.draft();
        // The canvas can be dereferenced because the document puts the standard layout into its
        // draft when the event has none.
        e.settings.welcomeCanvas->width = r.w;
        e.settings.welcomeCanvas->height = r.h;
        WelcomeCanvasEditorDocument sized(e);
        EXPECT_EQ(sized.ratio(), QString::fromLatin1(r.label)) << r.w << "x" << r.h;
    }

    WelcomeCanvasEditorDocument ratio(sampleEvent());
    // Elements are stored as fractions of the canvas, so a new ratio changes width and height and
    // leaves them as they are.
    const auto elements = ratio.layout().elements;
    ratio.setRatio(QStringLiteral("9:16"));
    EXPECT_EQ(ratio.layout().width, 900);
    EXPECT_EQ(ratio.layout().height, 1600);
    EXPECT_EQ(ratio.layout().elements, elements);
    ratio.setRatio(QStringLiteral("9:16"));
    EXPECT_EQ(ratio.undoCount(), 1);   // the same size again records nothing
    ratio.undo();
    EXPECT_EQ(ratio.layout().width, 1200);

    WelcomeCanvasEditorDocument templates(sampleEvent());
    const double logoX = firstOf(templates, K::logo)->x;
    templates.applyTemplate(true);
    EXPECT_EQ(firstOf(templates, K::logo)->x, logoX);
    EXPECT_EQ(firstOf(templates, K::hint)->x, 0.08);
    EXPECT_EQ(firstOf(templates, K::hint)->alignment, WelcomeTextAlignment::left);
    EXPECT_EQ(firstOf(templates, K::title)->width, 0.72);
    // The template brings elements with new ids, so the old selection cannot carry over; the new
    // title is selected instead.
    EXPECT_EQ(templates.selected()->kind, K::title);
    // One step from the left-aligned template plus two from applying the other one twice make 3.
    templates.applyTemplate(false);
    templates.applyTemplate(false);
    EXPECT_EQ(templates.undoCount(), 3);   // fresh ids: every sample layout is a change

    // Zoom stops at 0.5 going down and at 2.0 going up, however often it is called.
    WelcomeCanvasEditorDocument zoom(sampleEvent());
    zoom.zoomOut();
    zoom.zoomOut();
    zoom.zoomOut();
    EXPECT_EQ(zoom.zoom(), 0.5);
    zoom.zoomToFit();
    for (int i = 0; i < 5; ++i) zoom.zoomIn();
    EXPECT_EQ(zoom.zoom(), 2.0);
    EXPECT_EQ(zoom.undoCount(), 0);   // never recorded
}

TEST(WelcomeCanvasEditorDocument, GesturesAreOneUndoStepEach)
{
    WelcomeCanvasEditorDocument doc(sampleEvent());
    const auto hint = *firstOf(doc, K::hint);
    // Each call passes the whole distance since the drag began, not the step since the last call.
    // The result is 20 pixels; adding the calls up would give 1 + 2 + ... + 20 = 210.
    for (int i = 1; i <= 20; ++i) doc.dragChanged(hint.id, QPointF(-i, -i), board);
    doc.dragEnded();
    EXPECT_EQ(doc.undoCount(), 1);
    EXPECT_EQ(doc.selectedID(), hint.id);   // moving selects
    const auto moved = *firstOf(doc, K::hint);
    EXPECT_NEAR(moved.x, hint.x - 20.0 / 600, 1e-9);
    EXPECT_NEAR(moved.y, hint.y - 20.0 / 400, 1e-9);
    doc.undo();
    EXPECT_EQ(*firstOf(doc, K::hint), hint);

    // Resize grows from the origin and stops at the limits of normalisation, in both directions.
    doc.select(hint.id);
    // 6000 / 600 asks for ten times the canvas width and is cut to 0.94; the opposite pull stops
    // at 0.04. The third call still lands on the original width + 60 / 600, so each one starts
    // from the width at the beginning of the gesture and not from the clamped value.
    doc.resizeChanged(QPointF(6000, 0), board);
    EXPECT_DOUBLE_EQ(firstOf(doc, K::hint)->width, 0.94);
    doc.resizeChanged(QPointF(-6000, 0), board);
    EXPECT_DOUBLE_EQ(firstOf(doc, K::hint)->width, 0.04);
    doc.resizeChanged(QPointF(60, 0), board);
    EXPECT_NEAR(firstOf(doc, K::hint)->width, hint.width + 0.1, 1e-9);
    doc.dragChanged(hint.id, QPointF(50, 50), board);   // ignored while resizing
    doc.resizeEnded();
    // The drag's step was undone above, so this 1 is the resize alone, with the ignored drag
    // adding nothing.
    EXPECT_EQ(doc.undoCount(), 1);
    EXPECT_EQ(firstOf(doc, K::hint)->x, hint.x);

    // A locked element neither moves nor gets selected nor records.
    const auto logo = *firstOf(doc, K::logo);
    doc.select(hint.id);
    doc.setElementField([](WelcomeCanvasElement &e) { e.locked = true; });   // locks the hint
    // Counted after the lock, because locking is itself an edit that records a step.
    const int recorded = doc.undoCount();
    doc.dragChanged(hint.id, QPointF(30, 30), board);
    doc.resizeChanged(QPointF(30, 30), board);
    EXPECT_EQ(doc.undoCount(), recorded);
    // With the logo selected, a drag on the locked hint would show if it took the selection.
    doc.select(logo.id);
    doc.dragChanged(hint.id, QPointF(30, 30), board);
    EXPECT_EQ(doc.selectedID(), logo.id);
}

TEST(WelcomeCanvasEditorDocument, InspectorWritesRecordOnlyChanges)
{
    WelcomeCanvasEditorDocument doc(sampleEvent());
    const auto title = *doc.selected();
    // The title's text belongs to the event's settings, so the write goes to welcome and not to
    // the element. Writing the same text again records nothing.
    doc.setContentText(title, QStringLiteral("Xin chào"));
    EXPECT_EQ(doc.draft().settings.welcome, QStringLiteral("Xin chào"));
    EXPECT_EQ(doc.selected()->text, title.text);   // the element's own text stays
    doc.setContentText(title, QStringLiteral("Xin chào"));
    EXPECT_EQ(doc.undoCount(), 1);

    // One slider drag, however many values it passes, is one step.
    doc.sliderBegan();
    // Passes about a dozen values from 1.0 down towards 0.4. The undo below goes back to 1.0 in
    // one go, not to the value before the last.
    for (double v = 1.0; v >= 0.4; v -= 0.05) doc.setElementField([v](WelcomeCanvasElement &e) { e.opacity = v; });
    doc.sliderEnded();
    EXPECT_EQ(doc.undoCount(), 2);
    doc.undo();
    EXPECT_DOUBLE_EQ(doc.selected()->opacity, 1.0);

    // Percent fields are normalised; align buttons always record; order changes only when they move.
    doc.setPercent(&WelcomeCanvasElement::width, 150);
    EXPECT_DOUBLE_EQ(doc.selected()->width, 0.94);
    doc.setPercent(&WelcomeCanvasElement::width, 40);
    const int steps = doc.undoCount();
    // Centring puts the left edge at 0.5 - 0.4 / 2 = 0.3. The second call changes nothing yet
    // still records, which gives steps + 2. Aligning right against 0.95 gives 0.55.
    doc.alignX(0.5 - 0.4 / 2);
    EXPECT_DOUBLE_EQ(doc.selected()->x, 0.3);
    doc.alignX(0.5 - 0.4 / 2);
    EXPECT_EQ(doc.undoCount(), steps + 2);
    doc.alignX(0.95 - 0.4);
    EXPECT_DOUBLE_EQ(doc.selected()->x, 0.55);

    const auto album = *firstOf(doc, K::albumButton);   // last in the list
    doc.select(album.id);
    const int beforeOrder = doc.undoCount();
    // true moves towards the end of the list, where the album button already is, so no step is
    // recorded. false takes it all the way to the front, not one place back.
    doc.reorder(true);
    EXPECT_EQ(doc.undoCount(), beforeOrder);
    doc.reorder(false);
    EXPECT_EQ(doc.layout().elements.first().id, album.id);
    doc.deleteElement(album.id);
    EXPECT_FALSE(firstOf(doc, K::albumButton));
    EXPECT_FALSE(doc.selectedID().has_value());

    doc.setElementField([](WelcomeCanvasElement &e) { e.bold = true; });   // nothing selected: nothing
    // The two steps are the move to the front and the deletion.
    EXPECT_EQ(doc.undoCount(), beforeOrder + 2);
}

TEST(WelcomeCanvasEditorDocument, ApplyValidatesSavesAndRollsBack)
{
    QTemporaryDir dir;
    RezarStore store(dir.path(), false, false);
    WelcomeCanvasEditorDocument doc(store.currentEvent());

    doc.select(firstOf(doc, K::hint)->id);
    doc.setElementField([](WelcomeCanvasElement &e) {
        // Five digits are refused even though the element is hidden: validation does not skip
        // hidden elements.
        e.color = QStringLiteral("12345");
        e.hidden = true;
    });
    EXPECT_FALSE(doc.apply(store));
    EXPECT_EQ(doc.saveError(), QStringLiteral("Màu HEX cần đủ 6 ký tự, ví dụ CF5839."));
    // The refused draft must not have reached the store, not even in part.
    EXPECT_FALSE(store.currentEvent().settings.welcomeCanvas.has_value());
    // Six digits pass in lower case without "#", and the accent passes with it.
    doc.setElementField([](WelcomeCanvasElement &e) { e.color = QStringLiteral("ffffff"); });
    doc.setAccent(QStringLiteral("#cf5839"));
    doc.setContentText(*firstOf(doc, K::title), QStringLiteral("Chào mừng"));
    ASSERT_TRUE(doc.apply(store)) << doc.saveError().toStdString();
    const EventSettings &saved = store.currentEvent().settings;
    EXPECT_EQ(saved.accent, QStringLiteral("#cf5839"));   // stored exactly as typed
    EXPECT_EQ(saved.welcome, QStringLiteral("Chào mừng"));
    ASSERT_TRUE(saved.welcomeCanvas.has_value());
    // What is saved is the normalised layout, so the document's own layout has to be normalised
    // before comparing.
    EXPECT_EQ(*saved.welcomeCanvas, doc.layout().normalized());

    // The event removed meanwhile.
    RezarEvent gone = store.currentEvent();
    // With a fresh id the draft matches no event in the store, which is what apply() meets after
    // the event was deleted.
    gone.id = QUuid::createUuid();
    WelcomeCanvasEditorDocument orphan(gone);
    EXPECT_FALSE(orphan.apply(store));
    EXPECT_EQ(orphan.saveError(), QStringLiteral("Sự kiện không còn tồn tại."));
}

TEST(WelcomeCanvasEditorDocument, AFailedSaveLeavesTheLibraryAsItWas)
{
    QTemporaryDir dir;
    {
        // Cut-off JSON stands in for a damaged library. It must be on disk before the store opens
        // the directory, and the inner block closes the file so that the bytes are written.
        QFile broken(dir.filePath(QStringLiteral("library.json")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("{\"version\": 1, ");
    }
    RezarStore store(dir.path(), false, false);
    // The store still offers a current event to edit but refuses to save, so apply() gets past
    // validation and fails at the save.
    ASSERT_FALSE(store.canSave());
    const QList<RezarEvent> before = store.library().events;
    WelcomeCanvasEditorDocument doc(store.currentEvent());
    doc.setDimming(0.3);
    EXPECT_FALSE(doc.apply(store));
    EXPECT_FALSE(doc.saveError().isEmpty());
    EXPECT_EQ(store.library().events, before);
    // The failed apply neither clears nor adds a step, so the edit can still be undone or applied
    // again.
    EXPECT_EQ(doc.undoCount(), 1);   // draft and history kept
}
