// Runs against the real secret service (gnome-keyring in the test D-Bus session that
// scripts/with-services starts); failures are injected with a backend of our own.
#include "Store/Secrets.h"

#include "RezarCore/ModelsCore.h"
#include "RezarCore/OperatorPIN.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>
#include <QTimer>
#include <QUuid>

namespace {

// Each call makes a new account name, so a test that writes to the real keyring neither meets an
// item left by an earlier run nor overwrites another test's.
QString freshAccount()
{
    return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Turns a thrown CoreError into its text. An empty result means that nothing was thrown, so
// comparing with a sentence also proves the throw; an exception of another type passes through and
// fails the test.
QString thrownMessage(const std::function<void()> &call)
{
    try {
        call();
    } catch (const CoreError &e) {
        return e.errorDescription();
    }
    return QString();
}

// Installs no backend, so calls go to the platform's service. The fatal failure in SetUp keeps the
// test body from running when there is no session bus.
class SecretsReal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_FAIL() << "no D-Bus session: run the tests through scripts/with-services";
    }
};

TEST_F(SecretsReal, MissingItemReadsAsNoItem)
{
    const QString account = freshAccount();
    const Secrets::ReadResult r = Secrets::read(account);
    // A missing item is an ordinary answer: ok() holds and the value reads as empty. Only the
    // status tells it from a stored empty text.
    EXPECT_EQ(r.status, Secrets::ReadResult::noItem) << r.failure.toStdString();
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.valueOrEmpty(), QString());
    EXPECT_TRUE(Secrets::remove(account));   // removing nothing is no failure
}

TEST_F(SecretsReal, SetReplaceReadRemove)
{
    const QString account = freshAccount();
    Secrets::set(account, QStringLiteral("mật khẩu đầu"));
    EXPECT_EQ(Secrets::read(account).valueOrEmpty(), QStringLiteral("mật khẩu đầu"));
    Secrets::set(account, QStringLiteral("thứ hai"));
    const Secrets::ReadResult second = Secrets::read(account);
    EXPECT_EQ(second.status, Secrets::ReadResult::value);
    EXPECT_EQ(second.text, QStringLiteral("thứ hai"));
    // Storing an empty text keeps the item. It still reads back with status value, and noItem
    // appears only after remove().
    Secrets::set(account, QString());
    const Secrets::ReadResult empty = Secrets::read(account);
    EXPECT_EQ(empty.status, Secrets::ReadResult::value);
    EXPECT_EQ(empty.text, QString());
    EXPECT_TRUE(Secrets::remove(account));
    EXPECT_EQ(Secrets::read(account).status, Secrets::ReadResult::noItem);
}

TEST_F(SecretsReal, PinRecordsUseAFreshSaltAndVerify)
{
    // The PIN lives under one fixed account, not a fresh one, so the test clears it here and again
    // at its end.
    Secrets::remove(Secrets::adminPIN);
    EXPECT_TRUE(Secrets::checkPIN(QStringLiteral("0000")));   // no PIN set: every entry passes

    Secrets::setPIN(QStringLiteral("2468"));
    const QString first = Secrets::read(Secrets::adminPIN).valueOrEmpty();
    EXPECT_TRUE(OperatorPIN::verify(QStringLiteral("2468"), first));
    EXPECT_TRUE(Secrets::checkPIN(QStringLiteral("2468")));
    EXPECT_FALSE(Secrets::checkPIN(QStringLiteral("2469")));
    // The same PIN stored again must give a different record, because the salt is new. Records
    // therefore can't be compared as text; a PIN is checked with verify().
    Secrets::setPIN(QStringLiteral("2468"));
    EXPECT_NE(Secrets::read(Secrets::adminPIN).valueOrEmpty(), first);

    const QString kept = Secrets::read(Secrets::adminPIN).valueOrEmpty();
    // One case for each way to break the rule: 3 digits, 13 digits, a letter among digits, and no
    // digits.
    for (const char *bad : {"123", "1234567890123", "12a4", ""}) {
        EXPECT_EQ(thrownMessage([&] { Secrets::setPIN(QString::fromLatin1(bad)); }),
                  QStringLiteral("PIN phải có 4–12 chữ số."))
            << bad;
    }
    // The refused PINs must leave the stored record byte for byte as it was.
    EXPECT_EQ(Secrets::read(Secrets::adminPIN).valueOrEmpty(), kept);
    Secrets::remove(Secrets::adminPIN);
}

TEST_F(SecretsReal, CallsBlockWithoutRunningTheCallersEvents)
{
    // A call waits for the keychain's answer; nothing else of the program (a timer, a
    // queued call) runs in the middle of it and finds the store half-way through a save.
    const QString account = freshAccount();
    int ran = 0;
    // Both callbacks are due before the first secret call. If a call spun an event loop while it
    // waited, they would run and raise the counter early.
    QTimer::singleShot(0, [&] { ++ran; });
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ++ran; }, Qt::QueuedConnection);
    Secrets::set(account, QStringLiteral("giá trị"));
    EXPECT_EQ(Secrets::read(account).valueOrEmpty(), QStringLiteral("giá trị"));
    EXPECT_TRUE(Secrets::remove(account));
    EXPECT_EQ(Secrets::read(account).status, Secrets::ReadResult::noItem);
    EXPECT_EQ(ran, 0);
    // Delivering both now shows that they were pending all along, so the zero above was not due to
    // lost events.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2);
}

// A backend whose answers the test decides.
class ScriptedBackend : public Secrets::Backend {
public:
    QMap<QString, QString> items;
    // Checked before the lookup in read(), so with this flag set even a missing account answers
    // error, not noItem.
    bool failReads = false;
    bool failWrites = false;
    int writes = 0;

    Secrets::ReadResult read(const QString &account) override
    {
        if (failReads)
            return {Secrets::ReadResult::error, {}, QStringLiteral("locked")};
        if (!items.contains(account))
            return {Secrets::ReadResult::noItem, {}, {}};
        return {Secrets::ReadResult::value, items.value(account), {}};
    }
    Outcome write(const QString &account, const QString &value) override
    {
        // Counts attempts, failed ones included, so zero proves that no write reached the backend.
        ++writes;
        if (failWrites)
            return {Status::failed, 4, QStringLiteral("denied")};
        items.insert(account, value);
        return {};
    }
    Outcome remove(const QString &account) override
    {
        if (failWrites)
            return {Status::failed, 3, QStringLiteral("denied")};
        // QMap::remove returns how many entries it took out: 1 becomes ok, 0 becomes noItem.
        return {items.remove(account) ? Status::ok : Status::noItem, 0, {}};
    }
};

class SecretsFaults : public ::testing::Test {
protected:
    // Borrowed: Secrets owns the backend after the move in SetUp. The pointer is taken before that
    // move and must not be used once TearDown has replaced the backend.
    ScriptedBackend *fake = nullptr;
    void SetUp() override
    {
        auto backend = std::make_unique<ScriptedBackend>();
        fake = backend.get();
        Secrets::setBackend(std::move(backend));
    }
    void TearDown() override { Secrets::setBackend(nullptr); }
};

TEST_F(SecretsFaults, WriteFailuresAreWordedByWhetherTheItemExisted)
{
    fake->failWrites = true;
    EXPECT_EQ(thrownMessage([] { Secrets::set(QStringLiteral("a"), QStringLiteral("x")); }),
              QStringLiteral("Không ghi được vào Keychain."));
    // With an item present the same failure is worded as a refusal and carries the backend's code,
    // 4. The missing item above got the general sentence without a code.
    fake->items.insert(QStringLiteral("b"), QStringLiteral("old"));
    EXPECT_EQ(thrownMessage([] { Secrets::set(QStringLiteral("b"), QStringLiteral("x")); }),
              QStringLiteral("Keychain từ chối lưu (4)."));
    EXPECT_EQ(fake->items.value(QStringLiteral("b")), QStringLiteral("old"));
    EXPECT_FALSE(Secrets::remove(QStringLiteral("b")));
}

TEST_F(SecretsFaults, UnreadableItemIsAnErrorNotAnEmptyValue)
{
    // A valid record is present, so the error comes from the failing read and can't be mistaken
    // for a PIN that was never set.
    fake->items.insert(Secrets::adminPIN, OperatorPIN::encode(QStringLiteral("1234"), QStringLiteral("salt")).value());
    fake->failReads = true;
    const Secrets::ReadResult r = Secrets::read(Secrets::adminPIN);
    EXPECT_EQ(r.status, Secrets::ReadResult::error);
    EXPECT_FALSE(r.ok());
    // The booth's own sentence, never the backend's words.
    EXPECT_EQ(r.failure, Secrets::refusedDescription());
    // The PIN check fails closed.
    EXPECT_EQ(thrownMessage([] { Secrets::checkPIN(QStringLiteral("0000")); }),
              QStringLiteral("Không đọc được mã PIN đã lưu. Hãy thử lại."));
}

TEST_F(SecretsFaults, InvalidPinMakesNoKeychainCall)
{
    EXPECT_EQ(thrownMessage([] { Secrets::setPIN(QStringLiteral("12")); }), QStringLiteral("PIN phải có 4–12 chữ số."));
    // The length check comes before any write, so two digits are refused without touching the
    // backend.
    EXPECT_EQ(fake->writes, 0);
}

} // namespace
