#pragma once
// The operator workspace: the dark sidebar of pages (with the security row, the account
// row and the storage and version line in its footer), the top bar (current event, camera
// state, release badge, open-booth button), the scrolling page and the notice banner.
// Pages are built afresh each time they are chosen.

#include "App/AppCamera.h"
#include "App/UpdateChecker.h"
#include "Store/RezarStore.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class StyledButton;
class Pill;

class StudioWorkspaceView : public QWidget {
    Q_OBJECT
public:
    StudioWorkspaceView(RezarStore *store, AppCamera *camera, QWidget *parent = nullptr);
    ~StudioWorkspaceView() override;

    UpdateChecker *updates() const { return m_updates; }
    // The view of the current page (for tests and screenshots).
    QWidget *pageView() const { return m_pageView; }
    // The open-booth operation (also handed to the Start and Overview pages).
    void launch();
    // The printers were refreshed: the open page is drawn again with their new state
    // (connected to the printer discovery's devicesChanged).
    void printerDevicesChanged() { redrawPage(); }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *buildTopBar();
    QWidget *buildNotice();
    void showPage();
    void redrawPage();
    void refreshNavigation();
    void refreshTopBar();
    void refreshNotice();
    void refreshVersion();
    void manualCheck();
    void showAccountPopover();
    QWidget *makePage(RezarStore::Page page);

    RezarStore *m_store;
    QPointer<AppCamera> m_camera;
    UpdateChecker *m_updates;
    QScrollArea *m_navigationScroll = nullptr;
    QList<QPair<RezarStore::Page, StyledButton *>> m_rows;
    StyledButton *m_securityRow = nullptr;
    StyledButton *m_accountRow = nullptr;
    QLabel *m_versionLabel = nullptr;
    QWidget *m_versionButton = nullptr;
    QWidget *m_versionDot = nullptr;
    QPushButton *m_eventMenu = nullptr;
    Pill *m_cameraPill = nullptr;
    QWidget *m_cameraDot = nullptr;
    QWidget *m_topBar = nullptr;
    QWidget *m_openBooth = nullptr;
    QWidget *m_eventColumn = nullptr;
    void fitCameraStatus();
    QAbstractButton *m_releaseBadge = nullptr;
    QScrollArea *m_content = nullptr;
    QWidget *m_pageView = nullptr;
    QWidget *m_notice = nullptr;
    QLabel *m_noticeText = nullptr;
    bool m_checkedOnce = false;
    bool m_redrawQueued = false;
};
