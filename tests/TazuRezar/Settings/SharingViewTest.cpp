// The sharing page and its album link card on a real store, the session's real secret
// store and the local gateway on 127.0.0.1: the server block that the gateway hides, the
// access token stored as typed, the signed-in mark, the upload queue's counts and retry
// against real uploads, the export folder, and the cloud project picker's pick shown by
// the card. Screenshots go to <build>/screenshots/Settings.

#include "Settings/SettingsViewsSharing.h"

#include "Album/AlbumViewExport.h"
#include "Album/AlbumViewProjectPicker.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "SharingViews/LocalSharingViews.h"
#include "Sharing/NetworkPathMonitor.h"
#include "Sharing/SharingCoordinator.h"
#include "support/Screenshot.h"

#include "SettingsPageSupport.h"

#include "../Sharing/CloudTestSupport.h"

#include "RezarCore/Async.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace CloudTest;

namespace {

using SettingsTest::settle;

// The network is there from the start.
struct UpMonitor : NetworkPathMonitor {
    // Answers from inside the call, so whoever starts the monitor already has a usable path when
    // start returns. The callback is not kept, and no later change is ever reported.
    void start(std::function<void(std::optional<bool>)> update) override { update(true); }
    void cancel() override {}
};

// The assertion returns from this helper alone: a failed open marks the test as failed, but the
// caller carries on without the file. An existing file is truncated, and the bytes are flushed
// when the local QFile is destroyed on return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile does not create missing directories, so the parent path has to exist before the open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds the store, then the coordinator on it, then the page on both, and takes them down in the
// reverse order. Tests steer the outside world through the plain members below, which the injected
// callbacks read at the moment they are called.
struct SharingPage : CloudFixture {
    // Serves the coordinator as both clock and sleeper, so a due time computed from it in a test
    // is measured against the same time the coordinator reads. It is declared before the
    // coordinator and therefore outlives it.
    Async::VirtualTime time;
    std::unique_ptr<SharingCoordinator> sharing;
    std::unique_ptr<SharingView> page;
    // The answer the folder panel gives on the next click. An empty optional stands for a
    // cancelled panel.
    std::optional<QString> chosenFolder;
    // Collects the folders the store asks to open, in order of request, instead of opening a file
    // manager.
    QStringList openedFolders;
    QList<LocalNetworkAddress> addresses;   // none: no usable network
    // Numbers the session folders. It is raised before use, so the first session lands in
    // sessions/1 and two sessions never share files.
    int sessionCount = 0;

    void SetUp() override
    {
        // The base comes first because the lines below already use its gateway and its root
        // directory.
        CloudFixture::SetUp();
        // The secret store is the real one and can still hold a token from an earlier run, which
        // would break the checks that expect no saved key.
        Secrets::remove(Secrets::cloudToken);
        gateway.setMaximumBodyBytes(16 * 1024 * 1024);
        StoreServices services;
        // The callbacks capture the fixture and not a value, so a test can change the chosen
        // folder after the store has been built.
        services.chooseFolder = [this] { return chosenFolder; };
        services.openFolder = [this](const QString &folder) { openedFolders.append(folder); };
        store = std::make_unique<RezarStore>(root.filePath(QStringLiteral("data")), false, false, std::move(services),
                                             QStringList{QStringLiteral("TazuRezar")});
        SharingCoordinator::Options options;
        options.clock = &time;
        options.sleeper = &time;
        options.addresses = [this] { return addresses; };
        options.makePathMonitor = [] { return std::make_unique<UpMonitor>(); };
        // Port 0 lets the system pick a free port, so runs side by side do not collide. Tests
        // learn that the server is up from the store's localSharingPort.
        options.port = 0;
        options.loopbackOnly = true;
        // The coordinator gets a raw pointer to the store, so it has to be destroyed before the
        // store is.
        sharing = std::make_unique<SharingCoordinator>(store.get(), options);
    }
    void TearDown() override
    {
        // The page was built on references to the store and the coordinator, so it goes first.
        page.reset();
        sharing.reset();
        // Settled after the coordinator is gone and before the base takes its parts down, so work
        // still tied to the virtual clock gets its turn while the store exists.
        time.settle();
        Secrets::remove(Secrets::cloudToken);
        CloudFixture::TearDown();
    }
    // Builds a fresh page from the store's present state and drops an earlier one. The returned
    // reference, and widget pointers taken from ui(), hold until the next open() or TearDown.
    SharingView &open()
    {
        page = std::make_unique<SharingView>(*store, *sharing);
        page->show();
        fit(1070);
        return *page;
    }
    void fit(int width) { SettingsTest::fit(page.get(), width); }
    const SharingView::Controls &ui() const { return page->controls(); }
    // Changes a copy of the library and hands the whole copy back through setLibrary, so the page
    // hears of the change as it would in the app. Writing into the event directly would leave the
    // page showing old values.
    void edit(const std::function<void(RezarEvent &)> &change)
    {
        Library library = store->library();
        change(library.events[store->eventIndex()]);
        store->setLibrary(std::move(library));
        settle();
    }
    // Stores a token that the gateway itself issued before raising the flag, so uploads and
    // project lists requested afterwards are accepted by the gateway.
    void signIn()
    {
        ASSERT_TRUE(store->writeNuvoToken(gateway.issueToken(email())));
        store->setSignedIn(true);
        settle();
    }
    // A finished photo session of the current event, with its print on disk.
    SessionRecord addSession(const std::function<void(SessionRecord &)> &change = {})
    {
        const QString folder = root.filePath(QStringLiteral("sessions/") + QString::number(++sessionCount));
        SessionRecord record(QUuid::createUuid(), store->currentEvent().id, CaptureMode::photo, folder,
                             folder + QStringLiteral("/out.jpg"), {}, Paper::postcard, std::nullopt, std::nullopt,
                             std::nullopt);
        // The two files differ in length and filler, 200 bytes of 'o' against 300 of 'p', so they
        // cannot be mistaken for one another.
        writeFile(record.output, QByteArray(200, 'o'));
        writeFile(folder + QStringLiteral("/print.jpg"), QByteArray(300, 'p'));
        // Runs before the record joins the library, so the page sees the finished record at once
        // and never a half-prepared one. The returned copy includes the change.
        if (change)
            change(record);
        Library library = store->library();
        library.sessions.append(record);
        store->setLibrary(std::move(library));
        settle();
        return record;
    }
    // Gathers what a person could read on the page, for checking that a secret is not among it.
    // Labels count only when visible; line edits count even when hidden, which makes the check
    // stricter.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (QLabel *label : page->findChildren<QLabel *>()) {
            // Visibility is asked relative to the page, so the answer does not depend on whether
            // the page's own window is on screen.
            if (label->isVisibleTo(page.get()))
                texts.append(label->text());
        }
        for (QLineEdit *field : page->findChildren<QLineEdit *>()) {
            // text() returns the real characters even when the field draws dots, so a password
            // field would be reported as showing its content.
            if (field->echoMode() == QLineEdit::Normal)
                texts.append(field->text());
        }
        return texts;
    }
};

// The Wi-Fi card on the page: a check mark only while guests can reach the gallery.
TEST_F(SharingPage, TheWifiMarkNeedsANetwork)
{
    edit([](RezarEvent &e) { e.settings.localSharingEnabled = true; });
    open();
    // Switches the address list and waits for the page to catch up. On the second call the server
    // may already have its port, in which case the wait ends at once.
    const auto shown = [&](bool network) {
        addresses = network ? QList<LocalNetworkAddress>{{QStringLiteral("wlp2s0"), QStringLiteral("192.168.1.20")}}
                            : QList<LocalNetworkAddress>{};
        // The address list is a plain member that signals nothing, so the coordinator has to be
        // told to look again.
        sharing->syncLocalSharing();
        EXPECT_TRUE(QTest::qWaitFor([&] { return store->localSharingPort().has_value(); }, 5000));
        settle();
        fit(1070);
    };
    // The server already has a port here, yet the card must not show the check mark: listening is
    // not enough without an address that guests can reach.
    shown(false);
    EXPECT_EQ(ui().wifi->statusText(), QStringLiteral("Chưa có mạng Wi-Fi hoặc mạng dây nội bộ phù hợp."));
    EXPECT_EQ(ui().wifi->statusSymbol(), QStringLiteral("wifi.exclamationmark"));
    // Colours are compared by their hex names, which also makes a failure readable.
    EXPECT_EQ(ui().wifi->statusColor().name(), Theme::muted().name());
    Screenshot::save(page.get(), QStringLiteral("Settings/sharing-wifi-no-network"));
    shown(true);
    EXPECT_EQ(ui().wifi->statusText(), QStringLiteral("Sẵn sàng nhận ảnh qua Wi-Fi"));
    EXPECT_EQ(ui().wifi->statusSymbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(ui().wifi->statusColor().name(), Theme::green().name());
    Screenshot::save(page.get(), QStringLiteral("Settings/sharing-wifi-network"));
}

TEST_F(SharingPage, TheGatewayHidesTheServerBlock)
{
    edit([](RezarEvent &e) { e.settings.cloudURL = cloudGatewayBaseURL(); });
    open();
    EXPECT_TRUE(ui().wifi);
    EXPECT_FALSE(ui().serverBlock->isVisibleTo(page.get()));
    EXPECT_TRUE(ui().cloudEnabled->isVisibleTo(page.get()));
    EXPECT_TRUE(ui().queue->isVisibleTo(page.get()));
    EXPECT_TRUE(ui().retry->isVisibleTo(page.get()));
    // The library has no sessions yet, so both counts are zero and the line is still shown.
    EXPECT_EQ(ui().queue->text(), QStringLiteral("0 lượt đã tải lên • 0 lượt đang chờ"));
    Screenshot::save(page.get(), QStringLiteral("Settings/sharing-gateway-1070"));

    // An empty address is not the gateway.
    edit([](RezarEvent &e) { e.settings.cloudURL.clear(); });
    EXPECT_TRUE(ui().serverBlock->isVisibleTo(page.get()));
    EXPECT_EQ(ui().serverField->placeholderText(), QStringLiteral("https://anh.ten-cua-ban.vn"));
    EXPECT_EQ(ui().tokenField->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ui().tokenCaption->text(), QStringLiteral("Chưa có khóa truy cập."));
    // Typed as the operator types: the block goes as soon as the host is the gateway's.
    ui().serverField->setFocus();
    const QString base = cloudGatewayBaseURL();
    // The host text has nine characters, so adding eight to its start cuts off the final digit.
    // With the host at index 7 this keeps 15 characters: the scheme and a host that is not yet the
    // gateway's.
    const QString untilHost = base.left(base.indexOf(QStringLiteral("127.0.0.1")) + 8);
    QTest::keyClicks(ui().serverField, untilHost);
    settle();
    EXPECT_TRUE(ui().serverBlock->isVisibleTo(page.get())) << untilHost.toStdString();
    // The rest brings the last host digit and whatever follows it. The block may vanish partway
    // through, and the stored address must still equal the full base, so hiding the field must not
    // swallow the remaining keys.
    QTest::keyClicks(ui().serverField, base.mid(untilHost.size()));
    settle();
    EXPECT_EQ(store->currentEvent().settings.cloudURL, base);
    EXPECT_FALSE(ui().serverBlock->isVisibleTo(page.get()));

    // The operator's own server.
    edit([](RezarEvent &e) { e.settings.cloudURL = QStringLiteral("https://anh.example.vn"); });
    EXPECT_TRUE(ui().serverBlock->isVisibleTo(page.get()));
    fit(1070);
    Screenshot::save(page.get(), QStringLiteral("Settings/sharing-own-server-1070"));
    fit(760);
    Screenshot::save(page.get(), QStringLiteral("Settings/sharing-own-server-760"));
}

TEST_F(SharingPage, ATokenOfSpacesIsStoredAsTypedAndNeverShown)
{
    edit([](RezarEvent &e) { e.settings.cloudURL = QStringLiteral("https://anh.example.vn"); });
    open();
    EXPECT_FALSE(ui().saveToken->isEnabled());
    // Three spaces are enough to enable the button, so the rule is that the field is not empty;
    // nothing is trimmed.
    QTest::keyClicks(ui().tokenField, QStringLiteral("   "));
    EXPECT_TRUE(ui().saveToken->isEnabled());
    ui().saveToken->click();
    settle();
    // The result carries a status besides the text, which is how a stored value of blanks is told
    // from no value at all.
    const Secrets::ReadResult stored = Secrets::read(Secrets::cloudToken);
    ASSERT_EQ(stored.status, Secrets::ReadResult::value);
    EXPECT_EQ(stored.text, QStringLiteral("   "));
    EXPECT_TRUE(ui().tokenField->text().isEmpty());
    EXPECT_FALSE(ui().saveToken->isEnabled());
    EXPECT_EQ(ui().tokenCaption->text(), QStringLiteral("Khóa truy cập đã được lưu trong Keychain."));
    EXPECT_EQ(store->notice(), QStringLiteral("Đã lưu khóa vào Keychain."));
    EXPECT_FALSE(store->error());

    // A real token: stored, and nowhere on the page nor in the library.
    const QString secret = QStringLiteral("tk-9f2c-bi-mat");
    // Relies on the save above having cleared the field; otherwise the three spaces would stand in
    // front of this token.
    QTest::keyClicks(ui().tokenField, secret);
    ui().saveToken->click();
    settle();
    EXPECT_EQ(Secrets::read(Secrets::cloudToken).valueOrEmpty(), secret);
    for (const QString &text : shownTexts())
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    // Written to disk first, so the file read next holds the state after the token was saved.
    EXPECT_TRUE(store->save());
    QFile file(store->libraryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(secret.toUtf8()));

    // The secret store is read when the page is shown or saves, not while it paints.
    ASSERT_TRUE(Secrets::remove(Secrets::cloudToken));
    // The secret is already gone, but a repaint must keep the old caption. Reading the store on
    // paint would change it here.
    page->update();
    settle();
    EXPECT_EQ(ui().tokenCaption->text(), QStringLiteral("Khóa truy cập đã được lưu trong Keychain."));
    // Hiding and showing produces a new show event, and that is when the caption learns that the
    // key was removed.
    page->hide();
    page->show();
    settle();
    EXPECT_EQ(ui().tokenCaption->text(), QStringLiteral("Chưa có khóa truy cập."));
}

TEST_F(SharingPage, TheSignedInMarkFollowsTheSession)
{
    open();
    EXPECT_FALSE(ui().signedIn->isVisibleTo(page.get()));
    signIn();
    EXPECT_TRUE(ui().signedIn->isVisibleTo(page.get()));
    store->signOutNuvo();
    settle();
    EXPECT_FALSE(ui().signedIn->isVisibleTo(page.get()));
}

TEST_F(SharingPage, QueueCountsAndTheRetryAgainstTheGateway)
{
    // Signing in comes before the services start, so the later uploads have a token to send.
    signIn();
    edit([](RezarEvent &e) {
        e.settings.cloudURL = cloudGatewayBaseURL();
        e.settings.slug = QStringLiteral("tiec-cuoi");
        // Upload starts switched off, so the sessions added below stay in the queue while their
        // counts are checked.
        e.settings.cloudEnabled = false;
    });
    sharing->startSharingServices();
    time.settle();
    open();
    EXPECT_EQ(ui().queue->text(), QStringLiteral("0 lượt đã tải lên • 0 lượt đang chờ"));

    // One uploaded, two waiting after failures, one of them not yet due; a simulated
    // session waits too but is not counted; another event's session is not this page's.
    addSession([](SessionRecord &r) { r.shareURL = QStringLiteral("https://anh.example.vn/s/1"); });
    addSession([](SessionRecord &r) {
        r.cloudPending = true;
        r.shareError = QStringLiteral("Mất kết nối mạng.");
        r.cloudRetryCount = 2;
    });
    // Due 240 seconds ahead on the virtual clock, so this session waits for its time unless the
    // retry button overrides it.
    addSession([&](SessionRecord &r) {
        r.cloudPending = true;
        r.cloudRetryAt = Timestamp::fromDateTime(time.currentDateTime().addSecs(240));
    });
    addSession([](SessionRecord &r) {
        r.demo = true;
        r.cloudPending = true;
    });
    addSession([](SessionRecord &r) {
        r.eventID = QUuid::createUuid();
        r.cloudPending = true;
    });
    // Five sessions were added: one has a link and two wait. The simulated one and the one with a
    // foreign event ID are pending as well but left out, so the line says 1 and 2, not 1 and 4.
    EXPECT_EQ(ui().queue->text(), QStringLiteral("1 lượt đã tải lên • 2 lượt đang chờ"));
    // Upload switched off: no retry, the counts stay.
    EXPECT_FALSE(ui().retry->isEnabled());
    store->setEventSetting(&EventSettings::cloudEnabled, true);
    settle();
    EXPECT_TRUE(ui().retry->isEnabled());
    // While an upload runs: no retry.
    store->setUploadingSessionID(QUuid::createUuid());
    // The uploading ID is a random one that matches no session, so the button reacts to an upload
    // running at all and not to which session it is.
    settle();
    EXPECT_FALSE(ui().retry->isEnabled());
    store->setUploadingSessionID(std::nullopt);
    settle();
    EXPECT_TRUE(ui().retry->isEnabled());

    // The retry uploads both waiting sessions (the one not yet due too) one at a time; the
    // button is disabled during each upload and the line follows.
    QList<bool> enabledDuringUploads;
    // Connected after the page was built. Qt calls slots in connection order, so slots the page
    // connected directly to this signal have run before the button is sampled. The signal also
    // fires when the ID is cleared; the check skips that, leaving one entry per upload.
    QObject::connect(store.get(), &RezarStore::uploadingSessionIDChanged, page.get(), [&] {
        if (store->uploadingSessionID())
            enabledDuringUploads.append(ui().retry->isEnabled());
    });
    ui().retry->click();
    // One uploaded plus the two waiting gives 3. The limit is generous because the uploads travel
    // over a real local connection.
    ASSERT_TRUE(CloudTest::waitUntil([&] { return ui().queue->text() == QStringLiteral("3 lượt đã tải lên • 0 lượt đang chờ"); }, 15000))
        << ui().queue->text().toStdString();
    EXPECT_EQ(gateway.albumUploads().size(), 2);
    // The list needs its own parentheses, or the macro would split it at the comma.
    EXPECT_EQ(enabledDuringUploads, (QList<bool>{false, false}));
    EXPECT_TRUE(ui().retry->isEnabled());
    // The simulated session still waits and was not uploaded; neither was the other event's.
    qsizetype demoPending = 0;
    // Runs over the whole library, so it finds the simulated session and the other event's, giving
    // 2. A record without the flag counts as not pending.
    for (const SessionRecord &r : store->library().sessions)
        demoPending += r.cloudPending.value_or(false) ? 1 : 0;
    EXPECT_EQ(demoPending, 2);
    fit(1070);
    Screenshot::save(page.get(), QStringLiteral("Settings/sharing-queue"));
}

TEST_F(SharingPage, TheExportFolderAndThePhotoFolders)
{
    open();
    const QString before = store->currentEvent().settings.instantExportPath;
    EXPECT_EQ(ui().libraryPath->text(), QStringLiteral("Thư viện: ") + store->root());
    // A cancelled panel changes nothing.
    chosenFolder.reset();
    ui().chooseFolder->click();
    settle();
    EXPECT_EQ(store->currentEvent().settings.instantExportPath, before);
    // A chosen folder is stored and saved, and the event folder line follows it.
    const QString usb = root.filePath(QStringLiteral("usb"));
    // The folder is created first, as a real panel would return one that exists.
    QDir().mkpath(usb);
    chosenFolder = usb;
    // The count is compared with greater-than, since the test needs at least one save and not an
    // exact number.
    const int saves = store->saveCount();
    ui().chooseFolder->click();
    settle();
    EXPECT_EQ(store->currentEvent().settings.instantExportPath, usb);
    EXPECT_GT(store->saveCount(), saves);
    EXPECT_EQ(ui().exportField->text(), usb);
    // The prefix with its trailing slash proves that the event folder lies inside the chosen one;
    // the next check proves that the line shows the very path the store uses.
    EXPECT_TRUE(ui().eventFolder->text().startsWith(QStringLiteral("Thư mục sự kiện: ") + usb + QLatin1Char('/')))
        << ui().eventFolder->text().toStdString();
    EXPECT_EQ(ui().eventFolder->text(), QStringLiteral("Thư mục sự kiện: ") + store->currentStorageURL());
    // The photo folders are made and opened; "Mở dữ liệu" opens the storage root.
    ui().framedFolder->click();
    ui().unframedFolder->click();
    ui().openData->click();
    // An assertion, because the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(openedFolders.size(), 3);
    EXPECT_EQ(openedFolders[0], QDir(store->currentStorageURL()).filePath(QStringLiteral("Anh_Co_Khung")));
    EXPECT_EQ(openedFolders[1], QDir(store->currentStorageURL()).filePath(QStringLiteral("Anh_Khong_Khung")));
    EXPECT_EQ(openedFolders[2], store->root());
    EXPECT_TRUE(QFileInfo(openedFolders[0]).isDir());
}

// "Xuất toàn bộ sự kiện…" shows the export's progress under the buttons and waits while it runs.
TEST_F(SharingPage, TheWholeEventExportShowsItsProgressWhileItRuns)
{
    open();
    EXPECT_FALSE(ui().exportProgress->isVisibleTo(page.get()));
    QTemporaryDir target;
    chosenFolder = target.path();
    ui().exportEvent->click();
    // Checked straight after the click without settling, so the progress has to appear within the
    // click itself.
    EXPECT_TRUE(ui().exportProgress->isVisibleTo(page.get()));
    EXPECT_FALSE(ui().exportEvent->isEnabled());
    fit(1070);
    Screenshot::save(page.get(), QStringLiteral("Settings/sharing-exporting"));
    ASSERT_TRUE(CloudTest::waitUntil([&] { return !store->eventExport().running(); }, 30000));
    // The event has no sessions. The export still finishes, reports 0 and leaves its event.json,
    // so an empty event is not an error.
    EXPECT_EQ(store->notice(), QStringLiteral("Đã xuất 0 lượt chụp."));
    EXPECT_FALSE(ui().exportProgress->isVisibleTo(page.get()));
    EXPECT_TRUE(ui().exportEvent->isEnabled());
    // The finished export opens one folder, and that is where the test looks for the result.
    ASSERT_EQ(openedFolders.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(openedFolders[0] + QStringLiteral("/event.json")));
}

TEST_F(SharingPage, TheAlbumLinkShowsThePickedProject)
{
    signIn();
    // Registered under the same email that signIn uses, since the gateway keeps its events per
    // account.
    gateway.setEvents(email(), QJsonArray{QJsonObject{{QStringLiteral("slug"), QStringLiteral("tiec-cuoi")},
                                                      {QStringLiteral("name"), QStringLiteral("Tiệc cưới An & Bình")},
                                                      {QStringLiteral("token"), QStringLiteral("evt-tiec-cuoi")}}});
    // Name and slug differ from the gateway's project, so the new texts at the end can only come
    // from the pick. With the event token cleared, the card starts in its waiting state.
    edit([](RezarEvent &e) {
        e.name = QStringLiteral("Hội nghị khách hàng");
        e.settings.cloudURL = cloudGatewayBaseURL();
        e.settings.slug = QStringLiteral("hoi-nghi");
        e.settings.eventToken.clear();
    });
    open();
    NuvoAlbumLink *link = ui().albumLink;
    EXPECT_EQ(link->nameLabel()->text(), QStringLiteral("Hội nghị khách hàng"));
    EXPECT_EQ(link->addressLabel()->text(), RezarStore::galleryLink(QStringLiteral("hoi-nghi")));
    EXPECT_EQ(link->stateLabel()->text(), QStringLiteral("Đang chờ kết nối với web"));

    link->chooseButton()->click();
    // The click returns with the dialog open, so it does not block the test in a nested loop.
    ASSERT_TRUE(link->projects());
    auto *picker = link->projects()->findChild<WebProjectPickerSheet *>();
    ASSERT_TRUE(picker);
    // The rows arrive with the gateway's answer and are not there when the dialog opens.
    ASSERT_TRUE(CloudTest::waitUntil([&] { return !picker->rows().isEmpty(); }, 10000));
    Screenshot::save(link->projects(), QStringLiteral("Settings/sharing-project-picker"));
    picker->rows().first()->click();
    // The dialog closes itself after the pick. The picker was its child, so the pointer must not
    // be used from here on.
    ASSERT_TRUE(CloudTest::waitUntil([&] { return !link->projects(); }));
    settle();
    EXPECT_EQ(link->nameLabel()->text(), QStringLiteral("Tiệc cưới An & Bình"));
    EXPECT_EQ(link->addressLabel()->text(), RezarStore::galleryLink(QStringLiteral("tiec-cuoi")));
    EXPECT_EQ(link->stateLabel()->text(), QStringLiteral("Đã nối album nhận ảnh"));
}

} // namespace
