#pragma once
// The state and rules of the sign-in screen: the choice between the phone (QR) and the
// e-mail method, the e-mail sign-in, and the credential keyboard (its own letter and
// digits-and-symbols layouts, one-shot shift, typing into the focused field). The screen
// widget only shows this state and forwards taps. Lives on the GUI thread.

#include "Sharing/NuvoDeviceSignIn.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class NuvoAccount;

class SignInController : public QObject {
    Q_OBJECT
public:
    enum class Field { none, email, password };

    // `deviceLogin` none: one of its own against the gateway base URL.
    SignInController(NuvoAccount *account, NuvoDeviceSignIn *deviceLogin = nullptr, bool startWithKeyboard = false,
                     QObject *parent = nullptr);
    ~SignInController() override;

    NuvoDeviceSignIn *deviceLogin() const { return m_deviceLogin; }

    bool useQR() const { return m_useQR; }
    QString email() const { return m_email; }
    QString password() const { return m_password; }
    bool working() const { return m_working; }
    QString message() const { return m_message; }
    // Shown above both methods: why a stored session could not be used (a locked keychain).
    QString keychainNotice() const { return m_keychainNotice; }
    bool showKeyboard() const { return m_showKeyboard; }
    bool shifted() const { return m_shifted; }
    bool symbols() const { return m_symbols; }
    Field focus() const { return m_focus; }
    // The keyboard is on screen (and the form laid out tightly).
    bool compact() const { return m_showKeyboard && !m_useQR; }
    bool canSubmit() const;
    bool methodSwitchEnabled() const;
    bool newCodeEnabled() const;

    // The screen was shown / went away.
    void appear();
    void disappear();

    void setUseQR(bool useQR);
    void setEmail(const QString &email);
    void setPassword(const QString &password);
    void setFocus(Field field);
    void toggleKeyboard();
    void startDeviceLogin();
    // The e-mail sign-in (nothing while `canSubmit` is false).
    void signIn();
    // Return in the e-mail field moves on; in the password field it signs in.
    void returnPressed(Field field);

    // ---- Credential keyboard
    QList<QStringList> keyRows() const;
    Field typingField() const { return m_focus == Field::password ? Field::password : Field::email; }
    void insert(const QString &text);
    void backspace();
    void toggleSymbols();
    void toggleShift();
    // The width of one letter key for a form panel `panelWidth` wide, and the block's width.
    static qreal keyWidth(qreal panelWidth);
    static qreal keyboardWidth(qreal panelWidth);

Q_SIGNALS:
    void changed();
    void signedIn();

private:
    QCoro::Task<void> runSignIn(QString email, QString password);

    QPointer<NuvoAccount> m_account;
    NuvoDeviceSignIn *m_deviceLogin;
    bool m_useQR = true;
    QString m_email;
    QString m_password;
    bool m_working = false;
    QString m_message;
    QString m_keychainNotice;
    bool m_showKeyboard = false;
    bool m_shifted = false;
    bool m_symbols = false;
    Field m_focus = Field::none;
    bool m_shown = false;
};
