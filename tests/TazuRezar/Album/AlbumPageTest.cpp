// The album page on a real store: the records it shows, its empty cards, its reaction to
// another event, its tiles (sources, marks, clicks) and the sheets it keeps open.

#include "TazuRezar/Album/AlbumPageTestSupport.h"

#include "Album/AlbumView.h"
#include "Album/AlbumViewDetail.h"
#include "Album/AlbumViewExport.h"
#include "Album/AlbumViewMasterQR.h"
#include "Album/AlbumViewNewEvent.h"
#include "Album/AlbumViewTile.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "Store/LibraryFile.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// These tests run AlbumView against a real store and check what it shows through its accessors.
// Records go in through the fixture's helpers, which save the store. The page hears of the change,
// settle() lets it rebuild its grid, and only then are texts, tiles and sheets examined. Pictures
// load off the GUI thread, so checks on them wait for picturesLoaded() first. Files and folders
// are not really opened or chosen: the store's services record the paths or answer with a path the
// test has set. The first test needs no page and calls the filter function directly.
SessionRecord named(CaptureMode mode, const QString &guest)
{
    SessionRecord record;
    record.id = QUuid::createUuid();
    record.mode = mode;
    record.guestName = guest;
    return record;
}

// Mode and name are joined into one string, so a comparison covers which records passed, their
// order and their mode, and two guests named "Lan" in different modes stay distinct.
QStringList guests(const QList<SessionRecord> &records)
{
    QStringList names;
    for (const SessionRecord &record : records)
        names.append(record.mode.rawValue() + u':' + record.guestName);
    return names;
}

// Calls the static filter on a list made by hand, so neither a store nor a widget takes part.
// Records that pass are expected in the order they had in the input.
TEST(AlbumRecords, ModeFilterAndGuestNameSearch)
{
    // Looks the same as the precomposed name in the list but differs in its code points, so a
    // plain comparison of characters would not match the two.
    const QString decomposedLan = u"La\u0302n"_s;   // "Lân" with a combining circumflex
    const QList<SessionRecord> sessions{
        named(CaptureMode::video, u"Lan"_s),     named(CaptureMode::video, u"LAN ANH"_s),
        named(CaptureMode::video, u"Lân"_s),     named(CaptureMode::photo, u"Lan"_s),
        named(CaptureMode::video, QString()),    named(CaptureMode::guestbook, decomposedLan),
        named(CaptureMode::gif, u"Bảo"_s),
    };
    // One row is a filter, a search as typed and the records expected. In the first row "  an"
    // plus a tab is trimmed to "an" and matched without regard to case: "Lan" and "LAN ANH" pass,
    // "Lân" fails because â is not a, the unnamed video has nothing to match, and the photo of
    // "Lan" falls to the mode filter.
    struct Case {
        QString filter, search;
        QStringList expected;
    } cases[] = {
        {u"video"_s, u"  an\t"_s, {u"video:Lan"_s, u"video:LAN ANH"_s}},
        {u"all"_s, u"   "_s, guests(sessions)},
        {u"all"_s, QString(), guests(sessions)},
        {u"photo"_s, QString(), {u"photo:Lan"_s}},
        // Diacritics count; precomposed and decomposed forms meet.
        {u"all"_s, u"lân"_s, {u"video:Lân"_s, u"guestbook:"_s + decomposedLan}},
        {u"all"_s, decomposedLan.toUpper(), {u"video:Lân"_s, u"guestbook:"_s + decomposedLan}},
        {u"all"_s, u"bảo"_s, {u"gif:Bảo"_s}},
        {u"all"_s, u"bao"_s, {}},
        // A line break is part of the search.
        {u"all"_s, u"lan\n"_s, {}},
        {u"boomerang"_s, QString(), {}},
    };
    // The filter and the search are printed on a mismatch because the rows share one expectation
    // and would otherwise be hard to tell apart.
    for (const Case &c : cases)
        EXPECT_EQ(guests(AlbumView::filtered(sessions, c.filter, c.search)), c.expected)
            << c.filter.toStdString() << " / '" << c.search.toStdString() << "'";
}

// Hosts the page in a scroll area, as the grid builds its tiles for the visible part. A test adds
// its records before or after open(), and calls settle() after a change to the store before it
// looks at the page.
class AlbumPage : public AlbumTest::AlbumStore {
protected:
    void SetUp() override
    {
        AlbumStore::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // stop by itself.
        if (HasFatalFailure())
            return;
        scroll = std::make_unique<QScrollArea>();
        // The page follows the width of the viewport; the fixed size below keeps the number of
        // visible tiles much the same from run to run.
        scroll->setWidgetResizable(true);
        scroll->resize(1360, 900);
    }
    void TearDown() override
    {
        // The scroll area owns the page, and the page holds a reference to the store, so the page
        // has to be gone before the base class releases the store.
        scroll.reset();
        AlbumStore::TearDown();
    }
    AlbumView &open()
    {
        page = new AlbumView(*store, nullptr);
        // setWidget() takes ownership of the page and deletes a widget set earlier, so the page is
        // not deleted by hand.
        scroll->setWidget(page);
        scroll->show();
        settle();
        return *page;
    }
    void settle()
    {
        // Handling one event can post others, such as a layout request after a resize, so a single
        // round might stop halfway.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Brings the tiles in line with the present size and scroll position without waiting for
        // the grid to do so. The page is null here once the scroll area has been deleted.
        if (page)
            page->grid()->updateVisibleTiles();
        // Delivers what the update of the tiles has posted.
        QCoreApplication::processEvents();
    }
    bool picturesLoaded()
    {
        // Looks only at the tiles the grid has now. A grid without tiles counts as loaded at once,
        // so a test that needs tiles must check for them itself.
        return waitUntil([&] {
            for (AlbumSessionTile *tile : page->grid()->tiles())
                if (tile->thumbnail()->isLoading())
                    return false;
            return true;
        });
    }

    std::unique_ptr<QScrollArea> scroll;
    // Turns null by itself when the scroll area deletes the page, which settle() relies on.
    QPointer<AlbumView> page;
};

// Walks one page through its states in order: an event without sessions, two sessions, a filter
// nothing passes, a search of spaces, and a filter combined with a search. Later steps build on
// the two sessions added early on.
TEST_F(AlbumPage, HeaderCountsEveryCardAndClearingTheFilterShowsAllAgain)
{
    AlbumView &view = open();
    // No session: the waiting card, no button, the actions usable.
    EXPECT_EQ(view.heading()->subtitle(), u"0 lượt chụp · "_s + store->currentEvent().name);
    EXPECT_TRUE(view.emptyCard()->isVisible());
    EXPECT_EQ(view.emptyTitle()->text(), u"Album đang chờ những nụ cười."_s);
    EXPECT_FALSE(view.clearFilterButton()->isVisible());
    for (StyledButton *action : view.actionButtons())
        EXPECT_TRUE(action->isEnabled());
    EXPECT_FALSE(view.mergeButton()->isVisible());

    // Added while the page is open, so the page has to notice the change in the store; nothing
    // here tells it to reload.
    addSession(CaptureMode::photo, 0, u"Lan"_s);
    addSession(CaptureMode::video, 1, u"Minh"_s);
    settle();
    EXPECT_EQ(view.heading()->subtitle(), u"2 lượt chụp · "_s + store->currentEvent().name);
    EXPECT_FALSE(view.emptyCard()->isVisible());
    EXPECT_EQ(view.grid()->records().size(), 2);

    // Nothing passes: the other card, counted all the same.
    view.setFilter(u"gif"_s);
    EXPECT_TRUE(view.emptyCard()->isVisible());
    EXPECT_EQ(view.emptyTitle()->text(), u"Chưa có nội dung phù hợp"_s);
    EXPECT_EQ(view.emptyText()->text(), u"Thử loại ảnh khác hoặc thay từ khóa tìm kiếm."_s);
    EXPECT_EQ(view.heading()->subtitle(), u"2 lượt chụp · "_s + store->currentEvent().name);

    // Spaces only: nothing filtered by the search, the clear button usable.
    view.setFilter(u"all"_s);
    // Typed into the field rather than set on the view, so the path from the field to the search
    // is covered too. The spaces are kept as typed, and only the matching ignores them.
    QTest::keyClicks(view.searchField(), u"  "_s);
    EXPECT_EQ(view.search(), u"  "_s);
    EXPECT_EQ(view.records().size(), 2);
    EXPECT_TRUE(view.clearSearchButton()->isVisible());
    EXPECT_TRUE(view.clearSearchButton()->isEnabled());
    QTest::mouseClick(view.clearSearchButton(), Qt::LeftButton);
    EXPECT_EQ(view.search(), QString());
    EXPECT_EQ(view.searchField()->text(), QString());
    EXPECT_FALSE(view.clearSearchButton()->isVisible());

    // Filter and search are both set, so the button has to reset both. The picker is checked as
    // well, since it could keep showing "video" while the view is back on "all".
    QTest::keyClicks(view.searchField(), u"zz"_s);
    view.setFilter(u"video"_s);
    ASSERT_TRUE(view.clearFilterButton()->isVisible());
    QTest::mouseClick(view.clearFilterButton(), Qt::LeftButton);
    EXPECT_EQ(view.filter(), u"all"_s);
    EXPECT_EQ(view.search(), QString());
    EXPECT_EQ(view.filterPicker()->selection().toString(), u"all"_s);
    EXPECT_EQ(view.grid()->records().size(), 2);
    EXPECT_TRUE(view.grid()->isVisible());
}

// Search, chosen clips and the open detail refer to sessions of the event that is left, so they go
// with it. The mode filter means the same in either event and stays.
TEST_F(AlbumPage, AnotherEventEmptiesSearchClipsAndDetailButKeepsTheFilter)
{
    const SessionRecord clip = addSession(CaptureMode::guestbook, 0, u"Lan"_s);
    AlbumView &view = open();
    view.setFilter(u"guestbook"_s);
    view.setSearch(u"la"_s);
    view.setClipChosen(clip.id, true);
    view.openSession(clip.id);
    ASSERT_TRUE(view.detail());
    EXPECT_EQ(view.selected(), clip.id);

    // The new event becomes the current one, as the subtitle at the end of the test shows.
    store->newEvent(u"Tiệc tối"_s, {}, Timestamp::now(), {}, {}, {}, true);
    settle();
    EXPECT_EQ(view.search(), QString());
    EXPECT_EQ(view.searchField()->text(), QString());
    EXPECT_TRUE(view.clips().isEmpty());
    EXPECT_FALSE(view.mergeButton()->isVisible());
    EXPECT_FALSE(view.selected());
    // The sheet goes away only after further events have run, so its end is awaited, while the
    // selection is already clear.
    EXPECT_TRUE(waitUntil([&] { return !view.detail(); }));
    EXPECT_EQ(view.filter(), u"guestbook"_s);
    // The filter is still "guestbook", yet the waiting card shows: an event with no sessions takes
    // precedence over a filter with no matches. The photo added next turns it into the other card,
    // and it is counted although the filter hides it.
    EXPECT_EQ(view.emptyTitle()->text(), u"Album đang chờ những nụ cười."_s);
    addSession(CaptureMode::photo, 5);
    settle();
    EXPECT_EQ(view.emptyTitle()->text(), u"Chưa có nội dung phù hợp"_s);
    EXPECT_EQ(view.heading()->subtitle(), u"1 lượt chụp · Tiệc tối"_s);
}

// The dominant colour of a tile's picture, or none while it shows the mode's symbol.
std::optional<QColor> pictureColour(AlbumSessionTile *tile)
{
    const QImage image = tile->thumbnail()->image();
    if (image.isNull())
        return std::nullopt;
    // The test pictures are filled with a single colour, so the centre pixel stands for the whole
    // and keeps clear of any border.
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Sums the differences of the three channels, as JPEG and video coding shift colours a little. The
// limit of 40 still separates the test colours: the print's (182, 76, 47) and the output's (55,
// 118, 92) differ by 127 + 42 + 45 = 214.
bool near(const QColor &a, const QColor &b) { return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40; }

// The files of a session differ in colour, so the colour of a tile tells which file it was read
// from.
TEST_F(AlbumPage, TilesShowTheirSourceAndMarks)
{
    // The output colour has to equal the fill that addSession() gives photo and GIF outputs; the
    // other two are passed in with the session's files.
    const QColor printColour(0xB6, 0x4C, 0x2F), outputColour(0x37, 0x76, 0x5C), clipColour(0x20, 0x40, 0xC0);
    const SessionRecord printed = addSession(CaptureMode::photo, 0, u"In"_s, {true, true, false, printColour});
    // Has an output file, but its print path names a file that does not exist.
    const SessionRecord missingPrint = addSession(CaptureMode::photo, 1, {}, {true, false, true});
    const SessionRecord gif = addSession(CaptureMode::gif, 2);
    const SessionRecord clip = addSession(CaptureMode::video, 3, {}, {true, false, false, clipColour});
    // The record names a video that was never written. The clip switch is still expected, as it
    // follows from the mode and not from the file.
    const SessionRecord brokenClip = addSession(CaptureMode::guestbook, 4, u"Hỏng"_s, {false});
    changeSession(printed.id, [](SessionRecord &r) {
        r.demo = true;
        r.shareURL = u"https://nuvo.tazu.vn/s/abc"_s;
        r.printJobs = 2;
    });
    // The counter is shared by the whole process, so it is read before the page opens and compared
    // with that value at the end.
    const int guiDecodesBefore = MediaThumbnail::decodesOnGuiThread();
    AlbumView &view = open();
    ASSERT_TRUE(picturesLoaded());

    struct Case {
        QUuid id;
        std::optional<QColor> colour;
        bool clipSwitch, demo, share, print;
    } cases[] = {
        {printed.id, printColour, false, true, true, true},
        {missingPrint.id, std::nullopt, false, false, false, false},   // the output is not tried
        {gif.id, outputColour, false, false, false, false},
        {clip.id, clipColour, true, false, false, false},
        {brokenClip.id, std::nullopt, true, false, false, false},
    };
    for (const Case &c : cases) {
        AlbumSessionTile *tile = view.tile(c.id);
        ASSERT_TRUE(tile);
        const std::optional<QColor> colour = pictureColour(tile);
        EXPECT_EQ(colour.has_value(), c.colour.has_value()) << tile->record().mode.rawValue().toStdString();
        // Runs only if both colours exist; the line before has already reported the case where
        // just one does.
        if (colour && c.colour)
            EXPECT_TRUE(near(*colour, *c.colour)) << colour->name().toStdString();
        EXPECT_EQ(tile->clipSwitch() != nullptr, c.clipSwitch);
        EXPECT_EQ(tile->record().demo, c.demo);
        EXPECT_EQ(tile->showsShareMark(), c.share);
        EXPECT_EQ(tile->showsPrintMark(), c.print);
    }
    // A tile without a guest name is a line shorter.
    EXPECT_LT(AlbumSessionTile::panelHeight(view.tile(gif.id)->record()),
              AlbumSessionTile::panelHeight(view.tile(printed.id)->record()));
    // The print is decoded near the box's size, not at full size.
    EXPECT_LE(view.tile(printed.id)->thumbnail()->image().height(), 900 / 2);
    // No picture was decoded on the GUI thread.
    EXPECT_EQ(MediaThumbnail::decodesOnGuiThread(), guiDecodesBefore);
    Screenshot::save(scroll.get(), u"Album/album-tiles"_s);
}

// Uses real clicks on the tile, so the wiring from tile to page is covered, and not only the
// page's own methods.
TEST_F(AlbumPage, APictureClickOpensTheDetailAndTheSwitchChoosesTheClip)
{
    const SessionRecord photo = addSession(CaptureMode::photo, 0, u"Lan"_s);
    const SessionRecord clip = addSession(CaptureMode::guestbook, 1, u"Minh"_s);
    AlbumView &view = open();
    AlbumSessionTile *tile = view.tile(photo.id);
    ASSERT_TRUE(tile);
    QTest::mouseClick(tile->pictureButton(), Qt::LeftButton);
    ASSERT_TRUE(view.detail());
    EXPECT_EQ(view.selected(), photo.id);
    EXPECT_EQ(view.detail()->recordID(), photo.id);
    QTest::mouseClick(view.detail()->closeButton(), Qt::LeftButton);
    // Closing finishes in a later event, and the selection is checked once the sheet is gone.
    EXPECT_TRUE(waitUntil([&] { return !view.detail(); }));
    EXPECT_FALSE(view.selected());

    AlbumSessionTile *clipTile = view.tile(clip.id);
    ASSERT_TRUE(clipTile && clipTile->clipSwitch());
    QTest::mouseClick(clipTile->clipSwitch(), Qt::LeftButton);
    EXPECT_EQ(view.clips(), QSet<QUuid>{clip.id});
    EXPECT_TRUE(clipTile->clipSwitch()->isChecked());
    EXPECT_TRUE(view.mergeButton()->isVisible());
    EXPECT_EQ(view.mergeButton()->label().text, u"Ghép 1 clip…"_s);
    // A chosen clip stays chosen while the filter hides it.
    view.setFilter(u"photo"_s);
    EXPECT_EQ(view.clips().size(), 1);
    EXPECT_EQ(view.mergeButton()->label().text, u"Ghép 1 clip…"_s);
    view.setFilter(u"all"_s);
    settle();
    // Looked up again because the grid may have given the record another tile while the filter hid
    // it; the old pointer must not be used for this.
    clipTile = view.tile(clip.id);
    ASSERT_TRUE(clipTile);
    EXPECT_TRUE(clipTile->clipSwitch()->isChecked());
    QTest::mouseClick(clipTile->clipSwitch(), Qt::LeftButton);
    EXPECT_TRUE(view.clips().isEmpty());
    EXPECT_FALSE(view.mergeButton()->isVisible());
}

// An upload changes the record while the operator has the sheet open. The page must update tile
// and sheet in place: a rebuilt sheet would lose the number of copies, and a rebuilt tile would
// load its picture again.
TEST_F(AlbumPage, AnUploadResultKeepsTheTilePictureAndTheOpenDetailWithItsCopies)
{
    // The limit is raised first, so that two steps up can reach 3 copies.
    changeSettings([](EventSettings &s) { s.maxCopies = 5; });
    const SessionRecord photo = addSession(CaptureMode::photo, 0, u"Lan"_s, {true, true});
    AlbumView &view = open();
    ASSERT_TRUE(picturesLoaded());
    AlbumSessionTile *tile = view.tile(photo.id);
    ASSERT_TRUE(tile && !tile->thumbnail()->image().isNull());
    // Read after the tiles have loaded and before the sheet opens, so that only later decodes
    // count.
    const int decodes = MediaThumbnail::decodeCount();
    view.openSession(photo.id);
    SessionDetail *detail = view.detail();
    ASSERT_TRUE(detail && detail->copiesStepper());
    detail->copiesStepper()->stepUp();
    detail->copiesStepper()->stepUp();
    ASSERT_EQ(detail->copies(), 3);

    changeSession(photo.id, [](SessionRecord &r) { r.shareURL = u"https://nuvo.tazu.vn/s/lan"_s; });
    settle();
    // Compares pointers: the very same sheet has to survive, not an equal one built anew.
    EXPECT_EQ(view.detail(), detail);
    EXPECT_EQ(detail->copies(), 3);
    EXPECT_EQ(detail->shareBlock(), SessionDetail::ShareBlock::link);
    EXPECT_EQ(view.tile(photo.id), tile);
    EXPECT_TRUE(tile->showsShareMark());
    EXPECT_FALSE(tile->thumbnail()->image().isNull());
    // The tile's detail picture may load; the album tile loaded nothing again.
    EXPECT_LE(MediaThumbnail::decodeCount() - decodes, 1);
}

TEST_F(AlbumPage, PhotoFolderEntriesMakeBothFoldersFirst)
{
    AlbumView &view = open();
    const QString base = store->currentStorageURL();
    // Makes sure that the folders found later come from the menu entry and were not there from the
    // start.
    ASSERT_FALSE(QDir(base + u"/Anh_Co_Khung"_s).exists());
    const QList<QAction *> entries = view.folderMenu()->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), u"Ảnh có khung"_s);
    entries[0]->trigger();
    EXPECT_TRUE(QDir(base + u"/Anh_Co_Khung"_s).exists());
    EXPECT_TRUE(QDir(base + u"/Anh_Khong_Khung"_s).exists());
    entries[2]->trigger();
    // The fixture's openFolder service notes the paths in the order of the clicks. The first entry
    // opens its own folder, the last one the storage folder itself.
    EXPECT_EQ(openedFolders, (QStringList{QDir(base).filePath(u"Anh_Co_Khung"_s), base}));
}

// The settings go through the store, the event is exported by a click, and the event.json written
// to disk is examined.
TEST_F(AlbumPage, AnExportOfALinkedEventLeavesItsTokenAndAlbumPasswordOut)
{
    CloudTest::waitForSecretStore();
    // The slug is expected in the export. It proves that the settings were written, so the absence
    // of the other two is not merely that of an empty object.
    store->setEventSetting(&EventSettings::slug, u"tiec-cuoi"_s);
    store->setEventSetting(&EventSettings::eventToken, u"token-bi-mat-123"_s);
    store->setEventSetting(&EventSettings::ftpPassword, u"mat-khau-album-456"_s);
    ASSERT_FALSE(store->error()) << store->error()->toStdString();
    addSession(CaptureMode::photo, 0, u"Lan"_s, {true, true});
    QTemporaryDir target;
    // The fixture's chooseFolder service returns this path in place of a dialog, so it has to be
    // set before the click.
    chosenFolder = target.path();
    AlbumView &view = open();
    QTest::mouseClick(view.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !store->eventExport().running(); }, 30000));
    ASSERT_FALSE(store->error()) << store->error()->toStdString();
    // Searches the subfolders too, so the test does not depend on how the export names its
    // folders.
    QDirIterator it(target.path(), {u"event.json"_s}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    QFile file(it.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Searching the raw bytes finds the values under any key; the parsed settings are then checked
    // for the keys themselves.
    EXPECT_FALSE(bytes.contains("token-bi-mat-123"));
    EXPECT_FALSE(bytes.contains("mat-khau-album-456"));
    EXPECT_FALSE(LibraryFile::holdsSecrets(bytes));
    const QJsonObject settings = QJsonDocument::fromJson(bytes).object().value(u"settings"_s).toObject();
    EXPECT_EQ(settings.value(u"slug"_s).toString(), u"tiec-cuoi"_s);
    EXPECT_FALSE(settings.contains(u"eventToken"_s));
    EXPECT_FALSE(settings.contains(u"ftpPassword"_s));
    // These accounts belong to the event's id, and the fixture's teardown only releases the store,
    // so the test removes them itself.
    Secrets::remove(RezarStore::eventTokenAccount(store->currentEvent().id));
    Secrets::remove(RezarStore::ftpPasswordAccount(store->currentEvent().id));
}

// While the event is exported the page shows how far it is and its export button waits;
// both end with the export, and a page built meanwhile shows the same. The page can be left
// while it runs: the export goes on and ends as usual.
TEST_F(AlbumPage, TheExportShowsItsProgressUntilItEnds)
{
    for (int i = 0; i < 24; ++i)
        addSession(CaptureMode::photo, i, u"Khách %1"_s.arg(i), {true, true});
    QTemporaryDir target;
    chosenFolder = target.path();
    AlbumView &view = open();
    // isVisibleTo() asks whether the widget would show if the page did. The second page further
    // down is never shown, so isVisible() would be false there whatever its state.
    EXPECT_FALSE(view.exportProgress()->isVisibleTo(&view));
    EXPECT_TRUE(view.exportButton()->isEnabled());

    QTest::mouseClick(view.exportButton(), Qt::LeftButton);
    // No events are processed between the click and these checks, so the click itself has to start
    // the export and update the page.
    EXPECT_TRUE(view.exportProgress()->isVisibleTo(&view));
    EXPECT_FALSE(view.exportButton()->isEnabled());
    EXPECT_EQ(view.exportProgress()->bar()->maximum(), 24);
    // The result is ignored on purpose: a quick export may end before this loop sees 8 sessions
    // done, and the checks of the running state are then skipped.
    waitUntil([&] { return store->eventExport().done() >= 8 || !store->eventExport().running(); });
    if (store->eventExport().running()) {
        // Read once, so that the bar and the caption are compared with the same number.
        const qsizetype done = store->eventExport().done();
        EXPECT_EQ(view.exportProgress()->bar()->value(), done);
        EXPECT_EQ(view.exportProgress()->caption()->text(), u"Đang xuất %1/24 lượt chụp…"_s.arg(done));
        Screenshot::save(scroll.get(), u"Album/album-exporting"_s);
    }

    // Another page of the same kind, built while it runs (the operator came back to the album).
    AlbumView second(*store, nullptr);
    EXPECT_EQ(second.exportProgress()->isVisibleTo(&second), store->eventExport().running());
    // Deletes the page behind `view`, which must not be used from here on. The teardown resets the
    // scroll area again, which does nothing on an empty pointer.
    scroll.reset();   // the album page goes; the export does not
    ASSERT_TRUE(waitUntil([&] { return !store->eventExport().running(); }, 30000));
    EXPECT_FALSE(store->error()) << store->error().value_or(QString()).toStdString();
    EXPECT_EQ(store->notice(), u"Đã xuất 24 lượt chụp."_s);
    // The second page has outlived the first and has to return to its idle state when the export
    // ends.
    EXPECT_FALSE(second.exportProgress()->isVisibleTo(&second));
    EXPECT_TRUE(second.exportButton()->isEnabled());
    ASSERT_EQ(openedFolders.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(openedFolders[0] + u"/sessions.json"_s));
}

} // namespace

namespace {

// A tile that leaves the view before its decode begins decodes nothing; one that stays
// decodes off the GUI thread.
TEST_F(AlbumPage, ALoadWhoseTileLeftBeforeItsDecodeBeganIsDropped)
{
    const SessionRecord record = addSession(CaptureMode::photo, 0, {}, {true, true});
    QThreadPool &pool = MiniSessionThumbnail::decodePool();
    // Waits for an idle pool, so that the jobs started next can take every thread at once.
    ASSERT_TRUE(waitUntil([&] { return pool.activeThreadCount() == 0; }));
    // Every decode thread held, so that the tile's load waits in the queue.
    QSemaphore release;
    // Counts the jobs that really run. Only when there are as many as the pool has threads is it
    // certain that a new load must queue.
    QSemaphore started;
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        pool.start([&] {
            started.release();
            release.acquire();
        });
    ASSERT_TRUE(started.tryAcquire(pool.maxThreadCount(), 5000));
    const int decodes = MediaThumbnail::decodeCount();
    {
        // Lives only in this block: it is hidden and destroyed while its load is still queued
        // behind the held threads.
        MediaThumbnail gone(record);
        gone.resize(205, 220);
        gone.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(gone.isLoading());
        gone.hide();
    }
    // Shows the same record as the widget that left, so exactly one decode in the end means that
    // only this widget's load ran.
    MediaThumbnail stays(record);
    stays.resize(205, 220);
    stays.show();
    release.release(pool.maxThreadCount());
    ASSERT_TRUE(waitUntil([&] { return !stays.isLoading(); }));
    // Lets the queue run empty before counting, so a late decode for the widget that left would
    // show up in the count.
    pool.waitForDone();
    EXPECT_FALSE(stays.image().isNull());
    EXPECT_EQ(MediaThumbnail::decodeCount() - decodes, 1);
    EXPECT_EQ(MediaThumbnail::decodesOnGuiThread(), 0);
}

} // namespace

namespace {

// The action row: the master album code and the new event sheets over the page, the web
// album in the browser.
TEST_F(AlbumPage, TheActionsOpenTheirSheetsAndTheWebAlbum)
{
    AlbumView &view = open();
    // Finds a button by its label and returns null if there is none. The three titles are asserted
    // before the first click, because a click needs a real widget.
    const auto button = [&](const QString &title) -> StyledButton * {
        for (StyledButton *b : view.actionButtons())
            if (b->label().text == title)
                return b;
        return nullptr;
    };
    ASSERT_TRUE(button(u"Mã QR album"_s) && button(u"Web album"_s) && button(u"Tạo sự kiện…"_s));
    QTest::mouseClick(button(u"Mã QR album"_s), Qt::LeftButton);
    ASSERT_TRUE(view.openSheet());
    auto *qr = view.openSheet()->findChild<MasterAlbumQRSheet *>();
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->model().event().id, store->currentEvent().id);
    EXPECT_TRUE(qr->openButton());   // the workspace is no kiosk
    QTest::mouseClick(qr->closeButton(), Qt::LeftButton);
    // The page has to be free of this sheet before the next one is opened, since openSheet() is
    // used for both.
    EXPECT_TRUE(waitUntil([&] { return !view.openSheet(); }));

    QTest::mouseClick(button(u"Web album"_s), Qt::LeftButton);
    EXPECT_EQ(openedURLs, QList<QUrl>{QUrl(RezarStore::masterAlbumURL(store->currentEvent()))});

    QTest::mouseClick(button(u"Tạo sự kiện…"_s), Qt::LeftButton);
    ASSERT_TRUE(view.openSheet());
    EXPECT_TRUE(view.openSheet()->findChild<NewEventSheet *>());
    view.openSheet()->reject();
    EXPECT_TRUE(waitUntil([&] { return !view.openSheet(); }));
}

} // namespace

namespace {

// Tiles that left the view are shown again for other rows: each shows its own session's
// picture, never the one it showed before.
TEST_F(AlbumPage, TilesShownAgainForOtherRowsShowTheirOwnPictures)
{
    const QColor red(0xD0, 0x20, 0x20), blue(0x20, 0x40, 0xD0);
    // Print colour and guest name alternate together, so the name of a record tells which colour
    // its tile must show. Sixty rows reach well beyond the visible part.
    for (int i = 0; i < 60; ++i)
        addSession(CaptureMode::photo, i, i % 2 ? u"blue"_s : u"red"_s, {true, true, false, i % 2 ? blue : red});
    AlbumView &view = open();
    ASSERT_TRUE(picturesLoaded());
    // Kept only to recognise the same tile objects by address after scrolling.
    QList<AlbumSessionTile *> before = view.grid()->tiles();
    ASSERT_FALSE(before.isEmpty());
    QScrollBar *bar = scroll->verticalScrollBar();
    // Jumps to the middle, the end, the top and a third of the way, so that tiles change rows over
    // long distances and in both directions.
    for (int value : {bar->maximum() / 2, bar->maximum(), 0, bar->maximum() / 3}) {
        bar->setValue(value);
        settle();
        ASSERT_TRUE(picturesLoaded());
        int reused = 0;
        for (AlbumSessionTile *tile : view.grid()->tiles()) {
            reused += before.contains(tile);
            // The thumbnail keeps a record of its own, which has to change along with the tile's.
            EXPECT_EQ(tile->thumbnail()->record().id, tile->record().id);
            const std::optional<QColor> colour = pictureColour(tile);
            ASSERT_TRUE(colour);
            EXPECT_TRUE(near(*colour, tile->record().guestName == u"blue"_s ? blue : red)) << colour->name().toStdString();
        }
        // Without a reused tile the checks above would pass without having tested reuse.
        EXPECT_GT(reused, 0);
    }
}

} // namespace
