// The album program's end while its tiles decode: a process that quits with decodes queued
// and running ends cleanly, every time. The end happens after main returns, so each run is
// a child process of this test program (the case below that only runs as that child).

#include "TazuRezar/Album/AlbumPageTestSupport.h"

#include "Album/AlbumView.h"
#include "Album/AlbumViewTile.h"
#include "DesignSystem/BrandAssets.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QThreadPool>

#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const char *pictureVariable = "TAZU_ALBUM_EXIT_PICTURE";

// A picture that takes a while to decode (noise does not compress), written once.
QString writeSlowPicture(const QString &folder)
{
    QImage noise(2400, 1600, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    const QString path = folder + u"/noise.png"_s;
    return noise.save(path) ? path : QString();
}

class AlbumExit : public AlbumTest::AlbumStore {};

// Runs only as the child of the test below: an album of photo sessions whose outputs are
// the slow picture (hard links, so nothing is copied), shown until its tiles decode, then
// the program ends with those decodes under way.
TEST_F(AlbumExit, ChildEndsWhileItsTilesDecode)
{
    const QString picture = qEnvironmentVariable(pictureVariable);
    if (picture.isEmpty())
        GTEST_SKIP() << "runs as the child of QuitsCleanlyWhileItsTilesDecode";
    Library library = store->library();
    const QUuid eventID = store->currentEvent().id;
    for (int i = 0; i < 16; ++i) {
        SessionRecord record;
        record.id = QUuid::createUuid();
        record.eventID = eventID;
        record.mode = CaptureMode::photo;
        record.directory = store->sessionDirectory(record.id, eventID);
        record.createdAt = Timestamp::fromDateTime(QDateTime(QDate::currentDate(), QTime(9, i)));
        record.output = record.directory + u"/output.png"_s;
        ASSERT_TRUE(QDir().mkpath(record.directory));
        ASSERT_EQ(::link(QFile::encodeName(picture).constData(), QFile::encodeName(record.output).constData()), 0);
        library.sessions.append(record);
    }
    store->setLibrary(library);
    ASSERT_TRUE(store->save());

    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    scroll.resize(1360, 900);
    auto *page = new AlbumView(*store, nullptr);
    scroll.setWidget(page);
    scroll.show();
    QThreadPool &pool = MiniSessionThumbnail::decodePool();
    ASSERT_TRUE(waitUntil([&] {
        page->grid()->updateVisibleTiles();
        return pool.activeThreadCount() == pool.maxThreadCount();
    }));
    int loading = 0;
    for (AlbumSessionTile *tile : page->grid()->tiles())
        loading += tile->thumbnail()->isLoading() ? 1 : 0;
    std::printf("tazu-album-exit: %d running, %d loading\n", pool.activeThreadCount(), loading);
    std::fflush(stdout);
}

TEST(AlbumExitRuns, QuitsCleanlyWhileItsTilesDecode)
{
    if (qEnvironmentVariableIsSet(pictureVariable))
        GTEST_SKIP() << "the child runs the other case only";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = writeSlowPicture(folder.path());
    ASSERT_FALSE(picture.isEmpty());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(pictureVariable), picture);
    constexpr int runs = 50;
    constexpr int atOnce = 6;
    int started = 0;
    int failures = 0;
    while (started < runs) {
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < atOnce && started < runs; ++i, ++started) {
            auto child = std::make_unique<QProcess>();
            child->setProcessEnvironment(environment);
            child->start(QCoreApplication::applicationFilePath(),
                         {u"--gtest_filter=AlbumExit.ChildEndsWhileItsTilesDecode"_s});
            children.push_back(std::move(child));
        }
        for (auto &child : children) {
            ASSERT_TRUE(child->waitForFinished(120000));
            const QString out = QString::fromLocal8Bit(child->readAllStandardOutput());
            const QString err = QString::fromLocal8Bit(child->readAllStandardError());
            const bool clean = child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0
                               && !err.contains(u"destroying locked mutex"_s) && !err.contains(u"double free"_s)
                               && !err.contains(u"Sanitizer"_s);
            // The case must have ended with its decodes under way, or it showed nothing.
            EXPECT_TRUE(out.contains(u"tazu-album-exit: "_s) && out.contains(u"[  PASSED  ] 1 test"_s))
                << out.toStdString();
            if (!clean && ++failures <= 3)
                ADD_FAILURE() << "exit status " << child->exitStatus() << ", code " << child->exitCode() << "\n"
                              << err.right(4000).toStdString();
        }
    }
    EXPECT_EQ(failures, 0) << "of " << runs << " runs";
}

} // namespace
