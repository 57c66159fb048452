#pragma once
// The sharing services of the booth, beside the store: the one Wi-Fi gallery server and
// its links, the 15-second loop that resyncs the gallery and drains the cloud upload queue,
// the network watch, the share-link uploads (cloud album or self-hosted server), the cloud
// account's album list and the event synchronisation. It fills the store's sharing
// services when it is created. Every cloud answer that arrives after an await is dropped
// when the stored session token or the store's account generation changed meanwhile.
// Lives on the GUI thread.

#include "RezarCore/Async.h"
#include "Sharing/GatewayClient.h"
#include "Sharing/LocalNetworkAddress.h"
#include "Sharing/LocalPhotoServer.h"
#include "Sharing/NetworkPathMonitor.h"
#include "Store/RezarStore.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

class SharingCoordinator : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 localSharingPortNumber = 8788;

    struct AlbumList {
        QList<RezarStore::KnownNuvoEvent> events;
        std::optional<QString> error;
    };
    struct SyncResult {
        bool success = false;
        std::optional<QString> error;
        std::optional<QString> galleryUrl;
    };

    // What tests and the running booth choose differently.
    struct Options {
        Async::Clock *clock = &Async::systemClock();
        Async::Sleeper *sleeper = &Async::systemSleeper();
        std::function<QList<LocalNetworkAddress>()> addresses = &LocalNetworkAddress::available;
        std::function<std::unique_ptr<NetworkPathMonitor>()> makePathMonitor = &NetworkPathMonitor::system;
        LocalPhotoServer::Options server;
        quint16 port = localSharingPortNumber;
        bool loopbackOnly = false;
        GatewayClient *client = nullptr;   // none: a client of its own
    };

    explicit SharingCoordinator(RezarStore *store, QObject *parent = nullptr);
    SharingCoordinator(RezarStore *store, Options options, QObject *parent = nullptr);
    ~SharingCoordinator() override;

    RezarStore *store() const { return m_store; }
    GatewayClient *client() const { return m_client; }
    LocalPhotoServer &localPhotoServer() { return *m_server; }

    // ---- Local sharing
    void startSharingServices();
    void stopSharingServices();
    void syncLocalSharing();
    bool sharingEnabled() const;
    std::optional<QString> localShareURL(const SessionRecord &record) const;
    std::optional<QString> localShareURL(const QString &token) const;
    QString localSharingStatus() const;
    // Guests can reach the gallery: sharing on, the port open without error and an address
    // for the links. An open port alone is not enough: with no usable address no link works.
    bool localSharingReady() const;
    const QList<LocalNetworkAddress> &localNetworkAddresses() const { return m_addresses; }
    bool sharingServicesRunning() const { return m_store->sharingServicesStarted(); }
    bool sharingHasNetwork() const { return m_hasNetwork; }

    // ---- Upload queue
    QCoro::Task<void> processCloudQueue(Timestamp now);
    QList<SessionRecord> pendingCloudSessions() const;
    QCoro::Task<void> retryPendingCloudUploads();
    bool drainingCloudQueue() const { return m_drain.has_value(); }

    // ---- Share-link upload
    QCoro::Task<void> share(SessionRecord record);
    QCoro::Task<QString> uploadForShareLink(SessionRecord record, RezarEvent event);
    // The text kept in `shareError` for a failed upload.
    static QString sharingErrorMessage(const std::exception &error);
    // Replaces the upload (diagnostics and tests).
    std::function<QCoro::Task<QString>(SessionRecord, RezarEvent)> sharingTestUpload;

    // ---- Cloud albums
    QCoro::Task<AlbumList> fetchNuvoEvents();
    void cancelAlbumRefresh();
    void openNuvoProject(const RezarStore::KnownNuvoEvent &album);
    bool usesNuvoGateway() const;
    // The album list of one reply body for an account; none for a format error.
    static std::optional<QList<RezarStore::KnownNuvoEvent>> parseAlbums(const QByteArray &data,
                                                                       const std::optional<QString> &accountID);
    // Replaces the album list request (diagnostics and tests).
    std::function<QCoro::Task<GatewayReply>()> albumTestRequest;

    // ---- Event synchronisation
    QCoro::Task<SyncResult> syncEventToNuvo(QString name, QString slug, std::optional<QString> eventToken);

Q_SIGNALS:
    void localNetworkAddressesChanged();
    void pendingCloudSessionsChanged();
    // An album refresh has its result (the waiters of that refresh read it).
    void albumRefreshFinished();

private:
    struct AlbumRefresh;

    void installServices();
    void pathUpdate(std::optional<bool> usable);
    QCoro::Task<void> networkReturned();
    QCoro::Task<void> sharingLoop(Async::CancellationToken token);
    QCoro::Task<void> runRefresh(std::shared_ptr<AlbumRefresh> refresh);
    QCoro::Task<AlbumList> loadNuvoEvents();
    std::optional<LocalNetworkAddress> linkAddress() const;
    Timestamp now() const;

    QPointer<RezarStore> m_store;
    Options m_options;
    GatewayClient *m_client = nullptr;
    std::unique_ptr<LocalPhotoServer> m_server;
    QList<LocalNetworkAddress> m_addresses;
    std::unique_ptr<NetworkPathMonitor> m_pathMonitor;
    std::optional<Async::CancellationToken> m_loop;
    bool m_networkUnknown = false;
    bool m_hasNetwork = false;
    // The running drain of the upload queue; stopping the services or a switch of account
    // library cancels it.
    std::optional<Async::CancellationToken> m_drain;
    // The destination an upload ended up using after it linked the album first, by session.
    QHash<QUuid, QStringList> m_syncedDestination;
    std::shared_ptr<AlbumRefresh> m_albumRefresh;
    QUuid m_albumRefreshID;
};
