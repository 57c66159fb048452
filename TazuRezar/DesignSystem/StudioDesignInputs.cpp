#include "DesignSystem/StudioDesignInputs.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

// ---------------------------------------------------------------------------------------
// StudioSegmentedPicker

StudioSegmentedPicker::StudioSegmentedPicker(const QString &title, QList<StudioSegment> options, QVariant selection,
                                             QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_options(std::move(options))
    , m_selection(std::move(selection))
{
    setAccessibleName(title);
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < m_options.size(); ++i) {
        auto *button = new StyledButton(StudioTabStyle{}, m_options[i].title, this);
        button->setObjectName(QStringLiteral("segment.%1").arg(i));
        button->setAccessibleName(m_options[i].title);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setCheckable(true);
        button->installEventFilter(this);
        connect(button, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        m_segments.append(button);
    }
    restyle();
}

int StudioSegmentedPicker::indexOf(const QVariant &value) const
{
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options[i].value == value)
            return i;
    return -1;
}

void StudioSegmentedPicker::setSelection(const QVariant &selection)
{
    if (selection == m_selection && selection.isValid() == m_selection.isValid())
        return;
    m_selection = selection;
    restyle();
}

void StudioSegmentedPicker::setFocusedValue(const QVariant &value)
{
    const int i = indexOf(value);
    if (i < 0)
        return;
    m_focused = value;
    m_segments[i]->setFocus(Qt::OtherFocusReason);
}

void StudioSegmentedPicker::setCompact(bool compact)
{
    m_compact = compact;
    restyle();
}

void StudioSegmentedPicker::setEqualWidths(bool equal)
{
    m_equalWidths = equal;
    restyle();
}

void StudioSegmentedPicker::restyle()
{
    for (int i = 0; i < m_segments.size(); ++i) {
        const bool selected = m_selection.isValid() && m_options[i].value == m_selection;
        m_segments[i]->setButtonStyle(StudioTabStyle{selected, m_compact, m_equalWidths});
        m_segments[i]->setChecked(selected);
    }
    // Equal widths: the segments share all the width offered. Otherwise each keeps its own
    // width and the track hugs them; a wider place does not widen the track.
    setSizePolicy(m_equalWidths ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

void StudioSegmentedPicker::choose(int index)
{
    if (index < 0 || index >= m_options.size())
        return;
    const QVariant value = m_options[index].value;
    const bool changed = !(value == m_selection);
    m_selection = value;
    restyle();
    if (changed)
        Q_EMIT selectionChanged(value);
    setFocusedValue(value);
}

void StudioSegmentedPicker::move(int delta)
{
    int current = -1;
    if (m_focused)
        current = indexOf(*m_focused);
    else
        current = indexOf(m_selection);
    if (current < 0)
        return;
    const int next = current + delta;
    if (next < 0 || next >= m_options.size())
        return;
    choose(next);
}

bool StudioSegmentedPicker::eventFilter(QObject *watched, QEvent *event)
{
    const int i = m_segments.indexOf(static_cast<StyledButton *>(watched));
    if (i < 0)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        m_focused = m_options[i].value;
        break;
    case QEvent::FocusOut: {
        QWidget *now = QApplication::focusWidget();
        if (!now || !m_segments.contains(static_cast<StyledButton *>(now)))
            m_focused.reset();
        break;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Left:
            move(layoutDirection() == Qt::RightToLeft ? 1 : -1);
            return true;
        case Qt::Key_Right:
            move(layoutDirection() == Qt::RightToLeft ? -1 : 1);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

QSize StudioSegmentedPicker::sizeHint() const
{
    int w = 0, h = 0, widest = 0;
    for (StyledButton *b : m_segments) {
        const QSize s = b->sizeHint();
        w += s.width();
        widest = std::max(widest, s.width());
        h = std::max(h, s.height());
    }
    const int n = int(m_segments.size());
    if (m_equalWidths)
        w = widest * n;
    w += std::max(0, n - 1) * spacing + 2 * trackPadding;
    if (n == 0)
        h = m_compact ? 32 : 36;
    return {w, h + 2 * trackPadding};
}

QSize StudioSegmentedPicker::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    if (!m_equalWidths)
        return hint;
    return {int(std::max<qsizetype>(0, m_segments.size() - 1)) * spacing + 2 * trackPadding, hint.height()};
}

void StudioSegmentedPicker::resizeEvent(QResizeEvent *)
{
    const int n = int(m_segments.size());
    if (n == 0)
        return;
    const int innerH = height() - 2 * trackPadding;
    if (m_equalWidths) {
        const qreal room = width() - 2 * trackPadding - (n - 1) * spacing;
        const qreal each = std::max<qreal>(0, room / n);
        for (int i = 0; i < n; ++i) {
            const int x0 = int(std::round(trackPadding + i * (each + spacing)));
            const int x1 = int(std::round(trackPadding + i * (each + spacing) + each));
            m_segments[i]->setGeometry(x0, trackPadding, x1 - x0, innerH);
        }
        return;
    }
    int x = trackPadding;
    for (StyledButton *b : m_segments) {
        const int w = b->sizeHint().width();
        b->setGeometry(x, trackPadding, w, innerH);
        x += w + spacing;
    }
}

void StudioSegmentedPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(StudioPaint::continuousRect(rect(), trackRadius), Theme::withOpacity(Theme::line(), 0.5));
}

// ---------------------------------------------------------------------------------------
// StudioSlider

namespace {
constexpr qreal knobDiameter = 20;
constexpr qreal trackThickness = 4;
} // namespace

StudioSlider::StudioSlider(const QString &title, double lower, double upper, std::optional<double> step,
                           QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_lower(std::min(lower, upper))
    , m_upper(std::max(lower, upper))
    , m_step(step && *step > 0 ? step : std::nullopt)
    , m_value(m_lower)
{
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleDescription(accessibilityValue());
}

StudioSlider::StudioSlider(const QString &title, Binding<double> binding, StudioRefresh refresh, double lower,
                           double upper, std::optional<double> step, QWidget *parent)
    : StudioSlider(title, lower, upper, step, parent)
{
    m_binding = std::move(binding);
    connect(this, &StudioSlider::valueChanged, this, [this](double v) { m_binding->set(v); });
    refresh.connect(this, [this] { this->refresh(); });
    this->refresh();
}

void StudioSlider::refresh()
{
    if (!m_binding)
        return;
    const double v = snapped(m_binding->get());
    if (v != m_value)
        setValue(v);
}

double StudioSlider::snapped(double value) const
{
    if (!std::isfinite(value))
        value = m_lower;
    value = std::clamp(value, m_lower, m_upper);
    if (m_step) {
        const double steps = std::round((value - m_lower) / *m_step);
        value = m_lower + steps * *m_step;
        if (value > m_upper + 1e-12)
            value -= *m_step;
        value = std::clamp(value, m_lower, m_upper);
    }
    return value;
}

void StudioSlider::setValue(double value)
{
    m_value = snapped(value);
    setAccessibleDescription(accessibilityValue());
    update();
}

void StudioSlider::userSet(double value)
{
    const double v = snapped(value);
    if (v == m_value)
        return;
    m_value = v;
    setAccessibleDescription(accessibilityValue());
    update();
    Q_EMIT valueChanged(v);
}

void StudioSlider::setValueLabel(const QString &label)
{
    m_valueLabel = label;
    setAccessibleDescription(accessibilityValue());
}

QString StudioSlider::accessibilityValue() const
{
    return m_valueLabel.isEmpty() ? QString::asprintf("%.2f", m_value) : m_valueLabel;
}

QSize StudioSlider::sizeHint() const { return {160, fixedHeight}; }
QSize StudioSlider::minimumSizeHint() const { return {int(knobDiameter) * 2, fixedHeight}; }

QRectF StudioSlider::trackRect() const
{
    const qreal inset = knobDiameter / 2;
    return QRectF(inset, (height() - trackThickness) / 2, std::max<qreal>(0, width() - 2 * inset), trackThickness);
}

double StudioSlider::valueAt(qreal x) const
{
    const QRectF t = trackRect();
    const qreal f = t.width() > 0 ? std::clamp<qreal>((x - t.left()) / t.width(), 0, 1) : 0;
    return m_lower + f * (m_upper - m_lower);
}

void StudioSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF t = trackRect();
    const qreal f = m_upper > m_lower ? (m_value - m_lower) / (m_upper - m_lower) : 0;
    const qreal knobX = t.left() + f * t.width();
    const bool enabled = isEnabled();
    const QColor tint = enabled ? Theme::action() : Theme::withOpacity(Theme::muted(), 0.5);

    p.fillPath(StudioPaint::capsule(t), Theme::line());
    p.fillPath(StudioPaint::capsule(QRectF(t.left(), t.top(), knobX - t.left(), t.height())), tint);
    if (m_step) {
        // Tick marks of a stepped slider under the track, as the platform draws them.
        const double steps = std::floor((m_upper - m_lower) / *m_step + 1e-9);
        if (steps > 0 && steps <= 40) {
            p.setPen(QPen(Theme::withOpacity(Theme::muted(), 0.35), 1));
            for (int i = 0; i <= int(steps); ++i) {
                const qreal x = t.left() + (i * *m_step) / (m_upper - m_lower) * t.width();
                p.drawLine(QPointF(x, t.bottom() + 3), QPointF(x, t.bottom() + 5));
            }
        }
    }
    const QRectF knob(knobX - knobDiameter / 2, (height() - knobDiameter) / 2, knobDiameter, knobDiameter);
    QPainterPath circle;
    circle.addEllipse(knob);
    StudioPaint::paintShadow(p, circle, Theme::withOpacity(Qt::black, 0.18), 1.5, QPointF(0, 0.5));
    p.fillPath(circle, Qt::white);
    p.setPen(QPen(hasFocus() ? Theme::action() : Theme::line(), hasFocus() ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    const qreal inset = hasFocus() ? 1 : 0.5;
    p.drawEllipse(knob.adjusted(inset, inset, -inset, -inset));
}

void StudioSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    Q_EMIT pressed();
    userSet(valueAt(event->position().x()));
}

void StudioSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    Q_EMIT released();
}

void StudioSlider::keyStep(double value)
{
    if (snapped(value) == m_value)
        return;
    Q_EMIT pressed();
    userSet(value);
    Q_EMIT released();
}

void StudioSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        userSet(valueAt(event->position().x()));
}

void StudioSlider::keyPressEvent(QKeyEvent *event)
{
    const double delta = m_step ? *m_step : (m_upper - m_lower) / 20;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        keyStep(m_value - delta);
        return;
    case Qt::Key_Right:
    case Qt::Key_Up:
        keyStep(m_value + delta);
        return;
    case Qt::Key_Home:
        keyStep(m_lower);
        return;
    case Qt::Key_End:
        keyStep(m_upper);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------------------------------
// StudioTextFieldStyle

namespace {

// Paints the field's fill and border before the line edit paints its text over them.
class TextFieldPainter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *field = qobject_cast<QLineEdit *>(watched);
        if (!field)
            return false;
        if (event->type() == QEvent::Paint) {
            QPainter p(field);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF r = field->rect();
            const bool enabled = field->isEnabled();
            const bool focused = field->hasFocus();
            p.fillPath(StudioPaint::continuousRect(r, StudioTextFieldStyle::radius),
                       enabled ? Theme::panel() : Theme::background());
            StudioPaint::strokeInside(p, r, StudioTextFieldStyle::radius, focused ? Theme::action() : Theme::line(),
                                      focused ? 2 : 1);
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            field->update();
        }
        return false;
    }
};

} // namespace

namespace StudioTextFieldStyle {

void apply(QLineEdit *field)
{
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setFont(StudioFont::system(13, QFont::Normal));
    // QLineEdit keeps 2 pixels of its own on each side of the text.
    field->setTextMargins(padding - 2, 0, padding - 2, 0);
    field->setMinimumHeight(minimumHeight);
    QPalette pal = field->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Text, Theme::ink());
        pal.setColor(group, QPalette::PlaceholderText, Theme::withOpacity(Theme::muted(), 0.7));
    }
    pal.setColor(QPalette::Disabled, QPalette::Text, Theme::muted());
    pal.setColor(QPalette::Disabled, QPalette::PlaceholderText, Theme::withOpacity(Theme::muted(), 0.6));
    pal.setColor(QPalette::All, QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::All, QPalette::Highlight, Theme::withOpacity(Theme::action(), 0.28));
    pal.setColor(QPalette::All, QPalette::HighlightedText, Theme::ink());
    field->setPalette(pal);
    field->setAutoFillBackground(false);
    const QString painterName = QStringLiteral("tazu.studioTextFieldPainter");
    if (!field->findChild<QObject *>(painterName, Qt::FindDirectChildrenOnly)) {
        auto *painter = new TextFieldPainter(field);
        painter->setObjectName(painterName);
        field->installEventFilter(painter);
    }
}

} // namespace StudioTextFieldStyle
