// The capture experience page on a real store in a temporary storage root: the mode cards
// (their order, the default moving, re-enabled modes at the end, the last mode kept), the
// ready screen's automatic start (15 or 0), the steppers' ranges, the GIF frame time's
// texts under a decimal-comma locale, and the prompt stored as typed.
#include "Settings/SettingsViewsCapture.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "Store/LibraryFile.h"
#include "Store/RezarStore.h"

#include "SettingsPageSupport.h"
#include "support/CommaLocale.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace SettingsTest;

namespace {

// Every test gets its own storage root, store and virtual time. Members are destroyed in reverse
// order, so the frame goes first while the store the page was built on still exists, and the
// temporary directory goes last.
class CapturePage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null store.
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<RezarStore>(dir.path(), false, false);
        // Both timings use the fixture's virtual time, which no test here moves on. A test that
        // needs pending editor changes on disk has to call savePendingChanges() itself.
        store->setSaveTiming(time, time);
    }
    // Builds the page from the store's state at this moment, so a test that needs other starting
    // settings calls edit() first.
    CaptureSettingsView *openPage()
    {
        auto *page = new CaptureSettingsView(*store);
        frame = std::make_unique<PageFrame>(page);
        return page;
    }
    const EventSettings &settings() const { return store->currentEvent().settings; }
    // Parses the file afresh at each call, so an expectation on it proves that a change was
    // written and not merely held in memory.
    Library onDisk() const
    {
        QFile file(store->libraryPath());
        return file.open(QIODevice::ReadOnly) ? LibraryFile::read(file.readAll()) : Library();
    }
    // Changes a copy of the settings and puts the whole struct back through the store, as a change
    // made outside the page's controls.
    void edit(const std::function<void(EventSettings &)> &change)
    {
        EventSettings s = settings();
        change(s);
        store->setEventField(&RezarEvent::settings, s);
    }

    QTemporaryDir dir;
    Async::VirtualTime time;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<PageFrame> frame;
};

TEST_F(CapturePage, ModeCardsSwitchModesAndSaveAtOnce)
{
    using M = CaptureMode;
    CaptureSettingsView *page = openPage();
    const auto &cards = page->controls().modeCards;
    // Fatal, because the lines below index the cards directly.
    ASSERT_EQ(cards.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cards[i]->mode(), CaptureMode::allCases()[i]);
        EXPECT_EQ(cards[i]->pillText(), QStringLiteral("Đang bật"));
    }
    frame->saveBoth(QStringLiteral("capture-defaults"));

    // Counted after the page is built and drawn, so only the click's own save can make the
    // difference of 1.
    const int saves = store->saveCount();
    QTest::mouseClick(cards[0], Qt::LeftButton);
    // Card 0 is the photo mode. Switching it off leaves the others in their order, and the default
    // becomes the first one left, the GIF.
    EXPECT_EQ(settings().enabledModes, (QList<CaptureMode>{M::gif, M::boomerang, M::video, M::guestbook}));
    EXPECT_EQ(settings().defaultMode, M::gif);
    EXPECT_EQ(cards[0]->pillText(), QStringLiteral("Đang tắt"));
    EXPECT_EQ(store->saveCount(), saves + 1) << "saved at once, not with the editors";
    EXPECT_EQ(onDisk().events[0].settings.enabledModes, settings().enabledModes);

    QTest::mouseClick(cards[0], Qt::LeftButton);
    // Photo comes back at the end of the list, not in its old first place, and does not become the
    // default again.
    EXPECT_EQ(settings().enabledModes, (QList<CaptureMode>{M::gif, M::boomerang, M::video, M::guestbook, M::photo}));
    EXPECT_EQ(settings().defaultMode, M::gif);

    // Not the default: the default stays.
    QTest::mouseClick(cards[3], Qt::LeftButton);
    EXPECT_EQ(settings().defaultMode, M::gif);
    EXPECT_FALSE(settings().enabledModes.contains(M::video));
    frame->save(QStringLiteral("capture-video-off"));
}

TEST_F(CapturePage, TheLastModeStaysOnAndIsSavedAgain)
{
    // Stored before the page opens, so the card is built as the only enabled one.
    edit([](EventSettings &s) {
        s.enabledModes = {CaptureMode::boomerang};
        s.defaultMode = CaptureMode::boomerang;
    });
    CaptureSettingsView *page = openPage();
    CaptureModeCard *card = page->controls().modeCards[2];
    ASSERT_TRUE(card->isEnabled()) << "the card still responds";
    const int saves = store->saveCount();
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(settings().enabledModes, QList<CaptureMode>{CaptureMode::boomerang});
    EXPECT_EQ(card->pillText(), QStringLiteral("Đang bật"));
    // The click changes no setting, yet it still writes the library once.
    EXPECT_EQ(store->saveCount(), saves + 1);
    // A mode stored twice counts once: it stays too.
    edit([](EventSettings &s) { s.enabledModes = {CaptureMode::photo, CaptureMode::photo}; });
    // The list has two entries but one distinct mode. A check on the list's length alone would
    // take photo for one of two modes and let the click switch it off.
    QTest::mouseClick(page->controls().modeCards[0], Qt::LeftButton);
    EXPECT_EQ(settings().enabledModes, (QList<CaptureMode>{CaptureMode::photo, CaptureMode::photo}));
}

TEST_F(CapturePage, AutomaticStartStoresFifteenOrZeroUnderTheReadyScreen)
{
    CaptureSettingsView *page = openPage();
    const auto &ui = page->controls();
    // isVisibleTo(page) asks whether the control would show if the page did, so the answer does
    // not depend on the window.
    EXPECT_TRUE(ui.autoStart->isVisibleTo(page));
    EXPECT_FALSE(ui.autoStart->isChecked());
    EXPECT_FALSE(ui.autoStartSeconds->isVisibleTo(page));

    int saves = store->saveCount();
    ui.autoStart->click();
    // One number holds both the switch and the delay: 0 means off, and switching on stores 15.
    EXPECT_EQ(settings().readyAutoStartSeconds, 15);
    EXPECT_EQ(store->saveCount(), saves + 1);
    EXPECT_TRUE(ui.autoStartSeconds->isVisibleTo(page));
    EXPECT_EQ(ui.autoStartSeconds->label()->text(), QStringLiteral("Chờ 15 giây khách không chạm màn hình"));
    frame->saveBoth(QStringLiteral("capture-auto-start"));
    // Four steps down must cover the 10 seconds from 15 to 5, and the fourteen steps up below the
    // 55 from 5 to 60. Steps of 1 second would end at 11 and 19.
    for (int i = 0; i < 4; ++i)
        ui.autoStartSeconds->stepDown();
    EXPECT_EQ(settings().readyAutoStartSeconds, 5) << "the stepper stops at 5";
    for (int i = 0; i < 14; ++i)
        ui.autoStartSeconds->stepUp();
    EXPECT_EQ(settings().readyAutoStartSeconds, 60);

    // The ready screen off hides both and keeps the value.
    ui.readyScreen->click();
    EXPECT_FALSE(settings().readyScreen);
    EXPECT_FALSE(ui.autoStart->isVisibleTo(page));
    EXPECT_FALSE(ui.autoStartSeconds->isVisibleTo(page));
    EXPECT_EQ(settings().readyAutoStartSeconds, 60);
    ui.readyScreen->click();
    EXPECT_TRUE(ui.autoStartSeconds->isVisibleTo(page));
    EXPECT_EQ(ui.autoStartSeconds->label()->text(), QStringLiteral("Chờ 60 giây khách không chạm màn hình"));

    saves = store->saveCount();
    ui.autoStart->click();
    // Switching off overwrites the 60 with 0, unlike hiding the controls through the ready screen,
    // which kept it.
    EXPECT_EQ(settings().readyAutoStartSeconds, 0);
    EXPECT_EQ(store->saveCount(), saves + 1);
    EXPECT_FALSE(ui.autoStartSeconds->isVisibleTo(page));
}

TEST_F(CapturePage, SteppersStayInTheirRanges)
{
    CaptureSettingsView *page = openPage();
    const auto &ui = page->controls();
    // The member pointer lets one loop read a different setting for each stepper.
    const struct {
        StudioStepper *stepper;
        qint64 EventSettings::*field;
        qint64 lower, upper, step;
        QString lowText, highText;
    } cases[] = {
        {ui.countdown, &EventSettings::countdown, 1, 10, 1, QStringLiteral("Đếm ngược: 1 giây"),
         QStringLiteral("Đếm ngược: 10 giây")},
        {ui.extraShots, &EventSettings::extraShots, 0, 6, 1, QStringLiteral("Chụp dư: 0 tấm so với số ô khung"),
         QStringLiteral("Chụp dư: 6 tấm so với số ô khung")},
        {ui.videoSeconds, &EventSettings::videoSeconds, 5, 60, 5, QStringLiteral("Độ dài tối đa: 5 giây"),
         QStringLiteral("Độ dài tối đa: 60 giây")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.stepper->minimum(), c.lower);
        EXPECT_EQ(c.stepper->maximum(), c.upper);
        EXPECT_EQ(c.stepper->singleStep(), c.step);
        // Thirty steps overshoot from any starting value: the longest range, 5 to 60 by 5, has
        // only 11 steps.
        for (int i = 0; i < 30; ++i)
            c.stepper->stepDown();
        EXPECT_EQ(settings().*c.field, c.lower);
        EXPECT_EQ(c.stepper->label()->text(), c.lowText);
        for (int i = 0; i < 30; ++i)
            c.stepper->stepUp();
        EXPECT_EQ(settings().*c.field, c.upper);
        EXPECT_EQ(c.stepper->label()->text(), c.highText);
    }
    // The loop left each setting at its upper end, so the file must show 60 and 10 once the
    // pending edits are written.
    store->savePendingChanges();
    EXPECT_EQ(onDisk().events[0].settings.videoSeconds, 60);
    EXPECT_EQ(onDisk().events[0].settings.countdown, 10);
}

TEST_F(CapturePage, GifFrameTimeTextsIgnoreTheLocale)
{
    // Made before the page, so that its first texts are already formatted under the comma locale.
    const CommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no decimal-comma locale installed";
    CaptureSettingsView *page = openPage();
    const auto &ui = page->controls();
    // A locale-aware format would give "0,35" here. The visible text uses the short unit, the
    // accessible one the full word.
    EXPECT_EQ(ui.gifDelayText->text(), QStringLiteral("0.35 s"));
    EXPECT_EQ(ui.gifDelay->accessibilityValue(), QStringLiteral("0.35 giây"));
    EXPECT_DOUBLE_EQ(ui.gifDelay->lower(), 0.1);
    EXPECT_DOUBLE_EQ(ui.gifDelay->upper(), 1.0);
    EXPECT_DOUBLE_EQ(*ui.gifDelay->step(), 0.05);
    // A drag to the far end, with the GIF switched off (the row stays usable).
    ui.createGIF->click();
    EXPECT_TRUE(ui.gifDelay->isEnabled());
    // Two pixels from the left edge has to give exactly the lower bound, 0.1, and the text keeps
    // two decimals: "0.10".
    QTest::mousePress(ui.gifDelay, Qt::LeftButton, {}, QPoint(2, ui.gifDelay->height() / 2));
    QTest::mouseRelease(ui.gifDelay, Qt::LeftButton, {}, QPoint(2, ui.gifDelay->height() / 2));
    EXPECT_DOUBLE_EQ(settings().gifDelay, 0.1);
    EXPECT_EQ(ui.gifDelayText->text(), QStringLiteral("0.10 s"));
    EXPECT_EQ(ui.gifDelay->accessibilityValue(), QStringLiteral("0.10 giây"));
}

TEST_F(CapturePage, ThePromptIsStoredAsTyped)
{
    CaptureSettingsView *page = openPage();
    StudioBoundTextField *prompt = page->controls().prompt;
    EXPECT_EQ(prompt->text(), QStringLiteral("Gửi một lời chúc tới chủ nhân bữa tiệc nhé!"));
    EXPECT_EQ(prompt->placeholderText(), QStringLiteral("Gợi ý lời chúc"));
    prompt->selectAll();
    // With the whole text selected, one Backspace empties the field.
    QTest::keyClick(prompt, Qt::Key_Backspace);
    EXPECT_EQ(settings().guestPrompt, QString());
    store->savePendingChanges();
    EXPECT_EQ(onDisk().events[0].settings.guestPrompt, QString()) << "the default is not put back";
    EXPECT_EQ(prompt->text(), QString());
}

} // namespace
