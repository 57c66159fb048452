#pragma once
// Opening an event from the operator pages (the workspace's event menu, the events page).

#include "Store/RezarStore.h"

#include <QUuid>

namespace Workspace {

// Makes `id` the current event and saves (also when it already was).
void selectEvent(RezarStore &store, const QUuid &id);

} // namespace Workspace
