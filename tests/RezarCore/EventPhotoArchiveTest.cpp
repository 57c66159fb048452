#include "RezarCore/EventPhotoArchive.h"

#include "RezarCore/ModelsLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QUuid eventID = QUuid::fromString(u"A1B2C3D4-0001-4000-8000-00000000000A");
const QUuid sessionID = QUuid::fromString(u"B0000000-0000-4000-8000-000000000002");
const QString prefix = QStringLiteral("Luot_B0000000-0000-4000-8000-000000000002");

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList names(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

RezarEvent event(const QString &name)
{
    RezarEvent e;
    e.id = eventID;
    e.name = name;
    return e;
}

class Archive : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString session;   // the session folder
    QString folders;   // root of the photo folders

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        session = temp.filePath(QStringLiteral("Events/A/") + sessionID.toString(QUuid::WithoutBraces).toUpper());
        folders = temp.filePath(QStringLiteral("Photos"));
        QDir().mkpath(session);
    }

    QString inSession(const char *name) const { return session + QLatin1Char('/') + QLatin1StringView(name); }

    SessionRecord record(CaptureMode mode, const char *output, QStringList originals) const
    {
        for (QString &o : originals)
            o = session + QLatin1Char('/') + o;
        return SessionRecord(sessionID, eventID, mode, session, inSession(output), originals, Paper::postcard,
                             std::nullopt, std::nullopt, std::nullopt);
    }

    EventPhotoFolders pair() const { return EventPhotoFolders(folders); }
};

TEST(EventPhotoFolders, LocalFolderNames)
{
    const EventPhotoFolders f = EventPhotoArchive::localFolders(QStringLiteral("/data"), eventID);
    EXPECT_EQ(f.root, QStringLiteral("/data/Events/A1B2C3D4-0001-4000-8000-00000000000A"));
    EXPECT_EQ(f.framed(), QStringLiteral("/data/Events/A1B2C3D4-0001-4000-8000-00000000000A/Anh_Co_Khung"));
    EXPECT_EQ(f.unframed(), QStringLiteral("/data/Events/A1B2C3D4-0001-4000-8000-00000000000A/Anh_Khong_Khung"));
    EXPECT_FALSE(QFileInfo::exists(f.root));
}

TEST(EventPhotoFolders, CleanedEventNames)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Tiệc: A/B"), QStringLiteral("Tiệc- A-B")},
        {QStringLiteral("   "), QStringLiteral("Su_kien")},
        {QString(), QStringLiteral("Su_kien")},
        {QStringLiteral("Hai\ndòng"), QStringLiteral("Hai dòng")},
        {QStringLiteral("\tTiệc cưới \r\n"), QStringLiteral("Tiệc cưới")},
        {QStringLiteral("a?b*c\"d<e>f|g\\h"), QStringLiteral("a-b-c-d-e-f-g-h")},
        {QString(100, QLatin1Char('x')), QString(80, QLatin1Char('x'))},
        {QStringLiteral("/"), QStringLiteral("-")},
    };
    for (const auto &[name, cleaned] : cases)
        EXPECT_EQ(EventPhotoArchive::cleanedEventName(name), cleaned) << name.toStdString();
    // Cut by user-perceived characters: a decomposed letter stays whole.
    QString decomposed;
    for (int i = 0; i < 90; ++i)
        decomposed += QStringLiteral("e\u0301");
    EXPECT_EQ(EventPhotoArchive::cleanedEventName(decomposed), decomposed.left(160));
}

// The export folder is "<cleaned name>_<event UUID>", and FAT and exFAT take names of at
// most 255 UTF-16 code units. Long characters (emoji sequences, letters with several marks)
// make 80 characters longer than that; the name is then cut further, by whole characters.
TEST(EventPhotoFolders, CleanedEventNamesFitAFatFolderNameWithTheirUuid)
{
    const QString family = QStringLiteral("👨‍👩‍👧");          // one character, 8 code units
    const QString stacked = QStringLiteral("a\u0323\u0302\u0301"); // one character, 4 code units
    for (const QString &character : {family, stacked}) {
        QString name;
        for (int i = 0; i < 100; ++i)
            name += character;
        const QString cleaned = EventPhotoArchive::cleanedEventName(name);
        const QString folder = cleaned + QStringLiteral("_A1B2C3D4-0001-4000-8000-00000000000A");
        EXPECT_LE(folder.size(), 255) << character.toStdString();
        // Whole characters only, as many as fit.
        EXPECT_TRUE(name.startsWith(cleaned));
        EXPECT_EQ(cleaned.size() % character.size(), 0);
        EXPECT_GT(folder.size() + character.size(), 255) << character.toStdString();
    }
    // Names whose 80 characters fit keep them all.
    EXPECT_EQ(EventPhotoArchive::cleanedEventName(QString(90, QLatin1Char('x'))).size(), 80);
    QString vietnamese;
    for (int i = 0; i < 90; ++i)
        vietnamese += QStringLiteral("ệ");
    EXPECT_EQ(EventPhotoArchive::cleanedEventName(vietnamese), vietnamese.left(80));
    // One character that alone is longer than the room leaves nothing: the default name.
    EXPECT_EQ(EventPhotoArchive::cleanedEventName(QStringLiteral("a") + QString(300, QChar(0x0301))),
              QStringLiteral("Su_kien"));
}

TEST_F(Archive, ExportFolderIsFoundByUuidOrNamedAfterTheEvent)
{
    const QString base = temp.filePath(QStringLiteral("usb"));
    const QString uuid = QStringLiteral("_A1B2C3D4-0001-4000-8000-00000000000A");
    // Missing base: the new name, nothing created.
    EXPECT_EQ(EventPhotoArchive::exportFolders(base, event(QStringLiteral("Tiệc: A/B"))).root,
              base + QStringLiteral("/Tiệc- A-B") + uuid);
    EXPECT_FALSE(QFileInfo::exists(base));

    QDir().mkpath(base + QStringLiteral("/Zeta") + uuid);
    writeFile(base + QStringLiteral("/Alpha") + uuid, "a file, not a folder");
    QDir().mkpath(base + QStringLiteral("/Other_B1B2C3D4-0001-4000-8000-00000000000A"));
    EXPECT_EQ(EventPhotoArchive::exportFolders(base, event(QStringLiteral("Tên mới"))).root,
              base + QStringLiteral("/Zeta") + uuid);
    QDir().mkpath(base + QStringLiteral("/Beta") + uuid);
    EXPECT_EQ(EventPhotoArchive::exportFolders(base, event(QStringLiteral("Tên mới"))).root,
              base + QStringLiteral("/Beta") + uuid);
}

TEST_F(Archive, PhotoSessionIsFiledFromPrintJpg)
{
    writeFile(inSession("print.jpg"), "print");
    writeFile(inSession("other.jpg"), "other");
    writeFile(inSession("IMG_1.JPEG"), "one");
    writeFile(inSession("IMG_2"), "two");
    const SessionRecord r = record(CaptureMode::photo, "other.jpg", {QStringLiteral("IMG_1.JPEG"), QStringLiteral("IMG_2")});
    EventPhotoArchive::write(r, pair());
    EXPECT_EQ(names(pair().framed()), QStringList{prefix + QStringLiteral(".jpg")});
    EXPECT_EQ(readFile(pair().framed() + QLatin1Char('/') + prefix + QStringLiteral(".jpg")), "print");
    EXPECT_EQ(names(pair().unframed()),
              (QStringList{prefix + QStringLiteral("_01.jpeg"), prefix + QStringLiteral("_02.jpg")}));
    EXPECT_EQ(readFile(pair().unframed() + QLatin1Char('/') + prefix + QStringLiteral("_02.jpg")), "two");

    // Unframed photos take the place of the originals; filing again replaces the copies.
    writeFile(inSession("print.jpg"), "print again");
    writeFile(inSession("photo-01.jpg"), "processed");
    SessionRecord processed = r;
    processed.unframedPhotos = QStringList{inSession("photo-01.jpg")};
    EventPhotoArchive::write(processed, pair());
    EXPECT_EQ(readFile(pair().framed() + QLatin1Char('/') + prefix + QStringLiteral(".jpg")), "print again");
    EXPECT_EQ(readFile(pair().unframed() + QLatin1Char('/') + prefix + QStringLiteral("_01.jpg")), "processed");
}

TEST_F(Archive, OnlyJpegOutputsGiveAFramedCopy)
{
    writeFile(inSession("animation.png"), "png");
    writeFile(inSession("original-01.jpg"), "o");
    EventPhotoArchive::write(record(CaptureMode::gif, "animation.png", {QStringLiteral("original-01.jpg")}), pair());
    EXPECT_TRUE(names(pair().framed()).isEmpty());
    EXPECT_EQ(names(pair().unframed()).size(), 1);
    writeFile(inSession("result.JPEG"), "jpeg");
    EventPhotoArchive::write(record(CaptureMode::photo, "result.JPEG", {}), pair());
    EXPECT_EQ(readFile(pair().framed() + QLatin1Char('/') + prefix + QStringLiteral(".jpg")), "jpeg");
}

TEST_F(Archive, MotionSessionsCreateTheFoldersAndCopyNothing)
{
    writeFile(inSession("video.mov"), "movie");
    writeFile(inSession("print.jpg"), "print");
    for (CaptureMode mode : {CaptureMode::video, CaptureMode::guestbook}) {
        QDir(folders).removeRecursively();
        EventPhotoArchive::write(record(mode, "video.mov", {}), pair());
        EXPECT_TRUE(QFileInfo(pair().framed()).isDir());
        EXPECT_TRUE(QFileInfo(pair().unframed()).isDir());
        EXPECT_TRUE(names(pair().framed()).isEmpty());
    }
}

TEST_F(Archive, SourceThatIsTheTargetIsNoError)
{
    const QString target = pair().unframed() + QLatin1Char('/') + prefix + QStringLiteral("_01.jpg");
    writeFile(target, "already there");
    SessionRecord r = record(CaptureMode::photo, "missing.png", {});
    r.unframedPhotos = QStringList{target};
    EXPECT_NO_THROW(EventPhotoArchive::write(r, pair()));
    EXPECT_EQ(readFile(target), "already there");
}

TEST_F(Archive, FailuresStopAtTheFirstMissingPicture)
{
    writeFile(inSession("print.jpg"), "print");
    writeFile(inSession("original-01.jpg"), "one");
    const SessionRecord r = record(CaptureMode::photo, "print.jpg",
                                   {QStringLiteral("original-01.jpg"), QStringLiteral("original-02.jpg"),
                                    QStringLiteral("original-01.jpg")});
    try {
        EventPhotoArchive::write(r, pair());
        FAIL() << "a missing original must fail";
    } catch (const CoreError &e) {
        EXPECT_TRUE(e.errorDescription().contains(QStringLiteral("original-02.jpg")));
    }
    EXPECT_EQ(names(pair().framed()).size(), 1);
    EXPECT_EQ(names(pair().unframed()), QStringList{prefix + QStringLiteral("_01.jpg")});
}

TEST_F(Archive, PicturesOutsideTheSessionFolderAreRefused)
{
    const QString outside = temp.filePath(QStringLiteral("secret.jpg"));
    writeFile(outside, "not a session picture");
    auto refused = [&](const SessionRecord &r) {
        try {
            EventPhotoArchive::write(r, pair());
        } catch (const CoreError &e) {
            return e.errorDescription().contains(QStringLiteral("nằm ngoài thư mục của lượt chụp"));
        }
        return false;
    };
    SessionRecord r = record(CaptureMode::photo, "print.jpg", {});
    r.output = outside;
    EXPECT_TRUE(refused(r));
    EXPECT_TRUE(refused(record(CaptureMode::photo, "animation.gif", {QStringLiteral("../../../secret.jpg")})));
    // A link inside the session folder that leads out of it is refused as well.
    ASSERT_TRUE(QFile::link(outside, inSession("original-01.jpg")));
    EXPECT_TRUE(refused(record(CaptureMode::photo, "animation.gif", {QStringLiteral("original-01.jpg")})));
    EXPECT_TRUE(names(pair().framed()).isEmpty());
    EXPECT_TRUE(names(pair().unframed()).isEmpty());
}

TEST_F(Archive, RemoveDeletesOnlyTheSessionsFiles)
{
    pair().create();
    const QString other = QStringLiteral("Luot_C0000000-0000-4000-8000-000000000009");
    for (const QString &name : {prefix + QStringLiteral(".jpg"), prefix + QStringLiteral(".png"),
                                prefix + QStringLiteral(".JPG"), other + QStringLiteral(".jpg")})
        writeFile(pair().framed() + QLatin1Char('/') + name, "x");
    for (const QString &name : {prefix + QStringLiteral("_01.jpg"), prefix + QStringLiteral("_12.heic"),
                                prefix + QStringLiteral("_x"), other + QStringLiteral("_01.jpg")})
        writeFile(pair().unframed() + QLatin1Char('/') + name, "x");
    EventPhotoArchive::remove(record(CaptureMode::photo, "print.jpg", {}), pair());
    EXPECT_EQ(names(pair().framed()),
              (QStringList{prefix + QStringLiteral(".JPG"), prefix + QStringLiteral(".png"), other + QStringLiteral(".jpg")}));
    EXPECT_EQ(names(pair().unframed()), QStringList{other + QStringLiteral("_01.jpg")});

    // Every entry with the session's name goes, whatever its kind: a folder with what it
    // holds, a link (also one that leads nowhere) but not what it leads to.
    const QString kept = temp.filePath(QStringLiteral("kept"));
    writeFile(kept + QStringLiteral("/inside.jpg"), "x");
    QDir().mkpath(pair().unframed() + QLatin1Char('/') + prefix + QStringLiteral("_02.jpg/deeper"));
    writeFile(pair().unframed() + QLatin1Char('/') + prefix + QStringLiteral("_02.jpg/deeper/f"), "x");
    ASSERT_TRUE(QFile::link(kept, pair().unframed() + QLatin1Char('/') + prefix + QStringLiteral("_03")));
    ASSERT_TRUE(QFile::link(temp.filePath(QStringLiteral("nothing")), pair().framed() + QLatin1Char('/') + prefix
                                                                          + QStringLiteral(".jpg")));
    EventPhotoArchive::remove(record(CaptureMode::photo, "print.jpg", {}), pair());
    EXPECT_EQ(QDir(pair().unframed()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{other + QStringLiteral("_01.jpg")});
    EXPECT_EQ(QDir(pair().framed()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{prefix + QStringLiteral(".JPG"), prefix + QStringLiteral(".png"), other + QStringLiteral(".jpg")}));
    EXPECT_EQ(readFile(kept + QStringLiteral("/inside.jpg")), "x");

    QDir(pair().unframed()).removeRecursively();
    EXPECT_NO_THROW(EventPhotoArchive::remove(record(CaptureMode::photo, "print.jpg", {}), pair()));
    EXPECT_NO_THROW(EventPhotoArchive::remove(record(CaptureMode::photo, "print.jpg", {}),
                                              EventPhotoFolders(temp.filePath(QStringLiteral("nowhere")))));
}

TEST_F(Archive, CreateReportsAFolderThatCannotBeMade)
{
    const QString blocked = temp.filePath(QStringLiteral("blocked"));
    writeFile(blocked, "a file where the folder should be");
    EXPECT_THROW(EventPhotoFolders(blocked).create(), CoreError);
}

} // namespace
