// The Colours page's widgets: the comparison view, the slider probe, the inspector's
// controls, the preview pane on the real renderer and on the simulated webcam, and the
// screenshots of its states.

#include "Studio/BeautyPreview.h"
#include "Studio/BeautySliderProof.h"
#include "Studio/CreativeViewsColorsView.h"

#include "CameraViews/CameraPreview.h"
#include "Camera/CameraService.h"
#include "Camera/SimulatedWebcamBackend.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignDisclosure.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "Render/PhotoRenderer.h"
#include "Render/RealtimeLivePreview.h"
#include "Store/RezarStore.h"
#include "support/MenuEntries.h"
#include "support/AwaitTask.h"
#include "support/Screenshot.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include "support/TestMedia.h"

#include <gtest/gtest.h>

namespace {

// The still preview test compares the cache keys of two calls, so the fixture has to hand out the
// same shared image each time and not a fresh copy.
QImage astronaut() { return TestMedia::faceFixture(); }
QImage faces(int count) { return TestMedia::facesSideBySide(count); }

// How opaque `widget` is drawn: the product of the opacity effects on it and its ancestors.
qreal drawnOpacity(const QWidget *widget)
{
    qreal opacity = 1;
    // Qt draws a child through the effects of its ancestors, so the factors multiply. A row with
    // its own 0.45 effect inside a panel at 0.45 gives 0.2025.
    for (; widget; widget = widget->parentWidget())
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect()))
            opacity *= effect->opacity();
    return opacity;
}

// Searches the descendants of `root`, not `root` itself, and returns null when none matches. A row
// and the slider inside it can share a name, as "lipGloss" does, so `T` and the chosen root decide
// which of the two comes back.
template<class T>
T *childNamed(QWidget *root, const QString &name)
{
    for (T *child : root->findChildren<T *>())
        if (child->objectName() == name)
            return child;
    return nullptr;
}

// The title has to match in full, accents included. Null means no such button, so callers assert
// the result before using it.
StyledButton *buttonTitled(QWidget *root, const QString &text)
{
    for (StyledButton *button : root->findChildren<StyledButton *>())
        if (button->label().text == text)
            return button;
    return nullptr;
}

// A PNG file whose header declares `width` × `height` (no pixel data follows).
void writePngHeader(const QString &path, quint32 width, quint32 height)
{
    // The chunk's checksum covers its type and its data but not its length, so those two are
    // gathered here first and the length is written separately below.
    QByteArray ihdr("IHDR");
    char body[13] = {};
    // PNG stores its numbers with the high byte first: 12000 becomes 00 00 2E E0. The width fills
    // bytes 0 to 3 and the height bytes 4 to 7.
    qToBigEndian(width, body);
    qToBigEndian(height, body + 4);
    body[8] = 8; // bit depth
    body[9] = 2; // RGB
    // The explicit 13 is needed because the body contains zero bytes, where an append of a plain C
    // string would stop.
    ihdr.append(body, 13);
    quint32 crc = 0xFFFFFFFFu;
    // The PNG checksum, CRC-32, worked out bit by bit. The cast to `quint8` keeps bytes above 0x7F
    // from being sign-extended into the upper bits. `0u - (crc & 1u)` is all ones when the low bit
    // is set and zero otherwise, so the polynomial is applied just for set bits.
    for (const char c : ihdr) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    // The finished file is 33 bytes: 8 of signature, 4 of length, 17 of type and data, and 4 of
    // checksum.
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    char length[4];
    qToBigEndian(quint32(13), length);
    file.append(length, 4).append(ihdr);
    char crcBytes[4];
    qToBigEndian(crc, crcBytes);
    file.append(crcBytes, 4);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
}

class ColorsPage : public ::testing::Test {
protected:
    // Declared before the store and the view, so the folder is removed after both are gone.
    QTemporaryDir dir;
    // What the store's image chooser answers. An empty value stands for a cancelled choice.
    std::optional<QString> nextPick;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<ColorsView> view;

    void SetUp() override
    {
        StoreServices services;
        // The lambda reads `nextPick` when the chooser runs, so a test can set or clear the answer
        // long after SetUp.
        services.chooseImageFile = [this] { return nextPick; };
        store = std::make_unique<RezarStore>(dir.path(), false, false, std::move(services),
                                             QStringList{QStringLiteral("colors-view-test")});
    }
    void TearDown() override
    {
        // The page's background work ends before the page, and its cancelled waits resume,
        // so nothing is left suspended when the process ends.
        settleFaces();
        // The result is ignored: a render that outlasts 30 seconds does not fail the test here,
        // and the page is still destroyed.
        if (view)
            waitUntil([&] { return !view->pane()->renderer().busy(); }, 30000);
        view.reset();
        // The condition is never true, so this lasts the full 250 ms. That is the time the
        // cancelled waits get to resume after the page is gone.
        waitUntil([] { return false; }, 250);
    }
    // Tests call this themselves, so that they can prepare the store or connect the camera before
    // the page is built. The height goes both to the page, which sizes its inspector by it, and to
    // the window.
    void open(CameraService *camera = nullptr, bool probe = false, int height = 900)
    {
        view = std::make_unique<ColorsView>(*store, camera, height, probe);
        view->resize(1360, height);
        view->show();
        QCoreApplication::processEvents();
    }
    ColorsViewModel &model() { return view->model(); }
    // Does nothing without a page, because TearDown also calls it after a test that has already
    // destroyed its view. An ASSERT inside a helper leaves just the helper, so the test itself
    // goes on after a timeout.
    void settleFaces()
    {
        if (view)
            ASSERT_TRUE(waitUntil([&] { return !model().countingFaces(); }, 30000));
    }
    // Needs an open page. The pass of the event loop after the wait lets the widgets take up the
    // finished result before a test looks at them.
    void settleRender()
    {
        ASSERT_TRUE(waitUntil([&] { return !view->pane()->renderer().busy(); }, 30000));
        QCoreApplication::processEvents();
    }
    void shot(const QString &name)
    {
        // Pending layout and repaint events run first, so the picture shows the state the test has
        // just set.
        QCoreApplication::processEvents();
        Screenshot::save(view.get(), QStringLiteral("Studio/colors-") + name);
    }
};

// ---------------------------------------------------------------------------------------
// Comparison view

TEST(BeautyPreviewView, BoundedLimitsThePanToTheOverhang)
{
    // The picture is first fitted to the area and then zoomed, and each axis may move by half of
    // what sticks out. 1600 × 800 fits as 800 × 400. At zoom 2 it is 1600 × 800 again, so the
    // limits are (1600 − 800) / 2 = 400 and (800 − 400) / 2 = 200. At zoom 4 the horizontal limit
    // is (3200 − 800) / 2 = 1200.
    const QSizeF area(800, 400);
    const QSizeF sameAspect(1600, 800);
    const struct {
        double zoom;
        QPointF offset;
        QPointF expected;
    } cases[] = {{1, {300, -200}, {0, 0}},        {2, {100, 50}, {100, 50}},   {2, {900, 900}, {400, 200}},
                 {2, {-900, -900}, {-400, -200}}, {4, {5000, 0}, {1200, 0}}};
    for (const auto &c : cases)
        EXPECT_EQ(BeautyPreview::bounded(c.offset, area, sameAspect, c.zoom), c.expected) << c.zoom;
    // A tall picture in a wide area: at zoom 2 it overhangs only vertically.
    EXPECT_EQ(BeautyPreview::bounded({300, 300}, area, QSizeF(400, 800), 2), QPointF(0, 200));
    // An empty picture never divides by zero.
    EXPECT_EQ(BeautyPreview::bounded({5, 5}, area, QSizeF(0, 0), 2), QPointF(0, 0));
}

TEST(BeautyPreviewView, DragsZoomSplitAndDoubleClick)
{
    BeautyPreview preview;
    preview.resize(800, 560);
    const QImage picture = astronaut().scaled(820, 410); // the area's aspect at 800 wide is close
    preview.setImages(picture, picture);
    preview.show();
    QCoreApplication::processEvents();
    QWidget *area = preview.imageArea();
    ASSERT_EQ(area->height(), BeautyPreview::areaHeight);
    EXPECT_EQ(preview.splitLabel(), QStringLiteral("50%"));
    EXPECT_FALSE(preview.splitSlider()->isVisible());
    EXPECT_EQ(preview.label(), QStringLiteral("Đã chỉnh"));

    // At zoom 1 a drag moves nothing.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(400, 200));
    QTest::mouseMove(area, QPoint(500, 260));
    EXPECT_EQ(preview.drag(), QPointF());
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(500, 260));
    EXPECT_EQ(preview.offset(), QPointF());

    // At zoom 2 it pans, up to the limit, also after the drag ends.
    preview.setZoom(2);
    // Taken after `setZoom(2)`, because the limit depends on the current zoom. Asking for a
    // million points each way returns the largest pan allowed, so the test need not repeat the
    // fitting arithmetic.
    const QPointF limit = preview.bounded({1e6, 1e6}, QSizeF(area->size()));
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(400, 200));
    // The pointer has moved by (5, 3), a distance of about 5.8.
    QTest::mouseMove(area, QPoint(405, 203)); // under 10 points: not a drag yet
    EXPECT_EQ(preview.drag(), QPointF());
    QTest::mouseMove(area, QPoint(460, 230));
    // Once the threshold is passed, the drag counts from the point of the press: 460 − 400 and 230
    // − 200. The first 10 points are not taken off.
    EXPECT_EQ(preview.drag(), QPointF(60, 30));
    QTest::mouseMove(area, QPoint(1400, 1200));
    // The pointer ends far outside the widget, 1000 points away on both axes. The release turns
    // the running drag into the stored offset, cut to the limit, and the drag goes back to zero.
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(1400, 1200));
    EXPECT_EQ(preview.offset(), limit);
    EXPECT_EQ(preview.drag(), QPointF());

    // Zooming re-centres.
    preview.setZoom(2.5);
    // The offset was at the limit for zoom 2, so a zero here can come only from the change of
    // zoom.
    EXPECT_EQ(preview.offset(), QPointF());

    // A double click resets zoom and pan but not the comparison.
    preview.setCompare(true);
    preview.setSplit(0.3);
    preview.setZoom(3);
    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(preview.zoom(), 1);
    EXPECT_EQ(preview.offset(), QPointF());
    EXPECT_TRUE(preview.compare());
    EXPECT_EQ(preview.split(), 0.3);
    EXPECT_TRUE(preview.splitSlider()->isVisible());
    EXPECT_EQ(preview.label(), QStringLiteral("Gốc  /  Đã chỉnh"));

    // The original alone: the toggle is disabled, the split slider hidden.
    preview.setShowOriginal(true);
    // The comparison set above is still on. Showing the original takes precedence over it, which
    // is why the split slider hides although `compare` was never switched off.
    EXPECT_FALSE(preview.compareToggle()->isEnabled());
    EXPECT_FALSE(preview.splitSlider()->isVisible());
    EXPECT_EQ(preview.label(), QStringLiteral("Ảnh gốc"));
}

TEST(BeautyPreviewView, SplitAtTheEndsShowsOnePicture)
{
    BeautyPreview preview;
    preview.resize(600, 560);
    // Two flat colours make it plain which picture a sampled pixel comes from.
    QImage red(600, 410, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(600, 410, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    preview.setImages(red, blue); // original red, processed blue
    preview.setCompare(true);
    preview.show();
    // The split is the share of the width, from the left, that shows the original. At 0.5 the
    // border lies at x = 300, so the sample at 100 is red and the one at 500 is blue.
    for (const auto &[split, left, right] : {std::tuple{0.0, Qt::blue, Qt::blue}, std::tuple{1.0, Qt::red, Qt::red},
                                             std::tuple{0.5, Qt::red, Qt::blue}}) {
        preview.setSplit(split);
        const QImage grabbed = Screenshot::grab(preview.imageArea()).convertToFormat(QImage::Format_RGB32);
        // The grabbed image may have more pixels than the widget has points. On a display with a
        // scale of 2 it is 1200 wide, the ratio is 2, and the sample points move to 200 and 1000.
        const qreal ratio = grabbed.width() / 600.0;
        const QColor l = grabbed.pixelColor(int(100 * ratio), int(300 * ratio));
        const QColor r = grabbed.pixelColor(int(500 * ratio), int(300 * ratio));
        // Only the stronger channel is compared, so small shifts of colour from scaling or
        // conversion do not matter.
        EXPECT_EQ(l.red() > l.blue(), QColor(left) == QColor(Qt::red)) << split;
        EXPECT_EQ(r.red() > r.blue(), QColor(right) == QColor(Qt::red)) << split;
    }
}

// ---------------------------------------------------------------------------------------
// Slider probe

TEST(SliderProbe, OnlyTheExactWholeSwitchTurnsItOn)
{
    // The switch counts as a whole argument, in its exact case and at any position. A value after
    // "=", a prefix or other capitals leave the probe off.
    const struct {
        std::initializer_list<const char *> arguments;
        bool active;
    } cases[] = {{{"booth"}, false},
                 {{"booth", "--beauty-interactive"}, true},
                 {{"booth", "--beauty-interactive=1"}, false},
                 {{"booth", "--Beauty-Interactive"}, false},
                 {{"booth", "--BEAUTY-INTERACTIVE"}, false},
                 {{"booth", "x--beauty-interactive"}, false},
                 {{"booth", "--data-dir", "/tmp", "--beauty-interactive"}, true}};
    for (const auto &c : cases) {
        QStringList arguments;
        for (const char *a : c.arguments)
            arguments << QString::fromUtf8(a);
        EXPECT_EQ(BeautySliderProof::isActive(arguments), c.active) << arguments.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_FALSE(BeautySliderProof::isActive()); // this test program was not given it
}

TEST_F(ColorsPage, WithoutTheSwitchTheSlidersPublishNothing)
{
    open();
    // The registry is shared by the whole process, so it is empty here only if pages opened
    // earlier with the probe took their entries back when they were destroyed.
    EXPECT_TRUE(BeautySliderRegistry::shared().samples().isEmpty());
}

// The registry also holds the colour sliders under ids that start with "color:". They are left
// out, and the rest is sorted so that it can be compared with `idsOf` whatever the order.
QStringList beautyEntries()
{
    QStringList ids;
    for (const QString &id : BeautySliderRegistry::shared().samples().keys())
        if (!id.startsWith(QStringLiteral("color:")))
            ids << id;
    ids.sort();
    return ids;
}

// The entries expected while `group` is open: one for each of its features, plus the intensity
// slider, which is published with every group tested here.
QStringList idsOf(BeautyFeature::Group group)
{
    QStringList ids{QStringLiteral("intensity")};
    for (const BeautyFeature f : group.features())
        ids << f.rawValue();
    ids.sort();
    return ids;
}

TEST_F(ColorsPage, ProbedSlidersPublishTheirFramesAndValues)
{
    open(nullptr, true);
    model().reset(); // beauty off: the sliders are disabled and still publish
    QCoreApplication::processEvents();
    EXPECT_EQ(beautyEntries(), idsOf(BeautyFeature::Group::skin));
    EXPECT_FALSE(view->groupPanel()->isEnabled() && model().beautyOn());

    model().setBeautyGroup(BeautyFeature::Group::eyes);
    QCoreApplication::processEvents();
    EXPECT_EQ(beautyEntries(), idsOf(BeautyFeature::Group::eyes));
    // The intensity slider and the ten features of the eyes group.
    EXPECT_EQ(beautyEntries().size(), 11);

    // The colour group's sliders publish once it is open.
    model().setColorExpanded(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(BeautySliderRegistry::shared().samples().contains(QStringLiteral("color:Phơi sáng")));
    // This count takes in the entries with the "color:" prefix: nine sliders on top of the eleven
    // from the eyes group.
    EXPECT_EQ(BeautySliderRegistry::shared().samples().size(), 11 + 9);

    // A new intensity changes only its own entry.
    model().setBeautyOn(true);
    QCoreApplication::processEvents();
    // The snapshot is taken after the switch to beauty on has been processed, so the only
    // difference left to find is the new intensity. The spy starts after it for the same reason.
    const QMap<QString, BeautySliderSample> before = BeautySliderRegistry::shared().samples();
    QSignalSpy changes(&BeautySliderRegistry::shared(), &BeautySliderRegistry::changed);
    model().setIntensity(0.4);
    QCoreApplication::processEvents();
    const QMap<QString, BeautySliderSample> after = BeautySliderRegistry::shared().samples();
    // Fatal on purpose: reading a missing id from a const QMap returns a default sample, which
    // would make the comparisons below hard to understand.
    ASSERT_EQ(after.keys(), before.keys());
    for (const QString &id : after.keys()) {
        if (id == QStringLiteral("intensity")) {
            EXPECT_EQ(after[id].value, 0.4);
            EXPECT_EQ(after[id].frame, before[id].frame);
        } else {
            EXPECT_EQ(after[id], before[id]) << id.toStdString();
        }
    }
    // At least one signal is asked for and not an exact number, so the registry is free to report
    // a change in one step or in several.
    EXPECT_GE(changes.count(), 1);
    // The frames are in window coordinates: inside the page's window.
    EXPECT_TRUE(QRectF(view->rect()).intersects(after[QStringLiteral("intensity")].frame));

    // Destroying the page has to withdraw its entries at once, as no events are processed before
    // the check.
    view.reset();
    EXPECT_TRUE(BeautySliderRegistry::shared().samples().isEmpty());
}

// ---------------------------------------------------------------------------------------
// Inspector

TEST_F(ColorsPage, OpensOnTheEventsPresetAndFollowsTheHeight)
{
    open(nullptr, false, 600);
    // The draft still equals the event's preset, so there is nothing to save, and the tooltip
    // gives that as the reason.
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_EQ(view->saveButton()->toolTip(), QStringLiteral("Preset đang được áp dụng"));
    EXPECT_FALSE(view->deleteButton()->isHidden());
    EXPECT_EQ(view->appliedLabel()->text(), QStringLiteral("Đang áp dụng: ") + store->preset().name);
    // Both heights checked in this test fit 65% of the available height less 125: 600 gives 390 −
    // 125 = 265, and 1000 gives 650 − 125 = 525.
    EXPECT_EQ(view->inspectorScroll()->height(), 390 - 125);
    EXPECT_FALSE(view->stylesGroup()->isExpanded());
    QWidget *before = view.get();
    view->setAvailableHeight(1000);
    EXPECT_EQ(view->inspectorScroll()->height(), 650 - 125);
    EXPECT_EQ(view.get(), before);
}

// Preset names with "&" read as typed in the preset menu, and loading one still works.
TEST_F(ColorsPage, PresetNamesWithAnAmpersandReadAsTypedInThePresetMenu)
{
    // Qt menus read a single "&" as the mark of a shortcut letter and "&&" as one plain ampersand.
    // The names cover a single one, a doubled one and one at the end, each of which would show
    // differently if passed on unescaped.
    const QStringList names{QStringLiteral("Ấm & mềm"), QStringLiteral("A && B"), QStringLiteral("Tiệc &")};
    Library library = store->library();
    for (const QString &name : names) {
        ColorPreset preset = library.presets.first();
        // The copy needs an id of its own, or it would share that of the preset it was made from.
        preset.id = QUuid::createUuid();
        preset.name = name;
        library.presets.append(preset);
    }
    store->setLibrary(std::move(library));
    open();
    QMenu *menu = view->presetMenuButton()->menu();
    ASSERT_TRUE(menu);
    // Emitted by hand, this runs whatever is connected to it without opening the menu on the
    // screen.
    Q_EMIT menu->aboutToShow();
    ASSERT_TRUE(QAccessible::queryAccessibleInterface(menu));
    const QStringList shown = MenuEntries::shownNames(menu);
    // The added presets were appended to the library, so they are the last three entries. Whatever
    // the menu lists before them is not checked.
    EXPECT_EQ(shown.mid(shown.size() - names.size()), names);
    EXPECT_EQ(MenuEntries::withShortcut(menu), QStringList());
    // The last entry is "Tiệc &". The draft must receive the name as stored, not the escaped text
    // of the menu entry.
    menu->actions().last()->trigger();
    EXPECT_EQ(model().draft().name, names.last());
}

TEST_F(ColorsPage, EditingSavingAndResetThroughTheControls)
{
    open();
    model().setColorExpanded(true);
    QCoreApplication::processEvents();
    // The slider is looked up after the colour group has been opened and events have run.
    auto *exposure = childNamed<StudioSlider>(view.get(), QStringLiteral("color:Phơi sáng"));
    ASSERT_TRUE(exposure);
    exposure->setFocus();
    // End moves the slider to its maximum, which for exposure is 2. The edit goes through the
    // keyboard handling and not through a setter.
    QTest::keyClick(exposure, Qt::Key_End);
    EXPECT_EQ(model().draft().exposure, 2);
    EXPECT_TRUE(view->saveButton()->isEnabled());
    view->saveButton()->click();
    // Saving makes the draft and the event's preset equal again, so the button turns itself off.
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_EQ(store->preset().exposure, 2);
    EXPECT_EQ(store->notice(), QStringLiteral("Đã áp dụng preset ") + store->preset().name +
                                   QStringLiteral(" cho ảnh của sự kiện."));

    view->resetButton()->click();
    // The reset draft differs from the preset just saved with exposure 2, so it can be saved
    // again. It is no longer a stored preset either, and the delete button disappears.
    EXPECT_TRUE(view->saveButton()->isEnabled());
    EXPECT_TRUE(view->deleteButton()->isHidden());
    auto *effect = childNamed<StudioPicker>(view.get(), QStringLiteral("effect"));
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->currentText(), QStringLiteral("Không"));
    // The index is set first, so the picker already holds the third entry when the signal is sent.
    effect->setCurrentIndex(2);
    Q_EMIT effect->activated(2); // what a choice in the list does
    EXPECT_EQ(model().draft().effect, QStringLiteral("CIPhotoEffectInstant"));
}

TEST_F(ColorsPage, BeautyOffDimsThePanelAndARowOffIsDimmedTwice)
{
    open();
    model().reset();
    model().setFeatureEnabled(BeautyFeature::blemish, false);
    QCoreApplication::processEvents();
    // The tabs stay usable while beauty is off, so the groups can still be looked through. The
    // panel below them is what gets dimmed.
    EXPECT_TRUE(view->groupTabs()->isEnabled());
    QWidget *smoothing = childNamed<QWidget>(view->groupPanel(), QStringLiteral("smoothing"));
    QWidget *blemish = childNamed<QWidget>(view->groupPanel(), QStringLiteral("blemish"));
    ASSERT_TRUE(smoothing && blemish);
    // Both rows get 0.45 from the panel. The blemish row, switched off itself, adds its own 0.45
    // and ends at 0.2025.
    EXPECT_DOUBLE_EQ(drawnOpacity(smoothing), 0.45);
    EXPECT_DOUBLE_EQ(drawnOpacity(blemish), 0.45 * 0.45);
    EXPECT_FALSE(view->stylesGroup()->isEnabled());
    model().setBeautyOn(true);
    // No events are processed in between, so `setBeautyOn` itself has to update the opacity before
    // it returns.
    EXPECT_DOUBLE_EQ(drawnOpacity(smoothing), 1.0);
    EXPECT_DOUBLE_EQ(drawnOpacity(blemish), 0.45);

    // Makeup off: the makeup rows and the look set are dimmed and disabled.
    model().setMakeupEnabled(false);
    model().setBeautyGroup(BeautyFeature::Group::lips);
    QCoreApplication::processEvents();
    // The rows are looked up after the change of group, because the panel now shows the lips
    // group. It mixes both kinds: lipstick follows the makeup switch, while teeth whitening does
    // not.
    QWidget *lipstick = childNamed<QWidget>(view->groupPanel(), QStringLiteral("lipstick"));
    QWidget *teeth = childNamed<QWidget>(view->groupPanel(), QStringLiteral("teethWhitening"));
    ASSERT_TRUE(lipstick && teeth);
    EXPECT_FALSE(lipstick->isEnabled());
    EXPECT_DOUBLE_EQ(drawnOpacity(lipstick), 0.45);
    EXPECT_TRUE(teeth->isEnabled());
    EXPECT_FALSE(view->lookSet()->isEnabled());
    EXPECT_DOUBLE_EQ(drawnOpacity(view->lookSet()), 0.45);
    // A percentage without a number shows a dash.
    BeautySettings s = model().settings();
    // Infinity is kept in the settings as it is. The label cannot turn it into a percentage, and
    // the slider holds its upper end, 1.
    s.lipGloss = std::numeric_limits<double>::infinity();
    model().storeSettings(s);
    QCoreApplication::processEvents();
    QWidget *gloss = childNamed<QWidget>(view->groupPanel(), QStringLiteral("lipGloss"));
    ASSERT_TRUE(gloss);
    QStringList texts;
    for (QLabel *label : gloss->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("—%"))) << texts.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(childNamed<StudioSlider>(gloss, QStringLiteral("lipGloss"))->value(), 1);
}

TEST_F(ColorsPage, SwatchesAndPersonChoice)
{
    open();
    // The count for the photo the page opened with finishes first, so it cannot come in later and
    // mix with the checks on the number of persons.
    settleFaces();
    model().setBeautyOn(true);
    model().setBeautyGroup(BeautyFeature::Group::makeup);
    QCoreApplication::processEvents();
    QWidget *blush = childNamed<QWidget>(view->groupPanel(), QStringLiteral("Màu má"));
    ASSERT_TRUE(blush);
    const auto swatches = blush->findChildren<QAbstractButton *>();
    EXPECT_EQ(swatches.size(), 3);
    swatches[1]->click();
    EXPECT_EQ(model().settings().blushColor, QStringLiteral("E49B7C"));

    // With the opening photo there is no one to choose between, so the control does not exist and
    // the accessor returns null.
    EXPECT_EQ(view->personChoice(), nullptr);
    model().setPhoto(faces(3));
    settleFaces();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->personChoice());
    auto *picker = view->personChoice()->findChild<StudioSegmentedPicker *>();
    ASSERT_TRUE(picker);
    // Three faces give four options, so one option comes before the persons. Segment 2 is
    // therefore target 1, counted from zero, which the look set shows as "Người 2".
    EXPECT_EQ(picker->options().size(), 4);
    picker->segments()[2]->click();
    EXPECT_EQ(model().makeupTarget(), 1);
    StyledButton *shared = buttonTitled(view->lookSet(), QStringLiteral("Người 2 dùng chung cả nhóm"));
    ASSERT_TRUE(shared);
    // Nothing has been set for this person alone, so there is nothing to give up in favour of the
    // group's look and the button stays disabled.
    EXPECT_FALSE(shared->isEnabled());
}

// ---------------------------------------------------------------------------------------
// The still preview on the real renderer

TEST_F(ColorsPage, TheStillPreviewRendersTheDraftAndCountsTheFace)
{
    open();
    model().setPhoto(astronaut());
    ColorBeautyPreviewPane *pane = view->pane();
    // Until the first result both halves show the photo itself.
    EXPECT_EQ(pane->comparison()->processed().cacheKey(), astronaut().cacheKey());
    // The renderer and the model each keep a face count of their own, so both kinds of work have
    // to finish before the two are compared.
    settleRender();
    settleFaces();
    EXPECT_EQ(pane->renderer().faceCount(), 1);
    EXPECT_FALSE(pane->stillStatusText().isEmpty());
    EXPECT_EQ(pane->stillStatusText(), pane->renderer().status());
    EXPECT_EQ(model().previewFaces(), 1);

    // "Xem ảnh gốc" does not render; a slider does.
    const quint64 generation = pane->renderer().generation();
    model().setOriginal(true);
    EXPECT_EQ(pane->renderer().generation(), generation);
    EXPECT_TRUE(pane->comparison()->showOriginal());
    model().setColorValue(&ColorPreset::exposure, 1);
    // Read straight after the change: the generation goes up when a render is requested, not when
    // it ends. Exactly one more means that one edit asks for one render.
    EXPECT_EQ(pane->renderer().generation(), generation + 1);
    settleRender();
}

TEST_F(ColorsPage, ChangingThePhotoTakesOnlyPicturesReadPictureAccepts)
{
    open();
    settleRender();
    ColorBeautyPreviewPane *pane = view->pane();
    // A new photo gets a new comparison view. The guarded pointer turns null when the old one is
    // destroyed, which is how the test tells a replacement from a refusal.
    QPointer<BeautyPreview> first = pane->comparison();
    // A zoom other than 1 and live mode are set up front, so that both a refusal that changes
    // something and an accepted photo that resets them can be seen.
    first->setZoom(3);
    model().setLive(true);

    // Refused: over 120 megapixels by its header, unreadable, not a regular file.
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    // 12000 × 12000 is 144 megapixels. The file holds no pixels at all, so the refusal has to come
    // from the declared size.
    writePngHeader(huge, 12000, 12000);
    const QString garbage = dir.filePath(QStringLiteral("garbage.jpg"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    QDir(dir.path()).mkpath(QStringLiteral("folder.png"));
    for (const QString &path : {huge, garbage, dir.filePath(QStringLiteral("folder.png"))}) {
        EXPECT_FALSE(awaitTask(pane->loadPhoto(path))) << path.toStdString();
        EXPECT_FALSE(first.isNull());
        EXPECT_EQ(pane->comparison(), first.data());
        EXPECT_TRUE(model().live());
    }

    // Through the store's chooser: the copy in "Assets" becomes the photo and live ends.
    const QString picked = dir.filePath(QStringLiteral("portrait.png"));
    ASSERT_TRUE(astronaut().save(picked));
    nextPick = picked;
    pane->changePhoto();
    // The photo is taken over asynchronously, so the test waits for the old view to disappear
    // before it checks the new state.
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));
    EXPECT_FALSE(model().live());
    EXPECT_EQ(model().photo().size(), astronaut().size());
    EXPECT_EQ(pane->comparison()->zoom(), 1);
    EXPECT_FALSE(pane->comparison()->compare());
    EXPECT_EQ(QDir(store->root() + QStringLiteral("/Assets")).entryList(QDir::Files).size(), 1);
    settleRender();

    // A cancelled choice changes nothing.
    nextPick.reset();
    QPointer<BeautyPreview> second = pane->comparison();
    pane->changePhoto();
    QCoreApplication::processEvents();
    EXPECT_FALSE(second.isNull());
}

// ---------------------------------------------------------------------------------------
// Live, on the simulated webcam

class ColorsLive : public ColorsPage {
protected:
    // Holds the camera's settings file, so the test neither reads nor changes the settings of the
    // user who runs it.
    QTemporaryDir settings;
    // As a member of the derived class it would be destroyed before the page in the base class,
    // which uses it. TearDown therefore ends the page first and the camera after it.
    std::unique_ptr<CameraService> camera;
    QTimer feeder;

    void SetUp() override
    {
        ColorsPage::SetUp();
        // Set before the service is created, as the variable selects its backend. It stays set for
        // the rest of the process.
        qputenv("TAZU_CAMERA_BACKEND", "simulated");
        CameraService::Environment environment;
        environment.defaults =
            std::make_shared<QSettings>(settings.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        environment.observeHardware = false;
        environment.livePreview = std::make_unique<RealtimeLivePreview>(nullptr, nullptr, nullptr);
        camera = std::make_unique<CameraService>(std::move(environment));
        camera->chooseSource(CameraService::Source::webcam);
        // The face fixture at 30 frames a second.
        feeder.setInterval(33);
        // The lambda uses `camera` on every tick, so the timer must be stopped before the camera
        // is reset. With a backend of another type the cast gives null and the tick does nothing.
        QObject::connect(&feeder, &QTimer::timeout, [this] {
            if (auto *webcam = dynamic_cast<SimulatedWebcamBackend *>(&camera->webcam()))
                webcam->pushFrame(astronaut().scaled(1280, 720, Qt::KeepAspectRatio));
        });
        feeder.start();
    }
    void TearDown() override
    {
        // The order matters: first no more frames, then the page, which lets go of the live
        // preview, and the camera last.
        feeder.stop();
        ColorsPage::TearDown();
        camera.reset();
    }
};

TEST_F(ColorsLive, ConnectFromThePromptThenClaimAndRelease)
{
    open(camera.get());
    ColorBeautyPreviewPane *pane = view->pane();
    model().setLive(true);
    QCoreApplication::processEvents();
    // Live mode without a connected camera shows the prompt in place of the picture.
    ASSERT_EQ(pane->area(), ColorBeautyPreviewPane::Area::prompt);
    EXPECT_EQ(pane->connectButton()->label().text, QStringLiteral("Kết nối camera"));
    shot(QStringLiteral("connect-prompt"));
    // While the connection runs the button reads "Đang kết nối…" and cannot be pressed.
    QStringList whileConnecting;
    // The connecting state is short, so the button is read inside the signal. Qt calls slots in
    // the order they were connected, so handlers the page connected while opening have already run
    // by then.
    QObject::connect(camera.get(), &CameraService::connectingChanged, view.get(), [&] {
        if (camera->connecting())
            whileConnecting << pane->connectButton()->label().text
                            << (pane->connectButton()->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"));
    });
    pane->connectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return camera->connected(); }, 60000)) << camera->status().toStdString();
    QCoreApplication::processEvents();
    // Exactly one pair is expected: the signal reports the start of the connection once, with the
    // button already changed.
    EXPECT_EQ(whileConnecting, (QStringList{QStringLiteral("Đang kết nối…"), QStringLiteral("disabled")}));
    EXPECT_EQ(pane->area(), ColorBeautyPreviewPane::Area::live);
    // The id under which this surface claims the camera's live preview. It is kept to show that a
    // later claim comes from the same surface.
    const QUuid owner = pane->surface()->owner();
    EXPECT_EQ(camera->livePresetOwner(), owner);

    // A draft without beauty: colour only.
    model().reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->liveStatusText(), QStringLiteral("Xem trước màu trực tiếp • Beauty đang tắt"));
    // Beauty on: the live processor counts the face.
    model().setBeautyOn(true);
    ASSERT_TRUE(waitUntil([&] { return camera->liveBeautyFaceCount() == 1; }, 60000))
        << camera->liveBeautyFaceCount();
    // The label is waited for on its own, because the camera's face count can change before the
    // page has updated its text.
    EXPECT_TRUE(waitUntil([&] { return pane->liveStatusText() == QStringLiteral("Beauty trực tiếp • 1 khuôn mặt"); },
                          60000))
        << pane->liveStatusText().toStdString();
    // The screenshot needs a real frame: the surface must hold the filtered preview, and a first
    // filtered picture must have arrived.
    ASSERT_TRUE(waitUntil([&] {
        auto *filtered = qobject_cast<FilteredCameraPreview *>(pane->surface()->content());
        return filtered && !filtered->frame().isNull();
    }, 60000));
    shot(QStringLiteral("live"));
    model().setOriginal(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->liveStatusText(), QStringLiteral("Camera gốc"));
    model().setOriginal(false);

    // Live off releases the preview; on again claims it.
    model().setLive(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(camera->livePresetOwner().isNull());
    model().setLive(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(camera->livePresetOwner(), owner);

    // A disconnect shows the prompt and releases.
    bool done = false;
    // A lambda object ends with this statement while the coroutine may still be suspended, so
    // captures would be lost. Parameters live in the coroutine's own frame. They refer to `camera`
    // and `done`, which stay valid because the test waits for `done` before it goes on.
    [](CameraService &c, bool &d) -> QCoro::Task<void> {
        co_await c.disconnect();
        d = true;
    }(*camera, done);
    ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->area(), ColorBeautyPreviewPane::Area::prompt);
    EXPECT_TRUE(camera->livePresetOwner().isNull());
}

TEST_F(ColorsLive, LeavingThePageReleasesThePreview)
{
    bool connected = false;
    [](CameraService &c, bool &d) -> QCoro::Task<void> {
        co_await c.connect();
        d = true;
    }(*camera, connected);
    // Both are needed: `connected` says that the call has ended, and the service says whether it
    // has a connection. The camera is ready before the page opens, so no prompt comes in between.
    ASSERT_TRUE(waitUntil([&] { return connected && camera->connected(); }, 60000));
    open(camera.get());
    model().setLive(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->pane()->area(), ColorBeautyPreviewPane::Area::live);
    EXPECT_EQ(camera->livePresetOwner(), view->pane()->surface()->owner());
    view.reset();
    // The claim has to be given up while the page is destroyed, as no events run before this
    // check. Otherwise the camera would keep an owner that no longer exists.
    EXPECT_TRUE(camera->livePresetOwner().isNull());
}

// ---------------------------------------------------------------------------------------
// Screenshots of the page's states, the page alone in a 1360 × 900 window

TEST_F(ColorsPage, Screenshots)
{
    // The steps build on one another in a single page. A state changed for one picture is put back
    // before the next where it would show there.
    open();
    model().setPhoto(astronaut());
    // Needs at least four built-in styles. The render is settled afterwards so that the processed
    // half shows the style and not the untouched photo.
    model().applyStyle(BeautySettings::styles()[3]);
    settleRender();
    settleFaces();
    BeautyPreview *comparison = view->pane()->comparison();
    comparison->setCompare(true);
    comparison->setSplit(0.3);
    comparison->setZoom(2);
    shot(QStringLiteral("comparison"));
    comparison->fit();
    comparison->setCompare(false);

    model().setOriginal(true);
    shot(QStringLiteral("original"));
    model().setOriginal(false);

    model().setStylesExpanded(false);
    for (const BeautyFeature::Group group : BeautyFeature::Group::allCases()) {
        model().setBeautyGroup(group);
        QCoreApplication::processEvents();
        // The scroll comes after the events of the new group have run, because its position
        // depends on the panel's new layout.
        view->inspectorScroll()->ensureWidgetVisible(view->groupPanel(), 0, 0);
        shot(QStringLiteral("group-") + group.rawValue());
    }
    model().setBeautyGroup(BeautyFeature::Group::skin);

    model().setMakeupEnabled(false);
    model().setStylesExpanded(true);
    QCoreApplication::processEvents();
    view->inspectorScroll()->ensureWidgetVisible(view->lookSet(), 0, 0);
    shot(QStringLiteral("makeup-off"));
    model().setMakeupEnabled(true);

    model().setBeautyOn(false);
    QCoreApplication::processEvents();
    view->inspectorScroll()->ensureWidgetVisible(view->groupPanel(), 0, 0);
    shot(QStringLiteral("beauty-off"));
    model().setBeautyOn(true);

    model().setPhoto(faces(3));
    settleFaces();
    settleRender();
    model().setMakeupTarget(1);
    QCoreApplication::processEvents();
    // The control exists only when there are several persons. A null here would otherwise be
    // passed on to the scroll area below.
    ASSERT_TRUE(view->personChoice());
    // The scroll area moves just as far as it must, so the second call keeps as much of the look
    // set in view as the person choice allows.
    view->inspectorScroll()->ensureWidgetVisible(view->lookSet(), 0, 0);
    view->inspectorScroll()->ensureWidgetVisible(view->personChoice(), 0, 0);
    shot(QStringLiteral("three-persons"));

    model().setColorExpanded(true);
    QCoreApplication::processEvents();
    view->inspectorScroll()->ensureWidgetVisible(view->colorGroup(), 0, 0);
    // The group may be taller than the visible part, so the view goes on to the very end to show
    // its last rows.
    view->inspectorScroll()->verticalScrollBar()->setValue(view->inspectorScroll()->verticalScrollBar()->maximum());
    shot(QStringLiteral("colour-group"));
}

} // namespace
