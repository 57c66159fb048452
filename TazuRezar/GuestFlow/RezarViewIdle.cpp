// Idle return, guest activity, leaving guest mode and the guest beauty level.

#include "GuestFlow/RezarActivityMonitor.h"
#include "GuestFlow/RezarViewModel.h"

#include "Store/RezarStore.h"

#include <QCoreApplication>

#include <cmath>

// ---- Idle return

bool RezarViewModel::idleCountsDown() const
{
    // Zero or a negative setting turns the idle return off.
    if (settings().idleReturnSeconds <= 0)
        return false;
    switch (m_step) {
    case Step::frames:
    case Step::guest:
    case Step::ready:
    case Step::edit:
    case Step::done:
        break;
    case Step::welcome:
    case Step::capture:
        return false;
    }
    if (m_doneDrawers->active() == DoneDrawer::qr)
        return false;
    if (m_working || m_deliveryState.directPrinting || m_renderer->busy())
        return false;
    if (m_operatorExit->askPIN() || m_doneDrawers->showsMasterQR())
        return false;
    if (m_camera && m_camera->recording())
        return false;
    // A progress line on screen counts as work even when no other flag is set.
    return m_progressNote.isEmpty();
}

// Compares the time since the last activity with the event's limit, then publishes the seconds
// left for the warning or resets the session.
void RezarViewModel::checkIdle()
{
    const Async::TimePoint now = m_clock->now();
    if (!idleCountsDown()) {
        setIdleSecondsLeft(std::nullopt);
        // Activity time moves along while counting is suspended, so the full limit starts afresh
        // afterwards. Without this, 90 seconds of work under a 60 second limit would reset the
        // guest the moment it ended.
        m_lastActivity = now;
        return;
    }
    const double elapsed = std::chrono::duration<double>(now - m_lastActivity).count();
    const double remaining = double(settings().idleReturnSeconds) - elapsed;
    if (remaining <= 0) {
        setIdleSecondsLeft(std::nullopt);
        reset();
    } else if (remaining <= idleWarningWindow) {
        // Rounded up, so 9.2 seconds left shows 10 and 0.1 shows 1; the warning never shows 0.
        setIdleSecondsLeft(int(std::ceil(remaining)));
    } else {
        setIdleSecondsLeft(std::nullopt);
    }
}

void RezarViewModel::noteActivity()
{
    m_lastActivity = m_clock->now();
    setIdleSecondsLeft(std::nullopt);
    const qint64 autoStart = settings().readyAutoStartSeconds;
    // On the ready step, activity also restarts the auto-start countdown from its full length.
    if (m_step == Step::ready && autoStart > 0)
        setReadySecondsLeft(int(std::min<qint64>(autoStart, 1 << 20)));
}

void RezarViewModel::leaveFromIdleWarning()
{
    setIdleSecondsLeft(std::nullopt);
    reset();
}

void RezarViewModel::startInputMonitor()
{
    // A second call keeps the monitor already installed.
    if (m_inputMonitor || !QCoreApplication::instance())
        return;
    auto *monitor = new RezarActivityMonitor(this);
    connect(monitor, &RezarActivityMonitor::activity, this, &RezarViewModel::noteActivity);
    m_inputMonitor = monitor;
}

void RezarViewModel::stopInputMonitor()
{
    if (m_inputMonitor) {
        // Deleting the monitor also drops its connection, and the null pointer lets
        // startInputMonitor() install a new one.
        delete m_inputMonitor;
        m_inputMonitor = nullptr;
    }
    setIdleSecondsLeft(std::nullopt);
}

// ---- Leaving guest mode

void RezarViewModel::exitRezar()
{
    if (m_working)
        return;
    if (m_cursor->isHidden())
        m_cursor->unhide();
    // Needed although nothing is marked as working, since the last operation's token may still be
    // in use.
    cancelOperation();
    m_store.setRezarOpen(false);
    Q_EMIT exited();
}

// ---- Guest beauty level

void RezarViewModel::seedEventLook(bool resetLevel)
{
    const ColorPreset preset = m_store.preset();
    setPreset(preset);
    rebaseBeauty(preset, resetLevel);
}

void RezarViewModel::rebaseBeauty(const ColorPreset &from, bool resetLevel)
{
    std::optional<BeautySettings> source = from.beauty;
    // A look without beauty settings of its own falls back to those of the store's preset.
    if (!source)
        source = m_store.preset().beauty;
    m_guestBeauty->rebase(source, resetLevel);
    applyBeautyLevel();
}

void RezarViewModel::applyBeautyLevel()
{
    // When guests may not adjust beauty, the preset keeps the settings it came with.
    if (!settings().allowGuestBeauty)
        return;
    ColorPreset updated = m_preset;
    updated.beauty = m_guestBeauty->state().settings();
    setPreset(updated);
}

bool RezarViewModel::guestCanPreviewBeauty() const
{
    return settings().allowGuestBeauty && m_mode.retouchesFaces();
}

ColorPreset RezarViewModel::captureLivePreset() const
{
    // Works on a copy, so the stored preset keeps its beauty settings for modes that do retouch
    // faces.
    ColorPreset live = m_preset;
    if (!m_mode.retouchesFaces())
        live.beauty.reset();
    return live;
}
