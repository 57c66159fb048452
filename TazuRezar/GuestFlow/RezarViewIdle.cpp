// Idle return, guest activity, leaving guest mode and the guest beauty level.

#include "GuestFlow/RezarActivityMonitor.h"
#include "GuestFlow/RezarViewModel.h"

#include "Store/RezarStore.h"

#include <QCoreApplication>

#include <cmath>

// ---- Idle return

bool RezarViewModel::idleCountsDown() const
{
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
    if (m_activeDoneDrawer == DoneDrawer::qr)
        return false;
    if (m_working || m_deliveryState.directPrinting || m_renderer->busy())
        return false;
    if (m_operatorExit->askPIN() || m_showMasterQR)
        return false;
    if (m_camera && m_camera->recording())
        return false;
    return m_progressNote.isEmpty();
}

void RezarViewModel::checkIdle()
{
    const Async::TimePoint now = m_clock->now();
    if (!idleCountsDown()) {
        setIdleSecondsLeft(std::nullopt);
        m_lastActivity = now;
        return;
    }
    const double elapsed = std::chrono::duration<double>(now - m_lastActivity).count();
    const double remaining = double(settings().idleReturnSeconds) - elapsed;
    if (remaining <= 0) {
        setIdleSecondsLeft(std::nullopt);
        reset();
    } else if (remaining <= idleWarningWindow) {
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
    if (m_inputMonitor || !QCoreApplication::instance())
        return;
    auto *monitor = new RezarActivityMonitor(this);
    connect(monitor, &RezarActivityMonitor::activity, this, &RezarViewModel::noteActivity);
    m_inputMonitor = monitor;
}

void RezarViewModel::stopInputMonitor()
{
    if (m_inputMonitor) {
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
    cancelOperation();
    m_store.setRezarOpen(false);
    Q_EMIT exited();
}

// ---- Guest beauty level

QString RezarViewModel::rawValue(BeautyLevel level)
{
    switch (level) {
    case BeautyLevel::off: return QStringLiteral("off");
    case BeautyLevel::light: return QStringLiteral("light");
    case BeautyLevel::medium: return QStringLiteral("medium");
    case BeautyLevel::strong: return QStringLiteral("strong");
    }
    return {};
}

std::optional<RezarViewModel::BeautyLevel> RezarViewModel::beautyLevelFromRawValue(const QString &raw)
{
    for (BeautyLevel level : allBeautyLevels)
        if (rawValue(level) == raw)
            return level;
    return std::nullopt;
}

QString RezarViewModel::title(BeautyLevel level)
{
    switch (level) {
    case BeautyLevel::off: return QStringLiteral("Tắt");
    case BeautyLevel::light: return QStringLiteral("Nhẹ");
    case BeautyLevel::medium: return QStringLiteral("Vừa");
    case BeautyLevel::strong: return QStringLiteral("Đậm");
    }
    return {};
}

double RezarViewModel::factor(BeautyLevel level)
{
    switch (level) {
    case BeautyLevel::off: return 0;
    case BeautyLevel::light: return 0.55;
    case BeautyLevel::medium: return 1.0;
    case BeautyLevel::strong: return 1.45;
    }
    return 0;
}

void RezarViewModel::setBeautyLevel(BeautyLevel level)
{
    assign(m_guestBeauty.level, level, &RezarViewModel::beautyLevelChanged);
    applyBeautyLevel();
}

void RezarViewModel::setGuestMakeup(bool on)
{
    assign(m_guestBeauty.makeup, on, &RezarViewModel::guestMakeupChanged);
    applyBeautyLevel();
}

void RezarViewModel::seedEventLook(bool resetLevel)
{
    const ColorPreset preset = m_store.preset();
    setPreset(preset);
    rebaseBeauty(preset, resetLevel);
}

void RezarViewModel::rebaseBeauty(const ColorPreset &from, bool resetLevel)
{
    std::optional<BeautySettings> source = from.beauty;
    if (!source)
        source = m_store.preset().beauty;
    const bool found = source.has_value();
    const BeautySettings base = (found ? *source : BeautySettings::natural()).activated();
    setBeautyBase(base);
    if (resetLevel) {
        assign(m_guestBeauty.level, found && source->isActive() ? BeautyLevel::medium : BeautyLevel::off,
               &RezarViewModel::beautyLevelChanged);
        assign(m_guestBeauty.makeup, base.makeupEnabled, &RezarViewModel::guestMakeupChanged);
        setGuestLook(GuestBeauty::lookOf(base));
        setGuestFaceLooks({});
        setGuestLookTarget(-1);
    }
    applyBeautyLevel();
}

void RezarViewModel::applyBeautyLevel()
{
    if (!settings().allowGuestBeauty)
        return;
    ColorPreset updated = m_preset;
    updated.beauty = m_guestBeauty.settings();
    setPreset(updated);
}

int RezarViewModel::activeLookTarget() const
{
    return m_guestBeauty.activeTarget(m_renderer->faceCount());
}

bool RezarViewModel::guestCanPreviewBeauty() const
{
    return settings().allowGuestBeauty && m_mode.retouchesFaces();
}

ColorPreset RezarViewModel::captureLivePreset() const
{
    ColorPreset live = m_preset;
    if (!m_mode.retouchesFaces())
        live.beauty.reset();
    return live;
}

void RezarViewModel::chooseGuestLook(const QString &name)
{
    const int target = activeLookTarget();
    if (target < 0) {
        setGuestLook(name);
        setGuestFaceLooks({});
    } else {
        QMap<int, QString> looks = m_guestBeauty.faceLooks;
        looks.insert(target, name);
        setGuestFaceLooks(looks);
    }
    applyBeautyLevel();
}

// ---- The parts' own rules

BeautySettings RezarViewModel::GuestBeauty::settings() const
{
    BeautySettings result = base;
    if (look) {
        for (const BeautyMakeupLook &candidate : BeautyMakeupLook::looks())
            if (candidate.name == *look) {
                result = candidate.applied(result);
                break;
            }
    }
    for (auto it = faceLooks.cbegin(); it != faceLooks.cend(); ++it)
        result.setLook(it.value(), it.key());
    result = result.scaled(factor(level));
    result.enabled = level != BeautyLevel::off;
    result.makeupEnabled = makeup;
    return result;
}

std::optional<QString> RezarViewModel::GuestBeauty::lookOf(const BeautySettings &base)
{
    for (const BeautyMakeupLook &candidate : BeautyMakeupLook::looks())
        if (candidate.applied(base) == base)
            return candidate.name;
    return std::nullopt;
}
