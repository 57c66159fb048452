/*
 * Drives the canvas editor and its settings card with mouse and key events and checks what reaches
 * the undo history, the store and the painted pixels. Each test has a store of its own in a
 * temporary directory. The editor works on a document, which the artboard and the inspector both
 * change, so its layout and undo count are the main things read back. Only saving puts the layout
 * into the store's event. Controls are found by object name, accessible name, label or title, so a
 * changed Vietnamese label breaks the lookup as well as the expectation.
 */
#include "Welcome/WelcomeCanvasEditor.h"
#include "Welcome/WelcomeCanvasEditorArtboard.h"
#include "Welcome/WelcomeCanvasEditorDocument.h"
#include "Welcome/WelcomeCanvasSettingsCard.h"
#include "Welcome/WelcomeCanvasStage.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "Store/RezarStore.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using K = WelcomeElementKind;

// Returns a copy, so a value taken before an edit stays as a snapshot to compare with afterwards.
// The first element of the kind wins; if the layout has none, a default-constructed element comes
// back and no failure is raised here.
WelcomeCanvasElement elementOf(WelcomeCanvasEditorDocument &doc, WelcomeElementKind kind)
{
    for (const auto &e : doc.layout().elements)
        if (e.kind == kind) return e;
    return {};
}

// A drag on the artboard's viewport from one board point by a distance in board points.
void drag(WelcomeCanvasEditorArtboard *board, QPointF from, QPointF by, int steps = 6)
{
    QWidget *viewport = board->viewport();
    const QPoint start = board->viewportPoint(from);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    for (int i = 1; i <= steps; ++i) {
        // Each point is computed from the starting point rather than from the previous one, so
        // rounding to whole pixels does not add up. With a distance of -40 in 8 steps the moves
        // land at -5, -10 and so on, the last exactly at -40.
        const QPoint p = board->viewportPoint(from + by * (double(i) / steps));
        // A move event changes no button but carries the left one as held; that is what tells a
        // drag from a hover.
        QMouseEvent move(QEvent::MouseMove, p, viewport->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, board->viewportPoint(from + by));
}

// Positions and sizes of an element are fractions of the board. With x 0.2 and width 0.4 on a
// board 1000 points wide, the centre is at 1000 * (0.2 + 0.2) = 400.
QPointF centreOf(const WelcomeCanvasElement &e, QSizeF board)
{
    return QPointF(board.width() * (e.x + e.width / 2), board.height() * (e.y + e.height / 2));
}

struct Fixture {
    // Declared before the store, so the directory exists when the store opens its path and is
    // removed only after the store has been destroyed.
    QTemporaryDir dir;
    RezarStore store{dir.path(), false, false};
};

// The editor of the store's current event at its ideal size, laid out.
struct ShownEditor : Fixture {
    // The base class is built first and destroyed last, so the store the editor is given outlives
    // the editor.
    WelcomeCanvasEditor editor{store, store.currentEvent()};
    ShownEditor()
    {
        editor.resize(1280, 840);
        editor.show();
        // Runs the pending show and layout events; the tests look for visible controls, which
        // needs the panel to be in place.
        QApplication::processEvents();
    }
};

}   // namespace

// The stages share one undo history and depend on their order: selecting adds nothing, the move
// makes the count 1, undo takes it back to 0, and the resize makes it 1 again.
TEST(WelcomeCanvasEditor, DragsOnTheArtboardAreOneUndoStepEach)
{
    Fixture f;
    WelcomeCanvasEditor editor(f.store, f.store.currentEvent());
    editor.resize(1280, 840);
    editor.show();
    QApplication::processEvents();
    auto &doc = editor.document();
    auto *board = editor.artboard();
    const QSizeF size = board->boardSize();
    // The width is a divisor in the expectations below, so a board that has not been laid out
    // stops the test here.
    ASSERT_GT(size.width(), 100);

    // A press that moves less than 2 points only selects.
    const auto hint = elementOf(doc, K::hint);
    // The distance is about 1.1 points, below the threshold of 2, although it arrives as two
    // separate move events.
    drag(board, centreOf(hint, size), QPointF(1, 0.5), 2);
    EXPECT_EQ(doc.selectedID(), hint.id);
    EXPECT_EQ(doc.undoCount(), 0);
    EXPECT_EQ(elementOf(doc, K::hint), hint);

    // A move of 40 points, however many steps, is one undo step.
    const auto subtitle = elementOf(doc, K::subtitle);
    drag(board, centreOf(subtitle, size), QPointF(-40, 30), 8);
    EXPECT_EQ(doc.undoCount(), 1);
    EXPECT_EQ(doc.selectedID(), subtitle.id);
    // The distance in points becomes a fraction of the board. The allowance of 0.003 is 2.4 points
    // on a board 800 wide, which leaves room for rounding to whole pixels.
    EXPECT_NEAR(elementOf(doc, K::subtitle).x, subtitle.x - 40 / size.width(), 0.003);
    EXPECT_NEAR(elementOf(doc, K::subtitle).y, subtitle.y + 30 / size.height(), 0.003);
    // A single undo has to bring back the whole element, not just the last of the eight moves.
    doc.undo();
    EXPECT_EQ(elementOf(doc, K::subtitle), subtitle);

    // The handle of the selected element wins over a box beneath it and only resizes.
    doc.select(subtitle.id);
    // Four points inside the bottom right corner, where the resize handle takes the press. The
    // same point also lies inside the element's own box, so a press there could be mistaken for a
    // move.
    const QPointF corner(size.width() * (subtitle.x + subtitle.width) - 4, size.height() * (subtitle.y + subtitle.height) - 4);
    drag(board, corner, QPointF(30, 20), 5);
    EXPECT_EQ(doc.undoCount(), 1);
    // Compared exactly: a resize must leave the position untouched, while the width may be off by
    // the rounding of the drag.
    EXPECT_EQ(elementOf(doc, K::subtitle).x, subtitle.x);
    EXPECT_NEAR(elementOf(doc, K::subtitle).width, subtitle.width + 30 / size.width(), 0.003);

    // A locked element stays.
    const auto logo = elementOf(doc, K::logo);
    doc.select(logo.id);
    doc.setElementField([](WelcomeCanvasElement &e) { e.locked = true; });
    // Read after the lock has been set, so the step that locking itself may add is not blamed on
    // the drag.
    const int before = doc.undoCount();
    drag(board, centreOf(logo, size), QPointF(60, 60));
    EXPECT_EQ(doc.undoCount(), before);
    EXPECT_EQ(elementOf(doc, K::logo).x, logo.x);

    Screenshot::save(&editor, QStringLiteral("Welcome/editor-selection"));
}

// The editor can be left only by a deliberate choice. Escape and a close request leave it open,
// and the save button both hides it and stores the canvas in the event.
TEST(WelcomeCanvasEditor, EscapeAndTheCloseButtonDoNotClose)
{
    Fixture f;
    WelcomeCanvasEditor editor(f.store, f.store.currentEvent());
    editor.show();
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_TRUE(editor.isVisible());
    // close() only sends a close event; a widget that ignores the event stays visible.
    editor.close();
    EXPECT_TRUE(editor.isVisible());
    auto *save = editor.findChild<QAbstractButton *>(QStringLiteral("welcome.canvas.save"));
    ASSERT_TRUE(save);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_TRUE(f.store.currentEvent().settings.welcomeCanvas.has_value());
}

TEST(WelcomeCanvasEditor, PercentFieldsReadTheUsersLocale)
{
    // The default locale belongs to the whole process. It is set before the editor exists, so the
    // fields are filled and read with a decimal comma from the start.
    QLocale::setDefault(QLocale(QLocale::Vietnamese, QLocale::Vietnam));
    Fixture f;
    WelcomeCanvasEditor editor(f.store, f.store.currentEvent());
    editor.show();
    auto &doc = editor.document();
    QLineEdit *x = nullptr;
    // The loop does not stop at a match, so the last field with that accessible name is used.
    // Nothing is selected by the test, so the editor must open with an element selected for
    // doc.selected() to be usable below.
    for (auto *edit : editor.inspector()->findChildren<QLineEdit *>())
        if (edit->accessibleName() == QStringLiteral("X %")) x = edit;
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->text().contains(QLatin1Char(',')));
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("12,5"));
    // Return commits the typed text. In the Vietnamese locale "12,5" is 12.5 percent, which is
    // stored as the fraction 0.125.
    QTest::keyClick(x, Qt::Key_Return);
    EXPECT_NEAR(doc.selected()->x, 0.125, 1e-9);
    EXPECT_EQ(doc.undoCount(), 1);
    // Tests that run later in the same process would otherwise format and parse numbers with a
    // decimal comma.
    QLocale::setDefault(QLocale::c());
}

TEST(WelcomeCanvasSettingsCard, CaptionAndPreviewFollowTheStore)
{
    Fixture f;
    WelcomeCanvasSettingsCard card(f.store);
    card.resize(720, 460);
    card.show();
    EXPECT_EQ(card.caption(), QStringLiteral("Đang dùng bố cục tự động. Mở canvas để tạo bản thiết kế riêng."));
    Screenshot::save(&card, QStringLiteral("Welcome/settings-card-automatic"));

    // A portrait canvas in a 600 × 300 preview: scale 0.1875, bands left and right.
    WelcomeCanvasLayout tall = WelcomeCanvasLayout::standard(true);
    tall.width = 900;
    tall.height = 1600;
    // The layout is changed through the store while the card is alive, and nothing is called on
    // the card, so the new caption shows that it follows the store by itself.
    f.store.setEventSetting(&EventSettings::welcomeCanvas, std::optional<WelcomeCanvasLayout>(tall));
    EXPECT_EQ(card.caption(), QStringLiteral("Bố cục đã lưu được dùng trực tiếp trên màn hình khách."));
    const QImage preview = card.previewImage(QSize(600, 300));
    // The scale is the smaller of 600 / 900 and 300 / 1600, which is 0.1875. The canvas is then
    // 168.75 pixels wide, rounded to 169.
    const int drawn = int(std::lround(900 * 0.1875));
    EXPECT_EQ(preview.pixelColor(10, 150), QColor(0xF0, 0xEC, 0xE8));
    EXPECT_NE(preview.pixelColor(300, 150), QColor(0xF0, 0xEC, 0xE8));
    // Half of 169 is 84 in whole numbers, so this reads column 213. The canvas begins at about
    // 215.6, which makes this a point just outside its left edge.
    EXPECT_EQ(preview.pixelColor(300 - drawn / 2 - 3, 150), QColor(0xF0, 0xEC, 0xE8));
    Screenshot::save(&card, QStringLiteral("Welcome/settings-card-portrait"));
}

TEST(WelcomeCanvasSettingsCard, TheSameCanvasFromTheGuestStageTheArtboardAndTheCard)
{
    Fixture f;
    // A layout is stored explicitly because the painter input below dereferences the optional,
    // which an event on the automatic layout leaves empty.
    f.store.setEventSetting(&EventSettings::welcomeCanvas, std::optional<WelcomeCanvasLayout>(WelcomeCanvasLayout::standard(true)));
    const RezarEvent event = f.store.currentEvent();
    const QSize size(600, 400);

    // The guest stage in the event's default mode with an album action.
    QImage stage(size, QImage::Format_ARGB32_Premultiplied);
    {
        // The painter is confined to this block so that it has finished before the pixels of the
        // image are read.
        QPainter p(&stage);
        WelcomeCanvasRenderer::paint(p, QRectF(QPointF(0, 0), size),
                                     WelcomeStageInput{event, *event.settings.welcomeCanvas, event.settings.defaultMode, true, false});
    }
    WelcomeCanvasSettingsCard card(f.store);
    const QImage fromCard = card.previewImage(size);
    // The overlays of the guest screen sit in three corners; compare the middle of the canvas.
    int differing = 0, total = 0;
    // Every second pixel in both directions gives 220 * 140 = 30800 samples, so fewer than 616 may
    // differ.
    for (int y = 60; y < 340; y += 2)
        for (int x = 80; x < 520; x += 2) {
            const QColor a = stage.pixelColor(x, y), b = fromCard.pixelColor(x, y);
            ++total;
            // One channel off by more than 40 is enough to count a sample as different. Smaller
            // deviations, such as those at smoothed edges, are let through.
            if (std::abs(a.red() - b.red()) > 40 || std::abs(a.green() - b.green()) > 40 || std::abs(a.blue() - b.blue()) > 40) ++differing;
        }
    EXPECT_LT(double(differing) / total, 0.02);
}

TEST(WelcomeCanvasEditor, LayersListTheTopmostFirstAndCancelLeavesTheEvent)
{
    Fixture f;
    WelcomeCanvasEditor editor(f.store, f.store.currentEvent());
    editor.show();
    auto &doc = editor.document();
    QStringList rows;
    // findChildren() follows the order of the child lists, so the comparison checks the order of
    // the rows and not only their names.
    for (auto *b : editor.findChildren<QAbstractButton *>())
        if (b->isVisible() && b->accessibleName().startsWith(QStringLiteral("Chọn "))) rows << b->accessibleName();
    QStringList expected;
    const auto &elements = doc.layout().elements;
    // The last element of the layout is the topmost, so the list is walked backwards: elements a,
    // b, c are expected as rows c, b, a.
    for (auto it = elements.crbegin(); it != elements.crend(); ++it) expected << QStringLiteral("Chọn ") + it->kind.displayTitle();
    EXPECT_EQ(rows, expected);

    // Gives the draft a change that cancelling has to discard; without it the final check would
    // hold trivially.
    doc.applyTemplate(true);   // "Căn trái"
    Screenshot::save(&editor, QStringLiteral("Welcome/editor-left-template"));
    // "Hủy" closes without touching the event.
    QAbstractButton *cancel = nullptr;
    for (auto *b : editor.findChildren<StyledButton *>())
        if (b->label().text == QStringLiteral("Hủy")) cancel = b;
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_FALSE(f.store.currentEvent().settings.welcomeCanvas.has_value());
}

TEST(WelcomeCanvasEditor, TheArtboardInPreviewDrawsTheGuestCanvas)
{
    Fixture f;
    WelcomeCanvasEditor editor(f.store, f.store.currentEvent());
    editor.resize(1280, 840);
    editor.show();
    auto &doc = editor.document();
    doc.setPreview(true);
    // Preview hides the side panels, which can change the room for the board. Its size is read
    // only after those layout events have run.
    QApplication::processEvents();
    auto *board = editor.artboard();
    const QSizeF size = board->boardSize();
    // Crops the grab to the board itself, so the surroundings in the viewport do not enter the
    // comparison.
    const QRect onScreen(board->viewportPoint(QPointF(0, 0)), size.toSize());
    // A grab on a high-density screen has more pixels than points. Scaling both pictures to 600 x
    // 400 lets the same coordinates be compared.
    const QImage drawn = board->viewport()->grab(onScreen).toImage().scaled(600, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // The expected picture comes from the editor's draft, not from the event in the store, since
    // the artboard shows unsaved work.
    const RezarEvent &draft = doc.draft();
    QImage guest(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&guest);
        WelcomeCanvasRenderer::paint(p, QRectF(QPointF(0, 0), size),
                                     WelcomeStageInput{draft, doc.layout(), draft.settings.defaultMode, draft.settings.showGuestAlbum, false});
    }
    const QImage expected = guest.scaled(600, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int differing = 0, total = 0;
    // A margin of 4 pixels leaves out the border, where rounding the board's size and smooth
    // scaling mix in neighbouring pixels.
    for (int y = 4; y < 396; y += 2)
        for (int x = 4; x < 596; x += 2) {
            const QColor a = drawn.pixelColor(x, y), b = expected.pixelColor(x, y);
            ++total;
            if (std::abs(a.red() - b.red()) > 40 || std::abs(a.green() - b.green()) > 40 || std::abs(a.blue() - b.blue()) > 40) ++differing;
        }
    EXPECT_LT(double(differing) / total, 0.02);
    // In preview the layers and the inspector are gone and the editing tools are off.
    EXPECT_FALSE(editor.inspector()->isVisibleTo(&editor));
}

TEST(WelcomeCanvasEditor, ASliderDragAndEachKeyStepAreOneUndoStepEach)
{
    Fixture f;
    WelcomeCanvasEditor editor(f.store, f.store.currentEvent());
    editor.resize(1280, 840);
    editor.show();
    QApplication::processEvents();
    auto &doc = editor.document();
    doc.select(elementOf(doc, K::subtitle).id);
    // Selecting replaces the inspector's panel, so the slider is looked up only after the pending
    // events have run.
    QApplication::processEvents();
    StudioSlider *opacity = nullptr;
    for (auto *slider : editor.inspector()->findChildren<StudioSlider *>())
        if (slider->title() == QStringLiteral("Độ hiển thị")) opacity = slider;
    ASSERT_TRUE(opacity);
    const int before = doc.undoCount();
    const int y = opacity->height() / 2;
    QTest::mousePress(opacity, Qt::LeftButton, {}, QPoint(opacity->width() / 2, y));
    // Two moves with the button held change the value repeatedly, yet the press, the moves and the
    // release must end up as one step.
    QTest::mouseMove(opacity, QPoint(opacity->width() / 3, y));
    QTest::mouseMove(opacity, QPoint(opacity->width() / 4, y));
    QTest::mouseRelease(opacity, Qt::LeftButton, {}, QPoint(opacity->width() / 4, y));
    EXPECT_EQ(doc.undoCount(), before + 1);
    const double dragged = elementOf(doc, K::subtitle).opacity;
    EXPECT_LT(dragged, 1.0);
    opacity->setFocus();
    QTest::keyClick(opacity, Qt::Key_Right);
    QTest::keyClick(opacity, Qt::Key_Right);
    // One step for the drag and one for each of the two key presses; quick repeated presses are
    // not merged.
    EXPECT_EQ(doc.undoCount(), before + 3);
    // Two undos take back just the key steps, so the value must be the one the drag left, not the
    // one before it.
    doc.undo();
    doc.undo();
    EXPECT_DOUBLE_EQ(elementOf(doc, K::subtitle).opacity, dragged);
}

TEST(WelcomeCanvasEditor, TheInspectorsBoundControlsWriteTheSelectedElementOneUndoStepEach)
{
    ShownEditor shown;
    WelcomeCanvasEditor &editor = shown.editor;
    auto &doc = editor.document();
    const auto start = elementOf(doc, K::startButton);
    doc.select(start.id);
    QApplication::processEvents();
    // The panel's controls as shown now (a replaced panel goes after the event that replaced it).
    auto find = [&]<class W>(W *, const QString &name) -> W * {
        // The unnamed pointer only tells the compiler which widget class to search for, hence the
        // cast null pointers below. An empty name takes the first visible widget of the class;
        // otherwise the accessible name or the text must match.
        for (W *w : editor.inspector()->findChildren<W *>())
            if (w->isVisible() && (name.isEmpty() || w->accessibleName() == name || w->property("text").toString() == name))
                return w;
        return nullptr;
    };

    // "Khóa" by the mouse: the click rebuilds the panel it sits in (a locked element's
    // position block is disabled), and the panel goes only after the click is done.
    auto *locked = find(static_cast<QCheckBox *>(nullptr), QStringLiteral("Khóa"));
    ASSERT_TRUE(locked);
    // Clicks near the left end, where the indicator sits. A check box reacts on its indicator and
    // label only, so the centre of a stretched one could miss.
    QTest::mouseClick(locked, Qt::LeftButton, {}, QPoint(8, locked->height() / 2));
    QApplication::processEvents();
    EXPECT_TRUE(elementOf(doc, K::startButton).locked);
    EXPECT_EQ(doc.undoCount(), 1);

    // The font size box, the alignment list.
    auto *size = find(static_cast<QSpinBox *>(nullptr), QString());
    ASSERT_TRUE(size);
    // One step of the box is 2, which is why the expected size is the old one plus 2.
    size->stepUp();
    EXPECT_EQ(elementOf(doc, K::startButton).fontSize, int(start.fontSize) + 2);
    auto *align = find(static_cast<QComboBox *>(nullptr), QString());
    ASSERT_TRUE(align);
    // Emits the signal a user's choice would send. The emission alone does not move the box's
    // index, so the check on currentIndex() shows that the editor has brought the box up to date.
    align->activated(2);
    EXPECT_EQ(elementOf(doc, K::startButton).alignment, WelcomeTextAlignment::right);
    EXPECT_EQ(align->currentIndex(), 2);
    // One step each for the lock, the font size and the alignment.
    EXPECT_EQ(doc.undoCount(), 3);

    // "Màu nút" shows the theme colour while the button has no fill of its own; emptied while
    // typing it stays empty and the button keeps no fill.
    QLineEdit *fill = nullptr;
    // The colour fields share the placeholder "HEX", so this one is recognised by already showing
    // the event's accent colour.
    for (auto *edit : editor.inspector()->findChildren<QLineEdit *>())
        if (edit->isVisible() && edit->placeholderText() == QStringLiteral("HEX") && edit->text() == doc.draft().settings.accent)
            fill = edit;
    ASSERT_TRUE(fill);
    fill->setFocus();
    fill->selectAll();
    // No Return follows: the colour must reach the element while it is being typed.
    QTest::keyClicks(fill, QStringLiteral("2255aa"));
    EXPECT_EQ(elementOf(doc, K::startButton).fill, QStringLiteral("2255aa"));
    fill->selectAll();
    QTest::keyClick(fill, Qt::Key_Delete);
    EXPECT_EQ(elementOf(doc, K::startButton).fill, QString());
    EXPECT_EQ(fill->text(), QString());
    // Emptying the field is a step of its own, apart from the typing, so one undo brings back the
    // full colour.
    doc.undo();
    EXPECT_EQ(elementOf(doc, K::startButton).fill, QStringLiteral("2255aa"));
}

TEST(WelcomeCanvasEditor, AFieldLeftUncommittedWritesNothingIntoTheNextSelection)
{
    Fixture f;
    WelcomeCanvasEditor editor(f.store, f.store.currentEvent());
    editor.show();
    // A field can hold the keyboard focus only in the active window. Without the focus there would
    // be none to lose later, and the test would prove nothing.
    QApplication::setActiveWindow(&editor);
    auto &doc = editor.document();
    QLineEdit *x = nullptr;
    for (auto *edit : editor.inspector()->findChildren<QLineEdit *>())
        if (edit->accessibleName() == QStringLiteral("X %")) x = edit;
    ASSERT_TRUE(x);
    x->setFocus();
    ASSERT_TRUE(x->hasFocus());
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("50"));
    // Another element is selected while the typed value waits: the panel is replaced and the
    // field's focus goes with it, but nothing is written.
    const auto hint = elementOf(doc, K::hint);
    doc.select(hint.id);
    QApplication::processEvents();
    // A late commit would have put the hint's x at 0.5. The undo count of 0 also rules out a late
    // write to the element selected before.
    EXPECT_EQ(elementOf(doc, K::hint), hint);
    EXPECT_EQ(doc.undoCount(), 0);
}
