// The events page on a real store with the sharing services against the local gateway: the
// open event's card and the list (newest first, the open event's pill, open and delete
// buttons), opening and deleting events, the album row for the gateway and for another
// server, the photo location row, and the sheets the page opens (new event, cloud project
// picker with a real pick, master album QR).
#include "Settings/SettingsViewsEvents.h"

#include "Album/AlbumViewMasterQR.h"
#include "Album/AlbumViewNewEvent.h"
#include "Album/AlbumViewProjectPicker.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "Store/LibraryFile.h"

#include "../Album/AlbumTestSupport.h"
#include "SettingsPageSupport.h"

#include <QApplication>
#include <QDir>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace SettingsTest;

namespace {

// Finds an open sheet by its type. Only visible dialogs are searched, so a sheet whose dialog has
// closed but still exists gives null, and a test can use that to check that it closed.
template<class Sheet>
Sheet *presented()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible()) {
            if (auto *sheet = dialog->findChild<Sheet *>())
                return sheet;
        }
    }
    return nullptr;
}

// Rejects every visible dialog and settles once after the last, so the caller goes on with none of
// them in the way.
void closeSheets()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(top); dialog && dialog->isVisible())
            dialog->reject();
    }
    settle();
}

// Adds the events page to the cloud fixture, which supplies the store and the sharing services. A
// test prepares events and settings, opens the page, then reads its rows and controls. The row
// helpers go through the page pointer, which is null until openPage() has run.
struct EventsPage : AlbumTest::CloudSheets {
    EventsView *openPage(QSize window = {1360, 900})
    {
        page = new EventsView(*store, *sharing);
        frame = std::make_unique<PageFrame>(page, window);
        return page;
    }
    // The order matters: sheets are closed while the page that opened them still exists, then the
    // frame goes, and only then does the base fixture tear down what the page was built on.
    void TearDown() override
    {
        closeSheets();
        frame.reset();
        CloudSheets::TearDown();
    }
    // Appends an event as the store does (copied, opened, saved).
    QUuid addEvent(const QString &name, const QString &location = {})
    {
        store->newEvent(name, location, Timestamp::now(), {}, {}, {}, false);
        // The store opens the event it has just made, so the current event's id is the new one.
        return store->currentEvent().id;
    }
    // Reads the labels on screen rather than the store, so it checks the order the user sees.
    QStringList rowNames() const
    {
        QStringList names;
        for (const EventsView::EventRow &row : page->controls().rows)
            names << row.name->text();
        return names;
    }
    // Looks the row up anew at each call. A test should not hold on to a row's buttons across a
    // change of the open event, as these come and go with it.
    const EventsView::EventRow &row(int i) const { return page->controls().rows.at(i); }
    Library onDisk() const
    {
        QFile file(store->libraryPath());
        return file.open(QIODevice::ReadOnly) ? LibraryFile::read(file.readAll()) : Library();
    }

    EventsView *page = nullptr;
    std::unique_ptr<PageFrame> frame;
};

TEST_F(EventsPage, OneEventIsOpenWithoutOpenOrDeleteButtons)
{
    openPage();
    const auto &ui = page->controls();
    // Fatal, because row(0) is read from here on.
    ASSERT_EQ(ui.rows.size(), 1);
    EXPECT_EQ(ui.listCaption->text(), QStringLiteral("TẤT CẢ SỰ KIỆN TRONG HỆ THỐNG (1)"));
    EXPECT_EQ(ui.openName->text(), QStringLiteral("Sự kiện đầu tiên"));
    EXPECT_EQ(row(0).name->text(), ui.openName->text());
    // A null pointer means that the row has no such widget at all, not that it is hidden. The open
    // event has a pill in place of the open button, and as the only event it has no delete button
    // either.
    EXPECT_NE(row(0).openPill, nullptr);
    EXPECT_EQ(row(0).open, nullptr);
    EXPECT_EQ(row(0).remove, nullptr);
    EXPECT_NE(row(0).qr, nullptr);
    EXPECT_NE(row(0).web, nullptr);
    EXPECT_EQ(row(0).qr->toolTip(), QStringLiteral("Xem & In mã QR Album tổng"));
    EXPECT_EQ(row(0).qr->accessibleName(), QStringLiteral("Mã QR album sự kiện"));
    EXPECT_EQ(row(0).web->toolTip(), QStringLiteral("Mở album web"));
    EXPECT_EQ(row(0).web->accessibleName(), QStringLiteral("Mở album trên web"));
    // No place, no sessions.
    EXPECT_EQ(row(0).details.size(), 2);
    EXPECT_EQ(row(0).details.last(), QStringLiteral("• 0 lượt chụp"));
    EXPECT_EQ(ui.openSessions->text(), QStringLiteral("0 lượt chụp"));
    EXPECT_NE(SettingsTest::button(page, QStringLiteral("Mở thư mục")), nullptr);
    EXPECT_EQ(SettingsTest::button(page, QStringLiteral("Mở Finder")), nullptr);
}

TEST_F(EventsPage, OpeningAnotherEventMovesThePillAndSaves)
{
    const QUuid first = store->currentEvent().id;
    // addEvent() opens what it adds, so after these two calls the third event is the open one and
    // the first is the oldest.
    const QUuid second = addEvent(QStringLiteral("Tiệc cưới An & Bình"), QStringLiteral("Hà Nội"));
    addEvent(QStringLiteral("Sinh nhật"));
    openPage();
    // The library keeps the events in the order they were added and the list shows them reversed,
    // so the first event is at row 2.
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("Sinh nhật"), QStringLiteral("Tiệc cưới An & Bình"),
                                       QStringLiteral("Sự kiện đầu tiên")}));
    EXPECT_EQ(row(1).details.at(1), QStringLiteral("• Hà Nội"));
    EXPECT_NE(row(0).openPill, nullptr);
    EXPECT_EQ(row(0).open, nullptr);
    ASSERT_NE(row(2).open, nullptr);
    EXPECT_EQ(SettingsTest::buttonTitle(row(2).open), QStringLiteral("Mở sự kiện này"));

    // Opening moves the pill but not the rows: the oldest event stays at row 2 and the newest at
    // row 0.
    QTest::mouseClick(row(2).open, Qt::LeftButton);
    settle();
    EXPECT_EQ(store->currentEvent().id, first);
    EXPECT_EQ(onDisk().selectedEventID, first) << "saved at once";
    EXPECT_EQ(page->controls().openName->text(), QStringLiteral("Sự kiện đầu tiên"));
    EXPECT_NE(row(2).openPill, nullptr);
    EXPECT_EQ(row(2).open, nullptr);
    EXPECT_EQ(row(0).openPill, nullptr);
    EXPECT_NE(row(0).open, nullptr) << "the previous open event gets its open button";
    // The card's editable name field has to follow as well as its heading, or typing would start
    // from the previous event's name.
    EXPECT_EQ(page->controls().name->text(), QStringLiteral("Sự kiện đầu tiên"));
    (void)second;

    // A stale selection: the first event of the library is the open one.
    Library library = store->library();
    // A fresh id matches no event. The first event of the library is the oldest, so the pill is
    // expected at row 2, the bottom of the list, not at the top row.
    library.selectedEventID = QUuid::createUuid();
    store->setLibrary(library);
    settle();
    EXPECT_EQ(page->controls().openName->text(), QStringLiteral("Sự kiện đầu tiên"));
    EXPECT_NE(row(2).openPill, nullptr);
    frame->saveBoth(QStringLiteral("events-gateway"));
}

// The list's heading counts every event; the card counts the open event's sessions, each
// row its own.
TEST_F(EventsPage, CountsOfEventsAndSessions)
{
    const QUuid first = store->currentEvent().id;
    const QUuid second = addEvent(QStringLiteral("Hai"));
    Library library = store->library();
    // The counts differ so that a mix-up shows: 3 sessions for the first event at row 1, and 2 for
    // the second at row 0, which is also the open one on the card.
    for (const auto &[event, count] : {std::pair{first, 3}, std::pair{second, 2}}) {
        for (int i = 0; i < count; ++i) {
            const QUuid id = QUuid::createUuid();
            // The records only name a folder and a print; this test creates no photo, as the
            // counts come from the records.
            const QString folder = store->sessionDirectory(id, event);
            library.sessions.append(SessionRecord(id, event, CaptureMode::photo, folder, folder + QStringLiteral("/print.jpg"),
                                                  {}, Paper::postcard, std::nullopt, std::nullopt, std::nullopt));
        }
    }
    // Set before the page opens, so this checks the counts of a freshly built page.
    store->setLibrary(library);
    openPage();
    EXPECT_EQ(page->controls().listCaption->text(), QStringLiteral("TẤT CẢ SỰ KIỆN TRONG HỆ THỐNG (2)"));
    EXPECT_EQ(page->controls().openSessions->text(), QStringLiteral("2 lượt chụp"));
    EXPECT_EQ(row(0).details.last(), QStringLiteral("• 2 lượt chụp"));
    EXPECT_EQ(row(1).details.last(), QStringLiteral("• 3 lượt chụp"));
}

TEST_F(EventsPage, DeletingAsksFirstAndLeavesTheLastEventUndeletable)
{
    // The second event's id is not needed: it must not be the one that opens after the deletion
    // below.
    const QUuid first = store->currentEvent().id;
    addEvent(QStringLiteral("Hai"));
    const QUuid third = addEvent(QStringLiteral("Ba"));
    openPage();
    ASSERT_NE(row(0).remove, nullptr);

    // Cancel changes nothing.
    QTest::mouseClick(row(0).remove, Qt::LeftButton);
    // The click returns with the question still open, so the test can read its texts and answer it
    // from code.
    ASSERT_NE(page->deleteConfirmation(), nullptr);
    EXPECT_EQ(page->deleteConfirmation()->text(), EventsView::deleteMessage(QStringLiteral("Ba")));
    EXPECT_EQ(page->deleteConfirmation()->windowTitle(), QStringLiteral("Xác nhận xóa sự kiện"));
    const QList<QAbstractButton *> buttons = page->deleteConfirmation()->buttons();
    ASSERT_EQ(buttons.size(), 2);
    page->cancelDelete();
    settle();
    // Cancelling also clears the remembered event, so a later confirmation cannot act on an old
    // choice.
    EXPECT_FALSE(page->eventToDelete().has_value());
    EXPECT_EQ(store->library().events.size(), 3);

    // Deleting the open event (the newest): the first remaining event opens.
    QTest::mouseClick(row(0).remove, Qt::LeftButton);
    EXPECT_EQ(page->eventToDelete()->id, third);
    QAbstractButton *remove = nullptr;
    // In a Qt button text a single "&" marks the next character as the shortcut, and "&&" shows
    // one "&". The search therefore uses the doubled form, and the empty shortcut below confirms
    // that no key was taken from it.
    for (QAbstractButton *b : page->deleteConfirmation()->buttons()) {
        // The "&" shows as typed, not as a shortcut mark.
        if (b->text() == QStringLiteral("Xóa sự kiện && dữ liệu"))
            remove = b;
    }
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->shortcut().isEmpty());
    remove->click();
    settle();
    EXPECT_EQ(store->notice(), QStringLiteral("Đã xóa sự kiện 'Ba'."));
    // The deleted event was open. The library's first event opens in its place, not "Hai", which
    // now stands at the top of the list.
    EXPECT_EQ(store->currentEvent().id, first);
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("Hai"), QStringLiteral("Sự kiện đầu tiên")}));
    EXPECT_NE(row(0).remove, nullptr) << "two events left: both can go";
    EXPECT_EQ(page->controls().listCaption->text(), QStringLiteral("TẤT CẢ SỰ KIỆN TRONG HỆ THỐNG (2)"));

    // "Hai" is not the open event, so this also covers deleting an event other than the open one.
    // It leaves one event, whose row loses its delete button.
    QTest::mouseClick(row(0).remove, Qt::LeftButton);
    page->confirmDelete();
    settle();
    ASSERT_EQ(page->controls().rows.size(), 1);
    EXPECT_EQ(row(0).remove, nullptr);
    EXPECT_EQ(onDisk().events.size(), 1);
}

// The confirmation says what goes: the event's files on this computer, not the copies in
// its chosen photo location, which stay.
TEST_F(EventsPage, DeletingKeepsTheCopiesInTheChosenPhotoLocationAsTheMessageSays)
{
    addEvent(QStringLiteral("Hai"));
    const QString base = dir.path() + QStringLiteral("/USB");
    // Set before the storage path is asked for below, so that path lies in the chosen location and
    // not in the store's own folder.
    changeOpenEvent([&](RezarEvent &e) { e.settings.instantExportPath = base; });
    // The event's own folder inside the storage root, which is what the deletion has to remove.
    const QString own = store->root() + QStringLiteral("/Events/") + uuidText(store->currentEvent().id);
    const QString copy = store->currentStorageURL() + QStringLiteral("/Anh_Co_Khung/Luot_1.jpg");
    QDir().mkpath(QFileInfo(copy).absolutePath());
    // Both places must exist before the deletion. Otherwise the missing own folder at the end
    // would prove nothing.
    QDir().mkpath(own);
    // An empty file is enough, since only its existence is checked. The temporary QFile closes it
    // at the end of the statement.
    QFile(copy).open(QIODevice::WriteOnly);
    openPage();
    QTest::mouseClick(row(0).remove, Qt::LeftButton);
    ASSERT_NE(page->deleteConfirmation(), nullptr);
    EXPECT_EQ(page->deleteConfirmation()->text(),
              QStringLiteral("Sự kiện 'Hai' và toàn bộ ảnh, lượt chụp của sự kiện này sẽ bị xóa khỏi máy tính. Bản sao ảnh "
                             "ở vị trí lưu ảnh đã chọn cho sự kiện (nếu có) vẫn được giữ lại. Thao tác không thể hoàn tác."));
    page->confirmDelete();
    settle();
    EXPECT_EQ(store->notice(), QStringLiteral("Đã xóa sự kiện 'Hai'."));
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo::exists(copy));
}

TEST_F(EventsPage, TheGatewayAlbumRowShowsTheHintUntilAProjectIsLinked)
{
    // The one album the local gateway offers, which the picker must list further down.
    setAlbums({{QStringLiteral("Gala Tất Niên"), QStringLiteral("gala-tat-nien")}});
    // A code made only of spaces counts as no linked project, so the hint shows instead of an
    // address.
    changeOpenEvent([](RezarEvent &e) { e.settings.slug = QStringLiteral("   "); });
    signIn();
    openPage();
    const auto &ui = page->controls();
    // For the gateway the album is chosen through the picker, so the row shows plain text and
    // hides the fields for the code and the address.
    EXPECT_FALSE(ui.slug->isVisibleTo(page));
    EXPECT_FALSE(ui.slugLabel->isVisibleTo(page));
    EXPECT_TRUE(ui.albumText->isVisibleTo(page));
    EXPECT_FALSE(ui.albumField->isVisibleTo(page));
    EXPECT_EQ(ui.albumText->text(), EventsView::gatewayHint());

    // "Chọn dự án" opens the picker; a pick links the album and the row shows its address.
    QTest::mouseClick(ui.pickProject, Qt::LeftButton);
    settle();
    WebProjectPickerSheet *sheet = presented<WebProjectPickerSheet>();
    ASSERT_NE(sheet, nullptr);
    // The list arrives asynchronously. Waiting for both the end of loading and the single row
    // keeps the click below from reaching for a row that is not there yet.
    ASSERT_TRUE(waitUntil([&] { return !sheet->model().loading() && sheet->rows().size() == 1; }));
    QTest::mouseClick(sheet->rows().first(), Qt::LeftButton);
    settle();
    EXPECT_EQ(store->currentEvent().settings.slug, QStringLiteral("gala-tat-nien"));
    // The card must show the address built from the picked code, the event's master album address
    // must be the same one, and the event's row must repeat it.
    EXPECT_EQ(ui.albumText->text(), RezarStore::galleryLink(QStringLiteral("gala-tat-nien")));
    EXPECT_EQ(ui.albumText->text(), RezarStore::masterAlbumURL(store->currentEvent()));
    EXPECT_EQ(row(0).url->text(), QStringLiteral("URL: ") + ui.albumText->text());
    EXPECT_TRUE(SettingsTest::showsText(page, store->currentEvent().name));
    frame->saveBoth(QStringLiteral("events-gateway-linked"));
}

TEST_F(EventsPage, AnotherServerEditsTheAlbumCodeAndPage)
{
    // A server address of its own switches the card to editable fields. The album address is left
    // empty so that the field shows its placeholder.
    changeOpenEvent([](RezarEvent &e) {
        e.settings.cloudURL = QStringLiteral("https://anh.ten-cua-ban.vn/");
        e.settings.slug = QStringLiteral("tiec-cuoi");
        e.settings.cloudAlbumURL.clear();
    });
    openPage();
    const auto &ui = page->controls();
    EXPECT_TRUE(ui.slug->isVisibleTo(page));
    EXPECT_TRUE(ui.albumField->isVisibleTo(page));
    EXPECT_FALSE(ui.albumText->isVisibleTo(page));
    EXPECT_EQ(ui.albumField->text(), QString());
    // The placeholder is built from the server address and the code. The slash at the end of the
    // server address is not doubled before "gallery/tiec-cuoi".
    EXPECT_EQ(ui.albumField->placeholderText(), QStringLiteral("https://anh.ten-cua-ban.vn/gallery/tiec-cuoi"));
    frame->saveBoth(QStringLiteral("events-own-server"));

    ui.albumField->setFocus();
    // The spaces around the address show the difference between storing and showing: the setting
    // and the file keep them, while the row's text is trimmed.
    AlbumTest::type(ui.albumField, QStringLiteral(" https://album.vn/x "));
    EXPECT_EQ(store->currentEvent().settings.cloudAlbumURL, QStringLiteral(" https://album.vn/x ")) << "stored as typed";
    EXPECT_EQ(row(0).url->text(), QStringLiteral("URL: https://album.vn/x"));
    EXPECT_TRUE(ui.albumField->hasFocus()) << "the field keeps the focus while the list follows";
    store->savePendingChanges();
    EXPECT_EQ(onDisk().events[0].settings.cloudAlbumURL, QStringLiteral(" https://album.vn/x "));

    // The album code field edits the slug.
    ui.slug->selectAll();
    // The old code is selected, so the typed text replaces it. Without the selection it would be
    // added to "tiec-cuoi".
    AlbumTest::type(ui.slug, QStringLiteral("gala"));
    EXPECT_EQ(store->currentEvent().settings.slug, QStringLiteral("gala"));
}

TEST_F(EventsPage, ThePhotoLocationRow)
{
    // The store's folder services are replaced by functions that record or answer from these local
    // variables, so no file manager or folder panel opens.
    QString opened;
    store->services().openFolder = [&](const QString &path) { opened = path; };
    // No value stands for a cancelled panel. The function reads the variable at each call, so
    // setting it later changes the answer.
    std::optional<QString> chosen;
    store->services().chooseFolder = [&] { return chosen; };
    changeOpenEvent([](RezarEvent &e) { e.settings.instantExportPath = QStringLiteral("   "); });
    openPage();
    const auto &ui = page->controls();
    // Without a chosen location the path is the event's folder in the storage root, named by its
    // id in capitals without braces.
    const QString own = store->root() + QStringLiteral("/Events/") + store->currentEvent().id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(ui.path->path(), own) << "spaces count as no location";
    // The two controls look at the setting differently: the path ignores spaces, while the button
    // shows as long as the stored text is not empty.
    ASSERT_TRUE(ui.resetFolder->isVisibleTo(page)) << "but the reset button shows";
    EXPECT_EQ(ui.resetFolder->toolTip(), QStringLiteral("Đặt lại mặc định"));
    ui.resetFolder->click();
    EXPECT_EQ(store->currentEvent().settings.instantExportPath, QString());
    EXPECT_FALSE(ui.resetFolder->isVisibleTo(page));
    // The file already shows the reset without a call to savePendingChanges(), so the button saves
    // at once.
    EXPECT_EQ(onDisk().events[0].settings.instantExportPath, QString());

    // A cancelled panel changes nothing; a chosen folder is stored as given.
    ui.chooseFolder->click();
    EXPECT_EQ(store->currentEvent().settings.instantExportPath, QString());
    const QString base = dir.path() + QStringLiteral("/Ảnh sự kiện");
    QDir().mkpath(base);
    chosen = base;
    ui.chooseFolder->click();
    EXPECT_EQ(store->currentEvent().settings.instantExportPath, base);
    // The photos go into a folder of the event's own below the chosen one, and its name ends with
    // the event's id. Only the id matters here, so the comparison ignores case.
    EXPECT_TRUE(ui.path->path().startsWith(base + QStringLiteral("/"))) << ui.path->path().toStdString();
    EXPECT_TRUE(ui.path->path().endsWith(store->currentEvent().id.toString(QUuid::WithoutBraces), Qt::CaseInsensitive))
        << ui.path->path().toStdString();
    EXPECT_TRUE(ui.resetFolder->isVisibleTo(page));

    ui.openFolder->click();
    EXPECT_EQ(opened, store->currentStorageURL());
    // The test itself makes only the base folder, so the folders for framed and unframed photos
    // must have been made by the time the button has opened the location.
    EXPECT_TRUE(QDir(store->currentStorageURL() + QStringLiteral("/Anh_Co_Khung")).exists());
    EXPECT_TRUE(QDir(store->currentStorageURL() + QStringLiteral("/Anh_Khong_Khung")).exists());
}

// Typing in the card changes the texts of the open event's row in place: the rows stay the
// same widgets, and the other rows are left as they were. The chosen photo location is
// listed when the page is built and when the location is chosen, not at each keystroke: the
// path follows the typed name, and a folder of the event that appears behind the page's back
// shows once the location is chosen again.
TEST_F(EventsPage, TypingUpdatesTheEditedRowInPlaceAndListsThePhotoLocationOnlyWhenItChanges)
{
    addEvent(QStringLiteral("Hai"));
    // With no album code stored, the album address is derived from the event's name and so changes
    // while the name is typed.
    changeOpenEvent([](RezarEvent &e) { e.settings.slug.clear(); });
    const QString base = dir.path() + QStringLiteral("/USB");
    QDir().mkpath(base);
    std::optional<QString> chosen = base;
    store->services().chooseFolder = [&] { return chosen; };
    openPage();
    const auto &ui = page->controls();
    ui.chooseFolder->click();
    settle();
    const QString id = uuidText(store->currentEvent().id);
    // Nothing on disk belongs to the event yet, so the folder name is built from its name and id.
    EXPECT_EQ(ui.path->path(), base + QStringLiteral("/Hai_") + id);

    // The widgets' addresses are kept to tell a row updated in place from one built again with the
    // same texts.
    QList<QWidget *> cards;
    for (const EventsView::EventRow &r : ui.rows)
        cards << r.card;
    QLabel *const name = row(0).name;
    QLabel *const url = row(0).url;
    const QString otherURL = row(1).url->text();
    ui.name->setFocus();
    ui.name->selectAll();
    // The colon tests two conversions of the name: the folder becomes "Gala- Tết_" plus the id,
    // with the accents kept, while the address ends in "gala-tet", in lower case and without them.
    AlbumTest::type(ui.name, QStringLiteral("Gala: Tết"));
    settle();
    EXPECT_EQ(store->currentEvent().name, QStringLiteral("Gala: Tết"));
    ASSERT_EQ(page->controls().rows.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(row(i).card, cards[i]) << "row " << i << " was built again";
    EXPECT_EQ(row(0).name, name);
    EXPECT_EQ(name->text(), QStringLiteral("Gala: Tết"));
    EXPECT_EQ(url->text(), QStringLiteral("URL: ") + RezarStore::masterAlbumURL(store->currentEvent()));
    EXPECT_TRUE(url->text().endsWith(QStringLiteral("/gala-tet"))) << url->text().toStdString();
    // The other event's row must keep its own address.
    EXPECT_EQ(row(1).url->text(), otherURL);
    EXPECT_TRUE(ui.name->hasFocus());
    EXPECT_EQ(ui.path->path(), base + QStringLiteral("/Gala- Tết_") + id) << "the path follows the name";

    // A place of its own changes the row's date line; clearing it again hides the place.
    ui.location->setFocus();
    AlbumTest::type(ui.location, QStringLiteral("Huế"));
    // The place takes the middle position between the date and the count.
    EXPECT_EQ(row(0).details, (QStringList{EventsView::dateText(store->currentEvent()), QStringLiteral("• Huế"),
                                           QStringLiteral("• 0 lượt chụp")}));
    EXPECT_TRUE(row(0).place->isVisibleTo(page));
    ui.location->selectAll();
    QTest::keyClick(ui.location, Qt::Key_Backspace);
    // The place label is still there but hidden, and the details drop back from three texts to
    // two.
    EXPECT_EQ(row(0).details.size(), 2);
    EXPECT_FALSE(row(0).place->isVisibleTo(page));
    EXPECT_EQ(row(0).card, cards[0]);

    // A folder of the event made elsewhere is not looked for at each keystroke …
    QDir().mkpath(base + QStringLiteral("/Cu_") + id);
    // The new folder carries the event's id, so a listing of the location would find it. Typing
    // must go on building the path from the name, now with "!" at its end.
    ui.name->setFocus();
    AlbumTest::type(ui.name, QStringLiteral("!"));
    EXPECT_EQ(ui.path->path(), base + QStringLiteral("/Gala- Tết!_") + id);
    // … but once the location is chosen again.
    ui.chooseFolder->click();
    // The panel answers with the same folder as before, yet choosing it lists the location again.
    // The folder already there for this id, "Cu_", then wins over the one built from the typed
    // name.
    settle();
    EXPECT_EQ(ui.path->path(), base + QStringLiteral("/Cu_") + id);
    // The page's path and the store's must agree, or the card would name a different folder from
    // the one the store uses.
    EXPECT_EQ(ui.path->path(), store->currentStorageURL());
}

TEST_F(EventsPage, TheSheetsOpenFromThePage)
{
    openPage();
    // The new event sheet: the new event lands on top, open.
    QTest::mouseClick(page->controls().newEvent, Qt::LeftButton);
    // Lets the page present the sheet before it is looked for.
    settle();
    NewEventSheet *sheet = presented<NewEventSheet>();
    ASSERT_NE(sheet, nullptr);
    AlbumTest::type(sheet->nameField(), QStringLiteral("Hội nghị khách hàng"));
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(presented<NewEventSheet>(), nullptr) << "the sheet closed itself";
    // The page takes in the new event while open: it gets the top row and the pill, and the card
    // changes over to it.
    EXPECT_EQ(rowNames().first(), QStringLiteral("Hội nghị khách hàng"));
    EXPECT_NE(row(0).openPill, nullptr);
    EXPECT_EQ(page->controls().openName->text(), QStringLiteral("Hội nghị khách hàng"));

    // The master album QR of another event.
    QTest::mouseClick(row(1).qr, Qt::LeftButton);
    // Row 1 is the event that was there before, no longer open, so the sheets work without opening
    // the event first.
    settle();
    MasterAlbumQRSheet *qr = presented<MasterAlbumQRSheet>();
    ASSERT_NE(qr, nullptr);
    // Closed here so that the next click goes to the page with no sheet over it.
    closeSheets();

    // The web album of an event goes to the browser.
    QList<QUrl> browsed;
    // Records the address instead of starting a browser.
    store->services().openURL = [&](const QUrl &url) { browsed << url; };
    QTest::mouseClick(row(1).web, Qt::LeftButton);
    ASSERT_EQ(browsed.size(), 1);
    // The oldest event is first in the library but last in the list, so it is the one behind row
    // 1.
    EXPECT_EQ(browsed.first().toString(), RezarStore::masterAlbumURL(store->library().events.first()));
}

} // namespace
