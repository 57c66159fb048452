// The session detail sheet on a real store: reprints to a file queue of the private cupsd,
// the share block, an upload to the local gateway, and deletion behind the confirmation or
// the operator PIN in the real secret store (a locked one included).

#include "TazuRezar/Album/AlbumPageTestSupport.h"
#include "TazuRezar/Printing/PrivateCups.h"

#include "Album/AlbumViewDetail.h"
#include "Album/AlbumViewPlayer.h"
#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "Printing/Output.h"
#include "Store/Secrets.h"
#include "support/PrivateKeyring.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Fixture that opens one SessionDetail at a time on the store of AlbumStore and records in closed
// whether it asked to be closed. Tests change settings and sessions through the store and then
// look both at the sheet and at what was stored, since a sheet that is already open has to follow
// such changes. No sharing object is passed, so the uploads themselves are tested with another
// fixture further down.
class SessionDetailTest : public AlbumTest::AlbumStore {
protected:
    void TearDown() override
    {
        // The sheet was built on a reference to the store, so it goes before the base fixture is
        // torn down. The other order could leave it pointing at a store that is gone.
        sheet.reset();
        AlbumStore::TearDown();
    }
    SessionDetail &open(const SessionRecord &record)
    {
        // Just the id is handed over, so a record copied before a later changeSession() still
        // opens the current session. A second open() destroys the earlier sheet, and references to
        // it end there.
        sheet = std::make_unique<SessionDetail>(*store, nullptr, record.id);
        closed = false;
        // The lambda needs no context object: the connection ends with the sheet, and the fixture
        // outlives the sheet.
        QObject::connect(sheet.get(), &AlbumSheet::closeRequested, [this] { closed = true; });
        sheet->show();
        QCoreApplication::processEvents();
        return *sheet;
    }
    std::unique_ptr<SessionDetail> sheet;
    bool closed = false;
};

TEST_F(SessionDetailTest, ReprintsGoToTheQueueAndBookSheetsOnTheSession)
{
    REQUIRE_PRIVATE_CUPS();
    PrivateCups::Queue queue(u"AlbumRX1"_s, PrivateCups::gutenprintPPD(u"dsrx1"_s));
    // One reprint and what it must cost. Paired strips go two to a sheet, so 3 copies need 2
    // sheets (the second half empty or filled), while 2 postcards need 2. With 10 sheets before, 8
    // remain; with 1 before, the same 3 strips are refused because 2 are needed.
    struct Case {
        const char *name;
        Paper paper;
        std::optional<bool> savedPairing;
        bool eventPairing;
        int copies;
        qint64 paperBefore;
        qint64 sheets;              // booked; 0: refused
        QString error;
    } cases[] = {
        {"the saved pairing beats the event's", Paper::strip, true, false, 3, 10, 2, {}},
        // The queue's driver has no single strip: the refusal shows the strip went unpaired.
        {"saved single strips beat the event's pairing", Paper::strip, false, true, 3, 10, 0,
         PrintMessages::unsupportedPaper(Paper::strip, queue.name())},
        {"the event's pairing when nothing was saved", Paper::strip, std::nullopt, true, 3, 10, 2, {}},
        {"too few sheets left", Paper::strip, true, false, 3, 1, 0, PrintMessages::sheetsLeft(1, 2)},
        {"a postcard", Paper::postcard, std::nullopt, true, 2, 10, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both printers point at the same queue, so strips and postcards can be checked on one job
        // list. The maximum of 4 copies leaves room for the 3 that some cases step up to.
        changeSettings([&](EventSettings &s) {
            s.primaryPrinter = queue.name();
            s.stripPrinter = queue.name();
            s.useSystemPrintConfig = false;
            s.defaultPaper = Paper::postcard;
            s.maxCopies = 4;
            s.pairStrips = c.eventPairing;
            s.pairSheet = Paper::postcard;
            s.trackPaper = true;
            s.paperRemaining = c.paperBefore;
        });
        SessionRecord record = addSession(CaptureMode::photo, 0, u"Lan"_s, {true, true});
        changeSession(record.id, [&](SessionRecord &r) {
            r.paper = c.paper;
            // An empty value means that the session recorded no choice, and the event's setting
            // then decides. A recorded false is a choice of its own and must not be taken for an
            // empty one.
            r.pairStrips = c.savedPairing;
            if (c.savedPairing)
                r.pairSheet = Paper::postcard;
        });
        // The store is shared by the cases, so the messages are cleared; a refusal left from the
        // case before would fail the next success.
        store->setError(std::nullopt);
        store->setNotice(QString());
        SessionDetail &detail = open(record);
        // The stepper starts at 1, hence one step fewer than the copies wanted.
        for (int i = 1; i < c.copies; ++i)
            detail.copiesStepper()->stepUp();
        ASSERT_EQ(detail.copies(), c.copies);
        // Job numbers carry on from case to case, so success and refusal are told by comparison
        // with this one.
        const int jobBefore = PrivateCups::lastJobID(queue.name());
        QTest::mouseClick(detail.reprintButton(), Qt::LeftButton);
        // The GUI thread does not wait: the button is off until the service answers.
        EXPECT_TRUE(detail.reprinting());
        EXPECT_FALSE(detail.reprintButton()->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return !detail.reprinting(); }, 30000));
        EXPECT_TRUE(detail.reprintButton()->isEnabled());
        EXPECT_EQ(detail.copies(), c.copies);
        if (c.sheets == 0) {
            EXPECT_EQ(store->error().value_or(QString()), c.error);
            // A refusal leaves no trace: no sheet on the session, the paper count as before and no
            // new job in the queue.
            EXPECT_EQ(stored(record.id)->printJobs, 0);
            EXPECT_EQ(store->paperLeft(), std::optional<qint64>(c.paperBefore));
            EXPECT_EQ(PrivateCups::lastJobID(queue.name()), jobBefore);
            continue;
        }
        ASSERT_FALSE(store->error()) << store->error()->toStdString();
        EXPECT_EQ(store->notice(), u"Đã gửi in lại "_s + QString::number(c.sheets) + u" tờ đến "_s + queue.name() + u"."_s);
        // printJobs counts sheets, despite its name. One job for 3 paired strips adds 2.
        EXPECT_EQ(stored(record.id)->printJobs, c.sheets);
        EXPECT_EQ(store->paperLeft(), std::optional<qint64>(c.paperBefore - c.sheets));
        EXPECT_EQ(detail.printCountLine()->text(), QString::number(c.sheets) + u" tờ đã gửi đến hệ thống in."_s);
        const int job = PrivateCups::lastJobID(queue.name());
        ASSERT_GT(job, jobBefore);
        // The sheets travel as the copies of a single job, so the queue is told 2 for 3 paired
        // strips and not 3.
        EXPECT_EQ(PrivateCups::jobAttributes(job).value(u"copies"_s), QString::number(c.sheets));
    }
}

TEST_F(SessionDetailTest, AMissingPrintIsReportedAndTheOutputIsNotTried)
{
    const SessionRecord record = addSession(CaptureMode::photo, 0, {}, {true, false, true});
    SessionDetail &detail = open(record);
    QTest::mouseClick(detail.reprintButton(), Qt::LeftButton);
    // Checked without a wait: the missing image is found during the click itself, so no print is
    // left pending and the button state does not depend on a service's answer.
    EXPECT_EQ(store->error().value_or(QString()), u"Không đọc được ảnh in."_s);
    EXPECT_FALSE(detail.reprinting());
    EXPECT_EQ(stored(record.id)->printJobs, 0);
}

TEST_F(SessionDetailTest, ASessionDeletedWhileItPrintsIsNotBooked)
{
    REQUIRE_PRIVATE_CUPS();
    PrivateCups::Queue queue(u"AlbumGone"_s, PrivateCups::gutenprintPPD(u"dsrx1"_s));
    changeSettings([&](EventSettings &s) {
        s.primaryPrinter = queue.name();
        s.useSystemPrintConfig = false;
        s.trackPaper = true;
        s.paperRemaining = 10;
    });
    const SessionRecord record = addSession(CaptureMode::photo, 0, {}, {true, true});
    SessionDetail &detail = open(record);
    detail.reprint();
    ASSERT_TRUE(detail.reprinting());
    // The sheet goes, then the session, before the service answers.
    sheet.reset();
    // The sheet is destroyed first and the session second, so the answer finds neither. It must
    // not reach into the dead sheet or bring the session back to book on it.
    store->deleteSession(record);
    ASSERT_FALSE(stored(record.id));
    ASSERT_TRUE(waitUntil([&] { return PrivateCups::lastJobID(queue.name()) > 0; }, 30000));
    // The job appearing in the queue is not yet the end of the answer's handling. Another 20 turns
    // of 10 ms, about 200 ms, give a wrong booking time to show itself.
    for (int i = 0; i < 20; ++i)
        QTest::qWait(10);
    // No sheet is taken off, although the job did reach the queue, and the notice is still the one
    // from the deletion.
    EXPECT_EQ(store->paperLeft(), std::optional<qint64>(10));
    EXPECT_EQ(store->notice(), u"Đã xóa lượt chụp."_s);
}

TEST_F(SessionDetailTest, TheStepperStaysWithinOneAndTheMaximumCopies)
{
    const SessionRecord record = addSession(CaptureMode::photo, 0);
    // A maximum below one (a library edited by hand, not saved as such) still allows one copy.
    Library library = store->library();
    // Written through setLibrary() so that the 0 gets into the store as it is. The stepper then
    // has the range 1 to 1, and stepping either way changes nothing.
    library.events[store->eventIndex()].settings.maxCopies = 0;
    store->setLibrary(library);
    SessionDetail &detail = open(record);
    EXPECT_EQ(detail.copiesStepper()->minimum(), 1);
    EXPECT_EQ(detail.copiesStepper()->maximum(), 1);
    detail.copiesStepper()->stepUp();
    detail.copiesStepper()->stepDown();
    EXPECT_EQ(detail.copies(), 1);
    // The sheet stays open during this change, so its stepper has to take up the new maximum by
    // itself. Four steps from 1 then stop at 2.
    changeSettings([](EventSettings &s) { s.maxCopies = 2; });
    EXPECT_EQ(detail.copiesStepper()->maximum(), 2);
    for (int i = 0; i < 4; ++i)
        detail.copiesStepper()->stepUp();
    EXPECT_EQ(detail.copies(), 2);
}

TEST_F(SessionDetailTest, ModesShowTheirMediaAndGroups)
{
    const SessionRecord photo = addSession(CaptureMode::photo, 0, u"Lan"_s, {true, true});
    const SessionRecord gif = addSession(CaptureMode::gif, 1);
    // The GIF button needs a recorded file, and the session's own output serves as one.
    changeSession(gif.id, [](SessionRecord &r) { r.gif = r.output; });
    const SessionRecord clip = addSession(CaptureMode::guestbook, 2, u"Minh"_s);
    {
        SessionDetail &detail = open(photo);
        EXPECT_FALSE(detail.player());
        EXPECT_TRUE(detail.reprintButton());
        EXPECT_TRUE(detail.findChild<QLabel *>() != nullptr);
        bool guestLine = false;
        // The greeting has no accessor, so it is looked for by its text among the sheet's labels.
        for (QLabel *label : detail.findChildren<QLabel *>())
            guestLine = guestLine || label->text() == u"Lời chúc từ Lan"_s;
        EXPECT_TRUE(guestLine);
    }
    {
        SessionDetail &detail = open(gif);
        EXPECT_FALSE(detail.player());
        EXPECT_FALSE(detail.reprintButton());
        bool gifButton = false;
        for (StyledButton *button : detail.findChildren<StyledButton *>())
            gifButton = gifButton || button->label().text == u"Xem GIF / Boomerang"_s;
        EXPECT_TRUE(gifButton);
    }
    {
        SessionDetail &detail = open(clip);
        // Asserted, since the lines below go through the player pointer.
        ASSERT_TRUE(detail.player());
        EXPECT_FALSE(detail.reprintButton());
        EXPECT_FALSE(detail.player()->hasPlayed());
        // The first frame shows until the operator plays the film.
        EXPECT_TRUE(waitUntil([&] { return !detail.player()->shownFrame().isNull(); }));
        // Files open only from the session's own folder.
        for (StyledButton *button : detail.findChildren<StyledButton *>()) {
            if (button->label().text == u"Mở ảnh / video"_s)
                QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_EQ(opened, QStringList{clip.output});
    }
    // The new path is inside the test's directory but outside the session's folder, which is the
    // boundary under test.
    changeSession(clip.id, [&](SessionRecord &r) { r.output = dir.path() + u"/ngoai.sh"_s; });
    // The file really exists, so the refusal is owed to its place and not to a missing file.
    QFile planted(dir.path() + u"/ngoai.sh"_s);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.close();
    // Clears the clip opened a moment ago; the check at the end needs to see just what this sheet
    // opens.
    opened.clear();
    SessionDetail &detail = open(*stored(clip.id));
    for (StyledButton *button : detail.findChildren<StyledButton *>()) {
        if (button->label().text == u"Mở ảnh / video"_s)
            QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST(SessionDetailShare, TheBlockFollowsTheLinkAndTheTwoSwitches)
{
    using B = SessionDetail::ShareBlock;
    // The block is decided by a function of the record and the two switches alone, so no store or
    // window is needed. A link that can be coded wins over both switches. The ftp link cannot, so
    // it counts as no link and cloud decides. Without a link, Wi-Fi alone gives "nothing", which
    // is distinct from "none", where both are off.
    SessionRecord withLink;
    withLink.shareURL = u"https://nuvo.tazu.vn/s/abc"_s;
    SessionRecord uncodable;
    uncodable.shareURL = u"ftp://nuvo.tazu.vn/s/abc"_s;
    const SessionRecord plain;
    struct Case {
        const char *name;
        SessionRecord record;
        bool cloud, wifi;
        B block;
    } cases[] = {
        {"a link, cloud since switched off", withLink, false, false, B::link},
        {"a link, both on", withLink, true, true, B::link},
        {"no link, cloud on", plain, true, false, B::cloud},
        {"a link without a code, cloud on", uncodable, true, false, B::cloud},
        {"no link, Wi-Fi only", plain, false, true, B::nothing},
        {"no link, neither", plain, false, false, B::none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SessionDetail::shareBlockFor(c.record, c.cloud, c.wifi), c.block) << c.name;
}

TEST_F(SessionDetailTest, TheShareBlockShowsWhatTheSessionHas)
{
    const SessionRecord record = addSession(CaptureMode::photo, 0);
    changeSettings([](EventSettings &s) {
        s.cloudEnabled = true;
        s.localSharingEnabled = false;
    });
    SessionDetail &detail = open(record);
    ASSERT_EQ(detail.shareBlock(), SessionDetail::ShareBlock::cloud);
    EXPECT_EQ(detail.shareLine()->text(), u"Chưa có liên kết cloud."_s);
    EXPECT_EQ(detail.uploadButton()->label().text, u"Tải lên & tạo QR"_s);
    // A stored error takes the place of the standard line at once in the open sheet. Its text can
    // come from a server, so the tags must appear as typed characters, which PlainText ensures;
    // Qt's automatic format would render them as bold.
    changeSession(record.id, [](SessionRecord &r) { r.shareError = u"<b>Máy chủ</b> từ chối"_s; });
    EXPECT_EQ(detail.shareLine()->text(), u"<b>Máy chủ</b> từ chối"_s);
    EXPECT_EQ(detail.shareLine()->textFormat(), Qt::PlainText);
    // With cloud off the upload error no longer matters, although it is still on the session.
    changeSettings([](EventSettings &s) { s.cloudEnabled = false; });
    EXPECT_EQ(detail.shareBlock(), SessionDetail::ShareBlock::none);
    EXPECT_EQ(detail.shareLine()->text(), u"Chưa bật nhận ảnh qua Wi-Fi hoặc cloud."_s);
    // Cloud is still off here: a link that exists is shown regardless of the switch.
    changeSession(record.id, [](SessionRecord &r) { r.shareURL = u"https://nuvo.tazu.vn/s/lan"_s; });
    ASSERT_EQ(detail.shareBlock(), SessionDetail::ShareBlock::link);
    ASSERT_TRUE(detail.shareCode() && detail.copyLinkButton());
    QTest::mouseClick(detail.copyLinkButton(), Qt::LeftButton);
    // Plain text is the sole format on the clipboard, so a paste gives the bare link.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{u"text/plain"_s});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"https://nuvo.tazu.vn/s/lan"_s);
    EXPECT_EQ(store->notice(), u"Đã sao chép liên kết tải ảnh."_s);
}

// The cloud gallery service takes prints only: a clip's upload button is off there, and on
// for a self-hosted server, which takes the clip.
TEST_F(SessionDetailTest, AClipUploadsOnlyToASelfHostedServer)
{
    const SessionRecord clip = addSession(CaptureMode::video, 0);
    const SessionRecord photo = addSession(CaptureMode::photo, 1);
    struct Case {
        const char *name;
        QString server;
        bool clipUploads;
    };
    for (const Case &c : {Case{"cloud gallery service", cloudGatewayBaseURL(), false},
                          Case{"self-hosted server", u"https://anh.example.test"_s, true}}) {
        SCOPED_TRACE(c.name);
        changeSettings([&](EventSettings &s) {
            s.cloudEnabled = true;
            s.localSharingEnabled = false;
            s.cloudURL = c.server;
        });
        // The clip's checks stand before the photo is opened, because open() destroys the sheet
        // that clipDetail refers to.
        SessionDetail &clipDetail = open(clip);
        ASSERT_EQ(clipDetail.shareBlock(), SessionDetail::ShareBlock::cloud);
        EXPECT_EQ(clipDetail.uploadButton()->isEnabled(), c.clipUploads);
        SessionDetail &photoDetail = open(photo);
        // The photo is the counterpart: its button is on for both servers, so the clip's is off
        // because of what it is and not because of the server alone.
        EXPECT_TRUE(photoDetail.uploadButton()->isEnabled());
    }
}

// ---- Deletion

class SessionDelete : public SessionDetailTest {
protected:
    // Starts without a PIN, as one left in the secret store would bring up the PIN sheet where a
    // test expects the confirmation. The store must be ready first, or the removal could come to
    // nothing.
    void SetUp() override
    {
        SessionDetailTest::SetUp();
        CloudTest::waitForSecretStore();
        Secrets::remove(Secrets::adminPIN);
    }
    void TearDown() override
    {
        Secrets::remove(Secrets::adminPIN);
        SessionDetailTest::TearDown();
    }
};

TEST_F(SessionDelete, WithoutAPINAConfirmationDeletesTheSession)
{
    const SessionRecord record = addSession(CaptureMode::photo, 0, u"Lan"_s, {true, true});
    SessionDetail &detail = open(record);
    QTest::mouseClick(detail.deleteButton(), Qt::LeftButton);
    // The click has returned with the box still open, so the test can look for its buttons and
    // press them itself.
    ASSERT_TRUE(detail.confirmation());
    EXPECT_FALSE(detail.pinSheet());
    EXPECT_EQ(detail.confirmation()->windowTitle(), u"Xác nhận xóa lượt chụp"_s);
    // "Hủy" does nothing.
    QPushButton *cancel = nullptr, *remove = nullptr;
    for (QAbstractButton *button : detail.confirmation()->buttons()) {
        if (button->text() == u"Hủy"_s)
            cancel = qobject_cast<QPushButton *>(button);
        if (button->text() == u"Xóa vĩnh viễn"_s)
            remove = qobject_cast<QPushButton *>(button);
    }
    ASSERT_TRUE(cancel && remove);
    cancel->click();
    // The box goes through the event loop after "Hủy". Waiting for that makes sure that the next
    // request opens a new one.
    EXPECT_TRUE(waitUntil([&] { return !detail.confirmation(); }));
    EXPECT_TRUE(stored(record.id));
    EXPECT_FALSE(closed);

    QTest::mouseClick(detail.deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(detail.confirmation());
    for (QAbstractButton *button : detail.confirmation()->buttons()) {
        if (button->text() == u"Xóa vĩnh viễn"_s)
            button->click();
    }
    EXPECT_FALSE(stored(record.id));
    // Deletion covers the files too: the session's folder is gone along with its record.
    EXPECT_FALSE(QFileInfo::exists(record.directory));
    EXPECT_EQ(store->notice(), u"Đã xóa lượt chụp."_s);
    EXPECT_TRUE(closed);
}

TEST_F(SessionDelete, WithAPINTheRightPINDeletesAndAWrongOneIsRefused)
{
    // With a stored PIN the PIN sheet replaces the confirmation; the two are alternatives, not
    // steps one after the other.
    Secrets::setPIN(u"2468"_s);
    const SessionRecord record = addSession(CaptureMode::photo, 0, u"Lan"_s, {true, true});
    SessionDetail &detail = open(record);
    QTest::mouseClick(detail.deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(detail.pinSheet());
    EXPECT_FALSE(detail.confirmation());
    DeletePINSheet *pin = detail.pinSheet();
    EXPECT_EQ(pin->field()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(pin->field(), u"1111"_s);
    QTest::keyClick(pin->field(), Qt::Key_Return);
    EXPECT_EQ(detail.pinError(), u"PIN không đúng."_s);
    EXPECT_EQ(pin->errorLine()->text(), u"PIN không đúng."_s);
    // A refused PIN is wiped from the field. Otherwise the next attempt would be added to it, and
    // "1111" followed by "2468" would be sent as "11112468".
    EXPECT_EQ(pin->field()->text(), QString());
    EXPECT_TRUE(stored(record.id));
    EXPECT_FALSE(closed);
    QTest::keyClicks(pin->field(), u"2468"_s);
    // The wrong PIN was sent with Return and the right one goes by the button, so both ways of
    // confirming are covered.
    QTest::mouseClick(pin->confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(stored(record.id));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(detail.pinSheet());
}

TEST(SessionDeleteLocked, ALockedKeyringDeletesNothing)
{
    // Locking a keyring would disturb other tests that use it, so the real test runs under
    // services of its own, and this one starts it by its filter.
    PrivateKeyring::runInOwnServices(u"SessionDeleteLockedInner.*"_s);
}

// The DISABLED_ prefix keeps GoogleTest from running this in an ordinary pass. The check inside
// also skips it when disabled tests are switched on without the private services.
TEST(SessionDeleteLockedInner, DISABLED_InAKeyringOfItsOwn)
{
    if (!PrivateKeyring::insideOwnServices())
        GTEST_SKIP() << "run by SessionDeleteLocked.ALockedKeyringDeletesNothing";
    QTemporaryDir dir;
    RezarStore store(dir.path() + u"/root"_s, false, false);
    // Stored while the keyring is still open. Locking comes after it, so the PIN exists but cannot
    // be read.
    Secrets::setPIN(u"2468"_s);
    const SessionRecord record = AlbumTest::addSession(store, CaptureMode::photo, 0, u"Lan"_s);
    PrivateKeyring::runCommand("TAZU_KEYRING_LOCK");
    {
        // The inner scope ends the sheet before the keyring is unlocked and before the store goes.
        SessionDetail detail(store, nullptr, record.id);
        detail.show();
        // Unreadable counts as stored: the PIN sheet, never the plain confirmation.
        detail.requestDelete();
        ASSERT_TRUE(detail.pinSheet());
        EXPECT_FALSE(detail.confirmation());
        // The right PIN is typed on purpose: the refusal then has to come from the unreadable
        // store and not from a mismatch, and the message says so instead of calling the PIN wrong.
        QTest::keyClicks(detail.pinSheet()->field(), u"2468"_s);
        detail.verifyDeletePIN();
        EXPECT_EQ(detail.pinError(), u"Không đọc được mã PIN đã lưu. Hãy thử lại."_s);
        // The sheet stays open, so the operator can try again once the keyring can be read.
        EXPECT_TRUE(detail.pinSheet());
        bool present = false;
        for (const SessionRecord &r : store.library().sessions)
            present = present || r.id == record.id;
        EXPECT_TRUE(present);
    }
    // Unlocked first, so that the removal after it works on a keyring that can be changed.
    PrivateKeyring::runCommand("TAZU_KEYRING_UNLOCK");
    Secrets::remove(Secrets::adminPIN);
}

// ---- Upload to the local gateway

using SessionUpload = AlbumTest::CloudSheets;

TEST_F(SessionUpload, TheUploadReachesTheGatewayAndItsLinkShows)
{
    signIn();
    changeOpenEvent([](RezarEvent &event) {
        event.settings.cloudEnabled = true;
        event.settings.cloudURL = cloudGatewayBaseURL();
        event.settings.slug = u"demo-event"_s;
        event.settings.eventToken = u"known"_s;
        event.settings.localSharingEnabled = false;
    });
    gateway.setMaximumBodyBytes(64 * 1024 * 1024);
    const SessionRecord record = AlbumTest::addSession(*store, CaptureMode::photo, 0, u"Lan"_s, {true, true});
    const SessionRecord demo = AlbumTest::addSession(*store, CaptureMode::photo, 1);
    // library() is taken into a copy, so the demo mark takes effect only once setLibrary() hands
    // it back.
    Library library = store->library();
    for (SessionRecord &r : library.sessions)
        if (r.id == demo.id)
            r.demo = true;
    store->setLibrary(library);
    ASSERT_TRUE(store->save());

    // Here the sheet does get the sharing object, which it needs for the upload.
    auto detail = std::make_unique<SessionDetail>(*store, sharing.get(), record.id);
    detail->show();
    ASSERT_EQ(detail->shareBlock(), SessionDetail::ShareBlock::cloud);
    QTest::mouseClick(detail->uploadButton(), Qt::LeftButton);
    // The busy state is there as soon as the click returns. The disabled button also keeps a
    // second click from starting the same upload twice.
    EXPECT_TRUE(detail->uploading());
    EXPECT_EQ(detail->uploadButton()->label().text, u"Đang tải…"_s);
    EXPECT_FALSE(detail->uploadButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !detail->uploading(); }, 20000));
    EXPECT_EQ(gateway.albumUploads().size(), 1);
    // Looks the session up anew on each call, so it sees links that arrive later. An unknown
    // session and one without a link both give an empty optional, and both returns need that same
    // type for the lambda's deduction.
    const auto link = [&](const QUuid &id) {
        for (const SessionRecord &r : store->library().sessions)
            if (r.id == id)
                return r.shareURL;
        return std::optional<QString>();
    };
    ASSERT_TRUE(link(record.id));
    // The link carries the event's slug, "demo-event", in its path.
    EXPECT_TRUE(link(record.id)->startsWith(gateway.baseURL() + u"/shared/f/demo-event/"_s)) << link(record.id)->toStdString();
    EXPECT_EQ(detail->shareBlock(), SessionDetail::ShareBlock::link);
    EXPECT_FALSE(store->error());

    // A session made in camera simulation uploads nothing; the button comes back.
    detail = std::make_unique<SessionDetail>(*store, sharing.get(), demo.id);
    detail->show();
    QTest::mouseClick(detail->uploadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !detail->uploading(); }, 20000));
    EXPECT_EQ(detail->uploadButton()->label().text, u"Tải lên & tạo QR"_s);
    // The count is still the 1 from the first session, so the simulated one did not reach the
    // gateway.
    EXPECT_EQ(gateway.albumUploads().size(), 1);
    EXPECT_FALSE(link(demo.id));

    // A sheet closed during its upload: the result still reaches the library.
    const SessionRecord third = AlbumTest::addSession(*store, CaptureMode::photo, 2, {}, {true, true});
    detail = std::make_unique<SessionDetail>(*store, sharing.get(), third.id);
    detail->upload();
    // The sheet is destroyed right after the upload begins. The result has to be written by
    // something that outlives it, and the wait below reads it from the library.
    detail.reset();
    ASSERT_TRUE(waitUntil([&] { return link(third.id).has_value(); }, 20000));
}



} // namespace
