// The Colours page's model, headless: the page state, the preset actions, the colour,
// beauty and makeup operations on the draft, and the face count of the still photo.

#include "Studio/CreativeViewsColors.h"

#include "Store/RezarStore.h"
#include "support/AwaitTask.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QImage astronaut() { return TestMedia::faceFixture(); }
QImage faces(int count) { return TestMedia::facesSideBySide(count); }

// Each test gets its own store on a temporary folder and a page model on top of it. The member
// order matters: the model uses the store and the store uses the folder, and they are destroyed in
// reverse.
class ColorsModel : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RezarStore store{dir.path(), false, false, StoreServices{}, QStringList{QStringLiteral("colors-test")}};
    std::unique_ptr<ColorsViewModel> model = std::make_unique<ColorsViewModel>(store, 900);

    // Face counting finishes later, through the event loop. A failed ASSERT here only leaves this
    // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void settle() { ASSERT_TRUE(waitUntil([&] { return !model->countingFaces(); }, 30000)); }
    // Returns a copy, so a result kept before an action serves as a snapshot to compare with
    // afterwards.
    BeautySettings s() const { return model->settings(); }
    // Refers to the store's current list and is read anew at each use; tests that need the earlier
    // state copy it first.
    const QList<ColorPreset> &presets() const { return store.library().presets; }
};

// ---------------------------------------------------------------------------------------
// The page

TEST_F(ColorsModel, OpensOnTheEventsPresetWithSavingDisabled)
{
    EXPECT_EQ(model->draft(), store.preset());
    EXPECT_FALSE(model->canSave());
    EXPECT_EQ(model->saveHelp(), QStringLiteral("Preset đang được áp dụng"));
    EXPECT_TRUE(model->canDelete()); // the built-in presets are eight
    EXPECT_EQ(model->appliedLine(), QStringLiteral("Đang áp dụng: ") + store.preset().name);
    EXPECT_FALSE(model->original());
    EXPECT_FALSE(model->live());
    EXPECT_FALSE(model->colorExpanded());
    EXPECT_EQ(model->beautyGroup(), BeautyFeature::Group::skin);
    EXPECT_EQ(model->previewFaces(), 1);
    EXPECT_EQ(model->makeupTarget(), -1);
    EXPECT_FALSE(model->photo().isNull());
}

TEST_F(ColorsModel, InspectorHeightAndStylesGroupFollowTheAvailableHeight)
{
    // The rows fit the available height minus 260, held between 390 and 650: 800 gives 540, 600
    // would give 340 and is raised to 390, 1000 would give 740 and is cut to 650. The styles group
    // starts open from 810, hence the pair 809 and 810.
    const struct {
        int available;
        int inspector;
        bool stylesOpen;
    } cases[] = {{600, 390, false}, {800, 540, false}, {1000, 650, true}, {809, 549, false}, {810, 550, true},
                 {0, 390, false}, {4000, 650, true}};
    for (const auto &c : cases) {
        ColorsViewModel page(store, c.available);
        EXPECT_EQ(page.inspectorHeight(), c.inspector) << c.available;
        EXPECT_EQ(page.stylesExpanded(), c.stylesOpen) << c.available;
    }
    // A resize moves the inspector, never the open state of the styles group.
    ColorsViewModel page(store, 600);
    page.setAvailableHeight(1000);
    EXPECT_EQ(page.inspectorHeight(), 650);
    EXPECT_FALSE(page.stylesExpanded());
}

TEST_F(ColorsModel, SaveAppendsACopyMakesItTheEventsPresetAndDisablesSaving)
{
    const qsizetype before = presets().size();
    model->setColorValue(&ColorPreset::exposure, 0.5);
    EXPECT_TRUE(model->canSave());
    EXPECT_EQ(model->saveHelp(), QStringLiteral("Lưu thành preset mới và áp dụng cho sự kiện"));
    // An edited draft still carries the id of the preset it came from. The save has to give the
    // copy another id, or two stored presets would share one.
    const QUuid editedID = model->draft().id;
    model->saveAndApply();
    ASSERT_EQ(presets().size(), before + 1);
    // A copy, because the second save below changes the list while this value is still needed for
    // the comparison with the reread store.
    const ColorPreset saved = presets().last();
    EXPECT_NE(saved.id, editedID);
    EXPECT_EQ(saved.exposure, 0.5);
    EXPECT_EQ(store.currentEvent().settings.presetID, saved.id);
    EXPECT_EQ(model->draft(), saved);
    EXPECT_FALSE(model->canSave());
    EXPECT_EQ(store.notice(), QStringLiteral("Đã áp dụng preset ") + saved.name + QStringLiteral(" cho ảnh của sự kiện."));

    // Saved on disk: a store reading the same folder finds it applied.
    RezarStore reread(dir.path(), false, false, StoreServices{}, QStringList{QStringLiteral("colors-test")});
    EXPECT_EQ(reread.preset(), saved);

    // Twice, after two edits: two presets of the same name.
    model->setColorValue(&ColorPreset::exposure, 0.7);
    model->saveAndApply();
    ASSERT_EQ(presets().size(), before + 2);
    EXPECT_EQ(presets()[before].name, presets()[before + 1].name);
    EXPECT_EQ(presets().last().exposure, 0.7);
}

TEST_F(ColorsModel, LoadingAStoredPresetCopiesItAndSavingLeavesItUnchanged)
{
    const ColorPreset other = presets()[3];
    ASSERT_NE(other.id, store.preset().id);
    model->loadPreset(other.id);
    EXPECT_EQ(model->draft(), other);
    // The draft equals a stored preset but not the one applied to the event, so there is something
    // to save even without an edit.
    EXPECT_TRUE(model->canSave());
    model->saveAndApply();
    EXPECT_EQ(presets()[3], other);
    // Saving applies a new copy: the name stays, the id differs, and the preset it was loaded from
    // keeps its values.
    EXPECT_NE(store.preset().id, other.id);
    EXPECT_EQ(store.preset().name, other.name);
}

TEST_F(ColorsModel, ResetGivesTheNeutralPresetWithANewIdAndTouchesNothingStored)
{
    const QList<ColorPreset> before = presets();
    // Taken before the edit, together with the list, to show that reset() changes the draft alone
    // and not the event's choice.
    const std::optional<QUuid> applied = store.currentEvent().settings.presetID;
    model->setColorValue(&ColorPreset::saturation, 0);
    model->reset();
    const ColorPreset &d = model->draft();
    EXPECT_EQ(d.name, QStringLiteral("Tự nhiên"));
    EXPECT_EQ(d.exposure, 0);
    EXPECT_EQ(d.contrast, 1);
    EXPECT_EQ(d.warmth, 6500);
    EXPECT_EQ(d.effect, QStringLiteral("none"));
    EXPECT_FALSE(d.beauty.has_value());
    for (const ColorPreset &p : presets())
        EXPECT_NE(p.id, d.id);
    EXPECT_TRUE(model->canSave());
    // The neutral draft's id matches no stored preset, so there is nothing to delete, however many
    // presets are stored.
    EXPECT_FALSE(model->canDelete());
    EXPECT_EQ(presets(), before);
    EXPECT_EQ(store.currentEvent().settings.presetID, applied);
}

TEST_F(ColorsModel, OnePresetHidesDeleteAndDeletingTheEventsPresetReloadsTheDraft)
{
    Library library = store.library();
    library.presets = {library.presets[0], library.presets[1]};
    // The event points at the second preset, so deleting it must move the event to the one that
    // remains. The page is built after this change so that it opens on that preset.
    library.events[store.eventIndex()].settings.presetID = library.presets[1].id;
    store.setLibrary(library);
    ColorsViewModel page(store, 900);
    ASSERT_EQ(page.draft().id, library.presets[1].id);
    EXPECT_EQ(page.deleteTitle(), QStringLiteral("Xóa preset '") + library.presets[1].name + QStringLiteral("'"));
    // Deleting also drops this unsaved name: the draft is afterwards exactly the remaining stored
    // preset.
    page.setName(QStringLiteral("unsaved edit"));
    page.deleteDraftPreset();
    ASSERT_EQ(presets().size(), 1);
    EXPECT_EQ(store.currentEvent().settings.presetID, library.presets[0].id);
    EXPECT_EQ(page.draft(), library.presets[0]);
    EXPECT_FALSE(page.canDelete()); // one preset left
}

TEST_F(ColorsModel, ASwitchOfEventReplacesTheDraftAndOtherLibraryChangesKeepIt)
{
    model->setLevel(BeautyFeature::smoothing, 0.4);
    const ColorPreset edited = model->draft();

    // What the sharing loop does when an upload result arrives: a session changes.
    Library library = store.library();
    // The library is set twice, once with a new session and once with a changed one. Neither
    // touches the event's choice or the presets, so the edited draft has to survive both.
    SessionRecord record;
    record.eventID = store.currentEvent().id;
    library.sessions.append(record);
    store.setLibrary(library);
    library.sessions.last().shareURL = QStringLiteral("https://example.com/g/1");
    store.setLibrary(library);
    EXPECT_EQ(model->draft(), edited);

    // Another event (with another preset) becomes current: unsaved edits are dropped.
    RezarEvent second = library.events[0];
    // The copied event would otherwise keep the first one's id, and selecting it by id would not
    // be a switch.
    second.id = QUuid::createUuid();
    second.settings.presetID = library.presets[5].id;
    library.events.append(second);
    library.selectedEventID = second.id;
    store.setLibrary(library);
    EXPECT_EQ(model->draft(), library.presets[5]);
}

TEST_F(ColorsModel, ThreeFacesThenOneResetsTheChosenPerson)
{
    // Waits for the count of the opening photo first, so that its late result can't be taken for
    // that of the photo set next.
    ASSERT_NO_FATAL_FAILURE(settle());
    model->setPhoto(faces(3));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_EQ(model->previewFaces(), 3);
    model->setMakeupTarget(2);
    EXPECT_EQ(model->makeupTarget(), 2);
    model->setPhoto(faces(1));
    // Until the new count arrives the old one stands.
    EXPECT_EQ(model->previewFaces(), 3);
    // Person 2 no longer exists once one face is counted, so the choice falls back to -1, the
    // whole group.
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(model->previewFaces(), 1);
    EXPECT_EQ(model->makeupTarget(), -1);
}

TEST_F(ColorsModel, AStaleFaceCountIsDropped)
{
    ASSERT_NO_FATAL_FAILURE(settle());
    // No events run between the two calls, so the count of three is still outstanding when the
    // photo changes. If its result were accepted whenever it arrived, the page could end on 3.
    model->setPhoto(faces(3));
    model->setPhoto(faces(1)); // before the three are counted
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(model->previewFaces(), 1);
}

// ---------------------------------------------------------------------------------------
// Colour adjustments

TEST_F(ColorsModel, NeutralColourValuesAndTheirTexts)
{
    model->reset();
    QStringList texts;
    // Each row holds a pointer to the preset field it edits, so the loop reads the draft through
    // the same table that drives the sliders.
    for (const ColorsViewModel::ColorSlider &row : ColorsViewModel::colorSliders())
        texts << ColorsViewModel::colorValueText(row, model->draft().*row.field);
    EXPECT_EQ(texts.join(QLatin1Char(' ')), QStringLiteral("0.00 1.00 1.00 6500 0.00 0.00 1.00 0.00 0.00"));
    const auto &rows = ColorsViewModel::colorSliders();
    // The fourth row, whose neutral value is 6500, is shown as a rounded whole number, while the
    // other rows show two decimals. The text is not limited to a slider's range: 100 reads as
    // 100.00.
    EXPECT_EQ(ColorsViewModel::colorValueText(rows[3], 7321.6), QStringLiteral("7322"));
    EXPECT_EQ(ColorsViewModel::colorValueText(rows[4], 100), QStringLiteral("100.00"));
    EXPECT_EQ(ColorsViewModel::effects().first().first, QStringLiteral("Không"));
}

TEST_F(ColorsModel, EffectChoicesStoreTheirFilterNames)
{
    // Each pair holds the label shown and the name stored. The draft keeps the stored name, so a
    // label can change without affecting saved presets.
    for (const auto &[shown, stored] : ColorsViewModel::effects()) {
        model->setEffect(stored);
        EXPECT_EQ(model->draft().effect, stored) << shown.toStdString();
    }
    EXPECT_EQ(ColorsViewModel::effects()[2], std::make_pair(QStringLiteral("Film"), QStringLiteral("CIPhotoEffectInstant")));
}

// ---------------------------------------------------------------------------------------
// Beauty controls

TEST_F(ColorsModel, PercentTexts)
{
    // Halves round away from zero: 0.125 is 12.5 percent and reads 13%, and -0.005 reads -1%.
    // Values that are not finite, or too large for the whole number, show a dash.
    const struct {
        double value;
        const char *text;
    } cases[] = {{0.005, "1%"}, {0.004, "0%"}, {0.125, "13%"}, {1.3, "130%"}, {0.35, "35%"}, {1, "100%"},
                 {-0.005, "-1%"}, {std::nan(""), "—%"}, {INFINITY, "—%"}, {-INFINITY, "—%"}, {1e300, "—%"}};
    for (const auto &c : cases) {
        EXPECT_EQ(ColorsViewModel::percentText(c.value), QString::fromUtf8(c.text)) << c.value;
    }
    // The limit is the largest 32-bit integer: 21474836.47 times 100 is 2147483647 and still fits,
    // while one hundredth more is past it.
    EXPECT_EQ(ColorsViewModel::percentText(21474836.47), QStringLiteral("2147483647%"));
    EXPECT_EQ(ColorsViewModel::percentText(21474836.48), QStringLiteral("—%"));
    // A value without a percentage sits at the nearer end of its slider.
    EXPECT_EQ(ColorsViewModel::sliderPosition(INFINITY), 1);
    EXPECT_EQ(ColorsViewModel::sliderPosition(-INFINITY), 0);
    EXPECT_EQ(ColorsViewModel::sliderPosition(std::nan("")), 0);
    EXPECT_EQ(ColorsViewModel::sliderPosition(1e300), 1);
    // A value inside the slider's range passes through unchanged.
    EXPECT_EQ(ColorsViewModel::sliderPosition(0.3), 0.3);
}

TEST_F(ColorsModel, BeautyOffLeavesTheTabsUsableAndDimsThePanel)
{
    model->reset();
    EXPECT_FALSE(model->beautyOn());
    EXPECT_FALSE(model->canLighten());
    EXPECT_FALSE(model->canStrengthen());
    EXPECT_EQ(model->panelOpacity(), 0.45);
    // Settings can be read even though the draft holds none; they then come from the defaults,
    // whose intensity is full. Both steps are off because beauty is off, not because of a limit.
    EXPECT_EQ(ColorsViewModel::percentText(s().intensity), QStringLiteral("100%"));
    model->setBeautyGroup(BeautyFeature::Group::lips);
    EXPECT_EQ(model->beautyGroup(), BeautyFeature::Group::lips);
    EXPECT_FALSE(model->draft().beauty.has_value()); // a tab is not a change of the draft
}

TEST_F(ColorsModel, TurningBeautyOnWithoutLevelsGivesTheNaturalSettings)
{
    model->reset();
    // The switches are changed before beauty is turned on, while no level has been set. Turning it
    // on then fills in the natural levels but must keep these two choices.
    model->setMakeupEnabled(false);
    model->setFeatureEnabled(BeautyFeature::blush, false);
    model->setBeautyOn(true);
    BeautySettings expected = BeautySettings::natural();
    expected.enabled = true;
    expected.makeupEnabled = false;
    expected.disabledFeatures = {QStringLiteral("blush")};
    EXPECT_EQ(s(), expected);
    EXPECT_EQ(model->panelOpacity(), 1.0);
}

TEST_F(ColorsModel, OffAndOnAgainKeepsTheLevels)
{
    model->setBeautyOn(true);
    model->setLevel(BeautyFeature::smoothing, 0.8);
    model->setIntensity(0.6);
    // The whole value is compared after off and on. Since levels exist, turning beauty on again
    // must not replace them with the natural settings.
    const BeautySettings on = s();
    model->setBeautyOn(false);
    EXPECT_FALSE(s().enabled);
    EXPECT_EQ(s().smoothing, 0.8);
    model->setBeautyOn(true);
    EXPECT_EQ(s(), on);
}

TEST_F(ColorsModel, IntensitySteps)
{
    model->setBeautyOn(true);
    // A step is 0.15, held within 0 and 1: 0.5 goes to 0.35, 0.1 stops at 0 and 0.9 stops at 1. At
    // an end the button in that direction is disabled, and a further step from 1 stays at 1.
    const struct {
        double from;
        bool lighter;
        double to;
        bool lighterAfter, strongerAfter;
    } cases[] = {{0.5, true, 0.35, true, true}, {0.1, true, 0, false, true}, {0.9, false, 1, true, false},
                 {0.15, true, 0, false, true}, {1, false, 1, true, false}};
    for (const auto &c : cases) {
        model->setIntensity(c.from);
        c.lighter ? model->lighten() : model->strengthen();
        // Subtracting 0.15 is not exact in binary, so the result is compared with a tolerance. The
        // next check makes sure that this doesn't hide a value just below zero.
        EXPECT_NEAR(s().intensity, c.to, 1e-12) << c.from;
        EXPECT_GE(s().intensity, 0);
        EXPECT_EQ(model->canLighten(), c.lighterAfter) << c.from;
        EXPECT_EQ(model->canStrengthen(), c.strongerAfter) << c.from;
    }
    model->setIntensity(0.5);
    model->lighten();
    EXPECT_EQ(ColorsViewModel::percentText(s().intensity), QStringLiteral("35%"));
}

TEST_F(ColorsModel, ResettingTheLipsGroupTouchesOnlyItsFeatures)
{
    // The style puts values outside the lips group as well, so a reset that reached too far would
    // show in the comparison.
    model->applyStyle(BeautySettings::styles()[3]);
    for (const BeautyFeature f : BeautyFeature::Group(BeautyFeature::Group::lips).features()) {
        model->setLevel(f, 0.6);
        model->setFeatureEnabled(f, false);
    }
    model->setSwatch(&BeautySettings::lipColor, QStringLiteral("C33849"));
    const BeautySettings before = s();
    model->resetGroup(BeautyFeature::Group::lips);
    // Built from the state before the reset, with only the group's levels at 0 and its features
    // switched on. Comparing the whole value proves that nothing else moved, the chosen lip colour
    // included.
    BeautySettings expected = before;
    for (const BeautyFeature f : BeautyFeature::Group(BeautyFeature::Group::lips).features()) {
        expected.setLevel(f, 0);
        expected.setEnabled(f, true);
    }
    EXPECT_EQ(s(), expected);
    EXPECT_EQ(s().lipColor, QStringLiteral("C33849"));
    EXPECT_EQ(ColorsViewModel::groupText(BeautyFeature::Group::lips).resetName, QStringLiteral("Môi & răng"));
    EXPECT_EQ(ColorsViewModel::groupText(BeautyFeature::Group::makeup).tab, QStringLiteral("Khối"));
}

TEST_F(ColorsModel, AStyleReplacesAllBeautyValuesButNoColourValue)
{
    model->setColorValue(&ColorPreset::exposure, 1.25);
    model->setFeatureEnabled(BeautyFeature::smoothing, false);
    model->setMakeupTarget(0);
    const BeautyStyle korean = BeautySettings::styles()[2];
    model->applyStyle(korean);
    // Equality of the whole value means that the list of switched-off features is replaced too,
    // not merged with the one set above.
    EXPECT_EQ(s(), korean.settings);
    EXPECT_EQ(model->draft().exposure, 1.25);
}

TEST_F(ColorsModel, AFeatureSwitchedOffOrMakeupOffDimsItsRow)
{
    model->setBeautyOn(true);
    model->setLevel(BeautyFeature::blemish, 0.3);
    model->setFeatureEnabled(BeautyFeature::blemish, false);
    EXPECT_EQ(s().blemish, 0.3);
    // Switching off a single feature keeps its level and leaves the row allowed, only dimmed.
    // Switching off all makeup, further down, disallows the makeup rows themselves.
    EXPECT_TRUE(model->rowAllowed(BeautyFeature::blemish));
    EXPECT_EQ(model->rowOpacity(BeautyFeature::blemish), 0.45);
    model->setFeatureEnabled(BeautyFeature::blemish, true);
    EXPECT_EQ(model->rowOpacity(BeautyFeature::blemish), 1.0);

    model->setMakeupEnabled(false);
    int makeupRows = 0;
    for (const BeautyFeature f : BeautyFeature::allCases()) {
        EXPECT_EQ(model->rowAllowed(f), !f.isMakeup()) << f.rawValue().toStdString();
        // Counts the disallowed rows, so that the comparison in the loop can't pass with a set of
        // makeup features that is too small or empty.
        makeupRows += model->rowAllowed(f) ? 0 : 1;
    }
    EXPECT_EQ(makeupRows, 12);
    EXPECT_EQ(s().lipstick, BeautySettings::natural().lipstick); // levels stay stored
}

// ---------------------------------------------------------------------------------------
// Makeup controls

TEST_F(ColorsModel, ADraftWithoutBeautyMarksTheFirstSwatchesAndGainsOneChange)
{
    model->reset();
    // The default settings hold the first swatch's colour in each row, so a swatch can be marked
    // without anything being stored in the draft.
    for (const auto *row : {&ColorsViewModel::eyeshadowRow(), &ColorsViewModel::browRow(), &ColorsViewModel::lipRow(),
                            &ColorsViewModel::blushRow(), &ColorsViewModel::irisRow()})
        EXPECT_EQ(s().*row->field, row->swatches.first().hex) << row->title.toStdString();
    EXPECT_EQ(ColorsViewModel::blushRow().swatches.size(), 3);
    EXPECT_EQ(ColorsViewModel::lipRow().swatches.size(), 4);
    model->setSwatch(&BeautySettings::lipColor, ColorsViewModel::lipRow().swatches[1].hex);
    // Picking a colour creates the beauty settings from their defaults with only that field
    // changed; in particular it doesn't bring in the natural levels.
    BeautySettings expected;
    expected.lipColor = QStringLiteral("C33849");
    ASSERT_TRUE(model->draft().beauty.has_value());
    EXPECT_EQ(*model->draft().beauty, expected);
    const ColorPreset once = model->draft();
    // Pressing the swatch that is already chosen must not toggle it off or change anything else.
    model->setSwatch(&BeautySettings::lipColor, QStringLiteral("C33849"));
    EXPECT_EQ(model->draft(), once);
}

TEST_F(ColorsModel, DefaultMarksOfTheLookSet)
{
    model->reset();
    // Settings without makeup: marked are exactly the looks that add nothing.
    for (const BeautyMakeupLook &look : BeautyMakeupLook::looks())
        EXPECT_EQ(model->lookMarked(look), look.applied(s()) == s()) << look.name.toStdString();
    // A look counts as marked when applying it would leave the settings as they are. The rule is
    // checked again after a press, when a different set of looks can satisfy it.
    const BeautyMakeupLook second = BeautyMakeupLook::looks()[1];
    model->pressLook(second);
    for (const BeautyMakeupLook &look : BeautyMakeupLook::looks())
        EXPECT_EQ(model->lookMarked(look), look.applied(s()) == s()) << look.name.toStdString();
    EXPECT_TRUE(model->lookMarked(second));
}

TEST_F(ColorsModel, SevenFacesOfferFivePersons)
{
    ASSERT_NO_FATAL_FAILURE(settle());
    // With a single face there is nobody to tell apart, so neither the choice of persons nor its
    // caption appears.
    EXPECT_TRUE(model->personOptions().isEmpty());
    EXPECT_TRUE(model->personCaption().isEmpty());
    model->setPhoto(faces(7));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_EQ(model->previewFaces(), 7);
    const auto options = model->personOptions();
    // Six options are the whole group, numbered -1, and five persons numbered from 0 but shown
    // from 1. Faces beyond the fifth get no option.
    ASSERT_EQ(options.size(), 6);
    EXPECT_EQ(options[0], std::make_pair(-1, QStringLiteral("Cả nhóm")));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(options[i + 1], std::make_pair(i, QStringLiteral("Người %1").arg(i + 1)));
    // A number past the last offered person is brought down to 4, although the photo has seven
    // faces.
    model->setMakeupTarget(6);
    EXPECT_EQ(model->makeupTarget(), 4);
}

TEST_F(ColorsModel, PersonLooksSharedLookAndGroupLook)
{
    ASSERT_NO_FATAL_FAILURE(settle());
    model->setPhoto(faces(3));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_EQ(model->previewFaces(), 3);
    const QList<BeautyMakeupLook> looks = BeautyMakeupLook::looks();
    const BeautySettings group = s();

    model->setMakeupTarget(1);
    EXPECT_EQ(model->personCaption(), QStringLiteral("Đang chỉnh người 2, tính từ trái sang phải."));
    EXPECT_EQ(model->sharedLookTitle(), QStringLiteral("Người 2 dùng chung cả nhóm"));
    EXPECT_FALSE(model->sharedLookEnabled());
    model->pressLook(looks[4]);
    // A person's place in the list is their index, so a look for person 1 needs a blank entry
    // first to hold the place of person 0.
    EXPECT_EQ(s().faceLooks, (QStringList{QString(), looks[4].name}));
    BeautySettings expected = group;
    expected.faceLooks = s().faceLooks;
    EXPECT_EQ(s(), expected); // the group's makeup is unchanged
    EXPECT_TRUE(model->lookMarked(looks[4]));
    EXPECT_FALSE(model->lookMarked(looks[0]));
    EXPECT_TRUE(model->sharedLookEnabled());

    // While the whole group is chosen and one person has a look of their own, no single look
    // describes everybody, so none is marked.
    model->setMakeupTarget(-1);
    EXPECT_EQ(model->personCaption(), QStringLiteral("Đang chỉnh cả nhóm. Chọn một người để trang điểm riêng."));
    for (const BeautyMakeupLook &look : looks)
        EXPECT_FALSE(model->lookMarked(look)) << look.name.toStdString();

    // The shared-look button gives person 2 back the group's makeup.
    model->setMakeupTarget(1);
    model->clearPersonLook();
    // With the last own look gone the list becomes empty instead of keeping blank entries, so the
    // settings equal those of a group that never had any.
    EXPECT_TRUE(s().faceLooks.isEmpty());
    EXPECT_FALSE(model->sharedLookEnabled());

    // A group look drops every person's own look and becomes the group's makeup.
    model->pressLook(looks[2]);
    model->setMakeupTarget(0);
    model->pressLook(looks[3]);
    model->setMakeupTarget(-1);
    model->pressLook(looks[5]);
    EXPECT_TRUE(s().faceLooks.isEmpty());
    EXPECT_EQ(s().lipColor, looks[5].lipColor);
    EXPECT_TRUE(model->lookMarked(looks[5]));

    // A colour chosen while a person is chosen changes the group's colour.
    model->setMakeupTarget(0);
    model->pressLook(looks[1]);
    model->setSwatch(&BeautySettings::lipColor, QStringLiteral("A34F7B"));
    EXPECT_EQ(s().lipColor, QStringLiteral("A34F7B"));
    // The colour goes to the group's settings, and the person's look stays in place beside it.
    EXPECT_EQ(s().look(0), looks[1].name);
}

TEST_F(ColorsModel, LipstickOffDisablesItsControlsUntilAGroupLook)
{
    model->setFeatureEnabled(BeautyFeature::lipstick, false);
    // The colour and finish controls follow the switch of their own feature, so turning lipstick
    // off leaves blush and eyeshadow usable.
    EXPECT_FALSE(model->extraControlEnabled(BeautyFeature::lipstick));
    EXPECT_TRUE(model->extraControlEnabled(BeautyFeature::blush));
    EXPECT_TRUE(model->extraControlEnabled(BeautyFeature::eyeshadow));
    // No person is chosen, so this is a group look; it switches lipstick back on and with it the
    // controls.
    model->pressLook(BeautyMakeupLook::looks()[0]);
    EXPECT_TRUE(model->extraControlEnabled(BeautyFeature::lipstick));

    model->setMakeupEnabled(false);
    for (const BeautyFeature f : {BeautyFeature::irisColor, BeautyFeature::mascara, BeautyFeature::eyeshadow,
                                  BeautyFeature::eyebrow, BeautyFeature::lipstick, BeautyFeature::blush})
        EXPECT_FALSE(model->extraControlEnabled(f)) << f.rawValue().toStdString();
    EXPECT_FALSE(model->lookSetEnabled());
}

TEST_F(ColorsModel, PickersAndTheSwatchRowsAfterTheirFeatures)
{
    model->setLipFinish(BeautyLipFinish::ombre);
    model->setLashStyle(BeautyLashStyle::catEye);
    EXPECT_EQ(s().lipFinish, BeautyLipFinish::ombre);
    EXPECT_EQ(s().lashStyle, BeautyLashStyle::catEye);
    // The addresses are compared, so the row accessors must return the same lasting object at each
    // call and not a temporary. Mascara and smoothing have no colours to choose and give null.
    EXPECT_EQ(ColorsViewModel::swatchRowAfter(BeautyFeature::irisColor), &ColorsViewModel::irisRow());
    EXPECT_EQ(ColorsViewModel::swatchRowAfter(BeautyFeature::blush), &ColorsViewModel::blushRow());
    EXPECT_EQ(ColorsViewModel::swatchRowAfter(BeautyFeature::mascara), nullptr);
    EXPECT_EQ(ColorsViewModel::swatchRowAfter(BeautyFeature::smoothing), nullptr);
}

TEST_F(ColorsModel, LiveStatusLines)
{
    model->reset();
    // Beauty being off decides the line before the count is looked at, so two faces make no
    // difference here.
    EXPECT_EQ(model->liveBeautyStatus(2), QStringLiteral("Xem trước màu trực tiếp • Beauty đang tắt"));
    model->setBeautyOn(true);
    // Counts below zero are states, not numbers of faces: -1 means that detection is still running
    // and -2 that it failed and is tried again. Zero means that no face was found.
    const struct {
        int count;
        const char *text;
    } cases[] = {{0, "Đưa khuôn mặt vào khung để xem beauty"},
                 {-1, "Đang nhận diện khuôn mặt…"},
                 {-2, "Chưa phân tích được khuôn mặt • Đang thử lại"},
                 {2, "Beauty trực tiếp • 2 khuôn mặt"}};
    for (const auto &c : cases)
        EXPECT_EQ(model->liveBeautyStatus(c.count), QString::fromUtf8(c.text)) << c.count;
    // Two calls must give the same id; a preset made anew with a random id each time would look
    // like a change to whatever compares ids.
    EXPECT_EQ(ColorsViewModel::originalLivePreset().id, ColorsViewModel::originalLivePreset().id);
    EXPECT_FALSE(ColorsViewModel::originalLivePreset().changesLivePreview());
}

} // namespace
