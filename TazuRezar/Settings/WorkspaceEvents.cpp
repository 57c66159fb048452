/*
 * Saves the folder picked through the store's chooser service; no chooser, no pick or an empty
 * path changes nothing.
 */
#include "Settings/WorkspaceEvents.h"

namespace Workspace {

void chooseInstantExportFolder(RezarStore &store)
{
    if (!store.services().chooseFolder)
        return;
    const std::optional<QString> folder = store.services().chooseFolder();
    if (!folder || folder->isEmpty())
        return;
    store.setEventSetting(&EventSettings::instantExportPath, *folder);
}

} // namespace Workspace
