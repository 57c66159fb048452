/*
 * Checks the kiosk's welcome screen, from its computed sizes to real mouse clicks on the shown
 * widget. Sizes and button ink come from static functions and are tested without a view. The other
 * tests build a view through makeView, whose callbacks count into a Callbacks object owned by the
 * test. An event without a welcome canvas gets the automatic face, and one with a canvas gets the
 * stage under the same corner buttons. The last test saves screenshots of both faces at several
 * window sizes.
 */
#include "Welcome/KioskWelcomeView.h"
#include "Welcome/WelcomeCanvasStage.h"

#include "Imaging/ImagingColor.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "WelcomeTestSupport.h"

using namespace WelcomeTest;

namespace {


// The counters tell which action ran and how often. The mode sits behind a shared pointer because
// the view's binding writes to the same value, so a test can read the choice back through c.mode.
struct Callbacks {
    int starts = 0, administration = 0, fullscreen = 0, album = 0;
    std::shared_ptr<CaptureMode> mode = std::make_shared<CaptureMode>(CaptureMode::photo);
};

// The callbacks capture c by reference, so the Callbacks object must outlive the view; the tests
// declare it first for that reason. With withAlbum false the album action is nullopt rather than
// an empty function, which is how the view is told that there is no album.
std::unique_ptr<KioskWelcomeView> makeView(const RezarEvent &event, Callbacks &c, bool withAlbum = true,
                                           KioskWelcomeView::CameraState state = KioskWelcomeView::CameraState::ready)
{
    std::optional<std::function<void()>> album;
    if (withAlbum) album = [&c] { ++c.album; };
    return std::make_unique<KioskWelcomeView>(event, Binding<CaptureMode>::stored(c.mode), state, [&c] { ++c.starts; },
                                              [&c] { ++c.administration; }, [&c] { ++c.fullscreen; }, album);
}

// Returns the first match that is visible. A child counts as visible only once its window is
// shown, so calling this before show() gives nullptr.
QAbstractButton *buttonNamed(QWidget *view, const QString &accessibleName)
{
    for (auto *b : view->findChildren<QAbstractButton *>())
        if (b->accessibleName() == accessibleName && b->isVisible()) return b;
    return nullptr;
}


}   // namespace

TEST(KioskWelcomeView, SizesFollowTheWindow)
{
    const RezarEvent event = sampleEvent();
    struct Case {
        QSizeF window;
        bool compact;
        qreal margin;
        qreal title;
        QSizeF start;
        qreal album, picker, vertical;
    };
    // The first two rows bracket the compact limit: height 799 is compact, 800 is not. Margins are
    // 4.5% of the width, at least 28: 1280 gives 57.6, while 600 would give 27 and is raised to
    // 28. Outside compact, titles are 6.2% of the width, at most 88: 1600 would give 99.2 and is
    // cut to 88, while 1419 gives 87.978 and stays just under.
    const Case cases[] = {
        {QSizeF(1280, 799), true, 57.6, 58, QSizeF(340, 72), 48, 50, 24},
        {QSizeF(1280, 800), false, 57.6, 79.36, QSizeF(380, 80), 52, 56, 36},
        {QSizeF(600, 900), false, 28, 37.2, QSizeF(380, 80), 52, 56, 36},
        {QSizeF(1600, 900), false, 72, 88, QSizeF(380, 80), 52, 56, 36},
        {QSizeF(1419, 900), false, 63.855, 87.978, QSizeF(380, 80), 52, 56, 36},
    };
    for (const Case &c : cases) {
        const auto m = KioskWelcomeView::metrics(c.window, event);
        // Names the failing case by its width; the two cases of 1280 share a label and are told
        // apart by the values.
        SCOPED_TRACE(c.window.width());
        EXPECT_EQ(m.compact, c.compact);
        // Margin and title are products of decimal fractions, so they get a tolerance; the fixed
        // sizes below are compared exactly.
        EXPECT_NEAR(m.horizontalMargin, c.margin, 1e-9);
        EXPECT_NEAR(m.titleSize, c.title, 1e-9);
        EXPECT_EQ(m.startButton, c.start);
        EXPECT_EQ(m.albumHeight, c.album);
        EXPECT_EQ(m.pickerHeight, c.picker);
        EXPECT_EQ(m.verticalMargin, c.vertical);
    }
}

TEST(KioskWelcomeView, PickerColumnsAndButtonInk)
{
    RezarEvent event = sampleEvent();
    // The column count follows the enabled modes. It is 0, meaning no picker, when there is just
    // one mode to choose or when the selector is switched off, even with two modes enabled.
    event.settings.enabledModes = CaptureMode::allCases();
    EXPECT_EQ(KioskWelcomeView::metrics(QSizeF(1920, 1080), event).pickerColumns, 5);
    event.settings.enabledModes = {CaptureMode::photo};
    EXPECT_EQ(KioskWelcomeView::metrics(QSizeF(1920, 1080), event).pickerColumns, 0);
    event.settings.enabledModes = {CaptureMode::photo, CaptureMode::gif};
    event.settings.showModeSelector = false;
    EXPECT_EQ(KioskWelcomeView::metrics(QSizeF(1920, 1080), event).pickerColumns, 0);

    // An accent that is not a colour falls back to the dark ink, as does white; the two reddish
    // accents get white.
    const std::pair<QString, QString> inks[] = {{QStringLiteral("xyz"), QStringLiteral("14221B")},
                                                {QStringLiteral("B64C2F"), QStringLiteral("FFFFFF")},
                                                {QStringLiteral("FFFFFF"), QStringLiteral("14221B")},
                                                {QStringLiteral("CF5839"), QStringLiteral("FFFFFF")}};
    for (const auto &[accent, ink] : inks) EXPECT_EQ(hexFromColor(KioskWelcomeView::buttonInk(accent)), ink) << accent.toStdString();
}

TEST(KioskWelcomeView, AutomaticFaceButtonsReachTheCallbacksAndTheBinding)
{
    RezarEvent event = sampleEvent();
    event.settings.enabledModes = {CaptureMode::photo, CaptureMode::gif, CaptureMode::guestbook};
    Callbacks c;
    auto view = makeView(event, c);
    view->resize(1920, 1080);
    view->show();
    auto *start = view->findChild<QAbstractButton *>(QStringLiteral("kiosk.start"));
    auto *album = view->findChild<QAbstractButton *>(QStringLiteral("kiosk.album"));
    ASSERT_TRUE(start && album);
    EXPECT_TRUE(album->isVisible());
    EXPECT_EQ(start->size(), QSize(380, 80));
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(album, Qt::LeftButton);
    // The corner buttons are looked up by accessible name, which also pins the text a screen
    // reader gets.
    QTest::mouseClick(buttonNamed(view.get(), QStringLiteral("Bật hoặc tắt toàn màn hình")), Qt::LeftButton);
    QTest::mouseClick(buttonNamed(view.get(), QStringLiteral("Cài đặt quản trị")), Qt::LeftButton);
    EXPECT_EQ(c.starts, 1);
    EXPECT_EQ(c.album, 1);
    EXPECT_EQ(c.fullscreen, 1);
    EXPECT_EQ(c.administration, 1);

    auto *guestbook = view->findChild<QAbstractButton *>(QStringLiteral("kiosk.mode.guestbook"));
    ASSERT_TRUE(guestbook);
    QTest::mouseClick(guestbook, Qt::LeftButton);
    EXPECT_EQ(*c.mode, CaptureMode::guestbook);
    EXPECT_EQ(c.starts, 1);   // choosing a mode starts nothing
    // Lets updates queued by the mode change run before the texts are read.
    QApplication::processEvents();
    // The start button's wording depends on the chosen mode. The pointer from before the click is
    // used again, so the button itself must survive the change.
    EXPECT_EQ(start->accessibleName(), QStringLiteral("Gửi lời chúc"));
    // Looked up again rather than reusing guestbook, so the check holds even if the picker made
    // its buttons anew.
    auto *chosen = view->findChild<QAbstractButton *>(QStringLiteral("kiosk.mode.guestbook"));
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->isChecked());

    // Without an album action there is no album button and no room kept for it.
    const int startTop = start->y();
    // The effect is checked without processing events, so the view has to hide the button and lay
    // out again inside this call. The album pointer is still read afterwards: the button is
    // hidden, not deleted.
    view->setOnAlbum(std::nullopt);
    EXPECT_FALSE(album->isVisible());
    EXPECT_GT(start->y(), startTop);   // the block is centred again without it
}

TEST(KioskWelcomeView, CanvasFaceKeepsTheOverlaysAndTheBadgeLetsClicksThrough)
{
    RezarEvent event = sampleEvent();
    event.settings.welcomeCanvas = WelcomeCanvasLayout::standard(true);
    Callbacks c;
    auto view = makeView(event, c, true, KioskWelcomeView::CameraState::unavailable);
    view->resize(1920, 1080);
    view->show();
    ASSERT_TRUE(view->showsCanvas());
    // This takes the first QLabel found under the view, so another label placed ahead of the badge
    // would be picked instead.
    auto *badge = view->findChild<QLabel *>();
    ASSERT_TRUE(badge && badge->isVisible());
    EXPECT_EQ(badge->text(), QStringLiteral("Máy ảnh chưa kết nối · Nhờ nhân viên hỗ trợ"));
    EXPECT_TRUE(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
    // QRect::right() is left + width - 1, hence the extra 1: with a gap of 24 the last pixel
    // column is 1895.
    EXPECT_EQ(badge->geometry().right(), 1920 - 24 - 1);

    auto *fullscreen = buttonNamed(view.get(), QStringLiteral("Bật hoặc tắt toàn màn hình"));
    auto *admin = buttonNamed(view.get(), QStringLiteral("Cài đặt quản trị"));
    ASSERT_TRUE(fullscreen && admin);
    // Worked out, the full screen button is at (1850, 24) and the administration button at (24,
    // 1012), both 24 pixels from their corner's edges.
    EXPECT_EQ(fullscreen->geometry(), QRect(1920 - 24 - 46, 24, 46, 46));
    EXPECT_EQ(admin->geometry(), QRect(24, 1080 - 24 - 44, 44, 44));
    QTest::mouseClick(fullscreen, Qt::LeftButton);
    QTest::mouseClick(admin, Qt::LeftButton);
    EXPECT_EQ(c.fullscreen, 1);
    EXPECT_EQ(c.administration, 1);

    // The stage's start button is the canvas's own; a click on the badge reaches the stage beneath.
    auto *stage = view->findChild<WelcomeCanvasStage *>();
    ASSERT_TRUE(stage);
    // childAt passes over widgets that are transparent for mouse events, so at the badge's centre
    // it returns what a click would reach: the stage or something inside it.
    QWidget *under = view->childAt(badge->geometry().center());
    EXPECT_TRUE(under == stage || (under && stage->isAncestorOf(under)));
    // Searched inside the stage, so a button with the same object name elsewhere in the view
    // cannot be taken for it.
    auto *start = stage->findChild<QAbstractButton *>(QStringLiteral("kiosk.start"));
    ASSERT_TRUE(start);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(c.starts, 1);
}

TEST(KioskWelcomeView, Screenshots)
{
    // The events hold just the paths of the pictures, so the directory must live until the last
    // shot is saved.
    QTemporaryDir dir;
    const QString background = writePicture(dir, QStringLiteral("bg.png"), QSize(1600, 1000), [](QPainter &p) {
        QLinearGradient g(0, 0, 1600, 1000);
        g.setColorAt(0, QColor(0x3B, 0x6E, 0x8F));
        g.setColorAt(1, QColor(0xE0, 0x9F, 0x5A));
        p.fillRect(0, 0, 1600, 1000, g);
        p.setBrush(QColor(255, 255, 255, 90));
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 12; ++i) p.drawEllipse(QPointF(130 * i + 40, 300 + 200 * std::sin(i)), 90, 90);
    });
    const QString logo = writePicture(dir, QStringLiteral("logo.png"), QSize(380, 128), [](QPainter &p) {
        p.setBrush(QColor(0xFF, 0xBE, 0x46));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, 380, 128), 30, 30);
        p.setPen(QColor(0x35, 0x25, 0x1F));
        QFont f;
        f.setPixelSize(64);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, 380, 128), Qt::AlignCenter, QStringLiteral("M ♥ L"));
    });

    RezarEvent plain = sampleEvent();
    RezarEvent dressed = plain;
    dressed.settings.backgroundPath = background;
    dressed.settings.logoPath = logo;
    // With five modes enabled the picker is at its widest, which is the hardest case for the
    // narrow and compact shots.
    dressed.settings.enabledModes = {CaptureMode::photo, CaptureMode::gif, CaptureMode::boomerang, CaptureMode::video,
                                     CaptureMode::guestbook};
    struct Shot {
        QString name;
        RezarEvent event;
        QSize size;
    };
    RezarEvent canvas = dressed;
    canvas.settings.welcomeCanvas = WelcomeCanvasLayout::standard(true);
    RezarEvent portrait = dressed;
    // Only the size changes; the elements keep their fractions. 900 x 1600 is 9:16, the same shape
    // as the 1080 x 1920 window it is shown in.
    WelcomeCanvasLayout tall = WelcomeCanvasLayout::standard(false);
    tall.width = 900;
    tall.height = 1600;
    portrait.settings.welcomeCanvas = tall;
    // 1280 x 720 lies below the height limit of 800 and so shows the compact sizes.
    const Shot shots[] = {
        {QStringLiteral("automatic-plain-1920x1080"), plain, QSize(1920, 1080)},
        {QStringLiteral("automatic-artwork-1920x1080"), dressed, QSize(1920, 1080)},
        {QStringLiteral("automatic-artwork-1080x1920"), dressed, QSize(1080, 1920)},
        {QStringLiteral("automatic-compact-1280x720"), dressed, QSize(1280, 720)},
        {QStringLiteral("canvas-standard-1920x1080"), canvas, QSize(1920, 1080)},
        {QStringLiteral("canvas-portrait-1080x1920"), portrait, QSize(1080, 1920)},
    };
    for (const Shot &s : shots) {
        Callbacks c;
        auto view = makeView(s.event, c);
        view->resize(s.size);
        view->show();
        // Passes when a file was written; how the picture looks is not compared.
        EXPECT_FALSE(Screenshot::save(view.get(), QStringLiteral("Welcome/") + s.name).isEmpty());
    }
}
