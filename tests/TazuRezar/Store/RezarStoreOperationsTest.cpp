// The store's session, event and bookkeeping operations on temporary storage roots.
#include "StoreTestSupport.h"

#include "RezarCore/EventPhotoArchive.h"
#include "Store/EventExport.h"

#include "support/AwaitTask.h"
#include "support/FifoWatchdog.h"
#include "support/FullDisk.h"
#include "support/WithoutFileOverride.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>

#include <thread>

#include <sys/stat.h>

using namespace StoreTest;

namespace {

// The helpers read the store's state at the moment of the call, so a test calls open() first and
// keeps that reference. `store` and `log` come from the base fixture: resetting `store` ends the
// object behind the reference, after which a test may use saved copies and paths but not `s`.
class StoreOperations : public StoreFixture {
protected:
    // Follows the current event: after newEvent or deleteEvent moves the selection, the same call
    // gives another folder. A test that needs the folder of an event no longer selected has to
    // build the path from a saved id, as DeleteEventRules does.
    QString eventFolder(RezarStore &s) const { return root() + QStringLiteral("/Events/") + uuidText(s.currentEvent().id); }
    // Runs the event loop until the export that was started has ended and reported.
    static bool finishExport(RezarStore &s)
    {
        // False means that the export was still running when the limit ran out. Callers assert on
        // the result, since a folder read before the end may lack its lists. With no export
        // started the condition holds at once and the result is true.
        return waitUntil([&] { return !s.eventExport().running(); }, 30000);
    }
    // The one export folder made in `target`.
    static QString exportFolder(const QTemporaryDir &target)
    {
        // None or several folders give an empty string, so the caller's check that the result is
        // not empty also proves that a second exportEvent() during the first one made no second
        // folder. Files lying in `target` are not counted.
        const QStringList made = QDir(target.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return made.size() == 1 ? target.path() + QLatin1Char('/') + made[0] : QString();
    }
};

// ---- Sessions

TEST_F(StoreOperations, SessionDirectoryMakesTheEventFoldersAndIsRepeatable)
{
    RezarStore &s = open();
    const QUuid id = QUuid::createUuid();
    const QString folder = s.sessionDirectory(id);
    // The path is built a second time by hand, as root, "Events", event id, session id. Stored
    // records hold such full paths and the deletes compare them with the event's folder, so a
    // change of layout has to show up here.
    EXPECT_EQ(folder, eventFolder(s) + QLatin1Char('/') + uuidText(id));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The two photo folders are a side effect of asking for a session's folder. No picture has
    // been filed yet at this point.
    EXPECT_TRUE(QFileInfo(eventFolder(s) + QStringLiteral("/Anh_Co_Khung")).isDir());
    EXPECT_TRUE(QFileInfo(eventFolder(s) + QStringLiteral("/Anh_Khong_Khung")).isDir());
    // The second call meets folders that exist already and must neither fail nor choose another
    // path.
    EXPECT_EQ(s.sessionDirectory(id), folder);
}

// addSession is both insert and update, told apart by the record's id. An update keeps the place
// in the list and must not lose a share token that the caller's older copy of the record doesn't
// know about.
TEST_F(StoreOperations, AddSessionFilesSavesAndReplacesKeepingTheShareToken)
{
    RezarStore &s = open();
    SessionRecord record = makeSession(s);
    s.addSession(record);
    EXPECT_TRUE(QFileInfo::exists(record.directory + QStringLiteral("/session.json")));
    EXPECT_TRUE(QFileInfo::exists(eventFolder(s) + QStringLiteral("/Anh_Co_Khung/Luot_") + uuidText(record.id)
                                  + QStringLiteral(".jpg")));
    // Reads the file rather than the store's memory: this proves that addSession itself saved,
    // without a separate save().
    ASSERT_EQ(LibraryFile::read(readBytes(libraryPath())).sessions.size(), 1);

    Library library = s.library();
    // The token goes into the library's copy alone. `record` stays as it was before, like a caller
    // that holds a session while sharing adds something to the stored one.
    library.sessions[0].localShareToken = QString(64, QLatin1Char('a'));
    s.setLibrary(library);
    // A second session between the two saves makes the position checkable. If replacing meant
    // removing and appending, "Lan" would end at index 1; the test expects it at index 0 and
    // `second` at index 1.
    SessionRecord second = makeSession(s);
    s.addSession(second);
    record.guestName = QStringLiteral("Lan");
    // The record handed in has no token, so the one found afterwards can only come from what the
    // store kept.
    record.localShareToken.reset();
    s.addSession(record);
    ASSERT_EQ(s.library().sessions.size(), 2);
    EXPECT_EQ(s.library().sessions[0].guestName, QStringLiteral("Lan"));
    EXPECT_EQ(s.library().sessions[0].localShareToken, QString(64, QLatin1Char('a')));
    EXPECT_EQ(s.library().sessions[1].id, second.id);
}

TEST_F(StoreOperations, OnlyCloudSessionsAreQueuedForUpload)
{
    RezarStore &s = open();
    // `cloud` is a setting of the event, `demo` and `shared` belong to the record, and `queued` is
    // the expected result. The first row meets the three conditions, and the others break one
    // each: a demo, a session that has its link already, and an event with the cloud off.
    struct Case {
        bool cloud;
        bool demo;
        bool shared;
        bool queued;
    };
    for (const Case c : {Case{true, false, false, true}, Case{true, true, false, false}, Case{true, false, true, false},
                         Case{false, false, false, false}}) {
        // Set before addSession, because the queueing is decided while the session is added. The
        // value stays in the event for the next round, so it is written in each of them, false
        // included.
        s.setEventSetting(&EventSettings::cloudEnabled, c.cloud);
        SessionRecord record = makeSession(s);
        record.demo = c.demo;
        if (c.shared)
            record.shareURL = QStringLiteral("https://example.net/s/1");
        s.addSession(record);
        // The sessions of earlier rounds stay in the same library, so this round's session is the
        // last one, not the first.
        const SessionRecord &stored = s.library().sessions.last();
        EXPECT_EQ(stored.cloudPending.value_or(false), c.queued) << c.cloud << c.demo << c.shared;
        // The revision must appear and be absent together with the pending mark. An unset
        // cloudPending counts as not queued in the line above, so both checks hold for a session
        // that never touched the cloud.
        EXPECT_EQ(stored.cloudRevision.has_value(), c.queued);
    }
}

TEST_F(StoreOperations, AFailedFilingStillKeepsTheFinishedSession)
{
    RezarStore &s = open();
    SessionRecord record = makeSession(s);
    // The framed photo folder is a file: filing the pictures fails.
    const QString framed = eventFolder(s) + QStringLiteral("/Anh_Co_Khung");
    // The folder has to go first: a file can't be written where a directory of the same name
    // stands.
    ASSERT_TRUE(QDir(framed).removeRecursively());
    writeBytes(framed, "not a folder");
    // The failure still reaches the caller as an exception, although the session is kept. A caller
    // must therefore not take an exception from addSession as a sign that the record was dropped,
    // and adding it again replaces it by id.
    EXPECT_FALSE(thrownMessage([&] { s.addSession(record); }).isEmpty());
    ASSERT_EQ(s.library().sessions.size(), 1);
    // Memory and disk are checked apart, since a record kept in memory alone would be lost at the
    // next start.
    EXPECT_EQ(LibraryFile::read(readBytes(libraryPath())).sessions.size(), 1);
}

TEST_F(StoreOperations, ASessionFolderOutsideTheEventIsNeitherFiledNorWrittenTo)
{
    RezarStore &s = open();
    QTemporaryDir outside;
    // The picture really exists, so the refusal below is due to where it lies and not to a missing
    // file.
    writeBytes(outside.path() + QStringLiteral("/print.jpg"), "secret picture");
    SessionRecord record = makeSession(s);
    record.directory = outside.path();
    record.output = outside.path() + QStringLiteral("/print.jpg");
    // Without originals the print is the one picture that could be filed, which makes the empty
    // photo folder below a complete check.
    record.originals = {};
    EXPECT_TRUE(thrownMessage([&] { s.addSession(record); }).contains(QStringLiteral("nằm ngoài")));
    EXPECT_EQ(s.library().sessions.size(), 1);   // the record is still kept
    // Neither direction may cross the border of the event folder: no session.json is written into
    // the outside folder, and its picture is not copied into the event's photo folder.
    EXPECT_FALSE(QFileInfo::exists(outside.path() + QStringLiteral("/session.json")));
    EXPECT_TRUE(QDir(eventFolder(s) + QStringLiteral("/Anh_Co_Khung")).isEmpty());
}

TEST_F(StoreOperations, BackupCopiesTheSessionFolderOnceAndNamesIt)
{
    RezarStore &s = open();
    QTemporaryDir exportDir;
    // Blanks and a line break around the path stand for a value typed or pasted into a field. The
    // store must trim it before use, and the notice checked below shows the trimmed path.
    s.setEventSetting(&EventSettings::instantExportPath, QStringLiteral("  ") + exportDir.path() + QStringLiteral("\n"));
    // The fraction .7 tells cutting from rounding: the folder name must end in 1700000000, while
    // rounding would give 1700000001.
    SessionRecord record = makeSession(s, Timestamp::fromUnixSeconds(1700000000.7));
    record.id = QUuid(QStringLiteral("3F2A9C1D-0000-4000-8000-000000000001"));
    // makeSession gave the record a folder for its former id. After the id is replaced, the folder
    // has to be asked for again, or the record would point at a folder that isn't its own.
    const QString folder = s.sessionDirectory(record.id);
    writeBytes(folder + QStringLiteral("/print.jpg"), "P");
    record.directory = folder;
    record.output = folder + QStringLiteral("/print.jpg");
    record.originals = {};
    // The name is made of the first eight digits of the id in capitals and the whole seconds of
    // the creation time. It depends on nothing but the record, so a second backup of the same
    // session arrives at the same folder.
    EXPECT_EQ(RezarStore::backupFolderName(record), QStringLiteral("Luot_3F2A9C1D_1700000000"));
    s.addSession(record);
    // The copy goes into the event's own folder below the chosen path, not straight into it. The
    // test asks the same function that names this root instead of spelling the path out.
    const QString exportRoot = EventPhotoArchive::exportFolders(exportDir.path(), s.currentEvent()).root;
    const QString copy = exportRoot + QStringLiteral("/Luot_3F2A9C1D_1700000000");
    EXPECT_EQ(readBytes(copy + QStringLiteral("/print.jpg")), "P");
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/session.json")));
    EXPECT_EQ(s.notice(), QStringLiteral("Đã lưu lượt chụp vào thư mục local: ") + exportDir.path());
    EXPECT_FALSE(s.error());

    // The source is changed after the first backup, so a second copy would show up as "changed" in
    // the backup folder.
    writeBytes(folder + QStringLiteral("/print.jpg"), "changed");
    // Cleared so that the notice found at the end must come from the second backup: finding the
    // folder already there still counts as success and is reported.
    s.setNotice(QString());
    s.backup(record);
    EXPECT_EQ(readBytes(copy + QStringLiteral("/print.jpg")), "P");   // not overwritten
    EXPECT_FALSE(s.notice().isEmpty());
}

TEST_F(StoreOperations, WithoutExportPathNothingLeavesTheStorageRoot)
{
    RezarStore &s = open();
    // Three blanks rather than an empty string: a path that is blank after trimming counts as
    // none.
    s.setEventSetting(&EventSettings::instantExportPath, QStringLiteral("   "));
    s.setNotice(QString());
    s.addSession(makeSession(s));
    // A backup would have left its notice here, as the backup test shows. The empty notice thus
    // tells that none was made, and the missing error that this is not treated as a failure.
    EXPECT_EQ(s.notice(), QString());
    EXPECT_FALSE(s.error());
    EXPECT_EQ(s.currentStorageURL(), eventFolder(s));
}

TEST_F(StoreOperations, SessionsAreNewestFirstAndStable)
{
    RezarStore &s = open();
    EXPECT_TRUE(s.sessions().isEmpty());
    const Timestamp t{1000};
    // `a` and `b` share the time 1000 and `c` has 2000. Added in the order a, b, c, they must come
    // out as c, a, b: newest first, with equal times in the order they were added. An unstable
    // sort could swap the two equal ones.
    SessionRecord a = makeSession(s, t), b = makeSession(s, t), c = makeSession(s, Timestamp{2000});
    for (const SessionRecord &r : {a, b, c})
        s.addSession(r);
    const QList<SessionRecord> list = s.sessions();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].id, c.id);
    EXPECT_EQ(list[1].id, a.id);
    EXPECT_EQ(list[2].id, b.id);
}

TEST_F(StoreOperations, DeleteSessionRemovesFilesOnlyAfterTheSave)
{
    RezarStore &s = open();
    SessionRecord record = makeSession(s);
    s.addSession(record);
    // The record passed in is the test's own copy from before addSession, so the store has to find
    // its session by id and not by comparing whole records.
    s.deleteSession(record);
    EXPECT_TRUE(s.library().sessions.isEmpty());
    EXPECT_TRUE(LibraryFile::read(readBytes(libraryPath())).sessions.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(record.directory));
    EXPECT_FALSE(QFileInfo::exists(eventFolder(s) + QStringLiteral("/Anh_Co_Khung/Luot_") + uuidText(record.id)
                                   + QStringLiteral(".jpg")));
    EXPECT_EQ(s.notice(), QStringLiteral("Đã xóa lượt chụp."));
    s.setNotice(QString());
    // Deleting twice is a quiet no-op: neither a notice nor an error. A notice here would claim a
    // removal that did not happen.
    s.deleteSession(record);   // no longer in the library
    EXPECT_EQ(s.notice(), QString());
    EXPECT_FALSE(s.error());
}

TEST_F(StoreOperations, DeleteSessionKeepsEverythingWhenTheSaveFails)
{
    RezarStore &s = open();
    SessionRecord record = makeSession(s);
    s.addSession(record);
    // A folder where the backup must go: the save fails before "library.json" changes.
    ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/library.backup.json")));
    // The delete runs in the order photo copies, save, session folder. With the save blocked in
    // the middle, the first step has to be undone and the last one must not begin; the checks
    // below cover both sides.
    s.deleteSession(record);
    EXPECT_EQ(s.library().sessions.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(record.directory + QStringLiteral("/print.jpg")));
    // The copies in the photo folders, removed before the save, are back.
    EXPECT_EQ(readBytes(eventFolder(s) + QStringLiteral("/Anh_Co_Khung/Luot_") + uuidText(record.id)
                        + QStringLiteral(".jpg")),
              "JPEG-print");
    // The test fixes the start of the sentence and not the rest, since the rest carries the cause
    // of the failed save.
    EXPECT_TRUE(s.error().value_or(QString()).startsWith(QStringLiteral("Không lưu được dữ liệu: ")));
}

// Each removal that fails is told. A photo folder that refuses leaves the session as it was,
// in memory and on disk, so that the delete can be repeated from the album; a session folder
// that refuses is told once the session is gone from the library.
TEST_F(StoreOperations, DeleteSessionTellsWhatCouldNotBeRemoved)
{
    RezarStore &s = open();
    // Taking the write permission from a folder stops the removal of its entries while they stay
    // readable. The lambda returns nothing because ASSERT_EQ needs a void function; a failed
    // assertion leaves the lambda, not the test.
    const auto setWritable = [](const QStringList &folders, bool writable) {
        for (const QString &folder : folders)
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), writable ? 0755 : 0555), 0);
    };
    // Both rounds use one store. The first one ends with its delete repeated and carried through,
    // so the second starts with an empty library again, and the counts of one and of none hold
    // without any reset.
    for (const bool photoFoldersRefuse : {true, false}) {
        SCOPED_TRACE(photoFoldersRefuse ? "photo folders refuse" : "session folder refuses");
        const SessionRecord record = makeSession(s);
        s.addSession(record);
        const QString framed = eventFolder(s) + QStringLiteral("/Anh_Co_Khung/Luot_") + uuidText(record.id)
                               + QStringLiteral(".jpg");
        const QString unframed = eventFolder(s) + QStringLiteral("/Anh_Khong_Khung/Luot_") + uuidText(record.id)
                                 + QStringLiteral("_01.jpg");
        // The photo round locks both photo folders, so two separate removals fail. The other round
        // locks the session's own folder: its files can't be removed from it, while the photo
        // copies can.
        const QStringList refusing = photoFoldersRefuse ? QStringList{QFileInfo(framed).path(), QFileInfo(unframed).path()}
                                                        : QStringList{record.directory};
        setWritable(refusing, false);
        s.setError(std::nullopt);
        s.setNotice(QString());
        // Permission bits don't hold back a process that runs as root, so the delete goes through
        // this wrapper; otherwise the refusal under test might not occur.
        withoutFileOverride([&] { s.deleteSession(record); });
        // Restored before the checks, so that the repeated delete can succeed and the temporary
        // root can be cleared away even when a check fails.
        setWritable(refusing, true);
        const QString error = s.error().value_or(QString());
        EXPECT_EQ(s.notice(), QString());
        // Holds in both rounds for different reasons: in the first the delete stopped before it
        // reached the session folder, in the second the locked folder would not give up its files.
        EXPECT_TRUE(QFileInfo::exists(record.directory + QStringLiteral("/print.jpg")));
        if (photoFoldersRefuse) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("Chưa xóa được ảnh trong thư mục sự kiện: "))) << error.toStdString();
            // Both paths must be named, which shows that the store tries the second removal after
            // the first has failed and collects the failures into one error.
            EXPECT_TRUE(error.contains(framed) && error.contains(unframed)) << error.toStdString();
            EXPECT_EQ(s.library().sessions.size(), 1);
            EXPECT_EQ(LibraryFile::read(readBytes(libraryPath())).sessions.size(), 1);
            EXPECT_TRUE(QFileInfo::exists(framed));
            EXPECT_TRUE(QFileInfo::exists(unframed));
            // Once the folders let go, the same delete goes through.
            s.setError(std::nullopt);
            // The first attempt left the record in the library, and this is what makes a repeat
            // possible: a session that is no longer there would be passed over in silence.
            s.deleteSession(record);
            EXPECT_EQ(s.notice(), QStringLiteral("Đã xóa lượt chụp."));
            EXPECT_FALSE(s.error());
            EXPECT_FALSE(QFileInfo::exists(record.directory));
        } else {
            EXPECT_TRUE(error.contains(record.directory)) << error.toStdString();
            // By the time the session folder refuses, the library is saved without the session.
            // The folder stays behind as a leftover, so the error has to name it.
            EXPECT_TRUE(s.library().sessions.isEmpty());
            EXPECT_TRUE(LibraryFile::read(readBytes(libraryPath())).sessions.isEmpty());
        }
        // True after both rounds: in the first because of the repeated delete, in the second
        // because the photo copies go before the save and their folders were not locked.
        EXPECT_FALSE(QFileInfo::exists(framed));
        EXPECT_FALSE(QFileInfo::exists(unframed));
    }
}

TEST_F(StoreOperations, FoldersOutsideTheEventFolderAreNeverDeletedOrCopied)
{
    RezarStore &s = open();
    QTemporaryDir outside;
    writeBytes(outside.path() + QStringLiteral("/precious.txt"), "keep");
    // A stored path that leaves the event folder, and a symbolic link that points out of it.
    const QString link = eventFolder(s) + QStringLiteral("/link");
    // No session has been made yet, so the event folder may not exist, and a link can't be created
    // in a missing folder.
    QDir().mkpath(eventFolder(s));
    ASSERT_TRUE(QFile::link(outside.path(), link));
    // Three ways to leave the event folder: a plain outside path; one that starts inside it and
    // climbs three levels, from the event over "Events" and the root to the folder that holds the
    // root; and a link whose own path lies inside while its target doesn't. Comparing the
    // beginning of the text would catch just the first.
    for (const QString &directory :
         {outside.path(), eventFolder(s) + QStringLiteral("/../../../") + QFileInfo(outside.path()).fileName(), link}) {
        SessionRecord record = makeSession(s);
        Library library = s.library();
        record.directory = directory;
        // Put in through setLibrary and not addSession, which would raise an error about the
        // outside folder itself. This way the record stands in the library as if it had been
        // loaded with that path.
        library.sessions.append(record);
        s.setLibrary(library);
        s.setError(std::nullopt);
        s.deleteSession(record);
        EXPECT_TRUE(s.error().has_value()) << directory.toStdString();
        EXPECT_EQ(s.library().sessions.size(), 1);
        EXPECT_EQ(readBytes(outside.path() + QStringLiteral("/precious.txt")), "keep");

        // A library's only event can't be deleted. Without a second event the refusal below would
        // come from that rule and prove nothing about the folder.
        s.newEvent(QStringLiteral("Thứ hai"), {}, Timestamp::now(), {}, {}, {}, false);
        s.setError(std::nullopt);
        // Deleting the event would take its sessions along, so the outside path stored in one of
        // them must stop the whole deletion: both events stay.
        s.deleteEvent(record.eventID);
        EXPECT_TRUE(s.error().has_value());
        EXPECT_EQ(s.library().events.size(), 2);
        EXPECT_EQ(readBytes(outside.path() + QStringLiteral("/precious.txt")), "keep");
        library = s.library();
        library.events.removeLast();
        library.sessions.clear();
        // The selection pointed at the second event, just removed from the list. It is cleared
        // together with it, so that the next spelling starts from the first event again.
        library.selectedEventID.reset();
        s.setLibrary(library);
    }
}

TEST_F(StoreOperations, DeleteSessionNeverDeletesThroughASymlinkedPhotoFolder)
{
    RezarStore &s = open();
    SessionRecord record = makeSession(s);
    s.addSession(record);
    QTemporaryDir outside;
    const QString name = QStringLiteral("Luot_") + uuidText(record.id) + QStringLiteral(".jpg");
    // The outside file bears exactly the name of the filed copy, so a removal that went through
    // the link would hit it.
    writeBytes(outside.path() + QLatin1Char('/') + name, "someone else's");
    const QString framed = eventFolder(s) + QStringLiteral("/Anh_Co_Khung");
    ASSERT_TRUE(QDir(framed).removeRecursively());
    ASSERT_TRUE(QFile::link(outside.path(), framed));
    // Comparing the bytes shows that the library file was not changed, which a count of the
    // sessions in memory could not tell.
    const QByteArray before = readBytes(libraryPath());
    s.setNotice(QString());
    s.deleteSession(record);
    EXPECT_TRUE(s.error().has_value());
    EXPECT_EQ(s.notice(), QString());
    EXPECT_EQ(s.library().sessions.size(), 1);
    EXPECT_EQ(readBytes(libraryPath()), before);
    EXPECT_EQ(readBytes(outside.path() + QLatin1Char('/') + name), "someone else's");
    // The refusal comes early enough to leave the session's own folder whole, although that folder
    // itself is not linked anywhere.
    EXPECT_TRUE(QFileInfo::exists(record.directory + QStringLiteral("/print.jpg")));
}

TEST_F(StoreOperations, DeleteEventNeverFollowsASymlinkedEventsFolder)
{
    RezarStore &s = open();
    s.newEvent(QStringLiteral("Hai"), {}, Timestamp::now(), {}, {}, {}, false);
    const QUuid second = s.currentEvent().id;
    QTemporaryDir outside;
    // Seen through the link made below, this is the file Events, second event's id, precious.txt:
    // just the folder that deleting the event would remove.
    const QString precious = outside.path() + QLatin1Char('/') + uuidText(second) + QStringLiteral("/precious.txt");
    writeBytes(precious, "keep");
    // No session was added in this test, so "Events" hasn't been made. The link needs the name to
    // be free, and the assertion tells a change in that apart from a failing link.
    ASSERT_FALSE(QFileInfo::exists(root() + QStringLiteral("/Events")));
    ASSERT_TRUE(QFile::link(outside.path(), root() + QStringLiteral("/Events")));
    const QByteArray before = readBytes(libraryPath());
    s.setError(std::nullopt);
    s.setNotice(QString());
    s.deleteEvent(second);
    EXPECT_TRUE(s.error().has_value());
    EXPECT_EQ(s.notice(), QString());
    EXPECT_EQ(s.library().events.size(), 2);
    EXPECT_EQ(readBytes(libraryPath()), before);
    EXPECT_EQ(readBytes(precious), "keep");
}

// ---- Events

TEST(StoreSlug, Slugify)
{
    // Accents are dropped, "Đ" becomes "d", capitals become small, and the run " & " between two
    // words gives a single hyphen rather than three.
    EXPECT_EQ(RezarStore::slugify(QStringLiteral("Tiệc Cưới Đông & Tây 2026")), QStringLiteral("tiec-cuoi-dong-tay-2026"));
    // Hyphens already in the name collapse the same way as blanks, and none is left at either end.
    EXPECT_EQ(RezarStore::slugify(QStringLiteral("  Ánh--Sáng  ")), QStringLiteral("anh-sang"));
    // Nothing usable remains of this name, so the clock supplies the code: "event-" and the
    // seconds since 1970. The number starts after those six characters, and the tolerance of 5
    // covers the time between the two readings of the clock.
    const QString punctuation = RezarStore::slugify(QStringLiteral("!!! ?"));
    ASSERT_TRUE(punctuation.startsWith(QStringLiteral("event-")));
    EXPECT_NEAR(punctuation.mid(6).toLongLong(), QDateTime::currentSecsSinceEpoch(), 5);
}

TEST(StoreAlbumAddress, MasterAlbumURL)
{
    RezarEvent event(QStringLiteral("Tiệc Cưới"));
    // The blanks and the final slash must go before "/gallery/" is added, or the address would
    // hold a blank or a double slash.
    event.settings.cloudURL = QStringLiteral(" https://photos.example.org/ ");
    event.settings.slug = QString();
    event.settings.cloudAlbumURL = QString();
    EXPECT_EQ(RezarStore::masterAlbumURL(event), QStringLiteral("https://photos.example.org/gallery/tiec-cuoi"));
    // The code must stay one segment of the path: "/" turns into %2F and "?" into %3F. Left as
    // they are, they would start a new segment and a query.
    event.settings.slug = QStringLiteral("a/b?c");
    EXPECT_EQ(RezarStore::masterAlbumURL(event), QStringLiteral("https://photos.example.org/gallery/a%2Fb%3Fc"));
    // On a server of one's own, an album address that is set wins over the one built from server
    // and code.
    event.settings.cloudAlbumURL = QStringLiteral("https://elsewhere.example/x");
    EXPECT_EQ(RezarStore::masterAlbumURL(event), QStringLiteral("https://elsewhere.example/x"));
    // The other address is still set in the event, yet on the gateway it is ignored and the
    // address is built from the code.
    event.settings.cloudURL = cloudGatewayBaseURL();
    EXPECT_EQ(RezarStore::masterAlbumURL(event), RezarStore::galleryLink(QStringLiteral("a/b?c")));
    EXPECT_TRUE(RezarStore::galleryLink(QStringLiteral("a/b?c")).endsWith(QStringLiteral("/gallery/a%2Fb%3Fc")));
    EXPECT_TRUE(RezarStore::isNuvoGateway(cloudGatewayBaseURL() + QStringLiteral("/x")));
    EXPECT_FALSE(RezarStore::isNuvoGateway(QStringLiteral("not a url")));
    EXPECT_FALSE(RezarStore::isNuvoGateway(QStringLiteral("https://photos.example.org")));
}

// An event without a code whose name has no letter or digit keeps one address: its code
// comes from its id, not from the clock, and is not stored.
TEST(StoreAlbumAddress, ACodeFromTheIdWhenTheNameHasNoLetter)
{
    RezarEvent event(QStringLiteral("🎉🎉"));
    // The id is fixed so that the expected code can be written down: "event-" and its first eight
    // digits, in small letters.
    event.id = QUuid(QStringLiteral("3F2A9C1D-0000-4000-8000-000000000001"));
    // Blanks, not an empty string: a code that is blank after trimming counts as missing.
    event.settings.slug = QStringLiteral("  ");
    event.settings.cloudAlbumURL = QString();
    // The two rows take the two ways in which an album address is built, the own server and the
    // gateway. Both have to fall back to the same code.
    struct Case {
        QString server;
        QString address;
    } cases[] = {
        {QStringLiteral("https://photos.example.org/"), QStringLiteral("https://photos.example.org/gallery/event-3f2a9c1d")},
        {cloudGatewayBaseURL(), RezarStore::galleryLink(QStringLiteral("event-3f2a9c1d"))},
    };
    for (const Case &c : cases) {
        event.settings.cloudURL = c.server;
        EXPECT_EQ(RezarStore::masterAlbumURL(event), c.address) << c.server.toStdString();
    }
    EXPECT_EQ(RezarStore::albumCode(event), QStringLiteral("event-3f2a9c1d"));
    EXPECT_TRUE(event.settings.slug.trimmed().isEmpty());
    // One usable word is enough: the emoji and blanks around it vanish and the id is no longer
    // needed.
    event.name = QStringLiteral("🎉 Gala 🎉");
    EXPECT_EQ(RezarStore::albumCode(event), QStringLiteral("gala"));
    // A code that is set wins over the name and is trimmed, but not replaced by anything derived.
    event.settings.slug = QStringLiteral(" rieng ");
    EXPECT_EQ(RezarStore::albumCode(event), QStringLiteral("rieng"));
}

TEST_F(StoreOperations, OnlyWebAddressesAreOpened)
{
    RezarStore &s = open();
    RezarEvent event = s.currentEvent();
    // The server must not be the gateway. There the album address below would be ignored, and the
    // file address would never reach the check.
    event.settings.cloudURL = QStringLiteral("https://photos.example.org");
    event.settings.cloudAlbumURL = QStringLiteral("file:///etc/passwd");
    s.openMasterAlbum(event);
    // The fixture records the opened addresses instead of starting a browser. The web address that
    // follows is the counterpart: it shows that the empty list is due to the scheme and not to an
    // opener that does nothing.
    EXPECT_TRUE(log.openedURLs.isEmpty());
    event.settings.cloudAlbumURL = QStringLiteral("https://photos.example.org/gallery/x");
    s.openMasterAlbum(event);
    ASSERT_EQ(log.openedURLs.size(), 1);
    EXPECT_EQ(log.openedURLs[0].toString(), event.settings.cloudAlbumURL);
}

TEST_F(StoreOperations, NewEventRulesAndCopies)
{
    RezarStore &s = open();
    // A name that is blank after trimming makes no event at all.
    s.newEvent(QStringLiteral("  \n "), {}, Timestamp::now(), {}, {}, {}, false);
    EXPECT_EQ(s.library().events.size(), 1);

    // With a server of one's own copied into the new event, no album is looked for on the gateway,
    // and the closing notice speaks of an event made on this machine.
    s.setEventSetting(&EventSettings::cloudURL, QStringLiteral("https://photos.example.org"));
    s.setEventSetting(&EventSettings::ftpUsername, QStringLiteral("user"));
    s.setEventSetting(&EventSettings::ftpPassword, QStringLiteral("pw"));
    s.setEventSetting(&EventSettings::eventToken, QStringLiteral("tok"));
    s.setEventSetting(&EventSettings::countdown, qint64(7));
    // The name, the place and the album address carry blanks to be trimmed. The code is blank, so
    // it is derived from the name and becomes "sinh-nhat-be". The final true asks for a copy of
    // the open event's settings and templates.
    s.newEvent(QStringLiteral(" Sinh Nhật Bé "), QStringLiteral(" Đà Nẵng "), Timestamp{5}, QStringLiteral("  "),
               QStringLiteral(" https://photos.example.org/a "), {}, true);
    ASSERT_EQ(s.library().events.size(), 2);
    const RezarEvent &made = s.currentEvent();
    EXPECT_EQ(s.eventIndex(), 1);
    EXPECT_EQ(made.name, QStringLiteral("Sinh Nhật Bé"));
    EXPECT_EQ(made.location, QStringLiteral("Đà Nẵng"));
    EXPECT_EQ(made.settings.slug, QStringLiteral("sinh-nhat-be"));
    EXPECT_EQ(made.settings.countdown, 7);
    EXPECT_EQ(made.settings.cloudAlbumURL, QStringLiteral("https://photos.example.org/a"));
    // The countdown of 7 is copied, but the user name, password and token are not: they belong to
    // the former event's access and must not pass to the new one.
    EXPECT_TRUE(made.settings.ftpPassword.isEmpty());
    EXPECT_TRUE(made.settings.eventToken.isEmpty());
    EXPECT_TRUE(made.settings.ftpUsername.isEmpty());
    EXPECT_EQ(made.templates.size(), s.library().events[0].templates.size());
    EXPECT_EQ(s.notice(), QStringLiteral("Đã tạo sự kiện trên máy."));
}

TEST_F(StoreOperations, NewGatewayEventLinksAListedAlbum)
{
    FakeSecretsScope fake;
    fake->items.insert(Secrets::nuvoSession, QStringLiteral("a.b.c"));
    RezarStore &s = open();
    // The album's title differs from the new event's name, so they can meet through the code
    // alone: "Tiệc Lan" gives "tiec-lan".
    s.setNuvoAlbums({RezarStore::KnownNuvoEvent{QStringLiteral("Album Lan"), QStringLiteral("tiec-lan"),
                                                QStringLiteral("tok"), QStringLiteral("u"), QStringLiteral("p")}});
    s.newEvent(QStringLiteral("Tiệc Lan"), {}, Timestamp::now(), {}, {}, {}, false);
    EXPECT_EQ(s.notice(), QStringLiteral("Đã mở sự kiện và nối đúng album 'Album Lan'."));
    // The event takes over the album's title, token and address. The typed name "Tiệc Lan" is gone
    // afterwards, which is why the notice names the album.
    EXPECT_EQ(s.currentEvent().name, QStringLiteral("Album Lan"));
    EXPECT_EQ(s.currentEvent().settings.eventToken, QStringLiteral("tok"));
    EXPECT_TRUE(s.currentEvent().settings.cloudEnabled);
    EXPECT_EQ(s.currentEvent().settings.cloudAlbumURL, RezarStore::galleryLink(QStringLiteral("tiec-lan")));
}

TEST_F(StoreOperations, NewGatewayEventSynchronisesWhenNoAlbumMatches)
{
    FakeSecretsScope fake;
    fake->items.insert(Secrets::nuvoSession, QStringLiteral("a.b.c"));
    RezarStore &s = open();
    // Keeps the arguments of a synchronisation together with its callback. The test can then look
    // at the store while the answer is still open and decide itself when and how it comes.
    struct Call {
        QString name;
        QString slug;
        std::optional<QString> token;
        std::function<void(bool, std::optional<QString>, std::optional<QString>)> done;
    };
    QList<Call> calls;
    s.services().syncEventToNuvo = [&](const QString &name, const QString &slug, const std::optional<QString> &token,
                                       std::function<void(bool, std::optional<QString>, std::optional<QString>)> done) {
        calls.append(Call{name, slug, token, std::move(done)});
    };
    // An album is listed, but under another code, so the store has a list to search and finds no
    // match in it.
    s.setNuvoAlbums({RezarStore::KnownNuvoEvent{QStringLiteral("Khác"), QStringLiteral("khac"), {}, {}, {}}});
    // "ok" has to come first. The rounds make events of the same code in one library, and a
    // success in a later round would bring the notice for an album shared with an earlier event.
    for (const char *outcome : {"ok", "text", "silent"}) {
        s.newEvent(QStringLiteral(" Tiệc Lan "), {}, Timestamp::now(), QStringLiteral(" tiec-lan "), {}, {}, false);
        const QString connecting = QStringLiteral("Đã tạo sự kiện 'Tiệc Lan' thành công. Đang kết nối với Nuvo Cloud...");
        EXPECT_EQ(s.notice(), connecting);
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].name, QStringLiteral("Tiệc Lan"));
        EXPECT_EQ(calls[0].slug, QStringLiteral("tiec-lan"));
        // A new event has no token yet; it is passed on as missing rather than as an empty string.
        EXPECT_EQ(calls[0].token, std::nullopt);
        EXPECT_TRUE(s.currentEvent().settings.cloudEnabled);
        EXPECT_EQ(s.currentEvent().settings.cloudAlbumURL, RezarStore::galleryLink(QStringLiteral("tiec-lan")));
        // Turned into a std::string because comparing the char pointers would compare addresses
        // and not text.
        const std::string which(outcome);
        if (which == "ok") {
            calls[0].done(true, std::nullopt, QStringLiteral("https://x"));
            EXPECT_EQ(s.notice(), QStringLiteral("Đã tạo sự kiện 'Tiệc Lan' và tự động kích hoạt Album trên Nuvo Cloud!"));
        } else if (which == "text") {
            calls[0].done(false, QStringLiteral("mất mạng"), std::nullopt);
            EXPECT_EQ(s.notice(), QStringLiteral("Đã tạo sự kiện 'Tiệc Lan'. Lưu ý đồng bộ: mất mạng"));
        } else {
            // A failure without a text leaves the notice about connecting in place: the store has
            // nothing to tell and must not report success either.
            calls[0].done(false, std::nullopt, std::nullopt);
            EXPECT_EQ(s.notice(), connecting);
        }
        // Emptied so that the next round's call is at index 0 again and the count of one holds.
        calls.clear();
    }
}

// A new event whose code is already the album of another event of this library shares that
// album: it is linked as before, and the notice names the album it joins. An event of the same
// code on another server uploads elsewhere and shares nothing.
TEST_F(StoreOperations, ANewEventThatSharesAnotherEventsAlbumIsTold)
{
    FakeSecretsScope fake;
    fake->items.insert(Secrets::nuvoSession, QStringLiteral("a.b.c"));
    RezarStore &s = open();
    using Done = std::function<void(bool, std::optional<QString>, std::optional<QString>)>;
    QList<Done> pending;
    QStringList slugs;
    s.services().syncEventToNuvo = [&](const QString &, const QString &slug, const std::optional<QString> &, Done done) {
        slugs.append(slug);
        pending.append(std::move(done));
    };
    // Makes an event on the gateway and answers its synchronisation; the notice after it.
    const auto create = [&](const QString &name, std::optional<QString> failure) {
        pending.clear();
        s.newEvent(name, {}, Timestamp::now(), {}, {}, {}, false);
        EXPECT_EQ(pending.size(), 1);
        // The size is checked with EXPECT because ASSERT can't be used in a lambda that returns a
        // value. This test then keeps a missing call from being read at index 0.
        if (!pending.isEmpty())
            pending[0](!failure, failure, std::nullopt);
        return s.notice();
    };
    // This event starts on the gateway and is moved to another server by the next line. Its code
    // "gala" stays, so the last row meets an event of the same code whose album lies elsewhere.
    s.newEvent(QStringLiteral("Gala"), {}, Timestamp::now(), {}, {}, {}, false);
    s.setEventSetting(&EventSettings::cloudURL, QStringLiteral("https://photos.example.org"));

    // The first row makes the album, the second has the same code and is told that it joins it. In
    // the third the capitals differ but the code is again "dam-cuoi"; its failure text outranks
    // the word about sharing. The fourth shares nothing, since the older "Gala" is on another
    // server.
    struct Case {
        QString name;
        std::optional<QString> failure;
        QString notice;
    } cases[] = {
        {QStringLiteral("Đám cưới"), std::nullopt,
         QStringLiteral("Đã tạo sự kiện 'Đám cưới' và tự động kích hoạt Album trên Nuvo Cloud!")},
        {QStringLiteral("Đám cưới"), std::nullopt, QStringLiteral("Đã mở sự kiện và nối đúng album 'Đám cưới'.")},
        {QStringLiteral("đám CƯỚI"), QStringLiteral("mất mạng"), QStringLiteral("Đã tạo sự kiện 'đám CƯỚI'. Lưu ý đồng bộ: mất mạng")},
        {QStringLiteral("Gala"), std::nullopt, QStringLiteral("Đã tạo sự kiện 'Gala' và tự động kích hoạt Album trên Nuvo Cloud!")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(create(c.name, c.failure), c.notice) << c.name.toStdString();
    // `slugs` also holds the "gala" of the event made before the table, five entries in all, so
    // the last four belong to the rows.
    EXPECT_EQ(slugs.mid(slugs.size() - 4),
              (QStringList{QStringLiteral("dam-cuoi"), QStringLiteral("dam-cuoi"), QStringLiteral("dam-cuoi"),
                           QStringLiteral("gala")}));
    // Nothing was renamed or relinked: each event keeps its name, and the first one its code.
    const QList<RezarEvent> &events = s.library().events;
    // One event from the start, "Gala" and four from the table make six. Indexes 2 and 3 are
    // therefore the two events of the same name.
    ASSERT_EQ(events.size(), 6);
    EXPECT_EQ(events[2].name, QStringLiteral("Đám cưới"));
    EXPECT_EQ(events[3].name, QStringLiteral("Đám cưới"));
    EXPECT_EQ(events[2].settings.slug, QStringLiteral("dam-cuoi"));
    EXPECT_EQ(events[3].settings.slug, QStringLiteral("dam-cuoi"));
}

TEST_F(StoreOperations, ExportOfAnEventWithSessions)
{
    RezarStore &s = open();
    const SessionRecord older = makeSession(s, Timestamp{1000});
    const SessionRecord newer = makeSession(s, Timestamp{2000});
    s.addSession(older);
    s.addSession(newer);
    // Password and token are set to words that can be searched for, so that their absence from
    // event.json means something.
    s.setEventSetting(&EventSettings::ftpPassword, QStringLiteral("mat-khau-xuat"));
    s.setEventSetting(&EventSettings::eventToken, QStringLiteral("token-xuat"));
    QTemporaryDir target;
    log.folderAnswer = target.path();
    s.exportEvent();
    ASSERT_TRUE(finishExport(s));
    EXPECT_FALSE(s.error()) << s.error().value_or(QString()).toStdString();
    const QStringList made = QDir(target.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    // The folder's name is the prefix, eight characters of the event's id, a hyphen and the
    // seconds of the clock; the part after the prefix is read back as a number below.
    const QString prefix = QStringLiteral("TazuRezar-") + uuidText(s.currentEvent().id).left(8) + QLatin1Char('-');
    ASSERT_TRUE(made[0].startsWith(prefix));
    EXPECT_NEAR(made[0].mid(prefix.size()).toLongLong(), QDateTime::currentSecsSinceEpoch(), 5);
    const QString folder = target.path() + QLatin1Char('/') + made[0];
    for (const SessionRecord &record : {older, newer}) {
        EXPECT_EQ(readBytes(folder + QLatin1Char('/') + uuidText(record.id) + QStringLiteral("/print.jpg")), "JPEG-print");
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + uuidText(record.id) + QStringLiteral("/session.json")));
        // The export holds the pictures twice: within the session's folder and in the two photo
        // folders under the names used in the event folder.
        EXPECT_EQ(readBytes(folder + QStringLiteral("/Anh_Co_Khung/Luot_") + uuidText(record.id) + QStringLiteral(".jpg")),
                  "JPEG-print");
        EXPECT_EQ(readBytes(folder + QStringLiteral("/Anh_Khong_Khung/Luot_") + uuidText(record.id)
                            + QStringLiteral("_01.jpg")),
                  "JPEG-shot");
    }
    const QJsonArray list = QJsonDocument::fromJson(readBytes(folder + QStringLiteral("/sessions.json"))).array();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toObject()[QStringLiteral("id")].toString(), uuidText(newer.id));   // newest first
    EXPECT_EQ(list[1].toObject()[QStringLiteral("id")].toString(), uuidText(older.id));
    const QByteArray event = readBytes(folder + QStringLiteral("/event.json"));
    EXPECT_EQ(QJsonDocument::fromJson(event).object()[QStringLiteral("id")].toString(), uuidText(s.currentEvent().id));
    EXPECT_FALSE(event.contains("mat-khau-xuat"));
    EXPECT_FALSE(event.contains("token-xuat"));
    EXPECT_EQ(s.notice(), QStringLiteral("Đã xuất 2 lượt chụp."));
}

// A library always has an event. One set without any all the same leaves the store usable:
// the current event is an empty one, nothing is changed through it, and a new event (even
// one copied from the open event) makes the library whole again.
TEST_F(StoreOperations, ALibraryWithoutEventsLeavesTheStoreUsable)
{
    RezarStore &s = open();
    Library empty = s.library();
    empty.events.clear();
    s.setLibrary(empty);
    EXPECT_TRUE(s.currentEvent().id.isNull());
    EXPECT_TRUE(s.currentEvent().templates.isEmpty());
    EXPECT_TRUE(s.sessions().isEmpty());
    EXPECT_TRUE(s.enabledFrames().isEmpty());
    // Three different ways to change the current event, each of which would need an event in the
    // list to write to. They must do nothing rather than index into an empty list.
    s.editEventSetting(&EventSettings::countdown, qint64(9));
    s.setting(&EventSettings::welcome).set(QStringLiteral("Chào"));
    s.binding(&RezarEvent::name).set(QStringLiteral("Không có"));
    s.consumePaper(1);
    // With at least two presets the delete isn't refused for being the last one, so it gets as far
    // as dealing with events that used the preset.
    ASSERT_GE(s.library().presets.size(), 2);
    s.deletePreset(s.library().presets[0].id);
    EXPECT_TRUE(s.library().events.isEmpty());
    EXPECT_EQ(s.currentEvent().settings.countdown, EventSettings().countdown);
    EXPECT_TRUE(s.currentEvent().name.isEmpty());

    // Asks for a copy although no event is open. The new event must still come with templates,
    // checked below, since there are none to copy.
    s.newEvent(QStringLiteral("Mới"), {}, Timestamp::now(), {}, {}, {}, true);
    ASSERT_EQ(s.library().events.size(), 1);
    EXPECT_EQ(s.currentEvent().name, QStringLiteral("Mới"));
    EXPECT_FALSE(s.currentEvent().templates.isEmpty());
    s.setError(std::nullopt);
    EXPECT_TRUE(s.save()) << s.error().value_or(QString()).toStdString();
}

TEST_F(StoreOperations, DeleteEventRules)
{
    FakeSecretsScope fake;
    RezarStore &s = open();
    s.deleteEvent(s.currentEvent().id);
    EXPECT_EQ(s.error().value_or(QString()),
              QStringLiteral("Không thể xóa sự kiện duy nhất. Hãy tạo một sự kiện mới trước."));
    const QUuid first = s.currentEvent().id;
    s.newEvent(QStringLiteral("Hai"), {}, Timestamp::now(), {}, {}, {}, false);
    // Gives the second event a secret of its own. Its entry in the fake store must be gone once
    // the event is deleted.
    s.setEventSetting(&EventSettings::ftpPassword, QStringLiteral("pw"));
    const QUuid second = s.currentEvent().id;
    SessionRecord record = makeSession(s);
    s.addSession(record);
    // Making a third event moves the selection away from the second, so the next delete can show
    // that the selection stays where it is.
    s.newEvent(QStringLiteral("Ba"), {}, Timestamp::now(), {}, {}, {}, false);
    const QUuid third = s.currentEvent().id;

    // An unknown id changes nothing; the three events are still there.
    s.deleteEvent(QUuid::createUuid());
    EXPECT_EQ(s.library().events.size(), 3);
    s.deleteEvent(second);   // not the selected one: the selection stays
    EXPECT_EQ(s.currentEvent().id, third);
    EXPECT_TRUE(s.library().sessions.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/Events/") + uuidText(second)));
    EXPECT_FALSE(fake->items.contains(RezarStore::ftpPasswordAccount(second)));
    EXPECT_EQ(s.notice(), QStringLiteral("Đã xóa sự kiện 'Hai'."));
    s.deleteEvent(third);    // the selected one: the first remaining becomes current
    EXPECT_EQ(s.currentEvent().id, first);
    EXPECT_EQ(LibraryFile::read(readBytes(libraryPath())).events.size(), 1);
}

TEST_F(StoreOperations, ExportOfAnEventWithoutSessions)
{
    RezarStore &s = open();
    QTemporaryDir target;
    // No answer means that the folder question was dismissed: no export starts and nothing is
    // written.
    log.folderAnswer = std::nullopt;
    s.exportEvent();
    EXPECT_FALSE(s.eventExport().running());
    EXPECT_TRUE(QDir(target.path()).isEmpty());
    log.folderAnswer = target.path();
    s.exportEvent();
    ASSERT_TRUE(finishExport(s));
    const QStringList made = QDir(target.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0].startsWith(QStringLiteral("TazuRezar-") + uuidText(s.currentEvent().id).left(8) + QLatin1Char('-')));
    const QString folder = target.path() + QLatin1Char('/') + made[0];
    EXPECT_EQ(QJsonDocument::fromJson(readBytes(folder + QStringLiteral("/sessions.json"))).array(), QJsonArray());
    EXPECT_EQ(QJsonDocument::fromJson(readBytes(folder + QStringLiteral("/event.json"))).object()[QStringLiteral("name")],
              s.currentEvent().name);
    // An event without sessions is exported like any other and counts 0; it is not treated as an
    // error.
    EXPECT_EQ(s.notice(), QStringLiteral("Đã xuất 0 lượt chụp."));
    EXPECT_EQ(log.openedFolders, QStringList{folder});
}

// The export runs on its worker over the event as it was when it started: the call returns
// at once, the library may change meanwhile, and the end is told afterwards on this thread.
TEST_F(StoreOperations, ExportWorksOnTheEventAsItWasWhenItStarted)
{
    RezarStore &s = open();
    // Copied before the export because the event is renamed while it runs. The exported event.json
    // must show this earlier name.
    const QString name = s.currentEvent().name;
    const SessionRecord older = makeSession(s, Timestamp{1000});
    const SessionRecord newer = makeSession(s, Timestamp{2000});
    s.addSession(older);
    s.addSession(newer);
    s.setNotice(QString());
    QTemporaryDir target;
    log.folderAnswer = target.path();
    QList<std::pair<qsizetype, qsizetype>> progress;
    QObject::connect(&s.eventExport(), &EventExport::progressChanged,
                     [&] { progress.append({s.eventExport().done(), s.eventExport().total()}); });
    s.exportEvent();
    // The end of the export is handled on this thread, which doesn't run its event loop before
    // finishExport. The flag can therefore be checked here without racing the worker.
    EXPECT_TRUE(s.eventExport().running());
    EXPECT_EQ(s.notice(), QString()) << "told when it has ended, not inside the call";
    EXPECT_EQ(s.eventExport().total(), 2);
    s.exportEvent();   // a second export waits for the first: nothing happens
    Library changed = s.library();
    // Touches just what the worker is busy with: the event's name and its sessions. If the worker
    // read the library instead of its own copy, the name would differ and the list would be empty.
    changed.events[0].name = QStringLiteral("Đổi tên giữa chừng");
    changed.sessions.clear();
    s.setLibrary(changed);

    ASSERT_TRUE(finishExport(s));
    EXPECT_FALSE(s.error()) << s.error().value_or(QString()).toStdString();
    EXPECT_EQ(s.notice(), QStringLiteral("Đã xuất 2 lượt chụp."));
    const QString folder = exportFolder(target);
    ASSERT_FALSE(folder.isEmpty()) << "one export folder";
    EXPECT_EQ(log.openedFolders, QStringList{folder});
    EXPECT_EQ(QJsonDocument::fromJson(readBytes(folder + QStringLiteral("/event.json"))).object()[QStringLiteral("name")],
              name);
    const QJsonArray list = QJsonDocument::fromJson(readBytes(folder + QStringLiteral("/sessions.json"))).array();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toObject()[QStringLiteral("id")].toString(), uuidText(newer.id));
    for (const SessionRecord &record : {older, newer})
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + uuidText(record.id) + QStringLiteral("/print.jpg")));
    ASSERT_FALSE(progress.isEmpty());
    // The progress begins with 0 of 2, before a session is done, and ends with 2 of 2. What comes
    // between is left open, since the test has no hold on the worker's pace.
    EXPECT_EQ(progress.first(), (std::pair<qsizetype, qsizetype>{0, 2}));
    EXPECT_EQ(progress.last(), (std::pair<qsizetype, qsizetype>{2, 2}));
    EXPECT_EQ(s.eventExport().done(), 2);
}

// A failure ends the export with the failure's own sentence; what was written before it
// stays, nothing after it is written, and nothing is opened.
TEST_F(StoreOperations, AFailedExportKeepsWhatWasWrittenAndSaysWhy)
{
    RezarStore &s = open();
    const SessionRecord older = makeSession(s, Timestamp{1000});
    const SessionRecord newer = makeSession(s, Timestamp{2000});
    s.addSession(older);
    s.addSession(newer);
    // The export goes newest first, so `newer` is copied before the missing folder of `older` ends
    // the work. With the other order nothing would have been written before the failure.
    ASSERT_TRUE(QDir(older.directory).removeRecursively());
    s.setNotice(QString());
    QTemporaryDir target;
    log.folderAnswer = target.path();
    s.exportEvent();
    ASSERT_TRUE(finishExport(s));
    EXPECT_EQ(s.error().value_or(QString()),
              QStringLiteral("Không tìm thấy thư mục \"%1\".").arg(QDir::toNativeSeparators(older.directory)));
    EXPECT_EQ(s.notice(), QString());
    EXPECT_TRUE(log.openedFolders.isEmpty());
    const QString folder = exportFolder(target);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(readBytes(folder + QLatin1Char('/') + uuidText(newer.id) + QStringLiteral("/print.jpg")), "JPEG-print");
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Anh_Co_Khung/Luot_") + uuidText(newer.id) + QStringLiteral(".jpg")));
    // Both lists are written after the sessions, so a folder that lacks them can be told from a
    // finished export.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/event.json")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/sessions.json")));

    // The next export may start.
    writeBytes(older.directory + QStringLiteral("/print.jpg"), "JPEG-print");
    writeBytes(older.directory + QStringLiteral("/shot-1.jpg"), "JPEG-shot");
    s.setError(std::nullopt);
    QTemporaryDir second;
    log.folderAnswer = second.path();
    // The same store exports again into another folder: a failure must leave the export idle, not
    // running forever.
    s.exportEvent();
    ASSERT_TRUE(finishExport(s));
    EXPECT_FALSE(s.error()) << s.error().value_or(QString()).toStdString();
    EXPECT_EQ(s.notice(), QStringLiteral("Đã xuất 2 lượt chụp."));
}

// A cancelled export stops before its next session: the sessions done stay, the lists are
// not written. The store's end cancels its export so and waits for the worker: nothing is
// written or told after it.
TEST_F(StoreOperations, ACancelledExportStopsBeforeItsNextSession)
{
    RezarStore &s = open();
    QList<SessionRecord> records;
    for (int i = 0; i < 3; ++i) {
        // Prepending keeps `records` newest first, the order of s.sessions(): the times are 1002,
        // 1001, 1000. records[0] is thus the first session to be exported and records[1] the next.
        records.prepend(makeSession(s, Timestamp{1000.0 + i}));
        s.addSession(records.first());
    }
    QTemporaryDir target;
    const EventExport::Snapshot snapshot{s.root(), s.currentEvent(), s.sessions(), target.filePath(QStringLiteral("x"))};
    ASSERT_EQ(snapshot.sessions.size(), 3);
    const Async::CancellationToken cancel;
    QList<qsizetype> done;
    // Calls the worker's function directly on this thread, which makes the moment of cancelling
    // exact: the callback runs after the first session and cancels there, so the second must not
    // begin.
    EXPECT_THROW(EventExport::write(snapshot, cancel,
                                    [&](qsizetype n) {
                                        done.append(n);
                                        cancel.cancel();
                                    }),
                 Async::Cancelled);
    EXPECT_EQ(done, QList<qsizetype>{1});
    EXPECT_TRUE(QFileInfo::exists(snapshot.folder + QLatin1Char('/') + uuidText(records[0].id)));
    EXPECT_FALSE(QFileInfo::exists(snapshot.folder + QLatin1Char('/') + uuidText(records[1].id)));
    EXPECT_FALSE(QFileInfo::exists(snapshot.folder + QStringLiteral("/sessions.json")));

    // Forty more sessions give the worker enough to do that the store's end most likely meets it
    // in the middle of the work.
    for (int i = 0; i < 40; ++i)
        s.addSession(makeSession(s));
    QTemporaryDir ended;
    log.folderAnswer = ended.path();
    s.exportEvent();
    // Ends the store with the export under way. `s` refers to that object and must not be used
    // from here on.
    store.reset();
    const auto entries = [&] {
        QStringList all;
        QDirIterator it(ended.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            all.append(it.next());
        return all;
    };
    // Listed straight after the store's end and again after a pause, hidden files and subfolders
    // included. A worker still alive would add entries in between, and a report still queued would
    // be delivered by processEvents and open the folder.
    const QStringList atEnd = entries();
    QCoreApplication::processEvents();
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(entries(), atEnd) << "the worker has stopped";
    EXPECT_TRUE(log.openedFolders.isEmpty());
}

TEST_F(StoreOperations, SlideshowWindowIsMadeOnce)
{
    RezarStore &s = open();
    s.showSlideshow();
    s.showSlideshow();
    // The second call brings the existing window forward instead of making another: one made, two
    // presented.
    EXPECT_EQ(log.slideshowsMade, 1);
    EXPECT_EQ(log.slideshowPresented, 2);
}

TEST_F(StoreOperations, MasterStandeePrinting)
{
    std::optional<StoreServices::PrintPlan> answer;
    bool fail = false;
    RezarStore &s = open();
    s.services().generateEventStandee = [](const RezarEvent &, const QString &) { return QImage(12, 18, QImage::Format_RGB32); };
    s.services().printPhoto = [&](const QImage &, Paper paper, qint64 copies, const EventSettings &, const QString &,
                                  bool dialog, std::optional<qint64>, StoreServices::PrintCompletion done) {
        // The standee is a single postcard sheet and goes through the dialog, whatever the event's
        // own settings for prints are.
        EXPECT_EQ(paper, Paper::postcard);
        EXPECT_EQ(copies, 1);
        EXPECT_TRUE(dialog);
        if (fail)
            done(std::nullopt, QStringLiteral("Máy in tắt."));
        else
            done(answer, std::nullopt);
    };
    s.setEventSetting(&EventSettings::trackPaper, true);
    s.setEventSetting(&EventSettings::paperRemaining, qint64(10));
    s.setNotice(QString());
    s.printMasterStandee();
    EXPECT_EQ(s.notice(), QString());
    EXPECT_FALSE(s.error());
    // A plan means that the job was sent. Its printer is named in the notice, and the tracked
    // paper falls from 10 to 9.
    answer = StoreServices::PrintPlan{QStringLiteral("Canon"), 1, 1, 1};
    s.printMasterStandee();
    EXPECT_EQ(s.notice(), QStringLiteral("Đã gửi lệnh in standee Album tổng đến Canon."));
    EXPECT_EQ(s.paperLeft(), 9);
    fail = true;
    s.printMasterStandee();
    EXPECT_EQ(s.error().value_or(QString()), QStringLiteral("In standee thất bại: Máy in tắt."));
    // The failed job leaves the count at 9: paper is taken off for a job that was sent, not for
    // the attempt.
    EXPECT_EQ(s.paperLeft(), 9);
}

// ---- Printing and settings bookkeeping

TEST_F(StoreOperations, PaperCounting)
{
    RezarStore &s = open();
    s.setEventSetting(&EventSettings::paperRemaining, qint64(3));
    // While tracking is off there is no count to show, which differs from a count of 0; the stored
    // 3 is kept and not reduced.
    EXPECT_EQ(s.paperLeft(), std::nullopt);
    s.consumePaper(2);
    EXPECT_EQ(s.currentEvent().settings.paperRemaining, 3);
    s.setEventSetting(&EventSettings::trackPaper, true);
    // Zero and negative amounts change nothing. Subtracting -2 blindly would raise the count from
    // 3 to 5.
    for (const qint64 none : {qint64(0), qint64(-2)}) {
        s.consumePaper(none);
        EXPECT_EQ(s.paperLeft(), 3);
    }
    // Five sheets from three stop at 0 rather than going to -2, and the stopped value is what gets
    // saved.
    s.consumePaper(5);
    EXPECT_EQ(s.paperLeft(), 0);
    EXPECT_EQ(LibraryFile::read(readBytes(libraryPath())).events[0].settings.paperRemaining, 0);
}

TEST_F(StoreOperations, PaperCountingWithoutAChangeSavesNothing)
{
    RezarStore &s = open();
    s.setEventSetting(&EventSettings::trackPaper, true);
    s.setEventSetting(&EventSettings::paperRemaining, qint64(3));
    // Switched on after the two settings above, so that their saves don't enter the count.
    s.setSharingServicesStarted(true);   // every save refreshes the gallery: counts the saves
    s.consumePaper(0);
    s.consumePaper(-1);
    EXPECT_EQ(log.localSharingSyncs, 0);
    s.consumePaper(1);
    EXPECT_EQ(log.localSharingSyncs, 1);
    s.setEventSetting(&EventSettings::trackPaper, false);
    // Switching the tracking off may save by itself, so the count is taken anew before the call
    // that must not save.
    const int saves = log.localSharingSyncs;
    s.consumePaper(1);
    EXPECT_EQ(log.localSharingSyncs, saves);
    EXPECT_EQ(s.currentEvent().settings.paperRemaining, 2);
}

TEST_F(StoreOperations, NormalizePrinterPapers)
{
    RezarStore &s = open();
    ASSERT_TRUE(s.save());
    s.setSharingServicesStarted(true);   // every save refreshes the gallery: counts the saves
    // The service below calls through this variable. Each stage gives it another function and so
    // changes the answer without installing the service again.
    std::function<EventSettings(EventSettings)> reconcile = [](EventSettings e) { return e; };
    QStringList asked;
    s.services().primaryPrinter = [](const EventSettings &) { return QStringLiteral("Main"); };
    s.services().printerForPaper = [](Paper paper, const EventSettings &) {
        return paper == Paper::strip ? QStringLiteral("Strip") : QStringLiteral("Main");
    };
    s.services().reconcilePapers = [&](const EventSettings &e, const QString &primary, const QString &strip) {
        asked = {primary, strip};
        return reconcile(e);
    };
    const QString message = QStringLiteral(
        "Đã chuyển khổ giấy/tờ ghép về lựa chọn phù hợp với máy in. Khung ảnh cũ được giữ nguyên để chỉnh sửa.");

    s.setNotice(QString());
    s.normalizePrinterPapers();   // already fits
    // The store has to ask for two printers: the primary one and the one that takes strips, which
    // may be a different device.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Main"), QStringLiteral("Strip")}));
    EXPECT_EQ(log.localSharingSyncs, 0);
    EXPECT_EQ(s.notice(), QString());

    reconcile = [](EventSettings e) {
        e.pairStrips = !e.pairStrips;
        return e;
    };
    // Read before the call, since the stage flips whatever value is set and the saved file must
    // show the opposite.
    const bool pairing = !s.currentEvent().settings.pairStrips;
    s.normalizePrinterPapers();   // the pairing alone: saved without a notice
    EXPECT_EQ(log.localSharingSyncs, 1);
    EXPECT_EQ(s.notice(), QString());
    EXPECT_EQ(LibraryFile::read(readBytes(libraryPath())).events[0].settings.pairStrips, pairing);

    // Changing the default paper changes what the user sees on the next print, so this stage
    // expects the notice as well as the save.
    reconcile = [](EventSettings e) {
        e.defaultPaper = Paper::photo15x20;
        return e;
    };
    s.normalizePrinterPapers();
    EXPECT_EQ(log.localSharingSyncs, 2);
    EXPECT_EQ(s.notice(), message);
    EXPECT_EQ(LibraryFile::read(readBytes(libraryPath())).events[0].settings.defaultPaper, Paper::photo15x20);

    // The stage before left the very same sentence, so without clearing it the last check would
    // pass on its own.
    s.setNotice(QString());
    reconcile = [](EventSettings e) {
        e.pairSheet = Paper::photo15x20;
        return e;
    };
    s.normalizePrinterPapers();
    EXPECT_EQ(log.localSharingSyncs, 3);
    EXPECT_EQ(s.notice(), message);
}

TEST_F(StoreOperations, DeletingAPresetSavesOnce)
{
    RezarStore &s = open();
    ASSERT_GE(s.library().presets.size(), 2);
    // Ties the current event to the preset that is deleted below. Removing it from the list and
    // pointing the event at another one must go into one save, so that the file never names a
    // preset that is gone.
    s.setEventSetting(&EventSettings::presetID, std::optional<QUuid>(s.library().presets[0].id));
    s.setSharingServicesStarted(true);   // every save refreshes the gallery: counts the saves
    s.deletePreset(QUuid::createUuid());   // names no preset
    EXPECT_EQ(log.localSharingSyncs, 0);
    s.deletePreset(s.library().presets[0].id);   // the current event's preset
    EXPECT_EQ(log.localSharingSyncs, 1);
    // presets[0] is read after the delete, so it is the former second preset, now moved up.
    EXPECT_EQ(s.currentEvent().settings.presetID, s.library().presets[0].id);
}

TEST_F(StoreOperations, EnabledFramesAndPresets)
{
    RezarStore &s = open();
    Library library = s.library();
    auto &templates = library.events[0].templates;
    ASSERT_GE(templates.size(), 3);
    // The first template is switched off; the second stays as it was but has neither slots nor
    // canvas, so there is nothing to shoot into. Both must be left out, and the third becomes the
    // first in the list.
    templates[0].enabled = false;
    templates[1].slots.clear();
    templates[1].canvas.reset();
    const QUuid third = templates[2].id;
    // An id that names no preset: preset() must fall back to the first one instead of failing.
    library.events[0].settings.presetID = QUuid::createUuid();
    s.setLibrary(library);
    const QList<FrameTemplate> frames = s.enabledFrames();
    ASSERT_EQ(frames.size(), templates.size() - 2);
    EXPECT_EQ(frames[0].id, third);
    EXPECT_EQ(s.preset().id, library.presets[0].id);

    ASSERT_GE(library.presets.size(), 2);
    s.setEventSetting(&EventSettings::presetID, std::optional<QUuid>(library.presets[0].id));
    // Removes from the end, so the event's preset at index 0 isn't touched and exactly two remain
    // for the steps below.
    while (s.library().presets.size() > 2)
        s.deletePreset(s.library().presets.last().id);
    const QUuid kept = s.library().presets[1].id;
    // Copied before the delete, because the notice has to name a preset that is no longer in the
    // list by then.
    const QString name = s.library().presets[0].name;
    s.deletePreset(s.library().presets[0].id);
    EXPECT_EQ(s.currentEvent().settings.presetID, kept);
    EXPECT_EQ(s.notice(), QStringLiteral("Đã xóa preset '") + name + QStringLiteral("'."));
    // The last preset is refused, and the saved file still holds it.
    s.deletePreset(kept);
    EXPECT_EQ(s.error().value_or(QString()), QStringLiteral("Cần giữ lại ít nhất một preset màu."));
    EXPECT_EQ(LibraryFile::read(readBytes(libraryPath())).presets.size(), 1);
}

TEST_F(StoreOperations, PrinterQuestions)
{
    RezarStore &s = open();
    int installed = 0;
    s.services().installedPrinterCount = [&] { return installed; };
    s.services().primaryPrinter = [](const EventSettings &settings) { return settings.primaryPrinter; };
    s.services().printerForPaper = [](Paper paper, const EventSettings &settings) {
        return paper.isStrip() && !settings.stripPrinter.isEmpty() ? settings.stripPrinter : settings.primaryPrinter;
    };
    s.services().printerSupports = [](const QString &printer, Paper paper, bool, Paper) {
        return printer == QStringLiteral("Strip") || paper == Paper::postcard;
    };
    s.services().loadedPaperAllows = [](Paper, const EventSettings &, bool) { return true; };
    FrameTemplate strip = s.currentEvent().templates[0];
    strip.paper = Paper::strip;
    EXPECT_FALSE(s.hasPrinterSelection());
    // With no printer installed and none chosen there is no driver to rule a frame out, so the
    // strip counts as printable.
    EXPECT_TRUE(s.canPrintFrame(strip));
    // A strip printer alone counts as a selection, although the installed count is still 0.
    s.setEventSetting(&EventSettings::stripPrinter, QStringLiteral("Strip"));
    EXPECT_TRUE(s.hasPrinterSelection());
    s.setEventSetting(&EventSettings::stripPrinter, QString());
    // An installed printer counts as a selection even with none chosen by name. The strip now goes
    // to the primary printer, which takes postcards alone, so the frame that passed before is
    // refused.
    installed = 1;
    EXPECT_TRUE(s.hasPrinterSelection());
    EXPECT_FALSE(s.canPrintFrame(strip));   // the primary printer's driver lacks strips
}

TEST_F(StoreOperations, ImportedImageKeepsItsExtension)
{
    RezarStore &s = open();
    QTemporaryDir source;
    writeBytes(source.path() + QStringLiteral("/Anh.JPG"), "image");
    log.imageAnswer = std::nullopt;
    // A dismissed question gives no path.
    EXPECT_FALSE(awaitTask(s.importImage()));
    log.imageAnswer = source.path() + QStringLiteral("/Anh.JPG");
    const QString received = awaitTask(s.importImage()).value_or(QString());
    const QFileInfo copy(received);
    EXPECT_EQ(copy.absolutePath(), root() + QStringLiteral("/Assets"));
    // The extension keeps its capitals, while the name before it is replaced by a UUID, so two
    // pictures of the same name can't collide.
    EXPECT_EQ(copy.suffix(), QStringLiteral("JPG"));
    EXPECT_TRUE(uuidFromText(copy.completeBaseName()).has_value());
    EXPECT_EQ(readBytes(received), "image");
}

// Everything in the storage root's "Assets", hidden files included.
QStringList assetEntries(const QString &root)
{
    // QDir::System lists special files such as a FIFO, which QDir::Files would pass over. Folders
    // are not listed. Sorting by name makes two listings comparable.
    return QDir(root + QStringLiteral("/Assets")).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A FIFO or a folder chosen as a picture is refused at once, off the GUI thread, with
// nothing left in "Assets": opening a FIFO to read waits for a writer that never comes.
TEST_F(StoreOperations, AnImportTakesOnlyARegularFileAndNeverWaitsForOne)
{
    RezarStore &s = open();
    QTemporaryDir source;
    const QString fifo = source.filePath(QStringLiteral("pipe.png"));
    // Makes the FIFO and keeps watch on it: if the import did open it for reading, the watchdog
    // can tell at the end of the test.
    FifoWatchdog watchdog(fifo);
    ASSERT_TRUE(watchdog.made());
    for (const QString &chosen : {fifo, source.path()}) {
        log.imageAnswer = chosen;
        s.setError(std::nullopt);
        QCoro::Task<std::optional<QString>> importing = s.importImage();
        // Checked before any event loop runs: a task that is ready here would have done its work
        // inside the call, on the calling thread.
        EXPECT_FALSE(importing.isReady()) << "the copy runs on the store's worker";
        EXPECT_FALSE(awaitTask(std::move(importing))) << chosen.toStdString();
        EXPECT_EQ(s.error().value_or(QString()),
                  QStringLiteral("Không chép được tệp \"%1\". (không phải một tệp thông thường)").arg(chosen));
    }
    EXPECT_FALSE(watchdog.readerWasWaiting());
    EXPECT_EQ(assetEntries(root()), QStringList());
}

// A store that goes while its worker copies stops the copy at its next block and waits for
// it: no part of the copy is left, and the import ends without touching the store.
TEST_F(StoreOperations, AStoreThatGoesDuringACopyStopsItAndLeavesNoPartOfIt)
{
    QTemporaryDir source;
    const QString large = source.filePath(QStringLiteral("lon.tif"));
    QFile file(large);
    // 512 shifted by 20 is 536,870,912 bytes, enough that the copy is still under way when the
    // store goes.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(qint64(512) << 20));   // sparse: cheap to make
    file.close();
    RezarStore &s = open();
    log.imageAnswer = large;
    QCoro::Task<std::optional<QString>> importing = s.importImage();
    QElapsedTimer started;
    started.start();
    // Yields without running the event loop, so nothing of the import is handled on this thread
    // while it waits. The limit of 5000 ms keeps a worker that never starts from hanging the test.
    while (assetEntries(root()).isEmpty() && started.elapsed() < 5000)
        std::this_thread::yield();   // until the worker has begun writing its temporary copy
    ASSERT_EQ(assetEntries(root()).size(), 1);
    store.reset();
    // The task outlives the store. Its coroutine still has to end, here without a path, and must
    // not reach for the store that is gone; `s` is dead here too.
    EXPECT_FALSE(awaitTask(std::move(importing)));
    EXPECT_EQ(assetEntries(root()), QStringList());
}

// Copies named after the chosen file are made unique and never replace a file; a name that
// cannot be kept falls back to a UUID; a failed or cancelled copy leaves nothing behind.
TEST_F(StoreOperations, CopiesIntoAssetsAreNamedWithoutReplacingAndLeaveNothingOnFailure)
{
    QTemporaryDir source;
    const QString picked = source.filePath(QStringLiteral("hoa-cuoi.png"));
    writeBytes(picked, "new picture");
    // Placed in the way of the numbering: the copies become "hoa-cuoi.png", then "-2", and then
    // "-4", because "-3" is taken by a file that must keep its content.
    writeBytes(root() + QStringLiteral("/Assets/hoa-cuoi-3.png"), "kept");
    using Name = RezarStore::AssetName;
    const QString assets = root() + QStringLiteral("/Assets/");
    EXPECT_EQ(RezarStore::copyIntoAssets(root(), picked, Name::picked), assets + QStringLiteral("hoa-cuoi.png"));
    EXPECT_EQ(RezarStore::copyIntoAssets(root(), picked, Name::picked), assets + QStringLiteral("hoa-cuoi-2.png"));
    EXPECT_EQ(RezarStore::copyIntoAssets(root(), picked, Name::picked), assets + QStringLiteral("hoa-cuoi-4.png"));
    EXPECT_EQ(readBytes(assets + QStringLiteral("hoa-cuoi-3.png")), "kept");
    EXPECT_EQ(readBytes(assets + QStringLiteral("hoa-cuoi-4.png")), "new picture");

    struct Case {
        QString fileName;
        QString kept;   // the copy's name, or empty for a UUID with the extension
    };
    // The first three names are kept: accents with a blank, two dots, and no extension. The others
    // fall back to a UUID: a leading dot, a line break, a character that turns the reading
    // direction, a colon, and a name of 214 characters.
    const Case table[] = {
        {QStringLiteral("Ảnh cưới.JPG"), QStringLiteral("Ảnh cưới.JPG")},
        {QStringLiteral("hoa.cuoi.tiff"), QStringLiteral("hoa.cuoi.tiff")},
        {QStringLiteral("khong-duoi"), QStringLiteral("khong-duoi")},
        {QStringLiteral(".an.png"), {}},
        {QStringLiteral("dong\nmoi.png"), {}},
        {QStringLiteral("gnp\u202E.exe.png"), {}},   // a right-to-left override
        {QStringLiteral("a:b.png"), {}},
        {QString(210, QLatin1Char('x')) + QStringLiteral(".png"), {}},
    };
    for (const Case &c : table) {
        const QString file = source.filePath(c.fileName);
        writeBytes(file, "picture");
        const QFileInfo copy(RezarStore::copyIntoAssets(root(), file, Name::picked));
        if (c.kept.isEmpty()) {
            EXPECT_TRUE(uuidFromText(copy.completeBaseName())) << copy.fileName().toStdString();
            // Even when the name is given up, the extension survives, so the copy is still known
            // as the same kind of picture.
            EXPECT_EQ(copy.suffix(), QFileInfo(file).suffix());
        } else {
            EXPECT_EQ(copy.fileName(), c.kept);
        }
        EXPECT_EQ(readBytes(copy.filePath()), "picture");
    }
    // The other imports keep their UUID names.
    EXPECT_TRUE(uuidFromText(QFileInfo(RezarStore::copyIntoAssets(root(), picked)).completeBaseName()));

    // Taken after the copies above and compared at the end, so that a temporary file left by
    // either failure would show, hidden ones included.
    const QStringList before = assetEntries(root());
    Async::CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_THROW(RezarStore::copyIntoAssets(root(), picked, Name::picked, cancelled), Async::Cancelled);
    // The picture is made larger so that the copy has 4096 bytes to write; the failure must come
    // from the writing, as a CoreError.
    writeBytes(picked, QByteArray(4096, 'p'));
    withFullDisk([&] { EXPECT_THROW(RezarStore::copyIntoAssets(root(), picked, Name::picked), CoreError); });
    EXPECT_EQ(assetEntries(root()), before);
}

} // namespace

// A record whose folder is not its own (the event folder, a photo folder, another record's
// folder, a folder further down) deletes nothing, and the error names the folder.
TEST_F(StoreOperations, DeleteSessionOnlyDeletesTheSessionsOwnFolder)
{
    // The folder is given as a function because it depends on the store and the other record of
    // the round, neither of which exists when the table is built.
    struct Case {
        const char *name;
        std::function<QString(RezarStore &, const SessionRecord &other)> folder;
    };
    const Case cases[] = {
        {"event folder", [this](RezarStore &s, const SessionRecord &) { return eventFolder(s); }},
        {"framed photos", [this](RezarStore &s, const SessionRecord &) { return eventFolder(s) + QStringLiteral("/Anh_Co_Khung"); }},
        {"unframed photos",
         [this](RezarStore &s, const SessionRecord &) { return eventFolder(s) + QStringLiteral("/Anh_Khong_Khung"); }},
        {"another record's folder", [](RezarStore &, const SessionRecord &other) { return other.directory; }},
        {"another record's folder, spelled with a slash",
         [](RezarStore &, const SessionRecord &other) { return other.directory + QLatin1Char('/'); }},
        {"below another record's folder",
         [](RezarStore &, const SessionRecord &other) { return other.directory + QStringLiteral("/sub"); }},
    };
    for (const Case &c : cases) {
        RezarStore &s = open();
        const SessionRecord other = makeSession(s);
        s.addSession(other);
        SessionRecord odd = makeSession(s);
        QDir().rmdir(odd.directory);
        odd.directory = c.folder(s, other);
        // Makes the "sub" folder for the last row; for the others the folder is there already. The
        // refusal must not rest on the folder being absent.
        QDir().mkpath(odd.directory);
        Library library = s.library();
        // Appended directly, since addSession would file and write the record into a folder that
        // isn't its own before the delete is tried.
        library.sessions.append(odd);
        s.setLibrary(library);
        ASSERT_TRUE(s.save());
        s.setError(std::nullopt);
        s.setNotice(QString());
        // Counted right before the delete rather than written as a number, so the check doesn't
        // depend on what earlier rounds left behind.
        const qsizetype sessions = s.library().sessions.size();

        s.deleteSession(odd);
        EXPECT_TRUE(s.error().value_or(QString()).contains(QDir::toNativeSeparators(odd.directory))) << c.name;
        EXPECT_TRUE(s.notice().isEmpty()) << c.name;
        EXPECT_EQ(s.library().sessions.size(), sessions) << c.name;
        // The other session's own picture and its copy among the framed photos must both survive,
        // as several of the rows point at a folder that holds one or the other.
        EXPECT_TRUE(QFileInfo::exists(other.directory + QStringLiteral("/print.jpg"))) << c.name;
        EXPECT_TRUE(QFileInfo::exists(eventFolder(s) + QStringLiteral("/Anh_Co_Khung/Luot_") + uuidText(other.id)
                                      + QStringLiteral(".jpg")))
            << c.name;
        EXPECT_TRUE(QFileInfo(odd.directory).isDir()) << c.name;
    }
}
