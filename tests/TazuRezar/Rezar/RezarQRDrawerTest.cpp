// The QR drawer: its regions for every combination of the event's sharing, the tabs and the
// upload; the copy button; and the code read back with zbar.

#include "GuestFlow/RezarDoneLinks.h"
#include "Rezar/RezarQRDrawer.h"

#include "RezarDoneBench.h"
#include "TazuRezar/Imaging/ImagingTestSupport.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignInputs.h"
#include "SharingViews/LocalSharingViews.h"
#include "Store/RezarStore.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>


namespace {

using namespace Qt::StringLiterals;
using RezarTest::DoneBench;

// The texts of the QR codes zbar finds in `image`.
QStringList decodeQR(const QImage &image)
{
    // An image without a readable code gives an empty list, and several codes give several
    // entries. Comparing with a list of one link therefore checks the number of codes as well as
    // the text.
    QStringList found;
    for (const std::string &text : imagingtest::decodeQR(image))
        found.append(QString::fromStdString(text));
    return found;
}

// The fixture fills in the album address, the Wi-Fi name and the local gallery's base once, so a
// test mostly flips the sharing switches. What the drawer shows then depends on those switches,
// the stored link and the choices in doneDrawers.
class RezarQRDrawerBench : public DoneBench {
protected:
    void SetUp() override
    {
        DoneBench::SetUp();
        sharing->localBase = u"http://192.168.1.20:8080"_s;
        edit([](EventSettings &s) {
            s.cloudAlbumURL = u"https://album.example.test/e/tiec-cuoi"_s;
            s.localWiFiName = u"Booth-Guest"_s;
        });
    }
    // The expected local link is the base set in SetUp, then /s/ and 64 letters c. That tail has
    // to match what the bench's sharing gives for a session, and the base must be changed in both
    // places together.
    QString localLink() const { return u"http://192.168.1.20:8080/s/"_s + QString(64, QLatin1Char('c')); }
    void share(const QUuid &id, const QString &link)
    {
        // The library is changed as a copy and written back whole, because the record that finish
        // returned is the test's own copy and changing it would not reach the store. An ID that is
        // not found leaves every link as it was.
        Library library = store->library();
        for (SessionRecord &record : library.sessions)
            if (record.id == id)
                record.shareURL = link;
        store->setLibrary(library);
    }
};

// The table checks the drawer's content without building a widget: each row sets the event's
// switches, the tab, the network choice, the stored link and the upload, then compares what
// content returns.
TEST_F(RezarQRDrawerBench, RegionsFollowTheEventsSharingTheTabsAndTheUpload)
{
    const QString cloudLink = u"https://album.example.test/s/session-1"_s;
    enum class Shows { wifiCode, cloudCode, albumCode, card };
    struct Case {
        const char *name;
        bool cloud, local, internet;
        // Tab 0 is for this session's pictures and tab 1 for the event's album.
        int tab;
        bool shared;     // the session's share link is stored
        bool uploading;  // this session's upload runs
        bool wifiLink;   // the Wi-Fi gallery gives a link
        bool receivePicker, connectionPicker, instructions;
        Shows shows;
        QString title;   // code title or card title
        QString icon;    // the card's icon
    };
    const QString viewfinder = u"qrcode.viewfinder"_s, arrows = u"arrow.triangle.2.circlepath"_s;
    // The receive picker appears in the rows with cloud sharing on. The connection picker also
    // needs Wi-Fi sharing and the session tab. With Wi-Fi alone, asking for Internet still gives
    // the Wi-Fi code; with both, the choice decides. The album code needs no upload, so it shows
    // even while one is running.
    const QList<Case> cases = {
        {"nothing shared", false, false, false, 0, false, false, true, false, false, false, Shows::card,
         u"Sự kiện này không phát ảnh qua mã QR"_s, viewfinder},
        {"cloud, not uploaded", true, false, false, 0, false, false, true, true, false, false, Shows::card,
         u"Chưa tải ảnh lên được"_s, viewfinder},
        {"cloud, uploading", true, false, false, 0, false, true, true, true, false, false, Shows::card,
         u"Đang tải ảnh lên…"_s, arrows},
        {"cloud, uploaded", true, false, false, 0, true, false, true, true, false, false, Shows::cloudCode,
         u"Quét tải ảnh lượt chụp này"_s, {}},
        {"cloud, album tab", true, false, false, 1, false, true, true, true, false, false, Shows::albumCode,
         u"Quét mở Album sự kiện"_s, {}},
        {"wifi only", false, true, false, 0, false, false, true, false, false, true, Shows::wifiCode,
         u"Quét tải ảnh lượt chụp này"_s, {}},
        {"wifi only, Internet asked", false, true, true, 0, false, false, true, false, false, true, Shows::wifiCode,
         u"Quét tải ảnh lượt chụp này"_s, {}},
        {"both, Wi-Fi chosen", true, true, false, 0, true, false, true, true, true, true, Shows::wifiCode,
         u"Quét tải ảnh lượt chụp này"_s, {}},
        {"both, Internet chosen", true, true, true, 0, true, false, true, true, true, false, Shows::cloudCode,
         u"Quét tải ảnh lượt chụp này"_s, {}},
        {"both, album tab", true, true, false, 1, true, false, true, true, false, false, Shows::albumCode,
         u"Quét mở Album sự kiện"_s, {}},
        {"both, Wi-Fi without link, uploading", true, true, false, 0, false, true, false, true, true, true, Shows::card,
         u"Chưa sẵn sàng nhận ảnh qua Wi-Fi"_s, arrows},
        {"both, Internet, another upload", true, true, true, 0, false, false, true, true, true, false, Shows::card,
         u"Chưa tải ảnh lên được"_s, viewfinder},
    };
    // One record serves all the rows, so each row has to set every input again; otherwise a link
    // or an upload from the row before would leak into it.
    const SessionRecord record = finish(CaptureMode::photo, model.get());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        edit([&](EventSettings &s) {
            s.cloudEnabled = c.cloud;
            s.localSharingEnabled = c.local;
        });
        model->doneDrawers().chooseQrTab(c.tab);
        model->doneDrawers().chooseQrNetwork(c.internet);
        // Rows without a shared link store an empty one, which removes the link an earlier row may
        // have left.
        share(record.id, c.shared ? cloudLink : QString());
        // "Another upload" runs for another session.
        store->setUploadingSessionID(c.uploading ? std::optional<QUuid>(record.id)
                                                 : std::optional<QUuid>(QUuid::createUuid()));
        // A gallery link needs local sharing to be on as well. In the row "nothing shared" the
        // Wi-Fi link column is true but local is false, so the base is reset all the same.
        if (c.wifiLink && c.local)
            sharing->localBase = u"http://192.168.1.20:8080"_s;
        else
            sharing->localBase.reset();
        sharing->status = u"Đang mở chia sẻ Wi-Fi…"_s;

        const RezarQRDrawer::Content content = RezarQRDrawer::content(*model);
        EXPECT_EQ(content.receivePicker, c.receivePicker);
        EXPECT_EQ(content.connectionPicker, c.connectionPicker);
        // The Wi-Fi name doubles as the sign that instructions are shown: it is present exactly
        // when they are. It is read only in those rows, because dereferencing an empty optional is
        // undefined.
        EXPECT_EQ(content.wifiName.has_value(), c.instructions);
        if (c.instructions) {
            EXPECT_EQ(*content.wifiName, u"Booth-Guest"_s);
        }
        switch (c.shows) {
        case Shows::wifiCode:
            EXPECT_EQ(content.link, localLink());
            // Only the end of the subtitle is checked, including its line break; the text before
            // it is left free.
            EXPECT_TRUE(content.subtitle.endsWith(u"Link dùng khi bạn còn ở cùng mạng Wi-Fi.\n"_s));
            break;
        case Shows::cloudCode:
            EXPECT_EQ(content.link, cloudLink);
            EXPECT_EQ(content.subtitle,
                      u"Mở camera điện thoại quét mã để tải toàn bộ ảnh và clip sắc nét về máy."_s);
            break;
        case Shows::albumCode:
            EXPECT_EQ(content.link, RezarDoneLinks::albumShareLink(*model));
            // The line above compares two optionals, which would also be equal if both were empty.
            // This makes sure that there is a link at all.
            EXPECT_TRUE(content.link.has_value());
            EXPECT_EQ(content.subtitle, u"Xem và tải toàn bộ ảnh của sự kiện \"Tiệc cưới Minh Anh & Quốc Bảo\"."_s);
            break;
        case Shows::card:
            EXPECT_FALSE(content.link);
            EXPECT_TRUE(content.code.isNull());
            // The assertion ends the whole test when the card is absent, since the next lines
            // dereference it. The rows after it are then not run.
            ASSERT_TRUE(content.card);
            EXPECT_EQ(content.card->title, c.title);
            EXPECT_EQ(content.card->icon, c.icon);
            break;
        }
        // In the code rows the title belongs to the content itself, while in the card rows it was
        // read from the card. A code and a card must not appear together.
        if (c.shows != Shows::card) {
            EXPECT_FALSE(content.card);
            EXPECT_FALSE(content.code.isNull());
            EXPECT_EQ(content.title, c.title);
        }
    }
    // The Wi-Fi card names the gallery's live status.
    edit([](EventSettings &s) { s.localSharingEnabled = true; });
    // The last row left Internet chosen, so the session tab and Wi-Fi are selected again and the
    // gallery's base is removed to bring up the Wi-Fi card.
    model->doneDrawers().chooseQrTab(0);
    model->doneDrawers().chooseQrNetwork(false);
    sharing->localBase.reset();
    // The detail is the status set in the loop, then a space and the request to ask the staff, so
    // a change of status changes the card's text.
    EXPECT_EQ(RezarQRDrawer::content(*model).card->detail,
              u"Đang mở chia sẻ Wi-Fi… Nhờ nhân viên kiểm tra kết nối của booth."_s);
}

// A clip on the cloud gallery service never gets a link of its own: its card says so
// instead of promising an upload; on a self-hosted server the clip waits for its upload.
TEST_F(RezarQRDrawerBench, AClipWithoutACloudLinkIsNotShownAsWaiting)
{
    // The same clip is shown under different servers, and the server's address alone decides
    // between "no code for this clip" and "not uploaded yet". An empty detail means that the row
    // does not check it.
    struct Case {
        const char *name;
        QString server;
        bool local;
        QString title, detail;
    } cases[] = {
        {"gallery service", cloudGatewayBaseURL(), false, u"Clip này không có mã QR tải về"_s,
         u"Clip của bạn đã được lưu tại booth. Nhờ nhân viên gửi file nếu bạn cần bản mềm."_s},
        {"gallery service, Wi-Fi on, Internet chosen", cloudGatewayBaseURL(), true,
         u"Clip này không có mã QR tải về"_s,
         u"Clip của bạn đã được lưu tại booth. Chọn Wi-Fi tại booth để lấy clip ngay, hoặc nhờ nhân viên gửi file."_s},
        {"self-hosted server", u"https://anh.example.test"_s, false, u"Chưa tải ảnh lên được"_s, {}},
    };
    buildView();
    finish(CaptureMode::video);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        edit([&](EventSettings &s) {
            s.cloudEnabled = true;
            s.localSharingEnabled = c.local;
            s.cloudURL = c.server;
        });
        // The session tab, Internet and no running upload are set together, so that neither the
        // album, the Wi-Fi code nor the uploading card can take the place of the card under test.
        m->doneDrawers().chooseQrTab(0);
        m->doneDrawers().chooseQrNetwork(true);
        store->setUploadingSessionID(std::nullopt);
        const RezarQRDrawer::Content content = RezarQRDrawer::content(*m);
        ASSERT_TRUE(content.card);
        EXPECT_EQ(content.card->title, c.title);
        if (!c.detail.isEmpty()) {
            EXPECT_EQ(content.card->detail, c.detail);
        }
    }
    // The last row left a self-hosted server behind, so the event goes back to the gallery
    // service, with Wi-Fi off, before the drawer is opened for the screenshot.
    edit([](EventSettings &s) {
        s.localSharingEnabled = false;
        s.cloudURL = cloudGatewayBaseURL();
    });
    m->doneDrawers().open(RezarViewModel::DoneDrawer::qr);
    QCoreApplication::processEvents();
    shot(u"qr-drawer-clip-without-cloud-link"_s);
}

// The stored link is checked when the drawer's content is made, not when it is saved: share writes
// these texts as they are, and the drawer then behaves as if nothing had been uploaded.
TEST_F(RezarQRDrawerBench, OnlyShareableLinksBecomeCodesOrClipboardText)
{
    edit([](EventSettings &s) { s.cloudEnabled = true; });
    const SessionRecord record = finish(CaptureMode::photo, model.get());
    // The first two have a scheme other than a web address, the third has the right scheme but no
    // host, and the last has a space in its path.
    for (const QString &bad : {u"javascript:alert(1)"_s, u"file:///etc/passwd"_s, u"https://"_s,
                               u"https://album.example.test/s/a b"_s}) {
        SCOPED_TRACE(bad.toStdString());
        share(record.id, bad);
        const RezarQRDrawer::Content content = RezarQRDrawer::content(*model);
        EXPECT_FALSE(content.link);
        ASSERT_TRUE(content.card);
        EXPECT_EQ(content.card->title, u"Chưa tải ảnh lên được"_s);
    }
}

TEST_F(RezarQRDrawerBench, TheCopyButtonPutsTheWholeLinkOnTheClipboard)
{
    edit([](EventSettings &s) { s.cloudEnabled = true; });
    buildView();
    const SessionRecord record = finish(CaptureMode::photo);
    // The link is 629 characters long: 29 for the address up to /s/ and 600 letters x. If the
    // button copied a shortened label instead of the link itself, the comparison would fail.
    const QString longLink = u"https://album.example.test/s/"_s + QString(600, QLatin1Char('x'));
    // The link is stored before the drawer opens, so the drawer already finds it when it is built.
    share(record.id, longLink);
    m->doneDrawers().open(RezarViewModel::DoneDrawer::qr);
    QCoreApplication::processEvents();
    // The cast gives null when the open drawer's body is of another class, and the assertion below
    // stops the test before that pointer is used.
    auto *drawer = qobject_cast<RezarQRDrawer *>(doneScreen()->drawerBody());
    ASSERT_TRUE(drawer);
    EXPECT_EQ(drawer->shownLink(), longLink);
    EXPECT_EQ(drawer->copyButton()->toolTip(), u"Sao chép liên kết"_s);
    // Other text is put on the clipboard first, so the long link can only be there because of the
    // click.
    QGuiApplication::clipboard()->setText(u"cũ"_s);
    QTest::mouseClick(drawer->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longLink);
    // The receive-mode picker switches to the event album.
    drawer->receivePicker()->segments().at(1)->click();
    // The picker writes the tab into the model, and the drawer's link follows at once: no events
    // are processed between the click and these checks.
    EXPECT_EQ(m->doneDrawers().qrTab(), 1);
    EXPECT_EQ(drawer->shownLink(), RezarDoneLinks::albumShareLink(*m));
}

// This test follows the link all the way: from the event and the network choice, through the
// drawer's image and the painted widget, and back to text by a QR reader.
TEST_F(RezarQRDrawerBench, TheWiFiCodeReadsBackAsTheSessionsLink)
{
    edit([](EventSettings &s) {
        s.cloudEnabled = true;
        s.localSharingEnabled = true;
    });
    m = nullptr;
    buildView();
    finish(CaptureMode::photo);
    // Both ways of sharing are on, so this choice is what selects the Wi-Fi code, and it is also
    // why the connection picker has to be visible beside the instructions.
    m->doneDrawers().chooseQrNetwork(false);
    m->doneDrawers().open(RezarViewModel::DoneDrawer::qr);
    QCoreApplication::processEvents();
    auto *drawer = qobject_cast<RezarQRDrawer *>(doneScreen()->drawerBody());
    ASSERT_TRUE(drawer);
    EXPECT_TRUE(drawer->instructions()->isVisible());
    EXPECT_TRUE(drawer->connectionPicker()->isVisible());
    EXPECT_EQ(drawer->instructions()->headline(), u"Kết nối Wi-Fi: Booth-Guest"_s);
    // Stretched without smoothing: only the code's own black and white.
    const QImage code = drawer->shownCode();
    // The size is asserted first: a code of the wrong size would make the colour check below say
    // little about scaling.
    ASSERT_EQ(code.size(), QSize(RezarQRDrawer::codeSide, RezarQRDrawer::codeSide));
    // The mask drops the alpha byte, so pixels that differ only in opacity count as one colour.
    // Smooth scaling would add greys at the edges of the modules and push the set above two.
    QSet<QRgb> colours;
    for (int y = 0; y < code.height(); ++y)
        for (int x = 0; x < code.width(); ++x)
            colours.insert(code.pixel(x, y) & 0xFFFFFF);
    EXPECT_LE(colours.size(), 2);
    // As drawn on the screen.
    const QImage drawn = drawer->codeView()->grab().toImage();
    EXPECT_EQ(decodeQR(drawn), QStringList{localLink()});
    shot(u"qr-drawer-wifi-code"_s);
}

} // namespace
