/*
 * Turns taps and typed text into sign-in state and announces it through changed, on which a view
 * can redraw. Two paths lead to a session: startDeviceLogin hands the device sign-in a callback
 * that stores the session, while signIn checks the form and runSignIn awaits the account.
 * m_working blocks a second submit and a switch of method while a request runs. The keyboard
 * methods edit the same e-mail and password strings as the setters, with m_focus deciding which
 * one.
 */
#include "Sharing/SignInController.h"

#include "RezarCore/ModelsEventSettings.h"
#include "RezarCore/ModelsText.h"
#include "Sharing/NuvoAccount.h"

#include <algorithm>

namespace {

// Strips only spaces and tabs at the ends, so " \ta b " becomes "a b" and a line break counts as
// content. The second loop stops at start, which makes an all-blank text empty.
QString trimmedSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

SignInController::SignInController(NuvoAccount *account, NuvoDeviceSignIn *deviceLogin, bool startWithKeyboard,
                                   QObject *parent)
    : QObject(parent), m_account(account),
      m_deviceLogin(deviceLogin ? deviceLogin : new NuvoDeviceSignIn(cloudGatewayBaseURL(), account ? account->client() : nullptr, false,
                                                                     Async::systemClock(), Async::systemSleeper(), this)),
      m_showKeyboard(startWithKeyboard)
{
    // Progress of the device sign-in is passed on as this object's own changed, so one signal
    // covers both methods.
    connect(m_deviceLogin, &NuvoDeviceSignIn::changed, this, &SignInController::changed);
}

SignInController::~SignInController() = default;

bool SignInController::canSubmit() const
{
    return !m_working && !trimmedSpacesAndTabs(m_email).isEmpty() && !m_password.isEmpty();
}

bool SignInController::methodSwitchEnabled() const
{
    // Locked while the device sign-in is saving, because switching to e-mail cancels it and would
    // interrupt the storing of a session.
    return !m_working && m_deviceLogin->phase() != NuvoDeviceSignIn::Phase::saving;
}

bool SignInController::newCodeEnabled() const
{
    const auto phase = m_deviceLogin->phase();
    return phase != NuvoDeviceSignIn::Phase::creating && phase != NuvoDeviceSignIn::Phase::saving;
}

void SignInController::appear()
{
    // A repeated call while the screen is up does nothing; otherwise it would start the device
    // sign-in again.
    if (m_shown)
        return;
    m_shown = true;
    if (m_useQR)
        startDeviceLogin();
    else
        setFocus(Field::email);
}

void SignInController::disappear()
{
    m_shown = false;
    m_deviceLogin->cancel();
}

void SignInController::setUseQR(bool useQR)
{
    if (useQR == m_useQR || !methodSwitchEnabled())
        return;
    m_useQR = useQR;
    if (m_useQR) {
        startDeviceLogin();
    } else {
        m_deviceLogin->cancel();
        // Set directly instead of through setFocus, so the switch emits changed once, after both
        // values are in place.
        m_focus = Field::email;
    }
    Q_EMIT changed();
}

void SignInController::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT changed();
}

void SignInController::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

void SignInController::setFocus(Field field)
{
    if (field == m_focus)
        return;
    m_focus = field;
    Q_EMIT changed();
}

void SignInController::toggleKeyboard()
{
    m_showKeyboard = !m_showKeyboard;
    // The keys need a field to type into, so the e-mail field is chosen when none has the focus.
    if (m_focus == Field::none)
        m_focus = Field::email;
    Q_EMIT changed();
}

void SignInController::startDeviceLogin()
{
    // The callback holds a guarded pointer to the account and not this, so it can run after the
    // account has gone and then answers with an error text.
    QPointer<NuvoAccount> account = m_account;
    m_deviceLogin->start([account](const QString &token, const QString &email) -> std::optional<QString> {
        if (!account)
            return QStringLiteral("Không lưu được phiên đăng nhập trên máy tính.");
        return account->acceptNuvoDeviceSession(token, email);
    });
}

void SignInController::returnPressed(Field field)
{
    if (field == Field::email)
        setFocus(Field::password);
    else if (field == Field::password)
        signIn();
}

void SignInController::signIn()
{
    // canSubmit is false while m_working is set, so pressing Return twice sends one request.
    if (!canSubmit() || !m_account)
        return;
    m_working = true;
    m_message.clear();
    Q_EMIT changed();
    runSignIn(m_email.trimmed(), m_password);
}

QCoro::Task<void> SignInController::runSignIn(QString email, QString password)
{
    // The screen can be closed during the request; nothing of this object is touched after the
    // co_await until the pointer is tested.
    QPointer<SignInController> self(this);
    QCoro::Task<NuvoAccount::SignInResult> sending = m_account->signInNuvo(std::move(email), std::move(password));
    const NuvoAccount::SignInResult result = co_await sending;
    if (!self)
        co_return;
    m_working = false;
    // Cleared for both outcomes, so the password is not kept after the attempt. After a failure it
    // has to be typed again, which is why the focus goes there.
    m_password.clear();
    if (result.success) {
        if (RezarStore *store = m_account ? m_account->store() : nullptr) {
            // The store is updated before signedIn is emitted, so a directly connected slot
            // already finds the signed-in state.
            store->setSignedIn(true);
            store->setNotice(result.message);
        }
        Q_EMIT changed();
        Q_EMIT signedIn();
        co_return;
    }
    m_message = result.message;
    m_focus = Field::password;
    Q_EMIT changed();
}

QList<QStringList> SignInController::keyRows() const
{
    // The symbol layout ignores shift; its rows have 10, 10 and 9 keys, against 10, 9 and 7 for
    // the letters.
    if (m_symbols)
        return {QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                            QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("0")},
                QStringList{QStringLiteral("@"), QStringLiteral("."), QStringLiteral("_"), QStringLiteral("-"), QStringLiteral("+"),
                            QStringLiteral("!"), QStringLiteral("#"), QStringLiteral("$"), QStringLiteral("%"), QStringLiteral("&")},
                QStringList{QStringLiteral("*"), QStringLiteral("?"), QStringLiteral("/"), QStringLiteral(":"), QStringLiteral(";"),
                            QStringLiteral("("), QStringLiteral(")"), QStringLiteral("="), QStringLiteral("~")}};
    QList<QStringList> rows;
    for (const QString row : {QStringLiteral("qwertyuiop"), QStringLiteral("asdfghjkl"), QStringLiteral("zxcvbnm")}) {
        QStringList keys;
        for (const QChar c : row)
            keys.append(m_shifted ? QString(c).toUpper() : QString(c));
        rows.append(keys);
    }
    return rows;
}

void SignInController::insert(const QString &text)
{
    if (typingField() == Field::password)
        m_password += text;
    else
        m_email += text;
    // Shift lasts for one insertion: after "A" the next key gives "b". Every insertion ends it,
    // symbols included.
    m_shifted = false;
    Q_EMIT changed();
}

void SignInController::backspace()
{
    QString &text = typingField() == Field::password ? m_password : m_email;
    if (text.isEmpty())
        return;
    text = withoutLastGrapheme(text);
    Q_EMIT changed();
}

void SignInController::toggleSymbols()
{
    m_symbols = !m_symbols;
    Q_EMIT changed();
}

void SignInController::toggleShift()
{
    m_shifted = !m_shifted;
    Q_EMIT changed();
}

qreal SignInController::keyWidth(qreal panelWidth)
{
    const qreal available = std::max<qreal>(panelWidth - 80, 0);
    // Takes 100 off the available width and divides by the ten keys of the longest row. A panel of
    // 560 leaves 480 and gives 38; one of 700 would give 52 and is held at 46; from 480 down it
    // stays at 30.
    return std::clamp((available - 28 - 72) / 10, 30.0, 46.0);
}

qreal SignInController::keyboardWidth(qreal panelWidth)
{
    // A panel of 500 gives 420; from 660 up the block stays at 580, and below 80 it is 0 instead
    // of negative.
    return std::min<qreal>(std::max<qreal>(panelWidth - 80, 0), 580);
}
