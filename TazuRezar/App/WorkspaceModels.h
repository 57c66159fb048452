#pragma once
// The rules and texts of the operator workspace, without widgets: the camera state of the
// top bar, opening the booth, the event menu, and what the Start and Overview pages show.
// Each is computed afresh from the store and the camera whenever a page is drawn.

#include "App/AppCamera.h"
#include "Settings/SetupChecklist.h"
#include "Settings/WorkspaceEvents.h"
#include "Store/RezarStore.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace Workspace {

struct CameraStatus {
    QString text;
    QColor color;
    friend bool operator==(const CameraStatus &, const CameraStatus &) = default;
};
CameraStatus cameraStatus(bool demo, bool connecting, bool reconnecting, bool connected);
CameraStatus cameraStatus(const RezarStore &store, const AppCamera &camera);

// Opens the guest screen when the current event can serve guests; otherwise sets the
// store's error. Returns whether it opened.
bool launch(RezarStore &store);
QString launchRefusal();   // "Bật ít nhất một khung ảnh và một chế độ chụp trước khi mở booth."

// The title of a sidebar group and its pages, in order; the security page lies in the footer.
struct NavigationGroup {
    QString caption;
    QList<RezarStore::Page> pages;
};
const QList<NavigationGroup> &navigationGroups();

} // namespace Workspace

// The Start page: four step cards and the delivery card.
struct StartHereModel {
    enum class Action { newEvent, pickProject, switchProject, eventsPage, cameraPage, framesPage, sharingPage, launch };
    struct Button {
        QString title;
        QString symbol;
        bool primary = false;
        bool enabled = true;
        Action action = Action::launch;
        friend bool operator==(const Button &, const Button &) = default;
    };
    struct Step {
        int number = 0;
        QString title;
        bool done = false;
        QString body;
        QString state;
        QList<Button> buttons;
    };

    QList<Step> steps;
    bool qrOnPrint = false;
    bool deliveryReady = false;
    QString deliveryPill;

    static StartHereModel make(const RezarStore &store, const CameraReadiness &camera);
};

// The Overview page.
struct DashboardModel {
    enum class Target { start, launch, events, album, printers, sharing, frames, camera };
    struct Metric {
        QString title;
        qint64 value = 0;
        QString symbol;
        QString detail;
        RezarStore::Page page = RezarStore::Page::album;
        QString help;
    };
    struct Row {
        QString title;
        QString detail;
        bool ready = false;
        RezarStore::Page page = RezarStore::Page::dashboard;
    };

    QString eventName;
    QString status;            // the hero's status line
    bool allDone = false;
    QString primaryTitle, primarySymbol, ghostTitle;
    QList<Metric> metrics;
    int remaining = 0;
    QList<Row> rows;
    QList<SessionRecord> latest;   // at most three, newest first
    QString albumFooter;

    static DashboardModel make(const RezarStore &store, const CameraReadiness &camera);
};
