/*
 * Holds one library in memory and carries it between its folder on disk, the keychain and the
 * listeners of its signals. Loading picks the folder from the account id, reads and checks the
 * document, then fills the events' secrets from the keychain; saving goes the other way and keeps
 * the previous file as a backup. Switching accounts has to save before the id changes, because the
 * paths are derived from it. A library that could not be read blocks saving until another load
 * succeeds, and failures reach the operator as an error text.
 */
#include "Store/RezarStore.h"

#include "RezarCore/AtomicFile.h"
#include "Store/LibraryFile.h"
#include "Store/Secrets.h"
#include "Store/StoreFiles.h"
#include "Store/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>

namespace {

QString protectedModeSaveError()
{
    return QStringLiteral("Thư viện đang ở chế độ bảo vệ vì lỗi đọc dữ liệu. Hãy khôi phục bản sao lưu.");
}

// Not derived from std::exception, so the general handler in save() does not take it and its own
// handler can set the too-large flag and word the message from the byte count.
struct LibraryTooLarge {
    qint64 bytes;
};

QString saveFailure(const QString &description)
{
    return QStringLiteral("Không lưu được dữ liệu: ") + description;
}

} // namespace

QString RezarStore::Page::symbol() const
{
    // Indexed by the page's value, so the order here must follow the order of the pages. The
    // assertion below catches a missing or extra entry, but not two that are swapped.
    static constexpr std::array symbols{"list.number", "square.grid.2x2", "calendar", "camera", "timer",
                                        "rectangle.on.rectangle", "slider.horizontal.3", "macwindow", "printer",
                                        "photo.on.rectangle.angled", "arrow.up.right.square", "lock.shield"};
    static_assert(symbols.size() == rawValues.size());
    return QString::fromLatin1(symbols[std::size_t(value())]);
}

RezarStore::RezarStore(std::optional<QString> storageRoot, bool restoreSession,
                       std::optional<bool> isolateAccountLibraries, StoreServices services,
                       std::optional<QStringList> arguments, QObject *parent)
    : QObject(parent), m_services(std::move(services)),
      m_arguments(arguments ? *arguments : QCoreApplication::arguments())
{
    m_nuvoEmail = UserDefaults::open()->value(QStringLiteral("nuvo-email")).toString();
    // Unless the caller decides, accounts get separate folders exactly when the session is
    // restored.
    m_isolateAccounts = isolateAccountLibraries.value_or(restoreSession);
    const bool printersPage = m_arguments.contains(QStringLiteral("--page-printers"));
    if (printersPage)
        m_page = Page::printers;
    // Set before the token is read and the library is loaded: both look for their files under this
    // root.
    m_root = storageRoot ? QDir::cleanPath(QFileInfo(*storageRoot).absoluteFilePath())
                         : storageRootFromArguments(m_arguments);
    {
        // The start's keychain calls (the session token, the events' secrets) are one
        // operation: a keychain that does not answer costs one bounded wait.
        const Secrets::Batch start;
        // The id has to be known before loadAccountLibrary(), since it decides which folder is
        // opened.
        if (restoreSession)
            m_accountLibraryID = accountID(readNuvoToken());
        // Without isolation the library lies in the root itself, so this id does not become a
        // folder name; it replaces an id just read from the token.
        if (!m_isolateAccounts)
            m_accountLibraryID = QStringLiteral("isolated-test");
        loadAccountLibrary();
    }
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &RezarStore::savePendingChanges);
    m_demo = m_arguments.contains(QStringLiteral("--demo"));
    // Needs the loaded library, as it looks at the current event's album. An explicit printers
    // page wins over the start page.
    if (restoreSession && !printersPage && currentEvent().settings.slug.trimmed().isEmpty())
        m_page = Page::start;
}

RezarStore::~RezarStore()
{
    // A copy still running stops at its next block and leaves nothing behind.
    m_fileWorkCancel.cancel();
    // Nothing an editor changed is lost when the store goes.
    savePendingChanges();
}

QString RezarStore::storageRootFromArguments(const QStringList &arguments)
{
    // The folder is the argument after the flag, made absolute against the working directory:
    // started in /work, "--data-dir data" gives /work/data. A flag at the very end has no value
    // and falls through to the default.
    const qsizetype at = arguments.indexOf(QStringLiteral("--data-dir"));
    if (at >= 0 && at + 1 < arguments.size())
        return QDir::cleanPath(QFileInfo(arguments[at + 1]).absoluteFilePath());
    // The user's data folder (Application Support on the Mac) + "TazuRezar", independent of
    // the names the running program gives itself.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/TazuRezar");
}

// ---- Published state

void RezarStore::setLibrary(Library library)
{
    // Unlike the setters below, this one does not compare and signals even for an equal library.
    // It neither saves nor touches the remembered secrets.
    m_library = std::move(library);
    Q_EMIT libraryChanged();
}

// Defines a setter that signals only when the value differs, so a listener that sets the same
// value again causes no loop. For a Type that is a const reference, the std::move is an ordinary
// copy.
#define REZAR_STORE_SETTER(Setter, member, Type, signal) \
    void RezarStore::Setter(Type value)                  \
    {                                                    \
        if (member == value)                             \
            return;                                      \
        member = std::move(value);                       \
        Q_EMIT signal();                                 \
    }

REZAR_STORE_SETTER(setError, m_error, std::optional<QString>, errorChanged)
REZAR_STORE_SETTER(setNotice, m_notice, const QString &, noticeChanged)
REZAR_STORE_SETTER(setPage, m_page, Page, pageChanged)
REZAR_STORE_SETTER(setRezarOpen, m_rezarOpen, bool, rezarOpenChanged)
REZAR_STORE_SETTER(setDemo, m_demo, bool, demoChanged)
REZAR_STORE_SETTER(setBusy, m_busy, bool, busyChanged)
REZAR_STORE_SETTER(setLocalSharingPort, m_localSharingPort, std::optional<quint16>, localSharingPortChanged)
REZAR_STORE_SETTER(setLocalSharingError, m_localSharingError, std::optional<QString>, localSharingErrorChanged)
REZAR_STORE_SETTER(setUploadingSessionID, m_uploadingSessionID, std::optional<QUuid>, uploadingSessionIDChanged)
REZAR_STORE_SETTER(setNuvoAlbums, m_nuvoAlbums, QList<KnownNuvoEvent>, nuvoAlbumsChanged)
REZAR_STORE_SETTER(setNuvoAlbumsUpdatedAt, m_nuvoAlbumsUpdatedAt, std::optional<Timestamp>, nuvoAlbumsUpdatedAtChanged)
REZAR_STORE_SETTER(setSignedIn, m_signedIn, bool, signedInChanged)
REZAR_STORE_SETTER(setNuvoEmail, m_nuvoEmail, const QString &, nuvoEmailChanged)

#undef REZAR_STORE_SETTER

// ---- Library folder

QString RezarStore::libraryFolder() const
{
    // With isolation off the root is the library folder. With it on, an account id "x" gives
    // root/accounts/x and no id gives root/guest, so signed-out work stays apart from the
    // accounts' libraries.
    if (!m_isolateAccounts)
        return m_root;
    if (m_accountLibraryID)
        return m_root + QStringLiteral("/accounts/") + *m_accountLibraryID;
    return m_root + QStringLiteral("/guest");
}

QString RezarStore::libraryPath() const
{
    return libraryFolder() + QStringLiteral("/library.json");
}

QString RezarStore::backupPath() const
{
    return libraryFolder() + QStringLiteral("/library.backup.json");
}

int RezarStore::eventIndex() const
{
    // A selection that is missing or names a deleted event falls back to the first event. The
    // result is 0 for an empty list too, so callers check for that before indexing.
    if (m_library.selectedEventID) {
        if (const auto index = eventIndexOf(*m_library.selectedEventID))
            return int(*index);
    }
    return 0;
}

const RezarEvent &RezarStore::currentEvent() const
{
    // Stands in when there are no events, so the reference returned is valid in that case as well.
    // A reference to a real event holds only until the list of events changes.
    static const RezarEvent none;
    return m_library.events.isEmpty() ? none : m_library.events[eventIndex()];
}

RezarEvent *RezarStore::editableCurrentEvent()
{
    // The pointer leads into the library itself, so edits take effect at once but send no signal;
    // the caller emits and saves. It must not be kept across a change of the event list.
    return m_library.events.isEmpty() ? nullptr : &m_library.events[eventIndex()];
}

std::optional<qsizetype> RezarStore::eventIndexOf(const QUuid &id) const
{
    for (qsizetype i = 0; i < m_library.events.size(); ++i) {
        if (m_library.events[i].id == id)
            return i;
    }
    return std::nullopt;
}

// ---- Loading

void RezarStore::loadAccountLibrary(bool keepError)
{
    // Everything tied to the previous library is reset before the first return, so neither its
    // remembered secrets nor its save block can carry over into the next one.
    m_library = Library();
    m_canSave = true;
    m_secretMemo.clear();
    m_legacySecrets.clear();
    m_saveSchedule.drop();   // changes of the library left were saved (or refused) before
    m_fileHoldsSecrets = false;
    if (!keepError)
        setError(std::nullopt);
    const QString path = libraryPath();
    // What a write killed before its rename left behind.
    if (QFileInfo(libraryFolder()).isDir())
        StoreFiles::removeStaleTemporaries(libraryFolder(), {QStringLiteral("library.json"), QStringLiteral("library.backup.json")});
    // No file means a new library, which may be saved. A symbolic link whose target is gone does
    // not count as existing, yet it is not a new library either: it goes on to the read, fails
    // there and blocks saving.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        Q_EMIT libraryChanged();
        return;
    }
    bool legacySecrets = false;
    try {
        const QByteArray bytes = StoreFiles::readFile(path, LibraryFile::maximumBytes());
        Library loaded = LibraryFile::read(bytes);
        m_library = std::move(loaded);
        legacySecrets = LibraryFile::holdsSecrets(bytes);
        m_fileHoldsSecrets = legacySecrets;
    } catch (const std::exception &) {
        m_library = Library();
        // Makes save() refuse from here on, so the empty library in memory cannot replace the file
        // that could not be read.
        m_canSave = false;
        const QString message = QStringLiteral("Không đọc được thư viện riêng. Dữ liệu vẫn được giữ tại ")
                                + QDir::toNativeSeparators(path) + QStringLiteral(".");
        // With keepError set, the error of the save before an account switch stays in front and
        // this message follows on a new line.
        setError(keepError && m_error ? *m_error + QLatin1Char('\n') + message : message);
        Q_EMIT libraryChanged();
        return;
    }
    // A clean library may still have a backup with secrets. The save at the end of this method
    // deals with it, because it makes the clean library file the new backup. A backup that cannot
    // be read is passed over, as the library itself did load.
    if (!legacySecrets && QFileInfo::exists(backupPath())) {
        try {
            legacySecrets = LibraryFile::holdsSecrets(StoreFiles::readFile(backupPath(), LibraryFile::maximumBytes()));
        } catch (const CoreError &) {
        }
    }
    if (const std::optional<QString> unreadable = fillSecrets())
        setError(m_error ? *m_error + QLatin1Char('\n') + *unreadable : *unreadable);
    // Sent after the secrets are filled in, so listeners see the events complete with what the
    // keychain returned.
    Q_EMIT libraryChanged();
    // Secrets an older file still holds leave the disk once they are in the keychain.
    if (legacySecrets)
        save();
}

std::optional<QString> RezarStore::fillSecrets()
{
    // Groups the reads of all the events, so a keychain that does not answer is waited for once
    // and not once per secret.
    const Secrets::Batch batch;
    int unreadableEvents = 0;
    std::optional<Secrets::Failure> cause;
    for (RezarEvent &event : m_library.events) {
        bool unreadable = false;
        const std::tuple<QString, QString *, QLatin1StringView> fields[] = {
            {ftpPasswordAccount(event.id), &event.settings.ftpPassword, QLatin1StringView("ftpPassword")},
            {eventTokenAccount(event.id), &event.settings.eventToken, QLatin1StringView("eventToken")},
        };
        for (const auto &[account, field, key] : fields) {
            // A value from the file wins over the keychain. It gets no memo, so storeSecret()
            // cannot take it for unchanged and will write it.
            if (!field->isEmpty()) {
                // An older file's value: moves into the keychain at the next save.
                m_legacySecrets.insert(account, LibraryFile::FileSecret{event.id, key, *field});
                continue;
            }
            const Secrets::ReadResult stored = Secrets::read(account);
            if (!stored.ok()) {
                // Records that the empty field means "not read" and not "no secret"; storeSecret()
                // relies on this to leave the item alone.
                m_secretMemo.insert(account, SecretMemo{true, {}});
                unreadable = true;
                // Once the cause is `locked` it stays, otherwise the latest one counts: refused,
                // locked, refused ends as locked. One locked item is thus enough for the advice to
                // unlock.
                if (cause != Secrets::Failure::locked)
                    cause = stored.cause;
                continue;
            }
            *field = stored.valueOrEmpty();
            m_secretMemo.insert(account, SecretMemo{false, *field});
        }
        // Counts events, not values: an event whose password and token are both unreadable adds
        // one.
        if (unreadable)
            ++unreadableEvents;
    }
    if (unreadableEvents == 0)
        return std::nullopt;
    // The items stay as they are in the keychain; the values stay empty in memory until
    // the next load can read them. Unlocking is the advice only when the keychain is locked.
    const QString advice = cause == Secrets::Failure::locked
                               ? QStringLiteral("hãy mở khóa Keychain rồi mở lại chương trình.")
                               : QStringLiteral("hãy mở lại chương trình khi Keychain hoạt động trở lại.");
    return QStringLiteral("Chưa đọc được mật khẩu album và mã sự kiện của %1 sự kiện từ Keychain: %2 "
                          "Các giá trị vẫn được giữ trong Keychain; %3")
        .arg(unreadableEvents)
        .arg(Secrets::describe(cause.value_or(Secrets::Failure::refused)), advice);
}

// ---- Saving

void RezarStore::storeSecret(const QString &account, const QString &value)
{
    // The memo holds what the keychain is known to contain, which spares a keychain call for each
    // unchanged secret on every save. Without a memo nothing is known and the call is made.
    const auto memo = m_secretMemo.constFind(account);
    if (memo != m_secretMemo.constEnd()) {
        if (memo->unreadable && value.isEmpty())
            return;   // never delete an item the store could not read
        if (!memo->unreadable && memo->value == value)
            return;   // unchanged since it was read or written
    }
    if (value.isEmpty()) {
        // A refused removal leaves the memo as it was, so the next save comes here again.
        if (!Secrets::remove(account)) {
            // Tried again at the next save; worth a word only when a value is known to be there.
            if (memo != m_secretMemo.constEnd() && !memo->value.isEmpty())
                throw CoreError::message(QStringLiteral("Không xóa được mục cũ khỏi Keychain."));
            return;
        }
    } else {
        Secrets::set(account, value);
    }
    // Reached only after the keychain took the change. Updating the memo earlier would make a
    // refused value look stored, and it would not be tried again.
    m_secretMemo.insert(account, SecretMemo{false, value});
    // From now on the value need not be in the file: save() puts back only what is left in this
    // map.
    m_legacySecrets.remove(account);
}

std::optional<QString> RezarStore::storeSecrets()
{
    // A refusal does not stop the save: the value stays in memory (and an older file's
    // value stays in the file) and the next save tries again.
    const Secrets::Batch batch;
    std::optional<QString> failure;
    for (const RezarEvent &event : std::as_const(m_library.events)) {
        for (const auto &[account, value] : {std::pair{ftpPasswordAccount(event.id), &event.settings.ftpPassword},
                                             std::pair{eventTokenAccount(event.id), &event.settings.eventToken}}) {
            try {
                storeSecret(account, *value);
            } catch (const std::exception &e) {
                // The first failure is kept for the message, and the loop goes on so that one
                // refused secret does not hold back the others.
                if (!failure)
                    failure = StoreFiles::describe(e);
            }
        }
    }
    return failure;
}

bool RezarStore::removeEventSecrets(const QUuid &eventID)
{
    const Secrets::Batch batch;
    bool removed = true;
    // Both secrets are tried even if the first is refused; the result is true only when both
    // removals succeeded. A refused one keeps its memo, since its item may still exist.
    for (const QString &account : {ftpPasswordAccount(eventID), eventTokenAccount(eventID)}) {
        // An entry left here would make later saves treat the library file as one that holds
        // secrets.
        m_legacySecrets.remove(account);
        if (Secrets::remove(account))
            m_secretMemo.remove(account);
        else
            removed = false;
    }
    return removed;
}

QString RezarStore::ftpPasswordAccount(const QUuid &eventID)
{
    // The name is the key under which the item is found again, so a changed prefix or id format
    // would leave stored passwords out of reach.
    return QStringLiteral("album-password-") + uuidText(eventID);
}

QString RezarStore::eventTokenAccount(const QUuid &eventID)
{
    return QStringLiteral("event-token-") + uuidText(eventID);
}

bool RezarStore::savePendingChanges()
{
    // True also when nothing was waiting, so false means just one thing: a needed save failed.
    return !m_saveSchedule.pending() || save();
}

bool RezarStore::save()
{
    QElapsedTimer took;
    took.start();
    // This save takes the pending editor changes; they are pending again when it fails.
    m_saveSchedule.written();
    m_lastSaveTooLarge = false;
    if (!m_canSave) {
        m_saveSchedule.failed();
        setError(protectedModeSaveError());
        return false;
    }
    // Runs before the library is encoded, so tokens made here are part of the bytes written below.
    prepareLocalShareTokens();
    std::optional<QString> keychainFailure;
    try {
        QByteArray bytes;
        try {
            // Never write what the next start would refuse to read: the writer refuses
            // values without a JSON form, the checks are the reader's own.
            if (LibraryFile::validationFailure(m_library))
                throw CoreError::message(QStringLiteral("Cấu trúc thư viện không hợp lệ."));
            bytes = LibraryFile::write(m_library);
        } catch (const std::exception &) {
            // A broken rule and a value that cannot be encoded end in the same message for the
            // operator. Nothing has been changed in the keychain or on disk at this point.
            throw CoreError::message(QStringLiteral("Cấu trúc thư viện không hợp lệ."));
        }
        // Nor what it would refuse for its size.
        if (bytes.size() > LibraryFile::maximumBytes())
            throw LibraryTooLarge{bytes.size()};
        // After the size check, so a library that is too large leaves the keychain alone, and
        // before the file is written, so that an older file's secret the keychain refuses can
        // still go back into it.
        keychainFailure = storeSecrets();
        // What remains in the map are the older file's values that were not stored. Writing the
        // file without them would lose them at the next start.
        if (!m_legacySecrets.isEmpty()) {
            bytes = LibraryFile::withSecrets(bytes, m_legacySecrets.values());
            // The values put back add bytes, so a document that passed the first check can exceed
            // the limit here.
            if (bytes.size() > LibraryFile::maximumBytes())
                throw LibraryTooLarge{bytes.size()};
        }
        const QString folder = libraryFolder();
        StoreFiles::makeFolder(folder);
        const QString path = libraryPath();
        // The first save into a folder has nothing to back up.
        if (QFileInfo::exists(path)) {
            // A previous file that holds no secret becomes the backup without a copy: the
            // backup's name is linked to it, then the new file takes the library's name.
            // (Every file is replaced by a rename, never written in place.)
            if (m_fileHoldsSecrets || !linkAtomically(path, backupPath())) {
                // Reached when the old file holds secrets or the link could not be made. The
                // backup is then a copy with the secrets taken out, since a link would carry them
                // along.
                const QByteArray previous = StoreFiles::readFile(path, LibraryFile::maximumBytes());
                StoreFiles::writeAtomically(backupPath(), LibraryFile::withoutSecrets(previous));
            }
        }
        StoreFiles::writeAtomically(path, bytes);
        // Describes the file just written, and the next save uses it to choose between linking and
        // copying for the backup.
        m_fileHoldsSecrets = !m_legacySecrets.isEmpty();
        ++m_saveCount;
        // Nanoseconds divided by a million give milliseconds: 2,500,000 ns is reported as 2.5.
        Q_EMIT librarySaved(double(took.nsecsElapsed()) / 1e6);
    } catch (const LibraryTooLarge &tooLarge) {
        m_saveSchedule.failed();
        m_lastSaveTooLarge = true;
        setError(LibraryFile::tooLargeMessage(tooLarge.bytes));
        return false;
    } catch (const std::exception &e) {
        m_saveSchedule.failed();
        setError(saveFailure(StoreFiles::describe(e)));
        return false;
    }
    // The library is on disk; a secret the keychain refused is the operator's to know
    // about, apart from disk errors.
    if (keychainFailure)
        setError(QStringLiteral("Chưa lưu được mật khẩu vào Keychain: ") + *keychainFailure
                 + QStringLiteral(" Sẽ thử lại khi lưu lần sau."));
    // Comes after the write and also runs when the keychain refused a secret, because the library
    // itself was saved.
    if (m_sharingServicesStarted && m_services.syncLocalSharing)
        m_services.syncLocalSharing();
    return true;
}

// ---- Accounts

void RezarStore::selectAccountLibrary(const QString &token)
{
    // The id is compared and not the token, so a renewed token of the same account reloads
    // nothing. A token without a readable id counts as no account and leads to the guest library.
    const std::optional<QString> id = accountID(token);
    if (id == m_accountLibraryID)
        return;
    bool keepError = false;
    // The account's library is saved; a guest library only when an editor change is still
    // pending (it was saved when it last changed).
    if (m_accountLibraryID || m_saveSchedule.pending())
        keepError = !save();   // a failed save stays in view after the switch
    // The save above had to come first: the id still names the old folder there. Saved after the
    // new id is set, the old account's library would land in the other account's folder.
    stopSharingServices();
    closeSlideshowWindow();
    setRezarOpen(false);
    m_accountGeneration = QUuid::createUuid();
    setNuvoAlbums({});
    setNuvoAlbumsUpdatedAt(std::nullopt);
    m_albumRefreshID = QUuid::createUuid();
    if (m_services.cancelAlbumRefresh)
        m_services.cancelAlbumRefresh();
    m_accountLibraryID = id;
    // Loading clears the error unless keepError is set, which is how the failed save's message
    // survives the switch.
    loadAccountLibrary(keepError);
    setPage(Page::dashboard);
}

std::optional<QString> RezarStore::accountID(const QString &token)
{
    // Expects the layout of a JSON Web Token, three parts joined by dots, and reads the middle
    // one. Empty parts are dropped, so "a..c" has two parts and gives no id.
    const QStringList parts = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return std::nullopt;
    QString middle = parts[1];
    middle.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    // The token's form of Base64 uses "-" and "_" and leaves out the padding, while the decoder
    // below gets the standard form. A middle part of 6 characters gets two "=" to reach 8.
    while (middle.size() % 4 != 0)
        middle.append(QLatin1Char('='));
    // Characters outside ASCII cannot be Base64.
    for (const QChar c : std::as_const(middle)) {
        // Tested before toLatin1(), which would replace characters it cannot represent.
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(middle.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue idValue = document.object().value(QLatin1StringView("id"));
    if (!idValue.isString())
        return std::nullopt;
    const QString text = idValue.toString();
    // The id becomes part of a folder path, so text that is no UUID is turned away here.
    if (!uuidFromText(text))
        return std::nullopt;
    // The same id in capitals must lead to the same folder and compare equal to the current one.
    return text.toLower();
}

// ---- Sharing and cloud

Secrets::ReadResult RezarStore::readNuvoSession()
{
    // An older installation kept the session token in a plain file of the storage root.
    const QString legacyFile = m_root + QStringLiteral("/nuvo-session");
    if (QFileInfo(legacyFile).isFile()) {
        const auto found = [](const QString &token) { return Secrets::ReadResult{Secrets::ReadResult::value, token, {}}; };
        try {
            const QString token = QString::fromUtf8(StoreFiles::readFile(legacyFile, 64 * 1024)).trimmed();
            // Stored first and deleted from disk afterwards; if the store throws, the file is
            // still there and the token is not lost.
            if (!token.isEmpty())
                Secrets::set(Secrets::nuvoSession, token);
            // A blank file is removed as well, and the keychain is then asked as usual.
            QFile::remove(legacyFile);
            if (!token.isEmpty())
                return found(token);
        } catch (const CoreError &) {
            // Kept on disk until the secret store takes it.
            try {
                // The keychain refused the token or the file could not be read, so the file is
                // read once more. If that works, the session goes on with the file's token and the
                // move is tried again at the next call.
                return found(QString::fromUtf8(StoreFiles::readFile(legacyFile, 64 * 1024)).trimmed());
            } catch (const CoreError &) {
                return {};
            }
        }
    }
    return Secrets::read(Secrets::nuvoSession);
}

bool RezarStore::writeNuvoToken(const QString &token)
{
    // An empty token means removal; the result tells whether the keychain carried it out.
    if (token.isEmpty())
        return Secrets::remove(Secrets::nuvoSession);
    try {
        Secrets::set(Secrets::nuvoSession, token);
        return true;
    } catch (const CoreError &) {
        return false;
    }
}

void RezarStore::signOutNuvo()
{
    // Goes first, so the account's library is saved to its own folder before the guest library
    // replaces it. An empty token has no id, which selects the guest.
    selectAccountLibrary(QString());
    // The switch returns early when no account library was open, so the album list is cleared here
    // as well.
    setNuvoAlbums({});
    writeNuvoToken(QString());
    setSignedIn(false);
    setNuvoEmail(QString());
    UserDefaults::open()->remove(QStringLiteral("nuvo-email"));
}

void RezarStore::startSharingServices()
{
    // Repeated calls do nothing until stopSharingServices() lowers the flag. save() reads the same
    // flag and syncs local sharing only while it is set.
    if (m_sharingServicesStarted)
        return;
    if (m_services.startSharingServices)
        m_services.startSharingServices();
    m_sharingServicesStarted = true;
}

void RezarStore::stopSharingServices()
{
    // Not guarded by the flag, so the service's own stop function is called even if nothing was
    // started.
    if (m_services.stopSharingServices)
        m_services.stopSharingServices();
    m_sharingServicesStarted = false;
}

void RezarStore::fetchNuvoEvents(std::function<void(std::optional<QString>)> done)
{
    if (!m_services.fetchNuvoEvents) {
        // With no service set, `done` runs before this call returns and reports no failure, so
        // callers must be ready for it at once.
        done(std::nullopt);
        return;
    }
    m_services.fetchNuvoEvents(std::move(done));
}

void RezarStore::closeSlideshowWindow()
{
    if (m_slideshowWindow) {
        m_slideshowWindow->close();
        m_slideshowWindow.reset();
    }
}

bool RezarStore::isNuvoGateway(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // An address without a scheme, such as "host/path", is parsed as a path and has no host, so it
    // does not count as the gateway.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // Only the hosts are compared, ignoring case; scheme, port and path make no difference.
    return url.host().toLower() == QUrl(cloudGatewayBaseURL()).host().toLower();
}

bool RezarStore::cloudCanShare(const SessionRecord &record, const EventSettings &settings)
{
    // One combination is refused: a session whose mode records video together with the gateway as
    // the cloud address.
    return !(record.mode.recordsVideo() && isNuvoGateway(settings.cloudURL));
}

QString RezarStore::galleryLink(const QString &slug)
{
    QString base = cloudGatewayBaseURL();
    // Avoids a double slash before "gallery". The slug is percent-encoded as a single path
    // segment, so "a b/c" becomes "a%20b%2Fc".
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/gallery/") + QString::fromLatin1(QUrl::toPercentEncoding(slug));
}

bool RezarStore::isValidShareToken(const std::optional<QString> &token)
{
    // The form newShareToken() produces: 64 characters, digits and lower-case a to f. Capitals are
    // refused.
    if (!token || token->size() != 64)
        return false;
    for (const QChar c : *token) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

QString RezarStore::newShareToken()
{
    // A UUID without braces has 36 characters, 4 of them hyphens. Two of them without hyphens give
    // 2 × 32 = 64, the length isValidShareToken() asks for.
    QString token = QUuid::createUuid().toString(QUuid::WithoutBraces) + QUuid::createUuid().toString(QUuid::WithoutBraces);
    return token.remove(QLatin1Char('-')).toLower();
}

bool RezarStore::prepareLocalShareTokens()
{
    QSet<QUuid> sharing;
    for (const RezarEvent &event : std::as_const(m_library.events)) {
        if (event.settings.localSharingEnabled)
            sharing.insert(event.id);
    }
    bool changed = false;
    for (SessionRecord &record : m_library.sessions) {
        // A valid token is left as it is, so links already built on it keep their token. Sessions
        // of events without local sharing get none until sharing is switched on and this runs
        // again.
        if (sharing.contains(record.eventID) && !isValidShareToken(record.localShareToken)) {
            record.localShareToken = newShareToken();
            changed = true;
        }
    }
    if (changed)
        Q_EMIT libraryChanged();
    // Tells the caller that the library changed in memory; writing it to disk is left to the
    // caller.
    return changed;
}

void RezarStore::linkNuvoAlbum(const KnownNuvoEvent &album, bool userSelected)
{
    // Linking needs a stored session and an album equal to one in the current list, so an outdated
    // copy of an album changes nothing.
    if (readNuvoToken().isEmpty() || !m_nuvoAlbums.contains(album))
        return;
    RezarEvent *current = editableCurrentEvent();
    if (!current)
        return;
    RezarEvent &event = *current;
    event.settings.slug = album.slug;
    event.settings.eventToken = album.token;
    event.settings.ftpUsername = album.ftpUsername;
    event.settings.ftpPassword = album.ftpPassword;
    event.settings.cloudURL = cloudGatewayBaseURL();
    event.settings.cloudAlbumURL = galleryLink(album.slug);
    // Only a choice by the user renames the event and turns the cloud on; otherwise both stay as
    // the operator left them.
    if (userSelected) {
        event.name = album.name;
        event.settings.cloudEnabled = true;
    }
    Q_EMIT libraryChanged();
    // Also moves the album's password and token into the keychain. The result is not used here, as
    // save() publishes a failure as the store's error.
    save();
}
