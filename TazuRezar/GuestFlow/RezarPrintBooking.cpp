/*
 * Adds queued sheets to one session's print count in a copy of the library, then stores and saves
 * that copy.
 */
#include "GuestFlow/RezarPrintBooking.h"

#include "Store/RezarStore.h"

namespace RezarPrintBooking {

std::optional<SessionRecord> book(RezarStore &store, const std::optional<QUuid> &sessionID, qint64 sheets)
{
    std::optional<SessionRecord> stored;
    if (sessionID) {
        Library library = store.library();
        for (SessionRecord &record : library.sessions) {
            if (record.id != *sessionID)
                continue;
            record.printJobs += sheets;
            stored = record;
            break;
        }
        if (stored) {
            store.setLibrary(std::move(library));
            store.save();
        }
    }
    // Runs even when no record matched: 3 sheets without a session still take 3 off the counter.
    store.consumePaper(sheets);
    return stored;
}

} // namespace RezarPrintBooking
