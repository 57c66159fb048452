// The sharing services beside the store: Wi-Fi links and status, the 15-second loop and
// the upload queue in virtual time, the share-link upload's drops, the network's return,
// the album list and the event synchronisation against the local gateway.

#include "Sharing/SharingCoordinator.h"

#include "LocalGateway.h"
#include "SharingTestSupport.h"

#include "RezarCore/ModelsEventSettings.h"
#include "Store/Secrets.h"
#include "support/ProcessSecrets.h"

#include "Sharing/NuvoHTTP.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QNetworkReply>
#include <QTimer>

using namespace SharingTest;

namespace {

// A file that is missing or cannot be opened reads as empty bytes, the same as an empty file, so a
// before/after comparison sees a file that comes into being with content as a change.
QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What an upload threw (its text), or "" when it returned a link.
QCoro::Task<QString> uploadFailure(SharingCoordinator *sharing, SessionRecord record, RezarEvent event)
{
    // Only a CoreError is turned into text here. Another exception type leaves through the task
    // and surfaces where the caller awaits it.
    try {
        co_await sharing->uploadForShareLink(record, event);
    } catch (const CoreError &error) {
        co_return error.errorDescription();
    }
    co_return QString();
}

// Two refreshes started together, awaited one after the other.
QCoro::Task<std::pair<SharingCoordinator::AlbumList, SharingCoordinator::AlbumList>> twoRefreshes(SharingCoordinator *sharing)
{
    // Both calls are made before either is awaited. A QCoro task runs at once up to its first
    // suspension, so the second call is made while the first request is still under way; awaiting
    // the first before making the second call would run them one after the other.
    auto first = sharing->fetchNuvoEvents();
    auto second = sharing->fetchNuvoEvents();
    auto one = co_await std::move(first);
    auto two = co_await std::move(second);
    co_return std::pair{one, two};
}

// Stands in for the platform's reachability. It reports `initial` from inside start() and keeps
// the callback, so a test plays a later network change by calling update(true) or update(false).
// nullopt means that reachability is not known. After cancel() the callback is empty and must not
// be called.
struct FakeMonitor : NetworkPathMonitor {
    std::function<void(std::optional<bool>)> update;
    std::optional<bool> initial = true;
    int starts = 0;
    void start(std::function<void(std::optional<bool>)> u) override
    {
        ++starts;
        update = std::move(u);
        // The report goes through the stored member because `u` has been moved from. It also
        // arrives before start() returns, so the coordinator has a first network state without
        // waiting for the event loop.
        update(initial);
    }
    void cancel() override { update = nullptr; }
};

// Builds one coordinator on a store in a temporary directory, with a gateway served by this
// process and a virtual clock. HTTP replies and the Wi-Fi listener run in real time on the event
// loop, while retry times and the 15-second loop move only when a test calls time.settle() or
// time.advance(). Tests change the library through store->setLibrary() and read results back with
// stored().
class Sharing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(gateway.listen());
        // The base URL is process-wide state, as is the secrets backend below. TearDown() puts
        // both back so that the next test does not inherit this gateway.
        ASSERT_TRUE(setCloudGatewayBaseURL(gateway.baseURL()));
        accountID = gateway.addAccount(QStringLiteral("a@tazu.vn"), QStringLiteral("pw"));
        gateway.setMaximumBodyBytes(64 * 1024 * 1024);
        // The backend is installed before the store is built and removed after the store is
        // destroyed, so the store has the in-process secrets for its whole life.
        Secrets::setBackend(std::make_unique<ProcessSecrets>());
        store = std::make_unique<RezarStore>(dir.path() + QStringLiteral("/root"), false, false);
        SharingCoordinator::Options options;
        // One VirtualTime serves as both clock and sleeper. With two sources, a retry time
        // computed from the clock and the loop's wake-up from its sleep could drift apart.
        options.clock = &time;
        options.sleeper = &time;
        // The lambda reads the member at call time, so a test can edit `addresses` after the
        // coordinator exists and have the change seen at the next query.
        options.addresses = [this] { return addresses; };
        // The returned unique_ptr hands the monitor to the coordinator; `monitor` is a plain
        // observer, valid only while the coordinator keeps that object. `networkAtStart` is copied
        // when the factory runs, so a test has to set it before startSharingServices().
        options.makePathMonitor = [this] {
            auto m = std::make_unique<FakeMonitor>();
            m->initial = networkAtStart;
            monitor = m.get();
            ++monitors;
            return m;
        };
        // Port 0 lets the system pick a free port, which keeps parallel test runs from colliding.
        // Tests therefore read the real one from store->localSharingPort().
        options.port = 0;
        options.loopbackOnly = true;
        options.client = &client;
        sharing = std::make_unique<SharingCoordinator>(store.get(), options);
    }
    void TearDown() override
    {
        // The loop wakes from its cancelled sleep and ends before the time goes.
        sharing.reset();
        time.settle();
        // The store goes after the coordinator, which was given a raw pointer to it.
        store.reset();
        Secrets::setBackend(nullptr);
        setCloudGatewayBaseURL(QStringLiteral("https://nuvo.tazu.vn"));
    }

    // Signs in without a login request: the gateway issues a token and it is written where the
    // store reads its session. The assertion confirms the store sees it, but a failed ASSERT
    // leaves this helper only, and the calling test goes on.
    void signIn(const QString &email = QStringLiteral("a@tazu.vn"))
    {
        token = gateway.issueToken(email);
        writeFile(store->root() + QStringLiteral("/nuvo-session"), token.toUtf8());
        ASSERT_EQ(store->readNuvoToken(), token);
    }

    // An event of the gallery service (or of `server`) with cloud uploads on.
    QUuid cloudEvent(const QString &slug = QStringLiteral("demo-event"), const QString &server = {})
    {
        // Edits a copy of the library and hands it back whole, the pattern used throughout these
        // tests. It changes the selected event in place instead of adding one, so sessions made
        // before the call still belong to that event.
        Library library = store->library();
        RezarEvent &event = library.events[store->eventIndex()];
        event.settings.cloudEnabled = true;
        event.settings.cloudURL = server.isEmpty() ? cloudGatewayBaseURL() : server;
        event.settings.slug = slug;
        store->setLibrary(library);
        return event.id;
    }

    // Puts a finished session with its files into the library. It goes through setLibrary() and
    // not store->addSession(), so the session is not queued for upload by itself. The returned
    // record is a copy: later changes to the session show up in stored(id), not in it. The new
    // session is the last in the list, which callers rely on when they edit sessions.last().
    SessionRecord addSession(bool withPrint = true, CaptureMode mode = CaptureMode::photo)
    {
        // The running number gives each session its own folder, so the fixed names out.jpg and
        // print.jpg do not overwrite those of an earlier session.
        const QString folder = dir.path() + QStringLiteral("/sessions/") + QString::number(++sessionCount);
        SessionRecord record(QUuid::createUuid(), store->currentEvent().id, mode, folder,
                             writeFile(folder + QStringLiteral("/out.jpg"), pattern(100)), {}, Paper::postcard,
                             std::nullopt, std::nullopt, std::nullopt);
        if (withPrint)
            writeFile(folder + QStringLiteral("/print.jpg"), pattern(300));
        Library library = store->library();
        library.sessions.append(record);
        store->setLibrary(library);
        return record;
    }

    // Returns a reference into the store's library, to be read before the library next changes;
    // take a copy if the record has to outlive that.
    const SessionRecord &stored(const QUuid &id) const
    {
        for (const SessionRecord &r : store->library().sessions) {
            if (r.id == id)
                return r;
        }
        // An unknown id yields a default record instead of a failure, so a deleted session reads
        // as having no link, no error and no pending flag.
        static SessionRecord none;
        return none;
    }

    // Sets both fields, so a call without an interface also clears the one chosen before.
    void setLocalSharing(bool on, const QString &interface = {})
    {
        Library library = store->library();
        library.events[store->eventIndex()].settings.localSharingEnabled = on;
        library.events[store->eventIndex()].settings.localSharingInterface = interface;
        store->setLibrary(library);
    }

    bool waitForPort()
    {
        // Listening starts on the real event loop, not in virtual time. This spins the loop for up
        // to 5 seconds of real time and returns false if no port has been published by then.
        return QTest::qWaitFor([&] { return store->localSharingPort().has_value(); }, 5000);
    }

    QTemporaryDir dir;
    LocalGateway gateway;
    GatewayClient client;
    Async::VirtualTime time;
    // The order matters: the first entry is the one used when the event's chosen interface is not
    // in the list.
    QList<LocalNetworkAddress> addresses{{QStringLiteral("wlp2s0"), QStringLiteral("192.168.1.20")},
                                         {QStringLiteral("enp3s0"), QStringLiteral("10.0.0.5")}};
    // Three states: true for a usable network, false for none, nullopt when reachability cannot be
    // told.
    std::optional<bool> networkAtStart = true;
    FakeMonitor *monitor = nullptr;
    // Counts runs of the monitor factory, which shows whether a second start built a second
    // monitor.
    int monitors = 0;
    std::unique_ptr<RezarStore> store;
    // Declared after the store, client and time it points to. Members are destroyed in reverse
    // order, so the coordinator would go first even without TearDown().
    std::unique_ptr<SharingCoordinator> sharing;
    QString accountID, token;
    int sessionCount = 0;
};

} // namespace

// ---- Local sharing

TEST_F(Sharing, WiFiLinksStatusAndTokens)
{
    const SessionRecord record = addSession();
    EXPECT_EQ(sharing->localSharingStatus(), u"Đang tắt");
    setLocalSharing(true, QStringLiteral("enp3s0"));
    ASSERT_TRUE(store->save());   // gives the session its token
    // The token has to be read through stored(): `record` was copied before the save that assigned
    // it.
    const QString tokenGiven = stored(record.id).localShareToken.value_or(QString());
    EXPECT_TRUE(LocalPhotoServer::Gallery::validToken(tokenGiven));

    // The gallery can be started by this sync alone; the sharing services are not running in this
    // test.
    sharing->syncLocalSharing();
    ASSERT_TRUE(waitForPort());
    const QString port = QString::number(*store->localSharingPort());
    EXPECT_EQ(sharing->localSharingStatus(), u"Sẵn sàng nhận ảnh qua Wi-Fi");
    // `record` carries no token of its own, yet the link has one, so the session is looked up in
    // the library by its id. The chosen interface enp3s0 gives the host 10.0.0.5.
    EXPECT_EQ(sharing->localShareURL(record), QStringLiteral("http://10.0.0.5:") + port + QStringLiteral("/s/") + tokenGiven);
    // The gallery really serves it.
    EXPECT_EQ(get(*store->localSharingPort(), "/s/" + tokenGiven.toUtf8()).status(), 200);

    // No address belongs to en9, so the link falls back to the first entry, 192.168.1.20. Port and
    // token stay the same, and no new sync is needed for the link to follow the setting.
    setLocalSharing(true, QStringLiteral("en9"));
    EXPECT_EQ(sharing->localShareURL(record), QStringLiteral("http://192.168.1.20:") + port + QStringLiteral("/s/") + tokenGiven);
    EXPECT_EQ(sharing->localShareURL(tokenGiven), sharing->localShareURL(record));
    // The token is matched with its case; the upper-case form gets no link.
    EXPECT_FALSE(sharing->localShareURL(tokenGiven.toUpper()));

    // Another event's session gets no link.
    SessionRecord foreign = record;
    foreign.eventID = QUuid::createUuid();
    EXPECT_FALSE(sharing->localShareURL(foreign));

    // A token of 63 digits is replaced at the next save.
    Library library = store->library();
    // The token is shortened and not removed, so the save has to check its form and not merely
    // whether one is there.
    library.sessions[0].localShareToken = tokenGiven.left(63);
    store->setLibrary(library);
    store->save();
    EXPECT_TRUE(LocalPhotoServer::Gallery::validToken(stored(record.id).localShareToken.value_or(QString())));

    // No address: the status says so even while listening.
    addresses.clear();
    sharing->syncLocalSharing();
    EXPECT_EQ(sharing->localSharingStatus(), u"Chưa có mạng Wi-Fi hoặc mạng dây nội bộ phù hợp.");
    EXPECT_FALSE(sharing->localShareURL(record));
    // A stored error takes precedence over the missing-address text: the address list is still
    // empty here, yet the status shows the error.
    store->setLocalSharingError(QStringLiteral("Chưa mở được chia sẻ Wi-Fi: x"));
    EXPECT_EQ(sharing->localSharingStatus(), u"Chưa mở được chia sẻ Wi-Fi: x");

    // Off: the server stops at the next sync, port and error cleared.
    setLocalSharing(false);
    sharing->syncLocalSharing();
    EXPECT_FALSE(store->localSharingPort());
    EXPECT_FALSE(store->localSharingError());
    EXPECT_EQ(sharing->localSharingStatus(), u"Đang tắt");
}

// The start writes the library only when it changes it (a failed upload queued again, a
// gallery token given); otherwise the files stay as they are and the gallery listens all
// the same.
TEST_F(Sharing, TheStartSavesOnlyWhatChanged)
{
    struct Case {
        const char *name;
        bool failedUpload;   // a session whose upload failed and is not queued
        bool withoutToken;   // a session of the Wi-Fi gallery without its token
        bool saved;
    } cases[] = {
        {"nothing to change", false, false, false},
        {"a failed upload", true, false, true},
        {"a session without a gallery token", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs a real start, because starting services that already run does nothing.
        // In the first round there is nothing to stop, which the call has to tolerate.
        sharing->stopSharingServices();
        cloudEvent();
        setLocalSharing(true);
        const SessionRecord record = addSession();
        if (c.failedUpload) {
            Library library = store->library();
            // An error without cloudPending is the state of a session whose upload failed and
            // which no longer waits in the queue.
            library.sessions.last().shareError = QStringLiteral("lỗi");
            store->setLibrary(library);
        }
        // Brings the files level with the library in memory, tokens included. Without this save,
        // the start could write changes that the setup made, and the first case would no longer
        // show that an unchanged library is left alone.
        ASSERT_TRUE(store->save());
        if (c.withoutToken) {
            Library library = store->library();
            // The token is removed in memory after the save, so the start finds a session without
            // one and has to create a new token and write it.
            library.sessions.last().localShareToken.reset();
            store->setLibrary(library);
        }
        const QString libraryPath = store->root() + QStringLiteral("/library.json");
        const QString backupPath = store->root() + QStringLiteral("/library.backup.json");
        const QByteArray libraryBefore = readFileBytes(libraryPath), backupBefore = readFileBytes(backupPath);
        sharing->startSharingServices();
        // The files are compared right after the call, with no event loop turn between, so the
        // save has to happen inside startSharingServices() itself. The backup follows the library:
        // both change or neither does.
        EXPECT_EQ(readFileBytes(libraryPath) != libraryBefore, c.saved);
        EXPECT_EQ(readFileBytes(backupPath) != backupBefore, c.saved);
        EXPECT_TRUE(waitForPort()) << "the gallery listens in every case";
        // Having no link is not enough to be queued at the start. The session of the first case
        // has neither a link nor an error and stays out of the queue; only the failed one is
        // requeued.
        EXPECT_EQ(stored(record.id).cloudPending.value_or(false), c.failedUpload);
        EXPECT_TRUE(LocalPhotoServer::Gallery::validToken(stored(record.id).localShareToken.value_or(QString())));
    }
}

// Three sessions carry an error, but the demo session and the one that already has a link must not
// be requeued. The rest follows the loop: one drain on the first network report, then one pass
// every 15 seconds.
TEST_F(Sharing, StartOnceRequeuesOldFailuresAndLoopsEveryFifteenSeconds)
{
    cloudEvent();
    SessionRecord failed = addSession();
    SessionRecord demo = addSession();
    SessionRecord shared = addSession();
    Library library = store->library();
    for (SessionRecord &r : library.sessions) {
        r.shareError = QStringLiteral("lỗi");
        if (r.id == demo.id)
            r.demo = true;
        if (r.id == shared.id)
            r.shareURL = QStringLiteral("https://x/1");
    }
    store->setLibrary(library);
    int uploads = 0;
    // sharingTestUpload takes the place of the real upload, so queueing, recording and retrying
    // run without HTTP. The link carries the running count, which shows which upload produced it.
    sharing->sharingTestUpload = [&](SessionRecord, RezarEvent) -> QCoro::Task<QString> {
        ++uploads;
        co_return QStringLiteral("https://link/") + QString::number(uploads);
    };
    sharing->startSharingServices();
    // The second start must change nothing. A second monitor or loop would show below as two
    // monitors or two sleepers.
    sharing->startSharingServices();
    EXPECT_EQ(monitors, 1);
    EXPECT_TRUE(store->sharingServicesStarted());
    // Checked before settle(), so these lines test the requeueing itself and not what a drain
    // might have done afterwards.
    EXPECT_FALSE(stored(demo.id).cloudPending.value_or(false));
    EXPECT_FALSE(stored(shared.id).cloudPending.value_or(false));
    time.settle();
    // The network report started a drain: the requeued session is shared.
    EXPECT_EQ(stored(failed.id).shareURL, QStringLiteral("https://link/1"));
    // With the drain finished, the loop's own sleep is the single thing left waiting.
    EXPECT_EQ(time.sleeperCount(), 1);
    EXPECT_EQ(time.nextDue(), std::chrono::milliseconds(15000));

    // A new pending session is picked by the next pass, 15 s later.
    SessionRecord later = addSession();
    Library withPending = store->library();
    // Setting the flag through setLibrary() starts no drain, so nothing but the loop can pick this
    // session up.
    withPending.sessions.last().cloudPending = true;
    store->setLibrary(withPending);
    // The step is split at the boundary: at 14,999 ms nothing may have happened, and the last
    // millisecond triggers the pass.
    time.advance(std::chrono::milliseconds(14999));
    EXPECT_FALSE(stored(later.id).shareURL);
    time.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(stored(later.id).shareURL, QStringLiteral("https://link/2"));

    sharing->stopSharingServices();
    // Stopping cancels the loop's sleep, but the coroutine leaves it only when virtual time runs
    // again. The small step lets it end before the sleepers are counted.
    time.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(time.sleeperCount(), 0);
    EXPECT_FALSE(store->sharingServicesStarted());
}

// Sessions are uploaded in library order, and a failure ends the pass. The test starts offline,
// brings the network up, lets B fail, and then follows B's retry and a later return of the
// network.
TEST_F(Sharing, DrainOrderRetryScheduleAndNetworkReturn)
{
    cloudEvent();
    const SessionRecord a = addSession(), b = addSession(), c = addSession();
    Library library = store->library();
    for (SessionRecord &r : library.sessions)
        r.queueForUpload();
    store->setLibrary(library);
    QStringList tried;
    bool failB = true;
    sharing->sharingTestUpload = [&](SessionRecord r, RezarEvent) -> QCoro::Task<QString> {
        tried.append(r.id == a.id ? QStringLiteral("A") : r.id == b.id ? QStringLiteral("B") : QStringLiteral("C"));
        if (r.id == b.id && failB)
            throw UploadTransportError(int(QNetworkReply::HostNotFoundError), QStringLiteral("x"));
        co_return QStringLiteral("https://l/") + tried.last();
    };
    // Set before the start because the monitor copies this value when it is made.
    networkAtStart = false;
    sharing->startSharingServices();
    time.settle();
    EXPECT_TRUE(tried.isEmpty());   // no network, no drain
    EXPECT_FALSE(sharing->drainingCloudQueue());

    // The report of a usable network is what starts the drain; no time has passed, so the loop has
    // no part in it.
    monitor->update(true);
    time.settle();
    // B's failure ends this drain, so C is not tried although it is queued as well.
    EXPECT_EQ(tried, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // A reference into the library, so its fields are read here, before the next pass changes the
    // session.
    const SessionRecord &failed = stored(b.id);
    EXPECT_EQ(failed.shareError, QStringLiteral("Chưa kết nối được máy chủ. Ảnh đã lưu và đang chờ tự tải lại."));
    EXPECT_EQ(failed.cloudRetryCount, 1);
    // The first failure sets the retry 5 seconds ahead. The virtual clock has not moved since, so
    // the difference is exact.
    EXPECT_EQ(failed.cloudRetryAt->sinceReference - Timestamp::fromDateTime(time.currentDateTime()).sinceReference, 5.0);
    EXPECT_FALSE(stored(c.id).shareURL);

    // The loop's next pass is 15 s later; B is due again and succeeds, then C.
    failB = false;
    time.advance(std::chrono::milliseconds(15000));
    // B's retry time of 5 seconds passed before the loop's wake-up at 15, so B is tried again in
    // its place and C follows in the same pass. A already has its link and is not repeated.
    EXPECT_EQ(tried, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(stored(b.id).cloudRetryCount, 0);
    EXPECT_FALSE(stored(b.id).shareError);

    // A waiting session loses its retry time when the network comes back.
    failB = true;
    SessionRecord d = addSession();
    Library pending = store->library();
    pending.sessions.last().cloudPending = true;
    // 240 seconds lies well beyond the next pass, and time is not advanced below, so only a
    // cleared retry time can make this session due.
    pending.sessions.last().cloudRetryAt = Timestamp::fromDateTime(time.currentDateTime().addSecs(240));
    store->setLibrary(pending);
    // The report goes through false first, so that the following true is a change from offline to
    // online.
    monitor->update(false);
    time.settle();
    monitor->update(true);
    time.settle();
    EXPECT_TRUE(stored(d.id).shareURL);
}

// The delay doubles from 5 seconds with each failure in a row: 5, 10, 20, 40, 80, 160. The seventh
// would be 320 and is capped at 300.
TEST_F(Sharing, RetryDelaysGrowToFiveMinutesAndTheCountStopsAtAHundred)
{
    cloudEvent();
    const SessionRecord s = addSession();
    sharing->sharingTestUpload = [](SessionRecord, RezarEvent) -> QCoro::Task<QString> {
        throw CoreError::message(QStringLiteral("Mỗi tệp ảnh cần nhỏ hơn 80 MB."));
        // Not reached, but a co_return makes this lambda a coroutine. Without it the exception
        // would come out of the call itself and not out of the awaited task.
        co_return QString();
    };
    // The virtual clock stands still for the whole test, so each expected retry time can be
    // measured from this one instant.
    const double start = Timestamp::fromDateTime(time.currentDateTime()).sinceReference;
    const double delays[] = {5, 10, 20, 40, 80, 160, 300, 300};
    for (const double delay : delays) {
        // share() uploads at once even though the retry time set by the previous failure has not
        // come; that time holds back the queue, not a direct call.
        QCoro::waitFor(sharing->share(stored(s.id)));
        EXPECT_EQ(stored(s.id).cloudRetryAt->sinceReference - start, delay);
        EXPECT_EQ(stored(s.id).shareError, QStringLiteral("Mỗi tệp ảnh cần nhỏ hơn 80 MB."));
    }
    Library library = store->library();
    // Jumps straight to the limit. One more failure must leave the count at 100.
    library.sessions[0].cloudRetryCount = 100;
    store->setLibrary(library);
    QCoro::waitFor(sharing->share(stored(s.id)));
    EXPECT_EQ(stored(s.id).cloudRetryCount, 100);
    // The marker of the running upload is released after a failure too. If it stayed set, later
    // shares would only queue their session.
    EXPECT_FALSE(store->uploadingSessionID());
}

// An upload can take long enough for the operator to edit the event or the session meanwhile. When
// it returns, its link may be recorded only if the session is still there in the same state and
// the destination is the same.
TEST_F(Sharing, ResultsAreDroppedWhenTheSessionOrItsDestinationChanged)
{
    cloudEvent();
    const SessionRecord s = addSession();
    std::function<void()> during;
    sharing->sharingTestUpload = [&](SessionRecord, RezarEvent) -> QCoro::Task<QString> {
        // Runs inside the upload, after share() has taken its copies of the session and event and
        // before the link is returned. That places the edit in the window under test.
        if (during)
            during();
        co_return QStringLiteral("https://l/1");
    };
    const auto edit = [&](const std::function<void(Library &)> &change) {
        Library library = store->library();
        change(library);
        store->setLibrary(library);
    };
    // A changed event token does not count as another destination, so its link is kept. Slug,
    // password and the cloud switch do count. Queueing the session again during the upload also
    // makes the returning link out of date.
    struct Case {
        const char *name;
        std::function<void(Library &)> change;
        bool recorded;
    } cases[] = {
        {"slug changed", [](Library &l) { l.events[0].settings.slug = QStringLiteral("other"); }, false},
        {"event token changed", [](Library &l) { l.events[0].settings.eventToken = QStringLiteral("new"); }, true},
        {"password changed", [](Library &l) { l.events[0].settings.ftpPassword = QStringLiteral("p2"); }, false},
        {"cloud off", [](Library &l) { l.events[0].settings.cloudEnabled = false; }, false},
        {"stored again", [](Library &l) { l.sessions[0].queueForUpload(); }, false},
        {"session deleted", [](Library &l) { l.sessions.clear(); }, false},
    };
    for (const Case &c : cases) {
        edit([&](Library &l) {
            // Undoes what the previous case did. `s` was copied before the first share, so this
            // brings back a session without link or error, also after the case that deleted it.
            l.sessions = {s};
            l.events[0].settings.cloudEnabled = true;
            l.events[0].settings.slug = QStringLiteral("demo-event");
            l.events[0].settings.eventToken.clear();
            l.events[0].settings.ftpPassword.clear();
        });
        // The lambda refers to `c` of this round. That holds because share() is awaited to its end
        // before the next round begins.
        during = [&] { edit(c.change); };
        QCoro::waitFor(sharing->share(s));
        // For the deleted session, stored() returns the empty default record, so a missing session
        // counts as no link recorded.
        EXPECT_EQ(stored(s.id).shareURL.has_value(), c.recorded) << c.name;
        EXPECT_FALSE(store->uploadingSessionID()) << c.name;
    }

    // Demo sessions, events without cloud and unknown sessions change nothing.
    during = nullptr;
    edit([&](Library &l) {
        l.sessions = {s};
        l.sessions[0].demo = true;
        l.events[0].settings.cloudEnabled = true;
    });
    QCoro::waitFor(sharing->share(s));
    // The flag must still be unset, not merely false: a demo session is turned away before
    // anything is written to it.
    EXPECT_FALSE(stored(s.id).cloudPending);
    // While another upload runs, a share only marks the session pending.
    edit([&](Library &l) { l.sessions[0].demo = false; });
    // A foreign id in the marker makes another upload appear to be running. share() then returns
    // without waiting for it, leaving a pending flag and a revision for the queue to pick up
    // later.
    store->setUploadingSessionID(QUuid::createUuid());
    QCoro::waitFor(sharing->share(s));
    EXPECT_EQ(stored(s.id).cloudPending, true);
    EXPECT_TRUE(stored(s.id).cloudRevision);
    EXPECT_FALSE(stored(s.id).shareURL);
}

// These transport errors are shown as one offline message in place of their own text. A failed TLS
// handshake is not among them: it keeps its own text, as does an ordinary CoreError.
TEST_F(Sharing, OfflineErrorKinds)
{
    const QString offline = QStringLiteral("Chưa kết nối được máy chủ. Ảnh đã lưu và đang chờ tự tải lại.");
    for (const auto kind : {QNetworkReply::ConnectionRefusedError, QNetworkReply::RemoteHostClosedError,
                            QNetworkReply::HostNotFoundError, QNetworkReply::TimeoutError,
                            QNetworkReply::TemporaryNetworkFailureError, QNetworkReply::NetworkSessionFailedError,
                            QNetworkReply::UnknownNetworkError, QNetworkReply::OperationCanceledError})
        EXPECT_EQ(SharingCoordinator::sharingErrorMessage(UploadTransportError(int(kind), QStringLiteral("t"))), offline);
    EXPECT_EQ(SharingCoordinator::sharingErrorMessage(
                  UploadTransportError(int(QNetworkReply::SslHandshakeFailedError), QStringLiteral("TLS hỏng"))),
              u"TLS hỏng");
    EXPECT_EQ(SharingCoordinator::sharingErrorMessage(CoreError::message(QStringLiteral("x."))), u"x.");
}

// ---- Against the local gateway

TEST_F(Sharing, GatewayEventSyncsFirstThenUploadsThePrint)
{
    signIn();
    const QUuid eventID = cloudEvent(QStringLiteral("tiec-cuoi"));
    // A self-hosted event with the same slug never takes the album's details.
    Library library = store->library();
    RezarEvent selfHosted(QStringLiteral("Máy chủ riêng"));
    selfHosted.settings.cloudURL = QStringLiteral("https://photos.example");
    selfHosted.settings.slug = QStringLiteral("tiec-cuoi");
    // Placed in front on purpose: a search by slug alone would find this event first and store the
    // album's token in it.
    library.events.prepend(selfHosted);
    // The selection is set by id because prepending moved the gateway event from index 0 to index
    // 1.
    library.selectedEventID = eventID;
    store->setLibrary(library);
    const SessionRecord s = addSession();
    QCoro::waitFor(sharing->share(s));
    EXPECT_TRUE(stored(s.id).shareURL.value_or(QString()).startsWith(gateway.baseURL() + QStringLiteral("/shared/f/tiec-cuoi/")))
        << stored(s.id).shareError.value_or(QString()).toStdString();
    // The event starts without a token, so the upload first syncs it once, and the reply fills in
    // token and password.
    EXPECT_EQ(gateway.requests(QStringLiteral("/api/events/sync")).size(), 1);
    EXPECT_EQ(gateway.albumUploads().size(), 1);
    const RezarEvent &event = store->currentEvent();
    EXPECT_EQ(event.settings.eventToken, u"evt-tiec-cuoi");
    EXPECT_EQ(event.settings.ftpPassword, u"album-secret");
    EXPECT_EQ(event.settings.cloudAlbumURL, RezarStore::galleryLink(QStringLiteral("tiec-cuoi")));
    EXPECT_TRUE(store->library().events[0].settings.eventToken.isEmpty());
    // The secrets went to the keychain under the event's accounts, not into the file.
    EXPECT_EQ(Secrets::read(QStringLiteral("event-token-") + uuidText(eventID)).valueOrEmpty(), u"evt-tiec-cuoi");
    EXPECT_EQ(Secrets::read(QStringLiteral("album-password-") + uuidText(eventID)).valueOrEmpty(), u"album-secret");
    EXPECT_FALSE(readFileBytes(store->libraryPath()).contains("album-secret"));
}

// The same session fails at three successive stages: no sign-in, a refused event sync, then a
// missing print. Each failure replaces the error text, and together they bring the retry count to
// 3.
TEST_F(Sharing, GatewayUploadRefusalsReachShareError)
{
    // Made without print.jpg, but that shows only in the last step, because the sign-in and the
    // sync are checked earlier.
    const SessionRecord s = addSession(false);
    cloudEvent();
    QCoro::waitFor(sharing->share(s));
    EXPECT_EQ(stored(s.id).shareError, u"Vui lòng đăng nhập để tải ảnh lên album.");
    signIn();
    gateway.setFault(QStringLiteral("/api/events/sync"), {LocalGateway::Answer::json(500, {}), -1});
    QCoro::waitFor(sharing->share(s));
    EXPECT_EQ(stored(s.id).shareError, u"Máy chủ trả về mã 500");
    // A failed sync ends the upload before a picture is sent.
    EXPECT_TRUE(gateway.albumUploads().isEmpty());
    gateway.clearFaults();
    QCoro::waitFor(sharing->share(s));
    EXPECT_EQ(stored(s.id).shareError, u"Chưa có ảnh hoàn tất để tải lên album. Ảnh trên máy vẫn được giữ lại.");
    EXPECT_EQ(stored(s.id).cloudRetryCount, 3);
}

// The account changes while the server still holds back its answer. The answer then reports
// success, but its link belongs to the former account and must end in an error.
TEST_F(Sharing, AccountSwitchDuringTheUploadDropsTheLink)
{
    signIn();
    cloudEvent();
    Library library = store->library();
    library.events[0].settings.eventToken = QStringLiteral("known");
    store->setLibrary(library);
    const SessionRecord s = addSession();
    const QString name = NuvoFTP::prefix(s) + QStringLiteral("_print.jpg");
    // The answer waits 300 ms of real time and the switch below fires at 100 ms, so the switch
    // falls between request and answer. QCoro::waitFor() runs the event loop that drives both.
    gateway.enqueue(QStringLiteral("/api/rezar/albums/demo-event/upload"),
                    LocalGateway::Answer::slow(300, LocalGateway::Answer::json(201, QJsonObject{
                        {QStringLiteral("success"), true}, {QStringLiteral("filename"), name},
                        {QStringLiteral("url"), gateway.baseURL() + QStringLiteral("/shared/f/demo-event/") + name}})));
    bool switched = false;
    QTimer::singleShot(100, [&] {
        // Signing out covers three places: the account's library, the session file and the stored
        // secret. A token left in one of them could still be read as a signed-in session.
        store->selectAccountLibrary(QString());   // signed out
        QFile::remove(store->root() + QStringLiteral("/nuvo-session"));
        Secrets::remove(Secrets::nuvoSession);
        switched = true;
    });
    EXPECT_EQ(QCoro::waitFor(uploadFailure(sharing.get(), s, store->currentEvent())),
              u"Tài khoản đã thay đổi. Ảnh vẫn được giữ trên máy.");
    // Confirms that the timer fired before the upload ended, so the error above comes from the
    // switch.
    EXPECT_TRUE(switched);
}

// The list may arrive under "events", under "data" or as a bare array, and must give the same
// albums each time. Entries of other tenants are dropped, simultaneous callers share one request,
// and failures differ in whether they empty the published list.
TEST_F(Sharing, AlbumListShapesTenantsAndOneSharedRequest)
{
    signIn();
    // Two of the four entries survive. The first matches the account despite the upper-case id,
    // has its slug trimmed to "cuoi", takes the slug as its missing name and prefers "token" over
    // "event_token". The second belongs to another tenant, and the third has a number where the
    // tenant's text id is expected.
    const QJsonArray events{
        QJsonObject{{QStringLiteral("tenant_id"), accountID.toUpper()}, {QStringLiteral("slug"), QStringLiteral("  cuoi \n")},
                    {QStringLiteral("token"), QStringLiteral("t1")}, {QStringLiteral("event_token"), QStringLiteral("t2")}},
        QJsonObject{{QStringLiteral("tenant_id"), QStringLiteral("someone-else")}, {QStringLiteral("slug"), QStringLiteral("x")}},
        QJsonObject{{QStringLiteral("tenant_id"), 5}, {QStringLiteral("slug"), QStringLiteral("no-tenant")}},
        QJsonObject{{QStringLiteral("tenant_id"), accountID}, {QStringLiteral("slug"), QStringLiteral("b")},
                    {QStringLiteral("name"), QStringLiteral("Bé")}, {QStringLiteral("ftp_username"), QStringLiteral("u")},
                    {QStringLiteral("ftp_password"), QStringLiteral("p")}},
    };
    gateway.setEvents(QStringLiteral("a@tazu.vn"), events);
    for (const auto shape : {LocalGateway::ListShape::events, LocalGateway::ListShape::bare, LocalGateway::ListShape::data}) {
        gateway.setListShape(shape);
        const auto result = QCoro::waitFor(sharing->fetchNuvoEvents());
        ASSERT_EQ(result.events.size(), 2);
        EXPECT_EQ(result.events[0], (RezarStore::KnownNuvoEvent{QStringLiteral("cuoi"), QStringLiteral("cuoi"),
                                                                QStringLiteral("t1"), QString(), QString()}));
        EXPECT_EQ(result.events[1], (RezarStore::KnownNuvoEvent{QStringLiteral("Bé"), QStringLiteral("b"), QString(),
                                                                QStringLiteral("u"), QStringLiteral("p")}));
        // The result is also published in the store, so the returned list and the stored one must
        // agree.
        EXPECT_EQ(store->nuvoAlbums(), result.events);
        EXPECT_TRUE(store->nuvoAlbumsUpdatedAt());
    }
    EXPECT_TRUE(gateway.requests(QStringLiteral("/api/events"))[0].query.hasQueryItem(QStringLiteral("rezar_refresh")));

    // Two callers, one request.
    gateway.clearLog();
    // The 100 ms delay keeps the first request open long enough for the second caller to join it.
    gateway.enqueue(QStringLiteral("/api/events"),
                    LocalGateway::Answer::slow(100, LocalGateway::Answer::json(200, QJsonObject{{QStringLiteral("events"), events}})));
    const auto both = QCoro::waitFor(twoRefreshes(sharing.get()));
    EXPECT_EQ(both.first.events.size(), 2);
    EXPECT_EQ(both.first.events, both.second.events);
    EXPECT_EQ(gateway.requests(QStringLiteral("/api/events")).size(), 1);

    // Format errors keep the list; an empty one is published with its own text.
    struct Case {
        QByteArray body;
        int status;
        QString error;
        bool emptied;
    } cases[] = {
        {"{\"events\": {}, \"data\": []}", 200, QStringLiteral("Danh sách album có định dạng lạ."), false},
        {"", 200, QStringLiteral("Máy chủ không trả dữ liệu."), false},
        {"\"text\"", 200, QStringLiteral("Danh sách album có định dạng lạ."), false},
        {"{\"error\": \"x\"}", 401, QStringLiteral("Phiên đăng nhập đã hết hạn. Đăng nhập lại giúp em."), true},
        {"[]", 200, QStringLiteral("Tài khoản chưa có album nào. Tạo album trên web rồi đồng bộ lại."), true},
        {"{}", 503, QStringLiteral("Không thể tải album của tài khoản (HTTP 503)."), true},
    };
    for (const Case &c : cases) {
        // Fills the list again before each case. Otherwise a case that empties it would leave the
        // next one unable to show that its list was kept.
        gateway.setEvents(QStringLiteral("a@tazu.vn"), events);
        gateway.setListShape(LocalGateway::ListShape::events);
        QCoro::waitFor(sharing->fetchNuvoEvents());
        LocalGateway::Answer answer;
        answer.status = c.status;
        answer.body = c.body;
        // The queued answer serves the next request in place of the event list set above.
        gateway.enqueue(QStringLiteral("/api/events"), answer);
        const auto result = QCoro::waitFor(sharing->fetchNuvoEvents());
        EXPECT_EQ(result.error, c.error) << c.body.toStdString();
        EXPECT_EQ(store->nuvoAlbums().isEmpty(), c.emptied) << c.body.toStdString();
    }
}

// The reply arrives after the library has moved to another account. It must not be published
// there, and the abandoned request must not be joined by a later refresh.
TEST_F(Sharing, AccountSwitchDuringTheAlbumRefresh)
{
    signIn();
    gateway.setEvents(QStringLiteral("a@tazu.vn"), QJsonArray{QJsonObject{{QStringLiteral("slug"), QStringLiteral("a")}}});
    gateway.enqueue(QStringLiteral("/api/events"),
                    LocalGateway::Answer::slow(300, LocalGateway::Answer::json(200, QJsonObject{{QStringLiteral("events"), QJsonArray{QJsonObject{{QStringLiteral("tenant_id"), accountID}, {QStringLiteral("slug"), QStringLiteral("a")}}}}})));
    // Fires 100 ms into the 300 ms wait, so the request is still open when the account changes.
    QTimer::singleShot(100, [&] { store->selectAccountLibrary(QStringLiteral("x.eyJpZCI6IjEyMzQ1Njc4LTEyMzQtMTIzNC0xMjM0LTEyMzQ1Njc4OTAxMiJ9.y")); });
    const auto result = QCoro::waitFor(sharing->fetchNuvoEvents());
    EXPECT_EQ(result.error, u"Tài khoản đã thay đổi.");
    EXPECT_TRUE(store->nuvoAlbums().isEmpty());
    // The slot was cleared by the switch: the next refresh sends its own request.
    QCoro::waitFor(sharing->fetchNuvoEvents());
    EXPECT_EQ(gateway.requests(QStringLiteral("/api/events")).size(), 2);
}

// Covers the checks made before a request, the exact JSON sent, and how a refusal is worded: the
// server's own text if it gives one, otherwise the HTTP status.
TEST_F(Sharing, SyncRequestAndItsRefusals)
{
    // Nobody is signed in yet, but the message is about the blank slug, so the fields are checked
    // before the session. A slug of spaces counts as empty.
    EXPECT_EQ(QCoro::waitFor(sharing->syncEventToNuvo(QStringLiteral("Tiệc"), QStringLiteral("  "), std::nullopt)).error,
              u"Tên sự kiện và mã album không được để trống.");
    EXPECT_EQ(QCoro::waitFor(sharing->syncEventToNuvo(QStringLiteral("Tiệc"), QStringLiteral("a"), std::nullopt)).error,
              u"Vui lòng đăng nhập để đồng bộ album.");
    // Both refusals above are made locally, without contacting the gateway.
    EXPECT_TRUE(gateway.requests().isEmpty());
    signIn();
    const auto ok = QCoro::waitFor(sharing->syncEventToNuvo(QStringLiteral(" Tiệc \n"), QStringLiteral(" a "), QStringLiteral(" tk ")));
    EXPECT_TRUE(ok.success);
    EXPECT_EQ(ok.galleryUrl, gateway.baseURL() + QStringLiteral("/gallery/a"));
    const QJsonObject sent = *gateway.requests(QStringLiteral("/api/events/sync"))[0].json();
    // Name and slug are trimmed while the token goes out with its spaces. Comparing the whole
    // object also shows that no further field is sent.
    EXPECT_EQ(sent, (QJsonObject{{QStringLiteral("name"), QStringLiteral("Tiệc")}, {QStringLiteral("slug"), QStringLiteral("a")},
                                 {QStringLiteral("eventToken"), QStringLiteral(" tk ")}}));
    QCoro::waitFor(sharing->syncEventToNuvo(QStringLiteral("T"), QStringLiteral("b"), QString()));
    // An empty token is left out of the request altogether, not sent as an empty string.
    EXPECT_FALSE(gateway.requests(QStringLiteral("/api/events/sync"))[1].json()->contains(QLatin1StringView("eventToken")));

    // HTTP 200 alone is not success: the reply must say so too. It has no error text, so the
    // message falls back to the status code.
    gateway.enqueue(QStringLiteral("/api/events/sync"), LocalGateway::Answer::json(200, QJsonObject{{QStringLiteral("success"), false}}));
    EXPECT_EQ(QCoro::waitFor(sharing->syncEventToNuvo(QStringLiteral("T"), QStringLiteral("b"), {})).error, u"Máy chủ trả về mã 200");
    gateway.enqueue(QStringLiteral("/api/events/sync"), LocalGateway::Answer::json(409, QJsonObject{{QStringLiteral("error"), QStringLiteral("Trùng mã.")}}));
    EXPECT_EQ(QCoro::waitFor(sharing->syncEventToNuvo(QStringLiteral("T"), QStringLiteral("b"), {})).error, u"Trùng mã.");
    // The server's text, whatever its length and markup, reaches the operator short and plain.
    const QString huge = QStringLiteral("<i>Trùng</i> mã ").repeated(300000);
    gateway.enqueue(QStringLiteral("/api/events/sync"), LocalGateway::Answer::json(409, QJsonObject{{QStringLiteral("error"), huge}}));
    const auto refused = QCoro::waitFor(sharing->syncEventToNuvo(QStringLiteral("T"), QStringLiteral("b"), {}));
    EXPECT_EQ(refused.error, GatewayClient::plainServerText(huge));
    // The shortened text may run one character past the limit, hence the + 1.
    EXPECT_LE(refused.error.value_or(QString()).size(), GatewayClient::maximumServerTextChars + 1);
}

TEST_F(Sharing, WithoutReachabilityAnAddressChangeIsTheNetworksReturn)
{
    cloudEvent();
    const SessionRecord s = addSession();
    Library library = store->library();
    library.sessions[0].cloudPending = true;
    // Not due for 200 seconds, so an upload without advancing time can only come from the network
    // report clearing the wait.
    library.sessions[0].cloudRetryAt = Timestamp::fromDateTime(time.currentDateTime().addSecs(200));
    store->setLibrary(library);
    int uploads = 0;
    sharing->sharingTestUpload = [&](SessionRecord, RezarEvent) -> QCoro::Task<QString> {
        ++uploads;
        co_return QStringLiteral("https://l/1");
    };
    networkAtStart = std::nullopt;   // no backend, or reachability unknown
    sharing->startSharingServices();
    time.settle();
    // The first report counts as usable: waiting sessions are due at once.
    EXPECT_TRUE(sharing->sharingHasNetwork());
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(stored(s.id).shareURL, QStringLiteral("https://l/1"));

    const SessionRecord waiting = addSession();
    Library more = store->library();
    more.sessions.last().cloudPending = true;
    more.sessions.last().cloudRetryAt = Timestamp::fromDateTime(time.currentDateTime().addSecs(200));
    store->setLibrary(more);
    // One pass with an unchanged address list. The session's wait has 185 seconds left afterwards,
    // so it is not taken.
    time.advance(std::chrono::milliseconds(15000));
    EXPECT_EQ(uploads, 1);   // the loop leaves it to its retry time
    // The loop notices this at its next pass, 30 seconds into the test and still far from the
    // retry time at 200, so the upload there comes from the new address and not from the schedule.
    addresses.append({QStringLiteral("wlan0"), QStringLiteral("192.168.7.7")});
    time.advance(std::chrono::milliseconds(15000));
    EXPECT_EQ(uploads, 2);   // a new address list brought the network back
    EXPECT_TRUE(stored(waiting.id).shareURL);
}

// A drain whose services stop, or whose account library is switched, while an upload runs
// takes no further session, and the running upload's outcome is not written into another
// account's library.
TEST_F(Sharing, StoppingTheServicesEndsTheDrain)
{
    cloudEvent();
    const SessionRecord s1 = addSession(), s2 = addSession();
    Library library = store->library();
    for (SessionRecord &r : library.sessions)
        r.cloudPending = true;
    store->setLibrary(library);
    QStringList uploaded;
    sharing->sharingTestUpload = [&](SessionRecord r, RezarEvent) -> QCoro::Task<QString> {
        uploaded.append(r.id.toString());
        // The upload sleeps in virtual time and so stays unfinished until the test advances the
        // clock, which leaves room to stop the services in the middle.
        co_await time.sleep(Async::Duration(2000));
        co_return QStringLiteral("https://l/") + QString::number(uploaded.size());
    };
    sharing->startSharingServices();
    time.settle();
    ASSERT_EQ(uploaded, QStringList{s1.id.toString()});
    ASSERT_TRUE(sharing->drainingCloudQueue());
    sharing->stopSharingServices();
    // The drain counts as ended at once, although its upload is still suspended.
    EXPECT_FALSE(sharing->drainingCloudQueue());
    // Runs past the upload's 2 seconds so that its result arrives after the stop, but short of the
    // loop's 15.
    time.advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(uploaded, QStringList{s1.id.toString()});   // the second session waits
    EXPECT_EQ(stored(s1.id).shareURL, QStringLiteral("https://l/1"));   // same library: recorded
    EXPECT_TRUE(stored(s2.id).cloudPending.value_or(false));
    EXPECT_FALSE(stored(s2.id).shareURL);
}

// Runs once with an upload that succeeds and once with one that fails, because a link and an error
// are both outcomes that could be written into the wrong library.
TEST_F(Sharing, AnAccountSwitchEndsTheDrainAndKeepsItsOutcomeOut)
{
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "upload succeeds" : "upload fails");
        // Returns to the signed-out library, since the first round ends in the other account's.
        store->selectAccountLibrary(QString());
        cloudEvent();
        const SessionRecord first = addSession();
        Library library = store->library();
        // Keeps just the session made above. One left from the previous round could otherwise be
        // taken by the drain and change the upload count.
        library.sessions = {library.sessions.last()};
        library.sessions.last().cloudPending = true;
        store->setLibrary(library);
        int uploads = 0;
        sharing->sharingTestUpload = [&, succeeds](SessionRecord, RezarEvent) -> QCoro::Task<QString> {
            ++uploads;
            co_await time.sleep(Async::Duration(2000));
            if (!succeeds)
                throw CoreError::message(QStringLiteral("Mất mạng."));
            co_return QStringLiteral("https://l/old");
        };
        sharing->startSharingServices();
        time.settle();
        ASSERT_EQ(uploads, 1);
        // A copy, because the switch below replaces the library that the reference points into. It
        // holds the session as it stands during the upload.
        const SessionRecord running = stored(first.id);

        // Another account's library, holding the same session record and one more.
        store->selectAccountLibrary(
            QStringLiteral("x.eyJpZCI6IjEyMzQ1Njc4LTEyMzQtMTIzNC0xMjM0LTEyMzQ1Njc4OTAxMiJ9.y"));
        EXPECT_FALSE(sharing->drainingCloudQueue());
        cloudEvent();
        Library other = store->library();
        SessionRecord copy = running;
        // The copied session keeps its id but must name an event of this library. Sharing the id
        // makes the check strict: an outcome written by session id alone would land in this
        // record.
        copy.eventID = store->currentEvent().id;
        other.sessions.append(copy);
        store->setLibrary(other);
        const SessionRecord more = addSession();
        Library marked = store->library();
        marked.sessions.last().cloudPending = true;
        store->setLibrary(marked);

        // Lets the 2-second upload end without reaching the loop's next pass, so the count of one
        // shows that the old drain did not go on in the new library.
        time.advance(std::chrono::milliseconds(5000));
        EXPECT_EQ(uploads, 1);
        for (const QUuid &id : {first.id, more.id}) {
            const SessionRecord &r = stored(id);
            EXPECT_TRUE(r.cloudPending.value_or(false));
            EXPECT_FALSE(r.shareURL);
            EXPECT_FALSE(r.shareError);
            // A failure from the former account must not count as a retry here either.
            EXPECT_EQ(r.cloudRetryCount.value_or(0), 0);
        }
        // Stops and settles inside the round, because the upload lambda refers to `uploads`, which
        // ends with it.
        sharing->stopSharingServices();
        time.settle();
    }
}

// S1 has a link, S2 waits for a retry time, S3 was never queued and the demo session is flagged
// pending. The operator's retry clears S2's wait and queues S3, and both stay in the queue until
// there is a network.
TEST_F(Sharing, ManualRetryEligibilityAndThePendingList)
{
    const QUuid eventID = cloudEvent();
    const SessionRecord s1 = addSession(), s2 = addSession(), s3 = addSession(), demo = addSession();
    Library library = store->library();
    for (SessionRecord &r : library.sessions) {
        if (r.id == s1.id)
            r.recordUploadSuccess(QStringLiteral("https://l/s1"));
        if (r.id == s2.id) {
            r.cloudPending = true;
            r.cloudRetryAt = Timestamp::fromDateTime(time.currentDateTime().addSecs(240));
        }
        if (r.id == demo.id) {
            r.demo = true;
            r.cloudPending = true;
        }
    }
    store->setLibrary(library);
    QStringList uploaded;
    sharing->sharingTestUpload = [&](SessionRecord r, RezarEvent) -> QCoro::Task<QString> {
        uploaded.append(r.id == s2.id ? QStringLiteral("S2") : QStringLiteral("S3"));
        co_return QStringLiteral("https://l/") + uploaded.last();
    };
    // Without network nothing drains, not even the operator's retry.
    QCoro::waitFor(sharing->retryPendingCloudUploads());
    EXPECT_TRUE(uploaded.isEmpty());
    EXPECT_EQ(sharing->pendingCloudSessions().size(), 2);   // S2, S3; the demo session is not listed
    EXPECT_FALSE(stored(s2.id).cloudRetryAt);

    sharing->startSharingServices();
    time.settle();
    EXPECT_EQ(uploaded, (QStringList{QStringLiteral("S2"), QStringLiteral("S3")}));
    EXPECT_EQ(stored(s1.id).shareURL, QStringLiteral("https://l/s1"));
    EXPECT_FALSE(stored(demo.id).shareURL);

    // A retry time one second ahead is skipped, one equal to now is taken; an event with
    // cloud uploads off keeps its session pending and listed.
    const SessionRecord later = addSession(), now = addSession();
    Library more = store->library();
    // Passing this instant to processCloudQueue() below tests the due time directly, without the
    // loop or a moving clock.
    const Timestamp at = Timestamp::fromDateTime(time.currentDateTime());
    for (SessionRecord &r : more.sessions) {
        if (r.id == later.id || r.id == now.id) {
            r.cloudPending = true;
            r.cloudRetryAt = r.id == later.id ? Timestamp{at.sinceReference + 1} : at;
        }
    }
    store->setLibrary(more);
    uploaded.clear();
    QCoro::waitFor(sharing->processCloudQueue(at));
    EXPECT_EQ(uploaded.size(), 1);
    EXPECT_TRUE(stored(now.id).shareURL);
    EXPECT_FALSE(stored(later.id).shareURL);
    store->setEventSetting(&EventSettings::cloudEnabled, false);
    // Ten seconds later the remaining session is due, so the event's cloud switch alone keeps it
    // from being uploaded.
    QCoro::waitFor(sharing->processCloudQueue(Timestamp{at.sinceReference + 10}));
    EXPECT_EQ(uploaded.size(), 1);
    EXPECT_EQ(sharing->pendingCloudSessions().size(), 1);
    (void)eventID;
}

// The cloud gallery service takes a session's framed print only, so a clip there can never
// get a link: it is not queued when it is stored, not uploaded, not requeued at the start of
// the services or by the operator's retry, and not counted as waiting, also when an older
// library holds it pending. A self-hosted server takes the clip like any session.
TEST_F(Sharing, ClipsOnTheGalleryServiceAreNeverQueued)
{
    struct Case {
        const char *name;
        CaptureMode mode;
        QString server;   // empty: the cloud gallery service
        bool shares;
    };
    const QString selfHosted = QStringLiteral("https://anh.example.test");
    const QList<Case> cases = {
        {"photo, gallery service", CaptureMode::photo, {}, true},
        {"video, gallery service", CaptureMode::video, {}, false},
        {"guestbook, gallery service", CaptureMode::guestbook, {}, false},
        {"video, self-hosted server", CaptureMode::video, selfHosted, true},
        {"guestbook, self-hosted server", CaptureMode::guestbook, selfHosted, true},
    };
    QList<QUuid> uploaded;
    sharing->sharingTestUpload = [&](SessionRecord r, RezarEvent) -> QCoro::Task<QString> {
        uploaded.append(r.id);
        co_return QStringLiteral("https://l/") + r.id.toString(QUuid::WithoutBraces);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sessions of the previous case would add to the counts below.
        Library clean = store->library();
        clean.sessions.clear();
        store->setLibrary(clean);
        cloudEvent(QStringLiteral("demo-event"), c.server);
        uploaded.clear();

        // Stored by the guest flow.
        const QUuid id = QUuid::createUuid();
        SessionRecord fresh(id, store->currentEvent().id, c.mode, store->sessionDirectory(id),
                            writeFile(store->sessionDirectory(id) + QStringLiteral("/video.mov"), pattern(50)), {},
                            Paper::postcard, std::nullopt, std::nullopt, std::nullopt);
        // The store's own addSession(), unlike the fixture's helper, decides whether to queue the
        // session; that decision is checked next.
        store->addSession(fresh);
        EXPECT_EQ(stored(id).cloudPending.value_or(false), c.shares) << "queued when stored";
        // Left by an older library: one still pending, one failed before a restart.
        const SessionRecord pending = addSession(false, c.mode), failed = addSession(false, c.mode);
        Library library = store->library();
        for (SessionRecord &r : library.sessions) {
            if (r.id == pending.id)
                r.cloudPending = true;
            if (r.id == failed.id)
                r.shareError = QStringLiteral("Chưa có ảnh hoàn tất để tải lên album. Ảnh trên máy vẫn được giữ lại.");
        }
        store->setLibrary(library);
        // Two when the mode can be shared: the fresh session and the pending one. The failed
        // session has an error but no pending flag, so it is not counted until it is requeued.
        EXPECT_EQ(sharing->pendingCloudSessions().size(), c.shares ? 2 : 0) << "counted as waiting";

        // The guest flow's share, then the services' start (requeue, drain) and a retry.
        QCoro::waitFor(sharing->share(fresh));
        EXPECT_EQ(uploaded.contains(id), c.shares) << "the guest flow's upload";
        EXPECT_EQ(stored(id).cloudPending.value_or(false), false);
        sharing->startSharingServices();
        time.settle();
        QCoro::waitFor(sharing->retryPendingCloudUploads());
        time.settle();
        // Three uploads: the fresh session by share(), the pending and the failed one through the
        // start of the services. The retry afterwards finds nothing left and repeats none of them.
        EXPECT_EQ(uploaded.size(), c.shares ? 3 : 0);
        EXPECT_EQ(stored(failed.id).cloudPending.value_or(false), false);
        EXPECT_EQ(bool(stored(pending.id).shareURL), c.shares);
        EXPECT_TRUE(sharing->pendingCloudSessions().isEmpty());
        EXPECT_FALSE(store->uploadingSessionID());
        sharing->stopSharingServices();
    }
}

// Two gateway events share one slug. The sync reply goes into the first of them alone, switches on
// its cloud uploads, and leaves a stored password in place when the reply has an empty one.
TEST_F(Sharing, SyncStoresIntoTheFirstGatewayEventWithTheSlugOnly)
{
    signIn();
    Library library = store->library();
    library.events[0].settings.cloudURL = cloudGatewayBaseURL();
    library.events[0].settings.slug = QStringLiteral("tiec");
    // Present before the sync, so an overwrite by the empty password of the reply would show.
    library.events[0].settings.ftpPassword = QStringLiteral("giu-lai");
    RezarEvent second(QStringLiteral("Bản sao"));
    second.settings.cloudURL = cloudGatewayBaseURL();
    second.settings.slug = QStringLiteral("tiec");
    library.events.append(second);
    store->setLibrary(library);
    gateway.setSyncCredentials(QStringLiteral("user-1"), QString());   // an empty password in the reply
    const auto result = QCoro::waitFor(sharing->syncEventToNuvo(QStringLiteral("Tiệc"), QStringLiteral("tiec"), {}));
    ASSERT_TRUE(result.success);
    const EventSettings &first = store->library().events[0].settings;
    EXPECT_EQ(first.ftpUsername, u"user-1");
    EXPECT_EQ(first.ftpPassword, u"giu-lai");
    EXPECT_EQ(first.eventToken, u"evt-tiec");
    EXPECT_TRUE(first.cloudEnabled);
    EXPECT_TRUE(store->library().events[1].settings.eventToken.isEmpty());
    EXPECT_FALSE(store->library().events[1].settings.cloudEnabled);
}

// With no slug set, the album code is derived from the event's name: "Tiệc Cưới Đẹp" becomes
// "tiec-cuoi-dep", with Đ turned into d. The sync, the upload link and the master album address
// have to agree on it, or guests would be sent to another album than the one holding the pictures.
TEST_F(Sharing, EmptySlugUsesTheSlugifiedNameForSyncAndUpload)
{
    signIn();
    cloudEvent(QString());
    // A name without a letter or digit: the code comes from the event's id, the same for the
    // sync, the upload and the master album address.
    const QString fromID = QStringLiteral("event-") + uuidText(store->currentEvent().id).left(8).toLower();
    struct Case {
        QString name;
        QString slug;
    } cases[] = {{QStringLiteral("Tiệc Cưới Đẹp"), QStringLiteral("tiec-cuoi-dep")}, {QStringLiteral("🎉🎉"), fromID}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        gateway.clearLog();
        store->setEventField(&RezarEvent::name, c.name);
        // The first round's sync stored a token. Clearing it makes the next upload sync again,
        // which the request check below needs.
        store->setEventSetting(&EventSettings::eventToken, QString());
        const SessionRecord s = addSession();
        // Coordinator, session and event are passed as arguments, which are copied into the
        // coroutine's frame, so the task does not depend on captures of a temporary lambda. An
        // exception is returned as its text, so a failed link check prints the reason.
        const QString link = QCoro::waitFor([](SharingCoordinator *c, SessionRecord r, RezarEvent e) -> QCoro::Task<QString> {
            try {
                co_return co_await c->uploadForShareLink(r, e);
            } catch (const std::exception &error) {
                co_return QString::fromUtf8(error.what());
            }
        }(sharing.get(), s, store->currentEvent()));
        EXPECT_TRUE(link.startsWith(gateway.baseURL() + QStringLiteral("/shared/f/") + c.slug + QLatin1Char('/')))
            << link.toStdString();
        ASSERT_FALSE(gateway.requests(QStringLiteral("/api/events/sync")).isEmpty());
        EXPECT_EQ(gateway.requests(QStringLiteral("/api/events/sync"))[0].json()->value(QLatin1StringView("slug")).toString(),
                  c.slug);
        EXPECT_EQ(RezarStore::masterAlbumURL(store->currentEvent()), RezarStore::galleryLink(c.slug));
    }
}

TEST_F(Sharing, OpeningAnAlbumMatchesOnlyGatewayEvents)
{
    signIn();
    gateway.setEvents(QStringLiteral("a@tazu.vn"),
                      QJsonArray{QJsonObject{{QStringLiteral("slug"), QStringLiteral("cuoi")}, {QStringLiteral("name"), QStringLiteral("Đám cưới")},
                                             {QStringLiteral("token"), QStringLiteral("tok-cuoi")}}});
    QCoro::waitFor(sharing->fetchNuvoEvents());
    ASSERT_EQ(store->nuvoAlbums().size(), 1);
    const RezarStore::KnownNuvoEvent album = store->nuvoAlbums()[0];
    // Same slug, another server: a new event is made, and it lands on the gateway linked to
    // the picked album (a copy of the open event would otherwise keep uploading elsewhere).
    Library library = store->library();
    library.events[0].settings.cloudURL = QStringLiteral("https://photos.example");
    library.events[0].settings.slug = QStringLiteral("cuoi");
    store->setLibrary(library);
    sharing->openNuvoProject(album);
    ASSERT_EQ(store->library().events.size(), 2);
    // A copy and not a reference, because the library is replaced below and the id is still needed
    // afterwards.
    const RezarEvent made = store->currentEvent();
    EXPECT_EQ(made.name, u"Đám cưới");
    EXPECT_NE(made.id, store->library().events[0].id);
    EXPECT_TRUE(RezarStore::isNuvoGateway(made.settings.cloudURL));
    EXPECT_TRUE(made.settings.cloudEnabled);
    EXPECT_EQ(made.settings.slug, u"cuoi");
    EXPECT_EQ(made.settings.eventToken, u"tok-cuoi");
    EXPECT_EQ(made.settings.cloudAlbumURL, RezarStore::galleryLink(QStringLiteral("cuoi")));
    EXPECT_EQ(store->library().events[0].settings.cloudURL, u"https://photos.example");
    EXPECT_EQ(store->page(), RezarStore::Page::events);
    // Opening it again finds and selects that event instead of making another.
    store->setLibrary([&] {
        // Selects the other event first, so that opening the album has a selection to change.
        Library l = store->library();
        l.selectedEventID = l.events[0].id;
        return l;
    }());
    sharing->openNuvoProject(album);
    EXPECT_EQ(store->library().events.size(), 2);
    EXPECT_EQ(store->currentEvent().id, made.id);
    EXPECT_EQ(store->notice(), u"Đã mở dự án 'Đám cưới'.");
}
