// The album: what a reopened session shows and prints, what opening it does to the done
// screen, the drawer's regions and tiles, and its lazy grid over a large library.

#include "Rezar/RezarAlbumDrawer.h"
#include "GuestFlow/RezarDoneLinks.h"
#include "Rezar/RezarNextSession.h"
#include "Rezar/RezarWelcomeAlbumOverlay.h"

#include "RezarScreensBench.h"
#include "support/Screenshot.h"
#include "support/TestMedia.h"

#include "DesignSystem/BrandAssets.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/Imaging.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

using Step = RezarViewModel::Step;
using DoneDrawer = RezarViewModel::DoneDrawer;
using namespace Qt::StringLiterals;

// Fixture pictures are one flat opaque colour, so a test can tell which file was loaded by
// sampling a single pixel, whatever size the picture has been scaled to.
QImage solid(const QColor &color, QSize size = QSize(60, 40))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Which of the fixture colours an image mostly is.
QString colourOf(const QImage &image)
{
    // A null image gets a name of its own, so the case tables can state "no picture" in the same
    // column as a colour.
    if (image.isNull())
        return u"none"_s;
    // Only the centre pixel is read, with wide limits instead of exact values, because JPEG and
    // GIF encoding may shift a colour: a green stored as (3, 250, 8) still counts as green. The
    // limits do not overlap, since yellow needs green above 180 while red needs it below 90, so
    // the order of the checks does not matter.
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    if (c.red() > 180 && c.green() > 180 && c.blue() < 90)
        return u"yellow"_s;
    if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
        return u"red"_s;
    if (c.green() > 180 && c.red() < 90 && c.blue() < 90)
        return u"green"_s;
    if (c.blue() > 180 && c.red() < 90 && c.green() < 90)
        return u"blue"_s;
    return u"other"_s;
}

// Fixture for the album tests. Helpers either write a session's real files and return its record,
// or make a bare record with only a date. Neither puts the record in the store's library; a test
// that needs it listed calls addToLibrary.
class RezarAlbum : public RezarTest::ViewBench {
protected:
    void SetUp() override
    {
        // The base SetUp has to be called by hand, as GoogleTest does not chain overrides, and it
        // comes before the view is built on top of the bench.
        RezarTest::ViewBench::SetUp();
        buildView();
    }
    // The files of a stored session, each in its own colour: "print-qr.jpg" red, "print.jpg"
    // green, another JPEG output blue, a GIF's frames yellow then red.
    struct Files {
        // The tests fill this struct by position, as in {true, false, true, Output::printJPG}, so
        // reordering the fields would silently change the meaning of the boolean ones.
        bool printQR = false;      // "print-qr.jpg" written and recorded
        // Has an effect only while printQR is false; with both set the file is written and the
        // recorded path is valid.
        bool printPathMissing = false;   // recorded but not on disk
        bool printJPG = false;
        // The file the record names as its output. With the default, even an empty Files{} yields
        // a session with a green "print.jpg".
        enum class Output { printJPG, otherJPG, gif, clip, missing } output = Output::printJPG;
    };
    // Writes the chosen files into the session's own folder and returns a matching record for the
    // current event. A new id is made unless one is passed. The paper is strip, which the
    // reopening test reads back through printPaper.
    SessionRecord stored(CaptureMode mode, Files files, std::optional<QUuid> id = std::nullopt)
    {
        const QUuid sessionID = id.value_or(QUuid::createUuid());
        const QString folder = store->sessionDirectory(sessionID);
        const QString printJPG = fileIn(folder, u"print.jpg"_s);
        // "print.jpg" can lie beside a different output, such as a GIF. The record then has no
        // printPath to it, so reopening must find it by other means than that field.
        if (files.printJPG || files.output == Files::Output::printJPG)
            Imaging::saveJPEG(solid(Qt::green), printJPG);
        QString output;
        switch (files.output) {
        case Files::Output::printJPG:
            output = printJPG;
            break;
        case Files::Output::otherJPG:
            output = fileIn(folder, u"imported.jpg"_s);
            Imaging::saveJPEG(solid(Qt::blue), output);
            break;
        case Files::Output::gif:
            output = fileIn(folder, mode == CaptureMode::boomerang ? u"boomerang.gif"_s : u"animation.gif"_s);
            EXPECT_TRUE(TestMedia::writeGif(output, {solid(Qt::yellow), solid(Qt::red)}));
            break;
        case Files::Output::clip:
            output = fileIn(folder, u"video.mp4"_s);
            EXPECT_TRUE(TestMedia::writeClip(output, TestMedia::Clip()));
            break;
        case Files::Output::missing:
            // The path is recorded but nothing is written there, which stands for a session whose
            // output has been deleted.
            output = fileIn(folder, u"gone.jpg"_s);
            break;
        }
        SessionRecord record(sessionID, store->currentEvent().id, mode, folder, output, {}, Paper::strip, std::nullopt,
                             std::nullopt, std::nullopt);
        if (files.output == Files::Output::gif)
            record.gif = output;
        if (files.printQR || files.printPathMissing) {
            // The path is recorded in both cases and only the file is conditional; that is what
            // separates a lost QR print from a session that never had one.
            record.printPath = fileIn(folder, u"print-qr.jpg"_s);
            if (files.printQR)
                Imaging::saveJPEG(solid(Qt::red), *record.printPath);
        }
        return record;
    }
    void addToLibrary(const QList<SessionRecord> &records)
    {
        // Works on a copy of the library and hands the whole back in one call, so views that
        // follow the store see one change however many records are added.
        Library library = store->library();
        library.sessions.append(records);
        store->setLibrary(library);
    }
    // A record only (no files), dated `secondsAgo` before a fixed time.
    SessionRecord dated(double secondsAgo, CaptureMode mode = CaptureMode::photo)
    {
        // Folder and output stay empty, so such a record suits tests of order, count and layout
        // but has no picture to load.
        SessionRecord record(QUuid::createUuid(), store->currentEvent().id, mode, {}, {}, {}, Paper::postcard,
                             std::nullopt, std::nullopt, std::nullopt);
        // A larger argument means an older session: dated(60) lies one minute before dated(0), and
        // equal arguments give exactly equal times.
        record.createdAt = Timestamp::fromUnixSeconds(1'790'000'000 - secondsAgo);
        return record;
    }
};

// ---- Reopening: what is shown and what can be printed

TEST_F(RezarAlbum, ReopenedSessionPrintability)
{
    using Output = Files::Output;
    struct Case {
        const char *name;
        CaptureMode mode;
        bool own;
        Files files;
        QString shown;    // colour of outputImage ("frame": any picture, a video's first frame)
        QString printed;  // colour of printImage
    };
    // The rows fix the order of preference for an own session: the recorded QR print, then
    // "print.jpg", then the output if it is a still photo. With the QR print gone, red falls back
    // to green; with only a blue output, blue is both shown and printed. A GIF or clip is never
    // printed itself, so a boomerang without a print gives "none". For another guest's session
    // nothing is printable, even with print files on disk.
    const QList<Case> cases = {
        {"own photo with a QR print", CaptureMode::photo, true, {true, false, true, Output::printJPG}, u"green"_s, u"red"_s},
        {"own photo", CaptureMode::photo, true, {false, false, true, Output::printJPG}, u"green"_s, u"green"_s},
        {"own photo, only its output", CaptureMode::photo, true, {false, false, false, Output::otherJPG}, u"blue"_s, u"blue"_s},
        {"own photo, QR print gone", CaptureMode::photo, true, {false, true, true, Output::printJPG}, u"green"_s, u"green"_s},
        {"own GIF prints its print, not the GIF", CaptureMode::gif, true, {false, false, true, Output::gif}, u"yellow"_s,
         u"green"_s},
        {"own boomerang without a print", CaptureMode::boomerang, true, {false, false, false, Output::gif}, u"yellow"_s,
         u"none"_s},
        {"own video", CaptureMode::video, true, {false, false, false, Output::clip}, u"frame"_s, u"none"_s},
        {"own guestbook", CaptureMode::guestbook, true, {false, false, false, Output::clip}, u"frame"_s, u"none"_s},
        {"another guest's photo", CaptureMode::photo, false, {true, false, true, Output::printJPG}, u"green"_s, u"none"_s},
        {"another guest's GIF", CaptureMode::gif, false, {false, false, true, Output::gif}, u"yellow"_s, u"none"_s},
        {"own photo, files gone", CaptureMode::photo, true, {false, false, false, Output::missing}, u"none"_s, u"none"_s},
    };
    // Each row is checked twice, first through the static reopen with ownership passed in, then
    // through the model, which works ownership out itself. One model serves all rows, so a picture
    // left over from the row before would show up as a wrong colour.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SessionRecord record = stored(c.mode, c.files);
        const RezarGuestSession::Reopened shown = RezarGuestSession::reopen(record, c.own);
        // A clip's first frame has no agreed colour, so "frame" asks only that some picture came
        // out; the other names must match exactly.
        auto sameShown = [&c](const QImage &image) {
            return c.shown == u"frame"_s ? !image.isNull() : colourOf(image) == c.shown;
        };
        EXPECT_TRUE(sameShown(shown.output)) << colourOf(shown.output).toStdString();
        EXPECT_EQ(colourOf(shown.print), c.printed);

        // The model's own road: the guest's own session is the one of `sessionID`.
        model->setStep(Step::done);
        // For a foreign session the model gets a fresh random id, which cannot match the record's.
        model->session().setSessionID(c.own ? record.id : QUuid::createUuid());
        model->showSession(record);
        EXPECT_TRUE(sameShown(model->session().outputImage()));
        EXPECT_EQ(colourOf(model->session().printImage()), c.printed);
        EXPECT_EQ(model->session().result()->id, record.id);
        EXPECT_EQ(model->session().printPaper(), Paper::strip);
    }
}

// The record is handed to the constructor and no session id is set, yet the print is available:
// green comes from "print.jpg" and yellow is the GIF's first frame.
TEST_F(RezarAlbum, APreviewRecordOpensLikeTheGuestsOwnSession)
{
    const SessionRecord gif = stored(CaptureMode::gif, {false, false, true, Files::Output::gif});
    RezarViewModel::Services services;
    services.clock = &time;
    services.sleeper = &time;
    services.sound = &sound;
    services.cursor = &cursor;
    RezarViewModel preview(*store, services, Step::done, gif);
    EXPECT_EQ(colourOf(preview.session().printImage()), u"green"_s);
    EXPECT_EQ(colourOf(preview.session().outputImage()), u"yellow"_s);
}

// Every piece of done-screen state is first moved off its resting value, so the checks after
// showSession prove a reset and not merely an untouched default.
TEST_F(RezarAlbum, OpeningASessionPreparesTheDoneScreen)
{
    struct Case {
        qint64 copies, maxCopies;
        int expected;
    };
    const SessionRecord record = stored(CaptureMode::photo, {});
    // The event's copies are held between 1 and maxCopies: 3 with a limit of 2 gives 2, 0 gives 1,
    // and 2 with a limit of 4 stays 2.
    for (const Case &c : {Case{3, 2, 2}, Case{0, 4, 1}, Case{2, 4, 2}}) {
        edit([&](EventSettings &s) {
            s.copies = c.copies;
            s.maxCopies = c.maxCopies;
        });
        const FrameTemplate frame = RezarTest::frameWithSlots(3);
        // A frame and one shot are given to the session beforehand, so that the last two checks
        // can tell whether opening an old record overwrote them.
        model->session().setFrame(frame);
        model->session().setPhotos({solid(Qt::black)});
        model->setStep(Step::done);
        model->doneDrawers().chooseQrTab(1);
        model->directPrint().setNotice(u"Đã gửi lệnh in."_s);
        model->doneDrawers().open(DoneDrawer::album);
        model->directPrint().setCopies(7);
        // The bench's clock moves only when told to. Without this step a new activity stamp could
        // equal the old one, and the strict comparison below would fail.
        time.advance(Async::Duration(5000));
        const Async::TimePoint before = model->activity().lastActivity();
        model->showSession(record);
        EXPECT_EQ(model->directPrint().copies(), c.expected);
        EXPECT_EQ(model->doneDrawers().qrTab(), 0);
        EXPECT_FALSE(model->directPrint().notice());
        EXPECT_EQ(model->doneDrawers().active(), DoneDrawer::none);
        EXPECT_GT(model->activity().lastActivity(), before);
        EXPECT_EQ(model->step(), Step::done);
        // The current session's own frame and shots are not touched.
        EXPECT_EQ(model->session().frame().id, frame.id);
        EXPECT_EQ(model->session().photos().size(), 1);
    }
}

TEST_F(RezarAlbum, OpenedFromTheWelcomeAlbumASessionIsNotPrintable)
{
    // These files would print red for the guest's own session, so the null print image below can
    // only come from ownership, not from missing files.
    const SessionRecord own = stored(CaptureMode::photo, {true, false, true, Files::Output::printJPG});
    addToLibrary({own});
    model->session().setSessionID(own.id);
    model->reset();   // back to the welcome step: a new session id
    model->activity().setShowWelcomeAlbum(true);
    model->showSession(own);
    EXPECT_FALSE(model->activity().showWelcomeAlbum());
    EXPECT_EQ(model->step(), Step::done);
    EXPECT_TRUE(model->session().printImage().isNull());
    EXPECT_FALSE(model->session().outputImage().isNull());

    // From the edit step the step stays.
    model->setStep(Step::edit);
    model->showSession(own);
    EXPECT_EQ(model->step(), Step::edit);
}

// ---- The drawer's body

TEST_F(RezarAlbum, AnEmptyEventShowsTheCountAndTheEmptyState)
{
    // The event has a name but no sessions, and the title is expected to be that name.
    editEvent([](RezarEvent &e) { e.name = u"Sinh nhật Bé Na"_s; });
    RezarAlbumDrawerBody body(*m);
    body.resize(440, 600);
    body.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(body.title(), u"Sinh nhật Bé Na"_s);
    EXPECT_EQ(body.countText(), u"0 lượt chụp trong sự kiện này"_s);
    EXPECT_TRUE(body.emptyState()->isVisible());
    EXPECT_FALSE(body.grid()->isVisible());
    EXPECT_FALSE(body.masterCard()->isVisible());   // no cloud album: no card

    // A finished session appears at once; the count is a plain integer.
    QList<SessionRecord> many;
    // Four digits are needed to see grouping: a locale-formatted count would read 1.234 or 1,234.
    for (int i = 0; i < 1234; ++i)
        many.append(dated(i));
    addToLibrary(many);
    // No events are processed between the library change and these checks, so the body has to
    // follow the store synchronously.
    EXPECT_EQ(body.countText(), u"1234 lượt chụp trong sự kiện này"_s);
    EXPECT_FALSE(body.emptyState()->isVisible());
    EXPECT_TRUE(body.grid()->isVisible());
}

// The card's code and its zoom button are two ways to the same enlarged QR, so the QR is closed
// between the clicks to make the second check independent of the first.
TEST_F(RezarAlbum, TheMasterAlbumCardOpensTheMasterQR)
{
    edit([](EventSettings &s) {
        s.cloudEnabled = true;
        s.cloudAlbumURL = u"https://album.example.test/e/tiec-thu"_s;
    });
    RezarAlbumDrawerBody body(*m);
    body.resize(440, 600);
    body.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(body.masterCard()->isVisible());
    EXPECT_TRUE(body.masterCode()->isVisible());
    // The code is 76 logical pixels square and is rendered in device pixels to stay sharp: at a
    // ratio of 2 the image is 152 × 152.
    EXPECT_EQ(body.masterCodeImage().size(), QSize(76, 76) * body.devicePixelRatioF());
    QTest::mouseClick(body.masterCode(), Qt::LeftButton);
    EXPECT_TRUE(m->doneDrawers().showsMasterQR());
    m->doneDrawers().closeMasterQR();
    QTest::mouseClick(body.zoomButton(), Qt::LeftButton);
    EXPECT_TRUE(m->doneDrawers().showsMasterQR());
    m->doneDrawers().closeMasterQR();

    // Without the cloud album there is no album link: no card.
    edit([](EventSettings &s) { s.cloudEnabled = false; });
    EXPECT_FALSE(RezarDoneLinks::albumShareLink(*m));
    EXPECT_FALSE(body.masterCard()->isVisible());
}

TEST_F(RezarAlbum, TilesAreNewestFirstAndMarkShareLinksPrintsAndTheShownSession)
{
    // The two ties share one timestamp to pin down the order of equals: they keep their order in
    // the library, so tieA comes before tieB. The list is stored unsorted, with the newest last.
    SessionRecord older = dated(60), tieA = dated(10), tieB = dated(10), newest = dated(0);
    tieA.shareURL = u"https://album.example.test/s/a"_s;
    tieB.shareURL = u"   "_s;   // blank: no link
    tieB.printJobs = 2;
    addToLibrary({older, tieA, tieB, newest});
    SessionRecord otherEvent = dated(0);
    // Same date as the newest session but another event, so it must appear neither in the grid nor
    // in the count of 4.
    otherEvent.eventID = QUuid::createUuid();
    addToLibrary({otherEvent});

    // The shown session is set before the body exists, so its tile has to pick up the badge on
    // creation and not only on a later change.
    m->session().setResult(tieB);
    RezarAlbumDrawerBody body(*m);
    body.resize(440, 900);
    body.show();
    QCoreApplication::processEvents();
    // A second pass runs work that was queued during the first, such as layout following the show.
    QCoreApplication::processEvents();
    QList<QUuid> order;
    for (const SessionRecord &s : body.grid()->sessions())
        order.append(s.id);
    EXPECT_EQ(order, (QList<QUuid>{newest.id, tieA.id, tieB.id, older.id}));
    EXPECT_EQ(body.countText(), u"4 lượt chụp trong sự kiện này"_s);

    // The lookup gives null for a session without a tile, hence the assertion before either
    // pointer is used.
    RezarAlbumTile *a = body.grid()->tile(tieA.id), *b = body.grid()->tile(tieB.id);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->showsShareMark());
    EXPECT_FALSE(a->showsPrintMark());
    EXPECT_FALSE(b->showsShareMark());
    EXPECT_TRUE(b->showsPrintMark());
    EXPECT_TRUE(b->viewing());
    EXPECT_TRUE(b->badge()->isVisible());
    EXPECT_FALSE(a->viewing());
    EXPECT_FALSE(a->badge()->isVisible());
    EXPECT_EQ(a->geometry(), body.grid()->cellRect(1));   // second column of the first row

    // Touching a tile opens that session; the badge follows the shown session.
    m->setStep(Step::done);
    m->doneDrawers().open(DoneDrawer::album);
    QTest::mouseClick(a, Qt::LeftButton, {}, a->rect().center());
    QCoreApplication::processEvents();
    EXPECT_EQ(m->session().result()->id, tieA.id);
    EXPECT_EQ(m->doneDrawers().active(), DoneDrawer::none);
    // Tiles are looked up again by id, so the check does not depend on the earlier tile objects
    // having survived the change.
    EXPECT_TRUE(body.grid()->tile(tieA.id)->viewing());
    EXPECT_FALSE(body.grid()->tile(tieB.id)->viewing());
}

// Opening a session closes the drawer, and here that signal destroys the body while the tile's own
// click is still on the call stack. The tile and the grid must therefore not touch their members
// after asking the model to show the session.
TEST_F(RezarAlbum, AHostMayDeleteTheAlbumAsATileOpensItsSession)
{
    const SessionRecord record = stored(CaptureMode::photo, {});
    addToLibrary({record});
    m->setStep(Step::done);
    m->doneDrawers().open(DoneDrawer::album);
    auto body = std::make_unique<RezarAlbumDrawerBody>(*m);
    body->resize(440, 600);
    body->show();
    QCoreApplication::processEvents();
    RezarAlbumTile *tile = body->grid()->tile(record.id);
    ASSERT_TRUE(tile);
    // The body is deleted directly inside the signal, not with deleteLater, which is the harshest
    // moment for it. After the click the tile pointer is dangling and must not be used.
    const auto closing = QObject::connect(&m->doneDrawers(), &RezarDoneDrawers::activeChanged, [&body] { body.reset(); });
    tile->click();
    // The lambda holds a reference to a local variable, while the drawers object outlives this
    // test body; left connected, a later signal would reach a dead reference.
    QObject::disconnect(closing);
    EXPECT_FALSE(body);
    EXPECT_EQ(m->session().result()->id, record.id);
    EXPECT_EQ(m->doneDrawers().active(), DoneDrawer::none);
}

TEST_F(RezarAlbum, TileTimesFollowTheLocalesHourStyle)
{
    // Seconds below ten and an afternoon hour show both the zero padding and the difference
    // between styles: 14 stays 14 in Vietnamese and becomes 2 PM in US English.
    const QDateTime when(QDate(2026, 5, 1), QTime(14, 5, 9));
    const Timestamp stamp = Timestamp::fromDateTime(when);
    EXPECT_EQ(RezarAlbumTile::timeText(stamp, QLocale(QLocale::Vietnamese, QLocale::Vietnam)), u"14:05:09"_s);
    EXPECT_EQ(RezarAlbumTile::timeText(stamp, QLocale(QLocale::English, QLocale::UnitedStates)), u"2:05:09 PM"_s);
}

// ---- The lazy grid

TEST_F(RezarAlbum, TheGridMakesTilesOnlyForTheRowsInView)
{
    QList<SessionRecord> many;
    // Each record is one second older than the one before, so position i in this list is also cell
    // i in the newest-first grid. The checks below rely on that.
    for (int i = 0; i < 3000; ++i)
        many.append(dated(i));
    addToLibrary(many);
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    // The scroll area takes ownership in setWidget, so the body must live on the heap and not be
    // deleted here.
    auto *body = new RezarAlbumDrawerBody(*m);
    scroll.setWidget(body);
    scroll.resize(480, 700);
    scroll.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    RezarAlbumGrid *grid = body->grid();
    // 3000 sessions in two columns make 1500 rows. The grid takes up their full height, spacing
    // included, although few tiles exist, so the scroll bar has its true range from the start.
    EXPECT_GT(grid->height(), 3000 / 2 * RezarAlbumTile::tileHeight());
    // Two columns times the rows that fit in 700 pixels, plus three spare rows for partly visible
    // ones and a margin. With a row pitch of 200 this would be 2 × (3 + 3) = 12.
    const int inView = 2 * (700 / (RezarAlbumTile::tileHeight() + RezarAlbumGrid::spacing) + 3);
    EXPECT_GT(grid->tiles().size(), 0);
    EXPECT_LE(grid->tiles().size(), inView);
    EXPECT_TRUE(grid->tile(many.first().id));
    EXPECT_FALSE(grid->tile(many.last().id));

    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The maximum must not have moved: creating tiles at the bottom may not change the grid's
    // height, or the view would jump while scrolling.
    EXPECT_EQ(scroll.verticalScrollBar()->value(), scroll.verticalScrollBar()->maximum());
    EXPECT_TRUE(grid->tile(many.last().id));
    EXPECT_FALSE(grid->tile(many.first().id));   // far out of view: given up
    // The bound is looser than before the jump, leaving the grid room to keep some tiles near the
    // view, while still ruling out growth with the size of the library.
    EXPECT_LE(grid->tiles().size(), 3 * inView);

    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The visible region is in the grid's own coordinates, already clipped by the scroll area, so
    // it compares directly with cell rectangles and tile geometry.
    const QRect seen = grid->visibleRegion().boundingRect();
    for (RezarAlbumTile *tile : grid->tiles())
        EXPECT_LE(std::abs(tile->geometry().center().y() - seen.center().y()), 3 * 700);
    // Each cell touching the visible area must have a tile. The count guards the loop itself: with
    // an empty visible area no cell would be checked and the test would pass without proving
    // anything.
    int made = 0;
    for (int i = 0; i < many.size(); ++i) {
        const QRect cell = grid->cellRect(i);
        if (cell.intersects(seen)) {
            ++made;
            EXPECT_TRUE(grid->tile(many[i].id)) << i;
        }
    }
    EXPECT_GE(made, 8);
}

// The body is tall enough to hold all six tiles at once, so the lazy grid has to create each of
// them and load its picture.
TEST_F(RezarAlbum, ThumbnailsLoadOffTheGuiThreadForTheTilesShown)
{
    QList<SessionRecord> records;
    for (int i = 0; i < 6; ++i) {
        SessionRecord r = stored(CaptureMode::photo, {});
        r.createdAt = Timestamp::fromUnixSeconds(1'790'000'000 - i);
        records.append(r);
    }
    addToLibrary(records);
    RezarAlbumDrawerBody body(*m);
    body.resize(440, 1200);
    body.show();
    ASSERT_TRUE(runUntil([&] {
        const auto tiles = body.grid()->tiles();
        // The size is tested first because all_of is true for an empty list, which would end the
        // wait before any tile exists.
        return tiles.size() == 6 && std::all_of(tiles.begin(), tiles.end(), [](RezarAlbumTile *t) {
                   return !t->thumbnail()->image().isNull();
               });
    }, 10, 20000));
    EXPECT_EQ(colourOf(body.grid()->tile(records[0].id)->thumbnail()->image()), u"green"_s);
}

// ---- Pictures of the album and next-session drawers

class RezarDrawerLook : public RezarAlbum {
protected:
    // Adds a long event name and a cloud album to the base fixture, so the pictures include the
    // master album card.
    void SetUp() override
    {
        RezarAlbum::SetUp();
        editEvent([](RezarEvent &e) {
            e.name = u"Tiệc cưới Minh Anh & Quốc Bảo — Đà Lạt 2026"_s;
            e.settings.cloudEnabled = true;
            e.settings.cloudAlbumURL = u"https://album.example.test/e/minh-anh-quoc-bao"_s;
        });
    }
    // Sessions of every kind with real files, newest first: photo, GIF, video, photo…
    QList<SessionRecord> kinds(int count)
    {
        QList<SessionRecord> out;
        for (int i = 0; i < count; ++i) {
            const QUuid id = QUuid::createUuid();
            const QString folder = store->sessionDirectory(id);
            // Kinds repeat every four: 0 and 3 are strip prints, 1 is a GIF and 2 is a clip.
            const int kind = i % 4;
            const QImage picture = Imaging::demoPhoto(i);
            CaptureMode mode = CaptureMode::photo;
            QString output;
            if (kind == 1) {
                mode = CaptureMode::gif;
                output = fileIn(folder, u"animation.gif"_s);
                TestMedia::writeGif(output, {picture.scaledToWidth(400), Imaging::demoPhoto(i + 1).scaledToWidth(400)});
            } else if (kind == 2) {
                // Clips alternate between the two modes: i = 2, 10, 18 are videos, and i = 6, 14,
                // 22 are guestbook entries.
                mode = i % 8 == 2 ? CaptureMode::video : CaptureMode::guestbook;
                output = fileIn(folder, u"video.mp4"_s);
                TestMedia::Clip clip;
                clip.width = 480;
                clip.height = 320;
                clip.frames = 3;
                // The picture is captured by value, so the callback does not depend on the loop's
                // variables. It ignores the frame index, so all three frames look the same.
                clip.draw = [picture](int, int w, int h) { return picture.scaled(w, h).convertToFormat(QImage::Format_RGB32); };
                TestMedia::writeClip(output, clip);
            } else {
                // A 2 × 6 strip print.
                QImage print(600, 1800, QImage::Format_RGB32);
                print.fill(QColor(0xFF, 0xF3, 0xEC));
                QPainter p(&print);
                // Slots start at y = 40, 560 and 1080, each 480 high with gaps of 40. The last
                // ends at 1560, leaving 240 pixels of plain paper at the foot.
                for (int slot = 0; slot < 3; ++slot)
                    p.drawImage(QRect(40, 40 + slot * 520, 520, 480), Imaging::demoPhoto(i + slot));
                // Painting must be finished before the image is read for saving.
                p.end();
                output = fileIn(folder, u"print.jpg"_s);
                Imaging::saveJPEG(print, output);
            }
            SessionRecord r(id, store->currentEvent().id, mode, folder, output, {}, Paper::strip, std::nullopt,
                            std::nullopt, std::nullopt);
            // Each session is 97 seconds older than the one before, so the list is already in grid
            // order and the printed times differ: 20:30:00, then 20:28:23.
            r.createdAt = Timestamp::fromDateTime(QDateTime(QDate(2026, 5, 1), QTime(20, 30, 0)).addSecs(-97 * i));
            // Share links fall on every third session and prints on every fourth, so the pictures
            // show tiles with one mark, with none, and with both, as at 0 and 12.
            if (i % 3 == 0)
                r.shareURL = u"https://album.example.test/s/"_s + QString::number(i);
            if (i % 4 == 0)
                r.printJobs = 1;
            out.append(r);
        }
        return out;
    }
    // Waits until tiles exist and none is still loading. It needs at least one tile, so it cannot
    // succeed on an empty album. It does not check that a picture arrived, only that loading has
    // ended.
    bool loaded(RezarAlbumGrid *grid)
    {
        return runUntil([grid] {
            const auto tiles = grid->tiles();
            return !tiles.isEmpty() && std::none_of(tiles.begin(), tiles.end(), [](RezarAlbumTile *t) {
                       return t->thumbnail()->isLoading();
                   });
        }, 10, 30000);
    }
    // The drawer as the done screen's container holds it: a white card at the trailing edge
    // (landscape) or the bottom (portrait), the body scrolled inside it.
    struct Host {
        std::unique_ptr<QWidget> window;
        // Not owned here: the scroll area is a child of the panel inside the window and dies with
        // it.
        QScrollArea *scroll;
    };
    // Takes over the body through the scroll area, so callers pass a fresh parentless widget. Only
    // one of the two sizes is used per call: the width in landscape, the height in portrait.
    Host host(QWidget *body, QSize screen, int landscapeWidth, int portraitHeight)
    {
        Host h;
        h.window = std::make_unique<QWidget>();
        h.window->resize(screen);
        h.window->setAutoFillBackground(true);
        QPalette palette = h.window->palette();
        palette.setColor(QPalette::Window, Theme::background().darker(160));
        h.window->setPalette(palette);
        const bool landscape = screen.width() >= screen.height();
        // On 1920 × 1080 with width 480 the card is at (1424, 12), 480 × 1056. On 1080 × 1920 with
        // height 620 it is at (16, 1284), 1048 × 620.
        const QRect card = landscape
                               ? QRect(screen.width() - 16 - landscapeWidth, 12, landscapeWidth, screen.height() - 24)
                               : QRect(16, screen.height() - 16 - portraitHeight, screen.width() - 32, portraitHeight);
        auto *panel = new QWidget(h.window.get());
        panel->setGeometry(card);
        // A child widget does not paint its palette's window colour by itself; without this the
        // darker backdrop would show through the card.
        panel->setAutoFillBackground(true);
        QPalette white = panel->palette();
        white.setColor(QPalette::Window, Theme::panel());
        panel->setPalette(white);
        h.scroll = new QScrollArea(panel);
        h.scroll->setFrameShape(QFrame::NoFrame);
        h.scroll->setWidgetResizable(true);
        h.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        h.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The rectangle is in the panel's coordinates and leaves 22 pixels on each side, so a card
        // 480 wide gives the body 436.
        h.scroll->setGeometry(QRect(QPoint(), card.size()).adjusted(22, 22, -22, -22));
        h.scroll->setWidget(body);
        h.window->show();
        QCoreApplication::processEvents();
        return h;
    }
};

TEST_F(RezarDrawerLook, DrawerPictures)
{
    struct Case {
        QString name;
        int sessions;
    };
    QList<SessionRecord> all = kinds(40);
    int added = 0;
    for (const Case &c : {Case{u"empty"_s, 0}, Case{u"few"_s, 4}, Case{u"many"_s, 40}}) {
        // The library grows from case to case, so only the missing part is added: nothing, then
        // sessions 0 to 3, then 4 to 39. Adding the whole prefix each time would create
        // duplicates.
        addToLibrary(all.mid(added, c.sessions - added));
        added = c.sessions;
        if (c.sessions > 0) {
            // Session 1 is the GIF; making it the shown one puts the viewing badge into the
            // pictures.
            m->session().setSessionID(all[1].id);
            m->session().setResult(all[1]);
        }
        for (const QSize screen : {QSize(1920, 1080), QSize(1080, 1920)}) {
            // A new body for each screen, because the previous one was destroyed with its host
            // window at the end of the last round.
            auto *body = new RezarAlbumDrawerBody(*m);
            Host h = host(body, screen, 480 - 0, 620);
            // The wait is skipped for the empty album, where no tile would ever appear and it
            // would run to its limit.
            if (c.sessions > 0) {
                ASSERT_TRUE(loaded(body->grid())) << c.name.toStdString();
            }
            const QString size = screen.width() > screen.height() ? u"landscape"_s : u"portrait"_s;
            // Only the saving is checked, by a non-empty result; the picture is not compared with
            // a reference. Names look like "album-drawer-few-portrait".
            EXPECT_FALSE(Screenshot::save(h.window.get(), u"Rezar/album-drawer-"_s + c.name + u"-"_s + size).isEmpty());
        }
    }
}

TEST_F(RezarDrawerLook, WelcomeAlbumOverlayPictures)
{
    addToLibrary(kinds(12));
    for (const QSize screen : {QSize(1920, 1080), QSize(1080, 1920)}) {
        buildView(screen);
        m->activity().setShowWelcomeAlbum(true);
        QCoreApplication::processEvents();
        // The overlay is fetched by layer name and cast by type, so a renamed or replaced layer
        // stops the test at the assertion instead of crashing it.
        auto *album = qobject_cast<RezarWelcomeAlbumOverlay *>(view->layer("album"));
        ASSERT_TRUE(album);
        auto *body = qobject_cast<RezarAlbumDrawerBody *>(album->body());
        ASSERT_TRUE(body);
        ASSERT_TRUE(loaded(body->grid()));
        const QString size = screen.width() > screen.height() ? u"landscape"_s : u"portrait"_s;
        EXPECT_FALSE(Screenshot::save(view.get(), u"Rezar/welcome-album-"_s + size).isEmpty());

        // A tile opens its session on the done screen and closes the overlay.
        RezarAlbumTile *first = body->grid()->tile(body->grid()->sessions().first().id);
        ASSERT_TRUE(first);
        QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
        QCoreApplication::processEvents();
        EXPECT_EQ(m->step(), Step::done);
        EXPECT_FALSE(m->activity().showWelcomeAlbum());
        EXPECT_TRUE(m->session().printImage().isNull());
    }
}

TEST_F(RezarDrawerLook, NextSessionDrawerPictures)
{
    for (const QSize screen : {QSize(1920, 1080), QSize(1080, 1920)}) {
        auto *drawer = new RezarNextSessionDrawer(*m);
        const bool landscape = screen.width() > screen.height();
        // The portrait height is the drawer's own height at 1000 pixels, close to the 1004 it
        // really gets, plus 44 for the two margins of 22. If the drawer reports no height for a
        // width, which Qt signals with -1, 360 is used instead.
        Host h = host(drawer, screen, 440, drawer->heightForWidth(1000) > 0 ? drawer->heightForWidth(1000) + 44 : 360);
        EXPECT_FALSE(Screenshot::save(h.window.get(), u"Rezar/next-session-drawer-"_s +
                                                          (landscape ? u"landscape"_s : u"portrait"_s)).isEmpty());
    }
}

} // namespace
