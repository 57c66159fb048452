// The Frames page's view on a temporary store (offscreen): its two modes, the header bar's
// two arrangements, the strip, the preview's slot gestures, the layer card's design area
// and the empty event. Screenshots go to <build>/screenshots/Frames.

#include "Studio/CreativeViewsFramesView.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "Store/RezarStore.h"
#include "Studio/FrameCanvasEditorView.h"
#include "Studio/FrameOpeningCache.h"
#include "Studio/FramePictureJobs.h"
#include "support/MenuEntries.h"
#include "support/Screenshot.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Slots are fractions of the page, stacked from the top: slot i starts at 0.05 + 0.26 * i and is
// 0.22 high, leaving a gap of 0.04. Three slots start at 0.05, 0.31 and 0.57 and end at 0.79; a
// fourth would end at 1.05, past the page. With slots = 0 the list stays empty, which the strip
// test uses for a template that is switched on but not usable.
FrameTemplate classic(const QString &name, int slots, bool enabled = true)
{
    QList<PhotoSlot> list;
    for (int i = 0; i < slots; ++i)
        list.append(PhotoSlot(0.08, 0.05 + 0.26 * i, 0.84, 0.22));
    FrameTemplate t(name, Paper::postcard, false, {}, {}, QStringLiteral("F3EDE2"), QStringLiteral("292C28"),
                    QStringLiteral("a moment to keep."), list);
    t.enabled = enabled;
    return t;
}

// The canvas is what makes a template layered: with one, the page opens on the compact bar and
// layer card instead of the classic row. It is built from the two slots already in t, so it has to
// come after classic().
FrameTemplate layered(const QString &name)
{
    FrameTemplate t = classic(name, 2);
    t.canvas = FrameCanvas::from(t.slots, QStringLiteral("FDE7D8"), QStringLiteral("Tiệc cưới An & Bình"), t.ink);
    return t;
}

// Member order matters here. The view holds a reference to the store and the store works in the
// directory, so they are declared dir, store, view and destroyed in reverse.
class FramesPage : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. The store already exists by then,
    // since members are built before SetUp.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Edits a copy of the library and hands it back through setLibrary, so the store sees one
    // whole change. Call it before open(), so that the page starts on these templates.
    void setTemplates(const QList<FrameTemplate> &templates)
    {
        Library library = store.library();
        library.events[store.eventIndex()].templates = templates;
        library.events[store.eventIndex()].name = QStringLiteral("Tiệc cưới An & Bình");
        store.setLibrary(library);
    }
    const QList<FrameTemplate> &templates() const { return store.currentEvent().templates; }

    // The 900 is the height available to the page, separate from the widget's own size; the layer
    // card derives the design area's height from it. A second call would replace the view and
    // leave earlier references dangling.
    FramesView &open(QSize size = {1100, 1300})
    {
        view = std::make_unique<FramesView>(store, nullptr, 900);
        view->resize(size);
        view->show();
        settle();
        return *view;
    }
    // Lets the pictures be drawn and painted.
    void settle()
    {
        QElapsedTimer timer;
        timer.start();
        // The body runs once before the condition is read, so queued events can start the picture
        // jobs first. The loop then waits until no job is busy and the view has stopped drawing.
        // After 20 seconds it gives up without failing, and the expectations that follow have to
        // catch it.
        do {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        } while ((FramePictureJob::busyCount() > 0 || (view && view->drawing())) && timer.elapsed() < 20000);
        // One more pass delivers events posted while the last picture was being finished.
        QApplication::processEvents();
    }

    QTemporaryDir dir;
    RezarStore store{dir.path(), false, false, StoreServices{}, QStringList{QStringLiteral("studio-test")}};
    std::unique_ptr<FramesView> view;
};

TEST_F(FramesPage, ClassicTemplateShowsPreviewAndInspector)
{
    setTemplates({classic(QStringLiteral("The Classic"), 3), classic(QStringLiteral("Tắt"), 2, false),
                  layered(QStringLiteral("Lớp"))});
    FramesView &page = open();
    page.model().setSample(true);
    page.model().setSlotIndex(1);
    // Changing the sample setting and the slot can start new drawing, so the page has to settle
    // again before thumbnails and the screenshot are checked.
    settle();
    const FramesView::Controls &ui = page.controls();
    EXPECT_TRUE(ui.top->isVisible());
    EXPECT_FALSE(ui.compactBar->isVisible());
    EXPECT_TRUE(ui.classicRow->isVisible());
    EXPECT_FALSE(ui.layerCard->isVisible());
    // Three templates, one of them built with enabled = false, give 2/3.
    EXPECT_EQ(ui.pill->text(), QStringLiteral("Bật 2/3 khung"));
    ASSERT_EQ(page.carouselItems().size(), 3);
    for (FrameCarouselItem *item : page.carouselItems())
        EXPECT_TRUE(item->hasThumbnail());
    Screenshot::save(&page, QStringLiteral("Frames/classic-page"));
}

// Frame names with "&" in the compact bar: the label and the menu read as typed.
TEST_F(FramesPage, FrameNamesWithAnAmpersandReadAsTypedInTheCompactBar)
{
    // Qt reads a single "&" in button and menu texts as a shortcut mark and "&&" as one "&".
    // Unescaped names would therefore lose characters and gain shortcuts, so the three cases cover
    // an ampersand in the middle, a double one and one at the end.
    const QStringList names{QStringLiteral("Minh & Lan"), QStringLiteral("A && B"), QStringLiteral("Tiệc &")};
    setTemplates({layered(names[0]), classic(names[1], 3), classic(names[2], 2)});
    FramesView &page = open();
    auto *label = page.controls().compactBar->findChild<FrameMenuLabel *>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), names[0]);
    EXPECT_TRUE(label->shortcut().isEmpty());
    auto *menu = page.controls().compactBar->findChild<QMenu *>();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QAccessible::queryAccessibleInterface(menu));
    EXPECT_EQ(MenuEntries::shownNames(menu), names);
    EXPECT_EQ(MenuEntries::withShortcut(menu), QStringList());
    Screenshot::save(&page, QStringLiteral("Frames/compact-bar-ampersand"));
}

TEST_F(FramesPage, LayeredTemplateCompactAndWithAllFrames)
{
    setTemplates({layered(QStringLiteral("Lớp cưới")), classic(QStringLiteral("The Classic"), 3)});
    FramesView &page = open();
    const FramesView::Controls &ui = page.controls();
    EXPECT_FALSE(ui.top->isVisible());
    EXPECT_TRUE(ui.compactBar->isVisible());
    EXPECT_TRUE(ui.layerCard->isVisible());
    EXPECT_FALSE(ui.collapse->isVisible());
    auto *design = qobject_cast<FrameCanvasEditorView *>(page.designArea());
    ASSERT_TRUE(design);
    // 900 - 330 = 570, which is above the floor of 420.
    EXPECT_EQ(design->height(), std::max(900 - 330, 420));
    Screenshot::save(&page, QStringLiteral("Frames/layered-compact"));

    // Showing the strip takes room from the design area, which drops from 570 to its floor of 420.
    ui.allFrames->click();
    settle();
    EXPECT_TRUE(ui.top->isVisible());
    EXPECT_TRUE(ui.collapse->isVisible());
    EXPECT_EQ(page.designArea(), design);   // the same design area, shorter
    EXPECT_EQ(design->height(), 420);
    Screenshot::save(&page, QStringLiteral("Frames/layered-all-frames"));
}

TEST_F(FramesPage, EmptyEventOffersOnlyTheImports)
{
    setTemplates({});
    FramesView &page = open();
    const FramesView::Controls &ui = page.controls();
    EXPECT_TRUE(ui.emptyState->isVisible());
    EXPECT_FALSE(ui.classicRow->isVisible());
    EXPECT_FALSE(ui.duplicate->isEnabled());
    EXPECT_TRUE(ui.importDesign->isEnabled());
    EXPECT_FALSE(ui.exportAction->isEnabled());
    EXPECT_TRUE(ui.importAction->isEnabled());
    Screenshot::save(&page, QStringLiteral("Frames/empty-event"));
}

TEST_F(FramesPage, TheStripSelectsAndSwitchesTemplates)
{
    // A is the only usable template: B is switched on but has no slots, and C has slots but is
    // switched off.
    setTemplates({classic(QStringLiteral("A"), 2), classic(QStringLiteral("B"), 0), classic(QStringLiteral("C"), 1, false)});
    FramesView &page = open();
    ASSERT_EQ(page.carouselItems().size(), 3);
    FrameCarouselItem *first = page.carouselItems()[0];
    page.carouselItems()[2]->selectButton()->click();
    settle();
    EXPECT_EQ(page.model().index(), 2);
    // Comparing pointers shows that selecting does not rebuild the strip, which also keeps first
    // valid for the click below.
    EXPECT_EQ(page.carouselItems()[0], first);   // the items stay
    // Switching off the only usable template is refused; B has no slots.
    first->switchButton()->click();
    EXPECT_TRUE(templates()[0].enabled);
    EXPECT_EQ(store.error(), QStringLiteral("Sự kiện cần tối thiểu 1 khung ảnh hoạt động."));
    page.carouselItems()[2]->switchButton()->click();
    EXPECT_TRUE(templates()[2].enabled);
    EXPECT_EQ(page.model().index(), 2);   // switching does not select
    // A and C count now. B was built switched on but has no slots, so it is left out of the 2.
    EXPECT_EQ(page.controls().pill->text(), QStringLiteral("Bật 2/3 khung"));
}

TEST_F(FramesPage, PreviewTapSelectsAndADragPastTenPointsMovesTheSlot)
{
    setTemplates({classic(QStringLiteral("A"), 3)});
    FramesView &page = open();
    FramePreviewStage *stage = page.controls().stage;
    const QRectF box = stage->box();
    // Guards against a page not laid out yet, where slot centres and pixel distances would mean
    // nothing.
    ASSERT_GT(box.width(), 100);
    // sendEvent delivers at once, so expectations can follow without settle(). The last argument
    // is the set of buttons still held, hence NoButton on release.
    auto send = [stage](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, stage->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(stage, &event);
    };
    // A tap on slot 3 selects it.
    const QPointF third = stage->slotRect(2).center();
    send(QEvent::MouseButtonPress, third, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, third, Qt::NoButton);
    EXPECT_EQ(page.model().slotIndex(), 2);
    // Less than ten points moves nothing; past them the slot follows the pointer.
    const PhotoSlot before = templates()[0].slots[1];
    const QPointF second = stage->slotRect(1).center();
    send(QEvent::MouseButtonPress, second, Qt::LeftButton);
    // The distance is sqrt(36 + 36), about 8.5, so it stays under ten although both axes move. The
    // selection also stays on slot 3, as the press alone does not select.
    send(QEvent::MouseMove, second + QPointF(6, 6), Qt::LeftButton);
    EXPECT_EQ(templates()[0].slots[1], before);
    EXPECT_EQ(page.model().slotIndex(), 2);
    // The offset counts from the press point, not from the previous move. Slot 2 goes down by 30 /
    // box height: on a box 600 high that is 0.05, from 0.31 to 0.36. Crossing the threshold also
    // selects the slot.
    send(QEvent::MouseMove, second + QPointF(0, 30), Qt::LeftButton);
    EXPECT_EQ(page.model().slotIndex(), 1);
    EXPECT_NEAR(templates()[0].slots[1].y, before.y + 30 / box.height(), 1e-9);
    EXPECT_EQ(templates()[0].slots[1].x, before.x);
    // The drag's start is kept in the model until the release clears it; left behind, it would
    // look like a drag still going on.
    EXPECT_TRUE(page.model().dragStart());
    send(QEvent::MouseButtonRelease, second + QPointF(0, 30), Qt::NoButton);
    EXPECT_FALSE(page.model().dragStart());
}

TEST_F(FramesPage, TheHeaderBarStacksWhenItsRowDoesNotFit)
{
    setTemplates({classic(QStringLiteral("A"), 2)});
    FramesView &page = open({1100, 1300});
    EXPECT_FALSE(page.controls().headerStacked);
    // Height of the single row, kept to show that stacking makes the bar taller.
    const int rowHeight = page.controls().headerBar->height();
    page.resize(640, 1300);
    settle();
    EXPECT_TRUE(page.controls().headerStacked);
    EXPECT_GT(page.controls().headerBar->height(), rowHeight);
    EXPECT_GT(page.controls().pill->y(), page.controls().duplicate->y());
    // Widening again must undo the stacking, so the choice depends on the current width and not on
    // an earlier one.
    page.resize(1100, 1300);
    settle();
    EXPECT_FALSE(page.controls().headerStacked);
}

TEST_F(FramesPage, TheLayerCardMakesAFreshDesignAreaPerTemplateAndFollowsTheHeight)
{
    setTemplates({layered(QStringLiteral("L1")), layered(QStringLiteral("L2"))});
    FramesView &page = open();
    QWidget *first = page.designArea();
    ASSERT_TRUE(first);
    auto *design = qobject_cast<FrameCanvasEditorView *>(first);
    ASSERT_TRUE(design);
    EXPECT_EQ(design->inputs().templateID, templates()[0].id);
    EXPECT_EQ(design->inputs().paperPixels, QSize(1200, 1800));
    EXPECT_EQ(design->inputs().canvas.get(), *templates()[0].canvas);
    page.setAvailableHeight(1200);
    settle();
    EXPECT_EQ(page.designArea(), first);
    // The same widget is resized in place: 1200 - 330 = 870.
    EXPECT_EQ(first->height(), 1200 - 330);
    // Both snapshots are taken after the first design is shown and before the second is selected,
    // so a write caused by opening L2 would show up.
    const QList<FrameTemplate> before = templates();
    const int saves = store.saveCount();
    page.model().select(templates()[1].id);
    settle();
    ASSERT_TRUE(page.designArea());
    // Template ids are compared rather than pointers, because a new widget can land at the address
    // of a deleted one.
    EXPECT_NE(qobject_cast<FrameCanvasEditorView *>(page.designArea())->inputs().templateID, templates()[0].id);
    EXPECT_EQ(templates(), before);   // showing the design writes nothing
    EXPECT_EQ(store.saveCount(), saves);
}

TEST_F(FramesPage, ShowingALayeredTemplateFindsItsArtworksOpenings)
{
    // An image layer whose picture has one transparent window.
    QImage art(400, 600, QImage::Format_ARGB32);
    // Opaque everywhere except x 50 to 349 and y 100 to 299. PNG keeps the alpha channel, so the
    // window survives saving.
    art.fill(QColor(200, 120, 90));
    for (int y = 100; y < 300; ++y)
        for (int x = 50; x < 350; ++x)
            art.setPixelColor(x, y, Qt::transparent);
    const QString path = dir.filePath(QStringLiteral("art.png"));
    ASSERT_TRUE(art.save(path, "PNG"));
    FrameTemplate t = layered(QStringLiteral("Lớp"));
    // The layer covers the whole page, and 400 x 600 has the same 2:3 shape as the 1200 x 1800
    // paper. Fractions of the picture are therefore fractions of the page.
    FrameLayer image(FrameLayerKind::image, 0, 0, 1, 1);
    image.imagePath = path;
    t.canvas->layers.append(image);
    setTemplates({t});
    // The cache is shared by the whole process and may already have counted other tests, so only
    // the difference is checked.
    const int before = FrameOpeningCache::shared().analyses();
    open();
    // settle() watches the picture jobs, not other work in the global pool; without this wait the
    // analysis could still be running when it is counted.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(FrameOpeningCache::shared().analyses(), before + 1);
    const QList<FrameOpening> openings = FrameOpeningCache::shared().openingsOnPage(*t.canvas);   // kept: no new analysis
    EXPECT_EQ(FrameOpeningCache::shared().analyses(), before + 1);
    ASSERT_EQ(openings.size(), 1);
    // The window starts at row 100 of 600, about 0.167; the tolerance of 0.01 allows six rows.
    EXPECT_NEAR(openings[0].y, 100.0 / 600, 0.01);
}

} // namespace
