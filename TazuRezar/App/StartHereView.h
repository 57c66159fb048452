#pragma once
// The Start page (four step cards and the delivery card) and the Overview page (hero,
// figures, readiness and the newest sessions). Both are drawn from their models
// (WorkspaceModels.h) each time the store or the camera changes.

#include "App/AppCamera.h"
#include "Store/RezarStore.h"

#include <QWidget>

#include <functional>

class SharingCoordinator;

class StartHereView : public QWidget {
    Q_OBJECT
public:
    // `sharing` lists the account's web projects for the project picker.
    StartHereView(RezarStore *store, AppCamera *camera, SharingCoordinator *sharing, std::function<void()> launch,
                  QWidget *parent = nullptr);
};

class DashboardView : public QWidget {
    Q_OBJECT
public:
    DashboardView(RezarStore *store, AppCamera *camera, std::function<void()> launch, QWidget *parent = nullptr);
};
