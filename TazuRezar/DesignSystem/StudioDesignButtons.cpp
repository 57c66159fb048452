/*
 * Paints and sizes the buttons, with the look chosen by the ButtonStyle variant each one holds.
 * Mouse, focus and style changes update a few state fields and two progress values, and refresh()
 * then repaints the button and its layers. state() gathers those fields, surface() turns them into
 * colours and a radius for the studio styles, and paintEvent() draws from the result. The focus
 * ring and the touch shadows lie outside the button's rectangle, so separate OutsetLayer objects
 * draw them through paintAbove() and paintBelow(). sizeHint(), paintEvent() and hitButton() share
 * paddings and radii that have to be changed together.
 */
#include "DesignSystem/StudioDesignButtons.h"

#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignSurfaces.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace {

// Joins several lambdas into one object for std::visit. An exact style type wins over a `const
// auto &` lambda, which therefore serves as the fallback for the styles not named.
template<class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

qreal lerp(qreal a, qreal b, qreal t) { return a + (b - a) * t; }

// Blends in RGB, alpha included. The ends return the given colour untouched, so a finished fade
// lands exactly on its target.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    const QColor x = a.toRgb(), y = b.toRgb();
    return QColor::fromRgbF(float(lerp(x.redF(), y.redF(), t)), float(lerp(x.greenF(), y.greenF(), t)),
                            float(lerp(x.blueF(), y.blueF(), t)), float(lerp(x.alphaF(), y.alphaF(), t)));
}

// SwiftUI's ease-out: the cubic Bezier (0, 0) (0.58, 1).
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// The springs of the touch styles: response 0.2 s, damping 0.65 (pills) or 0.6 (round).
// The animation runs for springSeconds; its progress maps to that many seconds.
constexpr qreal springSeconds = 0.5;
// Plain functions, because QEasingCurve::setCustomType() takes a function pointer and cannot carry
// captured values. Progress 0.4 stands for 0.2 s of the spring; the end is pinned to 1 so the
// animation stops exactly on its target even if the spring has not fully settled.
qreal pillSpring(qreal progress)
{
    return progress >= 1 ? 1 : StudioPaint::spring(progress * springSeconds, 0.2, 0.65);
}
qreal roundSpring(qreal progress)
{
    return progress >= 1 ? 1 : StudioPaint::spring(progress * springSeconds, 0.2, 0.6);
}

// The styles that animate their hover and get a ring layer above the button. StudioNavigationStyle
// is in neither this group nor isTouch(), so it has no layer and changes state at once.
bool isStudio(const ButtonStyle &s)
{
    return std::holds_alternative<PrimaryStyle>(s) || std::holds_alternative<SecondaryStyle>(s)
        || std::holds_alternative<StudioIconStyle>(s) || std::holds_alternative<StudioTabStyle>(s)
        || std::holds_alternative<StudioMenuChrome>(s);
}
// The styles that animate their press with a spring, shrink while held and get a shadow layer
// below the button.
bool isTouch(const ButtonStyle &s)
{
    return std::holds_alternative<TouchPrimaryStyle>(s) || std::holds_alternative<TouchSecondaryStyle>(s)
        || std::holds_alternative<TouchRoundButtonStyle>(s);
}

// Used by both sizeHint() and paintEvent(): the room reserved for the indicator must equal the
// room it is drawn in.
constexpr qreal menuIndicatorSize = 11;
constexpr qreal menuIndicatorGap = 5;

} // namespace

StudioControlMetrics StudioControlMetrics::of(StudioControlSize size)
{
    if (size == StudioControlSize::compact)
        return {12, 11, 32, 8};
    return {13, 16, 42, 10};
}

// ---------------------------------------------------------------------------------------
// StudioButtonSurface

QColor StudioButtonSurface::textColor() const
{
    // Disabled is tested first, so a disabled filled button gets muted text on its pale fill
    // instead of white.
    if (!enabled)
        return Theme::muted();
    if (filled || selected)
        return Qt::white;
    if (destructive)
        return Theme::danger();
    return Theme::ink();
}

// The order of the tests is the rule: disabled, then pressed, then hovered, then at rest. `plain`
// matters only at rest, so an unselected tab is clear until it is hovered or pressed, and a
// selected one takes the filled colours.
QColor StudioButtonSurface::fillColor() const
{
    if (!enabled)
        return Theme::withOpacity(Theme::line(), 0.55);
    if (filled || selected) {
        if (pressed)
            return destructive ? ThemeShade::destructivePressed() : ThemeShade::filledPressed();
        if (hovered)
            return destructive ? ThemeShade::destructiveHover() : ThemeShade::filledHover();
        return destructive ? Theme::danger() : Theme::action();
    }
    if (pressed)
        return Theme::line();
    if (hovered)
        return Theme::background();
    if (plain)
        return Qt::transparent;
    return Theme::panel();
}

QColor StudioButtonSurface::fillColor(qreal hoverProgress) const
{
    // Two copies that differ in `hovered` alone give the ends of the fade. While pressed or
    // disabled both ends are the same colour, so the hover progress has no effect. A plain surface
    // at progress 0.5 shows the hover colour at half its alpha.
    StudioButtonSurface out = *this, in = *this;
    out.hovered = false;
    in.hovered = true;
    QColor from = out.fillColor(), to = in.fillColor();
    // A clear fill fades in as the hover colour with a growing alpha, not through black.
    if (from.alpha() == 0)
        from = Theme::withOpacity(to, 0);
    return mix(from, to, std::clamp<qreal>(hoverProgress, 0, 1));
}

QColor StudioButtonSurface::borderColor() const
{
    // Focus comes before the filled and plain cases, so those surfaces, otherwise without a
    // border, show one when they have the keyboard focus.
    if (focused && enabled)
        return Theme::action();
    if (filled || selected || plain)
        return Qt::transparent;
    return Theme::line();
}

qreal StudioButtonSurface::borderWidth() const { return focused ? 2 : 1; }

QColor StudioButtonSurface::ringColor() const
{
    return focused && enabled ? Theme::withOpacity(Theme::action(), 0.25) : QColor(Qt::transparent);
}

void StudioButtonSurface::paint(QPainter &painter, const QRectF &rect, qreal hoverProgress) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = fillColor(hoverProgress);
    if (fill.alpha() > 0)
        painter.fillPath(StudioPaint::continuousRect(rect, radius), fill);
    StudioPaint::strokeInside(painter, rect, radius, borderColor(), borderWidth());
    painter.restore();
}

// Draws outside `rect`, so it needs a painter that is not clipped to the button; StyledButton
// calls it from its layer above.
void StudioButtonSurface::paintRing(QPainter &painter, const QRectF &rect) const
{
    const QColor ring = ringColor();
    if (ring.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ring, ringWidth));
    painter.setBrush(Qt::NoBrush);
    // The radius grows by the same outset as the rectangle, which keeps the ring's corners
    // parallel to the button's. The pen is centred on this path, so half of ringWidth falls on
    // each side.
    const QRectF outer = rect.adjusted(-ringOutset, -ringOutset, ringOutset, ringOutset);
    painter.drawPath(StudioPaint::continuousRect(outer, radius + ringOutset));
    painter.restore();
}

// ---------------------------------------------------------------------------------------
// NavigationFeedback

QColor StudioNavigationStyle::NavigationFeedback::labelColor() const
{
    return selected ? QColor(Qt::white) : Theme::withOpacity(Qt::white, 0.75);
}

QColor StudioNavigationStyle::NavigationFeedback::fillColor() const
{
    // The strongest state wins and the opacities do not add up: a selected row stays at 0.11 under
    // the pointer and goes to 0.17 when pressed.
    const qreal opacity = pressed ? 0.17 : selected ? 0.11 : hovered ? 0.06 : 0;
    return Theme::withOpacity(Qt::white, opacity);
}

QColor StudioNavigationStyle::NavigationFeedback::borderColor() const
{
    return focused ? Theme::peach() : QColor(Qt::transparent);
}

void StudioNavigationStyle::NavigationFeedback::paint(QPainter &painter, const QRectF &rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = fillColor();
    if (fill.alpha() > 0)
        painter.fillPath(StudioPaint::continuousRect(rect, radius), fill);
    StudioPaint::strokeInside(painter, rect, radius, borderColor(), 2);
    painter.restore();
}

// ---------------------------------------------------------------------------------------
// StyledButton

StyledButton::StyledButton(ButtonStyle style, ButtonLabel label, QWidget *parent)
    : QAbstractButton(parent)
    , m_style(std::move(style))
    , m_label(std::move(label))
{
    setUp();
}

StyledButton::StyledButton(ButtonStyle style, const QString &text, QWidget *parent)
    : StyledButton(std::move(style), ButtonLabel{text, {}}, parent)
{
}

// Shared by both constructors. m_style and m_label must already be set, since the size policy and
// the layers are derived from the style here.
void StyledButton::setUp()
{
    StudioText::setButtonText(this, m_label.text);
    setAttribute(Qt::WA_Hover);
    // Tab focus only: a mouse click does not take the focus, so clicking does not bring up the
    // focus ring.
    setFocusPolicy(Qt::TabFocus);
    m_hoverAnimation.setDuration(StudioMotion::hoverDurationMs);
    m_hoverAnimation.setEasingCurve(easeOut());
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hoverProgress = v.toReal();
        refresh();
    });
    connect(&m_pressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_pressProgress = v.toReal();
        refresh();
    });
    // Both signals lead to one slot that reads isDown() itself, so it does not matter which of
    // them arrives.
    connect(this, &QAbstractButton::pressed, this, &StyledButton::onDownChanged);
    connect(this, &QAbstractButton::released, this, &StyledButton::onDownChanged);
    // The menu opens on the finished click, with its top left corner at the button's bottom left.
    // In another style a menu that was set stays closed.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_menu && std::holds_alternative<StudioMenuChrome>(m_style))
            m_menu->popup(mapToGlobal(QPoint(0, height())));
    });
    applySizePolicy();
    rebuildLayers();
}

void StyledButton::setButtonStyle(ButtonStyle style)
{
    m_style = std::move(style);
    // The running animations belong to the old style, and a late value from them would overwrite
    // the progress set below. Both values jump to their settled state: a button held down during
    // the change gets press progress 1.
    m_hoverAnimation.stop();
    m_pressAnimation.stop();
    m_hoverProgress = m_hovered && isStudio(m_style) ? 1 : 0;
    m_pressProgress = isDown() ? 1 : 0;
    applySizePolicy();
    rebuildLayers();
    updateGeometry();
    refresh();
}

void StyledButton::setLabel(ButtonLabel label)
{
    if (label == m_label)
        return;
    m_label = std::move(label);
    StudioText::setButtonText(this, m_label.text);
    updateGeometry();
    refresh();
}

void StyledButton::setSymbol(const QString &symbol)
{
    // Edits a copy, because setLabel() compares with m_label: changing m_label directly would look
    // like no change and skip the new layout and the repaint.
    ButtonLabel l = m_label;
    l.symbol = symbol;
    setLabel(l);
}

void StyledButton::setDestructive(bool destructive)
{
    if (m_destructive == destructive)
        return;
    m_destructive = destructive;
    refresh();
}

void StyledButton::setMenu(QMenu *menu) { m_menu = menu; }

// An expanding button may grow beyond its hint and, with minimumSizeHint(), shrink below it; the
// height is fixed in every style.
void StyledButton::applySizePolicy()
{
    std::visit(Overloaded{
                   [this](const PrimaryStyle &s) {
                       setSizePolicy(s.expands ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
                   },
                   [this](const SecondaryStyle &s) {
                       setSizePolicy(s.expands ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
                   },
                   [this](const StudioTabStyle &s) {
                       setSizePolicy(s.expands ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
                   },
                   [this](const StudioNavigationStyle &) {
                       setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
                   },
                   [this](const auto &) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); },
               },
               m_style);
}

// Must run again whenever the style changes, as the style decides which layer exists. A widget
// cannot paint beyond its own rectangle, hence the layers with margins of their own.
void StyledButton::rebuildLayers()
{
    delete m_below;
    delete m_above;
    if (isStudio(m_style)) {
        // The ring needs its outset plus half its pen width; the full width leaves room for the
        // smoothed edge.
        const int reach = int(StudioButtonSurface::ringOutset + StudioButtonSurface::ringWidth);
        m_above = new OutsetLayer(this, OutsetLayer::Placement::above, QMargins(reach, reach, reach, reach),
                                  [this](QPainter &p, const QRectF &r) { paintAbove(p, r); });
    } else if (isTouch(m_style)) {
        // Room for the largest shadow paintBelow() draws, radius 8 dropped by 4. A larger shadow
        // there needs larger values here, or it is cut off.
        const QMargins reach = StudioPaint::shadowReach(8, QPointF(0, 4));
        m_below = new OutsetLayer(this, OutsetLayer::Placement::below, reach,
                                  [this](QPainter &p, const QRectF &r) { paintBelow(p, r); });
    }
}

// sizeHint() measures with this font and paintEvent() draws with it, so the text fits the size
// asked for. The navigation style alone uses the widget's own font, so setFont() affects its
// label.
QFont StyledButton::labelFont() const
{
    return std::visit(Overloaded{
                          [](const PrimaryStyle &s) {
                              return StudioFont::system(StudioControlMetrics::of(s.size).fontSize, QFont::DemiBold);
                          },
                          [](const SecondaryStyle &s) {
                              return StudioFont::system(StudioControlMetrics::of(s.size).fontSize, QFont::Medium);
                          },
                          [](const StudioIconStyle &) { return StudioFont::system(13, QFont::Medium); },
                          [](const StudioTabStyle &) { return StudioFont::system(12, QFont::DemiBold); },
                          [](const StudioMenuChrome &s) {
                              return StudioFont::system(StudioControlMetrics::of(s.size).fontSize, QFont::Medium);
                          },
                          [this](const StudioNavigationStyle &) { return font(); },
                          [](const TouchPrimaryStyle &) { return StudioFont::system(20, QFont::Bold); },
                          [](const TouchSecondaryStyle &) { return StudioFont::system(18, QFont::Bold); },
                          [](const TouchRoundButtonStyle &) { return StudioFont::system(22, QFont::Bold); },
                      },
                      m_style);
}

QSize StyledButton::sizeHint() const
{
    const QSizeF label = StudioPaint::labelSize(m_label, labelFont());
    // Rounds up so that a fraction of a point does not cut the text: a compact tab with a label
    // 40.2 wide and 15 high needs 52.2 by 32 and asks for 53 by 32.
    auto sized = [](qreal w, qreal h) { return QSize(int(std::ceil(w)), int(std::ceil(h))); };
    return std::visit(Overloaded{
                          [&](const PrimaryStyle &s) {
                              const auto m = StudioControlMetrics::of(s.size);
                              return sized(label.width() + 2 * m.padding, std::max(m.minHeight, label.height()));
                          },
                          [&](const SecondaryStyle &s) {
                              const auto m = StudioControlMetrics::of(s.size);
                              return sized(label.width() + 2 * m.padding, std::max(m.minHeight, label.height()));
                          },
                          [&](const StudioIconStyle &s) { return sized(s.size, s.size); },
                          [&](const StudioTabStyle &s) {
                              const qreal pad = s.compact ? 6 : 12, minH = s.compact ? 32 : 36;
                              return sized(label.width() + 2 * pad, std::max(minH, label.height()));
                          },
                          [&](const StudioMenuChrome &s) {
                              const auto m = StudioControlMetrics::of(s.size);
                              return sized(label.width() + menuIndicatorGap + menuIndicatorSize + 2 * m.padding,
                                           std::max(m.minHeight, label.height()));
                          },
                          [&](const StudioNavigationStyle &) {
                              // Navigation rows take their padding from the contents margins, and
                              // paintEvent() places the label in contentsRect() to match.
                              const QMargins cm = contentsMargins();
                              return sized(label.width() + cm.left() + cm.right(),
                                           label.height() + cm.top() + cm.bottom());
                          },
                          [&](const TouchPrimaryStyle &s) {
                              // 64 and 36 are twice the insets of 32 and 18 that paintEvent()
                              // leaves around this label; the next style pairs 56 and 32 with 28
                              // and 16 in the same way.
                              return sized(label.width() + 64, std::max(s.minHeight, label.height() + 36));
                          },
                          [&](const TouchSecondaryStyle &s) {
                              return sized(label.width() + 56, std::max(s.minHeight, label.height() + 32));
                          },
                          [&](const TouchRoundButtonStyle &s) { return sized(s.size, s.size); },
                      },
                      m_style);
}

// An expanding primary or secondary button may shrink to its padding, an expanding tab or a
// navigation row to no width at all. The others keep their full hint, and no style gives up
// height.
QSize StyledButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return std::visit(Overloaded{
                          [&](const PrimaryStyle &s) {
                              const auto m = StudioControlMetrics::of(s.size);
                              return s.expands ? QSize(int(2 * m.padding), hint.height()) : hint;
                          },
                          [&](const SecondaryStyle &s) {
                              const auto m = StudioControlMetrics::of(s.size);
                              return s.expands ? QSize(int(2 * m.padding), hint.height()) : hint;
                          },
                          [&](const StudioTabStyle &s) { return s.expands ? QSize(0, hint.height()) : hint; },
                          [&](const StudioNavigationStyle &) { return QSize(0, hint.height()); },
                          [&](const auto &) { return hint; },
                      },
                      m_style);
}

ButtonState StyledButton::state() const
{
    ButtonState s;
    s.enabled = isEnabled();
    s.focused = hasFocus();
    s.hovered = m_hovered;
    // A menu button never reports itself pressed, so it keeps its normal or hover look while the
    // mouse is down.
    s.pressed = isDown() && !std::holds_alternative<StudioMenuChrome>(m_style);
    s.destructive = m_destructive;
    s.reduceMotion = StudioMotion::reduceMotion();
    s.hoverProgress = m_hoverProgress;
    s.pressProgress = m_pressProgress;
    return s;
}

// Has a value for the studio styles alone. Callers use an empty result to tell the navigation and
// touch styles apart, so a new style with a surface needs a branch here as well as in isStudio().
std::optional<StudioButtonSurface> StyledButton::surface() const
{
    const ButtonState st = state();
    StudioButtonSurface s;
    s.enabled = st.enabled;
    s.focused = st.focused;
    s.hovered = st.hovered;
    s.pressed = st.pressed;
    if (const auto *p = std::get_if<PrimaryStyle>(&m_style)) {
        s.filled = true;
        s.destructive = m_destructive;
        s.radius = StudioControlMetrics::of(p->size).radius;
    } else if (const auto *p = std::get_if<SecondaryStyle>(&m_style)) {
        s.destructive = m_destructive;
        s.radius = StudioControlMetrics::of(p->size).radius;
    } else if (std::holds_alternative<StudioIconStyle>(m_style)) {
        s.destructive = m_destructive;
        s.radius = 8;
    } else if (const auto *p = std::get_if<StudioTabStyle>(&m_style)) {
        // `plain` and `selected` may both be set; the colour methods test `selected` first, so the
        // selected tab is still filled.
        s.plain = true;
        s.selected = p->selected;
        s.radius = 8;
    } else if (const auto *p = std::get_if<StudioMenuChrome>(&m_style)) {
        s.pressed = false;
        s.radius = StudioControlMetrics::of(p->size).radius;
    } else {
        return std::nullopt;
    }
    return s;
}

// The progress is deliberately not clamped here, so a spring that overshoots shows in the size: a
// pill is at 0.99 for progress 0.5 and at 0.978 for 1.1. With reduced motion the size never
// changes.
qreal StyledButton::pressScale() const
{
    if (StudioMotion::reduceMotion())
        return 1;
    if (std::holds_alternative<TouchRoundButtonStyle>(m_style))
        return lerp(1, 0.96, m_pressProgress);
    if (isTouch(m_style))
        return lerp(1, 0.98, m_pressProgress);
    return 1;
}

// The layers are updated separately, because a repaint of the button does not reach them. State
// changes that affect the ring or the shadow must come through here rather than through update().
void StyledButton::refresh()
{
    update();
    if (m_below)
        m_below->update();
    if (m_above)
        m_above->update();
}

void StyledButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    // The sidebar rows and the touch buttons do not animate their hover.
    if (!isStudio(m_style)) {
        m_hoverProgress = hovered ? 1 : 0;
        refresh();
        return;
    }
    m_hoverAnimation.stop();
    const qreal target = hovered ? 1 : 0;
    if (StudioMotion::reduceMotion()) {
        m_hoverProgress = target;
        refresh();
        return;
    }
    // Starts from the progress shown now, so a pointer that leaves halfway through the fade turns
    // it back without a jump.
    m_hoverAnimation.setStartValue(m_hoverProgress);
    m_hoverAnimation.setEndValue(target);
    m_hoverAnimation.start();
}

void StyledButton::onDownChanged()
{
    const bool down = isDown();
    // Signals and paintEvent() both lead here, so a change already handled must not restart the
    // animation.
    if (down == m_lastDown)
        return;
    m_lastDown = down;
    m_pressAnimation.stop();
    const qreal target = down ? 1 : 0;
    if (!isTouch(m_style) || StudioMotion::reduceMotion()) {
        m_pressProgress = target;
        refresh();
        return;
    }
    QEasingCurve curve;
    // Chosen at every press and release, since the style may have changed in between. The curve
    // also runs on release, where an overshoot takes the progress slightly below 0 and the button
    // briefly above its full size.
    curve.setCustomType(std::holds_alternative<TouchRoundButtonStyle>(m_style) ? &roundSpring : &pillSpring);
    m_pressAnimation.setEasingCurve(curve);
    m_pressAnimation.setDuration(int(springSeconds * 1000));
    m_pressAnimation.setStartValue(m_pressProgress);
    m_pressAnimation.setEndValue(target);
    m_pressAnimation.start();
}

void StyledButton::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent *event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void StyledButton::changeEvent(QEvent *event)
{
    // The ring and the shadows depend on the enabled state too, so the layers are repainted along
    // with the button.
    if (event->type() == QEvent::EnabledChange)
        refresh();
    // The navigation style's size depends on the font and the contents margins, so the layout has
    // to ask for the hint again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void StyledButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    // The ring is drawn by the layer above, which the base class does not know about.
    refresh();
}

void StyledButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    refresh();
}

// Limits the clicks to the painted outline, so the corners outside a rounded or circular button do
// not react.
bool StyledButton::hitButton(const QPoint &pos) const
{
    const QRectF r = rect();
    if (std::holds_alternative<TouchRoundButtonStyle>(m_style)) {
        QPainterPath circle;
        circle.addEllipse(r);
        return circle.contains(pos);
    }
    // This starting value is replaced in each branch below. The 20 of the last one is the corner
    // radius that paintEvent() and paintBelow() use for the touch pills.
    qreal radius = 8;
    if (const auto s = surface())
        radius = s->radius;
    else if (std::holds_alternative<StudioNavigationStyle>(m_style))
        radius = StudioNavigationStyle::NavigationFeedback::radius;
    else
        radius = 20;
    // Half a point is added to test the middle of the pixel rather than its top left corner.
    return StudioPaint::continuousRect(r, radius).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void StyledButton::paintEvent(QPaintEvent *)
{
    // A programmatic setDown() emits nothing: catch up with the pressed state here.
    if (isDown() != m_lastDown)
        onDownChanged();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const ButtonState st = state();
    const QFont font = labelFont();

    if (const auto surf = surface()) {
        surf->paint(painter, r, st.hoverProgress);
        // Stays 0 for the icon style, whose fixed square leaves the whole rectangle to the symbol.
        qreal pad = 0;
        if (const auto *p = std::get_if<PrimaryStyle>(&m_style))
            pad = StudioControlMetrics::of(p->size).padding;
        else if (const auto *p = std::get_if<SecondaryStyle>(&m_style))
            pad = StudioControlMetrics::of(p->size).padding;
        else if (const auto *p = std::get_if<StudioTabStyle>(&m_style))
            pad = p->compact ? 6 : 12;
        const QColor text = surf->textColor();
        if (const auto *m = std::get_if<StudioMenuChrome>(&m_style)) {
            pad = StudioControlMetrics::of(m->size).padding;
            const QRectF content = r.adjusted(pad, 0, -pad, 0);
            // Ends 16 points before the content's right edge, 5 for the gap and 11 for the
            // indicator, so a long label cannot run under the indicator.
            const QRectF labelRect = content.adjusted(0, 0, -(menuIndicatorGap + menuIndicatorSize), 0);
            StudioPaint::paintLabel(painter, labelRect, m_label, font, text, Qt::AlignLeft);
            const QRectF indicator(content.right() - menuIndicatorSize, r.center().y() - menuIndicatorSize / 2,
                                   menuIndicatorSize, menuIndicatorSize);
            StudioSymbols::paint(painter, indicator, u"chevron.up.chevron.down", text, menuIndicatorSize);
            return;
        }
        StudioPaint::paintLabel(painter, r.adjusted(pad, 0, -pad, 0), m_label, font, text);
        return;
    }

    if (const auto *nav = std::get_if<StudioNavigationStyle>(&m_style)) {
        StudioNavigationStyle::NavigationFeedback fb{st.focused, st.hovered, nav->selected, st.pressed};
        fb.paint(painter, r);
        StudioPaint::paintLabel(painter, QRectF(contentsRect()), m_label, font, fb.labelColor(), Qt::AlignLeft);
        return;
    }

    // Touch styles: scaled about the centre while pressed.
    const qreal scale = pressScale();
    // The painter scales about its origin, so the centre is moved there and back. Everything
    // painted below, label included, shrinks with it, while the button's geometry and click area
    // stay the same.
    painter.translate(r.center());
    painter.scale(scale, scale);
    painter.translate(-r.center());
    // Lets the colours follow an overshoot up to 1.2 but not below 0. The opacities are clamped
    // again where they are computed: at 1.2 the primary fill has 0.784.
    const qreal p = std::clamp<qreal>(m_pressProgress, 0, 1.2);

    if (const auto *s = std::get_if<TouchPrimaryStyle>(&m_style)) {
        const QColor base = s->color.value_or(Theme::accent());
        const qreal opacity = !st.enabled ? 0.35 : std::clamp<qreal>(lerp(1, 0.82, p), 0, 1);
        painter.fillPath(StudioPaint::continuousRect(r, 20), Theme::withOpacity(base, opacity));
        StudioPaint::paintLabel(painter, r.adjusted(32, 18, -32, -18), m_label, font, Qt::white);
    } else if (std::holds_alternative<TouchSecondaryStyle>(m_style)) {
        const qreal faded = st.enabled ? 1 : 0.4;
        const qreal fill = std::clamp<qreal>(lerp(0.95, 0.65, p), 0, 1);
        painter.fillPath(StudioPaint::continuousRect(r, 20), Theme::withOpacity(Qt::white, fill * faded));
        StudioPaint::paintLabel(painter, r.adjusted(28, 16, -28, -16), m_label, font,
                                Theme::withOpacity(Theme::ink(), faded));
        StudioPaint::strokeInside(painter, r, 20, Theme::line(), 1.8);
    } else if (const auto *s = std::get_if<TouchRoundButtonStyle>(&m_style)) {
        const qreal faded = st.enabled ? 1 : 0.4;
        QPainterPath circle;
        circle.addEllipse(r);
        painter.fillPath(circle, Theme::withOpacity(s->bg, faded));
        painter.setPen(QPen(Theme::withOpacity(Theme::line(), faded), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the 1.5 pen, so the outer edge of the outline meets the edge of the fill
        // instead of being cut off by the widget.
        painter.drawEllipse(r.adjusted(0.75, 0.75, -0.75, -0.75));
        StudioPaint::paintLabel(painter, r, m_label, font, Theme::withOpacity(s->fg, faded));
    }
}

// Called by the layer below for the touch styles, with the button's rectangle in the layer's
// coordinates.
void StyledButton::paintBelow(QPainter &painter, const QRectF &rect) const
{
    const ButtonState st = state();
    const qreal scale = pressScale();
    const QPointF c = rect.center();
    // Scales the rectangle by hand about its centre to match the button as painted. Scaling the
    // painter instead would also shrink the shadow's radius and drop, which are set separately.
    const QRectF r(c.x() - rect.width() * scale / 2, c.y() - rect.height() * scale / 2, rect.width() * scale,
                   rect.height() * scale);
    // Stops at 1, unlike in paintEvent(), so an overshoot cannot take the shadow's radius below 2.
    const qreal p = std::clamp<qreal>(m_pressProgress, 0, 1);
    if (const auto *s = std::get_if<TouchPrimaryStyle>(&m_style)) {
        // A disabled primary button casts no shadow at all; the other two touch styles keep theirs
        // at 0.4 of its strength.
        if (!st.enabled)
            return;
        const QColor base = s->color.value_or(Theme::accent());
        // Pressing brings the button closer to the surface: halfway, the radius is 5 and the drop
        // 2.5.
        StudioPaint::paintShadow(painter, StudioPaint::continuousRect(r, 20), Theme::withOpacity(base, 0.18),
                                 lerp(8, 2, p), QPointF(0, lerp(4, 1, p)));
    } else if (std::holds_alternative<TouchSecondaryStyle>(m_style)) {
        const qreal faded = st.enabled ? 1 : 0.4;
        StudioPaint::paintShadow(painter, StudioPaint::continuousRect(r, 20),
                                 Theme::withOpacity(Qt::black, 0.07 * faded), 8, QPointF(0, 4));
    } else if (std::holds_alternative<TouchRoundButtonStyle>(m_style)) {
        const qreal faded = st.enabled ? 1 : 0.4;
        QPainterPath circle;
        circle.addEllipse(r);
        StudioPaint::paintShadow(painter, circle, Theme::withOpacity(Qt::black, 0.08 * faded), 6, QPointF(0, 3));
    }
}

void StyledButton::paintAbove(QPainter &painter, const QRectF &rect) const
{
    // paintRing() draws nothing without the focus, so the layer can stay in place and needs no
    // showing or hiding.
    if (const auto surf = surface())
        surf->paintRing(painter, rect);
}
