/*
 * Checks brand marks, the brand lockup, session tiles, GIF views and looping video against files
 * that each test writes into its own temporary folder. The brand tests redirect the resource
 * folder through an environment variable and clear the marks kept in memory, because both are
 * shared by the whole process. The media tests put the views in a host window where they must be
 * seen, then compare the views' state, and for the tiles also grabbed pixels, with colours and
 * sizes chosen beforehand. Tile pictures and video arrive through the event loop, so those tests
 * wait with a time limit before they check the result.
 */
#include "DesignSystem/BrandAssets.h"
#include "DesignSystem/PaintedVideoView.h"

#include "DesignSystemTestSupport.h"
#include "support/Screenshot.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTransform>
#include <QVideoWidget>

#include <gtest/gtest.h>

#include <QTest>

using namespace DesignSystemTest;

namespace {

// Points TAZU_RESOURCES at a fresh folder for one test and forgets the marks read before.
struct Resources {
    QTemporaryDir dir;
    // Has to be built before the test touches any mark: a mark is read once and then kept, so one
    // read earlier would hide the files of this folder.
    Resources()
    {
        qputenv("TAZU_RESOURCES", dir.path().toUtf8());
        BrandAssets::forgetForTesting();
    }
    // The body runs before `dir` is destroyed, so the variable stops naming the folder before it
    // is removed. Clearing the marks again keeps this test's pictures out of the next one.
    ~Resources()
    {
        qunsetenv("TAZU_RESOURCES");
        BrandAssets::forgetForTesting();
    }
    // Can be called several times, as mkpath also succeeds when the folder exists. The picture is
    // one opaque colour, since the tests look only at its size and presence.
    void addMark(const QString &name, QSize size)
    {
        QDir(dir.path()).mkpath(QStringLiteral("Brand"));
        QImage img(size, QImage::Format_ARGB32);
        img.fill(QColor(0xB6, 0x4C, 0x2F));
        ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("Brand/") + name + QStringLiteral(".png"))));
    }
};

TEST(BrandAssets, MissingBrandFolderFallsBackToTheCameraSymbol)
{
    Resources res;
    EXPECT_TRUE(BrandAssets::symbol().isNull());
    EXPECT_TRUE(BrandAssets::appIcon().isNull());
    Host host;
    auto *small = host.add(new BrandSymbol(32));
    auto *large = host.add(new BrandSymbol(64, true));
    auto *brand = host.add(new StudioBrand(220));
    host.show();
    EXPECT_EQ(small->size(), QSize(32, 32));
    EXPECT_EQ(large->size(), QSize(64, 64));
    EXPECT_FALSE(small->hasMark());
    EXPECT_FALSE(large->hasMark());
    EXPECT_EQ(small->accessibleName(), QStringLiteral("Biểu tượng TAZU Photobooth"));
    // The lockup builds its own symbol, found here as a child; at a lockup width of 220 it is 32
    // square and falls back in the same way.
    auto *mark = brand->findChild<BrandSymbol *>();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->size(), QSize(32, 32));
    EXPECT_FALSE(mark->hasMark());
    // The fallback symbol is drawn in the inherited foreground colour.
    const QImage img = host.grab();
    // One pixel within 10 of the text colour is enough: smoothed edges blend with the background,
    // so most of the outline may miss the exact colour.
    bool inked = false;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            inked = inked || near(img.pixelColor(large->mapTo(host.window.get(), QPoint(x, y))),
                                  large->palette().color(QPalette::WindowText), 10);
    EXPECT_TRUE(inked);
    // Resizable and scaled to fit: the camera (wider than tall) spans the square's width,
    // aspect kept, centred.
    int left = 64, right = -1, top = 64, bottom = -1;
    // The bounds start inside out (left 64, right -1), so the first inked pixel sets all four. If
    // nothing were drawn they would stay that way and the width checks would fail.
    const QColor bg = Theme::background();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (!near(img.pixelColor(large->mapTo(host.window.get(), QPoint(x, y))), bg, 40)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // The columns run from 0 to 63; one pixel is allowed at either side for a faint smoothed edge.
    EXPECT_LE(left, 1);
    EXPECT_GE(right, 62);
    EXPECT_GT(top, 2) << "shorter than wide: room above and below";
    // Equal room above and below makes top + bottom 63: rows 10 to 53 give 63, and the same shape
    // one row lower gives 65, the last sum accepted.
    EXPECT_LE(std::abs((top + bottom) - 63), 2) << "centred";
}

TEST(BrandAssets, MarksAreDownsampledTo256AndNeverEnlarged)
{
    Resources res;
    res.addMark(QStringLiteral("AppIcon1024"), QSize(1024, 1024));
    res.addMark(QStringLiteral("Symbol"), QSize(200, 100));
    // 1024 is cut to the 256 limit, while 200 x 100 already fits and keeps its size. load takes
    // the limit as an argument, so the same icon file gives 100 x 100 below.
    EXPECT_EQ(BrandAssets::appIcon().size(), QSize(256, 256));
    EXPECT_EQ(BrandAssets::symbol().size(), QSize(200, 100));
    EXPECT_EQ(BrandAssets::load(QStringLiteral("AppIcon1024"), 100).size(), QSize(100, 100));
    EXPECT_TRUE(BrandAssets::load(QStringLiteral("Missing"), 256).isNull());
    // Read once: a later change of the folder does not change the mark.
    QFile::remove(res.dir.filePath(QStringLiteral("Brand/Symbol.png")));
    EXPECT_EQ(BrandAssets::symbol().size(), QSize(200, 100));
    BrandSymbol symbol(48);
    EXPECT_TRUE(symbol.hasMark());
}

TEST(BrandAssets, UnreadableMarkIsAbsent)
{
    Resources res;
    QDir(res.dir.path()).mkpath(QStringLiteral("Brand"));
    QFile junk(res.dir.filePath(QStringLiteral("Brand/Symbol.png")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a png at all");
    // Closing writes out the buffered bytes, so the reader meets a file with wrong content and not
    // an empty one.
    junk.close();
    EXPECT_TRUE(BrandAssets::symbol().isNull());
}

TEST(StudioBrand, LockupTextsAndWidth)
{
    Resources res;
    Host host;
    auto *brand = host.add(new StudioBrand(200));
    host.show();
    EXPECT_EQ(brand->width(), 200);
    EXPECT_EQ(brand->accessibleName(), QStringLiteral("TAZU REZAR — Phần mềm photobooth"));
    QStringList texts;
    for (QLabel *l : brand->findChildren<QLabel *>())
        texts << l->text();
    // Comparing the whole list fixes the order as well as the texts, and a third label would fail
    // it. The font checks below rely on that order: 0 is the title, 1 the line under it.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("TAZU REZAR"), QStringLiteral("PHOTOBOOTH SOFTWARE")}));
    const QList<QLabel *> labels = brand->findChildren<QLabel *>();
    EXPECT_EQ(labels[0]->font().pixelSize(), 16);
    // QFont keeps letter spacing in steps of 1/64, about 0.016, so 0.7 may read back as 0.6875;
    // the tolerance of 0.02 covers one step.
    EXPECT_NEAR(labels[0]->font().letterSpacing(), 0.7, 0.02);
    EXPECT_EQ(labels[1]->font().pixelSize(), 8);
    EXPECT_NEAR(labels[1]->font().letterSpacing(), 1.3, 0.02);
}

class MediaViews : public ::testing::Test {
protected:
    // A new fixture object is made for each test, so file names cannot clash between tests. The
    // folder outlives the views, which are locals of the test body.
    QTemporaryDir dir;
};

TEST_F(MediaViews, ThumbnailOfAPhotoAndOfAVideoSession)
{
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(QColor(20, 140, 90));
    const QString photoPath = dir.filePath(QStringLiteral("print.jpg"));
    ASSERT_TRUE(photo.save(photoPath));
    TestMedia::Clip clip;
    clip.width = 320;
    clip.height = 240;
    clip.frames = 4;
    // Only frame 0 is red and the later ones are blue, so the colour of the thumbnail tells which
    // frame was taken.
    clip.draw = [](int n, int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(n == 0 ? QColor(220, 30, 30) : QColor(30, 30, 220));
        return img;
    };
    const QString videoPath = dir.filePath(QStringLiteral("guestbook.mov"));
    ASSERT_TRUE(TestMedia::writeClip(videoPath, clip));

    Host host;
    auto *photoTile = host.add(new MiniSessionThumbnail);
    auto *videoTile = host.add(new MiniSessionThumbnail);
    auto *missingTile = host.add(new MiniSessionThumbnail);
    for (auto *t : {photoTile, videoTile, missingTile})
        t->setFixedSize(120, 90);
    photoTile->setSession(QUuid::createUuid(), CaptureMode::photo, photoPath);
    videoTile->setSession(QUuid::createUuid(), CaptureMode::guestbook, videoPath);
    missingTile->setSession(QUuid::createUuid(), CaptureMode::gif, dir.filePath(QStringLiteral("none.gif")));
    host.show();
    // The tiles load in the background, and a load that finds no file also has to finish: the
    // missing tile must stop loading too, or this wait times out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !photoTile->isLoading() && !videoTile->isLoading() && !missingTile->isLoading(); }, 10000));
    // The tile is 120 x 90, yet the picture it holds keeps the size of its source; fitting happens
    // when it is drawn.
    EXPECT_EQ(photoTile->image().size(), QSize(800, 600));
    EXPECT_EQ(videoTile->image().size(), QSize(320, 240));
    // Video encoding shifts colours, so the check is loose: red was drawn as 220 in the first
    // frame and as 30 in the others, and 170 separates them clearly.
    const QColor first = videoTile->image().pixelColor(160, 120);
    EXPECT_GT(first.red(), 170) << "the first frame of the video";
    EXPECT_TRUE(missingTile->image().isNull()) << "no picture: the indicator stays";
    const QImage img = host.grab();
    EXPECT_TRUE(near(img.pixelColor(photoTile->mapTo(host.window.get(), QPoint(60, 45))), QColor(20, 140, 90), 6));
    EXPECT_TRUE(near(img.pixelColor(photoTile->mapTo(host.window.get(), QPoint(2, 45))), Theme::background(), 1))
        << "4 points of padding";
    Screenshot::save(host.window.get(), QStringLiteral("DesignSystem/session-tiles"));

    // Another session restarts the load; the old picture stays until the new one arrives.
    QSignalSpy loaded(photoTile, &MiniSessionThumbnail::loaded);
    photoTile->setSession(QUuid::createUuid(), CaptureMode::video, videoPath);
    EXPECT_EQ(photoTile->image().size(), QSize(800, 600));
    // The spy's wait needs a signal that comes during the call. No events are processed between
    // setSession and this line, which is also why the old size can still be checked above.
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(photoTile->image().size(), QSize(320, 240));

    // A session whose picture cannot be read: its absent result replaces the picture of the
    // session before, and the progress indicator shows again.
    photoTile->setSession(QUuid::createUuid(), CaptureMode::photo, dir.filePath(QStringLiteral("gone.jpg")));
    EXPECT_EQ(photoTile->image().size(), QSize(320, 240)) << "kept while the new load runs";
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(photoTile->image().isNull());
    EXPECT_FALSE(photoTile->isLoading());
    const QImage after = host.grab();
    // The point lies inside the padding: a 4:3 picture fitted into the inner 112 x 82 would span
    // about x 5 to 114 and colour it.
    EXPECT_TRUE(near(after.pixelColor(photoTile->mapTo(host.window.get(), QPoint(100, 45))), Theme::background(), 1))
        << "no picture left in the tile";
}

TEST_F(MediaViews, AnimatedImageIsReadOncePerPath)
{
    QList<QImage> frames;
    for (QColor c : {QColor(Qt::red), QColor(Qt::blue)}) {
        QImage f(60, 40, QImage::Format_RGB32);
        f.fill(c);
        frames << f;
    }
    const QString a = dir.filePath(QStringLiteral("animation.gif"));
    const QString b = dir.filePath(QStringLiteral("boomerang.gif"));
    ASSERT_TRUE(TestMedia::writeGif(a, frames));
    ASSERT_TRUE(TestMedia::writeGif(b, frames));
    AnimatedImageView view(a);
    EXPECT_EQ(view.loadCount(), 1);
    ASSERT_NE(view.movie(), nullptr);
    EXPECT_EQ(view.movie()->frameCount(), 2);
    // The same pointer after setting the same path shows that the running movie was kept, not
    // rebuilt. It is not used after the path changes, when the view may have replaced the movie.
    QMovie *movie = view.movie();
    view.setUrl(a);
    EXPECT_EQ(view.loadCount(), 1);
    EXPECT_EQ(view.movie(), movie);
    view.setUrl(b);
    EXPECT_EQ(view.loadCount(), 2);
    EXPECT_EQ(view.loaded(), b);
    view.setUrl(dir.filePath(QStringLiteral("missing.gif")));
    EXPECT_EQ(view.movie(), nullptr) << "an unreadable GIF leaves the view empty";
}

TEST_F(MediaViews, LoopingVideoPlaysOnlyWhileShown)
{
#ifdef TAZU_SANITIZE
    // About one run in fifty, the media backend still holds the video widget's window when
    // the process ends, which the leak check reports; the optimised build runs this test.
    GTEST_SKIP() << "the media backend's pipeline threads still hold the video window when the process ends";
#endif
    TestMedia::Clip clip;
    clip.frames = 3;
    const QString path = dir.filePath(QStringLiteral("video.mov"));
    ASSERT_TRUE(TestMedia::writeClip(path, clip));
    Host host;
    auto *view = host.add(new LoopingVideoView(path));
    view->setFixedSize(160, 120);
    // The player exists only between show and hide, so the test asks the view for it again after
    // each change instead of keeping a pointer.
    EXPECT_EQ(view->player(), nullptr);
    host.show();
    ASSERT_NE(view->player(), nullptr);
    EXPECT_TRUE(view->hasLoopObserver());
    EXPECT_EQ(view->player()->source(), QUrl::fromLocalFile(path));
    EXPECT_NE(view->player()->audioOutput(), nullptr) << "the sound is left on";
    EXPECT_FALSE(view->player()->audioOutput()->isMuted());
    // Mouse events pass through the video surface to the widget beneath it, so the video does not
    // swallow clicks.
    EXPECT_TRUE(view->videoView()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Another clip that can be played (a missing one would leave the media backend's failed
    // pipeline to the end of the process).
    ASSERT_TRUE(TestMedia::writeClip(dir.filePath(QStringLiteral("other.mov")), clip));
    view->setUrl(dir.filePath(QStringLiteral("other.mov")));
    EXPECT_EQ(view->player()->source(), QUrl::fromLocalFile(path)) << "a new path waits for the next appearance";
    view->hide();
    EXPECT_EQ(view->player(), nullptr);
    EXPECT_FALSE(view->hasLoopObserver());
    // Showing again builds a new player, and this is the moment the path set earlier takes effect.
    view->show();
    ASSERT_NE(view->player(), nullptr);
    EXPECT_EQ(view->player()->source(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("other.mov"))));
}

// The clip really plays and starts again at its end (needs the media backend's MPEG-4
// decoder, which scripts/install-deps installs).
TEST_F(MediaViews, LoopingVideoStartsAgainAtItsEnd)
{
#ifdef TAZU_SANITIZE
    GTEST_SKIP() << "the media backend's pipeline threads still hold frames when the process ends";
#endif
    // Five frames at 10 per second last half a second, so two ends need about one second of
    // playing, far below the 15 second limit.
    TestMedia::Clip clip;
    clip.frames = 5;
    clip.fps = 10;
    const QString path = dir.filePath(QStringLiteral("loop.mp4"));
    ASSERT_TRUE(TestMedia::writeClip(path, clip));
    Host host;
    auto *view = host.add(new LoopingVideoView(path));
    view->setFixedSize(160, 120);
    host.show();
    QMediaPlayer *player = view->player();
    ASSERT_NE(player, nullptr);
    int ends = 0;
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [&](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia)
            ++ends;
    });
    // An error also ends the wait, so a failed decoder is reported at once with its message. Two
    // ends are needed because the first shows only that the clip played through; the second can
    // come only after a restart.
    QTRY_VERIFY_WITH_TIMEOUT(player->error() != QMediaPlayer::NoError || ends >= 2, 15000);
    EXPECT_EQ(player->error(), QMediaPlayer::NoError) << player->errorString().toStdString();
    EXPECT_GE(ends, 2) << "the clip played through and started again";
    EXPECT_EQ(player->playbackState(), QMediaPlayer::PlayingState);
}

} // namespace
