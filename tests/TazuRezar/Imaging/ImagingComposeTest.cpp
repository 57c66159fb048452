#include "ImagingTestSupport.h"

#include "Imaging/ImagingColor.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <cmath>

using namespace imagingtest;

namespace {

const QList<QColor> photoColors{QColor(220, 40, 40), QColor(40, 180, 60), QColor(40, 60, 220), QColor(230, 200, 40)};

QList<QImage> solidPhotos(int count)
{
    QList<QImage> photos;
    for (int i = 0; i < count; ++i)
        photos.append(solid(1000, 750, photoColors[i]));
    return photos;
}

// The pixel at a fraction of a slot (0.5, 0.5 = its centre).
QColor inSlot(const QImage &print, const PhotoSlot &slot, double fx = 0.5, double fy = 0.5)
{
    return at(print, slot.x + fx * slot.width, slot.y + fy * slot.height);
}

// Whether some pixel of the rectangle (fractions of the image) differs from `color`.
bool hasInk(const QImage &image, QRectF box, QColor color, int tolerance = 60)
{
    const QRect px(int(box.x() * image.width()), int(box.y() * image.height()), int(box.width() * image.width()),
                   int(box.height() * image.height()));
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x)
            if (distance(image.pixelColor(x, y), color) > tolerance)
                return true;
    return false;
}

FrameTemplate canvasFrame(QList<FrameLayer> layers, QString background = QStringLiteral("FFFFFF"))
{
    FrameTemplate frame;
    frame.name = QStringLiteral("KHUNG MẪU");
    frame.paper = Paper::postcard;
    frame.canvas = FrameCanvas{layers, background};
    return frame;
}

} // namespace

// Every built-in template: each window shows its photo (the fourth photo repeats the
// last one given), the background shows between the windows and the caption is printed.
TEST(ImagingCompose, BuiltInTemplatesPutEachPhotoInItsWindow)
{
    const QList<FrameTemplate> templates = FrameTemplate::defaults();
    ASSERT_EQ(templates.size(), 13);
    const QList<QImage> photos = solidPhotos(3);
    for (int t = 0; t < templates.size(); ++t) {
        const FrameTemplate &frame = templates[t];
        SCOPED_TRACE(frame.name.toStdString());
        const QImage print = Imaging::composite(frame, photos, {}, QStringLiteral("Tiệc cưới An & Bình"), 1.0);
        ASSERT_EQ(print.width(), frame.effectiveWidth());
        ASSERT_EQ(print.height(), frame.effectiveHeight());
        print.save(outputDir() + QStringLiteral("/builtin-%1.png").arg(t + 1, 2, 10, QLatin1Char('0')));
        for (int i = 0; i < frame.slots.size(); ++i) {
            const QColor expected = photoColors[std::min(i, 2)];
            EXPECT_TRUE(near(inSlot(print, frame.slots[i]), expected)) << "window " << i;
            EXPECT_TRUE(near(inSlot(print, frame.slots[i], 0.02, 0.02), expected)) << "window " << i;
            EXPECT_TRUE(near(inSlot(print, frame.slots[i], 0.98, 0.6), expected)) << "window " << i;
        }
        // Just left of the first window: the background.
        const PhotoSlot &first = frame.slots.first();
        EXPECT_TRUE(near(at(print, first.x * 0.5, first.y + first.height / 2), colorFromHex(frame.background)));
        // The caption band carries ink of the template's ink colour, where no window is.
        if (!frame.caption.isEmpty()) {
            const QColor ink = colorFromHex(frame.ink);
            const QRect band(int(0.05 * print.width()), int((1 - 0.117) * print.height()), int(0.9 * print.width()),
                             int(0.045 * print.height()));
            int inked = 0;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    inked += distance(print.pixelColor(x, y), ink) < 30 ? 1 : 0;
            bool windowInBand = false;
            for (const PhotoSlot &slot : frame.slots)
                windowInBand = windowInBand || QRectF(slot.x, slot.y, slot.width, slot.height)
                                                   .intersects(QRectF(0.05, 1 - 0.117, 0.9, 0.045));
            if (!windowInBand) {
                EXPECT_GT(inked, 20);
            }
        }
    }
}

TEST(ImagingCompose, ScaledPrintAndPlaceholders)
{
    const FrameTemplate frame = FrameTemplate::defaults()[3]; // "Together", 2 × 2 on a postcard
    const QImage print = Imaging::composite(frame, {}, {}, QStringLiteral("x"), 0.4);
    EXPECT_EQ(print.size(), QSize(480, 720));
    print.save(outputDir() + QStringLiteral("/placeholders.png"));
    for (const PhotoSlot &slot : frame.slots) {
        EXPECT_TRUE(near(inSlot(print, slot, 0.1, 0.1), QColor(0xD4, 0xD8, 0xCC)));
        // The number sits in the middle of the box.
        EXPECT_TRUE(hasInk(print, QRectF(slot.x + slot.width * 0.4, slot.y + slot.height * 0.45, slot.width * 0.2,
                                         slot.height * 0.1),
                           QColor(0xD4, 0xD8, 0xCC), 30));
    }
}

TEST(ImagingCompose, PlacementPicksClampedPhotos)
{
    const FrameTemplate frame = FrameTemplate::defaults()[3];
    const QList<QImage> photos = solidPhotos(3);
    Placement minusOne;
    minusOne.photo = -1;
    Placement nine;
    nine.photo = 9;
    const QImage print = Imaging::composite(frame, photos, {minusOne, nine}, {}, 1.0);
    EXPECT_TRUE(near(inSlot(print, frame.slots[0]), photoColors[0]));
    EXPECT_TRUE(near(inSlot(print, frame.slots[1]), photoColors[2]));
    EXPECT_TRUE(near(inSlot(print, frame.slots[2]), photoColors[2])); // default: photo 2
    EXPECT_TRUE(near(inSlot(print, frame.slots[3]), photoColors[2])); // photo 3, clamped to the last
}

// A window narrower than the photo: zoom 1 cuts the photo equally on both sides; the
// offset, the mirror and the turn move it as told.
TEST(ImagingCompose, PlacementZoomOffsetMirrorAndTurn)
{
    const FrameTemplate frame = FrameTemplate::defaults()[3]; // windows 520 × 684 on the print
    const QColor red(220, 40, 40), blue(40, 60, 220);
    const PhotoSlot &slot = frame.slots[0];
    // A 3:2 photo in a portrait window is cut at its left and right ends alike.
    QImage bands(1200, 800, QImage::Format_RGB32);
    for (int x = 0; x < 1200; ++x)
        for (int y = 0; y < 800; ++y)
            bands.setPixelColor(x, y, x < 300 || x >= 900 ? QColor(0, 0, 0) : (x < 600 ? red : blue));
    {
        const QImage print = Imaging::composite(frame, {bands}, {}, {}, 1.0);
        // Shown width: 684 / 800 × 1200 = 1026 for a 520 window: 253 px cut on each side,
        // so the window shows photo columns 296 … 904.
        EXPECT_TRUE(near(inSlot(print, slot, 0.02, 0.5), red));
        EXPECT_TRUE(near(inSlot(print, slot, 0.48, 0.5), red));
        EXPECT_TRUE(near(inSlot(print, slot, 0.52, 0.5), blue));
        EXPECT_TRUE(near(inSlot(print, slot, 0.98, 0.5), blue));
    }
    const QImage split = halves(1000, 1000, red, blue);
    {
        Placement p;
        p.offsetX = 0.5; // the photo's centre on the window's right edge
        const QImage print = Imaging::composite(frame, {split}, {p}, {}, 1.0);
        // 684 px wide, centred on the right edge: it starts 178 px into the window.
        EXPECT_TRUE(near(inSlot(print, slot, 0.1, 0.5), colorFromHex(frame.background)));
        EXPECT_TRUE(near(inSlot(print, slot, 0.4, 0.5), red));
        EXPECT_TRUE(near(inSlot(print, slot, 0.9, 0.5), red));
    }
    {
        Placement p;
        p.mirrored = true;
        const QImage print = Imaging::composite(frame, {split}, {p}, {}, 1.0);
        EXPECT_TRUE(near(inSlot(print, slot, 0.1, 0.5), blue));
        EXPECT_TRUE(near(inSlot(print, slot, 0.9, 0.5), red));
    }
    {
        Placement p;
        p.offsetY = 0.25; // toward the top edge
        const QImage tall = stacked(1000, 1000, red, blue);
        const QImage print = Imaging::composite(frame, {tall}, {p}, {}, 1.0);
        // The photo is 684 high; its centre moves 171 up, so the boundary is at 0.25.
        EXPECT_TRUE(near(inSlot(print, slot, 0.5, 0.2), red));
        EXPECT_TRUE(near(inSlot(print, slot, 0.5, 0.3), blue));
    }
    {
        Placement p;
        p.rotation = 90; // counter-clockwise: the photo's top goes to the left
        const QImage tall = stacked(1000, 1000, red, blue);
        const QImage print = Imaging::composite(frame, {tall}, {p}, {}, 1.0);
        print.save(outputDir() + QStringLiteral("/placement-turned.png"));
        EXPECT_TRUE(near(inSlot(print, slot, 0.2, 0.5), red));
        EXPECT_TRUE(near(inSlot(print, slot, 0.8, 0.5), blue));
    }
    {
        // Red, a green band over columns 500 … 700, blue.
        const QColor green(40, 180, 60);
        QImage banded = bands;
        for (int x = 500; x < 700; ++x)
            for (int y = 0; y < 800; ++y)
                banded.setPixelColor(x, y, green);
        Placement p;
        p.zoom = 2;
        const QImage print = Imaging::composite(frame, {banded}, {p}, {}, 1.0);
        // Twice the size: the window shows only the middle 304 columns, 448 … 752, so the
        // green band spans 0.17 … 0.83 of it (at zoom 1 only 0.34 … 0.67).
        EXPECT_TRUE(near(inSlot(print, slot, 0.05, 0.5), red));
        EXPECT_TRUE(near(inSlot(print, slot, 0.25, 0.5), green));
        EXPECT_TRUE(near(inSlot(print, slot, 0.75, 0.5), green));
        EXPECT_TRUE(near(inSlot(print, slot, 0.95, 0.5), blue));
        const QImage plain = Imaging::composite(frame, {banded}, {}, {}, 1.0);
        EXPECT_TRUE(near(inSlot(plain, slot, 0.25, 0.5), red));
        EXPECT_TRUE(near(inSlot(plain, slot, 0.75, 0.5), blue));
    }
}

TEST(ImagingCompose, OverlayReplacesCaptionAndMissingOverlayLetsItShow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FrameTemplate frame = FrameTemplate::defaults()[0]; // "The Classic", a strip
    QImage overlay(600, 1800, QImage::Format_ARGB32);
    overlay.fill(QColor(10, 120, 90));
    {
        QPainter p(&overlay);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        for (const PhotoSlot &s : frame.slots)
            p.fillRect(QRectF(s.x * 600, s.y * 1800, s.width * 600, s.height * 1800), Qt::transparent);
    }
    const QString path = dir.filePath(QStringLiteral("overlay.png"));
    ASSERT_TRUE(overlay.save(path));
    frame.overlayPath = path;
    const QList<QImage> photos = solidPhotos(3);
    const QImage with = Imaging::composite(frame, photos, {}, QStringLiteral("Sự kiện"), 1.0);
    with.save(outputDir() + QStringLiteral("/overlay.png"));
    EXPECT_TRUE(near(inSlot(with, frame.slots[1]), photoColors[1]));
    EXPECT_TRUE(near(at(with, 0.5, 0.95), QColor(10, 120, 90)));
    EXPECT_FALSE(hasInk(with, QRectF(0.05, 1 - 0.117, 0.9, 0.09), QColor(10, 120, 90), 10));

    frame.overlayPath = dir.filePath(QStringLiteral("gone.png"));
    const QImage without = Imaging::composite(frame, photos, {}, QStringLiteral("Sự kiện"), 1.0);
    EXPECT_TRUE(hasInk(without, QRectF(0.05, 1 - 0.117, 0.9, 0.045), colorFromHex(frame.background)));
    EXPECT_TRUE(hasInk(without, QRectF(0.06, 1 - 0.063, 0.88, 0.025), colorFromHex(frame.background)));
}

TEST(ImagingCompose, CanvasOfHiddenLayersDrawsOnlyItsBackground)
{
    FrameLayer hidden(FrameLayerKind::rectangle, 0.1, 0.1, 0.8, 0.8);
    hidden.fillColor = QStringLiteral("FF0000");
    hidden.hidden = true;
    const FrameTemplate frame = canvasFrame({hidden}, QStringLiteral("123456"));
    const QImage print = Imaging::composite(frame, solidPhotos(1), {}, {}, 0.5);
    EXPECT_EQ(print.size(), QSize(600, 900));
    EXPECT_TRUE(near(at(print, 0.5, 0.5), QColor(0x12, 0x34, 0x56), 0));
    // A canvas without layers is the classic layout.
    FrameTemplate classic = FrameTemplate::defaults()[3];
    classic.canvas = FrameCanvas{};
    const QImage fromSlots = Imaging::composite(classic, solidPhotos(1), {}, {}, 0.5);
    EXPECT_TRUE(near(inSlot(fromSlots, classic.slots[0]), photoColors[0]));
}

// A layered canvas with every kind of layer.
TEST(ImagingCompose, LayeredCanvasDrawsEveryKindWhereItBelongs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picturePath = dir.filePath(QStringLiteral("sticker.png"));
    ASSERT_TRUE(halves(200, 100, QColor(250, 130, 0), QColor(0, 130, 250)).save(picturePath));

    FrameLayer photo(FrameLayerKind::photo, 0.05, 0.05, 0.4, 0.3);
    photo.cornerRadius = 0.2;
    FrameLayer turned(FrameLayerKind::photo, 0.55, 0.05, 0.4, 0.2);
    turned.rotation = 90;
    FrameLayer picture(FrameLayerKind::image, 0.05, 0.4, 0.3, 0.1);
    picture.imagePath = picturePath;
    FrameLayer block(FrameLayerKind::rectangle, 0.55, 0.42, 0.4, 0.1);
    block.fillColor = QStringLiteral("000000");
    block.opacity = 0.5;
    block.rotation = 90;
    FrameLayer title(FrameLayerKind::text, 0.05, 0.55, 0.9, 0.08);
    title.text = QStringLiteral("{{ten_su_kien}}");
    title.fontSize = 0.05;
    title.bold = true;
    title.color = QStringLiteral("1E3A8A");
    title.strokeColor = QStringLiteral("FF0000");
    title.strokeWidth = 0.003;
    title.shadowOpacity = 0.6;
    title.tracking = 120;
    FrameLayer code(FrameLayerKind::qr, 0.6, 0.68, 0.3, 0.2);
    code.fillColor = QStringLiteral("FFE4B5");
    code.cornerRadius = 0.1;
    FrameLayer note(FrameLayerKind::text, 0.05, 0.7, 0.5, 0.1);
    note.text = QStringLiteral("Cảm ơn đã đến\nchung vui!");
    note.alignment = FrameTextAlignment::leading;
    note.italic = true;
    note.fontSize = 0.025;

    const FrameTemplate frame = canvasFrame({photo, turned, picture, block, title, code, note}, QStringLiteral("F5F0E6"));
    const QColor paper(0xF5, 0xF0, 0xE6);
    const QString link = QStringLiteral("https://album.example/s/Ab12Cd34");
    const QList<QImage> photos{stacked(800, 600, QColor(220, 40, 40), QColor(40, 60, 220)),
                               stacked(800, 600, QColor(40, 180, 60), QColor(230, 200, 40))};
    const QImage print = Imaging::composite(frame, photos, {}, QStringLiteral("Lễ cưới Minh & Lan"), 1.0, link);
    ASSERT_EQ(print.size(), QSize(1200, 1800));
    print.save(outputDir() + QStringLiteral("/canvas-every-layer.png"));

    // Photo with rounded corners: its corner shows the paper, its inside the photo.
    EXPECT_TRUE(near(at(print, 0.051, 0.051), paper));
    EXPECT_TRUE(near(at(print, 0.25, 0.1), QColor(220, 40, 40)));
    EXPECT_TRUE(near(at(print, 0.25, 0.3), QColor(40, 60, 220)));
    // The turned photo layer (480 × 360 px, turned clockwise about its centre at
    // (900, 270)): it now stands 360 wide and 480 high; the photo's top is on the right.
    EXPECT_TRUE(near(at(print, 0.69 + 0.01, 0.15), QColor(230, 200, 40)));  // left: photo's bottom
    EXPECT_TRUE(near(at(print, 0.81 - 0.01, 0.15), QColor(40, 180, 60)));  // right: photo's top
    EXPECT_TRUE(near(at(print, 0.75, 0.15 - 0.125), QColor(40, 180, 60)) ||
                near(at(print, 0.75, 0.15 - 0.125), QColor(230, 200, 40)));  // reaches higher than before
    EXPECT_TRUE(near(at(print, 0.57, 0.15), paper));                         // no longer this wide
    // Image layer, stretched.
    EXPECT_TRUE(near(at(print, 0.1, 0.45), QColor(250, 130, 0)));
    EXPECT_TRUE(near(at(print, 0.3, 0.45), QColor(0, 130, 250)));
    // Half-transparent black block, turned to stand upright at (900, 846).
    const QColor half((0xF5 + 1) / 2, (0xF0 + 1) / 2, (0xE6 + 1) / 2);
    EXPECT_TRUE(near(at(print, 0.75, 0.47 - 0.1), half, 9));
    EXPECT_TRUE(near(at(print, 0.6, 0.47), paper));
    // The title: the event's name, not the frame's, with a red stroke and a shadow.
    bool red = false;
    for (int y = int(0.55 * 1800); y < int(0.63 * 1800) && !red; ++y)
        for (int x = 0; x < 1200 && !red; ++x) {
            const QColor c = print.pixelColor(x, y);
            red = c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_TRUE(red);
    // The QR code reads back as the link; its backing is drawn.
    EXPECT_EQ(decodeQR(print), std::vector<std::string>{link.toStdString()});
    EXPECT_TRUE(near(at(print, 0.6 + 0.02, 0.78), QColor(0xFF, 0xE4, 0xB5)));

    // Without a link the QR layer draws nothing at all, not even its backing.
    const QImage noLink = Imaging::composite(frame, photos, {}, QStringLiteral("x"), 1.0, QString());
    EXPECT_TRUE(near(at(noLink, 0.75, 0.78), paper));
    EXPECT_TRUE(decodeQR(noLink).empty());
}

TEST(ImagingCompose, TextPlaceholderTakesTheEventName)
{
    FrameLayer title(FrameLayerKind::text, 0.1, 0.4, 0.8, 0.2);
    title.text = QStringLiteral("{{ten_su_kien}}");
    const FrameTemplate frame = canvasFrame({title});
    const QRectF box(0.1, 0.4, 0.8, 0.2);
    // An empty event name leaves nothing to draw, even though the frame has a name.
    EXPECT_FALSE(hasInk(Imaging::composite(frame, {}, {}, QString(), 0.5), box, Qt::white, 10));
    EXPECT_TRUE(hasInk(Imaging::composite(frame, {}, {}, QStringLiteral("An"), 0.5), box, Qt::white));
    // Only the exact placeholder is replaced.
    FrameLayer upper = title;
    upper.text = QStringLiteral("{{TEN_SU_KIEN}}");
    EXPECT_TRUE(hasInk(Imaging::composite(canvasFrame({upper}), {}, {}, QString(), 0.5), box, Qt::white));
}

// A text shadow falls 0.06 × size straight down the print, also when the layer is turned:
// like the platform's shadows, its offset does not turn with the drawing.
TEST(ImagingCompose, TextShadowFallsDownThePrintWhateverTheTurn)
{
    for (double rotation : {0.0, 90.0, 200.0}) {
        SCOPED_TRACE(rotation);
        FrameLayer title(FrameLayerKind::text, 0.1, 0.3, 0.8, 0.2);
        title.text = QStringLiteral("HHHH");
        title.bold = true;
        title.fontSize = 0.05; // 90 px: the shadow falls 5.4 px, blurred by 10.8
        title.color = QStringLiteral("FF0000");
        title.shadowOpacity = 1;
        title.rotation = rotation;
        const QImage print = Imaging::composite(canvasFrame({title}), {}, {}, {}, 1.0);
        print.save(outputDir() + QStringLiteral("/text-shadow-%1.png").arg(int(rotation)));
        // Centres of the red glyphs and of the shadow that shows beside them.
        double gx = 0, gy = 0, sx = 0, sy = 0;
        int glyphs = 0, shade = 0;
        for (int y = 0; y < print.height(); ++y)
            for (int x = 0; x < print.width(); ++x) {
                const QColor c = print.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 40) {
                    gx += x, gy += y, ++glyphs;
                } else if (c.red() - c.green() < 20 && c.red() < 200) {
                    sx += x, sy += y, ++shade;
                }
            }
        ASSERT_GT(glyphs, 1000);
        ASSERT_GT(shade, 1000);
        const double dx = sx / shade - gx / glyphs, dy = sy / shade - gy / glyphs;
        EXPECT_GT(dy, 2.0) << dx << ", " << dy;
        EXPECT_LT(std::abs(dx), dy / 2) << dx << ", " << dy;
    }
}

TEST(ImagingCompose, TinyFontsAreDrawnAtFourPixels)
{
    FrameLayer tiny(FrameLayerKind::text, 0.0, 0.0, 1.0, 1.0);
    tiny.text = QStringLiteral("IIIIIIII");
    tiny.fontSize = 0.005; // 0.5 px on a 100-pixel page
    tiny.color = QStringLiteral("000000");
    QImage page(100, 100, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    Imaging::drawArtText(painter, tiny.normalized(), QRectF(0, 0, 100, 100), 100, {});
    painter.end();
    int top = 100, bottom = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (page.pixelColor(x, y).red() < 200) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(bottom, top);
    EXPECT_GE(bottom - top + 1, 2);
    EXPECT_LE(bottom - top + 1, 5);
}

TEST(ImagingCompose, GradedPrintGradesOnlyThePhotos)
{
    const FrameTemplate frame = FrameTemplate::defaults()[3];
    ColorPreset grade;
    grade.effect = QStringLiteral("CIPhotoEffectNoir");
    const QImage print = Imaging::composite(frame, solidPhotos(4), {}, QStringLiteral("x"), 1.0, std::nullopt, &grade);
    const QColor inside = inSlot(print, frame.slots[0]);
    EXPECT_EQ(inside.red(), inside.green());
    EXPECT_EQ(inside.green(), inside.blue());
    EXPECT_TRUE(near(at(print, 0.01, 0.5), colorFromHex(frame.background)));
    // The same as grading the photo first.
    const QImage graded = Imaging::colorGrade(solidPhotos(1)[0], grade);
    EXPECT_TRUE(near(inside, graded.pixelColor(500, 375), 3));
}

TEST(ImagingQR, CodeReadsBackWithModulesOfTenPixels)
{
    const QString link = QStringLiteral("http://192.168.1.20:8788/s/7f3a9c2e-Đà Lạt");
    const QImage code = Imaging::qr(link);
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(code.width(), code.height());
    EXPECT_EQ(code.width() % 10, 0);
    EXPECT_EQ(decodeQR(code), std::vector<std::string>{link.toStdString()});
    // One white module of margin, then the finder pattern's dark corner.
    EXPECT_EQ(code.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(code.pixelColor(15, 15), QColor(Qt::black));
    EXPECT_TRUE(Imaging::qr(QString()).isNull());
    EXPECT_TRUE(Imaging::qr(QString(3000, QLatin1Char('x'))).isNull()); // too long for a code
}

// Every QR code of the booth is an absolute web link: anything else gives no code.
TEST(ImagingQR, OnlyAbsoluteWebLinksBecomeCodes)
{
    struct Case {
        QString text;
        bool coded;
    };
    const Case cases[] = {
        {QStringLiteral("https://album.example/e/tat-nien-2026"), true},
        {QStringLiteral("HTTPS://Album.Example/e/1"), true},
        {QStringLiteral("http://127.0.0.1:8788/s/Ab12"), true},
        {QStringLiteral("https://album.example/") + QString(900, QLatin1Char('a')), true},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("ftp://album.example/e/1"), false},
        {QStringLiteral("mailto:an@example.com"), false},
        {QStringLiteral("//album.example/e/1"), false},
        {QStringLiteral("album.example/e/1"), false},
        {QStringLiteral("https://"), false},
        {QStringLiteral("http:/album"), false},
        {QStringLiteral("https://album.example/a\nb"), false},
        {QStringLiteral("https://album.example/") + QString(1100, QLatin1Char('a')), false},
        {QStringLiteral("Tiệc cưới An & Bình"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.left(60).toStdString());
        const QImage code = Imaging::qr(c.text);
        EXPECT_EQ(!code.isNull(), c.coded);
        if (c.coded) {
            EXPECT_EQ(decodeQR(code), std::vector<std::string>{c.text.toStdString()});
        }
    }
    // A QR layer given a link that is not one draws nothing.
    FrameLayer layer(FrameLayerKind::qr, 0.2, 0.2, 0.6, 0.6);
    layer.fillColor = QStringLiteral("FFE4B5");
    const QImage print = Imaging::composite(canvasFrame({layer}), {}, {}, {}, 0.5, QStringLiteral("file:///etc/passwd"));
    EXPECT_TRUE(near(at(print, 0.5, 0.5), Qt::white));
}

// Photos for a print are decoded only as large as their windows show them.
TEST(ImagingCompose, PhotosForPrintAreDecodedAtTheSizeTheyAreShown)
{
    QTemporaryDir dir;
    const QImage photo = halves(3000, 2000, QColor(220, 40, 40), QColor(40, 60, 220));
    QList<QString> paths;
    for (int i = 0; i < 3; ++i) {
        paths.append(dir.filePath(QStringLiteral("original-%1.jpg").arg(i + 1)));
        Imaging::saveJPEG(photo, paths.last());
    }
    paths.append(dir.filePath(QStringLiteral("drawn.png")));
    ASSERT_TRUE(photo.save(paths.last()));
    const FrameTemplate frame = FrameTemplate::defaults()[3]; // 2 × 2 windows of 520 × 684
    Placement zoomed = Placement::defaultFor(1);
    zoomed.zoom = 2;
    // Window 0: photo 0 at 1026 × 684 → the decoder's 3/8 (1125 × 750); window 1: photo 1
    // at twice that → 3/4; windows 2 and 3 show photo 3 (the PNG, read whole); photo 2 is
    // shown nowhere → 1/8.
    const QList<Placement> placements{Placement::defaultFor(0), zoomed, Placement::defaultFor(3), Placement::defaultFor(3)};
    const QList<QImage> loaded = Imaging::loadPhotosForPrint(paths, frame, placements, 1.0);
    ASSERT_EQ(loaded.size(), 4);
    EXPECT_EQ(loaded[0].size(), QSize(1125, 750));
    EXPECT_EQ(loaded[1].size(), QSize(2250, 1500));
    EXPECT_EQ(loaded[2].size(), QSize(375, 250));
    EXPECT_EQ(loaded[3].size(), QSize(3000, 2000));
    const QImage print = Imaging::composite(frame, loaded, placements, {}, 1.0);
    EXPECT_TRUE(near(inSlot(print, frame.slots[0], 0.2, 0.5), QColor(220, 40, 40), 12));
    EXPECT_TRUE(Imaging::loadPhotosForPrint({dir.filePath(QStringLiteral("none.jpg"))}, frame, {}, 1.0).first().isNull());
}

namespace {

// An APP1 segment with an EXIF block: its first directory holds an orientation tag of
// `orientation` (none when 0), and a second directory (a thumbnail's) one of `thumbnail`
// (no second directory when 0); in Intel or Motorola byte order.
QByteArray exifSegment(bool little, quint16 orientation, quint16 thumbnail = 0)
{
    QByteArray tiff;
    auto put16 = [&](quint32 v) {
        const char b[2] = {char(little ? v & 0xFF : v >> 8 & 0xFF), char(little ? v >> 8 & 0xFF : v & 0xFF)};
        tiff.append(b, 2);
    };
    auto put32 = [&](quint32 v) {
        if (little) {
            put16(v & 0xFFFF);
            put16(v >> 16);
        } else {
            put16(v >> 16);
            put16(v & 0xFFFF);
        }
    };
    // Two entries: the camera's maker (a text of four bytes, held in the entry), then the
    // orientation, or without one the software's name in the same way.
    auto directory = [&](quint16 value, quint32 next) {
        put16(2);
        for (const quint16 tag : {quint16(0x010F), quint16(value ? 0x0112 : 0x0131)}) {
            put16(tag);
            if (tag == 0x0112) {
                put16(3); // one SHORT
                put32(1);
                put16(value);
                put16(0);
            } else {
                put16(2); // ASCII
                put32(4);
                tiff.append("Cam", 4);
            }
        }
        put32(next);
    };
    tiff.append(little ? "II" : "MM", 2);
    put16(0x2A);
    put32(8);
    directory(orientation, thumbnail ? 8 + 2 + 24 + 4 : 0);
    if (thumbnail)
        directory(thumbnail, 0);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((payload.size() + 2) >> 8));
    segment.append(char((payload.size() + 2) & 0xFF));
    return segment + payload;
}

} // namespace

// A camera's JPEG is decoded at the decoder's scale unless its EXIF block says it is turned
// or mirrored, in any directory: then it is read whole and turned upright, as Qt's reader
// turns it. A cut file, which the JPEG decoder gives up on, is read as Qt's reader reads it.
TEST(ImagingCompose, PhotosForPrintMarkedAsTurnedOrCutAreReadAsQtReadsThem)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.jpg"));
    Imaging::saveJPEG(halves(1200, 800, QColor(220, 40, 40), QColor(40, 60, 220)), plain);
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    const FrameTemplate frame = FrameTemplate::defaults()[3];
    // How the photo is read: at the decoder's scale, or whole as Qt's reader reads it (and
    // turned by it, where known).
    enum Read { scaled, whole, wholeTurned };
    struct Case {
        const char *what;
        QByteArray exif;
        Read read;
        bool cut = false; // only its first 60 %
    };
    const Case cases[] = {
        {"no EXIF", {}, scaled},
        {"upright, Intel order", exifSegment(true, 1), scaled},
        {"no orientation, Motorola order", exifSegment(false, 0), scaled},
        {"turned, Motorola order", exifSegment(false, 6), wholeTurned},
        {"mirrored, Intel order", exifSegment(true, 2), wholeTurned},
        {"upright, its thumbnail turned", exifSegment(true, 1, 3), scaled},
        {"an orientation in the thumbnail's directory only", exifSegment(true, 0, 3), whole},
        {"cut", exifSegment(true, 1), whole, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray bytes = jpeg.left(2) + c.exif + jpeg.mid(2);
        out.write(c.cut ? bytes.left(bytes.size() * 6 / 10) : bytes);
        out.close();
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage byQt = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(byQt.isNull());
        const QImage photo = Imaging::loadPhotosForPrint({path}, frame, {}, 0.25).first();
        if (c.read != scaled) {
            EXPECT_EQ(photo.convertToFormat(QImage::Format_RGB32), byQt);
            if (c.read == wholeTurned)
                EXPECT_FALSE(byQt.size() == QSize(1200, 800) && near(at(byQt, 0.2, 0.5), QColor(220, 40, 40), 12))
                    << "Qt's reader turns it";
        } else {
            EXPECT_LT(photo.width(), 1200) << "decoded at the decoder's scale";
            EXPECT_EQ(photo.width() * 800, photo.height() * 1200);
            EXPECT_TRUE(near(at(photo, 0.2, 0.5), QColor(220, 40, 40), 12));
            EXPECT_TRUE(near(at(photo, 0.8, 0.5), QColor(40, 60, 220), 12));
        }
    }
}

// A print whose surface cannot be made is a null image, never a wrong size; writing it fails
// with the writer's sentence and writes nothing.
TEST(ImagingCompose, PrintWithoutSurfaceIsNullAndItsWriterSaysSo)
{
    QTemporaryDir dir;
    const FrameTemplate classic = FrameTemplate::defaults()[3];
    const FrameTemplate layered = canvasFrame({FrameLayer(FrameLayerKind::rectangle, 0, 0, 1, 1)});
    struct Case {
        const char *what;
        QImage print;
    };
    const Case cases[] = {
        {"tiny classic", Imaging::composite(classic, solidPhotos(2), {}, QStringLiteral("x"), 0.0005)},
        {"tiny canvas", Imaging::composite(layered, {}, {}, QStringLiteral("x"), 0.0005)},
        {"no scale", Imaging::composite(classic, {}, {}, QStringLiteral("x"), std::nan(""))},
        {"canvas of no width", Imaging::compositeCanvas(layered, *layered.canvas, {}, {}, 0, 100, 1, std::nullopt, {})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.print.isNull());
        EXPECT_EQ(failure([&] { Imaging::saveJPEG(c.print, dir.filePath(QStringLiteral("print.jpg"))); }),
                  QStringLiteral("Không tạo được ảnh JPEG."));
        EXPECT_EQ(failure([&] { Imaging::savePNG(c.print, dir.filePath(QStringLiteral("print.png"))); }),
                  QStringLiteral("Không tạo được PNG."));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // The smallest scale that still gives a pixel on each side gives that pixel.
    EXPECT_EQ(Imaging::composite(classic, {}, {}, QStringLiteral("x"), 1.0 / 1200).size(), QSize(1, 1));
}

namespace {

// Photo files of several kinds and sizes, from the face fixture: a large JPEG (the slowest
// to decode), a small PNG (the fastest), a mirrored JPEG and a JPEG the camera marked as
// turned (read whole and turned upright), then a file that does not exist.
QList<QString> photoFiles(const QTemporaryDir &dir)
{
    const QImage face = QImage(QStringLiteral(TAZU_TESTDATA_DIR "/astronaut.png")).convertToFormat(QImage::Format_RGB32);
    struct File {
        const char *name;
        QSize size;
        bool mirrored;
        QImageIOHandler::Transformation turn;
    };
    const File files[] = {
        {"large.jpg", QSize(4000, 3000), false, QImageIOHandler::TransformationNone},
        {"small.png", QSize(600, 400), false, QImageIOHandler::TransformationNone},
        {"mirrored.jpg", QSize(1600, 1200), true, QImageIOHandler::TransformationNone},
        {"turned.jpg", QSize(1200, 1600), false, QImageIOHandler::TransformationRotate90},
    };
    QList<QString> paths;
    for (const File &f : files) {
        const QImage picture = face.scaled(f.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).mirrored(f.mirrored, false);
        paths.append(dir.filePath(QString::fromLatin1(f.name)));
        QImageWriter writer(paths.last());
        writer.setTransformation(f.turn);
        writer.setQuality(90);
        EXPECT_TRUE(writer.write(picture)) << f.name;
    }
    paths.append(dir.filePath(QStringLiteral("missing.jpg")));
    return paths;
}

// A frame design of the postcard's shape: a pattern with two transparent windows.
QString overlayFile(const QTemporaryDir &dir)
{
    QImage design(600, 900, QImage::Format_ARGB32);
    for (int y = 0; y < design.height(); ++y)
        for (int x = 0; x < design.width(); ++x)
            design.setPixel(x, y, qRgba((x * 7 + y) & 0xFF, (y * 3) & 0xFF, (x ^ y) & 0xFF, 160 + (x + y) % 96));
    QPainter painter(&design);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(QRect(40, 60, 520, 340), Qt::transparent);
    painter.fillRect(QRect(40, 460, 520, 340), Qt::transparent);
    painter.end();
    const QString path = dir.filePath(QStringLiteral("overlay.png"));
    EXPECT_TRUE(design.save(path));
    return path;
}

int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return count;
}

} // namespace

// The print from files lays each photo as soon as it is decoded, in whatever order the
// decodings end, and gives exactly the print of the photos decoded first: classic layouts
// (with a grade, with an overlay, with placements that repeat, turn and clamp photos),
// layered canvases whose turned, rounded and translucent windows overlap each other (the
// fast small photo above the slow large one) and the other layers, and no photos at all.
TEST(ImagingCompose, PrintFromFilesIsExactlyThePrintOfTheDecodedPhotos)
{
    QTemporaryDir dir;
    const QList<QString> files = photoFiles(dir);
    const QString overlay = overlayFile(dir);
    ColorPreset vintage;
    for (const ColorPreset &p : ColorPreset::defaults())
        if (p.name == QStringLiteral("Vintage Warm"))
            vintage = p;

    const FrameTemplate together = FrameTemplate::defaults()[3];
    FrameTemplate withOverlay = FrameTemplate::defaults()[4];
    withOverlay.overlayPath = overlay;
    Placement turned = Placement::defaultFor(1);
    turned.zoom = 1.6;
    turned.rotation = 12;
    turned.mirrored = true;
    turned.offsetX = 0.1;
    Placement clamped = Placement::defaultFor(2);
    clamped.photo = 9;

    FrameLayer backing(FrameLayerKind::rectangle, 0.02, 0.02, 0.96, 0.7);
    backing.fillColor = QStringLiteral("C8D0B8");
    backing.cornerRadius = 0.05;
    FrameLayer below(FrameLayerKind::photo, 0.05, 0.05, 0.6, 0.45); // the large photo
    below.rotation = 8;
    below.cornerRadius = 0.1;
    FrameLayer above(FrameLayerKind::photo, 0.3, 0.25, 0.6, 0.45); // the small one, over it
    above.rotation = -5;
    above.opacity = 0.85;
    FrameLayer square(FrameLayerKind::photo, 0.1, 0.62, 0.35, 0.25);
    FrameLayer title(FrameLayerKind::text, 0.05, 0.52, 0.9, 0.08);
    title.text = QStringLiteral("{{ten_su_kien}}");
    FrameLayer art(FrameLayerKind::image, 0.5, 0.55, 0.45, 0.3);
    art.imagePath = overlay;
    art.rotation = 20;
    FrameLayer code(FrameLayerKind::qr, 0.7, 0.82, 0.25, 0.15);
    code.fillColor = QStringLiteral("FFE4B5");
    code.cornerRadius = 0.1;
    FrameLayer last(FrameLayerKind::photo, 0.55, 0.6, 0.4, 0.3); // above the picture and the text
    const FrameTemplate layered = canvasFrame({backing, below, above, square, title, art, code, last});

    struct Case {
        const char *what;
        FrameTemplate frame;
        QList<QString> paths;
        QList<Placement> placements;
        const ColorPreset *grade;
        double scale;
    };
    const Case cases[] = {
        {"classic, graded", together, files.mid(0, 4), {}, &vintage, 0.5},
        {"classic, overlay and placements", withOverlay, files, {Placement::defaultFor(0), turned, clamped}, nullptr, 0.5},
        {"canvas, overlapping windows", layered, files.mid(0, 4), {}, &vintage, 0.5},
        {"canvas, one photo everywhere", layered, files.mid(1, 1), {}, nullptr, 0.4},
        {"classic, no photos", together, {}, {}, nullptr, 0.3},
        {"canvas, no photos", layered, {}, {}, nullptr, 0.3},
    };
    const QString name = QStringLiteral("Tiệc cưới An & Bình");
    const QString link = QStringLiteral("https://album.example/e/tiec-cuoi");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QImage inTurn = Imaging::composite(c.frame, Imaging::loadPhotosForPrint(c.paths, c.frame, c.placements, c.scale),
                                                 c.placements, name, c.scale, link, c.grade);
        ASSERT_FALSE(inTurn.isNull());
        // Several times: the decodings end in a different order from one call to the next.
        for (int round = 0; round < 3; ++round) {
            const QImage fromFiles = Imaging::compositeFromFiles(c.frame, c.paths, c.placements, name, c.scale, link, c.grade);
            ASSERT_EQ(differingPixels(fromFiles, inTurn), 0) << "round " << round;
        }
    }
}

// A print whose token is cancelled ends on Cancelled, before or while its photos are decoded.
TEST(ImagingCompose, CancelledPrintFromFilesEndsOnCancelled)
{
    QTemporaryDir dir;
    const QList<QString> files = photoFiles(dir);
    const FrameTemplate frame = FrameTemplate::defaults()[3];
    {
        Async::CancellationToken token;
        token.cancel();
        EXPECT_THROW(Imaging::compositeFromFiles(frame, files, {}, QStringLiteral("x"), 1.0, std::nullopt, nullptr, token),
                     Async::Cancelled);
    }
    Async::CancellationToken token;
    QFuture<bool> print = QtConcurrent::run([&] {
        try {
            Imaging::compositeFromFiles(frame, files, {}, QStringLiteral("x"), 1.0, std::nullopt, nullptr, token);
        } catch (const Async::Cancelled &) {
            return true;
        }
        return false;
    });
    token.cancel();
    EXPECT_TRUE(print.result());
}
