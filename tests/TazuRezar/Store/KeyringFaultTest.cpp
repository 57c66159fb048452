// The secret store when it is not well, against the real gnome-keyring: an item in a
// locked collection while the "default" alias names an unlocked one, a daemon that hangs
// (SIGSTOP), a write whose answer is lost while the keyring locks, and no Secret Service at
// all. Each runs in a keyring of its own (see support/PrivateKeyring.h).
#include "StoreTestSupport.h"

#include "RezarCore/OperatorPIN.h"
#include "support/PrivateKeyring.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <csignal>

using namespace StoreTest;
using namespace std::chrono_literals;

namespace {

const QString pinUnreadable = QStringLiteral("Không đọc được mã PIN đã lưu. Hãy thử lại.");

#define REQUIRE_OWN_SERVICES()                                                              \
    if (!PrivateKeyring::insideOwnServices())                                               \
        GTEST_SKIP() << "runs in a keyring of its own, started by the test without DISABLED_";

// ---- A locked item under an unlocked "default" collection

TEST(KeyringFaults, APinInALockedCollectionFailsClosedWhateverTheDefaultAlias)
{
    PrivateKeyring::runInOwnServices(QStringLiteral("KeyringFaultsInner.DISABLED_LockedItemUnderAnUnlockedDefault"));
}

TEST(KeyringFaultsInner, DISABLED_LockedItemUnderAnUnlockedDefault)
{
    REQUIRE_OWN_SERVICES();
    Secrets::setPIN(QStringLiteral("2468"));   // into "login", the default collection
    ASSERT_TRUE(Secrets::checkPIN(QStringLiteral("2468")));
    // The default alias moves to the always-open "session" collection; "login" locks.
    PrivateKeyring::setDefaultCollection(QStringLiteral("session"));
    PrivateKeyring::runCommand("TAZU_KEYRING_LOCK");

    const Secrets::ReadResult pin = Secrets::read(Secrets::adminPIN);
    EXPECT_EQ(pin.status, Secrets::ReadResult::error);
    EXPECT_EQ(pin.cause, Secrets::Failure::locked);
    EXPECT_EQ(pin.failure, Secrets::lockedDescription());
    EXPECT_EQ(Secrets::availability(), Secrets::Availability::locked);
    for (const char *entry : {"0000", "2468"})
        EXPECT_EQ(thrownMessage([&] { Secrets::checkPIN(QString::fromLatin1(entry)); }), pinUnreadable) << entry;

    PrivateKeyring::setDefaultCollection(QStringLiteral("login"));
    PrivateKeyring::runCommand("TAZU_KEYRING_UNLOCK");
    EXPECT_TRUE(Secrets::checkPIN(QStringLiteral("2468")));
    EXPECT_FALSE(Secrets::checkPIN(QStringLiteral("0000")));
}

// ---- A hung daemon

TEST(KeyringFaults, AHungServiceCostsOneBoundedWaitAndIsNamedOnce)
{
    PrivateKeyring::runInOwnServices(QStringLiteral("KeyringFaultsInner.DISABLED_HungService"));
}

TEST(KeyringFaultsInner, DISABLED_HungService)
{
    REQUIRE_OWN_SERVICES();
    QTemporaryDir dir;
    const auto open = [&] {
        return std::make_unique<RezarStore>(dir.path(), false, false, StoreServices{}, QStringList{QStringLiteral("TazuRezar")});
    };
    // Twenty events, each with its album password and event token in the keyring, and a PIN.
    {
        auto store = open();
        Library library = store->library();
        for (int i = 1; i < 20; ++i)
            library.events.append(RezarEvent(QStringLiteral("Sự kiện ") + QString::number(i)));
        for (RezarEvent &event : library.events) {
            event.settings.ftpPassword = QStringLiteral("mk-") + uuidText(event.id);
            event.settings.eventToken = QStringLiteral("tk-") + uuidText(event.id);
        }
        store->setLibrary(library);
        ASSERT_TRUE(store->save());
        ASSERT_FALSE(store->error()) << store->error()->toStdString();
    }
    Secrets::setPIN(QStringLiteral("2468"));

    constexpr auto bound = 800ms;
    const Secrets::Limits previous = Secrets::setLimits({bound, 60s});
    PrivateKeyring::signalDaemon(SIGSTOP);
    const auto resume = qScopeGuard([previous] {
        PrivateKeyring::signalDaemon(SIGCONT);
        Secrets::setLimits(previous);
    });

    // The load of 40 items waits once, for the bound, and says so once, without the
    // advice to unlock (nothing is locked).
    QElapsedTimer took;
    took.start();
    auto store = open();
    const qint64 loadMs = took.elapsed();
    EXPECT_GE(loadMs, 700);
    EXPECT_LT(loadMs, 1500);   // less than two waits
    const QString message = store->error().value_or(QString());
    EXPECT_TRUE(message.contains(Secrets::unreachableDescription())) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("của 20 sự kiện"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("mở khóa"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QLatin1Char('\n'))) << message.toStdString();
    EXPECT_EQ(message.count(Secrets::unreachableDescription()), 1) << message.toStdString();

    // Right after, the PIN check fails closed at once, and a save that must store a secret
    // says so once and writes the library all the same.
    took.restart();
    EXPECT_EQ(thrownMessage([] { Secrets::checkPIN(QStringLiteral("2468")); }), pinUnreadable);
    EXPECT_LT(took.elapsed(), 400);
    store->setError(std::nullopt);
    took.restart();
    store->setEventSetting(&EventSettings::ftpPassword, QStringLiteral("mới"));
    EXPECT_LT(took.elapsed(), 400);
    const QString saveMessage = store->error().value_or(QString());
    EXPECT_EQ(saveMessage, QStringLiteral("Chưa lưu được mật khẩu vào Keychain: ") + Secrets::unreachableDescription()
                               + QStringLiteral(" Sẽ thử lại khi lưu lần sau."));

    // Once the quiet time is over the service is asked again, with one bounded wait.
    Secrets::setLimits({bound, 0ms});
    took.restart();
    EXPECT_EQ(thrownMessage([] { Secrets::checkPIN(QStringLiteral("2468")); }), pinUnreadable);
    EXPECT_GE(took.elapsed(), 700);
    EXPECT_LT(took.elapsed(), 1500);
    store.reset();

    // Going on, the daemon has lost nothing.
    PrivateKeyring::signalDaemon(SIGCONT);
    Secrets::setLimits(previous);
    EXPECT_TRUE(Secrets::checkPIN(QStringLiteral("2468")));
    store = open();
    EXPECT_FALSE(store->error()) << store->error().value_or(QString()).toStdString();
    for (const RezarEvent &event : store->library().events)
        EXPECT_EQ(event.settings.eventToken, QStringLiteral("tk-") + uuidText(event.id));
}

// ---- A write whose answer is lost while the keyring locks

// The platform's backend, whose writes land (or, with `land` off, are lost) and then report
// failure; while `lockOnWrite` is on, the keyring locks before the write answers.
class LostAnswers final : public Secrets::Backend {
public:
    std::unique_ptr<Secrets::Backend> real = Secrets::platformBackend();
    bool lockOnWrite = true;
    bool land = true;
    Lock lockState() override { return real->lockState(); }
    Secrets::ReadResult read(const QString &account) override { return real->read(account); }
    Outcome write(const QString &account, const QString &value) override
    {
        if (land) {
            const Outcome landed = real->write(account, value);
            EXPECT_EQ(landed.status, Status::ok) << landed.description.toStdString();
        }
        if (lockOnWrite)
            PrivateKeyring::runCommand("TAZU_KEYRING_LOCK");
        return {Status::failed, 7, QStringLiteral("The name is not activatable")};
    }
    Outcome remove(const QString &account) override { return real->remove(account); }
};

TEST(KeyringFaults, AFailedWriteIsReportedAsWhatIsTrue)
{
    PrivateKeyring::runInOwnServices(QStringLiteral("KeyringFaultsInner.DISABLED_FailedWriteTellsTheTruth"));
}

TEST(KeyringFaultsInner, DISABLED_FailedWriteTellsTheTruth)
{
    REQUIRE_OWN_SERVICES();
    Secrets::setPIN(QStringLiteral("1111"));
    auto backend = std::make_unique<LostAnswers>();
    LostAnswers *lost = backend.get();
    Secrets::setBackend(std::move(backend));
    const auto restore = qScopeGuard([] { Secrets::setBackend(nullptr); });

    // Locked by the time the write is checked: the store cannot tell, and says so (that it is
    // locked and that the outcome is not known; not that nothing could be written, and not
    // the backend's words). Once it answers, the write is read back: it had landed.
    EXPECT_EQ(thrownMessage([] { Secrets::setPIN(QStringLiteral("2468")); }),
              Secrets::unknownWriteDescription(Secrets::Failure::locked));
    EXPECT_TRUE(Secrets::hasUnknownWrite(Secrets::adminPIN));
    EXPECT_EQ(Secrets::settleUnknownWrite(Secrets::adminPIN), std::nullopt);   // still locked
    PrivateKeyring::runCommand("TAZU_KEYRING_UNLOCK");
    EXPECT_EQ(Secrets::settleUnknownWrite(Secrets::adminPIN), std::optional<bool>(true));
    EXPECT_FALSE(Secrets::hasUnknownWrite(Secrets::adminPIN));
    EXPECT_TRUE(Secrets::checkPIN(QStringLiteral("2468")));   // the change had landed

    // The same, with a write that was lost: the PIN in force is the old one, and it is told.
    lost->land = false;
    EXPECT_EQ(thrownMessage([] { Secrets::setPIN(QStringLiteral("9753")); }),
              Secrets::unknownWriteDescription(Secrets::Failure::locked));
    PrivateKeyring::runCommand("TAZU_KEYRING_UNLOCK");
    EXPECT_EQ(Secrets::settleUnknownWrite(Secrets::adminPIN), std::optional<bool>(false));
    EXPECT_TRUE(Secrets::checkPIN(QStringLiteral("2468")));
    lost->land = true;

    // Unlocked: the write is read back and, having landed, is a success.
    lost->lockOnWrite = false;
    EXPECT_EQ(thrownMessage([] { Secrets::setPIN(QStringLiteral("1357")); }), QString());
    EXPECT_TRUE(Secrets::checkPIN(QStringLiteral("1357")));
}

// ---- No Secret Service at all

TEST(KeyringFaults, WithoutASecretServiceTheMessagesAreTheBooths)
{
    // A session bus that does not exist: no keyring, and no advice to unlock one.
    QTemporaryDir nowhere;
    QProcess inner;
    inner.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(PrivateKeyring::innerVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + nowhere.filePath(QStringLiteral("bus")));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("HOME"), nowhere.path());
    inner.setProcessEnvironment(environment);
    inner.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=KeyringFaultsInner.DISABLED_NoSecretService"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(inner.waitForFinished(120000));
    const QByteArray output = inner.readAll();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(KeyringFaultsInner, DISABLED_NoSecretService)
{
    REQUIRE_OWN_SERVICES();
    QTemporaryDir dir;
    Library library;
    library.events.append(RezarEvent(QStringLiteral("Hai")));
    writeBytes(dir.path() + QStringLiteral("/library.json"), LibraryFile::write(library));

    QElapsedTimer took;
    took.start();
    const Secrets::ReadResult read = Secrets::read(Secrets::adminPIN);
    EXPECT_EQ(read.status, Secrets::ReadResult::error);
    EXPECT_EQ(read.cause, Secrets::Failure::unreachable);
    EXPECT_EQ(read.failure, Secrets::unreachableDescription());
    EXPECT_EQ(thrownMessage([] { Secrets::set(QStringLiteral("x"), QStringLiteral("y")); }),
              Secrets::unreachableDescription());
    EXPECT_EQ(thrownMessage([] { Secrets::checkPIN(QStringLiteral("1234")); }), pinUnreadable);

    RezarStore store(dir.path(), false, false, StoreServices{}, QStringList{QStringLiteral("TazuRezar")});
    const QString message = store.error().value_or(QString());
    EXPECT_TRUE(message.contains(Secrets::unreachableDescription())) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("mở khóa"))) << message.toStdString();
    for (const char *english : {"D-Bus", "autolaunch", "Timeout", "org.freedesktop"})
        EXPECT_FALSE(message.contains(QString::fromLatin1(english))) << message.toStdString();
    EXPECT_LT(took.elapsed(), 3000);   // nothing to wait for
}

} // namespace
