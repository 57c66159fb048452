#pragma once
// The guest screen's life around its steps, without widgets: what happens when the screen
// comes on screen and goes away, the one-second ticker (idle check, then the ready screen's
// auto start), and the events it follows (step changes count as activity in the model) — full screen
// sets `windowed`, and the mouse cursor is hidden or shown with the PIN sheet and the
// application's activity while the event asks for a hidden cursor.

#include "GuestFlow/RezarViewModel.h"

#include <QObject>
#include <QTimer>

class RezarViewLifecycle : public QObject {
    Q_OBJECT

public:
    // `cursor` is the process-wide cursor latch the screen hides and shows.
    RezarViewLifecycle(RezarViewModel &model, RezarCursor &cursor, QObject *parent = nullptr);

    // The screen came on screen. `hasKeyWindow` and `keyWindowFullScreen` describe the
    // application's active window at that moment. Starts the ticker.
    void appear(bool hasKeyWindow, bool keyWindowFullScreen);
    // The screen went away: input monitor off, cursor shown, the running task cancelled, a
    // running recording stopped. Stops the ticker.
    void disappear();
    bool appeared() const { return m_appeared; }

    // One tick of the ticker (also called by tests instead of waiting a second).
    void tick();
    // The window entered (true) or left (false) full screen.
    void fullScreenChanged(bool fullScreen);
    // The application became active (true) or is about to resign (false).
    void applicationActiveChanged(bool active);

    QTimer &ticker() { return m_ticker; }

Q_SIGNALS:
    // After each tick's work, so the views can follow what changed outside the model
    // (the camera's connection, the printer list).
    void ticked();

private:
    void pinSheetChanged();
    bool hidesCursor() const;

    RezarViewModel &m_model;
    RezarCursor &m_cursor;
    QTimer m_ticker;
    bool m_appeared = false;
};
