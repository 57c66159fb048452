#pragma once
// The export of one event into a folder the operator picked, carried out on a worker thread
// of its own ("tazu.event-export") so that the window stays usable while thousands of files
// are copied. What is exported is a snapshot taken on the GUI thread when the export starts
// (the event, its sessions newest first, the storage root and the export folder's path); the
// worker reads nothing else, so the library may change meanwhile without changing the export.
// The export folder holds a copy of every session folder, the sessions' pictures filed as in
// an event photo folder, "event.json" and "sessions.json"; at the first failure the export
// ends and what was written so far stays.
//
// The number of sessions done is published on the GUI thread as the worker goes. One export
// runs at a time. The owner's destructor cancels the export and waits for the file being
// copied; the end is then not reported. GUI thread, apart from `write`.

#include "RezarCore/Async.h"
#include "RezarCore/ModelsLibrary.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class EventExport : public QObject {
    Q_OBJECT
public:
    struct Snapshot {
        QString root;                  // the storage root: every session folder must lie in its event's folder
        RezarEvent event;
        QList<SessionRecord> sessions; // newest first, as "sessions.json" lists them
        QString folder;                // the export folder, made by the export
    };
    // Runs on the GUI thread when an export has ended: none, or the operator text of its failure.
    using Finished = std::function<void(std::optional<QString> failure)>;

    explicit EventExport(QObject *parent = nullptr);
    ~EventExport() override;

    bool running() const { return m_running; }
    // Sessions copied and filed so far, of all the export's sessions.
    qsizetype done() const { return m_done; }
    qsizetype total() const { return m_total; }

    // Starts the export of `snapshot`; false, and nothing started, while another runs.
    bool start(Snapshot snapshot, Finished finished);

    // The export itself, on the calling thread: `progress` after each session with the number
    // done. Throws at the first failure (the failure's own exception) and Async::Cancelled
    // once `cancel` is cancelled (checked before each session and before the JSON files).
    static void write(const Snapshot &snapshot, const Async::CancellationToken &cancel,
                      const std::function<void(qsizetype done)> &progress);

Q_SIGNALS:
    // `running`, `done` or `total` changed.
    void progressChanged();

private:
    bool m_running = false;
    qsizetype m_done = 0;
    qsizetype m_total = 0;
    Async::CancellationToken m_cancel;
    // Last: destroyed first, so the worker has stopped before anything else of this goes.
    std::unique_ptr<Async::SerialQueue> m_worker;
};
