#pragma once
// Booking of a print the print service has queued: the sheets go onto the session's record
// in the library (its printJobs), the library is saved, and the same sheets come off the
// current event's paper counter. Runs whether or not the guest screen that asked for the
// print still shows the session (or still exists): a queued job is always booked.

#include "RezarCore/ModelsSession.h"

#include <QUuid>

#include <optional>

class RezarStore;

namespace RezarPrintBooking {
// Books `sheets` on the library's record with `sessionID` (none, or not in the library: no
// record is booked) and consumes them from the paper counter; returns the record as stored
// now. A failed save shows in the store's `error`; the sheets stay booked in memory.
std::optional<SessionRecord> book(RezarStore &store, const std::optional<QUuid> &sessionID, qint64 sheets);
} // namespace RezarPrintBooking
