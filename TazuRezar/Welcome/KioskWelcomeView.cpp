/*
 * Lays out and paints a welcome screen with two faces: a canvas stage over the whole view, or an
 * automatic page with logo, event name, title, mode picker, buttons and camera status. Changes of
 * event, camera state, album action or size go through rebuild(), which shows the widgets of the
 * current face, remakes the picker's chips when needed and runs one of the two layouts. The
 * automatic layout stores rectangles and fitted texts in m_place, and painting reads them back, so
 * it has to run before a paint. The buttons are child widgets that paint themselves on top of the
 * page.
 */
#include "Welcome/KioskWelcomeView.h"

#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Imaging/ImagingColor.h"
#include "Imaging/ImagingPictures.h"
#include "Welcome/WelcomeCanvasStage.h"
#include "Welcome/WelcomeText.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// A rectangle on whole points that keeps its size (toAlignedRect may grow it by one).
QRect snapped(const QRectF &r) { return QRect(QPoint(qRound(r.x()), qRound(r.y())), r.size().toSize()); }

QColor white(qreal opacity) { return Theme::withOpacity(Qt::white, opacity); }
QColor black(qreal opacity) { return Theme::withOpacity(Qt::black, opacity); }

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    // Half the shorter side makes the ends full half circles: a 340 × 72 button gets a radius of
    // 36.
    const qreal r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

// A soft shadow of `shape` (drawn into a mask by `draw`): the mask is drawn small and scaled
// up smoothly, which blurs it by about `radius`.
void paintSoftShadow(QPainter &painter, const QRectF &bounds, qreal radius, const QColor &color, QPointF offset,
                     const std::function<void(QPainter &)> &draw)
{
    // One mask pixel stands for `factor` points: radius 20 gives 10, radius 24 gives 12, and
    // larger radii stay at 12. The margin of two radii on each side leaves room for the blur to
    // fade out before the mask ends.
    const qreal factor = std::clamp(radius / 2.0, 1.0, 12.0);
    const QRectF area = bounds.adjusted(-radius * 2, -radius * 2, radius * 2, radius * 2);
    // At least one pixel each way, because a QImage without size is null and cannot be painted on.
    const QSize small(std::max(1, int(std::ceil(area.width() / factor))), std::max(1, int(std::ceil(area.height() / factor))));
    QImage mask(small, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the SourceIn fill below depends on their alpha.
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(1 / factor, 1 / factor);
        p.translate(-area.topLeft());
        draw(p);
        // SourceIn replaces the colour and multiplies the alpha by what is already there, so
        // `draw` can paint in opaque black and the shadow still comes out in `color`. The
        // transform is reset because this fill is measured in mask pixels, not in page points. The
        // block then ends the painter before the mask is read.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.resetTransform();
        p.fillRect(mask.rect(), color);
    }
    // Twice down and up again: a box blur of about the radius.
    const QImage blurred = mask.scaled(std::max(1, small.width() / 2), std::max(1, small.height() / 2), Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation)
                               .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The small picture is stretched back over the full area, moved by the offset. Without the
    // smooth transform hint its enlarged pixels would show as blocks.
    painter.drawImage(area.translated(offset), blurred);
    painter.restore();
}

// A round button showing one symbol.
class RoundIconButton : public QAbstractButton {
public:
    RoundIconButton(QString symbol, qreal diameter, QWidget *parent) : QAbstractButton(parent), m_symbol(std::move(symbol))
    {
        setFixedSize(int(diameter), int(diameter));
        setCursor(Qt::PointingHandCursor);
    }
    void setLook(QColor fill, QColor stroke, QColor icon, qreal iconPoints, QFont::Weight weight)
    {
        m_fill = fill;
        m_stroke = stroke;
        m_icon = icon;
        m_iconPoints = iconPoints;
        Q_UNUSED(weight);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A one-point outline is centred on its path, so the half-point inset keeps all of it
        // inside the widget. A stroke with zero alpha means no outline.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(m_fill);
        p.setPen(m_stroke.alpha() ? QPen(m_stroke, 1) : Qt::NoPen);
        p.drawEllipse(r);
        const qreal px = StudioSymbols::pixelSizeForText(m_iconPoints);
        StudioSymbols::paint(p, rect(), m_symbol, m_icon, px);
    }

private:
    QString m_symbol;
    QColor m_fill = Qt::transparent, m_stroke = Qt::transparent, m_icon = Qt::white;
    qreal m_iconPoints = 16;
};

// A mode chip of the automatic face's picker.
class ModeChipButton : public QAbstractButton {
public:
    ModeChipButton(CaptureMode mode, QWidget *parent) : QAbstractButton(parent), m_mode(mode)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("kiosk.mode.") + mode.rawValue());
        setAccessibleName(KioskWelcomeView::modeTexts(mode).pickerLabel);
    }
    CaptureMode mode() const { return m_mode; }

protected:
    void nextCheckState() override {}   // the binding decides what is selected
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = capsule(r);
        p.fillPath(shape, selected ? white(0.96) : white(0.06));
        if (!selected) p.strokePath(shape, QPen(white(0.18), 1));
        const QColor ink = selected ? colorFromHex(u"1A251F") : white(0.8);
        const auto texts = KioskWelcomeView::modeTexts(m_mode);
        const qreal symbolPx = StudioSymbols::pixelSizeForText(17);
        const QFont font = welcomeFont(14, true);
        const qreal spacing = 9;
        // The label gets the chip's width less 24 for the two sides, the symbol and the gap, and
        // never less than 1, so a very narrow chip does not produce a negative box.
        const FittedText label = fitText(texts.pickerLabel, font, QSizeF(std::max<qreal>(1, r.width() - 24 - symbolPx - spacing), r.height()),
                                         TextFit{1, 0.8});
        // Symbol, gap and label are centred as one group, which needs the width of the fitted
        // label and not that of its box.
        const qreal total = symbolPx + spacing + label.width();
        qreal x = r.center().x() - total / 2;
        StudioSymbols::paint(p, QRectF(x, r.center().y() - symbolPx / 2, symbolPx, symbolPx), texts.symbol, ink, symbolPx);
        x += symbolPx + spacing;
        drawFittedText(p, label, QRectF(x, r.top(), label.width(), r.height()), Qt::AlignLeft, ink);
    }

private:
    CaptureMode m_mode;
};

}   // namespace

// ---- press style ----

WelcomePressButton::WelcomePressButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(160);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        update();
    });
    // Each run starts from the current progress, so a finger lifted early causes no jump: released
    // at 0.4, the face goes from 0.4 back to 0, again in 160 ms.
    auto animateTo = [this](qreal target) {
        m_animation->stop();
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(target);
        m_animation->start();
    };
    // Both connections hold their own copy of animateTo, since the local one is gone once the
    // constructor returns.
    connect(this, &QAbstractButton::pressed, this, [animateTo] { animateTo(1); });
    connect(this, &QAbstractButton::released, this, [animateTo] { animateTo(0); });
}

void WelcomePressButton::setFace(Painter face)
{
    m_face = std::move(face);
    update();
}

// Progress runs from 0 (at rest) to 1 (held down), so a held button is drawn at opacity 0.86.
qreal WelcomePressButton::pressedOpacity() const { return 1 - 0.14 * m_progress; }

// A held button shrinks to 0.98 of its size; with reduced motion the size stays and only the
// opacity shows the press.
qreal WelcomePressButton::pressedScale() const { return StudioMotion::reduceMotion() ? 1 : 1 - 0.02 * m_progress; }

void WelcomePressButton::paintEvent(QPaintEvent *)
{
    if (!m_face) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(pressedOpacity());
    const QPointF centre = QRectF(rect()).center();
    // Moving the centre to the origin and back makes the face shrink towards its middle; scaling
    // alone would pull it towards the top left corner. The face itself still gets the full
    // rectangle and need not know about the press.
    p.translate(centre);
    p.scale(pressedScale(), pressedScale());
    p.translate(-centre);
    m_face(p, QRectF(rect()));
}

// ---- tables ----

KioskWelcomeView::ModeTexts KioskWelcomeView::modeTexts(CaptureMode mode)
{
    // Shared by the photo, GIF and boomerang modes; video and guestbook have a line of their own.
    // The entries below are filled by position: start title, symbol, picker label, mode line.
    const QString pose = QStringLiteral("Tạo dáng, cười tươi và lưu lại khoảnh khắc.");
    switch (mode.value()) {
    case CaptureMode::photo: return {QStringLiteral("Bắt đầu chụp"), QStringLiteral("camera.fill"), QStringLiteral("Chụp & in"), pose};
    case CaptureMode::gif:
        return {QStringLiteral("Tạo ảnh GIF"), QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("GIF"), pose};
    case CaptureMode::boomerang:
        return {QStringLiteral("Tạo Boomerang"), QStringLiteral("infinity"), QStringLiteral("Boomerang"), pose};
    case CaptureMode::video:
        return {QStringLiteral("Bắt đầu quay"), QStringLiteral("video.fill"), QStringLiteral("Video"),
                QStringLiteral("Ghi lại chuyển động và cảm xúc của bạn.")};
    case CaptureMode::guestbook:
        return {QStringLiteral("Gửi lời chúc"), QStringLiteral("mic.fill"), QStringLiteral("Lời chúc"),
                QStringLiteral("Một lời nhắn dành riêng cho chủ nhân bữa tiệc.")};
    }
    // Reached for a value that matches no case: all texts are then empty.
    return {};
}

QString KioskWelcomeView::cameraStateText(CameraState state)
{
    switch (state) {
    case CameraState::ready: return QStringLiteral("Sẵn sàng đón bạn");
    case CameraState::unavailable: return QStringLiteral("Máy ảnh chưa kết nối · Nhờ nhân viên hỗ trợ");
    case CameraState::demo: return QStringLiteral("Chế độ mô phỏng");
    }
    return {};
}

QColor KioskWelcomeView::cameraStateDot(CameraState state)
{
    switch (state) {
    case CameraState::ready: return colorFromHex(u"A4D9B1");
    case CameraState::unavailable: return colorFromHex(u"F4C58A");
    case CameraState::demo: return colorFromHex(u"BAD3F0");
    }
    return Qt::white;
}

QColor KioskWelcomeView::buttonInk(const QString &accent)
{
    // The hex parser always gives an opaque sRGB colour, so the conversion cannot fail.
    return WelcomeCanvasRenderer::inkOn(accent);
}

KioskWelcomeView::Metrics KioskWelcomeView::metrics(QSizeF window, const RezarEvent &event)
{
    Metrics m;
    // Compact depends on the height alone, so a wide but low window also gets the smaller sizes.
    m.compact = window.height() < 800;
    // A window 1280 wide gets 57.6. The lower limit of 28 holds below about 622, the upper limit
    // of 72 from 1600 on.
    m.horizontalMargin = std::clamp(window.width() * 0.045, 28.0, 72.0);
    m.verticalMargin = m.compact ? 24 : 36;
    // In the tall form a width of 1280 gives 79.36, and the size stops growing at 88, from a width
    // of about 1420. The compact form ignores the width.
    m.titleSize = m.compact ? 58 : std::min(window.width() * 0.062, 88.0);
    m.startButton = m.compact ? QSizeF(340, 72) : QSizeF(380, 80);
    m.albumHeight = m.compact ? 48 : 52;
    m.pickerHeight = m.compact ? 50 : 56;
    // A choice needs at least two enabled modes. Zero columns also tells the rest of the view that
    // there is no picker; otherwise there is one column for each mode, up to 5.
    const bool picker = event.settings.showModeSelector && event.settings.enabledModes.size() >= 2;
    m.pickerColumns = picker ? int(std::min<qsizetype>(event.settings.enabledModes.size(), 5)) : 0;
    return m;
}

// ---- view ----

struct KioskWelcomeView::Placement {
    // Kept with the rectangles because the start button's face reads `compact` from here to choose
    // its font size.
    Metrics m;
    // Stays empty when there is no logo picture, and painting then skips the logo.
    QRectF logo;
    // Spans the whole introduction width; painting centres the name and its two rules inside it.
    QRectF nameRow;
    FittedText name;
    QRectF title;
    FittedText titleText;
    // Stays empty without a subtitle, and painting then leaves it out.
    QRectF subtitle;
    FittedText subtitleText;
    QRectF modeLine;
    QRectF status;
};

KioskWelcomeView::KioskWelcomeView(RezarEvent event, Binding<CaptureMode> mode, CameraState cameraState,
                                   std::function<void()> onStart, std::function<void()> onAdministration,
                                   std::function<void()> onFullscreen, std::optional<std::function<void()>> onAlbum,
                                   QWidget *parent)
    : QWidget(parent), m_event(std::move(event)), m_mode(std::move(mode)), m_cameraState(cameraState),
      m_onStart(std::move(onStart)), m_onAdministration(std::move(onAdministration)),
      m_onFullscreen(std::move(onFullscreen)), m_onAlbum(std::move(onAlbum)), m_place(std::make_unique<Placement>())
{
    // Qt does not clear the background before a paint, so each face has to cover the whole view:
    // the stage does it on the canvas, the backdrop gradient on the automatic page.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Calling an empty std::function throws, so a click without an action set is ignored here.
    auto call = [](const std::function<void()> &fn) {
        if (fn) fn();
    };

    m_stage = new WelcomeCanvasStage(this);
    m_badge = new QLabel(this);
    m_badge->setTextFormat(Qt::PlainText);
    // Clicks on the badge reach the stage beneath it.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->setFont(StudioFont::system(12));
    m_badge->setStyleSheet(QStringLiteral("color: rgba(255,255,255,191); background: transparent;"));

    m_fullscreen = new RoundIconButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), 46, this);
    m_fullscreen->setAccessibleName(QStringLiteral("Bật hoặc tắt toàn màn hình"));
    connect(m_fullscreen, &QAbstractButton::clicked, this, [this, call] { call(m_onFullscreen); });
    m_administration = new RoundIconButton(QStringLiteral("lock.shield"), 44, this);
    m_administration->setAccessibleName(QStringLiteral("Cài đặt quản trị"));
    connect(m_administration, &QAbstractButton::clicked, this, [this, call] { call(m_onAdministration); });

    m_start = new WelcomePressButton(this);
    m_start->setObjectName(QStringLiteral("kiosk.start"));
    connect(m_start, &QAbstractButton::clicked, this, [this, call] { call(m_onStart); });
    m_album = new WelcomePressButton(this);
    m_album->setObjectName(QStringLiteral("kiosk.album"));
    m_album->setAccessibleName(QStringLiteral("Xem album sự kiện"));
    connect(m_album, &QAbstractButton::clicked, this, [this] {
        // Two levels are tested: the optional decides whether the button is shown at all, and the
        // function inside it may still be empty.
        if (m_onAlbum && *m_onAlbum) (*m_onAlbum)();
    });

    // The face reads the mode, accent and placement each time it paints, so it is set once and a
    // repaint is enough to follow a change. m_place exists from the initialiser list on, even
    // before the first layout.
    m_start->setFace([this](QPainter &p, const QRectF &r) {
        const QColor ink = buttonInk();
        const auto texts = modeTexts(m_mode.get());
        p.fillPath(capsule(r), colorFromHex(m_event.settings.accent));
        const QRectF inner = r.adjusted(28, 0, -28, 0);
        const qreal symbolPx = StudioSymbols::pixelSizeForText(22);
        StudioSymbols::paint(p, QRectF(inner.left(), r.center().y() - symbolPx / 2, symbolPx, symbolPx), texts.symbol, ink, symbolPx);
        const QRectF circle(inner.right() - 38, r.center().y() - 19, 38, 38);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(ink, 0.12));
        p.drawEllipse(circle);
        StudioSymbols::paint(p, circle, QStringLiteral("arrow.right"), ink, StudioSymbols::pixelSizeForText(19));
        const qreal textLeft = inner.left() + symbolPx + 18;
        // The text takes what lies between symbol and circle. On a button 380 wide the inner box
        // runs from 28 to 352, the circle from 314 to 352, and the text ends at 302.
        const QRectF textBox(textLeft, r.top(), std::max<qreal>(1, circle.left() - 12 - textLeft), r.height());
        const FittedText title = fitText(texts.startTitle, welcomeFont(m_place->m.compact ? 21 : 23, true), textBox.size(), TextFit{1, 0.5});
        drawFittedText(p, title, textBox, Qt::AlignLeft, ink);
    });
    m_album->setFace([this](QPainter &p, const QRectF &r) {
        const QPainterPath shape = capsule(r.adjusted(0.5, 0.5, -0.5, -0.5));
        p.fillPath(shape, white(0.08));
        p.strokePath(shape, QPen(white(0.2), 1));
        const QColor ink = white(0.85);
        const qreal symbolPx = StudioSymbols::pixelSizeForText(16);
        const FittedText text = fitText(QStringLiteral("Xem album sự kiện"), welcomeFont(15, true),
                                        QSizeF(std::max<qreal>(1, r.width() - 48 - symbolPx - 10), r.height()), TextFit{1, 0.5});
        // The symbol size, the gap of 10 and the 48 for the sides are counted again in
        // layoutAutomatic() to find this button's width, so they have to change together.
        const qreal total = symbolPx + 10 + text.width();
        const qreal x = r.center().x() - total / 2;
        StudioSymbols::paint(p, QRectF(x, r.center().y() - symbolPx / 2, symbolPx, symbolPx), QStringLiteral("photo.stack"), ink, symbolPx);
        drawFittedText(p, text, QRectF(x + symbolPx + 10, r.top(), text.width(), r.height()), Qt::AlignLeft, ink);
    });
    // Comes last because it touches every child widget made above.
    rebuild();
}

KioskWelcomeView::~KioskWelcomeView() = default;

void KioskWelcomeView::setEvent(const RezarEvent &event)
{
    m_event = event;
    rebuild();
}

void KioskWelcomeView::setCameraState(CameraState state)
{
    m_cameraState = state;
    rebuild();
}

void KioskWelcomeView::setOnAlbum(std::optional<std::function<void()>> onAlbum)
{
    m_onAlbum = std::move(onAlbum);
    rebuild();
}

void KioskWelcomeView::refresh() { rebuild(); }

QRectF KioskWelcomeView::startButtonRect() const { return QRectF(m_start->geometry()); }

void KioskWelcomeView::rebuild()
{
    const bool canvas = showsCanvas();
    m_stage->setVisible(canvas);
    m_badge->setVisible(canvas);
    m_start->setVisible(!canvas);
    m_album->setVisible(!canvas && m_onAlbum.has_value());
    m_start->setAccessibleName(modeTexts(m_mode.get()).startTitle);

    // The picker's chips follow the enabled modes; they are made again only when those change
    // (a chip may be the sender of the click that led here, so old ones go with deleteLater).
    const Metrics m = metrics(size(), m_event);
    // On the canvas the wanted list is empty, so switching to it removes the chips through the
    // same path. A changed order of the modes also counts as a change.
    const QList<CaptureMode> wanted = (!canvas && m.pickerColumns > 0) ? m_event.settings.enabledModes : QList<CaptureMode>();
    if (wanted != m_chipModes) {
        for (QAbstractButton *old : std::as_const(m_modeButtons)) {
            // Deletion waits for the event loop, so an old chip would stay visible over the new
            // ones if it were not hidden now.
            old->hide();
            old->deleteLater();
        }
        m_modeButtons.clear();
        m_chipModes = wanted;
        for (CaptureMode mode : wanted) {
            auto *chip = new ModeChipButton(mode, this);
            connect(chip, &QAbstractButton::clicked, this, [this, mode] {
                // The binding is set first, because refresh() reads it back to decide which chip
                // is checked and what the start button is called.
                m_mode.set(mode);
                refresh();
            });
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            chip->show();
            m_modeButtons << chip;
        }
    }
    // A click does not check a chip by itself, so this loop brings the chips in line with the
    // binding on each rebuild. If the current mode has no chip, none is checked.
    for (QAbstractButton *chip : std::as_const(m_modeButtons))
        chip->setChecked(static_cast<ModeChipButton *>(chip)->mode() == m_mode.get());

    if (canvas) {
        m_stage->setEvent(m_event);
        // The dereference relies on showsCanvas() being true only when the event has a canvas
        // layout.
        m_stage->setLayout(*m_event.settings.welcomeCanvas);
        m_stage->setMode(m_mode);
        m_stage->setOnStart(m_onStart);
        // The stage takes a plain function, so a missing album action is passed on as an empty
        // one.
        m_stage->setOnAlbum(m_onAlbum ? *m_onAlbum : std::function<void()>());
        m_badge->setText(cameraStateText(m_cameraState));
        static_cast<RoundIconButton *>(m_fullscreen)->setLook(black(0.3), Qt::transparent, Qt::white, 16, QFont::Medium);
        static_cast<RoundIconButton *>(m_administration)->setLook(black(0.3), Qt::transparent, Qt::white, 16, QFont::Normal);
        m_fullscreen->setFixedSize(46, 46);
        m_administration->setFixedSize(44, 44);
        layoutCanvas();
    } else {
        static_cast<RoundIconButton *>(m_fullscreen)->setLook(white(0.09), white(0.16), Qt::white, 16, QFont::Medium);
        static_cast<RoundIconButton *>(m_administration)->setLook(white(0.06), Qt::transparent, white(0.5), 16, QFont::Normal);
        // A large logo is decoded in the background; laid out again when it is in.
        Imaging::PicturesLater later(this, [this] { rebuild(); });
        layoutAutomatic();
    }
    // Chips made above enter the stacking order on top, and the stage covers the whole view, so
    // the two corner buttons are lifted to stay visible and clickable.
    m_fullscreen->raise();
    m_administration->raise();
    // Repainting the view also redraws the child widgets over it, which is how the start button
    // shows a new mode or accent.
    update();
}

// Height decides the compact form and width the margins, so a resize needs the full pass. The
// chips survive it, since their modes have not changed.
void KioskWelcomeView::resizeEvent(QResizeEvent *) { rebuild(); }

void KioskWelcomeView::layoutCanvas()
{
    m_stage->setGeometry(rect());
    m_stage->lower();
    m_fullscreen->move(width() - 24 - m_fullscreen->width(), 24);
    m_administration->move(24, height() - 24 - m_administration->height());
    // The badge has to take the size of its new text before its position is worked out from the
    // right and bottom edges.
    m_badge->adjustSize();
    m_badge->move(width() - 24 - m_badge->width(), height() - 24 - m_badge->height());
    m_badge->raise();
}

void KioskWelcomeView::layoutAutomatic()
{
    Placement &pl = *m_place;
    const QSizeF window = size();
    const Metrics m = metrics(window, m_event);
    // Cleared first, so that a logo or subtitle removed since the last layout leaves no rectangle
    // behind.
    pl = Placement{};
    pl.m = m;
    const qreal left = m.horizontalMargin, right = window.width() - m.horizontalMargin;
    const qreal contentWidth = std::max<qreal>(0, right - left);

    // Header
    const qreal headerTop = m.verticalMargin;
    const QImage logo = KioskArtwork::image(m_event.settings.logoPath);
    if (!logo.isNull()) {
        // Fits the logo into 190 × 64 with its proportions kept, enlarging small ones too. A 400 ×
        // 100 picture becomes 190 × 47.5 and is moved down 8.25 to sit in the middle of the
        // 64-high header row.
        const QSizeF s = QSizeF(logo.size()).scaled(QSizeF(190, 64), Qt::KeepAspectRatio);
        pl.logo = QRectF(left, headerTop + (64 - s.height()) / 2, s.width(), s.height());
    }
    // The offset of 9 centres the 46-high button in the same 64-high row.
    m_fullscreen->move(int(right - 46), int(headerTop + 9));

    // Introduction, measured first so the two spacers can share what is left.
    const qreal introWidth = std::min<qreal>(960, contentWidth);
    const qreal introLeft = left + (contentWidth - introWidth) / 2;
    const qreal stackSpacing = m.compact ? 20 : 28;
    const qreal titleSpacing = m.compact ? 18 : 24;

    QFont nameFont = welcomeFont(m.compact ? 16 : 19, true, QFont::Medium);
    // The two rules of 30 and their gaps of 14 take 88 off the width. The height of 1e6 leaves the
    // box open downwards, so the fitted text itself tells how much room it needs.
    pl.name = fitText(m_event.name, nameFont, QSizeF(std::max<qreal>(1, introWidth - 2 * (30 + 14)), 1e6), TextFit{2, 0.75, true});
    QFont titleFont = welcomeFont(m.titleSize, true);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -2.5);
    pl.titleText = fitText(m_event.settings.welcome, titleFont, QSizeF(introWidth, 1e6), TextFit{3, 0.6, true, -2});
    // A subtitle of nothing but spaces counts as none and takes no gap either.
    const bool hasSubtitle = !m_event.settings.subtitle.trimmed().isEmpty();
    if (hasSubtitle)
        pl.subtitleText = fitText(m_event.settings.subtitle, welcomeFont(m.compact ? 16 : 19, false), QSizeF(introWidth, 1e6),
                                  TextFit{2, 1, true});

    // This sum has to mirror the steps of `y` further down, gap for gap. A part added in only one
    // of the two places would shift the introduction off centre.
    qreal introHeight = pl.name.height() + titleSpacing + pl.titleText.height();
    if (hasSubtitle) introHeight += titleSpacing + pl.subtitleText.height();
    const int columns = m.pickerColumns;
    // Rounds up: 7 chips in 5 columns give (7 + 4) / 5 = 2 rows, and two rows of 56 with a gap of
    // 8 make 120. Testing the columns first avoids a division by zero without a picker.
    const int rows = columns > 0 ? int((m_modeButtons.size() + columns - 1) / columns) : 0;
    const qreal pickerHeight = rows > 0 ? rows * m.pickerHeight + (rows - 1) * 8 : 0;
    if (rows > 0) introHeight += stackSpacing + pickerHeight;
    const qreal modeLineHeight = 18;
    // In the tall form this is 80 + 15 + 18 = 113, and with the album button 113 + 17 + 52 = 182.
    qreal actionHeight = m.startButton.height() + 15 + modeLineHeight;
    if (m_onAlbum) actionHeight += 15 + 2 + m.albumHeight;
    introHeight += stackSpacing + actionHeight;

    const qreal footerHeight = 44;
    const qreal minSpacer = m.compact ? 20 : 36;
    const qreal free = window.height() - 2 * m.verticalMargin - 64 - footerHeight - introHeight;
    // The space left over is split evenly above and below the introduction. In a window 1000 high
    // with an introduction of 600, 1000 - 72 - 64 - 44 - 600 leaves 220, so the spacer is 110 and
    // the name starts at 36 + 64 + 110 = 210. When little or nothing is left, the minimum still
    // keeps the name away from the header.
    const qreal spacer = std::max(minSpacer, free / 2);
    qreal y = headerTop + 64 + spacer;

    pl.nameRow = QRectF(introLeft, y, introWidth, pl.name.height());
    y += pl.name.height() + titleSpacing;
    pl.title = QRectF(introLeft, y, introWidth, pl.titleText.height());
    y += pl.titleText.height();
    if (hasSubtitle) {
        y += titleSpacing;
        pl.subtitle = QRectF(introLeft, y, introWidth, pl.subtitleText.height());
        y += pl.subtitleText.height();
    }
    if (rows > 0) {
        y += stackSpacing;
        const qreal gridWidth = std::min<qreal>(820, introWidth);
        // With 5 columns in the full 820 a chip is (820 - 32) / 5 = 157.6 wide, and in an
        // introduction of 960 the grid starts 70 from its left edge.
        const qreal colWidth = (gridWidth - (columns - 1) * 8) / columns;
        const qreal gridLeft = introLeft + (introWidth - gridWidth) / 2;
        for (int i = 0; i < m_modeButtons.size(); ++i) {
            const int row = i / columns, col = i % columns;
            // A short last row stays centred.
            const int inRow = std::min<int>(columns, int(m_modeButtons.size()) - row * columns);
            // With 7 chips in those columns the second row holds 2, which take 323.2 together, so
            // the row starts (820 - 323.2) / 2 = 248.4 into the grid.
            const qreal rowLeft = gridLeft + (gridWidth - (inRow * colWidth + (inRow - 1) * 8)) / 2;
            // Rounding position and size separately gives all chips the same whole width, 158 in
            // this example, wherever their columns fall.
            m_modeButtons[i]->setGeometry(
                snapped(QRectF(rowLeft + col * (colWidth + 8), y + row * (m.pickerHeight + 8), colWidth, m.pickerHeight)));
        }
        y += pickerHeight;
    }
    y += stackSpacing;
    const qreal centreX = introLeft + introWidth / 2;
    m_start->setGeometry(snapped(QRectF(centreX - m.startButton.width() / 2, y, m.startButton.width(), m.startButton.height())));
    y += m.startButton.height() + 15;
    pl.modeLine = QRectF(introLeft, y, introWidth, modeLineHeight);
    y += modeLineHeight;
    if (m_onAlbum) {
        y += 15 + 2;
        // Measured from the same text, font, symbol and gaps that the button's face uses, so the
        // label fits without shrinking. Rounding up keeps the last fraction of a point.
        const qreal albumWidth = QFontMetricsF(welcomeFont(15, true)).horizontalAdvance(QStringLiteral("Xem album sự kiện")) +
                                 StudioSymbols::pixelSizeForText(16) + 10 + 48;
        m_album->setGeometry(snapped(QRectF(centreX - albumWidth / 2, y, std::ceil(albumWidth), m.albumHeight)));
    }

    // Footer
    const qreal footerTop = window.height() - m.verticalMargin - footerHeight;
    // The footer is as high as this button, 44, so the button fills the row that the status text
    // is centred in.
    m_administration->move(int(left), int(footerTop));
    pl.status = QRectF(left, footerTop, contentWidth, footerHeight);
}

void KioskWelcomeView::paintEvent(QPaintEvent *)
{
    if (showsCanvas()) return;   // the stage covers the whole view
    // Large artwork is decoded in the background; drawn again when it is in.
    Imaging::PicturesLater later(this, [this] { update(); });
    QPainter painter(this);
    paintAutomatic(painter);
}

void KioskWelcomeView::paintAutomatic(QPainter &p)
{
    const Placement &pl = *m_place;
    const QRectF all = rect();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Backdrop
    QLinearGradient base(all.topLeft(), all.bottomRight());
    base.setColorAt(0, colorFromHex(u"35251F"));
    base.setColorAt(1, colorFromHex(u"19120F"));
    p.fillRect(all, base);
    const QImage background = KioskArtwork::image(m_event.settings.backgroundPath);
    if (!background.isNull()) {
        // Covers the view and lets the excess hang over evenly: a square picture in a 1280 × 800
        // view becomes 1280 × 1280, with 240 cut off at the top and at the bottom.
        const QSizeF s = QSizeF(background.size()).scaled(all.size(), Qt::KeepAspectRatioByExpanding);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(all.center() - QPointF(s.width() / 2, s.height() / 2), s), background);
        p.restore();
        // This extra darkening goes over a picture only; the plain gradient gets just the veil.
        p.fillRect(all, black(0.54));
    }
    QLinearGradient veil(all.topLeft(), all.bottomLeft());
    // The veil is thinnest about a third of the way down, at 0.26, and densest at the bottom edge,
    // at 0.76, behind the footer.
    veil.setColorAt(0, black(0.34));
    veil.setColorAt(0.35, Theme::withOpacity(colorFromHex(u"211713"), 0.26));
    veil.setColorAt(0.72, Theme::withOpacity(colorFromHex(u"211713"), 0.55));
    veil.setColorAt(1, black(0.76));
    p.fillRect(all, veil);

    // Header logo
    if (!pl.logo.isEmpty()) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is fetched again rather than kept in the placement; only its rectangle comes
        // from the layout.
        p.drawImage(pl.logo, KioskArtwork::image(m_event.settings.logoPath));
        p.restore();
    }

    // Event name between two rules
    const qreal nameWidth = pl.name.width();
    // The row is the fitted name plus 88 for rules and gaps, so the rules move with the text: a
    // name 200 wide makes a row of 288, with the text starting 44 in.
    const qreal rowWidth = nameWidth + 2 * (30 + 14);
    const qreal rowLeft = pl.nameRow.center().x() - rowWidth / 2;
    const qreal ruleY = pl.nameRow.center().y();
    p.fillRect(QRectF(rowLeft, ruleY - 0.5, 30, 1), white(0.4));
    p.fillRect(QRectF(rowLeft + rowWidth - 30, ruleY - 0.5, 30, 1), white(0.4));
    drawFittedText(p, pl.name, QRectF(rowLeft + 44, pl.nameRow.top(), nameWidth, pl.nameRow.height()), Qt::AlignHCenter, white(0.85));

    // Welcome text with its shadow
    paintSoftShadow(p, pl.title, 20, black(0.15), QPointF(0, 4),
                    [&](QPainter &mask) { drawFittedText(mask, pl.titleText, pl.title, Qt::AlignHCenter, Qt::black); });
    // Drawn after the shadow, from the same fitted text in the same box, so the shadow has exactly
    // its line breaks and lies 4 points lower.
    drawFittedText(p, pl.titleText, pl.title, Qt::AlignHCenter, Qt::white);
    if (!pl.subtitle.isEmpty()) drawFittedText(p, pl.subtitleText, pl.subtitle, Qt::AlignHCenter, white(0.72));

    // Start button shadow (the button paints itself)
    const QRectF start = startButtonRect();
    // Uses the button's real geometry, already rounded to whole points, so the shadow lines up
    // with it. The mask painter is set up in page coordinates, which is why the same rectangle
    // serves inside the callback.
    paintSoftShadow(p, start, 24, black(0.18), QPointF(0, 12), [&](QPainter &mask) { mask.fillPath(capsule(start), Qt::black); });

    // Mode line
    const FittedText line = fitText(modeTexts(m_mode.get()).line, welcomeFont(13, false), pl.modeLine.size(), TextFit{1, 0.8});
    drawFittedText(p, line, pl.modeLine, Qt::AlignHCenter, white(0.5));

    // Footer status: dot and text at the right
    const FittedText status = fitText(cameraStateText(m_cameraState), welcomeFont(12, true, QFont::Medium),
                                      QSizeF(std::max<qreal>(1, pl.status.width() - 60), pl.status.height()), TextFit{1, 0.8});
    const qreal statusRight = pl.status.right();
    // The box is as wide as the fitted text and ends at the right margin, so its left edge is
    // where the text begins and the dot can be placed from it.
    const QRectF statusText(statusRight - status.width(), pl.status.top(), status.width(), pl.status.height());
    drawFittedText(p, status, statusText, Qt::AlignLeft, white(0.65));
    p.setPen(Qt::NoPen);
    p.setBrush(cameraStateDot(m_cameraState));
    // The dot is 6 across and ends 8 before the text, centred on the height of the footer row.
    p.drawEllipse(QRectF(statusText.left() - 8 - 6, pl.status.center().y() - 3, 6, 6));
}
