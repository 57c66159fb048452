#pragma once
// Plays the operator at the next print dialog: once it is shown and has read its queue,
// `act` runs on it; the dialog is then confirmed ("In") when `act` returns true, else
// cancelled ("Hủy").

#include "PrintingViews/PrintDialog.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

inline void scriptNextDialog(std::function<bool(PrintDialogWindow &)> act, std::shared_ptr<int> seen = {})
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act, seen] {
        auto *window = qobject_cast<PrintDialogWindow *>(QApplication::activeModalWidget());
        if (!window || window->isLoading())
            return;
        timer->stop();
        timer->deleteLater();
        if (seen)
            ++*seen;
        (act(*window) ? window->printButton() : window->cancelButton())->click();
    });
    timer->start();
}
