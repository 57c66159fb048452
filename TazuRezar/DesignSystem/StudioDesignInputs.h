#pragma once
// The input controls of the operator workspace: StudioSegmentedPicker (with StudioSegment),
// StudioSlider and StudioTextFieldStyle, and StudioRefresh, the signal after which a bound
// editor (StudioBoundEditors.h) shows its value again.
//
// Two-way links are either Qt properties (the caller owns the value, sets it with the
// setter, which emits nothing, and hears the user's changes through the change signal) or,
// for the bound forms, a Binding<T> with a refresh signal.

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "RezarCore/Binding.h"

#include <functional>
#include <optional>

class QLineEdit;
class StyledButton;

// ---------------------------------------------------------------------------------------
// The signal after which a bound editor shows its value again: any signal without
// arguments of any sender (`{store, &RezarStore::libraryChanged}`), or none.
class StudioRefresh {
public:
    StudioRefresh() = default;
    template<class Sender, class Signal>
    StudioRefresh(const Sender *sender, Signal signal)
        : m_connect([sender, signal](QObject *receiver, std::function<void()> slot) {
            QObject::connect(sender, signal, receiver, std::move(slot));
        })
    {
    }
    // Calls `slot` on every emission while `receiver` lives.
    void connect(QObject *receiver, std::function<void()> slot) const
    {
        if (m_connect)
            m_connect(receiver, std::move(slot));
    }

private:
    std::function<void(QObject *, std::function<void()>)> m_connect;
};

// One option of a segmented picker or of a StudioPicker; its identity is its value.
struct StudioSegment {
    QVariant value;
    QString title;

    template<class T>
    static StudioSegment of(const T &value, const QString &title)
    {
        return {QVariant::fromValue(value), title};
    }
};

// A row of tab buttons that chooses one value out of a few. Arrow keys move the choice
// and the keyboard focus together (left and right, no wrap-around; up and down do nothing).
class StudioSegmentedPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 3;
    static constexpr int trackPadding = 3;
    static constexpr qreal trackRadius = 11;

    StudioSegmentedPicker(const QString &title, QList<StudioSegment> options, QVariant selection = {},
                          QWidget *parent = nullptr);

    QString title() const { return m_title; }
    const QList<StudioSegment> &options() const { return m_options; }

    QVariant selection() const { return m_selection; }
    // The caller's value changed: redraw, emit nothing.
    void setSelection(const QVariant &selection);

    // The segment that has keyboard focus (none at first). Setting it moves the focus there.
    std::optional<QVariant> focusedValue() const { return m_focused; }
    void setFocusedValue(const QVariant &value);

    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    bool equalWidths() const { return m_equalWidths; }
    void setEqualWidths(bool equal);

    // The segment buttons, in the order of the options.
    const QList<StyledButton *> &segments() const { return m_segments; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user chose a value (a press or an arrow key).
    void selectionChanged(const QVariant &selection);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void restyle();
    void choose(int index);
    void move(int delta);
    int indexOf(const QVariant &value) const;

    QString m_title;
    QList<StudioSegment> m_options;
    QVariant m_selection;
    std::optional<QVariant> m_focused;
    bool m_compact = false;
    bool m_equalWidths = false;
    QList<StyledButton *> m_segments;
};

// The workspace's slider over a closed range of doubles, in steps or continuous, tinted
// with the action colour, 22 points high. Arrow keys move it by the step (continuous: a
// twentieth of the range), Home and End to the ends. A drag is bracketed by pressed() and
// released(); a key that moves the slider emits both around its one change, so a caller
// that groups a gesture's changes (one undo step) sees each key as one gesture.
//
// The bound form writes every value it reports through the binding and shows the bound
// value again on each refresh (unless it already does).
class StudioSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 22;

    StudioSlider(const QString &title, double lower, double upper, std::optional<double> step = {},
                 QWidget *parent = nullptr);
    StudioSlider(const QString &title, Binding<double> binding, StudioRefresh refresh, double lower, double upper,
                 std::optional<double> step = {}, QWidget *parent = nullptr);
    // The bound form: shows the bound value (snapped) unless it already does.
    void refresh();

    QString title() const { return m_title; }
    double value() const { return m_value; }
    // The caller's value changed (snapped to the range and step): redraw, emit nothing.
    void setValue(double value);
    double lower() const { return m_lower; }
    double upper() const { return m_upper; }
    std::optional<double> step() const { return m_step; }

    QString valueLabel() const { return m_valueLabel; }
    void setValueLabel(const QString &label);
    // What accessibility reports: the value label, or the value with two decimals.
    QString accessibilityValue() const;

    // The value a position gives (snapped).
    double snapped(double value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void valueChanged(double value);
    void pressed();
    void released();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    void userSet(double value);
    // A key's one change, between pressed() and released(); nothing when it moves nothing.
    void keyStep(double value);
    double valueAt(qreal x) const;
    QRectF trackRect() const;

    QString m_title;
    double m_lower, m_upper;
    std::optional<double> m_step;
    double m_value;
    QString m_valueLabel;
    bool m_dragging = false;
    std::optional<Binding<double>> m_binding;
};

// The look of every text field of the workspace, applied to a QLineEdit that keeps its own
// text and placeholder: 13-point text, 10 points of padding, at least 34 high, a white fill
// (background colour when disabled) of radius 8, a line border that is a 2-point action
// border while the field has focus, ink text (muted when disabled).
namespace StudioTextFieldStyle {
void apply(QLineEdit *field);
inline constexpr qreal radius = 8;
inline constexpr int padding = 10;
inline constexpr int minimumHeight = 34;
} // namespace StudioTextFieldStyle
