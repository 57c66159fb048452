// Reading picture files: every picture read from a path goes through one reader that never
// blocks on what is not a regular file and decodes whatever the size limits accept.

#include "ImagingTestSupport.h"

#include "Imaging/ImagingColor.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace imagingtest;

namespace {

// A 16-bit PNG of 6000 × 5600 (33.6 megapixels, 269 MB decoded: above Qt's default
// allocation limit) in one colour with one transparent window in its upper half.
QString sixteenBitDesign(const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("deep.png"));
    QImage image(6000, 5600, QImage::Format_RGBA64);
    if (image.isNull())
        return {};
    image.fill(QColor(10, 120, 90));
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(600, 560, 4800, 1680), Qt::transparent);
    }
    QImageWriter writer(path, "png");
    writer.setCompression(20); // quick: the file is one colour
    return writer.write(image) ? path : QString();
}

} // namespace

// Designs up to 40 megapixels are accepted, also in 16 bits per channel, as designs, as
// overlays and as image layers.
TEST(ImagingRead, SixteenBitArtworkWithinTheLimitIsDecoded)
{
    QTemporaryDir dir;
    const QString path = sixteenBitDesign(dir);
    ASSERT_FALSE(path.isEmpty());

    const Imaging::FrameAnalysis analysis = Imaging::detectFrame(path, 35);
    EXPECT_TRUE(analysis.alreadyTransparent);
    ASSERT_EQ(analysis.slots.size(), 1);
    EXPECT_NEAR(analysis.slots[0].y, 0.1, 0.01);

    // As the overlay of a classic strip: drawn, so no caption appears under it.
    FrameTemplate frame = FrameTemplate::defaults()[0];
    frame.overlayPath = path;
    const QImage print = Imaging::composite(frame, {solid(100, 100, Qt::red)}, {}, QStringLiteral("Sự kiện"), 0.2);
    EXPECT_TRUE(near(at(print, 0.5, 0.95), QColor(10, 120, 90), 9));
    EXPECT_TRUE(near(at(print, 0.5, 0.9), QColor(10, 120, 90), 9));

    // As an image layer.
    FrameLayer picture(FrameLayerKind::image, 0.1, 0.1, 0.8, 0.8);
    picture.imagePath = path;
    FrameTemplate layered;
    layered.paper = Paper::postcard;
    layered.canvas = FrameCanvas{{picture}, QStringLiteral("FFFFFF")};
    const QImage canvas = Imaging::composite(layered, {}, {}, {}, 0.2);
    EXPECT_TRUE(near(at(canvas, 0.5, 0.8), QColor(10, 120, 90), 9));
}

// A path that names a FIFO, a device or a folder is refused at once, wherever a picture is
// read from a path; nothing waits for a writer or reads without end.
TEST(ImagingRead, NoPictureReadBlocksOnWhatIsNotAFile)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkpath(folder));

    struct Read {
        const char *what;
        std::function<bool(const QString &)> refused;
    };
    const Read reads[] = {
        {"overlay",
         [](const QString &path) {
             FrameTemplate frame = FrameTemplate::defaults()[0];
             frame.overlayPath = path;
             const QImage print = Imaging::composite(frame, {}, {}, QStringLiteral("x"), 0.1);
             return !print.isNull(); // drawn without its overlay
         }},
        {"image layer",
         [](const QString &path) {
             FrameLayer picture(FrameLayerKind::image, 0, 0, 1, 1);
             picture.imagePath = path;
             FrameTemplate frame;
             frame.canvas = FrameCanvas{{picture}, QStringLiteral("FFFFFF")};
             const QImage print = Imaging::composite(frame, {}, {}, {}, 0.1);
             return near(at(print, 0.5, 0.5), Qt::white);
         }},
        {"design",
         [](const QString &path) {
             return failure([&] { Imaging::detectFrame(path, 35); }) == QStringLiteral("Không đọc được thiết kế.");
         }},
        {"original", [](const QString &path) { return Imaging::readJPEG(path).isNull(); }},
        {"picture", [](const QString &path) { return Imaging::readPicture(path, 1'000'000).isNull(); }},
        {"photos for a print",
         [](const QString &path) {
             const QList<QImage> photos =
                 Imaging::loadPhotosForPrint({path}, FrameTemplate::defaults()[0], {}, 0.1);
             return photos.size() == 1 && photos[0].isNull();
         }},
    };
    for (const QString &path : {fifo, folder, QStringLiteral("/dev/zero")}) {
        for (const Read &read : reads) {
            SCOPED_TRACE(testing::Message() << read.what << " from " << path.toStdString());
            QFuture<bool> done = QtConcurrent::run([&] { return read.refused(path); });
            QElapsedTimer waited;
            waited.start();
            while (!done.isFinished() && waited.elapsed() < 5000)
                QThread::msleep(5);
            if (!done.isFinished()) {
                ADD_FAILURE() << "blocked";
                // Let the blocked reader go: a writer opens the FIFO, and /dev/zero ends in
                // the size limits.
                const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
                done.waitForFinished();
                continue;
            }
            EXPECT_TRUE(done.result());
        }
    }
}

// HEIC pictures (no Qt reader exists for them) are read by the same reader: upright, in
// their colours, with their transparency, the size checked from the header; a cut file is
// unreadable. Overlays and the photos of a print read them too.
TEST(ImagingRead, HeicPicturesAreRead)
{
    QTemporaryDir dir;
    const QString opaque = dir.filePath(QStringLiteral("photo.heic"));
    QString error;
    ASSERT_TRUE(TestMedia::writeHeic(opaque, halves(320, 240, QColor(200, 40, 40), QColor(40, 60, 200)), &error))
        << error.toStdString();
    const QString clear = dir.filePath(QStringLiteral("overlay.heic"));
    QImage windowed(320, 240, QImage::Format_ARGB32);
    windowed.fill(QColor(20, 140, 60));
    for (int y = 40; y < 200; ++y) // one window, clear, in the left half
        for (int x = 40; x < 160; ++x)
            windowed.setPixelColor(x, y, Qt::transparent);
    ASSERT_TRUE(TestMedia::writeHeic(clear, windowed, &error)) << error.toStdString();

    bool tooLarge = true;
    const QImage photo = Imaging::readPicture(opaque, 1'000'000, &tooLarge);
    EXPECT_FALSE(tooLarge);
    ASSERT_EQ(photo.size(), QSize(320, 240));
    EXPECT_EQ(photo.format(), QImage::Format_RGB32);
    EXPECT_TRUE(near(at(photo, 0.25, 0.5), QColor(200, 40, 40), 24));
    EXPECT_TRUE(near(at(photo, 0.75, 0.5), QColor(40, 60, 200), 24));

    const QImage overlay = Imaging::readPicture(clear, 1'000'000);
    ASSERT_EQ(overlay.size(), QSize(320, 240));
    EXPECT_TRUE(overlay.hasAlphaChannel());
    EXPECT_LT(qAlpha(overlay.pixel(100, 120)), 16);
    EXPECT_GT(qAlpha(overlay.pixel(280, 120)), 240);

    // Above the limit: refused from the header.
    EXPECT_TRUE(Imaging::readPicture(opaque, 320 * 240 - 1, &tooLarge).isNull());
    EXPECT_TRUE(tooLarge);

    // Cut in half: unreadable, not too large.
    const QString cut = dir.filePath(QStringLiteral("cut.heic"));
    {
        QFile whole(opaque);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QFile half(cut);
        ASSERT_TRUE(half.open(QIODevice::WriteOnly));
        half.write(bytes.left(bytes.size() / 2));
    }
    EXPECT_TRUE(Imaging::readPicture(cut, 1'000'000, &tooLarge).isNull());
    EXPECT_FALSE(tooLarge);

    // As a frame design: its clear area is the window; a cut one is refused in the studio's
    // words.
    const Imaging::FrameAnalysis analysis = Imaging::detectFrame(clear, 35);
    EXPECT_TRUE(analysis.alreadyTransparent);
    ASSERT_EQ(analysis.slots.size(), 1);
    EXPECT_NEAR(analysis.slots[0].x, 0.125, 0.02);
    EXPECT_NEAR(analysis.slots[0].width, 0.375, 0.02);
    EXPECT_EQ(failure([&] { Imaging::detectFrame(cut, 35); }), QStringLiteral("Không đọc được thiết kế."));

    // As the overlay of a classic frame: it covers the print but for its window, where the
    // frame's background shows.
    FrameTemplate frame = FrameTemplate::defaults()[3];
    frame.slots.clear();
    frame.overlayPath = clear;
    const QImage print = Imaging::composite(frame, {}, {}, QStringLiteral("x"), 0.2);
    EXPECT_TRUE(near(at(print, 0.75, 0.5), QColor(20, 140, 60), 24));
    EXPECT_TRUE(near(at(print, 0.25, 0.5), colorFromHex(frame.background), 12));

    // As a photo of a print.
    const QList<QImage> photos = Imaging::loadPhotosForPrint({opaque}, FrameTemplate::defaults()[3], {}, 0.2);
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(photos[0].size(), QSize(320, 240));
}
