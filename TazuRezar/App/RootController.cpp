/*
 * Reacts to the store's signals and runs the slow work as coroutines that their starters do not
 * await. Such a coroutine can outlive the root, so the longer ones hold a QPointer to it and test
 * that first after a wait, while fetchEvents() guards its waiter, a child of the root. Restarted
 * tasks carry a generation, and the refresh loop ends once its own is out of date. appear() starts
 * the sign-in task, the session check and the refresh loop; before it, store signals start none of
 * them.
 */
#include "App/RootController.h"

#include "App/AppCamera.h"
#include "App/AppSwitches.h"
#include "Sharing/NuvoAccount.h"
#include "Store/RezarStore.h"
#include "Store/Secrets.h"
#include "Store/UserDefaults.h"

#include "App/CursorController.h"

#include <QCursor>
#include <QGuiApplication>

#include <QCoroSignal>

bool KioskExit::requiresPIN()
{
    if (!UserDefaults::requireKioskPIN())
        return false;
    const Secrets::ReadResult pin = Secrets::read(Secrets::adminPIN);
    // A failed read gives true here, so the exit stays locked; only a successful read of an empty
    // PIN opens it.
    return !pin.ok() || !pin.valueOrEmpty().isEmpty();
}

namespace {

// Carries the end of one callback-style event refresh to an awaiting coroutine.
class RefreshWaiter : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    void finish()
    {
        finished = true;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

} // namespace

RootController::RootController(RezarStore *store, NuvoAccount *account, AppCamera *camera, QStringList arguments,
                               Async::Sleeper &sleeper, QObject *parent)
    : QObject(parent), m_store(store), m_account(account), m_camera(camera), m_arguments(std::move(arguments)),
      m_sleeper(sleeper)
{
    // Set without screenChanged(), since nothing can be connected to this object yet.
    m_screen = screenFor(store->signedIn(), store->rezarOpen());
    m_wasSignedIn = store->signedIn();
    connect(store, &RezarStore::signedInChanged, this, &RootController::signedInChanged);
    connect(store, &RezarStore::rezarOpenChanged, this, [this] {
        if (m_store && !m_store->rezarOpen())
            CursorController::unhide();
        updateScreen();
    });
    connect(store, &RezarStore::nuvoEmailChanged, this, [this] {
        if (m_appeared)
            restartRefreshLoop();
    });
    connect(store, &RezarStore::errorChanged, this, &RootController::alertChanged);
}

RootController::~RootController()
{
    m_refreshToken.cancel();
}

RootController::Screen RootController::screenFor(bool signedIn, bool rezarOpen)
{
    if (!signedIn)
        return Screen::signIn;
    return rezarOpen ? Screen::guest : Screen::workspace;
}

void RootController::updateScreen()
{
    if (!m_store)
        return;
    const Screen screen = screenFor(m_store->signedIn(), m_store->rezarOpen());
    if (screen == m_screen)
        return;
    m_screen = screen;
    Q_EMIT screenChanged();
}

void RootController::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    restartSignInTask();
    verifyOnAppear();
    restartRefreshLoop();
}

void RootController::signedInChanged()
{
    if (!m_store)
        return;
    const bool signedIn = m_store->signedIn();
    // Only the change from signed in to signed out cleans up; m_wasSignedIn holds the value from
    // the previous signal.
    if (m_wasSignedIn && !signedIn) {
        m_store->setRezarOpen(false);
        m_store->stopSharingServices();
        m_store->closeSlideshowWindow();
    }
    m_wasSignedIn = signedIn;
    updateScreen();
    if (m_appeared) {
        restartSignInTask();
        restartRefreshLoop();
    }
}

void RootController::restartSignInTask()
{
    signInTask(m_signInGeneration.advance());
}

QCoro::Task<void> RootController::signInTask(quint64 generation)
{
    QPointer<RootController> self(this);
    // This runs after a sign-out too, where it ends here.
    if (!m_store || !m_store->signedIn() || !AppSwitches::startsBackgroundServices(m_arguments))
        co_return;
    m_store->startSharingServices();
    if (!m_camera)
        co_return;
    QCoro::Task<void> connecting = m_camera->autoConnectIfConfigured();
    co_await connecting;
    if (!self || !m_signInGeneration.isCurrent(generation))
        co_return;
}

QCoro::Task<void> RootController::verifyOnAppear()
{
    QPointer<RootController> self(this);
    if (!m_account)
        co_return;
    QCoro::Task<bool> checking = m_account->verifyNuvoSession();
    const bool ok = co_await checking;
    if (!self || !m_store || !ok)
        co_return;
    if (m_store->currentEvent().settings.autoLaunchRezar)
        m_store->setRezarOpen(true);
}

void RootController::restartRefreshLoop()
{
    // The old token is cancelled before it is replaced, which reaches a loop that is still waiting
    // on its own copy.
    m_refreshToken.cancel();
    m_refreshToken = Async::CancellationToken();
    refreshLoop(m_refreshGeneration.advance());
}

QCoro::Task<void> RootController::fetchEvents()
{
    if (!m_store)
        co_return;
    auto *waiter = new RefreshWaiter;
    waiter->setParent(this);
    QPointer<RefreshWaiter> guarded(waiter);
    m_store->fetchNuvoEvents([guarded](std::optional<QString>) {
        if (guarded)
            guarded->finish();
    });
    ++m_refreshes;
    // The callback may already have run inside fetchNuvoEvents(). done() has then been emitted,
    // and awaiting it now would wait for a signal that does not come again.
    if (!waiter->finished) {
        co_await qCoro(waiter, &RefreshWaiter::done);
    }
    if (guarded)
        guarded->deleteLater();
}

QCoro::Task<void> RootController::refreshLoop(quint64 generation)
{
    QPointer<RootController> self(this);
    const Async::CancellationToken token = m_refreshToken;
    for (;;) {
        if (!self || token.isCancelled() || !m_refreshGeneration.isCurrent(generation) || !m_store)
            co_return;
        // An empty token ends the loop instead of pausing it; a later restartRefreshLoop() begins
        // a new one.
        if (m_store->readNuvoToken().isEmpty())
            co_return;
        QCoro::Task<void> fetching = fetchEvents();
        co_await fetching;
        if (!self || token.isCancelled() || !m_refreshGeneration.isCurrent(generation))
            co_return;
        QCoro::Task<void> sleeping = m_sleeper.sleep(refreshInterval, token);
        co_await sleeping;
    }
}

void RootController::applicationBecameActive()
{
    if (!m_store || m_store->readNuvoToken().isEmpty())
        return;
    // Runs beside the loop without restarting it, so the loop's wait keeps its own timing.
    fetchEvents();
}

void RootController::dismissAlert()
{
    if (m_store)
        m_store->setError(std::nullopt);
}

#include "RootController.moc"
