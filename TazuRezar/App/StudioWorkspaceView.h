#pragma once
// The operator workspace: the dark sidebar of pages (with the security row, the account
// row and the storage and version line in its footer), the top bar (current event, camera
// state, release badge, open-booth button), the scrolling page and the notice banner.
// A page is built when it is chosen (from the page table, WorkspacePages.h) and then
// refreshes itself in place; only Start and Overview are built again when the store or the
// camera changes. Pages get the window content height when built and on every resize.

#include "App/AppCamera.h"
#include "App/UpdateChecker.h"
#include "App/WorkspacePages.h"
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

class BoothServices;

class StudioWorkspaceView : public QWidget {
    Q_OBJECT
public:
    explicit StudioWorkspaceView(BoothServices &booth, QWidget *parent = nullptr);
    ~StudioWorkspaceView() override;

    UpdateChecker *updates() const { return m_updates; }
    // The view of the current page (for tests and screenshots) and the scroll area around it.
    QWidget *pageView() const { return m_pageView.widget; }
    QScrollArea *contentArea() const { return m_content; }
    // The open-booth operation (also handed to the Start and Overview pages).
    void launch();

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
    void storeChanged();
    void refreshNavigation();
    void refreshTopBar();
    void refreshNotice();
    void refreshVersion();
    void manualCheck();
    void showAccountPopover();
    BoothServices &m_booth;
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
    WorkspacePageView m_pageView;
    QWidget *m_notice = nullptr;
    QLabel *m_noticeText = nullptr;
    bool m_checkedOnce = false;
    bool m_redrawQueued = false;
};
