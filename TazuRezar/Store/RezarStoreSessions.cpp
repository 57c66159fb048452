// The store's session operations: session folders, filing a finished session into the
// library and the event photo folders, the instant export backup and session deletion.
#include "Store/RezarStore.h"

#include "RezarCore/EventPhotoArchive.h"
#include "Store/StoreFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

CoreError outsideEventFolder(const QString &path)
{
    return CoreError::message(QStringLiteral("Thư mục \"%1\" nằm ngoài thư mục dữ liệu của sự kiện.")
                                  .arg(QDir::toNativeSeparators(path)));
}

} // namespace

QList<SessionRecord> RezarStore::sessions() const
{
    const QUuid eventID = currentEvent().id;
    QList<SessionRecord> list;
    for (const SessionRecord &record : m_library.sessions) {
        if (record.eventID == eventID)
            list.append(record);
    }
    std::stable_sort(list.begin(), list.end(), [](const SessionRecord &a, const SessionRecord &b) {
        return a.createdAt > b.createdAt;
    });
    return list;
}

QString RezarStore::sessionDirectory(const QUuid &id, std::optional<QUuid> eventID)
{
    const QUuid event = eventID.value_or(currentEvent().id);
    const EventPhotoFolders folders = EventPhotoArchive::localFolders(m_root, event);
    folders.create();
    const QString folder = folders.root + QLatin1Char('/') + uuidText(id);
    StoreFiles::makeFolder(folder);
    return folder;
}

const RezarEvent *RezarStore::exportingEvent(const QUuid &eventID) const
{
    const auto index = eventIndexOf(eventID);
    if (!index || m_library.events[*index].settings.instantExportPath.trimmed().isEmpty())
        return nullptr;
    return &m_library.events[*index];
}

RezarStore::PhotoFiling RezarStore::photoFiling(const SessionRecord &record) const
{
    if (!StoreFiles::liesInEventFolder(m_root, record.eventID, record.directory))
        throw outsideEventFolder(record.directory);
    PhotoFiling filing{record, EventPhotoArchive::localFolders(m_root, record.eventID), std::nullopt};
    if (const RezarEvent *event = exportingEvent(record.eventID))
        filing.exported = EventPhotoArchive::exportFolders(event->settings.instantExportPath.trimmed(), *event);
    return filing;
}

std::optional<QString> RezarStore::PhotoFiling::file() const
{
    try {
        EventPhotoArchive::write(record, local);
    } catch (const std::exception &e) {
        throw CoreError::message(StoreFiles::describe(e));
    }
    if (!exported)
        return std::nullopt;
    try {
        EventPhotoArchive::write(record, *exported);
    } catch (const std::exception &e) {
        return QStringLiteral("Ảnh đã lưu trên máy tính; chưa lưu được vào vị trí đã chọn: ") + StoreFiles::describe(e);
    }
    return std::nullopt;
}

void RezarStore::archivePhotos(const SessionRecord &record)
{
    if (const std::optional<QString> exportFailure = photoFiling(record).file())
        setError(*exportFailure);
}

void RezarStore::addSession(SessionRecord record)
{
    std::optional<CoreError> fileFailure;
    try {
        archivePhotos(record);
    } catch (const std::exception &e) {
        fileFailure = CoreError::message(StoreFiles::describe(e));
    }
    addFiledSession(std::move(record), std::move(fileFailure));
}

void RezarStore::addFiledSession(SessionRecord record, std::optional<CoreError> filingFailure)
{
    std::optional<qsizetype> existing;
    for (qsizetype i = 0; i < m_library.sessions.size(); ++i) {
        if (m_library.sessions[i].id == record.id) {
            existing = i;
            break;
        }
    }
    if (existing)
        record.localShareToken = m_library.sessions[*existing].localShareToken;
    if (const auto index = eventIndexOf(record.eventID)) {
        if (m_library.events[*index].settings.cloudEnabled && !record.demo && !record.shareURL)
            record.queueForUpload();
    }

    // A finished session is never dropped: when its files cannot be filed or described,
    // the record still goes into the library and the failure is reported afterwards.
    std::optional<CoreError> fileFailure = std::move(filingFailure);
    try {
        if (!StoreFiles::liesInEventFolder(m_root, record.eventID, record.directory))
            throw outsideEventFolder(record.directory);
        const QJsonDocument document(toJsonValue(record).toObject());
        StoreFiles::writeAtomically(record.directory + QStringLiteral("/session.json"),
                                    document.toJson(QJsonDocument::Compact));
    } catch (const std::exception &e) {
        if (!fileFailure)
            fileFailure = CoreError::message(StoreFiles::describe(e));
    }

    if (existing)
        m_library.sessions[*existing] = record;
    else
        m_library.sessions.append(record);
    Q_EMIT libraryChanged();
    if (!save()) {
        // The cause in the operator's words: the library's own size is no matter of the disk.
        if (m_lastSaveTooLarge)
            throw CoreError::message(QStringLiteral("Ảnh đã lưu trong thư mục lượt chụp nhưng chưa ghi được vào thư viện "
                                                    "vì thư viện đã quá lớn. Hãy xuất và xóa bớt sự kiện cũ."));
        throw CoreError::message(QStringLiteral(
            "Ảnh đã lưu trong thư mục lượt chụp nhưng chưa ghi được vào thư viện. Kiểm tra dung lượng ổ đĩa."));
    }
    backup(record);
    if (fileFailure)
        throw *fileFailure;
}

QString RezarStore::backupFolderName(const SessionRecord &record)
{
    const auto seconds = qint64(std::trunc(record.createdAt.unixSeconds()));
    return QStringLiteral("Luot_") + uuidText(record.id).left(8) + QLatin1Char('_') + QString::number(seconds);
}

void RezarStore::backup(const SessionRecord &record)
{
    const RezarEvent *exporting = exportingEvent(record.eventID);
    if (!exporting)
        return;
    const RezarEvent &event = *exporting;
    const QString exportPath = event.settings.instantExportPath.trimmed();
    try {
        StoreFiles::makeFolder(exportPath);
        const QString destination =
            EventPhotoArchive::exportFolders(exportPath, event).root + QLatin1Char('/') + backupFolderName(record);
        StoreFiles::makeFolder(QFileInfo(destination).absolutePath());
        if (!QFileInfo::exists(destination)) {
            if (!StoreFiles::liesInEventFolder(m_root, record.eventID, record.directory))
                throw outsideEventFolder(record.directory);
            StoreFiles::copyFolder(record.directory, destination);
        }
    } catch (const std::exception &e) {
        setError(QStringLiteral("Ảnh đã lưu trên máy tính, nhưng sao lưu chưa thành công: ") + StoreFiles::describe(e));
        return;
    }
    setNotice(QStringLiteral("Đã lưu lượt chụp vào thư mục local: ") + exportPath);
}

void RezarStore::deleteSession(const SessionRecord &given)
{
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_library.sessions.size(); ++i) {
        if (m_library.sessions[i].id == given.id) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    const SessionRecord record = m_library.sessions[index];
    // Nothing is deleted outside the event's folder: not the session folder, and no file
    // through a photo folder that is a symbolic link.
    const EventPhotoFolders photoFolders = EventPhotoArchive::localFolders(m_root, record.eventID);
    for (const QString &folder : {record.directory, photoFolders.framed(), photoFolders.unframed()}) {
        if (!StoreFiles::liesInEventFolder(m_root, record.eventID, folder)) {
            setError(QStringLiteral("Chưa xóa được lượt chụp: ") + outsideEventFolder(folder).errorDescription());
            return;
        }
    }
    // The folder deleted is the session's own: a direct child of its event's folder that is
    // no photo folder and no other record's folder.
    const QString ownFolder = QDir::cleanPath(QFileInfo(record.directory).absoluteFilePath());
    const bool shared = std::any_of(m_library.sessions.cbegin(), m_library.sessions.cend(), [&](const SessionRecord &other) {
        return other.id != record.id && QDir::cleanPath(QFileInfo(other.directory).absoluteFilePath()) == ownFolder;
    });
    if (shared || !StoreFiles::isSessionFolder(m_root, record.eventID, record.directory)) {
        setError(QStringLiteral("Chưa xóa được lượt chụp: thư mục \"%1\" không phải thư mục riêng của lượt chụp này.")
                     .arg(QDir::toNativeSeparators(record.directory)));
        return;
    }
    // The event folder is held open from here on: the session folder is removed inside the
    // folder that was checked, whatever its path leads to by the time the save is done.
    const StoreFiles::HeldFolder eventFolder =
        StoreFiles::HeldFolder::open(m_root, {QStringLiteral("Events"), uuidText(record.eventID)});
    // The library forgets the session first; its files go only once that is on disk.
    m_library.sessions.removeAt(index);
    Q_EMIT libraryChanged();
    if (!save()) {
        m_library.sessions.insert(index, record);
        Q_EMIT libraryChanged();
        return;
    }
    QStringList failures;
    // The pictures go through the held folder too, never by their paths.
    for (const QString &name : {EventPhotoFolders::framedName, EventPhotoFolders::unframedName}) {
        bool missing = false;
        const StoreFiles::HeldFolder photos = eventFolder.child(name, &missing);
        const QString path = QDir(QFileInfo(photoFolders.root).absoluteFilePath()).filePath(name);
        if (!photos.isOpen()) {
            if (eventFolder.isOpen() && !missing)
                failures.append(QStringLiteral("Chưa xóa được ảnh trong thư mục sự kiện: ")
                                + QStringLiteral("Không đọc được thư mục \"%1\".").arg(QDir::toNativeSeparators(path)));
            continue;
        }
        for (const QString &entry : photos.entryNames()) {
            if (EventPhotoArchive::isFileOf(record, entry) && !photos.removeEntry(entry))
                failures.append(QStringLiteral("Chưa xóa được ảnh trong thư mục sự kiện: ")
                                + QStringLiteral("Không xóa được tệp \"%1\".")
                                      .arg(QDir::toNativeSeparators(QDir(path).filePath(entry))));
        }
    }
    if (eventFolder.isOpen() && !eventFolder.removeEntry(QFileInfo(QDir::cleanPath(record.directory)).fileName()))
        failures.append(QStringLiteral("Chưa xóa được thư mục lượt chụp \"%1\".")
                            .arg(QDir::toNativeSeparators(record.directory)));
    if (!failures.isEmpty()) {
        setError(failures.join(QLatin1Char('\n')));
        return;
    }
    setNotice(QStringLiteral("Đã xóa lượt chụp."));
}

QString RezarStore::currentStorageURL() const
{
    StorageListing fresh;
    return currentStorageURL(fresh);
}

QString RezarStore::currentStorageURL(StorageListing &listing) const
{
    const RezarEvent &event = currentEvent();
    const QString exportPath = event.settings.instantExportPath.trimmed();
    if (exportPath.isEmpty())
        return StoreFiles::eventFolder(m_root, event.id);
    if (!listing.read || listing.base != exportPath || listing.eventID != event.id) {
        listing.base = exportPath;
        listing.eventID = event.id;
        listing.existing = EventPhotoArchive::existingExportFolder(exportPath, event.id);
        listing.read = true;
    }
    return listing.existing.value_or(EventPhotoArchive::newExportFolder(exportPath, event));
}

void RezarStore::openPhotoFolder(const QString &folder)
{
    const QString storage = QDir::cleanPath(currentStorageURL());
    try {
        EventPhotoFolders(storage).create();
    } catch (const std::exception &e) {
        setError(QStringLiteral("Không mở được thư mục ảnh: ") + StoreFiles::describe(e));
        return;
    }
    const QString wanted = QDir::cleanPath(folder);
    if (wanted != storage && !wanted.startsWith(storage + QLatin1Char('/')))
        return;
    if (m_services.openFolder)
        m_services.openFolder(wanted);
}
