// The done screen's link rules and printed sheets against a real store.

#include "GuestFlow/RezarDoneLinks.h"

#include "RezarTestSupport.h"

namespace {

using RezarTest::Bench;
using namespace RezarDoneLinks;

TEST(RezarDoneLinks, OnlyAbsoluteWebLinksWithAHostAreShareable)
{
    struct Case {
        QString link;
        bool shareable;
    };
    const QList<Case> cases = {
        {QStringLiteral("https://album.example.test/s/abc"), true},
        {QStringLiteral("http://192.168.1.20:8080/s/abc"), true},
        {QStringLiteral("HTTPS://Example.test"), true},
        {QStringLiteral(""), false},
        {QStringLiteral("album.example.test/s/abc"), false},
        {QStringLiteral("ftp://example.test/file"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("https:///no-host"), false},
        {QStringLiteral("https://example.test/a b"), false},
        {QStringLiteral("https://example.test/a\tb"), false},
        {QStringLiteral("https://example.test/\u0007"), false},
        {QStringLiteral("https://example.test/") + QString(2048 - 21, QLatin1Char('a')), true},
        {QStringLiteral("https://example.test/") + QString(2048 - 20, QLatin1Char('a')), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isShareableLink(c.link), c.shareable) << c.link.left(60).toStdString();
    EXPECT_EQ(shareable(QStringLiteral("  https://example.test/x \n")), QStringLiteral("https://example.test/x"));
    EXPECT_EQ(shareable(QStringLiteral("   ")), std::nullopt);
}

class RezarDoneLinksBench : public Bench {
protected:
    SessionRecord finished(std::optional<QString> shareURL, qint64 printJobs = 0)
    {
        SessionRecord record(model->session().sessionID(), store->currentEvent().id, CaptureMode::photo,
                             store->sessionDirectory(model->session().sessionID()), QString(), {}, Paper::postcard,
                             std::nullopt, std::nullopt, std::nullopt);
        record.shareURL = std::move(shareURL);
        record.printJobs = printJobs;
        return record;
    }
};

TEST_F(RezarDoneLinksBench, PrintedSheetsAndTheSessionLinkPreferTheLibrarysCopy)
{
    EXPECT_EQ(printedSheets(*model), 0);
    edit([](EventSettings &s) { s.cloudEnabled = true; });

    // Only the guest screen's own record: its values.
    model->session().setResult(finished(QStringLiteral(" https://album.example.test/s/own "), 1));
    EXPECT_EQ(printedSheets(*model), 1);
    EXPECT_EQ(sessionShareLink(*model), QStringLiteral("https://album.example.test/s/own"));

    // The library's copy wins once it exists, for both values.
    SessionRecord stored = finished(QStringLiteral("https://album.example.test/s/stored"), 3);
    store->addSession(stored);
    EXPECT_EQ(printedSheets(*model), 3);
    EXPECT_EQ(sessionShareLink(*model), QStringLiteral("https://album.example.test/s/stored"));

    // A stored copy without a link falls back to the record; a blank stored link does not.
    Library library = store->library();
    library.sessions.last().shareURL.reset();
    store->setLibrary(library);
    EXPECT_EQ(sessionShareLink(*model), QStringLiteral("https://album.example.test/s/own"));
    library.sessions.last().shareURL = QStringLiteral("  ");
    store->setLibrary(library);
    EXPECT_EQ(sessionShareLink(*model), std::nullopt);

    // No cloud album: no session link at all.
    edit([](EventSettings &s) { s.cloudEnabled = false; });
    library = store->library();
    library.sessions.last().shareURL = QStringLiteral("https://album.example.test/s/stored");
    store->setLibrary(library);
    EXPECT_EQ(sessionShareLink(*model), std::nullopt);
}

TEST_F(RezarDoneLinksBench, QRModeAndLinkFollowTheTabTheConnectionAndTheEvent)
{
    const QString token(64, QLatin1Char('a'));
    SessionRecord record = finished(QStringLiteral("https://album.example.test/s/cloud"));
    record.localShareToken = token;
    model->session().setResult(record);
    sharing->localBase = QStringLiteral("http://192.168.1.20:8080");
    const QString local = QStringLiteral("http://192.168.1.20:8080/s/") + token;

    struct Case {
        bool cloud;
        bool localSharing;
        bool internet;
        int tab;
        bool usesLocal;
        std::optional<QString> link;   // "album" stands for the event album's link
    };
    const QList<Case> cases = {
        {true, true, false, 0, true, local},
        {true, true, true, 0, false, QStringLiteral("https://album.example.test/s/cloud")},
        {false, true, true, 0, true, local},   // Internet asked, no cloud album: Wi-Fi
        {true, false, false, 0, false, QStringLiteral("https://album.example.test/s/cloud")},
        {true, true, false, 1, false, QStringLiteral("album")},
        {false, false, false, 0, false, std::nullopt},
        {false, true, false, 1, true, local},   // the album tab needs the cloud album
    };
    for (const Case &c : cases) {
        edit([&](EventSettings &s) {
            s.cloudEnabled = c.cloud;
            s.localSharingEnabled = c.localSharing;
            s.cloudAlbumURL = QStringLiteral("https://album.example.test/e/party");
        });
        model->doneDrawers().chooseQrNetwork(c.internet);
        model->doneDrawers().chooseQrTab(c.tab);
        const std::optional<QString> expected =
            c.link == QStringLiteral("album") ? albumShareLink(*model) : c.link;
        EXPECT_EQ(currentQRUsesLocal(*model), c.usesLocal) << c.cloud << c.localSharing << c.internet << c.tab;
        EXPECT_EQ(currentQRLink(*model), expected) << c.cloud << c.localSharing << c.internet << c.tab;
    }
    edit([](EventSettings &s) { s.cloudEnabled = true; });
    EXPECT_TRUE(albumShareLink(*model).has_value());

    // A Wi-Fi gallery that gives no link leaves the QR empty rather than falling back.
    edit([](EventSettings &s) { s.localSharingEnabled = true; });
    model->doneDrawers().chooseQrTab(0);
    model->doneDrawers().chooseQrNetwork(false);
    sharing->localBase.reset();
    EXPECT_EQ(currentQRLink(*model), std::nullopt);
}

} // namespace
