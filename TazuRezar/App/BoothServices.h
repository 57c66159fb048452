#pragma once
// The booth's services, made and wired in one place: the store with the panels and desktop
// services it asks for, printing with its print panel, the camera controller and the
// shell's view of it, the cloud account, the sharing services, and the guest screen's
// adapters over them (camera, printing, sharing, the cursor latch, the countdown sound and the
// technician's file chooser). The shell hands them to
// the pages and the guest screen that need them; nobody looks a service up.
//
// Made in dependency order and destroyed in the reverse order: the guest adapters and the
// sharing services go before the store, the store before printing (its print hooks call
// into printing).

#include "App/AppCamera.h"
#include "PrintingViews/PrintDialog.h"
#include "Printing/PrintingServices.h"
#include "GuestFlow/RezarViewServices.h"
#include "Sharing/SharingCoordinator.h"
#include "Store/RezarStore.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class CameraService;
class NuvoAccount;
class QWidget;

class BoothServices : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> storageRoot;    // none: the user's data folder
        bool restoreSession = true;
        QStringList arguments;
        // The sharing services' options; their gateway client is always the account's.
        SharingCoordinator::Options sharing;
    };

    explicit BoothServices(Options options, QObject *parent = nullptr);
    ~BoothServices() override;

    RezarStore &store() { return *m_store; }
    PrintingSystem &printing() { return *m_printing; }
    CameraService &cameraService() { return *m_cameraService; }
    AppCamera &camera() { return *m_camera; }
    NuvoAccount &account() { return *m_account; }
    SharingCoordinator &sharing() { return *m_sharing; }

    // The guest screen's services.
    RezarCamera &guestCamera() { return *m_guestCamera; }
    RezarPrinting &guestPrinting() { return *m_guestPrinting; }
    RezarSharing &guestSharing() { return *m_guestSharing; }
    RezarCursor &cursor() { return *m_cursor; }
    RezarSound &guestSound() { return *m_guestSound; }
    RezarFileChooser &guestChooser() { return *m_guestChooser; }

    // The window the panels open over (none: the active window).
    void setPanelParent(QWidget *window) { m_panelParent = window; }

    // Whether `url` may be handed to the web browser: http or https with a host.
    static bool isWebAddress(const QUrl &url);
    // The name filter of the image panel.
    static QString imageFilter();

private:
    void installDesktopServices(StoreServices &services);
    QWidget *panelParent() const;

    QPointer<QWidget> m_panelParent;
    std::unique_ptr<PrintingSystem> m_printing;
    std::unique_ptr<PrintDialog> m_printPanel;
    std::unique_ptr<RezarStore> m_store;
    std::unique_ptr<CameraService> m_cameraService;
    std::unique_ptr<AppCamera> m_camera;
    std::unique_ptr<NuvoAccount> m_account;
    std::unique_ptr<SharingCoordinator> m_sharing;
    std::unique_ptr<RezarCamera> m_guestCamera;
    std::unique_ptr<RezarPrinting> m_guestPrinting;
    std::unique_ptr<RezarSharing> m_guestSharing;
    std::unique_ptr<RezarCursor> m_cursor;
    std::unique_ptr<RezarSound> m_guestSound;
    std::unique_ptr<RezarFileChooser> m_guestChooser;
};
