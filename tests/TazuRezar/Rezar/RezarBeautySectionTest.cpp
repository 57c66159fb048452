// The edit step's beauty section: levels, the makeup switch, looks for the whole group or
// one face, the face chips from the renderer's face count and the hint line. Faces come from
// the real renderer with a detector that reports chosen faces.

#include "RezarFaceFakes.h"
#include "TazuRezar/GuestFlow/RezarTestSupport.h"

#include "Rezar/RezarBeautySection.h"
#include "GuestFlow/RezarEditing.h"
#include "Rezar/RezarViewWidgets.h"
#include "support/Screenshot.h"

#include "DesignSystem/StudioDesignTheme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

using Level = RezarViewModel::BeautyLevel;
using namespace Qt::StringLiterals;

// Starts with a space because it is appended straight after the first sentence of a hint. The last
// check of the rules test spells out the joined text literally, so an extra or missing space here
// shows up there.
const QString tail = u" Áp cho ảnh in và GIF; giữ lại ảnh gốc."_s;

// Checks the static hint rule without a widget. The first rule that matches wins: level off, then
// zero faces, then makeup with a named look, makeup without one, and finally no makeup.
TEST(RezarBeautyChoicesRules, HintFirstMatchingCase)
{
    // A count of -1 means the faces have not been counted yet, which is not the same as 0, where
    // none were found.
    struct Case {
        Level level;
        int faces;
        bool makeup;
        std::optional<QString> look;
        QString hint;
    };
    const QString off = u"Tắt làm đẹp; bộ lọc màu đã chọn vẫn được giữ."_s;
    const QString none = u"Chưa thấy khuôn mặt đủ rõ trong ảnh — phần làm đẹp sẽ được bỏ qua."_s;
    // The overlapping rows fix the order of the rules. Off with 0 faces still gives the off text,
    // so the level is looked at before the faces. Light with 0 faces and a chosen look gives the
    // no-face text, so the faces are looked at before the makeup. Medium with a look but makeup
    // off names no look.
    const QList<Case> cases{
        {Level::off, 3, true, u"Tiệc tối"_s, off},
        {Level::off, 0, true, std::nullopt, off},
        {Level::off, -1, false, std::nullopt, off},
        {Level::light, 0, true, u"Tiệc tối"_s, none},
        {Level::strong, 0, false, std::nullopt, none},
        {Level::medium, 2, true, u"Tiệc tối"_s, u"Làm đẹp và trang điểm bộ Tiệc tối."_s + tail},
        {Level::medium, 1, true, std::nullopt, u"Làm đẹp và trang điểm theo khuôn mặt."_s + tail},
        {Level::medium, 1, false, u"Tiệc tối"_s, u"Làm đẹp da và dáng mặt, không trang điểm."_s + tail},
        // Faces not counted yet read as the normal texts.
        {Level::light, -1, true, u"Mộc"_s, u"Làm đẹp và trang điểm bộ Mộc."_s + tail},
        {Level::light, -1, false, std::nullopt, u"Làm đẹp da và dáng mặt, không trang điểm."_s + tail},
    };
    // The rows have no names, so a failure prints the level's number and the face count to tell
    // which row broke.
    for (const Case &c : cases)
        EXPECT_EQ(RezarBeautyChoices::hint(c.level, c.faces, c.makeup, c.look), c.hint)
            << int(c.level) << " " << c.faces;
    // One space between the two sentences.
    EXPECT_EQ(RezarBeautyChoices::hint(Level::medium, 1, true, std::nullopt),
              u"Làm đẹp và trang điểm theo khuôn mặt. Áp cho ảnh in và GIF; giữ lại ảnh gốc."_s);
}

TEST(RezarBeautyChoicesRules, TargetChipsAndLines)
{
    // Chips appear from two faces on. With a single person the group and that person would be the
    // same choice, and -1 or 0 gives nobody to choose.
    EXPECT_TRUE(RezarBeautyChoices::targetChips(-1).isEmpty());
    EXPECT_TRUE(RezarBeautyChoices::targetChips(0).isEmpty());
    EXPECT_TRUE(RezarBeautyChoices::targetChips(1).isEmpty());
    using Chip = RezarBeautyChoices::TargetChip;
    // A chip holds a target and a title. Target -1 is the whole group; persons are numbered from 0
    // in the target but from 1 in the title, so target 1 reads as person 2.
    EXPECT_EQ(RezarBeautyChoices::targetChips(2),
              (QList<Chip>{{-1, u"Cả nhóm"_s}, {0, u"Người 1"_s}, {1, u"Người 2"_s}}));
    // Seven faces give the group chip plus at most five persons, 1 + 5 = 6 chips, and the last one
    // is target 4 with the title of person 5.
    const auto seven = RezarBeautyChoices::targetChips(7);
    ASSERT_EQ(seven.size(), 6);
    EXPECT_EQ(seven.last(), (Chip{4, u"Người 5"_s}));
    // The line uses the same numbering as the chips: -1 is the group and target 2 is told to the
    // guest as person 3.
    EXPECT_EQ(RezarBeautyChoices::targetLine(-1), u"Đang chọn cho cả nhóm. Chạm tên một người để trang điểm riêng."_s);
    EXPECT_EQ(RezarBeautyChoices::targetLine(2), u"Đang chọn cho người 3, tính từ trái sang phải."_s);
    // Two rows of three looks, in the order they are offered. The view tests count the same six as
    // buttons, and find a button by its title.
    const auto rows = RezarBeautyChoices::lookRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].size(), 3);
    EXPECT_EQ(rows[1].size(), 3);
    EXPECT_EQ(rows[0][0].name, u"Mộc"_s);
    EXPECT_EQ(rows[1][2].name, u"Cổ điển"_s);
}

// Puts the real section on the bench's model and drives it with mouse clicks. The tests then
// compare three things that must agree: the guest's choices, the beauty settings in the session's
// preset, and what the section shows.
class RezarBeautySectionView : public RezarTest::Bench {
protected:
    void SetUp() override
    {
        Bench::SetUp();
        faces = std::make_unique<RezarTest::DetectorScope>();
        // Beauty has to be offered by the event, or the section hides itself, as the last test of
        // this fixture shows.
        edit([](EventSettings &s) { s.allowGuestBeauty = true; });
        model->session().setFrame(RezarTest::frameWithSlots(2));
        // Makes the session's current preset the base that the levels are scaled from. The level
        // test reads it back through base().
        model->guestBeauty().rebaseOn(model->session().preset(), true);
        host = std::make_unique<QWidget>();
        // The host is the section's parent, so the raw pointer is valid only until host.reset() in
        // TearDown.
        section = new RezarBeautySection(*model, host.get());
        layOut(752);
    }
    void TearDown() override
    {
        // The widgets refer to the model, so they go before the bench is torn down. The detector
        // scope goes last, so that the fake detector is still in place while the bench shuts down.
        host.reset();
        Bench::TearDown();
        faces.reset();
    }
    // Lays the section out at a given width with a margin of 12 pixels on every side: 752 makes
    // the host 776 wide. The height follows the section's own size hint plus 40 spare pixels, so
    // it has to be called again when chips or lines have appeared and a picture is wanted.
    void layOut(int width)
    {
        host->resize(width + 24, 10);
        const int height = section->sizeHint().height() + 40;
        host->resize(width + 24, height + 24);
        section->setGeometry(12, 12, width, height);
        // Delivers the pending layout events, so clicks and screenshots meet the final positions.
        QCoreApplication::processEvents();
    }
    // New shots (the face analysis is remembered per picture) rendered with `faces` faces.
    void renderFaces(int count)
    {
        // Set before the refresh, because the renderer asks the detector while it renders.
        faces->detector->faces = count;
        QList<QImage> shots;
        for (int i = 0; i < 2; ++i) {
            QImage shot(600, 400, QImage::Format_RGB32);
            shot.fill(QColor(200, 170, 150));
            shots.append(shot);
        }
        // Two pictures for the frame's two slots. They are built anew on each call although they
        // look alike; with the old ones the remembered analysis would return the previous face
        // count.
        model->session().setPhotos(shots);
        RezarEditing::refreshPreview(*model);
        // Rendering runs in the background, so the face count is read only once the renderer is
        // idle. The check after it makes sure that the chosen number really arrived.
        ASSERT_TRUE(runUntil([&] { return !model->renderer().busy(); }));
        ASSERT_EQ(model->renderer().faceCount(), count);
    }
    // Relies on the buttons standing in the order of the enum's values.
    QAbstractButton *level(Level l) const { return section->levelButtons()[int(l)]; }
    // Finds a look by its visible title and returns null when no button has it, so a test must use
    // the exact title.
    QAbstractButton *look(const QString &name) const
    {
        for (QAbstractButton *b : section->lookButtons())
            if (b->text() == name)
                return b;
        return nullptr;
    }
    QStringList chipTitles() const
    {
        QStringList titles;
        for (QAbstractButton *chip : section->shownTargetChips())
            titles << chip->text();
        return titles;
    }
    // Returns the first checked chip's title, or an empty string when no chip is checked or shown.
    QString selectedChip() const
    {
        for (QAbstractButton *chip : section->shownTargetChips())
            if (chip->isChecked())
                return chip->text();
        return {};
    }
    // Returns a list rather than one name, so a test notices both two looks checked at once and
    // none checked at all.
    QStringList selectedLooks() const
    {
        QStringList names;
        for (QAbstractButton *b : section->lookButtons())
            if (b->isChecked())
                names << b->text();
        return names;
    }
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    QString shot(const QString &name) { return Screenshot::save(host.get(), u"Rezar/beauty-"_s + name); }

    std::unique_ptr<RezarTest::DetectorScope> faces;
    std::unique_ptr<QWidget> host;
    RezarBeautySection *section = nullptr;
};

TEST_F(RezarBeautySectionView, LevelOffDisablesMakeupAndDimsTheLooks)
{
    host->show();
    click(level(Level::off));
    EXPECT_EQ(model->guestBeauty().level(), Level::off);
    EXPECT_TRUE(level(Level::off)->isChecked());
    EXPECT_FALSE(section->makeupSwitch()->isEnabled());
    EXPECT_FALSE(section->looksBlock()->isEnabled());
    // 0.45 is the dimmed state; the makeup test expects 1.0 once the looks can be used again.
    EXPECT_DOUBLE_EQ(section->looksOpacity(), 0.45);
    EXPECT_EQ(section->hintLabel()->text(), u"Tắt làm đẹp; bộ lọc màu đã chọn vẫn được giữ."_s);
    EXPECT_FALSE(model->session().preset().beauty->enabled);
    // A tap on a dimmed look does nothing.
    const auto before = model->guestBeauty().look();
    click(look(u"Tiệc tối"_s));
    EXPECT_EQ(model->guestBeauty().look(), before);
    // Whatever the face count.
    renderFaces(0);
    EXPECT_EQ(section->hintLabel()->text(), u"Tắt làm đẹp; bộ lọc màu đã chọn vẫn được giữ."_s);
    // Zero faces would normally turn the hint to the accent colour. With beauty off nothing is
    // being skipped, so it stays muted.
    EXPECT_EQ(section->hintLabel()->palette().color(QPalette::WindowText), Theme::muted());
    EXPECT_FALSE(shot(u"off"_s).isEmpty());
}

TEST_F(RezarBeautySectionView, LevelsAreTheReadyRowsActionAndScaleTheBase)
{
    click(level(Level::strong));
    EXPECT_EQ(model->guestBeauty().level(), Level::strong);
    ASSERT_TRUE(model->session().preset().beauty);
    // The base stays as it was while the preset carries the scaled values, so the two can be
    // compared entry by entry.
    const QList<double> base = model->guestBeauty().base().levels();
    const QList<double> strong = model->session().preset().beauty->levels();
    ASSERT_EQ(strong.size(), 32);
    // Strong multiplies each base value by 1.45 and caps the result at 1: a base of 0.5 becomes
    // 0.725, while 0.8 would give 1.16 and becomes 1.
    for (int i = 0; i < strong.size(); ++i)
        EXPECT_NEAR(strong[i], std::min(1.45 * base[i], 1.0), 1e-9) << i;
    EXPECT_TRUE(model->session().preset().beauty->enabled);

    // The ready screen's row does the same.
    RezarReadyBeautyRow row(*model);
    row.levelButtons()[int(Level::light)]->click();
    EXPECT_TRUE(level(Level::light)->isChecked());
    EXPECT_FALSE(level(Level::strong)->isChecked());
    // Keeps the preset made by the row, then goes to strong and back to light through the section.
    // Equal presets show that both widgets do the same, and that a level is computed from the
    // base: scaling the current values would drift with every change.
    const ColorPreset light = model->session().preset();
    click(level(Level::strong));
    click(level(Level::light));
    EXPECT_EQ(model->session().preset(), light);

    // The level already chosen changes nothing.
    int changes = 0;
    QObject::connect(&model->session(), &RezarGuestSession::presetChanged, [&] { ++changes; });
    click(level(Level::light));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(level(Level::light)->isChecked());

    // Off keeps the beauty settings in the preset but writes 0 to every level and clears the
    // enabled flag.
    click(level(Level::off));
    for (double value : model->session().preset().beauty->levels())
        EXPECT_EQ(value, 0);
    EXPECT_FALSE(model->session().preset().beauty->enabled);
}

TEST_F(RezarBeautySectionView, MakeupSwitchFollowsAndApplies)
{
    // A level other than off is needed first, since off disables the makeup switch.
    click(level(Level::medium));
    // The starting state comes from the base preset, so the test expects the opposite of whatever
    // it finds.
    const bool was = model->guestBeauty().makeup();
    click(section->makeupSwitch());
    EXPECT_EQ(model->guestBeauty().makeup(), !was);
    EXPECT_EQ(model->session().preset().beauty->makeupEnabled, !was);
    EXPECT_EQ(section->makeupSwitch()->isChecked(), !was);
    EXPECT_EQ(section->looksBlock()->isEnabled(), !was);
    // Both paths end with makeup on. If it was on, the first click turned it off, the hint without
    // makeup is checked, and a second click brings it back; if it was off, the first click was
    // enough.
    if (was) {
        EXPECT_EQ(section->hintLabel()->text(), u"Làm đẹp da và dáng mặt, không trang điểm."_s + tail);
        click(section->makeupSwitch());
    }
    EXPECT_TRUE(model->guestBeauty().makeup());
    EXPECT_DOUBLE_EQ(section->looksOpacity(), 1.0);
}

TEST_F(RezarBeautySectionView, OneFaceShowsNoChipsAndEveryChoiceIsTheGroups)
{
    click(level(Level::medium));
    // The looks accept clicks only while makeup is on, so it is switched on when the base left it
    // off.
    if (!model->guestBeauty().makeup())
        click(section->makeupSwitch());
    renderFaces(1);
    EXPECT_TRUE(section->shownTargetChips().isEmpty());
    // The host is never shown in this test, so isVisible() would be false in any case. isVisibleTo
    // asks whether the line would show if the host did.
    EXPECT_FALSE(section->targetLine()->isVisibleTo(host.get()));
    EXPECT_EQ(section->lookButtons().size(), 6);
    click(look(u"Tiệc tối"_s));
    EXPECT_EQ(model->guestBeauty().look(), u"Tiệc tối"_s);
    // With one face the look is stored as the group's, and no entry for face 0 is made.
    EXPECT_TRUE(model->guestBeauty().faceLooks().isEmpty());
    EXPECT_EQ(selectedLooks(), QStringList{u"Tiệc tối"_s});
    EXPECT_EQ(section->hintLabel()->text(), u"Làm đẹp và trang điểm bộ Tiệc tối."_s + tail);
    EXPECT_FALSE(shot(u"one-face"_s).isEmpty());
    layOut(456);
    EXPECT_FALSE(shot(u"one-face-narrow"_s).isEmpty());
}

TEST_F(RezarBeautySectionView, SevenFacesShowFivePersonChips)
{
    click(level(Level::medium));
    renderFaces(7);
    EXPECT_EQ(chipTitles(), (QStringList{u"Cả nhóm"_s, u"Người 1"_s, u"Người 2"_s, u"Người 3"_s, u"Người 4"_s,
                                         u"Người 5"_s}));
    EXPECT_EQ(selectedChip(), u"Cả nhóm"_s);
    EXPECT_TRUE(section->targetLine()->isVisibleTo(host.get()));
    EXPECT_EQ(section->targetLine()->text(), u"Đang chọn cho cả nhóm. Chạm tên một người để trang điểm riêng."_s);
}

TEST_F(RezarBeautySectionView, LooksPerFaceAndAGroupChoiceClearsThem)
{
    click(level(Level::medium));
    if (!model->guestBeauty().makeup())
        click(section->makeupSwitch());
    renderFaces(3);
    click(look(u"Hàng ngày"_s));
    ASSERT_EQ(model->guestBeauty().look(), u"Hàng ngày"_s);

    // The third person, then the first: stored by face number.
    click(section->shownTargetChips()[3]);
    EXPECT_EQ(model->guestBeauty().lookTarget(), 2);
    EXPECT_EQ(selectedChip(), u"Người 3"_s);
    EXPECT_EQ(section->targetLine()->text(), u"Đang chọn cho người 3, tính từ trái sang phải."_s);
    EXPECT_TRUE(selectedLooks().isEmpty());   // no look of its own yet
    click(look(u"Tiệc tối"_s));
    click(section->shownTargetChips()[1]);
    click(look(u"Cổ điển"_s));
    EXPECT_EQ(model->guestBeauty().look(), u"Hàng ngày"_s);
    // Choosing for a person leaves the group's look alone. The map is sorted by face number, so
    // choosing person 3 before person 1 makes no difference.
    EXPECT_EQ(model->guestBeauty().faceLooks(), (QMap<int, QString>{{0, u"Cổ điển"_s}, {2, u"Tiệc tối"_s}}));
    ASSERT_TRUE(model->session().preset().beauty);
    // The preset holds a list in which the position is the face number. Person 2 has no look of
    // their own, and an empty string keeps that place so that person 3 stays at index 2.
    EXPECT_EQ(model->session().preset().beauty->faceLooks, (QStringList{u"Cổ điển"_s, QString(), u"Tiệc tối"_s}));
    EXPECT_EQ(selectedLooks(), QStringList{u"Cổ điển"_s});
    // Pressing the chosen look again sets the same value.
    click(look(u"Cổ điển"_s));
    // The looks behave as a choice, not as switches: a second press must not leave the person with
    // none checked.
    EXPECT_EQ(selectedLooks(), QStringList{u"Cổ điển"_s});
    layOut(752);
    EXPECT_FALSE(shot(u"makeup-per-face"_s).isEmpty());
    layOut(456);
    EXPECT_FALSE(shot(u"makeup-per-face-narrow"_s).isEmpty());

    // Back to the whole group: a group look replaces every person's own.
    click(section->shownTargetChips()[0]);
    // The group's look was kept apart from the persons' looks and is shown again when the group
    // becomes the target.
    EXPECT_EQ(selectedLooks(), QStringList{u"Hàng ngày"_s});
    click(look(u"Trong veo"_s));
    EXPECT_EQ(model->guestBeauty().look(), u"Trong veo"_s);
    EXPECT_TRUE(model->guestBeauty().faceLooks().isEmpty());
    EXPECT_TRUE(model->session().preset().beauty->faceLooks.isEmpty());
}

TEST_F(RezarBeautySectionView, ATargetLostInARenderFallsBackToTheGroup)
{
    click(level(Level::medium));
    if (!model->guestBeauty().makeup())
        click(section->makeupSwitch());
    renderFaces(3);
    click(section->shownTargetChips()[3]);
    click(look(u"Đào sương"_s));
    ASSERT_EQ(model->guestBeauty().faceLooks().value(2), u"Đào sương"_s);

    // With two faces only targets 0 and 1 exist, so the chosen target 2 has no chip any more.
    renderFaces(2);
    EXPECT_EQ(chipTitles(), (QStringList{u"Cả nhóm"_s, u"Người 1"_s, u"Người 2"_s}));
    EXPECT_EQ(selectedChip(), u"Cả nhóm"_s);
    EXPECT_EQ(section->targetLine()->text(), u"Đang chọn cho cả nhóm. Chạm tên một người để trang điểm riêng."_s);
    // The entry stays (and is still written), and a look now goes to the group.
    EXPECT_EQ(model->guestBeauty().faceLooks().value(2), u"Đào sương"_s);
    click(look(u"Mộc"_s));
    EXPECT_EQ(model->guestBeauty().look(), u"Mộc"_s);
    // The group choice also clears the entry of the person who is no longer in the picture, so it
    // cannot come back with a later render.
    EXPECT_TRUE(model->guestBeauty().faceLooks().isEmpty());
}

TEST_F(RezarBeautySectionView, NoFaceWarnsInTheAccentColour)
{
    editEvent([](RezarEvent &e) { e.settings.accent = u"2F6DB6"_s; });
    click(level(Level::light));
    EXPECT_EQ(section->hintLabel()->palette().color(QPalette::WindowText), Theme::muted());   // not counted yet
    renderFaces(0);
    EXPECT_EQ(section->hintLabel()->text(), u"Chưa thấy khuôn mặt đủ rõ trong ảnh — phần làm đẹp sẽ được bỏ qua."_s);
    EXPECT_EQ(section->hintLabel()->palette().color(QPalette::WindowText), Theme::accent());
    EXPECT_TRUE(section->shownTargetChips().isEmpty());
    // The controls stay usable.
    EXPECT_TRUE(section->looksBlock()->isEnabled() || !model->guestBeauty().makeup());
    EXPECT_FALSE(shot(u"no-face"_s).isEmpty());
}

TEST_F(RezarBeautySectionView, AbsentWhileTheEventDoesNotOfferBeauty)
{
    // isVisible() is true only when the parents are shown too, so the host has to be on screen
    // before the section's own state can be read.
    host->show();
    EXPECT_TRUE(section->isVisible());
    // The section is not rebuilt between these edits; it has to follow the event's settings while
    // it is on screen.
    edit([](EventSettings &s) { s.allowGuestBeauty = false; });
    EXPECT_FALSE(section->isVisible());
    edit([](EventSettings &s) { s.allowGuestBeauty = true; });
    EXPECT_TRUE(section->isVisible());
}

} // namespace
