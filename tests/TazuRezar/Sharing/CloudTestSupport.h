#pragma once
// Helpers of the cloud tests: a local gateway on 127.0.0.1 that is the gateway base URL
// of the process, a store in a temporary storage root, and waiting for the event loop.

#include "RezarCore/ModelsEventSettings.h"
#include "Store/RezarStore.h"
#include "Store/Secrets.h"
#include "Store/UserDefaults.h"

#include "LocalGateway.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace CloudTest {

// Runs the event loop until `condition` holds or `ms` passed; returns the condition.
inline bool waitUntil(const std::function<bool()> &condition, int ms = 3000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Waits until the session's secret store takes and gives back an item: a keyring daemon
// that has just started may refuse the first writes.
inline void waitForSecretStore()
{
    const QString probe = QStringLiteral("test-probe");
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        try {
            Secrets::set(probe, QStringLiteral("x"));
            if (Secrets::read(probe).valueOrEmpty() == u"x")
                break;
        } catch (const std::exception &) {
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    Secrets::remove(probe);
}

struct CloudFixture : ::testing::Test {
    LocalGateway gateway;
    QTemporaryDir root;
    QString previousBase;
    QString accountID;
    std::unique_ptr<RezarStore> store;

    static QString email() { return QStringLiteral("demo@tazu.vn"); }
    static QString password() { return QStringLiteral("mat-khau 1"); }

    void SetUp() override
    {
        ASSERT_TRUE(gateway.listen());
        previousBase = cloudGatewayBaseURL();
        ASSERT_TRUE(setCloudGatewayBaseURL(gateway.baseURL()));
        accountID = gateway.addAccount(email(), password());
        waitForSecretStore();
        Secrets::remove(Secrets::nuvoSession);
        UserDefaults::open()->remove(QStringLiteral("nuvo-email"));
    }
    void TearDown() override
    {
        store.reset();
        Secrets::remove(Secrets::nuvoSession);
        setCloudGatewayBaseURL(previousBase);
    }
    RezarStore &makeStore(bool restoreSession = true)
    {
        store = std::make_unique<RezarStore>(root.path(), restoreSession, std::nullopt, StoreServices{}, QStringList());
        return *store;
    }
};

} // namespace CloudTest

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
