#pragma once
// Choosing where the open event's photos are also copied (the events and sharing pages).
// (Opening an event is the store's: RezarStore::selectEvent.)

#include "Store/RezarStore.h"

#include <QUuid>

namespace Workspace {

// Asks for the folder the open event's photos are also copied to (the program's folder
// panel) and stores it; a cancelled panel changes nothing.
void chooseInstantExportFolder(RezarStore &store);

} // namespace Workspace
