// A locked keyring (the usual state of a kiosk that logs in by itself after boot) against
// the real secret service. Locking the test keyring would disturb the other tests that
// share it, so the test runs its inner part in a keyring of its own (support/PrivateKeyring.h).
#include "StoreTestSupport.h"

#include "RezarCore/OperatorPIN.h"
#include "support/PrivateKeyring.h"

#include <QCoreApplication>
#include <QProcess>

using namespace StoreTest;

namespace {

const QString pinUnreadable = QStringLiteral("Không đọc được mã PIN đã lưu. Hãy thử lại.");

TEST(KeyringLocked, EverySecretCallFailsClosedAndNothingIsLost)
{
    PrivateKeyring::runInOwnServices(QStringLiteral("KeyringLockedInner.*"));
}

TEST(KeyringLockedInner, DISABLED_InAKeyringOfItsOwn)
{
    if (!PrivateKeyring::insideOwnServices())
        GTEST_SKIP() << "run by KeyringLocked.EverySecretCallFailsClosedAndNothingIsLost";
    QTemporaryDir dir;
    auto open = [&] { return std::make_unique<RezarStore>(dir.path(), false, std::nullopt, StoreServices{},
                                                          QStringList{QStringLiteral("TazuRezar")}); };

    // An unlocked keyring with a PIN and two events' album passwords and tokens.
    Secrets::setPIN(QStringLiteral("2468"));
    const QString pinRecord = Secrets::read(Secrets::adminPIN).valueOrEmpty();
    ASSERT_TRUE(OperatorPIN::verify(QStringLiteral("2468"), pinRecord));
    QList<QUuid> events;
    {
        auto store = open();
        store->newEvent(QStringLiteral("Hai"), {}, Timestamp::now(), {}, {}, {}, false);
        for (const RezarEvent &event : store->library().events)
            events.append(event.id);
        for (const QUuid &id : std::as_const(events)) {
            Library library = store->library();
            library.selectedEventID = id;
            store->setLibrary(library);
            store->setEventSetting(&EventSettings::ftpPassword, QStringLiteral("mk-") + uuidText(id));
            store->setEventSetting(&EventSettings::eventToken, QStringLiteral("tk-") + uuidText(id));
        }
        ASSERT_FALSE(store->error()) << store->error()->toStdString();
    }
    ASSERT_EQ(events.size(), 2);
    const QByteArray fileBefore = readBytes(dir.path() + QStringLiteral("/library.json"));

    PrivateKeyring::runCommand("TAZU_KEYRING_LOCK");

    // The secret calls tell "locked" apart from "absent".
    const Secrets::ReadResult locked = Secrets::read(Secrets::adminPIN);
    EXPECT_EQ(locked.status, Secrets::ReadResult::error);
    EXPECT_EQ(locked.failure, Secrets::lockedDescription());
    EXPECT_EQ(thrownMessage([] { Secrets::checkPIN(QStringLiteral("0000")); }), pinUnreadable);
    EXPECT_EQ(thrownMessage([] { Secrets::checkPIN(QStringLiteral("2468")); }), pinUnreadable);
    EXPECT_EQ(thrownMessage([] { Secrets::set(QStringLiteral("test-locked"), QStringLiteral("x")); }),
              QStringLiteral("Keychain đang khóa."));
    EXPECT_FALSE(Secrets::remove(Secrets::adminPIN));

    // The load announces the secrets it could not read and leaves them empty in memory.
    auto store = open();
    EXPECT_TRUE(store->canSave());
    EXPECT_TRUE(store->error().value_or(QString()).contains(QStringLiteral("Chưa đọc được mật khẩu album")))
        << store->error().value_or(QString()).toStdString();
    EXPECT_TRUE(store->error().value_or(QString()).contains(Secrets::lockedDescription()));
    for (const RezarEvent &event : store->library().events) {
        EXPECT_TRUE(event.settings.ftpPassword.isEmpty());
        EXPECT_TRUE(event.settings.eventToken.isEmpty());
    }
    // Saving an unrelated change keeps the unreadable items as they are.
    store->setError(std::nullopt);
    store->setEventField(&RezarEvent::location, QStringLiteral("Huế"));
    EXPECT_NE(readBytes(dir.path() + QStringLiteral("/library.json")), fileBefore);

    // Deleting an event reports the keychain items it left instead of its success text.
    store->setError(std::nullopt);
    store->setNotice(QString());
    store->deleteEvent(events[1]);
    EXPECT_TRUE(store->error().value_or(QString()).contains(QStringLiteral("Keychain")))
        << store->error().value_or(QString()).toStdString();
    EXPECT_TRUE(store->notice().isEmpty()) << store->notice().toStdString();
    store.reset();

    PrivateKeyring::runCommand("TAZU_KEYRING_UNLOCK");

    // Every item is as it was.
    const Secrets::ReadResult unlocked = Secrets::read(Secrets::adminPIN);
    EXPECT_EQ(unlocked.valueOrEmpty(), pinRecord) << unlocked.failure.toStdString();
    EXPECT_TRUE(Secrets::checkPIN(QStringLiteral("2468")));
    EXPECT_FALSE(Secrets::checkPIN(QStringLiteral("0000")));
    for (const QUuid &id : events) {
        EXPECT_EQ(Secrets::read(RezarStore::ftpPasswordAccount(id)).valueOrEmpty(), QStringLiteral("mk-") + uuidText(id));
        EXPECT_EQ(Secrets::read(RezarStore::eventTokenAccount(id)).valueOrEmpty(), QStringLiteral("tk-") + uuidText(id));
    }
    EXPECT_EQ(Secrets::read(QStringLiteral("test-locked")).status, Secrets::ReadResult::noItem);
    // The next load reads them again.
    store = open();
    EXPECT_FALSE(store->error()) << store->error().value_or(QString()).toStdString();
    EXPECT_EQ(store->library().events[0].settings.ftpPassword, QStringLiteral("mk-") + uuidText(events[0]));
}

// The lock state is asked once per load or save, and a locked collection is not asked
// for its items at all (each item call would bring up the desktop's unlock prompt).
TEST(KeyringLockedFake, OneQuestionPerLoadAndNoItemCallsWhileLocked)
{
    FakeSecretsScope fake;
    QTemporaryDir dir;
    Library library;
    library.events.append(RezarEvent(QStringLiteral("Hai")));
    library.events.append(RezarEvent(QStringLiteral("Ba")));
    writeBytes(dir.path() + QStringLiteral("/library.json"), LibraryFile::write(library));
    for (const RezarEvent &event : library.events)
        fake->items.insert(RezarStore::ftpPasswordAccount(event.id), QStringLiteral("giữ"));
    fake->locked = true;

    RezarStore store(dir.path(), false, std::nullopt, StoreServices{}, QStringList{QStringLiteral("TazuRezar")});
    EXPECT_EQ(fake->lockQueries, 1);
    EXPECT_EQ(fake->itemCalls, 0);
    EXPECT_TRUE(store.error().value_or(QString()).contains(QStringLiteral("của 3 sự kiện")))
        << store.error().value_or(QString()).toStdString();

    fake->lockQueries = 0;
    EXPECT_TRUE(store.save());
    EXPECT_LE(fake->lockQueries, 1);
    EXPECT_EQ(fake->itemCalls, 0);

    fake->lockQueries = 0;
    EXPECT_EQ(thrownMessage([] { Secrets::checkPIN(QStringLiteral("1234")); }), pinUnreadable);
    EXPECT_EQ(fake->lockQueries, 1);
    EXPECT_EQ(fake->itemCalls, 0);
    for (const RezarEvent &event : library.events)
        EXPECT_EQ(fake->items.value(RezarStore::ftpPasswordAccount(event.id)), QStringLiteral("giữ"));
}

} // namespace
