#include "Settings/WorkspaceEvents.h"

namespace Workspace {

void selectEvent(RezarStore &store, const QUuid &id)
{
    Library library = store.library();
    library.selectedEventID = id;
    store.setLibrary(std::move(library));
    store.save();
}

} // namespace Workspace
