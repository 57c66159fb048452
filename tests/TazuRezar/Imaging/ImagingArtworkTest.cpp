#include "ImagingTestSupport.h"

#include "RezarCore/ModelsCore.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace imagingtest;

namespace {

// A design of `size` in `paper` colour with windows (fractions) painted in `window`.
QImage design(QSize size, QColor paper, const QList<QRectF> &windows, QColor window)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(paper);
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRectF &w : windows)
        p.fillRect(QRectF(w.x() * size.width(), w.y() * size.height(), w.width() * size.width(),
                          w.height() * size.height()),
                   window);
    return image;
}

const QList<QRectF> twoWindows{QRectF(0.1, 0.1, 0.8, 0.35), QRectF(0.1, 0.55, 0.8, 0.35)};

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= uchar(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims width × height but that holds no picture data.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    auto chunk = [](const char *type, const QByteArray &data) {
        QByteArray body = QByteArray(type, 4) + data;
        QByteArray out(4, '\0');
        qToBigEndian(quint32(data.size()), out.data());
        out += body;
        QByteArray crc(4, '\0');
        qToBigEndian(crc32(body), crc.data());
        return out + crc;
    };
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr)
           + chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", {});
}

} // namespace

TEST(ImagingArtwork, TransparentWindowsAreTakenAsTheyAre)
{
    const QImage art = design(QSize(1000, 1500), QColor(30, 60, 90), twoWindows, Qt::transparent);
    for (int tolerance : {0, 35, 200}) {
        const Imaging::FrameAnalysis a = Imaging::detectFrame(art, tolerance);
        EXPECT_TRUE(a.alreadyTransparent);
        EXPECT_EQ(a.image.cacheKey(), art.cacheKey());
        ASSERT_EQ(a.slots.size(), 2);
        // Scanned at full size: the slots are the windows exactly.
        EXPECT_DOUBLE_EQ(a.slots[0].x, 0.1);
        EXPECT_DOUBLE_EQ(a.slots[0].y, 0.1);
        EXPECT_DOUBLE_EQ(a.slots[0].width, 0.8);
        EXPECT_NEAR(a.slots[1].y, 0.55, 1e-9);
    }
}

TEST(ImagingArtwork, ReducedScansWidenTheOpeningsByOneScanPixel)
{
    struct Case {
        QSize size;
        QSize scan;
    };
    for (const Case &c : {Case{QSize(1200, 1800), QSize(1066, 1600)}, Case{QSize(3200, 4800), QSize(1066, 1600)}}) {
        const QImage art = design(c.size, Qt::white, twoWindows, Qt::transparent);
        const Imaging::FrameAnalysis a = Imaging::detectFrame(art, 35);
        ASSERT_EQ(a.slots.size(), 2);
        const double dx = 1.0 / c.scan.width(), dy = 1.0 / c.scan.height();
        // The window starts at scan column floor(0.1 × 1066 + …) and ends one beyond it.
        EXPECT_NEAR(a.slots[0].x, 0.1 - dx, 1.5 * dx);
        EXPECT_LT(a.slots[0].x, 0.1);
        EXPECT_NEAR(a.slots[0].y, 0.1 - dy, 1.5 * dy);
        EXPECT_GT(a.slots[0].width, 0.8);
        EXPECT_NEAR(a.slots[0].width, 0.8 + 2 * dx, 2 * dx);
    }
}

TEST(ImagingArtwork, KeyColourWindowsBecomeTransparent)
{
    // A key-coloured band on the border is not an opening and stays as it is.
    QImage art = design(QSize(900, 1350), QColor(200, 30, 60), twoWindows, QColor(0xD3, 0xFF, 0xFF));
    QPainter(&art).fillRect(QRect(0, 0, 900, 20), QColor(0xD3, 0xFF, 0xFF));
    const Imaging::FrameAnalysis a = Imaging::detectFrame(art, 35);
    EXPECT_FALSE(a.alreadyTransparent);
    ASSERT_EQ(a.slots.size(), 2);
    EXPECT_EQ(a.image.size(), art.size());
    EXPECT_EQ(at(a.image, 0.5, 0.3).alpha(), 0);
    EXPECT_EQ(at(a.image, 0.5, 0.7).alpha(), 0);
    EXPECT_EQ(at(a.image, 0.5, 0.5), QColor(200, 30, 60));
    EXPECT_EQ(a.image.pixelColor(450, 5), QColor(0xD3, 0xFF, 0xFF));
    Imaging::savePNG(a.image, outputDir() + QStringLiteral("/artwork-keyed.png"));

    struct Case {
        QColor window;
        int tolerance;
        bool found;
    };
    const Case cases[] = {
        {QColor(0xD4, 0xFF, 0xFF), 0, false}, {QColor(0xD4, 0xFF, 0xFF), 1, true},
        {QColor(0xD3, 0xFF, 0xFF), -5, true}, {QColor(141, 185, 185), 200, true},
        {QColor(140, 185, 185), 200, false},  {QColor(0xD3, 0xFF, 0xFF, 249), 70, false},
    };
    for (const Case &c : cases) {
        const QImage keyed = design(QSize(600, 900), QColor(20, 20, 20), twoWindows, c.window);
        EXPECT_EQ(Imaging::detectFrame(keyed, c.tolerance).slots.size(), c.found ? 2 : 0)
            << c.window.name().toStdString() << " at " << c.tolerance;
    }
}

TEST(ImagingArtwork, TransparencyThresholdAndTooManyOpenings)
{
    EXPECT_EQ(Imaging::detectFrame(design(QSize(600, 900), Qt::white, twoWindows, QColor(0, 0, 0, 32)), 35).slots.size(), 2);
    const Imaging::FrameAnalysis opaque =
        Imaging::detectFrame(design(QSize(600, 900), Qt::white, twoWindows, QColor(0, 0, 0, 33)), 35);
    EXPECT_TRUE(opaque.slots.isEmpty());
    EXPECT_FALSE(opaque.alreadyTransparent);

    // Thirteen transparent holes are too many; the key-coloured window is found instead.
    QList<QRectF> holes;
    for (int i = 0; i < 13; ++i)
        holes.append(QRectF(0.04 + (i % 7) * 0.135, 0.05 + (i / 7) * 0.12, 0.1, 0.08));
    QImage art = design(QSize(1400, 1400), Qt::white, holes, Qt::transparent);
    QPainter(&art).fillRect(QRect(300, 700, 800, 500), QColor(0xD3, 0xFF, 0xFF));
    const Imaging::FrameAnalysis a = Imaging::detectFrame(art, 35);
    EXPECT_FALSE(a.alreadyTransparent);
    EXPECT_EQ(a.slots.size(), 1);
}

TEST(ImagingArtwork, SizeLimitAndFailures)
{
    // 8000 × 5000 = 40,000,000 pixels is accepted.
    const QImage largest(8000, 5000, QImage::Format_RGB32);
    ASSERT_FALSE(largest.isNull());
    EXPECT_EQ(failure([&] { Imaging::detectFrame(largest, 35); }), QString());
    const QImage over(8001, 5000, QImage::Format_RGB32);
    EXPECT_EQ(failure([&] { Imaging::detectFrame(over, 35); }),
              QStringLiteral("Thiết kế quá lớn. Hãy xuất dưới 40 megapixel."));
    EXPECT_EQ(failure([&] { Imaging::detectFrame(QImage(), 35); }), QStringLiteral("Không đọc được thiết kế."));

    // From a file, the size is refused from the header: this one has no pixels at all.
    QTemporaryDir dir;
    const QString huge = dir.filePath(QStringLiteral("huge.png"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngHeaderOnly(9000, 9000));
    }
    EXPECT_EQ(failure([&] { Imaging::detectFrame(huge, 35); }),
              QStringLiteral("Thiết kế quá lớn. Hãy xuất dưới 40 megapixel."));
    EXPECT_EQ(failure([&] { Imaging::detectFrame(dir.filePath(QStringLiteral("none.png")), 35); }),
              QStringLiteral("Không đọc được thiết kế."));
    const QString good = dir.filePath(QStringLiteral("good.png"));
    ASSERT_TRUE(design(QSize(600, 900), Qt::white, twoWindows, Qt::transparent).save(good));
    EXPECT_EQ(Imaging::detectFrame(good, 35).slots.size(), 2);
}

// Key-colour analysis of a large design makes one full-size copy beside the design: in a
// child process whose address space has room for only about one more copy, a 30-megapixel
// design is still cleared.
TEST(ImagingArtwork, LargeDesignsAreClearedWithOneFullSizeCopy)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than any limit leaves";
#endif
    const QSize size(6000, 5000);
    const QImage big = design(size, QColor(200, 40, 40), twoWindows, QColor(0xD3, 0xFF, 0xFF))
                           .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(big.isNull());
    const qint64 copyBytes = qint64(size.width()) * size.height() * 4;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The address space in use now, from /proc, and room for 1.5 copies more.
        QFile status(QStringLiteral("/proc/self/statm"));
        if (!status.open(QIODevice::ReadOnly))
            ::_exit(3);
        const qint64 pages = status.readAll().split(' ').value(0).toLongLong();
        const rlimit limit{rlim_t(pages * ::sysconf(_SC_PAGESIZE) + copyBytes * 3 / 2),
                           rlim_t(pages * ::sysconf(_SC_PAGESIZE) + copyBytes * 3 / 2)};
        ::setrlimit(RLIMIT_AS, &limit);
        try {
            const Imaging::FrameAnalysis a = Imaging::detectFrame(big, 35);
            ::_exit(a.slots.size() == 2 && !a.alreadyTransparent && a.image.pixelColor(3000, 1200).alpha() == 0 ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int result = 0;
    ASSERT_EQ(::waitpid(child, &result, 0), child);
    ASSERT_TRUE(WIFEXITED(result));
    EXPECT_EQ(WEXITSTATUS(result), 0);
}
