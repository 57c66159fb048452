#include "DesignSystem/StudioBoundEditors.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// Shows `value` on a checkable button without announcing it.
void showChecked(QAbstractButton *button, bool value)
{
    if (button->isChecked() == value)
        return;
    const QSignalBlocker block(button);
    button->setChecked(value);
    button->update();
}

// A click writes the turned-over value through the binding and then shows what the binding
// reads (one that refuses the change leaves the button as it was).
void turnOver(QAbstractButton *button, const Binding<bool> &binding)
{
    binding.set(!button->isChecked());
    showChecked(button, binding.get());
}

} // namespace

// ---------------------------------------------------------------------------------------
// StudioBoundTextField

StudioBoundTextField::StudioBoundTextField(Binding<QString> binding, StudioRefresh refresh, QWidget *parent)
    : StudioBoundTextField(std::move(binding), std::move(refresh), Style::studio, parent)
{
}

StudioBoundTextField::StudioBoundTextField(Binding<QString> binding, StudioRefresh refresh, Style style,
                                           QWidget *parent)
    : QLineEdit(parent), m_binding(std::move(binding))
{
    if (style == Style::studio)
        StudioTextFieldStyle::apply(this);
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) { m_binding.set(text); });
    refresh.connect(this, [this] { this->refresh(); });
    this->refresh();
}

void StudioBoundTextField::refresh()
{
    if (m_holdWhileFocused && hasFocus())
        return;
    const QString value = m_binding.get();
    if (text() != value)
        setText(value);
}

// ---------------------------------------------------------------------------------------
// StudioBoundTextEditor

StudioBoundTextEditor::StudioBoundTextEditor(Binding<QString> binding, StudioRefresh refresh, QWidget *parent)
    : QPlainTextEdit(parent), m_binding(std::move(binding))
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showing)
            m_binding.set(toPlainText());
    });
    refresh.connect(this, [this] { this->refresh(); });
    this->refresh();
}

void StudioBoundTextEditor::refresh()
{
    const QString value = m_binding.get();
    if (value == toPlainText())
        return;
    m_showing = true;
    setPlainText(value);
    m_showing = false;
}

// ---------------------------------------------------------------------------------------
// StudioBoundCheckBox

StudioBoundCheckBox::StudioBoundCheckBox(const QString &title, Binding<bool> binding, StudioRefresh refresh,
                                         QWidget *parent)
    : QCheckBox(title, parent), m_binding(std::move(binding))
{
    refresh.connect(this, [this] { this->refresh(); });
    this->refresh();
}

void StudioBoundCheckBox::refresh()
{
    showChecked(this, m_binding.get());
}

void StudioBoundCheckBox::nextCheckState()
{
    turnOver(this, m_binding);
}

// ---------------------------------------------------------------------------------------
// StudioSwitch

StudioSwitch::Metrics StudioSwitch::Metrics::of(Size size)
{
    if (size == Size::mini)
        return {{26, 15}, 1.5, 11, 6};
    return {{38, 22}, 2, 13, 8};
}

StudioSwitch::StudioSwitch(const QString &title, Binding<bool> binding, StudioRefresh refresh, Size size,
                           QWidget *parent)
    : QAbstractButton(parent), m_binding(std::move(binding)), m_size(size)
{
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(StudioFont::system(Metrics::of(size).fontSize));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh.connect(this, [this] { this->refresh(); });
    this->refresh();
}

QColor StudioSwitch::tint() const
{
    return m_tint.value_or(Theme::action());
}

void StudioSwitch::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

void StudioSwitch::refresh()
{
    showChecked(this, m_binding.get());
}

void StudioSwitch::nextCheckState()
{
    turnOver(this, m_binding);
}

bool StudioSwitch::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

QRectF StudioSwitch::trackRect() const
{
    const Metrics m = Metrics::of(m_size);
    const qreal x = width() - m.track.width() - 1;
    return QRectF(QPointF(x, (height() - m.track.height()) / 2), m.track);
}

QSize StudioSwitch::sizeHint() const
{
    const Metrics m = Metrics::of(m_size);
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + int(m.spacing);
    const int height = std::max(int(m.track.height()) + 2, fontMetrics().height());
    return {textWidth + int(m.track.width()) + 2, height};
}

QSize StudioSwitch::minimumSizeHint() const
{
    return sizeHint();
}

void StudioSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Metrics m = Metrics::of(m_size);
    const bool enabled = isEnabled();
    if (!enabled)
        p.setOpacity(0.5);
    const QRectF track = trackRect();
    if (!text().isEmpty()) {
        p.setPen(Theme::ink());
        p.setFont(font());
        p.drawText(QRectF(0, 0, track.left() - m.spacing, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    const bool on = isChecked();
    const QPainterPath capsule = StudioPaint::capsule(track);
    p.fillPath(capsule, on ? tint() : Theme::withOpacity(Theme::muted(), 0.28));
    if (isDown())
        p.fillPath(capsule, Theme::withOpacity(Qt::black, 0.08));
    const qreal d = track.height() - 2 * m.knobInset;
    const qreal x = on ? track.right() - m.knobInset - d : track.left() + m.knobInset;
    QPainterPath knob;
    knob.addEllipse(QRectF(x, track.top() + m.knobInset, d, d));
    StudioPaint::paintShadow(p, knob, Theme::withOpacity(Qt::black, 0.2), 1.5, QPointF(0, 0.5));
    p.fillPath(knob, Qt::white);
    if (hasFocus()) {
        p.setPen(QPen(Theme::withOpacity(Theme::action(), 0.5), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(StudioPaint::capsule(track.adjusted(-1, -1, 1, 1)));
    }
}

// ---------------------------------------------------------------------------------------
// StudioStepper

StudioStepper::StudioStepper(Format format, Binding<qint64> binding, StudioRefresh refresh, qint64 lower, qint64 upper,
                             qint64 step, QWidget *parent)
    : QWidget(parent)
    , m_format(std::move(format))
    , m_binding(std::move(binding))
    , m_lower(std::min(lower, upper))
    , m_upper(std::max(lower, upper))
    , m_step(std::max<qint64>(1, step))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_label = StudioText::label(QString(), StudioFont::system(13), Theme::ink(), false, this);
    layout->addWidget(m_label);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    const SecondaryStyle look{StudioControlSize::compact, false};
    m_minus = new StyledButton(look, ButtonLabel{QString(), QStringLiteral("minus")}, this);
    m_plus = new StyledButton(look, ButtonLabel{QString(), QStringLiteral("plus")}, this);
    m_minus->setAccessibleName(QStringLiteral("Giảm"));
    m_plus->setAccessibleName(QStringLiteral("Tăng"));
    for (StyledButton *b : {m_minus, m_plus}) {
        b->setAutoRepeat(true);
        b->setFixedWidth(30);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(m_minus, &QAbstractButton::clicked, this, &StudioStepper::stepDown);
    connect(m_plus, &QAbstractButton::clicked, this, &StudioStepper::stepUp);
    refresh.connect(this, [this] { this->refresh(); });
    this->refresh();
}

void StudioStepper::setRange(qint64 lower, qint64 upper)
{
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
    refresh();
}

void StudioStepper::stepDown()
{
    const qint64 v = m_binding.get();
    if (v > m_lower)
        m_binding.set(std::max(m_lower, v - m_step));
    refresh();
}

void StudioStepper::stepUp()
{
    const qint64 v = m_binding.get();
    if (v < m_upper)
        m_binding.set(std::min(m_upper, std::max(m_lower, v + m_step)));
    refresh();
}

void StudioStepper::refresh()
{
    const qint64 v = m_binding.get();
    const QString text = m_format(v);
    if (m_label->text() != text)
        m_label->setText(text);
    m_minus->setEnabled(v > m_lower);
    m_plus->setEnabled(v < m_upper);
}

// ---------------------------------------------------------------------------------------
// StudioBoundSpinBox

StudioBoundSpinBox::StudioBoundSpinBox(Binding<int> binding, StudioRefresh refresh, int lower, int upper, int step,
                                       QWidget *parent)
    : QSpinBox(parent), m_binding(std::move(binding))
{
    setRange(lower, upper);
    setSingleStep(step);
    connect(this, &QSpinBox::valueChanged, this, [this](int v) { m_binding.set(v); });
    refresh.connect(this, [this] { this->refresh(); });
    this->refresh();
}

void StudioBoundSpinBox::refresh()
{
    const int v = std::clamp(m_binding.get(), minimum(), maximum());
    if (value() != v) {
        const QSignalBlocker block(this);
        setValue(v);
    }
}

// ---------------------------------------------------------------------------------------
// StudioPicker

StudioPicker::StudioPicker(std::function<QVariant()> get, std::function<void(const QVariant &)> set,
                           std::function<bool(const QVariant &, const QVariant &)> equal, StudioRefresh refresh,
                           QList<StudioSegment> options, QWidget *parent)
    : QComboBox(parent), m_get(std::move(get)), m_set(std::move(set)), m_equal(std::move(equal))
{
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_options.size())
            m_set(m_options[index].value);
    });
    refresh.connect(this, [this] { this->refresh(); });
    setOptions(std::move(options));
}

void StudioPicker::setOptions(QList<StudioSegment> options)
{
    bool same = options.size() == m_options.size();
    for (qsizetype i = 0; same && i < options.size(); ++i)
        same = options[i].title == m_options[i].title && m_equal(options[i].value, m_options[i].value);
    if (!same) {
        const QSignalBlocker block(this);
        m_options = std::move(options);
        clear();
        for (const StudioSegment &option : std::as_const(m_options))
            addItem(option.title, option.value);
    }
    refresh();
}

void StudioPicker::setUnmatched(Unmatched unmatched)
{
    m_unmatched = unmatched;
    refresh();
}

int StudioPicker::indexOfBoundValue() const
{
    const QVariant value = m_get();
    for (qsizetype i = 0; i < m_options.size(); ++i)
        if (m_equal(m_options[i].value, value))
            return int(i);
    return m_unmatched == Unmatched::firstOption && !m_options.isEmpty() ? 0 : -1;
}

void StudioPicker::refresh()
{
    const int index = indexOfBoundValue();
    if (currentIndex() != index) {
        const QSignalBlocker block(this);
        setCurrentIndex(index);
    }
}

// ---------------------------------------------------------------------------------------
// StudioDatePicker

StudioDatePicker::StudioDatePicker(Binding<Timestamp> binding, StudioRefresh refresh, QWidget *parent)
    : QDateEdit(parent), m_binding(std::move(binding))
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setMinimumHeight(minimumHeight);
    setFont(StudioFont::system(13));
    connect(this, &QDateEdit::dateChanged, this, [this](QDate day) {
        QDateTime at = m_binding.get().toDateTime().toLocalTime();
        if (!day.isValid() || at.date() == day)
            return;
        at.setDate(day);
        m_binding.set(Timestamp::fromDateTime(at));
    });
    refresh.connect(this, [this] { this->refresh(); });
    this->refresh();
}

void StudioDatePicker::refresh()
{
    const QDate day = m_binding.get().toDateTime().toLocalTime().date();
    if (date() != day) {
        const QSignalBlocker block(this);
        setDate(day);
    }
}
