// The slideshow in virtual time on a real store: the photos it shows, the automatic
// changes (wrap, shuffle, a new speed mid-wait, pause, a new session), the cross-fade after
// the decode, and the window the store keeps (closed and shown again, forgotten on a
// switch of account, placed on the second screen).

#include "TazuRezar/Album/AlbumPageTestSupport.h"

#include "Album/AlbumViewSlideshow.h"
#include "Album/AlbumViewTile.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSemaphore>
#include <QThreadPool>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class SlideshowTest : public AlbumTest::AlbumStore {
protected:
    void extendServices(StoreServices &services) override
    {
        services.makeSlideshowWindow = [this]() -> std::unique_ptr<SlideshowWindow> {
            AlbumSlideshowWindow::Options options;
            options.view.sleeper = &time;
            options.view.random = [this](int bound) { return draws.isEmpty() ? 0 : draws.takeFirst() % bound; };
            options.screens = [] { return QList<QRect>{QRect(0, 0, 1920, 1080)}; };
            auto window = std::make_unique<AlbumSlideshowWindow>(*store, options);
            windows.append(window.get());
            return window;
        };
    }
    void TearDown() override
    {
        store->closeSlideshowWindow();
        // Timers cancelled along the way end at the next turn of virtual time.
        time.advance(Async::Duration(0));
        AlbumStore::TearDown();
    }
    SlideshowView &show()
    {
        store->showSlideshow();
        EXPECT_FALSE(windows.isEmpty());
        QCoreApplication::processEvents();
        return *windows.last()->view();
    }
    void wait(int ms) { time.advance(Async::Duration(ms)); }
    static QString shownGuest(SlideshowView &view) { return view.currentRecord() ? view.currentRecord()->guestName : QString(); }

    Async::VirtualTime time;
    QList<int> draws;
    QList<AlbumSlideshowWindow *> windows;
};

TEST_F(SlideshowTest, OnlyPhotosNewestFirstAndTheEmptyMessage)
{
    addSession(CaptureMode::gif, 0, u"Gif"_s);
    addSession(CaptureMode::guestbook, 1, u"Clip"_s);
    SlideshowView &view = show();
    EXPECT_TRUE(view.records().isEmpty());
    EXPECT_FALSE(view.currentRecord());
    EXPECT_EQ(view.counterText(), QString());
    EXPECT_FALSE(view.backButton()->isVisibleTo(&view));
    EXPECT_EQ(view.eventName(), store->currentEvent().name);
    Screenshot::save(windows.last()->window(), u"Album/slideshow-empty"_s);

    // One photo: position 1 of 1, no arrows, nothing changes by itself.
    addSession(CaptureMode::photo, 2, {}, {true, true});
    EXPECT_EQ(view.counterText(), u"(1/1)"_s);
    EXPECT_EQ(view.guestText(), QString());
    EXPECT_FALSE(view.backButton()->isVisibleTo(&view));
    wait(60000);
    EXPECT_EQ(view.index(), 0);
}

// A very long event name is cut short in the bar with an ellipsis, never cut through at
// the edge of a label squeezed below its size; the bar's buttons stay in the window.
TEST_F(SlideshowTest, ALongEventNameIsCutShortInTheBar)
{
    Library library = store->library();
    library.events[store->eventIndex()].name = QString(290, u'M');
    store->setLibrary(library);
    addSession(CaptureMode::photo, 0, {}, {true, true});
    SlideshowView &view = show();
    QWidget *window = windows.last()->window();
    window->resize(1280, 800);
    QCoreApplication::processEvents();
    for (QAbstractButton *button : {view.shuffleButton(), view.pauseButton(), view.fullScreenButton()}) {
        ASSERT_TRUE(button);
        EXPECT_LE(button->mapTo(window, QPoint(button->width(), 0)).x(), window->width()) << button->accessibleName().toStdString();
    }
    for (QLabel *label : view.findChildren<QLabel *>()) {
        if (label->isVisible()) {
            EXPECT_LE(label->minimumSizeHint().width(), label->width()) << label->text().left(20).toStdString();
        }
    }
    Screenshot::save(window, u"Album/slideshow-long-name"_s);
}

TEST_F(SlideshowTest, ChangesWrapAroundAndFollowSpeedPauseAndNewSessions)
{
    addSession(CaptureMode::photo, 0, u"Chín giờ"_s, {true, true});
    addSession(CaptureMode::photo, 10, u"Chín giờ mười"_s, {true, true});
    addSession(CaptureMode::photo, 20, u"Chín giờ hai mươi"_s, {true, true});
    SlideshowView &view = show();
    ASSERT_EQ(view.records().size(), 3);
    EXPECT_EQ(shownGuest(view), u"Chín giờ hai mươi"_s);
    EXPECT_EQ(view.guestText(), u"Khách chụp: Chín giờ hai mươi"_s);
    EXPECT_TRUE(view.backButton()->isVisibleTo(&view));
    wait(4999);
    EXPECT_EQ(view.index(), 0);
    wait(1);
    EXPECT_EQ(view.index(), 1);
    EXPECT_EQ(view.counterText(), u"(2/3)"_s);
    wait(10000);
    EXPECT_EQ(view.index(), 0);   // after the oldest, the newest
    // Back from the first gives the last.
    QTest::mouseClick(view.backButton(), Qt::LeftButton);
    EXPECT_EQ(view.index(), 2);

    // "12s" chosen 3 s into a wait: the next change 12 s after the choice.
    wait(3000);
    QTest::mouseClick(view.speedPicker()->segments().at(3), Qt::LeftButton);
    EXPECT_EQ(view.interval(), 12.0);
    wait(11999);
    EXPECT_EQ(view.index(), 2);
    wait(1);
    EXPECT_EQ(view.index(), 0);

    // Pause stops at once; resuming waits a whole interval.
    wait(6000);
    QTest::mouseClick(view.pauseButton(), Qt::LeftButton);
    EXPECT_TRUE(view.paused());
    EXPECT_EQ(view.pauseButton()->toolTip(), u"Tiếp tục"_s);
    wait(60000);
    EXPECT_EQ(view.index(), 0);
    QTest::mouseClick(view.pauseButton(), Qt::LeftButton);
    EXPECT_EQ(view.pauseButton()->toolTip(), u"Tạm dừng"_s);
    wait(11999);
    EXPECT_EQ(view.index(), 0);
    wait(1);
    EXPECT_EQ(view.index(), 1);

    // A new photo session shows first and restarts the wait.
    wait(5000);
    addSession(CaptureMode::photo, 30, u"Mới"_s, {true, true});
    EXPECT_EQ(view.index(), 0);
    EXPECT_EQ(shownGuest(view), u"Mới"_s);
    EXPECT_EQ(view.counterText(), u"(1/4)"_s);
    wait(11999);
    EXPECT_EQ(view.index(), 0);
    wait(1);
    EXPECT_EQ(view.index(), 1);
}

TEST_F(SlideshowTest, ShuffleWithTwoAlwaysShowsTheOther)
{
    addSession(CaptureMode::photo, 0, u"A"_s, {true, true});
    addSession(CaptureMode::photo, 1, u"B"_s, {true, true});
    SlideshowView &view = show();
    QTest::mouseClick(view.shuffleButton(), Qt::LeftButton);
    EXPECT_TRUE(view.shuffle());
    EXPECT_EQ(view.shuffleButton()->toolTip(), u"Đang bật phát ngẫu nhiên"_s);
    // The generator draws the shown one every time: the other comes instead.
    draws = {0, 1, 0, 1};
    for (int expected : {1, 0, 1, 0}) {
        wait(5000);
        EXPECT_EQ(view.index(), expected);
    }
    // Back and forward jump at random too.
    draws = {0};
    QTest::mouseClick(view.forwardButton(), Qt::LeftButton);
    EXPECT_EQ(view.index(), 1);
}

TEST_F(SlideshowTest, TheCrossFadeStartsOnceTheNewPictureIsDecoded)
{
    const QColor red(0xD0, 0x20, 0x20), blue(0x20, 0x40, 0xD0);
    const SessionRecord older = addSession(CaptureMode::photo, 0, {}, {true, true, false, red});
    const SessionRecord newer = addSession(CaptureMode::photo, 1, {}, {true, true, false, blue});
    SlideshowView &view = show();
    ASSERT_TRUE(waitUntil([&] { return view.shownID() == newer.id; }));
    EXPECT_FALSE(view.shownPicture().isNull());
    // The decode threads held: until the new picture is decoded the old one stays.
    QThreadPool &pool = MiniSessionThumbnail::decodePool();
    ASSERT_TRUE(waitUntil([&] { return pool.activeThreadCount() == 0; }));
    QSemaphore release, started;
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        pool.start([&] {
            started.release();
            release.acquire();
        });
    ASSERT_TRUE(started.tryAcquire(pool.maxThreadCount(), 5000));
    wait(5000);
    EXPECT_EQ(view.currentRecord()->id, older.id);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(view.shownID(), newer.id);
    EXPECT_FALSE(view.shownPicture().isNull());
    release.release(pool.maxThreadCount());
    ASSERT_TRUE(waitUntil([&] { return view.shownID() == older.id; }));
    EXPECT_FALSE(view.shownPicture().isNull());
    EXPECT_TRUE(view.fading());
    ASSERT_TRUE(waitUntil([&] { return !view.fading(); }, 3000));
    Screenshot::save(windows.last()->window(), u"Album/slideshow"_s);
}

TEST_F(SlideshowTest, TheWindowIsKeptWhenClosedAndForgottenOnAnAccountSwitch)
{
    addSession(CaptureMode::photo, 0, u"A"_s, {true, true});
    addSession(CaptureMode::photo, 1, u"B"_s, {true, true});
    SlideshowView &view = show();
    QWidget *window = windows.last()->window();
    EXPECT_EQ(window->windowTitle(), u"TAZU REZAR • Trình chiếu"_s);
    EXPECT_EQ(window->geometry(), QRect(100, 100, 1080, 720));
    EXPECT_TRUE(window->isVisible());
    view.setInterval(8);
    view.setShuffle(true);
    view.setPaused(true);
    window->close();
    EXPECT_FALSE(window->isVisible());
    store->showSlideshow();
    EXPECT_EQ(windows.size(), 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(&view, windows.last()->view());
    EXPECT_EQ(view.interval(), 8.0);
    EXPECT_TRUE(view.shuffle());
    EXPECT_TRUE(view.paused());

    // A switch of account closes and forgets it: the next one starts afresh.
    store->closeSlideshowWindow();
    EXPECT_FALSE(store->hasSlideshowWindow());
    SlideshowView &fresh = show();
    EXPECT_EQ(windows.size(), 2);
    EXPECT_EQ(fresh.interval(), 5.0);
    EXPECT_FALSE(fresh.shuffle());
    EXPECT_FALSE(fresh.paused());
}

TEST_F(SlideshowTest, WithTwoScreensTheWindowFillsTheSecond)
{
    AlbumSlideshowWindow::Options options;
    options.view.sleeper = &time;
    options.screens = [] { return QList<QRect>{QRect(0, 0, 1440, 900), QRect(1440, 25, 1920, 1055)}; };
    AlbumSlideshowWindow two(*store, options);
    EXPECT_EQ(two.window()->geometry(), QRect(1440, 25, 1920, 1055));
    options.screens = [] { return QList<QRect>{QRect(0, 0, 1440, 900)}; };
    AlbumSlideshowWindow one(*store, options);
    EXPECT_EQ(one.window()->geometry(), QRect(100, 100, 1080, 720));
}

} // namespace
