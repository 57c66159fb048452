#pragma once
// Plays the operator at the next modal window the booth opens: once a modal widget of type T
// is shown, `act` runs on it. `next` runs `act` from a posted call rather than from a
// timer's callback, so that a file panel it opens in turn can be played too (timers do not
// fire inside a timer's own callback).

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace ModalScript {

// Calls `found` from a timer's callback with the next modal widget of type T once it is shown.
template<class T>
void whenShown(std::function<void(T &)> found)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, found] {
        auto *widget = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!widget || !widget->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        found(*widget);
    });
    timer->start();
}

template<class T>
void next(std::function<void(T &)> act)
{
    whenShown<T>([act](T &widget) {
        QPointer<T> shown(&widget);
        QMetaObject::invokeMethod(
            &widget, [shown, act] { if (shown) act(*shown); }, Qt::QueuedConnection);
    });
}

// The next file panel (QFileDialog): `act` looks at it and answers the path to choose, or
// none to cancel. The choice is made again on every tick until the panel has closed.
inline void nextFilePanel(std::function<std::optional<QString>(QFileDialog &)> act)
{
    auto *timer = new QTimer(qApp);   // gone with the application if no panel ever closed
    timer->setInterval(20);
    auto panelSeen = std::make_shared<QPointer<QFileDialog>>();
    auto answer = std::make_shared<std::optional<QString>>();
    QObject::connect(timer, &QTimer::timeout, [timer, act, panelSeen, answer] {
        if (*panelSeen && !(*panelSeen)->isVisible())
            *panelSeen = nullptr;
        if (!*panelSeen) {
            auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (panelSeen->isNull() && answer->has_value()) {   // it closed
                timer->stop();
                timer->deleteLater();
                return;
            }
            if (!panel || !panel->isVisible())
                return;
            *panelSeen = panel;
            *answer = act(*panel);
            if (!*answer) {
                panel->reject();
                timer->stop();
                timer->deleteLater();
                return;
            }
        }
        QFileDialog *panel = *panelSeen;
        // Typed as the operator would: selectFile() leaves a focused name field alone.
        auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (panel->fileMode() == QFileDialog::Directory) {
            panel->setDirectory(**answer);   // a folder panel answers the folder it shows
            if (name)
                name->clear();
        } else if (name) {
            name->setText(**answer);
        } else {
            panel->selectFile(**answer);
        }
        // The panel's own "Open"/"Save" (accept() is protected).
        QMetaObject::invokeMethod(panel, "accept");
    });
    timer->start();
}

} // namespace ModalScript
