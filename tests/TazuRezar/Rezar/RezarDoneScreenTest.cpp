// The done screen: its status chips and toolbar for every state, the drawer card's sizes and
// spring, the preview of each kind of session, and the screen itself opening, switching and
// closing drawers. The PNGs go to <build>/screenshots/Rezar/ to be looked at.

#include "Rezar/RezarDoneChrome.h"
#include "GuestFlow/RezarDoneLinks.h"
#include "Rezar/RezarDoneScreen.h"
#include "Rezar/RezarPrintDrawer.h"
#include "Rezar/RezarQRDrawer.h"
#include "Rezar/RezarViewWidgets.h"

#include "RezarDoneBench.h"

#include "DesignSystem/BrandAssets.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QTest>
#include <QVideoWidget>
#include <QWindow>

namespace {

using namespace Qt::StringLiterals;
using RezarTest::DoneBench;
using DoneDrawer = RezarViewModel::DoneDrawer;
using Step = RezarViewModel::Step;

// A shown clip plays; the media backend's pipeline threads still hold its frames when the
// process ends, which the leak checker of sanitized builds reports. Those builds leave clips out.
#ifdef TAZU_SANITIZE
constexpr bool playsClips = false;
#else
constexpr bool playsClips = true;
#endif

// Adds two helpers to the bench. Tests of the plain RezarDone functions pass `model` to finish()
// and need no view; tests of the screen call buildView() and work on `m`, the model finish() takes
// by default.
class RezarDoneScreenBench : public DoneBench {
protected:
    // Rewrites the stored record the way a print or an upload would leave it. The session must
    // already be in the store, so finish() comes first; with an unknown id no record changes.
    // Leaving out shareURL clears a link the record had.
    void setPrintJobs(const QUuid &id, qint64 sheets, std::optional<QString> shareURL = std::nullopt)
    {
        // The edit is made on a local library and handed back whole through setLibrary(), so the
        // loop below needs references: a loop by value would change throwaway records.
        Library library = store->library();
        for (SessionRecord &record : library.sessions)
            if (record.id == id) {
                record.printJobs = sheets;
                record.shareURL = shareURL;
            }
        store->setLibrary(library);
    }
    // Asks for the chips anew at each call and keeps their order, so comparing with a list checks
    // the order as well as the wording.
    QStringList chipTexts() const
    {
        QStringList texts;
        for (const RezarDone::Chip &chip : RezarDone::chips(*model))
            texts.append(chip.text);
        return texts;
    }
};

// Runs one model through a table of settings and session states. Each case sets the switches, the
// record, the upload and the Wi-Fi base again, so nothing from the case before it decides the
// chips.
TEST_F(RezarDoneScreenBench, ChipsTellWhatHappenedToThePhotos)
{
    struct Case {
        const char *name;
        CaptureMode mode;
        bool cloud, local;
        qint64 printed;
        std::optional<QString> shareURL;
        int uploading;   // 0 none, 1 this session, 2 another one
        bool wifiLink;
        QStringList chips;
        // Last and with a default, so a row may leave it out and gets the gallery service. The
        // self-hosted row is the one that fills it in, and its video then has a waiting chip that
        // the same video on the gallery service lacks.
        QString server = cloudGatewayBaseURL();   // the event's upload server
    };
    const QString saved = u"Đã lưu ảnh"_s;
    // The saved chip leads each row, the print chip follows for sessions with a print, and the
    // sharing chip is last. A session's own link wins over an upload of another session; with no
    // link, a Wi-Fi address wins over the waiting text. A link of blanks counts as no link.
    const QList<Case> cases = {
        {"video, nothing shared", CaptureMode::video, false, false, 0, {}, 0, true, {saved}},
        {"photo not printed", CaptureMode::photo, false, false, 0, {}, 0, true, {saved, u"Chưa in"_s}},
        {"photo printed", CaptureMode::photo, false, false, 2, {}, 0, true, {saved, u"Đã gửi in 2 tờ"_s}},
        {"uploading", CaptureMode::photo, true, false, 0, {}, 1, false, {saved, u"Chưa in"_s, u"Đang tải lên…"_s}},
        {"uploaded, another uploads", CaptureMode::photo, true, false, 0, u"https://album.example.test/s/1"_s, 2, false,
         {saved, u"Chưa in"_s, u"Quét QR tải ảnh"_s}},
        {"not uploaded, Wi-Fi link", CaptureMode::gif, true, true, 0, {}, 2, true,
         {saved, u"Chưa in"_s, u"Nhận ảnh qua Wi-Fi"_s}},
        {"not uploaded, no Wi-Fi link", CaptureMode::photo, true, true, 0, {}, 0, false,
         {saved, u"Chưa in"_s, u"Đang chờ tải lên"_s}},
        {"blank share link", CaptureMode::photo, true, false, 0, u"   "_s, 0, false,
         {saved, u"Chưa in"_s, u"Đang chờ tải lên"_s}},
        {"Wi-Fi only", CaptureMode::photo, false, true, 1, {}, 0, true, {saved, u"Đã gửi in 1 tờ"_s, u"Nhận ảnh qua Wi-Fi"_s}},
        {"Wi-Fi only, no link", CaptureMode::video, false, true, 0, {}, 0, false, {saved}},
        // The gallery service takes prints only: nothing waits for a clip there.
        {"clip on the gallery service", CaptureMode::video, true, false, 0, {}, 0, false, {saved}},
        {"guestbook clip on the gallery service, Wi-Fi link", CaptureMode::guestbook, true, true, 0, {}, 0, true,
         {saved, u"Nhận ảnh qua Wi-Fi"_s}},
        {"clip on a self-hosted server", CaptureMode::video, true, false, 0, {}, 0, false,
         {saved, u"Đang chờ tải lên"_s}, u"https://anh.example.test"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The settings come before finish(), which enters the done screen with them in place.
        edit([&](EventSettings &s) {
            s.cloudEnabled = c.cloud;
            s.localSharingEnabled = c.local;
            s.cloudURL = c.server;
        });
        const SessionRecord record = finish(c.mode, model.get());
        // finish() has stored the record by now, so it can be found by id. The local `record`
        // keeps its old values; the chips must take the count and the link from the store.
        setPrintJobs(record.id, c.printed, c.shareURL);
        // Case 2 uses a fresh id that belongs to no stored session. It shows that the uploading
        // chip depends on which session is uploading, not merely on whether one is.
        store->setUploadingSessionID(c.uploading == 0   ? std::nullopt
                                     : c.uploading == 1 ? std::optional<QUuid>(record.id)
                                                        : std::optional<QUuid>(QUuid::createUuid()));
        // The Wi-Fi gallery gives links only while local sharing is on.
        if (c.wifiLink && c.local)
            sharing->localBase = u"http://192.168.1.20:8080"_s;
        else
            sharing->localBase.reset();
        EXPECT_EQ(chipTexts(), c.chips);
    }
}

// Follows the list of toolbar items through one model as settings, session, copies and print state
// change. The list is a snapshot, so it is fetched again after each group of changes.
TEST_F(RezarDoneScreenBench, ToolbarButtonsTheirBadgesAndToggles)
{
    edit([](EventSettings &s) {
        s.cloudEnabled = false;
        s.localSharingEnabled = false;
        s.showGuestAlbum = true;
    });
    // No session stored yet: the album button has no badge.
    QList<RezarDone::ToolbarItem> items = RezarDone::toolbar(*model);
    // An assertion, not an expectation: the lines after it index the list and would read past its
    // end if an item were missing.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, u"Chụp tiếp"_s);
    EXPECT_EQ(items[1].drawer, DoneDrawer::album);
    EXPECT_FALSE(items[1].badge);

    const SessionRecord record = finish(CaptureMode::photo, model.get());
    for (int i = 0; i < 2; ++i) {
        SessionRecord other = record;
        // A new id makes each copy a session of its own. With the one from finish() the store then
        // holds three, which is the "3" expected on the album button.
        other.id = QUuid::createUuid();
        store->addSession(other);
    }
    edit([](EventSettings &s) { s.localSharingEnabled = true; });
    // One copy shows no badge on the print button; the count appears from two upwards, as the next
    // block checks with 2.
    model->directPrint().setCopies(1);
    items = RezarDone::toolbar(*model);
    // Local sharing alone is enough for the QR button, cloud being off. The order is next shot,
    // QR, print, album.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[1].symbol, u"qrcode"_s);
    EXPECT_EQ(items[1].title, u"QR ảnh"_s);
    EXPECT_EQ(items[2].title, u"In ảnh"_s);
    EXPECT_FALSE(items[2].badge);
    EXPECT_EQ(items[3].badge, u"3"_s);

    model->directPrint().setCopies(2);
    model->directPrint().setFlagged(true);
    model->directPrint().setNotice(u"Đã xếp hàng"_s);
    // Opening the drawer is what makes the print item active. The QR item is checked too, so that
    // no second button lights up with it.
    model->doneDrawers().open(DoneDrawer::print);
    items = RezarDone::toolbar(*model);
    EXPECT_EQ(items[2].title, u"Đang in…"_s);
    EXPECT_EQ(items[2].badge, u"2"_s);
    EXPECT_TRUE(items[2].success);
    EXPECT_TRUE(items[2].active);
    EXPECT_FALSE(items[1].active);

    // A session without a print has no print button; no album without the guest album.
    model->session().setPrintImage({});
    edit([](EventSettings &s) { s.showGuestAlbum = false; });
    items = RezarDone::toolbar(*model);
    // What is left is the next-shot button and the QR button, which moves up to index 1 and shows
    // that items are left out rather than disabled.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].drawer, DoneDrawer::qr);

    // The first argument is the open drawer and the second the pressed one: pressing the open one
    // closes it, pressing another switches straight to it without passing through none.
    EXPECT_EQ(RezarDone::toggled(DoneDrawer::qr, DoneDrawer::qr), DoneDrawer::none);
    EXPECT_EQ(RezarDone::toggled(DoneDrawer::qr, DoneDrawer::album), DoneDrawer::album);
    EXPECT_EQ(RezarDone::toggled(DoneDrawer::none, DoneDrawer::print), DoneDrawer::print);
}

// Checks the geometry as pure functions of the screen size, with no window or bench, so the
// expected rectangles can be worked out by hand.
TEST(RezarDoneLayout, OrientationPreviewAreaAndDrawerCards)
{
    // A square counts as landscape; one point less in width makes it portrait.
    EXPECT_TRUE(RezarDone::isLandscape(QSizeF(900, 900)));
    EXPECT_FALSE(RezarDone::isLandscape(QSizeF(899, 900)));
    // In landscape the insets are 20 on the left, 60 above and below, and 136 on the right (156 -
    // 20). In portrait they are 16 on both sides, 60 above and 96 below (156 - 60), so the larger
    // inset moves from the right edge to the bottom.
    EXPECT_EQ(RezarDone::previewArea(QSizeF(1920, 1080)), QRectF(20, 60, 1920 - 156, 1080 - 120));
    EXPECT_EQ(RezarDone::previewArea(QSizeF(1080, 1920)), QRectF(16, 60, 1080 - 32, 1920 - 156));
    struct Case {
        QSizeF area;
        DoneDrawer drawer;
        QRectF card;
    };
    // Landscape cards stand 16 from the right edge and 12 from top and bottom: for the QR drawer x
    // is 1920 - 16 - 440 = 1464 and the height 1080 - 24 = 1056. Portrait cards sit 16 from the
    // sides and the bottom. Small areas cap the size: 500 × 0.88 = 440 instead of 480, and 600 ×
    // 0.82 = 492 instead of 620. No drawer gives an empty rectangle.
    const QList<Case> cases = {
        {{1920, 1080}, DoneDrawer::qr, QRectF(1920 - 16 - 440, 12, 440, 1056)},
        {{1920, 1080}, DoneDrawer::album, QRectF(1920 - 16 - 480, 12, 480, 1056)},
        {{500, 400}, DoneDrawer::album, QRectF(500 - 16 - 440, 12, 440, 376)},   // 88 % of the width
        {{1080, 1920}, DoneDrawer::print, QRectF(16, 1920 - 16 - 560, 1048, 560)},
        {{1080, 1920}, DoneDrawer::album, QRectF(16, 1920 - 16 - 620, 1048, 620)},
        {{400, 600}, DoneDrawer::album, QRectF(16, 600 - 16 - 492, 368, 492)},   // 82 % of the height
        {{1920, 1080}, DoneDrawer::none, QRectF()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RezarDone::drawerCard(c.area, c.drawer), c.card) << c.area.width() << "x" << c.area.height();
    EXPECT_EQ(RezarDone::header(DoneDrawer::qr).title, u"Nhận ảnh về điện thoại"_s);
    EXPECT_EQ(RezarDone::header(DoneDrawer::print).title, u"In ảnh kỷ niệm"_s);
    EXPECT_EQ(RezarDone::header(DoneDrawer::album).title, u"Album ảnh sự kiện"_s);
    EXPECT_EQ(RezarDone::header(DoneDrawer::nextConfirm).title, u"Chụp lượt tiếp theo"_s);
}

// Compares the curve with the formula of an underdamped spring, point by point. The curve maps
// animation progress to position, so the duration in springMilliseconds is part of what is
// checked: changing it without the curve breaks the match.
TEST(RezarDoneLayout, TheDrawerSpringIsResponse035Damping08)
{
    const QEasingCurve curve = RezarDone::drawerSpring();
    EXPECT_EQ(curve.type(), QEasingCurve::Custom);
    // Both ends must be exact, or a card would start with a jump or come to rest beside its place.
    // The spring itself only approaches 1, so the end value cannot come from the formula alone.
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0), 0);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(1), 1);
    // The damped spring's closed form: zeta 0.8, omega 2 pi / 0.35.
    const double w0 = 2 * M_PI / 0.35, zeta = 0.8, wd = w0 * std::sqrt(1 - zeta * zeta);
    double peak = 0;
    // The ends are left out, being checked exactly above; the loop covers progress 0.01 to 0.99.
    for (int i = 1; i < 100; ++i) {
        // Progress is turned into seconds, because the spring's frequency is per second: i = 50
        // stands for half of springMilliseconds.
        const double t = i / 100.0 * RezarDone::springMilliseconds / 1000.0;
        const double expected = 1 - std::exp(-zeta * w0 * t) * (std::cos(wd * t) + zeta * w0 / wd * std::sin(wd * t));
        EXPECT_NEAR(curve.valueForProgress(i / 100.0), expected, 1e-9);
        peak = std::max(peak, expected);
    }
    // With damping 0.8 the overshoot is exp(-π × 0.8 / 0.6), about 0.015, so the peak is near
    // 1.015. It comes at π / wd, about 0.29 seconds, so a much shorter duration would cut it off
    // and fail here.
    EXPECT_GT(peak, 1.0);    // a slight overshoot…
    EXPECT_LT(peak, 1.03);
    EXPECT_NEAR(curve.valueForProgress(0.99), 1, 0.002);   // …settled by the end
}

// Shows sessions one after another in the same view and checks which preview the screen picks. The
// rows with a removed file expect the still picture in place of the animation or the clip.
TEST_F(RezarDoneScreenBench, ThePreviewShowsTheClipTheGifOrTheStill)
{
    buildView();
    struct Case {
        CaptureMode mode;
        bool removeFile;
        RezarDoneScreen::PreviewKind kind;
    };
    using Kind = RezarDoneScreen::PreviewKind;
    const QList<Case> cases = {
        {CaptureMode::photo, false, Kind::still},
        {CaptureMode::gif, false, Kind::gif},
        {CaptureMode::boomerang, false, Kind::gif},
        {CaptureMode::gif, true, Kind::still},
        {CaptureMode::video, false, Kind::video},
        {CaptureMode::guestbook, true, Kind::still},
    };
    for (const Case &c : cases) {
        // Decided by the expected kind, not the mode: the guestbook row whose clip is removed
        // plays nothing and so still runs in sanitized builds.
        if (c.kind == Kind::video && !playsClips)
            continue;
        SCOPED_TRACE(c.mode.rawValue().toStdString());
        // Ends the session of the previous case, so that finish() enters the done step again
        // instead of staying on it.
        m->reset();
        QCoreApplication::processEvents();
        SessionRecord record = finish(c.mode);
        if (c.removeFile) {
            // The file has to exist while finish() runs and go afterwards. Setting the same result
            // again is what lets the screen look at the file anew. A guestbook record has no gif,
            // so its output, the clip, is the one removed.
            QFile::remove(record.gif ? *record.gif : record.output);
            m->session().setResult(record);
        }
        RezarDoneScreen *screen = doneScreen();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->previewKind(), c.kind);
        switch (c.kind) {
        case Kind::gif:
            // The checked cast comes first because the static_cast on the next line relies on it;
            // a wrong or missing widget ends the test here.
            ASSERT_TRUE(qobject_cast<AnimatedImageView *>(screen->previewMedia()));
            EXPECT_EQ(static_cast<AnimatedImageView *>(screen->previewMedia())->url(), *record.gif);
            break;
        case Kind::video:
            ASSERT_TRUE(qobject_cast<LoopingVideoView *>(screen->previewMedia()));
            EXPECT_EQ(static_cast<LoopingVideoView *>(screen->previewMedia())->url(), record.output);
            break;
        case Kind::still:
        case Kind::none:
            // The still picture needs no media widget, so one left over from an animated case
            // would show up here.
            EXPECT_FALSE(screen->previewMedia());
            break;
        }
        // The card fits the picture into the area left by the toolbar.
        const QRect card = screen->previewCard();
        const QRectF area = RezarDone::previewArea(screen->size());
        // The card has whole pixels while the area is fractional, so one pixel of rounding is
        // allowed on each side.
        EXPECT_TRUE(area.adjusted(-1, -1, 1, 1).contains(QRectF(card)));
        // Compares proportions, not sizes: the card may be scaled but must not stretch or crop the
        // picture.
        EXPECT_NEAR(double(card.width()) / card.height(),
                    double(m->session().outputImage().width()) / m->session().outputImage().height(), 0.01);
    }
    // No picture: no preview, the toolbar and the strip stay.
    m->session().setOutputImage({});
    EXPECT_EQ(doneScreen()->previewKind(), Kind::none);
    EXPECT_FALSE(doneScreen()->preview());
    EXPECT_TRUE(doneScreen()->toolbarPanel()->isVisible());
}

// The clip is painted in the guest window itself, so every drawer and the operator's PIN
// sheet lie over it: nothing under the window has a native window of its own, the window's
// picture shows the clip's frames, and at the centre of each drawer card and of the PIN
// sheet it shows that card.
TEST_F(RezarDoneScreenBench, TheClipIsPaintedUnderTheDrawersAndThePINSheet)
{
    if (!playsClips)
        GTEST_SKIP() << "sanitized builds play no clips";
    const QColor green(30, 170, 70);
    // Must be set before finish(), which writes the clip from clipSpec. One flat colour in all
    // frames makes the check independent of the moment at which the window is grabbed.
    clipSpec.draw = [green](int, int width, int height) {
        QImage frame(width, height, QImage::Format_RGB32);
        frame.fill(green);
        return frame;
    };
    edit([](EventSettings &s) {
        s.cloudEnabled = false;
        s.localSharingEnabled = true;
        s.showGuestAlbum = true;
    });
    // The flash time belongs to the whole application, so the old value is kept and put back at
    // the end of the test.
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);   // a caret that does not blink between two pictures
    buildView();
    finish(CaptureMode::video);
    RezarDoneScreen *screen = doneScreen();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->previewKind(), RezarDoneScreen::PreviewKind::video);

    EXPECT_TRUE(view->findChildren<QVideoWidget *>().isEmpty());
    for (const QWidget *w : view->findChildren<QWidget *>()) {
        EXPECT_FALSE(w->inherits("QWindowContainer")) << w->metaObject()->className();
        EXPECT_FALSE(w->testAttribute(Qt::WA_NativeWindow)) << w->metaObject()->className();
    }
    QWindowList shown;
    for (QWindow *w : QGuiApplication::allWindows())
        if (w->isVisible())
            shown.append(w);
    // The view's own window must be the single visible one; a clip shown in a window of its own
    // would be a second entry.
    EXPECT_EQ(shown, QWindowList{view->windowHandle()});

    // Encoding and decoding shift colours a little, so each channel may be off by 12: for the
    // green used here, red 18 to 42, green 158 to 182, blue 58 to 82.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
            && std::abs(a.blue() - b.blue()) <= 12;
    };
    const QPoint picture = screen->mapTo(view.get(), screen->previewCard().center());
    // Playback starts in its own time, so the window is grabbed again and again until a green
    // frame appears, for 15 seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(view->grab().toImage().pixelColor(picture), green); }, 15000))
        << "the clip's frames are in the window's picture";

    // The still picture under the clip is not green: the green came from the film.
    EXPECT_FALSE(near(m->session().outputImage().pixelColor(m->session().outputImage().rect().center()), green));

    // Takes one pixel at the card's centre twice, from the window and from the card grabbed alone.
    // They are equal only if nothing is painted over the card there.
    const auto covered = [&](QWidget *card, const char *what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(card && card->isVisible());
        settle(10);
        const QPoint centre = card->rect().center();
        const QColor seen = view->grab().toImage().pixelColor(card->mapTo(view.get(), centre));
        EXPECT_EQ(seen, card->grab().toImage().pixelColor(centre));
        EXPECT_FALSE(near(seen, green));
        // Without this the check could pass for the wrong reason: a card beside the clip would
        // never show green, whatever the painting order.
        EXPECT_TRUE(QRect(screen->mapTo(view.get(), screen->previewCard().topLeft()), screen->previewCard().size())
                        .contains(card->mapTo(view.get(), centre)))
            << "the card's centre lies on the clip";
    };
    // The print drawer is absent because finish() gives a video session no print image, and such a
    // session has no print button.
    const QList<std::pair<DoneDrawer, QString>> drawers = {
        {DoneDrawer::qr, u"qr"_s}, {DoneDrawer::album, u"album"_s}, {DoneDrawer::nextConfirm, u"next"_s}};
    for (const auto &[drawer, name] : drawers) {
        m->doneDrawers().open(drawer);
        covered(screen->drawerCard(), RezarDone::header(drawer).title.toUtf8().constData());
        EXPECT_FALSE(shot(u"done-video-covered-"_s + name).isEmpty());
        m->doneDrawers().open(DoneDrawer::none);
    }
    m->operatorExit().askForPIN();
    settle(4);
    auto *pin = view->findChild<RezarPINSheet *>();
    covered(pin, "PIN sheet");
    EXPECT_FALSE(shot(u"done-video-covered-pin"_s).isEmpty());
    m->operatorExit().close();
    QApplication::setCursorFlashTime(flash);
}

// Drives the drawers by clicks and checks after each one that the model, the card, the dimmer and
// the strip agree. Card geometry is read right after the press, with no wait for a movement to
// end.
TEST_F(RezarDoneScreenBench, ToolbarOpensSwitchesAndClosesDrawers)
{
    edit([](EventSettings &s) {
        s.cloudEnabled = true;
        s.showGuestAlbum = true;
    });
    buildView();
    finish(CaptureMode::photo);
    RezarDoneScreen *screen = doneScreen();
    ASSERT_TRUE(screen);
    QWidget *strip = view->stepScreen()->findChild<RezarDoneStatusStrip *>();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->isVisible());
    // Top left: 16 points down, 96 in from the edge while windowed, else 20.
    const QPoint margin(RezarDoneStatusStrip::shadowMargin, RezarDoneStatusStrip::shadowMargin);
    // The strip's widget is larger than what it shows, by the room for its shadow, so the margin
    // is added before comparing with the visible position.
    EXPECT_EQ(strip->geometry().topLeft() + margin, QPoint(96, 16));
    m->activity().setWindowed(false);
    EXPECT_EQ(strip->geometry().topLeft() + margin, QPoint(20, 16));
    EXPECT_FALSE(screen->dimmer()->isVisible());
    EXPECT_FALSE(screen->drawerCard()->isVisible());

    // Finds the button by the drawer it opens, so the tests do not depend on its place in the
    // toolbar. Returns false if there is none, which the callers assert on.
    auto press = [&](DoneDrawer drawer) {
        for (RezarToolbarButton *button : screen->toolbarButtons())
            if (button->item().drawer == drawer) {
                QTest::mouseClick(button->button(), Qt::LeftButton);
                QCoreApplication::processEvents();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(press(DoneDrawer::qr));
    EXPECT_EQ(m->doneDrawers().active(), DoneDrawer::qr);
    EXPECT_TRUE(qobject_cast<RezarQRDrawer *>(screen->drawerBody()));
    EXPECT_TRUE(screen->dimmer()->isVisible());
    // The card is laid out in fractions and the widget in whole pixels; toAlignedRect() is the
    // rounding both sides must share.
    EXPECT_EQ(screen->drawerCard()->geometry(), RezarDone::drawerCard(screen->size(), DoneDrawer::qr).toAlignedRect());
    EXPECT_FALSE(strip->isVisible());
    // Switching straight to the album: a wider card with the album's body.
    ASSERT_TRUE(press(DoneDrawer::album));
    EXPECT_EQ(m->doneDrawers().active(), DoneDrawer::album);
    EXPECT_EQ(screen->drawerCard()->width(), 480);
    EXPECT_TRUE(screen->drawerBody());
    // Its own button closes it.
    ASSERT_TRUE(press(DoneDrawer::album));
    EXPECT_EQ(m->doneDrawers().active(), DoneDrawer::none);
    EXPECT_FALSE(screen->drawerCard()->isVisible());
    EXPECT_TRUE(strip->isVisible());
    // A tap on the dimmer, the close button and a tap on the preview close too.
    ASSERT_TRUE(press(DoneDrawer::print));
    EXPECT_TRUE(qobject_cast<RezarPrintDrawer *>(screen->drawerBody()));
    // A point in the corner, since the drawer card covers the right side of the landscape screen
    // and the middle of the dimmer could be too close to it.
    QTest::mouseClick(screen->dimmer(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(m->doneDrawers().active(), DoneDrawer::none);
    ASSERT_TRUE(press(DoneDrawer::nextConfirm));
    QTest::mouseClick(screen->drawerCloseButton(), Qt::LeftButton);
    EXPECT_EQ(m->doneDrawers().active(), DoneDrawer::none);
    ASSERT_TRUE(press(DoneDrawer::qr));
    QTest::mouseClick(screen->preview(), Qt::LeftButton);
    // (the dimmer lies over the preview; the preview closes the drawer by itself as well)
    m->doneDrawers().open(DoneDrawer::qr);
    // A bare press with no release: the preview has to react to the press itself. Sending the
    // event straight to the widget goes past the dimmer that would otherwise receive it.
    QMouseEvent pressEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
    QCoreApplication::sendEvent(screen->preview(), &pressEvent);
    EXPECT_EQ(m->doneDrawers().active(), DoneDrawer::none);
}

TEST_F(RezarDoneScreenBench, DrawersMoveInTheSpring)
{
    // Motion is switched on before the view is built, so the drawer animates; TearDown() clears
    // the property for the tests that follow.
    qApp->setProperty("tazuReduceMotion", false);
    buildView();
    finish(CaptureMode::photo);
    RezarDoneScreen *screen = doneScreen();
    m->doneDrawers().open(DoneDrawer::print);
    QPropertyAnimation *animation = screen->drawerAnimation();
    EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
    EXPECT_EQ(animation->duration(), RezarDone::springMilliseconds);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::Custom);
    // Half way the card is on its way in from the trailing edge.
    QTest::qWait(60);
    const QRect target = RezarDone::drawerCard(screen->size(), DoneDrawer::print).toAlignedRect();
    EXPECT_GT(screen->drawerCard()->x(), target.x());
    ASSERT_TRUE(QTest::qWaitFor([&] { return animation->state() == QAbstractAnimation::Stopped; }, 3000));
    EXPECT_EQ(screen->drawerCard()->geometry(), target);
    // Closing slides it out; the body goes when it is out.
    m->doneDrawers().open(DoneDrawer::none);
    // The model already says none, yet the card must stay visible until it has slid out; hiding it
    // at once would cut the movement off.
    EXPECT_TRUE(screen->drawerCard()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->drawerCard()->isVisible(); }, 3000));
    EXPECT_FALSE(screen->drawerBody());
}

// At 1360 × 900 nothing of the chrome lies on the picture or on the shield button: the
// status chips and the toolbar rail stay off the print and the GIF, and a print refusal's
// banner leaves the shield free.
TEST_F(RezarDoneScreenBench, TheChromeLeavesThePictureAndTheShieldFree)
{
    struct Look {
        QString name;
        CaptureMode mode;
        bool refused;
    };
    const QList<Look> looks = {
        {u"photo"_s, CaptureMode::photo, false},
        {u"gif"_s, CaptureMode::gif, false},
        {u"photo-print-refused"_s, CaptureMode::photo, true},
    };
    for (const Look &look : looks) {
        SCOPED_TRACE(look.name.toStdString());
        edit([&](EventSettings &s) {
            s.cloudEnabled = true;
            s.localSharingEnabled = true;
            s.trackPaper = true;
            // Paper is tracked, so 0 sheets makes the print attempt below fail with a message,
            // while 40 leaves the other looks without one.
            s.paperRemaining = look.refused ? 0 : 40;
        });
        buildView(QSize(1360, 900));
        finish(look.mode);
        if (look.refused) {
            m->doneDrawers().open(DoneDrawer::print);
            m->directPrint().print();
            // The refusal arrives in its own time. The drawer is closed only after it, because the
            // strip is hidden while a drawer is open and its chips are checked below.
            runUntil([&] { return !m->directPrint().flagged(); });
            m->doneDrawers().open(DoneDrawer::none);
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(shot(u"done-1360-"_s + look.name).isEmpty());
        RezarDoneScreen *screen = doneScreen();
        ASSERT_TRUE(screen);
        // The compared widgets have different parents, so their rectangles are first brought into
        // the view's coordinates.
        const auto inView = [&](const QWidget *w) { return QRect(w->mapTo(view.get(), QPoint(0, 0)), w->size()); };
        const QRect picture = QRect(screen->mapTo(view.get(), screen->previewCard().topLeft()), screen->previewCard().size());
        ASSERT_FALSE(picture.isEmpty());
        auto *chips = view->findChild<RezarDoneStatusStrip *>();
        ASSERT_TRUE(chips && chips->isVisible());
        // The transparent shadow room may reach over the picture; what must stay clear is the part
        // with the chips.
        const QRect chipsArea = inView(chips).marginsRemoved(QMargins(RezarDoneStatusStrip::shadowMargin,
                                                                      RezarDoneStatusStrip::shadowMargin,
                                                                      RezarDoneStatusStrip::shadowMargin,
                                                                      RezarDoneStatusStrip::shadowMargin));
        EXPECT_FALSE(chipsArea.intersects(picture)) << "chips";
        const QWidget *rail = screen->toolbarPanel();
        // Measures the rail by its children, as the panel itself may be larger than the buttons in
        // it.
        const QRect buttons = QRect(rail->mapTo(view.get(), rail->childrenRect().topLeft()), rail->childrenRect().size());
        EXPECT_FALSE(buttons.intersects(picture)) << "rail";
        QWidget *shield = nullptr;
        for (auto *b : view->findChildren<QAbstractButton *>())
            if (b->accessibleName() == u"Mở quản trị booth"_s && b->isVisible())
                shield = b;
        ASSERT_TRUE(shield);
        EXPECT_FALSE(inView(shield).intersects(picture)) << "shield";
        QWidget *banner = view->layer("banner");
        if (look.refused) {
            ASSERT_FALSE(m->status().message().isEmpty());
            ASSERT_TRUE(banner->isVisible());
            EXPECT_FALSE(inView(banner).intersects(inView(shield))) << "banner";
        }
        // Clears the refusal's text so that no banner is carried into another look.
        m->status().setMessage({});
    }
}

// The done screen and its QR and print drawers in both window shapes, for the looks a guest
// meets: photo, GIF and video sessions, cloud and Wi-Fi on or off, a print going out or
// refused. Every PNG is looked at.
TEST_F(RezarDoneScreenBench, Screenshots)
{
    struct Look {
        QString name;
        CaptureMode mode;
        bool cloud, local, shared;
        DoneDrawer drawer;
        // Runs after the drawer is open, for states that need a further step such as starting a
        // print. Left empty when opening the drawer is enough.
        std::function<void()> then;
    };
    const QList<Look> looks = {
        {u"photo-cloud-wifi"_s, CaptureMode::photo, true, true, true, DoneDrawer::none, {}},
        {u"photo-qr-wifi"_s, CaptureMode::photo, true, true, true, DoneDrawer::qr, {}},
        {u"photo-qr-internet"_s, CaptureMode::photo, true, true, true, DoneDrawer::qr,
         [&] { m->doneDrawers().chooseQrNetwork(true); }},
        {u"photo-qr-album"_s, CaptureMode::photo, true, false, true, DoneDrawer::qr, [&] { m->doneDrawers().chooseQrTab(1); }},
        {u"photo-qr-uploading"_s, CaptureMode::photo, true, false, false, DoneDrawer::qr,
         [&] { store->setUploadingSessionID(m->session().result()->id); }},
        {u"photo-qr-off"_s, CaptureMode::photo, false, false, false, DoneDrawer::qr, {}},
        {u"photo-print"_s, CaptureMode::photo, false, false, false, DoneDrawer::print,
         [&] { m->directPrint().setCopies(2); }},
        {u"photo-print-printing"_s, CaptureMode::photo, false, true, false, DoneDrawer::print,
         [&] {
             // Long enough for the print to be still going when the picture is taken; the clock is
             // moved on at the end of the look to finish it.
             printing->milliseconds = 100000;
             m->directPrint().print();
             settle(20);
         }},
        {u"photo-print-queued"_s, CaptureMode::photo, false, false, false, DoneDrawer::print,
         [&] {
             m->directPrint().print();
             runUntil([&] { return !m->directPrint().flagged(); });
         }},
        {u"photo-print-refused"_s, CaptureMode::photo, false, false, false, DoneDrawer::print,
         [&] {
             // Has to be done here, since the loop sets 40 sheets for every look before it starts.
             edit([](EventSettings &s) {
                 s.trackPaper = true;
                 s.paperRemaining = 0;
             });
             printing->offline = u"DS-RX1"_s;
             m->directPrint().print();
         }},
        {u"gif"_s, CaptureMode::gif, true, false, false, DoneDrawer::none, {}},
        {u"gif-qr-wifi"_s, CaptureMode::gif, false, true, false, DoneDrawer::qr, {}},
        {u"video"_s, CaptureMode::video, false, true, false, DoneDrawer::none, {}},
        {u"video-album"_s, CaptureMode::video, false, false, false, DoneDrawer::album, {}},
        {u"photo-next"_s, CaptureMode::photo, false, false, false, DoneDrawer::nextConfirm, {}},
    };
    for (const QSize size : {QSize(1920, 1080), QSize(1080, 1920)}) {
        for (const Look &look : looks) {
            if (look.mode == CaptureMode::video && !playsClips)
                continue;
            SCOPED_TRACE(look.name.toStdString());
            printing->milliseconds = 0;
            printing->offline.reset();
            edit([&](EventSettings &s) {
                s.cloudEnabled = look.cloud;
                s.localSharingEnabled = look.local;
                s.localWiFiName = u"Booth-Guest"_s;
                s.cloudAlbumURL = u"https://album.example.test/e/tiec-cuoi"_s;
                s.trackPaper = true;
                s.paperRemaining = 40;
                s.maxCopies = 4;
            });
            store->setUploadingSessionID(std::nullopt);
            sharing->localBase = u"http://192.168.1.20:8080"_s;
            buildView(size);
            const SessionRecord record = finish(look.mode);
            if (look.shared) {
                // finish() makes a record without a share link, so a shared look gets one in the
                // store afterwards, before its drawer opens.
                Library library = store->library();
                for (SessionRecord &s : library.sessions)
                    if (s.id == record.id)
                        s.shareURL = u"https://album.example.test/s/"_s + record.id.toString(QUuid::WithoutBraces);
                store->setLibrary(library);
            }
            m->doneDrawers().open(look.drawer);
            // Most looks have no extra step, and calling an empty std::function throws.
            if (look.then)
                look.then();
            QCoreApplication::processEvents();
            // The shape is part of the name; without it the portrait picture would overwrite the
            // landscape one.
            const QString name = u"done-"_s + look.name + (size.width() > size.height() ? u"-landscape"_s : u"-portrait"_s);
            EXPECT_FALSE(shot(name).isEmpty());
            // A print still being sent ends before the next look.
            time.advance(Async::Duration(200000));
            settle(10);
        }
    }
}

} // namespace

namespace {

// A guest's photo session from the start to a direct print, through the screens' buttons.
TEST_F(RezarDoneScreenBench, FromTheLastShotToADirectPrint)
{
    // One slot and no review or ready screen let the session run to the done step without a tap.
    // Automatic printing is off so that the single job counted later can come only from the print
    // button.
    editEvent([](RezarEvent &e) {
        e.templates = {RezarTest::frameWithSlots(1, u"Một ô"_s)};
        e.settings.review = false;
        e.settings.readyScreen = false;
        e.settings.autoPrint = false;
        e.settings.cloudEnabled = false;
        e.settings.localSharingEnabled = false;
        e.settings.trackPaper = true;
        e.settings.paperRemaining = 20;
        e.settings.copies = 2;
        e.settings.maxCopies = 4;
    });
    buildView();
    m->choose(CaptureMode::photo);
    // The walk runs on the bench's clock with a limit; on failure the status message is printed,
    // as it may tell where the session stopped.
    ASSERT_TRUE(runUntil([&] { return m->step() == Step::done; }, 50, 60000)) << m->status().message().toStdString();
    QCoreApplication::processEvents();
    RezarDoneScreen *screen = doneScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->previewKind(), RezarDoneScreen::PreviewKind::still);
    EXPECT_EQ(m->directPrint().copies(), 2);
    shot(u"done-walk-1-done"_s);

    RezarToolbarButton *print = nullptr;
    for (RezarToolbarButton *button : screen->toolbarButtons())
        if (button->item().drawer == DoneDrawer::print)
            print = button;
    ASSERT_TRUE(print);
    // The badge comes from the event's default of 2 copies, with nobody having touched the count.
    EXPECT_EQ(print->item().badge, u"2"_s);
    QTest::mouseClick(print->button(), Qt::LeftButton);
    auto *drawer = qobject_cast<RezarPrintDrawer *>(screen->drawerBody());
    ASSERT_TRUE(drawer);
    QTest::mouseClick(drawer->printButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !m->directPrint().flagged(); }, 20));
    QCoreApplication::processEvents();
    shot(u"done-walk-2-printed"_s);
    // Two copies are one job with two sheets, so the job count stays 1 while the sheets count 2
    // and the paper falls from 20 to 18.
    EXPECT_EQ(printing->jobs.size(), 1);
    EXPECT_EQ(RezarDoneLinks::printedSheets(*m), 2);
    EXPECT_EQ(store->paperLeft(), std::optional<qint64>(18));
    // `print` was looked up before the print, so the toolbar must update its buttons in place:
    // replacing them would leave this pointer dangling.
    EXPECT_TRUE(print->item().success);
    // Closed, the strip tells what went out.
    QTest::mouseClick(screen->drawerCloseButton(), Qt::LeftButton);
    auto *strip = view->stepScreen()->findChild<RezarDoneStatusStrip *>();
    ASSERT_TRUE(strip);
    // Guards the index below; the print chip is second, after the saved chip.
    ASSERT_GE(strip->chips().size(), 2);
    EXPECT_EQ(strip->chips()[1].text, u"Đã gửi in 2 tờ"_s);
    shot(u"done-walk-3-closed"_s);
}

} // namespace
