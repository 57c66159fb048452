#pragma once
// Merging the chosen video and guestbook clips of the open event into one film: the clips
// in the order they were recorded (equal times keep the album's order), joined by
// VideoTools::merge into a hidden ".tazu-<UUID>.mp4" beside the target, then put in place
// with one rename (an existing file is replaced; when the rename fails the hidden file
// stays). Only clips that are regular files inside their event's folder are merged: a
// record pointing elsewhere, or at a file that is gone, refuses the whole merge. A target
// inside the event folders is refused, so no guest's own file is ever replaced. The outcome reaches the store (notice
// or error) also when the album page that started it is gone.

#include "RezarCore/ModelsSession.h"

#include <QSet>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

class RezarStore;

namespace ClipMerge {

inline constexpr auto proposedName = "loi-chuc-tong-hop.mp4";

// The chosen sessions of `sessions` (the open event's, newest first), oldest first.
QList<SessionRecord> orderedClips(const QList<SessionRecord> &sessions, const QSet<QUuid> &chosen);

// The hidden file a merge into `target` writes first.
QString temporaryPath(const QString &target);

// Merges the clips into `target` and reports through the store. Returns whether the film
// is in place.
QCoro::Task<bool> run(RezarStore &store, QList<SessionRecord> clips, QString target);

} // namespace ClipMerge
