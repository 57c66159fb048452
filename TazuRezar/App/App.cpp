/*
 * Puts the application together: the booth's services, one window with its menus, and a root view
 * that builds the sign-in, workspace or guest screen the RootController names. Each switch builds
 * the next screen anew and drops the old one. The store is the state they share: menu commands
 * write to it, and its change signals bring the menu texts and an open error alert up to date. The
 * services are made before the window and the root controller and destroyed after both.
 */
#include "App/App.h"
#include "Album/AlbumViewMasterQR.h"
#include "Rezar/RezarLiveSurface.h"
#include "Camera/CameraService.h"

#include "App/CursorController.h"

#include "App/AppSwitches.h"
#include "App/StudioWorkspaceView.h"
#include "App/WorkspacePages.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "RezarCore/ModelsCore.h"
#include "Sharing/SharingCoordinator.h"
#include "SharingViews/SignInView.h"
#include "Store/Secrets.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

// ---- Root view

RootView::RootView(BoothServices &booth, RootController *controller, QWidget *parent)
    : QWidget(parent), m_booth(booth), m_store(&booth.store()), m_controller(controller), m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(controller, &RootController::screenChanged, this, &RootView::showScreen);
    // Queued with a zero timer because showAlert blocks in a modal box; run directly, it would
    // hold up whoever emitted alertChanged until the box closed.
    connect(controller, &RootController::alertChanged, this, [this] { QTimer::singleShot(0, this, &RootView::showAlert); });
    showScreen();
}

RootView::~RootView()
{
    // The guest screens' tasks use the services below; they go first (a screen replaced
    // a moment ago may still wait for its deferred deletion).
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
}

// Runs at every show, not just the first. The queued showAlert picks up an error set before this
// view existed, such as a refused gateway setting, whose signal it could not have heard.
void RootView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller->appear();
    QTimer::singleShot(0, this, &RootView::showAlert);
}

void RootView::showScreen()
{
    QWidget *next = nullptr;
    switch (m_controller->screen()) {
    case RootController::Screen::signIn: {
        // The view needs the controller in its constructor, so the controller is made first and
        // then parented to the view, which deletes it with itself.
        auto *controller = new SignInController(&m_booth.account());
        auto *view = new SignInView(controller);
        controller->setParent(view);
        next = view;
        break;
    }
    case RootController::Screen::guest:
        next = makeGuestScreen();
        break;
    case RootController::Screen::workspace:
        next = new StudioWorkspaceView(m_booth);
        break;
    }
    // The new screen is current before the old one leaves, so the stack is not empty in between.
    // deleteLater lets the old screen finish its own code when the switch came from one of its
    // handlers.
    QWidget *old = m_screen;
    m_screen = next;
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
}

QWidget *RootView::makeGuestScreen()
{
    // A fresh guest screen on the welcome step each time guest mode opens.
    RezarViewModel::Services services;
    services.camera = &m_booth.guestCamera();
    services.printing = &m_booth.guestPrinting();
    services.sharing = &m_booth.guestSharing();
    services.cursor = &m_booth.cursor();
    services.sound = &m_booth.guestSound();
    services.chooser = &m_booth.guestChooser();
    auto model = std::make_unique<RezarViewModel>(*m_store, services);
    RezarView::Parts parts;
    // Guarded pointer: the lambda outlives this function, and a destroyed camera then reads as not
    // connected.
    QPointer<AppCamera> camera = &m_booth.camera();
    parts.cameraConnected = [camera] { return camera && camera->connected(); };
    parts.cameraNotifier = camera;
    // The camera's own surface, mirrored as the event asks, with the guest's live look.
    QPointer<CameraService> service = &m_booth.cameraService();
    RezarStore *store = m_store;
    parts.liveViewfinder = [service, store](RezarViewModel &model, QWidget *parent) -> QWidget * {
        if (!service) return nullptr;
        return RezarLiveSurface::make(service, store->currentEvent().settings.mirror, model, parent);
    };
    // The event's album code, without the browser and the standee while leaving the kiosk
    // asks for the PIN (a browser over the kiosk would reach the desktop).
    parts.masterQRSheet = [store](RezarViewModel &model, QWidget *parent) -> QWidget * {
        MasterAlbumQRSheet::Options options;
        options.kioskPINRequired = KioskExit::requiresPIN();
        auto *sheet = new MasterAlbumQRSheet(*store, model.event(), options, parent);
        // The model is the connection's context, so the signal is no longer delivered once the
        // model is gone and the captured reference is not used after that.
        QObject::connect(sheet, &AlbumSheet::closeRequested, &model, [&model] { model.doneDrawers().closeMasterQR(); });
        return sheet;
    };
    return new RezarView(std::move(model), parts, &m_booth.cursor());
}

// box.exec() spins a nested event loop in which another queued showAlert can start; m_alertShowing
// sends it back. If error A is showing and B replaces it, the one open box changes its text to B
// instead of a second box opening.
void RootView::showAlert()
{
    if (m_alertShowing || !m_store->error())
        return;
    m_alertShowing = true;
    if (m_store->error()) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("TAZU REZAR"), *m_store->error(), QMessageBox::NoButton, window());
        box.setTextFormat(Qt::PlainText);
        box.addButton(QStringLiteral("Đã hiểu"), QMessageBox::AcceptRole);
        // The alert shows the latest text; an error cleared elsewhere closes it.
        const QMetaObject::Connection follow = connect(m_store, &RezarStore::errorChanged, &box, [this, &box] {
            if (m_store->error())
                box.setText(*m_store->error());
            else
                box.done(0);
        });
        box.exec();
        // Cut before dismissAlert, so that an error change it causes does not reach a box that has
        // already closed.
        disconnect(follow);
        m_controller->dismissAlert();
    }
    m_alertShowing = false;
}

// ---- Application

TazuRezarApp::TazuRezarApp(const QStringList &arguments, QObject *parent) : QObject(parent)
{
    // Comes before the services are built, so that the gateway setting is applied by then. A
    // refusal has to wait in m_settingProblem, since the store that takes the error does not exist
    // yet.
    m_settingProblem = AppSwitches::applyGatewayURL(arguments, QProcessEnvironment::systemEnvironment());
    const bool restore = AppSwitches::restoresSession(arguments);
    BoothServices::Options options;
    options.restoreSession = restore;
    options.arguments = arguments;
    m_booth = std::make_unique<BoothServices>(std::move(options));
    if (m_settingProblem)
        store()->setError(*m_settingProblem);
    m_intro = new AppIntroController(Async::systemSleeper(), this);
    m_root = new RootController(store(), account(), camera(), arguments, Async::systemSleeper(), this);

    m_window = new QMainWindow;
    // Closing only hides the window; m_window stays valid until the destructor deletes it.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setWindowTitle(QStringLiteral("TAZU REZAR"));
    m_window->setMinimumSize(1050, 720);
    m_window->resize(1360, 900);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, Theme::background());
    palette.setColor(QPalette::WindowText, Theme::ink());
    m_window->setPalette(palette);
    m_booth->setPanelParent(m_window);
    auto *launch = new AppLaunchView(m_intro, [this](QWidget *parent) -> QWidget * { return new RootView(*m_booth, m_root, parent); });
    m_window->setCentralWidget(launch);
    buildMenus();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && !m_intro->isPresenting())
            m_root->applicationBecameActive();
    });
}

TazuRezarApp::~TazuRezarApp()
{
    // The screens go before the services they show.
    delete m_window;
    // Deleted by hand although it is a child of this object: QObject would delete it only after
    // m_booth, whose store, account and camera it was given.
    delete m_root;
    m_booth.reset();
}

// Null while the launch view has no root, or when the central widget is of another type.
RootView *TazuRezarApp::rootView() const
{
    auto *launch = qobject_cast<AppLaunchView *>(m_window->centralWidget());
    return launch ? qobject_cast<RootView *>(launch->root()) : nullptr;
}

void TazuRezarApp::buildMenus()
{
    QMenuBar *bar = m_window->menuBar();
    QMenu *app = bar->addMenu(QStringLiteral("TAZU REZAR"));
    app->addAction(QStringLiteral("Giới thiệu TAZU REZAR"), this, [this] {
        if (!store()->rezarOpen())
            store()->setPage(RezarStore::Page::security);
    });
    app->addSeparator();
    QAction *quit = app->addAction(QStringLiteral("Thoát TAZU REZAR"), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);

    QMenu *file = bar->addMenu(QStringLiteral("Tệp"));
    m_guestAction = file->addAction(QString(), this, [this] {
        // Decided when the command runs, too: leaving while a PIN is required goes through
        // the guest screen's own exit.
        if (store()->rezarOpen() && KioskExit::requiresPIN())
            return;
        store()->setRezarOpen(!store()->rezarOpen());
    });
    m_guestAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));

    QMenu *kiosk = bar->addMenu(QStringLiteral("Kiosk"));
    m_cursorAction = kiosk->addAction(QString(), this, [this] {
        CursorController::toggle();
        refreshMenus();
    });
    m_cursorAction->setShortcut(CursorController::shortcut());

    QMenu *navigate = bar->addMenu(QStringLiteral("Điều hướng"));
    for (const WorkspacePage &row : WorkspacePages::all()) {
        if (row.commandTitle.isEmpty())
            continue;
        const RezarStore::Page target = row.page;
        QAction *action = navigate->addAction(row.commandTitle, this, [this, target] { store()->setPage(target); });
        action->setShortcut(row.shortcut);
    }
    // The PIN rule and the cursor state have no signal connected here, so both are read again each
    // time one of these menus opens.
    for (QMenu *menu : {file, kiosk})
        connect(menu, &QMenu::aboutToShow, this, &TazuRezarApp::refreshMenus);
    connect(store(), &RezarStore::rezarOpenChanged, this, &TazuRezarApp::refreshMenus);
    refreshMenus();
}

// Guest screen closed: the item opens it and is enabled. Open without a required PIN: the item
// leaves it. Open with a PIN required: the item is greyed out, which also turns off its shortcut.
void TazuRezarApp::refreshMenus()
{
    const bool open = store()->rezarOpen();
    m_guestAction->setText(open ? QStringLiteral("Thoát màn hình khách") : QStringLiteral("Mở màn hình khách"));
    m_guestAction->setEnabled(!(open && KioskExit::requiresPIN()));
    m_cursorAction->setText(CursorController::isHidden() ? QStringLiteral("Hiện con trỏ chuột") : QStringLiteral("Ẩn con trỏ chuột"));
}
