#pragma once
// The guest screens' test bench: the engine's bench with a RezarView of its own, shown off
// screen at 1360 × 900, whose camera badge follows the fake camera.

#include "Rezar/RezarKioskFrame.h"
#include "Rezar/RezarView.h"

#include "TazuRezar/GuestFlow/RezarTestSupport.h"

#include <QApplication>

namespace RezarTest {

class ViewBench : public Bench {
protected:
    void SetUp() override
    {
        qApp->setProperty("tazuReduceMotion", true);
        Bench::SetUp();
    }
    void TearDown() override
    {
        view.reset();
        Bench::TearDown();
    }
    // `delivery`: the review half (null: the real one).
    void buildView(QSize size = QSize(1360, 900), RezarDelivery *delivery = nullptr)
    {
        view.reset();
        RezarViewModel::Services services;
        services.camera = camera.get();
        services.delivery = delivery;
        services.sound = &sound;
        services.cursor = &cursor;
        services.chooser = &chooser;
        services.sharing = sharing.get();
        services.printing = printing.get();
        services.clock = &time;
        services.sleeper = &time;
        RezarView::Parts parts;
        parts.cameraConnected = [this] { return camera->connectedValue; };
        view = std::make_unique<RezarView>(std::make_unique<RezarViewModel>(*store, services), parts, &cursor);
        view->resize(size);
        view->show();
        QCoreApplication::processEvents();
        m = &view->model();
    }
    // The current step's screen (inside the kiosk frame for the steps it frames).
    template<class T>
    T *screen() const
    {
        if (auto *kiosk = qobject_cast<RezarKioskFrame *>(view->stepScreen()))
            return qobject_cast<T *>(kiosk->content());
        return qobject_cast<T *>(view->stepScreen());
    }
    RezarKioskFrame *kiosk() const { return qobject_cast<RezarKioskFrame *>(view->stepScreen()); }

    std::unique_ptr<RezarView> view;
    RezarViewModel *m = nullptr;
};

} // namespace RezarTest
