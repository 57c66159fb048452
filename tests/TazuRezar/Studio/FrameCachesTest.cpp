/*
 * Checks three caches, of artwork pixels, of the transparent openings in artwork and of template
 * thumbnails, for when they reuse a result and when they make it anew. The file-based tests write
 * PNGs into a temporary directory, ask a cache, rewrite or delete the file at the same path, and
 * ask again. Reuse is proved through the caches' own counters or through QImage::cacheKey, since
 * the returned values alone would look the same either way.
 */
#include "Studio/FrameArtPixels.h"
#include "Studio/FrameOpeningCache.h"
#include "Studio/FrameThumbnailCache.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Opaque artwork of `width` × `height` with fully transparent windows.
QImage artwork(int width, int height, const QList<QRect> &windows, QColor colour = QColor(30, 90, 60))
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter p(&image);
    // Clear mode sets the covered pixels to zero whatever the brush is; with the default
    // source-over mode a transparent fill would leave the artwork's colour in place and there
    // would be no window.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    for (const QRect &r : windows)
        p.fillRect(r, Qt::transparent);
    return image;
}

// GoogleTest builds a new fixture for each test, so each gets its own directory, and a name such
// as art.png can be used again without meeting another test's file.
class FrameCaches : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    QString save(const QImage &image, const QString &name) const
    {
        const QString p = path(name);
        EXPECT_TRUE(image.save(p, "PNG"));
        return p;
    }
};

TEST_F(FrameCaches, ArtworkIsPickedUpWhenItsFileChangesAndGoneWhenDeleted)
{
    const QString art = save(artwork(40, 60, {}), QStringLiteral("art.png"));
    EXPECT_EQ(pixelSize(FrameArtCache::shared().image(art)), QSize(40, 60));
    save(artwork(80, 50, {}), QStringLiteral("art.png"));
    EXPECT_EQ(pixelSize(FrameArtCache::shared().image(art)), QSize(80, 50));
    QFile::remove(art);
    EXPECT_TRUE(FrameArtCache::shared().image(art).isNull());
    EXPECT_TRUE(FrameArtCache::shared().image(QString()).isNull());
    EXPECT_EQ(pixelSize(QImage()), QSize(0, 0));
}

TEST_F(FrameCaches, OpeningsAreAnalysedOncePerVersionOfTheFile)
{
    FrameOpeningCache cache;
    const QString art = save(artwork(400, 600, {QRect(40, 60, 320, 240)}), QStringLiteral("art.png"));
    ASSERT_EQ(cache.openings(art).size(), 1);
    EXPECT_EQ(cache.openings(art).size(), 1);
    EXPECT_EQ(cache.analyses(), 1);

    // Rewritten in place with two windows: analysed again.
    save(artwork(400, 600, {QRect(40, 40, 320, 200), QRect(40, 300, 320, 200)}), QStringLiteral("art.png"));
    EXPECT_EQ(cache.openings(art).size(), 2);
    EXPECT_EQ(cache.analyses(), 2);

    // Deleted: empty, remembered.
    QFile::remove(art);
    EXPECT_TRUE(cache.openings(art).isEmpty());
    EXPECT_EQ(cache.count(), 1);

    // Unreadable: empty, and not tried again until the file changes.
    QFile broken(path(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    const int before = cache.analyses();
    EXPECT_TRUE(cache.openings(broken.fileName()).isEmpty());
    EXPECT_TRUE(cache.openings(broken.fileName()).isEmpty());
    // A file that cannot be decoded does not count as an analysis, so the counter stands still
    // even for the first of the two calls.
    EXPECT_EQ(cache.analyses(), before);
    EXPECT_EQ(cache.count(), 2);

    // An empty path stores nothing.
    EXPECT_TRUE(cache.openings(QString()).isEmpty());
    EXPECT_EQ(cache.count(), 2);
}

TEST_F(FrameCaches, OpeningsOnPageFollowTheImageLayers)
{
    FrameOpeningCache cache;
    // One opening at (0.2, 0.25, 0.5, 0.5) of the picture.
    const QString art = save(artwork(400, 400, {QRect(80, 100, 200, 200)}), QStringLiteral("opening.png"));
    FrameLayer image(FrameLayerKind::image, 0.1, 0.2, 0.5, 0.4);
    image.imagePath = art;
    FrameLayer invisible = image;
    invisible.opacity = 0;   // still counts
    FrameLayer hidden = image;
    hidden.hidden = true;    // does not
    FrameLayer photo(FrameLayerKind::photo, 0, 0, 1, 1);
    FrameCanvas canvas;
    canvas.layers = {image, hidden, photo, invisible};

    const QList<FrameOpening> openings = cache.openingsOnPage(canvas);
    ASSERT_EQ(openings.size(), 2);
    // An opening's place on the page is the layer's origin plus the opening's fraction of the
    // layer's size: x = 0.1 + 0.2 × 0.5 = 0.2 and y = 0.2 + 0.25 × 0.4 = 0.3. Its size is 0.5 ×
    // 0.5 by 0.5 × 0.4.
    for (const FrameOpening &o : openings) {
        EXPECT_NEAR(o.x, 0.2, 0.003);
        EXPECT_NEAR(o.y, 0.3, 0.003);
        EXPECT_NEAR(o.width, 0.25, 0.003);
        EXPECT_NEAR(o.height, 0.2, 0.003);
    }
    EXPECT_EQ(cache.analyses(), 1);   // one file, one analysis
}

TEST_F(FrameCaches, ThumbnailsAreRedrawnOnlyWhenTemplateOrEventNameChange)
{
    FrameThumbnailCache cache;
    FrameTemplate classic(QStringLiteral("Cổ điển"), Paper::postcard, false, {}, {}, QStringLiteral("F3EDE2"),
                          QStringLiteral("292C28"), QStringLiteral("chú thích"), {PhotoSlot(0.1, 0.1, 0.8, 0.5)});
    const QImage first = cache.image(classic, QStringLiteral("Tiệc"), 0.16);
    EXPECT_EQ(first.size(), QSize(192, 288));
    // Copies of one QImage share their cacheKey and a newly drawn image has another, so equal keys
    // mean that nothing was redrawn. A caller asking for 0.4 gets the picture made at 0.16.
    EXPECT_EQ(cache.image(classic, QStringLiteral("Tiệc"), 0.4).cacheKey(), first.cacheKey());   // scale not compared

    FrameTemplate renamed = classic;
    renamed.name = QStringLiteral("Khác");
    EXPECT_NE(cache.image(renamed, QStringLiteral("Tiệc"), 0.16).cacheKey(), first.cacheKey());
    FrameTemplate off = renamed;
    off.enabled = false;
    const QImage offImage = cache.image(off, QStringLiteral("Tiệc"), 0.16);
    EXPECT_NE(offImage.cacheKey(), first.cacheKey());
    EXPECT_NE(cache.image(off, QStringLiteral("Cưới"), 0.16).cacheKey(), offImage.cacheKey());

    FrameTemplate layered = classic;
    layered.id = QUuid::createUuid();
    layered.canvas = FrameCanvas::from(layered.slots, QStringLiteral("FFFFFF"), QString(), QStringLiteral("000000"));
    const QImage layeredImage = cache.image(layered, QStringLiteral("Tiệc"), 0.16);
    EXPECT_NE(cache.image(layered, QStringLiteral("Cưới"), 0.16).cacheKey(), layeredImage.cacheKey());
    // classic, renamed and off carry the same id, so they replace one another in a single entry;
    // layered has a new id and takes the second.
    EXPECT_EQ(cache.count(), 2);

    FrameTemplate sliver = classic;
    sliver.id = QUuid::createUuid();
    sliver.paper = Paper::custom;
    sliver.customWidthMm = 0.5;   // 5 px wide: below one pixel at 0.16
    // 5 px × 0.16 is 0.8 px, which cut to whole pixels would be 0 and give a null image, so each
    // side must stay at 1 or more.
    const QImage tiny = cache.image(sliver, QStringLiteral("Tiệc"), 0.16);
    EXPECT_FALSE(tiny.isNull());
    EXPECT_GE(tiny.width(), 1);
    EXPECT_GE(tiny.height(), 1);
}

} // namespace
