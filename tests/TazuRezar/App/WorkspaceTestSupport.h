#pragma once
// The booth's services on a temporary storage root, and what the workspace shows for a
// page: the view its row of the page table builds, or the placeholder of a page not built
// yet (with the cards of it that are built).

#include "App/BoothServices.h"
#include "App/EventStandIns.h"
#include "App/StartHereView.h"
#include "Settings/PrinterSettingsView.h"
#include "Sharing/LocalSharingViews.h"
#include "Store/RezarStore.h"
#include "Studio/CreativeViewsColorsView.h"
#include "Welcome/WelcomeCanvasSettingsCard.h"

#include <QString>
#include <QWidget>

namespace WorkspaceTest {

// No session restored; the Wi-Fi gallery on a free loopback port.
inline std::unique_ptr<BoothServices> makeBooth(const QString &root)
{
    BoothServices::Options options;
    options.storageRoot = root;
    options.restoreSession = false;
    options.arguments = QStringList{QStringLiteral("TazuRezar")};
    options.sharing.port = 0;
    options.sharing.loopbackOnly = true;
    return std::make_unique<BoothServices>(std::move(options));
}

// Empty when `view` is the view of `page`, else what is wrong.
inline QString viewProblem(QWidget *view, RezarStore::Page page)
{
    using P = RezarStore::Page;
    if (!view)
        return QStringLiteral("no page view");
    auto *placeholder = qobject_cast<PagePlaceholder *>(view);
    const bool welcomeCard = view->findChild<WelcomeCanvasSettingsCard *>() != nullptr;
    const bool wifiCard = view->findChild<LocalSharingSettingsCard *>() != nullptr;
    switch (page.value()) {
    case P::start:
        return qobject_cast<StartHereView *>(view) ? QString() : QStringLiteral("not the Start page");
    case P::dashboard:
        return qobject_cast<DashboardView *>(view) ? QString() : QStringLiteral("not the Overview page");
    case P::printers:
        return qobject_cast<PrinterSettingsView *>(view) ? QString() : QStringLiteral("not the printers page");
    case P::screen:
        return placeholder && placeholder->page() == page && welcomeCard && !wifiCard
                   ? QString() : QStringLiteral("not the guest screen page with its welcome canvas card");
    case P::colors:
        return qobject_cast<ColorsView *>(view) ? QString() : QStringLiteral("not the Colours page");
    case P::sharing:
        return placeholder && placeholder->page() == page && wifiCard && !welcomeCard
                   ? QString() : QStringLiteral("not the sharing page with its Wi-Fi card");
    case P::events:
    case P::camera:
    case P::capture:
    case P::frames:
    case P::album:
    case P::security:
        return placeholder && placeholder->page() == page && !welcomeCard && !wifiCard
                   ? QString() : QStringLiteral("not the placeholder of ") + page.rawValue();
    }
    return QStringLiteral("unknown page");
}

} // namespace WorkspaceTest
