// The new event sheet on a real store: focus when shown, blank names refused, Return and
// the button, the name handed on untrimmed, the new event as a copy of the open one, and on
// the local gateway the notice of a second event that joins the first one's album.

#include "Album/AlbumViewNewEvent.h"

#include "AlbumTestSupport.h"

#include "DesignSystem/StudioDesignButtons.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace AlbumTest;

namespace {

// Creates events through the sheet and checks what reaches the store, the notice and the library
// on disk. present() puts a new sheet in an active window, a test fills the name field and sends
// it by Return, by the button or by create(), and then compares the store's events with those
// before. A new store holds one event, which is open, so the expected counts start from one. No
// sharing services run here; the gateway fixture adds them for the test that needs a web album.
struct NewEvent : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<RezarStore>(dir.path() + QStringLiteral("/root"), false, false);
    }
    // The sheet in a shown, active window.
    NewEventSheet &present()
    {
        backdrop = std::make_unique<Backdrop>();
        sheet = new NewEventSheet(*store, backdrop.get());
        backdrop->place();
        backdrop->show();
        QApplication::setActiveWindow(backdrop.get());
        // A widget has keyboard focus only in the active window, so hasFocus() would be false if
        // the window were not active yet.
        EXPECT_TRUE(QTest::qWaitForWindowActive(backdrop.get()));
        return *sheet;
    }
    // The library as "library.json" holds it now.
    QJsonObject libraryOnDisk() const
    {
        // Opened anew at each call, so it shows what was saved and not what the store has in
        // memory.
        QFile file(store->libraryPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    QTemporaryDir dir;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<Backdrop> backdrop;
    NewEventSheet *sheet = nullptr;
};

// The sheet on a store signed in to the local gateway, with the sharing services running.
struct NewEventOnTheGateway : CloudSheets {
    NewEventSheet &present()
    {
        // The window is not made active here: the typed keys are sent straight to the field, and
        // no test on this fixture asks about focus.
        backdrop = std::make_unique<Backdrop>();
        sheet = new NewEventSheet(*store, backdrop.get());
        backdrop->place();
        backdrop->show();
        return *sheet;
    }

    std::unique_ptr<Backdrop> backdrop;
    NewEventSheet *sheet = nullptr;
};

} // namespace

// The same name twice gives the same album code, and so the same web album: the second
// event is linked to it as the first one was, and its notice says that it joins that album.
TEST_F(NewEventOnTheGateway, TheSameNameTwiceIsToldItJoinsTheFirstEventsAlbum)
{
    // Signed in before the first event is made, as creating it is what starts the linking.
    signIn();
    const QString connecting = QStringLiteral("Đã tạo sự kiện 'Đám cưới' thành công. Đang kết nối với Nuvo Cloud...");
    const QString notices[] = {QStringLiteral("Đã tạo sự kiện 'Đám cưới' và tự động kích hoạt Album trên Nuvo Cloud!"),
                               QStringLiteral("Đã mở sự kiện và nối đúng album 'Đám cưới'.")};
    // Both passes do exactly the same; only the final notice differs, the first event having its
    // album activated and the second joining that one.
    for (const QString &notice : notices) {
        NewEventSheet &s = present();
        type(s.nameField(), QStringLiteral("Đám cưới"));
        QTest::mouseClick(s.createButton(), Qt::LeftButton);
        // Relies on the click putting up the connecting notice before it returns. Otherwise the
        // notice of the first pass would end the second wait at once, and the comparison below
        // would fail.
        ASSERT_TRUE(waitUntil([&] { return store->notice() != connecting; })) << store->notice().toStdString();
        EXPECT_EQ(store->notice(), notice);
        EXPECT_EQ(store->currentEvent().name, u"Đám cưới");
        EXPECT_EQ(store->currentEvent().settings.slug, u"dam-cuoi");
    }
    // One sync for each event: the second one asks the gateway too, instead of taking over the
    // first one's link.
    EXPECT_EQ(gateway.requests(QStringLiteral("/api/events/sync")).size(), 2);
    // The event a new store starts with and the two made here, so the two new ones are at 1 and 2.
    ASSERT_EQ(store->library().events.size(), 3);
    EXPECT_EQ(store->library().events[1].settings.slug, store->library().events[2].settings.slug);
}

TEST_F(NewEvent, ShownEmptyFocusedAndUnableToCreate)
{
    // Shown twice, as a name typed and then cancelled must not come back the next time.
    for (int presentation = 0; presentation < 2; ++presentation) {
        NewEventSheet &s = present();
        EXPECT_TRUE(s.nameField()->text().isEmpty());
        EXPECT_EQ(s.nameField()->placeholderText(), u"Tên sự kiện");
        EXPECT_TRUE(s.nameField()->hasFocus());
        EXPECT_FALSE(s.createButton()->isEnabled());
        if (presentation == 0) {
            backdrop->save(QStringLiteral("new-event-empty"));
            // Cancel, then present again: a new sheet, empty and focused again.
            type(s.nameField(), QStringLiteral("Tiệc"));
            QSignalSpy closed(&s, &AlbumSheet::closeRequested);
            QTest::mouseClick(s.cancelButton(), Qt::LeftButton);
            EXPECT_EQ(closed.size(), 1);
            // Cancelling after typing leaves the library with its single first event.
            EXPECT_EQ(store->library().events.size(), 1);
        }
    }
}

TEST_F(NewEvent, BlankNamesAreRefusedAndOthersCreateByReturnOrButton)
{
    // Tabs and line breaks count as blank like spaces do. For the names that are accepted,
    // `created` is the typed text without its outer blanks.
    struct Case {
        QString typed;
        bool viaReturn;
        std::optional<QString> created;   // the new event's name; none: nothing is created
    } cases[] = {
        {QString(), true, std::nullopt},
        {QStringLiteral("   "), true, std::nullopt},
        {QStringLiteral(" \t \n "), false, std::nullopt},
        {QStringLiteral("Tiệc cưới Lan"), true, QStringLiteral("Tiệc cưới Lan")},
        {QStringLiteral("  Sinh nhật Bảo  "), false, QStringLiteral("Sinh nhật Bảo")},
        {QStringLiteral("\tHoà\n"), true, QStringLiteral("Hoà")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        NewEventSheet &s = present();
        // Taken anew for each case, as the library grows: it stays at 1 through the three blank
        // names and then goes to 2, 3 and 4.
        const qsizetype before = store->library().events.size();
        s.nameField()->setText(c.typed);
        EXPECT_EQ(s.createButton()->isEnabled(), c.created.has_value());
        QSignalSpy closed(&s, &AlbumSheet::closeRequested);
        // Return and create() both get past the disabled button, so a blank name has to be refused
        // by the creating code itself.
        if (c.viaReturn)
            QTest::keyClick(s.nameField(), Qt::Key_Return);
        else
            s.create();   // what the button runs (a disabled button takes no click)
        if (!c.created) {
            // A refused name leaves the sheet open for another try.
            EXPECT_EQ(closed.size(), 0);
            EXPECT_EQ(store->library().events.size(), before);
            continue;
        }
        EXPECT_EQ(closed.size(), 1);
        ASSERT_EQ(store->library().events.size(), before + 1);
        EXPECT_EQ(store->currentEvent().name, *c.created);
        // The album code comes from the trimmed name.
        EXPECT_EQ(store->currentEvent().settings.slug, RezarStore::slugify(*c.created));
    }
    // The button itself creates as well.
    NewEventSheet &s = present();
    type(s.nameField(), QStringLiteral("Kỷ niệm"));
    QSignalSpy closed(&s, &AlbumSheet::closeRequested);
    QTest::mouseClick(s.createButton(), Qt::LeftButton);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(store->currentEvent().name, u"Kỷ niệm");
}

TEST_F(NewEvent, TheNewEventIsACopyOfTheOpenOneAndIsSaved)
{
    Library library = store->library();
    // Refers into the local copy; the store sees none of these changes until setLibrary().
    RezarEvent &open = library.events[0];
    open.location = QStringLiteral("Nhà hàng Sen");
    open.settings.countdown = 7;
    open.settings.primaryPrinter = QStringLiteral("DNP-RX1");
    open.settings.welcome = QStringLiteral("Chào mừng");
    open.settings.instantExportPath = dir.path() + QStringLiteral("/exports");
    // The code and the album address belong to the old event's web album, so unlike the countdown,
    // printer and welcome text they must not pass to the new event.
    open.settings.slug = QStringLiteral("cu");
    open.settings.cloudAlbumURL = QStringLiteral("https://photos.example/cu");
    open.settings.cloudURL = QStringLiteral("https://photos.example");
    open.settings.enabledModes = {CaptureMode::photo, CaptureMode::gif};
    store->setLibrary(library);
    ASSERT_TRUE(store->save());
    // Taken after the save; it serves for the field checks and, at the end, to show that the old
    // event did not change.
    const RezarEvent before = store->currentEvent();

    NewEventSheet &s = present();
    type(s.nameField(), QStringLiteral("  Tất niên 2026 "));
    s.createButton()->setFocus();
    backdrop->save(QStringLiteral("new-event-typed"));
    const QDateTime clicked = QDateTime::currentDateTimeUtc();
    QTest::mouseClick(s.createButton(), Qt::LeftButton);

    ASSERT_EQ(store->library().events.size(), 2);
    const RezarEvent made = store->currentEvent();
    EXPECT_NE(made.id, before.id);
    EXPECT_EQ(made.name, u"Tất niên 2026");
    EXPECT_TRUE(made.location.isEmpty());
    // The event is dated at the moment of the click; up to two seconds either way are allowed for.
    EXPECT_LE(std::abs(made.date.toDateTime().secsTo(clicked)), 2);
    EXPECT_EQ(made.templates, before.templates);
    EXPECT_EQ(made.settings.countdown, 7);
    EXPECT_EQ(made.settings.primaryPrinter, u"DNP-RX1");
    EXPECT_EQ(made.settings.welcome, u"Chào mừng");
    EXPECT_EQ(made.settings.enabledModes, before.settings.enabledModes);
    EXPECT_EQ(made.settings.instantExportPath, before.settings.instantExportPath);
    EXPECT_EQ(made.settings.slug, u"tat-nien-2026");
    EXPECT_TRUE(made.settings.cloudAlbumURL.isEmpty());
    EXPECT_TRUE(made.settings.eventToken.isEmpty());
    // The event that was open is unchanged, and the library on disk holds both.
    EXPECT_EQ(store->library().events[0], before);
    const QJsonArray events = libraryOnDisk().value(QStringLiteral("events")).toArray();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1].toObject().value(QStringLiteral("name")).toString(), u"Tất niên 2026");
    // Qt writes a UUID in small letters, the library file in capitals, hence toUpper().
    EXPECT_EQ(libraryOnDisk().value(QStringLiteral("selectedEventID")).toString(),
              made.id.toString(QUuid::WithoutBraces).toUpper());
    // This fixture runs no sharing services, so the notice speaks of this computer only.
    EXPECT_EQ(store->notice(), u"Đã tạo sự kiện trên máy.");
}

TEST_F(NewEvent, TheFormHandsTheNameOnAsTyped)
{
    EXPECT_FALSE(NewEventForm::canCreate(QStringLiteral(" \n")));
    EXPECT_TRUE(NewEventForm::canCreate(QStringLiteral(" x ")));
    // The time is handed in, so the new event's date can be compared exactly instead of within
    // some seconds.
    const Timestamp at = Timestamp::fromUnixSeconds(1'800'000'000);
    // create() refuses a blank name itself and does not count on canCreate() having been asked
    // first.
    EXPECT_FALSE(NewEventForm::create(*store, QStringLiteral("\t"), at));
    EXPECT_EQ(store->library().events.size(), 1);
    ASSERT_TRUE(NewEventForm::create(*store, QStringLiteral("  Gala  "), at));
    EXPECT_EQ(store->currentEvent().name, u"Gala");
    EXPECT_EQ(store->currentEvent().date, at);
}

TEST_F(NewEvent, PresentedOverTheWorkspaceItClosesWithItsButtonsOrEscape)
{
    QWidget window;
    window.resize(1360, 900);
    window.show();
    for (const int way : {0, 1, 2}) {
        SCOPED_TRACE(way);
        // Made without a parent; presentSheet() puts it in a dialog, and from then on it has to go
        // when the dialog goes.
        auto *s = new NewEventSheet(*store);
        // A QPointer turns null when its object is deleted, so the two of them show that the
        // dialog and the sheet are really gone and not just hidden.
        QPointer<QDialog> dialog = presentSheet(s, &window);
        ASSERT_TRUE(dialog);
        // Blocks only the window behind the sheet, not other windows such as a guest screen.
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->parentWidget(), &window);
        QPointer<NewEventSheet> alive(s);
        if (way == 0)
            QTest::mouseClick(s->cancelButton(), Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else {
            type(s->nameField(), QStringLiteral("Họp lớp"));
            QTest::keyClick(s->nameField(), Qt::Key_Return);
        }
        // Waits instead of checking at once, as the deletion may need a turn of the event loop.
        ASSERT_TRUE(waitUntil([&] { return !dialog && !alive; }));
    }
    // Of the three ways out only Return with a name creates an event: 1 + 1 = 2.
    EXPECT_EQ(store->library().events.size(), 2);
    EXPECT_EQ(store->currentEvent().name, u"Họp lớp");
}
