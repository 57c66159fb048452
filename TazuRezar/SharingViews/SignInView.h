/*
 * Declares a widget that keeps pointers to the labels, fields, buttons and panels it shows, so
 * that code running after construction can change them in place. Three build methods each return a
 * QWidget, while the rebuild and refresh methods take no arguments and so work from the controller
 * and the members. The child pointers start as null, so each has to be set before a refresh or an
 * event handler uses it.
 */
#pragma once
// The sign-in screen: the dark brand panel on the left, the form on the right with the
// phone (QR) and the e-mail method, and the credential keyboard under the e-mail form.
// The state lives in SignInController; this widget shows it.

#include "Sharing/SignInController.h"

#include <QWidget>

// Pointers to these classes need no full definition, so a source file that calls into them has to
// include their headers itself.
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class StyledButton;

class SignInView : public QWidget {
    Q_OBJECT
public:
    explicit SignInView(SignInController *controller, QWidget *parent = nullptr);
    ~SignInView() override;
    SignInController *controller() const { return m_controller; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Qt passes events here for objects this widget was installed on as a filter; returning true
    // keeps the event from reaching `watched`.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildBrandPanel();
    QWidget *buildForm();
    QWidget *buildKeyboard();
    void rebuildKeys();
    void refresh();
    void refreshCountdown();

    // Has no default value, unlike the widget pointers below, so the constructor must set it.
    SignInController *m_controller;
    QWidget *m_brand = nullptr;
    QLabel *m_brandTitle = nullptr;
    QWidget *m_formPanel = nullptr;
    QVBoxLayout *m_formMargins = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_keychainNotice = nullptr;
    StyledButton *m_qrSegment = nullptr;
    StyledButton *m_emailSegment = nullptr;
    QWidget *m_qrPanel = nullptr;
    QLabel *m_qrImage = nullptr;
    QWidget *m_codeCard = nullptr;
    QWidget *m_placeholder = nullptr;
    QLabel *m_placeholderText = nullptr;
    QLabel *m_placeholderSymbol = nullptr;
    QLabel *m_userCode = nullptr;
    QLabel *m_compare = nullptr;
    QLabel *m_countdown = nullptr;
    QLabel *m_address = nullptr;
    QLabel *m_qrMessage = nullptr;
    QPushButton *m_newCode = nullptr;
    QWidget *m_emailPanel = nullptr;
    QLabel *m_emailTitle = nullptr;
    QLabel *m_passwordTitle = nullptr;
    QLineEdit *m_emailField = nullptr;
    QLineEdit *m_passwordField = nullptr;
    QLabel *m_message = nullptr;
    StyledButton *m_submit = nullptr;
    StyledButton *m_keyboardToggle = nullptr;
    QWidget *m_keyboard = nullptr;
    QLabel *m_keyboardHeader = nullptr;
    QLabel *m_keyboardSymbol = nullptr;
    QVBoxLayout *m_keyRows = nullptr;
    QTimer *m_tick = nullptr;
    QString m_shownQR;
    QString m_keyLayout;
};
