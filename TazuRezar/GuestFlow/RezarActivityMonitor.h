#pragma once
// Guest activity inside the application: an application-wide event filter that reports
// every mouse-button press, touch begin, key press and wheel turn, and passes each event on
// unchanged (so a touch screen's taps count even where a widget takes the touch). Mouse
// moves, drags, releases and key releases are not activity.

#include <QObject>

class RezarActivityMonitor : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application; removed when destroyed.
    explicit RezarActivityMonitor(QObject *parent = nullptr);
    ~RezarActivityMonitor() override;

    static bool isActivity(int eventType);

Q_SIGNALS:
    void activity();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
