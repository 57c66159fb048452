// The guest screens drawn off screen in every mode and state, with the checks that can be
// read from the widgets: what is shown, hidden, compact or plain. The PNGs go to
// <build>/screenshots/Rezar/ to be looked at.

#include "Rezar/RezarCaptureScreen.h"
#include "Rezar/RezarFramesScreen.h"
#include "Rezar/RezarGuestNameScreen.h"
#include "Rezar/RezarKioskFrame.h"
#include "Rezar/RezarReadyScreen.h"
#include "Rezar/RezarView.h"
#include "GuestFlow/RezarViewReady.h"
#include "Rezar/RezarViewfinder.h"
#include "Rezar/RezarWelcomeAlbumOverlay.h"

#include "RezarScreensBench.h"
#include "support/PointerInput.h"
#include "support/Screenshot.h"

#include "DesignSystem/GuestRowScroller.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignKeyboard.h"
#include "Imaging/Imaging.h"
#include "Imaging/ImagingPictures.h"
#include "Store/Secrets.h"
#include "Store/UserDefaults.h"
#include "Welcome/KioskWelcomeView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Step = RezarViewModel::Step;
using namespace Qt::StringLiterals;

// Drives one RezarView from two sides: a test sets the mode, frame, step or fake camera, or clicks
// a widget, then reads the result back from the widgets and from the view model m. After a change
// of step the screen is fetched anew with screen<T>(), which also looks inside the kiosk frame and
// gives null for another screen type. The event and the camera's picture are set before the view
// is built, so its first screen already has them. Where a step must be entered afresh, the tests
// pass through Step::welcome first.
class RezarScreensView : public RezarTest::ViewBench {
protected:
    // The base goes first, since the lines after it use the bench's event store and fake camera.
    // buildView comes last and leaves the view on the welcome step with m pointing at its model.
    void SetUp() override
    {
        RezarTest::ViewBench::SetUp();
        // Several tests rest on these values: three templates give three cards in the picker, the
        // frame selector puts the frames step before capture, the ready screen stands before the
        // countdown, and a countdown of 3 makes the ring full at 3. The long name is there to be
        // shortened in the header.
        editEvent([](RezarEvent &e) {
            e.name = u"Tiệc cưới Minh Anh & Quốc Bảo — Đà Lạt 2026"_s;
            e.templates = FrameTemplate::defaults().mid(0, 3);
            e.settings.showFrameSelector = true;
            e.settings.readyScreen = true;
            e.settings.readyAutoStartSeconds = 5;
            e.settings.countdown = 3;
        });
        camera->liveFrame = Imaging::demoPhoto(2);
        buildView();
    }
    // Hands back what Screenshot::save returns, where an empty string stands for a picture that
    // was not saved. Some tests check it; those that drop the result do not fail over a missing
    // picture.
    QString shot(const QString &name) { return Screenshot::save(view.get(), u"Rezar/"_s + name); }
};

TEST_F(RezarScreensView, WelcomeIsTheEventsWelcomeScreenAndStartsTheChosenMode)
{
    ASSERT_TRUE(qobject_cast<KioskWelcomeView *>(view->stepScreen()));
    EXPECT_FALSE(shot(u"welcome"_s).isEmpty());
    // The mode is set on the session and then passed to choose(), as the welcome screen's start
    // would. With the frame selector on in the fixture, the next step is the frame picker and not
    // the ready screen.
    m->session().setMode(CaptureMode::photo);
    m->choose(m->session().mode());
    EXPECT_EQ(m->step(), Step::frames);
    ASSERT_TRUE(screen<RezarFramesScreen>());
}

// An event change arriving while the welcome step is shown (a cloud sync) shows in place:
// the same screen takes the new event and offers the album once there is one to show.
TEST_F(RezarScreensView, TheWelcomeStepFollowsTheEventInPlace)
{
    // Kept for the whole test: comparing this pointer with the current step screen later tells an
    // update in place from a rebuilt screen.
    auto *welcome = qobject_cast<KioskWelcomeView *>(view->stepScreen());
    ASSERT_TRUE(welcome);
    editEvent([](RezarEvent &e) { e.settings.showGuestAlbum = true; });
    // The setting alone is not enough; the album also needs a session of this event in the
    // library.
    EXPECT_FALSE(welcome->offersAlbum());   // no session yet
    editEvent([](RezarEvent &e) {
        e.name = u"Tiệc đã đồng bộ"_s;
        e.settings.accent = u"#2E7D32"_s;
    });
    // The library is edited as a local value and takes effect when handed back through setLibrary.
    // The new session carries the current event's id, which ties it to the event on screen.
    Library library = store->library();
    library.sessions.append(SessionRecord(QUuid::createUuid(), store->currentEvent().id, CaptureMode::photo, {}, {},
                                          {}, Paper::postcard, std::nullopt, std::nullopt, std::nullopt));
    store->setLibrary(library);
    QCoreApplication::processEvents();
    // An ASSERT, not an EXPECT: had the screen been replaced, welcome could point at a deleted
    // widget and the lines below would read through it.
    ASSERT_EQ(view->stepScreen(), welcome);
    EXPECT_EQ(welcome->event().name, u"Tiệc đã đồng bộ"_s);
    EXPECT_EQ(welcome->event().settings.accent, u"#2E7D32"_s);
    EXPECT_TRUE(welcome->offersAlbum());
    // The session is still in the library here, so this shows that the setting by itself withdraws
    // the album.
    editEvent([](RezarEvent &e) { e.settings.showGuestAlbum = false; });
    EXPECT_FALSE(welcome->offersAlbum());
    EXPECT_FALSE(shot(u"welcome-synced"_s).isEmpty());
}

TEST_F(RezarScreensView, ReadyInEveryMode)
{
    // Each round goes back to the welcome step first, so every mode enters the ready step anew
    // instead of staying on the previous mode's screen.
    for (CaptureMode mode : {CaptureMode::photo, CaptureMode::gif, CaptureMode::boomerang, CaptureMode::video,
                             CaptureMode::guestbook}) {
        m->setStep(Step::welcome);
        m->session().setMode(mode);
        // Takes the second enabled frame. QList::value gives a default-made frame instead of
        // failing if the list is shorter than two.
        m->session().setFrame(store->enabledFrames().value(1));
        m->prepareCapture();
        ASSERT_EQ(m->step(), Step::ready);
        auto *ready = screen<RezarReadyScreen>();
        ASSERT_TRUE(ready);
        const QRectF box = ready->viewfinderBox();
        // The box must have the proportions the screen rules give for the current mode and frame.
        // The 0.02 leaves room for sizes that do not divide evenly: a box of 601 × 400 for an
        // aspect of 1.5 gives 1.5025 and passes.
        EXPECT_NEAR(box.width() / box.height(), RezarScreens::readyViewfinderAspect(*m), 0.02);
        EXPECT_FALSE(ready->importLink()->isVisible());
        EXPECT_TRUE(ready->startButton()->isEnabled());
        EXPECT_FALSE(shot(u"ready-"_s + mode.rawValue()).isEmpty());
    }
}

TEST_F(RezarScreensView, ReadyWithoutCameraOffersImportAndNarrowBreaksTheRow)
{
    // The camera is cut off before the ready step is entered. Import then takes the place of
    // starting: the link shows, the start button is disabled and the viewfinder is hidden.
    camera->connectedValue = false;
    m->session().setMode(CaptureMode::photo);
    m->prepareCapture();
    auto *ready = screen<RezarReadyScreen>();
    ASSERT_TRUE(ready);
    // Has the screen take in the camera state directly, so the checks do not hang on the timing of
    // a lifecycle tick.
    ready->refresh();
    EXPECT_TRUE(ready->importLink()->isVisible());
    EXPECT_FALSE(ready->startButton()->isEnabled());
    EXPECT_FALSE(ready->viewfinder()->isVisible());
    EXPECT_FALSE(ready->twoRows());
    shot(u"ready-unavailable"_s);
    // Same screen, same state, narrower window: the single row seen at 1360 has to break in two at
    // 700. Events are processed so that pending layout work is done before the check.
    view->resize(700, 900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ready->twoRows());
    shot(u"ready-narrow"_s);
}

TEST_F(RezarScreensView, CaptureCountdownRingAndSession)
{
    m->session().setMode(CaptureMode::photo);
    // Four slots mean four shots, so the run is still under way when the third countdown is looked
    // at below.
    m->session().setFrame(RezarTest::frameWithSlots(4));
    m->beginCapture();
    ASSERT_EQ(m->step(), Step::capture);
    auto *capture = screen<RezarCaptureScreen>();
    ASSERT_TRUE(capture);
    ASSERT_TRUE(runUntil([&] { return m->captureRun().countdown() == 3; }, 10, 5000));
    EXPECT_TRUE(capture->countdownOverlay()->isVisible());
    // The ring shows the count left over the configured countdown: 3 of 3 gives 1.0 here, and 1 of
    // 3 gives a third further down.
    EXPECT_DOUBLE_EQ(capture->countdownOverlay()->shownFraction(), 1.0);
    shot(u"capture-countdown-3"_s);
    ASSERT_TRUE(runUntil([&] { return m->captureRun().countdown() == 1; }, 10, 5000));
    EXPECT_NEAR(capture->countdownOverlay()->shownFraction(), 1.0 / 3, 1e-6);
    shot(u"capture-countdown-1"_s);
    // Two photos held and the count at 2 means the run is in the middle of the third countdown.
    // Stop is offered there, while retaking everything is not, because shots are still missing.
    ASSERT_TRUE(runUntil([&] { return m->session().photos().size() == 2 && m->captureRun().countdown() == 2; }, 10, 20000));
    EXPECT_TRUE(capture->stopControl()->isVisible());
    EXPECT_FALSE(capture->retakeAllButton()->isVisible());
    shot(u"capture-mid-session"_s);
    // The run has two more shots to take, so it is cancelled and given time to unwind before the
    // fixture takes the view down.
    m->status().cancelOperation();
    settle(50);
}

TEST_F(RezarScreensView, CaptureAfterEveryShotOffersRetakeAll)
{
    m->session().setMode(CaptureMode::photo);
    m->session().setFrame(RezarTest::frameWithSlots(4));
    QList<QImage> photos;
    for (int i = 0; i < 4; ++i)
        photos << Imaging::demoPhoto(i);
    // The four photos are put in by hand, one for each slot, and the step is set directly. No
    // capture run is started, so the screen is judged on the finished session alone.
    m->session().setPhotos(photos);
    m->setStep(Step::capture);
    auto *capture = screen<RezarCaptureScreen>();
    ASSERT_TRUE(capture);
    EXPECT_TRUE(capture->retakeAllButton()->isVisible());
    EXPECT_TRUE(capture->stopControl()->isVisible());
    shot(u"capture-retake-all"_s);
}

TEST_F(RezarScreensView, CaptureWhileRecordingAndInEachMode)
{
    // These rounds check nothing; they leave one picture per mode. The welcome step between them
    // makes each mode enter the capture step anew.
    for (CaptureMode mode : {CaptureMode::gif, CaptureMode::boomerang, CaptureMode::video, CaptureMode::guestbook}) {
        m->setStep(Step::welcome);
        m->session().setMode(mode);
        m->setStep(Step::capture);
        shot(u"capture-"_s + mode.rawValue());
    }
    m->session().setMode(CaptureMode::video);
    // Set before the capture step is entered, so the screen finds a recording already going. The
    // loop left the step at capture, hence the detour through welcome.
    camera->recordingValue = true;
    m->setStep(Step::welcome);
    m->setStep(Step::capture);
    auto *capture = screen<RezarCaptureScreen>();
    ASSERT_TRUE(capture);
    // During a recording the ordinary stop control gives way to the button that ends the
    // recording; the two are not shown together.
    EXPECT_FALSE(capture->stopControl()->isVisible());
    EXPECT_TRUE(capture->stopRecordingButton()->isVisible());
    shot(u"capture-recording"_s);
    camera->recordingValue = false;
}

TEST_F(RezarScreensView, CaptureRetakePromptAndDemoViewfinder)
{
    m->session().setMode(CaptureMode::photo);
    m->session().setFrame(RezarTest::frameWithSlots(3));
    m->session().setPhotos({Imaging::demoPhoto(0), Imaging::demoPhoto(1), Imaging::demoPhoto(2)});
    m->setStep(Step::edit);
    // The index counts from 0, so this retakes the second of the three photos. The model leaves
    // the edit step by itself and comes back to capture with a countdown, which is what the wait
    // looks for.
    m->retakeShot(1);
    ASSERT_TRUE(runUntil([&] { return m->step() == Step::capture && m->captureRun().countdown() == 3; }, 10, 5000));
    shot(u"capture-retake-prompt"_s);
    m->status().cancelOperation();
    settle(50);
    // The fake camera still has its live picture from the fixture. Demo mode must win over it: the
    // viewfinder shows the demo and does not count as live. Passing through welcome makes the
    // capture screen start with the new setting.
    store->setDemo(true);
    m->setStep(Step::welcome);
    m->setStep(Step::capture);
    auto *capture = screen<RezarCaptureScreen>();
    ASSERT_TRUE(capture);
    EXPECT_TRUE(capture->viewfinder()->showsDemo());
    EXPECT_FALSE(capture->viewfinder()->live());
    shot(u"capture-demo"_s);
}

// The selected card's badge sits in its title row, off the picture: on the Together
// preview it used to cover the top right slot.
TEST_F(RezarScreensView, TheSelectedBadgeLeavesTheFramePreviewFree)
{
    // The fixture keeps just the first three built-in frames; the full list is put in so that the
    // one named Together can be found by name among the cards.
    editEvent([](RezarEvent &e) {
        e.templates = FrameTemplate::defaults();
    });
    m->session().setMode(CaptureMode::photo);
    m->choose(CaptureMode::photo);
    auto *frames = screen<RezarFramesScreen>();
    ASSERT_TRUE(frames);
    RezarFrameCard *together = nullptr;
    for (RezarFrameCard *card : frames->cards())
        if (card->frame().name == u"Together"_s)
            together = card;
    ASSERT_TRUE(together);
    together->click();
    frames->refresh();
    QCoreApplication::processEvents();
    ASSERT_TRUE(together->selected());
    // Both rectangles are in the card's own coordinates. The badge must miss the picture, and the
    // next check keeps it from getting there by sliding out of the card.
    EXPECT_FALSE(together->badgeRect().intersects(together->thumbnailRect()));
    EXPECT_TRUE(QRectF(0, 0, RezarFrameCard::cardWidth, RezarFrameCard::cardHeight).contains(together->badgeRect()));
    EXPECT_FALSE(Screenshot::save(together, u"Rezar/frames-together-selected"_s).isEmpty());
}

// A frame whose overlay is large shows first without it, and its card is given the overlay
// when the picture, decoded in the background, is in.
TEST_F(RezarScreensView, AFrameCardGetsItsLargeOverlayWhenItIsIn)
{
    QTemporaryDir dir;
    const QString overlay = dir.filePath(u"overlay.png"_s);
    // 2400 × 3600 is 8.64 million pixels, about 35 MB decoded at four bytes each. RGB32 has no
    // transparency, so once the overlay is drawn its colour covers whatever lies beneath it.
    QImage big(2400, 3600, QImage::Format_RGB32);
    big.fill(QColor(10, 120, 90));
    ASSERT_TRUE(big.save(overlay, "PNG"));
    // The picture source is shared across the process. It is emptied here so that the overlay has
    // to be decoded anew, and again at the end so that nothing of the temporary file stays in it.
    Imaging::PictureSource::shared().clear();
    FrameTemplate classic = FrameTemplate::defaults()[3];
    classic.overlayPath = overlay;
    editEvent([&](RezarEvent &e) { e.templates = {classic, FrameTemplate::defaults()[0]}; });
    m->session().setMode(CaptureMode::photo);
    m->choose(CaptureMode::photo);
    auto *frames = screen<RezarFramesScreen>();
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->cards().size(), 2);
    RezarFrameCard *card = frames->cards().first();
    ASSERT_EQ(card->frame().id, classic.id);
    // Samples one pixel near the left edge at half height: in a thumbnail 300 wide, x is 300 / 50
    // = 6. Without a thumbnail it gives an invalid colour, which also differs from the overlay's.
    auto edge = [card] {
        const QImage &t = card->thumbnail();
        return t.isNull() ? QColor() : t.pixelColor(t.width() / 50, t.height() / 2);
    };
    // Read before the event loop runs again, so the background result has had no chance to reach
    // the card. The wait below runs the loop and allows 20 seconds for the decoding.
    EXPECT_NE(edge(), QColor(10, 120, 90));
    ASSERT_TRUE(QTest::qWaitFor([&] { return edge() == QColor(10, 120, 90); }, 20000));
    EXPECT_FALSE(Screenshot::save(card, u"Rezar/frames-large-overlay-in"_s).isEmpty());
    Imaging::PictureSource::shared().clear();
}

TEST_F(RezarScreensView, FramePickerSelectionNoneAndImport)
{
    m->session().setMode(CaptureMode::photo);
    m->choose(CaptureMode::photo);
    auto *frames = screen<RezarFramesScreen>();
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->cards().size(), 3);
    EXPECT_FALSE(frames->importButton()->isVisible());
    // A click on a card goes straight into the session, and the cards mark themselves from the
    // session's frame, so choosing the second one leaves the first unmarked.
    frames->cards()[1]->click();
    EXPECT_EQ(m->session().frame().id, frames->cards()[1]->frame().id);
    EXPECT_TRUE(frames->cards()[1]->selected());
    EXPECT_FALSE(frames->cards()[0]->selected());
    shot(u"frames-selected"_s);
    // This frame is not among the event's three, so no card matches it. The markup in its name
    // must come through as plain characters, which the last check of the test compares.
    m->session().setFrame(RezarTest::frameWithSlots(2, u"<b>Không trong danh sách</b>"_s));
    for (auto *card : frames->cards())
        EXPECT_FALSE(card->selected());
    shot(u"frames-none"_s);
    // Continue uses the frame held, even when no card shows as selected.
    camera->connectedValue = false;
    // The import button follows the camera: hidden while it is connected, shown once a refresh
    // finds it gone. The camera is connected again before going on.
    frames->refresh();
    EXPECT_TRUE(frames->importButton()->isVisible());
    shot(u"frames-import"_s);
    camera->connectedValue = true;
    frames->continueButton()->click();
    EXPECT_EQ(m->step(), Step::ready);
    EXPECT_EQ(m->session().frame().name, u"<b>Không trong danh sách</b>"_s);
}

// With the thirteen built-in frames on, an imported frame is the fourteenth card, off the
// screen: a drag of the gallery brings it in and a tap on it chooses it. The vertical wheel
// moves the gallery as well.
TEST_F(RezarScreensView, TheFrameGalleryFollowsADragAndTheWheel)
{
    const FrameTemplate imported = RezarTest::frameWithSlots(2, u"Khung nhập"_s);
    editEvent([&](RezarEvent &e) {
        e.templates = FrameTemplate::defaults();
        e.templates.append(imported);
        e.settings.showFrameSelector = true;
    });
    // Within the off-screen test screen (800 × 600): the tap that the drag gesture holds
    // back is handed on to the widget found at its place on the screen.
    view->resize(800, 600);
    m->session().setMode(CaptureMode::photo);
    m->choose(CaptureMode::photo);
    auto *frames = screen<RezarFramesScreen>();
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->cards().size(), 14);
    auto *gallery = frames->findChild<GuestRowScroller *>();
    ASSERT_TRUE(gallery);
    QScrollBar *bar = gallery->horizontalScrollBar();
    RezarFrameCard *last = frames->cards().last();
    ASSERT_EQ(last->frame().id, imported.id);
    // visibleRegion leaves out what the gallery's viewport clips away, so this asks for nine
    // tenths of the card's width on show: 180 pixels of a card 200 wide.
    const auto inView = [&] { return last->visibleRegion().boundingRect().width() >= last->width() * 9 / 10; };
    EXPECT_FALSE(inView());

    const QPoint middle = gallery->viewport()->rect().center();
    PointerInput::wheel(gallery, middle, -1);
    EXPECT_GT(bar->value(), 0) << "a turn of the vertical wheel";
    // Puts the gallery back at its start, so the drags below have to cover the whole way without
    // the wheel's help.
    bar->setValue(0);

    // Drags 600 pixels to the left at a time and stops as soon as the last card is in view. Ten
    // drags are the limit, so a gallery that does not move ends in a failed check and not in an
    // endless loop.
    for (int i = 0; i < 10 && !inView(); ++i)
        ASSERT_TRUE(PointerInput::drag(gallery, middle, -600));
    ASSERT_TRUE(inView()) << "the drags brought the fourteenth frame in";
    EXPECT_NE(m->session().frame().id, imported.id) << "a drag chooses no frame";
    shot(u"frames-dragged-to-the-last"_s);
    PointerInput::tap(last, last->rect().center());
    // The tap reaches the card after a delay, as the scroller first has to rule out a drag, so the
    // session is polled for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m->session().frame().id == imported.id; }, 2000)) << "a tap chooses it";
}

TEST_F(RezarScreensView, GuestNameEmptyTypedAndCleared)
{
    m->choose(CaptureMode::guestbook);
    ASSERT_EQ(m->step(), Step::guest);
    auto *guest = screen<RezarGuestNameScreen>();
    ASSERT_TRUE(guest);
    EXPECT_FALSE(guest->clearButton()->isVisible());
    shot(u"guest-empty"_s);
    guest->keyboard()->type(u"A"_s);
    guest->keyboard()->type(u"N"_s);
    // The letters above come from the on-screen keyboard; this adds markup, accents and an emoji
    // directly in the session. The clear button must follow the session's name, whichever way it
    // was changed.
    m->session().setGuest(m->session().guest() + u" <b>Trần</b> 🎉"_s);
    EXPECT_TRUE(guest->clearButton()->isVisible());
    shot(u"guest-typed"_s);
    static_cast<QAbstractButton *>(guest->clearButton())->click();
    EXPECT_TRUE(m->session().guest().isEmpty());
    EXPECT_FALSE(guest->clearButton()->isVisible());
    // Back keeps the name for the next pick.
    m->session().setGuest(u"Lan"_s);
    m->setStep(Step::welcome);
    m->choose(CaptureMode::guestbook);
    EXPECT_EQ(m->session().guest(), u"Lan"_s);
}

TEST_F(RezarScreensView, HeaderCompactBelow1180AndTheStepTracks)
{
    store->setDemo(true);
    m->session().setMode(CaptureMode::photo);
    m->choose(CaptureMode::photo);
    ASSERT_TRUE(kiosk());
    RezarKioskHeader *header = kiosk()->header();
    EXPECT_FALSE(header->compact());
    EXPECT_TRUE(header->badge()->isVisible());
    // The name is too long for the header at this width and is shortened in the middle: the
    // ellipsis stands between the kept start, "Tiệc", and the kept end, "2026".
    const QString name = header->shownEventName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_TRUE(name.contains(u"…"_s)) << name.toStdString();
    EXPECT_TRUE(name.startsWith(u"Tiệc"_s));
    EXPECT_TRUE(name.endsWith(u"2026"_s));
    // The step track has to end at least 44 pixels before the header's right edge, in spite of the
    // long name beside it.
    EXPECT_LE(header->stepTrack()->geometry().right(), header->width() - 44);
    shot(u"header-1360-photo"_s);
    view->resize(1050, 900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(header->compact());
    EXPECT_FALSE(header->badge()->isVisible());
    EXPECT_TRUE(header->shownEventName().isEmpty());
    shot(u"header-1050-photo"_s);
    // The header width is the window less its insets: compact exactly below 1180.
    const int insets = 96 + 32;
    // With insets of 128 a window of 1308 gives a header of 1180, which is still full; one pixel
    // less, 1307 and 1179, turns it compact.
    view->resize(1180 + insets, 900);
    QCoreApplication::processEvents();
    EXPECT_FALSE(header->compact());
    view->resize(1179 + insets, 900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(header->compact());

    // Guestbook: "Nhập tên" active, numbered 1.
    view->resize(1360, 900);
    store->setDemo(false);
    m->setStep(Step::welcome);
    m->choose(CaptureMode::guestbook);
    ASSERT_TRUE(kiosk());
    // current() counts from 0, so the step numbered 1 on screen is 0 here.
    EXPECT_EQ(kiosk()->header()->stepTrack()->current(), 0);
    EXPECT_EQ(m->stepFlow().first().title, u"Nhập tên"_s);
    shot(u"header-1360-guestbook"_s);
    // Edit with the frame step: two passed, the third active.
    m->session().setMode(CaptureMode::photo);
    m->setStep(Step::edit);
    ASSERT_TRUE(kiosk());
    EXPECT_EQ(kiosk()->header()->stepTrack()->current(), 2);
    shot(u"edit-stand-in"_s);
}

TEST_F(RezarScreensView, FooterStates)
{
    m->choose(CaptureMode::photo);
    ASSERT_TRUE(kiosk());
    RezarKioskFooter *footer = kiosk()->footer();
    struct Case {
        bool demo, connected;
        QString text, name;
    };
    // In the first case the camera is connected as well, and the simulation text still wins. With
    // demo mode off, the text follows the camera.
    for (const Case &c : QList<Case>{{true, true, u"CHẾ ĐỘ MÔ PHỎNG"_s, u"footer-simulation"_s},
                                     {false, true, u"MÁY ẢNH SẴN SÀNG"_s, u"footer-connected"_s},
                                     {false, false, u"CHƯA KẾT NỐI MÁY ẢNH"_s, u"footer-not-connected"_s}}) {
        store->setDemo(c.demo);
        camera->connectedValue = c.connected;
        // Neither the demo switch nor the fake camera's flag is relied on to update the footer;
        // the tick makes the view look at both again. The same footer is used for every case.
        view->lifecycle().tick();
        EXPECT_EQ(footer->statusText(), c.text);
        Screenshot::save(footer, u"Rezar/"_s + c.name);
    }
    // While work is going on a guest must not be able to leave the screen under it: administration
    // is disabled and the home button hidden.
    m->status().setWorking(true);
    EXPECT_FALSE(footer->administrationButton()->isEnabled());
    EXPECT_FALSE(kiosk()->header()->homeButton()->isVisible());
    Screenshot::save(footer, u"Rezar/footer-working"_s);
    m->status().setWorking(false);
}

TEST_F(RezarScreensView, LayersBannersFlashIdleAndSheets)
{
    m->status().setMessage(u"<b>Chưa thể in:</b> máy in hết giấy 🖨️"_s);
    EXPECT_TRUE(view->layer("banner")->isVisible());
    shot(u"banner-message"_s);
    // The message is still set here, so the picture shows the banner with both texts present. Both
    // have to be emptied before the banner goes away.
    m->status().setProgressNote(u"Đang lưu ảnh… 2/4"_s);
    shot(u"banner-progress"_s);
    m->status().setProgressNote({});
    m->status().setMessage({});
    EXPECT_FALSE(view->layer("banner")->isVisible());

    m->setStep(Step::capture);
    // The flash layer exists for the whole capture step and is merely hidden between flashes,
    // unlike the idle and PIN layers below, which are gone when not in use.
    ASSERT_TRUE(view->layer("flash"));
    EXPECT_FALSE(view->layer("flash")->isVisible());

    m->setStep(Step::frames);
    edit([](EventSettings &s) { s.idleReturnSeconds = 20; });
    m->activity().noteActivity();
    // The bench's clock is moved by hand: 8 of the 20 seconds pass and 12 remain, which is already
    // within the warning. The tick is what makes the view notice, and new activity removes the
    // layer at once.
    time.advance(std::chrono::seconds(8));
    view->lifecycle().tick();
    ASSERT_TRUE(m->activity().idleSecondsLeft());
    ASSERT_TRUE(view->layer("idle"));
    shot(u"idle-warning"_s);
    m->activity().noteActivity();
    EXPECT_FALSE(view->layer("idle"));

    m->operatorExit().askForPIN();
    ASSERT_TRUE(view->layer("pin"));
    // The operator needs the pointer to use the sheet, so the cursor must not be hidden while it
    // is open.
    EXPECT_FALSE(cursor.hidden);
    shot(u"pin-sheet"_s);
    m->operatorExit().close();
    EXPECT_FALSE(view->layer("pin"));
}

// The operator's PIN sheet takes the keyboard as it opens: digits typed at once, before any
// click on the field, go into the PIN, and Return leaves guest mode.
TEST_F(RezarScreensView, ThePINSheetTakesTheKeyboardWhenItOpens)
{
    // Drops any stored choice about asking for the PIN, so the default applies; together with the
    // PIN set below, open() must then ask instead of leaving guest mode directly.
    UserDefaults::open()->remove(u"require-kiosk-pin"_s);
    Secrets::setPIN(u"2468"_s);
    store->setRezarOpen(true);
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    m->setStep(Step::done);
    m->operatorExit().open();
    ASSERT_TRUE(m->operatorExit().askPIN());
    QCoreApplication::processEvents();
    // The keys go to the window and not to a chosen widget, so they land wherever the focus is.
    // They reach the PIN only if the sheet took the focus on opening.
    for (const char digit : {'2', '4', '6', '8'})
        QTest::keyClick(view->windowHandle(), digit);
    EXPECT_EQ(m->operatorExit().pin(), u"2468"_s);
    QTest::keyClick(view->windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(m->operatorExit().askPIN());
    EXPECT_FALSE(store->rezarOpen());
    Secrets::remove(Secrets::adminPIN);
}

TEST_F(RezarScreensView, WelcomeAlbumOpensOnlyWithSessionsAndClosesOnTheBackdrop)
{
    // Sets the flag behind the overlay directly; the view answers by putting the album layer up,
    // and takes it down when the flag is cleared.
    m->activity().setShowWelcomeAlbum(true);
    auto *album = qobject_cast<RezarWelcomeAlbumOverlay *>(view->layer("album"));
    ASSERT_TRUE(album);
    shot(u"welcome-album"_s);
    // A tap on the card keeps it; a tap beside it closes.
    QTest::mouseClick(album, Qt::LeftButton, {}, album->card().center().toPoint());
    EXPECT_TRUE(m->activity().showWelcomeAlbum());
    // The click at (5, 5) is in the overlay's corner, on the backdrop beside the card. It clears
    // the flag in the model, and the layer goes with it.
    QTest::mouseClick(album, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(m->activity().showWelcomeAlbum());
    EXPECT_FALSE(view->layer("album"));
}

TEST_F(RezarScreensView, DoneCornerControlsWithAndWithoutDrawer)
{
    m->setStep(Step::done);
    shot(u"done-no-drawer"_s);
    // Direct children are the corner controls themselves; buttons deeper down, such as those
    // inside a drawer, would upset the count.
    const auto buttons = view->stepScreen()->findChildren<WelcomePressButton *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(buttons.size(), 2);
    m->doneDrawers().open(RezarViewModel::DoneDrawer::print);
    int shown = 0;
    for (auto *b : buttons)
        shown += b->isVisible();
    EXPECT_EQ(shown, 1);   // the lock stays
    shot(u"done-drawer"_s);
}

TEST_F(RezarScreensView, FullScreenToggleFollowsTheActiveWindow)
{
    QApplication::setActiveWindow(view.get());
    view->activateWindow();
    QCoreApplication::processEvents();
    // toggleFullScreen is static and is not told which view to act on, so this one has to be the
    // active window. Where the platform gives no active window the test is skipped.
    if (QApplication::activeWindow() != view.get())
        GTEST_SKIP() << "no active window on this platform";
    EXPECT_TRUE(m->activity().windowed());
    RezarView::toggleFullScreen();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->isFullScreen());
    EXPECT_FALSE(m->activity().windowed());
    // Goes on to the ready step while in full screen for a picture at that size, then toggles
    // back; the model's windowed flag must agree with the window both times.
    m->session().setMode(CaptureMode::photo);
    m->prepareCapture();
    QCoreApplication::processEvents();
    shot(u"ready-full-screen"_s);
    RezarView::toggleFullScreen();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isFullScreen());
    EXPECT_TRUE(m->activity().windowed());
}

} // namespace
