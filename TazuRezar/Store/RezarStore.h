#pragma once
// The booth's one observable state object. It owns the event library, keeps it in
// "library.json" under the storage root (one library per cloud account, a backup of the
// previous file beside it) and falls into a protected mode, in which nothing is written,
// when the file on disk cannot be read. Every change of a published value is announced by
// its own signal. Lives on the GUI thread.

#include "RezarCore/Async.h"
#include "RezarCore/Binding.h"
#include "RezarCore/EventPhotoArchive.h"
#include "RezarCore/ModelsLibrary.h"
#include "Store/EventExport.h"
#include "Store/LibraryFile.h"
#include "Store/SaveSchedule.h"
#include "Store/Secrets.h"
#include "Store/StoreServices.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <optional>

class RezarStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString notice READ notice WRITE setNotice NOTIFY noticeChanged)
    Q_PROPERTY(bool rezarOpen READ rezarOpen WRITE setRezarOpen NOTIFY rezarOpenChanged)
    Q_PROPERTY(bool demo READ demo WRITE setDemo NOTIFY demoChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(bool signedIn READ signedIn WRITE setSignedIn NOTIFY signedInChanged)
    Q_PROPERTY(QString nuvoEmail READ nuvoEmail WRITE setNuvoEmail NOTIFY nuvoEmailChanged)

public:
    // The operator workspace's pages, in menu order; the raw value is the page title.
    class Page {
    public:
        enum Value { start, dashboard, events, camera, capture, frames, colors, screen, printers, album, sharing, security };
        static constexpr std::array rawValues{"Bắt đầu", "Tổng quan", "Sự kiện", "Máy ảnh", "Cài đặt chụp",
                                              "Khung ảnh", "Màu & bộ lọc", "Màn hình khách", "Máy in", "Album",
                                              "Chia sẻ & sao lưu", "Bảo vệ & trợ giúp"};
        REZAR_RAW_ENUM(Page)
        QString symbol() const;
    };

    // One album of the signed-in cloud account.
    struct KnownNuvoEvent {
        QString name;
        QString slug;
        QString token;
        QString ftpUsername;
        QString ftpPassword;
        friend bool operator==(const KnownNuvoEvent &, const KnownNuvoEvent &) = default;
    };

    // Builds the store and loads the library. `storageRoot` absent: "--data-dir <path>"
    // of `arguments`, else the user's data folder + "TazuRezar". `isolateAccountLibraries`
    // absent: the same as `restoreSession`.
    RezarStore(std::optional<QString> storageRoot, bool restoreSession, std::optional<bool> isolateAccountLibraries,
               StoreServices services = {}, std::optional<QStringList> arguments = std::nullopt,
               QObject *parent = nullptr);
    ~RezarStore() override;

    // The storage root chosen by the command line: the path after the first "--data-dir"
    // (relative to the current folder), else the user's data folder + "TazuRezar".
    static QString storageRootFromArguments(const QStringList &arguments);

    // ---- Published state
    const Library &library() const { return m_library; }
    // Puts a whole library in place. Only for what brings a library in as a whole (the
    // loading, the sign-in and the account switch) and for the booth tour's driver; every
    // other change of the library is one of the named operations below or a binding.
    void setLibrary(Library library);
    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);
    QString notice() const { return m_notice; }
    void setNotice(const QString &notice);
    Page page() const { return m_page; }
    void setPage(Page page);
    bool rezarOpen() const { return m_rezarOpen; }
    void setRezarOpen(bool open);
    bool demo() const { return m_demo; }
    void setDemo(bool demo);
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    std::optional<quint16> localSharingPort() const { return m_localSharingPort; }
    void setLocalSharingPort(std::optional<quint16> port);
    const std::optional<QString> &localSharingError() const { return m_localSharingError; }
    void setLocalSharingError(std::optional<QString> text);
    std::optional<QUuid> uploadingSessionID() const { return m_uploadingSessionID; }
    void setUploadingSessionID(std::optional<QUuid> id);
    const QList<KnownNuvoEvent> &nuvoAlbums() const { return m_nuvoAlbums; }
    void setNuvoAlbums(QList<KnownNuvoEvent> albums);
    std::optional<Timestamp> nuvoAlbumsUpdatedAt() const { return m_nuvoAlbumsUpdatedAt; }
    void setNuvoAlbumsUpdatedAt(std::optional<Timestamp> at);
    bool signedIn() const { return m_signedIn; }
    void setSignedIn(bool signedIn);
    QString nuvoEmail() const { return m_nuvoEmail; }
    void setNuvoEmail(const QString &email);

    // ---- State that is not published
    QString root() const { return m_root; }
    bool canSave() const { return m_canSave; }
    std::optional<QString> accountLibraryID() const { return m_accountLibraryID; }
    bool isolateAccounts() const { return m_isolateAccounts; }
    QUuid accountGeneration() const { return m_accountGeneration; }
    QUuid albumRefreshID() const { return m_albumRefreshID; }
    bool sharingServicesStarted() const { return m_sharingServicesStarted; }
    void setSharingServicesStarted(bool started) { m_sharingServicesStarted = started; }
    StoreServices &services() { return m_services; }
    // The folder of the loaded library (the storage root, accounts/<id> or guest).
    QString libraryFolder() const;
    QString libraryPath() const;
    QString backupPath() const;

    // ---- Library persistence
    // Writes the library, pending editor changes included; false (with `error` set) when
    // it was refused or failed.
    bool save();
    // Editor changes are saved together (see SaveSchedule): the first change at the next
    // turn of the event loop, later ones at most once per `coalescedSaveInterval`, the last
    // change always. (The save itself runs on the GUI thread as any other.)
    static constexpr Async::Duration coalescedSaveInterval = SaveSchedule::interval;
    void scheduleSave() { m_saveSchedule.schedule(); }
    bool hasPendingSave() const { return m_saveSchedule.pending(); }
    // Writes pending editor changes now (before quitting, before the library file is read
    // or copied); true when nothing was pending or the save worked.
    bool savePendingChanges();
    // The clock and sleeper that time the coalesced saves (tests drive virtual time).
    void setSaveTiming(Async::Clock &clock, Async::Sleeper &sleeper) { m_saveSchedule.setTiming(clock, sleeper); }
    // How many times the library was written since the store was made.
    int saveCount() const { return m_saveCount; }
    void selectAccountLibrary(const QString &token);
    static std::optional<QString> accountID(const QString &token);
    int eventIndex() const;
    // The library holds at least one event: a fresh library has one, loading refuses a file
    // without events and deleteEvent never removes the last one. Should a library without
    // events be set all the same, the current event is an empty one that belongs to no
    // library (no id, no frames), and nothing is changed through it.
    const RezarEvent &currentEvent() const;
    // The current event to change; none when the library holds no event.
    RezarEvent *editableCurrentEvent();

    // Changes the current event (its settings or the event itself) and saves at once;
    // the result of the save shows in `error`.
    template<class T>
    void setEventSetting(T EventSettings::*field, const T &value)
    {
        editEventSetting(field, value);
        save();
    }
    template<class T>
    void setEventField(T RezarEvent::*field, const T &value)
    {
        editEventField(field, value);
        save();
    }
    // The same for the editors: the change is saved with the next coalesced save.
    template<class T>
    void editEventSetting(T EventSettings::*field, const T &value)
    {
        RezarEvent *event = editableCurrentEvent();
        if (!event)
            return;
        event->settings.*field = value;
        Q_EMIT libraryChanged();
        scheduleSave();
    }
    template<class T>
    void editEventField(T RezarEvent::*field, const T &value)
    {
        RezarEvent *event = editableCurrentEvent();
        if (!event)
            return;
        event->*field = value;
        Q_EMIT libraryChanged();
        scheduleSave();
    }
    // The two-way links through which the screens edit one field of the current event's
    // settings or of the current event. Each get and each set looks the current event up
    // again, so a binding made before another event was opened acts on the newly open one.
    // A set stores the value and schedules a coalesced save (a slider dragged across its
    // range writes the library a few times a second, not at every step); setting the value
    // the field already holds changes nothing, so an editor refreshed from the library that
    // echoes the value back does not loop.
    template<class T>
    Binding<T> setting(T EventSettings::*field)
    {
        return {[this, field] { return currentEvent().settings.*field; },
                [this, field](const T &value) {
                    if (currentEvent().settings.*field != value)
                        editEventSetting(field, value);
                }};
    }
    template<class T>
    Binding<T> binding(T RezarEvent::*field)
    {
        return {[this, field] { return currentEvent().*field; },
                [this, field](const T &value) {
                    if (currentEvent().*field != value)
                        editEventField(field, value);
                }};
    }

    // ---- Sharing and cloud: the parts the store itself relies on
    // The saved cloud session token ("" when none or unreadable). A "nuvo-session" file
    // left in the storage root is taken over into the secret store and deleted.
    QString readNuvoToken() { return readNuvoSession().valueOrEmpty(); }
    // The same, telling a missing token from one the secret store could not give (locked).
    Secrets::ReadResult readNuvoSession();
    // Stores the session token in the secret store ("nuvo-session"); an empty token
    // removes the item. True when the secret store took it.
    bool writeNuvoToken(const QString &token);
    // Ends the cloud session: switches to the signed-out library, empties the album list,
    // forgets the token, sets `signedIn` false and forgets the e-mail ("nuvo-email").
    void signOutNuvo();
    // The sharing services and the account's event refresh, carried out by the sharing
    // subsystem through the store's services (nothing happens while they are not set).
    void startSharingServices();
    void stopSharingServices();
    void fetchNuvoEvents(std::function<void(std::optional<QString> error)> done);
    // Closes the slideshow window when one is open.
    void closeSlideshowWindow();
    static bool isNuvoGateway(const QString &text);
    // Whether an upload can ever give this session a share link at the event's server. The
    // cloud gallery service takes a session's framed print only, and a video or guestbook
    // clip has none, so such a session is never queued, retried or counted as waiting there;
    // a self-hosted server takes every session's files.
    static bool cloudCanShare(const SessionRecord &record, const EventSettings &settings);
    // The gateway's gallery address of an album slug (the slug one path segment).
    static QString galleryLink(const QString &slug);
    // Whether a text is a local gallery token: 64 characters of 0-9 and a-f.
    static bool isValidShareToken(const std::optional<QString> &token);
    static QString newShareToken();
    // Gives every session of an event that shares over Wi-Fi a gallery token; true when one
    // was given.
    bool prepareLocalShareTokens();
    void linkNuvoAlbum(const KnownNuvoEvent &album, bool userSelected);
    // Opens the library's event `eventID` as the one an album belongs to: it becomes the
    // selected event and the album is linked to it (linkNuvoAlbum, chosen by the operator),
    // with the one save of the link.
    void openAlbumEvent(const QUuid &eventID, const KnownNuvoEvent &album);
    // What the album synchronisation answered for `slug`: the first event with that slug that
    // uploads to the gallery service takes the album's gallery link and has cloud upload on;
    // the event token, album account and password it gives (those not empty) replace the
    // event's. Saved at once; an event elsewhere or no such event changes nothing.
    void linkSyncedAlbum(const QString &slug, const std::optional<QString> &eventToken,
                         const std::optional<QString> &ftpUsername, const std::optional<QString> &ftpPassword);

    // ---- The cloud upload queue's marks on the stored sessions (all saved at once, unless
    // told otherwise)
    // A session about to be shared is in the queue: pending, with a revision when it has
    // none. True when it was saved; false, and nothing done, when the library lacks it.
    bool markCloudPending(const QUuid &sessionID);
    // The upload of the session ended: its link kept and the queue fields cleared, or the
    // failure counted with its text and the time of the next attempt after `at`.
    void recordUploadSuccess(const QUuid &sessionID, const QString &link);
    void recordUploadFailure(const QUuid &sessionID, const QString &errorText, Timestamp at);
    // The sharing services start: every failed upload that can still give a link (no link,
    // an upload error, not a demo, not a clip the gallery service cannot take) is queued
    // again. True when one was; only then is the library saved.
    bool requeueFailedUploads();
    // The network came back: the queued sessions wait no longer. In memory only (the next
    // upload's save writes it); true when a session waited.
    bool clearUploadRetryTimes();
    // "Try again" for the current event: every session of it without a link, not a demo, that
    // the event's server can share, is queued with no wait. Saved; true when saved.
    bool requeueCloudUploads();
    // A guest's share was stopped while its upload may still run: the queued session gets a
    // new revision, so the upload's late answer is stale and the session stays queued.
    void renewUploadRevision(const QUuid &sessionID);

    // ---- Sessions
    QList<SessionRecord> sessions() const;
    QString sessionDirectory(const QUuid &id, std::optional<QUuid> eventID = std::nullopt);
    void addSession(SessionRecord record);
    // The filing of a session's pictures into its event's photo folders, made ready on the
    // GUI thread and carried out on any thread by `file()`: the library's pair first, whose
    // failure it throws (a CoreError in the store's words), then the export pair when the
    // event has one, whose failure it returns as the sentence for the store's error.
    struct PhotoFiling {
        SessionRecord record;
        EventPhotoFolders local;
        std::optional<EventPhotoFolders> exported;
        std::optional<QString> file() const;
    };
    // Throws when the session's folder does not lie in its event's folder.
    PhotoFiling photoFiling(const SessionRecord &record) const;
    // Files the session's pictures at once.
    void archivePhotos(const SessionRecord &record);
    // addSession for a session whose pictures were filed already (photoFiling), with what
    // that filing threw: the record is stored in the same way, the failure thrown after.
    void addFiledSession(SessionRecord record, std::optional<CoreError> filingFailure);
    void backup(const SessionRecord &record);
    void deleteSession(const SessionRecord &record);
    // The folder of the current event's photo copies on this computer: the library's own
    // event folder, or the event's folder in its chosen photo location.
    QString currentStorageURL() const;
    // What currentStorageURL() read of a chosen photo location: the event's existing folder
    // there (none when it has none yet), for one location and event. A page that shows the
    // folder while the event is edited keeps one, so that the location, which may hold
    // thousands of entries, is listed again only when the location or the event changes
    // (or after `forget()`), not at every keystroke in the event's name.
    struct StorageListing {
        QString base;
        QUuid eventID;
        std::optional<QString> existing;
        bool read = false;
        void forget() { read = false; }
    };
    QString currentStorageURL(StorageListing &listing) const;
    void openPhotoFolder(const QString &folder);
    static QString backupFolderName(const SessionRecord &record);

    // ---- Events
    void newEvent(const QString &name, const QString &location, Timestamp date, const QString &slug,
                  const QString &cloudAlbumURL, const QString &instantExportPath, bool copy);
    void deleteEvent(const QUuid &id);
    // Asks for a folder and exports the current event into it on the export's worker; the
    // end is reported in `notice` or `error`. Does nothing while an export runs.
    void exportEvent();
    // The running export and its progress.
    const EventExport &eventExport() const { return *m_export; }
    static QString slugify(const QString &text);
    // The code of an event's album (its master album's last path piece): its trimmed slug, else the slug of
    // its name, else "event-" and the first 8 hex digits of its id (the same every time).
    static QString albumCode(const RezarEvent &event);
    static QString masterAlbumURL(const RezarEvent &event);
    void openMasterAlbum(std::optional<RezarEvent> event = std::nullopt);
    void showSlideshow();
    bool hasSlideshowWindow() const { return m_slideshowWindow != nullptr; }
    void printMasterStandee(std::optional<RezarEvent> event = std::nullopt);

    // ---- Printing and settings bookkeeping
    QList<FrameTemplate> enabledFrames() const;
    ColorPreset preset() const;
    std::optional<qint64> paperLeft() const;
    void consumePaper(qint64 sheets);
    void normalizePrinterPapers();
    bool hasPrinterSelection() const;
    bool canPrintFrame(const FrameTemplate &frame) const;
    // How the copy of a chosen picture in "Assets" is named; it keeps the picture's own
    // extension either way.
    enum class AssetName {
        fresh,    // a new upper-case UUID
        picked,   // the chosen file's name, made unique in "Assets" ("hoa.png", "hoa-2.png"…);
                  // a new UUID when that name is unsafe or too long
    };
    // Lets the operator choose a picture and copies it into "Assets" on the store's file
    // worker; resumes on the GUI thread with the copy's path, or with none when the choice
    // was cancelled or the copy failed (told in `error`) or the store went meanwhile.
    QCoro::Task<std::optional<QString>> importImage();
    // Copies the picture at `picked` into <root>/Assets and answers the copy's path. Only a
    // regular file is taken, opened without waiting; the copy takes its name only once
    // complete and never replaces a file; a failure leaves nothing in "Assets". Throws
    // CoreError with the operator's sentence, Async::Cancelled once `cancel` is cancelled.
    // Touches no state of a store, so it may run on any thread.
    static QString copyIntoAssets(const QString &root, const QString &picked, AssetName naming = AssetName::fresh,
                                  const Async::CancellationToken &cancel = {});
    // Runs `work` on the store's file worker, the thread on which copies into "Assets" run,
    // and resumes the awaiting coroutine on its own thread with the result (or exception).
    // `work` must touch no state of the store. When the store goes it cancels
    // fileWorkCancel(), drops the work not started (Async::Cancelled) and waits for the
    // running one.
    template <typename F>
    auto onFileWorker(F &&work)
    {
        return m_fileWorker.run(std::forward<F>(work));
    }
    const Async::CancellationToken &fileWorkCancel() const { return m_fileWorkCancel; }
    void deletePreset(const QUuid &id);
    // "Lưu & áp dụng" of the Colours page: a copy of `draft` with a new id is added at the end
    // of the presets (never replacing one) and becomes the current event's preset; saved (a
    // failure is the save's to report, the preset is applied all the same) and the notice
    // names it. Returns the stored copy.
    ColorPreset applyPreset(const ColorPreset &draft);
    // A queued print's sheets are booked: onto the printJobs of the stored session
    // `sessionID` (none, or not in the library: no session is booked), saved, and then off
    // the current event's paper counter (consumePaper). Returns the session as stored now.
    // A failed save shows in `error`; the sheets stay booked in memory.
    std::optional<SessionRecord> bookSheets(const std::optional<QUuid> &sessionID, qint64 sheets);

    // ---- Edits of the operator pages (each saved as it says)
    // Opens an event: `id` becomes the selected event, saved at once (also when it was).
    void selectEvent(const QUuid &id);
    // Switches a capture mode of the current event on or off (the settings' rule for the
    // modes, setCaptureMode) and saves at once.
    void setCaptureModeEnabled(CaptureMode mode, bool enabled);
    // Adds a frame template at the end of the current event's templates and saves at once;
    // false (nothing done) when the library holds no event.
    bool addTemplate(const FrameTemplate &frame);
    // When a change of a template is written.
    enum class TemplateSave {
        coalesced,   // with the next coalesced save
        byCaller,    // not scheduled: the caller saves when its edit ends (the canvas
                     // editor stores every step of a drag and saves when it commits one)
    };
    // The one way a frame template of the current event changes: `change` is applied to the
    // template at `position`. False (nothing done) when there is none there.
    bool editTemplate(qsizetype position, const std::function<void(FrameTemplate &)> &change,
                      TemplateSave when = TemplateSave::coalesced);
    // "Lưu & áp dụng" of the welcome canvas editor: event `eventID` takes the designed layout
    // of `draft` (normalised) and its welcome text, subtitle, theme colour, logo and
    // background, nothing else of the draft, and the library is saved. When the save fails
    // the library is put back as it was and false returned (`error` tells why); false, and
    // nothing written, when no event has that id.
    bool saveWelcomeLayout(const QUuid &eventID, const EventSettings &draft);

    // The keychain accounts of an event's album password and event token.
    static QString ftpPasswordAccount(const QUuid &eventID);
    static QString eventTokenAccount(const QUuid &eventID);

Q_SIGNALS:
    void libraryChanged();
    // "library.json" was written; how long the whole save took.
    void librarySaved(double milliseconds);
    void errorChanged();
    void noticeChanged();
    void pageChanged();
    void rezarOpenChanged();
    void demoChanged();
    void busyChanged();
    void localSharingPortChanged();
    void localSharingErrorChanged();
    void uploadingSessionIDChanged();
    void nuvoAlbumsChanged();
    void nuvoAlbumsUpdatedAtChanged();
    void signedInChanged();
    void nuvoEmailChanged();

private:
    // What the store last read from or wrote to an event's keychain item.
    struct SecretMemo {
        bool unreadable = false;
        QString value;
    };

    void loadAccountLibrary(bool keepError = false);
    // Fills in the per-event secrets; the message for the operator when some could not be read.
    std::optional<QString> fillSecrets();
    // Moves the per-event secrets into the keychain; the first refusal's description.
    std::optional<QString> storeSecrets();
    void storeSecret(const QString &account, const QString &value);
    bool removeEventSecrets(const QUuid &eventID);
    std::optional<qsizetype> eventIndexOf(const QUuid &id) const;
    SessionRecord *storedSession(const QUuid &id);
    // The session's event when it has an instant export path, else none.
    const RezarEvent *exportingEvent(const QUuid &eventID) const;

    StoreServices m_services;
    QStringList m_arguments;

    Library m_library;
    std::optional<QString> m_error;
    QString m_notice;
    Page m_page = Page::dashboard;
    bool m_rezarOpen = false;
    bool m_demo = false;
    bool m_busy = false;
    QString m_root;
    bool m_canSave = true;
    std::optional<QString> m_accountLibraryID;
    bool m_isolateAccounts = false;
    QUuid m_accountGeneration = QUuid::createUuid();
    std::unique_ptr<SlideshowWindow> m_slideshowWindow;
    std::optional<quint16> m_localSharingPort;
    std::optional<QString> m_localSharingError;
    std::optional<QUuid> m_uploadingSessionID;
    bool m_sharingServicesStarted = false;
    QList<KnownNuvoEvent> m_nuvoAlbums;
    std::optional<Timestamp> m_nuvoAlbumsUpdatedAt;
    QUuid m_albumRefreshID = QUuid::createUuid();
    bool m_signedIn = false;
    QString m_nuvoEmail;


    SaveSchedule m_saveSchedule{this, [this] { save(); }};
    // Owned here and ended with the store: its end cancels the export and waits for the file
    // being copied.
    std::unique_ptr<EventExport> m_export = std::make_unique<EventExport>();
    // Whether the last failed save was refused for the library's size.
    bool m_lastSaveTooLarge = false;
    int m_saveCount = 0;

    QHash<QString, SecretMemo> m_secretMemo;
    // Secrets an older file held that have not reached the keychain yet, by account: they
    // stay in the file until they do.
    QHash<QString, LibraryFile::FileSecret> m_legacySecrets;
    // Whether "library.json" as the store last read or wrote it holds such secrets (its
    // backup is then a cleaned copy, not the file itself).
    bool m_fileHoldsSecrets = false;

    // Last, so that it is drained first when the store goes.
    Async::CancellationToken m_fileWorkCancel;
    Async::SerialQueue m_fileWorker{QStringLiteral("tazu.store.files")};
};
