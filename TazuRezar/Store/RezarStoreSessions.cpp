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
        const EventSettings &settings = m_library.events[*index].settings;
        if (settings.cloudEnabled && !record.demo && !record.shareURL && cloudCanShare(record, settings))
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
    // The event folder is held open from here on: the pictures and the session folder are
    // removed inside the folder that was checked, whatever its path leads to meanwhile.
    const QString eventPath = StoreFiles::eventFolder(m_root, record.eventID);
    const StoreFiles::HeldFolder eventFolder =
        StoreFiles::HeldFolder::open(m_root, {QStringLiteral("Events"), uuidText(record.eventID)});

    // The copies in the photo folders go first: while one of them cannot be removed, the
    // session stays in the album as it was, so that the operator can delete it again.
    QStringList pictureFailures;
    if (!eventFolder.isOpen() && QFileInfo::exists(eventPath))
        pictureFailures.append(
            QStringLiteral("Không đọc được thư mục \"%1\".").arg(QDir::toNativeSeparators(eventPath)));
    for (const QString &name : {EventPhotoFolders::framedName, EventPhotoFolders::unframedName}) {
        if (!eventFolder.isOpen())
            break;
        bool missing = false;
        const StoreFiles::HeldFolder photos = eventFolder.child(name, &missing);
        const QString path = QDir(eventPath).filePath(name);
        if (!photos.isOpen()) {
            if (!missing)
                pictureFailures.append(
                    QStringLiteral("Không đọc được thư mục \"%1\".").arg(QDir::toNativeSeparators(path)));
            continue;
        }
        for (const QString &entry : photos.entryNames()) {
            if (EventPhotoArchive::isFileOf(record, entry) && !photos.removeEntry(entry))
                pictureFailures.append(QStringLiteral("Không xóa được tệp \"%1\".")
                                           .arg(QDir::toNativeSeparators(QDir(path).filePath(entry))));
        }
    }
    if (!pictureFailures.isEmpty()) {
        setError(QStringLiteral("Chưa xóa được ảnh trong thư mục sự kiện: ") + pictureFailures.join(QLatin1Char(' ')));
        return;
    }

    // Then the library forgets the session; its own folder goes only once that is on disk.
    m_library.sessions.removeAt(index);
    Q_EMIT libraryChanged();
    if (!save()) {
        m_library.sessions.insert(index, record);
        Q_EMIT libraryChanged();
        // The session is back in the album: so are its pictures in the photo folders, filed
        // again from its own folder.
        try {
            EventPhotoArchive::write(record, photoFolders);
        } catch (const std::exception &e) {
            setError(m_error.value_or(QString()) + QLatin1Char('\n')
                     + QStringLiteral("Chưa chép lại được ảnh vào thư mục sự kiện: ") + StoreFiles::describe(e));
        }
        return;
    }
    // A guest's photos left on disk are told: the album no longer shows the session, so the
    // operator has to remove its folder by hand.
    if (eventFolder.isOpen() && !eventFolder.removeEntry(QFileInfo(QDir::cleanPath(record.directory)).fileName())) {
        setError(QStringLiteral("Đã xóa lượt chụp khỏi album nhưng chưa xóa được thư mục \"%1\". "
                                "Hãy tự xóa thư mục này.")
                     .arg(QDir::toNativeSeparators(record.directory)));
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
