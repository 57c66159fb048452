// The Frames page's ".tazuframe" entries: the panels, then the file work of PortableFrame.

#include "Studio/CreativeViewsFrames.h"

#include "Imaging/Imaging.h"
#include "RezarCore/PortableFrame.h"
#include "Store/RezarStore.h"
#include "Store/StoreFiles.h"

namespace {

// A frame file's overlay is taken when its first bytes and header make a PNG, JPEG, TIFF or
// HEIC picture of at most 40 megapixels; it is stored unchanged, never decoded here.
bool overlayIsPicture(const QByteArray &bytes)
{
    const std::optional<QSize> size = Imaging::pictureHeaderSize(bytes);
    return size && qint64(size->width()) * size->height() <= 40'000'000;
}

} // namespace

void FramesViewModel::exportFrame()
{
    const StoreServices &services = m_store.services();
    if (m_busy || !canExport() || !services.chooseSaveFile)
        return;
    const FrameTemplate chosen = frame();
    const std::optional<QString> path =
        services.chooseSaveFile(PortableFrame::proposedFileName(chosen), QString());
    if (!path || path->isEmpty())
        return;
    try {
        PortableFrame::exportFrame(chosen, m_store.root(), *path);
    } catch (const std::exception &e) {
        m_store.setError(StoreFiles::describe(e));
    }
}

void FramesViewModel::importFrame()
{
    const StoreServices &services = m_store.services();
    if (m_busy || m_store.library().events.isEmpty() || !services.chooseOpenFile)
        return;
    const std::optional<QString> path = services.chooseOpenFile(QString());
    if (!path || path->isEmpty())
        return;
    FrameTemplate imported;
    try {
        imported = PortableFrame::importFrame(*path, m_store.root(), overlayIsPicture);
    } catch (const std::exception &e) {
        m_store.setError(StoreFiles::describe(e));
        return;
    }
    addTemplate(imported);
    setSlotIndex(0);
}
