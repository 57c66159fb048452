/*
 * Checks how the welcome screen is painted and how its live widget reacts. Most tests pass an
 * event, a layout, a capture mode, an album flag and an editing flag to WelcomeCanvasRenderer and
 * examine the pixels, rectangles, labels or colours it returns; no window is needed for that.
 * Others click through a WelcomeCanvasStage, follow a background picture from its file to the
 * screen, and fit text into a box. The picture source is shared by the whole process, so the tests
 * that use it clear it first.
 */
#include "Welcome/WelcomeCanvasStage.h"
#include "Welcome/WelcomeText.h"

#include "Imaging/ImagingColor.h"
#include "Imaging/ImagingPictures.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <utility>

#include <gtest/gtest.h>

#include "WelcomeTestSupport.h"

using namespace WelcomeTest;

namespace {


QImage render(const WelcomeStageInput &input, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Magenta has a lightness of 127, so a band the renderer
    // fails to paint also fails the check for a lightness below 80.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    WelcomeCanvasRenderer::paint(painter, QRectF(QPointF(0, 0), size), input);
    return image;
}

// A layout whose only visible element is a start button filling the canvas, white fill, so
// the canvas shows as one bright block and the bands beside it stay dark.
WelcomeCanvasLayout brightBlock(double width, double height)
{
    WelcomeCanvasElement start(WelcomeElementKind::startButton, 0, 0, 1, 1, 24, true);
    start.fill = QStringLiteral("FFFFFF");
    // A space puts no ink on the block. A button without text of its own takes the label of the
    // capture mode, whose letters would cross the row or column being measured.
    start.text = QStringLiteral(" ");
    WelcomeCanvasLayout layout({start});
    layout.width = width;
    layout.height = height;
    layout.dimming = 0;
    return layout;
}

// The span of columns (or rows) whose middle pixel is bright.
std::pair<int, int> brightSpan(const QImage &image, bool horizontal)
{
    // Scans one line through the middle of the image and keeps the outermost bright pixels, so
    // gaps between them go unnoticed. An image with no bright pixel gives -1 for both ends.
    int first = -1, last = -1;
    const int n = horizontal ? image.width() : image.height();
    for (int i = 0; i < n; ++i) {
        const QColor c = horizontal ? image.pixelColor(i, image.height() / 2) : image.pixelColor(image.width() / 2, i);
        if (c.lightness() > 200) {
            if (first < 0) first = i;
            last = i;
        }
    }
    return {first, last};
}


}   // namespace

TEST(WelcomeCanvasStage, CanvasIsScaledToFitAndCentredWithBandsOnTheOtherSides)
{
    const RezarEvent event = sampleEvent();
    struct Case {
        QSize space;
        qreal scale;
        bool bandsLeftRight;
    };
    // The scale is the smaller ratio of space to canvas. For 1920 x 1080 that is 1080 / 800 =
    // 1.35, giving a canvas 1620 wide and bands of 150. For 1080 x 1920 it is 1080 / 1200 = 0.9,
    // giving a canvas 720 high and bands of 600.
    for (const Case &c : {Case{QSize(1920, 1080), 1.35, true}, Case{QSize(1080, 1920), 0.9, false}}) {
        const WelcomeCanvasLayout layout = brightBlock(1200, 800);
        EXPECT_DOUBLE_EQ(WelcomeCanvasRenderer::scale(c.space, layout), c.scale);
        const QImage image = render({event, layout, CaptureMode::photo, false, false}, c.space);
        const auto [first, last] = brightSpan(image, c.bandsLeftRight);
        const int extent = c.bandsLeftRight ? c.space.width() : c.space.height();
        const int canvas = int(std::lround((c.bandsLeftRight ? 1200 : 800) * c.scale));
        // The block starts at the canvas edge and spans its normalised share of the canvas.
        const WelcomeCanvasElement block = layout.normalized().elements.first();
        const qreal share = c.bandsLeftRight ? block.width : block.height;
        const qreal offset = c.bandsLeftRight ? block.x : block.y;
        EXPECT_NEAR(first, (extent - canvas) / 2 + canvas * offset, 1) << c.space.width();
        // Twice the allowance of the first edge, since both ends can be rounded.
        EXPECT_NEAR(last - first + 1, canvas * share, 2);
        // The bands show the gradient, not the canvas.
        const QColor band = c.bandsLeftRight ? image.pixelColor(5, c.space.height() / 2) : image.pixelColor(c.space.width() / 2, 5);
        EXPECT_LT(band.lightness(), 80);
    }
}

TEST(WelcomeCanvasStage, DrawsTheNormalisedLayout)
{
    const RezarEvent event = sampleEvent();
    WelcomeCanvasLayout narrow = brightBlock(300, 800);   // drawn at its normalised width, 600
    // The raised width gives min(1200 / 600, 800 / 800) = 1. At the given width of 300 the scale
    // would be the same, so it is the rectangle below that shows the 600, centred with 300 free on
    // either side.
    EXPECT_DOUBLE_EQ(WelcomeCanvasRenderer::scale(QSizeF(1200, 800), narrow), 1.0);
    EXPECT_EQ(WelcomeCanvasRenderer::canvasRect(QRectF(0, 0, 1200, 800), narrow), QRectF(300, 0, 600, 800));

    // A dimming of 2 is drawn as 0.85: the bands are the gradient under 85 % black.
    WelcomeCanvasLayout dim = brightBlock(1200, 800);
    dim.dimming = 2;
    const QImage image = render({event, dim, CaptureMode::photo, false, false}, QSize(1920, 1080));
    QColor expected = colorFromHex(u"35251F");   // near the top-left corner of the gradient
    // Pixel 1, 1 lies in the left band, which is 150 wide here.
    const QColor band = image.pixelColor(1, 1);
    // The red of 35251F is 53, and 15 % of it is about 8; the green is 37 and leaves about 5.6. An
    // unlimited dimming would give black, which lies outside the allowance of 3.
    EXPECT_NEAR(band.red(), expected.red() * 0.15, 3);
    EXPECT_NEAR(band.green(), expected.green() * 0.15, 3);
}

TEST(WelcomeCanvasStage, InkFollowsTheFillOfAWhiteStartButton)
{
    RezarEvent event = sampleEvent();
    struct Case {
        QString accent;
        QString fill;
        QString color;
        QString ink;
    };
    // The button's own fill decides if there is one, otherwise the event's accent. White ink turns
    // to 14221B on a light fill and stays white on a dark one; ink of another colour is kept even
    // on white, as the fourth case shows.
    const Case cases[] = {
        {QStringLiteral("FFFFFF"), {}, QStringLiteral("FFFFFF"), QStringLiteral("14221B")},
        {QStringLiteral("35251F"), {}, QStringLiteral("FFFFFF"), QStringLiteral("FFFFFF")},
        {QStringLiteral("35251F"), QStringLiteral("F3EDE2"), QStringLiteral("FFFFFF"), QStringLiteral("14221B")},
        {QStringLiteral("FFFFFF"), {}, QStringLiteral("CF5839"), QStringLiteral("CF5839")},
        {QStringLiteral("zz"), {}, QStringLiteral("FFFFFF"), QStringLiteral("14221B")},   // unreadable: F3EDE2
    };
    for (const Case &c : cases) {
        event.settings.accent = c.accent;
        WelcomeCanvasElement start(WelcomeElementKind::startButton, 0, 0, 0.3, 0.1);
        start.fill = c.fill;
        start.color = c.color;
        EXPECT_EQ(hexFromColor(WelcomeCanvasRenderer::ink(start, event)), c.ink) << c.accent.toStdString();
    }
    // The swap belongs to the start button: a white title stays white although the accent is white
    // as well.
    WelcomeCanvasElement title(WelcomeElementKind::title, 0, 0, 0.3, 0.1);
    title.color = QStringLiteral("FFFFFF");
    event.settings.accent = QStringLiteral("FFFFFF");
    EXPECT_EQ(hexFromColor(WelcomeCanvasRenderer::ink(title, event)), QStringLiteral("FFFFFF"));
}

TEST(WelcomeCanvasStage, LabelsByKindAndMode)
{
    RezarEvent event = sampleEvent();
    // With no welcome text in the event, the title's label must be empty, whereas the text, hint
    // and album kinds have a default wording.
    event.settings.welcome = QString();
    using K = WelcomeElementKind;
    const std::pair<CaptureMode, QString> starts[] = {
        {CaptureMode::photo, QStringLiteral("Bắt đầu chụp")}, {CaptureMode::gif, QStringLiteral("Tạo ảnh GIF")},
        {CaptureMode::boomerang, QStringLiteral("Tạo Boomerang")}, {CaptureMode::video, QStringLiteral("Bắt đầu quay")},
        {CaptureMode::guestbook, QStringLiteral("Gửi lời chúc")}};
    for (const auto &[mode, text] : starts)
        EXPECT_EQ(WelcomeCanvasRenderer::label(WelcomeCanvasElement(K::startButton, 0, 0, 1, 1), event, mode), text);
    EXPECT_EQ(WelcomeCanvasRenderer::label(WelcomeCanvasElement(K::eventName, 0, 0, 1, 1), event, CaptureMode::photo), event.name);
    EXPECT_EQ(WelcomeCanvasRenderer::label(WelcomeCanvasElement(K::title, 0, 0, 1, 1), event, CaptureMode::photo), QString());
    EXPECT_EQ(WelcomeCanvasRenderer::label(WelcomeCanvasElement(K::text, 0, 0, 1, 1), event, CaptureMode::photo),
              QStringLiteral("Văn bản của bạn"));
    EXPECT_EQ(WelcomeCanvasRenderer::label(WelcomeCanvasElement(K::hint, 0, 0, 1, 1), event, CaptureMode::photo),
              QStringLiteral("Tạo dáng, cười tươi và lưu lại khoảnh khắc."));
    EXPECT_EQ(WelcomeCanvasRenderer::label(WelcomeCanvasElement(K::albumButton, 0, 0, 1, 1), event, CaptureMode::photo),
              QStringLiteral("Xem album sự kiện"));
    // Text set on the element wins over the label of the mode, which would be "Bắt đầu quay" for
    // video.
    WelcomeCanvasElement own(K::startButton, 0, 0, 1, 1);
    own.text = QStringLiteral("Chụp nào!");
    EXPECT_EQ(WelcomeCanvasRenderer::label(own, event, CaptureMode::video), QStringLiteral("Chụp nào!"));
}

TEST(WelcomeCanvasStage, HiddenElementsAreNeverDrawnAndTheAlbumButtonNeedsAnAction)
{
    const RezarEvent event = sampleEvent();
    WelcomeCanvasLayout layout = WelcomeCanvasLayout::standard(true);
    // Iterates by reference, so the flags are set in the layout itself and not in copies.
    for (auto &e : layout.elements)
        if (e.kind == WelcomeElementKind::startButton || e.kind == WelcomeElementKind::modes) e.hidden = true;
    const QRectF space(0, 0, 1200, 800);

    // targets() gives the clickable rectangles without painting, so what a guest can reach is
    // checked apart from what is drawn. The last two flags of the input are the album action and
    // the editing mode.
    auto guest = WelcomeCanvasRenderer::targets(space, {event, layout, CaptureMode::photo, false, false});
    EXPECT_TRUE(guest.start.has_value());   // a hidden start button is made visible again
    EXPECT_FALSE(guest.album.has_value());  // no album action on the guest screen
    EXPECT_TRUE(guest.modeChips.isEmpty()); // hidden
    auto withAlbum = WelcomeCanvasRenderer::targets(space, {event, layout, CaptureMode::photo, true, false});
    EXPECT_TRUE(withAlbum.album.has_value());
    // Editing shows the album button even without an action, so that it can still be arranged.
    auto editing = WelcomeCanvasRenderer::targets(space, {event, layout, CaptureMode::photo, false, true});
    EXPECT_TRUE(editing.album.has_value());
    EXPECT_TRUE(editing.modeChips.isEmpty());   // hidden, in editing mode too

    // An element drawn or not shows in the pixels: a hidden white block leaves the canvas dark.
    WelcomeCanvasElement block(WelcomeElementKind::text, 0.4, 0.4, 0.2, 0.2, 200, true);
    block.text = QStringLiteral("■");
    block.hidden = true;
    WelcomeCanvasLayout one({block});
    // Painted in editing mode, the case in which the album button appears without an action; a
    // hidden element must not benefit from that.
    const QImage hidden = render({event, one, CaptureMode::photo, false, true}, QSize(1200, 800));
    EXPECT_LT(hidden.pixelColor(600, 400).lightness(), 80);
}

TEST(WelcomeCanvasStage, ModeChipsOnlyWithASelectorAndSeveralModes)
{
    RezarEvent event = sampleEvent();
    const WelcomeCanvasLayout layout = WelcomeCanvasLayout::standard(true);
    const QRectF space(0, 0, 1200, 800);
    event.settings.enabledModes = {CaptureMode::photo, CaptureMode::gif, CaptureMode::video};
    auto targets = WelcomeCanvasRenderer::targets(space, {event, layout, CaptureMode::photo, false, false});
    ASSERT_EQ(targets.modeChips.size(), 3);
    // The chips keep the order of the enabled modes, so the third one is video.
    EXPECT_EQ(targets.modeChips[2].mode, CaptureMode::video);
    EXPECT_NEAR(targets.modeChips[1].rect.left() - targets.modeChips[0].rect.right(), 8, 0.01);

    // With a single mode there is nothing to choose, so the selector disappears although the
    // setting is on.
    event.settings.enabledModes = {CaptureMode::photo};
    EXPECT_TRUE(WelcomeCanvasRenderer::targets(space, {event, layout, CaptureMode::photo, false, false}).modeChips.isEmpty());
    // Two modes would be enough for chips, so their absence here comes from the setting alone.
    event.settings.enabledModes = {CaptureMode::photo, CaptureMode::gif};
    event.settings.showModeSelector = false;
    EXPECT_TRUE(WelcomeCanvasRenderer::targets(space, {event, layout, CaptureMode::photo, false, false}).modeChips.isEmpty());
}

TEST(WelcomeCanvasStage, ClicksReachTheActionsAndTheModeBinding)
{
    RezarEvent event = sampleEvent();
    event.settings.enabledModes = {CaptureMode::photo, CaptureMode::gif, CaptureMode::video};
    // Starts with a mode outside the enabled ones, so the start button's first label must come
    // from the binding, and the later click on a chip is a real change. The shared pointer lets
    // the test read what the stage writes.
    auto mode = std::make_shared<CaptureMode>(CaptureMode::guestbook);
    // Declared before the stage because its callbacks hold references to them; they must outlive
    // it.
    int starts = 0, albums = 0;
    WelcomeCanvasStage stage;
    stage.resize(1920, 1080);
    stage.setEvent(event);
    stage.setLayout(WelcomeCanvasLayout::standard(true));
    stage.setMode(Binding<CaptureMode>::stored(mode));
    stage.setOnStart([&] { ++starts; });
    stage.setOnAlbum([&] { ++albums; });
    stage.show();

    auto *start = stage.findChild<QAbstractButton *>(QStringLiteral("kiosk.start"));
    auto *album = stage.findChild<QAbstractButton *>(QStringLiteral("kiosk.album"));
    ASSERT_TRUE(start && album);
    EXPECT_EQ(start->accessibleName(), QStringLiteral("Gửi lời chúc"));
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(album, Qt::LeftButton);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(albums, 1);

    auto *video = stage.findChild<QAbstractButton *>(QStringLiteral("kiosk.mode.video"));
    ASSERT_TRUE(video);
    QTest::mouseClick(video, Qt::LeftButton);
    EXPECT_EQ(*mode, CaptureMode::video);
    // The pointer found earlier is used again after the mode has changed, so the stage has to
    // relabel the existing button rather than replace it.
    EXPECT_EQ(start->accessibleName(), QStringLiteral("Bắt đầu quay"));
    EXPECT_EQ(starts, 1);   // a chip only chooses the mode

    // An empty function means no album action. The button is hidden, not deleted, so the pointer
    // stays usable.
    stage.setOnAlbum({});
    EXPECT_FALSE(album->isVisible());
    Screenshot::save(&stage, QStringLiteral("Welcome/stage-standard-1920x1080"));
}

TEST(KioskArtwork, ComesFromThePictureSourceAndFollowsItsFile)
{
    Imaging::PictureSource &source = Imaging::PictureSource::shared();
    // The source outlives single tests. Without this, pictures read earlier would distort the
    // count of decodes checked below.
    source.clear();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("later.png"));
    // A missing file gives a null image, and that result must not be remembered, since the next
    // call has to find the file once it exists.
    EXPECT_TRUE(KioskArtwork::image(path).isNull());   // not there yet
    writePicture(dir, QStringLiteral("later.png"), QColor(Qt::red));
    EXPECT_EQ(KioskArtwork::image(path).pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(KioskArtwork::image(path).pixelColor(5, 5), QColor(Qt::red));
    // Two reads of the same file cost one decode, and the failed attempt before them is not
    // counted.
    EXPECT_EQ(source.decodes(), 1);   // read once, then kept

    // Another picture renamed into place at the same path (the way the store replaces a
    // file) is the one drawn, on the welcome stage too.
    const QString blue = writePicture(dir, QStringLiteral("blue.png"), QColor(Qt::blue));
    // QFile::rename() does not overwrite an existing file, so the old one has to go first.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(blue, path));
    // The path is unchanged, so a picture kept by path alone would still come back red.
    EXPECT_EQ(KioskArtwork::image(path).pixelColor(5, 5), QColor(Qt::blue));
    RezarEvent event = sampleEvent();
    event.settings.backgroundPath = path;
    WelcomeCanvasLayout layout = WelcomeCanvasLayout::standard(true);
    // Without dimming the background reaches the corner pixel unaltered and can be compared
    // exactly.
    layout.dimming = 0;
    const QImage stage = render({event, layout, CaptureMode::photo, false, false}, QSize(480, 270));
    EXPECT_EQ(stage.pixelColor(2, 2), QColor(Qt::blue));

    EXPECT_TRUE(KioskArtwork::image(std::nullopt).isNull());
    EXPECT_TRUE(KioskArtwork::image(QString()).isNull());
    EXPECT_TRUE(KioskArtwork::image(dir.path()).isNull());   // a folder is no picture
    // A kept picture must not survive its file.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(KioskArtwork::image(path).isNull());   // gone
}

// A large background is not waited for: the stage is drawn without it and again, with it,
// when it has been decoded in the background.
TEST(KioskArtwork, TheStageDrawsALargeBackgroundWhenItArrives)
{
    Imaging::PictureSource::shared().clear();
    QTemporaryDir dir;
    const QString path = writePicture(dir, QStringLiteral("large.png"), QSize(2600, 1800), [](QPainter &p) {
        p.fillRect(0, 0, 2600, 1800, Qt::blue);
    });
    RezarEvent event = sampleEvent();
    event.settings.backgroundPath = path;
    WelcomeCanvasLayout layout = WelcomeCanvasLayout::standard(true);
    layout.dimming = 0;
    WelcomeCanvasStage stage;
    stage.setEvent(event);
    stage.setLayout(layout);
    stage.resize(160, 90);
    struct Paints : QObject {
        // Counts the stage's paint events. The filter returns false so that each event still
        // reaches the stage and is really drawn.
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    stage.installEventFilter(&paints);
    // The background workers are kept busy until the first drawing has been looked at, so
    // the decoding cannot overtake it. The stage is small enough that the painter does all
    // its filling itself (Qt hands large fills to these workers too); a worker gives up
    // after a while in any case, so nothing can hang here.
    struct Hold {
        QThreadPool &pool = *QThreadPool::globalInstance();
        QSemaphore held;
        // Read from the pool, so it has to be declared after it: members are initialised in the
        // order of their declaration.
        int workers = pool.maxThreadCount();
        // Starts as many waiting tasks as the pool has threads. With all of them occupied,
        // decoding handed to the pool stays in the queue until release() or until the 8 seconds
        // are over.
        Hold() { for (int i = 0; i < workers; ++i) pool.start([this] { held.tryAcquire(1, 8000); }); }
        // Frees one permit per waiting task and sets the count to 0, so the second call, from the
        // destructor, releases nothing more.
        void release() { held.release(std::exchange(workers, 0)); }
        // The tasks use the semaphore through this object, so they must have finished before it
        // goes. The destructor also covers an early return from a failed ASSERT.
        ~Hold() { release(); pool.waitForDone(); }
    } hold;
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 5000));
    // Drawn without it (the picture is on its way); once it is in, drawn again unasked.
    const QColor before = stage.grab().toImage().pixelColor(2, 2);
    // Read after grab(), which paints the widget itself and so raises the count. Otherwise that
    // paint would pass for the redraw expected later.
    const int shown = paints.count;
    hold.release();
    EXPECT_NE(before, QColor(Qt::blue));
    // Returns once the picture is decoded, so the wait below is for the stage's repaint and not
    // for the decoding.
    EXPECT_FALSE(Imaging::PictureSource::shared().picture(path, 40'000'000).isNull());   // waits for it here
    // The test never asks for an update, so a further paint has to come from the stage learning
    // that its picture is ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > shown; }, 10000));
    EXPECT_EQ(stage.grab().toImage().pixelColor(2, 2), QColor(Qt::blue));
    // Leaves no large picture behind in the shared source for later tests.
    Imaging::PictureSource::shared().clear();
}

// Walks through the three outcomes in turn: text that fits at full size, text that fits once
// shrunk, and text cut with an ellipsis because even the smallest size is too large.
TEST(WelcomeText, LongTitlesShrinkToHalfThenElideAndStayInTheirBox)
{
    const QFont font = welcomeFont(72, true);
    const QSizeF box(600, 200);
    const QString shortTitle = QStringLiteral("Chào mừng");
    // The limits are 5 lines and a scale of 0.5, so a font of 72 is never set smaller than 36.
    const FittedText fits = fitText(shortTitle, font, box, TextFit{5, 0.5});
    EXPECT_DOUBLE_EQ(fits.scale, 1.0);
    EXPECT_FALSE(fits.elided);

    const QString longTitle = QStringLiteral("Chào mừng quý khách đến với bữa tiệc kỷ niệm mười năm ngày cưới "
                                             "của gia đình chúng tôi tại thành phố Hồ Chí Minh xinh đẹp");
    // The first 60 characters are too much for full size but fit somewhere above the limit, so
    // nothing is cut.
    const FittedText shrunk = fitText(longTitle.left(60), font, box, TextFit{5, 0.5});
    EXPECT_LT(shrunk.scale, 1.0);
    EXPECT_GE(shrunk.scale, 0.5);
    EXPECT_FALSE(shrunk.elided);

    const FittedText cut = fitText(longTitle.repeated(4), font, box, TextFit{5, 0.5});
    // Cutting starts only when the scale has reached its lower limit, hence exactly 0.5 together
    // with the ellipsis.
    EXPECT_DOUBLE_EQ(cut.scale, 0.5);
    EXPECT_TRUE(cut.elided);
    EXPECT_TRUE(cut.lines.last().endsWith(QChar(0x2026)));
    EXPECT_LE(cut.lines.size(), 5);
    EXPECT_LE(cut.height(), box.height() + 0.01);
    EXPECT_LE(cut.width(), box.width() + 0.01);

    // The same text fits the same way whatever the output scale: layout happens in design points.
    QImage small(300, 100, QImage::Format_ARGB32_Premultiplied), large(1200, 400, QImage::Format_ARGB32_Premultiplied);
    for (QImage *image : {&small, &large}) {
        image->fill(Qt::black);
        QPainter p(image);
        // Maps the box of 600 x 200 onto the image: a factor of 0.5 for the small one and 2 for
        // the large one. The fitted lines are the same object in both passes and are not fitted
        // again.
        p.scale(image->width() / box.width(), image->height() / box.height());
        drawFittedText(p, cut, QRectF(QPointF(0, 0), box), Qt::AlignHCenter, Qt::white);
    }
    const QImage down = large.scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // White text on black makes the sum of grey values a measure of the ink. The largest possible
    // sum is 300 * 100 * 255 = 7,650,000, well within an int.
    int inkSmall = 0, inkDown = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            inkSmall += qGray(small.pixel(x, y));
            inkDown += qGray(down.pixel(x, y));
        }
    // The totals may differ by 8 %, which allows for glyphs being smoothed differently at the two
    // sizes. Only the amount of ink is compared, not its position.
    EXPECT_NEAR(double(inkSmall) / inkDown, 1.0, 0.08);
}

// Produces pictures for viewing and has no expectations of its own.
TEST(WelcomeCanvasStage, Screenshots)
{
    RezarEvent event = sampleEvent();
    event.settings.enabledModes = {CaptureMode::photo, CaptureMode::gif, CaptureMode::boomerang};
    for (bool editing : {false, true}) {
        // The album flag is the opposite of the editing flag: a guest needs an action for the
        // album button to appear, while editing shows it without one.
        WelcomeStageInput input{event, WelcomeCanvasLayout::standard(true), CaptureMode::photo, !editing, editing};
        Screenshot::saveImage(render(input, QSize(1920, 1080)),
                              QStringLiteral("Welcome/stage-%1-1920x1080").arg(editing ? u"editing" : u"guest"));
        // The same layout in a portrait space, so the bands move from the sides to the top and
        // bottom.
        Screenshot::saveImage(render(input, QSize(1080, 1920)),
                              QStringLiteral("Welcome/stage-%1-1080x1920").arg(editing ? u"editing" : u"guest"));
    }
}
