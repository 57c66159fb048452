/*
 * Builds the guest's last stop before capture as a set of child controls over hand-painted text.
 * The constructor creates the controls once; after that, signals from the session, activity,
 * status and store lead to refresh(), which sets labels, visibility and enabled state and then
 * calls layoutItems(). The layout works out all positions by hand and leaves m_box, m_hintRect and
 * m_autoRect behind for paintEvent(), so a change that affects geometry must go through the layout
 * before it is painted. The availability callback decides between the live viewfinder and a
 * placeholder drawn in the same box.
 */
#include "Rezar/RezarReadyScreen.h"

#include "Rezar/RezarViewPaint.h"
#include "GuestFlow/RezarViewReady.h"
#include "Rezar/RezarViewfinder.h"

#include "DesignSystem/StudioDesignButtons.h"
#include "DesignSystem/StudioDesignPainting.h"
#include "DesignSystem/StudioDesignSymbols.h"
#include "DesignSystem/StudioDesignTheme.h"
#include "Store/RezarStore.h"

#include <QPainter>

using namespace RezarScreens;

RezarReadyScreen::RezarReadyScreen(RezarViewModel &model, const RezarView::Parts &parts,
                                   std::function<bool()> available, QWidget *parent)
    : QWidget(parent), m_model(model), m_parts(parts), m_available(std::move(available))
{
    // The painter lambda asks for backTitle() on each paint, so a new title needs only a repaint
    // and a new layout, not a new button.
    m_back = RezarPaint::button(
        this,
        [this](QPainter &p, const QRectF &r) {
            RezarPaint::whiteChrome(p, StudioPaint::capsule(r.adjusted(0.5, 0.5, -0.5, -0.5)), 0.9);
            RezarPaint::symbolRow(p, r, QStringLiteral("chevron.left"), 15, backTitle(),
                                  StudioFont::system(15, QFont::DemiBold), Theme::ink(), 8);
        },
        [this] { m_model.back(); });
    m_fullscreen = RezarPaint::roundButton(this, 46, QStringLiteral("arrow.up.left.and.arrow.down.right"), 15,
                                           RezarPaint::Chrome::white, [] { RezarView::toggleFullScreen(); },
                                           QStringLiteral("Bật hoặc tắt toàn màn hình"));
    m_admin = RezarPaint::button(
        this,
        [](QPainter &p, const QRectF &r) {
            QPainterPath circle;
            circle.addEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
            RezarPaint::whiteChrome(p, circle, 1.0);
            StudioSymbols::paint(p, r, u"lock.shield", Theme::muted(), StudioSymbols::pixelSizeForText(17));
        },
        [this] { m_model.operatorExit().open(); }, QStringLiteral("Mở quản trị booth"));
    m_admin->setFixedSize(48, 48);
    m_import = RezarPaint::button(
        this,
        [this](QPainter &p, const QRectF &r) {
            RezarPaint::text(p, r, QStringLiteral("Nhập ảnh từ máy…"), StudioFont::system(14, QFont::DemiBold),
                             m_model.accent(), Qt::AlignRight | Qt::AlignVCenter);
        },
        [this] { m_model.importPhotos(); });
    m_start = new StyledButton(TouchPrimaryStyle{m_model.accent(), 68}, ButtonLabel{}, this);
    connect(m_start, &QAbstractButton::clicked, this, [this] { m_model.beginCapture(); });
    // The beauty row is optional: it is built only if the parts supply a factory and previewing is
    // possible at construction. Otherwise m_beauty stays null, which is why each later use tests
    // it.
    if (m_parts.beautyRow && m_model.guestBeauty().canPreview())
        m_beauty = m_parts.beautyRow(m_model, this);
    m_viewfinder = new RezarViewfinder(m_model, m_parts, 26, 0, this);
    // Each loop lists signals of one class, because the braced list needs pointers to members of a
    // single type.
    for (auto signal : {&RezarGuestSession::modeChanged, &RezarGuestSession::frameChanged})
        connect(&m_model.session(), signal, this, &RezarReadyScreen::refresh);
    for (auto signal : {&RezarGuestActivity::readySecondsLeftChanged, &RezarGuestActivity::windowedChanged})
        connect(&m_model.activity(), signal, this, &RezarReadyScreen::refresh);
    connect(&m_model.status(), &RezarGuestStatus::workingChanged, this, &RezarReadyScreen::refresh);
    connect(&m_model.store(), &RezarStore::demoChanged, this, &RezarReadyScreen::refresh);
    // Must come last: refresh() dereferences the start button, the import link and the viewfinder.
    refresh();
}

QWidget *RezarReadyScreen::importLink() const { return m_import; }
QString RezarReadyScreen::backTitle() const { return readyBackTitle(m_model); }

void RezarReadyScreen::refresh()
{
    // The callback sends no signal of its own, so the controls pick up a new answer at the next
    // refresh().
    const bool available = m_available();
    const CaptureMode mode = m_model.session().mode();
    // The style is built from the accent of this moment, so it is built again each time to follow
    // a changed accent.
    m_start->setButtonStyle(TouchPrimaryStyle{m_model.accent(), 68});
    m_start->setLabel(ButtonLabel{readyStartTitle(mode), readyStartSymbol(mode), 12});
    m_start->setEnabled(available);
    // Set before layoutItems(), which reserves height for the link only if it is not hidden.
    m_import->setVisible(readyUsesFrame(m_model) && !available);
    m_viewfinder->setVisible(available);
    if (m_beauty)
        m_beauty->setEnabled(available);
    // Runs after the label is set, since the start button's width comes from its size hint. The
    // update() is still needed when nothing moves, because the title detail and the hint are
    // painted here and not held by child widgets.
    layoutItems();
    update();
}

void RezarReadyScreen::resizeEvent(QResizeEvent *) { layoutItems(); }

void RezarReadyScreen::layoutItems()
{
    const qreal w = width(), h = height();
    const qreal left = m_model.activity().windowed() ? 96 : 28;
    // Top bar.
    const qreal backWidth = RezarPaint::rowWidth(QStringLiteral("chevron.left"), 15, backTitle(),
                                                 StudioFont::system(15, QFont::DemiBold), 8)
                            + 36;
    // The width is measured with the same symbol size, font and gap as the button's painter uses,
    // plus 36 for padding. Change the two together, or the title will no longer fit its capsule.
    m_back->setGeometry(QRectF(left, 18, backWidth, 44).toRect());
    // One point higher than the back button, so that both share a centre line: 18 + 44 / 2 and 17
    // + 46 / 2 are both 40.
    m_fullscreen->move(int(w - 28 - 46), 18 - 1);
    const qreal topBottom = 18 + 52;

    // Controls column: start, auto-start line, import link.
    const QSize startSize(std::max(m_start->sizeHint().width(), 250 + 2 * 28), 68);
    const bool autoLine = m_model.activity().readySecondsLeft().has_value();
    // The start button alone takes 68; with the auto-start line and the import link it is 68 + 24
    // + 28 = 120. isHidden() is used because isVisible() is also false while the screen itself is
    // not shown yet.
    const qreal columnHeight = 68 + (autoLine ? 6 + 18 : 0) + (!m_import->isHidden() ? 6 + 22 : 0);
    const qreal beautyWidth = m_beauty ? m_beauty->sizeHint().width() : 0;
    const qreal beautyHeight = m_beauty ? std::max(48, m_beauty->sizeHint().height()) : 48;
    // Admin button, optional beauty row and start button with their gaps. Without a beauty row and
    // with the minimum start width of 306 this is 386, so the row breaks once the window is
    // narrower than 442.
    const qreal rowNeeded = 48 + 20 + (m_beauty ? beautyWidth + 20 : 0) + 12 + startSize.width();
    m_twoRows = rowNeeded > w - 56;
    const qreal controlsHeight = m_twoRows ? std::max(48.0, beautyHeight) + 12 + columnHeight
                                           : std::max({48.0, beautyHeight, columnHeight});
    const qreal hintHeight = 40;
    // Measured up from the bottom edge: margin, controls, gap, hint. With a height of 800 and
    // controls of 68 the hint starts at 664.
    const qreal bottomTop = h - 18 - controlsHeight - 10 - hintHeight;
    m_hintRect = QRectF(28, bottomTop, w - 56, hintHeight);

    const qreal rowTop = bottomTop + hintHeight + 10;
    qreal columnTop = rowTop;
    if (m_twoRows) {
        const qreal firstRow = std::max(48.0, beautyHeight);
        m_admin->move(28, int(rowTop + (firstRow - 48) / 2));
        if (m_beauty)
            m_beauty->setGeometry(int(28 + 48 + 18), int(rowTop), int(beautyWidth), int(firstRow));
        columnTop = rowTop + firstRow + 12;
    } else {
        m_admin->move(28, int(rowTop + (controlsHeight - 48) / 2));
        if (m_beauty)
            m_beauty->setGeometry(int(28 + 48 + 20), int(rowTop + (controlsHeight - beautyHeight) / 2),
                                  int(beautyWidth), int(beautyHeight));
        columnTop = rowTop + (controlsHeight - columnHeight) / 2;
    }
    const qreal right = w - 28;
    m_start->setGeometry(int(right - startSize.width()), int(columnTop), startSize.width(), 68);
    // The lines below the start button stack from here; the import link moves up into the
    // auto-start line's place when there is no countdown.
    qreal y = columnTop + 68 + 6;
    m_autoRect = autoLine ? QRectF(28, y, right - 28, 18) : QRectF();
    if (autoLine)
        y += 18 + 6;
    m_import->setGeometry(int(right - 220), int(y), 220, 22);

    // Viewfinder box, fitted to its aspect between the bars.
    const QRectF space(28, topBottom + 14, w - 56, std::max(0.0, bottomTop - 14 - topBottom - 14));
    // Tries the full width first and falls back to the full height. A space of 1000 by 500 with
    // aspect 1.5 would need a height of 667, so the box becomes 750 by 500, centred. With no
    // height left the box collapses to zero and paintEvent() skips it.
    const double aspect = readyViewfinderAspect(m_model);
    QSizeF box(space.width(), space.width() / aspect);
    if (box.height() > space.height())
        box = QSizeF(space.height() * aspect, space.height());
    m_box = QRectF(space.center().x() - box.width() / 2, space.center().y() - box.height() / 2, box.width(),
                   box.height());
    m_viewfinder->setGeometry(m_box.toRect());
}

void RezarReadyScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Title block.
    const qreal titleLeft = m_back->geometry().right() + 10, titleRight = m_fullscreen->geometry().left() - 10;
    const QRectF titleArea(titleLeft, 14, titleRight - titleLeft, 34);
    RezarPaint::text(p, titleArea, QStringLiteral("Sẵn sàng lên hình?"), StudioFont::tracked(26, QFont::DemiBold, -0.7),
                     Theme::ink());
    const QString detail = readyUsesFrame(m_model) ? m_model.session().frame().name + QStringLiteral(" · ") + readyModeDetail(m_model)
                                                   : readyModeDetail(m_model);
    RezarPaint::text(p, QRectF(titleLeft, 48, titleArea.width(), 20), detail, StudioFont::system(14, QFont::Medium),
                     Theme::muted());

    // Box: shadow (cached per size), backdrop, placeholder.
    if (m_box.isValid()) {
        const QPainterPath shape = StudioPaint::continuousRect(m_box, 26);
        // The shadow is rendered again only when the box changes. The translation puts the box's
        // corner at the reach margins, leaving room for the blur on each side.
        if (m_boxShadowFor != m_box) {
            const QMargins reach = StudioPaint::shadowReach(22, QPointF(0, 10));
            m_boxShadow = QImage((m_box.size().toSize() + QSize(reach.left() + reach.right(), reach.top() + reach.bottom())),
                                 QImage::Format_ARGB32_Premultiplied);
            m_boxShadow.fill(Qt::transparent);
            QPainter sp(&m_boxShadow);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.translate(reach.left() - m_box.left(), reach.top() - m_box.top());
            StudioPaint::paintShadow(sp, shape, QColor(0, 0, 0, int(0.18 * 255)), 22, QPointF(0, 10));
            m_boxShadowFor = m_box;
        }
        // Undoes the offset used when rendering, so the shadow lines up with the box. Radius and
        // offset have to match the values above.
        const QMargins reach = StudioPaint::shadowReach(22, QPointF(0, 10));
        p.drawImage(QPointF(m_box.left() - reach.left(), m_box.top() - reach.top()), m_boxShadow);
        p.fillPath(shape, QColor(0x17, 0x21, 0x1C));
        if (!m_available()) {
            const QPointF c = m_box.center();
            StudioSymbols::paint(p, QRectF(c.x() - 40, c.y() - 90, 80, 70), u"camera", Qt::white,
                                 StudioSymbols::pixelSizeForText(52));
            RezarPaint::text(p, QRectF(m_box.left(), c.y() - 10, m_box.width(), 30), QStringLiteral("Máy ảnh chưa kết nối"),
                             StudioFont::system(22, QFont::DemiBold), Qt::white);
            RezarPaint::text(p, QRectF(m_box.left(), c.y() + 34, m_box.width(), 22),
                             QStringLiteral("Nhờ nhân viên hỗ trợ để bắt đầu chụp."), StudioFont::system(15),
                             QColor(255, 255, 255, int(0.65 * 255)));
        }
    }

    // Hint, at most two lines.
    p.setFont(StudioFont::system(14));
    p.setPen(Theme::muted());
    p.drawText(m_hintRect, Qt::AlignCenter | Qt::TextWordWrap, readyHint(m_model.session().mode()));

    if (const auto seconds = m_model.activity().readySecondsLeft()) {
        const QString line = readyAutoStartLine(*seconds);
        const QFont font = StudioFont::system(13);
        const qreal tw = RezarPaint::textWidth(line, font);
        const qreal glyph = StudioSymbols::pixelSizeForText(13);
        // The text rectangle is exactly as wide as the measured line and flush right, so the timer
        // symbol can sit 4 points before it. Eliding is off because a rounding difference could
        // otherwise cut the text.
        const QRectF textRect(m_autoRect.right() - tw, m_autoRect.top(), tw, m_autoRect.height());
        StudioSymbols::paint(p, QRectF(textRect.left() - 4 - glyph, m_autoRect.top(), glyph, m_autoRect.height()), u"timer",
                             Theme::muted(), glyph);
        RezarPaint::text(p, textRect, line, font, Theme::muted(), Qt::AlignRight | Qt::AlignVCenter, Qt::ElideNone);
    }
}
