// The booth started while the Secret Service hangs (its daemon stopped with SIGSTOP): the
// start waits once, for the keychain's bound (set low here), reaches the workspace, and
// shows one message naming the keychain. Runs in a keyring of its own.

#include "App/App.h"
#include "App/StudioWorkspaceView.h"
#include "Store/Secrets.h"

#include "../Sharing/CloudTestSupport.h"
#include "support/PrivateKeyring.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>

#include <csignal>

using namespace CloudTest;
using namespace std::chrono_literals;

namespace {

TEST(KeychainStall, AStartWithAHungKeychainReachesTheWorkspaceAfterOneBoundedWait)
{
    PrivateKeyring::runInOwnServices(QStringLiteral("KeychainStallInner.*"));
}

struct KeychainStallInner : CloudFixture {
    QStringList alerts;

    // Starts the booth, signs it in once the root view is up (the operator's session, as
    // the phone sign-in would give it) and returns how long it took to reach the
    // workspace. Alerts are answered and recorded.
    qint64 startToWorkspace()
    {
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                alerts.append(box->text());
                box->done(0);
            }
        });
        answer.start(20);
        QElapsedTimer took;
        took.start();
        auto app = std::make_unique<TazuRezarApp>(QStringList{QStringLiteral("TazuRezar"), QStringLiteral("--data-dir"),
                                                              root.path(), QStringLiteral("--gateway-url"), gateway.baseURL()});
        app->window()->resize(1360, 900);
        app->window()->show();
        const auto workspace = [&] {
            return app->rootView() && qobject_cast<StudioWorkspaceView *>(app->rootView()->screenWidget());
        };
        [&] { ASSERT_TRUE(waitUntil([&] { return app->rootView() != nullptr; }, 20000)); }();
        app->store()->setSignedIn(true);
        [&] { ASSERT_TRUE(waitUntil(workspace, 20000)); }();
        const qint64 elapsed = took.elapsed();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);   // alerts due now
        app.reset();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return elapsed;
    }
};

TEST_F(KeychainStallInner, DISABLED_InAKeyringOfItsOwn)
{
    if (!PrivateKeyring::insideOwnServices())
        GTEST_SKIP() << "run by KeychainStall.AStartWithAHungKeychainReachesTheWorkspaceAfterOneBoundedWait";
    qputenv("TAZU_RESOURCES", root.filePath(QStringLiteral("no-resources")).toUtf8());   // the intro ends at once
    // The signed-out booth's library: twenty events whose album passwords and event tokens
    // are in the keychain.
    {
        RezarStore store(root.path(), false, true, StoreServices{}, QStringList{QStringLiteral("TazuRezar")});
        Library library = store.library();
        for (int i = 1; i < 20; ++i)
            library.events.append(RezarEvent(QStringLiteral("Sự kiện ") + QString::number(i)));
        for (RezarEvent &event : library.events) {
            event.settings.ftpPassword = QStringLiteral("mk-") + uuidText(event.id);
            event.settings.eventToken = QStringLiteral("tk-") + uuidText(event.id);
            event.settings.slug = QStringLiteral("su-kien");
        }
        store.setLibrary(library);
        ASSERT_TRUE(store.save());
        ASSERT_FALSE(store.error()) << store.error()->toStdString();
    }

    // A start with the keychain answering, for comparison: no alert.
    const qint64 normal = startToWorkspace();
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'|').toStdString();
    alerts.clear();

    constexpr auto bound = 2000ms;
    const Secrets::Limits previous = Secrets::setLimits({bound, 60s});
    PrivateKeyring::signalDaemon(SIGSTOP);
    const auto resume = qScopeGuard([previous] {
        PrivateKeyring::signalDaemon(SIGCONT);
        Secrets::setLimits(previous);
    });
    const qint64 stalled = startToWorkspace();
    // One wait of the bound, not two (and not one per keychain item).
    EXPECT_GE(stalled, 1800) << "normal start " << normal << " ms";
    EXPECT_LT(stalled, normal + 3000) << "normal start " << normal << " ms";
    ASSERT_EQ(alerts.size(), 1) << alerts.join(u'|').toStdString();
    EXPECT_TRUE(alerts[0].contains(Secrets::unreachableDescription())) << alerts[0].toStdString();
    EXPECT_FALSE(alerts[0].contains(QLatin1Char('\n'))) << alerts[0].toStdString();
    std::printf("start to workspace: %lld ms with the keychain, %lld ms with it hung (bound %lld ms)\n", qint64(normal),
                qint64(stalled), qint64(bound.count()));
    qunsetenv("TAZU_RESOURCES");
}

} // namespace
