#pragma once
// The application: its three long-lived objects (the store, the camera and the intro
// controller, plus the cloud account), the one window with its menu commands, and the
// root view that switches between the sign-in screen, the workspace and the guest screen.

#include "App/AppCamera.h"
#include "App/AppIntro.h"
#include "App/RootController.h"
#include "Printing/PrintDialog.h"
#include "GuestFlow/RezarViewServices.h"
#include "Printing/PrintingServices.h"
#include "Rezar/RezarView.h"
#include "Sharing/NuvoAccount.h"
#include "Store/RezarStore.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QMenu;
class QStackedLayout;

// Shows the screen chosen by the RootController and the store's error alert.
class RootView : public QWidget {
    Q_OBJECT
public:
    RootView(RezarStore *store, NuvoAccount *account, AppCamera *camera, RootController *controller,
             PrintingSystem *printing = nullptr, QWidget *parent = nullptr);
    ~RootView() override;
    QWidget *screenWidget() const { return m_screen; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showScreen();
    void showAlert();
    QWidget *makeGuestScreen();

    RezarStore *m_store;
    NuvoAccount *m_account;
    AppCamera *m_camera;
    RootController *m_controller;
    PrintingSystem *m_printing;
    // The guest screens' view of the camera controller (none without one), and their
    // printing and sharing (none without the subsystems: the guest screen's stand-ins).
    // The screen shown is deleted before them.
    std::unique_ptr<RezarCamera> m_guestCamera;
    std::unique_ptr<RezarPrinting> m_guestPrinting;
    std::unique_ptr<RezarSharing> m_guestSharing;
    std::unique_ptr<RezarSound> m_guestSound;
    std::unique_ptr<RezarCursor> m_guestCursor;
    std::unique_ptr<RezarFileChooser> m_guestChooser;
    QStackedLayout *m_stack;
    QWidget *m_screen = nullptr;
    bool m_alertShowing = false;
};

class TazuRezarApp : public QObject {
    Q_OBJECT
public:
    // Reads the switches and settings of `arguments`, creates the objects and opens the
    // window (default 1360 × 900, at least 1050 × 720).
    explicit TazuRezarApp(const QStringList &arguments, QObject *parent = nullptr);
    ~TazuRezarApp() override;

    RezarStore *store() const { return m_store.get(); }
    AppCamera *camera() const { return m_camera; }
    AppIntroController *intro() const { return m_intro; }
    RootController *root() const { return m_root; }
    NuvoAccount *account() const { return m_account; }
    PrintingSystem *printing() const { return m_printing.get(); }
    QMainWindow *window() const { return m_window; }
    RootView *rootView() const;
    // The refusal of the gateway setting, when it was refused.
    std::optional<QString> settingProblem() const { return m_settingProblem; }

private:
    void buildMenus();
    void refreshMenus();

    std::optional<QString> m_settingProblem;
    // Printing outlives the store, whose print hooks call into it.
    std::unique_ptr<PrintDialog> m_printPanel;
    std::unique_ptr<PrintingSystem> m_printing;
    std::unique_ptr<RezarStore> m_store;
    AppCamera *m_camera;
    AppIntroController *m_intro;
    NuvoAccount *m_account;
    RootController *m_root;
    QMainWindow *m_window;
    QAction *m_guestAction = nullptr;
    QAction *m_cursorAction = nullptr;
};
