// Share-link uploads, the cloud account's album list and the event synchronisation.

#include "Sharing/SharingCoordinator.h"

#include "RezarCore/ModelsEventSettings.h"
#include "Store/Secrets.h"
#include "Sharing/CloudClient.h"
#include "Sharing/GatewayClient.h"
#include "Sharing/NuvoHTTP.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

// State shared by everyone waiting for one album load: runRefresh fills it, and each
// fetchNuvoEvents caller holds its own shared_ptr, so the result outlives a reset of
// m_albumRefresh. result may be read only once done is true.
struct SharingCoordinator::AlbumRefresh {
    QUuid id;
    bool done = false;
    AlbumList result;
};

namespace {

const QString accountChangedText = QStringLiteral("Tài khoản đã thay đổi. Ảnh vẫn được giữ trên máy.");

// The destination of an event's uploads: where they go and under which album account.
QStringList destination(const EventSettings &s)
{
    // The lists are compared as a whole, so a new ftpPassword alone already counts as another
    // destination. eventToken is not part of it: an event that only gains its token keeps the same
    // destination.
    return {s.cloudURL, s.slug, s.cloudAlbumURL, s.ftpUsername, s.ftpPassword};
}

// Returns a pointer into library.events, or null when no event has the id. The pointer holds only
// while that list is unchanged, so callers copy the event or look it up again after anything that
// may alter the library.
const RezarEvent *findEvent(const Library &library, const QUuid &id)
{
    for (const RezarEvent &event : library.events) {
        if (event.id == id)
            return &event;
    }
    return nullptr;
}

// The session counterpart of findEvent, with the same limit on how long the pointer holds. share
// calls it again after the upload to learn whether the record still exists.
const SessionRecord *findSession(const Library &library, const QUuid &id)
{
    for (const SessionRecord &record : library.sessions) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

} // namespace

// ---- Share-link upload

QString SharingCoordinator::sharingErrorMessage(const std::exception &error)
{
    // Connectivity failures such as HostNotFoundError all give one text saying that the photos
    // wait for another try. Other transport errors, for example SslHandshakeFailedError, keep the
    // text they carry.
    if (const auto *transport = dynamic_cast<const UploadTransportError *>(&error)) {
        switch (QNetworkReply::NetworkError(transport->networkError())) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::OperationCanceledError:
            return QStringLiteral("Chưa kết nối được máy chủ. Ảnh đã lưu và đang chờ tự tải lại.");
        default:
            return transport->text();
        }
    }
    if (const auto *core = dynamic_cast<const CoreError *>(&error))
        return core->errorDescription();
    return QString::fromUtf8(error.what());
}

// Marks the session as waiting, uploads it if no other upload runs, then records the outcome if it
// still fits the library. The record comes by value because a reference could dangle once the
// coroutine has suspended.
QCoro::Task<void> SharingCoordinator::share(SessionRecord argument)
{
    // The coordinator can be destroyed while the upload is suspended. Members may be touched after
    // the co_await only once this pointer has been tested.
    QPointer<SharingCoordinator> self(this);
    const Library &library = m_store->library();
    const SessionRecord *stored = findSession(library, argument.id);
    if (!stored)
        co_return;
    const RezarEvent *found = findEvent(library, argument.eventID);
    if (!found || !found->settings.cloudEnabled || stored->demo || !RezarStore::cloudCanShare(*stored, found->settings))
        co_return;
    // Copied before markCloudPending and the upload, since found points into the library. The copy
    // also keeps the settings the upload started with, for the comparison of destinations below.
    const RezarEvent event = *found;
    const bool queued = m_store->markCloudPending(argument.id);
    Q_EMIT pendingCloudSessionsChanged();
    if (!queued)
        co_return;
    // One upload at a time: when another session holds the slot, this one has already been through
    // markCloudPending and is left for a later call.
    if (m_store->uploadingSessionID())
        co_return;
    // Looked up anew so that the copy shows the record as it stands after markCloudPending; its
    // cloudRevision is the one checked when the upload ends.
    const SessionRecord copy = *findSession(m_store->library(), argument.id);
    m_store->setUploadingSessionID(copy.id);
    const QUuid generation = m_store->accountGeneration();

    std::optional<QString> link;
    std::optional<QString> failure;
    try {
        link = co_await uploadForShareLink(copy, event);
    } catch (const std::exception &e) {
        // The exception is turned into text here and judged later, so success and failure pass
        // through the same checks and both reach the release of the upload slot.
        failure = sharingErrorMessage(e);
    }
    if (!self || !m_store)
        co_return;
    // After a switch of account library the outcome belongs to a library no longer shown.
    const bool sameLibrary = m_store->accountGeneration() == generation;
    // Linking the album first fills the event's album details; the upload went there.
    const std::optional<QStringList> synced =
        m_syncedDestination.contains(copy.id) ? std::optional(m_syncedDestination.take(copy.id)) : std::nullopt;
    // The session may have been removed or changed during the upload. With another cloudRevision
    // the outcome describes older content, so neither the link nor the failure is recorded.
    const SessionRecord *now = findSession(m_store->library(), copy.id);
    if (sameLibrary && now && now->cloudRevision == copy.cloudRevision) {
        if (link) {
            const RezarEvent *current = findEvent(m_store->library(), copy.eventID);
            // Two destinations are accepted. If the event began as {U, S, "", "", ""} and linking
            // made it {U, S, A, F, P}, the first comparison fails and the second, against synced,
            // holds. An empty synced equals no list, so without a linking step only the starting
            // destination counts.
            if (current && current->settings.cloudEnabled
                && (destination(current->settings) == destination(event.settings)
                    || destination(current->settings) == synced)) {
                m_store->recordUploadSuccess(copy.id, *link);
                Q_EMIT pendingCloudSessionsChanged();
            }
        } else {
            const Timestamp at = this->now();
            m_store->recordUploadFailure(copy.id, failure.value_or(QString()), at);
            Q_EMIT pendingCloudSessionsChanged();
        }
    }
    // Frees the slot for every outcome that gets this far, including one dropped after an account
    // switch. Left set, it would make each later share stop at the uploadingSessionID check.
    m_store->setUploadingSessionID(std::nullopt);
}

// Returns the share link or throws; share turns the exception into the text it records. For the
// gateway an event without a token is linked first, then the photos go up. Any other server gets a
// direct upload.
QCoro::Task<QString> SharingCoordinator::uploadForShareLink(SessionRecord record, RezarEvent event)
{
    // When set, this hook replaces the whole upload, including the reading of tokens and the
    // linking of the album.
    if (sharingTestUpload)
        co_return co_await sharingTestUpload(record, event);
    QPointer<SharingCoordinator> self(this);
    const EventSettings settings = event.settings;
    // This route signs with the separately stored cloud-token rather than the account's token, so
    // the account checks further down do not apply to it.
    if (!RezarStore::isNuvoGateway(settings.cloudURL)) {
        const QString token = Secrets::read(QStringLiteral("cloud-token")).valueOrEmpty();
        co_return co_await CloudClient::upload(record, settings.cloudURL, token, settings.ftpUsername,
                                               RezarStore::masterAlbumURL(event), m_client);
    }
    // The token and the generation are taken together before the first suspension. After each
    // later co_await both are compared again, since either can change while the coroutine sleeps.
    const QString token = m_store->readNuvoToken();
    const QUuid generation = m_store->accountGeneration();
    if (token.isEmpty())
        throw CoreError::message(QStringLiteral("Vui lòng đăng nhập để tải ảnh lên album."));
    // An event without a slug uses its album code, and the same value serves both the linking and
    // the upload, so the photos go to the album that was linked.
    const QString slug = settings.slug.isEmpty() ? RezarStore::albumCode(event) : settings.slug;
    // No event token means the event is not linked yet. Passing nullopt leaves eventToken out of
    // the sync request.
    if (settings.eventToken.isEmpty()) {
        const SyncResult synced = co_await syncEventToNuvo(event.name, slug, std::nullopt);
        if (!self || !m_store)
            throw Async::Cancelled();
        if (!synced.success)
            throw CoreError::message(
                synced.error.value_or(QStringLiteral("Chưa kết nối được album. Ảnh vẫn lưu trên máy và sẽ thử lại.")));
        // Compares with the values read before the linking. Without this the upload would go on
        // with the token of an account that is no longer the current one.
        if (m_store->accountGeneration() != generation || m_store->readNuvoToken() != token)
            throw CoreError::message(accountChangedText);
        // event is a copy and does not see what the linking wrote, so the stored event is read
        // again. share takes this entry out by record id and accepts it as a valid destination.
        if (const RezarEvent *linked = findEvent(m_store->library(), event.id))
            m_syncedDestination.insert(record.id, destination(linked->settings));
    }
    QString link;
    try {
        link = co_await NuvoHTTP::upload(record, slug, token, m_client);
    } catch (const CoreError &e) {
        // The album server's own "error" text can be anything: the operator sees it short
        // and plain.
        throw CoreError::message(GatewayClient::plainServerText(e.errorDescription()));
    }
    if (!self || !m_store)
        throw Async::Cancelled();
    // The finished link is given up if the account changed meanwhile. If only the token differs,
    // share still sees the same generation and records this text as the failure; with a new
    // generation it records nothing.
    if (m_store->readNuvoToken() != token || m_store->accountGeneration() != generation)
        throw CoreError::message(accountChangedText);
    co_return link;
}

// ---- Cloud albums

std::optional<QList<RezarStore::KnownNuvoEvent>> SharingCoordinator::parseAlbums(const QByteArray &data,
                                                                                 const std::optional<QString> &accountID)
{
    // Accepts a bare array, or an object holding the array under "events" or "data". nullopt means
    // the data could not be understood, while an empty list means no album qualified;
    // loadNuvoEvents replaces the stored albums only in the second case.
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::nullopt;
    QJsonArray list;
    if (document.isArray()) {
        list = document.array();
    } else if (document.isObject()) {
        const QJsonObject top = document.object();
        // The presence of "events" decides, not its type: {"events": null, "data": []} is refused,
        // and "data" is read only when there is no "events" key.
        const QJsonValue inner = top.contains(QLatin1StringView("events")) ? top.value(QLatin1StringView("events"))
                                                                            : top.value(QLatin1StringView("data"));
        if (!inner.isArray())
            return std::nullopt;
        list = inner.toArray();
    } else {
        return std::nullopt;
    }
    QList<RezarStore::KnownNuvoEvent> albums;
    for (const QJsonValue &value : std::as_const(list)) {
        // An entry that is not an object becomes an empty one, has no tenant_id string and is
        // skipped by the next check.
        const QJsonObject album = value.toObject();
        const QJsonValue tenant = album.value(QLatin1StringView("tenant_id"));
        // Only albums of the given account are kept. The tenant is lowered but accountID is
        // compared as it comes: "AB1" matches "ab1". Without an accountID nothing matches and the
        // list ends up empty.
        if (!tenant.isString() || !accountID || tenant.toString().toLower() != *accountID)
            continue;
        const QString slug = album.value(QLatin1StringView("slug")).toString().trimmed();
        if (slug.isEmpty())
            continue;
        RezarStore::KnownNuvoEvent known;
        known.slug = slug;
        const QJsonValue name = album.value(QLatin1StringView("name"));
        // An album without a title of its own is listed, and opened as an event, under its code.
        known.name = name.isString() && !name.toString().trimmed().isEmpty() ? name.toString() : slug;
        // The first key that holds a string wins, even an empty string: {"token": "t1",
        // "event_token": "t2"} gives t1. A key with another type is passed over.
        for (const char *key : {"eventToken", "token", "event_token"}) {
            const QJsonValue token = album.value(QLatin1StringView(key));
            if (token.isString()) {
                known.token = token.toString();
                break;
            }
        }
        known.ftpUsername = album.value(QLatin1StringView("ftp_username")).toString();
        known.ftpPassword = album.value(QLatin1StringView("ftp_password")).toString();
        albums.append(known);
    }
    return albums;
}

// Callers that arrive while a load is running join it instead of sending a second request; all of
// them get the same result.
QCoro::Task<SharingCoordinator::AlbumList> SharingCoordinator::fetchNuvoEvents()
{
    QPointer<SharingCoordinator> self(this);
    std::shared_ptr<AlbumRefresh> refresh = m_albumRefresh;
    if (!refresh) {
        refresh = std::make_shared<AlbumRefresh>();
        refresh->id = QUuid::createUuid();
        m_albumRefreshID = refresh->id;
        // Must be set before runRefresh. A QCoro task starts at once, and without a token it
        // finishes inside that call and resets m_albumRefresh; assigning afterwards would leave a
        // finished refresh here, and later callers would get its old result.
        m_albumRefresh = refresh;
        runRefresh(refresh);
    }
    // The signal does not say which refresh ended, so the flag is tested after each wake-up: a
    // cancelled refresh A finishing wakes a caller of B, who waits again. A load that finished
    // synchronously skips the wait.
    while (!refresh->done) {
        co_await qCoro(this, &SharingCoordinator::albumRefreshFinished);
        if (!self)
            co_return AlbumList{};
    }
    // A copy: QCoro's promise moves from a non-const lvalue handed to co_return, and the
    // other callers of this refresh read the same result.
    AlbumList result = refresh->result;
    co_return result;
}

QCoro::Task<void> SharingCoordinator::runRefresh(std::shared_ptr<AlbumRefresh> refresh)
{
    QPointer<SharingCoordinator> self(this);
    AlbumList result = co_await loadNuvoEvents();
    // The result is stored before done is set, because done is what allows waiters to read it.
    refresh->result = std::move(result);
    refresh->done = true;
    if (!self)
        co_return;
    // After cancelAlbumRefresh the ids differ, so a late refresh cannot clear the newer one that
    // took its place.
    if (m_albumRefreshID == refresh->id)
        m_albumRefresh.reset();
    // Emitted for a cancelled refresh too, as its callers are still waiting for their own done
    // flag.
    Q_EMIT albumRefreshFinished();
}

// Does not stop the request under way, only detaches it: its waiters still get their answer, and
// the next fetchNuvoEvents starts a new load. The new id keeps the detached one from touching
// m_albumRefresh.
void SharingCoordinator::cancelAlbumRefresh()
{
    m_albumRefresh.reset();
    m_albumRefreshID = QUuid::createUuid();
}

// Loads the account's albums and updates the store. The stored list is emptied without a token,
// without an answer and for statuses other than 200. It stays as it was when the account changed
// or a 200 reply cannot be read.
QCoro::Task<SharingCoordinator::AlbumList> SharingCoordinator::loadNuvoEvents()
{
    QPointer<SharingCoordinator> self(this);
    QPointer<RezarStore> store = m_store;
    const QString token = store->readNuvoToken();
    const QUuid generation = store->accountGeneration();
    if (token.isEmpty()) {
        store->setNuvoAlbums({});
        co_return AlbumList{{}, QStringLiteral("Vui lòng đăng nhập để xem album.")};
    }
    GatewayReply reply;
    // The hook replaces only the request; its reply goes through the same account and status
    // checks.
    if (albumTestRequest) {
        reply = co_await albumTestRequest();
    } else {
        GatewayRequest request;
        // A fresh id in each query makes every URL different, so a reply cached for an earlier one
        // cannot be used.
        request.url = GatewayClient::endpoint(cloudGatewayBaseURL(), QStringLiteral("/api/events?rezar_refresh=")
                                                                           + QUuid::createUuid().toString(QUuid::WithoutBraces));
        request.bearerToken = token;
        request.timeout = std::chrono::seconds(15);
        reply = co_await m_client->send(request);
    }
    // Returns before any write to the store, because this reply belongs to the previous account
    // and its albums would show up under the new one.
    if (!self || !store || store->accountGeneration() != generation)
        co_return AlbumList{{}, QStringLiteral("Tài khoản đã thay đổi.")};
    if (store->readNuvoToken() != token)
        co_return AlbumList{{}, QStringLiteral("Tài khoản đã thay đổi. Vui lòng đồng bộ lại.")};
    if (!reply.answered()) {
        store->setNuvoAlbums({});
        co_return AlbumList{{}, reply.error};
    }
    if (reply.status == 401) {
        store->setNuvoAlbums({});
        co_return AlbumList{{}, QStringLiteral("Phiên đăng nhập đã hết hạn. Đăng nhập lại giúp em.")};
    }
    if (reply.status == 200) {
        if (!reply.data || reply.data->isEmpty())
            co_return AlbumList{{}, QStringLiteral("Máy chủ không trả dữ liệu.")};
        const auto albums = parseAlbums(*reply.data, RezarStore::accountID(token));
        if (!albums)
            co_return AlbumList{{}, QStringLiteral("Danh sách album có định dạng lạ.")};
        // Stored even when empty, since a readable reply is the account's current state. The
        // update time is set only on this path.
        store->setNuvoAlbums(*albums);
        store->setNuvoAlbumsUpdatedAt(now());
        // A successful load without albums still carries a text, so callers have something to show
        // instead of an empty list.
        if (albums->isEmpty())
            co_return AlbumList{{}, QStringLiteral("Tài khoản chưa có album nào. Tạo album trên web rồi đồng bộ lại.")};
        co_return AlbumList{*albums, std::nullopt};
    }
    store->setNuvoAlbums({});
    co_return AlbumList{{}, QStringLiteral("Không thể tải album của tài khoản (HTTP ") + QString::number(reply.status)
                                + QStringLiteral(").")};
}

// Opens the event that already uses this album, or makes one for it, so picking the same album
// again does not add another event. Nothing happens when signed out or when the album is no longer
// in the stored list.
void SharingCoordinator::openNuvoProject(const RezarStore::KnownNuvoEvent &album)
{
    if (m_store->readNuvoToken().isEmpty() || !m_store->nuvoAlbums().contains(album))
        return;
    const QList<RezarEvent> &events = m_store->library().events;
    const auto found = std::find_if(events.cbegin(), events.cend(), [&](const RezarEvent &e) {
        return RezarStore::isNuvoGateway(e.settings.cloudURL) && e.settings.slug == album.slug;
    });
    if (found != events.cend()) {
        m_store->openAlbumEvent(found->id, album);
        m_store->setNotice(QStringLiteral("Đã mở dự án '") + album.name + QStringLiteral("'."));
    } else {
        // Remembered to tell whether newEvent really opened another event. If the id is unchanged,
        // the linking below is skipped, so the event that was already open is not tied to the
        // picked album.
        const QUuid before = m_store->currentEvent().id;
        m_store->newEvent(album.name, QString(), now(), album.slug, QString(), QString(), true);
        // The new event is a copy of the one that was open: when that one uploads to another
        // server, the copy is linked to the picked album here, or every pick would make
        // another event that is not linked and uploads elsewhere.
        const RezarEvent &made = m_store->currentEvent();
        if (made.id != before && !RezarStore::isNuvoGateway(made.settings.cloudURL))
            m_store->linkNuvoAlbum(album, true);
    }
    m_store->setPage(RezarStore::Page::events);
}

bool SharingCoordinator::usesNuvoGateway() const
{
    return RezarStore::isNuvoGateway(m_store->currentEvent().settings.cloudURL);
}

// ---- Event synchronisation

QCoro::Task<SharingCoordinator::SyncResult> SharingCoordinator::syncEventToNuvo(QString name, QString slug,
                                                                              std::optional<QString> eventToken)
{
    // Registers name and slug with the gateway and, on success, writes the returned details into
    // the store. Failures come back as a SyncResult with a text; uploadForShareLink turns that
    // into an exception.
    QPointer<SharingCoordinator> self(this);
    QPointer<RezarStore> store = m_store;
    const QString trimmedSlug = slug.trimmed();
    const QString trimmedName = name.trimmed();
    if (trimmedSlug.isEmpty() || trimmedName.isEmpty())
        co_return SyncResult{false, QStringLiteral("Tên sự kiện và mã album không được để trống."), std::nullopt};
    const QUrl url = GatewayClient::endpoint(cloudGatewayBaseURL(), u"/api/events/sync");
    if (!url.isValid())
        co_return SyncResult{false, QStringLiteral("URL máy chủ không hợp lệ."), std::nullopt};
    QJsonObject body{{QStringLiteral("name"), trimmedName}, {QStringLiteral("slug"), trimmedSlug}};
    if (eventToken && !eventToken->isEmpty())
        body.insert(QStringLiteral("eventToken"), *eventToken);
    const QString token = store->readNuvoToken();
    const QUuid generation = store->accountGeneration();
    if (token.isEmpty())
        co_return SyncResult{false, QStringLiteral("Vui lòng đăng nhập để đồng bộ album."), std::nullopt};
    GatewayRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.bearerToken = token;
    request.timeout = std::chrono::seconds(10);
    const GatewayReply reply = co_await m_client->send(request);
    if (!self || !store)
        co_return SyncResult{false, QStringLiteral("Tài khoản đã thay đổi."), std::nullopt};
    // Tested before the account comparison, so a request that got no answer reports its network
    // error even if the account changed as well.
    if (!reply.answered())
        co_return SyncResult{false, reply.error, std::nullopt};
    if (store->readNuvoToken() != token || store->accountGeneration() != generation)
        co_return SyncResult{false, QStringLiteral("Tài khoản đã thay đổi."), std::nullopt};
    const std::optional<QJsonObject> object = reply.jsonObject();
    // Three things must hold: a 2xx status, a JSON object, and success being the boolean true.
    // {"success": "true"} with status 200 counts as a failure.
    if (reply.status >= 200 && reply.status <= 299 && object
        && object->value(QLatin1StringView("success")) == QJsonValue(true)) {
        const auto text = [&](const char *key) -> std::optional<QString> {
            const QJsonValue v = object->value(QLatin1StringView(key));
            // A missing or non-string field becomes nullopt and not an empty string, so
            // linkSyncedAlbum can tell the two apart.
            return v.isString() ? std::optional(v.toString()) : std::nullopt;
        };
        const std::optional<QString> galleryUrl = text("galleryUrl");
        const std::optional<QString> newToken = text("eventToken");
        const std::optional<QString> username = text("ftpUsername");
        const std::optional<QString> password = text("ftpPassword");
        // Runs only after the account check above, so the credentials are not written under
        // another account. The gallery address is not passed on here, only returned.
        store->linkSyncedAlbum(trimmedSlug, newToken, username, password);
        co_return SyncResult{true, std::nullopt, galleryUrl};
    }
    // The server's own text comes first; without one, a 500 reads "Máy chủ trả về mã 500".
    if (const std::optional<QString> error = reply.serverError())
        co_return SyncResult{false, *error, std::nullopt};
    co_return SyncResult{false, QStringLiteral("Máy chủ trả về mã ") + QString::number(reply.status), std::nullopt};
}
