// The picture source: a file is decoded once while it stays as it is, a changed file is
// read again, the bytes kept stay under the bound, concurrent requests share one decoding,
// and refusals are the reader's.

#include "ImagingTestSupport.h"

#include "Imaging/ImagingColor.h"
#include "Imaging/ImagingPictures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace imagingtest;

namespace {

constexpr qint64 limit = 40'000'000;

class PictureSourceTest : public testing::Test {
protected:
    // A 100 × 80 PNG in one colour (32 000 bytes decoded) at `name`.
    QString png(const QString &name, QColor color, QSize size = QSize(100, 80))
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(solid(size.width(), size.height(), color).save(path, "PNG"));
        return path;
    }
    // Sets the file's modification time to `seconds` after the epoch.
    static void setModified(const QString &path, qint64 seconds)
    {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    static QColor colour(const QImage &image) { return image.isNull() ? QColor() : image.pixelColor(5, 5); }

    QTemporaryDir dir;
    Imaging::PictureSource source;
};

} // namespace

// The same file is decoded once; a new modification time, a new size, a file put in its
// place (same time and size, another file) or a file written again within the same tick
// is read again; a file gone gives nothing and is forgotten.
TEST_F(PictureSourceTest, AFileIsDecodedAgainOnlyWhenItChanged)
{
    const QString path = png(QStringLiteral("overlay.png"), Qt::red);
    setModified(path, 1'700'000'000);

    const qint64 justNow = QDateTime::currentSecsSinceEpoch();
    const QImage first = source.picture(path, limit);
    EXPECT_EQ(colour(first), QColor(Qt::red));
    EXPECT_EQ(first.format(), QImage::Format_RGB32); // ready to draw
    EXPECT_EQ(source.picture(path, limit).cacheKey(), first.cacheKey());
    EXPECT_EQ(source.decodes(), 1);

    struct Change {
        const char *what;
        std::function<void()> apply;
        QColor shown;
    };
    const Change changes[] = {
        {"same bytes, new time", [&] { setModified(path, 1'700'000'100); }, Qt::red},
        {"new picture, new time",
         [&] {
             png(QStringLiteral("overlay.png"), Qt::blue);
             setModified(path, 1'700'000'200);
         },
         Qt::blue},
        {"new size, same time",
         [&] {
             png(QStringLiteral("overlay.png"), Qt::green, QSize(300, 200));
             setModified(path, 1'700'000'200);
         },
         Qt::green},
        {"another file renamed into place, same time and size",
         [&] {
             const QString other = png(QStringLiteral("other.png"), Qt::yellow, QSize(300, 200));
             const qint64 bytes = QFileInfo(other).size();
             ASSERT_EQ(bytes, QFileInfo(path).size());
             setModified(other, 1'700'000'200);
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
         },
         Qt::yellow},
        {"a time centuries ahead", [&] { setModified(path, 16'000'000'000); }, Qt::yellow},
        // Within the tick of the file system's clock a rewrite in place keeps the stamp:
        // the bytes of a file written just now are compared as well.
        {"written just now",
         [&] {
             png(QStringLiteral("overlay.png"), Qt::magenta, QSize(300, 200));
             setModified(path, justNow);
         },
         Qt::magenta},
        {"written again in place within the same tick, same size",
         [&] {
             const qint64 bytes = QFileInfo(path).size();
             png(QStringLiteral("overlay.png"), Qt::cyan, QSize(300, 200));
             ASSERT_EQ(QFileInfo(path).size(), bytes);
             setModified(path, justNow);
         },
         Qt::cyan},
    };
    int decodes = 1;
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        EXPECT_EQ(colour(source.picture(path, limit)), change.shown);
        EXPECT_EQ(source.decodes(), ++decodes);
        EXPECT_EQ(colour(source.picture(path, limit)), change.shown);
        EXPECT_EQ(source.decodes(), decodes); // kept again
        EXPECT_EQ(source.count(), 1);         // one entry for the path
    }

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(source.picture(path, limit).isNull());
    EXPECT_EQ(source.count(), 0);
    EXPECT_EQ(source.bytesHeld(), 0);
}

// A picture handed over for the file just written is given without decoding, under that
// file's version only: the file written again (within the same tick, same size) or put in
// the place of another is decoded again; a missing file or a null picture keeps nothing.
TEST_F(PictureSourceTest, AnOfferedPictureStandsForItsFileAsWritten)
{
    const QString path = png(QStringLiteral("overlay.png"), Qt::magenta, QSize(300, 200));
    QImage made = solid(300, 200, Qt::magenta);
    source.offer(path, made);
    EXPECT_EQ(colour(source.picture(path, limit)), QColor(Qt::magenta));
    EXPECT_EQ(source.decodes(), 0);
    EXPECT_EQ(source.picture(path, limit).format(), QImage::Format_RGB32);

    const qint64 bytes = QFileInfo(path).size();
    png(QStringLiteral("overlay.png"), Qt::cyan, QSize(300, 200));   // rewritten in place just now
    ASSERT_EQ(QFileInfo(path).size(), bytes);
    EXPECT_EQ(colour(source.picture(path, limit)), QColor(Qt::cyan));
    EXPECT_EQ(source.decodes(), 1);

    source.offer(dir.filePath(QStringLiteral("missing.png")), made);
    source.offer(path, QImage());
    EXPECT_EQ(source.count(), 1);
    EXPECT_EQ(colour(source.picture(path, limit)), QColor(Qt::cyan));
    EXPECT_EQ(source.decodes(), 1);
}

// The bytes kept never pass the bound: the least recently used picture goes first, a
// lower bound lets more go, and a picture larger than the bound is given but not kept.
TEST_F(PictureSourceTest, KeptBytesStayUnderTheBound)
{
    const qint64 one = 100 * 80 * 4;
    source.setByteBound(2 * one + one / 2); // room for two
    const QString a = png(QStringLiteral("a.png"), Qt::red);
    const QString b = png(QStringLiteral("b.png"), Qt::green);
    const QString c = png(QStringLiteral("c.png"), Qt::blue);

    source.picture(a, limit);
    source.picture(b, limit);
    source.picture(a, limit); // a is now the most recently used
    EXPECT_EQ(source.decodes(), 2);
    EXPECT_EQ(source.bytesHeld(), 2 * one);
    source.picture(c, limit); // b goes
    EXPECT_EQ(source.bytesHeld(), 2 * one);
    EXPECT_EQ(source.decodes(), 3);
    source.picture(a, limit);
    source.picture(c, limit);
    EXPECT_EQ(source.decodes(), 3);
    EXPECT_EQ(colour(source.picture(b, limit)), QColor(Qt::green));
    EXPECT_EQ(source.decodes(), 4); // b was decoded again, and a went for it
    source.picture(c, limit);
    EXPECT_EQ(source.decodes(), 4);
    EXPECT_LE(source.bytesHeld(), source.byteBound());

    source.setByteBound(one);
    EXPECT_LE(source.bytesHeld(), one);
    EXPECT_EQ(source.count(), 1);

    const QString big = png(QStringLiteral("big.png"), Qt::cyan, QSize(400, 300));
    EXPECT_EQ(colour(source.picture(big, limit)), QColor(Qt::cyan));
    EXPECT_EQ(colour(source.picture(big, limit)), QColor(Qt::cyan));
    EXPECT_EQ(source.decodes(), 6); // given each time, never kept
    EXPECT_LE(source.bytesHeld(), one);

    source.clear();
    EXPECT_EQ(source.count(), 0);
    EXPECT_EQ(source.bytesHeld(), 0);
    EXPECT_EQ(source.decodes(), 0);
}

// Many threads asking at once for the same picture share one decoding; asking for many
// pictures under a tight bound from many threads keeps the bound and gives each its own.
TEST_F(PictureSourceTest, ConcurrentRequestsShareOneDecoding)
{
    const QString path = png(QStringLiteral("large.png"), Qt::magenta, QSize(2000, 1500));
    constexpr int threads = 12;
    std::atomic<int> ready = 0;
    std::vector<QImage> got(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            ++ready;
            while (ready < threads)
                std::this_thread::yield();
            got[size_t(t)] = source.picture(path, limit);
        });
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(source.decodes(), 1);
    for (const QImage &image : got)
        EXPECT_EQ(image.cacheKey(), got.front().cacheKey());

    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::gray};
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths << png(QStringLiteral("p%1.png").arg(i), colors[i]);
    source.setByteBound(3 * 100 * 80 * 4);
    std::atomic<int> wrong = 0;
    workers.clear();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                const int i = (t + round) % 6;
                if (colour(source.picture(paths[i], limit)) != colors[i])
                    ++wrong;
            }
        });
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(source.bytesHeld(), source.byteBound());
}

// Refusals are the reader's: a picture whose header is above the limit is refused with
// `tooLarge` and is not decoded again for the same limit; a higher limit reads it again; a
// kept picture above a lower limit is refused without reading. A file that cannot be
// decoded is null (not too large) and not decoded again while it stays; a folder, a FIFO
// and an empty path are nothing.
TEST_F(PictureSourceTest, RefusalsAreRememberedForTheirLimit)
{
    const QString path = png(QStringLiteral("wide.png"), Qt::red, QSize(400, 300)); // 120 000 pixels
    bool tooLarge = false;
    EXPECT_TRUE(source.picture(path, 100'000, &tooLarge).isNull());
    EXPECT_TRUE(tooLarge);
    EXPECT_TRUE(source.picture(path, 50'000, &tooLarge).isNull());
    EXPECT_TRUE(tooLarge);
    EXPECT_EQ(source.decodes(), 1);
    EXPECT_EQ(source.bytesHeld(), 0);

    EXPECT_EQ(colour(source.picture(path, 200'000, &tooLarge)), QColor(Qt::red));
    EXPECT_FALSE(tooLarge);
    EXPECT_EQ(source.decodes(), 2);
    EXPECT_TRUE(source.picture(path, 100'000, &tooLarge).isNull());
    EXPECT_TRUE(tooLarge);
    EXPECT_EQ(source.decodes(), 2);

    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x89PNG\r\n\x1a\n not a picture"));
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(source.picture(broken, limit, &tooLarge).isNull());
        EXPECT_FALSE(tooLarge);
    }
    EXPECT_EQ(source.decodes(), 3);

    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &nothing : {fifo, dir.path(), QString(), dir.filePath(QStringLiteral("missing.png"))}) {
        EXPECT_TRUE(source.picture(nothing, limit, &tooLarge).isNull());
        EXPECT_FALSE(tooLarge);
    }
    EXPECT_EQ(source.decodes(), 3);
}

// Composition reads overlays and image layers through the shared source: composing again
// decodes no file, a changed overlay shows at the next composition, and an overlay that
// went away is no longer drawn.
// Under a PicturesLater on the GUI thread, a picture above the size decoded at once is not
// waited for: it comes null, is decoded on a worker, and the receiver is told once per scope
// when it is in. Smaller pictures come at once; a receiver gone is not told; another thread
// always waits.
TEST_F(PictureSourceTest, TheGuiThreadDoesNotWaitForALargePicture)
{
    const QSize large(2500, 2000); // 5 MP
    ASSERT_GT(qint64(large.width()) * large.height(), Imaging::PicturesLater::largestAtOnce);
    const QString big = png(QStringLiteral("big.png"), Qt::green, large);
    const QString small = png(QStringLiteral("small.png"), Qt::red, QSize(2000, 2000)); // 4 MP
    QObject receiver;
    int told = 0;
    {
        Imaging::PicturesLater later(&receiver, [&] { ++told; });
        EXPECT_TRUE(source.picture(big, limit).isNull());
        EXPECT_TRUE(source.picture(big, limit).isNull()); // on its way: not waited for
        EXPECT_TRUE(later.leftOut());
    }
    {
        Imaging::PicturesLater later(&receiver, [&] { ++told; });
        EXPECT_EQ(colour(source.picture(small, limit)), QColor(Qt::red));
        EXPECT_FALSE(later.leftOut());
    }
    EXPECT_EQ(told, 0); // told on the GUI thread, from its event loop
    ASSERT_TRUE(QTest::qWaitFor([&] { return told > 0; }, 20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
    {
        Imaging::PicturesLater later(&receiver, [&] { ++told; });
        EXPECT_EQ(colour(source.picture(big, limit)), QColor(Qt::green));
        EXPECT_FALSE(later.leftOut());
    }
    EXPECT_EQ(source.decodes(), 2);

    // A receiver gone before the picture is in is not told.
    const QString other = png(QStringLiteral("other.png"), Qt::blue, large);
    int toldGone = 0;
    {
        auto gone = std::make_unique<QObject>();
        Imaging::PicturesLater later(gone.get(), [&] { ++toldGone; });
        EXPECT_TRUE(source.picture(other, limit).isNull());
    }
    EXPECT_EQ(colour(source.picture(other, limit)), QColor(Qt::blue)); // outside: waits for it
    QTest::qWait(50);
    EXPECT_EQ(toldGone, 0);

    // Off the GUI thread a PicturesLater changes nothing: the picture is decoded and given.
    const QString third = png(QStringLiteral("third.png"), Qt::yellow, large);
    QColor given;
    bool leftOut = true;
    std::thread worker([&] {
        Imaging::PicturesLater later(&receiver, [&] { ++told; });
        given = colour(source.picture(third, limit));
        leftOut = later.leftOut();
    });
    worker.join();
    EXPECT_EQ(given, QColor(Qt::yellow));
    EXPECT_FALSE(leftOut);
}

TEST(PictureSourceComposition, CompositionDecodesEachFileOnce)
{
    QTemporaryDir dir;
    const QString overlay = dir.filePath(QStringLiteral("overlay.png"));
    const QString layerPicture = dir.filePath(QStringLiteral("layer.png"));
    ASSERT_TRUE(solid(120, 180, QColor(10, 120, 90)).save(overlay, "PNG"));
    ASSERT_TRUE(solid(50, 50, QColor(200, 30, 30)).save(layerPicture, "PNG"));
    Imaging::PictureSource &shared = Imaging::PictureSource::shared();
    shared.clear();

    FrameTemplate classic = FrameTemplate::defaults()[3];
    classic.overlayPath = overlay;
    FrameLayer picture(FrameLayerKind::image, 0.1, 0.1, 0.8, 0.8);
    picture.imagePath = layerPicture;
    FrameTemplate layered;
    layered.paper = Paper::postcard;
    layered.canvas = FrameCanvas{{picture}, QStringLiteral("FFFFFF")};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(near(at(Imaging::composite(classic, {}, {}, QStringLiteral("x"), 0.2), 0.02, 0.5),
                         QColor(10, 120, 90)));
        EXPECT_TRUE(near(at(Imaging::composite(layered, {}, {}, {}, 0.2), 0.5, 0.5), QColor(200, 30, 30)));
    }
    EXPECT_EQ(shared.decodes(), 2);

    ASSERT_TRUE(solid(120, 180, QColor(30, 30, 200)).save(overlay + QStringLiteral(".new"), "PNG"));
    ASSERT_EQ(::rename(QFile::encodeName(overlay + QStringLiteral(".new")).constData(),
                       QFile::encodeName(overlay).constData()),
              0);
    EXPECT_TRUE(near(at(Imaging::composite(classic, {}, {}, QStringLiteral("x"), 0.2), 0.02, 0.5),
                     QColor(30, 30, 200)));
    EXPECT_EQ(shared.decodes(), 3);

    // An overlay gone is not drawn from memory: the print is drawn without it (its caption
    // then shows, as the composition tests check) and the entry is forgotten.
    ASSERT_TRUE(QFile::remove(overlay));
    EXPECT_TRUE(near(at(Imaging::composite(classic, {}, {}, QStringLiteral("x"), 0.2), 0.02, 0.5),
                     colorFromHex(classic.background)));
    EXPECT_EQ(shared.count(), 1);
    shared.clear();
}

// A screen composing under a PicturesLater gets a large overlay when it arrives; a print
// composed off the GUI thread meanwhile has it.
TEST(PictureSourceComposition, AScreenIsToldWhenItsLargeOverlayIsIn)
{
    QTemporaryDir dir;
    const QString overlay = dir.filePath(QStringLiteral("overlay.png"));
    ASSERT_TRUE(solid(2400, 3600, QColor(10, 120, 90)).save(overlay, "PNG"));
    Imaging::PictureSource &shared = Imaging::PictureSource::shared();
    shared.clear();
    FrameTemplate classic = FrameTemplate::defaults()[3];
    classic.overlayPath = overlay;

    QObject screen;
    QImage shown;
    std::function<void()> compose = [&] {
        Imaging::PicturesLater later(&screen, compose);
        shown = Imaging::composite(classic, {}, {}, QStringLiteral("x"), 0.2);
    };
    compose();
    EXPECT_TRUE(near(at(shown, 0.02, 0.5), colorFromHex(classic.background)));
    const QImage print = QtConcurrent::run([&] { return Imaging::composite(classic, {}, {}, QStringLiteral("x"), 0.2); })
                             .result();
    EXPECT_TRUE(near(at(print, 0.02, 0.5), QColor(10, 120, 90)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(at(shown, 0.02, 0.5), QColor(10, 120, 90)); }, 20000));
    EXPECT_EQ(shared.decodes(), 1);
    shared.clear();
}
