/*
 * Keeps the done screen in step with the model: signals from the session, the direct print, the
 * store and the drawers rebuild the preview, refresh the buttons or move the drawer card. A button
 * press or a tap changes only `doneDrawers()`; drawerChanged() then fills the card through
 * showBody() and starts one of two animations. These write drawerProgress or switchProgress, and
 * both setters end in layoutCard(), which places the card and sets its fade and the dimmer's.
 * m_shown is the drawer the card holds, and it lags behind the model's active drawer until a
 * closing slide has ended.
 */
#include "Rezar/RezarDoneScreen.h"

#include "Rezar/RezarPrintDrawer.h"
#include "Rezar/RezarQRDrawer.h"
#include "Rezar/RezarViewPaint.h"

#include "DesignSystem/BrandAssets.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSurfaces.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScroller>
#include <QVBoxLayout>

namespace {

using DoneDrawer = RezarViewModel::DoneDrawer;


// The picture fitted into `area`, centred.
QRectF fitted(const QSizeF &picture, const QRectF &area)
{
    // An empty picture has no proportions to keep, so the result is a null rectangle.
    if (picture.isEmpty() || area.isEmpty())
        return {};
    // A 1200 x 1800 picture in a 600 x 600 area becomes 400 x 600, with 100 free on the left and
    // on the right.
    const QSizeF size = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                  size.height());
}

constexpr qreal previewRadius = 24;

// The preview card: the media view (or the still picture) clipped to a rounded rectangle
// and outlined in white. A tap closes an open drawer.
class PreviewCard : public QWidget {
public:
    // `media` arrives without a parent and is owned by the card from here on; it is null for a
    // still picture.
    PreviewCard(RezarViewModel &model, QImage still, QWidget *media, QWidget *parent)
        : QWidget(parent), m_model(model), m_still(std::move(still)), m_media(media)
    {
        if (m_media) {
            m_media->setParent(this);
            // Presses pass through the media view and the outline to the card's own
            // mousePressEvent().
            m_media->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Children paint over their parent, so an outline drawn in the card's paintEvent()
            // would lie hidden under the media view. A separate child above it carries the
            // outline, painted from eventFilter().
            m_outline = new QWidget(this);
            m_outline->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_outline->installEventFilter(this);
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (!m_media)
            return;
        m_media->setGeometry(rect());
        const QPainterPath clip = StudioPaint::continuousRect(QRectF(rect()), previewRadius);
        // A widget mask has whole-pixel edges, so the antialiased outline is laid over the media
        // view's rim.
        m_media->setMask(QRegion(clip.toFillPolygon().toPolygon()));
        m_outline->setGeometry(rect());
        m_outline->raise();
    }
    void paintEvent(QPaintEvent *) override
    {
        // The still picture, also under a clip or GIF until (and wherever) it draws.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPainterPath clip = StudioPaint::continuousRect(QRectF(rect()), previewRadius);
        p.setClipPath(clip);
        p.drawImage(QRectF(rect()), m_still);
        p.setClipping(false);
        if (!m_media)
            paintOutline(p);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs while the outline's paint event is being delivered, which is when a
        // painter may be opened on that widget. Returning true ends the event there.
        if (watched == m_outline && event->type() == QEvent::Paint) {
            QPainter p(m_outline);
            p.setRenderHint(QPainter::Antialiasing);
            paintOutline(p);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (m_model.doneDrawers().active() != DoneDrawer::none)
            m_model.doneDrawers().close();
        event->accept();
    }

private:
    void paintOutline(QPainter &p) const
    {
        StudioPaint::strokeInside(p, QRectF(rect()), previewRadius, Qt::white, 4);
    }
    RezarViewModel &m_model;
    QImage m_still;
    QWidget *m_media;
    QWidget *m_outline = nullptr;
};

// The toolbar's white panel; its shadow is drawn in the margins around it.
class ToolbarPanel : public QWidget {
public:
    static constexpr qreal radius = 26;
    // The room the shadow needs around the panel. Blur and offset must equal those of m_shadow
    // below, or the shadow is cut off at the widget's edge; layoutItems() adds these same margins
    // to the widget's geometry.
    static QMargins reach() { return StudioPaint::shadowReach(18, QPointF(0, 6)); }
    using QWidget::QWidget;
    // The visible panel in widget coordinates: it undoes the margins that layoutItems() added.
    QRectF card() const { return QRectF(rect()).marginsRemoved(QMarginsF(reach())); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_shadow.paint(p, card(), [](const QRectF &r) { return StudioPaint::continuousRect(r, radius); });
        p.fillPath(StudioPaint::continuousRect(card(), radius), QColor(255, 255, 255, int(0.92 * 255)));
        StudioPaint::strokeInside(p, card(), radius, Theme::line(), 1.5);
    }

private:
    RezarPaint::ShadowCache m_shadow{QColor(0, 0, 0, int(0.12 * 255)), 18, QPointF(0, 6)};
};

// Black at 35 % over the whole screen while a drawer is open, with the drawer card's
// shadow; both follow the drawer's progress. A tap closes the drawer.
class Dimmer : public QWidget {
public:
    // `onTap` is called without a check on each press, so it must not be empty.
    Dimmer(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap)) {}
    void setState(qreal opacity, const QRectF &card)
    {
        // The drawer spring is underdamped (0.8), so progress can run slightly past 1 on opening
        // and below 0 on closing; opacity must stay within 0 to 1.
        m_opacity = std::clamp<qreal>(opacity, 0, 1);
        m_cardRect = card;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Fully open this gives alpha 89 of 255, at half progress 44.
        p.fillRect(rect(), QColor(0, 0, 0, int(0.35 * 255 * m_opacity)));
        // The card's shadow is painted here because a widget cannot paint outside its own
        // rectangle, and the dimmer lies directly under the card and spans the screen.
        if (!m_cardRect.isEmpty()) {
            p.setOpacity(m_opacity);
            m_shadow.paint(p, m_cardRect, [](const QRectF &r) { return StudioPaint::continuousRect(r, 28); });
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_onTap();
        event->accept();
    }

private:
    std::function<void()> m_onTap;
    qreal m_opacity = 0;
    QRectF m_cardRect;
    RezarPaint::ShadowCache m_shadow{QColor(0, 0, 0, int(0.22 * 255)), 28, QPointF(-4, 4)};
};

} // namespace

RezarDoneScreen::RezarDoneScreen(RezarViewModel &model, const RezarView::Parts &parts, QWidget *parent)
    : QWidget(parent), m_model(model), m_parts(parts)
{
    m_toolbar = new ToolbarPanel(this);
    m_dimmer = new Dimmer([this] { closeDrawer(); }, this);
    m_dimmer->hide();

    // The drawer card: white, rounded 28, outlined in Theme.line.
    m_card = new RezarTintedBox(Qt::white, 28, this, Theme::line(), 1.5);
    m_card->hide();
    m_cardFade = new QGraphicsOpacityEffect(m_card);
    // The effect is switched on by layoutCard() only while the card is partly transparent, so an
    // open card is painted without the detour through an offscreen image.
    m_cardFade->setEnabled(false);
    m_card->setGraphicsEffect(m_cardFade);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->setContentsMargins(0, 0, 0, 2);
    m_headerSymbol = StudioText::symbol(QStringLiteral("qrcode"), 20, model.accent(), m_card);
    m_headerTitle = StudioText::label(QString(), StudioFont::system(20, QFont::Bold), Theme::ink(), false, m_card);
    m_close = RezarPaint::button(
        m_card,
        [](QPainter &p, const QRectF &r) {
            QPainterPath circle;
            circle.addEllipse(r);
            p.fillPath(circle, Theme::withOpacity(rezarSystemGrey(), 0.12));
            StudioSymbols::paint(p, r, u"xmark", Theme::muted(), StudioSymbols::pixelSizeForText(13));
        },
        [this] { closeDrawer(); }, QStringLiteral("Đóng"));
    m_close->setFixedSize(36, 36);
    header->addWidget(m_headerSymbol);
    header->addWidget(m_headerTitle);
    header->addStretch();
    header->addWidget(m_close);
    column->addLayout(header);
    auto *divider = new QWidget(m_card);
    divider->setFixedHeight(1);
    // A plain QWidget does not fill its background by itself; the line's colour shows only with
    // this flag.
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, Theme::line());
    divider->setPalette(line);
    column->addWidget(divider);
    m_scroll = new QScrollArea(m_card);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // On the white card: the scroll area and its page are white too.
    QPalette white = m_scroll->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    m_scroll->setPalette(white);
    m_scroll->viewport()->setPalette(white);
    // Both scroll bars are off, so a touch drag is what moves a body taller than the card.
    QScroller::grabGesture(m_scroll->viewport(), QScroller::TouchGesture);
    column->addWidget(m_scroll, 1);

    // The strings must match the Q_PROPERTY names in the header; with another name the animation
    // would not reach the setters.
    m_drawerAnimation = new QPropertyAnimation(this, "drawerProgress", this);
    m_switchAnimation = new QPropertyAnimation(this, "switchProgress", this);
    for (QPropertyAnimation *animation : {m_drawerAnimation, m_switchAnimation}) {
        animation->setDuration(RezarDone::springMilliseconds);
        animation->setEasingCurve(RezarDone::drawerSpring());
    }
    // Only this animation needs an end step: a switch always ends with a drawer open, while a
    // closing still has to remove the body.
    connect(m_drawerAnimation, &QPropertyAnimation::finished, this, &RezarDoneScreen::drawerSettled);

    connect(&model.doneDrawers(), &RezarDoneDrawers::activeChanged, this, &RezarDoneScreen::drawerChanged);
    for (auto signal : {&RezarGuestSession::resultChanged, &RezarGuestSession::outputImageChanged})
        connect(&model.session(), signal, this, &RezarDoneScreen::rebuildPreview);
    // The toolbar is computed afresh from the model and nothing polls it, so whatever its items
    // depend on needs a connection to refreshToolbar() here.
    connect(&model.session(), &RezarGuestSession::printImageChanged, this, &RezarDoneScreen::refreshToolbar);
    for (auto signal : {&RezarDirectPrint::copiesChanged, &RezarDirectPrint::flaggedChanged, &RezarDirectPrint::noticeChanged})
        connect(&model.directPrint(), signal, this, &RezarDoneScreen::refreshToolbar);
    connect(&model.store(), &RezarStore::libraryChanged, this, &RezarDoneScreen::refreshToolbar);

    // These come last because both can run layoutItems(), which uses the toolbar, the dimmer and
    // the card.
    rebuildPreview();
    refreshToolbar();
    // A drawer that is already open when the screen is built appears in place, without a slide.
    if (model.doneDrawers().active() != DoneDrawer::none) {
        showBody(model.doneDrawers().active());
        setDrawerProgress(1);
    }
}

RezarDoneScreen::~RezarDoneScreen()
{
    // The animations are child objects, deleted only by the base class destructor; stopped here,
    // they no longer write to a screen that is being torn down.
    m_drawerAnimation->stop();
    m_switchAnimation->stop();
}

RezarDoneScreen::PreviewKind RezarDoneScreen::previewKindFor(const RezarViewModel &model)
{
    // Each step falls through when its file is missing: a video mode whose output is gone, and
    // which makes no GIF, ends at the still picture, or at none if there is no picture either.
    if (const std::optional<SessionRecord> &result = model.session().result()) {
        const CaptureMode mode = result->mode;
        if (mode.recordsVideo() && !result->output.isEmpty()
            && QFileInfo(result->output).isFile())
            return PreviewKind::video;
        if (mode.makesGif() && result->gif && !result->gif->isEmpty()
            && QFileInfo(*result->gif).isFile())
            return PreviewKind::gif;
    }
    return model.session().outputImage().isNull() ? PreviewKind::none : PreviewKind::still;
}

QRect RezarDoneScreen::previewCard() const { return m_preview ? m_preview->geometry() : QRect(); }

// The member is held as a plain QWidget; the cast relies on the constructor having made it a
// button.
QAbstractButton *RezarDoneScreen::drawerCloseButton() const { return static_cast<QAbstractButton *>(m_close); }

void RezarDoneScreen::rebuildPreview()
{
    // The old card is hidden at once so that it is not seen together with the new one, and deleted
    // only from the event loop, in case this runs inside one of its events.
    if (m_preview) {
        m_preview->hide();
        m_preview->deleteLater();
    }
    m_preview = nullptr;
    m_media = nullptr;
    // The card exists only with a still picture; it gives the card its proportions.
    m_previewKind = m_model.session().outputImage().isNull() ? PreviewKind::none : previewKindFor(m_model);
    // The other layers do not depend on the preview, so no new layout is needed.
    if (m_previewKind == PreviewKind::none)
        return;
    // The dereferences below rely on previewKindFor(): it returns video or gif only when the
    // result, and for gif its path, holds a value.
    QWidget *media = nullptr;
    if (m_previewKind == PreviewKind::video)
        media = new LoopingVideoView(m_model.session().result()->output);
    else if (m_previewKind == PreviewKind::gif)
        media = new AnimatedImageView(*m_model.session().result()->gif);
    m_media = media;
    m_preview = new PreviewCard(m_model, m_model.session().outputImage(), media, this);
    // A child added to a parent that is already visible stays hidden until shown. The lower()
    // after it puts the new card beneath the layers that were created earlier.
    m_preview->show();
    m_preview->lower();
    layoutItems();
}

void RezarDoneScreen::refreshToolbar()
{
    // The buttons are kept as long as the drawers and their order are unchanged. A press that
    // changes only what the buttons show thus updates the pressed button in place, instead of
    // deleting it inside its own handler.
    const QList<RezarDone::ToolbarItem> items = RezarDone::toolbar(m_model);
    bool same = items.size() == m_buttons.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = m_buttons[i]->item().drawer == items[i].drawer;
    if (!same) {
        qDeleteAll(m_buttons);
        m_buttons.clear();
        for (const RezarDone::ToolbarItem &item : items) {
            const DoneDrawer drawer = item.drawer;
            // The open drawer is read at the time of the press, not when the button is built. With
            // qr open, qr's button yields none and print's yields print.
            auto *button = new RezarToolbarButton(
                [this, drawer] {
                    m_model.doneDrawers().open(RezarDone::toggled(m_model.doneDrawers().active(), drawer));
                },
                m_toolbar);
            button->show();
            m_buttons.append(button);
        }
    }
    const QColor accent = m_model.accent();
    for (int i = 0; i < items.size(); ++i)
        m_buttons[i]->setItem(items[i], accent);
    // Positions depend only on the number of buttons, so new badges or marks alone need no layout.
    if (!same)
        layoutItems();
}

// Runs at the end of an opening as well as a closing; the model's active drawer tells them apart.
// animate() calls it directly when it skips the animation.
void RezarDoneScreen::drawerSettled()
{
    // A drawer that slid out goes away with its body.
    if (m_model.doneDrawers().active() == DoneDrawer::none)
        showBody(DoneDrawer::none);
}

void RezarDoneScreen::closeDrawer() { m_model.doneDrawers().close(); }

void RezarDoneScreen::animate(QPropertyAnimation *animation, qreal from, qreal to)
{
    // Stopped first, so that an earlier run cannot overwrite the value set below.
    animation->stop();
    if (StudioMotion::reduceMotion() || !isVisible()) {
        // With reduced motion or a hidden screen the end value is written directly. The animation
        // never runs then and emits no finished(), so the drawer's end step is called by hand.
        animation->targetObject()->setProperty(animation->propertyName().constData(), to);
        if (animation == m_drawerAnimation)
            drawerSettled();
        return;
    }
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

void RezarDoneScreen::drawerChanged()
{
    const DoneDrawer wanted = m_model.doneDrawers().active();
    refreshToolbar();
    // Closing starts from the current progress: a drawer still opening at 0.6 runs from 0.6 to 0
    // without a jump. If the card holds no drawer, there is nothing to slide out.
    if (wanted == DoneDrawer::none) {
        if (m_shown != DoneDrawer::none)
            animate(m_drawerAnimation, m_progress, 0);
        return;
    }
    // The running check is needed besides `m_progress < 1`, because the spring can reach or pass 1
    // before it has settled.
    if (m_shown == DoneDrawer::none || m_progress < 1 || m_drawerAnimation->state() == QAbstractAnimation::Running) {
        // Opening (also over a drawer that was still sliding out).
        const bool wasClosed = m_shown == DoneDrawer::none;
        // wasClosed is taken before this call, which changes m_shown. If print opens while qr is
        // sliding out at 0.4, the body is replaced at once and the card runs from 0.4 to 1.
        showBody(wanted);
        animate(m_drawerAnimation, wasClosed ? 0 : m_progress, 1);
        return;
    }
    // Switching straight to another drawer: the card moves to the new size in the spring.
    m_switchFrom = QRectF(m_card->geometry());
    // The old geometry is saved before this call, because showBody() lays the card out again for
    // the new drawer.
    showBody(wanted);
    m_switch = 0;
    animate(m_switchAnimation, 0, 1);
}

void RezarDoneScreen::showBody(DoneDrawer drawer)
{
    // Reopening the drawer that is still sliding out keeps its body and the state in it. A drawer
    // without a body is built again.
    if (m_body && drawer == m_shown)
        return;
    if (QWidget *old = m_scroll->takeWidget()) {
        // Kept as a child until it goes, so it never outlives the screen (and the model).
        old->setParent(this);
        old->hide();
        // Deleted from the event loop, so a body whose own control changed the drawer can finish
        // its handler first.
        old->deleteLater();
    }
    m_body = nullptr;
    m_shown = drawer;
    if (drawer == DoneDrawer::none) {
        m_card->hide();
        m_dimmer->hide();
        return;
    }
    const RezarDone::DrawerHeader head = RezarDone::header(drawer);
    m_headerSymbol->setText(StudioSymbols::glyph(head.symbol));
    StudioText::setColor(m_headerSymbol, m_model.accent());
    m_headerTitle->setText(head.title);

    QWidget *body = nullptr;
    switch (drawer) {
    case DoneDrawer::qr:
        body = new RezarQRDrawer(m_model);
        break;
    case DoneDrawer::print:
        body = new RezarPrintDrawer(m_model);
        break;
    case DoneDrawer::album:
        // A part's factory may be unset; the drawer then opens with its header and an empty page.
        // The body is made without a parent and is adopted by the holder's layout.
        body = m_parts.albumDrawerBody ? m_parts.albumDrawerBody(m_model, nullptr) : nullptr;
        break;
    case DoneDrawer::nextConfirm:
        body = m_parts.nextSessionDrawer ? m_parts.nextSessionDrawer(m_model, nullptr) : nullptr;
        break;
    case DoneDrawer::none:
        break;
    }
    // The body's column, 4 points of padding above and below.
    auto *holder = new QWidget;
    holder->setPalette(m_scroll->palette());
    holder->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(20);
    if (body)
        column->addWidget(body);
    // The scroll area stretches the holder to its full height; the stretch keeps a short body at
    // the top.
    column->addStretch();
    m_scroll->setWidget(holder);
    m_body = body;
    // m_shown is already set, so layoutItems() below gets through layoutCard()'s check and places
    // the card.
    m_card->show();
    m_dimmer->show();
    layoutItems();
}

void RezarDoneScreen::setDrawerProgress(qreal progress)
{
    // Kept unclamped, so the card can move slightly past its resting place with the spring;
    // opacities are clamped where they are used.
    m_progress = progress;
    layoutCard();
}

void RezarDoneScreen::setSwitchProgress(qreal progress)
{
    m_switch = progress;
    layoutCard();
}

void RezarDoneScreen::resizeEvent(QResizeEvent *) { layoutItems(); }

void RezarDoneScreen::layoutItems()
{
    const QSizeF area = size();
    const bool landscape = RezarDone::isLandscape(area);
    if (m_preview) {
        const QRectF card = fitted(m_model.session().outputImage().size(), RezarDone::previewArea(area));
        m_preview->setGeometry(card.toAlignedRect());
    }
    // The toolbar: a column at the trailing edge, or a row above the bottom edge.
    const int n = int(m_buttons.size());
    // For three buttons in portrait the panel is 18 + 3 * 76 + 2 * 16 + 18 = 296 wide, and the
    // buttons start at 18, 110 and 202 within it. The max() keeps an empty toolbar from
    // subtracting a gap.
    const int bw = RezarToolbarButton::width, bh = RezarToolbarButton::height();
    QSize panel;
    if (landscape)
        panel = QSize(10 + bw + 10, 14 + n * bh + std::max(0, n - 1) * 14 + 14);
    else
        panel = QSize(18 + n * bw + std::max(0, n - 1) * 16 + 18, 12 + bh + 12);
    const QPoint origin = landscape ? QPoint(width() - 24 - panel.width(), (height() - panel.height()) / 2)
                                    : QPoint((width() - panel.width()) / 2, height() - 20 - panel.height());
    const QMargins reach = ToolbarPanel::reach();
    // The widget is larger than the visible panel by the shadow's room, which is why the button
    // positions below start at reach.left() and reach.top().
    m_toolbar->setGeometry(QRect(origin, panel).marginsAdded(reach));
    for (int i = 0; i < n; ++i) {
        const QPoint at = landscape ? QPoint(reach.left() + 10, reach.top() + 14 + i * (bh + 14))
                                    : QPoint(reach.left() + 18 + i * (bw + 16), reach.top() + 12);
        m_buttons[i]->move(at);
    }
    // The raise order below sets the stacking: toolbar, then dimmer, then card on top. The dimmer
    // thus covers the toolbar too while a drawer is open.
    m_dimmer->setGeometry(rect());
    layoutCard();
    m_toolbar->raise();
    m_dimmer->raise();
    m_card->raise();
}

void RezarDoneScreen::layoutCard()
{
    if (m_shown == DoneDrawer::none)
        return;
    const QSizeF area = size();
    QRectF target = RezarDone::drawerCard(area, m_shown);
    // Moves from the old card to the new one: 400 to 600 wide is 500 at t = 0.5. From 1 on the
    // target itself is used, so a switch does not overshoot and a stale m_switchFrom has no
    // effect.
    if (m_switch < 1 && !m_switchFrom.isEmpty()) {
        const qreal t = m_switch;
        target = QRectF(m_switchFrom.left() + (target.left() - m_switchFrom.left()) * t,
                        m_switchFrom.top() + (target.top() - m_switchFrom.top()) * t,
                        m_switchFrom.width() + (target.width() - m_switchFrom.width()) * t,
                        m_switchFrom.height() + (target.height() - m_switchFrom.height()) * t);
    }
    // Slides in from (and out to) the trailing edge in landscape, the bottom edge in portrait.
    const qreal hidden = 1 - m_progress;
    // In an area 1000 wide with the card's left edge at 600, progress 0 shifts it by 400, just out
    // of view, 0.25 by 300 and 1 by nothing.
    QRectF at = target;
    if (RezarDone::isLandscape(area))
        at.translate(hidden * (area.width() - target.left()), 0);
    else
        at.translate(0, hidden * (area.height() - target.top()));
    m_card->setGeometry(at.toAlignedRect());
    const qreal opacity = std::clamp<qreal>(m_progress, 0, 1);
    m_cardFade->setEnabled(opacity < 1);
    m_cardFade->setOpacity(opacity);
    // The dimmer fills the screen from its top left corner, so `at` is valid in its coordinates as
    // it stands. The cast holds because the constructor creates m_dimmer as a Dimmer.
    static_cast<Dimmer *>(m_dimmer)->setState(m_progress, at);
}
