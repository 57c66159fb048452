/*
 * Drives FramesViewModel against a real RezarStore in a temporary directory, with file panels and
 * printer services replaced by scripted functions. Tests put templates into the store's current
 * event, act through the model and read the result back from the store, its error and its notice.
 * Plain edits reach the library at once and are saved a little later, while duplicating and
 * importing save immediately. Design import and redetection are coroutines, so tests either run
 * them to the end with finish() or hold the task to look at the page while it is busy.
 */
#include "Studio/CreativeViewsFrames.h"

#include "Imaging/Imaging.h"
#include "Imaging/ImagingPictures.h"
#include "RezarCore/PortableFrame.h"
#include "Store/RezarStore.h"
#include "support/AwaitTask.h"
#include "support/FifoWatchdog.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs the thread's events until the task has finished.
QCoro::Task<int> asValue(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return 0;
}
// Lets a test written as plain sequential code wait for a coroutine; the dummy value of asValue is
// thrown away, and outcomes are read from the store and the model.
void finish(QCoro::Task<> task)
{
    awaitTask(asValue(std::move(task)));
}

// Slots are stacked 0.2 apart and 0.15 high, in fractions of the page: slot 0 starts at 0.1, slot
// 1 at 0.3. The drag test relies on these numbers. With 0 slots the template counts as unusable
// even when enabled.
FrameTemplate named(const QString &name, int slots, bool enabled = true)
{
    QList<PhotoSlot> list;
    for (int i = 0; i < slots; ++i)
        list.append(PhotoSlot(0.1, 0.1 + 0.2 * i, 0.8, 0.15));
    FrameTemplate t(name, Paper::postcard, false, {}, {}, QStringLiteral("F3EDE2"), QStringLiteral("292C28"),
                    QStringLiteral("a moment to keep."), list);
    t.enabled = enabled;
    return t;
}

// A flat design: white with `windows` rectangles painted in the key colour D3FFFF.
QImage keyedDesign(int width, int height, const QList<QRect> &windows, QColor key = QColor(0xD3, 0xFF, 0xFF))
{
    // The format has an alpha channel although everything painted is opaque, so a transparent
    // pixel in a resulting overlay can only come from detection clearing a window.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(120, 60, 40));
    QPainter p(&image);
    for (const QRect &r : windows)
        p.fillRect(r, key);
    return image;
}

// Holds one store and one page for each test. The model is built over the store before the panels
// are scripted, which works because the services are looked up when an action runs.
class FramesModel : public ::testing::Test {
protected:
    // The order of these members matters: the store takes its path from the directory and the
    // model refers to the store, so they are built in this order and destroyed in reverse.
    QTemporaryDir dir;
    RezarStore store{dir.path(), false, false, StoreServices{}, QStringList{QStringLiteral("studio-test")}};
    // An empty optional plays the user cancelling the panel; a path plays choosing that file.
    std::optional<QString> nextOpen;
    std::optional<QString> nextSave;
    QString proposedName;
    FramesViewModel model{store};

    FramesModel()
    {
        // The panels of ".tazuframe" files, scripted.
        store.services().chooseSaveFile = [this](const QString &name, const QString &) {
            // The name is recorded before the answer is given, so even a cancelled export shows
            // what it proposed.
            proposedName = name;
            return nextSave;
        };
        store.services().chooseOpenFile = [this](const QString &) { return nextOpen; };
    }

    QString root() const { return store.root(); }
    QString assets() const { return root() + QStringLiteral("/Assets"); }

    // Replaces the whole library, as the store takes edits from outside the model only in that
    // form. Selection and slot index are not touched here; a selected id that is gone makes the
    // model fall back to the first template.
    void setTemplates(const QList<FrameTemplate> &templates)
    {
        Library library = store.library();
        library.events[store.eventIndex()].templates = templates;
        store.setLibrary(library);
    }
    const QList<FrameTemplate> &templates() const { return store.currentEvent().templates; }
    EventSettings &settingsOf(Library &library) { return library.events[store.eventIndex()].settings; }
    // An empty string stands for no error. The store keeps an error until it is cleared, so tests
    // that go on after a refusal set it to nullopt first.
    QString error() const { return store.error().value_or(QString()); }

    // Creates the Assets folder if needed and returns the full path, so a picture saved here
    // already lies where the store keeps its own.
    QString savePicture(const QImage &image, const QString &name)
    {
        QDir().mkpath(assets());
        const QString path = assets() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
};

TEST_F(FramesModel, SelectionFollowsTheIdAndFallsBackToTheFirstTemplate)
{
    setTemplates({named(QStringLiteral("A"), 1), named(QStringLiteral("B"), 2), named(QStringLiteral("C"), 3)});
    EXPECT_EQ(model.index(), 0);
    EXPECT_EQ(model.frame().name, QStringLiteral("A"));
    EXPECT_EQ(model.slotIndex(), 0);
    EXPECT_EQ(model.tolerance(), 35);

    // Index 2 does not exist in template A, and the setter takes it all the same. It makes the
    // reset to 0 by select() visible.
    model.setSlotIndex(2);
    model.select(templates()[2].id);
    EXPECT_EQ(model.index(), 2);
    EXPECT_EQ(model.frame().name, QStringLiteral("C"));
    EXPECT_EQ(model.slotIndex(), 0);

    model.select(QUuid::createUuid());   // names no template
    EXPECT_EQ(model.index(), 0);
    EXPECT_EQ(model.frame().name, QStringLiteral("A"));
}

// State that refers to one event's templates (selection, slot, detection undo) is dropped with the
// event, while switches of the page itself survive.
TEST_F(FramesModel, OpeningAnotherEventResetsSelectionButKeepsPageSwitches)
{
    setTemplates({named(QStringLiteral("A"), 1), named(QStringLiteral("B"), 2)});
    model.select(templates()[1].id);
    model.setSlotIndex(1);
    model.setShowAllFrames(true);
    model.setSample(true);
    model.setTolerance(50);

    Library library = store.library();
    RezarEvent other(QStringLiteral("Khác"));
    other.templates = {named(QStringLiteral("X"), 1), named(QStringLiteral("Y"), 1)};
    library.events.append(other);
    // Setting the new event as selected in the same library write is what the model reacts to; no
    // call on the model is needed.
    library.selectedEventID = other.id;
    store.setLibrary(library);

    EXPECT_FALSE(model.selected());
    EXPECT_EQ(model.slotIndex(), 0);
    EXPECT_FALSE(model.undoDetection());
    EXPECT_EQ(model.frame().name, QStringLiteral("X"));
    EXPECT_TRUE(model.showAllFrames());
    EXPECT_TRUE(model.sample());
    EXPECT_EQ(model.tolerance(), 50);
}

TEST_F(FramesModel, EditsGoThroughOneWriteAndACoalescedSave)
{
    setTemplates({named(QStringLiteral("A"), 1), named(QStringLiteral("B"), 1)});
    model.select(templates()[1].id);
    // Counted after the setup, so the difference below belongs to the edit alone.
    const int saves = store.saveCount();
    Binding<QString> name = model.bind(&FrameTemplate::name);
    EXPECT_EQ(name.get(), QStringLiteral("B"));
    name.set(QStringLiteral("Bé"));
    EXPECT_EQ(templates()[1].name, QStringLiteral("Bé"));
    EXPECT_EQ(templates()[0].name, QStringLiteral("A"));
    EXPECT_TRUE(store.hasPendingSave());
    // The new name is already in the library, but the file has not been written: the save waits so
    // that a run of edits can share one write.
    EXPECT_EQ(store.saveCount(), saves);
    ASSERT_TRUE(waitUntil([&] { return !store.hasPendingSave(); }));
    EXPECT_EQ(store.saveCount(), saves + 1);
    model.bind(&FrameTemplate::paper).set(Paper::strip);
    EXPECT_EQ(templates()[1].paper, Paper::strip);
}

TEST_F(FramesModel, SwitchingOffTheLastUsableTemplateIsRefused)
{
    // Both templates are enabled, but only the first has slots. Switching it off would leave no
    // frame a guest could use, so being enabled is not enough to count as the remaining one.
    setTemplates({named(QStringLiteral("Có ô"), 2), named(QStringLiteral("Không ô"), 0)});
    const QUuid withSlots = templates()[0].id, without = templates()[1].id;
    model.toggleFrame(withSlots);
    EXPECT_EQ(error(), QStringLiteral("Sự kiện cần tối thiểu 1 khung ảnh hoạt động."));
    EXPECT_TRUE(templates()[0].enabled);
    // Without this the refusal's message would still be there and fail the checks for no error
    // below.
    store.setError(std::nullopt);

    model.toggleFrame(without);   // the slot-less one may go
    EXPECT_FALSE(templates()[1].enabled);
    EXPECT_FALSE(store.error());
    model.toggleFrame(without);   // switching on is never refused
    EXPECT_TRUE(templates()[1].enabled);
    // An id that matches no template is ignored without a message.
    model.toggleFrame(QUuid::createUuid());
    EXPECT_FALSE(store.error());
    EXPECT_EQ(model.selected(), std::nullopt);   // toggling never selects
}

TEST_F(FramesModel, DuplicateAppendsSelectsAndSavesACopy)
{
    // The source is switched off on purpose: the copy takes over that state along with the slots,
    // and only its id and name differ.
    setTemplates({named(QStringLiteral("The Classic"), 2, false), named(QStringLiteral("Other"), 1)});
    model.setSlotIndex(1);
    const int saves = store.saveCount();
    model.duplicate();
    ASSERT_EQ(templates().size(), 3);
    const FrameTemplate &copy = templates().last();
    EXPECT_EQ(copy.name, QStringLiteral("The Classic • bản sao"));
    EXPECT_NE(copy.id, templates()[0].id);
    EXPECT_FALSE(copy.enabled);
    EXPECT_EQ(copy.slots, templates()[0].slots);
    EXPECT_EQ(model.selected(), copy.id);
    // Unlike select() and the imports, duplicating keeps the slot index, which stays valid because
    // the copy has the same slots.
    EXPECT_EQ(model.slotIndex(), 1);
    EXPECT_EQ(store.saveCount(), saves + 1);   // at once
}

TEST_F(FramesModel, PillCountsUsableTemplates)
{
    // Neither counts: A is enabled without slots, and B has slots but is switched off. The second
    // number is the total of templates, so the pill reads 0/2.
    setTemplates({named(QStringLiteral("A"), 0), named(QStringLiteral("B"), 2, false)});
    EXPECT_EQ(model.pillText(), QStringLiteral("Bật 0/2 khung"));
    EXPECT_FALSE(model.pillIsGreen());
    setTemplates({named(QStringLiteral("A"), 1), named(QStringLiteral("B"), 2, false), named(QStringLiteral("C"), 1)});
    EXPECT_EQ(model.pillText(), QStringLiteral("Bật 2/3 khung"));
    EXPECT_TRUE(model.pillIsGreen());
}

TEST_F(FramesModel, EventWithoutTemplatesWritesNothingAndOffersOnlyImports)
{
    setTemplates({});
    // A copy taken before the calls, to show afterwards that none of them changed any event.
    const Library before = store.library();
    EXPECT_FALSE(model.hasFrame());
    // write() reports false when there is no template to edit and does not apply the edit. The
    // calls that follow must likewise return quietly instead of indexing an empty list.
    EXPECT_FALSE(model.write([](FrameTemplate &t) { t.name = QStringLiteral("x"); }));
    model.bind(&FrameTemplate::name).set(QStringLiteral("x"));
    model.duplicate();
    model.addSlot();
    model.deleteSlot();
    model.equalize();
    model.removeOverlay();
    model.convertToLayers();
    model.slotValue(&PhotoSlot::x).set(0.5);
    model.dragSlot(0, 0.1, 0.1);
    finish(model.redetect());
    // A target is scripted so that an export that went ahead would leave a file behind; the
    // missing file below proves it stopped earlier.
    nextSave = QDir(dir.path()).filePath(QStringLiteral("never.tazuframe"));
    model.exportFrame();
    EXPECT_FALSE(model.canExport());
    EXPECT_EQ(store.library().events, before.events);
    EXPECT_FALSE(QFileInfo::exists(*nextSave));
    EXPECT_FALSE(store.hasPendingSave());

    // The ".tazuframe" import still works.
    const QString file = QDir(dir.path()).filePath(QStringLiteral("in.tazuframe"));
    // The file is written with PortableFrame directly, since the page has no template of its own
    // to export.
    PortableFrame::exportFrame(named(QStringLiteral("Vào"), 2), root(), file);
    nextOpen = file;
    model.importFrame();
    ASSERT_EQ(templates().size(), 1);
    EXPECT_EQ(model.frame().name, QStringLiteral("Vào"));
}

TEST_F(FramesModel, SlotOperations)
{
    // Eleven slots are one short of the limit of twelve: the first addSlot() succeeds and selects
    // the new slot, the second changes nothing.
    setTemplates({named(QStringLiteral("A"), 11)});
    EXPECT_TRUE(model.canAddSlot());
    model.addSlot();
    EXPECT_EQ(templates()[0].slots.size(), 12);
    EXPECT_EQ(model.slotIndex(), 11);
    EXPECT_EQ(templates()[0].slots.last().height, 0.22);
    EXPECT_FALSE(model.canAddSlot());
    model.addSlot();
    EXPECT_EQ(templates()[0].slots.size(), 12);

    setTemplates({named(QStringLiteral("A"), 4)});
    const QList<PhotoSlot> old = templates()[0].slots;
    model.setSlotIndex(2);
    model.equalize();
    const QList<PhotoSlot> spread = templates()[0].slots;
    ASSERT_EQ(spread.size(), 4);
    // Equalizing shares 0.82 of the height from 0.03 down, with gaps of 0.02: (0.82 - 3 × 0.02) /
    // 4 = 0.19 per slot, so tops lie 0.21 apart. A single slot gets the whole 0.82, as checked at
    // the end.
    const double tops[] = {0.03, 0.24, 0.45, 0.66};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(spread[i].y, tops[i], 1e-12);
        EXPECT_NEAR(spread[i].height, 0.19, 1e-12);
        EXPECT_EQ(spread[i].x, 0.06);
        EXPECT_EQ(spread[i].width, 0.88);
        // The slots are replaced by new ones, so an id kept from before no longer matches; the
        // selection survives because it is an index.
        EXPECT_NE(spread[i].id, old[i].id);
    }
    EXPECT_EQ(model.slotIndex(), 2);

    // A slider value that would push the slot off the page is clamped at once.
    model.slotValue(&PhotoSlot::width).set(0.3);
    // With a width of 0.3 the largest x that stays on the page is 1 - 0.3 = 0.7, and the binding
    // reads back the clamped value.
    model.slotValue(&PhotoSlot::x).set(1);
    EXPECT_DOUBLE_EQ(templates()[0].slots[2].x, 0.7);
    EXPECT_DOUBLE_EQ(model.slotValue(&PhotoSlot::x).get(), 0.7);
    // An index past the last slot reads as 0 instead of reaching outside the list.
    model.setSlotIndex(9);
    EXPECT_EQ(model.slotValue(&PhotoSlot::x).get(), 0);
    // The two labels treat the same value differently: 45.6 is rounded to 46% here and cut to 45%
    // beside the slider.
    EXPECT_EQ(FramesViewModel::sliderValueLabel(0.456), QStringLiteral("46%"));
    EXPECT_EQ(FramesViewModel::sliderSideLabel(0.456), QStringLiteral("45%"));

    model.setSlotIndex(1);
    model.deleteSlot();
    EXPECT_EQ(templates()[0].slots.size(), 3);
    EXPECT_EQ(model.slotIndex(), 0);
    setTemplates({named(QStringLiteral("A"), 1)});
    // A template keeps its last slot: the action is off, and a direct call to deleteSlot() does
    // nothing either.
    EXPECT_FALSE(model.canDeleteSlot());
    model.deleteSlot();
    EXPECT_EQ(templates()[0].slots.size(), 1);

    setTemplates({named(QStringLiteral("A"), 1)});
    model.equalize();
    EXPECT_NEAR(templates()[0].slots[0].height, 0.82, 1e-12);
    EXPECT_EQ(templates()[0].slots[0].y, 0.03);
}

TEST_F(FramesModel, SlotDragMovesFromWhereTheDragBeganAndStopsAtTheEdge)
{
    setTemplates({named(QStringLiteral("A"), 2)});
    // The first call of a drag selects the slot and remembers where it stood, here x 0.1 and y
    // 0.3.
    model.dragSlot(1, 0.05, 0.0);
    EXPECT_EQ(model.slotIndex(), 1);
    ASSERT_TRUE(model.dragStart());
    model.dragSlot(1, 0.08, 0.02);   // the whole translation, not a step
    // Counted from the start: 0.1 + 0.08 = 0.18. Adding to the previous position of 0.15 would
    // have given 0.23.
    EXPECT_DOUBLE_EQ(templates()[0].slots[1].x, 0.18);
    EXPECT_DOUBLE_EQ(templates()[0].slots[1].y, 0.32);
    model.dragSlot(1, 5, 5);
    // The slot stops with its far edge on the page edge and keeps its size, so x ends at 0.2 and y
    // at 0.85.
    EXPECT_DOUBLE_EQ(templates()[0].slots[1].x, 1 - 0.8);
    EXPECT_DOUBLE_EQ(templates()[0].slots[1].y, 1 - 0.15);
    EXPECT_EQ(templates()[0].slots[1].width, 0.8);
    model.endDrag();
    EXPECT_FALSE(model.dragStart());
    // After endDrag() this call begins a new drag from the slot's present place, and the other two
    // edges stop it at 0.
    model.dragSlot(1, -5, -5);
    EXPECT_EQ(templates()[0].slots[1].x, 0);
    EXPECT_EQ(templates()[0].slots[1].y, 0);
}

TEST_F(FramesModel, ConversionToLayersAndBackRestoresTheClassicTemplate)
{
    FrameTemplate emptyOverlay = named(QStringLiteral("A"), 2);
    emptyOverlay.overlayPath = QString();
    FrameTemplate withOverlay = named(QStringLiteral("B"), 1);
    withOverlay.overlayPath = assets() + QStringLiteral("/art.png");
    setTemplates({emptyOverlay, withOverlay});

    model.convertToLayers();
    ASSERT_TRUE(templates()[0].canvas);
    QList<FrameLayer> layers = templates()[0].canvas->layers;
    // Layers are listed from bottom to top: photos first, then the caption, which is made only for
    // the template that has no overlay picture.
    ASSERT_EQ(layers.size(), 3);   // two photo layers and the caption
    EXPECT_EQ(layers.last().kind, FrameLayerKind::text);
    EXPECT_EQ(layers.last().text, QStringLiteral("a moment to keep."));
    EXPECT_TRUE(model.isLayered());
    EXPECT_TRUE(model.focused());

    model.select(templates()[1].id);
    // A copy for comparison, taken before the canvas is added.
    const FrameTemplate classic = model.frame();
    model.convertToLayers();
    layers = templates()[1].canvas->layers;
    ASSERT_EQ(layers.size(), 2);   // the photo layer and the overlay on top, no caption
    EXPECT_EQ(layers.last().kind, FrameLayerKind::image);
    EXPECT_EQ(layers.last().imagePath, *withOverlay.overlayPath);
    EXPECT_EQ(QRectF(layers.last().x, layers.last().y, layers.last().width, layers.last().height), QRectF(0, 0, 1, 1));
    // Going back must succeed even after layers were changed: the classic fields stay untouched
    // beside the canvas, so dropping the canvas restores the template exactly and discards the
    // layer edits.
    model.write([](FrameTemplate &t) { t.canvas->layers.removeFirst(); });   // a layer edit
    model.backToClassic();
    EXPECT_EQ(model.frame(), classic);
    EXPECT_FALSE(model.isLayered());
}

TEST_F(FramesModel, QrHintAndEditorHeights)
{
    Library library = store.library();
    // Three states are walked through: with web upload on there is no hint, with only Wi-Fi
    // sharing the hint says the QR code works at the booth, and with neither it asks to switch one
    // on.
    settingsOf(library).cloudEnabled = true;
    settingsOf(library).localSharingEnabled = true;
    store.setLibrary(library);
    EXPECT_EQ(model.qrHint(), QString());
    settingsOf(library).cloudEnabled = false;
    store.setLibrary(library);
    EXPECT_EQ(model.qrHint(),
              QStringLiteral("QR dùng Wi-Fi tại booth. Muốn khách quét sau khi về nhà, bật tải ảnh lên web."));
    settingsOf(library).localSharingEnabled = false;
    store.setLibrary(library);
    EXPECT_EQ(model.qrHint(), QStringLiteral("Bật nhận ảnh qua Wi-Fi hoặc tải ảnh lên web trong Chia sẻ & sao lưu để "
                                             "QR có trang tải ảnh."));

    // The argument is the available height. Showing all frames takes room from the editor: at 900
    // it shrinks from 570 to 420, the same height that 700 gives without the list.
    EXPECT_EQ(model.editorHeight(900), 570);
    EXPECT_EQ(model.editorHeight(700), 420);
    model.setShowAllFrames(true);
    EXPECT_EQ(model.editorHeight(1300), 600);
    EXPECT_EQ(model.editorHeight(900), 420);
}

TEST_F(FramesModel, ExportProposesTheIdNameAndImportSelectsTheNewTemplate)
{
    FrameTemplate t = named(QStringLiteral("Xuất"), 2);
    // A fixed id makes the proposed file name predictable: it is built from the first eight digits
    // in upper case.
    t.id = QUuid(QStringLiteral("{3f2a9c1b-5555-4aaa-8bbb-0123456789ab}"));
    setTemplates({t, named(QStringLiteral("Không ô"), 0)});

    // nextSave is still empty, so the panel answers with a cancel, which is not an error.
    model.exportFrame();   // cancelled
    EXPECT_EQ(proposedName, QStringLiteral("khung-3F2A9C1B.tazuframe"));
    EXPECT_FALSE(store.error());

    nextSave = QDir(dir.path()).filePath(QStringLiteral("x.tazuframe"));
    model.exportFrame();
    ASSERT_TRUE(QFileInfo::exists(*nextSave));

    model.select(templates()[1].id);
    EXPECT_FALSE(model.canExport());   // no photo area

    const int saves = store.saveCount();
    // The file just exported is read back, so the import also proves the export complete enough to
    // restore the name.
    nextOpen = nextSave;
    // Set away from 0 to show that importing resets the slot index along with selecting the new
    // template.
    model.setSlotIndex(3);
    model.importFrame();
    ASSERT_EQ(templates().size(), 3);
    EXPECT_EQ(model.selected(), templates()[2].id);
    EXPECT_EQ(model.slotIndex(), 0);
    EXPECT_EQ(model.frame().name, QStringLiteral("Xuất"));
    EXPECT_EQ(store.saveCount(), saves + 1);

    // A failed import leaves the template list as it was and reports the reason.
    nextOpen = QDir(dir.path()).filePath(QStringLiteral("missing.tazuframe"));
    model.importFrame();
    EXPECT_TRUE(error().startsWith(QStringLiteral("Không đọc được tệp")));
    EXPECT_EQ(templates().size(), 3);
}

TEST_F(FramesModel, FrameFileOverlaysAreCheckedByFormatAndHeader)
{
    const QString real = savePicture(keyedDesign(40, 60, {}), QStringLiteral("art.png"));
    QImage tiff(30, 20, QImage::Format_RGB32);
    tiff.fill(Qt::red);
    ASSERT_TRUE(tiff.save(assets() + QStringLiteral("/art.tif"), "TIFF"));
    QImage jpeg(30, 20, QImage::Format_RGB32);
    jpeg.fill(Qt::blue);
    ASSERT_TRUE(jpeg.save(assets() + QStringLiteral("/art.jpg"), "JPEG"));
    QString heicError;
    ASSERT_TRUE(TestMedia::writeHeic(assets() + QStringLiteral("/art.heic"), jpeg, &heicError)) << heicError.toStdString();
    // A PNG whose header claims 8000 × 8000 pixels: refused from the header alone.
    QImage giant(8000, 8000, QImage::Format_Mono);   // 8 MB of bits, compresses to little
    giant.fill(0);
    QFile giantFile(assets() + QStringLiteral("/giant.png"));
    ASSERT_TRUE(giantFile.open(QIODevice::WriteOnly));
    ASSERT_TRUE(giant.save(&giantFile, "PNG"));
    giantFile.close();
    // Named like a picture but holding text, so acceptance cannot rest on the file extension.
    QFile textFile(assets() + QStringLiteral("/notes.png"));
    ASSERT_TRUE(textFile.open(QIODevice::WriteOnly));
    textFile.write("these are notes, not a picture");
    textFile.close();

    struct Case {
        QString overlay;
        bool accepted;
    };
    const Case table[] = {
        {real, true},
        {assets() + QStringLiteral("/art.tif"), true},
        {assets() + QStringLiteral("/art.jpg"), true},
        {assets() + QStringLiteral("/art.heic"), true},
        {assets() + QStringLiteral("/giant.png"), false},
        {assets() + QStringLiteral("/notes.png"), false},
    };
    for (const Case &c : table) {
        FrameTemplate t = named(QStringLiteral("Overlay"), 1);
        t.overlayPath = c.overlay;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("overlay.tazuframe"));
        // The bad overlays are packed as readily as the good ones; the refusal comes from
        // importing.
        PortableFrame::exportFrame(t, root(), file);
        store.setError(std::nullopt);
        // Counted anew in each round, because every accepted overlay adds a template to the event.
        const qsizetype count = store.currentEvent().templates.size();
        nextOpen = file;
        model.importFrame();
        EXPECT_EQ(templates().size(), count + (c.accepted ? 1 : 0)) << c.overlay.toStdString();
        EXPECT_EQ(error(), c.accepted ? QString() : QStringLiteral("Overlay không hợp lệ.")) << c.overlay.toStdString();
    }
}

TEST_F(FramesModel, PaperChoiceFromTheDesignsProportions)
{
    struct Case {
        int width, height;
        QList<Paper> printer;
        Paper paper;
        bool landscape;
    };
    const QList<Paper> selphy{Paper::postcard100x148, Paper::postcard, Paper::card54x86};
    // The rows compare side ratios. 600 / 1800 is the 1 : 3 of a 2 × 6 strip, and 638 / 1016 =
    // 0.628 matches 54 / 86, which needs the printer's list. A square 4% wider than high stays
    // portrait, one 6% wider becomes landscape.
    const Case table[] = {
        {1200, 1800, selphy, Paper::postcard, false},     // the exact match wins over postcard100x148
        {1181, 1748, selphy, Paper::postcard100x148, false},
        {1181, 1748, {}, Paper::postcard, false},          // gated papers need the printer
        {600, 1800, {}, Paper::strip, false},
        {1000, 1000, {}, Paper::square10x10, false},
        {638, 1016, {}, Paper::miniWallet, false},
        {638, 1016, selphy, Paper::card54x86, false},
        {1040, 1000, {}, Paper::square10x10, false},
        {1060, 1000, {}, Paper::square10x10, true},
        {4000, 1000, {}, Paper::custom, true},
    };
    for (const Case &c : table) {
        const FramesViewModel::PaperChoice choice = FramesViewModel::choosePaper(c.width, c.height, c.printer);
        EXPECT_EQ(choice.paper, c.paper) << c.width << "×" << c.height;
        EXPECT_EQ(choice.isLandscape, c.landscape) << c.width << "×" << c.height;
        EXPECT_EQ(choice.customWidthMm.has_value(), c.paper == Paper::custom);
    }
    const FramesViewModel::PaperChoice custom = FramesViewModel::choosePaper(4000, 1000, {});
    // No paper has a 4 : 1 ratio, so the size comes from the pixels at 300 per inch: 1000 / 300 ×
    // 25.4 = 84.67 mm. The short side is the width even here, as the landscape flag does the
    // turning.
    EXPECT_NEAR(*custom.customWidthMm, 84.67, 0.01);
    EXPECT_NEAR(*custom.customHeightMm, 338.67, 0.01);
}

TEST_F(FramesModel, ImportingAKeyColourDesign)
{
    const QString path = savePicture(keyedDesign(1200, 1800, {QRect(100, 100, 1000, 700), QRect(100, 900, 1000, 700)}),
                                     QStringLiteral("design.png"));
    const qsizetype count = templates().size();
    finish(model.importDesign(path));
    ASSERT_EQ(templates().size(), count + 1);
    const FrameTemplate &t = templates().last();
    // The number in the name is the template's place in the list after the import.
    EXPECT_EQ(t.name, QStringLiteral("Khung nhập %1").arg(count + 1));
    EXPECT_EQ(t.paper, Paper::postcard);
    EXPECT_FALSE(t.isLandscape);
    EXPECT_EQ(t.slots.size(), 2);
    EXPECT_TRUE(t.enabled);
    EXPECT_EQ(t.sourceImagePath, path);
    // The cleared overlay is a new file named after the template's id in upper case; the chosen
    // design stays as the source, so detection can be repeated on the untouched picture.
    EXPECT_EQ(t.overlayPath, assets() + QLatin1Char('/') + t.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png"));
    // The point (600, 400) lies inside the first window, which spans x 100 to 1100 and y 100 to
    // 800.
    EXPECT_EQ(QImage(*t.overlayPath).pixelColor(600, 400).alpha(), 0);   // the window was cleared
    EXPECT_EQ(model.selected(), t.id);
    EXPECT_EQ(model.slotIndex(), 0);
    EXPECT_EQ(store.notice(), QStringLiteral("Đã nhận diện 2 ô ảnh (10 × 15 cm, khổ dọc) từ màu Canva."));
    EXPECT_FALSE(model.busy());

    // The import handed its overlay to the picture source: the first preview and thumbnail
    // decode nothing, and show the cleared window.
    const int decodes = Imaging::PictureSource::shared().decodes();
    const QImage preview = Imaging::composite(t, {}, {}, QString(), 0.4);
    const QImage thumbnail = Imaging::composite(t, {}, {}, QString(), 0.16);
    EXPECT_EQ(Imaging::PictureSource::shared().decodes(), decodes);
    EXPECT_EQ(preview.pixelColor(20, 20), QColor(120, 60, 40));   // the design's own colour
}

TEST_F(FramesModel, ImportThroughTheStoresPanelCopiesTheDesignIntoAssets)
{
    const QString outside = QDir(dir.path()).filePath(QStringLiteral("chosen.png"));
    ASSERT_TRUE(keyedDesign(600, 1800, {QRect(50, 50, 500, 500)}).save(outside, "PNG"));
    std::optional<QString> chosen;
    // The function refers to the local variable, so setting it later changes what the panel
    // answers without installing a new function.
    store.services().chooseImageFile = [&] { return chosen; };
    const qsizetype count = templates().size();
    finish(model.importDesign());   // cancelled
    EXPECT_EQ(templates().size(), count);

    chosen = outside;
    finish(model.importDesign());
    ASSERT_EQ(templates().size(), count + 1);
    const FrameTemplate &t = templates().last();
    EXPECT_EQ(t.paper, Paper::strip);
    ASSERT_TRUE(t.sourceImagePath);
    // The template refers to the copy in Assets, so it does not depend on the chosen file staying
    // where it was.
    EXPECT_EQ(QFileInfo(*t.sourceImagePath).absolutePath(), assets());
    EXPECT_NE(*t.sourceImagePath, outside);
}

// A FIFO chosen as a design is refused at once: the copy neither waits for a writer nor
// holds the GUI thread, the page is busy only while it runs, and nothing is added.
TEST_F(FramesModel, AFifoChosenAsADesignIsRefusedWithoutWaiting)
{
    const QString fifo = QDir(dir.path()).filePath(QStringLiteral("thiet-ke.png"));
    FifoWatchdog watchdog(fifo);
    ASSERT_TRUE(watchdog.made());
    store.services().chooseImageFile = [&] { return std::optional<QString>(fifo); };
    const qsizetype count = templates().size();
    // The task is kept instead of finished at once: it has started running up to its first wait,
    // which lets the busy state be seen before events are processed.
    QCoro::Task<> importing = model.importDesign();
    EXPECT_TRUE(model.busy());   // the copy runs on the store's worker
    finish(std::move(importing));
    EXPECT_FALSE(watchdog.readerWasWaiting());
    EXPECT_FALSE(model.busy());
    EXPECT_EQ(templates().size(), count);
    EXPECT_TRUE(error().startsWith(QStringLiteral("Không chép được tệp"))) << error().toStdString();
    // No partial copy may remain. Hidden and System are added to the filter because a FIFO or a
    // hidden temporary file would not be listed otherwise.
    EXPECT_TRUE(QDir(assets()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}

TEST_F(FramesModel, BuildingThePageFitsTheEventsPapersToThePrinters)
{
    StoreServices &services = store.services();
    services.primaryPrinter = [](const EventSettings &) { return QStringLiteral("SELPHY"); };
    services.printerForPaper = [](Paper, const EventSettings &) { return QStringLiteral("SELPHY"); };
    // The settings come in by value and the changed copy is returned; the page compares nothing
    // visible to the test but has to write the result and save it once.
    services.reconcilePapers = [](EventSettings settings, const QString &, const QString &) {
        settings.defaultPaper = Paper::postcard100x148;
        return settings;
    };
    setTemplates({named(QStringLiteral("A"), 1)});
    // A copy, to show that fitting the papers changes the event's settings and leaves the
    // templates alone.
    const QList<FrameTemplate> before = templates();
    const int saves = store.saveCount();
    // A second page is needed because the fitting happens during construction, and the fixture's
    // own model was built before these services were set.
    FramesViewModel page(store);
    EXPECT_EQ(store.currentEvent().settings.defaultPaper, Paper::postcard100x148);
    EXPECT_EQ(store.saveCount(), saves + 1);
    EXPECT_EQ(store.notice(), QStringLiteral("Đã chuyển khổ giấy/tờ ghép về lựa chọn phù hợp với máy in. Khung ảnh cũ "
                                             "được giữ nguyên để chỉnh sửa."));
    EXPECT_EQ(templates(), before);

    Library empty = store.library();
    empty.events.clear();
    store.setLibrary(empty);
    FramesViewModel withoutEvents(store);   // no event: nothing to fit, nothing written
    EXPECT_FALSE(withoutEvents.hasFrame());
    EXPECT_EQ(withoutEvents.pillText(), QStringLiteral("Bật 0/0 khung"));
}

TEST_F(FramesModel, PrinterLineTellsWhetherThePaperPrints)
{
    FrameTemplate t = named(QStringLiteral("A"), 1);
    t.paper = Paper::custom;
    setTemplates({t});
    // No printer services are set yet, so even a custom size gets the neutral line, and its size
    // fields are shown.
    EXPECT_EQ(model.printerLine().text,
              QStringLiteral("Có thể chọn mọi khổ để chụp và lưu ảnh. Chọn máy in trong phần Máy in khi cần in."));
    EXPECT_FALSE(model.printerLine().warning);
    EXPECT_TRUE(model.showsCustomSize());

    // A printer that takes postcards and strips, with postcards loaded.
    StoreServices &services = store.services();
    services.installedPrinterCount = [] { return 1; };
    services.primaryPrinter = [](const EventSettings &) { return QStringLiteral("DNP"); };
    services.printerForPaper = [](Paper, const EventSettings &) { return QStringLiteral("DNP"); };
    // Support by the printer is decided before the loaded paper. Strip passes here but not the
    // loaded-paper check, so it asks for a paper change; custom already fails here and gets the
    // unsupported text.
    services.printerSupports = [](const QString &, Paper paper, bool, Paper) {
        return paper == Paper::postcard || paper == Paper::strip;
    };
    services.loadedPaperAllows = [](Paper paper, const EventSettings &, bool) { return paper == Paper::postcard; };
    struct Case {
        Paper paper;
        const char *text;
        bool warning;
    };
    const Case table[] = {
        {Paper::custom, "Vẫn chụp và lưu ảnh được. Máy in hiện tại không hỗ trợ khổ này; chọn máy phù hợp khi cần in.", true},
        {Paper::strip, "Vẫn chụp và lưu ảnh được. Để in khung này, cần đổi giấy đang nạp cho đúng khổ.", true},
        {Paper::postcard, "Khổ này khớp máy in và giấy đang nạp; khách có thể chọn trên Kiosk.", false},
    };
    for (const Case &c : table) {
        model.bind(&FrameTemplate::paper).set(c.paper);
        EXPECT_EQ(model.printerLine().text, QString::fromUtf8(c.text)) << c.paper.rawValue().toStdString();
        EXPECT_EQ(model.printerLine().warning, c.warning) << c.paper.rawValue().toStdString();
    }
    model.bind(&FrameTemplate::paper).set(Paper::custom);
    EXPECT_FALSE(model.showsCustomSize());   // hidden while a printer is selected
}

TEST_F(FramesModel, CustomSizesAreLimitedAndReadInTheUsersLocale)
{
    // A default-constructed QLocale holds the current default. It is put back on the last line, so
    // later tests in the process do not read numbers with a decimal comma; only EXPECT checks are
    // used, so that line is reached after a failure too.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Vietnamese, QLocale::Vietnam));
    FrameTemplate t = named(QStringLiteral("A"), 1);
    t.paper = Paper::custom;
    setTemplates({t});
    // The template has no size of its own, and the fields show the 100 × 150 mm used in that case.
    EXPECT_EQ(model.customWidthText(), QStringLiteral("100"));
    EXPECT_EQ(model.customHeightText(), QStringLiteral("150"));
    // Values outside 30 to 600 mm are moved to the nearest limit and still count as accepted: 10
    // becomes 30, and 1000 becomes 600.
    EXPECT_TRUE(model.commitCustomWidth(QStringLiteral("10")));
    EXPECT_EQ(templates()[0].customWidthMm, 30);
    EXPECT_TRUE(model.commitCustomHeight(QStringLiteral("1000")));
    EXPECT_EQ(templates()[0].customHeightMm, 600);
    EXPECT_TRUE(model.commitCustomWidth(QStringLiteral("120,5")));
    EXPECT_EQ(templates()[0].customWidthMm, 120.5);
    EXPECT_EQ(model.customWidthText(), QStringLiteral("120,5"));
    // Text that is no number is refused, and the last valid width stays.
    EXPECT_FALSE(model.commitCustomWidth(QStringLiteral("abc")));
    EXPECT_EQ(templates()[0].customWidthMm, 120.5);
    QLocale::setDefault(previous);
}

TEST_F(FramesModel, ImportingADesignWithoutWindowsOrUnreadable)
{
    const QString plain = savePicture(keyedDesign(1800, 1200, {}), QStringLiteral("plain.png"));
    finish(model.importDesign(plain));
    const FrameTemplate &t = templates().last();
    // A design without windows is still added, so the user can place slots by hand, but it stays
    // switched off because it has nowhere to put photos.
    EXPECT_FALSE(t.enabled);
    EXPECT_TRUE(t.slots.isEmpty());
    // Nothing was cleared, so the design itself serves as the overlay and no second file is made.
    EXPECT_EQ(t.overlayPath, plain);
    EXPECT_TRUE(t.isLandscape);
    EXPECT_TRUE(store.notice().contains(QStringLiteral("chưa tìm thấy ô ảnh")));

    const qsizetype count = templates().size();
    QFile broken(assets() + QStringLiteral("/broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The bytes begin with the PNG signature, so the failure comes from decoding the content and
    // not from an unknown file type.
    broken.write("\x89PNG\r\n\x1a\n not really");
    broken.close();
    finish(model.importDesign(broken.fileName()));
    EXPECT_EQ(error(), QStringLiteral("Không đọc được ảnh."));
    EXPECT_EQ(templates().size(), count);
}

TEST_F(FramesModel, RedetectionAndItsUndo)
{
    // Key colour a little off D3FFFF: found with a high tolerance, missed with a low one.
    const QString design = savePicture(
        keyedDesign(600, 900, {QRect(50, 50, 500, 350), QRect(50, 450, 500, 350)}, QColor(0xC0, 0xF0, 0xF0)),
        QStringLiteral("soft.png"));
    FrameTemplate t = named(QStringLiteral("Dò"), 1);
    t.sourceImagePath = design;
    t.overlayPath = design;
    setTemplates({t, named(QStringLiteral("Khác"), 1)});

    model.setTolerance(5);
    finish(model.redetect());
    EXPECT_TRUE(error().startsWith(QStringLiteral("Chưa tìm thấy ô ảnh. Bố cục hiện tại được giữ nguyên.")));
    // A detection that finds nothing leaves the whole template unchanged and leaves no undo, so an
    // existing layout is not lost to a wrong tolerance.
    EXPECT_EQ(templates()[0], t);
    EXPECT_FALSE(model.undoDetection());
    store.setError(std::nullopt);

    model.setTolerance(40);
    model.setSlotIndex(0);
    finish(model.redetect());
    EXPECT_EQ(error(), QString());
    EXPECT_EQ(templates()[0].slots.size(), 2);
    // The new overlay goes into its own file and the source path stays, so the next detection
    // starts from the original design again.
    EXPECT_NE(templates()[0].overlayPath, design);
    EXPECT_TRUE(templates()[0].overlayPath->startsWith(assets()));
    EXPECT_EQ(templates()[0].sourceImagePath, design);
    EXPECT_EQ(templates()[0].name, t.name);
    EXPECT_EQ(store.notice(), QStringLiteral("Đã dò lại 2 ô ảnh; giữ nguyên họa tiết overlay. Có thể hoàn tác nhận diện."));
    EXPECT_TRUE(model.canUndoDetection());

    model.select(templates()[1].id);   // the undo belongs to the other template
    EXPECT_FALSE(model.canUndoDetection());
    model.select(templates()[0].id);
    EXPECT_FALSE(model.canUndoDetection());   // selecting empties it

    finish(model.redetect());
    ASSERT_TRUE(model.canUndoDetection());
    // Copied out first, because undoing empties the stored template that the result is compared
    // with.
    const FrameTemplate before = *model.undoDetection();
    model.undoRedetect();
    EXPECT_EQ(templates()[0], before);
    EXPECT_FALSE(model.undoDetection());
    EXPECT_EQ(model.slotIndex(), 0);

    FrameTemplate lost = t;
    // Both paths are made useless, as the missing source alone would not show what happens when no
    // picture is left to detect from.
    lost.sourceImagePath = assets() + QStringLiteral("/gone.png");
    lost.overlayPath.reset();
    setTemplates({lost});
    finish(model.redetect());
    EXPECT_EQ(error(), QStringLiteral("Không tìm thấy ảnh nguồn của khung. Hãy nhập lại file thiết kế."));
}

TEST_F(FramesModel, ResultOfADetectionIsDroppedWhenTheEventChanged)
{
    const QString path = savePicture(keyedDesign(600, 900, {QRect(50, 50, 500, 350)}), QStringLiteral("d.png"));
    const qsizetype count = templates().size();
    // The task is held unfinished, so the event can be changed while detection is still under way.
    QCoro::Task<> running = model.importDesign(path);
    EXPECT_TRUE(model.busy());
    Library library = store.library();
    RezarEvent other(QStringLiteral("Khác"));
    library.events.append(other);
    library.selectedEventID = other.id;
    store.setLibrary(library);
    // The task still has to run to its end: only then is the page no longer busy, even though its
    // result is thrown away.
    finish(std::move(running));
    EXPECT_FALSE(model.busy());
    // Neither the event in which the import began nor the one now open gains a template.
    EXPECT_EQ(store.library().events[0].templates.size(), count);
    EXPECT_EQ(templates().size(), other.templates.size());
}

} // namespace
