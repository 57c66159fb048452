#include "Imaging/ImagingVideo.h"

#include "support/TestMedia.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A frame whose top-left quarter is red and the rest blue, so orientation can be read back.
QImage markedFrame(int, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(30, 60, 220));
    QPainter p(&img);
    p.fillRect(QRect(0, 0, w / 2, h / 2), QColor(230, 30, 30));
    return img;
}

bool isRed(QRgb c) { return qRed(c) > 170 && qGreen(c) < 90 && qBlue(c) < 90; }
bool isBlue(QRgb c) { return qBlue(c) > 160 && qRed(c) < 90; }

class VideoThumbnail : public ::testing::Test {
protected:
    QString clip(const QString &name, TestMedia::Clip film)
    {
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(TestMedia::writeClip(path, film, &error)) << error.toStdString();
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(VideoThumbnail, IsTheFirstFrameAtItsSize)
{
    TestMedia::Clip film;
    film.width = 320;
    film.height = 240;
    film.frames = 8;
    film.draw = [](int n, int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(n == 0 ? QColor(230, 30, 30) : QColor(30, 60, 220));
        return img;
    };
    const QImage thumb = VideoTools::thumbnail(clip(QStringLiteral("first.mp4"), film));
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(320, 240));
    EXPECT_EQ(thumb.devicePixelRatio(), 1.0);
    EXPECT_TRUE(isRed(thumb.pixel(160, 120))) << std::hex << thumb.pixel(160, 120);
}

TEST_F(VideoThumbnail, PortraitRecordingComesOutUpright)
{
    TestMedia::Clip film;
    film.width = 320;
    film.height = 180;
    film.frames = 3;
    film.rotation = 90; // shown turned a quarter clockwise
    film.draw = markedFrame;
    const QImage thumb = VideoTools::thumbnail(clip(QStringLiteral("portrait.mp4"), film));
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(180, 320));
    // Turned clockwise, the coded top-left quarter lands at the top right.
    EXPECT_TRUE(isRed(thumb.pixel(135, 40)));
    EXPECT_TRUE(isBlue(thumb.pixel(45, 40)));
    EXPECT_TRUE(isBlue(thumb.pixel(135, 280)));
}

TEST_F(VideoThumbnail, UpsideDownRecordingIsTurned)
{
    TestMedia::Clip film;
    film.width = 240;
    film.height = 160;
    film.frames = 2;
    film.rotation = 180;
    film.draw = markedFrame;
    const QImage thumb = VideoTools::thumbnail(clip(QStringLiteral("flipped.mp4"), film));
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(240, 160));
    EXPECT_TRUE(isRed(thumb.pixel(200, 130)));
    EXPECT_TRUE(isBlue(thumb.pixel(40, 30)));
}

TEST_F(VideoThumbnail, LargeVideoFitsWithin1000)
{
    TestMedia::Clip film;
    film.width = 4000;
    film.height = 3000;
    film.frames = 2; // FFmpeg's MPEG-4 Visual decoder gives nothing for a one-frame file
    film.fps = 1;
    film.draw = markedFrame;
    const QImage thumb = VideoTools::thumbnail(clip(QStringLiteral("large.mp4"), film));
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(1000, 750));
    EXPECT_TRUE(isRed(thumb.pixel(100, 100)));
}

TEST_F(VideoThumbnail, PortraitLargeVideoFitsItsLongerSide)
{
    TestMedia::Clip film;
    film.width = 1920;
    film.height = 1080;
    film.frames = 2; // FFmpeg's MPEG-4 Visual decoder gives nothing for a one-frame file
    film.fps = 1;
    film.rotation = 270;
    film.draw = markedFrame;
    const QImage thumb = VideoTools::thumbnail(clip(QStringLiteral("tall.mov"), film));
    ASSERT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), QSize(563, 1000));
}

TEST_F(VideoThumbnail, SmallVideoIsNotEnlarged)
{
    TestMedia::Clip film;
    film.width = 160;
    film.height = 96;
    film.frames = 2;
    const QImage thumb = VideoTools::thumbnail(clip(QStringLiteral("small.mp4"), film));
    EXPECT_EQ(thumb.size(), QSize(160, 96));
}

TEST_F(VideoThumbnail, UnreadableFilesGiveNothing)
{
    EXPECT_TRUE(VideoTools::thumbnail(dir.filePath(QStringLiteral("missing.mp4"))).isNull());
    EXPECT_TRUE(VideoTools::thumbnail(QString()).isNull());
    EXPECT_TRUE(VideoTools::thumbnail(dir.path()).isNull());
    QFile junk(dir.filePath(QStringLiteral("junk.mp4")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_TRUE(VideoTools::thumbnail(junk.fileName()).isNull());
    // A still image is not a video with a first frame to decode here either way: no crash.
    QImage still(64, 48, QImage::Format_RGB32);
    still.fill(Qt::green);
    const QString png = dir.filePath(QStringLiteral("still.png"));
    still.save(png);
    const QImage fromPng = VideoTools::thumbnail(png);
    if (!fromPng.isNull()) {
        EXPECT_EQ(fromPng.size(), QSize(64, 48));
    }
}

} // namespace
