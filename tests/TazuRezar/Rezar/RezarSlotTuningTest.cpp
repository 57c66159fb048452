// The edit step's fine tuning of the selected slot: the bounds and steps of zoom and
// rotation, mirroring and reset, each slot keeping its own values, and no render started.

#include "TazuRezar/GuestFlow/RezarTestSupport.h"

#include "GuestFlow/RezarEditing.h"
#include "Rezar/RezarSlotTuning.h"
#include "support/Screenshot.h"

#include "Imaging/Imaging.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace {

using Adjustment = RezarViewModel::SlotAdjustment;
using namespace Qt::StringLiterals;

// Tests the tuning on two levels: first RezarTuning's functions on plain Placement values, then
// the section widget on the bench's view model. A TuningCase gives a starting placement, the
// presses applied to it in order and the zoom, rotation and mirroring expected at the end. In the
// widget tests a click passes through the model into the selected slot's placement in the session,
// and the section's texts are read back from there. Slots are counted from 0 in the code and from
// 1 in the headings.
struct TuningCase {
    const char *name;
    Placement start;
    QList<Adjustment> presses;
    double zoom;
    double rotation;
    bool mirrored;
};

// The vertical offset is the negative of the horizontal one, so a test that expects both unchanged
// would also notice the two being swapped.
Placement placement(double zoom, double rotation, bool mirrored = false, int photo = 0, double offset = 0)
{
    Placement p;
    p.zoom = zoom;
    p.rotation = rotation;
    p.mirrored = mirrored;
    p.photo = photo;
    p.offsetX = offset;
    p.offsetY = -offset;
    return p;
}

QList<Adjustment> times(Adjustment adjustment, int count) { return QList<Adjustment>(count, adjustment); }

// A dark bar along the photo's middle: after one press of the clockwise arrow its right end
// sits lower on the print than its left end.
TEST(RezarSlotTuningRules, TheClockwiseArrowTurnsThePhotoClockwiseOnThePrint)
{
    // The bar fills rows 190 to 209 of a white photo, so the darkest pixel of a column tells where
    // the bar crosses it.
    QImage photo(400, 400, QImage::Format_RGB32);
    photo.fill(Qt::white);
    for (int y = 190; y < 210; ++y)
        for (int x = 0; x < 400; ++x)
            photo.setPixel(x, y, qRgb(0, 0, 0));
    FrameTemplate frame = RezarTest::frameWithSlots(1);
    frame.slots = {PhotoSlot(0.1, 0.1, 0.8, 0.8)};
    // One press here and five in the loop turn the photo by 6 × 5 = 30 degrees, the full clockwise
    // bound, stored as -30. The tilt is then too large to be mistaken for rounding.
    Placement p = RezarTuning::adjusted(Placement::defaultFor(0), Adjustment::rotateRight);
    for (int i = 0; i < 5; ++i)
        p = RezarTuning::adjusted(p, Adjustment::rotateRight);
    const QImage print = Imaging::composite(frame, {photo}, {p}, QString(), 0.2);
    ASSERT_FALSE(print.isNull());
    // Finds the topmost row with the lowest grey value in column x. Grey values end at 255, so
    // starting from 256 makes the first pixel count.
    const auto darkestRow = [&](int x) {
        int best = 0;
        int bestValue = 256;
        for (int y = 0; y < print.height(); ++y) {
            const int v = qGray(print.pixel(x, y));
            if (v < bestValue) {
                bestValue = v;
                best = y;
            }
        }
        return best;
    };
    // The slot reaches from 10 % to 90 % of the width, so the columns at 25 % and 75 % lie well
    // inside the photo, one on each side of its centre.
    const int slotLeft = int(print.width() * 0.25);
    const int slotRight = int(print.width() * 0.75);
    // Rows are counted downwards, so a larger row is lower on the print. The margin of 5 rows
    // keeps a level bar from passing.
    EXPECT_GT(darkestRow(slotRight), darkestRow(slotLeft) + 5);
}

TEST(RezarSlotTuningRules, ZoomAndRotationBounds)
{
    // A press changes the zoom by 0.2, rounded to tenths and kept within 1.0 to 3.0, or the
    // rotation by 5 degrees, kept within -30 to 30 without rounding. So 1.25 - 0.2 = 1.05 becomes
    // 1.1, 1.35 + 0.2 = 1.55 becomes 1.6, and 27.5 + 5 = 32.5 stops at 30.
    const QList<TuningCase> cases{
        {"plus five times from 1.0", placement(1, 0), times(Adjustment::zoomIn, 5), 2.0, 0, false},
        {"plus ten times reaches 3.0", placement(1, 0), times(Adjustment::zoomIn, 10), 3.0, 0, false},
        {"plus beyond 3.0 keeps 3.0", placement(1, 0), times(Adjustment::zoomIn, 14), 3.0, 0, false},
        {"minus at 1.0 keeps 1.0", placement(1, 0), {Adjustment::zoomOut}, 1.0, 0, false},
        {"back down from 3.0", placement(3, 0), times(Adjustment::zoomOut, 3), 2.4, 0, false},
        {"an off-step zoom lands on tenths", placement(1.25, 0), {Adjustment::zoomOut}, 1.1, 0, false},
        {"an off-step zoom rounds halves away from zero", placement(1.35, 0), {Adjustment::zoomIn}, 1.6, 0, false},
        {"counter-clockwise six times reaches 30", placement(1, 0), times(Adjustment::rotateLeft, 6), 1, 30, false},
        {"counter-clockwise beyond 30 keeps 30", placement(1, 0), times(Adjustment::rotateLeft, 9), 1, 30, false},
        {"clockwise stops at -30", placement(1, 0), times(Adjustment::rotateRight, 8), 1, -30, false},
        {"rotation is not rounded", placement(1, 2.5), {Adjustment::rotateLeft}, 1, 7.5, false},
        {"an off-step rotation stops at the bound", placement(1, 27.5), times(Adjustment::rotateLeft, 2), 1, 30, false},
        {"mirror once", placement(1, 0), {Adjustment::mirror}, 1, 0, true},
        {"mirror twice", placement(1, 0), times(Adjustment::mirror, 2), 1, 0, false},
        {"zoom leaves rotation and mirroring", placement(1, -10, true), {Adjustment::zoomIn}, 1.2, -10, true},
        {"reset after everything", placement(2.4, 15, true, 0, 0.3), {Adjustment::reset}, 1, 0, false},
    };
    for (const TuningCase &c : cases) {
        // Each press works on the result of the one before, so a bound is met on the way as it
        // would be by repeated tapping, and not just at the end.
        Placement p = c.start;
        for (Adjustment a : c.presses)
            p = RezarTuning::adjusted(p, a);
        EXPECT_DOUBLE_EQ(p.zoom, c.zoom) << c.name;
        EXPECT_DOUBLE_EQ(p.rotation, c.rotation) << c.name;
        EXPECT_EQ(p.mirrored, c.mirrored) << c.name;
    }
    // Reset zeroes the offsets and keeps the slot's shot; no control moves the offsets.
    const Placement reset = RezarTuning::adjusted(placement(2, 10, true, 3, 0.25), Adjustment::reset);
    EXPECT_EQ(reset.photo, 3);
    EXPECT_EQ(reset.offsetX, 0);
    EXPECT_EQ(reset.offsetY, 0);
    // The starting zoom of 1.6 and rotation of 5 are away from the bounds, so each of these
    // presses does change something while the offsets and the shot stay put.
    for (Adjustment a : {Adjustment::zoomIn, Adjustment::zoomOut, Adjustment::rotateLeft, Adjustment::rotateRight,
                         Adjustment::mirror}) {
        const Placement moved = RezarTuning::adjusted(placement(1.6, 5, false, 2, 0.25), a);
        EXPECT_EQ(moved.photo, 2);
        EXPECT_EQ(moved.offsetX, 0.25);
        EXPECT_EQ(moved.offsetY, -0.25);
    }
}

TEST(RezarSlotTuningRules, ValueTextsAndHeading)
{
    // Every zoom step shows its whole percentage (no 139 % for 1.4).
    double zoom = 1.0;
    for (int percent = 100; percent <= 300; percent += 20) {
        EXPECT_EQ(RezarTuning::zoomText(zoom), QString::number(percent) + u"%"_s);
        // The result is fed back in, so the texts are checked on zooms reached by repeated steps,
        // where small errors of binary fractions could add up. The last press, at 300 %, stays at
        // the bound.
        zoom = RezarTuning::adjusted(placement(zoom, 0), Adjustment::zoomIn).zoom;
    }
    EXPECT_EQ(RezarTuning::zoomText(1.25), u"125%"_s);
    EXPECT_EQ(RezarTuning::rotationText(0), u"0°"_s);
    EXPECT_EQ(RezarTuning::rotationText(-30), u"-30°"_s);
    // Half degrees are cut off towards zero, not rounded: 7.5 shows as 7 and -7.5 as -7. The
    // placement itself keeps the exact value.
    EXPECT_EQ(RezarTuning::rotationText(7.5), u"7°"_s);
    EXPECT_EQ(RezarTuning::rotationText(-7.5), u"-7°"_s);
    EXPECT_EQ(RezarTuning::heading(0), u"TINH CHỈNH Ô 1:"_s);
    EXPECT_EQ(RezarTuning::heading(3), u"TINH CHỈNH Ô 4:"_s);
}

// Holds the section in a plain host widget over a session of three slots. The host owns the
// section as its parent, so the section pointer is valid just as long as the host is.
class RezarSlotTuning : public RezarTest::Bench {
protected:
    void SetUp() override
    {
        Bench::SetUp();
        // The frame comes before setPlacements, which gives each of its slots a starting
        // placement, and the section is built last so that it finds them ready. There are two
        // photos for three slots.
        model->session().setFrame(RezarTest::frameWithSlots(3));
        model->session().setPhotos({Imaging::demoPhoto(0), Imaging::demoPhoto(1)});
        RezarEditing::setPlacements(*model);
        host = std::make_unique<QWidget>();
        host->resize(752, 160);
        section = new RezarSlotTuningSection(*model, host.get());
        section->setGeometry(0, 0, 752, section->heightForWidth(752));
    }
    void TearDown() override
    {
        // The section refers to the model, so the widgets go before the base takes its part down.
        host.reset();
        Bench::TearDown();
    }
    // Clicks the real button with the mouse, so the path from the button to the model is tested
    // too. Presses at a bound are allowed and simply have no effect.
    void press(Adjustment adjustment, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            QTest::mouseClick(section->button(adjustment), Qt::LeftButton);
    }
    QString zoom() const { return section->zoomValue()->text(); }
    QString rotation() const { return section->rotationValue()->text(); }

    std::unique_ptr<QWidget> host;
    RezarSlotTuningSection *section = nullptr;
};

TEST_F(RezarSlotTuning, FreshSlotShowsNeutralValues)
{
    EXPECT_EQ(section->heading()->text(), u"TINH CHỈNH Ô 1:"_s);
    EXPECT_EQ(zoom(), u"100%"_s);
    EXPECT_EQ(rotation(), u"0°"_s);
    EXPECT_EQ(section->mirrorTitle(), u"Lật gương"_s);
    EXPECT_FALSE(section->mirrorTinted());
}

TEST_F(RezarSlotTuning, PressesChangeOnlyTheSelectedPlacementAndRenderNothing)
{
    model->session().setSelectedSlot(1);
    const QList<Placement> before = model->session().placements();
    // Noted before the presses; an unchanged generation at the end, with the renderer not busy,
    // shows that tuning started no render.
    const quint64 generation = model->renderer().generation();
    int changes = 0;
    QObject::connect(&model->session(), &RezarGuestSession::placementsChanged, [&] { ++changes; });

    press(Adjustment::zoomIn, 5);
    EXPECT_EQ(zoom(), u"200%"_s);
    EXPECT_DOUBLE_EQ(model->session().placements()[1].zoom, 2.0);
    // From 200 % five of these seven presses reach 300 % and two have no effect. Likewise six of
    // the seven turns left count, and twelve of the thirteen turns right, from 30 down to -30.
    press(Adjustment::zoomIn, 7);
    EXPECT_EQ(zoom(), u"300%"_s);
    press(Adjustment::rotateLeft, 7);
    EXPECT_EQ(rotation(), u"30°"_s);
    press(Adjustment::rotateRight, 13);
    EXPECT_EQ(rotation(), u"-30°"_s);
    EXPECT_EQ(changes, 5 + 5 + 6 + 12);   // presses at a bound change nothing

    // The neighbours on both sides must be equal to their earlier copies, and the tuned slot still
    // has to show the same shot.
    EXPECT_EQ(model->session().placements()[0], before[0]);
    EXPECT_EQ(model->session().placements()[2], before[2]);
    EXPECT_EQ(model->session().placements()[1].photo, before[1].photo);
    EXPECT_EQ(model->renderer().generation(), generation);
    EXPECT_FALSE(model->renderer().busy());
}

TEST_F(RezarSlotTuning, MirrorTintsTheTileAndResetRestoresTheSlot)
{
    model->session().setSelectedSlot(2);
    press(Adjustment::mirror);
    EXPECT_TRUE(section->mirrorTinted());
    EXPECT_EQ(section->mirrorTitle(), u"Đang lật"_s);
    EXPECT_TRUE(model->session().placements()[2].mirrored);
    press(Adjustment::mirror);
    EXPECT_FALSE(section->mirrorTinted());
    EXPECT_EQ(section->mirrorTitle(), u"Lật gương"_s);

    // Three presses give 1.0 + 3 × 0.2 = 1.6 and two turns give -10 degrees, so reset has zoom,
    // rotation and mirroring to undo at once.
    press(Adjustment::zoomIn, 3);
    press(Adjustment::rotateRight, 2);
    press(Adjustment::mirror);
    EXPECT_EQ(zoom(), u"160%"_s);
    EXPECT_EQ(rotation(), u"-10°"_s);
    const int shot = model->session().placements()[2].photo;
    press(Adjustment::reset);
    EXPECT_EQ(zoom(), u"100%"_s);
    EXPECT_EQ(rotation(), u"0°"_s);
    EXPECT_EQ(section->mirrorTitle(), u"Lật gương"_s);
    // Reset goes back to the default for the shot the slot holds, read before the press, and not
    // to the default for the slot's own number.
    EXPECT_EQ(model->session().placements()[2], Placement::defaultFor(shot));
}

TEST_F(RezarSlotTuning, EachSlotKeepsItsOwnValuesAndTheHeadingFollows)
{
    model->session().setSelectedSlot(1);
    press(Adjustment::zoomIn, 2);
    press(Adjustment::rotateRight);
    press(Adjustment::mirror);
    EXPECT_EQ(section->heading()->text(), u"TINH CHỈNH Ô 2:"_s);

    // Moving the selection must refresh the heading, both values and the mirror tile from the
    // other slot, which was not touched. Going back shows that slot 1 kept 140 %, -5 degrees and
    // its mirroring.
    model->session().setSelectedSlot(0);
    EXPECT_EQ(section->heading()->text(), u"TINH CHỈNH Ô 1:"_s);
    EXPECT_EQ(zoom(), u"100%"_s);
    EXPECT_EQ(rotation(), u"0°"_s);
    EXPECT_FALSE(section->mirrorTinted());

    model->session().setSelectedSlot(1);
    EXPECT_EQ(zoom(), u"140%"_s);
    EXPECT_EQ(rotation(), u"-5°"_s);
    EXPECT_TRUE(section->mirrorTinted());

    // A new frame gives every slot its starting placement again.
    RezarEditing::setPlacements(*model);
    model->session().setSelectedSlot(1);
    EXPECT_EQ(zoom(), u"100%"_s);
    EXPECT_FALSE(section->mirrorTinted());
}

TEST_F(RezarSlotTuning, AbsentWithoutAValidSelection)
{
    // isVisible() is false for a child of a hidden window, so without showing the host the checks
    // for a hidden section would pass for the wrong reason.
    host->show();
    EXPECT_TRUE(section->isVisible());
    model->session().setSelectedSlot(3);   // three slots: 0…2
    EXPECT_FALSE(section->isVisible());
    model->session().setSelectedSlot(-1);
    EXPECT_FALSE(section->isVisible());
    // A press while nothing is selected changes nothing.
    const QList<Placement> before = model->session().placements();
    // Called on the model directly, since the section with its buttons is hidden. The selection of
    // -1 must be turned away there and not used as an index.
    model->adjustSelectedSlot(Adjustment::zoomIn);
    EXPECT_EQ(model->session().placements(), before);
    model->session().setSelectedSlot(2);
    EXPECT_TRUE(section->isVisible());
    EXPECT_EQ(section->heading()->text(), u"TINH CHỈNH Ô 3:"_s);
    // The selected slot is still 2, but with no placements left it points at nothing, so the
    // section has to go as well.
    model->session().setPlacements({});
    EXPECT_FALSE(section->isVisible());
}

TEST_F(RezarSlotTuning, NarrowWidthsPutTheTilesOnASecondLine)
{
    // The height depends on the width: at 440 the tiles no longer fit beside the rest and take a
    // line of their own, so whoever lays out the section must ask heightForWidth again after a
    // change of width.
    const int wide = section->heightForWidth(752);
    const int narrow = section->heightForWidth(440);
    EXPECT_GT(narrow, wide);
    model->session().setSelectedSlot(1);
    press(Adjustment::zoomIn, 4);
    press(Adjustment::rotateLeft, 3);
    press(Adjustment::mirror);
    for (int width : {752, 440}) {
        host->resize(width, section->heightForWidth(width) + 24);
        // A margin of 12 on each side leaves the section 728 or 416 wide. The height is asked for
        // that inner width, as the wrapping depends on it.
        section->setGeometry(12, 12, width - 24, section->heightForWidth(width - 24));
        EXPECT_FALSE(Screenshot::save(host.get(), u"Rezar/slot-tuning-zoomed-rotated-mirrored-"_s
                                                      + QString::number(width)).isEmpty());
        // A button's geometry is relative to its own parent, which may be nested, so it is moved
        // by the parent's place in the section before being compared with the section's area. A
        // clipped button fails with the width in the message.
        for (QAbstractButton *b : section->findChildren<QAbstractButton *>())
            EXPECT_TRUE(QRect(QPoint(0, 0), section->size()).contains(b->geometry().translated(
                b->parentWidget()->mapTo(section, QPoint(0, 0)))))
                << width;
    }
    // Slot 0 was left alone above, so the last picture shows the neutral values on one line.
    model->session().setSelectedSlot(0);
    host->resize(752, 110);
    section->setGeometry(12, 12, 728, section->heightForWidth(728));
    EXPECT_FALSE(Screenshot::save(host.get(), u"Rezar/slot-tuning-fresh"_s).isEmpty());
}

} // namespace
