// The Wi-Fi gallery's cards: what they show in each state, what they write, and how they
// look (PNG under <build>/screenshots/Sharing).

#include "SharingViews/LocalSharingViews.h"

#include "DesignSystem/StudioBoundEditors.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "support/Screenshot.h"
#include "TazuRezar/Sharing/SharingTestSupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>

using namespace SharingTest;

namespace {

// Reports a usable network once, from inside start(), and nothing after that. A test that edits
// the addresses therefore calls syncLocalSharing() itself to have the change noticed.
struct NoMonitor : NetworkPathMonitor {
    void start(std::function<void(std::optional<bool>)> update) override { update(true); }
    void cancel() override {}
};

// The members are destroyed in reverse order, so the coordinator goes before the store it points
// to, and both go before the address list and the folder.
class SharingCards : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<RezarStore>(dir.path() + QStringLiteral("/root"), false, false);
        SharingCoordinator::Options options;
        // The lambda reads the member at the time of the call, so a test can change the addresses
        // under a coordinator that already exists.
        options.addresses = [this] { return addresses; };
        options.makePathMonitor = [] { return std::make_unique<NoMonitor>(); };
        // With port 0 the system picks a free port, so the tests do not depend on a fixed one
        // being available. The number in use is read back from the store.
        options.port = 0;
        options.loopbackOnly = true;
        sharing = std::make_unique<SharingCoordinator>(store.get(), options);
        sharing->syncLocalSharing();
    }
    // Appends a session to the current event. The counter gives each one its own folder and
    // second: the first is /s1 at 1700000001, the next /s2 at 1700000002.
    SessionRecord addSession()
    {
        const QString folder = dir.path() + QStringLiteral("/s") + QString::number(++count);
        SessionRecord record(QUuid::createUuid(), store->currentEvent().id, CaptureMode::photo, folder,
                             writeFile(folder + QStringLiteral("/print.jpg"), pattern(50)), {}, Paper::postcard,
                             std::nullopt, std::nullopt, std::nullopt);
        record.createdAt = Timestamp::fromUnixSeconds(1.7e9 + count);
        // This is a copy: the store sees the new session only through setLibrary().
        Library library = store->library();
        library.sessions.append(record);
        store->setLibrary(library);
        return record;
    }
    // Gives the card a fixed width and the studio background, so its wrapping and its PNG do not
    // depend on the desktop's palette.
    void framed(QWidget *w, int width = 420)
    {
        w->setFixedWidth(width);
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, Theme::background());
        w->setPalette(p);
    }

    QTemporaryDir dir;
    // The order and the repeat matter: the picker test expects one entry for the two wlp2s0
    // addresses, entries sorted by name, and enp3s0 last here so that removeLast() takes it away.
    QList<LocalNetworkAddress> addresses{{QStringLiteral("wlp2s0"), QStringLiteral("192.168.1.20")},
                                         {QStringLiteral("wlp2s0"), QStringLiteral("192.168.1.21")},
                                         {QStringLiteral("enp3s0"), QStringLiteral("10.0.0.5")}};
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<SharingCoordinator> sharing;
    int count = 0;
};

} // namespace

TEST_F(SharingCards, SettingsCardOffShowsOnlyTheSwitchAndHints)
{
    LocalSharingSettingsCard card(store.get(), sharing.get());
    framed(&card);
    const QString path = Screenshot::save(&card, QStringLiteral("Sharing/settings-card-off"));
    EXPECT_FALSE(path.isEmpty());
    // The whole list is compared, so an extra text or another order fails as well.
    EXPECT_EQ(card.visibleTexts(),
              (QStringList{QStringLiteral("Nhận ảnh qua Wi-Fi"),
                           QStringLiteral("Điện thoại và máy kết nối cùng mạng Wi-Fi. Khách quét QR của lượt mình để tải "
                                          "ảnh, GIF hoặc video trực tiếp, kể cả khi mất Internet."),
                           QStringLiteral("Chưa bật nhận ảnh Wi-Fi. Bật công tắc để mở trang nhận ảnh và tạo QR cho khách.")}));
    // The card is not shown here, so isVisible() would be false for every child. isVisibleTo()
    // asks whether the field would appear once the card does.
    EXPECT_FALSE(card.wifiField()->isVisibleTo(&card));
    card.enabledSwitch()->click();
    EXPECT_TRUE(store->currentEvent().settings.localSharingEnabled);
    EXPECT_TRUE(card.wifiField()->isVisibleTo(&card));
}

TEST_F(SharingCards, SettingsCardOnWithPickerStatusAndPreview)
{
    Library library = store->library();
    library.events[0].settings.localSharingEnabled = true;
    library.events[0].settings.localWiFiName = QStringLiteral("Booth Wi-Fi");
    store->setLibrary(library);
    LocalSharingSettingsCard card(store.get(), sharing.get());
    framed(&card);
    QComboBox *picker = card.interfacePicker();
    // Four addresses' worth of choices shrink to three entries: the automatic one, then one for
    // each interface name. wlp2s0 is offered with its first address, .20, and not with .21.
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), u"Tự động chọn");
    EXPECT_EQ(picker->itemText(1), u"enp3s0 · 10.0.0.5");
    EXPECT_EQ(picker->itemText(2), u"wlp2s0 · 192.168.1.20");
    // Sharing is switched on in the library, but no sync has run since, so no port is open yet.
    EXPECT_EQ(card.statusSymbol(), u"wifi.exclamationmark");
    EXPECT_FALSE(card.previewButton()->isVisibleTo(&card));   // no session yet

    // Listening, with a session that has a link.
    addSession();
    store->save();
    sharing->syncLocalSharing();
    // The port opens asynchronously. The wait keeps the event loop running and ends as soon as the
    // store has a port.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->localSharingPort().has_value(); }, 5000));
    EXPECT_EQ(card.statusText(), u"Sẵn sàng nhận ảnh qua Wi-Fi");
    EXPECT_EQ(card.statusSymbol(), u"checkmark.circle.fill");
    EXPECT_TRUE(card.previewButton()->isVisibleTo(&card));
    QUrl opened;
    // Catches the link in place of the real opener, so it can be compared with the session's own.
    store->services().openURL = [&](const QUrl &url) { opened = url; };
    card.previewButton()->click();
    EXPECT_EQ(opened.toString(), sharing->localShareURL(store->sessions().first()));

    picker->setCurrentIndex(1);
    // Qt emits activated() for a choice made by the user and not for setCurrentIndex(), so the
    // test sends it by hand.
    Q_EMIT picker->activated(1);
    EXPECT_EQ(store->currentEvent().settings.localSharingInterface, u"enp3s0");
    EXPECT_TRUE(opened.toString().startsWith(QStringLiteral("http://")));
    // A chosen interface that disappears keeps its value and shows no choice.
    addresses.removeLast();
    // enp3s0 has just left the list. The setting must survive, so that the choice holds when the
    // interface returns, while the picker falls to -1, no selection.
    sharing->syncLocalSharing();
    EXPECT_EQ(store->currentEvent().settings.localSharingInterface, u"enp3s0");
    EXPECT_EQ(picker->currentIndex(), -1);
    addresses.append({QStringLiteral("enp3s0"), QStringLiteral("10.0.0.5")});
    sharing->syncLocalSharing();
    EXPECT_FALSE(Screenshot::save(&card, QStringLiteral("Sharing/settings-card-on")).isEmpty());
}

TEST_F(SharingCards, GuestInstructionsAndTheSessionCard)
{
    // A name of blanks counts as no name. Any other name is used as typed, spaces included, which
    // is why two spaces follow the colon in the next line.
    EXPECT_EQ(LocalDownloadInstructions::headlineFor(QStringLiteral("   ")), u"Kết nối cùng Wi-Fi với booth");
    EXPECT_EQ(LocalDownloadInstructions::headlineFor(QStringLiteral(" Tiệc ")), u"Kết nối Wi-Fi:  Tiệc ");
    // The tags in the name let the screenshot show whether they are drawn as typed or taken as
    // rich text.
    LocalDownloadInstructions instructions(QStringLiteral("Tiệc <b>cưới</b>"));
    framed(&instructions, 360);
    EXPECT_FALSE(Screenshot::save(&instructions, QStringLiteral("Sharing/download-instructions")).isEmpty());

    const SessionRecord record = addSession();
    LocalSessionShareCard hidden(store.get(), sharing.get(), record);
    EXPECT_FALSE(hidden.isVisibleTo(nullptr) && hidden.shownLink());

    Library library = store->library();
    library.events[0].settings.localSharingEnabled = true;
    library.events[0].settings.localWiFiName = QStringLiteral("Booth Wi-Fi");
    store->setLibrary(library);
    store->save();
    LocalSessionShareCard card(store.get(), sharing.get(), record);
    framed(&card, 360);
    EXPECT_FALSE(card.shownLink());   // not listening yet: the status instead
    // The card made before the port opened must pick up the link by itself; it is not built again.
    sharing->syncLocalSharing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->localSharingPort().has_value(); }, 5000));
    ASSERT_TRUE(card.shownLink());
    EXPECT_EQ(card.shownLink(), sharing->localShareURL(record));
    // The copy button is not looked up by name: each StyledButton in the card is clicked, and the
    // clipboard must then hold the link.
    for (StyledButton *button : card.findChildren<StyledButton *>())
        button->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *card.shownLink());
    EXPECT_FALSE(Screenshot::save(&card, QStringLiteral("Sharing/session-share-card")).isEmpty());
}

// The check mark promises that guests reach the gallery: it needs the open port and an
// address for the links. A port another program holds is told in the booth's words.
TEST_F(SharingCards, SettingsCardMarksOnlyAReachableGallery)
{
    // Stays open to the end of the test, so its port remains taken for the last two cases.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const quint16 taken = holder.serverPort();
    const QString inUse = QStringLiteral("Chưa mở được chia sẻ Wi-Fi: cổng ") + QString::number(taken)
                          + QStringLiteral(" đang được một chương trình khác trên máy này dùng. Đóng chương trình đó, "
                                           "booth sẽ tự thử lại sau ít giây.");
    const QList<LocalNetworkAddress> someAddresses = addresses;
    struct Case {
        const char *name;
        bool network;
        bool portTaken;
        QString status;
        bool ready;
    };
    // The last row fixes the precedence: with the port taken and no address either, the card tells
    // of the port.
    const Case cases[] = {
        {"listening with an address", true, false, QStringLiteral("Sẵn sàng nhận ảnh qua Wi-Fi"), true},
        {"listening without an address", false, false,
         QStringLiteral("Chưa có mạng Wi-Fi hoặc mạng dây nội bộ phù hợp."), false},
        {"port taken, with an address", true, true, inUse, false},
        {"port taken, without an address", false, true, inUse, false},
    };
    Library library = store->library();
    library.events[0].settings.localSharingEnabled = true;
    store->setLibrary(library);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        addresses = c.network ? someAddresses : QList<LocalNetworkAddress>{};
        // The old coordinator goes first, so two of them never work on the same store.
        sharing.reset();
        SharingCoordinator::Options options;
        options.addresses = [this] { return addresses; };
        options.makePathMonitor = [] { return std::make_unique<NoMonitor>(); };
        options.port = c.portTaken ? taken : 0;
        options.loopbackOnly = true;
        sharing = std::make_unique<SharingCoordinator>(store.get(), options);
        // Clears the previous round's outcome. A port or error left over would end the wait below
        // before this round's sync had answered.
        store->setLocalSharingPort(std::nullopt);
        store->setLocalSharingError(std::nullopt);
        LocalSharingSettingsCard card(store.get(), sharing.get());
        framed(&card);
        sharing->syncLocalSharing();
        ASSERT_TRUE(QTest::qWaitFor([&] { return store->localSharingPort() || store->localSharingError(); }, 5000));
        // Compared as std::string, which GoogleTest prints as readable text when the check fails.
        EXPECT_EQ(card.statusText().toStdString(), c.status.toStdString());
        EXPECT_EQ(sharing->localSharingReady(), c.ready);
        EXPECT_EQ(card.statusSymbol(), c.ready ? u"checkmark.circle.fill" : u"wifi.exclamationmark");
        EXPECT_EQ(card.statusColor().name(), (c.ready ? Theme::green() : Theme::muted()).name());
        // Makes a file name of the case: "port taken, with an address" becomes
        // port-taken-with-an-address.
        const QString name = QString::fromLatin1(c.name).replace(u' ', u'-').remove(u',');
        EXPECT_FALSE(Screenshot::save(&card, QStringLiteral("Sharing/settings-card-") + name).isEmpty());
    }
}

// The name field keeps the focus and the cursor while the operator types, and shows the
// value of another event opened under it before the next keystroke.
TEST_F(SharingCards, SettingsCardNameFieldFollowsTheOpenEvent)
{
    Library library = store->library();
    library.events[0].settings.localSharingEnabled = true;
    RezarEvent second(QStringLiteral("Hai"));
    second.settings.localSharingEnabled = true;
    second.settings.localWiFiName = QStringLiteral("Sảnh B");
    library.events.append(second);
    store->setLibrary(library);
    LocalSharingSettingsCard card(store.get(), sharing.get());
    framed(&card);
    card.show();
    // A widget has the keyboard focus only in the active window, so the card is shown and
    // activated before setFocus().
    QApplication::setActiveWindow(&card);
    StudioBoundTextField *field = card.wifiField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("bo"));
    EXPECT_EQ(store->currentEvent().settings.localWiFiName, u"bo");
    EXPECT_EQ(field->cursorPosition(), 2);
    // The same pointer as before typing: a card that rebuilt its field at each change of the store
    // would drop the focus.
    EXPECT_EQ(card.wifiField(), field);

    library = store->library();
    library.selectedEventID = second.id;
    // The field has the focus and still holds "bo". If it kept that text, the next keystroke would
    // write "bo2" into the second event.
    store->setLibrary(library);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), u"Sảnh B");
    QTest::keyClicks(field, QStringLiteral("2"));
    EXPECT_EQ(store->library().events[1].settings.localWiFiName, u"Sảnh B2");
    EXPECT_EQ(store->library().events[0].settings.localWiFiName, u"bo");
}
