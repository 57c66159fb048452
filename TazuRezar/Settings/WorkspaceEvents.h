#pragma once
// Opening an event from the operator pages (the workspace's event menu, the events page),
// and choosing where its photos are also copied (the events and sharing pages).

#include "Store/RezarStore.h"

#include <QUuid>

namespace Workspace {

// Makes `id` the current event and saves (also when it already was).
void selectEvent(RezarStore &store, const QUuid &id);

// Asks for the folder the open event's photos are also copied to (the program's folder
// panel) and stores it; a cancelled panel changes nothing.
void chooseInstantExportFolder(RezarStore &store);

} // namespace Workspace
