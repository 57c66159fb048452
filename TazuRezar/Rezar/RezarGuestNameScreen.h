#pragma once
// The guest name entry of the guestbook: an optional name typed on the touch keyboard,
// shown in a display-only field with a clear button, then the recording starts.

#include "Rezar/RezarView.h"

#include <QWidget>

class StyledButton;
class VirtualKeyboardView;
class WelcomePressButton;

class RezarGuestNameScreen : public QWidget {
    Q_OBJECT

public:
    RezarGuestNameScreen(RezarViewModel &model, QWidget *parent = nullptr);
    VirtualKeyboardView *keyboard() const { return m_keyboard; }
    QWidget *clearButton() const;
    StyledButton *startButton() const { return m_start; }
    QRectF nameField() const { return m_field; }
    void refresh();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void layoutItems();

    RezarViewModel &m_model;
    VirtualKeyboardView *m_keyboard;
    WelcomePressButton *m_clear;
    StyledButton *m_back;
    StyledButton *m_start;
    QRectF m_symbol, m_heading, m_prompt, m_label, m_field;
    qreal m_symbolSize = 72;
};
