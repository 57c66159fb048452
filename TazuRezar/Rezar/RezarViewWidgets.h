#pragma once
// The guest screen's views of the session engine that the guest screens place: the idle
// warning, the operator PIN sheet and the ready screen's beauty row. Each reads the model
// and forwards taps to it; none keeps state of its own.

#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QLineEdit;
class RezarViewModel;
class StyledButton;

// Over the whole window while the model's idleSecondsLeft holds a value: a dark backdrop
// (a tap notes activity) and a card with the countdown ring, the question and two buttons.
class RezarIdleWarningView : public QWidget {
    Q_OBJECT
public:
    explicit RezarIdleWarningView(RezarViewModel &model, QWidget *parent = nullptr);
    int seconds() const { return m_seconds; }
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void refresh();
    RezarViewModel &m_model;
    int m_seconds = 0;
    QLabel *m_title;
    QLabel *m_text;
    StyledButton *m_stay;
    QAbstractButton *m_leave;
};

// The operator's PIN sheet, 390 points wide. The PIN field takes the keyboard as soon as
// the sheet is shown, so digits typed at once go into it.
class RezarPINSheet : public QWidget {
    Q_OBJECT
public:
    explicit RezarPINSheet(RezarViewModel &model, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    void refresh();

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    RezarViewModel &m_model;
    QLabel *m_explanation;
    QLineEdit *m_field;
    QLabel *m_error;
};

// A labelled switch: the title beside a track with a knob, tinted with `accent` when on;
// drawn at 45 % while disabled. Used by the ready screen's beauty row and the edit step.
class RezarLabelledSwitch : public QAbstractButton {
    Q_OBJECT
public:
    RezarLabelledSwitch(const QString &title, const QFont &font, QWidget *parent = nullptr);
    QColor accent;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The ready screen's row of beauty levels and the makeup switch.
class RezarReadyBeautyRow : public QWidget {
    Q_OBJECT
public:
    explicit RezarReadyBeautyRow(RezarViewModel &model, QWidget *parent = nullptr);
    QList<QAbstractButton *> levelButtons() const { return m_levels; }
    QAbstractButton *makeupSwitch() const { return m_makeup; }

private:
    void refresh();
    RezarViewModel &m_model;
    QList<QAbstractButton *> m_levels;
    QAbstractButton *m_makeup;
};
