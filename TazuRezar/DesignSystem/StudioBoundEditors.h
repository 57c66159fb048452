#pragma once
// The bound editors of the operator pages: each edits one value through a Binding<T> and
// shows it again whenever its refresh signal fires (the pages give the store's
// libraryChanged). An edit writes through set() and nothing else; a refresh shows get()
// unless the editor already shows it, so an edit is never echoed back into the editor, a
// text field keeps its cursor while the operator types, and a field that kept the focus
// while another event was opened shows that event's value before the next keystroke.
//
//   StudioBoundTextField   text field in the studio or platform style Binding<QString>
//   StudioBoundTextEditor  multi-line text, platform style          Binding<QString>
//   StudioBoundCheckBox    checkbox, platform style                 Binding<bool>
//   StudioSwitch           painted switch, regular or mini          Binding<bool>
//   StudioStepper          label with the value, − and + buttons    Binding<qint64>
//   StudioBoundSpinBox     number box, platform style               Binding<int>
//   StudioSlider           (StudioDesignInputs.h) bound form         Binding<double>
//   StudioPicker           pop-up list of options, platform style   Binding<T>
//   StudioDatePicker       the date of a point in time              Binding<Timestamp>
//
// The refresh signal is a StudioRefresh (StudioDesignInputs.h): `{store, &RezarStore::
// libraryChanged}` on the pages, none for an editor over a value of its own.
//
// GUI thread only, as the bindings themselves.

#include "DesignSystem/StudioDesignInputs.h"

#include "RezarCore/Binding.h"
#include "RezarCore/ModelsCoding.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <functional>

class QLabel;
class StyledButton;

// ---------------------------------------------------------------------------------------
// A single-line text field in StudioTextFieldStyle, or in the platform's own look. Every edit
// stores the text exactly as typed (no trimming, an empty text included).
class StudioBoundTextField : public QLineEdit {
    Q_OBJECT
public:
    enum class Style { studio, platform };

    StudioBoundTextField(Binding<QString> binding, StudioRefresh refresh, QWidget *parent = nullptr);
    StudioBoundTextField(Binding<QString> binding, StudioRefresh refresh, Style style, QWidget *parent = nullptr);
    // Shows the bound value unless the field already shows it (or, held, while it has the focus).
    void refresh();
    // Held: the field keeps what is typed while it has the focus, also where the binding reads
    // another text back (an empty colour that reads as its fallback); it shows the bound value
    // again once the focus is gone and the next refresh comes.
    void setHoldWhileFocused(bool hold) { m_holdWhileFocused = hold; }

private:
    Binding<QString> m_binding;
    bool m_holdWhileFocused = false;
};

// A multi-line text editor in the platform's style. Every edit stores the whole text as
// typed; a refresh shows the bound text unless the editor already shows it.
class StudioBoundTextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    StudioBoundTextEditor(Binding<QString> binding, StudioRefresh refresh, QWidget *parent = nullptr);
    void refresh();

private:
    Binding<QString> m_binding;
    bool m_showing = false;
};

// A checkbox in the platform's style with its title beside the box.
class StudioBoundCheckBox : public QCheckBox {
    Q_OBJECT
public:
    StudioBoundCheckBox(const QString &title, Binding<bool> binding, StudioRefresh refresh, QWidget *parent = nullptr);
    void refresh();

protected:
    void nextCheckState() override;

private:
    Binding<bool> m_binding;
};

// The painted on/off switch: the title (may be empty; it is then only the accessible
// name) and, after it, a capsule track in the action colour when on and a line-grey track
// when off, with a white knob at the on or off end. A click anywhere on it or the space
// key turns it over. A page may tint the on track with a colour of its own.
class StudioSwitch : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { regular, mini };
    struct Metrics {
        QSizeF track;
        qreal knobInset;
        qreal fontSize;
        qreal spacing;   // between the title and the track
        static Metrics of(Size size);
    };

    StudioSwitch(const QString &title, Binding<bool> binding, StudioRefresh refresh, Size size = Size::regular,
                 QWidget *parent = nullptr);
    Size switchSize() const { return m_size; }
    // The colour of the on track (the action colour unless set).
    QColor tint() const;
    void setTint(const QColor &tint);
    void refresh();
    // Where the track is drawn.
    QRectF trackRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void nextCheckState() override;
    bool hitButton(const QPoint &pos) const override;

private:
    Binding<bool> m_binding;
    Size m_size;
    std::optional<QColor> m_tint;
};

// A stepper: the label, made from the value by `format` ("Còn lại: 120 tờ"), then a −
// and a + button. A step moves from the stored value towards the range and never past
// it: − writes max(lower, v − step) while v is above `lower`, + writes min(upper, v + step)
// while v is below `upper`. A value stored outside the range (a refill above the
// counter's top) is shown as it is and one step down from it goes one step down.
class StudioStepper : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<QString(qint64)>;

    StudioStepper(Format format, Binding<qint64> binding, StudioRefresh refresh, qint64 lower, qint64 upper,
                  qint64 step = 1, QWidget *parent = nullptr);

    qint64 minimum() const { return m_lower; }
    qint64 maximum() const { return m_upper; }
    qint64 singleStep() const { return m_step; }
    // The range may follow another value (copies up to the maximum copies).
    void setRange(qint64 lower, qint64 upper);

    void stepDown();
    void stepUp();
    void refresh();

    QLabel *label() const { return m_label; }
    StyledButton *decrementButton() const { return m_minus; }
    StyledButton *incrementButton() const { return m_plus; }

private:
    Format m_format;
    Binding<qint64> m_binding;
    qint64 m_lower, m_upper, m_step;
    QLabel *m_label;
    StyledButton *m_minus;
    StyledButton *m_plus;
};

// A number box in the platform's style over whole numbers in [lower, upper]: each step or
// typed number is written; a refresh shows the bound value (within the range) unless the box
// already shows it.
class StudioBoundSpinBox : public QSpinBox {
    Q_OBJECT
public:
    StudioBoundSpinBox(Binding<int> binding, StudioRefresh refresh, int lower, int upper, int step = 1,
                       QWidget *parent = nullptr);
    void refresh();

private:
    Binding<int> m_binding;
};

// A pop-up list of options in the platform's style over a binding of any value type. The
// options are (value, title) pairs; choosing one writes its value. A stored value that is
// none of the options shows no choice, or the first option when the page asks for that.
class StudioPicker : public QComboBox {
    Q_OBJECT
public:
    enum class Unmatched { noChoice, firstOption };

    template<class T>
    StudioPicker(Binding<T> binding, StudioRefresh refresh, QList<StudioSegment> options = {},
                 QWidget *parent = nullptr)
        : StudioPicker(
              [get = binding.get] { return QVariant::fromValue(get()); },
              [set = binding.set](const QVariant &v) { set(v.value<T>()); },
              [](const QVariant &a, const QVariant &b) { return a.value<T>() == b.value<T>(); }, std::move(refresh),
              std::move(options), parent)
    {
    }

    // Replaces the options (values of the binding's type) and shows the bound value.
    void setOptions(QList<StudioSegment> options);
    const QList<StudioSegment> &options() const { return m_options; }
    void setUnmatched(Unmatched unmatched);
    void refresh();

private:
    StudioPicker(std::function<QVariant()> get, std::function<void(const QVariant &)> set,
                 std::function<bool(const QVariant &, const QVariant &)> equal, StudioRefresh refresh,
                 QList<StudioSegment> options, QWidget *parent);
    int indexOfBoundValue() const;

    std::function<QVariant()> m_get;
    std::function<void(const QVariant &)> m_set;
    std::function<bool(const QVariant &, const QVariant &)> m_equal;
    QList<StudioSegment> m_options;
    Unmatched m_unmatched = Unmatched::noChoice;
};

// The date of a point in time, in this computer's time zone, with a calendar to pick it
// from; no label, at least 34 high. A new date keeps the time of day already stored.
class StudioDatePicker : public QDateEdit {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 34;

    StudioDatePicker(Binding<Timestamp> binding, StudioRefresh refresh, QWidget *parent = nullptr);
    void refresh();

private:
    Binding<Timestamp> m_binding;
};
