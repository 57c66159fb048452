#pragma once
// The rules of the window's root: which of the three screens is shown (sign-in, guest
// screen, workspace), the work tied to the signed-in state (sharing services and the
// camera's automatic connection after sign-in; clean-up after sign-out), the check of the
// saved session when the root first appears with the automatic opening of the guest
// screen, the account's event refresh (at once, then 30 seconds after each refresh ends,
// restarted whenever the signed-in state or the e-mail changes, and when the application
// becomes active) and the store's error alert. Lives on the GUI thread; views only show
// `screen()` and the alert.

#include "RezarCore/Async.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class AppCamera;
class NuvoAccount;
class RezarStore;

namespace KioskExit {
// Whether leaving the guest screen asks for the operator PIN: "require-kiosk-pin" (on when
// unset) and a stored "admin-pin"; a PIN that cannot be read counts as stored.
bool requiresPIN();
} // namespace KioskExit

class RootController : public QObject {
    Q_OBJECT
public:
    enum class Screen { signIn, guest, workspace };
    Q_ENUM(Screen)

    static constexpr Async::Duration refreshInterval{30000};

    RootController(RezarStore *store, NuvoAccount *account, AppCamera *camera, QStringList arguments,
                   Async::Sleeper &sleeper = Async::systemSleeper(), QObject *parent = nullptr);
    ~RootController() override;

    Screen screen() const { return m_screen; }
    static Screen screenFor(bool signedIn, bool rezarOpen);

    // The root is shown (once): starts its keyed tasks and the session check.
    void appear();
    // The application became active.
    void applicationBecameActive();
    // The alert's button (or any other dismissal).
    void dismissAlert();

    int refreshCount() const { return m_refreshes; }

Q_SIGNALS:
    void screenChanged();
    void alertChanged();

private:
    void updateScreen();
    void signedInChanged();
    void restartSignInTask();
    void restartRefreshLoop();
    QCoro::Task<void> signInTask(quint64 generation);
    QCoro::Task<void> verifyOnAppear();
    QCoro::Task<void> refreshLoop(quint64 generation);
    QCoro::Task<void> fetchEvents();

    QPointer<RezarStore> m_store;
    QPointer<NuvoAccount> m_account;
    QPointer<AppCamera> m_camera;
    QStringList m_arguments;
    Async::Sleeper &m_sleeper;
    Screen m_screen = Screen::signIn;
    bool m_appeared = false;
    bool m_wasSignedIn = false;
    Async::Generation m_signInGeneration;
    Async::Generation m_refreshGeneration;
    Async::CancellationToken m_refreshToken;
    int m_refreshes = 0;
};
