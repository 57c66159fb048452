// The store's operations for the sharing subsystem: opening and linking the event of a
// cloud album, and the upload queue's marks on the stored sessions. The sharing coordinator
// decides when; the library is changed here only.
#include "Store/RezarStore.h"

#include <algorithm>
#include <utility>

SessionRecord *RezarStore::storedSession(const QUuid &id)
{
    for (SessionRecord &record : m_library.sessions) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

void RezarStore::openAlbumEvent(const QUuid &eventID, const KnownNuvoEvent &album)
{
    // The selection is written by the link's save: one write for the whole opening.
    m_library.selectedEventID = eventID;
    Q_EMIT libraryChanged();
    linkNuvoAlbum(album, true);
}

void RezarStore::linkSyncedAlbum(const QString &slug, const std::optional<QString> &eventToken,
                                 const std::optional<QString> &ftpUsername, const std::optional<QString> &ftpPassword)
{
    for (RezarEvent &event : m_library.events) {
        // Only an event that uploads to the gallery service takes its album details.
        if (event.settings.slug != slug || !isNuvoGateway(event.settings.cloudURL))
            continue;
        EventSettings &settings = event.settings;
        settings.cloudAlbumURL = galleryLink(slug);
        settings.cloudEnabled = true;
        for (const auto &[given, field] : {std::pair{&eventToken, &settings.eventToken},
                                           std::pair{&ftpUsername, &settings.ftpUsername},
                                           std::pair{&ftpPassword, &settings.ftpPassword}}) {
            if (*given && !(*given)->isEmpty())
                *field = **given;
        }
        Q_EMIT libraryChanged();
        save();
        return;
    }
}

bool RezarStore::markCloudPending(const QUuid &sessionID)
{
    SessionRecord *record = storedSession(sessionID);
    if (!record)
        return false;
    record->cloudPending = true;
    if (!record->cloudRevision)
        record->cloudRevision = QUuid::createUuid();
    Q_EMIT libraryChanged();
    return save();
}

void RezarStore::recordUploadSuccess(const QUuid &sessionID, const QString &link)
{
    SessionRecord *record = storedSession(sessionID);
    if (!record)
        return;
    record->recordUploadSuccess(link);
    Q_EMIT libraryChanged();
    save();
}

void RezarStore::recordUploadFailure(const QUuid &sessionID, const QString &errorText, Timestamp at)
{
    SessionRecord *record = storedSession(sessionID);
    if (!record)
        return;
    record->recordUploadFailure(errorText, at);
    Q_EMIT libraryChanged();
    save();
}

bool RezarStore::requeueFailedUploads()
{
    const auto requeued = [this](const SessionRecord &record) {
        if (record.shareURL || !record.shareError || record.demo || record.cloudPending.value_or(false))
            return false;
        // A session whose event is gone is not judged here.
        const std::optional<qsizetype> event = eventIndexOf(record.eventID);
        return !event || cloudCanShare(record, m_library.events[*event].settings);
    };
    // Looked at in place first: the sessions are copied (when shared) only when one changes.
    const QList<SessionRecord> &stored = std::as_const(m_library).sessions;
    if (std::none_of(stored.cbegin(), stored.cend(), requeued))
        return false;
    for (SessionRecord &record : m_library.sessions) {
        if (requeued(record))
            record.cloudPending = true;
    }
    Q_EMIT libraryChanged();
    save();   // a failure keeps the marks in memory for the next save
    return true;
}

bool RezarStore::clearUploadRetryTimes()
{
    const auto waiting = [](const SessionRecord &record) { return record.cloudPending.value_or(false) && record.cloudRetryAt; };
    const QList<SessionRecord> &stored = std::as_const(m_library).sessions;
    if (std::none_of(stored.cbegin(), stored.cend(), waiting))
        return false;
    for (SessionRecord &record : m_library.sessions) {
        if (waiting(record))
            record.cloudRetryAt.reset();
    }
    Q_EMIT libraryChanged();
    return true;
}

bool RezarStore::requeueCloudUploads()
{
    const RezarEvent &event = currentEvent();
    const QUuid current = event.id;
    const EventSettings settings = event.settings;
    for (SessionRecord &record : m_library.sessions) {
        if (record.eventID == current && !record.shareURL && !record.demo && cloudCanShare(record, settings)) {
            record.cloudPending = true;
            record.cloudRetryAt.reset();
        }
    }
    Q_EMIT libraryChanged();
    return save();
}

void RezarStore::renewUploadRevision(const QUuid &sessionID)
{
    SessionRecord *record = storedSession(sessionID);
    if (!record || !record->cloudPending.value_or(false) || record->shareURL)
        return;
    record->cloudRevision = QUuid::createUuid();
    Q_EMIT libraryChanged();
    save();
}
