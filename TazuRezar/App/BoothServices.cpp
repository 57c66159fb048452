/*
 * Builds the booth's services and passes each one the earlier ones it works on. The desktop and
 * printing hooks are collected in a StoreServices value first, because the store takes it over
 * when it is made. The camera, account and sharing services follow, and the guest adapters come
 * last since they wrap services that must already exist. Several hooks capture this object and
 * look up the store or the parent window only when called.
 */
#include "App/BoothServices.h"

#include "Album/AlbumViewSlideshow.h"

#include "App/AppGuestServices.h"
#include "App/CursorController.h"
#include "Camera/CameraService.h"
#include "DesignSystem/StudioFilePanel.h"
#include "Imaging/Imaging.h"
#include "Render/RealtimeLivePreview.h"
#include "Rezar/RezarCameraAdapter.h"
#include "Rezar/RezarSystemServices.h"
#include "Sharing/NuvoAccount.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBooth, "net.tazu.rezar.app")

namespace {

// The guest screen's cursor: the process-wide latch.
class ProcessCursor final : public RezarCursor {
public:
    bool isHidden() const override { return CursorController::isHidden(); }
    void hide() override { CursorController::hide(); }
    void unhide() override { CursorController::unhide(); }
};

// None means that the panel gave no choice. A list that is present must hold at least one path,
// because first() needs a non-empty list.
std::optional<QString> choosePath(QWidget *parent, const StudioFilePanel::Request &request)
{
    const std::optional<QStringList> chosen = StudioFilePanel::choose(parent, request);
    if (!chosen)
        return std::nullopt;
    return chosen->first();
}

} // namespace

BoothServices::BoothServices(Options options, QObject *parent) : QObject(parent)
{
    m_printing = std::make_unique<PrintingSystem>();
    m_printPanel = std::make_unique<PrintDialog>(m_printing->discovery(), m_printing->worker());
    // The print service gets a plain pointer while this object keeps ownership. The panel in turn
    // uses printing's discovery and worker, so it is destroyed before printing.
    m_printing->printService().setPanel(m_printPanel.get());
    StoreServices services;
    m_printing->install(services);
    installDesktopServices(services);
    // m_store is still null while this hook is being installed and while the store's constructor
    // runs. It is read at the call, so the hook may be used only after that constructor has
    // returned.
    services.makeSlideshowWindow = [this]() -> std::unique_ptr<SlideshowWindow> {
        return std::make_unique<AlbumSlideshowWindow>(*m_store);
    };
    services.generateEventStandee = [](const RezarEvent &event, const QString &url) {
        return Imaging::generateEventStandee(event, url);
    };
    // The services are moved into the store, so every hook has to be installed above this line.
    m_store = std::make_unique<RezarStore>(options.storageRoot, options.restoreSession, std::nullopt, std::move(services),
                                           options.arguments);
    m_store->normalizePrinterPapers();

    // The booth's viewfinders show the live look with its face retouching.
    CameraService::Environment camera;
    camera.livePreview = std::make_unique<RealtimeLivePreview>(this, nullptr, nullptr);
    m_cameraService = std::make_unique<CameraService>(std::move(camera));
    m_camera = std::make_unique<ServiceCamera>(*m_cameraService);
    // Made before sharing, which takes its client from the account. A client passed in by the
    // caller's options is overwritten.
    m_account = std::make_unique<NuvoAccount>(m_store.get());
    // The sharing services fill the store's sharing members when they are made.
    options.sharing.client = m_account->client();
    m_sharing = std::make_unique<SharingCoordinator>(m_store.get(), options.sharing);

    m_guestCamera = std::make_unique<RezarCameraAdapter>(*m_cameraService);
    m_guestPrinting = std::make_unique<GuestPrinting>(*m_printing);
    m_guestSharing = std::make_unique<GuestSharing>(*m_sharing);
    m_cursor = std::make_unique<ProcessCursor>();
    m_guestSound = RezarServices::systemSound();
    m_guestChooser = RezarServices::fileDialog();
}

// This is also the reverse of the member declaration order. A new service needs the matching place
// in the declarations, in the constructor and here.
BoothServices::~BoothServices()
{
    // Users before what they use; the store's hooks are cleared with it.
    m_guestChooser.reset();
    m_guestSound.reset();
    m_cursor.reset();
    m_guestSharing.reset();
    m_guestPrinting.reset();
    m_guestCamera.reset();
    m_sharing.reset();
    m_account.reset();
    m_camera.reset();
    m_cameraService.reset();
    m_store.reset();
    m_printPanel.reset();
    m_printing.reset();
}

bool BoothServices::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme alone is not enough: an https address without a host is refused, as are file and
    // mailto addresses.
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

QString BoothServices::imageFilter()
{
    return QStringLiteral("Ảnh (*.png *.jpg *.jpeg *.heic *.heif *.tif *.tiff)");
}

QWidget *BoothServices::panelParent() const
{
    // The QPointer turns null when the window is destroyed, so a panel opened later falls back to
    // the active window. That may be null as well, and the panel then has no parent.
    return m_panelParent ? m_panelParent.data() : QApplication::activeWindow();
}

void BoothServices::installDesktopServices(StoreServices &services)
{
    using StudioFilePanel::Kind;
    // The panel hooks capture this object, so they must not be called after it is gone. They ask
    // for the parent at each call, which lets setPanelParent() take effect after the store was
    // built.
    services.chooseFolder = [this]() -> std::optional<QString> {
        return choosePath(panelParent(), {Kind::folder, QStringLiteral("Chọn thư mục")});
    };
    services.chooseImageFile = [this]() -> std::optional<QString> {
        return choosePath(panelParent(), {Kind::openFile, QStringLiteral("Chọn ảnh"), {imageFilter()}});
    };
    // An empty filter becomes an empty list, not a list holding one empty entry.
    services.chooseSaveFile = [this](const QString &proposedName, const QString &filter) -> std::optional<QString> {
        return choosePath(panelParent(), {Kind::saveFile, QStringLiteral("Lưu tệp"),
                                          filter.isEmpty() ? QStringList() : QStringList{filter}, QString(), proposedName});
    };
    services.chooseOpenFile = [this](const QString &filter) -> std::optional<QString> {
        return choosePath(panelParent(),
                          {Kind::openFile, QStringLiteral("Mở tệp"), filter.isEmpty() ? QStringList() : QStringList{filter}});
    };
    services.openURL = [](const QUrl &url) {
        // Only web pages go to the browser: a file, script or custom-scheme address could
        // run or reveal something on this computer.
        if (!isWebAddress(url)) {
            // Only the scheme is logged, which keeps the address itself out of the log.
            qCWarning(lcBooth) << "refused to open an address that is not a web page, scheme" << url.scheme();
            return;
        }
        QDesktopServices::openUrl(url);
    };
    services.openFolder = [](const QString &path) {
        const QFileInfo folder(path);
        // A path to a file is refused here, just as openFile below refuses a folder.
        if (path.isEmpty() || !folder.isDir()) {
            qCWarning(lcBooth) << "no folder to show";
            return;
        }
        // Made absolute first, because a file URL built from a relative path has no base to be
        // resolved against.
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder.absoluteFilePath()));
    };
    services.openFile = [](const QString &path) {
        const QFileInfo file(path);
        if (path.isEmpty() || !file.isFile()) {
            qCWarning(lcBooth) << "no file to open";
            return;
        }
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
    };
}
