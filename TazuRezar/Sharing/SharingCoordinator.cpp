// Local sharing, the 15-second loop, the network watch and the upload queue.

#include "Sharing/SharingCoordinator.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSharing, "net.tazu.rezar.sharing")

namespace {

// Counted from the end of a pass, so a long upload drain pushes the next pass back.
constexpr std::chrono::seconds loopInterval{15};

// Whether an upload can ever give the session a link at its event's server; a session whose
// event is gone is not judged here.
bool canShare(const Library &library, const SessionRecord &record)
{
    // An unknown event yields true, so startSharingServices still requeues such a record, while
    // processCloudQueue passes over it as long as the event is missing.
    const auto event = std::find_if(library.events.cbegin(), library.events.cend(),
                                    [&](const RezarEvent &e) { return e.id == record.eventID; });
    return event == library.events.cend() || RezarStore::cloudCanShare(record, event->settings);
}

// Turns the coroutine into the callback form that the store's services use. The arguments are
// copies because the caller's references may be gone after the first suspension. If the
// coordinator no longer exists at the start, the callback is not called.
QCoro::Task<void> runSync(QPointer<SharingCoordinator> self, QString name, QString slug,
                          std::optional<QString> eventToken,
                          std::function<void(bool, std::optional<QString>, std::optional<QString>)> done)
{
    if (!self)
        co_return;
    const SharingCoordinator::SyncResult result = co_await self->syncEventToNuvo(name, slug, eventToken);
    if (done)
        done(result.success, result.error, result.galleryUrl);
}

QCoro::Task<void> runFetch(QPointer<SharingCoordinator> self, std::function<void(std::optional<QString>)> done)
{
    if (!self)
        co_return;
    // Only the error goes to the callback; the albums in the result are not passed on.
    const SharingCoordinator::AlbumList result = co_await self->fetchNuvoEvents();
    if (done)
        done(result.error);
}

} // namespace

SharingCoordinator::SharingCoordinator(RezarStore *store, QObject *parent)
    : SharingCoordinator(store, Options{}, parent)
{
}

// m_server is built from m_options, so m_options has to stay declared before it in the class.
SharingCoordinator::SharingCoordinator(RezarStore *store, Options options, QObject *parent)
    : QObject(parent), m_store(store), m_options(std::move(options)),
      m_server(std::make_unique<LocalPhotoServer>(m_options.server))
{
    // A client made here is a child of this object and is deleted with it. One from the options is
    // not adopted and has to stay valid while the coordinator uses it.
    m_client = m_options.client ? m_options.client : new GatewayClient(this);
    QPointer<SharingCoordinator> self(this);
    m_server->setStateChanged([self](std::optional<quint16> port, std::optional<QString> error) {
        if (!self || !self->m_store)
            return;
        self->m_store->setLocalSharingPort(port);
        self->m_store->setLocalSharingError(error);
    });
    installServices();
}

SharingCoordinator::~SharingCoordinator()
{
    if (m_loop)
        m_loop->cancel();
    // The store may have been destroyed first, and then there is nothing to clear. Otherwise its
    // service closures still hold a raw pointer to this object and must go before it does.
    if (m_store) {
        StoreServices &services = m_store->services();
        services.syncLocalSharing = nullptr;
        services.startSharingServices = nullptr;
        services.stopSharingServices = nullptr;
        services.fetchNuvoEvents = nullptr;
        services.cancelAlbumRefresh = nullptr;
        services.syncEventToNuvo = nullptr;
    }
}

void SharingCoordinator::installServices()
{
    // The closures capture a raw this, which is sound only because the destructor empties the same
    // slots. A service added here has to be cleared there too.
    StoreServices &services = m_store->services();
    services.syncLocalSharing = [this] { syncLocalSharing(); };
    services.startSharingServices = [this] { startSharingServices(); };
    services.stopSharingServices = [this] { stopSharingServices(); };
    services.fetchNuvoEvents = [this](std::function<void(std::optional<QString>)> done) {
        runFetch(this, std::move(done));
    };
    services.cancelAlbumRefresh = [this] { cancelAlbumRefresh(); };
    services.syncEventToNuvo = [this](const QString &name, const QString &slug,
                                      const std::optional<QString> &eventToken,
                                      std::function<void(bool, std::optional<QString>, std::optional<QString>)> done) {
        runSync(this, name, slug, eventToken, std::move(done));
    };
}

Timestamp SharingCoordinator::now() const
{
    return Timestamp::fromDateTime(m_options.clock->currentDateTime());
}

// Applies the change to a copy of the library and then stores the whole copy, so the callback must
// not alter the store's library itself: that edit would be overwritten. With an unknown id it
// returns false, and nothing is stored or signalled. It does not call save.
bool SharingCoordinator::changeSession(const QUuid &id, const std::function<void(SessionRecord &)> &change)
{
    Library library = m_store->library();
    for (SessionRecord &record : library.sessions) {
        if (record.id == id) {
            change(record);
            m_store->setLibrary(std::move(library));
            Q_EMIT pendingCloudSessionsChanged();
            return true;
        }
    }
    return false;
}

// ---- Starting and stopping

void SharingCoordinator::startSharingServices()
{
    // A second start without a stop would run a second loop and replace the path monitor.
    if (m_store->sharingServicesStarted())
        return;
    m_store->setSharingServicesStarted(true);

    // Failed uploads go back into the queue, and every shared session has its gallery token
    // before the gallery listens: a save records both (and starts the gallery). Nothing of
    // that to change: the library is not written again, the gallery starts at once.
    // The records are looked at in place and copied only when one changes.
    const auto requeued = [](const Library &library, const SessionRecord &record) {
        // A record that is already pending is left out, so that it alone does not cause the
        // library to be copied and saved.
        return !record.shareURL && record.shareError && !record.demo && canShare(library, record)
               && !record.cloudPending.value_or(false);
    };
    const Library &stored = m_store->library();
    const bool marked = std::any_of(stored.sessions.cbegin(), stored.sessions.cend(),
                                    [&](const SessionRecord &record) { return requeued(stored, record); });
    if (marked) {
        Library library = stored;
        for (SessionRecord &record : library.sessions) {
            if (requeued(library, record))
                record.cloudPending = true;
        }
        m_store->setLibrary(std::move(library));
    }
    // Kept out of the condition below on purpose: inside it, a true mark would short-circuit the
    // call and the sessions would get no tokens.
    const bool tokensGiven = m_store->prepareLocalShareTokens();
    if (marked || tokensGiven)
        m_store->save();   // a failure keeps the marks in memory for the next save
    else
        syncLocalSharing();

    m_pathMonitor = m_options.makePathMonitor();
    // The report is posted and not handled inside the monitor's callback, and the pointer is
    // checked again on arrival because the coordinator may be gone by then.
    QPointer<SharingCoordinator> self(this);
    m_pathMonitor->start([self](std::optional<bool> usable) {
        Async::postTo(self, [self, usable] {
            if (self)
                self->pathUpdate(usable);
        });
    });

    // Each start gets a fresh token, so a loop still sleeping from an earlier run stays cancelled.
    // The loop is not awaited and runs until its token is cancelled or the object or the store is
    // gone.
    m_loop = Async::CancellationToken();
    sharingLoop(*m_loop);
}

void SharingCoordinator::stopSharingServices()
{
    m_store->setSharingServicesStarted(false);
    if (m_loop) {
        m_loop->cancel();
        m_loop.reset();
    }
    // Emptying the slot here lets a later start begin a new drain while the cancelled one is still
    // unwinding; that one sees its token and leaves the slot alone.
    if (m_drain) {
        m_drain->cancel();
        m_drain.reset();
    }
    // An empty m_pathMonitor also tells pathUpdate and the posted call in syncLocalSharing that
    // the services are stopped.
    if (m_pathMonitor) {
        m_pathMonitor->cancel();
        m_pathMonitor.reset();
    }
    m_server->stop();
    // localShareURL gives no link without a port, so this withdraws the gallery links.
    m_store->setLocalSharingPort(std::nullopt);
}

QCoro::Task<void> SharingCoordinator::sharingLoop(Async::CancellationToken token)
{
    // The guard and the sleeper are kept as locals so that after an await the loop can test
    // whether the object still exists before touching a member.
    QPointer<SharingCoordinator> self(this);
    Async::Sleeper *sleeper = m_options.sleeper;
    while (true) {
        if (token.isCancelled() || !self || !self->m_store)
            co_return;
        syncLocalSharing();
        // Returns at once when another drain is running. Otherwise the loop waits for the uploads
        // and does not resync the gallery until they end.
        co_await processCloudQueue(now());
        if (token.isCancelled() || !self)
            co_return;
        co_await sleeper->sleep(loopInterval, token);
    }
}

void SharingCoordinator::pathUpdate(std::optional<bool> usable)
{
    if (!m_pathMonitor)
        return;   // stopped meanwhile
    // No value means the state is unknown: it is treated as usable, and syncLocalSharing then
    // watches the address list instead. Both flags are set before that call because it reads
    // m_networkUnknown. In a new coordinator m_hasNetwork is false, so nothing is uploaded before
    // the first report.
    m_networkUnknown = !usable.has_value();
    m_hasNetwork = usable.value_or(true);
    syncLocalSharing();
    // Runs on every usable report, even when the network was not down before.
    if (m_hasNetwork)
        networkReturned();
}

// Lifts the retry delay from pending records and drains the queue. A record that was to wait until
// 14:10 is tried right away when the network returns at 14:02.
QCoro::Task<void> SharingCoordinator::networkReturned()
{
    m_hasNetwork = true;
    // The records are looked at in place and copied only when one changes.
    const auto waiting = [](const SessionRecord &record) { return record.cloudPending.value_or(false) && record.cloudRetryAt; };
    const QList<SessionRecord> &stored = m_store->library().sessions;
    if (std::any_of(stored.cbegin(), stored.cend(), waiting)) {
        Library library = m_store->library();
        for (SessionRecord &record : library.sessions) {
            if (waiting(record))
                record.cloudRetryAt.reset();
        }
        m_store->setLibrary(std::move(library));
        Q_EMIT pendingCloudSessionsChanged();
    }
    co_await processCloudQueue(now());
}

// ---- The local gallery

void SharingCoordinator::syncLocalSharing()
{
    if (!m_store)
        return;
    const QList<LocalNetworkAddress> addresses = m_options.addresses();
    // Comparing with the last list keeps the signal quiet on the regular passes where nothing
    // changed.
    if (addresses != m_addresses) {
        m_addresses = addresses;
        Q_EMIT localNetworkAddressesChanged();
        // Without a reachability report, a new address list is how the network comes back.
        if (m_networkUnknown && m_pathMonitor) {
            // Posted so that the drain is not started from the middle of this sync. The monitor is
            // checked again because the services may have stopped in the meantime.
            QPointer<SharingCoordinator> self(this);
            Async::postTo(this, [self] {
                if (self && self->m_pathMonitor)
                    self->networkReturned();
            });
        }
    }
    const RezarEvent &event = m_store->currentEvent();
    // Clearing the error along with the port keeps an old failure from showing up when sharing is
    // switched on again.
    if (!event.settings.localSharingEnabled) {
        m_server->stop();
        m_store->setLocalSharingPort(std::nullopt);
        m_store->setLocalSharingError(std::nullopt);
        return;
    }
    // Called on each pass, also when the gallery is already listening. The resulting port is not
    // known here: it reaches the store through the state callback set in the constructor.
    m_server->start(m_options.port, m_options.loopbackOnly);
    m_server->update(m_store->sessions(), event.name, event.settings.logoPath);
}

bool SharingCoordinator::sharingEnabled() const
{
    const EventSettings &settings = m_store->currentEvent().settings;
    return settings.cloudEnabled || settings.localSharingEnabled;
}

// Prefers the interface chosen in the event and otherwise takes the first address: if the chosen
// one is unplugged, links move to another network instead of disappearing. The list is the one
// from the last syncLocalSharing and is not queried anew.
std::optional<LocalNetworkAddress> SharingCoordinator::linkAddress() const
{
    const QString &wanted = m_store->currentEvent().settings.localSharingInterface;
    for (const LocalNetworkAddress &address : m_addresses) {
        if (address.interface == wanted)
            return address;
    }
    if (m_addresses.isEmpty())
        return std::nullopt;
    return m_addresses.first();
}

std::optional<QString> SharingCoordinator::localShareURL(const SessionRecord &record) const
{
    const RezarEvent &event = m_store->currentEvent();
    if (record.eventID != event.id || !event.settings.localSharingEnabled || !m_store->localSharingPort())
        return std::nullopt;
    const std::optional<LocalNetworkAddress> address = linkAddress();
    if (!address)
        return std::nullopt;
    // The token is taken from the stored session, since the caller's copy may be older and lack
    // it. A session no longer in the library gets no link.
    for (const SessionRecord &stored : m_store->library().sessions) {
        if (stored.id != record.id)
            continue;
        const auto gallery = LocalPhotoServer::Gallery::make(stored, event.name, std::nullopt);
        if (!gallery)
            return std::nullopt;
        return QStringLiteral("http://") + address->address + u':' + QString::number(*m_store->localSharingPort())
               + QStringLiteral("/s/") + gallery->token;
    }
    return std::nullopt;
}

// Checks only the form of the token, not whether a session holds it.
std::optional<QString> SharingCoordinator::localShareURL(const QString &token) const
{
    const RezarEvent &event = m_store->currentEvent();
    if (!event.settings.localSharingEnabled || !LocalPhotoServer::Gallery::validToken(token)
        || !m_store->localSharingPort())
        return std::nullopt;
    const std::optional<LocalNetworkAddress> address = linkAddress();
    if (!address)
        return std::nullopt;
    return QStringLiteral("http://") + address->address + u':' + QString::number(*m_store->localSharingPort())
           + QStringLiteral("/s/") + token;
}

// The first matching state wins: a server error hides a missing address, and a missing address
// hides a port that is not open yet.
QString SharingCoordinator::localSharingStatus() const
{
    if (!m_store->currentEvent().settings.localSharingEnabled)
        return QStringLiteral("Đang tắt");
    if (m_store->localSharingError())
        return *m_store->localSharingError();
    if (!linkAddress())
        return QStringLiteral("Chưa có mạng Wi-Fi hoặc mạng dây nội bộ phù hợp.");
    if (!m_store->localSharingPort())
        return QStringLiteral("Đang mở chia sẻ Wi-Fi…");
    return QStringLiteral("Sẵn sàng nhận ảnh qua Wi-Fi");
}

// Tests the same four conditions as localSharingStatus, so it is true exactly when that reaches
// its last text. Keep the two in step.
bool SharingCoordinator::localSharingReady() const
{
    return m_store->currentEvent().settings.localSharingEnabled && !m_store->localSharingError()
           && m_store->localSharingPort() && linkAddress();
}

// ---- The upload queue

QCoro::Task<void> SharingCoordinator::processCloudQueue(Timestamp now)
{
    // One drain at a time: a call made during another drain or upload returns without being
    // remembered, and its records wait for the running drain or a later call.
    if (m_drain || m_store->uploadingSessionID() || !m_hasNetwork)
        co_return;
    const Async::CancellationToken token;
    m_drain = token;
    // A drain belongs to the library it started on: it ends when it is cancelled or the
    // account library changed, and takes nothing from the next library.
    const QUuid generation = m_store->accountGeneration();
    QPointer<SharingCoordinator> self(this);
    // Reads members through this, so after an await it may be called only once self has been found
    // alive.
    const auto stopped = [&] {
        return token.isCancelled() || !m_store || m_store->accountGeneration() != generation;
    };
    while (true) {
        if (stopped() || m_store->uploadingSessionID())
            break;
        // Fetched anew each round because the library can be replaced during the upload, which
        // would leave an older reference stale.
        const Library &library = m_store->library();
        std::optional<SessionRecord> next;
        for (const SessionRecord &record : library.sessions) {
            if (!record.cloudPending.value_or(false) || record.demo)
                continue;
            // The time was fixed by the caller, so a retry that falls due while uploads run waits
            // for a later drain. With 14:00:00 passed in, a record due at 14:00:00 is taken and
            // one due at 14:00:10 is not.
            if (record.cloudRetryAt && *record.cloudRetryAt > now)
                continue;
            const auto event = std::find_if(library.events.cbegin(), library.events.cend(),
                                            [&](const RezarEvent &e) { return e.id == record.eventID; });
            // Unlike canShare, a missing event rules the record out here, because there are no
            // settings to upload with.
            if (event == library.events.cend() || !event->settings.cloudEnabled
                || !RezarStore::cloudCanShare(record, event->settings))
                continue;
            // A copy, since a reference into the library could dangle across the await below.
            next = record;
            break;
        }
        if (!next)
            break;
        co_await share(*next);
        if (!self)
            co_return;
        if (stopped())
            break;
        // The outcome is read back from the stored record. If it is still pending, the drain ends,
        // so the same record is not tried over and over without a pause. A record deleted
        // meanwhile counts as done and the queue moves on.
        bool stillPending = false;
        for (const SessionRecord &record : m_store->library().sessions) {
            if (record.id == next->id)
                stillPending = record.cloudPending.value_or(false);
        }
        if (stillPending)
            break;
    }
    // A drain that was cancelled has already given its place to the next one.
    if (!token.isCancelled())
        m_drain.reset();
}

QList<SessionRecord> SharingCoordinator::pendingCloudSessions() const
{
    // Judged by the current event's settings, without looking at cloudEnabled or cloudRetryAt, so
    // the list can hold records that processCloudQueue passes over for now.
    QList<SessionRecord> pending;
    const EventSettings &settings = m_store->currentEvent().settings;
    for (const SessionRecord &record : m_store->sessions()) {
        if (record.cloudPending.value_or(false) && !record.demo && RezarStore::cloudCanShare(record, settings))
            pending.append(record);
    }
    return pending;
}

QCoro::Task<void> SharingCoordinator::retryPendingCloudUploads()
{
    const RezarEvent &event = m_store->currentEvent();
    const QUuid current = event.id;
    const EventSettings settings = event.settings;
    Library library = m_store->library();
    for (SessionRecord &record : library.sessions) {
        // Takes every shareable session of the current event that has no link yet, including those
        // that were never queued, and drops their retry delay.
        if (record.eventID == current && !record.shareURL && !record.demo && RezarStore::cloudCanShare(record, settings)) {
            record.cloudPending = true;
            record.cloudRetryAt.reset();
        }
    }
    m_store->setLibrary(std::move(library));
    Q_EMIT pendingCloudSessionsChanged();
    // When saving fails, no drain is started from here, but the marks are already in the library
    // in memory and the loop's next pass can pick them up.
    if (!m_store->save())
        co_return;
    co_await processCloudQueue(now());
}
