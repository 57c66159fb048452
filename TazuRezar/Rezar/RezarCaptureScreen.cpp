/*
 * Shows the capture page as stacked widgets: viewfinder, countdown overlay, a painted HUD layer
 * and the buttons on top. Model signals lead to refresh(), which sets which controls are visible
 * and then calls layoutItems(). That order matters, because the layout reads the hidden flags to
 * share out the space. layoutItems() also writes the HUD's rectangles, which the HUD reads back
 * when it paints. Live frames force frequent repaints below the overlays, so the costly rounded
 * shapes and shadows are kept in images and rebuilt when their size or content changes.
 */
#include "Rezar/RezarCaptureScreen.h"

#include "CameraViews/CameraPreview.h"

#include "Rezar/RezarViewPaint.h"
#include "GuestFlow/RezarViewReady.h"
#include "Rezar/RezarViewfinder.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <optional>

using namespace RezarScreens;

namespace {

// Shared by layoutItems(), which sizes the strip, and paintPieces(), which places the cards, so
// both stay in step. Four shots take 2 * 16 + 4 * 82 + 3 * 12 = 396 across. The layout writes the
// card height as a plain 60, so a change of thumbHeight has to be made there too.
constexpr qreal thumbWidth = 82, thumbHeight = 60, stripPadX = 16, stripPadY = 10, stripGap = 12;

} // namespace

// ---- Countdown

RezarCountdownOverlay::RezarCountdownOverlay(RezarViewModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_ring(new QVariantAnimation(this)), m_digits(new QVariantAnimation(this))
{
    // The overlay covers the whole viewfinder, so without this it would swallow the presses meant
    // for what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ring->setDuration(900);
    m_ring->setEasingCurve(QEasingCurve::Linear);
    connect(m_ring, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fraction = v.toReal();
        update(animatedArea());
    });
    // The value runs evenly from 0 to 0.6 in 600 ms, so it equals the elapsed seconds, which is
    // what the spring function takes as its time.
    m_digits->setDuration(600);
    m_digits->setStartValue(0.0);
    m_digits->setEndValue(0.6);
    connect(m_digits, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // From 0.85 of the size to 1.05 on a spring of 0.3 s, damping 0.5.
        m_digitScale = 0.85 + 0.2 * StudioPaint::spring(v.toReal(), 0.3, 0.5);
        update(animatedArea());
    });
    connect(&m_model.captureRun(), &RezarCaptureRun::countdownChanged, this, &RezarCountdownOverlay::refresh);
    refresh();
}

// Moves the ring and digits to the current countdown value, either by animation or in one jump.
// With a countdown of 5, the value 5 jumps, so the ring does not run backwards from the end of the
// last countdown, while 4 to 1 animate. Values below 1 hide the overlay, and reduced motion jumps
// as well.
void RezarCountdownOverlay::refresh()
{
    const int value = m_model.captureRun().countdown();
    setVisible(value >= 1);
    const qreal target = countdownFraction(value, m_model.settings().countdown);
    // Both animations stop before the fields are set, or a tick still running from the previous
    // value would overwrite a jump.
    m_ring->stop();
    m_digits->stop();
    if (StudioMotion::reduceMotion() || value < 1 || value >= m_model.settings().countdown) {
        m_fraction = target;
        // The resting size: 0.85 + 0.2 * 1, where the spring formula settles.
        m_digitScale = 1.05;
    } else {
        // Starts from the fraction drawn now rather than from the last target, so a value that
        // arrives in the middle of a run causes no visible jump.
        m_ring->setStartValue(m_fraction);
        m_ring->setEndValue(target);
        m_ring->start();
        m_digits->start();
    }
    update();
}

QRect RezarCountdownOverlay::animatedArea() const
{
    // The digits' box at the spring's largest scale with the shadow's reach, and the ring
    // with its pen.
    const QPoint c = rect().center();
    // Reaches 180 above the centre but 192 below it, as the shadow falls downwards. A larger font,
    // scale, pen or shadow needs a larger box here, otherwise the partial repaints leave old
    // pixels behind.
    return QRect(c.x() - 240, c.y() - 180, 480, 372).intersected(rect());
}

// Dims the given region with rounded outer corners. Filling the whole rounded path on each frame
// would be slow, so the four corner squares come from a cached image and the rest is plain
// rectangle fills.
void RezarCountdownOverlay::paintDim(QPainter &p, const QRegion &region)
{
    const QColor dim(0, 0, 0, int(0.35 * 255));
    // Half the width and height cap the corner squares, so they cannot overlap on a very small
    // overlay. Normally a square is ceil(38.4) + 2 = 41 on a side.
    const int w = width(), h = height();
    // The eased corners reach about 1.53 radii along each edge.
    const int corner = std::min({int(std::ceil(24 * 1.6)) + 2, w / 2, h / 2});
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The size is compared in device pixels and the ratio separately, so a move to a screen with
    // another scale rebuilds the corners as well. A fresh, null image fails the first test and is
    // built on the first paint.
    if (m_dimCorners.size() != pixels || m_dimCorners.devicePixelRatio() != ratio) {
        m_dimCorners = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_dimCorners.setDevicePixelRatio(ratio);
        m_dimCorners.fill(Qt::transparent);
        // Starts from nothing, as squares kept from an earlier size would be left out of the plain
        // fill below.
        m_dimCornerRegion = QRegion();
        for (const QRect &square : {QRect(0, 0, corner, corner), QRect(w - corner, 0, corner, corner),
                                    QRect(0, h - corner, corner, corner), QRect(w - corner, h - corner, corner, corner)})
            m_dimCornerRegion += square;
        QPainter cp(&m_dimCorners);
        cp.setRenderHint(QPainter::Antialiasing);
        // Limits the path fill to the corner squares; the pixels between them stay transparent and
        // are never copied.
        cp.setClipRegion(m_dimCornerRegion);
        cp.fillPath(StudioPaint::continuousRect(QRectF(rect()), 24), dim);
    }
    // The source rectangle is in image pixels, the target in widget units: at a ratio of 2, a
    // piece at x = 10 reads from x = 20.
    for (const QRect &piece : region & m_dimCornerRegion)
        p.drawImage(piece, m_dimCorners, QRectF(QPointF(piece.topLeft()) * ratio, QSizeF(piece.size()) * ratio));
    // The two loops cover separate parts of the region. The dim colour is translucent, so an
    // overlap would come out darker.
    for (const QRect &piece : region.subtracted(m_dimCornerRegion))
        p.fillRect(piece, dim);
}

void RezarCountdownOverlay::paintEvent(QPaintEvent *event)
{
    const int value = m_model.captureRun().countdown();
    if (value < 1)
        return;
    QPainter p(this);
    paintDim(p, event->region() & rect());
    // Turned on after the dimming, since antialiased edges between neighbouring rectangles could
    // show as seams at a fractional scale.
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // With the 14 wide pen the ring reaches 110 + 7 = 117 from the centre, well inside
    // animatedArea().
    const QRectF ring(c.x() - 110, c.y() - 110, 220, 220);
    p.setPen(QPen(QColor(255, 255, 255, int(0.3 * 255)), 14));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    QLinearGradient gradient(ring.topLeft(), ring.bottomRight());
    gradient.setColorAt(0, m_model.accent());
    gradient.setColorAt(1, Qt::white);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, hence
    // the start at 90 * 16 and the negative span. A fraction of 0.8 gives a span of -4608, which
    // is 288 degrees clockwise.
    p.setPen(QPen(QBrush(gradient), 14, Qt::SolidLine, Qt::RoundCap));
    // From the top, clockwise.
    p.drawArc(ring, 90 * 16, -int(std::lround(m_fraction * 360 * 16)));

    const QString digits = QString::number(value);
    QFont font = StudioFont::rounded(110, QFont::Black);
    p.save();
    // The origin moves to the centre before scaling, so the digits grow and shrink around their
    // middle.
    p.translate(c);
    p.scale(m_digitScale, m_digitScale);
    const QRectF box(-150, -90, 300, 180);
    // Shadow: black at 60 %, soft, 6 down.
    QPainterPath glyphs;
    const QFontMetricsF metrics(font);
    const qreal w = metrics.horizontalAdvance(digits);
    // Centres the digits on the origin. Path text hangs on its baseline, so with an ascent of 100
    // and a descent of 30 the baseline goes 35 below the centre.
    glyphs.addText(QPointF(-w / 2, (metrics.ascent() - metrics.descent()) / 2), font, digits);
    StudioPaint::paintShadow(p, glyphs, QColor(0, 0, 0, int(0.6 * 255)), 20, QPointF(0, 6));
    p.fillPath(glyphs, Qt::white);
    Q_UNUSED(box);
    p.restore();
}

// ---- HUD: badge, prompt, dots, thumbnails (the buttons are its siblings above it)

class RezarCaptureScreen::Hud : public QWidget {
public:
    // The HUD only paints, so it lets presses through to the viewfinder. It keeps a reference to
    // its parent screen and reads the model and recording state from there.
    Hud(RezarCaptureScreen &screen) : QWidget(&screen), m_screen(screen)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Set by layoutItems() in the screen's coordinates, which are also the HUD's own because it
    // fills the screen. An empty dots or strip rectangle means that piece is not drawn.
    QRectF badge, prompt, dots, strip;
    // The radius and offset of both shadows are repeated where paintEvent() works out the reach of
    // the pieces; if they differ, the shadow's edge is cut off.
    RezarPaint::ShadowCache promptShadow{QColor(0, 0, 0, int(0.3 * 255)), 8, QPointF(0, 3)};
    RezarPaint::ShadowCache stripShadow{QColor(0, 0, 0, int(0.3 * 255)), 10, QPointF(0, 4)};

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // Everything the pieces show: the layer is drawn again only when this changes.
    struct Shown {
        QRectF badge, prompt, dots, strip;
        bool recording = false, working = false;
        int mode = 0, shot = 0, total = 0;
        QRgb accent = 0;
        QString prompt1, prompt2;
        QList<qint64> photos;
        QSize pixels;
        qreal ratio = 1;
        // Compares each field, so whatever new state paintPieces() comes to read must also get a
        // field here and be filled in shown(), or the layer goes on showing the old picture.
        bool operator==(const Shown &) const = default;
    };
    Shown shown() const;
    void paintPieces(QPainter &p);

    RezarCaptureScreen &m_screen;
    // The pieces drawn once over a transparent layer the size of the screen, and where
    // they lie: a live frame under them only copies those parts of the layer.
    QImage m_layer;
    QRegion m_pieces;
    // Empty until the first paint, which forces the layer to be drawn once.
    std::optional<Shown> m_shown;
};

RezarCaptureScreen::Hud::Shown RezarCaptureScreen::Hud::shown() const
{
    RezarViewModel &model = m_screen.m_model;
    Shown s;
    s.badge = badge;
    s.prompt = prompt;
    s.dots = dots;
    s.strip = strip;
    s.recording = m_screen.recording();
    s.working = model.status().working();
    s.mode = int(model.session().mode().value());
    s.shot = model.captureRun().shot();
    s.total = model.totalShots();
    s.accent = model.accent().rgba();
    s.prompt1 = currentPosePrompt(model);
    s.prompt2 = captureSecondLine(model);
    // A cache key identifies an image's content, so a replaced photo is noticed without comparing
    // pixels or holding on to the image.
    s.photos.reserve(model.session().photos().size());
    for (const QImage &photo : model.session().photos())
        s.photos.append(photo.cacheKey());
    s.ratio = devicePixelRatioF();
    s.pixels = (QSizeF(size()) * s.ratio).toSize();
    return s;
}

// Takes a snapshot of what should be shown, redraws the layer if it differs from the last one,
// then copies the needed parts to the screen. A repaint caused by a new camera frame usually needs
// just the copy.
void RezarCaptureScreen::Hud::paintEvent(QPaintEvent *event)
{
    Shown now = shown();
    // A layer without pixels could not be painted on.
    if (now.pixels.isEmpty())
        return;
    if (!m_shown || !(*m_shown == now)) {
        // The image is reused while its pixel size stays the same. The ratio is set each time,
        // because it can change without the size, and before painting, so that paintPieces() can
        // work in widget units.
        if (m_layer.size() != now.pixels)
            m_layer = QImage(now.pixels, QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(now.ratio);
        // The glass is translucent, so drawing over the old pieces would make them darker with
        // each redraw.
        m_layer.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the layer is read as a source below.
            QPainter p(&m_layer);
            paintPieces(p);
        }
        // Each piece with its shadow's reach and a pixel for the antialiased edge.
        m_pieces = QRegion();
        const QMargins promptReach = StudioPaint::shadowReach(8, QPointF(0, 3)) + QMargins(2, 2, 2, 2);
        const QMargins stripReach = StudioPaint::shadowReach(10, QPointF(0, 4)) + QMargins(2, 2, 2, 2);
        const QMargins edge(2, 2, 2, 2);
        if (!badge.isEmpty())
            m_pieces += badge.toAlignedRect().marginsAdded(edge);
        if (!prompt.isEmpty())
            m_pieces += prompt.toAlignedRect().marginsAdded(promptReach);
        if (!dots.isEmpty())
            m_pieces += dots.toAlignedRect().marginsAdded(edge);
        // The tick marks of the taken shots stand out above the strip's top edge.
        if (!strip.isEmpty())
            m_pieces += strip.toAlignedRect().marginsAdded(stripReach + QMargins(0, 12, 4, 0));
        // Shadow reaches may pass the screen's edge, where the layer has no pixels to copy.
        m_pieces &= rect();
        // Stored last, as the snapshot's size and ratio are needed up to here.
        m_shown = std::move(now);
    }
    const qreal ratio = m_layer.devicePixelRatio();
    QPainter p(this);
    for (const QRect &piece : event->region() & m_pieces)
        p.drawImage(piece, m_layer, QRectF(QPointF(piece.topLeft()) * ratio, QSizeF(piece.size()) * ratio));
}

// Draws the pieces into the rectangles from layoutItems(). Texts, fonts and paddings are repeated
// there for measuring, so a change in one place needs the same change in the other.
void RezarCaptureScreen::Hud::paintPieces(QPainter &p)
{
    RezarViewModel &model = m_screen.m_model;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool recording = m_screen.recording();
    // Badge.
    RezarPaint::darkGlass(p, StudioPaint::capsule(badge));
    p.setPen(Qt::NoPen);
    p.setBrush(recording || model.status().working() ? QColor(0xE5, 0x39, 0x35) : model.accent());
    // The dot takes 18 to 28 from the left edge and the word starts at 36, after a gap of 8. The
    // badge was measured for this very word, so nothing is elided.
    p.drawEllipse(QRectF(badge.left() + 18, badge.center().y() - 5, 10, 10));
    const QString word = recording ? QStringLiteral("ĐANG GHI HÌNH") : captureBadgeWord(model.session().mode()).toUpper();
    RezarPaint::text(p, badge.adjusted(18 + 18, 0, -18, 0), word, StudioFont::tracked(14, QFont::Bold, 1.2), Qt::white,
                     Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideNone);

    // Prompt capsule.
    const QPainterPath capsule = StudioPaint::capsule(prompt);
    // The shadow goes down before the glass, which then covers its middle.
    promptShadow.paint(p, prompt, [](const QRectF &r) { return StudioPaint::capsule(r); });
    RezarPaint::darkGlass(p, capsule, 1.5, 0.3);
    const QString second = captureSecondLine(model);
    // With two lines the capsule is 72 high: the first line takes 8 to 40 and the second 44 to 62.
    // A single line is centred in the full 48.
    const QRectF first = second.isEmpty() ? prompt : QRectF(prompt.left(), prompt.top() + 8, prompt.width(), 32);
    // The same text in dark, one unit lower, keeps the white prompt readable over a bright camera
    // picture.
    RezarPaint::text(p, first.translated(0, 1).adjusted(28, 0, -28, 0), currentPosePrompt(model),
                     StudioFont::serif(24, QFont::Bold), QColor(0, 0, 0, int(0.7 * 255)));
    RezarPaint::text(p, first.adjusted(28, 0, -28, 0), currentPosePrompt(model), StudioFont::serif(24, QFont::Bold),
                     Qt::white);
    if (!second.isEmpty())
        RezarPaint::text(p, QRectF(prompt.left() + 28, first.bottom() + 4, prompt.width() - 56, 18), second,
                         StudioFont::system(14, QFont::DemiBold), QColor(255, 255, 255, int(0.9 * 255)));

    // Shot dots.
    if (!dots.isEmpty()) {
        RezarPaint::darkGlass(p, StudioPaint::capsule(dots));
        // Must add up to the width reserved in layoutItems(). For four shots that is 12 + 24 + 3 *
        // (6 + 10) + 12 = 96, with the current shot as the one wide dot.
        qreal x = dots.left() + 12;
        for (int i = 0; i < model.totalShots(); ++i) {
            const qreal w = i == model.captureRun().shot() ? 24 : 10;
            const QColor fill = i < model.captureRun().shot() ? model.accent()
                                : i == model.captureRun().shot() ? QColor(Qt::white)
                                                    : QColor(255, 255, 255, int(0.35 * 255));
            p.fillPath(StudioPaint::capsule(QRectF(x, dots.center().y() - 4, w, 8)), fill);
            x += w + 6;
        }
    }

    // Thumbnail strip.
    if (!strip.isEmpty()) {
        const QPainterPath shape = StudioPaint::capsule(strip);
        stripShadow.paint(p, strip, [](const QRectF &r) { return StudioPaint::capsule(r); });
        RezarPaint::darkGlass(p, shape, 1.5);
        // There is one card for each planned shot, filled from the photo with the same index;
        // cards beyond the photos taken show their number instead.
        for (int i = 0; i < model.totalShots(); ++i) {
            // Cards are 82 + 12 = 94 apart, so the third one starts 16 + 188 = 204 from the
            // strip's left edge.
            const QRectF card(strip.left() + stripPadX + i * (thumbWidth + stripGap), strip.top() + stripPadY, thumbWidth,
                              thumbHeight);
            const QPainterPath cardShape = StudioPaint::continuousRect(card, 12);
            if (i < model.session().photos().size()) {
                const QImage &photo = model.session().photos()[i];
                // The clip to the card's shape has to be undone before the outline and the tick,
                // which both reach outside it. A null photo leaves the inside of the card as bare
                // glass.
                p.save();
                p.setClipPath(cardShape);
                if (!photo.isNull())
                    p.drawImage(card, photo, FittedFrame::fillSource(QSizeF(photo.size()), card.size()));
                p.restore();
                p.setPen(QPen(model.accent(), 2.5));
                p.setBrush(Qt::NoBrush);
                p.drawPath(cardShape);
                // A 20 unit square over the card's top right corner: it starts 6 inside the right
                // edge and 10 above the top. The white disc behind the symbol is inset by 2 so
                // that it does not show around it.
                const QRectF tick(card.right() - 10 + 4, card.top() - 6 - 4, 16 + 4, 16 + 4);
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::white);
                p.drawEllipse(tick.adjusted(2, 2, -2, -2));
                StudioSymbols::paint(p, tick, u"checkmark.circle.fill", Theme::green(), StudioSymbols::pixelSizeForText(16));
            } else {
                const bool next = i == model.captureRun().shot();
                p.fillPath(cardShape, next ? Theme::withOpacity(model.accent(), 0.3) : QColor(0, 0, 0, int(0.35 * 255)));
                StudioPaint::strokeInside(p, card, 12, QColor(255, 255, 255, int(0.55 * 255)), 1.5);
                RezarPaint::text(p, card, QString::number(i + 1), StudioFont::system(17, QFont::Bold),
                                 next ? QColor(Qt::white) : QColor(255, 255, 255, int(0.7 * 255)));
            }
        }
    }
}

// ---- Screen

RezarCaptureScreen::RezarCaptureScreen(RezarViewModel &model, const RezarView::Parts &parts, QWidget *parent)
    : QWidget(parent), m_model(model), m_parts(parts)
{
    // Siblings created later lie on top, so this order puts the countdown over the viewfinder, the
    // HUD over both and the buttons above the HUD.
    m_viewfinder = new RezarViewfinder(m_model, m_parts, 24, 2, this);
    m_countdown = new RezarCountdownOverlay(m_model, this);
    m_hud = new Hud(*this);
    m_stop = RezarPaint::button(
        this,
        RezarPaint::cachedFace([](QPainter &p, const QRectF &r) {
            // The symbol, text, font and spacing here are measured again in layoutItems() to set
            // the button's width.
            RezarPaint::darkGlass(p, StudioPaint::capsule(r.adjusted(0.5, 0.5, -0.5, -0.5)));
            RezarPaint::symbolRow(p, r, QStringLiteral("chevron.left"), 14, QStringLiteral("Dừng"),
                                  StudioFont::system(14, QFont::DemiBold), Qt::white, 6);
        }),
        [this] { m_model.cancelCapture(); }, QStringLiteral("Dừng"));
    m_fullscreen = RezarPaint::roundButton(this, 38, QStringLiteral("arrow.up.left.and.arrow.down.right"), 14,
                                           RezarPaint::Chrome::glass, [] { RezarView::toggleFullScreen(); },
                                           QStringLiteral("Bật hoặc tắt toàn màn hình"));
    m_lock = RezarPaint::roundButton(this, 46, QStringLiteral("lock.shield"), 18, RezarPaint::Chrome::glass,
                                     [this] { m_model.operatorExit().open(); }, QStringLiteral("Mở quản trị booth"), 1.5);
    m_retakeAll = RezarPaint::button(
        this,
        RezarPaint::cachedFace([](QPainter &p, const QRectF &r) {
            p.fillPath(StudioPaint::continuousRect(r, 12), QColor(255, 255, 255, int(0.92 * 255)));
            RezarPaint::symbolRow(p, r, QStringLiteral("arrow.counterclockwise"), 14, QStringLiteral("Chụp lại"),
                                  StudioFont::system(14, QFont::Bold), Theme::ink(), 6);
        }),
        [this] { m_model.beginCapture(); }, QStringLiteral("Chụp lại"));
    m_stopRecording = new StyledButton(TouchPrimaryStyle{QColor(0xE5, 0x39, 0x35), 62},
                                       ButtonLabel{QStringLiteral("DỪNG QUAY & LƯU VIDEO"), QStringLiteral("stop.fill"), 12},
                                       this);
    connect(m_stopRecording, &QAbstractButton::clicked, this, [this] {
        // The camera is looked up at the press, not when connecting, because the model may have
        // none.
        if (RezarCamera *camera = m_model.camera())
            camera->stopRecording();
    });
    for (auto signal : {&RezarGuestSession::modeChanged, &RezarGuestSession::photosChanged, &RezarGuestSession::frameChanged})
        connect(&m_model.session(), signal, this, &RezarCaptureScreen::refresh);
    connect(&m_model.status(), &RezarGuestStatus::workingChanged, this, &RezarCaptureScreen::refresh);
    // The windowed state moves the left start of the top row, so it needs a new layout too.
    connect(&m_model.activity(), &RezarGuestActivity::windowedChanged, this, &RezarCaptureScreen::refresh);
    for (auto signal : {&RezarCaptureRun::shotChanged, &RezarCaptureRun::retakingIndexChanged})
        connect(&m_model.captureRun(), signal, this, &RezarCaptureScreen::refresh);
    // Has to come after the last child is created, since refresh() and the layout use them without
    // null checks.
    refresh();
}

QWidget *RezarCaptureScreen::stopControl() const { return m_stop; }
QWidget *RezarCaptureScreen::retakeAllButton() const { return m_retakeAll; }
QWidget *RezarCaptureScreen::stopRecordingButton() const { return m_stopRecording; }
QAbstractButton *RezarCaptureScreen::lockButton() const { return m_lock; }

bool RezarCaptureScreen::recording() const { return m_model.camera() && m_model.camera()->recording(); }

// Brings controls, layout and painting in line with the model. Visibility comes first because
// layoutItems() gives space only to controls that are not hidden.
void RezarCaptureScreen::refresh()
{
    m_stop->setVisible(captureShowsStop(m_model));
    m_lock->setEnabled(!m_model.status().working());
    m_stopRecording->setVisible(recording());
    m_retakeAll->setVisible(!recording() && captureShowsShotHUD(m_model.session().mode()) && captureShowsRetakeAll(m_model));
    layoutItems();
    m_hud->update();
    update();
}

void RezarCaptureScreen::resizeEvent(QResizeEvent *) { layoutItems(); }

// Places the children and works out the HUD's rectangles. The top row is filled from both ends and
// the prompt gets what remains between them.
void RezarCaptureScreen::layoutItems()
{
    const qreal w = width(), h = height();
    // Clamped at zero so that a window smaller than the margins gives no negative size. The
    // countdown shares this rectangle, so its rounded dimming matches the viewfinder's outline.
    const QRect finder(16, 12, std::max(0, width() - 32), std::max(0, height() - 24));
    m_viewfinder->setGeometry(finder);
    m_countdown->setGeometry(finder);
    m_hud->setGeometry(rect());

    // Top HUD.
    const qreal top = 24, left = m_model.activity().windowed() ? 96 : 32, right = w - 32;
    // x moves right past the stop button and badge, while r below moves left past the full screen
    // button and dots.
    qreal x = left;
    // isHidden() tells whether the control itself was hidden. isVisible() would also be false
    // before the window is first shown, and the first layout would leave the button out.
    if (!m_stop->isHidden()) {
        const qreal sw = RezarPaint::rowWidth(QStringLiteral("chevron.left"), 14, QStringLiteral("Dừng"),
                                              StudioFont::system(14, QFont::DemiBold), 6)
                         + 32;
        m_stop->setGeometry(QRectF(x, top, sw, 40).toRect());
        x += sw + 10;
    }
    const QString word = recording() ? QStringLiteral("ĐANG GHI HÌNH") : captureBadgeWord(m_model.session().mode()).toUpper();
    const qreal bw = 18 + 10 + 8 + RezarPaint::textWidth(word, StudioFont::tracked(14, QFont::Bold, 1.2)) + 18;
    m_hud->badge = QRectF(x, top, bw, 40);
    x += bw;

    // In a 1280 wide window r goes from 1248 to 1210, then to 1200 after the gap, and four dots of
    // 96 in all bring it to 1104.
    qreal r = right - 38;
    m_fullscreen->move(int(r), int(top + 1));
    r -= 10;
    // Cleared first, so that a change to a mode without shots removes the dots.
    m_hud->dots = QRectF();
    if (captureShowsShotHUD(m_model.session().mode())) {
        const int total = m_model.totalShots();
        const qreal dw = 24 + 12 + std::max(0, total - 1) * 16.0 + 12;
        m_hud->dots = QRectF(r - dw, top + 6, dw, 28);
        r = m_hud->dots.left();
    }
    const QString second = captureSecondLine(m_model);
    const qreal promptHeight = second.isEmpty() ? 48 : 72;
    const qreal natural = std::max(RezarPaint::textWidth(currentPosePrompt(m_model), StudioFont::serif(24, QFont::Bold)),
                                   RezarPaint::textWidth(second, StudioFont::system(14, QFont::DemiBold)))
                          + 56;
    // Keeps 8 free on either side and never goes below zero when the row is full.
    const qreal room = std::max(0.0, r - 8 - (x + 8));
    const qreal pw = std::min(natural, room);
    // Centred in the free room, not in the window. A one-line prompt shares its middle, y = 44,
    // with the badge and dots; a second line makes it grow downwards.
    m_hud->prompt = QRectF(x + 8 + (room - pw) / 2, top - 4, pw, promptHeight);

    // Bottom HUD.
    const qreal bottom = h - 24;
    m_lock->move(32, int(bottom - 46));
    m_hud->strip = QRectF();
    // The stop-recording button takes the strip's place at the bottom, so the two are never laid
    // out together.
    if (!m_stopRecording->isHidden()) {
        const QSize sh(std::max(m_stopRecording->sizeHint().width(), 280 + 48), 62);
        m_stopRecording->setGeometry(int(w / 2 - sh.width() / 2), int(bottom - 62), sh.width(), 62);
    } else if (captureShowsShotHUD(m_model.session().mode())) {
        const int total = m_model.totalShots();
        qreal sw = stripPadX * 2 + total * thumbWidth + std::max(0, total - 1) * stripGap;
        const qreal retakeWidth = RezarPaint::rowWidth(QStringLiteral("arrow.counterclockwise"), 14, QStringLiteral("Chụp lại"),
                                                       StudioFont::system(14, QFont::Bold), 6)
                                  + 32;
        // The retake button sits inside the strip at its right end, so the strip widens by one gap
        // and the button's width and stays centred as a whole.
        if (!m_retakeAll->isHidden())
            sw += stripGap + retakeWidth;
        const qreal sh = stripPadY * 2 + 60;
        m_hud->strip = QRectF(w / 2 - sw / 2, bottom - sh, sw, sh);
        if (!m_retakeAll->isHidden())
            m_retakeAll->setGeometry(QRectF(m_hud->strip.right() - stripPadX - retakeWidth, m_hud->strip.top() + stripPadY,
                                            retakeWidth, 60)
                                         .toRect());
    }
    // New rectangles alone cause no repaint when the HUD's own geometry has not changed.
    m_hud->update();
}

void RezarCaptureScreen::paintEvent(QPaintEvent *)
{
    // The viewfinder's shadow, cached per size.
    const QRectF finder(m_viewfinder->geometry());
    if (finder.isEmpty())
        return;
    const QMargins reach = StudioPaint::shadowReach(20, QPointF(0, 8));
    // The shadow image has a pixel ratio of 1, so the viewfinder's size in widget units is enough
    // to tell whether it still fits.
    if (m_shadowFor != finder.size().toSize()) {
        m_shadow = QImage(finder.size().toSize() + QSize(reach.left() + reach.right(), reach.top() + reach.bottom()),
                          QImage::Format_ARGB32_Premultiplied);
        m_shadow.fill(Qt::transparent);
        QPainter sp(&m_shadow);
        sp.setRenderHint(QPainter::Antialiasing);
        // Leaves room for the blur to the left and above; the drawing below moves the image back
        // by the same amount.
        sp.translate(reach.left(), reach.top());
        StudioPaint::paintShadow(sp, StudioPaint::continuousRect(QRectF(QPointF(), finder.size()), 24),
                                 QColor(0, 0, 0, int(0.2 * 255)), 20, QPointF(0, 8));
        m_shadowFor = finder.size().toSize();
    }
    QPainter p(this);
    // Only the shadow's rim is drawn: the viewfinder covers the rest.
    const QRect rim = QRect(finder.toRect()).adjusted(24, 24, -24, -24);
    p.setClipRegion(QRegion(rect()).subtracted(QRegion(rim)));
    p.drawImage(QPointF(finder.left() - reach.left(), finder.top() - reach.top()), m_shadow);
    p.setRenderHint(QPainter::Antialiasing);
    // Dark backing for when no live picture fills the viewfinder. The clip still holds, so it
    // colours just the outer 24 units, including the corners.
    if (!m_viewfinder->live() || m_viewfinder->showsDemo())
        p.fillPath(StudioPaint::continuousRect(finder, 24), QColor(0x17, 0x21, 0x1C));
}
