#include "ImagingTestSupport.h"
#include "support/FullDisk.h"

#include "RezarCore/ModelsCore.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QImageReader>
#include <QTemporaryDir>

#include <gif_lib.h>
#include <turbojpeg.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <cmath>
#include <csignal>
#include <functional>

#include <sys/resource.h>

using namespace imagingtest;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct GifFrame {
    QImage image;               // what a viewer shows: the frame laid over what was shown
    int delayCentiseconds = -1;
    int transparentPixels = 0;  // of the frame's own raster
};

struct ReadGif {
    bool ok = false;
    int loopCount = -1; // -1: no loop extension
    QList<GifFrame> frames;
};

ReadGif readGif(const QString &path)
{
    ReadGif result;
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.toLocal8Bit().constData(), &error);
    if (!gif)
        return result;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return result;
    }
    result.ok = true;
    QImage canvas;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &saved = gif->SavedImages[i];
        for (int e = 0; e + 1 < saved.ExtensionBlockCount; ++e) {
            const ExtensionBlock &block = saved.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11
                && std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0) {
                const ExtensionBlock &data = saved.ExtensionBlocks[e + 1];
                if (data.ByteCount >= 3 && data.Bytes[0] == 1)
                    result.loopCount = data.Bytes[1] | (data.Bytes[2] << 8);
            }
        }
        GifFrame frame;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK)
            frame.delayCentiseconds = control.DelayTime;
        const GifImageDesc &d = saved.ImageDesc;
        const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (canvas.isNull()) {
            canvas = QImage(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
            canvas.fill(Qt::black);
        }
        const QImage before = canvas;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = saved.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor) {
                    ++frame.transparentPixels;
                    continue;
                }
                const GifColorType c = map->Colors[index];
                canvas.setPixelColor(d.Left + x, d.Top + y, QColor(c.Red, c.Green, c.Blue));
            }
        frame.image = canvas.copy(d.Left, d.Top, d.Width, d.Height);
        result.frames.append(frame);
        if (control.DisposalMode == DISPOSE_BACKGROUND)
            canvas.fill(Qt::black);
        else if (control.DisposalMode == DISPOSE_PREVIOUS)
            canvas = before;
    }
    DGifCloseFile(gif, &error);
    return result;
}

double psnr(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QColor p = x.pixelColor(c, r), q = y.pixelColor(c, r);
            sum += std::pow(p.red() - q.red(), 2) + std::pow(p.green() - q.green(), 2) + std::pow(p.blue() - q.blue(), 2);
        }
    const double mse = sum / (3.0 * x.width() * x.height());
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

QImage astronaut()
{
    return QImage(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png"));
}

// A test picture of a size and pixel format.
struct Sized {
    QSize size;
    QImage::Format format;
    QImage picture() const
    {
        return astronaut()
            .convertToFormat(QImage::Format_RGB32)
            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(format);
    }
};

} // namespace

TEST(ImagingWriters, JpegKeepsItsSizeAndCarries300Dpi)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("print.jpg"));
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)); // an older file is replaced
    const QImage print = solid(1800, 1200, QColor(200, 120, 40));
    Imaging::saveJPEG(print, path);
    const QByteArray bytes = contents(path);
    ASSERT_GE(bytes.size(), 20);
    EXPECT_EQ(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
    EXPECT_EQ(int(uchar(bytes[13])), 1); // dots per inch
    EXPECT_EQ((uchar(bytes[14]) << 8) | uchar(bytes[15]), 300);
    EXPECT_EQ((uchar(bytes[16]) << 8) | uchar(bytes[17]), 300);
    const QImage back(path);
    EXPECT_EQ(back.size(), QSize(1800, 1200));
    EXPECT_TRUE(near(back.pixelColor(900, 600), QColor(200, 120, 40), 6));
    EXPECT_NEAR(back.dotsPerMeterX(), 11811, 2);
    // Only the file itself is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("print.jpg")});
}

TEST(ImagingWriters, JpegOfEveryPixelFormatLooksTheSame)
{
    QTemporaryDir dir;
    const QImage source = astronaut();
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888,
                                  QImage::Format_RGBA8888, QImage::Format_Grayscale8}) {
        const QImage image = source.convertToFormat(format);
        const QString path = dir.filePath(QStringLiteral("f%1.jpg").arg(int(format)));
        Imaging::saveJPEG(image, path);
        const QImage back(path);
        ASSERT_EQ(back.size(), source.size());
        EXPECT_GT(psnr(back.convertToFormat(QImage::Format_RGB32),
                       image.convertToFormat(QImage::Format_RGB32)), 38.0) << int(format);
    }
}

// Large pictures are encoded in bands at once; the file decodes to exactly the pixels of
// the same picture encoded in one piece.
TEST(ImagingWriters, JpegInBandsDecodesLikeOnePiece)
{
    QTemporaryDir dir;
    for (const Sized &c : {Sized{QSize(3000, 2000), QImage::Format_RGB32}, Sized{QSize(1200, 1801), QImage::Format_RGB32},
                           Sized{QSize(6000, 1001), QImage::Format_RGB32}, Sized{QSize(2000, 1500), QImage::Format_Grayscale8}}) {
        const QImage image = c.picture();
        const QString path = dir.filePath(QStringLiteral("big.jpg"));
        Imaging::saveJPEG(image, path);
        const bool grey = c.format == QImage::Format_Grayscale8;
        tjhandle tj = tjInitCompress();
        unsigned char *out = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(tjCompress2(tj, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(),
                              grey ? TJPF_GRAY : TJPF_BGRX, &out, &size, grey ? TJSAMP_GRAY : TJSAMP_444, 96, 0), 0);
        const QImage whole = QImage::fromData(QByteArray(reinterpret_cast<const char *>(out), qsizetype(size)), "JPEG");
        tjFree(out);
        tjDestroy(tj);
        const QImage banded(path);
        ASSERT_EQ(banded.size(), c.size);
        EXPECT_TRUE(banded.convertToFormat(QImage::Format_RGB32) == whole.convertToFormat(QImage::Format_RGB32))
            << c.size.width() << "x" << c.size.height();
        EXPECT_TRUE(contents(path).contains(QByteArray("\xFF\xDD", 2))); // a restart interval
    }
}

// The mirrored file is flipped row by row as it is encoded: byte for byte the file of the
// picture mirrored first, in one piece and in bands, in every pixel format.
TEST(ImagingWriters, MirroredJpegIsTheFileOfTheMirroredPicture)
{
    QTemporaryDir dir;
    for (const Sized &c : {Sized{QSize(301, 200), QImage::Format_RGB32}, Sized{QSize(3001, 2000), QImage::Format_RGB32},
                           Sized{QSize(1500, 1001), QImage::Format_RGB888}, Sized{QSize(2000, 1500), QImage::Format_Grayscale8},
                           Sized{QSize(1200, 900), QImage::Format_RGBA8888}}) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " format " << int(c.format));
        const QImage image = c.picture();
        const QString flippedAsEncoded = dir.filePath(QStringLiteral("a.jpg"));
        const QString flippedFirst = dir.filePath(QStringLiteral("b.jpg"));
        const QImage before = image.copy();
        Imaging::saveMirroredJPEG(image, flippedAsEncoded);
        EXPECT_TRUE(image == before);   // the caller's picture is not flipped
        Imaging::saveJPEG(image.mirrored(true, false), flippedFirst);
        const QByteArray bytes = contents(flippedAsEncoded);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_TRUE(bytes == contents(flippedFirst));
        EXPECT_EQ(QImage(flippedAsEncoded).size(), c.size);
    }
}

TEST(ImagingWriters, PngWritesNoResolutionAndKeepsAlpha)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame.png"));
    QImage art(40, 30, QImage::Format_ARGB32);
    art.fill(QColor(10, 20, 30, 128));
    Imaging::savePNG(art, path);
    const QByteArray bytes = contents(path);
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    EXPECT_FALSE(bytes.contains("pHYs"));
    const QImage back(path);
    EXPECT_EQ(back.size(), QSize(40, 30));
    EXPECT_EQ(back.pixelColor(3, 3), QColor(10, 20, 30, 128));
}

// A picture of random bytes: every channel value, alpha included, in every position.
QImage noise(int width, int height, QImage::Format format, unsigned seed)
{
    QImage image(width, height, format);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (qsizetype i = 0; i < image.bytesPerLine(); ++i)
            row[i] = uchar(random());
        if (format == QImage::Format_RGB32)   // the unused byte of an opaque pixel is 0xFF
            for (int x = 0; x < width; ++x)
                row[4 * x + 3] = 0xFF;
    }
    return image;
}

// The PNG's colour type and bit depth, from its header.
std::pair<int, int> pngTypeAndDepth(const QByteArray &png)
{
    if (png.size() < 29 || png.mid(12, 4) != "IHDR")
        return {-1, -1};
    return {uchar(png[25]), uchar(png[24])};
}

// Every pixel and its alpha come back exactly as the picture holds them (unpremultiplied),
// in the colour type and depth Qt's own PNG writer chose for the same picture.
TEST(ImagingWriters, PngReadsBackBitExact)
{
    QTemporaryDir dir;
    // Semi-transparent edges: an antialiased window cut into opaque artwork, as a frame's
    // overlay has after its windows were found.
    QImage edges(333, 211, QImage::Format_ARGB32_Premultiplied);
    edges.fill(QColor(200, 40, 90));
    {
        QPainter p(&edges);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawEllipse(QRectF(20.3, 10.7, 290.2, 180.9));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setPen(QPen(QColor(255, 255, 255, 90), 3.5));
        p.drawLine(QPointF(0, 0), QPointF(333, 211));
    }
    QImage clear = noise(65, 9, QImage::Format_ARGB32, 3);   // colour kept under alpha 0
    for (int y = 0; y < clear.height(); ++y)
        for (int x = 0; x < clear.width(); ++x)
            clear.scanLine(y)[4 * x + 3] = 0;
    QImage opaque = noise(301, 67, QImage::Format_ARGB32, 4);
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            opaque.scanLine(y)[4 * x + 3] = 255;
    struct Case {
        const char *what;
        QImage image;
        int colorType;   // 0 grey, 2 RGB, 6 RGB with alpha
        int depth;
    };
    const Case cases[] = {
        {"semi-transparent edges, premultiplied", edges, 6, 8},
        {"random premultiplied, odd width, rows past one band",
         noise(97, 150, QImage::Format_ARGB32, 5).convertToFormat(QImage::Format_ARGB32_Premultiplied), 6, 8},
        {"random alpha, odd width", noise(301, 67, QImage::Format_ARGB32, 1), 6, 8},
        {"opaque with an alpha channel", opaque, 6, 8},
        {"transparent", clear, 6, 8},
        {"one pixel", noise(1, 1, QImage::Format_ARGB32, 6), 6, 8},
        {"opaque picture", noise(301, 7, QImage::Format_RGB32, 7), 2, 8},
        {"RGB888, odd width", noise(333, 5, QImage::Format_RGB888, 8), 2, 8},
        {"RGBA8888", noise(31, 17, QImage::Format_RGBA8888, 9), 6, 8},
        {"grey", noise(33, 5, QImage::Format_Grayscale8, 10), 0, 8},
        {"16 bits a channel", noise(21, 7, QImage::Format_RGBA64, 11), 6, 16},
        // Large pictures are written in bands of rows at once.
        {"large, premultiplied, in bands",
         noise(1001, 1003, QImage::Format_ARGB32, 13).convertToFormat(QImage::Format_ARGB32_Premultiplied), 6, 8},
        {"large opaque picture, in bands", noise(1203, 997, QImage::Format_RGB32, 14), 2, 8},
        {"large grey, in bands", noise(1001, 1001, QImage::Format_Grayscale8, 15), 0, 8},
        {"large, flat with a window, in bands", edges.scaled(1333, 844), 6, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("out.png"));
        Imaging::savePNG(c.image, path);
        const QByteArray bytes = contents(path);
        EXPECT_EQ(pngTypeAndDepth(bytes), std::make_pair(c.colorType, c.depth));
        const QImage back(path);
        ASSERT_EQ(back.size(), c.image.size());
        // Qt's writer of the same picture: the format the file is read back in.
        QByteArray reference;
        {
            QBuffer buffer(&reference);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(QImageWriter(&buffer, "png").write(c.image));
        }
        const QImage expectedBack = QImage::fromData(reference, "PNG");
        EXPECT_EQ(back.format(), expectedBack.format());
        const QImage written = c.image.convertToFormat(back.format());
        bool same = true;
        for (int y = 0; y < back.height() && same; ++y)
            same = std::memcmp(back.constScanLine(y), written.constScanLine(y),
                               std::size_t(back.width()) * std::size_t(back.depth() / 8))
                   == 0;
        EXPECT_TRUE(same);
        EXPECT_TRUE(back == expectedBack);
    }
}

// The colour profile and the text of the picture stay in the file.
TEST(ImagingWriters, PngKeepsColourProfileAndText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frame.png"));
    QImage art = noise(20, 10, QImage::Format_ARGB32, 12);
    art.setColorSpace(QColorSpace::DisplayP3);
    art.setText(QStringLiteral("Title"), QStringLiteral("Khung ảnh cưới"));
    art.setText(QStringLiteral("Author"), QStringLiteral("Studio"));
    Imaging::savePNG(art, path);
    const QImage back(path);
    EXPECT_EQ(back.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(back.text(QStringLiteral("Title")), QStringLiteral("Khung ảnh cưới"));
    EXPECT_EQ(back.text(QStringLiteral("Author")), QStringLiteral("Studio"));
}

TEST(ImagingWriters, ErrorsAreTheFixedSentences)
{
    QTemporaryDir dir;
    const QString nowhere = dir.filePath(QStringLiteral("missing-folder/out"));
    const QString full = dir.filePath(QStringLiteral("full"));
    const QImage picture = solid(8, 8, Qt::red);
    QTemporaryDir other;
    const QString plainFile = other.filePath(QStringLiteral("plain"));
    {
        QFile f(plainFile);
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
    const QString inFile = plainFile + QStringLiteral("/out.png");
    // A JPEG header holds each side in 16 bits.
    QImage tall(16, 65536, QImage::Format_Grayscale8), wide(65536, 8, QImage::Format_Grayscale8);
    tall.fill(128);
    wide.fill(128);
    struct Case {
        const char *what;
        std::function<void()> write;
        const char *sentence;
    };
    const Case cases[] = {
        {"jpeg without pixels", [&] { Imaging::saveJPEG(QImage(), dir.filePath(QStringLiteral("a.jpg"))); },
         "Không tạo được ảnh JPEG."},
        {"jpeg too tall", [&] { Imaging::saveJPEG(tall, dir.filePath(QStringLiteral("tall.jpg"))); },
         "Không tạo được ảnh JPEG."},
        {"jpeg too wide", [&] { Imaging::saveJPEG(wide, dir.filePath(QStringLiteral("wide.jpg"))); },
         "Không tạo được ảnh JPEG."},
        {"jpeg nowhere", [&] { Imaging::saveJPEG(picture, nowhere); }, "Không tạo được ảnh JPEG."},
        {"jpeg not finalised", [&] { withFullDisk([&] { Imaging::saveJPEG(picture, full); }); }, "Không ghi được ảnh JPEG."},
        {"png without pixels", [&] { Imaging::savePNG(QImage(), dir.filePath(QStringLiteral("a.png"))); },
         "Không tạo được PNG."},
        {"png nowhere", [&] { Imaging::savePNG(picture, nowhere); }, "Không tạo được PNG."},
        {"png in a folder that is a file", [&] { Imaging::savePNG(picture, inFile); }, "Không tạo được PNG."},
        {"png not finalised", [&] { withFullDisk([&] { Imaging::savePNG(picture, full); }); }, "Không lưu được PNG."},
        {"gif without frames", [&] { Imaging::gif({}, dir.filePath(QStringLiteral("a.gif")), 0.5, false); },
         "Không tạo được GIF."},
        {"gif of empty frames", [&] { Imaging::gif({QImage()}, dir.filePath(QStringLiteral("b.gif")), 0.5, true); },
         "Không tạo được GIF."},
        {"gif nowhere", [&] { Imaging::gif({picture}, nowhere, 0.5, false); }, "Không tạo được GIF."},
        {"gif not finalised", [&] { withFullDisk([&] { Imaging::gif({picture}, full, 0.5, false); }); }, "Không lưu được GIF."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(failure(c.write), QString::fromUtf8(c.sentence)) << c.what;
    // The failed writes left nothing behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST(ImagingWriters, GifOrderDelayAndEndlessLoop)
{
    QTemporaryDir dir;
    const QList<QColor> colors{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    struct Case {
        int frames;
        bool boomerang;
        double delay;
        QList<int> order;
        int centiseconds;
    };
    const Case cases[] = {
        {4, true, 0.02, {0, 1, 2, 3, 2, 1}, 6},
        {3, true, 0.5, {0, 1, 2, 1}, 50},
        {2, true, 0.25, {0, 1}, 25},
        {4, false, 0.06, {0, 1, 2, 3}, 6},
        {1, true, 1.0, {0}, 100},
        // A delay that is not a number is the floor.
        {2, false, std::nan(""), {0, 1}, 6},
        {2, false, std::numeric_limits<double>::infinity(), {0, 1}, 6},
        {2, false, -std::numeric_limits<double>::infinity(), {0, 1}, 6},
    };
    for (const Case &c : cases) {
        QList<QImage> frames;
        for (int i = 0; i < c.frames; ++i)
            frames.append(solid(64, 48, colors[i]));
        EXPECT_EQ(Imaging::gifSequence(c.frames, c.boomerang), c.order);
        const QString path = dir.filePath(QStringLiteral("anim-%1-%2-%3.gif").arg(c.frames).arg(c.boomerang).arg(c.centiseconds));
        Imaging::gif(frames, path, c.delay, c.boomerang);
        const ReadGif gif = readGif(path);
        ASSERT_TRUE(gif.ok);
        EXPECT_EQ(gif.loopCount, 0);
        ASSERT_EQ(gif.frames.size(), c.order.size());
        for (qsizetype i = 0; i < gif.frames.size(); ++i) {
            EXPECT_EQ(gif.frames[i].image.size(), QSize(64, 48));
            EXPECT_EQ(gif.frames[i].delayCentiseconds, c.centiseconds);
            EXPECT_TRUE(near(gif.frames[i].image.pixelColor(10, 10), colors[c.order[i]], 3))
                << "frame " << i << " of " << c.frames;
        }
    }
}

TEST(ImagingWriters, GifFramesOfPhotosStayClose)
{
    QTemporaryDir dir;
    const QImage photo = astronaut();
    const QString path = dir.filePath(QStringLiteral("photo.gif"));
    Imaging::gif({photo, photo.mirrored(true, false)}, path, 0.5, false);
    const ReadGif gif = readGif(path);
    ASSERT_EQ(gif.frames.size(), 2);
    EXPECT_GT(psnr(gif.frames[0].image, photo), 32.0);
    EXPECT_GT(psnr(gif.frames[1].image, photo.mirrored(true, false)), 32.0);
}

// Each frame is written against the frame shown before it in the sequence: what stayed (within
// a few levels) is left transparent, what changed is written. The first frame is whole, and
// a boomerang's return frames are written against their own predecessors.
TEST(ImagingWriters, GifFramesAreDeltasOfWhatWasShown)
{
    QTemporaryDir dir;
    const QColor red(220, 40, 40), green(40, 180, 60);
    const QImage allRed = solid(64, 48, red), allGreen = solid(64, 48, green);
    const QImage split = halves(64, 48, red, green);
    const QString path = dir.filePath(QStringLiteral("delta.gif"));
    Imaging::gif({allRed, split, allGreen}, path, 0.1, true); // shown 0 1 2 1
    const ReadGif gif = readGif(path);
    ASSERT_EQ(gif.frames.size(), 4);
    const int half = 32 * 48;
    EXPECT_EQ(gif.frames[0].transparentPixels, 0);    // whole
    EXPECT_EQ(gif.frames[1].transparentPixels, half); // the red half stayed
    EXPECT_EQ(gif.frames[2].transparentPixels, half); // the green half stayed
    EXPECT_EQ(gif.frames[3].transparentPixels, half); // back to the split: again the green half stayed
    const QList<QImage> expected{allRed, split, allGreen, split};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(near(gif.frames[i].image.pixelColor(8, 24), expected[i].pixelColor(8, 24), 3));
        EXPECT_TRUE(near(gif.frames[i].image.pixelColor(56, 24), expected[i].pixelColor(56, 24), 3));
    }

    // A photo shown again unchanged, or changed by a few levels, costs almost nothing; changed
    // by more, it is written again.
    const QImage photo = astronaut();
    struct Case {
        int change;
        bool leftOut;
    };
    for (const Case c : {Case{0, true}, Case{3, true}, Case{24, false}}) {
        SCOPED_TRACE(c.change);
        QImage next = photo.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < next.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(next.scanLine(y));
            for (int x = 0; x < next.width(); ++x)
                row[x] = qRgb(std::min(qRed(row[x]) + c.change, 255), qGreen(row[x]), qBlue(row[x]));
        }
        const QString twice = dir.filePath(QStringLiteral("twice-%1.gif").arg(c.change));
        Imaging::gif({photo, next}, twice, 0.5, false);
        const ReadGif again = readGif(twice);
        ASSERT_EQ(again.frames.size(), 2);
        EXPECT_EQ(again.frames[0].transparentPixels, 0);
        const int pixels = photo.width() * photo.height();
        if (c.leftOut) {
            EXPECT_GT(again.frames[1].transparentPixels, pixels * 9 / 10);
        } else {
            EXPECT_LT(again.frames[1].transparentPixels, pixels / 10);
        }
        EXPECT_GT(psnr(again.frames[1].image, next), 30.0);
    }
}
