/*
 * Shows the guest session's current step as one screen and stacks the overlays above it, all as
 * child widgets of one view. Model signals drive it: a step change goes to rebuildScreen(), which
 * replaces the screen or only the content of the kiosk frame, and changes of flags go to
 * refreshLayers(), which makes or retires overlays to match the model and ends in layoutLayers()
 * for geometry and stacking. Ticks, store changes and camera changes go to refreshViews(), which
 * updates the present screen in place. Taps call the model and come back as signals, so a widget
 * may be retired while its own handler runs; retire() defers the deletion for that reason.
 */
#include "Rezar/RezarView.h"

#include "Rezar/RezarCaptureScreen.h"
#include "Rezar/RezarDoneChrome.h"
#include "Rezar/RezarFramesScreen.h"
#include "Rezar/RezarGuestNameScreen.h"
#include "Rezar/RezarKioskFrame.h"
#include "Rezar/RezarReadyScreen.h"
#include "Rezar/RezarViewPaint.h"
#include "Rezar/RezarSystemServices.h"
#include "GuestFlow/RezarViewReady.h"
#include "Rezar/RezarWelcomeAlbumOverlay.h"

#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"
#include "Welcome/KioskWelcomeView.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWindow>

using namespace RezarScreens;

namespace {

// The progress or message banner at the bottom of the window.
class BannerLayer : public QWidget {
public:
    // The timer is only configured here; refresh() starts it when the progress banner shows and
    // stops it otherwise, so a hidden or message banner causes no repaints.
    BannerLayer(RezarViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
    {
        m_close = RezarPaint::button(
            this,
            [](QPainter &p, const QRectF &r) {
                StudioSymbols::paint(p, r, u"xmark.circle.fill", Theme::accent(), StudioSymbols::pixelSizeForText(18));
            },
            [this] { m_model.status().dismissMessage(); }, QStringLiteral("Đóng thông báo"));
        m_close->setFixedSize(32, 32);
        m_timer.setInterval(80);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // Twelve positions at 80 ms each make one turn in 0.96 s. The count stays in 0 to 11,
            // the range the twelve spokes of the spinner use.
            m_spin = (m_spin + 1) % 12;
            update();
        });
    }
    RezarScreens::Banner kind() const { return RezarScreens::banner(m_model); }
    void refresh()
    {
        const auto shown = kind();
        setVisible(shown != RezarScreens::Banner::none);
        m_close->setVisible(shown == RezarScreens::Banner::message);
        if (shown == RezarScreens::Banner::progress)
            m_timer.start();
        else
            m_timer.stop();
        // The button sits 24 from the right edge and is centred in height, so its place depends on
        // the banner's size. That is why resizeEvent() runs refresh() too.
        m_close->move(width() - 24 - 32, (height() - 32) / 2);
        update();
    }

protected:
    void resizeEvent(QResizeEvent *) override { refresh(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.fillRect(r, QColor(255, 255, 255, 210));
        const qreal cy = r.center().y();
        if (kind() == RezarScreens::Banner::progress) {
            RezarPaint::spinner(p, QPointF(24 + 9, cy), m_spin, Theme::ink());
            // The text starts at 24 + 18 + 12 = 54, after the margin, the spinner's 18 and a gap,
            // and stops 24 before the right edge. In a banner 1000 wide it spans 54 to 976.
            RezarPaint::text(p, QRectF(24 + 18 + 12, 0, r.width() - 24 - 18 - 12 - 24, r.height()), m_model.status().progressNote(),
                             StudioFont::system(14, QFont::Medium), Theme::ink(), Qt::AlignLeft | Qt::AlignVCenter);
        } else {
            p.fillRect(r, Theme::withOpacity(Theme::accent(), 0.10));
            const qreal glyph = StudioSymbols::pixelSizeForText(16);
            StudioSymbols::paint(p, QRectF(24, 0, glyph, r.height()), u"info.circle.fill", Theme::accent(), glyph);
            // The width also leaves out 12 + 32 + 24 on the right, the gap, the close button and
            // its margin, so a long message is elided before it can run under the button.
            RezarPaint::text(p, QRectF(24 + glyph + 12, 0, r.width() - 24 - glyph - 12 - 12 - 32 - 24, r.height()),
                             m_model.status().message(), StudioFont::system(14, QFont::Medium), Theme::accent(),
                             Qt::AlignLeft | Qt::AlignVCenter);
        }
    }

private:
    RezarViewModel &m_model;
    WelcomePressButton *m_close;
    QTimer m_timer;
    int m_spin = 0;
};

// A layer that dims the window and holds one centred card (the PIN and QR sheets, the
// idle warning). A tap beside the card runs `onBackdrop` when given.
class Sheet : public QWidget {
public:
    Sheet(QWidget *content, int width, QWidget *parent, std::function<void()> onBackdrop = {})
        : QWidget(parent), m_content(content), m_width(width), m_onBackdrop(std::move(onBackdrop))
    {
        // The sheet takes the content over as its child, so callers make it without a parent.
        // Changing the parent hides a widget, hence the show() that follows.
        content->setParent(this);
        content->show();
    }
    QWidget *content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const QSize hint = m_content->sizeHint();
        // The given width is an upper bound: a 390 sheet in a window 360 wide gets 360 − 32 = 328,
        // which keeps 16 free on each side.
        const int w = std::min({m_width, m_content->maximumWidth(), width() - 32});
        // heightForWidth() is −1 for content whose height does not depend on its width, so the
        // size hint wins there. For wrapping content the taller of the two is taken, still leaving
        // 16 above and below.
        const int h = std::min(std::max(hint.height(), m_content->heightForWidth(w)), height() - 32);
        m_content->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 0, 0, int(0.35 * 255)));
        const QRectF card = QRectF(m_content->geometry()).adjusted(-1, -1, 1, 1);
        StudioPaint::paintShadow(p, StudioPaint::continuousRect(card, 22), QColor(0, 0, 0, 60), 24, QPointF(0, 12));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (m_onBackdrop)
            m_onBackdrop();
        // Accepting the press keeps it from travelling on to the parent view, also when no
        // backdrop action was given. The callback may retire this very sheet; its deletion is
        // deferred, so returning through here is still valid.
        event->accept();
    }

private:
    QWidget *m_content;
    int m_width;
    std::function<void()> m_onBackdrop;
};

// The done step: the done screen filling the window and its corner controls.
class DoneFrame : public QWidget {
public:
    DoneFrame(RezarViewModel &model, const RezarView::Parts &parts, QWidget *parent) : QWidget(parent), m_model(model)
    {
        // Both pieces are called without a check for an empty function, which would throw. The
        // view passes its parts through withStandIns() first, so keep that step ahead of any
        // DoneFrame.
        m_screen = parts.doneScreen(model, this);
        m_chips = parts.doneStatusStrip(model, this);
        // Round corner buttons: white at 85 % in a circle with a soft shadow.
        auto corner = [this](const char16_t *symbol, qreal points, QColor ink, std::function<void()> action,
                             const QString &name, int side) {
            const QString glyph = QString::fromUtf16(symbol);
            auto *b = RezarPaint::button(
                this,
                [glyph, points, ink](QPainter &p, const QRectF &r) {
                    QPainterPath circle;
                    // The button is 8 larger than the circle both ways. The insets leave 4 at each
                    // side, 2 above and 6 below, as the shadow falls downwards: a 42 circle sits
                    // in a 50 button at (4, 2). layoutItems() subtracts these same offsets.
                    circle.addEllipse(r.adjusted(4, 2, -4, -6));
                    StudioPaint::paintShadow(p, circle, QColor(0, 0, 0, int(0.06 * 255)), 6, QPointF(0, 2));
                    RezarPaint::whiteChrome(p, circle, 0.85, 1.5);
                    StudioSymbols::paint(p, circle.boundingRect(), glyph, ink, StudioSymbols::pixelSizeForText(points));
                },
                std::move(action), name);
            b->setFixedSize(side + 8, side + 8);
            return b;
        };
        m_lock = corner(u"lock.shield", 15, Theme::withOpacity(Theme::muted(), 0.85), [this] { m_model.operatorExit().open(); },
                        QStringLiteral("Mở quản trị booth"), 42);
        m_fullscreen = corner(u"arrow.up.left.and.arrow.down.right", 14, Theme::ink(), [] { RezarView::toggleFullScreen(); },
                              QStringLiteral("Bật hoặc tắt toàn màn hình"), 40);
        QObject::connect(&m_model.doneDrawers(), &RezarDoneDrawers::activeChanged, this, [this] { refresh(); });
        QObject::connect(&m_model.activity(), &RezarGuestActivity::windowedChanged, this, [this] { refresh(); });
        // The frame is not visible yet, so this first call takes the direct path in fadeChips()
        // and sets the strip's state without animating.
        refresh();
    }
    void refresh()
    {
        const bool noDrawer = m_model.doneDrawers().active() == RezarViewModel::DoneDrawer::none;
        fadeChips(noDrawer);
        m_fullscreen->setVisible(noDrawer);
        layoutItems();
    }
    // The status strip fades in and out with the drawer spring.
    void fadeChips(bool shown)
    {
        if (!m_chipsFade) {
            m_chipsFade = new QGraphicsOpacityEffect(m_chips);
            // isVisibleTo() asks whether the strip would show if this frame did. isVisible() would
            // be false during construction, and the opacity would start at 0 for a strip that is
            // meant to be seen.
            m_chipsFade->setOpacity(m_chips->isVisibleTo(this) ? 1 : 0);
            m_chips->setGraphicsEffect(m_chipsFade);
            m_chipsAnimation = new QPropertyAnimation(m_chipsFade, "opacity", m_chips);
            m_chipsAnimation->setDuration(RezarDone::springMilliseconds);
            m_chipsAnimation->setEasingCurve(RezarDone::drawerSpring());
            // The handler reads the drawer state again instead of the value the fade began with,
            // so the strip ends up hidden only if a drawer is still open. Hiding waits for the
            // end, as a hidden strip could not be seen fading out.
            QObject::connect(m_chipsAnimation, &QPropertyAnimation::finished, m_chips, [this] {
                m_chips->setVisible(m_model.doneDrawers().active() == RezarViewModel::DoneDrawer::none);
            });
        }
        m_chipsAnimation->stop();
        if (shown)
            m_chips->show();
        // With reduced motion or an unseen frame the end state is set at once. Opacity and
        // visibility must change together here because no animation will finish and do it later.
        if (StudioMotion::reduceMotion() || !isVisible()) {
            m_chipsFade->setOpacity(shown ? 1 : 0);
            m_chips->setVisible(shown);
            return;
        }
        // Starting from the opacity of the moment lets a fade be reversed midway: a drawer closed
        // when the strip is at 0.4 brings it back from 0.4 to 1 with no jump.
        m_chipsAnimation->setStartValue(m_chipsFade->opacity());
        m_chipsAnimation->setEndValue(shown ? 1.0 : 0.0);
        m_chipsAnimation->start();
    }

protected:
    void resizeEvent(QResizeEvent *) override { layoutItems(); }

private:
    void layoutItems()
    {
        m_screen->setGeometry(rect());
        // The strip draws its chips' shadows in a margin of its own around them.
        const int margin = qobject_cast<RezarDoneStatusStrip *>(m_chips) ? RezarDoneStatusStrip::shadowMargin : 0;
        const QSize chips = m_chips->sizeHint();
        // The margin is taken off the position so that the chips themselves, not the widget's
        // edge, land at 20 (or 96 when windowed) from the left and 16 from the top. A strip of
        // another type has no such margin and is placed as it is.
        m_chips->setGeometry((m_model.activity().windowed() ? 96 : 20) - margin, 16 - margin, chips.width(),
                             std::max(chips.height(), 32));
        // The subtracted 4 and 2 are the circle's insets in its button. The visible circle
        // therefore starts 20 from the left and ends 16 above the bottom: its top is at height −
        // 58, and 42 more gives height − 16.
        m_lock->move(20 - 4, height() - 16 - 42 - 2);
        m_fullscreen->move(width() - 20 - 40 - 4, 16 - 2);
        // The done screen fills the whole frame, so the controls have to be above it to be seen
        // and tapped.
        m_lock->raise();
        m_fullscreen->raise();
        m_chips->raise();
    }
    RezarViewModel &m_model;
    QWidget *m_screen;
    QWidget *m_chips;
    WelcomePressButton *m_lock;
    WelcomePressButton *m_fullscreen;
    QGraphicsOpacityEffect *m_chipsFade = nullptr;
    QPropertyAnimation *m_chipsAnimation = nullptr;
};

// The welcome step's camera badge.
KioskWelcomeView::CameraState welcomeCameraState(bool demo, bool connected)
{
    // Demo is tested first, so a connected camera still shows the demo badge while demo is on.
    return demo ? KioskWelcomeView::CameraState::demo
           : connected ? KioskWelcomeView::CameraState::ready
                       : KioskWelcomeView::CameraState::unavailable;
}

// Takes a layer or screen off at once and deletes it once the event that asked for it
// (often a tap inside it) has returned.
void retire(QPointer<QWidget> &widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
    // The pointer is cleared now, not when the widget is finally deleted. refreshLayers() takes
    // null as "not shown", so it can make a new layer at once if the model asks again before the
    // event loop deletes the old one.
    widget = nullptr;
}

} // namespace

RezarView::RezarView(std::unique_ptr<RezarViewModel> model, Parts parts, RezarCursor *cursor, QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_parts(withStandIns(std::move(parts)))
{
    // Qt no longer clears the view before painting, so paintEvent() has to fill the whole
    // rectangle every time; otherwise old pixels would stay in uncovered places.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!cursor) {
        m_ownCursor = RezarServices::cursorStandIn();
        cursor = m_ownCursor.get();
    }
    m_lifecycle = new RezarViewLifecycle(*m_model, *cursor, this);
    m_banner = new BannerLayer(*m_model, this);
    m_flash = new QWidget(this);
    m_flash->setObjectName(QStringLiteral("flash"));
    // The flash covers the window, but taps during it go through to what lies below.
    m_flash->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_flash->setAutoFillBackground(true);
    QPalette white = m_flash->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_flash->setPalette(white);

    RezarViewModel &m = *m_model;
    connect(&m, &RezarViewModel::stepChanged, this, &RezarView::rebuildScreen);
    for (auto signal : {&RezarGuestStatus::progressNoteChanged, &RezarGuestStatus::messageChanged})
        connect(&m.status(), signal, this, &RezarView::refreshLayers);
    for (auto signal : {&RezarGuestActivity::showWelcomeAlbumChanged, &RezarGuestActivity::idleSecondsLeftChanged})
        connect(&m.activity(), signal, this, &RezarView::refreshLayers);
    connect(&m.doneDrawers(), &RezarDoneDrawers::showMasterQRChanged, this, &RezarView::refreshLayers);
    connect(&m.captureRun(), &RezarCaptureRun::flashChanged, this, &RezarView::refreshLayers);
    connect(&m.operatorExit(), &RezarOperatorExit::askPINChanged, this, &RezarView::refreshLayers);
    connect(&m.session(), &RezarGuestSession::modeChanged, this, [this] {
        if (auto *welcome = qobject_cast<KioskWelcomeView *>(m_screen.data()))
            welcome->refresh();
    });
    connect(m_lifecycle, &RezarViewLifecycle::ticked, this, &RezarView::refreshViews);
    // A change of the printer list or of the library redraws what shows the store.
    connect(&m.store(), &RezarStore::libraryChanged, this, &RezarView::refreshViews);
    connect(&m.store(), &RezarStore::demoChanged, this, &RezarView::refreshViews);
    if (m_parts.cameraNotifier) {
        // The notifier is a plain QObject, so its signals are looked up by name at run time and it
        // may have just some of the three. SIGNAL() puts a one-character code before the
        // signature, which "+ 1" skips. Looking first avoids Qt's warning for a failed connect.
        for (const char *signal : {SIGNAL(connectedChanged()), SIGNAL(recordingChanged()), SIGNAL(changed())})
            if (m_parts.cameraNotifier->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1)) >= 0)
                connect(m_parts.cameraNotifier, signal, this, SLOT(refreshCamera()));
        connect(m_parts.cameraNotifier, &QObject::destroyed, this, [] {});
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Activation changes are passed on only between appear() and disappear(); before the view
        // has been shown they are dropped.
        if (m_lifecycle->appeared())
            m_lifecycle->applicationActiveChanged(state == Qt::ApplicationActive);
    });
    // Must come after the banner, the flash and the lifecycle are made: rebuildScreen() ends in
    // refreshLayers(), which uses the first two without a null check. m_screenStep is still empty,
    // so the first screen is built whatever the step is.
    rebuildScreen();
    refreshLayers();
}

RezarView::~RezarView()
{
    // By the time QWidget's own destructor runs, hideEvent() of this class is no longer reached,
    // so an appearance still open is closed here.
    if (m_lifecycle->appeared())
        m_lifecycle->disappear();
    // The screens refer to the model: they go first.
    const auto children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Left to QWidget, the children would be deleted after m_model, a member of this class, has
    // gone. Direct children are enough, since each deletes its own subtree; retired widgets still
    // waiting for deletion are included.
    qDeleteAll(children);
}

bool RezarView::cameraConnected() const
{
    // The function from the parts takes precedence over the model's camera. Without either, the
    // answer is not connected.
    if (m_parts.cameraConnected)
        return m_parts.cameraConnected();
    return m_model->camera() && m_model->camera()->connected();
}

void RezarView::toggleFullScreen()
{
    QWidget *window = QApplication::activeWindow();
    if (!window)
        return;
    if (window->isFullScreen())
        window->showNormal();
    else
        window->showFullScreen();
}

QWidget *RezarView::layer(const char *name) const
{
    // The banner and the flash exist for the view's whole life, so a non-null result does not mean
    // they are visible. The other layers are null while not shown, as is the result for an unknown
    // name.
    const QByteArray key(name);
    if (key == "banner")
        return m_banner;
    if (key == "album")
        return m_album;
    if (key == "flash")
        return m_flash;
    if (key == "idle")
        return m_idle;
    if (key == "pin")
        return m_pin;
    if (key == "masterQR")
        return m_masterQR;
    return nullptr;
}

std::optional<std::function<void()>> RezarView::welcomeAlbum()
{
    if (!m_model->event().settings.showGuestAlbum || m_model->store().sessions().isEmpty())
        return std::nullopt;
    return [this] {
        m_model->activity().openWelcomeAlbum();
    };
}

QWidget *RezarView::makeWelcome()
{
    // The binding reads the mode from the session and writes it through pickMode(), so the welcome
    // view holds no second copy to keep in step. The choose action likewise reads the mode at the
    // time of the tap. The event, camera state and album action are given as they are now;
    // refreshViews() updates them later.
    return new KioskWelcomeView(
        m_model->event(),
        Binding<CaptureMode>{[this] { return m_model->session().mode(); }, [this](const CaptureMode &v) { m_model->pickMode(v); }},
        welcomeCameraState(m_model->store().demo(), cameraConnected()), [this] { m_model->choose(m_model->session().mode()); },
        [this] { m_model->operatorExit().open(); }, [] { toggleFullScreen(); }, welcomeAlbum());
}

void RezarView::rebuildScreen()
{
    const Step step = m_model->step();
    // A repeated signal for the same step leaves the screen alone, with whatever the guest has
    // typed or scrolled in it.
    if (m_screenStep == step)
        return;
    const bool kioskStep = step == Step::frames || step == Step::guest || step == Step::edit;
    // m_kiosk alone is not enough: after leaving the kiosk steps it still points to the retired
    // frame until that is deleted. Only a frame that is also the current screen is reused. Frames
    // to guest keeps it, guest to ready retires it, and ready to edit builds a new one.
    const bool keepKiosk = kioskStep && m_kiosk && m_screen == m_kiosk;
    auto connected = [this] { return cameraConnected(); };
    QWidget *content = nullptr;
    switch (step) {
    case Step::frames:
        content = new RezarFramesScreen(*m_model, connected);
        break;
    case Step::guest:
        content = new RezarGuestNameScreen(*m_model);
        break;
    case Step::edit:
        m_model->guestBeauty().apply();
        content = m_parts.editContent(*m_model, nullptr);
        break;
    case Step::welcome:
    case Step::ready:
    case Step::capture:
    case Step::done:
        break;
    }
    QWidget *next = nullptr;
    if (keepKiosk) {
        static_cast<RezarKioskFrame *>(m_kiosk.data())->setContent(content);
        next = m_kiosk;
    } else {
        // This also sets m_screen to null while the next screen is being built, so a refresh
        // arriving in between finds no screen and does nothing to the old one.
        retire(m_screen);
        switch (step) {
        case Step::welcome:
            next = makeWelcome();
            break;
        case Step::ready:
            next = new RezarReadyScreen(*m_model, m_parts, [this] { return m_model->store().demo() || cameraConnected(); });
            break;
        case Step::capture:
            next = new RezarCaptureScreen(*m_model, m_parts);
            break;
        case Step::done:
            next = new DoneFrame(*m_model, m_parts, nullptr);
            break;
        case Step::frames:
        case Step::guest:
        case Step::edit: {
            auto *kiosk = new RezarKioskFrame(*m_model, connected);
            kiosk->setContent(content);
            m_kiosk = kiosk;
            next = kiosk;
            break;
        }
        }
        next->setParent(this);
        next->setGeometry(rect());
        // A new child lands on top of its siblings, so it is lowered beneath the banner and the
        // overlays. It also needs its own show(), as children added to a visible parent stay
        // hidden.
        next->lower();
        next->show();
        // Fade in over 0.28 s unless motion is reduced.
        if (!StudioMotion::reduceMotion() && m_screenStep && isVisible()) {
            auto *effect = new QGraphicsOpacityEffect(next);
            effect->setOpacity(0);
            next->setGraphicsEffect(effect);
            auto *fade = new QPropertyAnimation(effect, "opacity", next);
            fade->setDuration(280);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            fade->setEasingCurve(QEasingCurve::InOutQuad);
            // The effect is taken off at the end because with it every repaint of the screen would
            // go through an offscreen image. With the screen as the connection's context, the
            // handler is dropped if the screen is deleted mid-fade.
            connect(fade, &QPropertyAnimation::finished, next, [next] { next->setGraphicsEffect(nullptr); });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    m_screen = next;
    // Set before refreshLayers(), because layoutLayers() reads it to place the banner for the new
    // step.
    m_screenStep = step;
    refreshLayers();
}

void RezarView::refreshViews()
{
    // At most one of these casts on m_screen succeeds, and a null screen passes them all. The done
    // frame has no branch here; it follows the model through its own connections.
    if (auto *welcome = qobject_cast<KioskWelcomeView *>(m_screen.data())) {
        // The welcome step follows the event in place (a cloud sync may change it meanwhile).
        if (!(welcome->event() == m_model->event()))
            welcome->setEvent(m_model->event());
        std::optional<std::function<void()>> album = welcomeAlbum();
        // Functions cannot be compared, so only having an action or not counts. Going from no
        // session to one adds the action; from one to two changes nothing, as the action opens the
        // album the same way.
        if (album.has_value() != welcome->offersAlbum())
            welcome->setOnAlbum(std::move(album));
        welcome->setCameraState(welcomeCameraState(m_model->store().demo(), cameraConnected()));
    }
    if (auto *ready = qobject_cast<RezarReadyScreen *>(m_screen.data()))
        ready->refresh();
    if (auto *capture = qobject_cast<RezarCaptureScreen *>(m_screen.data()))
        capture->refresh();
    if (auto *kiosk = qobject_cast<RezarKioskFrame *>(m_screen.data())) {
        kiosk->refresh();
        // Of the three contents the kiosk frame can hold, only the frame picker is refreshed from
        // here.
        if (auto *frames = qobject_cast<RezarFramesScreen *>(kiosk->content()))
            frames->refresh();
    }
}

void RezarView::refreshLayers()
{
    RezarViewModel &m = *m_model;
    static_cast<BannerLayer *>(m_banner.data())->refresh();
    // Each overlay's pointer records whether it is shown now. It is made when the model wants it
    // and the pointer is null, retired when the reverse holds, and otherwise left alone. So this
    // method can run on any signal: the idle count going from 10 to 9 keeps the same warning
    // widget.
    if (m.activity().showWelcomeAlbum() && !m_album)
        m_album = new RezarWelcomeAlbumOverlay(m, m_parts, this);
    else if (!m.activity().showWelcomeAlbum() && m_album)
        retire(m_album);
    m_flash->setVisible(m.captureRun().flash());
    if (m.activity().idleSecondsLeft() && !m_idle)
        m_idle = m_parts.idleWarning(m, this);
    else if (!m.activity().idleSecondsLeft() && m_idle)
        retire(m_idle);
    if (m.operatorExit().askPIN() && !m_pin)
        m_pin = new Sheet(m_parts.pinSheet(m, nullptr), 390, this);
    else if (!m.operatorExit().askPIN() && m_pin)
        retire(m_pin);
    if (m.doneDrawers().showsMasterQR() && !m_masterQR)
        m_masterQR = new Sheet(m_parts.masterQRSheet(m, nullptr), 520, this, [this] { m_model->doneDrawers().closeMasterQR(); });
    else if (!m.doneDrawers().showsMasterQR() && m_masterQR)
        retire(m_masterQR);
    layoutLayers();
}

void RezarView::layoutLayers()
{
    if (m_screen)
        m_screen->setGeometry(rect());
    const int bannerHeight = 14 + 20 + 14 + 4;
    // On the done step the banner leaves the shield button in the bottom corner free.
    const int left = m_screenStep == Step::done ? 16 + 50 + 8 : 0;
    m_banner->setGeometry(left, height() - bannerHeight, width() - left, bannerHeight);
    // Bottom to top: banner, album, flash, idle warning, then the sheets.
    m_banner->raise();
    // The order of this list is the stacking order, since each raise() puts its widget above those
    // before it. A PIN sheet thus stays usable over an idle warning.
    for (QWidget *w : {m_album.data(), m_flash.data(), m_idle.data(), m_pin.data(), m_masterQR.data()}) {
        if (!w)
            continue;
        w->setGeometry(rect());
        w->show();
        w->raise();
    }
    // The loop has just shown each existing layer, and the flash always exists. Without this line
    // its white would cover the window after any layout.
    m_flash->setVisible(m_model->captureRun().flash());
}

void RezarView::resizeEvent(QResizeEvent *) { layoutLayers(); }

void RezarView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::background());
}

void RezarView::showEvent(QShowEvent *)
{
    // Show events can come again without a real hide, for example when a minimised window is
    // restored. The flag keeps appear() and disappear() in pairs.
    if (m_appeared)
        return;
    m_appeared = true;
    QWidget *active = QApplication::activeWindow();
    if (!active)
        active = window();
    m_lifecycle->appear(active != nullptr && active->isVisible(), active && active->isFullScreen());
    // Window state changes are sent to the top-level window, not to this child, hence the filter.
    // If the view moves to another window, that one is watched instead, and eventFilter() ignores
    // the earlier one by comparing with m_watchedWindow.
    if (window() && window() != m_watchedWindow) {
        m_watchedWindow = window();
        window()->installEventFilter(this);
    }
}

void RezarView::hideEvent(QHideEvent *)
{
    // Hidden for good only when the view itself is hidden, not its window minimised.
    if (!isHidden())
        return;
    if (m_appeared) {
        m_appeared = false;
        m_lifecycle->disappear();
    }
}

bool RezarView::eventFilter(QObject *watched, QEvent *event)
{
    // The event comes after the change, so isFullScreen() already gives the new state. It is only
    // observed: the base call lets the window handle it as usual.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        m_lifecycle->fullScreenChanged(m_watchedWindow->isFullScreen());
    return QWidget::eventFilter(watched, event);
}
