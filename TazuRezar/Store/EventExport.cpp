/*
 * Copies an event's sessions into a folder on a serial worker queue and reports back to the
 * object's own thread. The start call hands the snapshot, the callback and a copy of the
 * cancellation token to the worker, which touches the counters only through posted calls, so they
 * need no lock. A failure is turned into text on the worker and delivered with the final callback.
 */
#include "Store/EventExport.h"

#include "RezarCore/EventPhotoArchive.h"
#include "RezarCore/ModelsCoding.h"
#include "Store/StoreFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

EventExport::EventExport(QObject *parent)
    : QObject(parent), m_worker(std::make_unique<Async::SerialQueue>(QStringLiteral("tazu.event-export")))
{
}

EventExport::~EventExport()
{
    // The worker stops before its next session; the queue's end waits for the file being
    // copied. What it posts after that goes with this object, unread.
    m_cancel.cancel();
    m_worker.reset();
}

bool EventExport::start(Snapshot snapshot, Finished finished)
{
    // This flag falls again in the posted end of the export, so a second start is refused until
    // that call has been handled, even if the copying is already over.
    if (m_running)
        return false;
    m_running = true;
    m_done = 0;
    m_total = snapshot.sessions.size();
    Q_EMIT progressChanged();
    m_worker->post([this, snapshot = std::move(snapshot), finished = std::move(finished), cancel = m_cancel] {
        std::optional<QString> failure;
        try {
            write(snapshot, cancel, [this](qsizetype done) {
                Async::postTo(this, [this, done] {
                    m_done = done;
                    Q_EMIT progressChanged();
                });
            });
        } catch (const Async::Cancelled &) {
            return;   // only the destructor cancels: nobody is told
        } catch (const std::exception &e) {
            failure = StoreFiles::describe(e);
        }
        Async::postTo(this, [this, failure, finished] {
            // Cleared before `finished` is called, so the callback may itself start the next
            // export. `finished` must hold a function, as it is called without a check.
            m_running = false;
            Q_EMIT progressChanged();
            finished(failure);
        });
    });
    return true;
}

void EventExport::write(const Snapshot &snapshot, const Async::CancellationToken &cancel,
                        const std::function<void(qsizetype)> &progress)
{
    StoreFiles::makeFolder(snapshot.folder);
    const EventPhotoFolders photoFolders(snapshot.folder);
    qsizetype done = 0;
    for (const SessionRecord &record : snapshot.sessions) {
        cancel.throwIfCancelled();
        // Checked before anything of this session is copied, so a record pointing outside its
        // event's folder ends the export without its files being read.
        if (!StoreFiles::liesInEventFolder(snapshot.root, record.eventID, record.directory))
            throw CoreError::message(QStringLiteral("Thư mục \"%1\" nằm ngoài thư mục dữ liệu của sự kiện.")
                                         .arg(QDir::toNativeSeparators(record.directory)));
        StoreFiles::copyFolder(record.directory, snapshot.folder + QLatin1Char('/') + uuidText(record.id));
        EventPhotoArchive::write(record, photoFolders);
        if (progress)
            progress(++done);
    }
    cancel.throwIfCancelled();
    // The two JSON files come last, so a folder that has them went through all the sessions first.
    StoreFiles::writeAtomically(snapshot.folder + QStringLiteral("/event.json"),
                                QJsonDocument(toJsonValue(snapshot.event).toObject()).toJson(QJsonDocument::Indented));
    StoreFiles::writeAtomically(snapshot.folder + QStringLiteral("/sessions.json"),
                                QJsonDocument(toJsonValue(snapshot.sessions).toArray()).toJson(QJsonDocument::Indented));
}
