// The guest screen's printing and sharing on the real subsystems: a job on a file queue of
// the private cupsd, and the cloud album of the local gateway through the sharing
// coordinator, with a share stopped while its upload is under way.

#include "App/AppGuestServices.h"

#include "Printing/PrintingServices.h"
#include "Sharing/SharingCoordinator.h"
#include "Store/Secrets.h"
#include "support/ProcessSecrets.h"

#include "LocalGateway.h"
#include "TazuRezar/Printing/PrivateCups.h"
#include "support/AwaitTask.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What a task threw ("" when it ended normally, "cancelled" for Async::Cancelled).
template<class T>
QCoro::Task<void> outcomeOf(QCoro::Task<T> task, QString &outcome, bool &done)
{
    // Both references are written after the caller has gone on, so the two variables must live
    // until the task ends. A QCoro task starts at once and runs on when its handle is dropped,
    // which lets the tests ignore the returned task and poll the flag.
    try {
        co_await std::move(task);
        // Clears the text of an earlier run, since a test may pass the same string to several
        // calls.
        outcome = QString();
    } catch (const Async::Cancelled &) {
        outcome = QStringLiteral("cancelled");
    } catch (const std::exception &e) {
        outcome = QString::fromUtf8(e.what());
    }
    // Set last, after normal end, cancellation and failure alike, so whoever sees the flag can
    // already read the final outcome.
    done = true;
}

// Sends one photo through the print system to a queue that writes to a file, then asks for more
// copies than there are sheets to see the refusal.
TEST(GuestPrinting, AJobReachesTheFileQueue)
{
    REQUIRE_PRIVATE_CUPS();
    PrivateCups::Queue queue(QStringLiteral("Guest"), PrivateCups::gutenprintPPD(QStringLiteral("dsrx1")));
    PrintingSystem system;
    GuestPrinting printing(system);
    QTemporaryDir root;
    EventSettings s;
    // The printer name comes from the queue itself, so the plan, the job lookup and the output
    // file below all speak of the same queue.
    s.primaryPrinter = queue.name();
    s.useSystemPrintConfig = false;
    s.maxCopies = 4;
    EXPECT_EQ(printing.primaryPrinter(s), queue.name());

    QImage image(1200, 1800, QImage::Format_RGB32);
    image.fill(QColor(0xB6, 0x4C, 0x2F));
    // Two copies with 5 sheets left are within the count, so a plan comes back. The same call
    // further down, with 3 copies and 2 sheets, is refused.
    const std::optional<PrintPlan> plan =
        awaitTask(printing.printPhoto(image, Paper::postcard, 2, s, root.path(), false, std::optional<qint64>(5)));
    ASSERT_TRUE(plan);
    EXPECT_EQ(*plan, PrintPlan(queue.name(), 2, 1, 2));
    EXPECT_EQ(printing.offlinePrinterName(Paper::postcard, s), std::nullopt);
    // CUPS works on the job after the print call has returned. The test therefore waits for that
    // job to end before it measures the output file, which could still be empty.
    const int id = PrivateCups::lastJobID(queue.name());
    ASSERT_GT(id, 0);
    ASSERT_TRUE(PrivateCups::waitForJobEnd(id));
    EXPECT_GT(QFileInfo(queue.output()).size(), 0);

    // Refusals come back as the print service's sentences.
    QString outcome;
    bool done = false;
    // The call is expected to throw, so it goes through outcomeOf, which turns the exception into
    // text that can be compared.
    outcomeOf(printing.printPhoto(image, Paper::postcard, 3, s, root.path(), false, std::optional<qint64>(2)), outcome,
              done);
    ASSERT_TRUE(waitUntil([&] { return done; }, 15000));
    // The message takes the sheets left first and the sheets asked for second: 2 and 3 here.
    EXPECT_EQ(outcome, PrintMessages::sheetsLeft(2, 3));
}

// Builds a signed-in store with a linked album, and a sharing coordinator that talks to a gateway
// inside the test. Each test then files a session and shares it, reading the result both from the
// stored record and from what the gateway received.
class GuestSharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(gateway.listen());
        // The gateway address is a process-wide setting. The old value is kept before it is
        // replaced, so that TearDown can put it back for the tests that follow.
        previousBase = cloudGatewayBaseURL();
        ASSERT_TRUE(setCloudGatewayBaseURL(gateway.baseURL()));
        gateway.addAccount(QStringLiteral("a@tazu.vn"), QStringLiteral("pw"));
        gateway.setMaximumBodyBytes(64 * 1024 * 1024);
        // The backend is in place before the store and the coordinator are built, so neither of
        // them can reach for another one first.
        Secrets::setBackend(std::make_unique<ProcessSecrets>());
        store = std::make_unique<RezarStore>(dir.path() + QStringLiteral("/root"), false, false);
        SharingCoordinator::Options options;
        // A fixed address in place of the machine's real interfaces; the Wi-Fi link test expects
        // it in its links.
        options.addresses = [] { return QList<LocalNetworkAddress>{{QStringLiteral("wlan0"), QStringLiteral("192.168.1.20")}}; };
        // Port 0 lets the system pick a free port, so runs side by side do not collide. The port
        // really taken is read back from the store.
        options.port = 0;
        options.loopbackOnly = true;
        options.client = &client;
        coordinator = std::make_unique<SharingCoordinator>(store.get(), options);
        sharing = std::make_unique<GuestSharing>(*coordinator);
        // Signed in, an album whose event is already linked.
        QDir().mkpath(store->root());
        // Writes a token issued by the gateway straight into the session file, which signs the
        // store in without going through the sign-in flow.
        QFile session(store->root() + QStringLiteral("/nuvo-session"));
        ASSERT_TRUE(session.open(QIODevice::WriteOnly));
        session.write(gateway.issueToken(QStringLiteral("a@tazu.vn")).toUtf8());
        // Closing flushes the token to disk; until then a reader could find the file empty.
        session.close();
        // The library is edited as a copy and takes effect only through setLibrary below.
        Library library = store->library();
        EventSettings &s = library.events[store->eventIndex()].settings;
        s.cloudEnabled = true;
        s.cloudURL = cloudGatewayBaseURL();
        // The same slug appears in uploadPath() and in the links the tests expect, so the three
        // have to change together.
        s.slug = QStringLiteral("demo-event");
        s.eventToken = QStringLiteral("known");
        store->setLibrary(library);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of building: the sharing object was built on the
        // coordinator, and the coordinator on a plain pointer to the store. The secrets backend
        // and the gateway address go back last, when nothing here uses them any more.
        sharing.reset();
        coordinator.reset();
        store.reset();
        Secrets::setBackend(nullptr);
        setCloudGatewayBaseURL(previousBase);
    }

    // A finished session in the library, queued for upload as the store files it.
    SessionRecord addSession()
    {
        const QUuid id = QUuid::createUuid();
        const QString folder = store->sessionDirectory(id);
        // A real JPEG is written, so there is a print file on disk for the upload to send.
        QImage print(600, 900, QImage::Format_RGB32);
        print.fill(Qt::darkCyan);
        print.save(folder + QStringLiteral("/print.jpg"), "JPEG");
        SessionRecord record(id, store->currentEvent().id, CaptureMode::photo, folder, folder + QStringLiteral("/print.jpg"),
                             {}, Paper::postcard, std::nullopt, std::nullopt, std::nullopt);
        store->addSession(record);
        // Read back from the store instead of returning the local record, so the caller sees the
        // record as filed, with its upload mark.
        return stored(id);
    }
    // Gives a fresh copy at each call, so a test must call it again to see what an upload changed.
    // An unknown id gives an empty record.
    SessionRecord stored(const QUuid &id) const
    {
        for (const SessionRecord &r : store->library().sessions)
            if (r.id == id)
                return r;
        return {};
    }
    QString uploadPath() const { return QStringLiteral("/api/rezar/albums/demo-event/upload"); }

    QTemporaryDir dir;
    LocalGateway gateway;
    // The coordinator keeps a plain pointer to this client, so the client must outlive it.
    GatewayClient client;
    QString previousBase;
    std::unique_ptr<RezarStore> store;
    std::unique_ptr<SharingCoordinator> coordinator;
    std::unique_ptr<GuestSharing> sharing;
};

// Runs the link upload and the ordinary share on one record, then a cancelled upload, and counts
// what reached the gateway after each stage.
TEST_F(GuestSharingTest, ShareLinkAndShareReachTheGateway)
{
    const SessionRecord record = addSession();
    // The session has to be waiting for upload at the start, or the cleared mark checked after the
    // share would prove nothing.
    ASSERT_EQ(record.cloudPending, std::optional(true));
    const QString link = awaitTask(sharing->uploadForShareLink(record, store->currentEvent(), {}));
    EXPECT_TRUE(link.startsWith(gateway.baseURL() + QStringLiteral("/shared/f/demo-event/"))) << link.toStdString();
    EXPECT_EQ(gateway.albumUploads().size(), 1);

    QString outcome;
    bool done = false;
    outcomeOf(sharing->share(record, {}), outcome, done);
    ASSERT_TRUE(waitUntil([&] { return done; }, 10000));
    EXPECT_EQ(outcome, QString());
    EXPECT_TRUE(stored(record.id).shareURL.value_or(QString()).startsWith(gateway.baseURL() + QStringLiteral("/shared/f/")));
    EXPECT_FALSE(stored(record.id).cloudPending.value_or(false));

    // A token cancelled before anything starts: nothing is sent.
    Async::CancellationToken cancelled;
    cancelled.cancel();
    done = false;
    outcomeOf(sharing->uploadForShareLink(record, store->currentEvent(), cancelled), outcome, done);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(outcome, u"cancelled");
    // One upload came from the link and one from the share. The cancelled call adds none, so the
    // count stays at 2.
    EXPECT_EQ(gateway.albumUploads().size(), 2);
}

// Cancels a share in the middle of its upload and checks that the caller is released at once,
// while the record stays as it was before.
TEST_F(GuestSharingTest, AStoppedShareLeavesTheRecordQueuedWithoutAFailure)
{
    const SessionRecord record = addSession();
    // The gateway answers late, with a failure the upload queue would count.
    gateway.enqueue(uploadPath(), LocalGateway::Answer::slow(1500, LocalGateway::Answer::json(500, {})));
    Async::CancellationToken token;
    QString outcome;
    bool done = false;
    outcomeOf(sharing->share(record, token), outcome, done);
    // Cancelling any earlier would only test a share that had not begun; the store names the
    // session once its upload is running.
    ASSERT_TRUE(waitUntil([&] { return store->uploadingSessionID() == record.id; }));
    QElapsedTimer stopped;
    stopped.start();
    token.cancel();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The answer takes 1500 ms, so ending within 1000 ms shows that the cancelled share did not
    // wait for it.
    EXPECT_LT(stopped.elapsed(), 1000);
    EXPECT_EQ(outcome, u"cancelled");
    // The late answer changes nothing.
    ASSERT_TRUE(waitUntil([&] { return !store->uploadingSessionID(); }, 10000));
    const SessionRecord after = stored(record.id);
    EXPECT_EQ(after.cloudPending, std::optional(true));
    EXPECT_FALSE(after.shareURL);
    EXPECT_FALSE(after.shareError);
    EXPECT_EQ(after.cloudRetryCount.value_or(0), 0);
    // The upload queue still sends it.
    QCoro::waitFor(coordinator->share(stored(record.id)));
    EXPECT_TRUE(stored(record.id).shareURL.has_value()) << stored(record.id).shareError.value_or(QString()).toStdString();
}

// Checks the link before and after the local server starts, once from a bare token and once from a
// record that carries its own.
TEST_F(GuestSharingTest, WiFiLinksComeFromTheGallery)
{
    Library library = store->library();
    library.events[store->eventIndex()].settings.localSharingEnabled = true;
    store->setLibrary(library);
    const SessionRecord record = addSession();
    EXPECT_EQ(sharing->localShareURL(record), std::nullopt);   // no port yet
    // Turning the setting on is not enough to have a link; this call starts the server, and its
    // port appears in the store some time later.
    coordinator->syncLocalSharing();
    ASSERT_TRUE(waitUntil([&] { return store->localSharingPort().has_value(); }));
    const QString token = RezarStore::newShareToken();
    // Built from the fixed interface address of SetUp and the port the system picked, as neither
    // the port nor the whole link is known beforehand.
    const QString base = QStringLiteral("http://192.168.1.20:") + QString::number(*store->localSharingPort());
    EXPECT_EQ(sharing->localShareURL(token), base + QStringLiteral("/s/") + token);
    EXPECT_EQ(sharing->localShareURL(stored(record.id)), base + QStringLiteral("/s/") + *stored(record.id).localShareToken);
    EXPECT_EQ(sharing->localSharingStatus(), u"Sẵn sàng nhận ảnh qua Wi-Fi");
}

} // namespace
