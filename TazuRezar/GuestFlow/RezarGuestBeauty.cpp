#include "GuestFlow/RezarGuestBeauty.h"

#include "GuestFlow/RezarViewModel.h"
#include "Render/PhotoRenderer.h"
#include "Store/RezarStore.h"

RezarGuestBeauty::RezarGuestBeauty(RezarViewModel &model, QObject *parent) : QObject(parent), m_model(model)
{
    // The faces found decide which face the next look is for.
    connect(&model.renderer(), &PhotoRenderer::faceCountChanged, this, &RezarGuestBeauty::lookTargetChanged);
    connect(this, &RezarGuestBeauty::choicesChanged, this, &RezarGuestBeauty::apply);
}

QString RezarGuestBeauty::rawValue(Level level)
{
    switch (level) {
    case Level::off: return QStringLiteral("off");
    case Level::light: return QStringLiteral("light");
    case Level::medium: return QStringLiteral("medium");
    case Level::strong: return QStringLiteral("strong");
    }
    return {};
}

std::optional<RezarGuestBeauty::Level> RezarGuestBeauty::levelFromRawValue(const QString &raw)
{
    for (Level level : allLevels)
        if (rawValue(level) == raw)
            return level;
    return std::nullopt;
}

QString RezarGuestBeauty::title(Level level)
{
    switch (level) {
    case Level::off: return QStringLiteral("Tắt");
    case Level::light: return QStringLiteral("Nhẹ");
    case Level::medium: return QStringLiteral("Vừa");
    case Level::strong: return QStringLiteral("Đậm");
    }
    return {};
}

double RezarGuestBeauty::factor(Level level)
{
    switch (level) {
    case Level::off: return 0;
    case Level::light: return 0.55;
    case Level::medium: return 1.0;
    case Level::strong: return 1.45;
    }
    return 0;
}

int RezarGuestBeauty::activeTarget() const { return m_state.activeTarget(m_model.renderer().faceCount()); }

void RezarGuestBeauty::chooseLevel(Level level)
{
    rezarAssign(this, m_state.level, level, &RezarGuestBeauty::levelChanged);
    Q_EMIT choicesChanged();
}

void RezarGuestBeauty::chooseMakeup(bool on)
{
    rezarAssign(this, m_state.makeup, on, &RezarGuestBeauty::makeupChanged);
    Q_EMIT choicesChanged();
}

void RezarGuestBeauty::chooseLookTarget(int face) { rezarAssign(this, m_state.lookTarget, face, &RezarGuestBeauty::lookTargetChanged); }

void RezarGuestBeauty::chooseLook(const QString &name)
{
    const int target = activeTarget();
    if (target < 0) {
        setLook(name);
        setFaceLooks({});
    } else {
        QMap<int, QString> looks = m_state.faceLooks;
        looks.insert(target, name);
        setFaceLooks(looks);
    }
    Q_EMIT choicesChanged();
}

void RezarGuestBeauty::setLook(std::optional<QString> look) { rezarAssign(this, m_state.look, look, &RezarGuestBeauty::lookChanged); }

void RezarGuestBeauty::setFaceLooks(const QMap<int, QString> &looks)
{
    rezarAssign(this, m_state.faceLooks, looks, &RezarGuestBeauty::faceLooksChanged);
}

void RezarGuestBeauty::rebase(const std::optional<BeautySettings> &source, bool resetLevel)
{
    const bool found = source.has_value();
    const BeautySettings base = (found ? *source : BeautySettings::natural()).activated();
    rezarAssign(this, m_state.base, base, &RezarGuestBeauty::baseChanged);
    if (resetLevel) {
        rezarAssign(this, m_state.level, found && source->isActive() ? Level::medium : Level::off, &RezarGuestBeauty::levelChanged);
        rezarAssign(this, m_state.makeup, base.makeupEnabled, &RezarGuestBeauty::makeupChanged);
        setLook(State::lookOf(base));
        setFaceLooks({});
        chooseLookTarget(-1);
    }
}

// ---- The choices' own rules

BeautySettings RezarGuestBeauty::State::settings() const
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
    result.enabled = level != Level::off;
    result.makeupEnabled = makeup;
    return result;
}

std::optional<QString> RezarGuestBeauty::State::lookOf(const BeautySettings &base)
{
    for (const BeautyMakeupLook &candidate : BeautyMakeupLook::looks())
        if (candidate.applied(base) == base)
            return candidate.name;
    return std::nullopt;
}

void RezarGuestBeauty::seedEventLook(bool resetLevel)
{
    const ColorPreset preset = m_model.store().preset();
    m_model.session().setPreset(preset);
    rebaseOn(preset, resetLevel);
}

void RezarGuestBeauty::rebaseOn(const ColorPreset &from, bool resetLevel)
{
    std::optional<BeautySettings> source = from.beauty;
    if (!source)
        source = m_model.store().preset().beauty;
    rebase(source, resetLevel);
    apply();
}

void RezarGuestBeauty::apply()
{
    if (!m_model.settings().allowGuestBeauty)
        return;
    ColorPreset updated = m_model.session().preset();
    updated.beauty = m_state.settings();
    m_model.session().setPreset(updated);
}

bool RezarGuestBeauty::canPreview() const
{
    return m_model.settings().allowGuestBeauty && m_model.session().mode().retouchesFaces();
}

ColorPreset RezarGuestBeauty::livePreset() const
{
    ColorPreset live = m_model.session().preset();
    if (!m_model.session().mode().retouchesFaces())
        live.beauty.reset();
    return live;
}
