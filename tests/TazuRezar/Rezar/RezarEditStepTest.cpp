// The edit step: the print preview and its renders, the photo of each slot and the retake
// of one shot, the filter and frame choices, the slot placements and the action bar. Runs on
// the engine's bench (real store, fake camera, virtual time) with the real photo renderer,
// whose generation counts the renders asked of it. The PNGs go to
// <build>/screenshots/Rezar/edit-*.png.

#include "Rezar/RezarEditScreen.h"
#include "Rezar/RezarEditLook.h"
#include "GuestFlow/RezarEditing.h"
#include "GuestFlow/RezarFinishing.h"

#include "RezarScreensBench.h"
#include "support/MenuEntries.h"
#include "support/PointerInput.h"
#include "support/Screenshot.h"

#include "DesignSystem/GuestRowScroller.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "Imaging/Imaging.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace {

using Step = RezarViewModel::Step;
using namespace Qt::StringLiterals;

// A counting review half: the real placements and previews; finish() counted, and run for
// real when `realFinish` is set.
class CountingDelivery final : public RezarDelivery {
public:
    // The counters only grow and are not reset between steps, so a test compares them with the
    // number of calls it has caused since SetUp.
    int finishes = 0;
    int refreshes = 0;
    int placements = 0;
    bool realFinish = false;
    // With realFinish off the task ends right after counting, so the session stays on the edit
    // step and a test can look at the operation that was started.
    QCoro::Task<void> finish(RezarViewModel &model) override
    {
        ++finishes;
        if (realFinish)
            co_await RezarFinishing::finish(model);
    }
    void setPlacements(RezarViewModel &model) override
    {
        ++placements;
        RezarEditing::setPlacements(model);
    }
    void refreshPreview(RezarViewModel &model) override
    {
        ++refreshes;
        RezarEditing::refreshPreview(model);
    }
};

// A frame whose canvas has a text field for the event name and a QR layer. This lets the tests
// tell the canvas composer from the classic one, and a preview without a link from one with it.
FrameTemplate canvasFrame()
{
    FrameTemplate frame = FrameTemplate::defaults()[3];   // "Together", a 4-slot postcard
    frame.name = u"Bưu thiếp lớp"_s;
    FrameCanvas canvas = FrameCanvas::from(frame.slots, u"FBEFE8"_s, u"{{ten_su_kien}}"_s, u"49352F"_s);
    // The cast makes this a floating point division. A portrait postcard of 1200 by 1800 gives
    // about 0.67, where whole numbers would give 0.
    canvas.setQRPrinting(true, double(frame.effectiveWidth()) / frame.effectiveHeight(), 0.16);
    frame.canvas = canvas;
    return frame;
}

class EditStep : public RezarTest::ViewBench {
protected:
    void SetUp() override
    {
        RezarTest::ViewBench::SetUp();
        editEvent([](RezarEvent &e) {
            e.name = u"Tiệc cưới Minh Anh & Quốc Bảo"_s;
            // The order matters to the tests, which pick frames by index: 0 is The Classic with 3
            // slots, 1 is Korean 4-Cut with 4 slots, and 2 is the canvas postcard.
            QList<FrameTemplate> frames = FrameTemplate::defaults().mid(0, 2);   // two strips
            frames.append(canvasFrame());
            e.templates = frames;
            e.settings.showFrameSelector = true;
            e.settings.allowGuestBeauty = false;   // the renders stay light
        });
        buildEditView(QSize(1920, 1080));
    }
    // The bench's view, with the counting review half.
    void buildEditView(QSize size) { buildView(size, &delivery); }
    void TearDown() override
    {
        // The view holds a pointer to the delivery member. Members of this class are destroyed
        // before those of the bench, so a view left to the bench's destructor would outlive the
        // object it points to.
        view.reset();
        RezarTest::ViewBench::TearDown();
    }
    CountingDelivery delivery;
    // A photo session of `shots` shots in `frame`, on the edit step with its first render in.
    void openEditor(const FrameTemplate &frame, int shots = 4, bool waitForRender = true)
    {
        QList<QImage> photos;
        QStringList originals;
        for (int i = 0; i < shots; ++i) {
            photos << Imaging::demoPhoto(i);
            originals << u"/nowhere/original-%1.jpg"_s.arg(i + 1);
        }
        m->session().setMode(CaptureMode::photo);
        m->session().setFrame(frame);
        m->session().setPhotos(photos);
        m->session().setOriginals(originals);
        // Called on RezarEditing and not through the delivery, so opening the editor leaves the
        // placements counter at zero. The frame change test relies on that.
        RezarEditing::setPlacements(*m);
        m->setStep(Step::edit);
        ASSERT_TRUE(editor());
        if (waitForRender)
            waitForPreview();
    }
    void waitForPreview()
    {
        // Idle alone is not enough, because a renderer that has not delivered anything has no
        // images either. Both conditions together mean that a finished render is there to be
        // shown.
        ASSERT_TRUE(runUntil([&] { return !m->renderer().busy() && !m->renderer().images().isEmpty(); }, 50, 30000));
        QCoreApplication::processEvents();
    }
    // Looked up anew on each call, so a test that leaves the edit step and returns gets the screen
    // that is there now.
    RezarEditScreen *editor() const { return screen<RezarEditScreen>(); }
    quint64 renders() const { return m->renderer().generation(); }
    QString shot(const QString &name) { return Screenshot::save(view.get(), u"Rezar/edit-"_s + name); }
    FrameTemplate frameNamed(const QString &name) const
    {
        for (const FrameTemplate &f : store->enabledFrames())
            if (f.name == name)
                return f;
        return {};
    }
};

TEST_F(EditStep, ScreensInBothOrientations)
{
    for (QSize size : {QSize(1920, 1080), QSize(1080, 1920)}) {
        const QString suffix = size.width() > size.height() ? u"-landscape"_s : u"-portrait"_s;
        view->resize(size);
        // Leaving the edit step first makes openEditor() enter it afresh, with the screen already
        // at the new size.
        m->setStep(Step::welcome);
        openEditor(store->enabledFrames()[1]);   // a 4-slot strip
        EXPECT_FALSE(shot(u"strip"_s + suffix).isEmpty());
        m->session().setSelectedSlot(2);
        m->assignPhoto(0);
        EXPECT_FALSE(shot(u"strip-slot3"_s + suffix).isEmpty());

        m->setStep(Step::welcome);
        openEditor(canvasFrame());
        EXPECT_FALSE(shot(u"canvas"_s + suffix).isEmpty());

        // The working state is set by hand, with no task behind it, to get a still picture of the
        // busy action bar. It is put down again before the retake, which needs an idle screen.
        m->status().setWorking(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(editor()->actionBar()->showsWorking());
        EXPECT_FALSE(shot(u"working"_s + suffix).isEmpty());
        m->status().setWorking(false);

        m->retakeShot(1);
        // Waiting for a countdown above zero puts the picture in the middle of the retake, and not
        // on a capture screen that has yet to start counting.
        ASSERT_TRUE(runUntil([&] { return m->step() == Step::capture && m->captureRun().countdown() > 0; }, 10, 5000));
        EXPECT_FALSE(shot(u"retaking"_s + suffix).isEmpty());
        // Both conditions are needed: the step says the guest is back, and the working flag says
        // the retake task has ended. The render that follows is waited for separately.
        ASSERT_TRUE(runUntil([&] { return m->step() == Step::edit && !m->status().working(); }, 50, 30000));
        waitForPreview();
        EXPECT_FALSE(shot(u"after-retake"_s + suffix).isEmpty());
    }
}

TEST_F(EditStep, ScreenWithGuestBeautyInBothOrientations)
{
    edit([](EventSettings &s) { s.allowGuestBeauty = true; });
    for (QSize size : {QSize(1920, 1080), QSize(1080, 1920)}) {
        view->resize(size);
        m->setStep(Step::welcome);
        openEditor(canvasFrame());
        // The chosen level changes the look and so starts a second render. Without the wait below,
        // the picture would show the unretouched shots.
        m->guestBeauty().chooseLevel(RezarViewModel::BeautyLevel::medium);
        waitForPreview();
        EXPECT_TRUE(editor()->beautySection()->isVisible());
        shot(size.width() > size.height() ? u"beauty-landscape"_s : u"beauty-portrait"_s);
    }
}

// ---- Preview

TEST(EditPreviewSize, IsTheFractionOfThePrintTruncated)
{
    // The sides are 0.55 of the print with the fraction cut off. The 1181 pixel side tells
    // truncating from rounding: 649.55 must give 649, not 650.
    struct Case {
        Paper paper;
        bool landscape;
        QSize expected;
    } cases[] = {
        {Paper::postcard, false, {660, 990}},          // 1200 × 1800
        {Paper::postcard, true, {990, 660}},
        {Paper::strip, false, {330, 990}},             // 600 × 1800
        {Paper::postcard100x148, false, {649, 961}},   // 1181 × 1748: 649.55 × 961.4
        {Paper::square10x10, false, {660, 660}},
    };
    for (const Case &c : cases) {
        FrameTemplate frame = RezarTest::frameWithSlots(2);
        frame.paper = c.paper;
        frame.isLandscape = c.landscape;
        EXPECT_EQ(RezarEditing::previewSize(frame), c.expected) << c.paper.rawValue().toStdString();
        // Composed without images or placements, to show that the size depends on the paper and
        // the orientation and not on what is in the slots.
        const QImage composed = RezarEditing::composePreview(frame, {}, {}, u"Tiệc"_s);
        EXPECT_EQ(composed.size(), c.expected) << c.paper.rawValue().toStdString();
    }
}

TEST_F(EditStep, PreviewOfAFourBySixPrintIs660By990AndShownAtMost780High)
{
    FrameTemplate frame = store->enabledFrames()[0];
    frame.paper = Paper::postcard;
    // The window is made much larger than the picture, so the 780 limit is what bounds the preview
    // and not the room on the screen.
    buildEditView(QSize(2400, 2400));
    openEditor(frame);
    EXPECT_EQ(editor()->preview().image().size(), QSize(660, 990));
    // The composed image keeps its 660 by 990 pixels and only its display shrinks. At 780 high it
    // is 520 wide, still two to three. The half pixel in the limit allows for a fractional
    // rectangle.
    const QRectF shown = editor()->previewView()->pictureRect();
    EXPECT_LE(shown.height(), 780.5);
    EXPECT_NEAR(shown.width() / shown.height(), 660.0 / 990.0, 0.01);
}

TEST_F(EditStep, ClassicFramesComposeWithTheEventNameAndCanvasFramesThroughTheCanvasWithoutQR)
{
    // Classic: the composer of the print, with the event's name, at 0.55.
    openEditor(store->enabledFrames()[1]);
    // The expected picture is composed here from the same frame, images and placements, so the
    // comparison is pixel for pixel and catches a wrong name, scale or composer.
    const QImage classic = Imaging::composite(m->session().frame(), m->renderer().images(), m->session().placements(), m->event().name,
                                              0.55);
    EXPECT_EQ(editor()->preview().image(), classic);
    // An empty canvas counts as none.
    FrameTemplate empty = store->enabledFrames()[1];
    // The optional holds a value here but the canvas has nothing in it. Choosing a composer by the
    // presence of the optional alone would fail the next check.
    empty.canvas = FrameCanvas();
    m->chooseFrame(empty);
    EXPECT_EQ(editor()->preview().image(), classic);

    // Canvas with a QR layer: the canvas composer, no link.
    const FrameTemplate canvas = canvasFrame();
    m->chooseFrame(canvas);
    const QSize size = RezarEditing::previewSize(canvas);
    // The canvas composer is told its pixel size, so the size must come from previewSize() as it
    // does for the preview. The empty optional stands for the link, which does not exist before
    // the session is finished.
    const QImage layered = Imaging::compositeCanvas(canvas, *canvas.canvas, m->renderer().images(), m->session().placements(),
                                                    size.width(), size.height(), 0.55, std::nullopt, m->event().name);
    EXPECT_EQ(editor()->preview().image(), layered);
    // The counter check: with a link the same canvas gives another picture. This shows that the
    // frame does have a QR layer, and that the match above is not just a missing one.
    const QImage withCode = Imaging::compositeCanvas(canvas, *canvas.canvas, m->renderer().images(), m->session().placements(),
                                                     size.width(), size.height(), 0.55,
                                                     u"https://example.com/s/abc"_s, m->event().name);
    EXPECT_NE(editor()->preview().image(), withCode);
}

TEST_F(EditStep, BeforeTheFirstRenderTheSlotsArePlaceholders)
{
    // Passing false keeps virtual time still after the step change, so the first render is asked
    // for but has not delivered.
    openEditor(store->enabledFrames()[1], 4, false);
    EXPECT_TRUE(m->renderer().images().isEmpty());
    EXPECT_EQ(editor()->preview().image(),
              Imaging::composite(m->session().frame(), {}, m->session().placements(), m->event().name, 0.55));
    waitForPreview();
    // The same composition without images no longer matches, which proves that the finished render
    // has reached the preview.
    EXPECT_NE(editor()->preview().image(),
              Imaging::composite(m->session().frame(), {}, m->session().placements(), m->event().name, 0.55));
}

// What renders and what only recomposes. Every render is asked through refreshPreview().
TEST_F(EditStep, RendersOnlyForShotsAndLookNeverForPlacements)
{
    // Read before the editor opens, so the render caused by entering the step is part of the total
    // compared at the end.
    const quint64 before = renders();
    openEditor(store->enabledFrames()[1]);
    EXPECT_EQ(renders(), before + 1) << "entering the edit step renders once";
    const RezarEditPreview &preview = editor()->preview();

    // Each case gives the exact number of renders asked for and whether the preview is composed
    // again during the action itself. Time does not move inside a case, so a filter shows a render
    // but no new composition: that one follows when the images arrive.
    struct Case {
        const char *what;
        std::function<void()> act;
        int renders;
        bool recomposes;
    };
    // Each value here differs from a starting placement, so setting it is a real change and must
    // recompose the preview.
    Placement tuned;
    tuned.photo = 1;
    tuned.zoom = 1.8;
    tuned.rotation = 12;
    tuned.mirrored = true;
    const FrameTemplate other = store->enabledFrames()[0];
    // value() gives a default preset when the library has fewer than three. The name check below
    // then fails, and the filter cases do not run on a chip that means something else.
    const ColorPreset golden = store->library().presets.value(2);
    // The cases run in order on one session and build on each other. Slot 2 is selected first and
    // starts with shot 2, so assigning shot 3 is a change. The repeated filter click renders
    // again, while setting an equal preset on the session does not.
    const Case cases[] = {
        {"slot selection", [&] { editor()->slotChooser()->chips()[2]->click(); }, 0, false},
        {"photo assignment", [&] { editor()->photoPicker()->shotButtons()[3]->click(); }, 0, true},
        {"fine tuning", [&] {
             QList<Placement> p = m->session().placements();
             p[0] = tuned;
             m->session().setPlacements(p);
         }, 0, true},
        {"frame change", [&] { m->chooseFrame(other); }, 0, true},
        {"filter", [&] { editor()->filterSection()->chips()[2]->click(); }, 1, false},
        {"the same filter again", [&] { editor()->filterSection()->chips()[2]->click(); }, 1, false},
        {"a look set again unchanged", [&] { m->session().setPreset(m->session().preset()); }, 0, false},
        {"a new look", [&] {
             ColorPreset look = m->session().preset();
             look.exposure += 0.3;
             m->session().setPreset(look);
         }, 1, false},
    };
    ASSERT_EQ(golden.name, editor()->filterSection()->chips()[2]->text());
    for (const Case &c : cases) {
        const quint64 r = renders();
        const int composed = preview.compositions();
        c.act();
        EXPECT_EQ(renders(), r + quint64(c.renders)) << c.what;
        EXPECT_EQ(preview.compositions() > composed, c.recomposes) << c.what;
    }
    // Each render must have gone through the review half. Here that is four: entering the step,
    // two filter clicks and the changed look.
    EXPECT_EQ(renders() - before, quint64(delivery.refreshes));
}

TEST_F(EditStep, BeautyLevelsRenderWhenTheyChangeTheLookAndCountFaces)
{
    edit([](EventSettings &s) { s.allowGuestBeauty = true; });
    openEditor(store->enabledFrames()[1], 2, false);
    EXPECT_TRUE(editor()->beautySection()->isVisible());
    struct Case {
        RezarViewModel::BeautyLevel level;
        int renders;
    } cases[] = {
        {RezarViewModel::BeautyLevel::strong, 1},
        {RezarViewModel::BeautyLevel::strong, 0},   // already selected: the look stays
        {RezarViewModel::BeautyLevel::light, 1},
        {RezarViewModel::BeautyLevel::off, 1},
    };
    for (const Case &c : cases) {
        const quint64 r = renders();
        m->guestBeauty().chooseLevel(c.level);
        EXPECT_EQ(renders(), r + quint64(c.renders)) << RezarGuestBeauty::title(c.level).toStdString();
    }
    const quint64 r = renders();
    // Flips whatever state makeup is in, so the look changes whichever way the switch starts.
    m->guestBeauty().chooseMakeup(!m->guestBeauty().makeup());
    EXPECT_EQ(renders(), r + 1) << "the makeup switch";
    waitForPreview();
    // Any count from zero up will do, as the demo pictures need not contain a face. What matters
    // is that it is no longer -1, the value for faces not counted.
    EXPECT_GE(m->renderer().faceCount(), 0) << "faces are counted while guest beauty is offered";
}

TEST_F(EditStep, WithoutGuestBeautyNoSectionAndNoFaceCounting)
{
    // This waits for the render to end, so -1 means that a complete render ran without counting
    // and not that the count is still to come.
    openEditor(store->enabledFrames()[1], 2);
    EXPECT_FALSE(editor()->beautySection()->isVisible());
    EXPECT_EQ(m->renderer().faceCount(), -1);
}

TEST_F(EditStep, SlotChooserHasAChipPerSlotAndFollowsTheSelection)
{
    openEditor(RezarTest::frameWithSlots(1), 1);
    ASSERT_EQ(editor()->slotChooser()->chips().size(), 1);
    EXPECT_EQ(editor()->slotChooser()->chips()[0]->text(), u"Ô 1"_s);
    EXPECT_TRUE(editor()->slotChooser()->chips()[0]->selected());

    m->chooseFrame(store->enabledFrames()[1]);   // 4 slots
    // Fetched again after the frame change, because the chips belong to the slots of the current
    // frame.
    auto chips = editor()->slotChooser()->chips();
    ASSERT_EQ(chips.size(), 4);
    EXPECT_EQ(chips[3]->text(), u"Ô 4"_s);
    chips[2]->click();
    EXPECT_EQ(m->session().selectedSlot(), 2);
    for (int i = 0; i < chips.size(); ++i)
        EXPECT_EQ(chips[i]->selected(), i == 2);
    EXPECT_TRUE(editor()->slotTuningSection()->isVisible());
    // Slots are numbered from 0 in the session and from 1 for the guest, so selected slot 2 reads
    // as Ô 3.
    EXPECT_EQ(editor()->photoPicker()->headerText(), u"ẢNH GẮN VÀO Ô 3:"_s);
    // A slot outside the placements has no fine tuning.
    m->session().setSelectedSlot(7);
    // The frame has four placements, so index 7 points at none and there is nothing the section
    // could tune.
    EXPECT_FALSE(editor()->slotTuningSection()->isVisible());
}

TEST_F(EditStep, FrameMenuNeedsTwoEnabledFramesAndTheSelector)
{
    struct Case {
        int frames;
        bool selector;
        bool shown;
    } cases[] = {{3, true, true}, {3, false, false}, {1, true, false}, {2, true, true}};
    // The editor is opened once and the event is edited under it, so the menu must follow the
    // settings live. The last row also checks that it comes back after being hidden.
    openEditor(store->enabledFrames()[1], 2);
    for (const Case &c : cases) {
        editEvent([&](RezarEvent &e) {
            // Enables the first frames of the list and disables the others. For example, 1 leaves
            // only The Classic, and a menu with a single choice is not shown.
            for (int i = 0; i < e.templates.size(); ++i)
                e.templates[i].enabled = i < c.frames;
            e.settings.showFrameSelector = c.selector;
        });
        EXPECT_EQ(editor()->frameSection()->isVisible(), c.shown) << c.frames << " frames, selector " << c.selector;
    }
}

// ---- Photo assignment and retake of one shot

// The shot tiles are mirrored as the preview and the print are when the event mirrors.
TEST_F(EditStep, ShotTilesAreMirroredLikeThePrint)
{
    for (const bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        edit([&](EventSettings &s) { s.mirror = mirror; });
        // A shot red on its left half and blue on its right.
        QImage halves(800, 600, QImage::Format_RGB32);
        halves.fill(Qt::blue);
        // The painter is a temporary that ends with this statement, so painting is finished before
        // the image is shared among the four shots.
        QPainter(&halves).fillRect(0, 0, 400, 600, Qt::red);
        m->setStep(Step::welcome);
        m->session().setMode(CaptureMode::photo);
        m->session().setFrame(store->enabledFrames()[1]);
        m->session().setPhotos({halves, halves, halves, halves});
        m->session().setOriginals({u"/nowhere/1.jpg"_s, u"/nowhere/2.jpg"_s, u"/nowhere/3.jpg"_s, u"/nowhere/4.jpg"_s});
        RezarEditing::setPlacements(*m);
        m->setStep(Step::edit);
        ASSERT_TRUE(editor());
        QCoreApplication::processEvents();
        QAbstractButton *tile = editor()->photoPicker()->shotButtons().value(0);
        ASSERT_TRUE(tile);
        const QImage face = tile->grab().toImage();
        // Sampled at a quarter and at three quarters of the width, well away from the seam where
        // the colours meet. Red and blue are compared with each other and not with exact values,
        // so scaling or shading of the tile does not matter.
        const QColor left = face.pixelColor(face.width() / 4, face.height() / 2);
        const QColor right = face.pixelColor(face.width() * 3 / 4, face.height() / 2);
        // Without mirroring the left side is the red one. With it the two sides swap, so each
        // comparison must turn out the opposite way.
        EXPECT_EQ(left.red() > left.blue(), !mirror) << left.name().toStdString();
        EXPECT_EQ(right.blue() > right.red(), !mirror) << right.name().toStdString();
        if (mirror)
            EXPECT_FALSE(shot(u"mirrored-tiles"_s).isEmpty());
    }
}

// The filter chips and the shot tiles are guest rows like the frame gallery: with more
// looks and shots than they show at once, a drag and a turn of the vertical wheel move them.
TEST_F(EditStep, TheFilterAndShotRowsFollowADragAndTheWheel)
{
    // Edited as a copy and stored before the editor opens. The twelve extra looks differ only in
    // id and name, which is enough to make the row of chips longer than the screen.
    Library library = store->library();
    const ColorPreset look = library.presets.first();
    for (int i = 0; i < 12; ++i) {
        ColorPreset more = look;
        more.id = QUuid::createUuid();
        more.name = u"Màu thử %1"_s.arg(i + 1);
        library.presets.append(more);
    }
    store->setLibrary(library);
    // Twelve shots in a frame of four slots: the tiles follow the number of shots, so the second
    // row overflows as well.
    openEditor(store->enabledFrames()[1], 12);
    struct Row {
        const char *name;
        QAbstractScrollArea *area;
    };
    const QList<Row> rows = {
        {"filter chips", editor()->filterSection()->findChild<GuestRowScroller *>()},
        {"shot tiles", editor()->photoPicker()->findChild<GuestRowScroller *>()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.area);
        QScrollBar *bar = row.area->horizontalScrollBar();
        // The drag below covers 200 pixels. With a shorter range the bar could stop at its end,
        // and the distance would say nothing about following the pointer.
        ASSERT_GT(bar->maximum(), 200) << "more than the row shows";
        const QPoint middle = row.area->viewport()->rect().center();
        PointerInput::wheel(row.area, middle, -1);
        EXPECT_GT(bar->value(), 0) << "a turn of the vertical wheel";
        // Back to the start, so the drag is measured by itself and not on top of the distance the
        // wheel has moved.
        bar->setValue(0);
        ASSERT_TRUE(PointerInput::drag(row.area, middle, -200));
        // At least 150 of the 200 pixels dragged must arrive, which leaves 50 for the start of the
        // gesture.
        EXPECT_GE(bar->value(), 150) << "the row followed the drag";
    }
    EXPECT_FALSE(shot(u"rows-dragged"_s).isEmpty());
}

TEST_F(EditStep, ShotButtonsAssignTheSelectedSlotOnly)
{
    openEditor(store->enabledFrames()[1], 4);
    auto *picker = editor()->photoPicker();
    ASSERT_EQ(picker->shotButtons().size(), 4);
    EXPECT_EQ(picker->shotButtons()[0]->accessibleName(), u"Ảnh 1"_s);
    EXPECT_EQ(picker->retakeButtons()[0]->accessibleName(), u"Chụp lại Ảnh 1"_s);
    EXPECT_EQ(picker->headerText(), u"ẢNH GẮN VÀO Ô 1:"_s);

    // Slot 2 gets values other than the starting ones, so an assignment that resets the zoom, the
    // turn, the shift or the mirroring shows up in the comparison below.
    QList<Placement> start = m->session().placements();
    start[1].zoom = 2;
    start[1].rotation = -30;
    start[1].offsetX = 0.2;
    start[1].mirrored = true;
    m->session().setPlacements(start);
    m->session().setSelectedSlot(1);
    EXPECT_EQ(picker->headerText(), u"ẢNH GẮN VÀO Ô 2:"_s);
    // With four shots in four slots each slot starts with the shot of its own index, so selecting
    // slot 1 marks shot 1.
    EXPECT_TRUE(picker->shotSelected(1));
    picker->shotButtons()[3]->click();
    QList<Placement> expected = start;
    expected[1].photo = 3;
    EXPECT_EQ(m->session().placements(), expected) << "only the photo of slot 2 changes";
    EXPECT_TRUE(picker->shotSelected(3));
    EXPECT_FALSE(picker->shotSelected(1));
    // The shot already in the slot: nothing changes.
    picker->shotButtons()[3]->click();
    EXPECT_EQ(m->session().placements(), expected);
    // A shot may sit in several slots.
    m->session().setSelectedSlot(2);
    picker->shotButtons()[3]->click();
    EXPECT_EQ(m->session().placements()[1].photo, 3);
    EXPECT_EQ(m->session().placements()[2].photo, 3);
    // No valid slot selected: nothing.
    m->session().setSelectedSlot(-1);
    // With index -1 no slot is selected. A click must leave the placements as they are, and no
    // tile may stay marked.
    const QList<Placement> held = m->session().placements();
    picker->shotButtons()[0]->click();
    EXPECT_EQ(m->session().placements(), held);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(picker->shotSelected(i));
}

TEST_F(EditStep, RetakeRowOnlyInPhotoAndGIFSessions)
{
    openEditor(store->enabledFrames()[1], 3);
    struct Case {
        CaptureMode mode;
        bool row;
    } cases[] = {{CaptureMode::photo, true},
                 {CaptureMode::gif, true},
                 {CaptureMode::boomerang, false},
                 {CaptureMode::video, false},
                 {CaptureMode::guestbook, false}};
    // The mode changes while the editor is open. Only the retake row depends on it, and the three
    // shot tiles stay in each mode.
    for (const Case &c : cases) {
        m->session().setMode(c.mode);
        EXPECT_EQ(editor()->photoPicker()->retakeRow()->isVisible(), c.row) << c.mode.rawValue().toStdString();
        EXPECT_EQ(editor()->photoPicker()->shotButtons().size(), 3);
    }
}

TEST_F(EditStep, RetakeButtonsWaitForTheRendererAndTasksShotButtonsDoNot)
{
    openEditor(store->enabledFrames()[1], 2);
    auto *picker = editor()->photoPicker();
    auto enabled = [&](const QList<QAbstractButton *> &buttons) {
        return std::all_of(buttons.begin(), buttons.end(), [](QAbstractButton *b) { return b->isEnabled(); });
    };
    auto disabled = [&](const QList<QAbstractButton *> &buttons) {
        return std::none_of(buttons.begin(), buttons.end(), [](QAbstractButton *b) { return b->isEnabled(); });
    };
    EXPECT_TRUE(enabled(picker->retakeButtons()));
    m->refreshPreview();   // the renderer stays busy until virtual time moves
    ASSERT_TRUE(m->renderer().busy());
    EXPECT_TRUE(disabled(picker->retakeButtons()));
    EXPECT_TRUE(enabled(picker->shotButtons()));
    // Assigning a shot only changes placements, which are composed from images already rendered,
    // so it need not wait for the renderer. Slot 0 is still selected and takes shot 1.
    picker->shotButtons()[1]->click();
    EXPECT_EQ(m->session().placements()[0].photo, 1);
    waitForPreview();
    EXPECT_TRUE(enabled(picker->retakeButtons()));
    // The second reason to hold back a retake: the renderer is idle by now, so only the running
    // task disables the buttons.
    m->status().setWorking(true);
    EXPECT_TRUE(disabled(picker->retakeButtons()));
    m->status().setWorking(false);
}

TEST_F(EditStep, RetakeButtonRetakesOneShotAndComesBackRendered)
{
    openEditor(store->enabledFrames()[1], 2);   // 4 slots: shots 0, 1, 0, 1
    const QList<Placement> placements = m->session().placements();
    // A copy that shares its pixels with the shot. Holding it keeps the old image alive for the
    // comparison of keys after the retake.
    const QImage old = m->session().photos()[0];
    const quint64 before = renders();
    editor()->photoPicker()->retakeButtons()[0]->click();
    EXPECT_EQ(m->step(), Step::capture);
    EXPECT_EQ(m->captureRun().retakingIndex(), 0);
    ASSERT_TRUE(runUntil([&] { return m->step() == Step::edit && !m->status().working(); }, 50, 30000));
    EXPECT_EQ(m->captureRun().retakingIndex(), std::nullopt);
    // The key tells that the image was replaced, whatever the new picture looks like. Comparing
    // pixels would depend on what the fake camera delivers.
    EXPECT_NE(m->session().photos()[0].cacheKey(), old.cacheKey());
    EXPECT_EQ(m->session().placements(), placements) << "both slots of the shot show the new one";
    // The retake task asks for a render, and so does the edit step it returns to.
    EXPECT_EQ(renders(), before + 2);
    waitForPreview();
    EXPECT_EQ(editor()->photoPicker()->shotButtons().size(), 2);
}

TEST_F(EditStep, RetakeNeedsTheCameraOutsideSimulation)
{
    openEditor(store->enabledFrames()[1], 2);
    camera->connectedValue = false;
    // The click is accepted but no retake begins: the guest stays on the edit step and gets a
    // message. In demo mode, further down, the same button works with the camera still
    // disconnected.
    editor()->photoPicker()->retakeButtons()[1]->click();
    EXPECT_EQ(m->step(), Step::edit);
    EXPECT_EQ(m->status().message(), u"Chưa kết nối camera. Nhờ nhân viên hỗ trợ giúp bạn nhé."_s);
    // Cleared so that the second attempt does not start with the message of the first.
    m->status().setMessage({});
    store->setDemo(true);
    editor()->photoPicker()->retakeButtons()[1]->click();
    EXPECT_EQ(m->step(), Step::capture);
    EXPECT_EQ(m->captureRun().retakingIndex(), 1);
    // Cancelling a retake leads back to the edit step. The wait after it lets the task end before
    // the test does.
    m->status().cancelOperation();
    ASSERT_TRUE(runUntil([&] { return m->step() == Step::edit && !m->status().working(); }, 50, 30000));
}

// ---- Placements, filters, frame change and the action bar

TEST_F(EditStep, SetPlacementsGivesEverySlotOfTheTemplateItsStartingPlacement)
{
    // Slots take the shots in turn and start over when there are more slots than shots: with 2
    // shots, slot 2 gets shot 0 again. With no shots the index is 0 for each slot, and with no
    // slots the list is empty.
    struct Case {
        int slots;
        int shots;
        QList<int> photos;
    } cases[] = {
        {4, 2, {0, 1, 0, 1}},
        {2, 4, {0, 1}},
        {3, 0, {0, 0, 0}},
        {1, 1, {0}},
        {0, 3, {}},
    };
    for (const Case &c : cases) {
        m->session().setFrame(RezarTest::frameWithSlots(c.slots));
        QList<QImage> photos;
        // Tiny blank images, as only their number enters into the placements.
        for (int i = 0; i < c.shots; ++i)
            photos << QImage(8, 8, QImage::Format_RGB32);
        m->session().setPhotos(photos);
        // Leftovers on purpose: five placements, one of them zoomed, and a selected slot that most
        // of these frames do not have. The call must replace the whole list and select slot 0, not
        // patch what it finds.
        QList<Placement> tuned(5, Placement{});
        tuned[0].zoom = 3;
        m->session().setPlacements(tuned);
        m->session().setSelectedSlot(3);
        RezarEditing::setPlacements(*m);
        QList<Placement> expected;
        // The shot index, then zoom 1, no turn or shift, and no mirroring.
        for (int photo : c.photos)
            expected << Placement{photo, 1, 0, 0, 0, false};
        EXPECT_EQ(m->session().placements(), expected) << c.slots << " slots, " << c.shots << " shots";
        EXPECT_EQ(m->session().selectedSlot(), 0);
    }
}

TEST_F(EditStep, ACanvasFrameGetsAPlacementPerTemplateSlotNotPerPhotoLayer)
{
    FrameTemplate frame = RezarTest::frameWithSlots(2);
    QList<PhotoSlot> layers = RezarTest::frameWithSlots(5).slots;
    frame.canvas = FrameCanvas::from(layers, u"FFFFFF"_s, QString(), u"000000"_s);
    // Makes sure the two counts really differ, with 2 slots in the template and 5 in the canvas.
    // Otherwise the check on placements could not tell which one was used.
    ASSERT_EQ(frame.effectiveSlots().size(), 5);
    m->session().setFrame(frame);
    m->session().setPhotos({Imaging::demoPhoto(0), Imaging::demoPhoto(1), Imaging::demoPhoto(2)});
    RezarEditing::setPlacements(*m);
    EXPECT_EQ(m->session().placements().size(), 2);
    // The layers beyond the placements still draw (the composer's own placement).
    const QImage preview = RezarEditing::composePreview(frame, m->session().photos(), m->session().placements(), QString());
    EXPECT_EQ(preview.size(), RezarEditing::previewSize(frame));
}

TEST_F(EditStep, FilterChipsKeepTheGuestsBeautyUnlessThePresetHasItsOwn)
{
    edit([](EventSettings &s) { s.allowGuestBeauty = true; });
    Library library = store->library();
    ASSERT_GE(library.presets.size(), 3);
    // Preset 1 is left without beauty and preset 2 gets its own, one for each path a filter click
    // can take: keep the guest's beauty, or build it again from the preset.
    library.presets[1].beauty.reset();
    BeautySettings own = BeautySettings::natural();
    own.smoothing = 0.9;
    own.enabled = true;
    library.presets[2].beauty = own;
    store->setLibrary(library);
    openEditor(store->enabledFrames()[1], 2, false);
    m->guestBeauty().chooseLevel(RezarViewModel::BeautyLevel::strong);
    // Taken after the level is chosen and before a chip is clicked, so it holds what the guest had
    // when the first filter came.
    const std::optional<BeautySettings> guest = m->session().preset().beauty;
    ASSERT_TRUE(guest);

    auto chips = editor()->filterSection()->chips();
    ASSERT_EQ(chips.size(), library.presets.size());
    chips[1]->click();
    EXPECT_EQ(m->session().preset().id, library.presets[1].id);
    EXPECT_EQ(m->session().preset().name, library.presets[1].name);
    EXPECT_EQ(m->session().preset().beauty, guest) << "a preset without beauty keeps the session's";
    EXPECT_EQ(m->guestBeauty().level(), RezarViewModel::BeautyLevel::strong) << "the level survives a filter";
    EXPECT_TRUE(chips[1]->selected());
    EXPECT_FALSE(chips[0]->selected());

    chips[2]->click();
    EXPECT_EQ(m->session().preset().id, library.presets[2].id);
    // The base is the preset's own beauty in its activated form, while the level the guest chose
    // stays and is applied on top of it.
    EXPECT_EQ(m->guestBeauty().base(), own.activated()) << "the beauty base is made again from the preset";
    EXPECT_EQ(m->guestBeauty().level(), RezarViewModel::BeautyLevel::strong);
    // The beauty is taken over from the session, so this comparison covers the remaining fields,
    // which must come from the preset unchanged.
    ColorPreset expected = library.presets[2];
    expected.beauty = m->session().preset().beauty;   // the guest's level applied to the preset's own
    EXPECT_EQ(m->session().preset(), expected);
    EXPECT_TRUE(chips[2]->selected());
}

// Frame names with "&" read as typed in the frame menu, and choosing one still works.
TEST_F(EditStep, FrameNamesWithAnAmpersandReadAsTypedInTheFrameMenu)
{
    // Qt menus read a single ampersand as the mark of a shortcut letter. The names cover one in
    // the middle, a typed pair that must stay a pair, and one at the end with no letter after it.
    const QStringList names{u"Minh & Lan"_s, u"A && B"_s, u"Tiệc &"_s};
    editEvent([&](RezarEvent &e) {
        for (qsizetype i = 0; i < names.size(); ++i)
            e.templates[i].name = names[i];
    });
    openEditor(store->enabledFrames()[1]);
    QMenu *menu = editor()->frameSection()->menu();
    ASSERT_TRUE(QAccessible::queryAccessibleInterface(menu));
    EXPECT_EQ(MenuEntries::shownNames(menu), names);
    // No entry may have gained a shortcut letter from an ampersand that belongs to its name.
    EXPECT_EQ(MenuEntries::withShortcut(menu), QStringList());
    menu->actions()[0]->trigger();
    EXPECT_EQ(m->session().frame().name, names[0]);
}

TEST_F(EditStep, ChangingTheFrameResetsEverySlot)
{
    openEditor(store->enabledFrames()[1], 4);
    auto *frames = editor()->frameSection();
    EXPECT_EQ(frames->title(), u"Đổi khung ảnh (Hiện tại: Korean 4-Cut)"_s);
    QMenu *menu = frames->menu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), u"The Classic"_s);
    EXPECT_EQ(menu->actions()[2]->text(), u"Bưu thiếp lớp"_s);

    // Slot 2 is tuned in each respect and selected, so anything the frame change fails to reset is
    // visible afterwards.
    QList<Placement> tuned = m->session().placements();
    tuned[2].zoom = 2.5;
    tuned[2].rotation = 40;
    tuned[2].offsetY = -0.3;
    tuned[2].mirrored = true;
    tuned[2].photo = 0;
    m->session().setPlacements(tuned);
    m->session().setSelectedSlot(2);
    // The starting placements for four shots in four slots, with shot i in slot i.
    const QList<Placement> fresh = [&] {
        QList<Placement> p;
        for (int i = 0; i < 4; ++i)
            p << Placement{i, 1, 0, 0, 0, false};
        return p;
    }();

    menu->actions()[0]->trigger();   // 3 slots
    EXPECT_EQ(m->session().frame().name, u"The Classic"_s);
    EXPECT_EQ(m->session().placements().size(), 3);
    EXPECT_EQ(m->session().selectedSlot(), 0);
    EXPECT_EQ(frames->title(), u"Đổi khung ảnh (Hiện tại: The Classic)"_s);
    EXPECT_EQ(editor()->slotChooser()->chips().size(), 3);

    // The menu is asked for again instead of using the earlier pointer, since the frame change may
    // have rebuilt it.
    frames->menu()->actions()[1]->trigger();   // back
    // Going back to the first frame does not bring the tuning back: the slots start afresh there
    // too.
    EXPECT_EQ(m->session().placements(), fresh);
    EXPECT_EQ(delivery.placements, 2);   // each change through the review half
}

TEST_F(EditStep, FinishWaitsForTheRendererAndStartsFinishOnce)
{
    openEditor(store->enabledFrames()[1], 2);
    auto *bar = editor()->actionBar();
    EXPECT_TRUE(bar->finishButton()->isEnabled());
    EXPECT_FALSE(bar->showsWorking());
    EXPECT_EQ(bar->finishButton()->label().text, u"HOÀN TẤT & IN ẢNH"_s);

    m->refreshPreview();
    ASSERT_TRUE(m->renderer().busy());
    EXPECT_FALSE(bar->finishButton()->isEnabled());
    EXPECT_TRUE(bar->showsWorking());
    EXPECT_EQ(bar->finishButton()->label().text, u"Đang xử lý…"_s);
    EXPECT_TRUE(bar->retakeButton()->isEnabled());
    // Called on the model because a click on the disabled button would do nothing. The model must
    // refuse by itself while the renderer is busy.
    m->finishFromEditor();
    EXPECT_EQ(delivery.finishes, 0);
    waitForPreview();
    EXPECT_TRUE(bar->finishButton()->isEnabled());

    // The renderer is idle now, so the working status alone blocks finishing. Retaking everything
    // stays possible in both cases.
    m->status().setWorking(true);
    EXPECT_FALSE(bar->finishButton()->isEnabled());
    EXPECT_TRUE(bar->showsWorking());
    EXPECT_TRUE(bar->retakeButton()->isEnabled());
    m->status().setWorking(false);

    // The finish task replaces the ended task's handle without cancelling it.
    m->retakeShot(5);   // ignored: no such shot
    // Stands for an earlier retake whose handle is still held. Its token is kept so that the last
    // check can see whether finishing cancelled it.
    const auto previous = m->status().startOperation(u"retake"_s);
    bar->finishButton()->click();
    EXPECT_EQ(delivery.finishes, 1);
    ASSERT_TRUE(m->status().operation());
    EXPECT_EQ(m->status().operation()->kind, u"finish"_s);
    EXPECT_FALSE(previous.token.isCancelled());
}

TEST_F(EditStep, FinishButtonFinishesTheSessionAndRetakeAllStartsOver)
{
    // Set before the click so that the real finishing runs and carries the session on to the done
    // step. Otherwise the wait below would run out.
    delivery.realFinish = true;
    openEditor(store->enabledFrames()[1], 2);
    editor()->actionBar()->finishButton()->click();
    ASSERT_TRUE(runUntil([&] { return m->step() == Step::done; }, 50, 30000));
    ASSERT_TRUE(m->session().result());
    EXPECT_EQ(m->session().result()->paper, store->enabledFrames()[1].paper);

    // The second half needs a new session, as the first one has ended with a result.
    m->reset();
    openEditor(store->enabledFrames()[1], 2);
    editor()->actionBar()->retakeButton()->click();
    EXPECT_EQ(m->step(), Step::capture);
    // Retaking everything drops the shots at once, before a new one is taken.
    EXPECT_TRUE(m->session().photos().isEmpty());
    // The capture run has started by now. It is cancelled and given time to end, so that no task
    // is still using the model when the view is torn down.
    m->status().cancelOperation();
    settle(30);
}

} // namespace
