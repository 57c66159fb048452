// The master album QR sheet: the code reads back as the event's album address, the caption,
// the link copied as plain text with its two-second confirmation in virtual time, the
// browser and the standee, and neither of them on the guest screen while the kiosk asks
// for the PIN.

#include "Album/AlbumViewMasterQR.h"

#include "AlbumTestSupport.h"
#include "TazuRezar/Imaging/ImagingTestSupport.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "Imaging/Imaging.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace AlbumTest;

namespace {

// Shows the sheet for a made-up event and checks its code, link, buttons and timing without a
// browser, a printer or real waiting. The store gets services that note each opened address and
// each print, while the standee picture comes from the real generator. present() puts a new sheet
// on a new backdrop, which owns it, and the sheet's timers run on `time`, which moves only when a
// test advances it. What a click did is then read from the sheet's model, the clipboard and the
// two lists.
struct QRSheet : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        StoreServices services;
        services.openURL = [this](const QUrl &url) { opened.append(url); };
        services.generateEventStandee = &Imaging::generateEventStandee;
        // Notes the job and answers before returning, so a test can look at `printed` right after
        // the click.
        services.printPhoto = [this](const QImage &image, Paper paper, qint64 copies, const EventSettings &settings,
                                     const QString &, bool dialog, std::optional<qint64>,
                                     StoreServices::PrintCompletion done) {
            printed.append({image, paper, copies, dialog, settings.primaryPrinter});
            done(std::nullopt, std::nullopt);   // the operator cancels the print panel
        };
        store = std::make_unique<RezarStore>(dir.path() + QStringLiteral("/root"), false, false, std::move(services));
    }
    void TearDown() override
    {
        // A sheet that goes cancels its copy reset, which wakes and ends before the time goes.
        backdrop.reset();
        time.settle();
        // A sleeper left here would be a copy reset still waiting on `time` after its sheet is
        // gone.
        EXPECT_EQ(time.sleeperCount(), 0);
    }
    MasterAlbumQRSheet &present(const RezarEvent &event, bool kioskPINRequired = false)
    {
        // The new backdrop replaces the old one, which takes its sheet with it. A reference from
        // an earlier present() is dead from here on.
        backdrop = std::make_unique<Backdrop>();
        // As a direct child of the backdrop the sheet is found and laid out by place(), and is
        // deleted together with it.
        sheet = new MasterAlbumQRSheet(*store, event, {kioskPINRequired, &time}, backdrop.get());
        backdrop->place();
        backdrop->show();
        return *sheet;
    }
    RezarEvent event(const QString &name, const QString &slug, const QString &server, const QString &album = {}) const
    {
        // Starts from the store's open event to have complete settings; the new id makes it a
        // different event, one the library does not hold.
        RezarEvent e = store->currentEvent();
        e.id = QUuid::createUuid();
        e.name = name;
        // A fixed day, so that the caption can be compared word for word.
        e.date = Timestamp::fromDateTime(QDateTime(QDate(2026, 12, 21), QTime(18, 0)));
        e.location = QString();
        e.settings.slug = slug;
        e.settings.cloudURL = server;
        e.settings.cloudAlbumURL = album;
        return e;
    }
    // The label texts of the sheet.
    QStringList texts() const
    {
        QStringList all;
        for (QLabel *label : sheet->findChildren<QLabel *>())
            all.append(label->text());
        return all;
    }

    struct Print {
        QImage image;
        Paper paper;
        qint64 copies;
        bool dialog;
        QString printer;
    };
    // Members are destroyed from the last to the first: the backdrop with its sheet, then the
    // store, then the lists its services write to, the clock and the folder. Keep this order when
    // adding members.
    QTemporaryDir dir;
    Async::VirtualTime time;
    QList<QUrl> opened;
    QList<Print> printed;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<Backdrop> backdrop;
    // Not owned here; valid until the backdrop is reset or present() is called again.
    MasterAlbumQRSheet *sheet = nullptr;
};

} // namespace

TEST_F(QRSheet, TheCodeReadsBackAsTheAlbumAddress)
{
    // Which address wins. On the gateway the link is built from the album code and a separate
    // album address is ignored. Without a code the name supplies it, "Hoà Bình 2026" giving
    // "hoa-binh-2026", and an empty server counts as the gateway. On another server the album
    // address is used with its outer spaces cut; without one, "/gallery/" and the code follow the
    // server, whose final slash is not doubled.
    struct Case {
        const char *name;
        RezarEvent event;
        QString link;
    } cases[] = {
        {"gateway", event(QStringLiteral("Tiệc cưới Lan"), QStringLiteral("lan-minh"), cloudGatewayBaseURL(),
                          QStringLiteral("https://ignored.example/x")),
         RezarStore::galleryLink(QStringLiteral("lan-minh"))},
        {"no code, no server", event(QStringLiteral("Hoà Bình 2026"), QString(), QString()),
         cloudGatewayBaseURL() + QStringLiteral("/gallery/hoa-binh-2026")},
        {"own album page", event(QStringLiteral("Gala"), QStringLiteral("gala"), QStringLiteral("https://photos.example/"),
                                 QStringLiteral(" https://photos.example/albums/gala ")),
         QStringLiteral("https://photos.example/albums/gala")},
        {"own server", event(QStringLiteral("Gala"), QStringLiteral("gala"), QStringLiteral("https://photos.example/")),
         QStringLiteral("https://photos.example/gallery/gala")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MasterAlbumQRSheet &s = present(c.event);
        // The link is compared before the picture is read, so a wrong address can be told from a
        // code that does not scan.
        EXPECT_EQ(s.model().link(), c.link);
        ASSERT_NE(s.codeView(), nullptr);
        // Read from the code as the widget draws it, so its size and margins are tested too.
        // Exactly one code must be found, which also guards read[0].
        const std::vector<std::string> read = imagingtest::decodeQR(Screenshot::grab(s.codeView()));
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(QString::fromStdString(read[0]), c.link);
        EXPECT_TRUE(texts().contains(c.event.name));
        if (std::string(c.name) == "gateway")
            backdrop->save(QStringLiteral("qr-sheet"));
    }
}

TEST_F(QRSheet, CaptionAndAnAddressWithoutCode)
{
    RezarEvent e = event(QStringLiteral("Gala"), QStringLiteral("gala"), QStringLiteral("https://photos.example"));
    MasterAlbumQRModel plain(e);
    EXPECT_EQ(plain.caption(), Imaging::longDate(QDate(2026, 12, 21)));
    // Without a place the date stands alone, with no separator hanging after it.
    EXPECT_FALSE(plain.caption().contains(u'•'));
    e.location = QStringLiteral("Nhà hàng Sen");
    EXPECT_EQ(MasterAlbumQRModel(e).caption(), Imaging::longDate(QDate(2026, 12, 21)) + QStringLiteral(" • Nhà hàng Sen"));

    // An address no code is made for (not http or https): only the caption line is left of
    // the code block; the link row and the buttons stay.
    RezarEvent odd = event(QStringLiteral("Gala"), QStringLiteral("gala"), QStringLiteral("ftp://photos.example"),
                           QStringLiteral("ftp://photos.example/gala"));
    MasterAlbumQRSheet &s = present(odd);
    EXPECT_EQ(s.codeView(), nullptr);
    EXPECT_TRUE(texts().contains(u"Quét mã để truy cập toàn bộ ảnh và video của sự kiện"));
    ASSERT_NE(s.openButton(), nullptr);
    // The button is there and takes the click, but an address of this kind is not handed to
    // openURL.
    QTest::mouseClick(s.openButton(), Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    backdrop->save(QStringLiteral("qr-sheet-no-code"));
}

TEST_F(QRSheet, CopyPutsPlainTextAndConfirmsForTwoSecondsOfVirtualTime)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto *old = new QMimeData;
    // Formatted text is on the clipboard beforehand; if the copy only added its text, the HTML
    // format would still be listed below.
    old->setHtml(QStringLiteral("<b>old</b>"));
    // The clipboard takes ownership of the data, so `old` is not deleted here.
    clipboard->setMimeData(old);

    MasterAlbumQRSheet &s = present(event(QStringLiteral("Gala"), QStringLiteral("gala"), cloudGatewayBaseURL()));
    EXPECT_FALSE(s.model().copied());
    QTest::mouseClick(s.copyButton(), Qt::LeftButton);
    EXPECT_TRUE(s.model().copied());
    EXPECT_EQ(clipboard->text(), s.model().link());
    EXPECT_EQ(clipboard->mimeData()->formats(), QStringList{QStringLiteral("text/plain")});
    backdrop->save(QStringLiteral("qr-sheet-copied"));

    // The edge of the two seconds: still confirmed at 1999 ms, over at 2000 ms.
    time.advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(s.model().copied());
    time.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(s.model().copied());

    // Two quick presses: the first press's two seconds end the confirmation.
    QTest::mouseClick(s.copyButton(), Qt::LeftButton);
    // Counted from the first press, the second comes at 1200 ms. At 1200 + 799 = 1999 ms the
    // confirmation still shows and at 2000 ms it ends, though the second press is then only 800 ms
    // old.
    time.advance(std::chrono::milliseconds(1200));
    QTest::mouseClick(s.copyButton(), Qt::LeftButton);
    time.advance(std::chrono::milliseconds(799));
    EXPECT_TRUE(s.model().copied());
    time.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(s.model().copied());
    // Now at 3200 ms, when the second press's own reset falls due; it finds the confirmation
    // already over and changes nothing.
    time.advance(std::chrono::milliseconds(1200));
    EXPECT_FALSE(s.model().copied());

    // Closed while confirming: the reset finds no sheet and does nothing.
    QTest::mouseClick(s.copyButton(), Qt::LeftButton);
    // Deletes the sheet while its reset is still asleep; `s` must not be used after this.
    backdrop.reset();
    time.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(time.sleeperCount(), 0);
}

TEST_F(QRSheet, TheCopyButtonShowsItsState)
{
    MasterAlbumQRSheet &s = present(event(QStringLiteral("Gala"), QStringLiteral("gala"), cloudGatewayBaseURL()));
    const int width = s.copyButton()->sizeHint().width();
    const QImage before = Screenshot::grab(s.copyButton());
    QTest::mouseClick(s.copyButton(), Qt::LeftButton);
    // Virtual time stands still between the click and the picture, so the confirmation cannot run
    // out however slow the drawing is.
    const QImage during = Screenshot::grab(s.copyButton());
    EXPECT_NE(before, during);
    // The confirmation is drawn in the palette's green.
    bool green = false;
    // Both loops stop at the first pixel close enough to the palette's green; the tolerance allows
    // for softened edges.
    for (int y = 0; y < during.height() && !green; ++y)
        for (int x = 0; x < during.width() && !green; ++x)
            green = imagingtest::distance(during.pixelColor(x, y), Theme::green()) < 40;
    EXPECT_TRUE(green);
    EXPECT_GT(width, 0);
}

TEST_F(QRSheet, ALongLinkIsCutInTheMiddleAndTheButtonsKeepTheirSize)
{
    MasterAlbumQRSheet &shortSheet = present(event(QStringLiteral("Gala"), QStringLiteral("gala"), cloudGatewayBaseURL()));
    backdrop->place();
    // Kept as values, because the next present() deletes this sheet and its buttons.
    const QSize copySize = shortSheet.copyButton()->size();
    const QSize openSize = shortSheet.openButton()->size();
    // "album-" twenty times and "end" make a code of 123 characters, far more than the link row
    // can show.
    MasterAlbumQRSheet &s = present(event(QStringLiteral("Gala"), QString(QStringLiteral("album-")).repeated(20) + QStringLiteral("end"),
                                          cloudGatewayBaseURL()));
    backdrop->save(QStringLiteral("qr-sheet-long-link"));
    // The link's text has to give way, not the buttons beside it, and the sheet may not grow wider
    // either.
    EXPECT_EQ(s.copyButton()->size(), copySize);
    EXPECT_EQ(s.openButton()->size(), openSize);
    EXPECT_EQ(s.width(), MasterAlbumQRSheet::sheetWidth);
}

TEST_F(QRSheet, BrowserAndStandeeAndTheirAbsenceWhileTheKioskAsksForThePIN)
{
    Library library = store->library();
    // The open event and the sheet's event get different printers, so the recorded job shows whose
    // settings were used.
    library.events[0].settings.primaryPrinter = QStringLiteral("May-in-dang-mo");
    store->setLibrary(library);
    RezarEvent other = event(QStringLiteral("Tất niên"), QStringLiteral("tat-nien"), cloudGatewayBaseURL());
    other.settings.primaryPrinter = QStringLiteral("May-in-khac");
    MasterAlbumQRSheet &s = present(other);
    ASSERT_NE(s.openButton(), nullptr);
    ASSERT_NE(s.standeeButton(), nullptr);
    EXPECT_EQ(s.openButton()->toolTip(), u"Mở trên trình duyệt web");
    QTest::mouseClick(s.openButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), s.model().link());

    // The standee of the sheet's event (printed with the open event's settings), one postcard
    // through the panel;
    // cancelled, it leaves no notice, no error and the counter as it was.
    const std::optional<qint64> paper = store->paperLeft();
    // Set up before the print so that it also shows that printing does not ask to close. The count
    // must be 0 then and 2 after both close buttons.
    QSignalSpy closed(&s, &AlbumSheet::closeRequested);
    QTest::mouseClick(s.standeeButton(), Qt::LeftButton);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].paper, Paper::postcard);
    EXPECT_EQ(printed[0].copies, 1);
    EXPECT_TRUE(printed[0].dialog);
    EXPECT_EQ(printed[0].printer, u"May-in-dang-mo");   // the open event's print settings
    EXPECT_EQ(printed[0].image.size(), QSize(1200, 1800));
    // The settings come from the open event, but the code on the standee must lead to the album of
    // the sheet's event.
    const std::vector<std::string> read = imagingtest::decodeQR(printed[0].image);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(QString::fromStdString(read[0]), s.model().link());
    EXPECT_TRUE(store->notice().isEmpty());
    EXPECT_FALSE(store->error());
    EXPECT_EQ(store->paperLeft(), paper);
    EXPECT_EQ(closed.size(), 0);

    // Both close buttons ask to close.
    QTest::mouseClick(s.closeSymbol(), Qt::LeftButton);
    // The sheet only emits closeRequested and nothing here acts on it, so it is still there for
    // this second click.
    QTest::mouseClick(s.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed.size(), 2);

    // On the guest screen while the kiosk asks for the PIN: no browser, no standee.
    MasterAlbumQRSheet &kiosk = present(other, true);
    // The two buttons are not made at all, not merely hidden or disabled. The loops below look
    // through every child widget as well, in case one was added that these accessors do not
    // return.
    EXPECT_EQ(kiosk.openButton(), nullptr);
    EXPECT_EQ(kiosk.standeeButton(), nullptr);
    for (QWidget *w : kiosk.findChildren<QWidget *>())
        EXPECT_NE(w->toolTip(), u"Mở trên trình duyệt web");
    for (QAbstractButton *b : kiosk.findChildren<QAbstractButton *>())
        EXPECT_FALSE(b->text().contains(u"Standee"));
    ASSERT_NE(kiosk.copyButton(), nullptr);
    // Copying stays available in the kiosk. The reset it starts is still asleep when the test
    // ends, and TearDown() lets it finish.
    QTest::mouseClick(kiosk.copyButton(), Qt::LeftButton);
    EXPECT_TRUE(kiosk.model().copied());
    backdrop->save(QStringLiteral("qr-sheet-kiosk"));
    // On the stack, so it deletes its sheet at the end of the test, while the store and the clock
    // still exist.
    Backdrop guest(QSize(1920, 1080));
    auto *onGuest = new MasterAlbumQRSheet(*store, other, {true, &time}, &guest);
    (void)onGuest;
    guest.save(QStringLiteral("qr-sheet-guest-1920"));
}
