// Reading picture files: every picture read from a path goes through one reader that never
// blocks on what is not a regular file and decodes whatever the size limits accept.

#include "ImagingTestSupport.h"

#include "Imaging/ImagingColor.h"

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
