#pragma once
// The application: the booth's services (BoothServices: the store, the camera, printing,
// sharing and the cloud account) and the intro controller, the one window with its menu
// commands, and the root view that switches between the sign-in screen, the workspace and
// the guest screen.

#include "App/AppCamera.h"
#include "App/AppIntro.h"
#include "App/BoothServices.h"
#include "App/RootController.h"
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
    RootView(BoothServices &booth, RootController *controller, QWidget *parent = nullptr);
    ~RootView() override;
    QWidget *screenWidget() const { return m_screen; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showScreen();
    void showAlert();
    QWidget *makeGuestScreen();

    BoothServices &m_booth;
    RezarStore *m_store;
    RootController *m_controller;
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

    BoothServices &booth() const { return *m_booth; }
    RezarStore *store() const { return &m_booth->store(); }
    AppCamera *camera() const { return &m_booth->camera(); }
    AppIntroController *intro() const { return m_intro; }
    RootController *root() const { return m_root; }
    NuvoAccount *account() const { return &m_booth->account(); }
    PrintingSystem *printing() const { return &m_booth->printing(); }
    QMainWindow *window() const { return m_window; }
    RootView *rootView() const;
    // The refusal of the gateway setting, when it was refused.
    std::optional<QString> settingProblem() const { return m_settingProblem; }

private:
    void buildMenus();
    void refreshMenus();

    std::optional<QString> m_settingProblem;
    std::unique_ptr<BoothServices> m_booth;
    AppIntroController *m_intro;
    RootController *m_root;
    QMainWindow *m_window;
    QAction *m_guestAction = nullptr;
    QAction *m_cursorAction = nullptr;
};
