#include "App/App.h"
#include "App/AppGuestServices.h"
#include "Rezar/RezarCameraAdapter.h"
#include "Rezar/RezarLiveSurface.h"
#include "Rezar/RezarSystemServices.h"
#include "Camera/CameraService.h"

#include "Welcome/CursorController.h"

#include "App/AppSwitches.h"
#include "App/StudioWorkspaceView.h"
#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "RezarCore/ModelsCore.h"
#include "Sharing/SharingCoordinator.h"
#include "Sharing/SignInView.h"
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

RootView::RootView(RezarStore *store, NuvoAccount *account, AppCamera *camera, RootController *controller,
                   PrintingSystem *printing, QWidget *parent)
    : QWidget(parent), m_store(store), m_account(account), m_camera(camera), m_controller(controller), m_printing(printing),
      m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(controller, &RootController::screenChanged, this, &RootView::showScreen);
    connect(controller, &RootController::alertChanged, this, [this] { QTimer::singleShot(0, this, &RootView::showAlert); });
    showScreen();
}

RootView::~RootView()
{
    // The guest screens' tasks use the services below; they go first (a screen replaced
    // a moment ago may still wait for its deferred deletion).
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
}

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
        auto *controller = new SignInController(m_account);
        auto *view = new SignInView(controller);
        controller->setParent(view);
        next = view;
        break;
    }
    case RootController::Screen::guest:
        next = makeGuestScreen();
        break;
    case RootController::Screen::workspace:
        next = new StudioWorkspaceView(m_store, m_camera, m_printing);
        break;
    }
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
    auto *serviceCamera = qobject_cast<ServiceCamera *>(m_camera);
    if (serviceCamera && !m_guestCamera) m_guestCamera = std::make_unique<RezarCameraAdapter>(*serviceCamera->service());
    services.camera = m_guestCamera.get();
    if (m_printing && !m_guestPrinting)
        m_guestPrinting = std::make_unique<GuestPrinting>(*m_printing);
    auto *sharing = m_store->findChild<SharingCoordinator *>();
    if (sharing && !m_guestSharing)
        m_guestSharing = std::make_unique<GuestSharing>(*sharing);
    services.printing = m_guestPrinting.get();
    services.sharing = m_guestSharing.get();
    if (!m_guestSound) m_guestSound = RezarServices::systemSound();
    if (!m_guestCursor) m_guestCursor = RezarServices::systemCursor();
    if (!m_guestChooser) m_guestChooser = RezarServices::fileDialog();
    services.sound = m_guestSound.get();
    services.cursor = m_guestCursor.get();
    services.chooser = m_guestChooser.get();
    auto model = std::make_unique<RezarViewModel>(*m_store, services);
    RezarView::Parts parts;
    QPointer<AppCamera> camera = m_camera;
    parts.cameraConnected = [camera] { return camera && camera->connected(); };
    parts.cameraNotifier = m_camera;
    if (serviceCamera) {
        // The camera's own surface, mirrored as the event asks, with the guest's live look.
        QPointer<CameraService> service = serviceCamera->service();
        RezarStore *store = m_store;
        parts.liveViewfinder = [service, store](RezarViewModel &model, QWidget *parent) -> QWidget * {
            if (!service) return nullptr;
            return RezarLiveSurface::make(service, store->currentEvent().settings.mirror, model, parent);
        };
    }
    return new RezarView(std::move(model), parts);
}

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
        disconnect(follow);
        m_controller->dismissAlert();
    }
    m_alertShowing = false;
}

// ---- Application

TazuRezarApp::TazuRezarApp(const QStringList &arguments, QObject *parent) : QObject(parent)
{
    m_settingProblem = AppSwitches::applyGatewayURL(arguments, QProcessEnvironment::systemEnvironment());
    const bool restore = AppSwitches::restoresSession(arguments);
    m_store = std::make_unique<RezarStore>(std::nullopt, restore, std::nullopt, StoreServices{}, arguments);
    if (m_settingProblem)
        m_store->setError(*m_settingProblem);
    m_printing = std::make_unique<PrintingSystem>();
    m_printPanel = std::make_unique<PrintDialog>(m_printing->discovery(), m_printing->worker());
    m_printing->printService().setPanel(m_printPanel.get());
    m_printing->install(m_store->services());
    m_store->normalizePrinterPapers();
    m_camera = new ServiceCamera(this);
    m_intro = new AppIntroController(Async::systemSleeper(), this);
    m_account = new NuvoAccount(m_store.get(), this);
    // The sharing services live beside the store (its child) and fill its sharing services.
    SharingCoordinator::Options sharingOptions;
    sharingOptions.client = m_account->client();
    new SharingCoordinator(m_store.get(), sharingOptions, m_store.get());
    m_root = new RootController(m_store.get(), m_account, m_camera, arguments, Async::systemSleeper(), this);

    m_window = new QMainWindow;
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setWindowTitle(QStringLiteral("TAZU REZAR"));
    m_window->setMinimumSize(1050, 720);
    m_window->resize(1360, 900);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, Theme::background());
    palette.setColor(QPalette::WindowText, Theme::ink());
    m_window->setPalette(palette);
    auto *launch = new AppLaunchView(m_intro, [this](QWidget *parent) -> QWidget * {
        return new RootView(m_store.get(), m_account, m_camera, m_root, m_printing.get(), parent);
    });
    m_window->setCentralWidget(launch);
    buildMenus();
    // A change of the printers redraws the workspace's page.
    connect(&m_printing->discovery(), &PrinterDiscovery::devicesChanged, this, [this] {
        for (auto *workspace : m_window->findChildren<StudioWorkspaceView *>()) workspace->printerDevicesChanged();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && !m_intro->isPresenting())
            m_root->applicationBecameActive();
    });
}

TazuRezarApp::~TazuRezarApp()
{
    delete m_window;
}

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
        if (!m_store->rezarOpen())
            m_store->setPage(RezarStore::Page::security);
    });
    app->addSeparator();
    QAction *quit = app->addAction(QStringLiteral("Thoát TAZU REZAR"), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);

    QMenu *file = bar->addMenu(QStringLiteral("Tệp"));
    m_guestAction = file->addAction(QString(), this, [this] {
        // Decided when the command runs, too: leaving while a PIN is required goes through
        // the guest screen's own exit.
        if (m_store->rezarOpen() && KioskExit::requiresPIN())
            return;
        m_store->setRezarOpen(!m_store->rezarOpen());
    });
    m_guestAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));

    QMenu *kiosk = bar->addMenu(QStringLiteral("Kiosk"));
    m_cursorAction = kiosk->addAction(QString(), this, [this] {
        CursorController::toggle();
        refreshMenus();
    });
    m_cursorAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));

    QMenu *navigate = bar->addMenu(QStringLiteral("Điều hướng"));
    using P = RezarStore::Page;
    const std::pair<QString, P> pages[] = {
        {QStringLiteral("Tổng quan"), P::dashboard},    {QStringLiteral("Sự kiện"), P::events},
        {QStringLiteral("Cài đặt chụp"), P::capture},   {QStringLiteral("Khung ảnh"), P::frames},
        {QStringLiteral("Màn hình khách (Cài đặt)"), P::screen}, {QStringLiteral("Máy in"), P::printers},
    };
    int key = Qt::Key_1;
    for (const auto &[title, page] : pages) {
        const P target = page;
        QAction *action = navigate->addAction(title, this, [this, target] { m_store->setPage(target); });
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(key++)));
    }
    for (QMenu *menu : {file, kiosk})
        connect(menu, &QMenu::aboutToShow, this, &TazuRezarApp::refreshMenus);
    connect(m_store.get(), &RezarStore::rezarOpenChanged, this, &TazuRezarApp::refreshMenus);
    refreshMenus();
}

void TazuRezarApp::refreshMenus()
{
    const bool open = m_store->rezarOpen();
    m_guestAction->setText(open ? QStringLiteral("Thoát màn hình khách") : QStringLiteral("Mở màn hình khách"));
    m_guestAction->setEnabled(!(open && KioskExit::requiresPIN()));
    m_cursorAction->setText(CursorController::isHidden() ? QStringLiteral("Hiện con trỏ chuột") : QStringLiteral("Ẩn con trỏ chuột"));
}
