// The guest screen page on a real store in a temporary storage root and this machine's user
// defaults: the mode switches with the default badge and the default mode picker, the last
// mode kept on, the return to the welcome screen, the default frame, the PIN switch of this
// computer, the notes. Screenshots go to <build>/screenshots/Settings.

#include "Settings/SettingsViewsScreen.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"
#include "Store/UserDefaults.h"
#include "Welcome/WelcomeCanvasSettingsCard.h"
#include "support/Screenshot.h"

#include "SettingsPageSupport.h"

#include "RezarCore/ModelsEventSettings.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using SettingsTest::settle;

using M = CaptureMode;

// Keeps the order of the modes, so comparing the result with an expected list checks sequence as
// well as membership.
QStringList titles(const QList<CaptureMode> &modes)
{
    QStringList list;
    for (const CaptureMode mode : modes)
        list.append(mode.title());
    return list;
}

// What the operator's pick in a pop-up list does.
void choose(QComboBox *picker, int index)
{
    // Setting the index from code does not emit activated, which Qt reserves for a user's choice,
    // so it is emitted by hand. The index goes first, so that a handler reading the picker already
    // finds the new entry.
    picker->setCurrentIndex(index);
    Q_EMIT picker->activated(index);
}

// Each call makes a fresh id, so frames can be told apart by id even after the library holding
// them was copied and stored again. Without a slot the frame can be enabled and still not count as
// usable.
FrameTemplate frame(const QString &name, bool enabled, bool withSlot)
{
    FrameTemplate f;
    f.id = QUuid::createUuid();
    f.name = name;
    f.enabled = enabled;
    if (withSlot)
        f.slots = {PhotoSlot(0.1, 0.1, 0.8, 0.8)};
    return f;
}

// googletest builds a new fixture for each test, so the storage root and the store start fresh.
// The user defaults belong to the machine and outlive the test, which is why the PIN key is
// removed both before and after.
class GuestScreenPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so no test works on a missing
        // directory.
        ASSERT_TRUE(dir.isValid());
        UserDefaults::open()->remove(QLatin1StringView(UserDefaults::requireKioskPINKey));
        store = std::make_unique<RezarStore>(dir.path() + QStringLiteral("/root"), false, false);
        ASSERT_TRUE(store->save());
    }
    void TearDown() override
    {
        // The page was built on a reference to the store, so it has to go before the store does.
        page.reset();
        store.reset();
        UserDefaults::open()->remove(QLatin1StringView(UserDefaults::requireKioskPINKey));
    }
    ScreenSettingsView &open()
    {
        // Can be called again within a test: a new page is then built on the same store and
        // replaces the old one, whose references from an earlier call dangle. The key sequence is
        // the one TheNotes looks for in the cursor note.
        page = std::make_unique<ScreenSettingsView>(*store, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
        page->show();
        fit(1070);
        return *page;
    }
    void fit(int width) { SettingsTest::fit(page.get(), width); }
    // Needs a page, so open() must have run first.
    const ScreenSettingsView::Controls &ui() const { return page->controls(); }
    // Indexes the rows by the mode's numeric value, which works only while the rows stand in that
    // order. DefaultSettings and the switching test check the rows against allCases().
    const ScreenSettingsView::ModeRow &row(CaptureMode mode) const { return ui().modes.at(qsizetype(mode.value())); }
    // Reads from the store, not from the controls, so expectations on it show what an action
    // really wrote.
    const EventSettings &settings() const { return store->currentEvent().settings; }
    // Changes the settings behind the page's back: copy, change, write the whole struct back, then
    // settle so the open page can catch up before anything is checked.
    void edit(const std::function<void(EventSettings &)> &change)
    {
        EventSettings s = settings();
        change(s);
        store->setEventField(&RezarEvent::settings, s);
        settle();
    }
    // Returns all badged modes rather than the first, so a missing badge or a second one fails the
    // comparison too. isHidden() looks at the row's own badge and does not depend on whether its
    // parents are on screen.
    QList<CaptureMode> badged() const
    {
        QList<CaptureMode> modes;
        for (const auto &r : ui().modes) {
            if (!r.badge->isHidden())
                modes.append(r.mode);
        }
        return modes;
    }
    QStringList pickerTitles() const
    {
        QStringList list;
        for (const StudioSegment &option : ui().defaultMode->options())
            list.append(option.title);
        return list;
    }

    // Members are destroyed in reverse order: page, store, then the directory, so the files
    // outlive the store even if TearDown left something behind.
    QTemporaryDir dir;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<ScreenSettingsView> page;
};

TEST_F(GuestScreenPage, DefaultSettings)
{
    open();
    EXPECT_TRUE(ui().welcome);
    // Asserted, not merely expected, because the loop below indexes five rows.
    ASSERT_EQ(ui().modes.size(), 5);
    for (qsizetype i = 0; i < 5; ++i) {
        const auto &r = ui().modes[i];
        EXPECT_EQ(r.mode, CaptureMode::allCases()[i]);
        EXPECT_TRUE(r.toggle->isChecked());
        EXPECT_TRUE(r.toggle->isEnabled());
        EXPECT_EQ(r.toggle->accessibleName(), QStringLiteral("Bật chế độ ") + r.mode.title());
        // Switches and symbols in the event's accent.
        EXPECT_EQ(r.toggle->tint(), QColor(0xCF, 0x58, 0x39));
        EXPECT_EQ(r.symbol->palette().color(QPalette::WindowText), QColor(0xCF, 0x58, 0x39));
    }
    EXPECT_EQ(badged(), QList<CaptureMode>{M::photo});
    EXPECT_EQ(pickerTitles(), (QStringList{u"Chụp & in"_s, u"GIF"_s, u"Boomerang"_s, u"Video"_s, u"Lời chúc"_s}));
    EXPECT_EQ(ui().defaultMode->currentText(), QStringLiteral("Chụp & in"));
    EXPECT_TRUE(ui().idleReturn->isChecked());
    EXPECT_FALSE(ui().idleSeconds->isHidden());
    EXPECT_EQ(ui().idleSeconds->label()->text(), QStringLiteral("Chờ 90 giây không ai chạm màn hình"));
    EXPECT_TRUE(ui().defaultFrameRow->isHidden());
    EXPECT_TRUE(ui().requirePIN->isChecked());   // the key is absent
    Screenshot::save(page.get(), QStringLiteral("Settings/guest-screen-1070"));
    fit(760);
    Screenshot::save(page.get(), QStringLiteral("Settings/guest-screen-760"));
}

TEST_F(GuestScreenPage, SwitchingTheDefaultModeOffAndOnAgain)
{
    open();
    // Saves are counted from here, since setting up the fixture has already saved.
    const int saves = store->saveCount();
    row(M::photo).toggle->click();
    settle();
    EXPECT_EQ(titles(settings().enabledModes), (QStringList{u"GIF"_s, u"Boomerang"_s, u"Video"_s, u"Lời chúc"_s}));
    // The default moves to the first mode still enabled: without photo the list starts with GIF.
    EXPECT_EQ(settings().defaultMode, M::gif);
    // Shrinking the list and moving the default arrive in a single save.
    EXPECT_EQ(store->saveCount(), saves + 1);
    EXPECT_EQ(badged(), QList<CaptureMode>{M::gif});
    EXPECT_EQ(ui().defaultMode->currentText(), QStringLiteral("GIF"));
    EXPECT_FALSE(row(M::photo).toggle->isChecked());
    EXPECT_EQ(row(M::photo).symbol->palette().color(QPalette::WindowText), Theme::muted());

    // Switching a mode on again appends it to the end of the stored list and does not give it back
    // its role as default.
    row(M::photo).toggle->click();
    settle();
    EXPECT_EQ(store->saveCount(), saves + 2);
    EXPECT_EQ(settings().defaultMode, M::gif);
    // The picker follows the stored order, the rows keep theirs.
    EXPECT_EQ(pickerTitles(), (QStringList{u"GIF"_s, u"Boomerang"_s, u"Video"_s, u"Lời chúc"_s, u"Chụp & in"_s}));
    EXPECT_EQ(ui().defaultMode->currentText(), QStringLiteral("GIF"));
    for (qsizetype i = 0; i < 5; ++i)
        EXPECT_EQ(ui().modes[i].mode, CaptureMode::allCases()[i]);

    // Removing a mode that is not the default leaves the default.
    row(M::video).toggle->click();
    settle();
    EXPECT_EQ(settings().defaultMode, M::gif);
    // Choosing in the picker writes the default mode.
    choose(ui().defaultMode, ui().defaultMode->findText(QStringLiteral("Boomerang")));
    settle();
    EXPECT_EQ(settings().defaultMode, M::boomerang);
    EXPECT_EQ(badged(), QList<CaptureMode>{M::boomerang});
}

TEST_F(GuestScreenPage, TheLastModeCannotBeSwitchedOff)
{
    const struct {
        QList<CaptureMode> enabled;
        CaptureMode greyed;
    } cases[] = {
        {{M::video}, M::video},
        {{M::photo, M::photo}, M::photo},   // one mode twice is still one mode
    };
    // One page serves both cases, so the second also checks that the page moves its lock from
    // video to photo.
    open();
    for (const auto &c : cases) {
        edit([&](EventSettings &s) {
            s.enabledModes = c.enabled;
            s.defaultMode = c.greyed;
        });
        for (const auto &r : ui().modes) {
            // Only the sole enabled mode is locked; the others are off but can still be switched
            // on.
            EXPECT_EQ(r.toggle->isEnabled(), r.mode != c.greyed) << r.mode.title().toStdString();
            EXPECT_EQ(r.toggle->isChecked(), r.mode == c.greyed);
        }
        // A simulated mouse press goes through event delivery, where a disabled widget ignores it,
        // as with a real click.
        QTest::mouseClick(row(c.greyed).toggle, Qt::LeftButton);
        settle();
        // The stored list is left exactly as it was, the duplicate included, while the picker
        // shows that mode once.
        EXPECT_EQ(settings().enabledModes, c.enabled);
        EXPECT_EQ(pickerTitles(), QStringList{c.greyed.title()});
    }
    // A second mode frees the first.
    row(M::gif).toggle->click();
    settle();
    EXPECT_TRUE(row(M::photo).toggle->isEnabled());
}

TEST_F(GuestScreenPage, ReturnToTheWelcomeScreen)
{
    open();
    StudioStepper *stepper = ui().idleSeconds;
    EXPECT_EQ(stepper->minimum(), 30);
    EXPECT_EQ(stepper->maximum(), 600);
    EXPECT_EQ(stepper->singleStep(), 15);
    // The event starts at 90 seconds: one step up gives 105, two down give 75. The values are read
    // without settling, so each step must reach the settings at once.
    stepper->stepUp();
    EXPECT_EQ(settings().idleReturnSeconds, 105);
    stepper->stepDown();
    stepper->stepDown();
    EXPECT_EQ(settings().idleReturnSeconds, 75);
    // Three steps take 75 down to 30; the other seven must stop at the minimum.
    for (int i = 0; i < 10; ++i)
        stepper->stepDown();
    EXPECT_EQ(settings().idleReturnSeconds, 30);
    for (int i = 0; i < 50; ++i)
        stepper->stepUp();
    // Fifty steps from 30 would reach 780, so the maximum holds the value at 600.
    EXPECT_EQ(settings().idleReturnSeconds, 600);

    // Off stores 0 (saved at once) and hides the stepper; on starts again from 90.
    const int saves = store->saveCount();
    ui().idleReturn->click();
    settle();
    // Zero lies outside the stepper's range of 30 to 600, so it cannot be mistaken for a chosen
    // delay.
    EXPECT_EQ(settings().idleReturnSeconds, 0);
    EXPECT_GT(store->saveCount(), saves);
    EXPECT_TRUE(ui().idleSeconds->isHidden());
    ui().idleReturn->click();
    settle();
    // The 600 set before switching off is not restored.
    EXPECT_EQ(settings().idleReturnSeconds, 90);
    EXPECT_FALSE(ui().idleSeconds->isHidden());
    EXPECT_EQ(ui().idleSeconds->label()->text(), QStringLiteral("Chờ 90 giây không ai chạm màn hình"));
}

TEST_F(GuestScreenPage, TheDefaultFrame)
{
    const FrameTemplate a = frame(QStringLiteral("Khung A"), true, true), b = frame(QStringLiteral("Khung B"), true, true),
                        noSlot = frame(QStringLiteral("Không ô"), true, false),
                        off = frame(QStringLiteral("Đã tắt"), false, true);
    Library library = store->library();
    // The unusable frames stand before and between the usable ones, so list positions and picker
    // positions differ: the picker's second entry is b, the fourth template.
    library.events[store->eventIndex()].templates = {noSlot, a, off, b};
    store->setLibrary(library);
    open();
    // Frame choice on: no row.
    EXPECT_TRUE(ui().defaultFrameRow->isHidden());
    // The row appears only when guests do not choose the frame themselves.
    edit([](EventSettings &s) { s.showFrameSelector = false; });
    ASSERT_FALSE(ui().defaultFrameRow->isHidden());
    QStringList shown;
    for (const StudioSegment &option : ui().defaultFrame->options())
        shown.append(option.title);
    EXPECT_EQ(shown, (QStringList{u"Khung A"_s, u"Khung B"_s}));
    // The first frame is shown, not stored.
    EXPECT_EQ(ui().defaultFrame->currentText(), QStringLiteral("Khung A"));
    EXPECT_FALSE(settings().defaultFrameID);
    // The row became visible after open() had fitted the page, so it is fitted again for the
    // screenshot.
    fit(1070);
    Screenshot::save(page.get(), QStringLiteral("Settings/guest-screen-default-frame"));
    choose(ui().defaultFrame, 1);
    settle();
    EXPECT_EQ(settings().defaultFrameID, b.id);

    // A stored default that was disabled since matches no entry and stays stored.
    Library disabled = store->library();
    for (FrameTemplate &t : disabled.events[store->eventIndex()].templates) {
        if (t.id == b.id)
            t.enabled = false;
    }
    // With b disabled, a third usable frame keeps the count at two (a and c); otherwise the row
    // would hide and the empty selection could not be seen.
    const FrameTemplate c = frame(QStringLiteral("Khung C"), true, true);
    disabled.events[store->eventIndex()].templates.append(c);
    store->setLibrary(disabled);
    settle();
    ASSERT_FALSE(ui().defaultFrameRow->isHidden());
    // An index of -1 is a combo box without a selection: the page does not fall back to the first
    // frame when a stored id finds no match.
    EXPECT_EQ(ui().defaultFrame->currentIndex(), -1);
    EXPECT_EQ(settings().defaultFrameID, b.id);

    // Fewer than two usable frames (the one without a slot does not count): no row, the
    // stored value kept.
    Library one = store->library();
    // Only a is usable here, although the list has two entries.
    one.events[store->eventIndex()].templates = {noSlot, a};
    store->setLibrary(one);
    settle();
    EXPECT_TRUE(ui().defaultFrameRow->isHidden());
    EXPECT_EQ(settings().defaultFrameID, b.id);
}

TEST_F(GuestScreenPage, ThePINSwitchBelongsToThisComputer)
{
    Library library = store->library();
    library.events.append(RezarEvent(QStringLiteral("Hai")));
    store->setLibrary(library);
    // Saved up front, so that the later check for a pending save concerns the PIN switch and not
    // the added event.
    ASSERT_TRUE(store->save());
    open();
    EXPECT_TRUE(ui().requirePIN->isChecked());
    const int saves = store->saveCount();
    ui().requirePIN->click();
    settle();
    EXPECT_FALSE(ui().requirePIN->isChecked());
    EXPECT_FALSE(UserDefaults::requireKioskPIN());
    // The switch writes to the user defaults alone; the store neither saves nor has anything
    // waiting.
    EXPECT_EQ(store->saveCount(), saves);
    EXPECT_FALSE(store->hasPendingSave());
    // Another event open: the same value.
    Library other = store->library();
    other.selectedEventID = other.events.last().id;
    store->setLibrary(other);
    settle();
    EXPECT_FALSE(ui().requirePIN->isChecked());
    // A newly built page must read the value back from the user defaults, not inherit it from the
    // old widget.
    open();
    EXPECT_FALSE(ui().requirePIN->isChecked());
}

TEST_F(GuestScreenPage, TheNotes)
{
    open();
    // The pointer's shortcut in this platform's words.
    EXPECT_TRUE(ui().cursorNote->text().contains(QStringLiteral("bấm phím tắt Ctrl+Shift+M, con trỏ chuột")))
        << ui().cursorNote->text().toStdString();
    // The guests' album note: "xem" in bold, no asterisks.
    EXPECT_EQ(ui().guestAlbumNote->textFormat(), Qt::MarkdownText);
    // The label's text is still Markdown source, so it is parsed first; asterisks left in the
    // plain text would be markup that failed to parse.
    QTextDocument document;
    document.setMarkdown(ui().guestAlbumNote->text());
    EXPECT_FALSE(document.toPlainText().contains(QLatin1Char('*')));
    QStringList bold;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A fragment is a run of text in one character format, so each bold passage gives one
        // entry and the list shows exactly what is emphasised.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                bold.append(it.fragment().text());
        }
    }
    EXPECT_EQ(bold, QStringList{QStringLiteral("xem")});
    EXPECT_EQ(ScreenSettingsView::modeDescription(M::boomerang),
              QStringLiteral("Ghi chuỗi 20 khung hình liên tiếp phát xuôi rồi ngược."));
}

} // namespace
