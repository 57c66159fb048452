#pragma once
// The guest's activity and what waits on it, without widgets: when the guest last touched
// the screen, the idle warning's seconds before the screen returns to the welcome step, the
// ready step's countdown to its automatic start, the welcome step's album and whether the
// screen is a window. The guest model owns it; a tap anywhere, a change of step and the
// guest's own buttons count as activity.

#include "GuestFlow/RezarAssign.h"
#include "RezarCore/Async.h"

#include <QObject>

#include <optional>

class RezarViewModel;

class RezarGuestActivity : public QObject {
    Q_OBJECT

public:
    // The last seconds of the idle time, shown as a warning.
    static constexpr int idleWarningWindow = 15;

    // `model` is the session whose steps, tasks and drawers hold the idle return back.
    RezarGuestActivity(RezarViewModel &model, Async::Clock &clock, QObject *parent = nullptr);
    ~RezarGuestActivity() override;

    Async::TimePoint lastActivity() const { return m_lastActivity; }
    std::optional<int> idleSecondsLeft() const { return m_idleSecondsLeft; }
    std::optional<int> readySecondsLeft() const { return m_readySecondsLeft; }
    bool showWelcomeAlbum() const { return m_showWelcomeAlbum; }
    bool windowed() const { return m_windowed; }
    bool inputMonitorInstalled() const { return m_inputMonitor != nullptr; }

    // Whether the idle time runs now: the event returns idle guests, the step is one a guest
    // can leave standing (not the welcome step or the capture), and nothing is going on (no
    // QR drawer, task, direct print, rendering, PIN pad, album code, recording or progress).
    bool idleCountsDown() const;
    // The idle time checked (once a second): the warning's seconds in its last window, and
    // at its end the screen returned to the welcome step.
    void checkIdle();
    // Guest activity: the idle time starts again, and so does the ready step's countdown.
    void noteActivity();
    // Every tap of the application counts as activity while the monitor is installed.
    void startInputMonitor();
    void stopInputMonitor();
    // The idle warning's "Xong rồi, về màn hình chào".
    void leaveFromIdleWarning();
    // The welcome step's album of the event's sessions (guest activity either way).
    void openWelcomeAlbum();
    void closeWelcomeAlbum();

    // The engine's setters (the screens never call them).
    void setReadySecondsLeft(std::optional<int> seconds)
    {
        rezarAssign(this, m_readySecondsLeft, seconds, &RezarGuestActivity::readySecondsLeftChanged);
    }
    void setShowWelcomeAlbum(bool show) { rezarAssign(this, m_showWelcomeAlbum, show, &RezarGuestActivity::showWelcomeAlbumChanged); }
    void setWindowed(bool windowed) { rezarAssign(this, m_windowed, windowed, &RezarGuestActivity::windowedChanged); }

Q_SIGNALS:
    void idleSecondsLeftChanged();
    void readySecondsLeftChanged();
    void showWelcomeAlbumChanged();
    void windowedChanged();

private:
    void setIdleSecondsLeft(std::optional<int> seconds)
    {
        rezarAssign(this, m_idleSecondsLeft, seconds, &RezarGuestActivity::idleSecondsLeftChanged);
    }

    RezarViewModel &m_model;
    Async::Clock &m_clock;
    Async::TimePoint m_lastActivity;
    std::optional<int> m_idleSecondsLeft;
    std::optional<int> m_readySecondsLeft;
    bool m_showWelcomeAlbum = false;
    bool m_windowed = true;
    QObject *m_inputMonitor = nullptr;
};
