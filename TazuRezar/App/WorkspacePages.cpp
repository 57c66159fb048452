/*
 * Holds the table that describes each workspace page: its titles, symbol, shortcut, whether it is
 * rebuilt on changes, and a factory for its view. The table is filled once, in the order of the
 * page list, and looked up by the page's numeric value. Building a page finds its row, runs the
 * factory with the caller's context and then hands over the available height if the page accepts
 * one. The factories capture nothing from outside, so the shared table keeps no reference to a
 * booth.
 */
#include "App/WorkspacePages.h"

#include "Album/AlbumView.h"
#include "App/AppSwitches.h"
#include "App/BoothServices.h"
#include "App/CursorController.h"
#include "App/StartHereView.h"
#include "Camera/SonyShim/SonySdkBackend.h"
#include "Settings/PrinterSettingsView.h"
#include "Settings/SettingsViewsCamera.h"
#include "Settings/SettingsViewsCapture.h"
#include "Settings/SettingsViewsEvents.h"
#include "Settings/SettingsViewsScreen.h"
#include "Settings/SettingsViewsSecurity.h"
#include "Settings/SettingsViewsSharing.h"
#include "SharingViews/LocalSharingViews.h"
#include "Studio/CreativeViewsColorsView.h"
#include "Studio/CreativeViewsFramesView.h"
#include "Welcome/WelcomeCanvasSettingsCard.h"

namespace {

using P = RezarStore::Page;
using Factory = std::function<WorkspacePageView(const WorkspacePageContext &)>;

// The row of one page. Every case is named: a new page does not build until it has a row.
WorkspacePage describe(RezarStore::Page page)
{
    // Starts with an empty command title and shortcut and no rebuilding; the cases below fill in
    // only what differs. Start, camera, colors, album, sharing and security keep the empty
    // command.
    WorkspacePage row{page, page.rawValue(), page.symbol(), QString(), QKeySequence(), false, Factory()};
    // Sets the menu title and the shortcut together, so a page has both or neither. Qt maps
    // Qt::CTRL to the Command key on macOS. The digits 1 to 6 are chosen by hand and do not follow
    // the page's position: capture is 3 although camera comes before it in the sidebar.
    const auto command = [&row](QString title, Qt::Key key) {
        row.commandTitle = std::move(title);
        row.shortcut = QKeySequence(Qt::CTRL | key);
    };
    switch (page.value()) {
    case P::start:
        // Set for this page and the dashboard only; the other pages keep their view when the store
        // or the camera changes.
        row.rebuiltOnChange = true;
        row.make = [](const WorkspacePageContext &c) -> WorkspacePageView {
            // The empty second value means that the page takes no height updates.
            return {new StartHereView(&c.booth.store(), &c.booth.camera(), &c.booth.sharing(), c.launch), {}};
        };
        break;
    case P::dashboard:
        command(QStringLiteral("Tổng quan"), Qt::Key_1);
        row.rebuiltOnChange = true;
        row.make = [](const WorkspacePageContext &c) -> WorkspacePageView {
            return {new DashboardView(&c.booth.store(), &c.booth.camera(), c.launch), {}};
        };
        break;
    case P::events:
        command(QStringLiteral("Sự kiện"), Qt::Key_2);
        row.make = [](const WorkspacePageContext &c) -> WorkspacePageView {
            return {new EventsView(c.booth.store(), c.booth.sharing()), {}};
        };
        break;
    case P::camera:
        row.make = [](const WorkspacePageContext &c) -> WorkspacePageView {
            return {new CameraSettingsView(c.booth.store(), c.booth.cameraService()), {}};
        };
        break;
    case P::capture:
        command(QStringLiteral("Cài đặt chụp"), Qt::Key_3);
        row.make = [](const WorkspacePageContext &c) -> WorkspacePageView {
            return {new CaptureSettingsView(c.booth.store()), {}};
        };
        break;
    case P::frames:
        command(QStringLiteral("Khung ảnh"), Qt::Key_4);
        row.make = [](const WorkspacePageContext &c) -> WorkspacePageView {
            auto *view = new FramesView(c.booth.store(), &c.booth.printing(), c.availableHeight);
            // The callback holds a plain pointer to the view, so it must not be called once that
            // widget has been deleted. The colors page works the same way.
            return {view, [view](int height) { view->setAvailableHeight(height); }};
        };
        break;
    case P::colors:
        row.make = [](const WorkspacePageContext &c) -> WorkspacePageView {
            auto *view = new ColorsView(c.booth.store(), &c.booth.cameraService(), c.availableHeight);
            return {view, [view](int height) { view->setAvailableHeight(height); }};
        };
        break;
    case P::screen:
        command(QStringLiteral("Màn hình khách (Cài đặt)"), Qt::Key_5);
        row.make = [](const WorkspacePageContext &c) -> WorkspacePageView {
            // The shortcut is read when the page is built, so a page that is already open keeps
            // the value it was given.
            return {new ScreenSettingsView(c.booth.store(), CursorController::shortcut()), {}};
        };
        break;
    case P::printers:
        command(QStringLiteral("Máy in"), Qt::Key_6);
        row.make = [](const WorkspacePageContext &c) -> WorkspacePageView {
            return {new PrinterSettingsView(c.booth.store(), c.booth.printing()), {}};
        };
        break;
    case P::album:
        row.make = [](const WorkspacePageContext &c) -> WorkspacePageView {
            return {new AlbumView(c.booth.store(), &c.booth.sharing()), {}};
        };
        break;
    case P::sharing:
        row.make = [](const WorkspacePageContext &c) -> WorkspacePageView {
            return {new SharingView(c.booth.store(), c.booth.sharing()), {}};
        };
        break;
    case P::security:
        row.make = [](const WorkspacePageContext &c) -> WorkspacePageView {
            const SecurityView::Release release{AppVersion::shortVersion(), SonySdk::vendorAdapterLinked};
            return {new SecurityView(c.booth.store(), release), {}};
        };
        break;
    }
    return row;
}

} // namespace

namespace WorkspacePages {

// Filled on the first call and unchanged afterwards, so references to its rows stay valid for the
// whole run.
const QList<WorkspacePage> &all()
{
    static const QList<WorkspacePage> rows = [] {
        QList<WorkspacePage> list;
        for (const RezarStore::Page page : RezarStore::Page::allCases())
            list.append(describe(page));
        return list;
    }();
    return rows;
}

const WorkspacePage &row(RezarStore::Page page)
{
    // Uses the enum value as the list index. This holds only while allCases() lists the pages in
    // enum order, starting at 0 and without gaps; otherwise a page would get another page's row.
    return all().at(int(page.value()));
}

// The factory is called without a test, so every row needs one: an empty std::function throws when
// called. The views are created without being given a parent, which leaves it to the caller to
// place them in a widget tree.
WorkspacePageView make(RezarStore::Page page, const WorkspacePageContext &context)
{
    WorkspacePageView view = row(page).make(context);
    // Pages with a height callback get the current height at once and need not wait for the first
    // resize; the others skip this.
    if (view.setAvailableHeight)
        view.setAvailableHeight(context.availableHeight);
    return view;
}

} // namespace WorkspacePages
