// Loading, saving, protected mode, secrets and account libraries on temporary storage
// roots. Secrets go to the real secret service unless a test injects failures.
#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QScopeGuard>
#include <QTimer>

#include "RezarCore/AtomicFile.h"

#include <cerrno>

#include <sys/stat.h>
#include <QStandardPaths>

using namespace StoreTest;

namespace {

// Compared as a whole string by the protected mode test and by the account switch test, so a
// change of wording in the store has to be made here too.
const QString protectedSaveMessage =
    QStringLiteral("Thư viện đang ở chế độ bảo vệ vì lỗi đọc dữ liệu. Hãy khôi phục bản sao lưu.");

// A token whose middle part carries `payload` (Base64 without padding, URL alphabet).
QString tokenWith(const QByteArray &payload)
{
    // The first part is fixed and takes 21 characters with its dot; a test below cuts it off with
    // mid(21), so a longer or shorter prefix would break that test. The padding is left out
    // because "=" is not part of the URL alphabet form used in such tokens.
    const QByteArray middle = payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(middle) + QStringLiteral(".c2ln");
}

// Adds nothing to the fixture; it gives the tests their suite name. The timed suite further down
// derives from it and the disk suite is an alias of it, so a member added here reaches both.
class StorePersistence : public StoreFixture {};

// A start alone writes nothing, so the default event exists in memory until the first save. That
// first save has no earlier file to keep and therefore makes no backup. The second save must turn
// the bytes of the first into the backup, which is why they are held for an exact comparison.
TEST_F(StorePersistence, FirstStartThenFirstAndSecondSave)
{
    RezarStore &s = open();
    ASSERT_EQ(s.library().events.size(), 1);
    EXPECT_EQ(s.library().events[0].name, QStringLiteral("Sự kiện đầu tiên"));
    EXPECT_TRUE(s.canSave());
    EXPECT_FALSE(s.error());
    EXPECT_FALSE(QFileInfo::exists(libraryPath()));

    ASSERT_TRUE(s.save()) << s.error().value_or(QString()).toStdString();
    const QByteArray first = readBytes(libraryPath());
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/library.backup.json")));

    // This setter saves by itself, so it is the second save of the test although save() is not
    // called again.
    s.setEventField(&RezarEvent::name, QStringLiteral("Tiệc cưới"));
    EXPECT_EQ(readBytes(root() + QStringLiteral("/library.backup.json")), first);
    const Library reread = LibraryFile::read(readBytes(libraryPath()));
    EXPECT_EQ(reread.events[0].name, QStringLiteral("Tiệc cưới"));
}

// Sorted keys and a fixed indentation give the same library the same text. The check with a line
// break and four spaces proves the indentation and also that "events" is present, which the order
// check after it needs: indexOf gives -1 for a missing key, and -1 would pass as smaller.
TEST_F(StorePersistence, WrittenFileIsSortedPrettyJsonThatLoadsAgain)
{
    RezarStore &s = open();
    s.setEventField(&RezarEvent::location, QStringLiteral("Hà Nội"));
    const QByteArray bytes = readBytes(libraryPath());
    EXPECT_TRUE(bytes.contains("\n    \"events\""));
    EXPECT_LT(bytes.indexOf("\"events\""), bytes.indexOf("\"presets\""));
    EXPECT_LT(bytes.indexOf("\"presets\""), bytes.indexOf("\"version\""));
    // Copied by value, since the next open() puts another store in place; after it the test reads
    // through the fixture's store and no longer through s.
    const QUuid id = s.currentEvent().id;
    open();
    EXPECT_EQ(store->currentEvent().id, id);
    EXPECT_EQ(store->currentEvent().location, QStringLiteral("Hà Nội"));
}

// One way to spoil a valid library document. The name doubles as the name of the generated test,
// so it has to be unique and limited to letters, digits and underscores.
struct BrokenLibrary {
    const char *name;
    std::function<void(QJsonObject &)> edit;
};

class StoreProtectedMode : public StoreFixture, public ::testing::WithParamInterface<BrokenLibrary> {};

// Each case must end the same way: a fresh library in memory, saving blocked, and the file on disk
// byte for byte as it was. The edits made afterwards go through a field setter, a direct save and
// a preset deletion, because each of these could write by its own path.
TEST_P(StoreProtectedMode, KeepsTheFileUntouchedAndRefusesEverySave)
{
    QJsonObject document = libraryObject();
    GetParam().edit(document);
    // Text that is not JSON cannot be reached by editing an object, so this one case is chosen by
    // name and gets a cut-off document. The std::string makes the comparison one of characters;
    // two const char pointers would be compared by address.
    const QByteArray bytes = GetParam().name == std::string("notJson") ? QByteArray("{\"version\": 1, ") : documentBytes(document);
    writeBytes(libraryPath(), bytes);

    RezarStore &s = open();
    EXPECT_FALSE(s.canSave());
    EXPECT_EQ(s.error().value_or(QString()),
              QStringLiteral("Không đọc được thư viện riêng. Dữ liệu vẫn được giữ tại ") + libraryPath()
                  + QStringLiteral("."));
    EXPECT_EQ(s.library().events.size(), 1);   // the fresh library in memory

    // The load has already left its own message. Clearing it proves that the next one comes from
    // the refused save.
    s.setError(std::nullopt);
    s.setEventField(&RezarEvent::name, QStringLiteral("đổi tên"));
    EXPECT_EQ(s.error().value_or(QString()), protectedSaveMessage);
    EXPECT_FALSE(s.save());
    s.deletePreset(s.library().presets.first().id);
    EXPECT_EQ(readBytes(libraryPath()), bytes);
    // A refused save has to stop before the backup step as well, otherwise the unreadable file
    // would replace the last good backup.
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/library.backup.json")));
}

// The numeric cases sit one step outside the accepted ranges: countdown 0 and 11 around 1 to 10,
// maxCopies 0 and 21 around 1 to 20. The limits themselves are covered by the acceptance test
// below, so moving a limit means changing both places.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreProtectedMode,
    ::testing::Values(
        BrokenLibrary{"version2", [](QJsonObject &d) { d[QStringLiteral("version")] = 2; }},
        BrokenLibrary{"noEvents", [](QJsonObject &d) { d[QStringLiteral("events")] = QJsonArray(); }},
        BrokenLibrary{"noPresets", [](QJsonObject &d) { d[QStringLiteral("presets")] = QJsonArray(); }},
        BrokenLibrary{"noTemplates",
                      [](QJsonObject &d) {
                          // Qt's JSON containers hand out copies. The event is taken out, changed
                          // and put back into the array, and the array back into the document;
                          // leaving out either step would keep the document valid and the case
                          // would test nothing.
                          QJsonArray events = d[QStringLiteral("events")].toArray();
                          QJsonObject e = events[0].toObject();
                          e[QStringLiteral("templates")] = QJsonArray();
                          events[0] = e;
                          d[QStringLiteral("events")] = events;
                      }},
        BrokenLibrary{"countdown0", [](QJsonObject &d) { editFirstSettings(d, [](QJsonObject &s) { s[QStringLiteral("countdown")] = 0; }); }},
        BrokenLibrary{"countdown11", [](QJsonObject &d) { editFirstSettings(d, [](QJsonObject &s) { s[QStringLiteral("countdown")] = 11; }); }},
        BrokenLibrary{"maxCopies0", [](QJsonObject &d) { editFirstSettings(d, [](QJsonObject &s) { s[QStringLiteral("maxCopies")] = 0; }); }},
        BrokenLibrary{"maxCopies21", [](QJsonObject &d) { editFirstSettings(d, [](QJsonObject &s) { s[QStringLiteral("maxCopies")] = 21; }); }},
        BrokenLibrary{"dateOnlyText",
                      [](QJsonObject &d) {
                          QJsonArray events = d[QStringLiteral("events")].toArray();
                          QJsonObject e = events[0].toObject();
                          // A day without a time is refused, while text with a time and an offset
                          // is accepted in the next test.
                          e[QStringLiteral("date")] = QStringLiteral("2024-05-01");
                          events[0] = e;
                          d[QStringLiteral("events")] = events;
                      }},
        BrokenLibrary{"wrongType", [](QJsonObject &d) { d[QStringLiteral("sessions")] = QStringLiteral("none"); }},
        BrokenLibrary{"notJson", [](QJsonObject &) {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The counterpart of the broken cases: the upper limits 10 and 20 go with a date stored as a
// number, the lower limits 1 and 1 with a date stored as text. Both forms must load without an
// error and leave saving enabled.
TEST_F(StorePersistence, AcceptsTheLimitsAndBothDateForms)
{
    for (const auto &[countdown, maxCopies, date] :
         {std::tuple{10, 20, QJsonValue(7.5e8)}, std::tuple{1, 1, QJsonValue(QStringLiteral("2024-05-01T17:00:00+07:00"))}}) {
        QJsonObject document = libraryObject();
        editFirstSettings(document, [&](QJsonObject &s) {
            s[QStringLiteral("countdown")] = countdown;
            s[QStringLiteral("maxCopies")] = maxCopies;
        });
        QJsonArray events = document[QStringLiteral("events")].toArray();
        QJsonObject e = events[0].toObject();
        e[QStringLiteral("date")] = date;
        events[0] = e;
        document[QStringLiteral("events")] = events;
        // Replaces the file of the previous pass, so the store opened next sees this pass's values
        // alone.
        writeBytes(libraryPath(), documentBytes(document));
        RezarStore &s = open();
        EXPECT_TRUE(s.canSave()) << countdown;
        EXPECT_FALSE(s.error()) << s.error().value_or(QString()).toStdString();
        EXPECT_EQ(s.currentEvent().settings.countdown, countdown);
    }
}

// A save checks the library by the rules of the load. Without that, a countdown of 0 would be
// written without complaint and the next start would go into protected mode, locking the user out
// of saving.
TEST_F(StorePersistence, SaveRefusesALibraryTheNextStartWouldReject)
{
    RezarStore &s = open();
    ASSERT_TRUE(s.save());
    const QByteArray before = readBytes(libraryPath());
    // The setter saves at once and the save is refused. The bad value stays in memory, so the
    // error and the unchanged file are the only signs of it until a valid value is set.
    s.setEventSetting(&EventSettings::countdown, qint64(0));
    EXPECT_EQ(s.error().value_or(QString()), QStringLiteral("Không lưu được dữ liệu: Cấu trúc thư viện không hợp lệ."));
    EXPECT_EQ(readBytes(libraryPath()), before);
    s.setEventSetting(&EventSettings::countdown, qint64(5));
    EXPECT_TRUE(s.save());
    open();
    EXPECT_TRUE(store->canSave());
    EXPECT_EQ(store->currentEvent().settings.countdown, 5);
}

// The limit of reading is the limit of writing: a library the next start would refuse for
// its size is never written.
TEST_F(StorePersistence, SaveRefusesALibraryTooLargeForTheNextStart)
{
    RezarStore &s = open();
    ASSERT_TRUE(s.save());
    // Room for 3000 bytes beyond the library just written: enough for at least one session, which
    // is asserted after the loop, and little enough for the loop to reach the limit after a few.
    const qint64 limit = readBytes(libraryPath()).size() + 3000;
    // The limit belongs to the whole process, not to one store. The setter returns the old value
    // and the guard puts it back even when an ASSERT leaves the test early, so that later tests do
    // not run with the small limit.
    const qint64 previous = LibraryFile::setMaximumBytes(limit);
    const auto restore = qScopeGuard([previous] { LibraryFile::setMaximumBytes(previous); });

    // Sessions up to the limit are saved, and a start reads them.
    QByteArray last;
    for (;;) {
        // The session is added to a copy and measured there first. When the copy is too large the
        // loop ends with the store still holding the last library that fits, which is also what
        // the file holds.
        Library library = s.library();
        const SessionRecord record = makeSession(s);
        library.sessions.append(record);
        // A size equal to the limit still counts as fitting; the first byte above it does not.
        if (LibraryFile::write(library).size() > limit)
            break;
        s.setLibrary(library);
        ASSERT_TRUE(s.save()) << s.error().value_or(QString()).toStdString();
        last = readBytes(libraryPath());
    }
    ASSERT_GT(s.library().sessions.size(), 0);
    const qsizetype saved = s.library().sessions.size();

    // One more is refused before anything is written: no file, no backup, no keychain.
    const QByteArray backup = readBytes(root() + QStringLiteral("/library.backup.json"));
    // The fake starts after the successful saves, so its list of writes covers the refused save
    // and what follows, with nothing left over from earlier.
    FakeSecretsScope fake;
    Library library = s.library();
    library.sessions.append(makeSession(s));
    // A changed password gives the save something to store in the keychain. That no write is
    // recorded proves the size is checked before the secrets are handled.
    library.events[0].settings.ftpPassword = QStringLiteral("chua-ghi");
    s.setLibrary(library);
    EXPECT_FALSE(s.save());
    const qint64 size = LibraryFile::write(library).size();
    EXPECT_EQ(s.error().value_or(QString()), LibraryFile::tooLargeMessage(size));
    // The library is only some thousand bytes large, far below a million, so the size in MB has to
    // begin with "0,".
    EXPECT_TRUE(s.error().value_or(QString()).startsWith(QStringLiteral("Thư viện quá lớn để lưu (0,")));
    EXPECT_EQ(readBytes(libraryPath()), last);
    EXPECT_EQ(readBytes(root() + QStringLiteral("/library.backup.json")), backup);
    EXPECT_TRUE(fake->writes.isEmpty());

    open();
    EXPECT_TRUE(store->canSave());
    EXPECT_EQ(store->library().sessions.size(), saved);

    // A finished session that does not fit says why: the library's size, not the disk.
    const QString thrown = thrownMessage([&] { store->addSession(makeSession(*store)); });
    EXPECT_EQ(thrown, QStringLiteral("Ảnh đã lưu trong thư mục lượt chụp nhưng chưa ghi được vào thư viện vì thư viện "
                                     "đã quá lớn. Hãy xuất và xóa bớt sự kiện cũ."));
    EXPECT_FALSE(thrown.contains(QStringLiteral("ổ đĩa")));
    EXPECT_EQ(readBytes(libraryPath()), last);
}

// The size is given in MB of a million bytes (as the file browser shows it), with the limit.
TEST(StoreLibrarySize, TheMessageGivesMegabytes)
{
    // Sets the default explicitly, because the limit printed in the message is the current one and
    // another test may have changed it. 70,000,000 bytes divided by 1,000,000 gives 70,0; division
    // by 1,048,576 would give 66,8 and fail. The decimal sign is a comma.
    const qint64 previous = LibraryFile::setMaximumBytes(LibraryFile::defaultMaximumBytes);
    const auto restore = qScopeGuard([previous] { LibraryFile::setMaximumBytes(previous); });
    EXPECT_EQ(LibraryFile::tooLargeMessage(70'000'000),
              QStringLiteral("Thư viện quá lớn để lưu (70,0 MB, tối đa 67,1 MB). Hãy xuất và xóa bớt sự kiện cũ."));
}

// A library starts with one event, so the appended one has index 1. The random selection matches
// neither and has to fall back to index 0 rather than count as damage. Choosing the second event
// afterwards shows that index 0 was a fallback and not a constant answer.
TEST_F(StorePersistence, SelectedEventNamingNoEventMeansTheFirst)
{
    Library library;
    library.events.append(RezarEvent(QStringLiteral("Hai")));
    library.selectedEventID = QUuid::createUuid();
    writeBytes(libraryPath(), LibraryFile::write(library));
    RezarStore &s = open();
    EXPECT_EQ(s.eventIndex(), 0);
    Library chosen = s.library();
    chosen.selectedEventID = chosen.events[1].id;
    s.setLibrary(chosen);
    EXPECT_EQ(s.eventIndex(), 1);
}

// ---- Secrets

TEST_F(StorePersistence, SecretsLiveInTheKeychainAndInNoFile)
{
    // Random values, because this test uses the real secret service: an item left by an earlier
    // run could not be equal to them, and a search through the files cannot hit them by chance.
    const QString password = QStringLiteral("mk-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString token = QStringLiteral("tk-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        RezarStore &s = open();
        s.setEventSetting(&EventSettings::ftpPassword, password);
        s.setEventSetting(&EventSettings::eventToken, token);
        // A third save is needed for the backup to be a fair witness. The first save wrote the
        // password's state, the second the token's; the third moves the second file, written while
        // both secrets were set, into the backup.
        s.setEventField(&RezarEvent::name, QStringLiteral("ba lần lưu"));
        const QUuid id = s.currentEvent().id;
        EXPECT_EQ(Secrets::read(RezarStore::ftpPasswordAccount(id)).valueOrEmpty(), password);
        EXPECT_EQ(Secrets::read(RezarStore::eventTokenAccount(id)).valueOrEmpty(), token);
    }
    // Hidden files are included so that a temporary left by a save would be searched and counted
    // too.
    QDirIterator it(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QByteArray bytes = readBytes(it.next());
        ++files;
        EXPECT_FALSE(bytes.contains(password.toUtf8())) << it.filePath().toStdString();
        EXPECT_FALSE(bytes.contains(token.toUtf8())) << it.filePath().toStdString();
    }
    // The library and its backup. The exact count also proves that the loop above looked at
    // something; with an empty folder its checks would pass without having run.
    EXPECT_EQ(files, 2);
    open();
    EXPECT_EQ(store->currentEvent().settings.ftpPassword, password);
    EXPECT_EQ(store->currentEvent().settings.eventToken, token);
}

// The secret accounts are built from the event's id. Were they built from the name, the second
// password would overwrite the first and both events would read "hai".
TEST_F(StorePersistence, TwoEventsWithOneNameKeepSeparateItems)
{
    RezarStore &s = open();
    s.newEvent(QStringLiteral("Trùng"), {}, Timestamp::now(), {}, {}, {}, false);
    s.setEventSetting(&EventSettings::ftpPassword, QStringLiteral("một"));
    s.newEvent(QStringLiteral("Trùng"), {}, Timestamp::now(), {}, {}, {}, false);
    s.setEventSetting(&EventSettings::ftpPassword, QStringLiteral("hai"));
    // Index 0 is the event of the fresh library; the two with the same name follow in the order
    // they were made.
    const auto &events = s.library().events;
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(Secrets::read(RezarStore::ftpPasswordAccount(events[1].id)).valueOrEmpty(), QStringLiteral("một"));
    EXPECT_EQ(Secrets::read(RezarStore::ftpPasswordAccount(events[2].id)).valueOrEmpty(), QStringLiteral("hai"));
}

TEST_F(StorePersistence, SecretsOfAnOlderFileLeaveBothFilesOnceInTheKeychain)
{
    // The two fields are put in by hand to imitate a file that still holds its secrets. Opening
    // the store has to do the whole move: no save is called in this test. The backup is given the
    // same text because cleaning the library alone would leave the secrets readable beside it.
    QJsonObject document = libraryObject();
    editFirstSettings(document, [](QJsonObject &s) {
        s[QStringLiteral("ftpPassword")] = QStringLiteral("cu-mat-khau");
        s[QStringLiteral("eventToken")] = QStringLiteral("cu-token");
    });
    writeBytes(libraryPath(), documentBytes(document));
    writeBytes(root() + QStringLiteral("/library.backup.json"), documentBytes(document));
    RezarStore &s = open();
    EXPECT_EQ(s.currentEvent().settings.ftpPassword, QStringLiteral("cu-mat-khau"));
    const QUuid id = s.currentEvent().id;
    EXPECT_EQ(Secrets::read(RezarStore::ftpPasswordAccount(id)).valueOrEmpty(), QStringLiteral("cu-mat-khau"));
    EXPECT_EQ(Secrets::read(RezarStore::eventTokenAccount(id)).valueOrEmpty(), QStringLiteral("cu-token"));
    for (const QString &name : {QStringLiteral("/library.json"), QStringLiteral("/library.backup.json")}) {
        const QByteArray bytes = readBytes(root() + name);
        EXPECT_FALSE(bytes.contains("cu-mat-khau")) << name.toStdString();
        EXPECT_FALSE(bytes.contains("cu-token")) << name.toStdString();
        // Removing the secrets rewrites both files, and each must still be a library that loads;
        // read() reports a bad one by throwing.
        EXPECT_NO_THROW(LibraryFile::read(bytes));
    }
}

const QString keychainRetryMessage = QStringLiteral(
    "Chưa lưu được mật khẩu vào Keychain: Không ghi được vào Keychain. Sẽ thử lại khi lưu lần sau.");

// While the keychain refuses, the file may hold the only copy of an older secret, so a save has to
// carry it along. A secret typed since then is treated differently: it stays in memory and must
// not reach the file. Both are retried by the next save.
TEST_F(StorePersistence, OlderFileKeepsItsSecretsWhileTheKeychainRefuses)
{
    FakeSecretsScope fake;
    fake->writesFail = true;
    QJsonObject document = libraryObject();
    editFirstSettings(document, [](QJsonObject &s) { s[QStringLiteral("ftpPassword")] = QStringLiteral("giu-lai"); });
    writeBytes(libraryPath(), documentBytes(document));
    RezarStore &s = open();
    // The start already tries to move the secret, so the message is there before anything is
    // edited.
    EXPECT_EQ(s.error().value_or(QString()), keychainRetryMessage);
    // The library is saved all the same, the older file's secret still in it (and no
    // secret typed since).
    s.setEventSetting(&EventSettings::eventToken, QStringLiteral("moi-go"));
    EXPECT_EQ(s.error().value_or(QString()), keychainRetryMessage);
    s.setEventField(&RezarEvent::location, QStringLiteral("Đà Lạt"));
    const QByteArray saved = readBytes(libraryPath());
    EXPECT_TRUE(saved.contains("\"ftpPassword\": \"giu-lai\"")) << saved.left(400).toStdString();
    EXPECT_FALSE(saved.contains("moi-go"));
    // The backup does without the secret even now. The library file is the one place on disk where
    // it is kept until the keychain takes it.
    EXPECT_FALSE(readBytes(root() + QStringLiteral("/library.backup.json")).contains("giu-lai"));
    EXPECT_EQ(LibraryFile::read(saved).events[0].location, QStringLiteral("Đà Lạt"));

    // Once the keychain works, both move there and the file forgets them.
    fake->writesFail = false;
    s.setError(std::nullopt);
    ASSERT_TRUE(s.save());
    // The streamed text is evaluated only when the check fails, that is when an error is present,
    // so reading through the optional is valid there.
    EXPECT_FALSE(s.error()) << s.error()->toStdString();
    const QUuid id = s.currentEvent().id;
    EXPECT_EQ(fake->items.value(RezarStore::ftpPasswordAccount(id)), QStringLiteral("giu-lai"));
    EXPECT_EQ(fake->items.value(RezarStore::eventTokenAccount(id)), QStringLiteral("moi-go"));
    EXPECT_FALSE(readBytes(libraryPath()).contains("giu-lai"));
}

// An item that cannot be read leaves the password empty in memory, which looks just like a
// password the user has cleared. The store has to tell the two apart: saving the emptiness would
// remove or overwrite a secret that is still intact.
TEST_F(StorePersistence, AnUnreadableItemIsNeverRemovedOrOverwritten)
{
    FakeSecretsScope fake;
    Library library;
    const QUuid id = library.events[0].id;
    writeBytes(libraryPath(), LibraryFile::write(library));
    fake->items.insert(RezarStore::ftpPasswordAccount(id), QStringLiteral("giữ nguyên"));
    fake->unreadable.insert(RezarStore::ftpPasswordAccount(id));
    RezarStore &s = open();
    EXPECT_TRUE(s.canSave());
    ASSERT_TRUE(s.save());
    // Saved twice, since the first save could change what the store remembers about the item and
    // the second then act on it.
    ASSERT_TRUE(s.save());
    EXPECT_FALSE(fake->removals.contains(RezarStore::ftpPasswordAccount(id)));
    EXPECT_FALSE(fake->writes.contains(RezarStore::ftpPasswordAccount(id)));
    EXPECT_EQ(fake->items.value(RezarStore::ftpPasswordAccount(id)), QStringLiteral("giữ nguyên"));
    // Unchanged values are not written again.
    fake->writes.clear();
    fake->removals.clear();
    s.setEventSetting(&EventSettings::eventToken, QStringLiteral("mới"));
    s.setEventField(&RezarEvent::name, QStringLiteral("đổi"));
    // The whole list is compared, so a repeat would show. The token change writes one item, and
    // the later change of name saves the library without writing that item again.
    EXPECT_EQ(fake->writes, QStringList{RezarStore::eventTokenAccount(id)});
    EXPECT_TRUE(fake->removals.isEmpty());
}

// A failed keychain write is reported through the error but does not make the save fail. That
// matters for adding a session, which throws when the library cannot be saved: an outage of the
// keychain must not make a finished session look lost.
TEST_F(StorePersistence, AKeychainOutageNeitherBlocksSavesNorLosesSessions)
{
    FakeSecretsScope fake;
    {
        RezarStore &s = open();
        ASSERT_TRUE(s.save());
        fake->writesFail = true;
        s.setEventSetting(&EventSettings::ftpPassword, QStringLiteral("mat-khau-album"));
        EXPECT_EQ(s.error().value_or(QString()), keychainRetryMessage);
        EXPECT_EQ(s.currentEvent().settings.ftpPassword, QStringLiteral("mat-khau-album"));   // kept in memory
        for (int i = 0; i < 3; ++i) {
            // Cleared in each round, so the message checked afterwards was set by that round's
            // save and not by an earlier one.
            s.setError(std::nullopt);
            EXPECT_NO_THROW(s.addSession(makeSession(s)));
            EXPECT_EQ(s.error().value_or(QString()), keychainRetryMessage);
        }
        EXPECT_FALSE(readBytes(libraryPath()).contains("mat-khau-album"));
    }
    // After a restart the three sessions are there; the password, never stored, is not.
    open();
    EXPECT_EQ(store->library().sessions.size(), 3);
    EXPECT_TRUE(store->currentEvent().settings.ftpPassword.isEmpty());

    // A secret typed while the keychain refuses is written by the next save that works.
    fake->writesFail = true;
    store->setEventSetting(&EventSettings::eventToken, QStringLiteral("tk-sau"));
    EXPECT_FALSE(fake->items.contains(RezarStore::eventTokenAccount(store->currentEvent().id)));
    fake->writesFail = false;
    store->setError(std::nullopt);
    // The retry does not need the secret to be edited again or save() to be called: the save made
    // for a new session writes what is still owed to the keychain.
    store->addSession(makeSession(*store));
    EXPECT_FALSE(store->error()) << store->error()->toStdString();
    EXPECT_EQ(fake->items.value(RezarStore::eventTokenAccount(store->currentEvent().id)), QStringLiteral("tk-sau"));
}

TEST_F(StorePersistence, LegacySessionTokenFileMovesIntoTheSecretStore)
{
    FakeSecretsScope fake;
    const QString accountID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString token = tokenWith("{\"id\":\"" + accountID.toUtf8() + "\"}");
    // The line break at the end belongs to the file, not to the token. The checks below compare
    // with the bare token, so it has to be trimmed before it is stored.
    writeBytes(root() + QStringLiteral("/nuvo-session"), token.toUtf8() + "\n");
    RezarStore &s = open(true);
    EXPECT_EQ(s.accountLibraryID().value_or(QString()), accountID);
    EXPECT_EQ(fake->items.value(Secrets::nuvoSession), token);
    // The file goes once the token is in the secret store. The next test covers the other order of
    // events: with the write refused the file is the only copy, so it stays and the token is still
    // read from it.
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/nuvo-session")));
    EXPECT_EQ(s.readNuvoToken(), token);
}

TEST_F(StorePersistence, LegacySessionTokenFileStaysWhenTheSecretStoreRefuses)
{
    FakeSecretsScope fake;
    fake->writesFail = true;
    writeBytes(root() + QStringLiteral("/nuvo-session"), "a.b.c");
    RezarStore &s = open();
    EXPECT_EQ(s.readNuvoToken(), QStringLiteral("a.b.c"));
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/nuvo-session")));
}

// ---- Accounts

TEST(StoreAccountID, ReadsTheIdOfTheMiddlePart)
{
    // In capitals on purpose. The result is in lower case, so one account leads to one folder name
    // however the token spells the id.
    const QString id = QStringLiteral("3F2A9C1D-1111-4222-8333-444455556666");
    EXPECT_EQ(RezarStore::accountID(tokenWith("{\"id\":\"" + id.toUtf8() + "\",\"x\":1}")), id.toLower());
    // mid(21) removes the first part and its dot and leaves the middle and the last part. With
    // "a.." in front the text splits into "a", an empty part, the middle and the last; dropping
    // the empty one gives three.
    EXPECT_EQ(RezarStore::accountID(QStringLiteral("a..") + tokenWith("{\"id\":\"" + id.toUtf8() + "\"}").mid(21)),
              id.toLower());   // empty parts are left out: still three parts
    // Each entry fails at another step: no parts, two parts, an id that is no UUID, an id that is
    // a number, JSON that is no object, a middle that is not Base64, one with a character outside
    // ASCII, and four parts. All give nullopt, not an empty id.
    for (const QString &token :
         {QString(), QStringLiteral("a.b"), tokenWith("{\"id\":\"not-a-uuid\"}"), tokenWith("{\"id\":7}"),
          tokenWith("[1]"), QStringLiteral("a.%%%.c"), QStringLiteral("a.") + QStringLiteral("é") + QStringLiteral(".c"),
          tokenWith("{\"id\":\"" + id.toUtf8() + "\"}") + QStringLiteral(".d")})
        EXPECT_EQ(RezarStore::accountID(token), std::nullopt) << token.toStdString();
}

// A token without a usable id leads to the guest folder, the same as no account, so a damaged
// token cannot create a folder with an odd name. Both bad tokens come after a good one or after
// each other, which shows that the previous account's folder is left.
TEST_F(StorePersistence, FolderOfEachAccountLibrary)
{
    FakeSecretsScope fake;
    const QString upper = QStringLiteral("3F2A9C1D-1111-4222-8333-444455556666");
    RezarStore &s = open(false, true);
    EXPECT_EQ(s.libraryFolder(), root() + QStringLiteral("/guest"));
    s.selectAccountLibrary(tokenWith("{\"id\":\"" + upper.toUtf8() + "\"}"));
    EXPECT_EQ(s.libraryFolder(), root() + QStringLiteral("/accounts/") + upper.toLower());
    s.selectAccountLibrary(QStringLiteral("x.y"));
    EXPECT_EQ(s.libraryFolder(), root() + QStringLiteral("/guest"));
    s.selectAccountLibrary(tokenWith("{\"id\":\"nope\"}"));
    EXPECT_EQ(s.libraryFolder(), root() + QStringLiteral("/guest"));

    // With account libraries turned off a valid token changes nothing and the library stays
    // directly in the root.
    RezarStore &off = open(false, false);
    off.selectAccountLibrary(tokenWith("{\"id\":\"" + upper.toUtf8() + "\"}"));
    EXPECT_EQ(off.libraryFolder(), root());
    EXPECT_EQ(off.libraryPath(), libraryPath());
}

// Selecting the current account again must not run the switch: that would save, reset the page and
// stop sharing. Each of the three leaves a trace checked here, and a second stop in the log would
// mean that the repeated call had gone through.
TEST_F(StorePersistence, SwitchingToTheSameAccountChangesNothing)
{
    FakeSecretsScope fake;
    const QString token = tokenWith("{\"id\":\"3f2a9c1d-1111-4222-8333-444455556666\"}");
    RezarStore &s = open(false, true);
    s.selectAccountLibrary(token);
    s.setPage(RezarStore::Page::frames);
    const QString path = s.libraryPath();
    s.selectAccountLibrary(token);
    EXPECT_EQ(s.page(), RezarStore::Page::frames);
    EXPECT_FALSE(QFileInfo::exists(path));   // nothing saved
    EXPECT_EQ(log.sharingStops, 1);
}

TEST_F(StorePersistence, SigningOutSavesTheAccountAndShowsTheGuestLibrary)
{
    FakeSecretsScope fake;
    RezarStore &s = open(false, true);
    s.selectAccountLibrary(tokenWith("{\"id\":\"3f2a9c1d-1111-4222-8333-444455556666\"}"));
    Library library = s.library();
    library.events[0].name = QStringLiteral("Của tài khoản");
    s.setLibrary(library);   // an in-memory change that the switch must save
    // Taken before the switch, because libraryPath() follows the selected account and would name
    // the guest's file afterwards.
    const QString accountFile = s.libraryPath();
    // The window, the open state, the page and the album list are all moved away from their
    // initial values first; otherwise the checks after the switch would pass even if nothing were
    // reset.
    s.showSlideshow();
    s.setRezarOpen(true);
    s.setPage(RezarStore::Page::album);
    s.setNuvoAlbums({RezarStore::KnownNuvoEvent{QStringLiteral("A"), QStringLiteral("a"), {}, {}, {}}});
    const QUuid generation = s.accountGeneration();

    s.selectAccountLibrary(QString());
    EXPECT_EQ(LibraryFile::read(readBytes(accountFile)).events[0].name, QStringLiteral("Của tài khoản"));
    EXPECT_EQ(s.libraryFolder(), root() + QStringLiteral("/guest"));
    // The guest has no file yet, so its library is a fresh one with the default event. The
    // account's name showing up here would mean that its library had been carried over.
    EXPECT_EQ(s.library().events[0].name, QStringLiteral("Sự kiện đầu tiên"));
    EXPECT_EQ(s.page(), RezarStore::Page::dashboard);
    EXPECT_FALSE(s.rezarOpen());
    EXPECT_FALSE(s.hasSlideshowWindow());
    EXPECT_EQ(log.slideshowClosed, 1);
    EXPECT_GE(log.sharingStops, 2);
    EXPECT_TRUE(s.nuvoAlbums().isEmpty());
    EXPECT_NE(s.accountGeneration(), generation);
}

// The switch first saves the library it leaves, which is refused here, and then loads the guest's,
// which succeeds. The successful load must not wipe the refusal. Protection belongs to the library
// that failed to load, so saving is possible again at the same time.
TEST_F(StorePersistence, ProtectedModeSaveErrorSurvivesTheAccountSwitch)
{
    FakeSecretsScope fake;
    const QString id = QStringLiteral("3f2a9c1d-1111-4222-8333-444455556666");
    writeBytes(root() + QStringLiteral("/accounts/") + id + QStringLiteral("/library.json"), "broken");
    RezarStore &s = open(false, true);
    s.selectAccountLibrary(tokenWith("{\"id\":\"" + id.toUtf8() + "\"}"));
    ASSERT_FALSE(s.canSave());
    s.setError(std::nullopt);
    s.selectAccountLibrary(QString());
    EXPECT_TRUE(s.canSave());
    EXPECT_EQ(s.error().value_or(QString()), protectedSaveMessage);
}

TEST_F(StorePersistence, RestoredStartOpensStartPageWhenTheSlugIsBlank)
{
    FakeSecretsScope fake;
    Library library;
    // Blanks, a line break and a tab: the slug counts as missing after trimming, not just when it
    // is empty.
    library.events[0].settings.slug = QStringLiteral(" \n\t");
    writeBytes(root() + QStringLiteral("/guest/library.json"), LibraryFile::write(library));
    EXPECT_EQ(open(true).page(), RezarStore::Page::start);
    // A page named on the command line wins over the start page that the blank slug would bring.
    EXPECT_EQ(open(true, std::nullopt, {QStringLiteral("x"), QStringLiteral("--page-printers")}).page(),
              RezarStore::Page::printers);
    EXPECT_EQ(open(false).page(), RezarStore::Page::dashboard);
    EXPECT_TRUE(open(false, std::nullopt, {QStringLiteral("x"), QStringLiteral("--demo")}).demo());
}

TEST(StoreRoot, DataDirOptions)
{
    // The user's data folder (Application Support on the Mac) + "TazuRezar", whatever
    // names the running program gives itself.
    const QString fallback =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/TazuRezar");
    const QString organization = QCoreApplication::organizationName();
    // Some of Qt's data locations contain the organization and application names. Setting one here
    // shows that the root does not depend on it; it is put back at once because it holds for the
    // whole process.
    QCoreApplication::setOrganizationName(QStringLiteral("net.tazu"));
    EXPECT_EQ(RezarStore::storageRootFromArguments({QStringLiteral("app")}), fallback);
    QCoreApplication::setOrganizationName(organization);
    const QString cwd = QDir::currentPath();
    struct Case {
        QStringList arguments;
        QString root;
    };
    // The option may be absent or lack its value, and both mean the default folder. Given twice,
    // the first one counts. A relative path is completed with the current folder, so the root does
    // not move if the program changes folder later.
    const Case cases[] = {
        {{QStringLiteral("app")}, fallback},
        {{QStringLiteral("app"), QStringLiteral("--data-dir")}, fallback},
        {{QStringLiteral("app"), QStringLiteral("--data-dir"), QStringLiteral("/tmp/eins"), QStringLiteral("--data-dir"),
          QStringLiteral("/tmp/zwei")},
         QStringLiteral("/tmp/eins")},
        {{QStringLiteral("app"), QStringLiteral("--data-dir"), QStringLiteral("rel/dir")}, cwd + QStringLiteral("/rel/dir")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RezarStore::storageRootFromArguments(c.arguments), c.root) << c.arguments.join(u' ').toStdString();
}

TEST(StorePage, TwelvePagesWithTitlesAndSymbols)
{
    const auto pages = RezarStore::Page::allCases();
    ASSERT_EQ(pages.size(), 12);
    EXPECT_EQ(pages.first().rawValue(), QStringLiteral("Bắt đầu"));
    EXPECT_EQ(pages.last().symbol(), QStringLiteral("lock.shield"));
    // Each title has to lead back to its page, which also means that no two pages share a title.
    for (const RezarStore::Page page : pages)
        EXPECT_EQ(RezarStore::Page::fromRawValue(page.rawValue()), page);
    EXPECT_EQ(RezarStore::Page::fromRawValue(QStringLiteral("máy in")), std::nullopt);
    EXPECT_EQ(RezarStore::Page(RezarStore::Page::colors).rawValue(), QStringLiteral("Màu & bộ lọc"));
}

// A binding reads the current event at each call and, unlike the plain field setters, does not
// save inside set(). The file is therefore compared only after savePendingChanges().
TEST_F(StorePersistence, BindingsReadAndWriteTheCurrentEvent)
{
    RezarStore &s = open();
    auto countdown = s.setting(&EventSettings::countdown);
    auto name = s.binding(&RezarEvent::name);
    int changes = 0;
    QObject::connect(&s, &RezarStore::libraryChanged, [&] { ++changes; });
    countdown.set(7);
    name.set(QStringLiteral("Mới"));
    EXPECT_EQ(countdown.get(), 7);
    EXPECT_EQ(changes, 2);
    ASSERT_TRUE(s.savePendingChanges());
    EXPECT_EQ(LibraryFile::read(readBytes(libraryPath())).events[0].name, QStringLiteral("Mới"));
    // Setting the value already there sends no signal. The echo check below rests on this rule.
    countdown.set(7);
    EXPECT_EQ(changes, 2);

    // An editor refreshed from the library that writes its value back does not loop.
    int echoes = 0;
    QObject::connect(&s, &RezarStore::libraryChanged, [&] {
        // One change gives one signal; inside it both values are written back unchanged and send
        // nothing, so the count stays at 1. If they did send, each echo would cause another, and
        // the assertion leaves the handler at the tenth instead of overflowing the stack.
        ASSERT_LT(++echoes, 10);
        countdown.set(countdown.get());
        name.set(name.get());
    });
    countdown.set(8);
    EXPECT_EQ(echoes, 1);
    ASSERT_TRUE(s.savePendingChanges());
    EXPECT_EQ(LibraryFile::read(readBytes(libraryPath())).events[0].settings.countdown, 8);
}

// ---- Coalesced editor saves

class StoreCoalescedSaves : public StorePersistence {
protected:
    Async::VirtualTime time;
    // The clock is a member of this class and the store one of the base, and C++ destroys derived
    // members first. Without the reset the store would outlive the clock that its waiting save
    // refers to.
    void TearDown() override { store.reset(); }   // before the time its saves sleep in
    RezarStore &openTimed()
    {
        RezarStore &s = open();
        // Done before the first edit, so that no save is scheduled in real time. The tests then
        // decide when time passes and do not wait themselves.
        s.setSaveTiming(time, time);
        return s;
    }
    double savedInset(int event = 0) const
    {
        // Reads the file and not the store, so an edit that is still only in memory does not count
        // as saved.
        return LibraryFile::read(readBytes(libraryPath())).events[event].settings.printInset;
    }
};

TEST_F(StoreCoalescedSaves, AnEditIsSavedAtTheNextTurnOfTheEventLoop)
{
    RezarStore &s = openTimed();
    s.setting(&EventSettings::printInset).set(3.0);
    EXPECT_TRUE(s.hasPendingSave());
    EXPECT_FALSE(QFileInfo::exists(libraryPath()));   // not inside the editor's call
    // settle() runs what is ready without letting the save interval pass; the first edit after a
    // pause needs no more than that.
    time.settle();
    EXPECT_FALSE(s.hasPendingSave());
    EXPECT_EQ(s.saveCount(), 1);
    EXPECT_EQ(savedInset(), 3);
}

// A slider dragged for two seconds at 60 changes a second: at most one save per 250 ms,
// and the last value is on disk once the drag ends.
TEST_F(StoreCoalescedSaves, ADragSavesAtMostFourTimesASecondAndAlwaysItsLastValue)
{
    RezarStore &s = openTimed();
    auto inset = s.setting(&EventSettings::printInset);
    std::vector<Async::TimePoint> saves;
    int lastCount = 0;
    // 120 steps of 16 ms make 1920 ms. One save at the start and 1920 / 250 = 7 more give about 8,
    // and the bounds of 7 and 9 leave room for the saves falling on whole steps.
    for (int step = 1; step <= 120; ++step) {
        inset.set(double(step));
        time.advance(Async::Duration(16));
        if (s.saveCount() != lastCount) {
            lastCount = s.saveCount();
            saves.push_back(time.now());
        }
    }
    EXPECT_LE(s.saveCount(), 9);   // the first at once, then one per 250 ms of 1.92 s
    EXPECT_GE(s.saveCount(), 7);
    // A save is noticed at the end of its step, up to 16 ms after it ran. If the earlier one was
    // noticed late and the later one promptly, the measured gap is shorter than the real one by as
    // much, hence the allowance.
    for (std::size_t i = 1; i < saves.size(); ++i)
        EXPECT_GE(saves[i] - saves[i - 1], RezarStore::coalescedSaveInterval - Async::Duration(16));
    // The last change may have come just after a save. One more interval must be enough to write
    // it.
    time.advance(RezarStore::coalescedSaveInterval);
    EXPECT_FALSE(s.hasPendingSave());
    EXPECT_EQ(savedInset(), 120);
    const int count = s.saveCount();
    time.advance(Async::Duration(2000));
    EXPECT_EQ(s.saveCount(), count);   // nothing more to save
}

// Three ways in which a waiting edit could be lost: another operation saving in between, the end
// of the store, and a change of library. No time passes between edit and check, so the timed save
// cannot be what wrote it.
TEST_F(StoreCoalescedSaves, PendingEditsAreSavedBeforeAnOperationTheSwitchAndTheEnd)
{
    {
        RezarStore &s = openTimed();
        ASSERT_TRUE(s.save());
        s.setting(&EventSettings::printInset).set(5.0);
        // An operation that saves takes the pending edit with it.
        s.newEvent(QStringLiteral("Hai"), {}, Timestamp::now(), {}, {}, {}, false);
        EXPECT_FALSE(s.hasPendingSave());
        EXPECT_EQ(savedInset(), 5);
    }
    {
        RezarStore &s = openTimed();
        s.setting(&EventSettings::printInset).set(6.0);   // of the new event, now the current one
        store.reset();   // the store goes with an edit pending
    }
    EXPECT_EQ(savedInset(1), 6);
    {
        FakeSecretsScope fake;
        RezarStore &s = open(false, true);   // the guest library
        s.setSaveTiming(time, time);
        s.binding(&RezarEvent::location).set(QStringLiteral("Cần Thơ"));
        // The path is kept because the edit has to land in the library it was made in, and the
        // store points to the account's file after the switch.
        const QString guestFile = s.libraryPath();
        s.selectAccountLibrary(tokenWith("{\"id\":\"3f2a9c1d-1111-4222-8333-444455556666\"}"));
        EXPECT_EQ(LibraryFile::read(readBytes(guestFile)).events[0].location, QStringLiteral("Cần Thơ"));
        EXPECT_FALSE(s.hasPendingSave());
    }
}

// The store goes while its next save waits out the interval: the edit is written at once,
// and the waiting save ends with the store, not at a later turn of an event loop that may
// never come (the end of the program).
TEST_F(StoreCoalescedSaves, AStoreThatGoesWhileASaveWaitsWritesTheEditAndEndsTheWait)
{
    RezarStore &s = openTimed();
    s.setting(&EventSettings::printInset).set(3.0);
    time.settle();
    ASSERT_EQ(s.saveCount(), 1);
    // The first edit was saved at once since nothing came before it. This one falls inside the
    // interval that save began, so it has to wait.
    s.setting(&EventSettings::printInset).set(4.0);
    time.settle();
    ASSERT_EQ(time.sleeperCount(), 1);   // the next save waits
    store.reset();
    EXPECT_EQ(time.sleeperCount(), 0);
    EXPECT_EQ(savedInset(), 4);
}

// The program's quit writes an edit whose save still waits, before anything is torn down.
TEST_F(StoreCoalescedSaves, TheQuitWritesAnEditWhoseSaveStillWaits)
{
    RezarStore &s = openTimed();
    s.setting(&EventSettings::printInset).set(3.0);
    time.settle();
    s.setting(&EventSettings::printInset).set(8.0);
    time.settle();
    ASSERT_TRUE(s.hasPendingSave());
    // The quit is queued first and taken up as soon as exec() starts. The virtual time is not
    // advanced, so the waiting save cannot come due in the loop and the edit on disk must come
    // from the quit.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_FALSE(s.hasPendingSave());
    EXPECT_EQ(savedInset(), 8);
}

// An edit whose coalesced save failed stays pending: the quit (or the switch of library)
// writes it once the disk takes writes again.
TEST_F(StoreCoalescedSaves, AnEditWhoseSaveFailedIsWrittenAtTheQuitAndTheSwitch)
{
    const auto failWrites = [] {
        // The hook is asked at each step of a file write and returns the error to imitate, with 0
        // meaning go on. Here only the writing of the contents fails, as on a full disk.
        AtomicFileFaults::set([](AtomicFileFaults::Step step) { return step == AtomicFileFaults::Step::write ? ENOSPC : 0; });
    };
    // The faults hold for the whole process, so they are cleared however the test ends.
    const auto restore = qScopeGuard([] { AtomicFileFaults::set({}); });
    struct Case {
        const char *name;
        std::function<void(RezarStore &)> retry;
    };
    const Case cases[] = {
        {"quit", [](RezarStore &s) { EXPECT_TRUE(s.savePendingChanges()); }},
        {"switch", [](RezarStore &s) {
             s.selectAccountLibrary(tokenWith("{\"id\":\"3f2a9c1d-1111-4222-8333-444455556666\"}"));
             EXPECT_EQ(s.accountLibraryID(), QStringLiteral("3f2a9c1d-1111-4222-8333-444455556666"));
         }},
    };
    for (const Case &c : cases) {
        // A folder for each case, so that the value saved by the first cannot be mistaken for the
        // work of the second. The store is reset at the end of the pass, before the folder is
        // deleted.
        QTemporaryDir caseRoot;
        // Account libraries are on only in the switch case, where selecting one has to change the
        // folder. The string_view makes this a comparison of characters and not of addresses.
        store = std::make_unique<RezarStore>(caseRoot.path(), false, std::string_view(c.name) == "switch", fakeServices(log),
                                             QStringList{QStringLiteral("TazuRezar")});
        RezarStore &s = *store;
        s.setSaveTiming(time, time);
        ASSERT_TRUE(s.save());
        const QString file = s.libraryPath();
        failWrites();
        s.setting(&EventSettings::printInset).set(7.0);
        time.advance(RezarStore::coalescedSaveInterval);   // the coalesced save runs, and fails
        ASSERT_TRUE(s.error()) << c.name;
        EXPECT_TRUE(s.hasPendingSave()) << c.name;
        // More time passes while writes are still refused. Afterwards the clock stands still, so
        // once the disk works again only the retry under test can write the edit.
        time.advance(Async::Duration(5000));
        AtomicFileFaults::set({});   // the disk takes writes again
        s.setError(std::nullopt);
        c.retry(s);
        EXPECT_FALSE(s.error()) << c.name << ": " << s.error().value_or(QString()).toStdString();
        EXPECT_EQ(LibraryFile::read(readBytes(file)).events[0].settings.printInset, 7) << c.name;
        store.reset();
    }
}

} // namespace

namespace {

// ---- A hostile disk

using StoreDisk = StorePersistence;

// A save puts new files in place of both names, so a link is replaced and what it points to is not
// written. Writing through the link would change a file outside the library without the user
// noticing.
TEST_F(StoreDisk, SavesReplaceLinksNamedLikeTheLibraryNeverTheirTargets)
{
    RezarStore &s = open();
    ASSERT_TRUE(s.save());
    const QString outside = root() + QStringLiteral("/outside");
    writeBytes(outside + QStringLiteral("/a.json"), "precious a");
    writeBytes(outside + QStringLiteral("/b.json"), "precious b");
    const QByteArray saved = readBytes(libraryPath());
    writeBytes(outside + QStringLiteral("/a.json"), saved);   // a readable library behind the link
    QFile::remove(libraryPath());
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/a.json"), libraryPath()));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/b.json"), root() + QStringLiteral("/library.backup.json")));

    s.setEventField(&RezarEvent::location, QStringLiteral("Vũng Tàu"));
    EXPECT_FALSE(s.error()) << s.error().value_or(QString()).toStdString();
    EXPECT_FALSE(QFileInfo(libraryPath()).isSymLink());
    EXPECT_FALSE(QFileInfo(root() + QStringLiteral("/library.backup.json")).isSymLink());
    EXPECT_EQ(readBytes(outside + QStringLiteral("/a.json")), saved);
    EXPECT_EQ(readBytes(outside + QStringLiteral("/b.json")), QByteArray("precious b"));
    // The backup holds the contents that were readable through the link, not a copy of the link
    // itself.
    EXPECT_EQ(readBytes(root() + QStringLiteral("/library.backup.json")), saved);
    EXPECT_EQ(LibraryFile::read(readBytes(libraryPath())).events[0].location, QStringLiteral("Vũng Tàu"));
}

TEST_F(StoreDisk, TheLoadRemovesTheStoresOwnStaleTemporaries)
{
    {
        RezarStore &s = open();
        ASSERT_TRUE(s.save());
    }
    // What counts as the store's own: a leading dot, the file's name, ".tmp-" and six characters.
    // Of the names to keep, one has eight characters at the end and the others lack the dot, so a
    // looser pattern would delete a user's file and fail here.
    const QStringList stale = {QStringLiteral(".library.json.tmp-a1B2c3"), QStringLiteral(".library.backup.json.tmp-Zz9900")};
    // Names an operator may give a copy of their own, however much they look like a temporary.
    const QStringList kept = {QStringLiteral("library.json.keep"), QStringLiteral("notes.txt"),
                              QStringLiteral(".library.json.tmp-toolong1"), QStringLiteral("library.json.backup"),
                              QStringLiteral("library.json.Ab12Cd"), QStringLiteral("library.backup.json.old123")};
    for (const QString &name : stale + kept)
        writeBytes(root() + QLatin1Char('/') + name, "{");
    open();
    EXPECT_TRUE(store->canSave());
    for (const QString &name : stale)
        EXPECT_FALSE(QFileInfo::exists(root() + QLatin1Char('/') + name)) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_TRUE(QFileInfo::exists(root() + QLatin1Char('/') + name)) << name.toStdString();
}

TEST_F(StoreDisk, AFailedSyncOrAFullDiskIsReportedWithItsCause)
{
    RezarStore &s = open();
    ASSERT_TRUE(s.save());
    const QByteArray before = readBytes(libraryPath());
    struct Case {
        AtomicFileFaults::Step step;
        int error;
        const char *cause;
    };
    // Each error has to be named in the user's language or by a recognisable word, so that a full
    // disk, an exhausted quota and a failing device can be told apart. In all three the fault
    // comes before the library is replaced, so its bytes stay the same.
    for (const Case &c : {Case{AtomicFileFaults::Step::sync, EIO, "lỗi đọc ghi"},
                          Case{AtomicFileFaults::Step::write, ENOSPC, "hết chỗ trống"},
                          Case{AtomicFileFaults::Step::write, EDQUOT, "quota"}}) {
        // The hook holds a reference to this pass's case. The guard is made inside the loop for
        // that reason: it clears the hook before the next pass.
        AtomicFileFaults::set([&](AtomicFileFaults::Step step) { return step == c.step ? c.error : 0; });
        const auto restore = qScopeGuard([] { AtomicFileFaults::set({}); });
        s.setError(std::nullopt);
        EXPECT_FALSE(s.save()) << c.cause;
        const QString message = s.error().value_or(QString());
        EXPECT_TRUE(message.startsWith(QStringLiteral("Không lưu được dữ liệu: "))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.cause))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("Unknown error"))) << message.toStdString();
        EXPECT_EQ(readBytes(libraryPath()), before);
    }
}

// The hidden names in a folder: what a write left behind.
QStringList hiddenEntries(const QString &folder)
{
    QStringList hidden;
    // QDir leaves out names with a leading dot and special files unless asked, so a listing
    // without these flags would find no temporary and the test would pass for nothing.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(QLatin1Char('.')))
            hidden.append(name);
    return hidden;
}

// A save that failed after the backup step leaves the backup and "library.json" as two
// names of one file; the next save still leaves no temporary beside them.
TEST_F(StoreDisk, ASaveAfterOneThatFailedPastTheBackupLeavesNoTemporary)
{
    // Two saves, so that a backup already exists when the failing one begins.
    RezarStore &s = open();
    ASSERT_TRUE(s.save());
    ASSERT_TRUE(s.save());
    AtomicFileFaults::set([](AtomicFileFaults::Step step) { return step == AtomicFileFaults::Step::write ? ENOSPC : 0; });
    s.setEventField(&RezarEvent::location, QStringLiteral("Đà Lạt"));
    AtomicFileFaults::set({});
    ASSERT_TRUE(s.error());
    struct stat library {}, backup {};
    ASSERT_EQ(::stat(QFile::encodeName(libraryPath()).constData(), &library), 0);
    ASSERT_EQ(::stat(QFile::encodeName(s.backupPath()).constData(), &backup), 0);
    // Equal inode numbers mean two names for one file. POSIX rename() does nothing when both names
    // already lead to the same file and leaves the source there, so a backup made by linking and
    // renaming would leave its temporary behind. The assertion makes sure the test really starts
    // from that state.
    ASSERT_EQ(library.st_ino, backup.st_ino);   // the situation of the fault

    s.setError(std::nullopt);
    ASSERT_TRUE(s.save()) << s.error().value_or(QString()).toStdString();
    EXPECT_EQ(hiddenEntries(root()), QStringList());
    EXPECT_EQ(LibraryFile::read(readBytes(libraryPath())).events[0].location, QStringLiteral("Đà Lạt"));
}

// "library.json" and "session.json" keep their permission bits through a save.
TEST_F(StoreDisk, SavedFilesKeepTheirPermissionBits)
{
    RezarStore &s = open();
    SessionRecord record = makeSession(s);
    s.addSession(record);
    const QString sessionFile = record.directory + QStringLiteral("/session.json");
    // A save replaces the file, and a new file would get default bits unless the old ones are
    // carried over. With 0444 the save must still succeed: replacing a name needs write permission
    // on the folder, not on the file.
    for (const mode_t mode : {mode_t(0600), mode_t(0444)}) {
        for (const QString &path : {libraryPath(), sessionFile})
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        s.addSession(record);   // writes "session.json" and the library again
        ASSERT_FALSE(s.error()) << s.error().value_or(QString()).toStdString();
        for (const QString &path : {libraryPath(), sessionFile}) {
            struct stat status {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
            // The mask drops the file type, which st_mode carries along with the permission bits.
            EXPECT_EQ(status.st_mode & 07777, mode) << path.toStdString() << " " << std::oct << mode;
        }
    }
}

// A folder that was not synced after the rename may lose the save: reported as failed.
TEST_F(StoreDisk, AFolderSyncThatFailedIsAFailedSave)
{
    RezarStore &s = open();
    ASSERT_TRUE(s.save());
    // This fault comes last, after the new file has its name. The save has to return false all the
    // same, since its contents may look right now and still be gone after a power failure.
    AtomicFileFaults::set([](AtomicFileFaults::Step step) { return step == AtomicFileFaults::Step::syncFolder ? EIO : 0; });
    const auto restore = qScopeGuard([] { AtomicFileFaults::set({}); });
    EXPECT_FALSE(s.save());
    const QString message = s.error().value_or(QString());
    EXPECT_TRUE(message.startsWith(QStringLiteral("Không lưu được dữ liệu: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(describeFileError(EIO))) << message.toStdString();
}

// Only a regular file is read: a FIFO named like the library would hang the start.
TEST_F(StoreDisk, ALibraryThatIsNoRegularFileIsNotRead)
{
    // Opening a FIFO for reading blocks until somebody writes to it, so the type has to be known
    // before any read. The refused save must not replace it either, which the last check confirms.
    ASSERT_EQ(::mkfifo(QFile::encodeName(libraryPath()).constData(), 0600), 0);
    RezarStore &s = open();
    EXPECT_FALSE(s.canSave());
    EXPECT_TRUE(s.error().value_or(QString()).contains(libraryPath()));
    EXPECT_FALSE(s.save());
    EXPECT_FALSE(QFileInfo(libraryPath()).isFile());
}

// The event folder is checked before the save and its session folder removed after it:
// an "Events" folder swapped for a link in between does not lead the removal elsewhere.
TEST_F(StoreDisk, ADeletionRemovesInTheFolderItCheckedWhateverItsPathBecomes)
{
    RezarStore &s = open();
    SessionRecord record = makeSession(s);
    s.addSession(record);
    const QString sessionName = uuidText(record.id);
    const QString elsewhere = root() + QStringLiteral("/elsewhere");
    // The decoy repeats the names of the event and of the session, so a removal that went by the
    // path again after the swap would find a match and delete it.
    writeBytes(elsewhere + QStringLiteral("/Events/") + uuidText(record.eventID) + QLatin1Char('/') + sessionName
                   + QStringLiteral("/precious.jpg"),
               "precious");
    const QString moved = root() + QStringLiteral("/moved-Events");
    // The hook serves as the moment between check and removal. It renames the real folder and puts
    // a link at its old path, so that the same path now leads elsewhere.
    s.services().syncLocalSharing = [&] {   // runs inside the save, after the file is written
        ASSERT_TRUE(QDir().rename(root() + QStringLiteral("/Events"), moved));
        ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/Events"), root() + QStringLiteral("/Events")));
    };
    s.setSharingServicesStarted(true);
    s.deleteSession(record);
    EXPECT_EQ(readBytes(elsewhere + QStringLiteral("/Events/") + uuidText(record.eventID) + QLatin1Char('/')
                        + sessionName + QStringLiteral("/precious.jpg")),
              QByteArray("precious"));
    // The removal still took place, in the renamed folder: it follows the folder that was checked
    // and not the name it had.
    EXPECT_FALSE(QFileInfo::exists(moved + QLatin1Char('/') + uuidText(record.eventID) + QLatin1Char('/') + sessionName));
}

// The same for the session's pictures in the photo folders: the framed print is removed in
// the folder that was checked, the file the swapped path leads to stays, and a success is
// a success.
TEST_F(StoreDisk, ADeletionRemovesThePicturesInTheFolderItChecked)
{
    RezarStore &s = open();
    SessionRecord record = makeSession(s);
    s.addSession(record);
    const QString event = uuidText(record.eventID);
    // A framed print carries the session's id alone, an unframed picture also a number such as
    // "_01". The decoys use exactly these names, since a different name would survive whatever the
    // deletion did.
    const QString framedName = QStringLiteral("/Anh_Co_Khung/Luot_") + uuidText(record.id) + QStringLiteral(".jpg");
    const QString unframedName = QStringLiteral("/Anh_Khong_Khung/Luot_") + uuidText(record.id) + QStringLiteral("_01.jpg");
    ASSERT_TRUE(QFileInfo::exists(root() + QStringLiteral("/Events/") + event + framedName));
    const QString elsewhere = root() + QStringLiteral("/elsewhere/Events");
    for (const QString &name : {framedName, unframedName})
        writeBytes(elsewhere + QLatin1Char('/') + event + name, "precious");
    const QString moved = root() + QStringLiteral("/moved-Events");
    s.services().syncLocalSharing = [&] {   // runs inside the save, after the file is written
        ASSERT_TRUE(QDir().rename(root() + QStringLiteral("/Events"), moved));
        ASSERT_TRUE(QFile::link(elsewhere, root() + QStringLiteral("/Events")));
    };
    s.setSharingServicesStarted(true);
    s.deleteSession(record);
    for (const QString &name : {framedName, unframedName}) {
        EXPECT_EQ(readBytes(elsewhere + QLatin1Char('/') + event + name), QByteArray("precious")) << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(moved + QLatin1Char('/') + event + name)) << name.toStdString();
    }
    // The swap must not turn into a complaint either: the pictures were removed where they belong,
    // so the user sees the usual notice and no error.
    EXPECT_FALSE(s.error()) << s.error().value_or(QString()).toStdString();
    EXPECT_EQ(s.notice(), QStringLiteral("Đã xóa lượt chụp."));
}

} // namespace
