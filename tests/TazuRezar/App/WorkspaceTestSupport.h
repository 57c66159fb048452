/*
 * Builds booth services for a test, pumps the Qt event queue, and checks which widget class stands
 * for a page. A test typically takes a booth from makeBooth, triggers a change, calls settle so
 * queued work is done, then hands the resulting widget to viewProblem. The check returns text
 * instead of asserting, so a caller can compare it with an empty string and get the reason in the
 * failure output.
 */
#pragma once
// The booth's services on a temporary storage root, and what the workspace shows for a
// page: the view its row of the page table builds.

#include "App/BoothServices.h"
#include "Album/AlbumView.h"
#include "App/StartHereView.h"
#include "Settings/PrinterSettingsView.h"
#include "Settings/SettingsViewsCamera.h"
#include "Settings/SettingsViewsCapture.h"
#include "Settings/SettingsViewsEvents.h"
#include "Settings/SettingsViewsScreen.h"
#include "Settings/SettingsViewsSecurity.h"
#include "Settings/SettingsViewsSharing.h"
#include "SharingViews/LocalSharingViews.h"
#include "Store/RezarStore.h"
#include "Studio/CreativeViewsColorsView.h"
#include "Studio/CreativeViewsFramesView.h"
#include "Welcome/WelcomeCanvasSettingsCard.h"

#include <QCoreApplication>
#include <QString>
#include <QWidget>

namespace WorkspaceTest {

// Lets the posted layout, paint and refresh work of a change run.
inline void settle()
{
    // Handling one event can post another, such as a layout request that leads to a paint, so one
    // pass may stop short. Passes don't wait: a timer not yet due or a worker still running is not
    // covered.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// No session restored; the Wi-Fi gallery on a free loopback port.
inline std::unique_ptr<BoothServices> makeBooth(const QString &root)
{
    BoothServices::Options options;
    options.storageRoot = root;
    options.restoreSession = false;
    // Only a program name, so the test runner's own switches never reach the booth.
    options.arguments = QStringList{QStringLiteral("TazuRezar")};
    options.sharing.port = 0;
    options.sharing.loopbackOnly = true;
    // The caller owns the booth; the storage folder is neither created nor removed here.
    return std::make_unique<BoothServices>(std::move(options));
}

// Empty when `view` is the view of `page`, else what is wrong.
inline QString viewProblem(QWidget *view, RezarStore::Page page)
{
    using P = RezarStore::Page;
    if (!view)
        return QStringLiteral("no page view");
    // findChild searches all descendants, so a card nested in a scroll area counts. It needs the
    // null check above.
    const bool welcomeCard = view->findChild<WelcomeCanvasSettingsCard *>() != nullptr;
    const bool wifiCard = view->findChild<LocalSharingSettingsCard *>() != nullptr;
    switch (page.value()) {
    case P::start:
        return qobject_cast<StartHereView *>(view) ? QString() : QStringLiteral("not the Start page");
    case P::dashboard:
        return qobject_cast<DashboardView *>(view) ? QString() : QStringLiteral("not the Overview page");
    case P::printers:
        return qobject_cast<PrinterSettingsView *>(view) ? QString() : QStringLiteral("not the printers page");
    case P::album:
        return qobject_cast<AlbumView *>(view) ? QString() : QStringLiteral("not the album page");
    case P::screen:
        // The class alone is not enough: a ScreenSettingsView holding both cards still fails.
        return qobject_cast<ScreenSettingsView *>(view) && welcomeCard && !wifiCard
                   ? QString() : QStringLiteral("not the guest screen page with its welcome canvas card");
    case P::camera:
        return qobject_cast<CameraSettingsView *>(view) ? QString() : QStringLiteral("not the camera page");
    case P::events:
        return qobject_cast<EventsView *>(view) ? QString() : QStringLiteral("not the events page");
    case P::capture:
        return qobject_cast<CaptureSettingsView *>(view) ? QString() : QStringLiteral("not the capture page");
    case P::sharing:
        return qobject_cast<SharingView *>(view) && wifiCard && !welcomeCard
                   ? QString() : QStringLiteral("not the sharing page with its Wi-Fi card");
    case P::security:
        return qobject_cast<SecurityView *>(view) ? QString() : QStringLiteral("not the security page");
    case P::frames:
        return qobject_cast<FramesView *>(view) ? QString() : QStringLiteral("not the Frames page");
    case P::colors:
        return qobject_cast<ColorsView *>(view) ? QString() : QStringLiteral("not the Colours page");
    }
    // Reached by a page without a case above, whatever its view, so a new page needs its own case.
    return QStringLiteral("unknown page");
}

} // namespace WorkspaceTest
