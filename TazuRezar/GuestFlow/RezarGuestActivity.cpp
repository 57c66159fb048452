// Idle return and guest activity.

#include "GuestFlow/RezarGuestActivity.h"

#include "GuestFlow/RezarActivityMonitor.h"
#include "GuestFlow/RezarViewModel.h"

#include <QCoreApplication>

#include <cmath>

RezarGuestActivity::RezarGuestActivity(RezarViewModel &model, Async::Clock &clock, QObject *parent)
    : QObject(parent), m_model(model), m_clock(clock), m_lastActivity(clock.now())
{
}

RezarGuestActivity::~RezarGuestActivity() { delete m_inputMonitor; }

bool RezarGuestActivity::idleCountsDown() const
{
    using Step = RezarViewModel::Step;
    if (m_model.settings().idleReturnSeconds <= 0)
        return false;
    switch (m_model.step()) {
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
    if (m_model.doneDrawers().active() == RezarDoneDrawers::Drawer::qr)
        return false;
    if (m_model.status().working() || m_model.directPrint().flagged() || m_model.renderer().busy())
        return false;
    if (m_model.operatorExit().askPIN() || m_model.doneDrawers().showsMasterQR())
        return false;
    if (m_model.camera() && m_model.camera()->recording())
        return false;
    return m_model.status().progressNote().isEmpty();
}

void RezarGuestActivity::checkIdle()
{
    const Async::TimePoint now = m_clock.now();
    if (!idleCountsDown()) {
        setIdleSecondsLeft(std::nullopt);
        m_lastActivity = now;
        return;
    }
    const double elapsed = std::chrono::duration<double>(now - m_lastActivity).count();
    const double remaining = double(m_model.settings().idleReturnSeconds) - elapsed;
    if (remaining <= 0) {
        setIdleSecondsLeft(std::nullopt);
        m_model.reset();
    } else if (remaining <= idleWarningWindow) {
        setIdleSecondsLeft(int(std::ceil(remaining)));
    } else {
        setIdleSecondsLeft(std::nullopt);
    }
}

void RezarGuestActivity::noteActivity()
{
    m_lastActivity = m_clock.now();
    setIdleSecondsLeft(std::nullopt);
    const qint64 autoStart = m_model.settings().readyAutoStartSeconds;
    if (m_model.step() == RezarViewModel::Step::ready && autoStart > 0)
        setReadySecondsLeft(int(std::min<qint64>(autoStart, 1 << 20)));
}

void RezarGuestActivity::leaveFromIdleWarning()
{
    setIdleSecondsLeft(std::nullopt);
    m_model.reset();
}

void RezarGuestActivity::startInputMonitor()
{
    if (m_inputMonitor || !QCoreApplication::instance())
        return;
    auto *monitor = new RezarActivityMonitor(this);
    connect(monitor, &RezarActivityMonitor::activity, this, &RezarGuestActivity::noteActivity);
    m_inputMonitor = monitor;
}

void RezarGuestActivity::stopInputMonitor()
{
    delete m_inputMonitor;
    m_inputMonitor = nullptr;
    setIdleSecondsLeft(std::nullopt);
}

void RezarGuestActivity::openWelcomeAlbum()
{
    noteActivity();
    setShowWelcomeAlbum(true);
}

void RezarGuestActivity::closeWelcomeAlbum()
{
    noteActivity();
    setShowWelcomeAlbum(false);
}
